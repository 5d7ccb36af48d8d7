/*
 * Turns mouse input and direct calls into parameter changes that the host sees as gestures. A drag
 * opens its gestures in mouseDown(), sends values from mouseDrag() and closes them in mouseUp(),
 * with dragHandle marking the band in between; the other edits open and close a gesture within one
 * call. Positions come from the same handleView() that gives the handles their place, so hit
 * testing follows the current controls.
 */
#include "CurveDrawer.h"
#include "CurveText.h"

#include "../../processor/TarvelProcessor.h"

#include <cmath>

namespace tarvelui
{

namespace
{
constexpr float kHitRadius = 11.0f;

/** The step of a band nearest to a frequency in log distance; the lower step wins a tie. */
int nearestStep (const std::array<double, 6>& stepsHz, double hz)
{
    // Logarithms make equal ratios equally far apart. Between steps at 100 and 400 Hz, 210 Hz goes
    // to 400, a ratio of 1.9 against 2.1, although 100 is closer in Hz. The frequency must be
    // above zero.
    int best = 0;
    double bestDistance = std::abs (std::log (stepsHz[0] / hz));
    for (int i = 1; i < (int) stepsHz.size(); ++i)
    {
        const double distance = std::abs (std::log (stepsHz[(size_t) i] / hz));
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace

int CurveDrawer::handleAt (juce::Point<float> p) const
{
    // One set of controls serves the whole loop, so the handles are tested against the same state.
    // Where two overlap, the lower index wins. Edit mode is not checked here; the callers do that.
    const auto controls = currentControls();
    for (int h = 0; h < (int) kHandles.size(); ++h)
        if (handleView (h, controls).pos.getDistanceFrom (p) < kHitRadius)
            return h;
    return -1;
}

void CurveDrawer::setParameter (juce::RangedAudioParameter& p, float realValue)
{
    // Takes the parameter's own units, such as 0 to 10 for a level or 0 to 5 for a frequency step,
    // while the host is sent 0 to 1. No gesture is opened here, so callers must already have one
    // open.
    p.setValueNotifyingHost (p.convertTo0to1 (realValue));
}

void CurveDrawer::mouseDown (const juce::MouseEvent& e)
{
    using curve::TopButton;
    const auto button = curve::topButtonAt (e.position, getWidth());

    // These two buttons are tested before the handles, so a handle lying over them cannot take the
    // click. The analyser and range buttons come after, and in edit mode a handle on top of them
    // wins.
    if (button == TopButton::phase || button == TopButton::edit)
    {
        pressTopButton (button);
        return;
    }
    if (editOn())
    {
        if (const int h = handleAt (e.position); h >= 0)
        {
            const auto& band = kHandles[(size_t) h];
            dragHandle = h;
            lastDragY = e.position.y;
            // Kept as 0 to 1, while the parameter runs from 0 to 10. Both gestures open now
            // because one drag can move the level and the frequency.
            dragLevel = processor.apvts.getRawParameterValue (band.levelId)->load() / 10.0;
            parameter (band.levelId).beginChangeGesture();
            parameter (band.frequencyId).beginChangeGesture();
            repaint();
            return;
        }
    }
    pressTopButton (button);
}

void CurveDrawer::pressTopButton (curve::TopButton button)
{
    using curve::TopButton;
    switch (button)
    {
        case TopButton::phase:
            toggleProperty ("phase", false);
            break;
        case TopButton::edit:
            dragHandle = hoverHandle = -1;
            toggleProperty ("curveEdit", false);
            break;
        case TopButton::analyzer:
            toggleProperty ("analyzer", true);
            break;
        case TopButton::range6:
        case TopButton::range12:
        case TopButton::range18:
        {
            const int chosen = button == TopButton::range6 ? 6 : button == TopButton::range12 ? 12 : 18;
            processor.apvts.state.setProperty ("curveRange", chosen, nullptr); // the next tick repaints
            break;
        }
        case TopButton::none:
            break;
    }
}

void CurveDrawer::setBandLevel (int handle, double level)
{
    auto& p = parameter (kHandles[(size_t) handle].levelId);
    const float target = p.convertTo0to1 ((float) (juce::jlimit (0.0, 1.0, level) * 10.0));
    // Both sides are normalised values, so a request that changes nothing sends the host neither a
    // gesture nor a value.
    if (target == p.getValue())
        return;
    p.beginChangeGesture();
    p.setValueNotifyingHost (target);
    p.endChangeGesture();
    repaint();
}

void CurveDrawer::stepBandFrequency (int handle, int steps)
{
    const auto& band = kHandles[(size_t) handle];
    const int current =
        juce::jlimit (0, 5, (int) std::lroundf (processor.apvts.getRawParameterValue (band.frequencyId)->load()));
    // From step 4, moving by 3 is held to 5; from step 5, moving by 1 leaves it unchanged and
    // returns before a gesture starts.
    const int wanted = juce::jlimit (0, 5, current + steps);
    if (wanted == current)
        return;
    auto& p = parameter (band.frequencyId);
    p.beginChangeGesture();
    setParameter (p, (float) wanted);
    p.endChangeGesture();
    repaint();
}

juce::String CurveDrawer::handleText (int handle) const
{
    const auto view = handleView (handle, currentControls());
    return curve::readoutText (view.db, view.hz);
}

void CurveDrawer::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle < 0)
        return;

    const auto& band = kHandles[(size_t) dragHandle];
    const auto area = plot();

    // the frequency follows x, step by step
    auto& frequency = parameter (band.frequencyId);
    const int step = nearestStep (band.frequenciesHz, area.hzForX (e.position.x));
    const int current = juce::jlimit (
        0, 5, (int) std::lroundf (processor.apvts.getRawParameterValue (band.frequencyId)->load()));
    // The frequency is sent only when the pointer reaches another step, unlike the level, which is
    // sent on every drag event.
    if (step != current)
        setParameter (frequency, (float) step);

    // the level follows y: one plot height is the whole knob, a tenth of it with the command key
    const double fineness = e.mods.isCommandDown() ? 0.1 : 1.0;
    // Movement is measured from the previous event, so pressing the command key mid-drag changes
    // the speed without a jump. With a plot 200 px high, moving up 20 px gives -0.1, which becomes
    // +0.1 for a band that does not cut, or 1.0 on the 0 to 10 scale. The lower bound of 1 avoids
    // dividing by zero in a collapsed view.
    double change = (e.position.y - lastDragY) / juce::jmax (area.h, 1.0f) * fineness;
    if (!band.cut)
        change = -change; // up raises; for a cutting band, down deepens
    // Clamping the running level means that after overshooting an end, turning back takes effect
    // at once.
    dragLevel = juce::jlimit (0.0, 1.0, dragLevel + change);
    lastDragY = e.position.y;
    setParameter (parameter (band.levelId), (float) (dragLevel * 10.0));
    repaint();
}

void CurveDrawer::mouseUp (const juce::MouseEvent&)
{
    if (dragHandle < 0)
        return;
    const auto& band = kHandles[(size_t) dragHandle];
    parameter (band.levelId).endChangeGesture();
    parameter (band.frequencyId).endChangeGesture();
    // Cleared last, since the band looked up above depends on it; from here mouseDrag() ignores
    // movement.
    dragHandle = -1;
    repaint();
}

void CurveDrawer::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!editOn())
        return;
    if (const int h = handleAt (e.position); h >= 0)
        resetBandLevel (h);
}

