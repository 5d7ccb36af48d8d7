#pragma once

#include "LayoutFile.h"
#include "Raster.h"

namespace artwork
{
/** Checks an engraving layer against what the panel does with the same face: every frequency label
    inside the box where a click selects it, and no ink where the panel paints its live readouts
    (trimmer values, test-point tubes and values, the INFO rows, the push buttons). */
juce::StringArray checkEngravings (const LayoutFile& layout, const Image8& engravings, bool calibration);
} // namespace artwork
