/*
 * Gives the render tests their common tools: running the renderer as a child process, writing and
 * reading audio files, making a repeatable test signal, and a scratch folder for each test.
 * Failures are reported to GoogleTest from inside the helpers, so a caller may go on with an empty
 * or default result.
 */
#include "RenderTestSupport.h"

#include <cmath>

namespace tarveltest
{

RunResult runRenderer (const juce::StringArray& args, bool captureStderr)
{
    juce::StringArray command;
    command.add (TARVEL_RENDER_BINARY);
    command.addArray (args);

    juce::ChildProcess process;
    RunResult result;
    // One stream is captured, not both, so a test also checks that the text went to the right one.
    if (!process.start (command,
                        captureStderr ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "could not start " << TARVEL_RENDER_BINARY;
        return result;
    }
    // Read before waiting, because a child that fills the pipe would otherwise block and not
    // finish.
    result.out = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

// The file extension picks the format. Returns void because the ASSERT macros need it.
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << file.getFileName();

    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_FALSE (stream->failedToOpen()) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFileName() << ", " << audio.getNumChannels() << " channels, "
                                << bits << " bits";
    // The writer now owns the stream. Releasing it any earlier would leak it if no writer could be
    // created; not releasing it would delete it twice.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return {};
    }
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return audio;
}

// The fixed seed makes every call with the same arguments return the same samples. The weights
// 0.6, 0.25 and 0.15 add up to 1, so the signal stays within `level`.
juce::AudioBuffer<float> testSignal (int channels, int samples, double sampleRate, float level)
{
    juce::AudioBuffer<float> audio (channels, samples);
    juce::Random random (1234);
    for (int ch = 0; ch < channels; ++ch)
    {
        // A different pitch per channel, 110 Hz on the first and 880 Hz on the eighth, makes
        // swapped channels show.
        const double hz = 110.0 * (ch + 1);
        for (int i = 0; i < samples; ++i)
        {
            const double sine = std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);
            const double noise = random.nextDouble() * 2.0 - 1.0;
            // Clicks fall on samples 100, 4100, 8100 and so on.
            const double click = i % 4000 == 100 ? 1.0 : 0.0;
            audio.setSample (ch, i, level * (float) (0.6 * sine + 0.25 * noise + 0.15 * click));
        }
    }
    return audio;
}

juce::StringArray fileNames (const juce::File& folder)
{
    juce::StringArray names;
    // without ignoreHiddenFiles, so that a left-over hidden temporary file shows
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    // The order of a directory listing is not fixed, so the names are sorted to make two lists
    // comparable.
    names.sort (false);
    return names;
}

void ScratchFolder::SetUp()
{
    // Picks a name not yet in use, so leftovers of an earlier run are not mixed in.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("tarvel-render-test", "", false);
    ASSERT_TRUE (folder.createDirectory().wasOk());
}

void ScratchFolder::TearDown()
{
    folder.deleteRecursively();
}

} // namespace tarveltest
