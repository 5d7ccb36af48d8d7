#include "ui/access/EditorAccess.h"

#include "ui/access/AccessControls.h"
#include "ui/companions/CurveDrawer.h"
#include "ui/companions/InfoOverlay.h"
#include "ui/companions/SystemBar.h"
#include "ui/panel/PanelView.h"

namespace tarvelui
{

namespace
{
/** Clicks on the views no longer move the focus by themselves: the editor gives it to the clicked control. */
void leaveFocusToEditor (juce::Component& c)
{
    c.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : c.getChildren())
        leaveFocusToEditor (*child);
}
} // namespace

EditorAccess::EditorAccess (Views views)
    : v (views)
    , bar (v.bar, "System bar", keyboard)
    , front (v.front, "Front panel", keyboard)
    , calib (v.calib, "Calibration panel", keyboard)
    , overlay (v.overlay, "Settings and information", keyboard)
    , curve (v.curve, "Response curve", keyboard)
{
    v.editor.setTitle ("Tarvel");
    v.editor.setWantsKeyboardFocus (true);
    v.editor.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    v.editor.addKeyListener (this);
    leaveFocusToEditor (v.content);

    // the sheet's own buttons stay for the mouse; the sheet's accessors stand for them
    for (auto* child : v.overlay.getChildren())
    {
        child->setAccessible (false);
        child->setWantsKeyboardFocus (false);
    }

    addSystemBarControls (bar, v.bar, v.processor);
    addPanelControls (front, v.front);
    addPanelControls (calib, v.calib);
    addOverlayControls (overlay, v.overlay, v.processor);
    addCurveControls (curve, v.curve, v.processor);
    frontGeneration = v.front.builtGeneration;
    calibGeneration = v.calib.builtGeneration;

    v.front.onPolled = [this] { pollPanel (front, v.front, frontGeneration); };
    v.calib.onPolled = [this] { pollPanel (calib, v.calib, calibGeneration); };
    v.bar.onPolled = [this]
    {
        bar.poll();
        if (v.overlay.isVisible()) // the sheet has no timer of its own
            overlay.poll();
    };
    v.curve.onPolled = [this] { curve.poll(); };

    v.content.addMouseListener (this, true);
    v.overlay.addComponentListener (this);
    updateExposure();
}

EditorAccess::~EditorAccess()
{
    v.front.onPolled = nullptr;
    v.calib.onPolled = nullptr;
    v.bar.onPolled = nullptr;
    v.curve.onPolled = nullptr;
    v.overlay.removeComponentListener (this);
    v.content.removeMouseListener (this);
    v.editor.removeKeyListener (this);
}

std::vector<ControlAccessor*> EditorAccess::allAccessors() const
{
    std::vector<ControlAccessor*> all;
    for (const auto* group : { &bar, &front, &calib, &overlay, &curve })
        for (const auto& item : group->accessors())
            all.push_back (item.get());
    return all;
}

void EditorAccess::showFace (bool calibration)
{
    showCalib = calibration;
    updateExposure();
}

void EditorAccess::updateExposure()
{
    const bool sheet = v.overlay.isVisible();
    front.setExposed (!showCalib && !sheet);
    calib.setExposed (showCalib && !sheet);
    if (keyboard.active && juce::Component::getCurrentlyFocusedComponent() == nullptr)
        focus (&v.editor);
}

void EditorAccess::pollPanel (AccessGroup& group, PanelView& view, int& generation)
{
    if (view.builtGeneration != generation)
    {
        // a reloaded layout brings new controls
        group.clear();
        addPanelControls (group, view);
        generation = view.builtGeneration;
    }
    group.poll();
}

void EditorAccess::focus (juce::Component* target)
{
    if (target != nullptr && target->isShowing())
        target->grabKeyboardFocus();
}

void EditorAccess::setKeyboardActive (bool active)
{
    if (keyboard.active == active)
        return;
    keyboard.active = active;
    if (auto* focused = dynamic_cast<ControlAccessor*> (juce::Component::getCurrentlyFocusedComponent()))
        focused->repaint();
}

void EditorAccess::mouseDown (const juce::MouseEvent&)
{
    // the editor, not the clicked control, takes the focus: a key meant for the host (Space for its
    // transport) must not flip the switch that was just clicked; Tab then starts from the first control
    setKeyboardActive (false);
    focus (&v.editor);
}

bool EditorAccess::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    setKeyboardActive (true);
    if (key.getKeyCode() != juce::KeyPress::tabKey ||
        dynamic_cast<ControlAccessor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    // from the editor itself, Tab enters the controls at the first one, Shift+Tab at the last
    const auto reachable = v.editor.createKeyboardFocusTraverser()->getAllComponents (&v.editor);
    if (!reachable.empty())
        focus (key.getModifiers().isShiftDown() ? reachable.back() : reachable.front());
    return true;
}

void EditorAccess::componentVisibilityChanged (juce::Component&)
{
    updateExposure();
    overlay.poll();
    if (!keyboard.active)
        return;
    if (v.overlay.isVisible())
    {
        for (const auto& item : overlay.accessors())
            if (item->getWantsKeyboardFocus())
                return focus (item.get());
    }
    else
    {
        focus (bar.find ("About Tarvel"));
    }
}

} // namespace tarvelui
