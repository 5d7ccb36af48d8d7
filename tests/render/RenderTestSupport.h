#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace tarveltest
{

/** What a run of the built tarvel-render printed and returned. */
struct RunResult
{
    int exitCode = -1;
    juce::String out; // stdout, or stderr when that was asked for
};

/** Runs the built tarvel-render with these arguments; captures stderr when `captureStderr`, else stdout. */
RunResult runRenderer (const juce::StringArray& args, bool captureStderr = false);

/** Writes a buffer as an audio file in the format its extension names (.wav, .aiff, .flac);
    32-bit WAV files hold floats. */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                 int bits = 32);

/** Reads a whole audio file; fails the test if it cannot. */
juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr);

/** Deterministic test material: a sine and noise per channel (different on each channel) with a few clicks.
 */
juce::AudioBuffer<float> testSignal (int channels, int samples, double sampleRate, float level = 0.4f);

/** Every file name in a folder, hidden ones included, sorted. */
juce::StringArray fileNames (const juce::File& folder);

/** A fresh scratch folder per test, removed afterwards. */
class ScratchFolder : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    juce::File path (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

} // namespace tarveltest
