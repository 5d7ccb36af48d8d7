/*
 * Declares the JUCE look-and-feel overrides for the editor; JUCE calls them while it lays out and
 * paints widgets, and the object must outlive the components that use it.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvelui
{

/** The editor's dark look: buttons, popup menus, text fields and tooltips in the panel's inks. */
class KelvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KelvaneLookAndFeel();

    // backgroundColour is ignored; the fill depends on the toggle, pressed and hover states.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    // Must stay in step with the insets of drawPopupMenuItem(), or item texts get cut short.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
};

} // namespace tarvelui
