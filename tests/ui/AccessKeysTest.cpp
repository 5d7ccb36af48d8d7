/*
 * Operates the controls of the bar, the front face and the calibration panel by keyboard, checking
 * the resulting values together with the number of gestures the host sees. Most steps go through
 * press, which finds a control by name, requires it to accept the key and counts gesture begins
 * and ends. Zero pairs are expected where no parameter changes, such as a step past the end of a
 * range or a switch of view. Tab order and the focus ring have tests of their own. Steps depend on
 * the values left by earlier ones.
 */
#include "AccessTestSupport.h"

#include "MouseEvents.h"

using namespace tarveltest;

namespace
{
juce::KeyPress key (int code, int modifiers = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

const juce::KeyPress kUp = key (juce::KeyPress::upKey);
const juce::KeyPress kDown = key (juce::KeyPress::downKey);
const juce::KeyPress kSpace = key (juce::KeyPress::spaceKey);
const juce::KeyPress kDelete = key (juce::KeyPress::deleteKey);

juce::String nameOf (juce::Component* c)
{
    // A component that is no control gets a placeholder name, so a stray one shows up in the
    // compared order instead of being skipped.
    auto* accessor = dynamic_cast<tarvelui::ControlAccessor*> (c);
    return accessor != nullptr ? accessor->operable().name() : juce::String ("(not a control)");
}
} // namespace

struct AccessKeys : AccessFixture
{
    /** Presses a key on a control and checks that it made exactly `pairs` complete host gestures. */
    void press (const juce::String& control, const juce::KeyPress& k, int pairs = 1)
    {
        // Differences are taken, so gestures from earlier steps do not count. Begins and ends are
        // checked separately, which exposes a gesture that was opened but not closed.
        const int begins = gestures.begins, ends = gestures.ends;
        EXPECT_TRUE (reach (control).keyPressed (k)) << control << " ignored " << k.getTextDescription();
        EXPECT_EQ (gestures.begins - begins, pairs) << control << ", " << k.getTextDescription();
        EXPECT_EQ (gestures.ends - ends, pairs) << control << ", " << k.getTextDescription();
    }
};

TEST_F (AccessKeys, TabVisitsTheBarThenTheFrontFaceInReadingOrder)
{
    // The first eight names belong to the bar, About Tarvel to Calibration panel; the other
    // thirteen are the front face.
    const juce::StringArray expected{ "About Tarvel",        "Program",           "Input meter",
                                      "Output meter",        "Channel mode",      "Economy mode",
                                      "Response curve",      "Calibration panel", "Input gain",
                                      "Output gain",         "Gain link",         "Low boost",
                                      "Low boost frequency", "Low attenuation",   "Low attenuation frequency",
                                      "Mid level",           "Mid frequency",     "Mid width",
                                      "High level",          "High frequency",    "EQ bypass" };
    ASSERT_GE (processor.getTotalNumInputChannels(), 2) << "the channel mode needs a channel pair";

    // the traverser Tab and Shift+Tab use, from the editor (the keyboard focus container)
    auto traverser = editor->createKeyboardFocusTraverser();
    const auto all = traverser->getAllComponents (editor.get());
    juce::StringArray order;
    for (auto* c : all)
        order.add (nameOf (c));
    // Joined into one string, so a failure prints both complete orders side by side.
    EXPECT_EQ (order.joinIntoString (" | "), expected.joinIntoString (" | "));

    // Written as i + 1 < size because size() - 1 would wrap to a huge number for an empty list.
    for (size_t i = 0; i + 1 < all.size(); ++i)
    {
        EXPECT_EQ (traverser->getNextComponent (all[i]), all[i + 1]) << "Tab from " << nameOf (all[i]);
        EXPECT_EQ (traverser->getPreviousComponent (all[i + 1]), all[i])
            << "Shift+Tab from " << nameOf (all[i + 1]);
    }
    EXPECT_TRUE (reach ("EQ bypass").keyPressed (key (juce::KeyPress::tabKey)))
        << "Tab is the control's to use";

    // with the curve view shown its controls follow the panel; the band handles only in edit mode
    editor->bar().onToggleCurve();
    auto withCurve = traverser->getAllComponents (editor.get());
    EXPECT_EQ (nameOf (withCurve.back()), "Curve range");
    // Edit mode is a matter of view, so no gesture is expected. It adds the band handles after
    // "Curve range", which makes "High band" the last control.
    press ("Curve edit mode", kSpace, 0);
    withCurve = traverser->getAllComponents (editor.get());
    EXPECT_EQ (nameOf (withCurve.back()), "High band");
}

TEST_F (AccessKeys, ArrowsPagesAndEndsMoveKnobsAndSelectors)
{
    // The expected values form a chain from the default 5.0 on a 0 to 10 knob: Up adds 0.1,
    // Shift+Up adds 0.01, Left takes 0.1 off to give 5.01, and Page Up adds 1.0 to give 6.01.
    // Inserting a key here shifts every value up to the End press.
    press ("Mid level", kUp);
    EXPECT_NEAR (raw ("midLevel"), 5.1f, 1.0e-4f) << "1 % of the knob";
    press ("Mid level", key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (raw ("midLevel"), 5.11f, 1.0e-4f) << "0.1 % with Shift";
    press ("Mid level", key (juce::KeyPress::leftKey));
    EXPECT_NEAR (raw ("midLevel"), 5.01f, 1.0e-4f);
    press ("Mid level", key (juce::KeyPress::pageUpKey));
    EXPECT_NEAR (raw ("midLevel"), 6.01f, 1.0e-4f) << "10 %";
    press ("Mid level", key (juce::KeyPress::endKey));
    EXPECT_NEAR (raw ("midLevel"), 10.0f, 1.0e-4f);
    press ("Mid level", kUp, 0); // already at the end: no gesture at all
    press ("Mid level", key (juce::KeyPress::homeKey));
    EXPECT_NEAR (raw ("midLevel"), 0.0f, 1.0e-4f);

    // The selector starts at position 3, so Up and Right reach 5, the last one. A further Up
    // there, like Down at position 0, must be accepted without a gesture.
    press ("Mid frequency", kUp);
    EXPECT_EQ (raw ("midFreq"), 4.0f) << "one position";
    press ("Mid frequency", key (juce::KeyPress::rightKey));
    EXPECT_EQ (raw ("midFreq"), 5.0f);
    press ("Mid frequency", kUp, 0);
    press ("Mid frequency", key (juce::KeyPress::homeKey));
    EXPECT_EQ (raw ("midFreq"), 0.0f);
    press ("Mid frequency", kDown, 0);

    // a fine step smaller than the gain's 0.1 dB still moves it by one step
    press ("Input gain", key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier));
    // Without that minimum the value would snap back to 0.0 and the key would seem dead.
    EXPECT_NEAR (raw ("gainIn"), 0.1f, 1.0e-4f);
}

TEST_F (AccessKeys, DeleteAndBackspaceReturnToTheDefault)
{
    // Each value is first moved off its default, so a reset that did nothing would be noticed. The
    // defaults are 5.0, position 3, link on and 0 dB.
    automate ("midLevel", 7.0f);
    automate ("midFreq", 0.0f);
    automate ("gainLink", 0.0f);
    automate ("gainOut", 6.0f);
    press ("Mid level", kDelete);
    EXPECT_NEAR (raw ("midLevel"), 5.0f, 1.0e-4f);
    press ("Mid frequency", key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (raw ("midFreq"), 3.0f);
    press ("Output gain", kDelete);
    EXPECT_NEAR (raw ("gainOut"), 0.0f, 1.0e-4f);
    // The level is back at its default by now, so a second Delete must not open a gesture.
    press ("Mid level", kDelete, 0);
    press ("Gain link", kDelete);
    EXPECT_GT (raw ("gainLink"), 0.5f) << "the link is on by default";
}

TEST_F (AccessKeys, SpaceAndEnterOperateSwitchesAndButtons)
{
    press ("EQ bypass", kSpace);
    EXPECT_GT (raw ("netBypass"), 0.5f);
    press ("EQ bypass", key (juce::KeyPress::returnKey));
    EXPECT_LT (raw ("netBypass"), 0.5f);

    // releasing LINK pins the output where the link held it, then turns the link off: two gestures
    processor.effectiveGainOut.store (-3.0);
    // One pair belongs to gainOut, which takes the -3 dB the link was holding, and the other to
    // gainLink.
    press ("Gain link", kSpace, 2);
    EXPECT_LT (raw ("gainLink"), 0.5f);
    EXPECT_NEAR (raw ("gainOut"), -3.0f, 1.0e-4f);

    // FACTORY still waits for its confirmation
    editor->bar().onToggleCalibration();
    // 500 is away from the factory value of 1200, so both outcomes can be told apart: still 500
    // after the first press, 1200 after the second.
    automate ("rv1", 500.0f);
    press ("Factory calibration", kSpace, 0);
    EXPECT_NEAR (raw ("rv1"), 500.0f, 1.0e-3f) << "one press only arms it";
    EXPECT_TRUE (editor->calibView().isFactoryArmed());
    // The reset makes a gesture for each of its parameters, not just for rv1, which this test
    // moved. The 10 has to follow if a calibration parameter is added or removed.
    press ("Factory calibration", kSpace, 10); // the reset: one gesture per calibration parameter
    EXPECT_NEAR (raw ("rv1"), 1200.0f, 1.0e-3f);

    // the system bar's switches: the calibration icon brings the front face back
    press ("Calibration panel", kSpace, 0);
    EXPECT_FALSE (editor->isCalibrationShown());
}

TEST_F (AccessKeys, KeysShowTheFocusRingAndTheMouseHidesIt)
{
    // Held by reference, so the later checks see the current flag and not a copy from before the
    // key press.
    auto& use = editor->accessibility().keyboardUse();
    EXPECT_FALSE (use.active) << "a freshly opened editor draws no ring";
    reach ("Mid level").keyPressed (kUp);
    EXPECT_TRUE (use.active);

    auto& view = editor->frontView();
    // The click lands on the front view, not on the knob that took the key, and must still clear
    // the flag.
    const auto e =
        mouseEventAt (view, 10.0f, 10.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    static_cast<juce::MouseListener&> (editor->accessibility()).mouseDown (e); // as the content passes it on
    EXPECT_FALSE (use.active);
}
