/*
 * Formats parameter values as display text, with the whole-number formats sharing one rounding
 * function so that ties are treated alike.
 */
#include "ParameterText.h"

#include <cmath>

namespace tarvelpro
{

// 2.5 gives "2" and 3.5 gives "4".
juce::String roundedHalfEven (double value)
{
    // nearbyint rounds half to even in the default rounding mode
    return juce::String ((juce::int64) std::nearbyint (value));
}

juce::String knobText (float value)
{
    return juce::String (value, 1);
}

juce::String gainText (float value)
{
    return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::String ohmText (float value)
{
    return roundedHalfEven (value) + juce::String (juce::CharPointer_UTF8 (" \xce\xa9"));
}

juce::String percentText (float value)
{
    return roundedHalfEven ((double) value * 10.0) + " %";
}

} // namespace tarvelpro
