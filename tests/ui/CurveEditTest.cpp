/*
 * Drives the curve view's edit mode with synthetic mouse events and checks what reaches the
 * parameters: levels, frequencies, host gestures, reset, wheel and hover. Handles are numbered 0
 * for boost, 1 for attenuation, 2 for mid and 3 for high. A press takes a handle, moves change its
 * parameters, and the release, or the view's destruction, ends the gestures. Handle positions are
 * asked from the view when needed, because they move with the parameters.
 */
#include "MouseEvents.h"
#include "support/ProcessorFixture.h"

#include "ui/companions/CurveDrawer.h"

#include <gtest/gtest.h>

using tarvelui::CurveDrawer;

namespace
{
/** Counts begin/end gestures of every parameter. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        // Keeps the order as well as the number of events, so a test can compare a whole sequence
        // as one string.
        log.add (juce::String (index) + (starting ? " begin" : " end"));
    }
    juce::StringArray log;
};

/** A curve view in edit mode on a prepared processor. */
struct CurveEdit : tarveltest::ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        prepare (48000.0, 512, 2);
        view = std::make_unique<CurveDrawer> (*processor);
        view->setSize (1192, 240);
        processor->apvts.state.setProperty ("curveEdit", true, nullptr);
        view->tick (true);
    }

    void TearDown() override
    {
        // Destroying the view can still end gestures on the processor's parameters, so it goes
        // first.
        view.reset();
        ProcessorFixture::TearDown();
    }

    /** Presses on a handle, drags it by (dx, dy) in four steps, releases. */
    void drag (int handle, float dx, float dy, juce::ModifierKeys mods = {})
    {
        // Read once, before the press: the handle moves while it is dragged, so all steps are
        // offsets from this point.
        const auto start = view->handlePos (handle);
        view->mouseDown (mouseEventAt (*view, start.x, start.y, mods));
        // A fatal failure leaves this helper alone; the calling test carries on with its own
        // checks.
        ASSERT_EQ (view->draggedHandle(), handle);
        for (int step = 1; step <= 4; ++step)
            view->mouseDrag (
                mouseEventAt (*view, start.x + dx * step / 4.0f, start.y + dy * step / 4.0f, mods, 1, start));
        view->mouseUp (mouseEventAt (*view, start.x + dx, start.y + dy, mods, 1, start));
        EXPECT_EQ (view->draggedHandle(), -1);
    }

    std::unique_ptr<CurveDrawer> view;
    // 188 px, over which a level covers its ten units.
    static constexpr float plotHeight = 240.0f - 52.0f;
};
} // namespace

TEST_F (CurveEdit, DraggingMovesEachBandTheWayItsCurveMoves)
{
    const struct
    {
        int handle;
        const char* id;
        float start;
        float dy;
        // Just the direction, +1 or -1; the expected size is computed from dy.
        float change;
    } cases[] = {
        { 1, "lowAtten", 0.0f, 40.0f, 1.0f },   // ATTEN: down deepens the cut
        { 0, "lowBoost", 0.0f, -40.0f, 1.0f },  // BOOST: up lifts
        { 2, "midLevel", 5.0f, -40.0f, 1.0f },  // MID: up lifts
        { 3, "highLevel", 5.0f, 40.0f, -1.0f }, // HIGH: down cuts
    };
    for (const auto& c : cases)
    {
        // The starting levels leave room in the direction tested: 0 can rise and 5 can go either
        // way, so no drag is cut short by the end of the range.
        set (c.id, c.start);
        drag (c.handle, 0.0f, c.dy);
        const float coarse = get (c.id) - c.start;
        // 40 px of 188 over ten units is about 2.13; with the command key the same drag gives
        // about 0.21.
        EXPECT_NEAR (coarse, c.change * 40.0f / plotHeight * 10.0f, 0.011f) << c.id;

        set (c.id, c.start);
        drag (c.handle, 0.0f, c.dy, juce::ModifierKeys::commandModifier);
        const float fine = get (c.id) - c.start;
        EXPECT_NEAR (fine, coarse / 10.0f, 0.011f) << c.id << " with the command key";
        // Put back so that the next band is dragged on an otherwise unchanged curve.
        set (c.id, c.start);
    }
}

TEST_F (CurveEdit, FrequencyFollowsTheMouseAndStopsAtTheEnds)
{
    // The view is 1192 px wide, so 2000 px overshoots from wherever the handle stands. Steps 5 and
    // 0 are the two ends.
    drag (3, 2000.0f, 0.0f); // far past the right edge
    EXPECT_EQ (get ("highFreq"), 5.0f);
    drag (3, -2000.0f, 0.0f);
    EXPECT_EQ (get ("highFreq"), 0.0f);

    // dropped on the plot at 760 Hz: the nearest step of the mid band
    const auto plot = tarvelui::curve::Plot::forSize (1192, 240);
    const auto start = view->handlePos (2);
    // Aims 5 % above the step, at 798 Hz, so the result has to come from snapping to the nearest
    // step.
    drag (2, plot.xForHz (760.0 * 1.05) - start.x, 0.0f);
    EXPECT_EQ (get ("midFreq"), 1.0f);
    EXPECT_FLOAT_EQ (get ("midLevel"), 5.0f) << "a level drag needs vertical movement";
}

