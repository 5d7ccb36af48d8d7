/*
 * Draws the printed scale round a knob through the Ink it is given. engraveKnob() has two layouts:
 * the "chicken" style spreads its labels in fixed steps about the top and returns early, while the
 * others spread theirs over a 270° sweep of dots or ticks. Both place their parts with polar(),
 * and the caption comes last because its height can depend on the labels already drawn.
 */
#include "Scales.h"
#include "Artwork.h"

namespace artwork
{
namespace
{
    // Angles run clockwise from the top because y grows downwards: 0° is straight above the centre
    // and 90° is to its right.
    juce::Point<float> polar (float cx, float cy, float radius, float degreesFromTop)
    {
        auto a = juce::degreesToRadians (degreesFromTop);
        return { cx + radius * std::sin (a), cy - radius * std::cos (a) };
    }

    /** A bell curve, narrow or wide, centred on (cx, cy), as on the width scale's two ends. */
    void bellCurve (const Ink& ink, float cx, float cy, bool wide, const Typography& typo)
    {
        auto halfW = 7.0f * typo.picto, height = 6.0f * typo.picto, sigma = (wide ? 3.6f : 1.5f) * typo.picto;
        juce::Path p;
        for (int i = 0; i <= 48; ++i)
        {
            auto x = -halfW + 2.0f * halfW * (float) i / 48.0f;
            // The peak lies at cy - height / 2 and the feet near cy + height / 2, so the picture
            // is centred on cy.
            auto y = cy + height * 0.5f - height * std::exp (-(x / sigma) * (x / sigma));
            if (i == 0)
                p.startNewSubPath (cx + x, y);
            else
                p.lineTo (cx + x, y);
        }
        ink.g.setColour (typo.ink);
        ink.g.strokePath (p, juce::PathStrokeType (typo.pictoStroke * 0.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void dot (const Ink& ink, juce::Point<float> c, float diameter, juce::Colour colour)
    {
        ink.g.setColour (colour);
        ink.g.fillEllipse (c.x - diameter * 0.5f, c.y - diameter * 0.5f, diameter, diameter);
    }
} // namespace

// Longer marks sit further out to clear the knob: at size 80 the radius is 61.275 for one or two
// characters and 65.025 from three on.
float selectorLabelRadius (const LayoutElement& e, const juce::String& mark)
{
    return std::max (e.size * 29.0f / 50.0f, e.size * 0.5f) + (mark.length() < 3 ? 14.875f : 18.625f);
}

void engraveKnob (const Ink& ink, const LayoutElement& e, const Typography& typo)
{
    // Layout x does not include the left ear, so it is added here.
    auto cx = e.x + kEar, cy = e.y;
    auto n = e.marks.size();

    if (e.style == "chicken")
    {
        // labels exactly where a click selects their position; a dot between each label and the knob
        for (int i = 0; i < n; ++i)
        {
            // Steps of 30° centred on the top: six marks stand at -75, -45, -15, 15, 45 and 75°.
            auto a = 30.0f * (float) i - 15.0f * (float) (n - 1);
            auto& mark = e.marks[i];
            ink.centred (mark, polar (cx, cy, selectorLabelRadius (e, mark), a).x, polar (cx, cy, selectorLabelRadius (e, mark), a).y,
                         typo.marks, 0.02f, typo.ink);
            dot (ink, polar (cx, cy, e.size * 0.58f + 3.0f, a), typo.dot, typo.ink);
        }
        if (e.unit.isNotEmpty())
            ink.centred (e.unit, cx, cy + e.size * 0.5f + 8.0f, typo.unit, typo.unitLs, typo.ink);
        return;
    }

    auto trimmer = e.style == "trimmer";
    auto big = ! trimmer && e.size >= 60.0f;
    auto r = e.size * 0.5f + 3.0f; // same radii as the readouts placed under the trimmers
    auto markHeight = trimmer ? typo.marksTrimmer : typo.marks;
    float textTop = r + 6.0f + typo.dot; // how far up the scale reaches, for the caption above
    for (int i = 0; i < n; ++i)
    {
        // Eleven marks stand 27° apart, from -135 to 135°. A single mark goes to the top, which
        // also avoids dividing by zero.
        auto a = n > 1 ? -135.0f + 270.0f * (float) i / (float) (n - 1) : 0.0f;
        auto& mark = e.marks[i];
        if (big)
        {
            // The ends and the middle get longer, thicker ticks: of eleven, numbers 0, 5 and 10.
            auto major = i == 0 || i == n - 1 || i == n / 2;
            auto from = polar (cx, cy, r + 1.0f, a), to = polar (cx, cy, r + (major ? 8.0f : 6.0f), a);
            ink.g.setColour (typo.ink);
            ink.g.drawLine ({ from, to }, typo.tick * (major ? 1.25f : 1.0f));
        }
        else
            dot (ink, polar (cx, cy, r + 6.0f, a), typo.dot * (trimmer ? 0.85f : 1.0f), typo.ink);

        // A leading "~" asks for a pictogram instead of text; "wide" anywhere in the mark selects
        // the wide curve.
        if (mark.startsWith ("~"))
        {
            auto p = polar (cx, cy, r + 18.0f, a);
            bellCurve (ink, p.x, p.y, mark.contains ("wide"), typo);
        }
        else if (mark.isNotEmpty())
        {
            auto radius = r + (mark.length() > 2 ? 21.0f : 17.4f);
            auto p = polar (cx, cy, radius, a);
            ink.centred (mark, p.x, p.y, markHeight, 0.0f, typo.ink);
            // The cosine is negative below the centre, so only marks in the upper half can push
            // the caption up.
            textTop = std::max (textTop, radius * std::cos (juce::degreesToRadians (a)) + 5.0f);
        }
    }

    if (e.label.isEmpty())
        return;
    // Big knobs carry the caption in the scale's open gap at the bottom; the others have it above
    // the highest text.
    if (big)
        ink.centred (e.label, cx, cy + e.size * 0.5f + 9.0f, typo.label, typo.labelLs, typo.ink);
    else
        ink.centred (e.label, cx, cy - textTop - (trimmer ? 10.0f : 8.0f), trimmer ? typo.small : typo.label, typo.labelLs, typo.ink);
}
} // namespace artwork
