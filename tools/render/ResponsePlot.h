#pragma once

#include "ResponseCurve.h"

#include <juce_graphics/juce_graphics.h>

namespace tarvelrender
{

/** Vertical half-range of the plot, in dB. */
inline constexpr double kPlotRangeDb = 18.0;

/** The plot's frame inside a picture of this size: room on the left for level labels, below for frequencies.
 */
juce::Rectangle<float> plotArea (int width, int height);

/** Horizontal position of a frequency: 20 Hz at the frame's left edge, 20 kHz at its right. */
float plotX (double hz, juce::Rectangle<float> plot);

/** Vertical position of a level: +18 dB at the top, -18 dB at the bottom, levels beyond at the edge. */
float plotY (double db, juce::Rectangle<float> plot);

/** Draws the curve on a log frequency axis (20 Hz to 20 kHz) with a ±18 dB grid, labels, a title and a line
    of settings below it, in software (no display needed). Beyond the range the curve leaves the frame. */
juce::Image drawResponse (const ResponseCurve& curve, const juce::String& title, const juce::String& subtitle,
                          int width = 1000, int height = 500);

/** The image as PNG bytes. */
juce::MemoryBlock pngBytes (const juce::Image& image);

} // namespace tarvelrender
