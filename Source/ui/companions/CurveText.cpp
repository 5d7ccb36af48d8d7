/*
 * Formats numbers as the short texts of the axes and the handle readout, each function depending
 * only on its arguments.
 */
#include "CurveText.h"

#include <cmath>

namespace tarvelui::curve
{

juce::String frequencyLabel (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz));
    return juce::String (juce::roundToInt (hz / 1000.0)) + "k";
}

juce::String levelLabel (int k, double range)
{
    const int level = juce::roundToInt (k * range / 3.0);
    return (level > 0 ? "+" : "") + juce::String (level);
}

juce::String phaseLabel (int degrees)
{
    return (degrees > 0 ? "+" : "") + juce::String (degrees) + juce::String::fromUTF8 ("\xc2\xb0");
}

juce::String readoutFrequency (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    auto text = juce::String (hz / 1000.0, 1);
    // "10.0" loses its zero, then its point; the point stops the loop before it reaches the zero
    // of "10".
    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    return text + " kHz";
}

juce::String readoutText (double db, double hz)
{
    // rounded first, so that a hair below zero does not read "-0.0"
    double tenths = std::round (db * 10.0) / 10.0;
    // -0.0 compares equal to 0.0, so this assignment drops the sign.
    if (tenths == 0.0)
        tenths = 0.0;
    return (db >= 0.05 ? "+" : "") + juce::String (tenths, 1) + " dB @ " + readoutFrequency (hz);
}

} // namespace tarvelui::curve
