#pragma once

// Pieces of the amplifier's Newton iteration for one channel (double) and for two channels in SIMD
// lanes (LanePair). Both forms evaluate every value with the same operations in the same order, so that
// process2 matches two process calls bit for bit: the two-channel form holds one row (or column) of
// both channels per register, the one-channel form two rows (or columns) of its channel.

#include "ActiveStage.h"
#include "model/numeric/SimdLanes.h"

#include <cmath>
#include <type_traits>


namespace tarvel
{

/** Device currents (A) and the eight non-zero entries of their 5×6 Jacobian (S). */
template <typename T> struct DeviceEvalOf
{
    T i[ActiveStage::numDevices];
    T gm1, gds1;  // Q1: per vgs1, vds1
    T gm2, gds2;  // Q2: per vgs2, vds2
    T gGate;      // Q2 gate junction per vgs2
    T gcBe, gcCe; // collector per vbe, vce
    T gbBe;       // base per vbe
};

/** A Newton iterate on the currents with its evaluated residual. */
template <typename T> struct NewtonIterate
{
    T i[ActiveStage::numDevices];
    T r[ActiveStage::numDevices]; // i − f(vp + K·i), A
    DeviceEvalOf<T> e;            // f and its Jacobian at vp + K·i
    T norm;                       // Σ (r / 1 mA)²
};

namespace activestage
{
inline constexpr int maxNewtonSteps = 40;
/** A predicted gate–source or base–emitter voltage above this restarts from the previous currents. */
inline constexpr double junctionGuardVolts = 0.85;
inline constexpr int lineSearchHalvings = 7;

/** The cubic extrapolation 3·a − 3·b + c from the newest sample a to the oldest c, for one channel or two
    in lanes with the same operations. */
template <typename T> [[gnu::always_inline]] inline T cubicExtrapolation (T a, T b, T c) noexcept
{
    return splat<T> (3.0) * a - splat<T> (3.0) * b + c;
}

/** Σ g(q)·surprise[q] over the six predicted voltages, summed as a tree: the start's correction of one
    current (ActiveStageStart.cpp), for one channel or two in lanes with the same operations. */
template <typename T, typename Row>
[[gnu::always_inline]] inline T startCorrection (Row g, const T* surprise) noexcept
{
    return ((g (0) * surprise[0] + g (1) * surprise[1]) + (g (2) * surprise[2] + g (3) * surprise[3])) +
           (g (4) * surprise[4] + g (5) * surprise[5]);
}

/** v = vp + K·c for two channels, K's columns with every entry in both lanes. Summed from the last
    current to the first: the back substitution delivers the Newton step's last component first, so
    only one addition waits for the first. */
[[gnu::always_inline]] inline void voltagesAt (const LanePair* vp, const LanePair* c,
                                               const double (*kColPairs)[ActiveStage::numVoltages][2],
                                               LanePair* v) noexcept
{
    auto k = [kColPairs] (int d, int q) { return LanePair::load (kColPairs[d][q]); };
#pragma GCC unroll 6
    for (int q = 0; q < ActiveStage::numVoltages; ++q)
        v[q] =
            vp[q] + k (4, q) * c[4] + k (3, q) * c[3] + k (2, q) * c[2] + k (1, q) * c[1] + k (0, q) * c[0];
}

/** v = vp + K·c for one channel, two rows per register, K given by columns. */
[[gnu::always_inline]] inline void voltagesAt (const double* vp, const double* c,
                                               const double (*kCols)[ActiveStage::numVoltages],
                                               double* v) noexcept
{
    using P = LanePair;
    auto k = [kCols] (int d, int q) { return P::loadUnaligned (kCols[d] + q); };
#pragma GCC unroll 3
    for (int q = 0; q < ActiveStage::numVoltages; q += 2)
        (P::loadUnaligned (vp + q) + k (4, q) * P::broadcast (c[4]) + k (3, q) * P::broadcast (c[3]) +
         k (2, q) * P::broadcast (c[2]) + k (1, q) * P::broadcast (c[1]) + k (0, q) * P::broadcast (c[0]))
            .storeUnaligned (v + q);
}

/** r = c − f and its norm Σ (r / 1 mA)². */
template <typename T>
[[gnu::always_inline]] inline T residualOf (const T* c, const DeviceEvalOf<T>& e, T* r) noexcept
{
    T norm = splat<T> (0.0);
#pragma GCC unroll 5
    for (int k = 0; k < ActiveStage::numDevices; ++k)
    {
        r[k] = c[k] - e.i[k];
        const T scaled = r[k] * splat<T> (1000.0);
        norm = norm + scaled * scaled;
    }
    return norm;
}

/** Whether every |r_k| ≤ 3e-7·|i_k| + 3e-12: a bool, or a mask per lane. */
template <typename T> [[gnu::always_inline]] inline auto converged (const NewtonIterate<T>& it) noexcept
{
    using std::abs;
    auto within = [&it] (int k)
    { return abs (it.r[k]) <= splat<T> (3e-7) * abs (it.i[k]) + splat<T> (3e-12); };
    if constexpr (std::is_same_v<T, double>)
    {
        bool all = true;
#pragma GCC unroll 5
        for (int k = 0; k < ActiveStage::numDevices; ++k)
            all &= within (k);
        return all;
    }
    else
    {
        LaneMask all = within (0);
#pragma GCC unroll 4
        for (int k = 1; k < ActiveStage::numDevices; ++k)
            all = all & within (k);
        return all;
    }
}

/** The Newton system [I − J·K | −r] of two channels, J's structural zeros skipped; K's rows with every
    entry in both lanes. */
[[gnu::always_inline]] inline void newtonSystem (const NewtonIterate<LanePair>& it,
                                                 const double (*kRowPairs)[ActiveStage::numDevices][2],
                                                 LanePair (&m)[5][6]) noexcept
{
    using P = LanePair;
    const auto& e = it.e;
    auto k = [kRowPairs] (int q, int c) { return P::load (kRowPairs[q][c]); };
    const P one = P::broadcast (1.0), zero = P::broadcast (0.0);
#pragma GCC unroll 5
    for (int c = 0; c < 5; ++c)
    {
        m[0][c] = (c == 0 ? one : zero) - (e.gm1 * k (0, c) + e.gds1 * k (1, c));
        m[1][c] = (c == 1 ? one : zero) - (e.gm2 * k (2, c) + e.gds2 * k (3, c));
        m[2][c] = (c == 2 ? one : zero) - e.gGate * k (2, c);
        m[3][c] = (c == 3 ? one : zero) - (e.gcBe * k (4, c) + e.gcCe * k (5, c));
        m[4][c] = (c == 4 ? one : zero) - e.gbBe * k (4, c);
    }
#pragma GCC unroll 5
    for (int r = 0; r < 5; ++r)
        m[r][5] = -it.r[r];
}

/** The Newton system of one channel, two columns per register; K's rows padded with a zero sixth
    column, which the right-hand side −r then replaces. */
[[gnu::always_inline]] inline void newtonSystem (const NewtonIterate<double>& it,
                                                 const double (*kRowsPadded)[6], double (&m)[5][6]) noexcept
{
    using P = LanePair;
    const auto& e = it.e;
    auto k = [kRowsPadded] (int q, int c) { return P::loadUnaligned (kRowsPadded[q] + c); };
#pragma GCC unroll 3
    for (int c = 0; c < 6; c += 2)
    {
        auto unit = [c] (int r) { return P::of (c == r ? 1.0 : 0.0, c + 1 == r ? 1.0 : 0.0); };
        P row[5];
        row[0] = unit (0) - (P::broadcast (e.gm1) * k (0, c) + P::broadcast (e.gds1) * k (1, c));
        row[1] = unit (1) - (P::broadcast (e.gm2) * k (2, c) + P::broadcast (e.gds2) * k (3, c));
        row[2] = unit (2) - P::broadcast (e.gGate) * k (2, c);
        row[3] = unit (3) - (P::broadcast (e.gcBe) * k (4, c) + P::broadcast (e.gcCe) * k (5, c));
        row[4] = unit (4) - P::broadcast (e.gbBe) * k (4, c);
        for (int r = 0; r < 5; ++r)
        {
            if (c == 4)
                row[r] = mixLanes (row[r], P::broadcast (-it.r[r]));
            row[r].storeUnaligned (m[r] + c);
        }
    }
}

} // namespace activestage
} // namespace tarvel

