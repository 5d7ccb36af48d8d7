/*
 * Keeps two kinds of area apart: boundsOf() covers what is drawn, while hitZonesOf() gives mouse
 * areas sized by element type. controlAt() rebuilds the zones on each call, so nothing here has to
 * be invalidated when the layout changes. Where zones overlap, the control that comes first in the
 * list wins.
 */
#include "ui/panel/PanelView.h"

// Where things sit on a face: repaint bounds, readout positions and the mouse-sensitive zones.
// Face-image coordinates: an element's x plus the 40 px ear.

namespace tarvelui
{

namespace
{
constexpr float kEar = 40.0f;

HitZone circle (float cx, float cy, float radius)
{
    HitZone z;
    z.round = true;
    z.cx = cx;
    z.cy = cy;
    z.radius = radius;
    return z;
}

HitZone box (float x, float y, float w, float h)
{
    HitZone z;
    z.round = false;
    z.rect = { x, y, w, h };
    return z;
}

bool zoneContains (const HitZone& z, juce::Point<float> p)
{
    if (z.round)
        return juce::Point<float> (z.cx, z.cy).getDistanceFrom (p) <= z.radius;
    // Left and top edges belong to the box, right and bottom do not, so boxes that touch share no
    // point. Circles include their edge.
    return z.rect.getX() <= p.x && p.x < z.rect.getX() + z.rect.getWidth() && z.rect.getY() <= p.y &&
           p.y < z.rect.getY() + z.rect.getHeight();
}

// Rounds outwards so that no partly covered pixel is lost: x = 10.2 with width 5 becomes 10 to 16.
juce::Rectangle<int> integerBounds (juce::Rectangle<float> r)
{
    const int left = (int) std::floor (r.getX());
    const int top = (int) std::floor (r.getY());
    const int right = (int) std::ceil (r.getRight());
    const int bottom = (int) std::ceil (r.getBottom());
    return { left, top, right - left, bottom - top };
}
} // namespace

juce::Rectangle<int> PanelView::boundsOf (const Element& e) const
{
    if (e.type == "button")
        return integerBounds ({ e.x + kEar, e.y, e.w, e.h }).expanded (3);

    juce::Rectangle<float> area;
    bool any = false;
    for (const auto& s : bank.layout.spritesFor (e))
    {
        // Sprite positions are centres and are used without kEar, unlike the element's own x.
        const juce::Rectangle<float> square (s.x - s.size / 2.0f, s.y - s.size / 2.0f, s.size, s.size);
        // The first square replaces the empty rectangle; a union with it would stretch the area to
        // the origin.
        area = any ? area.getUnion (square) : square;
        any = true;
    }
    if (!any)
        return {};
    return integerBounds (area).expanded (3);
}

// Returns how far below the knob's centre its value text sits, clear of the ticks and marks. For
// size 40 and three marks of one or two characters, r is 23, the lowest mark reaches 7.2 + 0.707 ×
// 40.4 = 35.8, and the result is 36 + 9 = 45.
float PanelView::valueCentreBelow (const Element& e) const
{
    const double r = e.size / 2.0 + 3.0;
    double best = r + 2.0;
    const int n = (int) e.marks.size();
    for (int i = 0; i < n; ++i)
    {
        // Zero degrees points up, so a negative cosine means below the centre. A lone mark sits at
        // the top, which also avoids dividing by zero.
        const double degrees = n == 1 ? 0.0 : -135.0 + 270.0 * i / (n - 1);
        const double c = std::cos (juce::degreesToRadians (degrees));
        best = std::max (best, -c * (r + 6.0));
        const juce::String mark (e.marks[(size_t) i]);
        if (mark.isNotEmpty())
        {
            const double t = mark.length() > 2 ? 21.0 : 17.4;
            best = std::max (best, 7.2 - c * (r + t));
        }
    }
    return (float) (std::ceil (best) + 9.0);
}

juce::Rectangle<int> PanelView::rectOf (const char* id) const
{
    if (const auto* e = findElement (id))
        return integerBounds ({ e->x + kEar, e->y, e->w, e->h });
    return {};
}

std::vector<HitZone> PanelView::hitZonesOf (const Control& c) const
{
    const auto& e = *c.element;
    const float x = e.x + kEar;
    const float y = e.y;
    std::vector<HitZone> zones;

    if (e.type == "knob")
    {
        const float margin = e.style == "trimmer" ? 10.0f : e.style == "chicken" ? 12.0f : 15.0f;
        zones.push_back (circle (x, y, e.size / 2.0f + margin));
    }
    else if (e.type == "lever")
    {
        const auto sprites = bank.layout.spritesFor (e);
        // A lever without sprites gets no zone and cannot be hit.
        if (!sprites.empty())
        {
            const auto& s = sprites.front();
            const float half = s.size / 2.0f + 4.0f;
            zones.push_back (box (s.x - half, s.y - half, 2.0f * half, 2.0f * half));
        }
    }
    else if (e.type == "toggle")
    {
        // from 12 px left of the small lamp to 16 s + 50 px right of the lever's centre
        const float s = e.size > 0.0f ? e.size / 30.0f : 1.0f;
        // With size 30, s is 1 and the box runs from x − 37 to x + 66.
        zones.push_back (box (x - 25.0f * s - 12.0f, y - 16.0f * s, 41.0f * s + 62.0f, 32.0f * s));
    }
    else if (e.type == "xfmr")
        zones.push_back (box (x - 30.0f, y - 22.0f, 56.0f, 32.0f));
    else if (e.type == "trio")
    {
        // One box per sprite in sprite order, so the zone index from controlAt() tells which
        // position was hit.
        for (const auto& s : bank.layout.spritesFor (e))
            zones.push_back (box (s.x - 16.5f, s.y - 22.0f, 33.0f, 52.0f));
    }
    else if (e.type == "button")
        zones.push_back (box (x - 2.0f, y - 2.0f, e.w + 4.0f, e.h + 4.0f));

    return zones;
}

// The pointer refers into the controls list and holds while that list is unchanged. On a miss
// *zoneIndex keeps its old value.
PanelView::Control* PanelView::controlAt (juce::Point<float> position, int* zoneIndex)
{
    for (auto& c : controls)
    {
        const auto zones = hitZonesOf (c);
        for (size_t i = 0; i < zones.size(); ++i)
            if (zoneContains (zones[i], position))
            {
                if (zoneIndex != nullptr)
                    *zoneIndex = (int) i;
                return &c;
            }
    }
    return nullptr;
}

} // namespace tarvelui
