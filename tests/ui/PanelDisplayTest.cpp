/*
 * Checks what the panel shows for a given state: strip frames, readout text, info rows, repaint
 * areas and geometry. The fixture tests set a parameter or the lamp and then ask the front or
 * calibration view for the result, while one test builds its own view from a temporary layout.
 * Frames are found by letting the layout split an element into sprites and asking the view for the
 * frame of each. Repaint tests read the list of invalidated areas, which has to be cleared after
 * the settling calls so that it holds only what the tested step caused.
 */
#include "PanelTestSupport.h"

#include "model/circuit/CircuitDescription.h"
#include "model/magnetics/IronFeed.h"
#include "ui/panel/PanelReadouts.h"

using tarveltest::PanelFixture;

namespace
{
using PanelDisplay = PanelFixture;

// Frames come back in the layout's sprite order, so a switch with a lamp gives the lamp first and
// the lever second.
std::vector<int> framesOf (const tarvelui::PanelView& view, const tarvelui::ImageBank& bank,
                           const tarvelui::Element& e)
{
    std::vector<int> frames;
    for (const auto& sprite : bank.layout.spritesFor (e))
        frames.push_back (view.frameFor (e, sprite));
    return frames;
}

// The list must not be empty, since a missing id records a failure and then returns the first
// element to let the test go on. The result refers into the list and lives no longer than it does.
const tarvelui::Element& elementOf (const std::vector<tarvelui::Element>& list, const char* id)
{
    for (const auto& e : list)
        if (e.id == id)
            return e;
    ADD_FAILURE() << "no element " << id;
    return list.front();
}

TEST_F (PanelDisplay, FramesFollowTheBoundParameters)
{
    struct Case
    {
        const char* parameter;
        float value;
        tarvelui::View face;
        const char* element;
        std::vector<int> frames;
    };
    // Continuous knobs spread the normalised value over frames 0 to 127 and round: lowBoost 4.2 of
    // 10 gives 53.3, hence 53. The low_boost_f selector uses its position as the frame. A trio has
    // two frames for each transistor, the odd one meaning selected, so position 2 gives 0, 2, 5.
    const Case cases[] = {
        { "netBypass", 1.0f, tarvelui::View::front, "eq_in", { 1 } },
        { "netBypass", 0.0f, tarvelui::View::front, "eq_in", { 0 } },
        { "gainLink", 1.0f, tarvelui::View::front, "link", { 1, 0 } }, // lamp lit, lever up
        { "gainLink", 0.0f, tarvelui::View::front, "link", { 0, 1 } },
        { "xfOn", 1.0f, tarvelui::View::calib, "xfmr", { 1, 0 } },
        { "ferOn", 0.0f, tarvelui::View::calib, "iron_on", { 0, 1 } },
        { "q1Type", 2.0f, tarvelui::View::calib, "q1", { 0, 2, 5 } },
        { "q2Type", 0.0f, tarvelui::View::calib, "q2", { 1, 2, 4 } },
        { "lowFreq", 4.0f, tarvelui::View::front, "low_boost_f", { 4 } },
        { "refLevel", 4.0f, tarvelui::View::calib, "ref", { 73 } }, // 4 of 7 positions over 127 frames
        { "rv1", 1200.0f, tarvelui::View::calib, "rv1", { 67 } },   // 1100 of 2100 Ω
        { "lowBoost", 4.2f, tarvelui::View::front, "low_boost", { 53 } },
        { "lowBoost", 10.0f, tarvelui::View::front, "low_boost", { 127 } },
    };
    // The cases share one processor, so values set by earlier rows remain in force.
    for (const auto& c : cases)
    {
        set (c.parameter, c.value);
        // The view and the element list must belong to the same face.
        const auto& view = c.face == tarvelui::View::front ? *front : *calib;
        const auto& list = c.face == tarvelui::View::front ? bank->layout.front : bank->layout.calib;
        EXPECT_EQ (framesOf (view, *bank, elementOf (list, c.element)), c.frames)
            << c.element << " at " << c.value;
    }

    const auto& lamp = elementOf (bank->layout.front, "lamp");
    EXPECT_EQ (framesOf (*front, *bank, lamp), std::vector<int>{ 1 });
    // The frame follows the first argument, the lamp index: at index 0 it is 0 even though the
    // level is 0.5.
    front->setLamp (0, 0.5f);
    EXPECT_EQ (framesOf (*front, *bank, lamp), std::vector<int>{ 0 });
}

// Uses its own layout so that no element is tied to a parameter and the frames can only come from
// the element's fields.
TEST (PanelDefaults, ElementsWithoutParameterShowTheirLayoutDefaults)
{
    // This only picks an unused name; the directory is created by the next step.
    const auto folder = juce::File::createTempFile ("panel-layout");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("disposition-pro-figee.json").replaceWithText (R"({
        "version": 12, "width": 1112, "height": 294, "calib": [],
        "front": [
            { "id": "t_sel", "type": "knob", "style": "trimmer", "x": 100, "y": 100, "size": 28, "marks": "a,b,c,d,e", "sel": 2 },
            { "id": "t_val", "type": "knob", "style": "trimmer", "x": 100, "y": 100, "size": 28, "value": 0.25 },
            { "id": "t_none", "type": "knob", "style": "trimmer", "x": 100, "y": 100, "size": 28 },
            { "id": "c_sel", "type": "knob", "style": "chicken", "x": 100, "y": 100, "size": 54, "sel": 4 },
            { "id": "c_none", "type": "knob", "style": "chicken", "x": 100, "y": 100, "size": 54, "value": 0.9 },
            { "id": "b_val", "type": "knob", "style": "bakelite", "x": 100, "y": 100, "size": 76, "value": 0.3 },
            { "id": "b_none", "type": "knob", "style": "bakelite", "x": 100, "y": 100, "size": 76 },
            { "id": "s_tog", "type": "toggle", "x": 100, "y": 100, "size": 30, "lamp": true },
            { "id": "s_off", "type": "xfmr", "x": 100, "y": 100, "on": false },
            { "id": "s_on", "type": "xfmr", "x": 100, "y": 100 },
            { "id": "q_sel", "type": "trio", "x": 100, "y": 100, "sel": 0 },
            { "id": "q_none", "type": "trio", "x": 100, "y": 100 },
            { "id": "l_lev", "type": "lever", "x": 100, "y": 100, "size": 76 }
        ] })");

