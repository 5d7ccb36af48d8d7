#pragma once

#include "ui/panel/TestPointReadings.h"

#include <juce_graphics/juce_graphics.h>

namespace tarvelui
{

/** The value shown under a trimmer of the calibration face, from its parameter's real value p;
    empty for an element that shows none. */
juce::String trimmerText (const juce::String& elementId, double p);

/** One row of the INFO box: its caption, value and ink. */
struct InfoRow
{
    juce::String caption;
    juce::String value;
    juce::Colour colour;
};

/** The four rows of the INFO box for the given readings: headroom, clip level, feedback resistor, Q2 target.
 */
std::array<InfoRow, 4> infoRows (const TestPointReadings& readings);

} // namespace tarvelui
