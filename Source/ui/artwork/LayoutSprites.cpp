/*
 * Chooses the strips that draw an element and works out the place and size of each square.
 * spritesFor() branches on the type, shifts x by kEar and takes sizes from the strip table, either
 * scaled to the element or at the strip's own cell size. A type with no branch gives an empty
 * list.
 */
#include "ui/artwork/Layout.h"

#include "ui/artwork/StripTable.h"

namespace tarvelui
{
namespace
{

// Face images carry a 40 px ear left of the face the layout describes.
constexpr float kEar = 40.0f;

/** Side of a strip's square drawn for an element length: proportional to the strip's nominal size. */
float scaledSize (const char* file, float length)
{
    // The name must be in the strip table, because the result is used directly.
    const auto* spec = stripSpec (file);
    // With a cell of 100 and a nominal size of 80, a length of 40 gives a square of 50. Without a
    // nominal size there is no ratio, and the cell is used unscaled.
    if (spec->nominal >= 1)
        return length * static_cast<float> (spec->cell) / static_cast<float> (spec->nominal);
    return static_cast<float> (spec->cell);
}

float cellOf (const char* file)
{
    return static_cast<float> (stripSpec (file)->cell);
}

const char* knobStrip (const Element& e)
{
    if (e.style == "chicken")
        return "bouton-frequence.png";
    if (e.style == "trimmer")
        return "ajustable.png";
    // Reached only when the style is neither chicken nor trimmer, so size does not matter for
    // those two.
    if (e.size >= 60.0f)
        return "bouton-niveau.png";
    return e.id == "mid_width" ? "bouton-largeur.png" : "bouton-gain.png";
}

} // namespace

std::vector<Sprite> Layout::spritesFor (const Element& e) const
{
    const float x = e.x + kEar;
    const float y = e.y;
    auto sprite = [] (const char* file, float sx, float sy, int index, float size) {
        return Sprite{ file, sx, sy, index, size };
    };

    if (e.type == "knob")
    {
        const auto* file = knobStrip (e);
        return { sprite (file, x, y, 0, e.size > 0.0f ? scaledSize (file, e.size) : cellOf (file)) };
    }
    if (e.type == "lamp")
        return { sprite ("lampe.png", x, y, 0, cellOf ("lampe.png")) };
    if (e.type == "lever")
    {
        const float s = e.size > 0.0f ? e.size : 70.0f;
        return { sprite ("levier-eq.png", x, y, 0, scaledSize ("levier-eq.png", s)) };
    }
    if (e.type == "toggle")
    {
        const float s = e.size > 0.0f ? e.size : 30.0f;
        // The lever keeps index 1 even when no lamp is drawn.
        const auto lever = sprite ("levier-petit.png", x, y, 1, scaledSize ("levier-petit.png", s));
        if (!e.lamp)
            return { lever };
        // The lamp's offset follows the toggle's size, 25 px at 30 and 50 px at 60, while the lamp
        // itself keeps its cell size.
        return { sprite ("lampe-petite.png", x - 25.0f * s / 30.0f, y, 0, cellOf ("lampe-petite.png")),
                 lever };
    }
    if (e.type == "xfmr")
        return { sprite ("lampe-petite.png", x - 18.0f, y - 6.0f, 0, cellOf ("lampe-petite.png")),
                 sprite ("levier-petit.png", x + 10.0f, y - 6.0f, 1,
                         scaledSize ("levier-petit.png", 30.0f)) };
    if (e.type == "trio")
    {
        const float cell = cellOf ("j113.png");
        return { sprite ("j113.png", x - 33.0f, y - 6.0f, 0, cell), sprite ("j113.png", x, y - 6.0f, 1, cell),
                 sprite ("j113.png", x + 33.0f, y - 6.0f, 2, cell) };
    }
    return {};
}

} // namespace tarvelui
