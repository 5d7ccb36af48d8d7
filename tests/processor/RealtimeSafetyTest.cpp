/*
 * Proves that processing allocates no memory while the rest of a session goes on around it. A
 * second thread calls the processor in a loop and adds up the allocations made inside those calls,
 * while the test thread changes programs, parameters and routing and restores a state. The two
 * meet through atomic counters: the test waits for some more blocks after each change, so that the
 * change is really processed before the next one arrives.
 */
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <atomic>
#include <thread>

using tarveltest::ProcessorFixture;

namespace
{
/** Runs blocks on its own thread, counting that thread's allocations inside processBlock, until stopped. */
class AudioThread
{
public:
    explicit AudioThread (TarvelProcessor& p, int channels, int blockSize)
        : processor (p), buffer (channels, blockSize), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    // Can be called twice: the test stops the thread early and the destructor calls it again, when
    // there is nothing left to join.
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    size_t allocations() const { return allocated.load(); }
    int blocks() const { return processed.load(); }

private:
    void run()
    {
        juce::MidiBuffer midi;
        int n = 0;
        while (running)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.02 * (n * buffer.getNumSamples() + i) + ch));
            // The last 5 of every 50 blocks take the host's bypass path, so switching in both
            // directions is covered too.
            const bool hostBypass = n % 50 >= 45;
            {
                // Lives just around the call, so that filling the buffer is not counted; the count
                // must be read before this scope ends.
                const tarveltest::ScopedAllocationCounter counter;
                if (hostBypass)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
                allocated += counter.count();
            }
            ++n;
            // Stored after the allocation total, so a block counted here already has its
            // allocations included.
            processed = n;
        }
    }

    TarvelProcessor& processor;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> running { true };
    std::atomic<size_t> allocated { 0 };
    std::atomic<int> processed { 0 };
    // Declared last because members are initialised in this order: run() may start at once and
    // uses all the members above.
    std::thread thread;
};

void waitForBlocks (const AudioThread& audio, int count)
{
    const int target = audio.blocks() + count;
    while (audio.blocks() < target)
        std::this_thread::yield();
}
} // namespace

// Everything a session does around a running audio thread: programs, routing, economy toggles, trimmer moves
// that recalibrate the feedback resistor, state restores; then new sample rates between prepare calls.
TEST_F (ProcessorFixture, ProcessingNeverAllocates)
{
    const auto saved = savedState();
    for (const double rate : { 44100.0, 96000.0, 48000.0, 192000.0 })
    {
        prepare (rate, 256, 2);
        AudioThread audio (*processor, 2, 256);
        waitForBlocks (audio, 10);
        for (int step = 0; step < 12; ++step)
        {
            // Steps of 5 modulo 31 spread the choice: 0, 5, 10 up to 30, then 4, 9 and so on.
            processor->setCurrentProgram (step * 5 % 31);
            set ("economy", (float) (step % 2));
            set ("rv1", 600.0f + 100.0f * (float) step);
            set ("q1Type", (float) (step % 3));
            set ("midFreq", (float) (step % 6));
            set ("gainIn", (float) step - 6.0f);
            if (step % 4 == 1)
                processor->setChannels (1, 0);
            if (step % 4 == 3)
                processor->setChannels (0, 1);
            if (step == 6)
                processor->setStateInformation (saved.getData(), (int) saved.getSize());
            processor->housekeeping();
            waitForBlocks (audio, 8);
        }
        // Joining first makes the total final, and no block can be running when the next pass
        // calls prepare() with a new rate.
        audio.stop();
        EXPECT_EQ (audio.allocations(), 0u) << "at " << rate << " Hz";
    }
}
