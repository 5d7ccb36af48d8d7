// The economy mode's low-frequency fit: two first-order high-passes in series, run over blocks with the
// states held in registers, must give exactly the bits of the sample-by-sample filters, alone or as a pair.
#include "engine/FirstOrderHighPass.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
struct Filters
{
    tarvel::FirstOrderHighPass stage, iron;
    tarvel::FirstOrderHighPass::State stageStates[2], ironStates[2];

    Filters()
    {
        stage.design (1.0, 0.93, 192000.0);
        iron.design (1.0, 0.81, 192000.0);
    }
};

std::vector<double> noise (unsigned seed, int n)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> d (0.0, 0.3);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = d (random) + 0.2; // an offset, so that the high-passes have something to remove
    return x;
}
} // namespace

TEST (FirstOrderHighPass, BlocksInSeriesEqualTheSampleBySampleFiltersBitForBit)
{
    constexpr int kSamples = 300;
    for (const int channels : { 1, 2 })
    {
        Filters blockwise, reference;
        std::vector<double> x[2] = { noise (3, kSamples), noise (4, kSamples) };
        std::vector<double> y[2] = { x[0], x[1] };

        // uneven blocks, so that the states must carry over between calls
        for (int start = 0, length = 1; start < kSamples; start += length, length = length % 37 + 5)
        {
            const int m = std::min (length, kSamples - start);
            double* block[2] = { y[0].data() + start, y[1].data() + start };
            tarvel::FirstOrderHighPass::processInSeries (blockwise.stage, blockwise.iron,
                                                         blockwise.stageStates, blockwise.ironStates, block,
                                                         channels, m);
        }
        for (int c = 0; c < channels; ++c)
        {
            for (int k = 0; k < kSamples; ++k)
            {
                const double staged = reference.stage.process (reference.stageStates[c], x[c][(size_t) k]);
                const double expected = reference.iron.process (reference.ironStates[c], staged);
                ASSERT_EQ (y[c][(size_t) k], expected)
                    << channels << " channels, channel " << c << ", sample " << k;
            }
        }
        if (channels == 1)
        {
            EXPECT_EQ (y[1], x[1]) << "the second channel is not touched when only one is processed";
        }
    }
}