void CurveDrawer::resetBandLevel (int handle)
{
    auto& level = parameter (kHandles[(size_t) handle].levelId);
    level.beginChangeGesture();
    // The default is already normalised, so it bypasses setParameter() and its conversion.
    level.setValueNotifyingHost (level.getDefaultValue());
    level.endChangeGesture();
    repaint();
}

void CurveDrawer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Handle 2 is the mid band, the one whose width the wheel changes. The tiny threshold drops
    // events without vertical movement, which would otherwise send empty gestures.
    if (!editOn() || handleAt (e.position) != 2 || std::abs (wheel.deltaY) < 1.0e-6f)
        return;
    auto& width = parameter ("midWidth");
    const float k = e.mods.isCommandDown() ? 0.01f : 0.06f;
    width.beginChangeGesture();
    // A wheel delta of 0.5 moves the width by 0.03 of its full range, or by 0.005 with the command
    // key.
    width.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, width.getValue() + wheel.deltaY * k));
    width.endChangeGesture();
    repaint();
}

void CurveDrawer::mouseMove (const juce::MouseEvent& e)
{
    const int h = editOn() ? handleAt (e.position) : -1;
    // Repaints only when the pointer enters or leaves a handle, not on every movement.
    if (h != hoverHandle)
    {
        hoverHandle = h;
        repaint();
    }
}

void CurveDrawer::mouseExit (const juce::MouseEvent&)
{
    // a readout left on after the pointer has gone would hide part of the curve
    if (hoverHandle >= 0)
    {
        hoverHandle = -1;
        repaint();
    }
}

} // namespace tarvelui
