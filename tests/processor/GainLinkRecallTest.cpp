#include "support/ProcessorFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using tarveltest::ProcessorFixture;

namespace
{
/** A project saved with the link off and "gainOut" at -6 dB. */
juce::MemoryBlock projectAtMinusSixDb()
{
    TarvelProcessor saved;
    auto set = [&] (const char* id, float value) {
        auto* p = saved.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("gainLink", 0.0f);
    set ("gainIn", 0.0f);
    set ("gainOut", -6.0f);
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    return block;
}

/** Runs back-to-back blocks on its own thread until stopped, counting them. */
class BlockLoop
{
public:
    BlockLoop (TarvelProcessor& p, int blockSize) : processor (p), buffer (2, blockSize), thread ([this] { run(); }) {}
    ~BlockLoop()
    {
        running = false;
        thread.join();
    }

    void waitForBlocks (int count) const
    {
        const int target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::sleep_for (std::chrono::microseconds (20)); // leave the core to the audio thread
    }

private:
    void run()
    {
        juce::MidiBuffer midi;
        for (int n = 0; running; ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.1f * (float) std::sin (0.05 * (n * buffer.getNumSamples() + i)));
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    }

    TarvelProcessor& processor;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

// Release the link with the input at +5 dB (a write-back of -5 dB is requested), then load a project whose
// output gain is -6 dB before the timer has written: the project must come back as saved.
TEST_F (ProcessorFixture, RestoreCancelsAPendingGainWriteBack)
{
    const auto project = projectAtMinusSixDb();
    for (const int blocksBeforeTimer : { 0, 1, 3 })
    {
        SetUp();
        prepare (48000.0, 64);
        juce::AudioBuffer<float> block (2, 64);
        auto run = [&] {
            block.clear();
            process (block);
        };
        run(); // linked with a sum of 0
        set ("gainIn", 5.0f);
        run();
        set ("gainLink", 0.0f);
        run();
        ASSERT_TRUE (processor->pushRequest.load()) << "the release asks for -5 dB to be written";

        processor->setStateInformation (project.getData(), (int) project.getSize());
        for (int b = 0; b < blocksBeforeTimer; ++b)
            run();
        processor->housekeeping();
        run();
        processor->housekeeping();

        EXPECT_NEAR (get ("gainOut"), -6.0f, 1e-4) << blocksBeforeTimer << " blocks between restore and timer";
        EXPECT_NEAR (processor->effectiveGainOut.load(), -6.0, 1e-4) << blocksBeforeTimer;
        EXPECT_FALSE (processor->pushPendingFlag.load()) << blocksBeforeTimer;
    }
}

// The same while audio runs on its own thread in back-to-back 16-sample blocks, so that blocks land
// anywhere inside the restore. Every restore must come back exactly as saved.
TEST_F (ProcessorFixture, RestoresComeBackAsSavedWhileAudioRuns)
{
    const auto project = projectAtMinusSixDb();
    prepare (48000.0, 16);
    constexpr int kRestores = 1000;
    int wrong = 0;
    float worst = -6.0f;
    {
        BlockLoop audio (*processor, 16);
        for (int i = 0; i < kRestores; ++i)
        {
            // engage with a sum of 0, raise the input to +5 dB, release: -5 dB waits to be written back
            set ("gainOut", 0.0f);
            set ("gainIn", 0.0f);
            set ("gainLink", 1.0f);
            audio.waitForBlocks (2);
            set ("gainIn", 5.0f);
            audio.waitForBlocks (2);
            set ("gainLink", 0.0f);
            audio.waitForBlocks (i % 3); // restore before, while or after the release is seen
            if (i % 2 == 0)
                processor->housekeeping();

            processor->setStateInformation (project.getData(), (int) project.getSize());
            processor->housekeeping(); // the timer may tick at once
            audio.waitForBlocks (2);
            processor->housekeeping();
            audio.waitForBlocks (1);
            processor->housekeeping();

            const float gainOut = get ("gainOut");
            if (std::abs (gainOut + 6.0f) > 1e-4f)
            {
                ++wrong;
                worst = gainOut;
            }
        }
    }
    std::cout << "[ figures  ] " << kRestores - wrong << " of " << kRestores << " restores came back at -6 dB\n";
    EXPECT_EQ (wrong, 0) << "for example \"gainOut\" " << worst << " dB instead of -6";
}

// While linked the applied output gain stays inside the output parameter's range, so that releasing the
// link hands the parameter exactly what is being applied.
TEST_F (ProcessorFixture, LinkedOutputGainStaysWithinItsRange)
{
    struct Case
    {
        float gainOutAtEngage, gainInAfter, applied;
    };
    for (const auto& c : { Case { 24.0f, -24.0f, 24.0f }, Case { -24.0f, 24.0f, -24.0f }, Case { 20.0f, -24.0f, 24.0f },
                           Case { -20.0f, 10.0f, -24.0f }, Case { 10.0f, -6.0f, 16.0f } })
    {
        SetUp();
        prepare (48000.0, 64);
        juce::AudioBuffer<float> block (2, 64);
        auto run = [&] {
            block.clear();
            process (block);
        };
        set ("gainLink", 0.0f);
        run();
        processor->housekeeping();
        set ("gainOut", c.gainOutAtEngage);
        run();
        set ("gainLink", 1.0f);
        run();
        set ("gainIn", c.gainInAfter);
        run();
        const auto label = juce::String (c.gainOutAtEngage) + " dB out, input to " + juce::String (c.gainInAfter);
        EXPECT_NEAR (processor->effectiveGainOut.load(), c.applied, 1e-4) << label;

        set ("gainLink", 0.0f);
        run();
        EXPECT_NEAR (processor->effectiveGainOut.load(), c.applied, 1e-4) << label << ": the release keeps the sound";
        processor->housekeeping();
        run();
        run();
        EXPECT_NEAR (get ("gainOut"), c.applied, 1e-4) << label << ": the knob shows what is applied";
        EXPECT_NEAR (processor->effectiveGainOut.load(), c.applied, 1e-4) << label;
        EXPECT_FALSE (processor->pushPendingFlag.load()) << label << ": the write-back is over";
        EXPECT_FALSE (processor->pushRequest.load()) << label << ": nothing more to write";
    }
}

// Engaging and releasing without moving the input leaves nothing to write back: the timer must not keep
// sending the host the value "gainOut" already has.
TEST_F (ProcessorFixture, ReleaseWithoutChangeWritesNothing)
{
    prepare (48000.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    set ("gainLink", 0.0f);
    process (block);
    processor->housekeeping();
    set ("gainOut", -3.0f);
    process (block);
    set ("gainLink", 1.0f);
    process (block);
    set ("gainLink", 0.0f);
    process (block);
    EXPECT_FALSE (processor->pushRequest.load());
    EXPECT_FALSE (processor->pushPendingFlag.load());
    EXPECT_NEAR (processor->effectiveGainOut.load(), -3.0, 1e-6);
}
