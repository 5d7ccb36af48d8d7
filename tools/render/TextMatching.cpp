/*
 * Folds texts character by character into a common form, so that differences in case, dashes and
 * spacing don't stop a match.
 */
#include "TextMatching.h"

namespace tarvelrender
{

juce::String comparableText (const juce::String& text)
{
    juce::String folded;
    bool pendingSpace = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        juce::juce_wchar c = *p;
        if (c == 0x00b7 || c == 0x2212 || c == 0x2013 || c == 0x2014)
            c = '-';
        if (juce::CharacterFunctions::isWhitespace (c) || c == 0x00a0)
        {
            // The space waits for the next visible character, so leading and trailing white space
            // vanish and a run becomes one space.
            pendingSpace = folded.isNotEmpty();
            continue;
        }
        if (pendingSpace)
            folded << ' ';
        pendingSpace = false;
        folded << juce::String::charToString (juce::CharacterFunctions::toLowerCase (c));
    }
    return folded;
}

juce::String compactText (const juce::String& text)
{
    return comparableText (text).removeCharacters (" ");
}

bool textsMatch (const juce::String& typed, const juce::String& reference)
{
    // The second test alone accepts texts that differ in spacing.
    return comparableText (typed) == comparableText (reference) ||
           compactText (typed) == compactText (reference);
}

} // namespace tarvelrender
