#include "model/LinearChain.h"
#include "model/NetworkModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tarvel;

namespace
{
Controls busyControls (bool transformer)
{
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

LinearChain configured (const Controls& controls, double sampleRate, bool bypass = false)
{
    LinearChain chain;
    chain.configure (controls, bypass, defaultCircuit(), sampleRate);
    return chain;
}

/** A deterministic broadband test signal in [−1, 1]. */
double testSignal (int n)
{
    return 0.6 * std::sin (0.013 * n) + 0.3 * std::sin (0.71 * n + 1.0) +
           0.1 * ((n * 7919) % 201 - 100) / 100.0;
}
} // namespace

TEST (LinearChain, WithoutTransformerItIsTheScaledDiscreteNetwork)
{
    const double fs = 96000.0;
    for (bool bypass : { false, true })
    {
        const auto controls = busyControls (false);
        const auto chain = configured (controls, fs, bypass);
        const auto network =
            discretize (continuousModel (componentValues (controls, defaultCircuit()), controls, bypass), fs,
                        makeupGain (controls.version, false, defaultCircuit()));

        LinearChain::State state;
        std::array<double, 6> x{};
        double uPrev = 0.0;
        double worst = 0.0;
        for (int n = 0; n < 4000; ++n)
        {
            const double u = testSignal (n);
            std::array<double, 6> next{};
            for (std::size_t i = 0; i < 6; ++i)
            {
                next[i] = network.bd[i] * (uPrev + u);
                for (std::size_t j = 0; j < 6; ++j)
                    next[i] += network.ad[i][j] * x[j];
            }
            x = next;
            uPrev = u;
            double expected = network.dd * u;
            for (std::size_t i = 0; i < 6; ++i)
                expected += network.cd[i] * x[i];

            const double y = chain.process (state, u);
            worst = std::max (worst, std::abs (y - expected));
            ASSERT_EQ (state.x[6], 0.0) << "flux state moved at sample " << n;
        }
        EXPECT_LT (worst, 1e-12) << "bypass " << bypass;
    }
}

TEST (LinearChain, AnalogResponseIsTheChainWithMakeupGain)
{
    for (bool transformer : { false, true })
    {
        const auto neutral = neutralControls (Version::second, transformer);
        EXPECT_NEAR (std::abs (configured (neutral, 48000.0).analogResponse (1000.0)), 1.0, 1e-12)
            << "transformer " << transformer;

        // merging the primary loop into the state space must agree with the loop solved as phasors
        const auto controls = busyControls (transformer);
        const auto chain = configured (controls, 48000.0);
        const auto model = continuousModel (componentValues (controls, defaultCircuit()), controls, false);
        for (double hz : { 5.0, 20.0, 250.0, 1000.0, 6000.0, 20000.0 })
        {
            const auto expected = chain.makeupGain() * chainResponse (model, controls, hz, defaultCircuit());
            EXPECT_LT (std::abs (chain.analogResponse (hz) - expected) / std::abs (expected), 1e-9)
                << "transformer " << transformer << ", " << hz << " Hz";
        }
    }
}

TEST (LinearChain, SineSettlesAtTheWarpedAnalogResponse)
{
    const double fs = 176400.0;
    const double hz = 1000.0;
    const auto chain = configured (busyControls (true), fs);
    LinearChain::State state;
    double inPhase = 0.0;
    double quadrature = 0.0;
    const int settle = 176400;
    const int measure = 17640; // 100 whole periods
    for (int n = 0; n < settle + measure; ++n)
    {
        const double phase = 2.0 * std::numbers::pi * hz * n / fs;
        const double y = chain.process (state, std::sin (phase));
        if (n >= settle)
        {
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }
    }
    const std::complex<double> measured (2.0 * inPhase / measure, 2.0 * quadrature / measure);
    // the trapezoidal rule maps f to the analogue frequency (fs/π)·tan(π·f/fs)
    const auto expected = chain.analogResponse (fs / std::numbers::pi * std::tan (std::numbers::pi * hz / fs));
    EXPECT_LT (std::abs (measured - expected) / std::abs (expected), 1e-6)
        << "measured " << measured << ", expected " << expected;
}

TEST (LinearChain, TransformerBlocksDc)
{
    const double fs = 48000.0;
    for (bool transformer : { false, true })
    {
        const auto chain = configured (neutralControls (Version::second, transformer), fs);
        LinearChain::State state;
        double peak = 0.0;
        double y = 0.0;
        for (int n = 0; n < int (fs); ++n) // one second of a unit step
        {
            y = chain.process (state, 1.0);
            peak = std::max (peak, std::abs (y));
        }
        EXPECT_GT (peak, 0.5) << "transformer " << transformer;
        if (transformer)
        {
            EXPECT_LT (std::abs (y), 1e-6) << "DC still passes after one second";
            EXPECT_GT (state.x[6], 0.0) << "the magnetising flux should hold the DC";
        }
        else
        {
            EXPECT_GT (std::abs (y), 0.5) << "without the transformer DC passes";
        }
    }
}
