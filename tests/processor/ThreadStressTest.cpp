/*
 * Runs processBlock in a loop on a second thread for three seconds while the test thread changes
 * parameters, programs, channels and saved state and reads the meters. The two sides meet in the
 * processor and in two atomics: one stops the audio loop, the other counts bad samples. The
 * verdict comes after the join.
 */
#include "support/ProcessorFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using tarveltest::ProcessorFixture;

// Audio on one thread while this one does everything the interface and the host do at the same time.
// Run under ThreadSanitizer by `make tsan`; in the normal build it checks that nothing breaks.
TEST_F (ProcessorFixture, AudioAndMessageThreadsShareTheProcessorSafely)
{
    prepare (48000.0, 128, 2);
    processor->analysisWanted = true;
    std::atomic<bool> running { true };
    std::atomic<int> nonFinite { 0 };
    // Captures the locals by reference, so the thread has to be joined before they go out of
    // scope.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int n = 0; running; ++n)
        {
            // Processing is in place, so the buffer is refilled each pass. The phase runs on
            // across blocks: 0.03 radians per sample is about 229 Hz at 48 kHz, doubled on channel
            // 1.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.03 * (n * 128 + i) * (ch + 1)));
            processor->processBlock (buffer, midi);
            for (int i = 0; i < 128; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    ++nonFinite;
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    juce::Random random (42);
    float meters = 0.0f;
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step)
    {
        set ("midLevel", random.nextFloat() * 10.0f);
        set ("gainIn", random.nextFloat() * 12.0f - 6.0f);
        set ("gainLink", (float) (step % 7 < 4));
        set ("rv1", 400.0f + random.nextFloat() * 1500.0f);
        set ("economy", (float) (step % 20 < 10));
        processor->setCurrentProgram (step % 31);
        // Steps 0, 20, 40 select channels (1, 0) and steps 10, 30, 50 select (0, 1).
        if (step % 10 == 0)
            processor->setChannels (step % 20 == 0 ? 1 : 0, step % 20 == 0 ? 0 : 1);
        if (step % 5 == 0)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }
        auto& engine = processor->getEngine();
        float minima[3], maxima[3];
        engine.takeNodeExtremes (minima, maxima);
        meters += engine.takeInputPeak (0) + engine.takeOutputPeak (1) + engine.takeMachineOutputPeak (0);
        meters += processor->getRouter().takePairOutPeak() + processor->getRouter().takeOtherPeak();
        meters += processor->analysis.mid (processor->analysis.writePosition() - 1);
        // Multiplying by zero adds nothing for a finite reading but gives NaN for an infinite or
        // NaN one, which then stays in the sum until the last check.
        meters += (float) processor->effectiveGainOut.load() + (float) processor->getEngine().publishedRf() * 0.0f;
        processor->housekeeping();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    running = false;
    audio.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_TRUE (std::isfinite (meters));
}
