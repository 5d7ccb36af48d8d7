/*
 * Routes mouse events on a face to parameter changes, button actions or the logo and hood
 * callbacks. mouseDown tries the selector labels first, then the control under the pointer, then
 * the bare face; pressing a knob opens a host gesture that mouseDrag feeds and endDrag finishes.
 * The drag state (control, value, step, leftover travel) lives in the view between events, and
 * handlers that look up or use a control call checkGeneration() first because a layout reload
 * replaces the controls. Double clicks and the wheel act at once, outside the drag state.
 */
#include "ui/panel/PanelView.h"

#include "processor/TarvelProcessor.h"

// The mouse on a face: clicks, drags, double clicks and the wheel, turned into parameter gestures.

namespace tarvelui
{

namespace
{
// Dragging 25 px upwards adds 0.1 to the normalised value, or 0.01 with Command held.
constexpr float kPixelsPerTurn = 250.0f; // vertical travel for a knob's full range
constexpr float kFineFactor = 0.1f;      // with Command held
constexpr float kPixelsPerStep = 18.0f;  // stepped knobs
constexpr double kFactoryConfirmMs = 5000.0;
} // namespace

bool PanelView::clickFrequencyLabel (juce::Point<float> p)
{
    // the scale labels around a frequency selector pick their position directly
    for (auto& c : controls)
    {
        const auto& e = *c.element;
        if (c.kind != stepped || e.style != "chicken" || c.steps <= 1)
            continue;
        const int marks = (int) e.marks.size();
        // Marks beyond the number of steps, or steps without a mark, have no label to hit.
        for (int i = 0; i < std::min (c.steps, marks); ++i)
        {
            const juce::String mark (e.marks[(size_t) i]);
            // Positions lie 30 degrees apart, centred on twelve o'clock: six steps run from -75 to
            // +75 degrees.
            const double a = juce::degreesToRadians (30.0 * i - 15.0 * (c.steps - 1));
            const double radius =
                std::max (e.size * 29.0 / 50.0, e.size / 2.0) + (mark.length() < 3 ? 14.875 : 18.625);
            // Angles run clockwise from the top while y grows downwards, hence sine for x and
            // minus cosine for y. The 40 px is the ear to the left of the face.
            const double labelX = e.x + 40.0 + radius * std::sin (a);
            const double labelY = e.y - radius * std::cos (a);
            if (std::abs (p.x - labelX) <= std::max (4.125 * mark.length(), 9.0) &&
                std::abs (p.y - labelY) <= 9.0)
            {
                const int position = std::min (i, c.steps - 1);
                if (position != stepOf (c))
                    setComplete (c, (float) position);
                // A label hit counts as handled even when its position is already selected, so the
                // click does not go on to start a drag.
                return true;
            }
        }
    }
    return false;
}

void PanelView::showHostMenu (const Control& c, const juce::MouseEvent& e)
{
    if (c.parameter == nullptr)
        return;
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return;
    // The menu position is converted from this view's coordinates to the editor's. Without a host
    // context or a menu for the parameter, the click does nothing.
    if (auto* host = editor->getHostContext())
        if (auto menu = host->getContextMenuForParameter (c.parameter))
            menu->showNativeMenu (editor->getLocalPoint (this, e.getPosition()));
}

void PanelView::clickControl (Control& c, int zone)
{
    const auto& id = c.element->id;
    switch (c.kind)
    {
        case onOff:
        {
            if (c.parameter == nullptr)
                return;
            const bool on = c.parameter->getValue() > 0.5f;
            // This must come before LINK itself is switched off below, while the output is still
            // the one the link determines.
            if (id == "link" && on)
            {
                // pin the output where the link held it, so releasing LINK does not move the level
                if (auto* out = findControl ("gain_out"))
                    setComplete (*out, (float) processor.effectiveGainOut.load());
            }
            setComplete (c, on ? 0.0f : 1.0f);
            return;
        }
        case selector:
        {
            const int position = juce::jlimit (0, c.steps - 1, zone);
            if (c.parameter != nullptr && position != stepOf (c))
                setComplete (c, (float) position);
            return;
        }
        case button:
        {
            if (id == "calibrate")
            {
                calibratePressed = true;
                invalidate (c.bounds);
                processor.calibrateRv2Now();
            }
            else if (id == "factory")
            {
                const double now = nowMs();
                // The first click arms the button and a second within 5 s resets: armed at 10000
                // ms, a click at 14000 ms resets, while one at 15000 ms only arms it again.
                if (now < factoryConfirmUntil)
                {
                    factoryConfirmUntil = 0.0;
                    processor.resetCalibration();
                }
                else
                    factoryConfirmUntil = now + kFactoryConfirmMs;
                invalidate (c.bounds);
            }
            return;
        }
        default:
        {
            if (c.parameter == nullptr)
                return; // drawn from its layout defaults, inert
            dragControl = &c;
            dragValue = normalised (c);
            dragStep = stepOf (c);
            dragAccum = 0.0f;
            // With LINK on, dragging the output moves the input's parameter, so the gesture has to
            // be opened on the input control.
            gestureControl =
                (id == "gain_out" && linkOn() && gainInControl() != nullptr) ? gainInControl() : &c;
            gestureControl->attachment->beginGesture();
            return;
        }
    }
}

void PanelView::clickBareFace (juce::Point<float> p)
{
    if (const auto* logo = findElement ("logo"))
    {
        // The logo's position is its centre, whereas a zone's position is its top left corner.
        const juce::Rectangle<float> square (logo->x + 40.0f - logo->size / 2.0f, logo->y - logo->size / 2.0f,
                                             logo->size, logo->size);
        if (square.contains (p))
        {
            if (onLogo)
                onLogo();
            return;
        }
    }
    for (const auto& e : elements())
        if (e.type == "zone" && juce::Rectangle<float> (e.x + 40.0f, e.y, e.w, e.h).contains (p))
        {
            if (onHood)
                onHood();
            return;
        }
}

void PanelView::mouseDown (const juce::MouseEvent& e)
{
    checkGeneration();
    endDrag(); // a drag never outlives its button, even when an up event went missing
    const auto p = e.position;
    lastMouse = p;
    const bool popup = e.mods.isPopupMenu();

    // Labels go before controlAt() so that a click on one picks its position even where a
    // control's area covers it.
    if (!popup && clickFrequencyLabel (p))
        return;

    int zone = 0;
    auto* c = controlAt (p, &zone);
    if (c == nullptr)
    {
        if (!popup)
            clickBareFace (p);
        return;
    }
    if (popup)
        showHostMenu (*c, e);
    else
        clickControl (*c, zone);
}

void PanelView::mouseDrag (const juce::MouseEvent& e)
{
    checkGeneration(); // a reload ends the drag: its control points into the old layout
    if (dragControl == nullptr)
        return;
    const float dy = e.position.y - lastMouse.y;
    lastMouse = e.position;
    auto& c = *dragControl;

    if (c.kind == continuous)
    {
        const float f = e.mods.isCommandDown() ? kFineFactor : 1.0f;
        // The value builds up from event to event and is clamped each time, so reversing at an end
        // of the range takes effect at once instead of first undoing the overshoot.
        dragValue = juce::jlimit (0.0f, 1.0f, dragValue - dy / kPixelsPerTurn * f);
        setNormalised (c, dragValue, true);
        return;
    }

    // Travel is gathered until it makes whole steps: 40 px upwards gives two steps and leaves 4 px
    // for the next event.
    dragAccum -= dy;
    while (dragAccum >= kPixelsPerStep)
    {
        dragAccum -= kPixelsPerStep;
        ++dragStep;
    }
    while (dragAccum <= -kPixelsPerStep)
    {
        dragAccum += kPixelsPerStep;
        --dragStep;
    }
    dragStep = juce::jlimit (0, std::max (c.steps, 1) - 1, dragStep);
    // The host hears only of real step changes; the gesture they belong to was opened in
    // clickControl().
    if (dragStep != stepOf (c))
        c.attachment->setValueAsPartOfGesture ((float) dragStep);
}

void PanelView::mouseUp (const juce::MouseEvent&)
{
    endDrag();
    releaseButtons();
}

void PanelView::releaseButtons()
{
    if (calibratePressed)
    {
        calibratePressed = false;
        for (const auto& c : controls)
            if (c.kind == button)
                invalidate (c.bounds);
    }
}

bool PanelView::isFactoryArmed() const
{
    // Zero means disarmed. A passed deadline counts as disarmed too, without anything having to
    // clear it.
    return factoryConfirmUntil > 0.0 && nowMs() < factoryConfirmUntil;
}

void PanelView::mouseDoubleClick (const juce::MouseEvent& e)
{
    checkGeneration();
    if (auto* c = controlAt (e.position, nullptr))
        returnToDefault (*c);
}

void PanelView::returnToDefault (Control& control)
{
    auto* c = &control;
    if (c->parameter == nullptr || (c->kind != continuous && c->kind != stepped))
        return;

    const float defaultValue = c->parameter->convertFrom0to1 (c->parameter->getDefaultValue());
    if (c->element->id == "gain_out" && linkOn())
    {
        // the linked output lands on its default through the input
        if (auto* in = gainInControl())
        {
            // The input is set to the published sum minus the output's default: a sum of 6 with a
            // default of 0 puts the input at 6. It is clamped to the input's range, so the output
            // may miss its default when the sum is extreme.
            const auto& range = in->parameter->getNormalisableRange();
            setComplete (*in, juce::jlimit (range.start, range.end,
                                            (float) processor.publishedLinkSum.load() - defaultValue));
        }
        return;
    }
    setComplete (*c, defaultValue);
}

void PanelView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    checkGeneration();
    auto* c = controlAt (e.position, nullptr);
    // Without this threshold, a purely horizontal scroll (deltaY of 0) would fall into the -1
    // branch and step a selector down.
    if (c == nullptr || c->parameter == nullptr || std::abs (wheel.deltaY) < 1.0e-6f)
        return;

    if (c->kind == stepped)
    {
        const int now = stepOf (*c);
        // One step per wheel event, whatever the size of its delta.
        const int next = juce::jlimit (0, std::max (c->steps, 1) - 1, now + (wheel.deltaY > 0.0f ? 1 : -1));
        if (next != now)
            setComplete (*c, (float) next);
    }
    else if (c->kind == continuous)
    {
        // A delta of 0.5 moves the normalised value by 0.03, or by 0.003 with Command held.
        const float g = e.mods.isCommandDown() ? 0.006f : 0.06f;
        setNormalised (*c, normalised (*c) + wheel.deltaY * g, false);
    }
}

} // namespace tarvelui
