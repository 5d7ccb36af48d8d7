/*
 * Checks LinearChainRun, which is built from a configured LinearChain and advances it several
 * samples per run, against slower or simpler ways to the same output. One test sets its calls
 * against single steps of the chain, within rounding. The other sets the two-channel call against
 * each channel alone, bit for bit, and then compares the kernels with each other. Filter state
 * lives in LinearChain::State objects owned by the tests, so every path under comparison needs its
 * own and must see the same samples in order.
 */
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

// A fixed seed repeats the same sequence on every call, so a failure can be reproduced; 0.3 is the
// standard deviation, not a peak.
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
            // The rate grows with the run length, so a run always spans one sample at 44.1 kHz:
            // length 4 runs at 176.4 kHz.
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
                // Stops before a call that would read past the input. Each cycle of four calls
                // takes 22 runs, so of 4000 runs the last 12 stay unused.
                if (start + samples > u.size())
                    break;
                // Sized for the largest call, 16 runs; a larger count in the list above needs a
                // larger buffer.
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
            // The 1.0 keeps the tolerance absolute for states near zero, while large states are
            // judged relatively.
            for (std::size_t i = 0; i < 7; ++i)
                EXPECT_NEAR (composed.x[i], stepped.x[i], 1e-12 * (1.0 + std::abs (stepped.x[i]))) << "state " << i;
            // Exact, unlike the states above: no rounding is allowed in the remembered input.
            EXPECT_EQ (composed.uPrev, stepped.uPrev);
        }
}

TEST (LinearChainRun, PairGivesEachChannelItsOwnBitsInEveryKernel)
{
    // the pair against each channel alone, in each kernel this processor has (the eight-lane one for runs of
    // three and four); the four- and eight-lane kernels give the same bits, the baseline agrees with them to
    // rounding. Calls of three runs end with the single composition, calls of sixteen use only the paired one.
    using Kernel = LinearChainRun::Kernel;
    for (const int length : { 1, 2, 3, 4 })
    {
        LinearChain chain;
        chain.configure (busyControls (true), false, defaultCircuit(), 48000.0 * length);
        LinearChainRun runs[3];
        // The enumerator's value is the index, and the code below relies on that order. It names
        // the kernel asked for; build may settle on another, which kernelInUse reports.
        for (const auto kernel : { Kernel::baseline, Kernel::wide, Kernel::widest })
            runs[(int) kernel].build (chain, length, kernel);
        ASSERT_EQ (runs[0].kernelInUse(), Kernel::baseline);
        if (length <= 2)
        {
            ASSERT_NE (runs[2].kernelInUse(), Kernel::widest) << "runs this short fill half its lanes";
        }
        // Only length 4 is asked, so the note prints at most once; lengths 1 and 2 never use the
        // widest kernel anyway.
        if (length == 4 && runs[2].kernelInUse() != Kernel::widest)
            std::printf ("note: %s, so not every kernel was compared\n",
                         runs[1].kernelInUse() == Kernel::wide ? "the AVX-512 kernel does not run here"
                                                               : "this processor lacks AVX2/FMA");

        const auto left = noise (5u, 4096), right = noise (6u, 4096);
        std::vector<double> outputs[3];
        for (int k = 0; k < 3; ++k)
        {
            const auto& run = runs[k];
            LinearChain::State pair0, pair1, alone0, alone1;
            // One block is 16 + 3 = 19 runs. At length 4 that is 76 samples, so 53 blocks fit into
            // 4096 and the last 68 samples are left out.
            for (std::size_t start = 0; start + 19 * (std::size_t) length <= left.size();
                 start += 19 * (std::size_t) length)
                for (const int count : { 16, 3 })
                {
                    // The call of three continues where the call of sixteen ended: at length 4 the
                    // block starting at 76 is read from 76 and then from 140.
                    const std::size_t at = start + (count == 3 ? 16 * (std::size_t) length : 0);
                    double y0[64], y1[64], z0[64], z1[64];
                    run.process2 (pair0, pair1, left.data() + at, right.data() + at, y0, y1, count);
                    run.process (alone0, left.data() + at, z0, count);
                    run.process (alone1, right.data() + at, z1, count);
                    for (int i = 0; i < count * length; ++i)
                    {
                        ASSERT_EQ (std::bit_cast<std::uint64_t> (y0[i]), std::bit_cast<std::uint64_t> (z0[i]))
                            << "kernel " << k << ", length " << length << ", at " << at;
                        ASSERT_EQ (std::bit_cast<std::uint64_t> (y1[i]), std::bit_cast<std::uint64_t> (z1[i]))
                            << "kernel " << k << ", length " << length << ", at " << at;
                        // The left channel alone is enough here, as its paired output has just
                        // been shown to have the same bits.
                        outputs[k].push_back (z0[i]);
                    }
                }
        }

        double worstKernelGap = 0.0, peak = 0.0;
        for (std::size_t i = 0; i < outputs[0].size(); ++i)
        {
            ASSERT_EQ (std::bit_cast<std::uint64_t> (outputs[1][i]),
                       std::bit_cast<std::uint64_t> (outputs[2][i]))
                << "the wide kernels part at output " << i << ", length " << length;
            // The widest kernel needs no gap of its own, since its bits were just found equal to
            // the wide one's.
            worstKernelGap = std::max (worstKernelGap, std::abs (outputs[0][i] - outputs[1][i]));
            peak = std::max (peak, std::abs (outputs[1][i]));
        }
        EXPECT_LT (worstKernelGap, 1e-13 * peak) << "length " << length;
    }
}
