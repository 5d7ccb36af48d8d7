#pragma once

#include <juce_core/juce_core.h>

/** The texts the curve view writes: axis labels and the band readout. */
namespace tarvelui::curve
{

/** Frequency grid label: whole hertz below 1 kHz ("500"), else kilohertz and "k" ("2k"). */
juce::String frequencyLabel (double hz);

/** Level grid label of line k (−3 … 3) for a half-range in dB: "+12", "0", "-6" (ASCII minus). */
juce::String levelLabel (int k, double range);

/** Phase scale label: "+90°", "0°", "-45°". */
juce::String phaseLabel (int degrees);

/** Band frequency as the readout writes it: "760 Hz", "1.6 kHz", "10 kHz". */
juce::String readoutFrequency (double hz);

/** The handle readout: "+3.2 dB @ 1.6 kHz". */
juce::String readoutText (double db, double hz);

} // namespace tarvelui::curve
