#include "model/NetworkModel.h"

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
    auto c = neutralControls (Version::second, transformer);
    c.lowBoost = 0.7;
    c.lowAtten = 0.4;
    c.midLevel = 0.8;
    c.midWidth = 0.3;
    c.highLevel = 0.2;
    return c;
}

double relativeError (std::complex<double> got, std::complex<double> expected)
{
    return std::abs (got - expected) / std::abs (expected);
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
    EXPECT_EQ (scaled.ad, unity.ad);
    EXPECT_EQ (scaled.bd, unity.bd);
    EXPECT_EQ (scaled.e, model.e);
    EXPECT_EQ (scaled.f, model.f);
    EXPECT_NE (unity.dd, 0.0);
    EXPECT_DOUBLE_EQ (scaled.dd, 3.5 * unity.dd);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ (scaled.cd[i], 3.5 * model.c[i]) << "cd[" << i << "]";
}

TEST (NetworkDiscrete, RecurrenceFollowsTheDiscreteResponse)
{
    // a sine through x[n] = ad·x[n−1] + bd·(u[n−1] + u[n]) settles at the discrete response
    const double fs = 48000.0;
    const double hz = 1500.0;
    const auto discrete = discretize (modelFor (busyControls (true)), fs, 1.0);
    std::array<double, 6> x{};
    double uPrev = 0.0;
    double inPhase = 0.0;
    double quadrature = 0.0;
    const int settle = 48000;
    const int measure = 4800; // 150 whole periods
    for (int n = 0; n < settle + measure; ++n)
    {
        const double phase = 2.0 * std::numbers::pi * hz * n / fs;
        const double u = std::sin (phase);
        std::array<double, 6> next{};
        for (std::size_t i = 0; i < 6; ++i)
        {
            next[i] = discrete.bd[i] * (uPrev + u);
            for (std::size_t j = 0; j < 6; ++j)
                next[i] += discrete.ad[i][j] * x[j];
        }
        x = next;
        uPrev = u;
        double y = discrete.dd * u;
        for (std::size_t i = 0; i < 6; ++i)
            y += discrete.cd[i] * x[i];
        if (n >= settle)
        {
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }
    }
    const std::complex<double> measured (2.0 * inPhase / measure, 2.0 * quadrature / measure);
    const auto expected = discreteResponse (discrete, hz, fs);
    EXPECT_LT (relativeError (measured, expected), 1e-6)
        << "measured " << measured << ", expected " << expected;
}