TEST_F (CurveEdit, ADragIsOneGesturePerParameter)
{
    GestureLog gestures;
    auto& level = param ("lowBoost");
    auto& frequency = param ("lowFreq");
    level.addListener (&gestures);
    frequency.addListener (&gestures);
    drag (0, 300.0f, -30.0f);
    level.removeListener (&gestures);
    frequency.removeListener (&gestures);

    const auto l = juce::String (level.getParameterIndex()), f = juce::String (frequency.getParameterIndex());
    // Both gestures are open at once and close in the order they began. The four moves in between
    // must add no entries.
    EXPECT_EQ (gestures.log.joinIntoString (", "),
               l + " begin, " + f + " begin, " + l + " end, " + f + " end");
    EXPECT_GT (get ("lowBoost"), 0.5f);
    EXPECT_GT (get ("lowFreq"), 3.0f);
}

TEST_F (CurveEdit, ClosingTheViewMidDragEndsItsGestures)
{
    GestureLog gestures;
    auto& level = param ("midLevel");
    level.addListener (&gestures);
    const auto mid = view->handlePos (2);
    view->mouseDown (mouseEventAt (*view, mid.x, mid.y));
    // The button is still down here. The listener stays attached until after this line so that the
    // closing gesture is logged.
    view.reset();
    level.removeListener (&gestures);

    const auto l = juce::String (level.getParameterIndex());
    EXPECT_EQ (gestures.log.joinIntoString (", "), l + " begin, " + l + " end");
}

TEST_F (CurveEdit, DoubleClickResetsAndTheWheelWidensOnlyTheMidBand)
{
    set ("lowBoost", 7.0f);
    view->tick (true);
    const auto boost = view->handlePos (0);
    view->mouseDoubleClick (mouseEventAt (*view, boost.x, boost.y, {}, 2));
    EXPECT_EQ (get ("lowBoost"), 0.0f);

    const auto mid = view->handlePos (2);
    auto& width = param ("midWidth");
    const struct
    {
        juce::Point<float> at;
        juce::ModifierKeys mods;
        // A change of the normalised value, 0 to 1, for one full wheel step; zero where the
        // pointer is not on the mid handle.
        float change;
    } wheels[] = {
        { mid, {}, 0.06f },
        { mid, juce::ModifierKeys::commandModifier, 0.01f },
        { view->handlePos (0), {}, 0.0f },
        { { 600.0f, 120.0f }, {}, 0.0f },
    };
    for (const auto& w : wheels)
    {
        // Read again for each case, since earlier cases have already moved the width.
        const float before = width.getValue();
        view->mouseWheelMove (mouseEventAt (*view, w.at.x, w.at.y, w.mods),
                              { 0.0f, 1.0f, false, false, false });
        EXPECT_NEAR (width.getValue() - before, w.change, 0.002f) << w.at.toString();
    }
}

TEST_F (CurveEdit, HoverAndEditButton)
{
    const auto high = view->handlePos (3);
    // 5 px on both axes is about 7.1 px away, inside the hit radius; the 12 px used next is just
    // outside it.
    view->mouseMove (mouseEventAt (*view, high.x + 5.0f, high.y + 5.0f));
    EXPECT_EQ (view->hoveredHandle(), 3);
    view->mouseMove (mouseEventAt (*view, high.x + 12.0f, high.y));
    EXPECT_EQ (view->hoveredHandle(), -1) << "the hit radius is 11 px";
    view->mouseMove (mouseEventAt (*view, high.x, high.y));
    view->mouseExit (mouseEventAt (*view, -5.0f, high.y));
    EXPECT_EQ (view->hoveredHandle(), -1) << "no readout left behind by a pointer that has gone";

    // Hovering again first gives the button press something to clear.
    view->mouseMove (mouseEventAt (*view, high.x, high.y));
    view->mouseDown (mouseEventAt (*view, 1192.0f - 440.0f + 1.0f, 4.0f)); // EDIT
    EXPECT_FALSE (view->editOn());
    EXPECT_EQ (view->hoveredHandle(), -1);
    view->mouseMove (mouseEventAt (*view, high.x, high.y));
    EXPECT_EQ (view->hoveredHandle(), -1) << "no handles outside edit mode";
    // A press where the handle was must take nothing once edit mode is off.
    view->mouseDown (mouseEventAt (*view, high.x, high.y));
    EXPECT_EQ (view->draggedHandle(), -1);
}
