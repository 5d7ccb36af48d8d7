#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tarvelrender
{

/** Lowest and highest sample rates accepted, in hertz. */
inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 768000.0;

/** Opens IN for reading (WAV, AIFF or FLAC, 1 to 8 channels, a rate in the accepted span).
    Throws RenderError: inputUnreadable when it is missing or cannot be opened, unsupportedInput
    when it is not one of those formats or has a channel count or rate the plug-in cannot take. */
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file);

/** A file that is written in full under a temporary name in the target's folder and moved over
    the target by commit(); destroyed without commit() it leaves nothing behind. */
class PendingOutput
{
public:
    /** Throws RenderError (outputUnwritable) when target is the input, a folder, or cannot be created. */
    PendingOutput (const juce::File& target, const juce::File& input);
    ~PendingOutput();

    /** A stream on the temporary file; throws outputUnwritable if it cannot be opened. */
    std::unique_ptr<juce::FileOutputStream> openStream();

    /** Moves the finished temporary file over the target; throws outputUnwritable on failure. */
    void commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
};

/** A WAV writer on the pending output: 24-bit integer, or 32-bit float, with the given speaker layout
    when WAV can store it. */
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (PendingOutput& output, double sampleRate,
                                                          const juce::AudioChannelSet& layout,
                                                          bool floatSamples);

/** Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of the output being written before the
    process ends, so that an interrupted render leaves nothing behind either. */
void removeTemporaryOnInterrupt();

/** Writes a whole file (state, CSV, PNG) through a PendingOutput. */
void writeFileSafely (const juce::File& target, const juce::File& input, const juce::MemoryBlock& data);

} // namespace tarvelrender
