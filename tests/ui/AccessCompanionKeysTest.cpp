/*
 * Sends key presses straight to the controls of the curve view, the system bar and the info sheet,
 * then checks what changed in the parameters, the state properties or the views. Controls are
 * reached by their accessible names, and their readouts are taken from the accessibility
 * interface, as a screen reader would take them. The gesture counts tell edits the host must hear
 * about from changes to the view alone. Steps within a test build on each other, so their order
 * matters.
 */
#include "AccessTestSupport.h"

#include "ui/companions/CurveDrawer.h"
#include "ui/companions/InfoOverlay.h"

using namespace tarveltest;

namespace
{
juce::KeyPress key (int code)
{
    return juce::KeyPress (code, {}, 0);
}
} // namespace

struct AccessCompanionKeys : AccessFixture
{
    tarvelui::ControlAccessor& shownCurve (const char* name)
    {
        // Toggles only when the view is hidden, since a second toggle would close it.
        if (!editor->isCurveVisible())
            editor->bar().onToggleCurve();
        return reach (name);
    }

    juce::String valueOf (const char* name)
    {
        // The handler owns the value interface, so it has to stay alive until the text has been
        // read.
        const auto handler = reach (name).createAccessibilityHandler();
        return handler->getValueInterface()->getCurrentValueAsString();
    }
};

TEST_F (AccessCompanionKeys, BandHandlesMoveLevelUpAndFrequencySideways)
{
    // Edit mode has to come first, as the band handles can be reached by keyboard only while it is
    // on.
    shownCurve ("Curve edit mode").keyPressed (key (juce::KeyPress::spaceKey));
    ASSERT_TRUE (editor->curveView().editOn());

    const struct
    {
        const char* name;
        const char* level;
        const char* frequency;
        // Values after one Up from the defaults: mid level goes from 5.0 to 5.1, while low
        // attenuation is already at no cut and stays at 0.
        float levelAfterUp; // a cutting band's handle goes up by cutting less
    } cases[] = {
        { "Low boost band", "lowBoost", "lowFreq", 0.1f },
        { "Low attenuation band", "lowAtten", "lowAttenFreq", 0.0f },
        { "Mid band", "midLevel", "midFreq", 5.1f },
        { "High band", "highLevel", "highFreq", 5.1f },
    };
    for (const auto& c : cases)
    {
        auto& handle = reach (c.name);
        const float frequency = raw (c.frequency);
        const int begins = gestures.begins;
        handle.keyPressed (key (juce::KeyPress::upKey));
        EXPECT_NEAR (raw (c.level), c.levelAfterUp, 1.0e-4f) << c.name;
        // Right and then Left must end where they began: the mid band goes from position 3 to 4
        // and back to 3.
        handle.keyPressed (key (juce::KeyPress::rightKey));
        EXPECT_EQ (raw (c.frequency), std::min (frequency + 1.0f, 5.0f)) << c.name;
        handle.keyPressed (key (juce::KeyPress::leftKey));
        EXPECT_EQ (raw (c.frequency), frequency) << c.name;
        handle.keyPressed (key (juce::KeyPress::deleteKey));
        // getDefaultValue is on the 0 to 1 scale, so it is converted before the comparison with
        // the real value.
        EXPECT_NEAR (raw (c.level), param (c.level).convertFrom0to1 (param (c.level).getDefaultValue()),
                     1.0e-4f)
            << c.name;
        EXPECT_EQ (gestures.begins, gestures.ends) << c.name;
        // Four keys were pressed, but one that changes nothing, such as Up on a band without any
        // cut, need not make a gesture.
        EXPECT_LE (gestures.begins - begins, 4) << c.name << ": one gesture per key at most";
    }

    // a cutting band: Down deepens the cut, and the readout says so
    reach ("Low attenuation band").keyPressed (key (juce::KeyPress::pageDownKey));
    // A page step is a tenth of the 0 to 10 range, so the cut goes from 0 to 1.0.
    EXPECT_NEAR (raw ("lowAtten"), 1.0f, 1.0e-4f);
    EXPECT_TRUE (valueOf ("Low attenuation band").startsWith ("-")) << valueOf ("Low attenuation band");
    EXPECT_TRUE (valueOf ("Low attenuation band").endsWith (" Hz")) << valueOf ("Low attenuation band");
}

