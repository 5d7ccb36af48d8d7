/*
 * Sets the colour ids that stock JUCE widgets look up and replaces the drawing of text buttons and
 * popup menus. The menu methods depend on each other: the size method reserves the room that the
 * item method's insets use up, and both take their font from getPopupMenuFont(). The buttons and
 * menu rows are drawn with colours written in place, so changing an id in the constructor does not
 * recolour them.
 */
#include "KelvaneLookAndFeel.h"

#include "Fonts.h"

namespace tarvelui
{

KelvaneLookAndFeel::KelvaneLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff15191f));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xfff4f0e6));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff262d38));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffe2a04a));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2e34));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3a3e44));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff4f0e6));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffe2a04a));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff3a3e44));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0d0e10));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3a3e44));
    // The alpha of 0x99 makes the focus outline 60 % opaque.
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x99e2a04a));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xfff4f0e6));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffe2a04a));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff15191f));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xfff4f0e6));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff3a3e44));
}

void KelvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool isMouseOverButton, bool isButtonDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // button: a width of 80 is drawn from 0.5 to 79.5.
    const juce::Rectangle<float> area (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                       juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                       juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    const bool on = button.getToggleState();

    // Pressed or on wins over hover for the fill, while the outline below ignores the pressed
    // state.
    g.setColour (juce::Colour (isButtonDown || on ? 0xff3a3e44 : isMouseOverButton ? 0xff323740 : 0xff2a2e34));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colour (on ? 0xffe2a04a : isMouseOverButton ? 0xb2e2a04a : 0xff5b6067));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
}

juce::Font KelvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The kerning is a fraction of the height: 0.16 * 13 adds about 2 px per letter.
    return fonts::jost (13.0f, 0.16f);
}

void KelvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colour (0xff3a3e44));
    g.drawRect (0, 0, width, height, 1);
}

void KelvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool,
                                            const juce::String& text, const juce::String&, const juce::Drawable*,
                                            const juce::Colour*)
{
    // A separator is only a line with 10 px margins, so it returns before any text is laid out.
    if (isSeparator)
    {
        g.setColour (juce::Colour (0xff3a3e44));
        g.fillRect (area.getX() + 10, area.getY() + area.getHeight() / 2, juce::jmax (area.getWidth() - 20, 0), 1);
        return;
    }

    const auto a = area.toFloat();
    const juce::Rectangle<float> r (a.getX() + 4.0f, a.getY() + 1.5f, juce::jmax (0.0f, a.getWidth() - 8.0f),
                                    juce::jmax (0.0f, a.getHeight() - 3.0f));
    // An inactive item gets no highlight, even under the mouse.
    if (isActive && isHighlighted)
    {
        g.setColour (juce::Colour (0xff262d38));
        g.fillRoundedRectangle (r, 3.0f);
    }
    if (isTicked)
    {
        g.setColour (juce::Colour (0xfff4f0e6));
        // The tick is a 7 px dot, raised by half its size to centre it; it ends 16 px into the
        // row, clear of the text at 26.
        g.fillEllipse (r.getX() + 9.0f, r.getCentreY() - 3.5f, 7.0f, 7.0f);
    }

    g.setColour (juce::Colour (! isActive ? 0x80a49d8e : (isTicked || isHighlighted) ? 0xfff4f0e6 : 0xccf4f0e6));
    g.setFont (getPopupMenuFont());
    const float textX = r.getX() + 26.0f;
    // In an area 200 wide the row spans 4 to 196 and the text starts at 30, which leaves 166 - 10
    // = 156 for it; longer text ends in an ellipsis.
    const float textWidth = juce::jmax (juce::jmax (r.getRight() - textX, 0.0f) - 10.0f, 0.0f);
    g.drawText (text, juce::Rectangle<float> (textX, r.getY(), textWidth, r.getHeight()),
                juce::Justification::centredLeft, true);
}

juce::Font KelvaneLookAndFeel::getPopupMenuFont()
{
    return fonts::jost (14.5f, 0.03f);
}

void KelvaneLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // With 9 px the line falls on row 4, with four free rows on either side.
        idealHeight = 9;
        return;
    }
    // Drawing takes 44 px around the text, so 64 leaves 20 spare, which also covers the fraction
    // lost in the cast. Raise it if the insets in drawPopupMenuItem() grow.
    idealWidth = (int) getPopupMenuFont().getStringWidthFloat (text) + 64;
    idealHeight = 28;
}

} // namespace tarvelui
