#pragma once

#include "Ink.h"
#include "LayoutFile.h"

namespace artwork
{
/** Scale, numerals, pictograms and captions around one knob element. */
void engraveKnob (const Ink& ink, const LayoutElement& e, const Typography& typo);

/** Radius at which a chicken-head selector's label i sits (where a click on it selects position i). */
float selectorLabelRadius (const LayoutElement& e, const juce::String& mark);
} // namespace artwork
