/*
 * Pure integer and rounding rules that pick a zoom step and turn a face size into content and
 * window sizes.
 */
#include "ZoomRules.h"

#include <cmath>
#include <cstdlib>

namespace tarvelui
{

int nearestZoom (int percent)
{
    // Strict comparisons over whole percentages: 112 gives 100, 113 gives 125, 138 gives 150.
    const int below = std::abs (percent - 125) < std::abs (percent - 100) ? 125 : 100;
    return std::abs (percent - 150) < std::abs (percent - below) ? 150 : below;
}

int displayDefaultZoom (int usableWidth, int usableHeight, int faceWidth, int faceHeight)
{
    // The 10000 is both ears, 80 × 125; the 35500 below is bar plus curve, 284 × 125, so the curve
    // fits even while hidden.
    const bool fitsAcross = (faceWidth * 125 + 10000) / 100 <= (usableWidth * 96) / 100;
    const bool fitsDown = (faceHeight * 125 + 35500) / 100 <= (usableHeight * 92) / 100;
    return fitsAcross && fitsDown ? 125 : 100;
}

juce::Rectangle<int> contentBounds (int faceWidth, int faceHeight, bool curveVisible)
{
    return { 0, 0, faceWidth + 2 * kEarWidth, faceHeight + kSystemBarHeight + (curveVisible ? kCurveHeight : 0) };
}

juce::Point<int> windowSize (juce::Rectangle<int> content, int zoom)
{
    // nearbyint rounds halves to even in the default rounding mode
    const auto scaled = [zoom] (int length) { return (int) std::nearbyint ((double) (length * zoom) / 100.0); };
    return { scaled (content.getWidth()), scaled (content.getHeight()) };
}

} // namespace tarvelui
