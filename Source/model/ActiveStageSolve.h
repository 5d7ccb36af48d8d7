#pragma once

#include "SimdLanes.h"

#include <cmath>

namespace tarvel::activestage
{

// The 5×5 Newton system of the amplifier held as augmented rows [M | rhs], solved by Gaussian elimination
// with partial pivoting (largest magnitude, upper row on ties, failure on an exactly zero pivot) in its
// division-free form: each remaining row becomes pivot·row − row[k]·pivotRow, the textbook update scaled
// by the pivot. All remaining rows share that scale (the product of the pivots so far), so, rounding
// aside, the pivots chosen are the textbook ones, and the scale cancels in the back substitution.
// No division waits on another.

/** Back substitution of the triangular rows; the newest unknown comes last in each sum so that only
    one subtraction waits for it. */
template <typename T>
[[gnu::always_inline]] inline void substituteBack (const T (&m)[5][6], T (&x)[5]) noexcept
{
    T inverse[5];
#pragma GCC unroll 5
    for (int k = 0; k < 5; ++k)
        inverse[k] = splat<T> (1.0) / m[k][k];
#pragma GCC unroll 5
    for (int k = 4; k >= 0; --k)
    {
        T sum = m[k][5];
#pragma GCC unroll 4
        for (int j = 4; j > k; --j)
            sum = sum - m[k][j] * x[j];
        x[k] = sum * inverse[k];
    }
}

/** Rows below K become pivot·row − row[K]·pivotRow, pivotRow being row K after the exchange. */
template <int K, typename T> [[gnu::always_inline]] inline void eliminateBelow (T (&m)[5][6]) noexcept
{
    const T pivot = m[K][K];
#pragma GCC unroll 4
    for (int r = K + 1; r < 5; ++r)
    {
        const T lead = m[r][K];
#pragma GCC unroll 5
        for (int c = K + 1; c < 6; ++c)
            m[r][c] = pivot * m[r][c] - lead * m[K][c];
    }
}

template <int K, int P, typename T> [[gnu::always_inline]] inline void exchangeRows (T (&m)[5][6]) noexcept
{
#pragma GCC unroll 6
    for (int c = 0; c < 6; ++c)
    {
        const T t = m[P][c];
        m[P][c] = m[K][c];
        m[K][c] = t;
    }
}

/** Exchanges row K with row p > K. Every case names its rows, so the matrix need not be indexed at run
    time and can live in registers; the pivot order rarely changes, so the branch is predicted. */
template <int K, int P = K + 1, typename T>
[[gnu::always_inline]] inline void exchangeRows (T (&m)[5][6], int p) noexcept
{
    if constexpr (P < 5)
    {
        if (p == P)
            exchangeRows<K, P> (m);
        else
            exchangeRows<K, P + 1> (m, p);
    }
}

template <int K> [[gnu::always_inline]] inline bool eliminationStep (double (&m)[5][6]) noexcept
{
    int pivot = K;
    double best = std::abs (m[K][K]);
#pragma GCC unroll 4
    for (int r = K + 1; r < 5; ++r)
    {
        const double magnitude = std::abs (m[r][K]);
        if (magnitude > best)
        {
            best = magnitude;
            pivot = r;
        }
    }
    if (best == 0.0)
        return false;
    if (pivot != K)
        exchangeRows<K> (m, pivot);
    eliminateBelow<K> (m);
    return true;
}

/** One system; false on an exactly zero pivot. */
[[gnu::always_inline]] inline bool solveAugmented5 (double (&m)[5][6], double (&x)[5]) noexcept
{
    if (!(eliminationStep<0> (m) && eliminationStep<1> (m) && eliminationStep<2> (m) &&
          eliminationStep<3> (m) && eliminationStep<4> (m)))
        return false;
    substituteBack (m, x);
    return true;
}

/** Returns 0, or the bits of the lanes whose pivot is exactly zero. */
template <int K> [[gnu::always_inline]] inline int eliminationStep (LanePair (&m)[5][6]) noexcept
{
    // running maximum from the top: a lane's pivot is the last row that beat it
    LanePair best = abs (m[K][K]);
    LaneMask beaten[5];
    LaneMask anyBeaten = LaneMask::none();
#pragma GCC unroll 4
    for (int r = K + 1; r < 5; ++r)
    {
        const LanePair magnitude = abs (m[r][K]);
        beaten[r] = magnitude > best;
        best = greaterOf (magnitude, best);
        anyBeaten = anyBeaten | beaten[r];
    }
    if (const int zero = (best == LanePair::broadcast (0.0)).bits())
        return zero;
    if (any (anyBeaten))
    {
        int p0 = K, p1 = K;
#pragma GCC unroll 4
        for (int r = K + 1; r < 5; ++r)
        {
            const int bits = beaten[r].bits();
            p0 = (bits & 1) != 0 ? r : p0;
            p1 = (bits & 2) != 0 ? r : p1;
        }
        if (p0 == p1)
        {
            exchangeRows<K> (m, p0);
        }
        else
        {
            // each lane brings up its own pivot row: the last row that beat the running maximum
            LaneMask later = LaneMask::none();
            LanePair top[6];
#pragma GCC unroll 6
            for (int c = 0; c < 6; ++c)
                top[c] = m[K][c];
#pragma GCC unroll 4
            for (int r = 4; r > K; --r)
            {
                const LaneMask isPivot = andNot (beaten[r], later);
                later = later | beaten[r];
#pragma GCC unroll 6
                for (int c = 0; c < 6; ++c)
                {
                    top[c] = select (isPivot, m[r][c], top[c]);
                    m[r][c] = select (isPivot, m[K][c], m[r][c]);
                }
            }
#pragma GCC unroll 6
            for (int c = 0; c < 6; ++c)
                m[K][c] = top[c];
        }
    }
    eliminateBelow<K> (m);
    return 0;
}

/** Two systems, one per lane, each solved exactly as solveAugmented5 solves it alone; the pivot rows
    may differ between the lanes. Returns 0, or the bits of the lanes that met an exactly zero pivot
    (the other lane's solution is then not computed). */
[[gnu::always_inline]] inline int solveAugmented5 (LanePair (&m)[5][6], LanePair (&x)[5]) noexcept
{
    int singular = eliminationStep<0> (m);
    if (singular == 0)
        singular = eliminationStep<1> (m);
    if (singular == 0)
        singular = eliminationStep<2> (m);
    if (singular == 0)
        singular = eliminationStep<3> (m);
    if (singular == 0)
        singular = eliminationStep<4> (m);
    if (singular == 0)
        substituteBack (m, x);
    return singular;
}

} // namespace tarvel::activestage
