#pragma once

#include "ui/access/ControlAccessor.h"

namespace tarvelui
{

/** What assistive technology sees of a control: role, name, value text, ranged value and actions, all read
    live from the control's operable. Knobs and selectors are sliders whose value is the position (0…1 in
    steps of 1 %, or the position index), switches are checkable toggle buttons, menus are combo boxes. */
class AccessorHandler : public juce::AccessibilityHandler
{
public:
    explicit AccessorHandler (ControlAccessor& accessor);

    juce::String getTitle() const override;
    juce::String getHelp() const override;
    juce::AccessibleState getCurrentState() const override;

    static juce::AccessibilityRole roleOf (Operable::Kind kind);

private:
    ControlAccessor& accessor;
};

} // namespace tarvelui
