/*
 * Changes targets in the middle of a signal and checks how the output gets from the old state to
 * the new one. The harness calls each test's lambda before every block, so a change reaches the
 * engine at the first block that starts at or after the chosen sample. Windows of the output are
 * then judged by their largest step, which shows clicks, by their RMS, which shows level, or by
 * exact comparison with the input or a second engine. Positions that depend on the engine's delay
 * use latencySamples(), read after the run because the economy mode changes it.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

using namespace tarveltest;

namespace
{
/** Largest sample-to-sample step of x in [start, end). */
double largestStep (const std::vector<float>& x, int start, int end)
{
    double worst = 0.0;
    // Each step looks back one sample, so index 0 has none. With a later start, the step from
    // start - 1 into the window counts too, which catches a jump exactly at the change.
    for (int i = std::max (start, 1); i < end; ++i)
        worst = std::max (worst, (double) std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return worst;
}

double rms (const std::vector<float>& x, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / length);
}
} // namespace

TEST (EngineTransitions, KnobMovesAreSmoothedWithoutClicks)
{
    const double rate = 48000.0;
    const int change = 24000;
    for (const bool economy : { false, true })
    {
        auto t = neutralTargets();
        t.economy = economy;
        t.controls.midFreq = 2;
        EngineHarness h (rate, 2, t);
        const auto out = h.run (sine (1000.0, rate, 0.1, 48000), 64, [&] (int start) {
            if (start >= change)
                h.targets.controls.midLevel = 1.0; // a jump of the target: +10 dB around 1 kHz
        });
        // the steps while the level moves stay within those of the louder steady signal after it
        const double steady = largestStep (out[0], 40000, 48000);
        // A steady sine's largest step grows with its amplitude, so the louder signal at the end
        // sets the limit; a click during the move would stand out above it.
        EXPECT_LE (largestStep (out[0], change, change + 4800), steady * 1.05) << (economy ? "economy" : "full");
        // +10 dB is a factor of about 3.16, so 2.5 proves the boost arrived without demanding its
        // exact size. At 48 samples per period, both windows hold 100 whole periods.
        EXPECT_GT (rms (out[0], 40000, 4800), 2.5 * rms (out[0], 16000, 4800)) << "the boost took effect";
    }
}

TEST (EngineTransitions, SelectorChangeCrossFadesOverTwentyMilliseconds)
{
    const double rate = 48000.0;
    const int change = 24000;
    auto t = neutralTargets();
    t.controls.midLevel = 1.0;
    t.controls.midFreq = 0; // 520 Hz peak
    EngineHarness h (rate, 1, t);
    const auto out = h.run (sine (3400.0, rate, 0.05, 48000), 64, [&] (int start) {
        if (start >= change)
            h.targets.controls.midFreq = 5; // 3.4 kHz peak: the tone gets much louder
    });
    const int latency = h.engine->latencySamples();
    const double before = rms (out[0], change - 4800, 4800);
    const double after = rms (out[0], change + 4800, 4800);
    // The 192 samples are centred 480 samples, or 10 ms, after the change appears at the output,
    // half of a 20 ms fade. Without the latency in the sum the window would sit too early in the
    // fade.
    const double midway = rms (out[0], change + latency + 480 - 96, 192); // 10 ms into the fade
    ASSERT_GT (after, 2.0 * before);
    // Halfway through, the level must lie in the middle half of the rise, which rules out both a
    // fade that has hardly begun and one that is nearly over.
    EXPECT_GT (midway, before + 0.25 * (after - before));
    EXPECT_LT (midway, before + 0.75 * (after - before));
    EXPECT_LE (largestStep (out[0], change, change + 2400), 1.1 * largestStep (out[0], 40000, 48000));
}

TEST (EngineTransitions, HostBypassGivesTheDelayedInputAfterTheRamp)
{
    const double rate = 44100.0;
    for (const bool economy : { false, true })
    {
        auto t = neutralTargets();
        t.economy = economy;
        t.controls.highLevel = 0.9; // processing clearly differs from the input
        EngineHarness h (rate, 2, t);
        const int start = 8820;
        const auto input = sine (5000.0, rate, 0.2, 22050);
        const auto out = h.run (input, 128, [&] (int s) { h.targets.bypass = s >= start; });
        const int latency = h.engine->latencySamples();
        EXPECT_EQ (latency, economy ? 4 : 72);
        // 8820 is not a multiple of 128, so bypass first arrives with the block at 8832; the extra
        // 128 samples cover that wait. The 20 ms ramp adds 882 samples, so checking starts at
        // 9830.
        const int rampEnd = start + 128 + (int) (0.02 * rate);
        // The comparison is exact: after the ramp, bypass must return the input samples unchanged,
        // only delayed by the latency of the current mode.
        for (int i = rampEnd; i < (int) input.size(); ++i)
            ASSERT_EQ (out[1][(size_t) i], input[(size_t) (i - latency)]) << "sample " << i;
    }
}

