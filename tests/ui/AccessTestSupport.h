#pragma once

#include "TemporaryHome.h"

#include "processor/TarvelProcessor.h"
#include "ui/access/AccessorHandler.h"
#include "ui/shell/Preferences.h"
#include "ui/shell/TarvelEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tarveltest
{

/** One element of the accessibility tree as a screen reader would read it. */
struct AccessNode
{
    tarvelui::ControlAccessor* accessor;
    juce::AccessibilityRole role;
    juce::String name;
    juce::String value;
};

/** The accessible elements under a container, in the tree's order: the framework's own walk (its focus
    traverser over each focus container, skipping what is not accessible or ignored), less the on-screen
    check, which needs a window a headless test does not have. */
inline void collectAccessible (juce::Component& container, std::vector<AccessNode>& out)
{
    for (auto* c : container.createFocusTraverser()->getAllComponents (&container))
    {
        if (!c->isAccessible())
            continue;
        if (auto* accessor = dynamic_cast<tarvelui::ControlAccessor*> (c))
        {
            const auto handler = accessor->createAccessibilityHandler();
            if (handler->isIgnored())
                continue;
            const auto* value = handler->getValueInterface();
            out.push_back ({ accessor, handler->getRole(), handler->getTitle(),
                             value != nullptr ? value->getCurrentValueAsString() : juce::String() });
        }
        else if (c->isFocusContainer())
        {
            collectAccessible (*c, out);
        }
    }
}

/** Counts the host gestures of every parameter. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    int begins = 0;
    int ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

/** A headless editor on a fresh processor, with its gestures counted. */
class AccessFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tarvelui::saveZoom (100);
        editor.reset (static_cast<TarvelEditor*> (processor.createEditor()));
        for (auto* p : processor.getParameters())
            p->addListener (&gestures);
    }

    void TearDown() override
    {
        for (auto* p : processor.getParameters())
            p->removeListener (&gestures);
        editor.reset();
    }

    std::vector<AccessNode> tree()
    {
        std::vector<AccessNode> nodes;
        collectAccessible (*editor, nodes);
        return nodes;
    }

    const AccessNode* node (const std::vector<AccessNode>& nodes, const juce::String& name)
    {
        for (const auto& n : nodes)
            if (n.name == name)
                return &n;
        return nullptr;
    }

    /** The accessor of that name that the tree reaches now. */
    tarvelui::ControlAccessor& reach (const juce::String& name)
    {
        const auto nodes = tree();
        const auto* n = node (nodes, name);
        EXPECT_NE (n, nullptr) << name << " is not in the tree";
        if (n == nullptr)
            throw std::runtime_error ("unreachable control");
        return *n->accessor;
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    /** What a host's automation does: a new value, notified, outside any gesture of the editor. */
    void automate (const char* id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    TemporaryHome home;
    TarvelProcessor processor;
    std::unique_ptr<TarvelEditor> editor;
    GestureCount gestures;
};

} // namespace tarveltest
