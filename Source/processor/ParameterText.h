#pragma once

#include <juce_core/juce_core.h>

namespace tarvelpro
{

/** The nearest integer, ties to even, as text. */
juce::String roundedHalfEven (double value);

/** One decimal place, no unit: 7.5 shows as "7.5". */
juce::String knobText (float value);

/** "+" only above 0, one decimal place, " dB": "+3.5 dB", "0.0 dB", "-12.0 dB". */
juce::String gainText (float value);

/** Nearest integer (ties to even) and " Ω". */
juce::String ohmText (float value);

/** value × 10 to the nearest integer (ties to even) and " %": the stored 0..10 shows as 0..100 %. */
juce::String percentText (float value);

} // namespace tarvelpro
