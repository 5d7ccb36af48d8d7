/*
 * Runs each chunk of host audio through the engine on the routed channels and holds the others
 * back by the engine's latency. process decodes the routing word in use, picks a pair, mid/side or
 * single path, updates the delay rings, then applies the fade. The rings share one write index,
 * which moves on only after they have all been served. A new request starts a fade-out; at its end
 * applyFade switches the word, resets the engine and fades in.
 */
#include "ChannelRouter.h"

#include <algorithm>
#include <cmath>

namespace tarvelpro
{

void ChannelRouter::prepare (double rate, int numChannels, int maxChunkSize)
{
    channelCount = std::clamp (numChannels, 1, kMaxChannels);
    maxChunk = std::max (1, maxChunkSize);
    // The process paths copy a whole chunk into these without a check, so w must not exceed
    // maxChunk.
    scratchA.assign ((size_t) maxChunk, 0.0f);
    scratchB.assign ((size_t) maxChunk, 0.0f);
    scratchC.assign ((size_t) maxChunk, 0.0f);
    for (auto& ring : rings)
        ring.assign (kRingLength, 0.0f);
    writeIndex = 0;
    // 10 ms out and 20 ms in: 480 and 960 samples at 48 kHz. At least 1, as applyFade divides by
    // them.
    fadeOutLength = std::max (1, (int) std::lround (0.01 * rate));
    fadeInLength = std::max (1, (int) std::lround (0.02 * rate));
    fadeState = 0;
    fadeCounter = 0;
    current = requested.load (std::memory_order_relaxed);
}

// With two channels 0x21 gives left 0, right 1, mode 0; with one channel the right field is
// ignored and right stays -1.
ChannelRouter::Decoded ChannelRouter::decode (int word, int channels) noexcept
{
    Decoded r;
    const int leftField = word & 0xF;
    const int rightField = (word >> 4) & 0xF;
    if (leftField != 0 && leftField <= channels)
        r.left = leftField - 1;
    if (rightField != 0 && rightField <= channels && channels != 1)
        r.right = rightField - 1;
    r.mode = (word >> 8) & 3;
    return r;
}

// Stores before it reads, so a delay of 0 returns x itself. The mask wraps both ways: with
// writeIndex 1020, offset 6 and delay 10 it writes slot 2 and reads slot 1016.
float ChannelRouter::delayThroughRing (int ring, float x, int offset, int delay) noexcept
{
    auto& line = rings[(size_t) ring];
    const int position = (writeIndex + offset) & (kRingLength - 1);
    line[(size_t) position] = x;
    return line[(size_t) ((position - delay) & (kRingLength - 1))];
}

void ChannelRouter::writeRing (int ring, const float* x, int w) noexcept
{
    auto& line = rings[(size_t) ring];
    for (int i = 0; i < w; ++i)
        line[(size_t) ((writeIndex + i) & (kRingLength - 1))] = x[i];
}

void ChannelRouter::processPair (tarvel::Engine& engine, float* const* io, const Decoded& r, int w) noexcept
{
    std::copy_n (io[r.left], w, scratchA.data());
    std::copy_n (io[r.right], w, scratchB.data());
    float* pair[] = { scratchA.data(), scratchB.data() };
    engine.process (pair, 2, w);
    std::copy_n (scratchA.data(), w, io[r.left]);
    std::copy_n (scratchB.data(), w, io[r.right]);
}

void ChannelRouter::processMidSide (tarvel::Engine& engine, float* const* io, const Decoded& r, int w,
                                    int delay) noexcept
{
    // the processed component goes through the engine in scratchA, the kept one waits in scratchC
    float midIn = 0.0f, sideIn = 0.0f;
    for (int i = 0; i < w; ++i)
    {
        const float a = io[r.left][i], b = io[r.right][i];
        // Halving here lets a plain sum and difference restore the pair: 0.8 and 0.2 give mid 0.5
        // and side 0.3, then 0.8 and 0.2 again.
        const float mid = (a + b) * 0.5f, side = (a - b) * 0.5f;
        midIn = std::max (midIn, std::abs (mid));
        sideIn = std::max (sideIn, std::abs (side));
        scratchA[(size_t) i] = r.mode == 1 ? mid : side;
        scratchC[(size_t) i] = r.mode == 1 ? side : mid;
    }
    midInPeak.raiseTo (midIn);
    sideInPeak.raiseTo (sideIn);

    float* processed[] = { scratchA.data() };
    engine.process (processed, 1, w);

    float midOut = 0.0f, sideOut = 0.0f, pairOut = 0.0f;
    for (int i = 0; i < w; ++i)
    {
        // The ring after the host channels delays the kept component to match the engine's
        // latency; otherwise mid and side would recombine out of step.
        const float kept = delayThroughRing (kMaxChannels, scratchC[(size_t) i], i, delay);
        const float mid = r.mode == 1 ? scratchA[(size_t) i] : kept;
        const float side = r.mode == 1 ? kept : scratchA[(size_t) i];
        io[r.left][i] = mid + side;
        io[r.right][i] = mid - side;
        midOut = std::max (midOut, std::abs (mid));
        sideOut = std::max (sideOut, std::abs (side));
        pairOut = std::max ({ pairOut, std::abs (io[r.left][i]), std::abs (io[r.right][i]) });
    }
    midOutPeak.raiseTo (midOut);
    sideOutPeak.raiseTo (sideOut);
    pairOutPeak.raiseTo (pairOut);
}

void ChannelRouter::processSingle (tarvel::Engine& engine, float* io, int w) noexcept
{
    std::copy_n (io, w, scratchA.data());
    float* single[] = { scratchA.data() };
    engine.process (single, 1, w);
    std::copy_n (scratchA.data(), w, io);
}

void ChannelRouter::process (tarvel::Engine& engine, float* const* io, int numChannels, int w) noexcept
{
    const int channels = std::min ({ numChannels, kMaxChannels, channelCount });
    if (channels < 1 || w < 1)
        return;
    const int wanted = requested.load (std::memory_order_relaxed);
    // A new fade starts only from idle; a request made during the fade-in waits until that has
    // finished.
    if (fadeState == 0 && wanted != current)
    {
        fadeState = 1;
        fadeCounter = 0;
    }

    const auto r = decode (current, channels);
    const int delay = std::min (engine.latencySamples(), kRingLength - 1);
    const bool bothRouted = r.left >= 0 && r.right >= 0;
    const bool direct = fadeState == 0 && current == wanted && (r.mode == 0 || ! bothRouted)
                        && ((channels == 2 && r.left == 0 && r.right == 1)
                            || (channels == 1 && r.left == 0 && r.right < 0));

    if (direct)
        engine.process (io, channels, w);
    else if (bothRouted && r.mode == 0)
        processPair (engine, io, r, w);
    else if (bothRouted)
        processMidSide (engine, io, r, w, delay);
    else if (r.left >= 0 || r.right >= 0)
        processSingle (engine, io[r.left >= 0 ? r.left : r.right], w);

    // unprocessed channels stay aligned with the processed ones; the rings see every channel's output
    for (int c = 0; c < channels; ++c)
    {
        // Routed channels record their output too, so that a channel dropped by a later routing
        // has recent samples to read from its ring.
        if (c == r.left || c == r.right || delay == 0)
            writeRing (c, io[c], w);
        else
            for (int i = 0; i < w; ++i)
                io[c][i] = delayThroughRing (c, io[c][i], i, delay);
    }
    writeIndex = (writeIndex + w) & (kRingLength - 1);

    // With exactly one side routed on a stereo bus, meters the other channel, after its delay and
    // before the fade.
    if (channels == 2 && (r.left >= 0) != (r.right >= 0))
    {
        const float* other = io[r.left >= 0 ? 1 - r.left : 1 - r.right];
        float peak = 0.0f;
        for (int i = 0; i < w; ++i)
            peak = std::max (peak, std::abs (other[i]));
        otherPeak.raiseTo (peak);
    }

    applyFade (io, channels, w, engine);
}

void ChannelRouter::applyFade (float* const* io, int channels, int w, tarvel::Engine& engine) noexcept
{
    for (int i = 0; i < w && fadeState != 0; ++i)
    {
        const int k = fadeCounter++;
        // At 48 kHz the fade-out runs from 1 down to 1/480 and the fade-in starts from 0.
        const float gain = fadeState == 1 ? 1.0f - (float) k / (float) fadeOutLength : (float) k / (float) fadeInLength;
        for (int c = 0; c < channels; ++c)
            io[c][i] *= gain;

        if (fadeState == 1 && fadeCounter >= fadeOutLength)
        {
            // silent: switch the routing and start the engine afresh
            fadeState = 2;
            fadeCounter = 0;
            // Reads the request again, so a word changed during the fade-out is taken without
            // another fade.
            current = requested.load (std::memory_order_relaxed);
            engine.reset();
        }
        else if (fadeState == 2 && fadeCounter >= fadeInLength)
        {
            fadeState = 0;
            fadeCounter = 0;
        }
    }
}

} // namespace tarvelpro
