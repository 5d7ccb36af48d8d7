#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two typefaces embedded with the plug-in, created on first use and kept until the framework shuts down. */
namespace tarvelui::fonts
{

/** The typeface of the embedded font file of that name, or null when it is missing or unusable. */
juce::Typeface::Ptr load (const char* fileName);

/** Interface texts: Jost of that height, with extra kerning (a fraction of the height). */
juce::Font jost (float height, float extraKerning = 0.0f);

/** Readouts: IBM Plex Mono of that height. */
juce::Font mono (float height);

} // namespace tarvelui::fonts
