#pragma once

// Pieces of the amplifier's Newton iteration written once for one channel (double) and for two
// channels in SIMD lanes (LanePair), so that both evaluate the same expressions in the same order.

#include "ActiveStage.h"
#include "SimdLanes.h"

#include <cmath>
#include <type_traits>

TARVEL_UNFUSED_BEGIN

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
inline constexpr int lineSearchHalvings = 7;

/** K = ∂v/∂i of one channel: rows padded to six columns, and columns. */
struct ScalarCoupling
{
    const double (*rows)[6];
    const double (*cols)[ActiveStage::numVoltages];

    double row (int q, int k) const noexcept { return rows[q][k]; }
    double col (int k, int q) const noexcept { return cols[k][q]; }
};

/** K with every entry in both lanes. */
struct PairCoupling
{
    const double (*rows)[ActiveStage::numDevices][2];
    const double (*cols)[ActiveStage::numVoltages][2];

    LanePair row (int q, int k) const noexcept { return LanePair::load (rows[q][k]); }
    LanePair col (int k, int q) const noexcept { return LanePair::load (cols[k][q]); }
};

/** v = vp + K·c, summed from the last current to the first: the back substitution delivers the Newton
    step's last component first, so only one addition waits for the first. */
template <typename T, typename Coupling>
[[gnu::always_inline]] inline void voltagesAt (const T* vp, const T* c, const Coupling& k, T* v) noexcept
{
#pragma GCC unroll 6
    for (int q = 0; q < ActiveStage::numVoltages; ++q)
        v[q] = vp[q] + k.col (4, q) * c[4] + k.col (3, q) * c[3] + k.col (2, q) * c[2] + k.col (1, q) * c[1] +
               k.col (0, q) * c[0];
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

/** The Newton system [I − J·K | −r], J's structural zeros skipped. */
template <typename T, typename Coupling>
[[gnu::always_inline]] inline void newtonSystem (const NewtonIterate<T>& it, const Coupling& k,
                                                 T (&m)[5][6]) noexcept
{
    const auto& e = it.e;
    const T one = splat<T> (1.0), zero = splat<T> (0.0);
#pragma GCC unroll 5
    for (int c = 0; c < 5; ++c)
    {
        m[0][c] = (c == 0 ? one : zero) - (e.gm1 * k.row (0, c) + e.gds1 * k.row (1, c));
        m[1][c] = (c == 1 ? one : zero) - (e.gm2 * k.row (2, c) + e.gds2 * k.row (3, c));
        m[2][c] = (c == 2 ? one : zero) - e.gGate * k.row (2, c);
        m[3][c] = (c == 3 ? one : zero) - (e.gcBe * k.row (4, c) + e.gcCe * k.row (5, c));
        m[4][c] = (c == 4 ? one : zero) - e.gbBe * k.row (4, c);
    }
#pragma GCC unroll 5
    for (int r = 0; r < 5; ++r)
        m[r][5] = -it.r[r];
}

} // namespace activestage
} // namespace tarvel

TARVEL_UNFUSED_END
