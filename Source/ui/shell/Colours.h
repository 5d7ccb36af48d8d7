#pragma once

#include <juce_graphics/juce_graphics.h>

/** The panel's inks. */
namespace tarvelui::colours
{

inline const juce::Colour text { 0xfff4f0e6 };
inline const juce::Colour dim { 0xffa49d8e };

} // namespace tarvelui::colours
