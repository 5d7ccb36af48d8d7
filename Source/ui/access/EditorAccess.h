#pragma once

#include "ui/access/AccessGroup.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TarvelProcessor;

namespace tarvelui
{

class PanelView;
class SystemBar;
class InfoOverlay;
class CurveDrawer;

/** A component that assistive technology passes through: its children are listed as if they were the
    parent's (the editor's zoomed layer). */
class UnannouncedLayer : public juce::Component
{
public:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }
};

/** The editor without a mouse: every control of the system bar, the visible face, the information sheet
    and the curve view as an accessible element that takes the keyboard focus in reading order. A click
    gives the focus to the editor; a key shows the amber focus ring, the mouse hides it again. Values are
    followed from the views' own 30 Hz polls. */
class EditorAccess : public juce::MouseListener, private juce::KeyListener, private juce::ComponentListener
{
public:
    struct Views
    {
        juce::AudioProcessorEditor& editor;
        juce::Component& content;
        SystemBar& bar;
        PanelView& front;
        PanelView& calib;
        CurveDrawer& curve;
        InfoOverlay& overlay;
        TarvelProcessor& processor;
    };

    explicit EditorAccess (Views views);
    ~EditorAccess() override;

    /** The face now shown (the editor's face switch). */
    void showFace (bool calibration);

    AccessGroup& barGroup() noexcept { return bar; }
    AccessGroup& frontGroup() noexcept { return front; }
    AccessGroup& calibGroup() noexcept { return calib; }
    AccessGroup& overlayGroup() noexcept { return overlay; }
    AccessGroup& curveGroup() noexcept { return curve; }
    KeyboardUse& keyboardUse() noexcept { return keyboard; }

    /** Every accessor in Tab order, whether or not it takes the focus now. */
    std::vector<ControlAccessor*> allAccessors() const;

private:
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void componentVisibilityChanged (juce::Component& component) override;

    void updateExposure();
    void pollPanel (AccessGroup& group, PanelView& view, int& generation);
    void focus (juce::Component* target);
    void setKeyboardActive (bool active);

    Views v;
    KeyboardUse keyboard;
    AccessGroup bar, front, calib, overlay, curve;
    int frontGeneration = -1;
    int calibGeneration = -1;
    bool showCalib = false;
};

} // namespace tarvelui
