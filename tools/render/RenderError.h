#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace tarvelrender
{

/** Process exit codes; listed in --help. */
enum class ExitCode : int
{
    success = 0,
    internalError = 1, // a fault of the program itself
    badOption = 2,     // command line, parameter value, program name, channel choice
    inputUnreadable = 3,
    unsupportedInput = 4, // not WAV/AIFF/FLAC, or a channel count or rate the plug-in cannot take
    outputUnwritable = 5, // audio, state, response: cannot be written, or would overwrite the input
    badState = 6          // --state file missing, unreadable or not a saved Tarvel state
};

/** A failure reported to the user as one line on stderr, with the exit code it maps to. */
class RenderError : public std::runtime_error
{
public:
    RenderError (ExitCode exitCode, const juce::String& message)
        : std::runtime_error (message.toStdString())
        , code (exitCode)
    {
    }

    ExitCode code;
};

[[noreturn]] inline void fail (ExitCode code, const juce::String& message)
{
    throw RenderError (code, message);
}

} // namespace tarvelrender
