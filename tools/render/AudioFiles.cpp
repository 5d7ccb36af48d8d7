/*
 * Opens and checks audio input, and lets output reach its target only once it is complete. An
 * output begins as a hidden temporary file: opening its stream registers the path for the signal
 * handler, commit() withdraws it and moves the file over the target, and destruction deletes
 * whatever is left. The WAV writer and the whole-file writer both go through that path. The stream
 * or writer has to be closed before commit(). The signal state holds one path, so it covers the
 * output opened last.
 */
#include "AudioFiles.h"

#include "RenderError.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace tarvelrender
{

namespace
{
/** Also true through symbolic and hard links. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    // An unset file matches nothing, so an output made without any input passes this check.
    if (a == juce::File() || b == juce::File())
        return false;
    if (a == b)
        return true;
    std::error_code error;
    // The error_code overload does not throw when a path cannot be examined; a target that does
    // not exist yet simply counts as different.
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                        error);
}
/** The temporary file being written when a signal ends the process; only async-signal-safe state. */
char interruptedPath[4096];
// Tells the handler that the path is complete and may be removed.
volatile std::sig_atomic_t interruptArmed = 0;
const PendingOutput* armedOwner = nullptr;

// Puts the default action back before raising the signal again, so the process still ends by that
// signal and its parent can see so. Without the reset the handler would be entered again.
extern "C" void removeTemporaryAndExit (int signalNumber)
{
    if (interruptArmed != 0)
        ::unlink (interruptedPath);
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

// A path that does not fit the buffer together with its terminator is not registered, rather than
// cut short into the name of some other file.
void arm (const PendingOutput* owner, const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= sizeof (interruptedPath))
        return;
    // Cleared before the copy and set again last, so a signal in between never unlinks a
    // half-written path.
    interruptArmed = 0;
    std::memcpy (interruptedPath, path.c_str(), path.size() + 1);
    armedOwner = owner;
    interruptArmed = 1;
}

void disarm (const PendingOutput* owner)
{
    // Only the registered owner may withdraw the path; otherwise destroying an earlier output
    // would drop the cover of a later one.
    if (armedOwner == owner)
    {
        interruptArmed = 0;
        armedOwner = nullptr;
    }
}
} // namespace

void removeTemporaryOnInterrupt()
{
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removeTemporaryAndExit);
}

std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // Missing files and folders are caught first so that each gets its own message instead of a
    // general failure to open.
    if (!file.exists())
        fail (ExitCode::inputUnreadable, "input " + path + " does not exist");
    if (file.isDirectory())
        fail (ExitCode::inputUnreadable, "input " + path + " is a folder, not an audio file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        fail (ExitCode::inputUnreadable,
              "input " + path + " cannot be read: " + stream->getStatus().getErrorMessage());

    juce::AudioFormatManager formats;
    // The manager takes ownership of these objects; the flag marks WAV as the default format.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        fail (ExitCode::unsupportedInput,
              "input " + path + " is not a WAV, AIFF or FLAC file that can be decoded");

    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 8)
        fail (ExitCode::unsupportedInput,
              "input " + path + " has " + juce::String (channels) + " channels; 1 to 8 are supported");
    if (reader->sampleRate < kMinSampleRate || reader->sampleRate > kMaxSampleRate)
        fail (ExitCode::unsupportedInput, "input " + path + " has a sample rate of " +
                                              juce::String (reader->sampleRate) +
                                              " Hz; 8000 to 768000 Hz are supported");
    return reader;
}

// The checks run on construction, before anything is written, so a bad target costs no rendering
// time. The temporary file sits beside the target, which lets commit() rename it within one
// folder.
PendingOutput::PendingOutput (const juce::File& targetFile, const juce::File& input)
    : target (targetFile)
    , temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
    const auto path = target.getFullPathName();
    if (isSameFile (target, input))
        fail (ExitCode::outputUnwritable, "output " + path + " would overwrite the input");
    if (target.isDirectory())
        fail (ExitCode::outputUnwritable, "output " + path + " is a folder");
    if (!target.getParentDirectory().isDirectory())
        fail (ExitCode::outputUnwritable,
              "output folder " + target.getParentDirectory().getFullPathName() + " does not exist");
}

// Runs after success and failure alike; after a successful commit() the temporary file has already
// been moved.
PendingOutput::~PendingOutput()
{
    disarm (this);
    temporary.deleteTemporaryFile();
}

std::unique_ptr<juce::FileOutputStream> PendingOutput::openStream()
{
    // Registered before the stream is opened, because opening creates the file and a signal could
    // arrive straight afterwards.
    arm (this, temporary.getFile());
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        fail (ExitCode::outputUnwritable, "output " + target.getFullPathName() +
                                              " cannot be written: " + stream->getStatus().getErrorMessage());
    return stream;
}

void PendingOutput::commit()
{
    // Withdrawn before the move, so that the handler does not unlink the path while the file is
    // being put in place.
    disarm (this);
    if (!temporary.overwriteTargetFileWithTemporary())
        fail (ExitCode::outputUnwritable, "output " + target.getFullPathName() + " cannot be replaced");
}

std::unique_ptr<juce::AudioFormatWriter> createWavWriter (PendingOutput& output, double sampleRate,
                                                          const juce::AudioChannelSet& layout,
                                                          bool floatSamples)
{
    auto stream = output.openStream();
    juce::WavAudioFormat wav;
    const int bits = floatSamples ? 32 : 24;
    // the input's speaker layout when WAV can name it, else WAV's own for the channel count
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.isChannelLayoutSupported (layout)
            ? wav.createWriterFor (stream.get(), sampleRate, layout, bits, {}, 0)
            : wav.createWriterFor (stream.get(), sampleRate, (unsigned int) layout.size(), bits, {}, 0));
    if (writer == nullptr)
        fail (ExitCode::outputUnwritable, "cannot write a WAV file with " + juce::String (layout.size()) +
                                              " channels at " + juce::String (sampleRate) + " Hz");
    // Until this point the unique_ptr holds the stream, so a failed creation above closes it as
    // the exception leaves.
    stream.release(); // the writer owns it now
    return writer;
}

// The inner block closes the stream before commit() moves the file. An exception inside it skips
// commit(), and the destructor of output then removes the partial file.
void writeFileSafely (const juce::File& target, const juce::File& input, const juce::MemoryBlock& data)
{
    PendingOutput output (target, input);
    {
        auto stream = output.openStream();
        if (!stream->write (data.getData(), data.getSize()))
            fail (ExitCode::outputUnwritable, "output " + target.getFullPathName() + " cannot be written");
        // Written data may still sit in the stream's buffer, so a full disk can show up only here;
        // the status is therefore read after the flush.
        stream->flush();
        if (stream->getStatus().failed())
            fail (ExitCode::outputUnwritable, "output " + target.getFullPathName() + " cannot be written: " +
                                                  stream->getStatus().getErrorMessage());
    }
    output.commit();
}

} // namespace tarvelrender
