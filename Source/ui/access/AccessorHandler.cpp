/*
 * Translates a control's operable into the framework's accessibility terms. The kind picks the
 * role, the actions and whether there is a value side, all fixed when the handler is built. Title,
 * help, state and value are asked from the operable at each call, so they need no updating here.
 * Sliders change through the value side, the other kinds through actions that press the operable.
 */
#include "ui/access/AccessorHandler.h"

namespace tarvelui
{

namespace
{
using Kind = Operable::Kind;

/** The value side of a control: its text, and for sliders the position with its range and step. */
class OperableValue : public juce::AccessibilityValueInterface
{
public:
    explicit OperableValue (Operable& o)
        : operable (o)
    {
    }

    // Only a valid range makes the value writable. Switches and menus therefore offer their text
    // to read, while both setters ignore them.
    bool isReadOnly() const override { return !isRanged(); }
    double getCurrentValue() const override { return operable.position(); }
    juce::String getCurrentValueAsString() const override { return operable.valueText(); }

    void setValue (double value) override
    {
        if (isRanged())
            operable.moveTo (value);
    }

    void setValueAsString (const juce::String& text) override
    {
        if (isRanged())
            operable.setFromText (text);
    }

    // Three positions give 0 to 2 in steps of 1. A single position has no span, so it gets the
    // invalid default range, as switches and menus do, and becomes read-only.
    AccessibleValueRange getRange() const override
    {
        if (operable.kind() == Kind::continuous)
            return { { 0.0, 1.0 }, 0.01 };
        if (operable.kind() == Kind::stepped && operable.positions() > 1)
            return { { 0.0, (double) (operable.positions() - 1) }, 1.0 };
        return {};
    }

private:
    bool isRanged() const { return getRange().isValid(); }

    Operable& operable;
};

// Switches and menus answer to their own action and to a plain press, both doing the same thing,
// so either request works. Sliders get no action.
juce::AccessibilityActions actionsOf (Operable& operable)
{
    juce::AccessibilityActions actions;
    const auto press = [&operable] { operable.press(); };
    switch (operable.kind())
    {
        case Kind::toggle:
            actions.addAction (juce::AccessibilityActionType::toggle, press);
            actions.addAction (juce::AccessibilityActionType::press, press);
            break;
        case Kind::menu:
            actions.addAction (juce::AccessibilityActionType::showMenu, press);
            actions.addAction (juce::AccessibilityActionType::press, press);
            break;
        case Kind::button:
        case Kind::link:
            actions.addAction (juce::AccessibilityActionType::press, press);
            break;
        case Kind::continuous:
        case Kind::stepped:
            break;
    }
    return actions;
}

juce::AccessibilityHandler::Interfaces interfacesOf (Operable& operable)
{
    // buttons and links say everything with their name
    if (operable.kind() == Kind::button || operable.kind() == Kind::link)
        return {};
    return { std::make_unique<OperableValue> (operable) };
}
} // namespace

juce::AccessibilityRole AccessorHandler::roleOf (Operable::Kind kind)
{
    switch (kind)
    {
        case Kind::continuous:
        case Kind::stepped:
            return juce::AccessibilityRole::slider;
        case Kind::toggle:
            return juce::AccessibilityRole::toggleButton;
        case Kind::menu:
            return juce::AccessibilityRole::comboBox;
        case Kind::link:
            return juce::AccessibilityRole::hyperlink;
        case Kind::button:
            break;
    }
    return juce::AccessibilityRole::button;
}

AccessorHandler::AccessorHandler (ControlAccessor& a)
    : juce::AccessibilityHandler (a, roleOf (a.operable().kind()), actionsOf (a.operable()),
                                  interfacesOf (a.operable()))
    , accessor (a)
{
}

juce::String AccessorHandler::getTitle() const
{
    return accessor.operable().name();
}

juce::String AccessorHandler::getHelp() const
{
    return accessor.operable().help();
}

// Adds to the framework's own state, which covers focus. Each with-call returns a new state, so
// its result has to be assigned back.
juce::AccessibleState AccessorHandler::getCurrentState() const
{
    auto state = juce::AccessibilityHandler::getCurrentState();
    const auto& operable = accessor.operable();
    if (operable.kind() == Kind::toggle)
    {
        state = state.withCheckable();
        if (operable.isOn())
            state = state.withChecked();
    }
    if (operable.kind() == Kind::menu)
        state = state.withExpandable();
    return state;
}

} // namespace tarvelui
