#pragma once

#include "ui/artwork/StripTable.h"

#include <juce_core/juce_core.h>

namespace tarvelui
{

/** Checks a strip file's PNG header against its row of kStrips, appending French messages to errors.
    Nothing is rejected: the messages only tell whoever prepares the artwork what is off. */
void checkStrip (const StripSpec& strip, const juce::MemoryBlock& bytes, juce::StringArray& errors);

/** Checks a face image's PNG header (3576 × 882, 8-bit RGB or RGBA), appending French messages to errors. */
void checkBackground (const char* file, const juce::MemoryBlock& bytes, juce::StringArray& errors);

} // namespace tarvelui