    TarvelProcessor processor;
    tarvelui::ImageBank bank (folder);
    tarvelui::PanelView view (processor, bank, tarvelui::View::front);
    EXPECT_TRUE (view.getControls().empty()) << "no element here has a binding";

    // With five marks, sel 2 is 2 ÷ 4 of the travel, 63.5, rounded to 64. A trimmer or bakelite
    // knob without a value rests in the middle, also 64. A chicken knob ignores value and starts
    // at 0, switches are on unless told otherwise, and a trio without sel selects its middle
    // transistor.
    const std::pair<const char*, std::vector<int>> expected[] = {
        { "t_sel", { 64 } },   { "t_val", { 32 } },  { "t_none", { 64 } },     { "c_sel", { 4 } },
        { "c_none", { 0 } },   { "b_val", { 38 } },  { "b_none", { 64 } },     { "s_tog", { 1, 0 } },
        { "s_off", { 0, 1 } }, { "s_on", { 1, 0 } }, { "q_sel", { 1, 2, 4 } }, { "q_none", { 0, 3, 4 } },
        { "l_lev", { 0 } },
    };
    for (const auto& [id, frames] : expected)
        EXPECT_EQ (framesOf (view, bank, elementOf (bank.layout.front, id)), frames) << id;
    // Reached even when a frame is wrong, because the checks since the folder was created do not
    // leave the test.
    folder.deleteRecursively();
}

TEST_F (PanelDisplay, TrimmerReadouts)
{
    // Element and parameter ids are separate because they can differ, as with feedback and fbDose.
    // The value is read back from the parameter, so the text is made from what the parameter holds
    // after its own conversion.
    const auto text = [this] (const char* element, const char* parameter, float value)
    {
        set (parameter, value);
        auto& p = param (parameter);
        return tarvelui::trimmerText (element, p.convertFrom0to1 (p.getValue()));
    };
    const juce::String ohm (juce::CharPointer_UTF8 ("\xce\xa9"));
    EXPECT_EQ (text ("rv1", "rv1", 1200.0f), "1.20 k" + ohm);
    EXPECT_EQ (text ("rv1", "rv1", 999.0f), "999 " + ohm);
    EXPECT_EQ (text ("rv2", "rv2", 124.0f), "124 " + ohm);
    EXPECT_EQ (text ("feedback", "fbDose", 4.2f), "42 %");
    EXPECT_EQ (text ("bias", "character", 3.0f), "30 %");
    EXPECT_EQ (text ("ref", "refLevel", 4.0f), "+18 dBu");
    EXPECT_EQ (text ("ref", "refLevel", 7.0f), "+24 dBu");

    const auto& circuit = tarvel::defaultCircuit();
    // The expected current comes from the circuit model instead of a fixed number, so it follows
    // changes to the default circuit. The two bounds below catch a result that is near zero or in
    // the wrong unit, which the text comparison alone would accept.
    const double milliamps = tarvel::ferCurrent (tarvel::ferPotFromDose (5.0, circuit), circuit) * 1000.0;
    EXPECT_GT (milliamps, 0.1);
    EXPECT_LT (milliamps, 100.0);
    EXPECT_EQ (text ("iron", "ferDose", 5.0f), juce::String (milliamps, 2) + " mA");
    EXPECT_EQ (tarvelui::trimmerText ("gain_in", 3.0), "");
}

