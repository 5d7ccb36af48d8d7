/*
 * Turns one layout list of the image bank into bound controls and keeps the screen in step with
 * the parameters by polling. build() pairs each operable element with its binding, parameter and
 * attachment; edits then leave through setNormalised() or setComplete(), and poll() compares the
 * sprite frames with those of the last tick to decide what to repaint. Controls point into the
 * bank's layout, so the generation check has to run before they are read after a reload. A running
 * gesture has to end before the controls are destroyed.
 */
#include "ui/panel/PanelView.h"

#include "processor/TarvelProcessor.h"
#include "ui/panel/Bindings.h"

namespace tarvelui
{

PanelView::PanelView (TarvelProcessor& p, ImageBank& b, View v)
    : processor (p)
    , bank (b)
    , view (v)
    , economyValue (p.apvts.getRawParameterValue ("economy"))
    , linkValue (p.apvts.getRawParameterValue ("gainLink"))
{
    setOpaque (true);
    build();
}

PanelView::~PanelView()
{
    // Goes first because it sends endGesture through an attachment, which the loop below destroys.
    endDrag();
    for (auto& c : controls)
        c.attachment.reset();
    controls.clear();
}

const std::vector<Element>& PanelView::elements() const
{
    return view == View::calib ? bank.layout.calib : bank.layout.front;
}

const Element* PanelView::findElement (juce::StringRef id) const
{
    for (const auto& e : elements())
        if (e.id == id)
            return &e;
    return nullptr;
}

PanelView::Control* PanelView::findControl (juce::StringRef id)
{
    for (auto& c : controls)
        if (c.element->id == id)
            return &c;
    return nullptr;
}

const PanelView::Control* PanelView::controlFor (const Element& element) const
{
    // Matches by address, so the element must come from the layout list this view was built from,
    // not from a copy.
    for (const auto& c : controls)
        if (c.element == &element)
            return &c;
    return nullptr;
}

void PanelView::build()
{
    // dragControl and gestureControl point into the vector cleared next, so the gesture is closed
    // while they are still valid.
    endDrag();
    controls.clear(); // attachments detach from their parameters
    builtGeneration = bank.generation;
    ++buildCount;

    for (const auto& e : elements())
    {
        const bool operable = e.type == "knob" || e.type == "toggle" || e.type == "lever" ||
                              e.type == "xfmr" || e.type == "trio" || e.type == "button";
        // A binding without a parameter id still yields a control; its parameter stays null, so it
        // reads as 0 and ignores setNormalised().
        const auto* binding = bindingFor (e.id.toRawUTF8());
        if (!operable || binding == nullptr)
            continue;

        Control c;
        c.element = &e;
        c.sprites = bank.layout.spritesFor (e);
        c.gainOut = e.id == "gain_out";
        if (binding->parameterId != nullptr)
            c.parameter = processor.apvts.getParameter (binding->parameterId);
        // The callback is empty because changes are noticed by polling; the attachment serves to
        // send values and gestures to the host.
        if (c.parameter != nullptr)
            c.attachment = std::make_unique<juce::ParameterAttachment> (
                *c.parameter, [] (float) {}, nullptr);

        if (e.type == "knob")
        {
            // A knob on a choice parameter is stepped, one step per choice; other knobs keep the
            // default kind, continuous.
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (c.parameter))
            {
                c.kind = stepped;
                c.steps = choice->choices.size();
            }
        }
        else if (e.type == "trio")
        {
            c.kind = selector;
            c.steps = 3;
        }
        else if (e.type == "button")
            c.kind = button;
        else
            c.kind = onOff;

        c.bounds = boundsOf (e);
        if (e.type == "knob" && e.style == "trimmer")
        {
            // the value readout below a trimmer repaints with it
            const float x = e.x + 40.0f;
            // For e.x = 100 the readout spans x 95 to 185, so it is wider than the 80 units whose
            // centre it shares.
            const juce::Rectangle<float> readout (x - 45.0f, e.y + valueCentreBelow (e) - 9.0f, 90.0f, 18.0f);
            const auto area = readout.getSmallestIntegerContainer();
            c.bounds = c.bounds.isEmpty() ? area : c.bounds.getUnion (area);
        }
        controls.push_back (std::move (c));
    }
    lastEconomy = economyOn();
    // Seeds the comparison, so the next poll() repaints only for what changes after this build.
    collectFrames (lastFrames);
    const auto* lamp = findElement ("lamp");
    lampArea = lamp != nullptr ? boundsOf (*lamp) : juce::Rectangle<int>();
}

void PanelView::followBank()
{
    if (checkGeneration() && onPolled)
        onPolled();
}

void PanelView::visibilityChanged()
{
    if (isVisible())
        poll(); // what changed while hidden
}

bool PanelView::checkGeneration()
{
    if (bank.generation == builtGeneration)
        return false;
    build();
    invalidate (getLocalBounds());
    return true;
}

void PanelView::endDrag()
{
    if (dragControl != nullptr)
    {
        // A linked output sends its values to the input's attachment, so the gesture to close may
        // belong to another control than the dragged one.
        auto* owner = gestureControl != nullptr ? gestureControl : dragControl;
        if (owner->attachment != nullptr)
            owner->attachment->endGesture();
    }
    dragControl = nullptr;
    gestureControl = nullptr;
}

