#include "model/magnetics/OutputTransformer.h"
#include "SineResponse.h"
#include "model/magnetics/IronFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tarvel;
using tarvel::testing::measureSineResponse;
using tarvel::testing::trapezoidalWarp;

namespace
{
constexpr double engineRate = 4.0 * 44100.0; // the output path runs at 4× the host rate

double dB (double x)
{
    return 20.0 * std::log10 (x);
}

/** Response of process() from the stage's emitter to the secondary, with a low-level sine. */
std::complex<double> measuredGain (const CircuitDescription& d, bool linearCore, double hz, double amplitude)
{
    OutputTransformer transformer;
    transformer.configure (engineRate, linearCore, d);
    OutputTransformer::State state;
    const double vQuiescent = 11.8;
    transformer.initState (state, vQuiescent);
    return measureSineResponse ([&] (double x) { return transformer.process (state, vQuiescent + x, 0.0); },
                                engineRate, hz, amplitude, 1.0, 100);
}
} // namespace

TEST (IronFeed, DoseSetsPotAndBiasCurrent)
{
    const auto& d = defaultCircuit();
    struct Case
    {
        double dose;
        double potOhms;
        double milliamps; // supply over pot, feed resistor and primary, to the digits given
        double quotedTo;  // half a unit of the last quoted digit
    };
    const Case cases[] = {
        { -1.0, 47000.0, 0.444, 0.0005 }, { 0.0, 47000.0, 0.444, 0.0005 }, { 5.0, 23500.0, 0.788, 0.0005 },
        { 10.0, 0.0, 3.52, 0.005 },       { 12.0, 0.0, 3.52, 0.005 },
    };
    for (const auto& c : cases)
    {
        const double pot = ferPotFromDose (c.dose, d);
        EXPECT_NEAR (pot, c.potOhms, 1e-9) << "dose " << c.dose;
        EXPECT_NEAR (ferCurrent (pot, d) * 1e3, c.milliamps, c.quotedTo) << "dose " << c.dose;
    }
    EXPECT_EQ (ferCurrent (-100.0, d), ferCurrent (0.0, d)) << "a negative pot setting acts as 0 ohms";
}

TEST (OutputTransformer, BiasCurrentFollowsItsFilter)
{
    const auto& d = defaultCircuit();
    const double target = ferCurrent (ferPotFromDose (5.0, d), d);
    const double tau = d.rFerFilter * d.cFerFilter;
    ASSERT_NEAR (tau, 0.33, 1e-12);
    const long samplesPerTau = std::lround (tau * engineRate);

    for (bool linearCore : { false, true })
    {
        OutputTransformer transformer;
        transformer.configure (engineRate, linearCore, d);
        OutputTransformer::State state;
        transformer.initState (state, 11.8);
        EXPECT_EQ (state.iBias, 0.0);

        double previous = 0.0;
        bool monotonic = true;
        for (long n = 0; n < samplesPerTau; ++n)
        {
            const double y = transformer.process (state, 11.8, target);
            ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
            monotonic = monotonic && state.iBias > previous;
            previous = state.iBias;
        }
        EXPECT_TRUE (monotonic);
        EXPECT_NEAR (state.iBias / target, 1.0 - std::exp (-1.0), 1e-4)
            << "after one time constant the bias is " << state.iBias * 1e3 << " mA of " << target * 1e3
            << " mA";

        const double reached = state.iBias;
        for (long n = 0; n < samplesPerTau; ++n)
            transformer.process (state, 11.8, 0.0);
        EXPECT_NEAR (state.iBias / reached, std::exp (-1.0), 1e-4)
            << "with the feed off the bias decays to 0";
    }
}

TEST (OutputTransformer, LinearCoreMatchesSmallSignalGain)
{
    // The trapezoidal rule maps f onto the analogue frequency trapezoidalWarp(f); there the discrete
    // response must equal the small-signal gain. The linear core has no core losses, so against the
    // lossless gain the two agree to the measurement's precision, and with the losses to about 0.1 dB.
    auto lossless = defaultCircuit();
    lossless.coreRloss = 1e300;
    lossless.coreEddy = 0.0;

    const double frequencies[] = { 20.0, 50.0, 100.0, 500.0, 1000.0, 5000.0, 10000.0, 20000.0 };
    for (double hz : frequencies)
    {
        const auto measured = measuredGain (defaultCircuit(), true, hz, 0.01);
        const auto ideal = OutputTransformer::linearGain (trapezoidalWarp (hz, engineRate), lossless);
        const auto withLosses =
            OutputTransformer::linearGain (trapezoidalWarp (hz, engineRate), defaultCircuit());
        EXPECT_LT (std::abs (measured - ideal) / std::abs (ideal), 1e-5)
            << hz << " Hz: measured " << std::abs (measured) << " at " << std::arg (measured)
            << " rad, expected " << std::abs (ideal) << " at " << std::arg (ideal) << " rad";
        EXPECT_NEAR (dB (std::abs (measured)), dB (std::abs (withLosses)), 0.15) << hz << " Hz";
        EXPECT_NEAR (std::arg (measured), std::arg (withLosses), 0.005) << hz << " Hz";
    }
}

TEST (OutputTransformer, HystereticCoreNearSmallSignalGainAtReferenceLevel)
{
    // At about the level the small-signal gain's eddy term stands for (a primary swing near √1.2 V), the
    // hysteretic path matches it wherever the core's own inductance no longer sets the response.
    const double frequencies[] = { 1000.0, 10000.0 };
    for (double hz : frequencies)
    {
        const auto measured = measuredGain (defaultCircuit(), false, hz, 1.1);
        const auto expected =
            OutputTransformer::linearGain (trapezoidalWarp (hz, engineRate), defaultCircuit());
        EXPECT_NEAR (dB (std::abs (measured)), dB (std::abs (expected)), 0.01)
            << hz << " Hz: measured " << std::abs (measured) << ", small-signal " << std::abs (expected);
        EXPECT_NEAR (std::arg (measured), std::arg (expected), 0.002) << hz << " Hz";
    }
}
