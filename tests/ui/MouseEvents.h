#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse event at a point of a component, as the framework would deliver it. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, float x, float y, juce::ModifierKeys mods = {},
                                      int clicks = 1, juce::Point<float> downAt = { -1.0f, -1.0f })
{
    const juce::Point<float> down = downAt.x < 0.0f ? juce::Point<float> (x, y) : downAt;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(),
                             clicks, down != juce::Point<float> (x, y));
}
