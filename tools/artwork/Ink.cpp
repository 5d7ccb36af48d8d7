/*
 * Places single lines of type by their glyph outlines. Each call builds a font from the face, lays
 * the text out from the origin, measures it and, when drawing, shifts it into place. Widths match
 * the drawn ink only when height and spacing are the same in both calls.
 */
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

    /** Bounds of the glyphs' outlines (a glyph arrangement's own boxes are whole line heights). */
    juce::Rectangle<float> inkBounds (const juce::GlyphArrangement& glyphs)
    {
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds();
    }

    // Measured on a fixed letter, so the baseline stays put whatever letters the text holds.
    float capHeight (const juce::Font& font)
    {
        return inkBounds (arrange (font, "H")).getHeight();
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
    return inkBounds (arrange (font (height, spacing), text)).getWidth();
}

void Ink::centred (const juce::String& text, float cx, float cy, float height, float spacing, juce::Colour colour) const
{
    auto f = font (height, spacing);
    auto glyphs = arrange (f, text);
    auto box = inkBounds (glyphs);
    g.setColour (colour);
    // The glyphs stand on baseline zero, so capitals 10 px tall need their baseline at cy + 5.
    glyphs.draw (g, juce::AffineTransform::translation (cx - box.getCentreX(), cy + capHeight (f) * 0.5f));
}

void Ink::leftAligned (const juce::String& text, float x, float cy, float height, float spacing, juce::Colour colour) const
{
    auto f = font (height, spacing);
    auto glyphs = arrange (f, text);
    auto box = inkBounds (glyphs);
    g.setColour (colour);
    // Taking off box.getX() makes the ink itself, not the first glyph's side bearing, start at x.
    glyphs.draw (g, juce::AffineTransform::translation (x - box.getX(), cy + capHeight (f) * 0.5f));
}
} // namespace artwork
