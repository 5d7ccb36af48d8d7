/*
 * Runs the built renderer as a separate program and checks the files it writes against results
 * worked out in this process. One test renders the same input with settings, with the state saved
 * from those settings and with neither, then loads that state into a processor. The other asks for
 * one response as text and as a picture, checks the text against the circuit model, then the
 * picture against the text. The files of both live in the test's scratch folder.
 */
#include "RenderTestSupport.h"
#include "ResponsePlot.h"

#include "model/network/NetworkModel.h"
#include "processor/TarvelProcessor.h"

#include <cmath>

namespace
{
using namespace tarveltest;

class StateAndResponse : public ScratchFolder
{
};

TEST_F (StateAndResponse, SavedStateRendersTheSameAsTheSettingsThatMadeIt)
{
    writeAudio (path ("in.wav"), testSignal (2, 22050, 44100.0), 44100.0);
    const auto in = path ("in.wav").getFullPathName();
    const auto state = path ("made.state").getFullPathName();

    // The settings mix a program, two single parameters and the channel mode, so the saved state
    // has to carry all of them to pass.
    const auto made =
        runRenderer ({ in, path ("a.wav").getFullPathName(), "--float", "--program", "20", "--set", "rv1=800",
                       "--set", "gainIn=-3", "--mode", "side", "--save-state", state });
    // A failed run ends the test here, because the next run reads the state file this one writes.
    ASSERT_EQ (made.exitCode, 0) << made.out;
    const auto loaded = runRenderer ({ in, path ("b.wav").getFullPathName(), "--float", "--state", state });
    ASSERT_EQ (loaded.exitCode, 0) << loaded.out;
    const auto plain = runRenderer ({ in, path ("c.wav").getFullPathName(), "--float" });
    ASSERT_EQ (plain.exitCode, 0) << plain.out;

    juce::MemoryBlock a, b, c;
    ASSERT_TRUE (path ("a.wav").loadFileAsData (a) && path ("b.wav").loadFileAsData (b) &&
                 path ("c.wav").loadFileAsData (c));
    // Whole files are compared, so headers as well as samples must match to the byte.
    EXPECT_EQ (a.getSize(), b.getSize());
    EXPECT_TRUE (a == b) << "rendering with the saved state differs from rendering with the settings";
    EXPECT_FALSE (a == c) << "the settings made no difference, so the comparison proves nothing";

    // the file is the plug-in's own state: a processor restores the settings from it
    juce::MemoryBlock blob;
    ASSERT_TRUE (juce::File (state).loadFileAsData (blob));
    TarvelProcessor p;
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("rv1")->load(), 800.0f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("highLevel")->load(), 8.94f) << "program 20's high level";
    EXPECT_EQ (p.stereoMode(), 2);
}

TEST_F (StateAndResponse, ResponseFilesShowTheModelsCurve)
{
    const auto csv = path ("curve.csv"), png = path ("curve.png");
    const auto run = runRenderer ({ "--program", "29", "--set", "xfOn=off", "--response",
                                    csv.getFullPathName(), "--response", png.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.out;

    // program 29, "Maximum High": high level 10 at 13.6 kHz, mid at 1.1 kHz, lows at their first step
    tarvel::Controls controls;
    // The model takes levels from 0 to 1, so high level 10 becomes 1.0 and mid level 5 becomes
    // 0.5; frequencies are positions counted from 0.
    controls.lowBoost = controls.lowAtten = controls.midWidth = 0.0;
    controls.midLevel = 0.5;
    controls.highLevel = 1.0;
    controls.lowFreq = controls.lowAttenFreq = 0;
    controls.midFreq = 2;
    controls.highFreq = 5;
    controls.version = tarvel::Version::second;
    // Matches xfOn=off on the command line; the two must change together.
    controls.inputTransformer = false;

    // Trimming drops a final line break, which would otherwise leave an empty last entry that
    // reads as 0 Hz.
    auto lines = juce::StringArray::fromLines (csv.loadFileAsString().trimEnd());
    ASSERT_GT (lines.size(), 100);
    EXPECT_EQ (lines[0], "frequency_hz,magnitude_db");
    lines.remove (0);
    std::vector<double> hz, db, expected;
    for (const auto& line : lines)
    {
        hz.push_back (line.upToFirstOccurrenceOf (",", false, false).getDoubleValue());
        db.push_back (line.fromFirstOccurrenceOf (",", false, false).getDoubleValue());
    }
    EXPECT_NEAR (hz.front(), 20.0, 1e-3);
    EXPECT_NEAR (hz.back(), 20000.0, 1e-3);
    // The model is asked at the frequencies read from the file, so entry i of both lists belongs
    // to the same point.
    tarvel::responseDb (controls, hz, expected, false, tarvel::defaultCircuit());
    for (size_t i = 0; i < hz.size(); ++i)
    {
        EXPECT_GT (hz[i], i > 0 ? hz[i - 1] : 0.0) << "frequencies must rise";
        EXPECT_NEAR (db[i], expected[i], 1e-4) << "at " << hz[i] << " Hz";
    }
    EXPECT_GT (db.back(), 8.0) << "maximum high should lift 20 kHz by about 12 dB";

    // the picture: the curve's colour where the plot's mapping puts each frequency's level
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_EQ (image.getHeight(), 500);
    const auto plot = tarvelrender::plotArea (image.getWidth(), image.getHeight());
    // The mapping is pinned at its edges first: 20 Hz left, 20 kHz right, +18 dB at the top and
    // -18 dB at the bottom.
    EXPECT_FLOAT_EQ (tarvelrender::plotX (20.0, plot), plot.getX());
    EXPECT_FLOAT_EQ (tarvelrender::plotX (20000.0, plot), plot.getRight());
    EXPECT_FLOAT_EQ (tarvelrender::plotY (18.0, plot), plot.getY());
    EXPECT_FLOAT_EQ (tarvelrender::plotY (-18.0, plot), plot.getBottom());
    for (size_t i = 40; i < hz.size(); i += 110)
    {
        const int x = (int) std::round (tarvelrender::plotX (hz[i], plot));
        const float y = tarvelrender::plotY (db[i], plot);
        bool found = false;
        // Allows three rows either way for rounding and stroke width: y = 200.7 searches rows 197
        // to 203.
        for (int row = (int) y - 3; row <= (int) y + 3 && !found; ++row)
            found = image.getPixelAt (x, row).getFloatRed() > 0.8f &&
                    image.getPixelAt (x, row).getFloatBlue() < 0.4f;
        EXPECT_TRUE (found) << "no curve near (" << x << ", " << y << ") for " << db[i] << " dB at " << hz[i]
                            << " Hz";
    }
}

} // namespace
