#include "ui/panel/PanelView.h"

// Which frame of its strip each sprite shows: from the bound parameter, or from the layout's
// defaults for an element without one.

namespace tarvelui
{

namespace
{
int turnFrame (double fraction)
{
    return juce::roundToInt (fraction * 127.0); // 128-frame strips over the 270° sweep
}

int chickenDefault (const Element& e)
{
    return e.hasSel ? e.sel : 0;
}

int trimmerDefault (const Element& e)
{
    if (e.hasSel)
        return turnFrame (e.sel / (std::max ((int) e.marks.size(), 2) - 1.0));
    return turnFrame (e.hasValue ? e.value : 0.5);
}
} // namespace

int PanelView::frameFor (const Element& e, const Sprite& sprite) const
{
    const auto* c = controlFor (e);
    const bool bound = c != nullptr && c->parameter != nullptr;
    const float v = bound ? c->parameter->getValue() : 0.0f;

    if (e.type == "lamp")
        return lampIndex;
    if (e.type == "lever")
        return bound && v > 0.5f ? 1 : 0;
    if (e.type == "toggle" || e.type == "xfmr")
    {
        // sprite 0 is the small lamp (lit when on), sprite 1 the lever (down when off)
        if (bound)
            return sprite.index == 0 ? (v > 0.5f ? 1 : 0) : (v <= 0.5f ? 1 : 0);
        if (e.type == "toggle")
            return sprite.index == 0 ? 1 : 0;
        return ((sprite.index != 0) != e.on) ? 1 : 0;
    }
    if (e.type == "trio")
    {
        const int selected = bound ? stepOf (*c) : (e.hasSel ? e.sel : 1);
        return 2 * sprite.index + (sprite.index == selected ? 1 : 0);
    }
    if (e.type == "knob")
    {
        if (bound && c->kind == stepped)
        {
            if (e.style == "trimmer")
                return turnFrame (stepOf (*c) / (std::max (c->steps, 2) - 1.0));
            return stepOf (*c);
        }
        if (bound)
            return turnFrame (normalised (*c));
        if (e.style == "chicken")
            return chickenDefault (e);
        if (e.style == "trimmer")
            return trimmerDefault (e);
        return e.hasValue ? turnFrame (e.value) : 64;
    }
    return 0;
}

} // namespace tarvelui
