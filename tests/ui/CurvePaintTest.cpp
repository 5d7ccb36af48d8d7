/*
 * Paints the curve view into an in-memory image and reads pixels back, to check that the curve,
 * the active edit handle and the bypass reference appear where the plot mapping or the view's own
 * handle position says. The fixture pairs a processor with a view; play() alternates audio blocks
 * with view ticks, and render() paints whatever state the last tick left. A test therefore changes
 * its settings first, then plays or ticks, and paints last.
 */
#include "CurveSnapshots.h"
#include "MouseEvents.h"
#include "support/ProcessorFixture.h"

#include "ui/companions/CurveDrawer.h"
#include "ui/companions/CurveResponse.h"

#include <gtest/gtest.h>

using tarvelui::CurveDrawer;

namespace
{
/** A boosted program on programme material, the analyser on mid, side and their difference. */
struct CurvePaint : tarveltest::ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        prepare (48000.0, 512, 2);
        processor->setCurrentProgram (21);
        view = std::make_unique<CurveDrawer> (*processor);
        // The size must match the Plot::forSize (1192, 240) calls in the tests, or the expected
        // pixel positions no longer belong to this view.
        view->setSize (1192, 240);
        view->analyzerMid = view->analyzerSide = view->analyzerOver = true;
        view->tick (true);
    }

    void TearDown() override
    {
        // The view was built on *processor, so it goes before the base fixture tears down.
        view.reset();
        ProcessorFixture::TearDown();
    }

    /** Plays `seconds` of programme through the processor, the view ticking 30 times a second. */
    void play (double seconds)
    {
        // 1600 samples at 48 kHz last 1/30 s, so one block covers exactly one view tick; play
        // (0.5) makes 15 rounds.
        juce::AudioBuffer<float> block (2, 1600);
        juce::MidiBuffer midi;
        for (int tick = 0; tick < (int) (seconds * 30.0); ++tick)
        {
            programme.fill (block);
            processor->processBlock (block, midi);
            view->tick (true);
        }
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
        return image;
    }

    /** The brightest pixel of a column between two heights (sum of the three channels). */
    static int brightestRow (const juce::Image& image, int x, int top, int bottom)
    {
        // Starting the sum at -1 lets even a black row win once. Equal sums keep the upper row,
        // `bottom` itself is not examined, and an empty span returns `top`.
        int best = top, bestSum = -1;
        for (int y = top; y < bottom; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            const int sum = c.getRed() + c.getGreen() + c.getBlue();
            if (sum > bestSum)
            {
                bestSum = sum;
                best = y;
            }
        }
        return best;
    }

    std::unique_ptr<CurveDrawer> view;
    tarveltest::Programme programme{ 48000.0 };
};
} // namespace

TEST_F (CurvePaint, TheCurveIsDrawnWhereTheMappingPutsItOverTheAnalyser)
{
    play (1.0);
    ASSERT_TRUE (view->isAnalysing());
    const auto& levels = view->analyser().levels (0);
    EXPECT_GT (*std::max_element (levels.begin(), levels.end()), -40.0f) << "the analyser sees the programme";

    const auto image = render();
    tarveltest::saveSnapshot (*view, "curve-analyser");

    const auto plot = tarvelui::curve::Plot::forSize (1192, 240);
    const auto hz = tarvelui::curve::curveFrequencies();
    // The search covers the whole plot height plus a small margin, so the curve has to outshine
    // the analyser's traces in its column to be found.
    for (const size_t i : { size_t (20), size_t (120), size_t (200) })
    {
        const int x = juce::roundToInt (plot.xForHz (hz[i]));
        const float expected = plot.yForDb (view->curves().db[i], view->currentRange());
        EXPECT_NEAR (brightestRow (image, x, (int) plot.y - 2, (int) plot.bottom() + 2), expected, 2.0f)
            << hz[i] << " Hz";
    }
}

TEST_F (CurvePaint, EditModeShowsTheActiveHandleWithItsReadout)
{
    play (0.5);
    processor->apvts.state.setProperty ("curveEdit", true, nullptr);
    processor->apvts.state.setProperty ("phase", true, nullptr);
    // The properties are set directly on the state; this tick lets the view take them up before
    // the handle is located and hovered.
    view->tick (true);
    const auto mid = view->handlePos (2);
    view->mouseMove (mouseEventAt (*view, mid.x, mid.y));
    ASSERT_EQ (view->hoveredHandle(), 2);

    const auto image = render();
    tarveltest::saveSnapshot (*view, "curve-edit-phase");

    const auto dot = image.getPixelAt (juce::roundToInt (mid.x), juce::roundToInt (mid.y));
    EXPECT_EQ (dot.getRed(), 0xe2) << "the active handle's dot";
    EXPECT_EQ (dot.getGreen(), 0xa0);
    // The sample point lies 66 px left of the handle and 30 px above it; a channel sum under 3 *
    // 0x22 = 102 means a dark background there.
    const auto box = image.getPixelAt (juce::roundToInt (mid.x) - 66, juce::roundToInt (mid.y) - 30);
    EXPECT_LT (box.getRed() + box.getGreen() + box.getBlue(), 3 * 0x22) << "inside the readout box";
}

TEST_F (CurvePaint, NetworkBypassDrawsTheEngagedResponseForReference)
{
    set ("netBypass", 1.0f);
    play (0.5);
    const auto& c = view->curves();
    ASSERT_TRUE (c.showReference);
    const auto image = render();
    tarveltest::saveSnapshot (*view, "curve-reference");

    // at 40 Hz the program's boost lifts the reference well clear of the bypassed curve
    const auto plot = tarvelui::curve::Plot::forSize (1192, 240);
    const auto hz = tarvelui::curve::curveFrequencies();
    const size_t i = 28;
    // The gap keeps the brighter main curve out of the seven rows searched below, y - 3 to y + 3,
    // where it would be taken for the reference.
    ASSERT_GT (c.referenceDb[i] - c.db[i], 3.0) << hz[i];
    const int x = juce::roundToInt (plot.xForHz (hz[i]));
    const int y = juce::roundToInt (plot.yForDb (c.referenceDb[i], view->currentRange()));
    const int row = brightestRow (image, x, y - 3, y + 4);
    EXPECT_NEAR (row, y, 1) << "the reference at " << hz[i] << " Hz";
    const int red = image.getPixelAt (x, row).getRed();
    EXPECT_GT (red, 0x50) << "its grey (a 1.3 px line may cover no pixel fully)";
    EXPECT_LT (red, 0xc0) << "dimmer than the main curve";
}
