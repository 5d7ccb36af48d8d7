/*
 * Walks the editor's accessibility tree as a screen reader would and checks which controls are
 * reachable, their roles and value texts, and how setting and announcing values works. The tests
 * change state through the processor, the system bar, the sheet or a control's own handler, then
 * collect the tree again, because a collected node holds copies of the name and value from the
 * moment of the walk. The tables at the top serve in both directions: a control that must be
 * present on one face or sheet must be absent when that face or sheet is not shown.
 */
#include "AccessTestSupport.h"

#include "ui/companions/SystemBar.h"

using namespace tarveltest;
using Role = juce::AccessibilityRole;

namespace
{
// One row of a table. The name is the lookup key into a collected tree, so it has to equal the
// control's accessible title exactly.
struct Expected
{
    const char* name;
    const char* parameterId; // null: not a parameter
    Role role;
};

// every bound control of the front face, in reading order
const Expected kFront[] = {
    { "Input gain", "gainIn", Role::slider },
    { "Output gain", "gainOut", Role::slider },
    { "Gain link", "gainLink", Role::toggleButton },
    { "Low boost", "lowBoost", Role::slider },
    { "Low boost frequency", "lowFreq", Role::slider },
    { "Low attenuation", "lowAtten", Role::slider },
    { "Low attenuation frequency", "lowAttenFreq", Role::slider },
    { "Mid level", "midLevel", Role::slider },
    { "Mid frequency", "midFreq", Role::slider },
    { "Mid width", "midWidth", Role::slider },
    { "High level", "highLevel", Role::slider },
    { "High frequency", "highFreq", Role::slider },
    { "EQ bypass", "netBypass", Role::toggleButton },
};

// Controls that must be missing on the front face and present on the calibration face. The gain
// knobs are left out on purpose: both faces carry a control named "Input gain", so finding that
// name would not tell which face is up.
const Expected kCalibOnly[] = {
    { "Input transformer", "xfOn", Role::toggleButton },
    { "Reference level", "refLevel", Role::slider },
    { "Q1 grade", "q1Type", Role::slider },
    { "RV1", "rv1", Role::slider },
    { "Feedback", "fbDose", Role::slider },
    { "Q2 grade", "q2Type", Role::slider },
    { "RV2", "rv2", Role::slider },
    { "Bias", "character", Role::slider },
    { "Calibrate RV2", nullptr, Role::button },
    { "Factory calibration", nullptr, Role::button },
    { "Iron", "ferOn", Role::toggleButton },
    { "Iron dose", "ferDose", Role::slider },
};

// Titles that must all be in the tree while the sheet is shown and all be gone otherwise. "Close"
// is also the button the sheet test presses.
const char* const kOverlayNames[] = { "Maker's web site",
                                      "Display size",
                                      "Analyzer mid",
                                      "Analyzer side",
                                      "Analyzer side above mid",
                                      "Analyzer tilt",
                                      "Left input channel",
                                      "Right input channel",
                                      "Close" };

// Feeds the failure message, so that a missing control is reported beside the titles that were
// found, in reading order.
std::vector<juce::String> namesOf (const std::vector<AccessNode>& nodes)
{
    std::vector<juce::String> names;
    for (const auto& n : nodes)
        names.push_back (n.name);
    return names;
}

// Needed besides node(), which stops at the first match and so would hide a control that is
// reachable twice.
int countOf (const std::vector<AccessNode>& nodes, const juce::String& name)
{
    return (int) std::count_if (nodes.begin(), nodes.end(),
                                [&] (const AccessNode& n) { return n.name == name; });
}
} // namespace

struct AccessTree : AccessFixture
{
};

