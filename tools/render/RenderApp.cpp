#include "RenderApp.h"

#include "AudioFiles.h"
#include "Listings.h"
#include "ParameterValues.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "RenderLoop.h"
#include "ResponsePlot.h"
#include "Summary.h"

#include "processor/TarvelProcessor.h"

#include <iostream>

namespace tarvelrender
{

namespace
{
void print (const juce::String& text)
{
    std::cout << text.toStdString() << std::flush;
}

void loadState (TarvelProcessor& processor, const juce::File& file)
{
    const auto path = file.getFullPathName();
    juce::MemoryBlock data;
    // Existence is tested apart from reading so that the message can tell a wrong path from an
    // unreadable file.
    if (!file.existsAsFile())
        fail (ExitCode::badState, "state file " + path + " does not exist");
    if (!file.loadFileAsData (data))
        fail (ExitCode::badState, "state file " + path + " cannot be read");

    // a host is never told that a state was refused; here it is an error worth naming
    if (! processor.restoreState (data.getData(), (int) data.getSize()))
        fail (ExitCode::badState, "state file " + path + " is not a saved Tarvel state");
}

// Starts from the processor's present channels, so giving only a mode leaves the channel pair as a
// state or program set it. An inputChannels of 0 means there is no input file, and the existence
// check is skipped.
void applyRoutingOptions (TarvelProcessor& processor, const RenderOptions& options, int inputChannels)
{
    if (!options.channels.has_value() && !options.mode.has_value())
        return;

    int left = processor.channelL(), right = processor.channelR();
    if (options.channels.has_value())
    {
        left = options.channels->left;
        right = options.channels->right;
        // Channels count from 0 here and from 1 in the message: index 2 with a stereo input is
        // reported as channel 3.
        for (const int channel : { left, right })
            if (inputChannels > 0 && channel >= inputChannels)
                fail (ExitCode::badOption, "--channels: channel " + juce::String (channel + 1) +
                                               " does not exist in a " + juce::String (inputChannels) +
                                               "-channel input");
    }
    // The mode has to be in the state before setChannels() is called, as that call is what
    // publishes it.
    if (options.mode.has_value())
        processor.apvts.state.setProperty ("stereoMode", (int) *options.mode, nullptr);
    processor.setChannels (left, right); // publishes the mode too
}

// The order sets the precedence: a state is the base, a program goes on top of it, single settings
// adjust the result, and the economy option comes after them, so it overrides "economy=off" among
// the settings. Settings are applied in the order given, so the last one for an ID wins.
void applySettings (TarvelProcessor& processor, const RenderOptions& options, int inputChannels)
{
    if (options.stateIn.has_value())
        loadState (processor, *options.stateIn);
    if (options.program.has_value())
        processor.setCurrentProgram (findProgram (processor, *options.program));
    for (const auto& setting : options.settings)
        applySetting (processor, setting);
    if (options.economy)
        applySetting (processor, "economy=on");
    applyRoutingOptions (processor, options, inputChannels);
}

juce::String responseTitle (TarvelProcessor& processor, const RenderOptions& options)
{
    // The program's name appears only when a program was asked for; a loaded state alone gets the
    // plain title.
    auto title = options.program.has_value() ? processor.getProgramName (processor.getCurrentProgram())
                                             : juce::String ("Tarvel");
    return title + "  |  response of the equaliser, make-up gain included";
}

/** The equaliser settings behind the curve, as the panel shows them. */
juce::String settingsLine (TarvelProcessor& processor)
{
    // getText() takes the normalised value, which is what getValue() returns. The IDs used below
    // must exist in the processor, since parameterById() throws on an unknown one.
    auto text = [&processor] (const char* id)
    {
        auto& param = parameterById (processor, id);
        return param.getText (param.getValue(), 64);
    };
    if (parameterById (processor, "netBypass").getValue() > 0.5f)
        return "EQ bypassed";
    juce::String line;
    line << "boost " << text ("lowBoost") << " @ " << text ("lowFreq") << "   atten " << text ("lowAtten")
         << " @ " << text ("lowAttenFreq") << "   mid " << text ("midLevel") << " @ " << text ("midFreq")
         << ", width " << text ("midWidth") << "   high " << text ("highLevel") << " @ " << text ("highFreq")
         << "   transformer " << (parameterById (processor, "xfOn").getValue() > 0.5f ? "in" : "out");
    return line;
}

void writeResponses (TarvelProcessor& processor, const RenderOptions& options)
{
    if (options.responses.isEmpty())
        return;
    // Computed once and shared by all the files, so a CSV and an image from one run show the same
    // curve.
    const auto curve = computeResponse (processor);
    for (const auto& file : options.responses)
    {
        // The extension alone picks the format: csv gives text, and anything else is written as
        // PNG data.
        if (file.hasFileExtension ("csv"))
        {
            const auto text = responseCsv (curve);
            writeFileSafely (file, options.input,
                             juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }
        else
            writeFileSafely (file, options.input,
                             pngBytes (drawResponse (curve, responseTitle (processor, options),
                                                     settingsLine (processor))));
    }
}

// Needs options.stateOut to be set, which the caller checks. It runs after the settings are
// applied, so the file holds the combined result of state, program and options.
void saveState (TarvelProcessor& processor, const RenderOptions& options)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    writeFileSafely (*options.stateOut, options.input, data);
}

// Audio goes to the pending output, which is committed only once the whole render has succeeded;
// if renderFile() throws, commit() is not reached. The bar is a local object, so it is also
// cleared in that case.
void render (TarvelProcessor& processor, juce::AudioFormatReader& reader, PendingOutput& output,
             const RenderOptions& options)
{
    auto writer = createWavWriter (output, reader.sampleRate, reader.getChannelLayout(), options.floatOutput);

    const double inputSeconds = (double) reader.lengthInSamples / reader.sampleRate;
    ProgressBar bar (reader.sampleRate,
                     ProgressBar::wanted (inputSeconds, options.quiet, options.forceProgress));
    const auto stats =
        renderFile (processor, reader, *writer, { options.blockSize, options.compensate },
                    [&bar] (juce::int64 done, juce::int64 total) { bar.update (done, total); });
    writer.reset(); // completes the header and closes the file before it is moved into place
    output.commit();
    // The bar goes before the summary is printed, or the first summary line would share a terminal
    // line with it.
    bar.finish();

    if (!options.quiet)
        print (summaryText (stats, options.compensate, options.floatOutput));
}
} // namespace

int runRenderer (const RenderOptions& options)
{
    if (options.help)
    {
        print (usageText());
        return (int) ExitCode::success;
    }

    TarvelProcessor processor;
    // Listings do not end the run, so they can be combined with each other and with a render.
    if (options.listPrograms)
        print (programList (processor));
    if (options.listParameters)
        print (parameterList (processor));

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<PendingOutput> output;
    if (options.rendersAudio())
    {
        reader = openInput (options.input);
        output =
            std::make_unique<PendingOutput> (options.output, options.input); // refuses a bad target early
    }

    // the buses come first: the routing that a state or --channels sets depends on the channel count
    const int channels = reader != nullptr ? (int) reader->numChannels : 2;
    const double rate = reader != nullptr ? reader->sampleRate : 48000.0;
    setUpBuses (processor, channels, rate, options.blockSize);
    // Passes 0 rather than the assumed 2 channels when there is no input, so that a channel choice
    // is not checked against a file that does not exist.
    applySettings (processor, options, reader != nullptr ? channels : 0);

    // State and response files are written before the render, so they remain even if the render
    // fails, and a failure to write them stops the run before any audio is processed.
    if (options.stateOut.has_value())
        saveState (processor, options);
    writeResponses (processor, options);
    if (reader != nullptr)
        render (processor, *reader, *output, options);
    return (int) ExitCode::success;
}

} // namespace tarvelrender
