/*
 * Turns the command line into a render and its outcome into the process's exit code, with errors
 * reported on stderr.
 */
#include "AudioFiles.h"
#include "CommandLine.h"
#include "RenderApp.h"
#include "RenderError.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    using namespace tarvelrender;

    // the processor's parameters and timer need the framework's message manager (no display is opened)
    const juce::ScopedJuceInitialiser_GUI framework;

    removeTemporaryOnInterrupt();

    juce::StringArray args;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // Parsing is inside the block too, so a RenderError thrown there also sets the exit code.
    try
    {
        return runRenderer (parseCommandLine (args));
    }
    catch (const RenderError& e)
    {
        std::cerr << "tarvel-render: " << e.what() << std::endl;
        return (int) e.code;
    }
    catch (const std::exception& e)
    {
        std::cerr << "tarvel-render: internal error: " << e.what() << std::endl;
        return (int) ExitCode::internalError;
    }
}
