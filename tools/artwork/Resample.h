#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
/** Premultiplied ARGB resampling: bilinear when enlarging, area average when reducing. */
juce::Image resampleImage (const juce::Image& source, int width, int height);
} // namespace artwork
