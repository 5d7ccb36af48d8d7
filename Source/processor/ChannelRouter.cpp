#include "ChannelRouter.h"

#include <algorithm>

namespace tarvelpro
{

void ChannelRouter::prepare (double rate, int numChannels, int maxChunkSize)
{
    sampleRate = rate;
    channelCount = std::clamp (numChannels, 1, 8);
    maxChunk = std::max (1, maxChunkSize);
    current = requested.load (std::memory_order_relaxed);
}

void ChannelRouter::process (tarvel::Engine& engine, float* const* channels, int numChannels,
                             int numSamples) noexcept
{
    engine.process (channels, std::min ({ numChannels, channelCount, 2 }), numSamples);
}

} // namespace tarvelpro
