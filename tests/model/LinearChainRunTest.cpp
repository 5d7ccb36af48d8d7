#include "model/network/LinearChainRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
    // runs (an error in a composed term shows at once, a slowly drifting state after a while). Calls of
    // one, two, three and sixteen runs take the single and the paired compositions in turn.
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
            std::size_t start = 0;
            for (int call = 0;; ++call)
            {
                const int runs = std::array { 1, 2, 3, 16 }[(size_t) call % 4];
                const auto samples = (size_t) (runs * length);
                if (start + samples > u.size())
                    break;
                double y[16 * LinearChainRun::kMaxLength];
                run.process (composed, u.data() + start, y, runs);
                for (std::size_t k = 0; k < samples; ++k)
                {
                    const double expected = chain.process (stepped, u[start + k]);
                    peak = std::max (peak, std::abs (expected));
                    worst = std::max (worst, std::abs (y[k] - expected));
                }
                start += samples;
            }
            EXPECT_LT (worst, 1e-12 * peak) << "length " << length << (transformer ? ", transformer" : "");
            for (std::size_t i = 0; i < 7; ++i)
                EXPECT_NEAR (composed.x[i], stepped.x[i], 1e-12 * (1.0 + std::abs (stepped.x[i]))) << "state " << i;
            EXPECT_EQ (composed.uPrev, stepped.uPrev);
        }
}

TEST (LinearChainRun, PairGivesEachChannelItsOwnBitsInEitherKernel)
{
    // the pair against each channel alone, with the wide kernel (where this processor has it) and with
    // the x86-64 baseline one; the two kernels agree to rounding
    LinearChain chain;
    chain.configure (busyControls (true), false, defaultCircuit(), 192000.0);
    LinearChainRun wide, baseline;
    wide.build (chain, 4);
    baseline.build (chain, 4, false);
    EXPECT_FALSE (baseline.usesWideSimd());
    if (!wide.usesWideSimd())
        std::printf ("note: no AVX2/FMA on this processor, only the baseline kernel was compared\n");
    const auto left = noise (5u, 4096), right = noise (6u, 4096);
    double worstKernelGap = 0.0, peak = 0.0;
    for (const auto* run : { &wide, &baseline })
    {
        LinearChain::State pair0, pair1, alone0, alone1, other;
        for (std::size_t start = 0; start < left.size(); start += 64)
        {
            double y0[64], y1[64], z0[64], z1[64], w[64];
            run->process2 (pair0, pair1, left.data() + start, right.data() + start, y0, y1, 16);
            run->process (alone0, left.data() + start, z0, 16);
            run->process (alone1, right.data() + start, z1, 16);
            (run == &wide ? baseline : wide).process (other, left.data() + start, w, 16);
            for (int k = 0; k < 64; ++k)
            {
                ASSERT_EQ (std::bit_cast<std::uint64_t> (y0[k]), std::bit_cast<std::uint64_t> (z0[k])) << start;
                ASSERT_EQ (std::bit_cast<std::uint64_t> (y1[k]), std::bit_cast<std::uint64_t> (z1[k])) << start;
                worstKernelGap = std::max (worstKernelGap, std::abs (w[k] - z0[k]));
                peak = std::max (peak, std::abs (z0[k]));
            }
        }
    }
    EXPECT_LT (worstKernelGap, 1e-13 * peak);
}
