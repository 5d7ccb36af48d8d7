#include "model/network/LinearChainRun.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

using namespace tarvel;

namespace
{
Controls busyControls (bool transformer)
{
    auto c = neutralControls (Version::second, transformer);
    c.lowBoost = 0.9;
    c.lowAtten = 0.2;
    c.midLevel = 0.85;
    c.midWidth = 0.6;
    c.highLevel = 0.1;
    c.lowFreq = 0;
    c.highFreq = 5;
    return c;
}

std::vector<double> noise (unsigned seed, int n)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> d (0.0, 0.3);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = d (random);
    return x;
}
} // namespace

TEST (LinearChainRun, AgreesWithSingleStepsToRounding)
{
    // white noise excites every mode; the composed steps may differ only by rounding, over thousands of
    // runs (an error in a composed term shows at once, a slowly drifting state after a while)
    for (const bool transformer : { false, true })
        for (const int length : { 1, 2, 3, 4 })
        {
            LinearChain chain;
            chain.configure (busyControls (transformer), false, defaultCircuit(), 44100.0 * length);
            LinearChainRun run;
            run.build (chain, length);
            ASSERT_EQ (run.length(), length);

            const auto u = noise (3u, 4000 * length);
            LinearChain::State stepped, composed;
            double worst = 0.0, peak = 0.0;
            for (std::size_t start = 0; start + (size_t) length <= u.size(); start += (size_t) length)
            {
                double y[LinearChainRun::kMaxLength];
                run.process (composed, u.data() + start, y);
                for (int k = 0; k < length; ++k)
                {
                    const double expected = chain.process (stepped, u[start + (size_t) k]);
                    peak = std::max (peak, std::abs (expected));
                    worst = std::max (worst, std::abs (y[k] - expected));
                }
            }
            EXPECT_LT (worst, 1e-12 * peak) << "length " << length << (transformer ? ", transformer" : "");
            for (std::size_t i = 0; i < 7; ++i)
                EXPECT_NEAR (composed.x[i], stepped.x[i], 1e-12 * (1.0 + std::abs (stepped.x[i]))) << "state " << i;
            EXPECT_EQ (composed.uPrev, stepped.uPrev);
        }
}

TEST (LinearChainRun, StereoPairAndBaselineKernelGiveTheSameBits)
{
    // the pair against each channel alone, and the AVX kernel (where this processor has it) against the
    // x86-64 baseline one
    LinearChain chain;
    chain.configure (busyControls (true), false, defaultCircuit(), 192000.0);
    LinearChainRun run, baseline;
    run.build (chain, 4);
    baseline.build (chain, 4, false);
    EXPECT_FALSE (baseline.usesWideSimd());
    if (!run.usesWideSimd())
        std::printf ("note: no AVX on this processor, only the baseline kernel was compared\n");
    const auto left = noise (5u, 4000), right = noise (6u, 4000);
    LinearChain::State pair0, pair1, alone0, alone1;
    for (std::size_t start = 0; start < left.size(); start += 4)
    {
        double y0[4], y1[4], z0[4], z1[4];
        run.process2 (pair0, pair1, left.data() + start, right.data() + start, y0, y1);
        baseline.process (alone0, left.data() + start, z0);
        baseline.process (alone1, right.data() + start, z1);
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ (std::bit_cast<std::uint64_t> (y0[k]), std::bit_cast<std::uint64_t> (z0[k])) << start;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (y1[k]), std::bit_cast<std::uint64_t> (z1[k])) << start;
        }
    }
}
