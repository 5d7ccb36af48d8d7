/*
 * Feeds a file through the processor block by block, as an offline host, and gathers the figures
 * for the summary. Bus setup is a separate step that has to come first, because settings are
 * applied between it and the render. The render prepares the processor, lets it settle on silence,
 * and only then reads the latency that fixes how much to read and drop. Each block is read,
 * processed in place and written from the same storage.
 */
#include "RenderLoop.h"

#include "RenderError.h"

#include "processor/TarvelProcessor.h"

#include <cmath>

namespace tarvelrender
{

namespace
{
/** Peak of a block and its count of samples beyond full scale, over `count` samples from `start`. */
void measure (const juce::AudioBuffer<float>& block, int start, int count, float& peak, juce::int64* over)
{
    // The peak is carried in and out, so calls for successive blocks add up to the peak of the
    // whole file across channels. A sample at exactly 1.0 is not counted as over; a null counter
    // skips the counting.
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const float* samples = block.getReadPointer (ch, start);
        for (int i = 0; i < count; ++i)
        {
            const float magnitude = std::abs (samples[i]);
            peak = juce::jmax (peak, magnitude);
            if (over != nullptr && magnitude > 1.0f)
                ++*over;
        }
    }
}
/** Silence through the processor, then the message-thread work, so that whatever it settles on its
    first blocks (a mode it switches into, with its fade and its own latency) is done before the input. */
void preRoll (TarvelProcessor& processor, int channels, double rate, int blockSize)
{
    juce::AudioBuffer<float> silence (channels, blockSize);
    juce::MidiBuffer midi;
    // At 48 kHz this is 2400 samples: with blocks of 512, four full ones and a last one of 352.
    const int total = (int) std::lround (kPreRollSeconds * rate);
    for (int done = 0; done < total; done += blockSize)
    {
        const int n = juce::jmin (blockSize, total - done);
        // Processing happens in place, so the buffer holds the previous output and has to be
        // silenced again each time.
        silence.clear();
        juce::AudioBuffer<float> block (silence.getArrayOfWritePointers(), channels, n);
        processor.processBlock (block, midi);
    }
    processor.housekeeping();
}
} // namespace

void setUpBuses (juce::AudioProcessor& processor, int channels, double sampleRate, int blockSize)
{
    const auto set =
        channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (!processor.setBusesLayout (layout))
        fail (ExitCode::unsupportedInput,
              "the processor does not accept " + juce::String (channels) + " channels");
    // This only records the rate and block size; prepareToPlay() follows in renderFile().
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
}

double RenderStats::realTimeFactor() const
{
    const double audioSeconds = (double) outputSamples / sampleRate;
    // 60 s of audio in 3 s gives 20; a zero time gives 0 instead of a division by zero.
    return wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
}

RenderStats renderFile (TarvelProcessor& processor, juce::AudioFormatReader& reader,
                        juce::AudioFormatWriter& writer, const RenderSettings& settings,
                        const ProgressCallback& progress)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const int channels = (int) reader.numChannels;
    const double rate = reader.sampleRate;
    const int blockSize = settings.blockSize;

    // Counted in samples of audio, not in elapsed time, so a slow machine gets the same result. At
    // 48 kHz the period is 4800 samples; with blocks of 512 it is reached after the tenth, at
    // 5120.
    const int housekeepingPeriod = juce::jmax (1, (int) std::lround (kHousekeepingPeriodSeconds * rate));
    processor.housekeeping();
    processor.prepareToPlay (rate, blockSize);
    preRoll (processor, channels, rate, blockSize);

    RenderStats stats;
    stats.sampleRate = rate;
    stats.inputSamples = reader.lengthInSamples;
    // Has to stay after the pre-roll, which may change the latency; an earlier reading could drop
    // the wrong number of samples.
    stats.latencySamples = processor.getLatencySamples();
    const auto tailSamples = (juce::int64) std::lround (processor.getTailLengthSeconds() * rate);
    const juce::int64 skip = settings.compensate ? stats.latencySamples : 0;
    // With 48000 input samples, a tail of 4800 and a latency of 256, compensation processes 53056
    // samples, drops the first 256 and writes 52800. Without it, 52800 are processed and all are
    // written, delay included.
    const juce::int64 total = stats.inputSamples + tailSamples + skip;
    stats.outputSamples = stats.inputSamples + tailSamples;

    juce::AudioBuffer<float> storage (channels, blockSize);
    juce::MidiBuffer midi;
    int sinceHousekeeping = 0;

    for (juce::int64 position = 0; position < total;)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, total - position);
        // A view of the storage cut to this block's length; no samples are copied or allocated.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, n);
        // past the end of the file the reader supplies silence
        if (!reader.read (&block, 0, n, position, true, true))
            fail (ExitCode::inputUnreadable,
                  "the input could not be read at sample " + juce::String (position));
        // Measured before processing overwrites the block, and only over samples that come from
        // the file.
        if (position < stats.inputSamples)
            measure (block, 0, (int) juce::jmin ((juce::int64) n, stats.inputSamples - position),
                     stats.inputPeak, nullptr);

        processor.processBlock (block, midi);

        // The part of this block that still belongs to the dropped latency. For a skip of 700 and
        // blocks of 512, the first block is dropped whole, the second starts at 188, and later
        // ones at 0.
        const int first = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, skip - position);
        if (first < n)
        {
            measure (block, first, n - first, stats.outputPeak, &stats.samplesOverFullScale);
            if (!writer.writeFromAudioSampleBuffer (block, first, n - first))
                fail (ExitCode::outputUnwritable, "the output could not be written (disk full?)");
        }

        position += n;
        sinceHousekeeping += n;
        if (sinceHousekeeping >= housekeepingPeriod)
        {
            processor.housekeeping();
            sinceHousekeeping = 0;
        }
        // Capped at the input length, so the total is reported repeatedly during the tail.
        if (progress)
            progress (juce::jmin (position, stats.inputSamples), stats.inputSamples);
    }

    processor.releaseResources();
    if (!writer.flush())
        fail (ExitCode::outputUnwritable, "the output could not be written (disk full?)");
    // The time includes preparation and pre-roll, so the real-time factor does too.
    stats.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return stats;
}

} // namespace tarvelrender
