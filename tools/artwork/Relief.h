#pragma once

#include "Noise.h"

namespace artwork
{
/** Lighting factor of the powder coat's fine orange-peel relief at stored pixel (x, y), about 1 ± 0.1:
    the slope of a noise height field lit from the upper left. The ink printed on it follows it too. */
inline float panelRelief (float x, float y)
{
    constexpr float scale = 0.22f, e = 1.0f;
    auto h = [&] (float px, float py) { return fbm (px * scale, py * scale, 3, 313u); };
    auto gx = h (x + e, y) - h (x - e, y), gy = h (x, y + e) - h (x, y - e);
    return 1.0f - 0.45f * (gx + gy); // brighter where the surface faces up and left
}
} // namespace artwork
