#pragma once

#include "model/numeric/SimdLanes.h"

#include <cmath>

namespace tarvel
{

/** Below this |m| the Langevin function comes from its series. Written as coth m − 1/m, both terms are
    near 1/m there and cancel: at |m| = 0.001 that formula keeps only about seven digits of L and fewer
    of L', which is where the core sits at every zero crossing. */
inline constexpr double langevinSeriesLimit = 0.3;

/** L(m) = coth m − 1/m and L'(m) = 1/m² − 1/sinh² m at one point (T = double) or per lane. */
template <typename T> struct LangevinOf
{
    T value;
    T slope;
};
using Langevin = LangevinOf<double>;

/** L and L' from their Taylor series, nine terms each, which reach
    the last bit for |m| < langevinSeriesLimit (the terms fall by (m/π)² each). Evaluated in Estrin's
    scheme so that the chain of dependent operations stays short; the same operations for double and for
    a pair of lanes, so both give the same bits. */
template <typename T> struct LangevinSeries
{
    static LangevinOf<T> at (T m) noexcept
    {
        // L = Σ cₙ·m^(2n+1), L' = Σ (2n+1)·cₙ·m^(2n); cₙ = 2^(2n+2)·B(2n+2)/(2n+2)!
        constexpr double c[9] = { 1.0 / 3.0,
                                  -1.0 / 45.0,
                                  2.0 / 945.0,
                                  -1.0 / 4725.0,
                                  2.0 / 93555.0,
                                  -1382.0 / 638512875.0,
                                  4.0 / 18243225.0,
                                  -3617.0 / 162820783125.0,
                                  87734.0 / 38979295480125.0 };
        const T z = m * m;
        const T z2 = z * z;
        const T z4 = z2 * z2;
        const T z8 = z4 * z4;
        auto series = [&] (auto coefficient) noexcept
        {
            auto pair = [&] (int n) noexcept
            { return splat<T> (coefficient (n)) + splat<T> (coefficient (n + 1)) * z; };
            return (pair (0) + z2 * pair (2)) + z4 * (pair (4) + z2 * pair (6)) + z8 * splat<T> (coefficient (8));
        };
        const T p = series ([&] (int n) { return c[n]; });
        const T q = series ([&] (int n) { return (2 * n + 1) * c[n]; });
        return { m * p, q };
    }
};

/** The series near zero, the exponential form elsewhere. */
inline Langevin langevin (double m) noexcept
{
    const double am = std::abs (m);
    if (am < langevinSeriesLimit)
        return LangevinSeries<double>::at (m);
    if (am > 20.0)
    {
        // coth |m| = 1 and 1/sinh² |m| = 4·e^(−2|m|) to double precision
        return { std::copysign (1.0, m) - 1.0 / m, 1.0 / (m * m) - 4.0 * std::exp (-2.0 * am) };
    }
    // one exponential serves both coth and 1/sinh²
    const double w = std::exp (2.0 * am);
    const double wm1 = w - 1.0;
    const double cothAbs = (w + 1.0) / wm1;
    const double invSinhSq = 4.0 * w / (wm1 * wm1);
    return { std::copysign (cothAbs, m) - 1.0 / m, 1.0 / (m * m) - invSinhSq };
}

} // namespace tarvel
