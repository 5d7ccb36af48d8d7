/*
 * Drives the panel views with synthetic mouse events and checks the parameters, host gestures and
 * callbacks that result. Fixture helpers find an element's point and send presses, moves and
 * releases; tests that depend on the exact order of events send them one by one. Link tests write
 * the processor's published gain values directly, because no audio runs to produce them. Time is
 * moved through the view's own clock, so nothing waits.
 */
#include "PanelTestSupport.h"

using tarveltest::PanelFixture;

namespace
{
using PanelMouse = PanelFixture;

TEST_F (PanelMouse, ContinuousDragCoversTheRangeIn250PixelsAndATenthWithCommand)
{
    const auto knob = centreOf (*front, "low_boost");
    set ("lowBoost", 0.0f);
    // The offsets are successive moves, here adding up to 250 px upward, which is the full range.
    drag (*front, knob, { -100.0f, -100.0f, -50.0f });
    EXPECT_FLOAT_EQ (param ("lowBoost").getValue(), 1.0f);

    set ("lowBoost", 0.0f);
    drag (*front, knob, { -125.0f, -125.0f }, left (juce::ModifierKeys::commandModifier));
    EXPECT_NEAR (param ("lowBoost").getValue(), 0.1f, 1.0e-6f);

    // past the end it stays clamped, and downward is the other way
    set ("lowBoost", 10.0f);
    // Travel beyond the end is dropped, not stored: the 40 px up do nothing at the maximum, and
    // 100 px down then take off 0.4, leaving 0.6. Had the overshoot counted, the result would be
    // 0.76.
    drag (*front, knob, { -40.0f, 100.0f });
    EXPECT_NEAR (param ("lowBoost").getValue(), 0.6f, 1.0e-6f);

    // One begin and one end per drag, however many moves it has.
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (gestures.ends, 3);
}

TEST_F (PanelMouse, SteppedDragMovesOnePositionPer18Pixels)
{
    const auto knob = centreOf (*front, "low_boost_f");
    set ("lowFreq", 3.0f);
    auto* down = &*front;
    down->mouseDown (event (*down, knob, left()));
    auto p = knob;
    // Positions are measured from the press, unlike the offsets given to drag, so the threshold
    // can be approached pixel by pixel.
    const auto moveTo = [&] (float dyFromStart)
    {
        p.y = knob.y + dyFromStart;
        down->mouseDrag (event (*down, p, left()));
    };
    moveTo (-17.0f);
    EXPECT_EQ (get ("lowFreq"), 3.0f) << "17 px is not a step";
    moveTo (-18.0f);
    EXPECT_EQ (get ("lowFreq"), 4.0f);
    moveTo (0.0f);
    EXPECT_EQ (get ("lowFreq"), 3.0f) << "back 18 px returns";
    // 200 px down is worth 11 steps, far more than the three left. The selector stops at 0 and
    // does not wrap.
    moveTo (200.0f);
    EXPECT_EQ (get ("lowFreq"), 0.0f) << "clamped at the first position";
    down->mouseUp (event (*down, p, left()));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (PanelMouse, LinkedOutputDragMovesTheInputTheOtherWayClamped)
{
    ASSERT_GT (get ("gainLink"), 0.5f);
    set ("gainIn", 0.0f);
    set ("gainOut", 0.0f);
    // The input is worked out as the link sum minus the wanted output, so both values have to be
    // known before the drag.
    processor->publishedLinkSum = 0.0;
    processor->effectiveGainOut = 0.0;

    // 25 px up is a tenth of the 48 dB range: the output would rise 4.8 dB, so the input falls 4.8 dB
    drag (*front, centreOf (*front, "gain_out"), { -25.0f });
    EXPECT_NEAR (get ("gainIn"), -4.8f, 1.0e-4f);
    EXPECT_EQ (get ("gainOut"), 0.0f) << "the output parameter itself is left alone";
    EXPECT_EQ (gestures.begins, 1) << "one gesture, on the input";

    processor->publishedLinkSum = 20.0;
    // 300 px exceeds the whole range, so the wanted output stops at −24 dB. The input would then
    // be 44 dB and is held at 24.
    drag (*front, centreOf (*front, "gain_out"), { 300.0f });
    EXPECT_EQ (get ("gainIn"), 24.0f) << "20 − (−24) is clamped to the input's range";

    // the knob shows the output actually applied
    processor->effectiveGainOut = 6.0;
    const auto* out = front->findControl ("gain_out");
    // (6 + 24) ÷ 48 = 0.625, although the gainOut parameter is still 0.
    EXPECT_FLOAT_EQ (front->normalised (*out), 0.625f);
}

TEST_F (PanelMouse, ReleasingLinkPinsTheOutputWhereTheLinkHeldIt)
{
    set ("gainOut", 0.0f);
    processor->effectiveGainOut = 7.5;
    // Releasing the link copies the effective output into gainOut, so the level does not jump from
    // 7.5 to the stale 0.
    click (*front, centreOf (*front, "link"));
    EXPECT_EQ (get ("gainLink"), 0.0f);
    EXPECT_NEAR (get ("gainOut"), 7.5f, 1.0e-4f);

    click (*front, centreOf (*front, "link"));
    EXPECT_EQ (get ("gainLink"), 1.0f) << "turning it on again only flips the switch";
    EXPECT_NEAR (get ("gainOut"), 7.5f, 1.0e-4f);
}

TEST_F (PanelMouse, FactoryNeedsTwoClicksWithinFiveSeconds)
{
    const auto button = centreOf (*calib, "factory") + juce::Point<float> (10.0f, 10.0f);
    set ("rv1", 500.0f);
    click (*calib, button);
    EXPECT_EQ (get ("rv1"), 500.0f) << "the first click only arms it";
    // The clock counts milliseconds, so this is just inside the 5 s limit.
    calib->clock += 4900.0;
    click (*calib, button);
    EXPECT_EQ (get ("rv1"), 1200.0f) << "the second click within 5 s resets the calibration";

    set ("rv1", 500.0f);
    // The reset above also disarmed the button, so this click arms it afresh and leaves rv1 alone.
    click (*calib, button);
    calib->clock += 5001.0;
    // The poll runs after the limit has passed and before the next click, as the timer would.
    calib->poll();
    click (*calib, button);
    EXPECT_EQ (get ("rv1"), 500.0f) << "after 5 s the next click arms it again";
    calib->clock += 100.0;
    click (*calib, button);
    EXPECT_EQ (get ("rv1"), 1200.0f);
}

TEST_F (PanelMouse, AutoCalibrationTrimsRv2)
{
    set ("rv2", 0.0f);
    click (*calib, centreOf (*calib, "calibrate") + juce::Point<float> (10.0f, 10.0f));
    // Only the direction is checked, since the exact trim depends on the circuit.
    EXPECT_GT (get ("rv2"), 0.0f);
}

TEST_F (PanelMouse, RightClickChangesNothing)
{
    set ("lowBoost", 3.0f);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Covers the three ways a left press can change a value: dragging a knob, flipping a switch
    // and picking a scale label.
    drag (*front, centreOf (*front, "low_boost"), { -100.0f }, right);
    click (*front, centreOf (*front, "link"), right);
    click (*front, centreOf (*front, "low_boost_f") + juce::Point<float> (12.9f, -48.2f), right); // a label
    EXPECT_EQ (get ("lowBoost"), 3.0f);
    EXPECT_EQ (get ("gainLink"), 1.0f);
    EXPECT_EQ (get ("lowFreq"), 3.0f);
    EXPECT_EQ (gestures.begins, 0);
}

TEST_F (PanelMouse, DoubleClickReturnsKnobsToTheirDefaultAndLeavesSwitchesAlone)
{
    set ("lowFreq", 0.0f);
    set ("midLevel", 8.0f);
    set ("netBypass", 0.0f);
    const auto doubleClick = [this] (juce::Point<float> p)
    {
        // the framework's order: down, up, down, double click, up
        front->mouseDown (event (*front, p, left()));
        front->mouseUp (event (*front, p, left()));
        front->mouseDown (event (*front, p, left(), 2));
        front->mouseDoubleClick (event (*front, p, left(), 2));
        front->mouseUp (event (*front, p, left(), 2));
    };
    doubleClick (centreOf (*front, "low_boost_f"));
    doubleClick (centreOf (*front, "mid_level"));
    doubleClick (centreOf (*front, "eq_in"));
    EXPECT_EQ (get ("lowFreq"), 3.0f);
    EXPECT_EQ (get ("midLevel"), 5.0f);
    EXPECT_EQ (get ("netBypass"), 0.0f) << "two presses flip the switch twice";

    // the linked output lands on its default through the input
    processor->publishedLinkSum = 3.0;
    // The output's default is 0 dB, so the input becomes 3 − 0 = 3.
    doubleClick (centreOf (*front, "gain_out"));
    EXPECT_NEAR (get ("gainIn"), 3.0f, 1.0e-4f);
}

TEST_F (PanelMouse, ScaleLabelClickSelectsItsFrequencyWithoutADrag)
{
    set ("lowFreq", 0.0f);
    // the label "113" of the low boost frequency: 15° right of the top, about 50 px from the centre
    const auto label = centreOf (*front, "low_boost_f") + juce::Point<float> (12.9f, -48.2f);
    // If the knob itself caught this point, the press would start a drag and the rest would test
    // the wrong path.
    ASSERT_EQ (front->controlAt (label, nullptr), nullptr) << "the label lies outside the knob's hit circle";
    front->mouseDown (event (*front, label, left()));
    EXPECT_EQ (get ("lowFreq"), 3.0f);
    // 60 px up would be worth three steps, so a running drag would visibly move the selector.
    front->mouseDrag (event (*front, label - juce::Point<float> (0.0f, 60.0f), left()));
    front->mouseUp (event (*front, label, left()));
    EXPECT_EQ (get ("lowFreq"), 3.0f) << "the click started no drag";
}

TEST_F (PanelMouse, WheelStepsSelectorsAndNudgesKnobs)
{
    set ("lowFreq", 5.0f);
    set ("lowBoost", 5.0f);
    juce::MouseWheelDetails wheel{ 0.0f, 1.0f, false, false, false };
    front->mouseWheelMove (event (*front, centreOf (*front, "low_boost_f")), wheel);
    EXPECT_EQ (get ("lowFreq"), 5.0f) << "clamped at the last position";
    // Half a notch still moves a selector by one whole position: it uses the direction, not the
    // amount.
    wheel.deltaY = -0.5f;
    front->mouseWheelMove (event (*front, centreOf (*front, "low_boost_f")), wheel);
    EXPECT_EQ (get ("lowFreq"), 4.0f);
    wheel.deltaY = 1.0f;
    // A full notch moves a knob by 6 % of its range, 0.6 of 10; with the command key it is a tenth
    // of that.
    front->mouseWheelMove (event (*front, centreOf (*front, "low_boost")), wheel);
    EXPECT_NEAR (get ("lowBoost"), 5.6f, 1.0e-4f);
    front->mouseWheelMove (
        event (*front, centreOf (*front, "low_boost"), juce::ModifierKeys::commandModifier), wheel);
    EXPECT_NEAR (get ("lowBoost"), 5.66f, 1.0e-4f);
}

TEST_F (PanelMouse, SwitchesSelectorsHoodAndLogo)
{
    int hoods = 0, logos = 0;
    front->onHood = [&] { ++hoods; };
    front->onLogo = [&] { ++logos; };

    // Starts in the middle position so that both the right and the left click have to change it.
    // The 33 px offset is the distance between the transistor sprites.
    set ("q1Type", 1.0f);
    const auto q1 = centreOf (*calib, "q1");
    click (*calib, q1 + juce::Point<float> (33.0f, 0.0f));
    EXPECT_EQ (get ("q1Type"), 2.0f) << "the right transistor is grade C";
    click (*calib, q1 - juce::Point<float> (33.0f, 0.0f));
    EXPECT_EQ (get ("q1Type"), 0.0f);

    click (*front, centreOf (*front, "gain_in"));
    EXPECT_EQ (hoods, 0) << "a control has priority over the hood zone around it";
    click (*front, { 20.0f, 30.0f });
    click (*front, { 1150.0f, 150.0f });
    EXPECT_EQ (hoods, 2);
    click (*front, { 1058.0f, 56.0f });
    EXPECT_EQ (logos, 1);
    EXPECT_EQ (hoods, 2) << "the logo inside the right-hand zone is not a hood click";
    click (*front, { 600.0f, 40.0f });
    EXPECT_EQ (hoods, 2) << "bare panel outside the zones";
}

TEST_F (PanelMouse, ReloadingTheArtworkEndsARunningDrag)
{
    set ("lowBoost", 5.0f);
    const auto knob = centreOf (*front, "low_boost");
    front->mouseDown (event (*front, knob, left()));
    front->mouseDrag (event (*front, knob - juce::Point<float> (0.0f, 25.0f), left()));
    EXPECT_NEAR (get ("lowBoost"), 6.0f, 1.0e-4f);

    // The reload happens between two moves of the same press, and the later move and release must
    // find no drag to continue.
    bank->load();
    front->mouseDrag (event (*front, knob - juce::Point<float> (0.0f, 100.0f), left()));
    front->mouseUp (event (*front, knob - juce::Point<float> (0.0f, 100.0f), left()));
    EXPECT_NEAR (get ("lowBoost"), 6.0f, 1.0e-4f) << "the drag ended with the reload";
    EXPECT_EQ (gestures.begins, 1);
    // Exactly one end: the reload closes the gesture, and the release that follows must not close
    // it again.
    EXPECT_EQ (gestures.ends, 1) << "the host never sees an unbalanced gesture";
    EXPECT_EQ (front->builtGeneration, bank->generation);
}

} // namespace
