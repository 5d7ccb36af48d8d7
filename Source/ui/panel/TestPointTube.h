#pragma once

#include "ui/panel/TestPointReadings.h"

#include <juce_graphics/juce_graphics.h>

namespace tarvelui
{

/** The glass tube of test-point meter `node` (0 Q1 drain, 1 Q2 drain, 2 emitter), columns × rows device
    pixels for a 0…24 V scale (top row 24 V): dark glass tinted red outside the node's swing window, a lit
    band over the recent extremes (mint at the quiescent voltage, amber above, blue below, red past the
    window), a bright marker at the quiescent voltage, and a bloom. Opaque RGB. */
juce::Image makeTestPointTube (const TestPointReadings& readings, int node, int columns, int rows);

} // namespace tarvelui