TEST (PanelInfo, HeadroomColoursAndDashes)
{
    tarvelui::TestPointReadings r;
    r.clipDbu = 20.0;
    r.rf = 4774.0;
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    struct Case
    {
        double peak;
        bool economy;
        juce::String value;
        juce::uint32 colour;
    };
    // Headroom is clipDbu minus the peak: 20 − 17.5 = 2.5 dB. The rows show green at 3 dB, amber
    // from 2.5 down to 0, and red once it is negative. A peak of −60 or less counts as no signal
    // and shows a dash, as economy does at any level in the table.
    const Case cases[] = {
        { -200.0, false, dash, 0xffa49d8e },      { -60.0, false, dash, 0xffa49d8e },
        { -59.9, false, "+79.9 dB", 0xff3ccf5c }, { 17.0, false, "+3.0 dB", 0xff3ccf5c },
        { 17.5, false, "+2.5 dB", 0xffe89a3c },   { 20.0, false, "+0.0 dB", 0xffe89a3c },
        { 21.2, false, "-1.2 dB", 0xffe0483c },   { 10.0, true, dash, 0xffa49d8e },
    };
    for (const auto& c : cases)
    {
        r.outPeakDbu = c.peak;
        r.economy = c.economy;
        const auto rows = tarvelui::infoRows (r);
        EXPECT_EQ (rows[0].value, c.value) << c.peak;
        EXPECT_EQ (rows[0].colour.getARGB(), c.colour) << c.peak;
    }
    // r still holds the last case, so these rows are read with economy on.
    const auto rows = tarvelui::infoRows (r);
    EXPECT_EQ (rows[0].caption, "HEADROOM");
    EXPECT_EQ (rows[1].value, "+20.0 dBu");
    EXPECT_EQ (rows[2].caption, "Rf  AUTO");
    EXPECT_EQ (rows[2].value, "4.77 k" + juce::String (juce::CharPointer_UTF8 ("\xce\xa9")));
    EXPECT_EQ (rows[3].value, "12.5 V");
}

TEST_F (PanelDisplay, TimerRepaintsControlBoundsUnlessEconomyChanged)
{
    // The first polls take up the starting state; without them the next poll could report it as a
    // change.
    front->poll();
    calib->poll();
    front->invalidated.clear();
    calib->invalidated.clear();

    front->poll();
    EXPECT_TRUE (front->invalidated.empty()) << "nothing changed, nothing repainted";

    set ("highLevel", 7.0f);
    front->poll();
    // One changed parameter repaints every control's bounds, in the order of the controls, and not
    // just the knob that moved.
    std::vector<juce::Rectangle<int>> bounds;
    for (const auto& c : front->getControls())
        bounds.push_back (c.bounds);
    EXPECT_EQ (front->invalidated, bounds);
    // No single area may be so wide that it amounts to repainting the face.
    for (const auto& area : front->invalidated)
        EXPECT_LT (area.getWidth(), 300);

    set ("economy", 1.0f);
    calib->poll();
    ASSERT_EQ (calib->invalidated.size(), 1u);
    EXPECT_EQ (calib->invalidated[0], calib->getLocalBounds()) << "the economy veil repaints the whole face";
    EXPECT_TRUE (calib->signature().startsWith ("1|"));
}

TEST_F (PanelDisplay, LampRepaintsOnlyItselfAndOnlyForVisibleChanges)
{
    front->invalidated.clear();
    // A step of 0.002 is too small to see and must not cause a repaint.
    front->setLamp (1, 0.002f);
    EXPECT_TRUE (front->invalidated.empty());
    front->setLamp (1, 0.5f);
    ASSERT_EQ (front->invalidated.size(), 1u);
    EXPECT_EQ (front->invalidated[0], front->boundsOf (elementOf (bank->layout.front, "lamp")));
    // The level is clamped to 1, which still differs from 0.5 and makes the second repaint. The
    // next call keeps the level and changes only the index, making the third.
    front->setLamp (1, 7.0f);
    EXPECT_EQ (front->getLampLevel(), 1.0f);
    front->setLamp (0, 1.0f);
    EXPECT_EQ (front->invalidated.size(), 3u);
}

TEST_F (PanelDisplay, GeometryOfBoundsReadoutsAndRects)
{
    // low_boost: the 76 px knob drawn 76 × 100 ÷ 70 ≈ 108.6 px wide at (270, 118), plus 3 px
    EXPECT_EQ (front->boundsOf (elementOf (bank->layout.front, "low_boost")),
               juce::Rectangle<int> (212, 60, 116, 116));
    EXPECT_EQ (calib->boundsOf (elementOf (bank->layout.calib, "factory")),
               juce::Rectangle<int> (943, 241, 94, 32));
    // The readout of ref sits 16 px lower than that of rv1, so the offset depends on the element.
    EXPECT_EQ (calib->valueCentreBelow (elementOf (bank->layout.calib, "rv1")), 28.0f);
    EXPECT_EQ (calib->valueCentreBelow (elementOf (bank->layout.calib, "ref")), 44.0f);
    EXPECT_EQ (calib->rectOf ("tp"), juce::Rectangle<int> (594, 47, 327, 240));
    // An unknown id gives an empty rectangle instead of a failure.
    EXPECT_TRUE (calib->rectOf ("nothing").isEmpty());

    // a trimmer's bounds take in its readout
    const auto* rv1 = calib->findControl ("rv1");
    EXPECT_TRUE (rv1->bounds.contains (juce::Rectangle<int> (343, 178, 90, 18)));
}

} // namespace
