#pragma once

#include "ui/access/Operable.h"

#include <functional>
#include <memory>

namespace tarvelui
{

/** Whether the keyboard is driving the editor: set by a key, cleared by the mouse. The focus ring shows only
    while it is set, so pictures of a mouse session never carry one. */
struct KeyboardUse
{
    bool active = false;
};

/** An invisible child laid over one control of a view: it takes the keyboard focus, turns keys into the
    control's own operations and describes the control to assistive technology. It never takes a mouse
    click and draws nothing but the focus ring. */
class ControlAccessor : public juce::Component
{
public:
    ControlAccessor (std::unique_ptr<Operable> operable, KeyboardUse& keyboardUse);
    ~ControlAccessor() override;

    Operable& operable() noexcept { return *target; }
    const Operable& operable() const noexcept { return *target; }

    /** Hidden controls take no focus and leave the accessibility tree, without any repaint. */
    void setExposed (bool exposed);
    bool isExposed() const noexcept { return exposed; }

    /** Called with Escape (the information sheet closes with it). */
    std::function<void()> onEscape;
    /** Called after a key operated the control, so that its group follows at once. */
    std::function<void()> onOperated;

    /** Follows the control: its place, whether it is available, and a change of what it announces. */
    void poll();
    /** Host or program changes noticed by `poll` (each one announced to assistive technology). */
    int announcedChanges() const noexcept { return changes; }

    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    bool showsFocusRing() const;

    /** The handler assistive technology talks to (made on demand by the framework; public for tests). */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void applyExposure();
    bool continuousKey (const juce::KeyPress& key);
    bool steppedKey (const juce::KeyPress& key);
    bool operate (const juce::KeyPress& key);
    void step (int direction);

    std::unique_ptr<Operable> target;
    KeyboardUse& keyboard;
    bool exposed = true;
    bool available = true;
    double lastKey = 0.0;
    int changes = 0;
};

} // namespace tarvelui
