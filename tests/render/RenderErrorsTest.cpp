/*
 * Runs the renderer binary with arguments that must fail and checks the exit code, the single line
 * of error text and that the scratch folder is left as it was. SetUp fills that folder with good,
 * broken and misleading files. Each table row names its files through placeholders, which expand
 * turns into real paths before the run. A last test checks that the help text lists the same exit
 * codes.
 */
#include "RenderTestSupport.h"

namespace
{
using namespace tarveltest;

// One failing command line and the outcome it must have.
struct ErrorCase
{
    const char* name;
    juce::StringArray args; // "{in}", "{out}", "{dir}" stand for the scratch folder's files
    int exitCode;
    // Part of the message that has to appear, so the rest of the wording can change freely.
    const char* messagePart;
};

class RenderErrors : public ScratchFolder
{
protected:
    void SetUp() override
    {
        // The base class creates the folder, so it has to run before any file is written.
        ScratchFolder::SetUp();
        writeAudio (path ("in.wav"), testSignal (2, 4410, 44100.0), 44100.0, 24);
        // One channel more than the renderer's limit of eight.
        writeAudio (path ("nine.wav"), testSignal (9, 441, 44100.0), 44100.0, 24);
        // Begins with the letters RIFF, so a look at the first four bytes would not be enough to
        // refuse it.
        path ("garbage.wav").replaceWithText ("RIFF? no, just text pretending to be audio");
        path ("garbage.state").replaceWithText ("not a saved state");
        // once kept the framework's XML parser busy indefinitely
        juce::File (TARVEL_FUZZ_FINDINGS).getChildFile ("parser-loop-overlong-utf8.bin").copyFileTo (path ("hostile.state"));
        // A folder whose name ends in .wav gets past the check on the output name and reaches the
        // one for folders.
        path ("folder.wav").createDirectory();
        // Makes link.wav point to in.wav, so that comparing the two paths as text would not reveal
        // that they are the same file.
        path ("in.wav").createSymbolicLink (path ("link.wav"), true);
    }

    // Replaces the placeholders anywhere in an argument, so "{dir}/absent.wav" becomes a full path
    // in the scratch folder.
    juce::StringArray expand (const juce::StringArray& args) const
    {
        juce::StringArray expanded;
        for (auto a : args)
            expanded.add (a.replace ("{in}", path ("in.wav").getFullPathName())
                              .replace ("{out}", path ("out.wav").getFullPathName())
                              .replace ("{dir}", folder.getFullPathName()));
        return expanded;
    }
};

TEST_F (RenderErrors, EachFailureGivesOneLineItsCodeAndNoOutput)
{
    // The codes group the causes: 2 for options, 3 for a missing input, 4 for unsupported input, 5
    // for output and 6 for the state file. Channels on the command line count from 1, so "1,3"
    // asks for one more than the stereo input has.
    const ErrorCase cases[] = {
        { "missing input", { "{dir}/absent.wav", "{out}" }, 3, "does not exist" },
        { "folder as input", { "{dir}/folder.wav", "{out}" }, 3, "is a folder" },
        { "not audio", { "{dir}/garbage.wav", "{out}" }, 4, "not a WAV, AIFF or FLAC" },
        { "nine channels", { "{dir}/nine.wav", "{out}" }, 4, "has 9 channels; 1 to 8" },
        { "output is the input", { "{in}", "{in}" }, 5, "would overwrite the input" },
        { "output is a link to the input", { "{in}", "{dir}/link.wav" }, 5, "would overwrite the input" },
        { "output folder missing", { "{in}", "{dir}/nowhere/out.wav" }, 5, "does not exist" },
        { "output is a folder", { "{in}", "{dir}/folder.wav" }, 5, "is a folder" },
        { "response folder missing", { "--response", "{dir}/nowhere/curve.png" }, 5, "does not exist" },
        { "unknown option", { "{in}", "{out}", "--loud" }, 2, "unknown option \"--loud\"" },
        { "output not named .wav", { "{in}", "{dir}/out.flac" }, 2, "must end in .wav" },
        { "no output name", { "{in}" }, 2, "missing output file" },
        { "nothing to do", {}, 2, "nothing to do" },
        { "block of zero",
          { "{in}", "{out}", "--block", "0" },
          2,
          "--block needs a whole number from 1 to 65536" },
        { "option without value", { "{in}", "{out}", "--program" }, 2, "--program needs a value" },
        { "unknown parameter", { "{in}", "{out}", "--set", "drive=3" }, 2, "valid IDs: lowBoost, lowFreq" },
        { "value out of range", { "{in}", "{out}", "--set", "gainOut=-30" }, 2, "range -24 to 24" },
        { "unknown choice", { "{in}", "{out}", "--set", "midFreq=1.7 kHz" }, 2, "\"1.6 kHz\"" },
        { "set without value", { "{in}", "{out}", "--set", "gainIn" }, 2, "--set needs ID=VALUE" },
        { "program out of range", { "{in}", "{out}", "--program", "31" }, 2, "programs are 0 to 30" },
        { "unknown program",
          { "{in}", "{out}", "--program", "Wah" },
          2,
          "no factory program is named \"Wah\"" },
        { "bad mode", { "{in}", "{out}", "--mode", "diagonal" }, 2, "--mode must be stereo, mid or side" },
        { "same channel twice", { "{in}", "{out}", "--channels", "2,2" }, 2, "must be different" },
        { "channel beyond the input",
          { "{in}", "{out}", "--channels", "1,3" },
          2,
          "channel 3 does not exist in a 2-channel" },
        { "response of another kind", { "--response", "{dir}/curve.svg" }, 2, ".png or .csv" },
        { "missing state", { "{in}", "{out}", "--state", "{dir}/absent.state" }, 6, "does not exist" },
        { "bad state", { "{in}", "{out}", "--state", "{dir}/garbage.state" }, 6, "not a saved Tarvel state" },
        { "hostile state", { "{in}", "{out}", "--state", "{dir}/hostile.state" }, 6, "not a saved Tarvel state" },
    };

    // Taken after SetUp and before the first run. A file left by one case would also make the
    // later cases fail, so look at the first failure.
    const auto before = fileNames (folder);
    for (const auto& c : cases)
    {
        // Captures stderr, where the message has to appear.
        const auto run = runRenderer (expand (c.args), true);
        // Drops the final line break, so that any newline still found below means a second line.
        const auto message = run.out.trimEnd();
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << message;
        EXPECT_TRUE (message.startsWith ("tarvel-render: ")) << c.name << ": " << message;
        EXPECT_FALSE (message.containsChar ('\n')) << c.name << ": more than one line:\n" << message;
        EXPECT_TRUE (message.contains (c.messagePart))
            << c.name << ": \"" << message << "\" lacks \"" << c.messagePart << "\"";
        EXPECT_EQ (fileNames (folder).joinIntoString (" "), before.joinIntoString (" "))
            << c.name << ": files were left behind";
        // The list of names would not show an input that was emptied, so its size is checked as
        // well.
        EXPECT_TRUE (path ("in.wav").getSize() > 0 && !path ("out.wav").exists()) << c.name;
    }
}

TEST_F (RenderErrors, HelpListsTheExitCodes)
{
    const auto run = runRenderer ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    for (const char* line : { "0  success", "2  bad option", "3  input file missing", "4  unsupported input",
                              "5  an output file cannot be written", "6  --state file" })
        EXPECT_TRUE (run.out.contains (line)) << "--help lacks \"" << line << "\"";
}

} // namespace
