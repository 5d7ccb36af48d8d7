/*
 * Turns the argument list into RenderOptions in one pass from left to right, then checks the file
 * names and whether there is anything to do. Small helpers each convert one kind of value, and the
 * first mistake ends the parse through fail, which throws. Repeated options replace the earlier
 * value, except --set and --response, which collect. Files are only named here, not opened, so a
 * missing input is noticed later.
 */
#include "CommandLine.h"

#include "RenderError.h"

namespace tarvelrender
{

namespace
{
// Relative paths resolve against the working directory and absolute ones are taken as they are. An
// empty name is refused because it would resolve to the working directory itself.
juce::File fileArgument (const juce::String& path)
{
    if (path.isEmpty())
        fail (ExitCode::badOption, "empty file name");
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Accepts plain digits only, so "-3", "+5" and "1.5" are refused. The limit of nine digits comes
// before the conversion and keeps the value within an int; the range is tested after it. The
// message quotes the text as it was typed.
int integerArgument (const juce::String& option, const juce::String& text, int min, int max)
{
    const auto trimmed = text.trim();
    if (!trimmed.containsOnly ("0123456789") || trimmed.isEmpty() || trimmed.length() > 9 ||
        trimmed.getIntValue() < min || trimmed.getIntValue() > max)
        fail (ExitCode::badOption, option + " needs a whole number from " + juce::String (min) + " to " +
                                       juce::String (max) + ", got \"" + text + "\"");
    return trimmed.getIntValue();
}

/** One side of --channels: a 1-based channel number, or "none"/"-" for an unrouted side. */
int channelArgument (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "none" || t == "-")
        return -1;
    // Users count channels from 1 and the program from 0, so "2" gives 1.
    return integerArgument ("--channels", t, 1, 8) - 1;
}

// Reads the pair in left, right order: "2,1" swaps the first two channels to { 1, 0 }, and
// "1,none" gives { 0, -1 }.
ChannelChoice channelsArgument (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", "");
    if (parts.size() != 2)
        fail (ExitCode::badOption,
              "--channels needs two channels as L,R (1 to 8, or none), got \"" + text + "\"");
    ChannelChoice c{ channelArgument (parts[0]), channelArgument (parts[1]) };
    // The test for a routed left side lets "none,none" pass although both sides are -1, while
    // "1,1" is refused.
    if (c.left >= 0 && c.left == c.right)
        fail (ExitCode::badOption,
              "--channels: left and right must be different channels, got \"" + text + "\"");
    return c;
}

// Case and surrounding spaces do not matter. The last statement needs no return after it, since
// fail leaves by throwing.
StereoMode modeArgument (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "stereo")
        return StereoMode::stereo;
    if (t == "mid")
        return StereoMode::mid;
    if (t == "side")
        return StereoMode::side;
    fail (ExitCode::badOption, "--mode must be stereo, mid or side, got \"" + text + "\"");
}

// The extension is what selects picture or table, so any other ending is refused while parsing
// instead of after the work is done.
juce::File responseArgument (const juce::String& path)
{
    const auto file = fileArgument (path);
    if (!file.hasFileExtension ("png;csv"))
        fail (ExitCode::badOption,
              "--response needs a file name ending in .png or .csv, got \"" + path + "\"");
    return file;
}
} // namespace

