/*
 * Holds the accessors of one view and passes polls and exposure on to them. Adding one makes it a
 * child of the view and ties its key operations to a poll of the whole group, so other controls
 * changed by the same key follow at once. The view and the shared keyboard state are held by
 * reference and must outlive the group.
 */
#include "ui/access/AccessGroup.h"

namespace tarvelui
{

AccessGroup::AccessGroup (juce::Component& host, const juce::String& title, KeyboardUse& keyboardUse)
    : view (host)
    , keyboard (keyboardUse)
{
    view.setTitle (title);
    view.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
}

AccessGroup::~AccessGroup()
{
    clear();
}

ControlAccessor& AccessGroup::add (std::unique_ptr<Operable> operable)
{
    auto accessor = std::make_unique<ControlAccessor> (std::move (operable), keyboard);
    // reading order is the order of adding, whatever the places
    accessor->setExplicitFocusOrder ((int) items.size() + 1);
    accessor->setExposed (exposed);
    accessor->onOperated = [this] { poll(); };
    view.addAndMakeVisible (*accessor);
    items.push_back (std::move (accessor));
    return *items.back();
}

void AccessGroup::clear()
{
    // The view does not own its children, so each is detached before the list destroys it.
    for (auto& item : items)
        view.removeChildComponent (item.get());
    items.clear();
}

void AccessGroup::poll()
{
    for (auto& item : items)
        item->poll();
}

void AccessGroup::setExposed (bool shouldBeExposed)
{
    if (exposed == shouldBeExposed)
        return;
    exposed = shouldBeExposed;
    view.setAccessible (exposed);
    for (auto& item : items)
        item->setExposed (exposed);
}

// With duplicate names, the one added first wins.
ControlAccessor* AccessGroup::find (juce::StringRef name) const
{
    for (auto& item : items)
        if (item->operable().name() == name)
            return item.get();
    return nullptr;
}

ControlAccessor* AccessGroup::focused() const
{
    for (auto& item : items)
        if (item->hasKeyboardFocus (false))
            return item.get();
    return nullptr;
}

} // namespace tarvelui