bool PanelView::rawOn (const char* parameterId) const
{
    const auto* raw = processor.apvts.getRawParameterValue (parameterId);
    return raw != nullptr && raw->load() > 0.5f;
}

bool PanelView::linkOn() const
{
    return linkValue != nullptr && linkValue->load() > 0.5f;
}

bool PanelView::economyOn() const
{
    return economyValue != nullptr && economyValue->load() > 0.5f;
}

PanelView::Control* PanelView::gainInControl()
{
    auto* c = findControl ("gain_in");
    return c != nullptr && c->parameter != nullptr ? c : nullptr;
}

float PanelView::normalised (const Control& c) const
{
    if (c.parameter == nullptr)
        return 0.0f;
    // While a link or a push is in force, the output shows the gain the processor applies instead
    // of its own parameter value.
    if (c.gainOut &&
        (linkOn() || processor.pushRequest.load() || processor.pushPendingFlag.load()))
        return c.parameter->convertTo0to1 ((float) processor.effectiveGainOut.load());
    return c.parameter->getValue();
}

int PanelView::stepOf (const Control& c) const
{
    if (c.parameter == nullptr)
        return 0;
    return juce::roundToInt (c.parameter->convertFrom0to1 (c.parameter->getValue()));
}

void PanelView::setComplete (Control& c, float denormalisedValue)
{
    if (c.attachment != nullptr)
        c.attachment->setValueAsCompleteGesture (denormalisedValue);
}

void PanelView::setNormalised (Control& c, float v, bool duringDrag)
{
    v = juce::jlimit (0.0f, 1.0f, v);
    if (c.parameter == nullptr)
        return;

    Control* target = &c;
    float value = c.parameter->convertFrom0to1 (v);
    if (c.gainOut && linkOn())
    {
        // the processor's link makes the output follow the input: move the input the other way
        target = gainInControl();
        // Without a bound input gain on this face, a linked output edit is dropped.
        if (target == nullptr)
            return;
        const auto& range = target->parameter->getNormalisableRange();
        // Keeps input plus output at the published sum: with a sum of 10, asking for an output of
        // 7 sets the input to 3, limited to the input's range.
        value = juce::jlimit (range.start, range.end, (float) processor.publishedLinkSum.load() - value);
    }

    if (!duringDrag)
    {
        setComplete (*target, value);
        return;
    }
    // Drops moves within float rounding of the current value, about 6e-8 near 0.5, so a still
    // mouse sends the host nothing. The gesture must already be open on the target.
    const float wanted = target->parameter->convertTo0to1 (value);
    const float current = target->parameter->getValue();
    const float difference = std::abs (wanted - current);
    const float larger = std::max (std::abs (wanted), std::abs (current));
    if (difference > std::numeric_limits<float>::min() && difference > larger * std::ldexp (1.0f, -23))
        target->attachment->setValueAsPartOfGesture (value);
}

void PanelView::setLamp (int index, float level)
{
    level = juce::jlimit (0.0f, 1.0f, level);
    // lampLevel stays put when a change is dropped, so slow drift adds up: from 0.500, 0.503 is
    // ignored but 0.505 is taken.
    if (index == lampIndex && std::abs (level - lampLevel) < 0.004f)
        return;
    lampIndex = index;
    lampLevel = level;
    if (!lampArea.isEmpty())
        invalidate (lampArea);
}

void PanelView::collectFrames (std::vector<int>& out) const
{
    out.clear();
    for (const auto& c : controls)
        for (const auto& sprite : c.sprites)
            out.push_back (frameFor (*c.element, sprite));
}

juce::String PanelView::signature() const
{
    // Economy on with frames 3 and 0 gives "1|3,0,".
    juce::String s (economyOn() ? "1|" : "0|");
    std::vector<int> shown;
    collectFrames (shown);
    for (const int frame : shown)
        s << frame << ',';
    return s;
}

double PanelView::nowMs() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

void PanelView::poll()
{
    // Has to come first: after a reload the element pointers used below are stale until the
    // rebuild.
    checkGeneration();
    if (onPolled)
        onPolled();

    // Repaints on each tick of the countdown, including the one that clears it, so the button also
    // loses its armed look.
    if (factoryConfirmUntil > 0.0)
    {
        if (nowMs() >= factoryConfirmUntil)
            factoryConfirmUntil = 0.0;
        if (auto* factory = findControl ("factory"))
            invalidate (factory->bounds);
    }

    collectFrames (frames);
    const bool economy = economyOn();
    if (economy == lastEconomy && frames == lastFrames)
        return;
    const bool economyChanged = economy != lastEconomy;
    lastEconomy = economy;
    // Swapping keeps both buffers allocated; collectFrames() clears the old contents on the next
    // tick.
    std::swap (frames, lastFrames);
    if (economyChanged)
    {
        invalidate (getLocalBounds());
        return;
    }
    // The comparison covers the whole list, so one changed frame repaints the area of every
    // control.
    for (const auto& c : controls)
        invalidate (c.bounds);
}

} // namespace tarvelui
