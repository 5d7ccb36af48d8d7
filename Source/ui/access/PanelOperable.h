#pragma once

#include "ui/access/Operable.h"
#include "ui/panel/PanelView.h"

namespace tarvelui
{

/** A control of a panel face, found by its element id at every use (a layout reload rebuilds the controls).
    Knobs move through the view's setNormalised and return through its double-click path, switches and
    buttons through its click path, so LINK pinning and FACTORY's confirmation hold from the keyboard too. */
class PanelOperable : public Operable
{
public:
    PanelOperable (PanelView& view, const char* elementId, const char* name, const char* help);

    Kind kind() const override;
    juce::String name() const override { return label; }
    juce::String help() const override;
    juce::String valueText() const override;
    bool isAvailable() const override;
    bool isOn() const override;
    int positions() const override;
    double position() const override;
    void moveTo (double position) override;
    void moveBy (double fraction) override;
    void setFromText (const juce::String& text) override;
    void press() override;
    void reset() override;
    double changeKey() const override;
    juce::Rectangle<int> area() const override;

    const juce::String& elementId() const noexcept { return id; }

private:
    PanelView::Control* control() const;
    void moveToNormalised (PanelView::Control& control, float value);

    PanelView& view;
    juce::String id;
    juce::String label;
    juce::String helpText;
    Kind fixedKind = Kind::button;
    // found again only after the view rebuilt its controls (a search by name on every poll adds up)
    mutable PanelView::Control* found = nullptr;
    mutable int foundInBuild = -1;
};

/** The names people know the panel's controls by, in reading order (each column top to bottom, left to
    right; the ids of both faces in one list). */
struct PanelControlName
{
    const char* elementId;
    const char* name;
    const char* help;
};

extern const std::array<PanelControlName, 25> kPanelControlNames;

} // namespace tarvelui
