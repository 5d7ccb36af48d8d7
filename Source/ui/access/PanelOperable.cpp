/*
 * Lets one panel control be read and changed by element id, with the view doing the actual work.
 * Callers move by position: an index for stepped controls, 0 to 1 for continuous ones. Relative
 * moves and typed text are converted to such a position and end in moveTo, which drops moves that
 * change nothing; switches and buttons are clicked instead. Each method looks the control up first
 * and copes with its absence, since a layout may lack it.
 */
#include "ui/access/PanelOperable.h"

namespace tarvelui
{

// Both faces draw on this one list, and its order is the order in which controls are added. The
// size is repeated in the header's declaration and must change with the rows. The id "factory" is
// also compared literally by help, press and changeKey.
const std::array<PanelControlName, 25> kPanelControlNames{ {
    { "gain_in", "Input gain", "" },
    { "gain_out", "Output gain", "" },
    { "link", "Gain link", "While on, the output gain moves against the input gain" },
    { "low_boost", "Low boost", "" },
    { "low_boost_f", "Low boost frequency", "" },
    { "low_atten", "Low attenuation", "" },
    { "low_atten_f", "Low attenuation frequency", "" },
    { "mid_level", "Mid level", "" },
    { "mid_f", "Mid frequency", "" },
    { "mid_width", "Mid width", "" },
    { "high_level", "High level", "" },
    { "high_f", "High frequency", "" },
    { "eq_in", "EQ bypass", "On: the equaliser network is out of the signal path" },
    { "xfmr", "Input transformer", "" },
    { "ref", "Reference level", "" },
    { "q1", "Q1 grade", "" },
    { "rv1", "RV1", "Q1 bias trimmer" },
    { "feedback", "Feedback", "" },
    { "q2", "Q2 grade", "" },
    { "rv2", "RV2", "Q2 bias trimmer" },
    { "bias", "Bias", "" },
    { "calibrate", "Calibrate RV2", "Sets RV2 from the model" },
    { "factory", "Factory calibration", "Press twice within 5 seconds to restore the factory calibration" },
    { "iron_on", "Iron", "" },
    { "iron", "Iron dose", "" },
} };

namespace
{
Operable::Kind kindOf (const PanelView::Control* c)
{
    if (c == nullptr)
        return Operable::Kind::button;
    switch (c->kind)
    {
        case PanelView::continuous:
            return Operable::Kind::continuous;
        case PanelView::stepped:
        case PanelView::selector:
            return Operable::Kind::stepped;
        case PanelView::onOff:
            return Operable::Kind::toggle;
        default:
            return Operable::Kind::button;
    }
}
} // namespace

PanelOperable::PanelOperable (PanelView& v, const char* elementId, const char* name, const char* help)
    : view (v)
    , id (elementId)
    , label (name)
    , helpText (help)
{
    // The kind is taken once, so the methods that branch on it do not follow a reload that gives
    // the same id another kind. The lookup needs the id, which is set by then.
    fixedKind = kindOf (control());
}

// The pointer is valid only for the build it was found in, so callers fetch it anew instead of
// keeping it. A failed search is remembered as well: null is returned until the view's build
// number changes.
PanelView::Control* PanelOperable::control() const
{
    if (foundInBuild != view.builds())
    {
        found = view.findControl (id);
        foundInBuild = view.builds();
    }
    return found;
}

Operable::Kind PanelOperable::kind() const
{
    return fixedKind;
}

juce::String PanelOperable::help() const
{
    // Read on request, so the wording follows the armed state without anything being stored here.
    if (id == "factory" && view.isFactoryArmed())
        return "Waiting for confirmation: press again to restore the factory calibration";
    return helpText;
}

juce::String PanelOperable::valueText() const
{
    const auto* c = control();
    if (c == nullptr || c->parameter == nullptr)
        return {};
    // what the knob shows: a linked output reads its effective gain
    return c->parameter->getText (view.normalised (*c), 0);
}

bool PanelOperable::isAvailable() const
{
    const auto* c = control();
    // A control without a parameter is operable only if it is a button, whose click needs none;
    // any other kind would have nothing to change.
    return c != nullptr && (c->parameter != nullptr || c->kind == PanelView::button);
}

bool PanelOperable::isOn() const
{
    const auto* c = control();
    return c != nullptr && c->parameter != nullptr && c->parameter->getValue() > 0.5f;
}

int PanelOperable::positions() const
{
    const auto* c = control();
    return c != nullptr && fixedKind == Kind::stepped ? c->steps : 0;
}

double PanelOperable::position() const
{
    const auto* c = control();
    if (c == nullptr)
        return 0.0;
    if (fixedKind == Kind::stepped)
        return view.stepOf (*c);
    return view.normalised (*c);
}

void PanelOperable::moveToNormalised (PanelView::Control& c, float value)
{
    // not during a drag: one complete gesture, through the input for a linked output
    view.setNormalised (c, value, false);
}

// For a selector with 5 steps, 7.2 rounds to 7 and is clamped to 4; that index is the parameter's
// plain value, which convertTo0to1 turns into the normalised one. Equal targets return early so
// that the host sees no empty gesture. Switches and buttons are left alone.
void PanelOperable::moveTo (double wanted)
{
    auto* c = control();
    if (c == nullptr || c->parameter == nullptr)
        return;
    if (fixedKind == Kind::stepped)
    {
        const int last = juce::jmax (c->steps - 1, 0);
        const int target = juce::jlimit (0, last, juce::roundToInt (wanted));
        if (target != view.stepOf (*c))
            moveToNormalised (*c, c->parameter->convertTo0to1 ((float) target));
        return;
    }
    if (fixedKind != Kind::continuous)
        return;
    const float target = juce::jlimit (0.0f, 1.0f, (float) wanted);
    // The tolerance absorbs float rounding, so asking for the present position starts no gesture.
    if (std::abs (target - view.normalised (*c)) > 1.0e-6f)
        moveToNormalised (*c, target);
}

void PanelOperable::moveBy (double fraction)
{
    auto* c = control();
    if (c == nullptr || c->parameter == nullptr || fixedKind != Kind::continuous)
        return;

    const auto& range = c->parameter->getNormalisableRange();
    const float now = view.normalised (*c);
    // On a linear 0 to 10 range with interval 0.5, a value of 4.0 moved by 0.01 gives 4.1, which
    // snaps back to 4.0. The branch below then takes 4.5 instead, a target of 0.45. At the end of
    // the range the clamp leaves the value where it is, and moveTo does nothing. A range without
    // an interval skips this.
    float target = juce::jlimit (0.0f, 1.0f, now + (float) fraction);
    // a fine step smaller than the parameter's own step still moves it by one of those
    if (range.interval > 0.0f && range.snapToLegalValue (range.convertFrom0to1 (target)) ==
                                     range.snapToLegalValue (range.convertFrom0to1 (now)))
    {
        const float value = range.convertFrom0to1 (now) + (fraction > 0.0 ? range.interval : -range.interval);
        target = range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
    }
    moveTo (target);
}

void PanelOperable::setFromText (const juce::String& text)
{
    const auto* c = control();
    if (c == nullptr || c->parameter == nullptr)
        return;
    const float normalised = c->parameter->getValueForText (text);
    // The parameter returns 0 to 1, but moveTo expects an index for a selector: on a range of 0 to
    // 3, the third entry comes back as about 0.667 and converts to 2.
    if (fixedKind == Kind::stepped)
        moveTo (c->parameter->convertFrom0to1 (normalised));
    else
        moveTo (normalised);
}

void PanelOperable::press()
{
    auto* c = control();
    if (c == nullptr || (fixedKind != Kind::toggle && fixedKind != Kind::button))
        return;
    view.clickControl (*c, 0);
    if (fixedKind != Kind::button)
        return;
    view.releaseButtons(); // a key press has no release of its own
    // Asked after the click, so the announcement is made only if the click has left the button
    // waiting for its second press.
    if (id == "factory" && view.isFactoryArmed())
        juce::AccessibilityHandler::postAnnouncement (
            "Press again within 5 seconds to restore the factory calibration",
            juce::AccessibilityHandler::AnnouncementPriority::high);
}

void PanelOperable::reset()
{
    auto* c = control();
    if (c == nullptr || c->parameter == nullptr)
        return;
    if (fixedKind == Kind::toggle)
    {
        // a switch goes back by being flipped, as a click would flip it
        if (isOn() != (c->parameter->getDefaultValue() > 0.5f))
            view.clickControl (*c, 0);
        return;
    }
    view.returnToDefault (*c);
}

// A missing control gives -1, which cannot be confused with a button's 0 or 1, so its coming and
// going is noticed. The factory button has no value to compare, so its armed state stands in: 0
// becomes 1 when it starts waiting.
double PanelOperable::changeKey() const
{
    const auto* c = control();
    if (c == nullptr)
        return -1.0;
    if (c->parameter == nullptr)
        return view.isFactoryArmed() && id == "factory" ? 1.0 : 0.0;
    return view.normalised (*c);
}

juce::Rectangle<int> PanelOperable::area() const
{
    const auto* c = control();
    return c != nullptr ? c->bounds : juce::Rectangle<int>();
}

} // namespace tarvelui
