#pragma once

#include <cmath>
#include <cstdint>

namespace artwork
{
/** Integer hash noise: the same numbers on every machine and run. */
inline uint32_t hash3 (int32_t x, int32_t y, uint32_t seed)
{
    auto h = (uint32_t) x * 0x8da6b343u ^ (uint32_t) y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

/** Uniform 0…1 for one lattice point. */
inline float hashUnit (int32_t x, int32_t y, uint32_t seed) { return (float) (hash3 (x, y, seed) >> 8) * (1.0f / 16777216.0f); }

/** Smooth value noise, 0…1. */
inline float valueNoise (float x, float y, uint32_t seed)
{
    auto fx = std::floor (x), fy = std::floor (y);
    auto ix = (int32_t) fx, iy = (int32_t) fy;
    auto tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto a = hashUnit (ix, iy, seed), b = hashUnit (ix + 1, iy, seed);
    auto c = hashUnit (ix, iy + 1, seed), d = hashUnit (ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

/** Fractal sum of value noise, roughly 0…1, mean 0.5. */
inline float fbm (float x, float y, int octaves, uint32_t seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i)
    {
        sum += valueNoise (x, y, seed + (uint32_t) i * 101u) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}
} // namespace artwork
