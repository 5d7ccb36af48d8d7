#include "BlockTimer.h"
#include "support/ProcessorFixture.h"

#include <iostream>
#include <random>
#include <string>

using tarveltest::ProcessorFixture;
using tarveltest::threadSeconds;

namespace
{
class BlockTiming : public ProcessorFixture
{
protected:
    /** Processes `blocks` blocks of a stereo signal and returns each block's CPU time. */
    std::vector<double> timeBlocks (int blocks, int blockSize, const std::function<float (long long)>& signal,
                                    const std::function<void (int)>& beforeBlock = {})
    {
        std::vector<double> times;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            if (beforeBlock)
                beforeBlock (b);
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = signal (done + i);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            const double start = threadSeconds();
            processor->processBlock (buffer, midi);
            times.push_back (threadSeconds() - start);
            done += blockSize;
        }
        return times;
    }

    long long done = 0;
};
} // namespace

// A decaying tail into silence, then a minute of silence: no state drifts into denormal numbers, which would
// make silent blocks many times slower than the others.
TEST_F (BlockTiming, SilenceCostsNoMoreThanSound)
{
    prepare (48000.0, 512, 2);
    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    const double sound =
        tarveltest::median (timeBlocks (200, 512, [&] (long long) { return noise (random); }));
    const auto times = timeBlocks ((int) (60.0 * 48000.0 / 512), 512, [] (long long) { return 0.0f; });
    const double typical = tarveltest::median (times);
    // Denormal numbers slow down every block for as long as a tail decays (seconds: hundreds of blocks),
    // while a shared machine slows single blocks or short bursts of them. So stretches are compared, not
    // blocks: the median of every run of 32 consecutive silent blocks stays within 3x the median of all
    // silent blocks and within 2x the median of the noise blocks before them (a tail that stayed denormal
    // throughout would slow them all alike).
    constexpr size_t stretch = 32;
    double worstStretch = 0.0;
    size_t worstStart = 0;
    for (size_t b = 10; b + stretch <= times.size(); ++b)
    {
        const double m =
            tarveltest::median ({ times.begin() + (long) b, times.begin() + (long) (b + stretch) });
        if (m > worstStretch)
        {
            worstStretch = m;
            worstStart = b;
        }
    }
    const double worst = *std::max_element (times.begin() + 10, times.end());
    const auto figures = "noise median " + std::to_string (sound * 1e3) + " ms, silence median "
                         + std::to_string (typical * 1e3) + " ms, worst " + std::to_string (worst * 1e3)
                         + " ms, slowest stretch of " + std::to_string (stretch) + " blocks from block "
                         + std::to_string (worstStart) + ": median " + std::to_string (worstStretch * 1e3) + " ms";
    RecordProperty ("figures", figures);
    std::cout << "silent 512-sample blocks: " << figures << "\n";
    EXPECT_LE (worstStretch, 3.0 * typical) << figures;
    EXPECT_LE (worstStretch, 2.0 * sound) << figures;
}

// The worst block while the trimmers move continuously and a JFET grade toggles every 100 ms: the feedback
// resistor is recalibrated and the stage rebuilt on the audio thread. The same automation runs three times from
// a fresh processor and each block keeps its fastest time: a block's own work costs the same every time, while
// a shared machine's interruptions (another process's cache traffic, a stolen core) hit a different block each
// run.
TEST_F (BlockTiming, TrimmerAutomationKeepsBlocksShort)
{
    constexpr int blockSize = 256, blocks = 1500, runs = 3;
    const double budget = blockSize / 48000.0;
    for (const bool economy : { false, true })
    {
        std::vector<double> fastest (blocks, 1e9);
        for (int run = 0; run < runs; ++run)
        {
            SetUp();
            done = 0;
            set ("economy", economy ? 1.0f : 0.0f);
            prepare (48000.0, blockSize, 2);
            const auto music = [] (long long n) {
                return 0.2f * (float) (std::sin (0.0072 * (double) n) + 0.5 * std::sin (0.057 * (double) n));
            };
            timeBlocks (40, blockSize, music); // settle into the mode
            const auto times = timeBlocks (blocks, blockSize, music, [this] (int b) {
                const double t = b * blockSize / 48000.0;
                set ("rv1", (float) (1200.0 + 800.0 * std::sin (3.0 * t)));
                set ("rv2", (float) (400.0 + 300.0 * std::sin (2.0 * t)));
                set ("fbDose", (float) (5.0 + 5.0 * std::sin (1.7 * t)));
                set ("q1Type", (float) ((int) (t / 0.1) % 2 + 1));
            });
            for (int b = 0; b < blocks; ++b)
                fastest[(size_t) b] = std::min (fastest[(size_t) b], times[(size_t) b]);
        }
        const auto worstAt = std::max_element (fastest.begin(), fastest.end());
        const double worst = *worstAt;
        const auto figures = std::string (economy ? "economy" : "full") + ": worst block "
                             + std::to_string (worst * 1e3) + " ms (block "
                             + std::to_string (worstAt - fastest.begin()) + ") of " + std::to_string (budget * 1e3)
                             + " ms, median " + std::to_string (tarveltest::median (fastest) * 1e3) + " ms";
        RecordProperty (economy ? "economy" : "full", figures);
        std::cout << figures << "\n";
        EXPECT_LT (worst, (economy ? 0.15 : 0.40) * budget) << figures;
    }
}
