/*
 * Drives the InfoOverlay over a prepared processor, with synthetic clicks or direct channel
 * choices, then reads the result from the processor's channels, the overlay's flags and its
 * callbacks. Each test calls openOn() first, since that prepares the processor with the wanted
 * channel count and then creates and shows the sheet. Click positions are offsets from
 * sheetLeft(), so they follow the sheet wherever it lies in the overlay.
 */
#include "MouseEvents.h"
#include "support/ProcessorFixture.h"

#include "ui/companions/InfoOverlay.h"

#include <gtest/gtest.h>

namespace
{
struct InfoSheet : tarveltest::ProcessorFixture
{
    // Null until openOn() runs; click() and column() dereference it.
    std::unique_ptr<tarvelui::InfoOverlay> sheet;

    void openOn (int channels)
    {
        prepare (48000.0, 512, channels);
        sheet = std::make_unique<tarvelui::InfoOverlay> (*processor);
        sheet->setBounds (0, 0, 1192, 294);
        sheet->show();
    }

    void click (float x, float y) { sheet->mouseDown (mouseEventAt (*sheet, x, y)); }
    // The controls are placed from a margin 26 px inside the sheet's left edge.
    float column() const { return sheet->sheetLeft() + 26.0f; }
};
} // namespace

TEST_F (InfoSheet, MonoTrackHasNoStereoChoices)
{
    openOn (1);
    EXPECT_FALSE (sheet->stereoAvailable());
    const int left = processor->channelL(), right = processor->channelR();
    click (column() + 100.0f, 130.0f); // where the left picker would be
    EXPECT_EQ (processor->channelL(), left);
    EXPECT_EQ (processor->channelR(), right);
    EXPECT_TRUE (sheet->isVisible());
}

TEST_F (InfoSheet, ChannelChoicesRouteAndSwap)
{
    openOn (4);
    EXPECT_TRUE (sheet->stereoAvailable());
    // The first argument is the side, 0 for left and 1 for right. The second is the menu result: 0
    // dismissed, 1 none, 2 + n for zero-based channel n.
    sheet->applyChannelChoice (1, 1); // "none"
    EXPECT_EQ (processor->channelR(), -1);
    EXPECT_FALSE (sheet->stereoAvailable());

    sheet->applyChannelChoice (1, 2 + 3); // channel 4
    EXPECT_EQ (processor->channelR(), 3);
    // Left was on 0 and right on 3; left takes 3 and right receives 0, so the two sides do not end
    // up on one channel.
    sheet->applyChannelChoice (0, 2 + 3); // the right side's channel for the left: swap
    EXPECT_EQ (processor->channelL(), 3);
    EXPECT_EQ (processor->channelR(), 0);

    sheet->applyChannelChoice (0, 0); // dismissed menu
    EXPECT_EQ (processor->channelL(), 3);
}

TEST_F (InfoSheet, AnalyserOptionsReportEveryClick)
{
    openOn (2);
    std::vector<bool> tilts;
    int analyserCalls = 0;
    sheet->onTilt = [&] (bool t) { tilts.push_back (t); };
    sheet->onAnalyzer = [&] (bool, bool, bool) { ++analyserCalls; };

    click (column() + 368.0f + 20.0f, 107.0f); // FLAT
    click (column() + 368.0f + 20.0f, 107.0f); // FLAT again still reports
    EXPECT_EQ (tilts, (std::vector<bool> { false, false }));
    click (column() + 438.0f + 20.0f, 107.0f);
    EXPECT_TRUE (sheet->analyzerTilt);

    click (column() + 170.0f + 10.0f, 107.0f); // SIDE
    EXPECT_TRUE (sheet->analyzerSide);
    EXPECT_EQ (analyserCalls, 1);
}

TEST_F (InfoSheet, SizesAndClosing)
{
    openOn (2);
    int chosen = 0;
    sheet->onZoom = [&] (int z) { chosen = z; };
    // The size buttons are aimed at from the left edge rounded to a whole pixel, unlike the other
    // controls.
    const int a = (int) std::nearbyint (sheet->sheetLeft());
    click ((float) a + 254.0f + 30.0f, 77.0f);
    EXPECT_EQ (chosen, 150);

    click (sheet->sheetLeft() + 320.0f, 200.0f); // bare sheet
    EXPECT_TRUE (sheet->isVisible());
    // Ten pixels left of the sheet, where a click closes it, unlike one on its bare surface.
    click (sheet->sheetLeft() - 10.0f, 200.0f); // outside
    EXPECT_FALSE (sheet->isVisible());
}
