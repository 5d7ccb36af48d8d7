/*
 * Pins the zoom arithmetic with tables of inputs and results: snapping a stored zoom to 100, 125
 * or 150, choosing a default for a display area, and sizing the window.
 */
#include "ui/shell/ZoomRules.h"

#include <gtest/gtest.h>

using namespace tarvelui;

TEST (ZoomRules, NearestStepHasNoTies)
{
    // The midpoints are 112.5 and 137.5, so no whole number is equally near two steps; values
    // outside the range go to the end steps.
    const struct { int stored, expected; } cases[] = {
        { 112, 100 }, { 113, 125 }, { 137, 125 }, { 138, 150 }, { 140, 150 }, { 115, 125 },
        { 1, 100 },   { 100, 100 }, { 125, 125 }, { 150, 150 }, { 900, 150 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nearestZoom (c.stored), c.expected) << "stored " << c.stored;
}

TEST (ZoomRules, DisplayDefaultNeedsRoomForTheLargerWindow)
{
    EXPECT_EQ (displayDefaultZoom (1440, 875, 1112, 294), 100); // 1490 > 1382 across
    EXPECT_EQ (displayDefaultZoom (1920, 1055, 1112, 294), 125);
    EXPECT_EQ (displayDefaultZoom (1920, 1040, 1112, 294), 125); // the no-display fallback area
    EXPECT_EQ (displayDefaultZoom (1920, 784, 1112, 294), 100);  // 722 > 721 down
    EXPECT_EQ (displayDefaultZoom (3840, 2160, 1112, 294), 125); // never 150
}

TEST (ZoomRules, WindowSizesForEveryZoom)
{
    // The curve adds 240 px at 100 %. Halves go down here: 578 * 1.25 = 722.5 gives 722.
    const struct { int zoom; bool curve; int w, h; } cases[] = {
        { 100, true, 1192, 578 }, { 100, false, 1192, 338 }, { 125, true, 1490, 722 },
        { 125, false, 1490, 422 }, { 150, true, 1788, 867 }, { 150, false, 1788, 507 },
    };
    for (const auto& c : cases)
    {
        const auto size = windowSize (contentBounds (1112, 294, c.curve), c.zoom);
        EXPECT_EQ (size.x, c.w) << c.zoom << " % curve " << c.curve;
        EXPECT_EQ (size.y, c.h) << c.zoom << " % curve " << c.curve;
    }
}
