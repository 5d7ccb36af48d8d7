#pragma once

#include "Geometry.h"

namespace artwork
{
/** Signed distances in the image plane (negative inside). */
inline float sdCircle (float u, float v, float r) { return std::sqrt (u * u + v * v) - r; }

/** Capsule whose radius goes from r1 at (0, 0) to r2 at (0, h) along +y (x across). */
inline float sdUnevenCapsule (float x, float y, float r1, float r2, float h)
{
    x = std::abs (x);
    auto b = (r1 - r2) / h, a = std::sqrt (1.0f - b * b);
    auto k = -b * x + a * y;
    if (k < 0.0f)
        return std::sqrt (x * x + y * y) - r1;
    if (k > a * h)
        return std::sqrt (x * x + (y - h) * (y - h)) - r2;
    return x * a + y * b - r1;
}

/** Regular hexagon with a flat top and bottom; r is the inner radius (half the width across flats). */
inline float sdHexagon (float x, float y, float r)
{
    const float kx = -0.8660254f, ky = 0.5f, kz = 0.5773503f;
    x = std::abs (x);
    y = std::abs (y);
    auto d = 2.0f * std::min (kx * y + ky * x, 0.0f); // rotated so that flats are left and right
    y -= d * kx;
    x -= d * ky;
    y -= std::clamp (y, -kz * r, kz * r);
    x -= r;
    return std::sqrt (x * x + y * y) * (x > 0 ? 1.0f : -1.0f);
}

inline float sdRoundBox (float x, float y, float halfW, float halfH, float radius)
{
    auto qx = std::abs (x) - halfW + radius, qy = std::abs (y) - halfH + radius;
    auto ox = std::max (qx, 0.0f), oy = std::max (qy, 0.0f);
    return std::sqrt (ox * ox + oy * oy) + std::min (std::max (qx, qy), 0.0f) - radius;
}

/** Distance from (x, y) to the segment a–b. */
inline float sdSegment (float x, float y, float ax, float ay, float bx, float by)
{
    auto px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    auto t = std::clamp ((px * dx + py * dy) / std::max (dx * dx + dy * dy, 1e-9f), 0.0f, 1.0f);
    px -= dx * t;
    py -= dy * t;
    return std::sqrt (px * px + py * py);
}
} // namespace artwork
