#pragma once

#include "../engine/AtomicMeter.h"
#include "../engine/Engine.h"

#include <array>
#include <atomic>
#include <vector>

namespace tarvelpro
{

/** Chooses which host channels feed the engine's two inputs, optionally processes only the mid or the
    side of a pair, delays every unprocessed channel by the engine's latency so that all outputs stay
    aligned, and fades out and in around every routing change.

    Routing word: bits 0–3 left channel + 1 (0 = none), bits 4–7 right channel + 1, bits 8–9 the stereo
    mode (0 left/right, 1 mid processed, 2 side processed). */
class ChannelRouter
{
public:
    static constexpr int kDefaultRouting = 0x21; // left on channel 0, right on channel 1, normal stereo
    static constexpr int kMaxChannels = 8;
    static constexpr int kRingLength = 1024;

    /** Message thread, audio stopped: sizes the buffers for chunks of up to maxChunkSize samples and
        takes the requested routing at once. */
    void prepare (double sampleRate, int numChannels, int maxChunkSize);

    int chunkSize() const noexcept { return maxChunk; }

    /** Any thread: publishes a routing word; the audio thread fades over to it. */
    void request (int routingWord) noexcept { requested.store (routingWord, std::memory_order_relaxed); }
    int requestedRouting() const noexcept { return requested.load (std::memory_order_relaxed); }

    /** The routing word in use (audio thread). */
    int currentRouting() const noexcept { return current; }

    /** Audio thread: one chunk of at most chunkSize() samples of the host's channels, in place. */
    void process (tarvel::Engine& engine, float* const* channels, int numChannels, int numSamples) noexcept;

    // meters (full-scale units), taken by the interface
    float takeMidInPeak() noexcept { return midInPeak.take(); }
    float takeSideInPeak() noexcept { return sideInPeak.take(); }
    float takeMidOutPeak() noexcept { return midOutPeak.take(); }
    float takeSideOutPeak() noexcept { return sideOutPeak.take(); }
    float takePairOutPeak() noexcept { return pairOutPeak.take(); }
    float takeOtherPeak() noexcept { return otherPeak.take(); }

    /** A routing word read for a bus of `channels` channels: a mono bus has no right side. */
    struct Decoded
    {
        int left = -1;  // -1 when absent or out of range
        int right = -1;
        int mode = 0;
    };
    static Decoded decode (int word, int channels) noexcept;

private:
    void processPair (tarvel::Engine& engine, float* const* io, const Decoded& r, int w) noexcept;
    void processMidSide (tarvel::Engine& engine, float* const* io, const Decoded& r, int w, int delay) noexcept;
    void processSingle (tarvel::Engine& engine, float* io, int w) noexcept;
    float delayThroughRing (int ring, float x, int offset, int delay) noexcept;
    void writeRing (int ring, const float* x, int w) noexcept;
    void applyFade (float* const* io, int channels, int w, tarvel::Engine& engine) noexcept;

    int channelCount = 2;
    std::vector<float> scratchA, scratchB, scratchC;
    std::array<std::vector<float>, kMaxChannels + 1> rings; // one per host channel, then the kept mid or side
    int writeIndex = 0;
    std::atomic<int> requested { kDefaultRouting };
    int current = kDefaultRouting;
    int fadeOutLength = 480;
    int fadeInLength = 960;
    int fadeState = 0; // 0 idle, 1 fading out, 2 fading in
    int fadeCounter = 0;
    tarvel::AtomicMeter midInPeak, sideInPeak, midOutPeak, sideOutPeak, pairOutPeak, otherPeak;
    int maxChunk = 512;
};

} // namespace tarvelpro
