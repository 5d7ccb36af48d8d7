#pragma once

#include "Raster.h"

#include <juce_core/juce_core.h>

namespace artwork
{
/** Encodes 8-bit pixels as PNG: colour type 6 (RGBA) or 2 (RGB, alpha dropped). No time or text chunks,
    so the bytes depend on the pixels only. */
juce::MemoryBlock encodePng (const Image8& image, bool withAlpha);

/** Writes the bytes, replacing the file (always: the build compares the files' dates with the generator's). */
bool writeFile (const juce::File& file, const juce::MemoryBlock& bytes);

/** Reads a PNG written by encodePng (or any 8-bit RGB/RGBA PNG) back into straight RGBA. */
bool decodePng (const juce::File& file, Image8& image);
} // namespace artwork
