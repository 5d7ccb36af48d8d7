/*
 * Checks how the engine configures itself for each host rate and channel count, and that its
 * two-channel processing gives exactly the samples of two single channels. The configuration tests
 * prepare an engine and read back its factors and latencies, or push sines through it and look at
 * the output's level. The identity tests feed the two lanes different signals and compare them
 * with separately held single-channel states, at the level of the network step and then of the
 * whole engine. Those comparisons are exact, so a change in the order of floating-point operations
 * in just one of the two paths can fail them.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarveltest;

TEST (EngineConfiguration, FactorsAndLatenciesByHostRate)
{
    struct Case
    {
        double rate;
        int factor, ecoFactor, stages, firLatency, iirLatency;
    };
    // Each half-band stage doubles the rate, so the economy factor is 2 to the power of the stage
    // count: 4 with two stages, 2 with one, 1 with none.
    const Case cases[] = {
        { 44100.0, 8, 4, 2, 72, 4 },  { 48000.0, 8, 4, 2, 72, 4 }, { 96000.0, 4, 2, 1, 43, 2 },
        { 192000.0, 2, 1, 0, 12, 0 }, { 384000.0, 1, 1, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        tarvel::Engine engine;
        engine.prepare (c.rate, 2);
        EXPECT_EQ (engine.oversamplingFactor(), c.factor) << c.rate;
        EXPECT_EQ (engine.economyFactor(), c.ecoFactor) << c.rate;
        EXPECT_EQ (engine.halfbandStageCount(), c.stages) << c.rate;
        EXPECT_EQ (engine.fullModeLatency(), c.firLatency) << c.rate;
        EXPECT_EQ (engine.economyModeLatency(), c.iirLatency) << c.rate;
        // No targets have been set at this point, so the latency reported straight after prepare
        // is the full mode's.
        EXPECT_EQ (engine.latencySamples(), c.firLatency) << c.rate;
    }
}

TEST (EngineConfiguration, EveryCommonRatePreparesAndProcesses)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
        for (const bool economy : { false, true })
        {
            auto t = neutralTargets();
            t.economy = economy;
            EngineHarness h (rate, 2, t);
            const auto out = h.run (sine (1000.0, rate, 0.3, (int) (0.1 * rate)));
            double energy = 0.0;
            for (float s : out[1])
            {
                ASSERT_TRUE (std::isfinite (s)) << rate;
                energy += (double) s * s;
            }
            // This bound only tells sound from silence. At unity gain a 0.3 sine has a mean square
            // of 0.045, which over the 2205 samples at 22050 Hz, the shortest run, sums to about
            // 99.
            EXPECT_GT (energy, 1.0) << rate << (economy ? " economy" : " full");
        }
}

TEST (EngineConfiguration, ChannelCountMismatchesAreHandled)
{
    // prepared for one channel, handed two: only the first is processed
    EngineHarness mono (48000.0, 1);
    mono.engine->setTargets (mono.targets);
    auto left = sine (1000.0, 48000.0, 0.3, 4800);
    auto right = left;
    float* both[] = { left.data(), right.data() };
    mono.engine->process (both, 2, 4800);
    // The untouched channel is compared with a freshly generated sine, so even a copy or a gain of
    // almost one would show.
    EXPECT_EQ (right, sine (1000.0, 48000.0, 0.3, 4800));

    // prepared for two, handed one
    EngineHarness stereo (48000.0, 2);
    stereo.engine->setTargets (stereo.targets);
    auto only = sine (1000.0, 48000.0, 0.3, 4800);
    float* one[] = { only.data() };
    stereo.engine->process (one, 1, 4800);
    // The first 2400 samples are left out to let the start-up settle; the remaining 2400 are 50
    // ms, exactly 50 cycles of 1 kHz.
    EXPECT_NEAR (amplitudeAt (only, 1000.0, 48000.0, 2400, 2400), 0.3, 0.03);
}

TEST (NetworkPath, StereoStepIsBitIdenticalToTwoChannels)
{
    // with and without the transformer, and with the output equation eased over from another design's (as
    // after an in-place redesign)
    for (const bool transformer : { true, false })
        for (const bool easing : { false, true })
        {
            tarvel::NetPath path;
            auto controls = tarveltest::neutralTargets().controls;
            controls.inputTransformer = transformer;
            controls.lowBoost = 0.7;
            path.design (controls, false, tarvel::defaultCircuit(), 352800.0);
            if (easing)
            {
                // The path under test is already designed, so changing the controls here affects
                // only this second design, whose output coefficients become the start of the ramp.
                tarvel::NetPath before;
                controls.highLevel = 0.9;
                before.design (controls, false, tarvel::defaultCircuit(), 352800.0);
                path.cdFrom = before.model.cd;
                path.ddFrom = before.model.dd;
                path.rampOutput = true;
            }
            tarvel::NetState a, b, pairA, pairB;
            for (int n = 0; n < 20000; ++n)
            {
                // One lane gets a smooth sine and the other a three-sample pulse every 500
                // samples, so swapped or mixed lanes can't go unnoticed.
                const double u0 = 8.0 * std::sin (0.0021 * n), u1 = n % 500 < 3 ? 5.0 : 0.0;
                // The ramp climbs from 1/128 at n = 0 to 1 at n = 127 and then starts over, so it
                // is never 0 and the easing is exercised throughout the run.
                const double ramp = easing ? (n % 128 + 1) / 128.0 : 1.0;
                double y0, y1;
                // The pair and the single steps keep separate states that are never synchronised,
                // so a difference in a state carries on into later samples, where the output can
                // reveal it.
                tarvel::stepNetwork2 (path, pairA, pairB, u0, u1, y0, y1, ramp);
                ASSERT_EQ (y0, tarvel::stepNetwork (path, a, u0, ramp)) << n;
                ASSERT_EQ (y1, tarvel::stepNetwork (path, b, u1, ramp)) << n;
            }
        }
}

TEST (EngineConfiguration, StereoChannelsAreBitIdenticalToMonoEngines)
{
    // The pair runs in SIMD lanes (in full mode with the amplifiers a step ahead of both channels'
    // transformers where the processor allows); each lane must be exactly the single-channel engine, also
    // with the iron feed on and across the cross-fades a selector and a JFET grade change start midway.
    struct Case
    {
        bool economy;
        double rate;
        bool ironFeed, changeMidway;
    };
    const Case cases[] = {
        { false, 44100.0, false, false }, { false, 96000.0, false, false }, { true, 44100.0, false, false },
        { true, 96000.0, false, false },  { false, 48000.0, true, true },   { false, 192000.0, true, false },
    };
    for (const auto& c : cases)
    {
        auto t = neutralTargets();
        t.economy = c.economy;
        t.controls.lowBoost = 0.6;
        t.settings.ferOn = c.ironFeed;
        t.settings.ferPot = 12000.0;
        EngineHarness stereo (c.rate, 2, t), left (c.rate, 1, t), right (c.rate, 1, t);
        constexpr int length = 6000, blockSize = 256;
        // The change fires only on a block that starts at exactly 3072, which is 12 × 256; with a
        // block size that doesn't divide 3072 it would never happen.
        auto change = [&c] (tarvel::Targets& targets, int start)
        {
            if (c.changeMidway && start == 3072)
            {
                targets.controls.lowFreq = 3;
                targets.settings.q1Type = tarvel::JfetType::C;
            }
        };
        const auto a = sine (300.0, c.rate, 0.4, length), b = sine (4100.0, c.rate, 0.05, length);
        // The engine processes in place, so it works on copies and the original inputs stay intact
        // for the mono runs below.
        std::vector<float> l = a, r = b;
        for (int start = 0; start < length; start += blockSize)
        {
            change (stereo.targets, start);
            float* pair[] = { l.data() + start, r.data() + start };
            stereo.engine->setTargets (stereo.targets);
            // 6000 is not a multiple of 256: after 23 full blocks the last one has 112 samples,
            // which also covers a shorter block.
            stereo.engine->process (pair, 2, std::min (blockSize, length - start));
        }
        const std::string label = std::string (c.economy ? "economy " : "full ") + std::to_string (c.rate) +
                                  (c.ironFeed ? ", iron feed" : "") +
                                  (c.changeMidway ? ", changed midway" : "");
        // The mono engines use the same block size and the same change, each on its own targets,
        // because a change taken up at another block would move the cross-fade and break the
        // equality.
        EXPECT_EQ (l, left.run (a, blockSize, [&] (int start) { change (left.targets, start); })[0]) << label;
        EXPECT_EQ (r, right.run (b, blockSize, [&] (int start) { change (right.targets, start); })[0])
            << label;
    }
}
