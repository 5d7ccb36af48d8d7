#pragma once

#include <juce_core/juce_core.h>

namespace tarvelrender
{

/** A text folded for comparing what a user typed with a name or choice: lower case, the middle dot
    and the typographic minus and dashes read as "-", white space collapsed to single spaces. */
juce::String comparableText (const juce::String& text);

/** The same without any white space, so that "1.6kHz" meets "1.6 kHz". */
juce::String compactText (const juce::String& text);

/** True when typed equals reference once both are folded (with or without spaces). */
bool textsMatch (const juce::String& typed, const juce::String& reference);

} // namespace tarvelrender
