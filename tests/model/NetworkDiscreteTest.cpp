/*
 * Checks the discretised network against independent references: the analogue response at a warped
 * frequency, a plain recurrence and a sine measured at the output. The tests build a continuous
 * model from a set of controls, discretise it at a sample rate and then either evaluate its
 * response directly or run it sample by sample. The LinearChain tests put the configured chain
 * through the same recurrence and sine measurement. Filter state carries over between samples, so
 * each running filter must see every sample once, in order.
 */
#include "model/network/LinearChain.h"
#include "model/network/NetworkModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tarvel;

namespace
{
ContinuousModel modelFor (const Controls& controls)
{
    return continuousModel (componentValues (controls, defaultCircuit()), controls, false);
}

/** A setting that exercises every state. */
Controls busyControls (bool transformer)
{
    // Starting from the neutral setting leaves the fields not assigned below, such as midFreq, at
    // defined values.
    auto c = neutralControls (Version::second, transformer);
    c.lowBoost = 0.7;
    c.lowAtten = 0.4;
    c.midLevel = 0.8;
    c.midWidth = 0.3;
    c.highLevel = 0.2;
    c.lowFreq = 1;
    c.highFreq = 4;
    return c;
}

// The difference is taken between complex numbers, so a phase error counts as well as a level
// error. The expected value must not be zero.
double relativeError (std::complex<double> got, std::complex<double> expected)
{
    return std::abs (got - expected) / std::abs (expected);
}

/** The discrete network's recurrence, one sample at a time. */
struct NetworkRecurrence
{
    // Held by reference, so the discrete model has to outlive the recurrence.
    const DiscreteModel& model;
    std::array<double, 6> x{};
    double uPrev = 0.0;

    double step (double u)
    {
        // Each row needs the old state in full, so the new one is built aside and copied over only
        // when complete.
        std::array<double, 6> next{};
        for (std::size_t i = 0; i < 6; ++i)
        {
            // The trapezoidal rule takes the input at both ends of the step; uPrev starts at 0, as
            // if silence came before the first sample.
            next[i] = model.bd[i] * (uPrev + u);
            for (std::size_t j = 0; j < 6; ++j)
                next[i] += model.ad[i][j] * x[j];
        }
        x = next;
        uPrev = u;
        // The output reads the state already advanced by this sample, so it has to come after the
        // update above.
        double y = model.dd * u;
        for (std::size_t i = 0; i < 6; ++i)
            y += model.cd[i] * x[i];
        return y;
    }
};

/** Drives `step` with a unit sine for settleSeconds, then returns the phasor of its output measured
    over `periods` periods (rounded to whole samples). */
template <typename Step>
std::complex<double> settledPhasor (Step&& step, double fs, double hz, double settleSeconds, int periods)
{
    const int settle = int (settleSeconds * fs);
    // Whole periods make the sine and cosine sums independent of each other: 150 periods of 1500
    // Hz at 48 kHz are exactly 4800 samples.
    const int measure = int (std::lround (periods * fs / hz));
    double inPhase = 0.0;
    double quadrature = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double phase = 2.0 * std::numbers::pi * hz * n / fs;
        const double y = step (std::sin (phase));
        if (n >= settle)
        {
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }
    }
    // The mean of sin² is one half, hence the factor 2. An output of −0.5·cos, half the level and
    // 90° late, gives (0, −0.5).
    return { 2.0 * inPhase / measure, 2.0 * quadrature / measure };
}

/** A deterministic broadband test signal in [−1, 1]. */
double testSignal (int n)
{
    // The weights add up to 1 and the remainder term runs from −100 to 100 before scaling. The
    // integer product fits a 32-bit int for n from 0 up to 271181.
    return 0.6 * std::sin (0.013 * n) + 0.3 * std::sin (0.71 * n + 1.0) +
           0.1 * ((n * 7919) % 201 - 100) / 100.0;
}
} // namespace

TEST (NetworkDiscrete, TrapezoidalRuleWarpsFrequencyLikeTheBilinearTransform)
{
    // without prewarping the discrete response at f equals the analogue one at (fs/π)·tan(π·f/fs)
    for (bool transformer : { false, true })
    {
        const auto model = modelFor (busyControls (transformer));
        for (double fs : { 44100.0, 176400.0 })
        {
            const auto discrete = discretize (model, fs, 1.0);
            for (double hz : { 20.0, 700.0, 3000.0, 0.4 * fs })
            {
                // The shift grows steeply towards half the sample rate: 0.4·fs maps to about
                // 0.98·fs, so 17640 Hz at 44.1 kHz is compared with the analogue response near
                // 43.2 kHz.
                const double warped = fs / std::numbers::pi * std::tan (std::numbers::pi * hz / fs);
                const auto expected = analogResponse (model, warped);
                EXPECT_LT (relativeError (discreteResponse (discrete, hz, fs), expected), 1e-8)
                    << "transformer " << transformer << ", fs " << fs << ", " << hz << " Hz";
            }
            // far below the sample rate the warping is negligible (1e-4 is 0.001 dB)
            EXPECT_LT (relativeError (discreteResponse (discrete, 100.0, fs), analogResponse (model, 100.0)),
                       1e-4)
                << "transformer " << transformer << ", fs " << fs;
        }
    }
}

