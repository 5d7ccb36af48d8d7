#pragma once

#include "../engine/Engine.h"

#include <atomic>

namespace tarvelpro
{

/** Chooses which host channels feed the engine's two inputs.
    TEMPORARY: only the default routing (host channels 0 and 1 in place) until routing lands. */
class ChannelRouter
{
public:
    static constexpr int kDefaultRouting = 0x21; // left on channel 0, right on channel 1, normal stereo

    void prepare (double sampleRate, int numChannels, int maxChunkSize);

    /** Largest number of samples handed to the engine at once. */
    int chunkSize() const noexcept { return maxChunk; }

    /** Message thread: publishes a routing word. */
    void request (int routingWord) noexcept { requested.store (routingWord, std::memory_order_relaxed); }
    int requestedRouting() const noexcept { return requested.load (std::memory_order_relaxed); }
    int currentRouting() const noexcept { return current; }

    /** Audio thread: one chunk of at most chunkSize() samples. */
    void process (tarvel::Engine& engine, float* const* channels, int numChannels, int numSamples) noexcept;

private:
    double sampleRate = 48000.0;
    int channelCount = 2;
    int maxChunk = 512;
    std::atomic<int> requested { kDefaultRouting };
    int current = kDefaultRouting;
};

} // namespace tarvelpro