TEST_F (AccessTree, FrontFaceControlsAreNamedWithTheirParameterText)
{
    // values away from the defaults, so that a wrong binding shows
    automate ("midLevel", 7.5f);
    // Values are in the parameter's own units, so a stepped frequency takes its step index: 1 must
    // read "55 Hz" and 5 must read "13.6 kHz" below.
    automate ("lowFreq", 1.0f);
    automate ("highFreq", 5.0f);
    automate ("netBypass", 1.0f);
    automate ("gainIn", 3.0f);
    automate ("lowAtten", 2.25f);

    // Collected once after all the changes. The later change of the effective output gain does not
    // reach these copies, which is why that check walks the tree again.
    const auto nodes = tree();
    for (const auto& e : kFront)
    {
        const auto* n = node (nodes, e.name);
        // Fatal, because the pointer is dereferenced in the checks that follow.
        ASSERT_NE (n, nullptr)
            << e.name << " missing from "
            << juce::StringArray (namesOf (nodes).data(), (int) nodes.size()).joinIntoString (", ");
        EXPECT_EQ (n->role, e.role) << e.name;
        if (juce::String (e.parameterId) != "gainOut") // drawn from the linked output, checked below
        {
            EXPECT_EQ (n->value, param (e.parameterId).getCurrentValueAsText()) << e.name;
        }
    }
    EXPECT_EQ (node (nodes, "Mid level")->value, "7.5");
    EXPECT_EQ (node (nodes, "Low boost frequency")->value, "55 Hz");
    EXPECT_EQ (node (nodes, "High frequency")->value, "13.6 kHz");
    EXPECT_EQ (node (nodes, "EQ bypass")->value, "On");
    EXPECT_EQ (node (nodes, "Input gain")->value, "+3.0 dB");
    // the linked output reads the gain actually applied, as its knob shows it
    processor.effectiveGainOut.store (-4.0);
    // The tree here is a temporary that lives to the end of the full expression, just long enough
    // to read the value; keeping the node pointer for a later line would leave it dangling.
    EXPECT_EQ (node (tree(), "Output gain")->value, "-4.0 dB");

    // the system bar comes first, and no control of the hidden face or sheet is there
    EXPECT_EQ (nodes.front().name, "About Tarvel");
    EXPECT_EQ (node (nodes, "Program")->role, Role::comboBox);
    EXPECT_EQ (node (nodes, "Economy mode")->role, Role::toggleButton);
    EXPECT_EQ (node (nodes, "Economy mode")->value, "Off");
    for (const auto& e : kCalibOnly)
        EXPECT_EQ (node (nodes, e.name), nullptr) << e.name;
    for (const auto* name : kOverlayNames)
        EXPECT_EQ (node (nodes, name), nullptr) << name;
}

TEST_F (AccessTree, CalibrationControlsAppearOnlyWithTheirFace)
{
    // Calls the bar's handler directly, without a simulated click. The tree is read straight
    // after, with no message loop run in between.
    editor->bar().onToggleCalibration();
    auto nodes = tree();
    for (const auto& e : kCalibOnly)
    {
        const auto* n = node (nodes, e.name);
        ASSERT_NE (n, nullptr) << e.name;
        EXPECT_EQ (n->role, e.role) << e.name;
        // The two calibration buttons have no parameter, so just their presence and role are
        // checked.
        if (e.parameterId != nullptr)
        {
            EXPECT_EQ (n->value, param (e.parameterId).getCurrentValueAsText()) << e.name;
        }
    }
    // The unit sign is not ASCII, so the expected text is built from explicit UTF-8 bytes;
    // juce::String expects plain ASCII from an ordinary char literal.
    EXPECT_EQ (node (nodes, "RV1")->value, juce::String (juce::CharPointer_UTF8 ("1200 \xce\xa9")));
    EXPECT_EQ (node (nodes, "Low boost"), nullptr) << "the front face is under the calibration face";
    EXPECT_EQ (countOf (nodes, "Input gain"), 1) << "only the calibration face's own gain knobs";
    EXPECT_EQ (node (nodes, "Calibration panel")->value, "On");

    // back to the front face: the calibration face is fading out but already gone from the tree
    editor->bar().onToggleCalibration();
    nodes = tree();
    EXPECT_EQ (node (nodes, "RV1"), nullptr);
    EXPECT_NE (node (nodes, "Low boost"), nullptr);
    // A count of two would mean that the knobs of both faces are being walked at once.
    EXPECT_EQ (countOf (nodes, "Input gain"), 1);
}

