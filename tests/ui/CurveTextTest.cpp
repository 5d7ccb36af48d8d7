/*
 * Fixes the exact strings of the curve view's level, frequency, phase and readout texts, including
 * their signs, units and rounding.
 */
#include "ui/companions/CurveText.h"

#include <gtest/gtest.h>

using namespace tarvelui::curve;

TEST (CurveText, LevelLabelsUseAsciiMinus)
{
    const char* range18[] = { "-18", "-12", "-6", "0", "+6", "+12", "+18" };
    const char* range6[] = { "-6", "-4", "-2", "0", "+2", "+4", "+6" };
    // k counts grid lines from the centre, each a third of the range: k = -2 gives -12 at 18 dB
    // and -4 at 6 dB. Adding 3 turns k into an array index.
    for (int k = -3; k <= 3; ++k)
    {
        EXPECT_EQ (levelLabel (k, 18.0), range18[k + 3]) << "k " << k;
        EXPECT_EQ (levelLabel (k, 6.0), range6[k + 3]) << "k " << k;
    }
}

TEST (CurveText, FrequencyTexts)
{
    const struct
    {
        double hz;
        const char* grid;
        const char* readout;
    } cases[] = {
        { 20.0, "20", "20 Hz" },      { 500.0, "500", "500 Hz" },   { 760.0, "760", "760 Hz" },
        { 1000.0, "1k", "1 kHz" },    { 1100.0, "1k", "1.1 kHz" },  { 1600.0, "2k", "1.6 kHz" },
        { 2000.0, "2k", "2 kHz" },    { 10000.0, "10k", "10 kHz" }, { 13600.0, "14k", "13.6 kHz" },
        { 20000.0, "20k", "20 kHz" },
    };
    for (const auto& c : cases)
    {
        // The readout keeps one decimal of a kilohertz but drops a zero: 1100 gives "1.1 kHz",
        // 2000 gives "2 kHz".
        EXPECT_EQ (readoutFrequency (c.hz), c.readout) << c.hz;
        if (c.hz == 20.0 || c.hz == 500.0 || c.hz == 1000.0 || c.hz == 2000.0 || c.hz == 10000.0 ||
            c.hz == 20000.0)
        {
            EXPECT_EQ (frequencyLabel (c.hz), c.grid) << c.hz;
        }
    }
}

TEST (CurveText, ReadoutSignAndRounding)
{
    EXPECT_EQ (readoutText (3.24, 1600.0), "+3.2 dB @ 1.6 kHz");
    EXPECT_EQ (readoutText (0.05, 760.0), "+0.1 dB @ 760 Hz");
    // The sign follows the rounded value: 0.049 and -0.04 both become an unsigned 0.0, while 0.05
    // rounds up to +0.1.
    EXPECT_EQ (readoutText (0.049, 760.0), "0.0 dB @ 760 Hz");
    EXPECT_EQ (readoutText (-0.04, 10000.0), "0.0 dB @ 10 kHz");
    EXPECT_EQ (readoutText (-15.06, 58.0), "-15.1 dB @ 58 Hz");
    EXPECT_EQ (phaseLabel (90), juce::String::fromUTF8 ("+90\xc2\xb0"));
    EXPECT_EQ (phaseLabel (0), juce::String::fromUTF8 ("0\xc2\xb0"));
    EXPECT_EQ (phaseLabel (-45), juce::String::fromUTF8 ("-45\xc2\xb0"));
}
