/*
 * Checks LinearChain in three ways: its analog response against a phasor solution of the same
 * circuit, its step response with and without the transformer, and its two-channel step against
 * two single ones. The chain holds the configuration, while the signal history sits in a State
 * passed to each call, so one chain can serve several channels.
 */
#include "model/network/LinearChain.h"
#include "model/network/NetworkModel.h"

#include <gtest/gtest.h>

#include <cmath>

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

LinearChain configured (const Controls& controls, double sampleRate)
{
    LinearChain chain;
    chain.configure (controls, false, defaultCircuit(), sampleRate);
    return chain;
}

} // namespace

TEST (LinearChain, AnalogResponseIsTheChainWithMakeupGain)
{
    for (bool transformer : { false, true })
    {
        const auto neutral = neutralControls (Version::second, transformer);
        // Neutral controls must give unity gain at 1 kHz, with the makeup gain included.
        EXPECT_NEAR (std::abs (configured (neutral, 48000.0).analogResponse (1000.0)), 1.0, 1e-12)
            << "transformer " << transformer;

        // merging the primary loop into the state space must agree with the loop solved as phasors
        const auto controls = busyControls (transformer);
        const auto chain = configured (controls, 48000.0);
        const auto model = continuousModel (componentValues (controls, defaultCircuit()), controls, false);
        for (double hz : { 5.0, 20.0, 250.0, 1000.0, 6000.0, 20000.0 })
        {
            // The reference has no makeup gain of its own and takes no sample rate, so agreement
            // at 20 kHz also requires a response free of the warping a 48 kHz discretisation would
            // add.
            const auto expected = chain.makeupGain() * chainResponse (model, controls, hz, defaultCircuit());
            // The difference is taken between complex values, so a phase error fails as well as a
            // gain error.
            EXPECT_LT (std::abs (chain.analogResponse (hz) - expected) / std::abs (expected), 1e-9)
                << "transformer " << transformer << ", " << hz << " Hz";
        }
    }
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
        // Without this check a chain that put out silence would pass the DC test below.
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

TEST (LinearChain, StereoPairIsBitIdenticalToTwoChannels)
{
    LinearChain chain;
    auto controls = neutralControls (Version::second, true);
    controls.lowBoost = 0.8;
    controls.midLevel = 0.2;
    chain.configure (controls, false, defaultCircuit(), 176400.0);
    LinearChain::State a, b, pairA, pairB;
    for (int n = 0; n < 20000; ++n)
    {
        // A sine against a unit impulse every 97 samples: with such unlike inputs, swapped or
        // mixed channels would show.
        const double u0 = std::sin (0.013 * n), u1 = n % 97 == 0 ? 1.0 : 0.0;
        double y0, y1;
        chain.process2 (pairA, pairB, u0, u1, y0, y1);
        // The single step runs inside the assertion and advances its state, so it must be
        // evaluated exactly once per sample.
        ASSERT_EQ (y0, chain.process (a, u0)) << n;
        ASSERT_EQ (y1, chain.process (b, u1)) << n;
    }
}