TEST_F (AccessCompanionKeys, TopButtonsAndRangeFollowTheMousePaths)
{
    shownCurve ("Phase curve").keyPressed (key (juce::KeyPress::returnKey));
    EXPECT_TRUE (editor->curveView().phaseOn());
    reach ("Analyzer").keyPressed (key (juce::KeyPress::spaceKey));
    // The fallback is true, so a property that was never written would fail the check.
    EXPECT_FALSE ((bool) processor.apvts.state.getProperty ("analyzer", true));

    EXPECT_EQ (valueOf ("Curve range"), juce::String::fromUTF8 ("\xc2\xb1") + "12 dB");
    reach ("Curve range").keyPressed (key (juce::KeyPress::upKey));
    // Up steps from 12 to 18; Home below goes to the smallest range, 6. The fallback of 12 differs
    // from both, so only a written value passes.
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("curveRange", 12), 18);
    reach ("Curve range").keyPressed (key (juce::KeyPress::homeKey));
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("curveRange", 12), 6);
    EXPECT_EQ (gestures.begins, 0) << "view settings are not host gestures";
}

TEST_F (AccessCompanionKeys, SystemBarAndSheetOperateFromTheKeyboard)
{
    reach ("Channel mode").keyPressed (key (juce::KeyPress::upKey));
    EXPECT_EQ (processor.stereoMode(), 1);
    EXPECT_EQ (valueOf ("Channel mode"), "Mid");

    reach ("Economy mode").keyPressed (key (juce::KeyPress::spaceKey));
    EXPECT_GT (raw ("economy"), 0.5f);
    reach ("Economy mode").keyPressed (key (juce::KeyPress::deleteKey));
    EXPECT_LT (raw ("economy"), 0.5f);

    // Home gives a known starting point whatever program was active. Down then has to stay at 0
    // instead of wrapping to the last program.
    reach ("Program").keyPressed (key (juce::KeyPress::homeKey));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    reach ("Program").keyPressed (key (juce::KeyPress::downKey));
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "no program before the first";
    reach ("Program").keyPressed (key (juce::KeyPress::upKey));
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (valueOf ("Program"), processor.getProgramName (1));

    reach ("About Tarvel").keyPressed (key (juce::KeyPress::spaceKey));
    auto& sheet = editor->infoOverlay();
    // The controls used from here on belong to the sheet, so the test stops if it did not open.
    ASSERT_TRUE (sheet.isVisible());

    reach ("Display size").keyPressed (key (juce::KeyPress::upKey));
    EXPECT_EQ (editor->currentZoom(), 125);
    EXPECT_EQ (valueOf ("Display size"), "125 %");

    const bool tilt = sheet.analyzerTilt;
    reach ("Analyzer tilt").keyPressed (key (juce::KeyPress::spaceKey));
    EXPECT_NE (sheet.analyzerTilt, tilt);
    reach ("Analyzer side").keyPressed (key (juce::KeyPress::spaceKey));
    EXPECT_TRUE (sheet.analyzerSide);

    // the pickers step through "none" and the input channels, as their menus would choose
    const int right = processor.channelR();
    // Home chooses the first entry, "none", which is held as channel -1. The right channel was
    // read beforehand to show that this leaves it alone.
    reach ("Left input channel").keyPressed (key (juce::KeyPress::homeKey));
    EXPECT_EQ (processor.channelL(), -1);
    EXPECT_EQ (valueOf ("Left input channel"), "none");
    EXPECT_EQ (processor.channelR(), right);

    // Escape is sent to a control inside the sheet, not to the sheet itself, and must still close
    // it.
    reach ("Display size").keyPressed (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (sheet.isVisible()) << "Escape closes the sheet";
}