TEST (EngineTransitions, EconomyToggleFadesAndSwitchesLatency)
{
    const double rate = 44100.0;
    // 86 * 256 = 22016, so the request reaches the engine at exactly this sample and the windows
    // below can be placed from it.
    const int toggle = 86 * 256; // a block boundary
    EngineHarness h (rate, 2);
    const auto out = h.run (sine (1000.0, rate, 0.2, 44100), 256, [&] (int s) { h.targets.economy = s >= toggle; });
    EXPECT_EQ (h.engine->latencySamples(), 4);
    EXPECT_TRUE (h.engine->inEconomyMode());

    const int fade = (int) (0.01 * rate);
    const double normal = rms (out[0], 11025, 4410);
    // The fade-out lasts 441 samples at this rate; the 32-sample window is centred on its end,
    // where the modes change over.
    EXPECT_LT (rms (out[0], toggle + fade - 16, 32), 0.05 * normal) << "silent at the switch";
    // Three fade lengths leave room for the fade-out, the fade-in and one more before the level
    // must be back within 2 %.
    EXPECT_NEAR (rms (out[0], toggle + 3 * fade, 4410), normal, 0.02 * normal) << "back after the fade-in";
    EXPECT_LT (rms (out[0], toggle + fade / 2 - 32, 64), 0.75 * normal) << "fading out, not stepping";
}

TEST (EngineTransitions, ResetAdoptsTheNextTargetsAtOnce)
{
    const double rate = 48000.0;
    auto quiet = neutralTargets();
    quiet.outputGainDb = -12.0;
    EngineHarness reference (rate, 1);
    EngineHarness h (rate, 1);
    const auto input = sine (1000.0, rate, 0.1, 9600);
    h.run (input); // settle with 0 dB, then reset and ask for -12 dB
    h.engine->reset();
    h.targets = quiet;
    const auto out = h.run (input);
    const auto ref = reference.run (input);
    // The window opens just 10 ms after the latency, so a gain still gliding down from 0 dB would
    // miss the 0.05 dB tolerance. Dividing by the reference engine's output cancels the gain that
    // both chains share.
    const int from = h.engine->latencySamples() + 480;
    EXPECT_NEAR (toDb (rms (out[0], from, 960) / rms (ref[0], from, 960)), -12.0, 0.05);
}

TEST (EngineTransitions, ResultsDoNotDependOnTheBlockSize)
{
    // with constant targets every sub-block does the same work, whatever the host's block size
    const auto input = sine (700.0, 48000.0, 0.3, 9000);
    for (const bool economy : { false, true })
    {
        auto t = neutralTargets();
        t.economy = economy;
        EngineHarness a (48000.0, 2, t), b (48000.0, 2, t);
        a.run (input, 512); // both settle into the mode the same way
        b.run (input, 512);
        // Blocks of 5 and of 512 must give identical floats, not merely close ones. The comparison
        // covers the second run, once any change into economy mode is over.
        EXPECT_EQ (a.run (input, 5)[0], b.run (input, 512)[0]) << (economy ? "economy" : "full");
    }
}

TEST (EngineTransitions, GainChangeIsInterpolatedInsideShortBlocks)
{
    EngineHarness h (48000.0, 1);
    const auto input = std::vector<float> (4800, 0.25f);
    const auto out = h.run (input, 5, [&] (int s) { h.targets.outputGainDb = s >= 2400 ? -6.0 : 0.0; });
    // On a level of 0.25, -6 dB taken at once would be a step of about 0.125. The limit of 0.002
    // makes the gain move a little at each sample, even across the borders of 5-sample blocks.
    for (int i = 2401; i < 4800; ++i)
        ASSERT_LE (std::abs (out[0][(size_t) i] - out[0][(size_t) i - 1]), 0.002) << "sample " << i;
}

// A selector changed while the host-bypass ramp runs in economy mode starts a chain cross-fade that the
// sleep freezes. Waking restarts the chain from zeroed states, so the frozen cross-fade must not resume:
// after un-bypass the output equals that of an engine whose selector changed long before.
TEST (EngineTransitions, WakingEndsAnEconomyCrossFade)
{
    const double rate = 44100.0;
    // The positions are multiples of 64, so each falls on a block start. The selector moves 448
    // samples into the 882-sample bypass ramp, leaving 434, fewer than a 20 ms cross-fade needs,
    // so the fade is still running when the ramp ends. Bypass then lasts until 4096 samples after
    // it began.
    const int bypassAt = 64 * 200, selectorAt = bypassAt + 448, resumeAt = bypassAt + 64 * 64;
    const auto input = sine (3400.0, rate, 0.05, resumeAt + 8192);
    for (const int channels : { 1, 2 })
    {
        auto t = neutralTargets();
        t.economy = true;
        t.controls.midLevel = 1.0;
        t.controls.midFreq = 0;
        EngineHarness changed (rate, channels, t);
        t.controls.midFreq = 5;
        EngineHarness reference (rate, channels, t);

        const auto outChanged = changed.run (input, 64, [&] (int s) {
            changed.targets.bypass = s >= bypassAt && s < resumeAt;
            changed.targets.controls.midFreq = s >= selectorAt ? 5 : 0;
        });
        // The reference follows the same bypass schedule, so both engines sleep and wake at the
        // same samples and differ only in when the selector was set.
        const auto outReference = reference.run (input, 64, [&] (int s) {
            reference.targets.bypass = s >= bypassAt && s < resumeAt;
        });

        double worst = 0.0;
        int differing = 0;
        // Counting starts with the first sample after bypass is lifted, so even the ramp back must
        // match exactly.
        for (int i = resumeAt; i < (int) input.size(); ++i)
        {
            const double d = std::abs (outChanged[0][(size_t) i] - outReference[0][(size_t) i]);
            worst = std::max (worst, d);
            differing += d > 0.0 ? 1 : 0;
        }
        EXPECT_EQ (differing, 0) << channels << " channel(s): worst difference " << toDb (worst / 0.05)
                                 << " dB re the input";
    }
}
