/*
 * Describes the response curve's controls as sets of functions that read and operate the drawer
 * and the processor. The top buttons become switches, except that the three range buttons are
 * merged into one stepped control, and each band handle becomes a continuous one. Values are read
 * afresh at every call. The functions keep references to the view and the processor, so both must
 * outlive the group's controls.
 */
#include "ui/access/AccessControls.h"
#include "ui/access/FunctionOperable.h"

#include "processor/TarvelProcessor.h"
#include "ui/companions/CurveDrawer.h"

namespace tarvelui
{

namespace
{
using Kind = Operable::Kind;
using curve::TopButton;

constexpr float kHandleRadius = 11.0f; // the handles' hit radius
constexpr int kRanges[] = { 6, 12, 18 };

OperableFunctions topToggle (CurveDrawer& view, TopButton button, const char* name, std::function<bool()> on)
{
    OperableFunctions f;
    f.kind = Kind::toggle;
    f.name = name;
    f.on = on;
    f.value = [on] { return onOffText (on()); };
    f.press = [&view, button] { view.pressTopButton (button); };
    f.area = [&view, button] { return curve::topButtonBounds (button, view.getWidth()).toNearestInt(); };
    return f;
}

// Turns the stored range into an index into kRanges. The limits 9 and 15 lie midway between the
// choices, so a stored 10 counts as 12 and gives index 1. A missing property counts as 12 too.
int rangeIndex (TarvelProcessor& p)
{
    const int range = (int) p.apvts.state.getProperty ("curveRange", 12);
    return range <= 9 ? 0 : range <= 15 ? 1 : 2;
}

OperableFunctions handle (CurveDrawer& view, TarvelProcessor& p, int h, const char* name)
{
    const auto& band = CurveDrawer::kHandles[(size_t) h];
    // The parameter's level is divided by 10 to give the travel, so 7.5 becomes 0.75. For a
    // cutting band the position is then 0.25, and moveTo turns 0.25 back into 0.75.
    const auto level = [&p, id = band.levelId] { return p.apvts.getRawParameterValue (id)->load() / 10.0; };
    const auto step = [&p, id = band.frequencyId]
    { return (double) p.apvts.getRawParameterValue (id)->load(); };
    const bool cut = band.cut;

    OperableFunctions f;
    f.kind = Kind::continuous;
    f.name = name;
    f.help = [] { return juce::String ("Up and Down move the band's level, Left and Right its frequency"); };
    f.available = [&view] { return view.editOn(); };
    f.value = [&view, h] { return view.handleText (h); };
    // up is up on the screen: a cutting band's level grows downwards
    f.position = [level, cut] { return cut ? 1.0 - level() : level(); };
    f.moveTo = [&view, h, cut] (double height)
    {
        height = juce::jlimit (0.0, 1.0, height);
        view.setBandLevel (h, cut ? 1.0 - height : height);
    };
    f.reset = [&view, h] { view.resetBandLevel (h); };
    // Left and Right are taken for the frequency, one step at a time. Other keys return false,
    // which leaves Up and Down to the level.
    f.key = [&view, h] (const juce::KeyPress& key)
    {
        if (key.getKeyCode() != juce::KeyPress::leftKey && key.getKeyCode() != juce::KeyPress::rightKey)
            return false;
        view.stepBandFrequency (h, key.getKeyCode() == juce::KeyPress::rightKey ? 1 : -1);
        return true;
    };
    // One number stands for both parameters, so a change of either shows: level 0.5 at step 3
    // gives 30.5, at step 4 it gives 40.5.
    f.fingerprint = [level, step] { return level() + 10.0 * step(); };
    f.area = [&view, h]
    {
        // Outside edit mode the handle has no place. Otherwise the 22 by 22 square is rounded
        // outwards: a centre at x 100.5 covers 89 to 112.
        if (!view.editOn())
            return juce::Rectangle<int>();
        const auto centre = view.handlePos (h);
        return juce::Rectangle<float> (2.0f * kHandleRadius, 2.0f * kHandleRadius)
            .withCentre (centre)
            .getSmallestIntegerContainer();
    };
    return f;
}
} // namespace

void addCurveControls (AccessGroup& group, CurveDrawer& view, TarvelProcessor& processor)
{
    auto& p = processor;
    const auto add = [&group] (OperableFunctions f)
    { group.add (std::make_unique<FunctionOperable> (std::move (f))); };

    add (topToggle (view, TopButton::edit, "Curve edit mode", [&view] { return view.editOn(); }));
    add (topToggle (view, TopButton::phase, "Phase curve", [&view] { return view.phaseOn(); }));
    // The analyzer switch follows a property of the processor's state, and a missing property
    // counts as on.
    add (topToggle (view, TopButton::analyzer, "Analyzer",
                    [&p] { return (bool) p.apvts.state.getProperty ("analyzer", true); }));

    OperableFunctions range;
    range.kind = Kind::stepped;
    range.name = "Curve range";
    range.value = [&p]
    { return juce::String::fromUTF8 ("\xc2\xb1") + juce::String (kRanges[rangeIndex (p)]) + " dB"; };
    range.positions = [] { return 3; };
    range.position = [&p] { return (double) rangeIndex (p); };
    range.moveTo = [&view, &p] (double wanted)
    {
        // The index is added to range6, so the range buttons must follow one another in TopButton
        // in the order of kRanges. A request for 5 is limited to 2, and the range already chosen
        // is not pressed again.
        const int index = juce::jlimit (0, 2, juce::roundToInt (wanted));
        if (index != rangeIndex (p))
            view.pressTopButton ((TopButton) ((int) TopButton::range6 + index));
    };
    range.area = [&view]
    {
        return curve::topButtonBounds (TopButton::range6, view.getWidth())
            .getUnion (curve::topButtonBounds (TopButton::range18, view.getWidth()))
            .toNearestInt();
    };
    add (range);

    // The same h picks the name here and the band in CurveDrawer::kHandles, so both must keep the
    // same order.
    const char* const names[] = { "Low boost band", "Low attenuation band", "Mid band", "High band" };
    for (int h = 0; h < 4; ++h)
        add (handle (view, p, h, names[h]));
}

} // namespace tarvelui
