// tarvel-artwork: renders the panel's strips and face images from the layout file.
//
//   tarvel-artwork --layout <json> --fonts <folder> --out <folder> [--threads N]
//   tarvel-artwork --layout <json> --fonts <folder> --from <folder> --sheet <png> [--reduced <png>]

#include "Artwork.h"
#include "Checks.h"
#include "PngWriter.h"

#include <chrono>
#include <iostream>
#include <map>

namespace
{
// Returns the argument right after the name as it stands, or an empty string when the name is
// absent or comes last. Callers therefore treat empty as "not given".
juce::String option (const juce::StringArray& args, const char* name)
{
    auto i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

// Returns the exit code so that main can print and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << "tarvel-artwork: " << message << std::endl;
    return 1;
}

// One picture on its way to disk: image is filled while rendering, png later by the parallel
// encoding step. alpha selects RGBA or RGB output.
struct Job
{
    juce::String file;
    artwork::Image8 image;
    bool alpha = true;
    juce::MemoryBlock png;
};
} // namespace

// Loads the layout and fonts, then either writes a contact sheet from existing pictures or renders
// new ones. Rendering goes through four stages: draw all wanted pictures, check the engravings,
// encode, write. Files are written last, so a failed check leaves the output folder's pictures as
// they were.
int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    auto layoutPath = option (args, "--layout"), fontsPath = option (args, "--fonts");
    if (layoutPath.isEmpty() || fontsPath.isEmpty())
        return fail ("usage: --layout <json> --fonts <folder> (--out <folder> | --from <folder> --sheet <png>)");
    // Must come before the first parallel work to affect it. Text that is not a number gives 0,
    // which selects the hardware's thread count.
    if (auto threads = option (args, "--threads"); threads.isNotEmpty())
        artwork::setThreadCount (threads.getIntValue());

    artwork::LayoutFile layout;
    juce::String error;
    if (! artwork::readLayout (juce::File (layoutPath), layout, error))
        return fail (error);

    artwork::Fonts fonts;
    if (! artwork::loadFonts (juce::File (fontsPath), fonts, error))
        return fail (error);

    // --sheet takes precedence: when it is given, --out is not looked at and no strip or face is
    // rendered.
    if (auto sheet = option (args, "--sheet"); sheet.isNotEmpty())
    {
        if (! artwork::writeContactSheet (layout, fonts, juce::File (option (args, "--from")), juce::File (sheet),
                                          option (args, "--reduced"), error))
            return fail (error);
        return 0;
    }

    auto outPath = option (args, "--out");
    if (outPath.isEmpty())
        return fail ("no --out folder");
    juce::File out (outPath);
    if (! out.createDirectory())
        return fail ("cannot create " + out.getFullPathName());

    // --only <file>: render one file (while working on its picture)
    auto only = option (args, "--only");
    // Compares whole file names, so --only needs the exact output name, extension included.
    auto wanted = [&] (const juce::String& file) { return only.isEmpty() || only == file; };

    auto start = std::chrono::steady_clock::now();
    std::vector<Job> jobs;
    for (auto& strip : artwork::kStripFiles)
    {
        if (juce::String (strip.file) == "bouton-largeur.png")
            continue; // the width knob is the gain knob: same bytes, written below
        if (wanted (strip.file))
            jobs.push_back ({ strip.file, artwork::renderStripFile (strip, fonts), true, {} });
    }
    for (auto calibration : { false, true })
    {
        juce::String face = calibration ? "calibration.png" : "facade.png";
        // The surfaces are stored without alpha, while the engravings below keep theirs.
        if (wanted ("matiere-" + face))
            jobs.push_back ({ "matiere-" + face, artwork::renderSurface (layout, calibration), false, {} });
        if (wanted ("gravures-" + face))
            jobs.push_back ({ "gravures-" + face, artwork::renderEngravings (layout, fonts, calibration), true, {} });
    }
    auto rendered = std::chrono::steady_clock::now();

    // the engravings must leave the panel's live readouts clear and put every selector label in its click box
    juce::StringArray problems;
    // Only engravings that were rendered in this run are checked, and the face is recognised from
    // the file name, so renaming those files would affect this test. Problems from both faces are
    // gathered before failing, so one run reports them all.
    for (auto& job : jobs)
        if (job.file.startsWith ("gravures-"))
            problems.addArray (artwork::checkEngravings (layout, job.image, job.file.contains ("calibration")));
    if (! problems.isEmpty())
        return fail ("the engravings do not fit the panel:\n  " + problems.joinIntoString ("\n  "));

    // Each call writes to the png of its own job and the vector does not change size meanwhile, so
    // no lock is needed.
    artwork::parallelFor ((int) jobs.size(), [&] (int i)
    {
        jobs[(size_t) i].png = artwork::encodePng (jobs[(size_t) i].image, jobs[(size_t) i].alpha);
    });

    size_t total = 0;
    for (auto& job : jobs)
    {
        // The gain knob's bytes go out under two names. The total counts both copies, while the
        // picture count printed at the end counts the job once.
        std::vector<juce::String> names { job.file };
        if (job.file == "bouton-gain.png")
            names.push_back ("bouton-largeur.png");
        for (auto& name : names)
        {
            // Stops at the first failure; files written before it stay in place.
            if (! artwork::writeFile (out.getChildFile (name), job.png))
                return fail ("cannot write " + out.getChildFile (name).getFullPathName());
            total += job.png.getSize();
        }
    }
    auto done = std::chrono::steady_clock::now();
    auto seconds = [] (auto a, auto b) { return std::chrono::duration<double> (b - a).count(); };
    std::cout << "tarvel-artwork: " << jobs.size() << " pictures, " << total << " bytes, rendered in " << seconds (start, rendered)
              << " s, encoded in " << seconds (rendered, done) << " s" << std::endl;
    return 0;
}
