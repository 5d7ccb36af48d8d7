#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class TarvelProcessor;

namespace tarvelrender
{

/** Gives the processor equal input and output buses of `channels` channels and the host's rate and
    block size, before any state or routing is applied (routing depends on the channel count).
    Throws RenderError (unsupportedInput) if the processor refuses the layout. */
void setUpBuses (juce::AudioProcessor& processor, int channels, double sampleRate, int blockSize);

/** Host-side message-thread work between blocks, every this many seconds of audio, so that a render
    sees what a live host's 10 Hz timer would have published, at reproducible moments. */
inline constexpr double kHousekeepingPeriodSeconds = 0.1;

/** Silence processed after prepareToPlay and before the input, in seconds: long enough for the processor
    to finish what it does on its first blocks (an economy-mode switch fades out and in over 20 ms and
    changes the latency), so the latency read after it is the one the whole render has. */
inline constexpr double kPreRollSeconds = 0.05;

struct RenderSettings
{
    int blockSize = 512;
    bool compensate = true; // drop the reported latency from the start of the output
};

struct RenderStats
{
    juce::int64 inputSamples = 0, outputSamples = 0; // per channel
    double sampleRate = 48000.0;
    int latencySamples = 0;
    float inputPeak = 0.0f, outputPeak = 0.0f; // linear, full scale 1
    juce::int64 samplesOverFullScale = 0;      // clipped in an integer file
    double wallSeconds = 0.0;

    double realTimeFactor() const;
};

/** Called with the input samples done and the total, after each block. */
using ProgressCallback = std::function<void (juce::int64 done, juce::int64 total)>;

/** Renders the reader's audio through the processor as a host does: prepareToPlay, a pre-roll, blocks of
    settings.blockSize, the input followed by silence for the tail (and the latency when it is
    compensated), releaseResources. Writes the input length plus the tail. Throws RenderError
    (outputUnwritable) if the writer fails. */
RenderStats renderFile (TarvelProcessor& processor, juce::AudioFormatReader& reader,
                        juce::AudioFormatWriter& writer, const RenderSettings& settings,
                        const ProgressCallback& progress);

} // namespace tarvelrender
