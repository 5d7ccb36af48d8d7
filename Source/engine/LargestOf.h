#pragma once

#include <algorithm>

namespace tarvel
{

/** The largest of `start` and x[0 … count−1], for peak meters over magnitudes (never NaN or −0 among
    them), in four running maxima that do not wait on each other. */
inline float largestOf (const float* x, int count, float start) noexcept
{
    float m[4] = { start, start, start, start };
    int k = 0;
    for (; k + 4 <= count; k += 4)
        for (int i = 0; i < 4; ++i)
            m[i] = std::max (m[i], x[k + i]);
    for (; k < count; ++k)
        m[0] = std::max (m[0], x[k]);
    return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
}

} // namespace tarvel