// At half the sample rate successive inputs cancel, so uPrev + u is zero, the states get no drive
// and only dd·u reaches the output.
TEST (NetworkDiscrete, NyquistResponseIsTheFeedThrough)
{
    const double fs = 96000.0;
    for (bool transformer : { false, true })
    {
        const auto discrete = discretize (modelFor (busyControls (transformer)), fs, 1.0);
        const auto h = discreteResponse (discrete, fs / 2.0, fs);
        EXPECT_NEAR (h.real(), discrete.dd, 1e-12) << "transformer " << transformer;
        EXPECT_NEAR (h.imag(), 0.0, 1e-12) << "transformer " << transformer;
    }
}

TEST (NetworkDiscrete, GainScalesOnlyTheOutput)
{
    const auto model = modelFor (busyControls (false));
    const auto unity = discretize (model, 88200.0, 1.0);
    const auto scaled = discretize (model, 88200.0, 3.5);
    // The matrices that move the state must match exactly, which keeps the gain out of the
    // dynamics; it may enter only through cd and dd.
    EXPECT_EQ (scaled.ad, unity.ad);
    EXPECT_EQ (scaled.bd, unity.bd);
    EXPECT_EQ (scaled.e, model.e);
    EXPECT_EQ (scaled.f, model.f);
    // With a zero feed-through the next check would hold for any gain.
    EXPECT_NE (unity.dd, 0.0);
    EXPECT_DOUBLE_EQ (scaled.dd, 3.5 * unity.dd);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ (scaled.cd[i], 3.5 * model.c[i]) << "cd[" << i << "]";
}

TEST (NetworkDiscrete, RecurrenceFollowsTheDiscreteResponse)
{
    const double fs = 48000.0;
    const double hz = 1500.0;
    const auto discrete = discretize (modelFor (busyControls (true)), fs, 1.0);
    NetworkRecurrence network{ discrete };
    // One second of settling lets the start-up transient die away, so the sums see only the steady
    // state that discreteResponse describes.
    const auto measured = settledPhasor ([&] (double u) { return network.step (u); }, fs, hz, 1.0, 150);
    const auto expected = discreteResponse (discrete, hz, fs);
    EXPECT_LT (relativeError (measured, expected), 1e-6)
        << "measured " << measured << ", expected " << expected;
}

TEST (LinearChain, WithoutTransformerItIsTheScaledDiscreteNetwork)
{
    const double fs = 96000.0;
    for (bool bypass : { false, true })
    {
        const auto controls = busyControls (false);
        LinearChain chain;
        chain.configure (controls, bypass, defaultCircuit(), fs);
        // The makeup gain is passed to discretize and so ends up in cd and dd, which lets the bare
        // recurrence be compared with the chain's output directly.
        const auto discrete =
            discretize (continuousModel (componentValues (controls, defaultCircuit()), controls, bypass), fs,
                        makeupGain (controls.version, false, defaultCircuit()));
        NetworkRecurrence network{ discrete };

        LinearChain::State state;
        double worst = 0.0;
        for (int n = 0; n < 4000; ++n)
        {
            const double u = testSignal (n);
            worst = std::max (worst, std::abs (chain.process (state, u) - network.step (u)));
            // Stops at the first moved sample instead of reporting up to 4000 failures. The
            // comparison is exact because this state must not move at all without the transformer.
            ASSERT_EQ (state.x[6], 0.0) << "flux state moved at sample " << n;
        }
        EXPECT_LT (worst, 1e-12) << "bypass " << bypass;
    }
}

TEST (LinearChain, SineSettlesAtTheWarpedAnalogResponse)
{
    const double fs = 176400.0;
    const double hz = 1000.0;
    LinearChain chain;
    chain.configure (busyControls (true), false, defaultCircuit(), fs);
    LinearChain::State state;
    // The 100 measured periods span exactly 17640 samples. At this rate 1000 Hz is compared with
    // the analogue response at about 1000.106 Hz.
    const auto measured =
        settledPhasor ([&] (double u) { return chain.process (state, u); }, fs, hz, 1.0, 100);
    // the trapezoidal rule maps f to the analogue frequency (fs/π)·tan(π·f/fs)
    const auto expected =
        chain.analogResponse (fs / std::numbers::pi * std::tan (std::numbers::pi * hz / fs));
    EXPECT_LT (relativeError (measured, expected), 1e-6)
        << "measured " << measured << ", expected " << expected;
}