// Arguments that are not options gather in positional and are sorted out after the loop, so IN and
// OUT may stand anywhere among the options as long as IN comes first.
RenderOptions parseCommandLine (const juce::StringArray& args)
{
    RenderOptions o;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the following argument and moves i past it, so the loop does not see it again. It
        // is taken whatever it looks like: "--program --quiet" asks for a program named "--quiet".
        // The reference arg still names the option itself after i has moved, which the messages
        // rely on.
        auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                fail (ExitCode::badOption, arg + " needs a value");
            return args[++i];
        };

        if (arg == "-h" || arg == "--help")
            o.help = true;
        else if (arg == "--program")
            o.program = value();
        else if (arg == "--set")
        {
            // Only the presence of "=" is checked here; whether the ID exists and the value suits
            // it is not known at this point. The order of the settings is kept.
            const auto setting = value();
            if (!setting.containsChar ('='))
                fail (ExitCode::badOption, "--set needs ID=VALUE, got \"" + setting + "\"");
            o.settings.add (setting);
        }
        else if (arg == "--state")
            o.stateIn = fileArgument (value());
        else if (arg == "--save-state")
            o.stateOut = fileArgument (value());
        else if (arg == "--economy")
            o.economy = true;
        else if (arg == "--channels")
            o.channels = channelsArgument (value());
        else if (arg == "--mode")
            o.mode = modeArgument (value());
        else if (arg == "--no-compensate")
            o.compensate = false;
        else if (arg == "--float")
            o.floatOutput = true;
        else if (arg == "--block")
            o.blockSize = integerArgument ("--block", value(), 1, 65536);
        else if (arg == "--quiet" || arg == "-q")
            o.quiet = true;
        else if (arg == "--progress")
            o.forceProgress = true;
        else if (arg == "--response")
            o.responses.add (responseArgument (value()));
        else if (arg == "--list-programs")
            o.listPrograms = true;
        else if (arg == "--list-parameters")
            o.listParameters = true;
        else if (arg.startsWith ("-") && arg != "-")
            fail (ExitCode::badOption, "unknown option \"" + arg + "\" (see --help)");
        else
            positional.add (arg);
    }

    // Either two file names or none are accepted, with a lone "-" counting as a name. One or three
    // and more are errors even beside --help or a listing. With none, input stays unset and
    // rendersAudio() is false.
    if (positional.size() == 2)
    {
        o.input = fileArgument (positional[0]);
        o.output = fileArgument (positional[1]);
        // Only the output is judged by its name, since it is written as WAV whatever it is called.
        if (!o.output.hasFileExtension ("wav;wave"))
            fail (ExitCode::badOption,
                  "the output is written as WAV: its name must end in .wav, got \"" + positional[1] + "\"");
    }
    else if (positional.size() == 1)
        fail (ExitCode::badOption, "missing output file after \"" + positional[0] + "\" (IN OUT)");
    else if (positional.size() > 2)
        fail (ExitCode::badOption, "too many file names: \"" + positional[2] + "\" (IN OUT)");

    // Has to follow the file names, because rendersAudio() looks at input. Options that merely
    // shape a render do not count: "--economy" or "--state FILE" alone is refused, while "--state
    // FILE --save-state FILE" is enough.
    const bool somethingToDo = o.help || o.listPrograms || o.listParameters || o.rendersAudio() ||
                               !o.responses.isEmpty() || o.stateOut.has_value();
    if (!somethingToDo)
        fail (ExitCode::badOption,
              "nothing to do: give IN OUT, --response, --save-state or a --list option (see --help)");
    return o;
}

// A raw string, printed exactly as it is laid out here, line breaks and indentation included. Its
// figures are plain text and do not follow the code: the block default of 512 is set in
// RenderOptions and the channel limit of 8 in channelArgument, so a change there has to be
// repeated here, as has any new option in parseCommandLine.
juce::String usageText()
{
    return R"(Usage: tarvel-render IN OUT [options]
       tarvel-render [options] --response FILE.png|FILE.csv
       tarvel-render --list-programs | --list-parameters

Renders IN (WAV, AIFF or FLAC, 1 to 8 channels) through the Tarvel processor, as a host
would, and writes OUT as WAV (24-bit integer unless --float). OUT is written to a temporary
file in its folder and renamed when complete; IN is never overwritten.

Settings (applied in this order):
  --state FILE         load a saved plug-in state (as a host saves it)
  --program N|NAME     factory program by index (0-30) or name; the "NN · " prefix is optional
  --set ID=VALUE       set one parameter (repeatable). VALUE in the parameter's own units
                       (gainIn=-3, rv1=800, fbDose=80 %), a choice text ("midFreq=1.6 kHz",
                       "refLevel=+18 dBu"), or true/false/on/off/1/0 for switches
  --economy            economy mode (linear model)
  --channels L,R       host channels (1-8, or none) feeding the unit's left and right inputs
  --mode stereo|mid|side   process the pair as left/right, or only its mid or only its side
  --save-state FILE    save the resulting plug-in state

Rendering:
  --block N            host block size in samples (default 512)
  --float              write 32-bit float WAV
  --no-compensate      keep the processor's latency in the output (default: remove it)
                       the 0.3 s tail is always rendered after the input
  --response FILE      write the model's magnitude response, 20 Hz-20 kHz, as a PNG
                       picture or a CSV table (by extension; repeatable)
  --quiet, -q          no progress bar, no summary
  --progress           show the progress bar even for short inputs or without a terminal

Information:
  --list-programs      the factory programs
  --list-parameters    parameter IDs, ranges, defaults and choices
  --help, -h           this text

Exit codes:
  0  success
  1  internal error
  2  bad option, parameter value, program or channel choice
  3  input file missing or unreadable
  4  unsupported input: not WAV/AIFF/FLAC, channel count or sample rate
  5  an output file cannot be written (or would overwrite the input)
  6  --state file missing, unreadable or not a Tarvel state
)";
}

} // namespace tarvelrender
