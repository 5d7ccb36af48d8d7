/*
 * Gives one control its keyboard handling, focus ring and change announcements. A key first marks
 * the keyboard as active, then Tab and Escape are dealt with, and the rest goes to operate, which
 * asks the operable itself before applying the rules of its kind. Separately, poll compares the
 * operable's area, availability and change key with what was last seen. Focus and accessibility
 * need both exposure by the group and availability of the control.
 */
#include "ui/access/ControlAccessor.h"

#include "ui/access/AccessorHandler.h"

namespace tarvelui
{

namespace
{
constexpr double kKeyStep = 0.01;   // 1 % of the travel
constexpr double kFineStep = 0.001; // with Shift
constexpr double kPageStep = 0.1;
const juce::Colour kRing{ 0xffe2a04a };

bool isKey (const juce::KeyPress& key, int code)
{
    return key.getKeyCode() == code;
}
} // namespace

// The change key is stored at once so that the first poll does not report the starting value as a
// change. Exposure is applied here because setExposed returns early while the flag keeps its
// initial true.
ControlAccessor::ControlAccessor (std::unique_ptr<Operable> operable, KeyboardUse& keyboardUse)
    : target (std::move (operable))
    , keyboard (keyboardUse)
{
    setInterceptsMouseClicks (false, false);
    setTitle (target->name());
    setBounds (target->area());
    lastKey = target->changeKey();
    available = target->isAvailable();
    applyExposure();
}

ControlAccessor::~ControlAccessor() = default;

void ControlAccessor::setExposed (bool shouldBeExposed)
{
    if (exposed == shouldBeExposed)
        return;
    exposed = shouldBeExposed;
    applyExposure();
}

// Focus is given away only after the control has stopped wanting it, and only if this very
// component holds it. Otherwise keys would still reach a hidden control.
void ControlAccessor::applyExposure()
{
    const bool on = exposed && available;
    setWantsKeyboardFocus (on);
    setAccessible (on);
    if (!on && hasKeyboardFocus (false))
        giveAwayKeyboardFocus();
}

void ControlAccessor::poll()
{
    const auto area = target->area();
    if (area != getBounds())
        setBounds (area);

    const bool nowAvailable = target->isAvailable();
    if (nowAvailable != available)
    {
        available = nowAvailable;
        applyExposure();
    }

    const double key = target->changeKey();
    if (key == lastKey)
        return;
    // The key is stored and the change counted even while the control is hidden or unavailable.
    // Such a change sends no event, and it is not announced later when the control returns.
    lastKey = key;
    ++changes;
    if (exposed && available)
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

std::unique_ptr<juce::AccessibilityHandler> ControlAccessor::createAccessibilityHandler()
{
    return std::make_unique<AccessorHandler> (*this);
}

bool ControlAccessor::showsFocusRing() const
{
    return keyboard.active && hasKeyboardFocus (false);
}

void ControlAccessor::paint (juce::Graphics& g)
{
    if (!showsFocusRing())
        return;
    g.setColour (kRing);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.5f);
}

// Without an active keyboard there is no ring to draw or remove, so focus moved by the mouse
// causes no repaint.
void ControlAccessor::focusGained (FocusChangeType)
{
    if (keyboard.active)
        repaint();
}

void ControlAccessor::focusLost (FocusChangeType)
{
    if (keyboard.active)
        repaint();
}

// Moves by whole positions and stops at the ends: from position 2 of three, a step up asks for 3
// and is limited to 2. With no positions the last index is held at 0, which keeps the limits in
// order.
void ControlAccessor::step (int direction)
{
    const int last = juce::jmax (target->positions() - 1, 0);
    const int now = juce::roundToInt (target->position());
    target->moveTo ((double) juce::jlimit (0, last, now + direction));
}

// Shift refines the arrow keys only; the page keys keep their step of 0.1, equal to ten plain
// arrow presses.
bool ControlAccessor::continuousKey (const juce::KeyPress& key)
{
    const double fine = key.getModifiers().isShiftDown() ? kFineStep : kKeyStep;
    if (isKey (key, juce::KeyPress::upKey) || isKey (key, juce::KeyPress::rightKey))
        target->moveBy (fine);
    else if (isKey (key, juce::KeyPress::downKey) || isKey (key, juce::KeyPress::leftKey))
        target->moveBy (-fine);
    else if (isKey (key, juce::KeyPress::pageUpKey))
        target->moveBy (kPageStep);
    else if (isKey (key, juce::KeyPress::pageDownKey))
        target->moveBy (-kPageStep);
    else if (isKey (key, juce::KeyPress::homeKey))
        target->moveTo (0.0);
    else if (isKey (key, juce::KeyPress::endKey))
        target->moveTo (1.0);
    else
        return false;
    return true;
}

// Page keys move one position, just like the arrows. End goes to the last index, so five positions
// lead to 4.
bool ControlAccessor::steppedKey (const juce::KeyPress& key)
{
    if (isKey (key, juce::KeyPress::upKey) || isKey (key, juce::KeyPress::rightKey) ||
        isKey (key, juce::KeyPress::pageUpKey))
        step (1);
    else if (isKey (key, juce::KeyPress::downKey) || isKey (key, juce::KeyPress::leftKey) ||
             isKey (key, juce::KeyPress::pageDownKey))
        step (-1);
    else if (isKey (key, juce::KeyPress::homeKey))
        target->moveTo (0.0);
    else if (isKey (key, juce::KeyPress::endKey))
        target->moveTo ((double) juce::jmax (target->positions() - 1, 0));
    else
        return false;
    return true;
}

bool ControlAccessor::keyPressed (const juce::KeyPress& key)
{
    // Set before Tab moves the focus, so that the next control already finds the keyboard active
    // in focusGained and paints its ring. The repaint here is for a control that had the focus
    // without showing it.
    if (!keyboard.active)
    {
        keyboard.active = true;
        repaint();
    }

    if (isKey (key, juce::KeyPress::tabKey))
    {
        moveKeyboardFocusToSibling (!key.getModifiers().isShiftDown());
        return true;
    }
    if (isKey (key, juce::KeyPress::escapeKey) && onEscape)
    {
        onEscape();
        return true;
    }
    // An unused key returns false and so travels on to the parent components.
    const bool used = operate (key);
    if (used && onOperated)
        onOperated();
    return used;
}

bool ControlAccessor::operate (const juce::KeyPress& key)
{
    // The operable may claim a key before the general rules apply, which lets a control give the
    // arrows its own meaning.
    if (target->handleKey (key))
        return true;

    const bool activate = isKey (key, juce::KeyPress::spaceKey) || isKey (key, juce::KeyPress::returnKey);
    const bool erase = isKey (key, juce::KeyPress::deleteKey) || isKey (key, juce::KeyPress::backspaceKey);
    using Kind = Operable::Kind;
    switch (target->kind())
    {
        case Kind::continuous:
            if (erase)
                target->reset();
            return erase || continuousKey (key);
        case Kind::stepped:
            if (erase)
                target->reset();
            return erase || steppedKey (key);
        case Kind::toggle:
            if (activate)
                target->press();
            else if (erase)
                target->reset();
            return activate || erase;
        case Kind::menu:
            if (activate)
            {
                target->press();
                return true;
            }
            // A menu without positions leaves the arrow keys unused, and Delete and Backspace do
            // not reset a menu.
            return target->positions() > 0 && steppedKey (key);
        case Kind::button:
        case Kind::link:
            if (activate)
                target->press();
            return activate;
    }
    return false;
}

} // namespace tarvelui
