#include "engine/DryDelay.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvel;

TEST (DryDelay, BlocksGiveTheInputDelayedBySamplesAcrossEveryWrap)
{
    // delays from none to the most the line holds, in blocks shorter and longer than the delay and than
    // the line itself, against the input shifted by the delay (silence before it)
    constexpr int maxDelay = 20;
    for (const int delay : { 0, 1, 5, 16, 19, 20 })
    {
        DryDelay line;
        line.prepare (maxDelay);
        std::vector<float> in, out;
        int n = 0;
        for (const int count : { 16, 1, 3, 23, 16, 7, 40, 2, 16 })
        {
            std::vector<float> x ((size_t) count), y ((size_t) count);
            for (auto& v : x)
                v = (float) (++n);
            line.push (x.data(), y.data(), count, delay);
            in.insert (in.end(), x.begin(), x.end());
            out.insert (out.end(), y.begin(), y.end());
        }
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ (out[k], k < (size_t) delay ? 0.0f : in[k - (size_t) delay])
                << "delay " << delay << ", sample " << k;
    }
}

TEST (DryDelay, SampleBySampleAndResetAgreeWithBlocks)
{
    DryDelay blocks, samples;
    blocks.prepare (8);
    samples.prepare (8);
    for (int round = 0; round < 2; ++round)
    {
        float x[5] = { 1, 2, 3, 4, 5 }, y[5];
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            blocks.push (x, y, 5, 6);
            for (int k = 0; k < 5; ++k)
                ASSERT_EQ (samples.push (x[k], 6), y[k]) << "round " << round << ", sample " << k;
        }
        blocks.reset();
        samples.reset();
    }
}
