#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
/** Drawing helpers for the engraved ink, in layout px (the canvas transform does the 3×). */
struct Ink
{
    juce::Graphics& g;
    juce::Typeface::Ptr face;

    juce::Font font (float height, float spacing) const;

    /** Text centred on (cx, cy): horizontally on its ink, vertically on its capital height. */
    void centred (const juce::String& text, float cx, float cy, float height, float spacing, juce::Colour colour) const;

    /** Text starting at x, vertically centred on cy like centred(). */
    void leftAligned (const juce::String& text, float x, float cy, float height, float spacing, juce::Colour colour) const;

    /** Width of the text's ink, in layout px. */
    float width (const juce::String& text, float height, float spacing) const;
};
} // namespace artwork
