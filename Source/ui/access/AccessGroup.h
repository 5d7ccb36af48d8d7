#pragma once

#include "ui/access/ControlAccessor.h"

#include <memory>
#include <vector>

namespace tarvelui
{

/** The accessors of one view: they live as its children, in reading order, and the view becomes a named
    group for assistive technology. */
class AccessGroup
{
public:
    AccessGroup (juce::Component& host, const juce::String& title, KeyboardUse& keyboardUse);
    ~AccessGroup();

    ControlAccessor& add (std::unique_ptr<Operable> operable);
    void clear();

    /** Follows every control (place, availability, announced value); from the view's own poll. */
    void poll();
    /** A face under the other face or under the information sheet is left out of the tree and the Tab
        order altogether. */
    void setExposed (bool exposed);
    bool isExposed() const noexcept { return exposed; }

    const std::vector<std::unique_ptr<ControlAccessor>>& accessors() const noexcept { return items; }
    /** The accessor of that name, or null. */
    ControlAccessor* find (juce::StringRef name) const;
    /** The accessor holding the keyboard focus, or null. */
    ControlAccessor* focused() const;

    juce::Component& host() noexcept { return view; }

private:
    juce::Component& view;
    KeyboardUse& keyboard;
    std::vector<std::unique_ptr<ControlAccessor>> items;
    bool exposed = true;
};

} // namespace tarvelui