TEST_F (AccessTree, HiddenSheetIsAbsentAndShownSheetCoversThePanel)
{
    auto& sheet = editor->infoOverlay();
    sheet.show();
    auto nodes = tree();
    for (const auto* name : kOverlayNames)
        EXPECT_NE (node (nodes, name), nullptr) << name;
    EXPECT_EQ (node (nodes, "Display size")->value, "100 %");
    EXPECT_EQ (node (nodes, "Left input channel")->role, Role::comboBox);
    EXPECT_EQ (node (nodes, "Maker's web site")->role, Role::hyperlink);
    EXPECT_EQ (node (nodes, "Mid level"), nullptr) << "the panel is under the sheet";
    EXPECT_NE (node (nodes, "Program"), nullptr) << "the system bar stays reachable";
    EXPECT_EQ (countOf (nodes, "Close"), 1) << "the sheet's own buttons are not announced twice";

    // Looks the button up in the current tree, so the key goes to a control that is reachable at
    // that moment. The space key alone must dismiss the sheet.
    reach ("Close").keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_FALSE (sheet.isVisible());
    nodes = tree();
    for (const auto* name : kOverlayNames)
        EXPECT_EQ (node (nodes, name), nullptr) << name;
    EXPECT_NE (node (nodes, "Mid level"), nullptr);
}

TEST_F (AccessTree, ValueInterfaceSetsTheParameterInOneGesture)
{
    // A knob is set by its travel and a selector by its index: 0.7 of the travel must give 7.0 on
    // midLevel and 0.75 must give 12 on gainIn, while index 5 stays 5 on midFreq.
    const struct
    {
        const char* name;
        const char* id;
        double position; // 0…1 for a knob, the index for a selector
        float expected;
    } cases[] = {
        { "Mid level", "midLevel", 0.7, 7.0f },
        { "Mid frequency", "midFreq", 5.0, 5.0f },
        { "Input gain", "gainIn", 0.75, 12.0f },
    };
    for (const auto& c : cases)
    {
        auto& accessor = reach (c.name);
        // The handler owns the value interface taken from it, so it has to stay alive for as long
        // as that pointer is used.
        const auto handler = accessor.createAccessibilityHandler();
        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr);
        ASSERT_FALSE (value->isReadOnly());
        // The counters run on across the cases, so differences are compared. They listen to every
        // parameter, so a stray gesture on another one would fail the check too.
        const int begins = gestures.begins, ends = gestures.ends;
        value->setValue (c.position);
        EXPECT_NEAR (raw (c.id), c.expected, 1.0e-4f) << c.name;
        EXPECT_EQ (gestures.begins - begins, 1) << c.name;
        EXPECT_EQ (gestures.ends - ends, 1) << c.name;
        // The interface must read back in the units it was given, travel or index, rather than in
        // parameter units.
        EXPECT_NEAR (value->getCurrentValue(), c.position, 1.0e-6) << c.name;
    }

    // a switch answers to the toggle action, the way a click flips it
    auto handler = reach ("EQ bypass").createAccessibilityHandler();
    // One handler is asked before and after the toggle, so the checked state has to follow the
    // parameter rather than be fixed when the handler is made.
    EXPECT_FALSE (handler->getCurrentState().isChecked());
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_GT (raw ("netBypass"), 0.5f);
    EXPECT_TRUE (handler->getCurrentState().isChecked());
}

TEST_F (AccessTree, HostAndProgramChangesAreAnnouncedFromThePoll)
{
    auto& midLevel = reach ("Mid level");
    auto& program = reach ("Program");
    // Run once so that anything pending from construction is announced before the baseline count
    // is taken.
    editor->frontView().poll();
    editor->bar().tick();
    const int before = midLevel.announcedChanges();

    automate ("midLevel", 8.0f);
    // The value text is already new before the poll; only the announcement waits for it.
    EXPECT_EQ (node (tree(), "Mid level")->value, "8.0");
    editor->frontView().poll();
    EXPECT_EQ (midLevel.announcedChanges(), before + 1);
    editor->frontView().poll();
    EXPECT_EQ (midLevel.announcedChanges(), before + 1) << "nothing changed since";

    // The program is announced by the bar's tick, not by the front view's poll, so it has its own
    // baseline and its own trigger.
    const int programChanges = program.announcedChanges();
    processor.setCurrentProgram (3);
    editor->bar().tick();
    EXPECT_EQ (node (tree(), "Program")->value, processor.getProgramName (3));
    EXPECT_EQ (program.announcedChanges(), programChanges + 1);
}
