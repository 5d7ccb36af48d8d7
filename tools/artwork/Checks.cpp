/*
 * Measures ink in the engraving layer and reports each place where it disagrees with the panel's
 * geometry. Selector labels must have their ink inside and centred in their click boxes; areas of
 * live text and buttons must be almost empty. The positions are recomputed here from the layout
 * elements, so a change to the panel's drawing has to be repeated in these formulas. Problems are
 * collected as text, and an empty list means that the face passed.
 */
#include "Checks.h"
#include "Artwork.h"
#include "Scales.h"

namespace artwork
{
namespace
{
    /** Sum of ink opacity in a rectangle of layout px (face-image coordinates), counting only pixels
        above a faint threshold so that the ink's soft bloom is not taken for ink; `centre` receives the
        ink's centre of mass. Pixels within `skipRadius` of `skip` are left out. */
    float inkIn (const Image8& image, juce::Rectangle<float> area, juce::Point<float>* centre = nullptr,
                 juce::Point<float> skip = {}, float skipRadius = 0)
    {
        // Layout px become stored pixels, rounded outwards and clamped to the image, so an area
        // partly or wholly outside it counts only what exists.
        auto x0 = std::max (0, (int) std::floor (area.getX() * kScale)), y0 = std::max (0, (int) std::floor (area.getY() * kScale));
        auto x1 = std::min (image.width, (int) std::ceil (area.getRight() * kScale));
        auto y1 = std::min (image.height, (int) std::ceil (area.getBottom() * kScale));
        float sum = 0, sx = 0, sy = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                juce::Point<float> p (((float) x + 0.5f) / kScale, ((float) y + 0.5f) / kScale);
                if (skipRadius > 0 && p.getDistanceFrom (skip) < skipRadius)
                    continue;
                if (auto a = image.at (x, y)[3]; a > 64)
                {
                    sum += (float) a / 255.0f;
                    sx += p.x * (float) a / 255.0f;
                    sy += p.y * (float) a / 255.0f;
                }
            }
        // Without ink the caller's point is left as it was, which also avoids dividing by zero.
        if (centre != nullptr && sum > 0)
            *centre = { sx / sum, sy / sum };
        // Nine stored pixels make one layout px, so the result is an area in layout px whatever
        // the stored scale.
        return sum / (kScale * kScale);
    }

    /** Distance from a knob's centre to the centre of its live readout, as the panel computes it. */
    float valueCentreBelow (const LayoutElement& e)
    {
        auto r = e.size / 2 + 3, best = r + 2;
        auto n = e.marks.size();
        for (int i = 0; i < n; ++i)
        {
            auto a = n > 1 ? juce::degreesToRadians (-135.0f + 270.0f * (float) i / (float) (n - 1)) : 0.0f;
            auto c = std::cos (a);
            best = std::max (best, -c * (r + 6));
            if (e.marks[i].isNotEmpty())
                best = std::max (best, 7.2f - c * (r + (e.marks[i].length() > 2 ? 21.0f : 17.4f)));
        }
        return std::ceil (best) + 9;
    }

    void mustBeClear (const Image8& image, juce::Rectangle<float> area, const juce::String& what, juce::StringArray& problems)
    {
        // Half a layout px of ink is tolerated, the equal of 4.5 fully opaque stored pixels.
        if (auto ink = inkIn (image, area); ink > 0.5f)
            problems.add ("ink over " + what + " (" + area.toString() + ", " + juce::String (ink, 1) + " px)");
    }
} // namespace

juce::StringArray checkEngravings (const LayoutFile& layout, const Image8& image, bool calibration)
{
    juce::StringArray problems;
    for (auto& e : calibration ? layout.calib : layout.front)
    {
        auto X = e.x + kEar, Y = e.y;
        if (e.type == "knob" && e.style == "chicken")
        {
            auto steps = e.marks.size();
            for (int i = 0; i < steps; ++i)
            {
                auto& mark = e.marks[i];
                // Positions lie 30 degrees apart and symmetric about the top: six marks run from
                // -75 to +75.
                auto a = juce::degreesToRadians (30.0f * (float) i - 15.0f * (float) (steps - 1));
                auto R = selectorLabelRadius (e, mark);
                auto lx = X + R * std::sin (a), ly = Y - R * std::cos (a);
                auto halfW = std::max (4.125f * (float) mark.length(), 9.0f);
                auto box = juce::Rectangle<float> (lx - halfW, ly - 9, 2 * halfW, 18);
                // the scale dot between label and knob is not part of the label
                auto dot = juce::Point<float> (X + (e.size * 0.58f + 3) * std::sin (a), Y - (e.size * 0.58f + 3) * std::cos (a));
                juce::Point<float> centre;
                auto inside = inkIn (image, box, &centre, dot, 3.0f);
                auto around = inkIn (image, box.expanded (4, 4), nullptr, dot, 3.0f);
                // Three separate failures: hardly any ink, over 10 % more ink just outside the
                // box, which means the label is cut by its edge, or ink more than 2 px off centre.
                if (inside < 5.0f || around > inside * 1.1f || centre.getDistanceFrom ({ lx, ly }) > 2.0f)
                    problems.add (e.id + " label " + mark + " is not centred in its click box " + box.toString()
                                  + " (ink centre " + centre.toString() + ", ink " + juce::String (inside, 1) + " inside, " + juce::String (around, 1) + " with 4 px round)");
            }
        }
        if (e.type == "knob" && e.style == "trimmer")
            mustBeClear (image, { X - 25, Y + valueCentreBelow (e) - 5, 50, 10 }, e.id + " readout", problems); // its text
        if (e.type == "button")
            mustBeClear (image, { X, Y, e.w, e.h }, e.id + " button", problems);
        if (e.type == "meters")
        {
            // Three columns with 12 px gaps: a width of 204 gives a pitch of 72 and centres at 30,
            // 102 and 174.
            auto pitch = (e.w - 24) / 3 + 12, half = (e.w - 24) / 6;
            auto ybot = Y + e.h - 68, ytop = Y + 4;
            for (int n = 0; n < 3; ++n)
            {
                auto cx = X + half + (float) n * pitch;
                mustBeClear (image, { cx - 24, ytop - 0.5f, 41, ybot - ytop + 1 }, e.id + " tube " + juce::String (n), problems);
                mustBeClear (image, { cx - 25, ybot + 8, 50, 10 }, e.id + " value " + juce::String (n), problems); // its text
                for (int v = 0; v <= 24; v += 4)
                {
                    auto t = ybot - (float) v / 24.0f * (ybot - ytop);
                    mustBeClear (image, { cx - 45, t - 4, 19, 8 }, e.id + " tick label " + juce::String (v), problems); // right-aligned text
                }
            }
        }
        if (e.id == "f_cal")
            for (int k = 0; k < 4; ++k)
            {
                // The offsets 49 and 47 below already contain the 40 px ear, which is why e.x is
                // used instead of X.
                auto yk = e.y + 38 + 40 * (float) k;
                mustBeClear (image, { e.x + 49, yk, e.w - 18, 14 }, "INFO caption " + juce::String (k), problems);
                mustBeClear (image, { e.x + 47, yk + 13, e.w - 10, 19 }, "INFO value " + juce::String (k), problems);
            }
    }
    return problems;
}
} // namespace artwork
