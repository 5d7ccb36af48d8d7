#include "Ink.h"

namespace artwork
{
namespace
{
    juce::GlyphArrangement arrange (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs;
    }

    float capHeight (const juce::Font& font)
    {
        return arrange (font, "H").getBoundingBox (0, -1, true).getHeight();
    }
} // namespace

juce::Font Ink::font (float height, float spacing) const
{
    juce::Font f (face);
    f = f.withHeight (height);
    f.setExtraKerningFactor (spacing);
    return f;
}

float Ink::width (const juce::String& text, float height, float spacing) const
{
    return arrange (font (height, spacing), text).getBoundingBox (0, -1, true).getWidth();
}

void Ink::centred (const juce::String& text, float cx, float cy, float height, float spacing, juce::Colour colour) const
{
    auto f = font (height, spacing);
    auto glyphs = arrange (f, text);
    auto box = glyphs.getBoundingBox (0, -1, true);
    g.setColour (colour);
    glyphs.draw (g, juce::AffineTransform::translation (cx - box.getCentreX(), cy + capHeight (f) * 0.5f));
}

void Ink::leftAligned (const juce::String& text, float x, float cy, float height, float spacing, juce::Colour colour) const
{
    auto f = font (height, spacing);
    auto glyphs = arrange (f, text);
    auto box = glyphs.getBoundingBox (0, -1, true);
    g.setColour (colour);
    glyphs.draw (g, juce::AffineTransform::translation (x - box.getX(), cy + capHeight (f) * 0.5f));
}
} // namespace artwork
