#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's three sizes and how one is chosen. */
namespace tarvelui
{

inline constexpr int kSystemBarHeight = 44;
inline constexpr int kCurveHeight = 240;
inline constexpr int kEarWidth = 40;

/** 100, 125 or 150, whichever is nearest to a percentage. */
int nearestZoom (int percent);

/** 125 when the window at 125 % (plus room around it) fits the usable display area, else 100.
    faceWidth × faceHeight is the layout's face without ears. */
int displayDefaultZoom (int usableWidth, int usableHeight, int faceWidth, int faceHeight);

/** Unscaled size of the editor's content for a face size, with or without the curve view. */
juce::Rectangle<int> contentBounds (int faceWidth, int faceHeight, bool curveVisible);

/** Window size of a content size at a zoom: rounded to nearest, ties to even. */
juce::Point<int> windowSize (juce::Rectangle<int> content, int zoom);

} // namespace tarvelui
