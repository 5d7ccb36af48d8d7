#pragma once

#include "model/numeric/SimdLanes.h"

#include <cmath>
#include <utility>

namespace tarvel::activestage
{

// The 5×5 Newton system of the amplifier held as augmented rows [M | rhs], solved by Gaussian elimination
// with partial pivoting (largest magnitude, upper row on ties, failure on an exactly zero pivot) in its
// division-free form: each remaining row becomes pivot·row − row[k]·pivotRow, the textbook update scaled
// by the pivot. All remaining rows share that scale (the product of the pivots so far), so, rounding
// aside, the pivots chosen are the textbook ones, and the scale cancels in the back substitution.
// No division waits on another.

/** The rows in their current order: exchanging rows exchanges pointers. The matrix stays in memory, so
    the compiler does not try to hold all 30 entries in registers. */
template <typename T> struct RowOrder
{
    T* row[5];

    explicit RowOrder (T (&m)[5][6]) noexcept
        : row{ m[0], m[1], m[2], m[3], m[4] }
    {
    }
    T& operator() (int r, int c) const noexcept { return row[r][c]; }
};

/** Back substitution of the triangular rows. Each row is first scaled by the reciprocal of its pivot,
    which is known long before the substitution reaches it, so that each unknown waits for the next only
    through one multiplication and one subtraction; the newest unknown comes last in each sum. */
template <typename Rows, typename T>
[[gnu::always_inline]] inline void substituteBack (const Rows& m, T (&x)[5]) noexcept
{
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
    {
        const T inverse = splat<T> (1.0) / m (k, k);
#pragma GCC unroll 5
        for (int j = k + 1; j < 6; ++j)
            m (k, j) = m (k, j) * inverse;
    }
    x[4] = m (4, 5) / m (4, 4);
#pragma GCC unroll 4
    for (int k = 3; k >= 0; --k)
    {
        T sum = m (k, 5);
#pragma GCC unroll 4
        for (int j = 4; j > k; --j)
            sum = sum - m (k, j) * x[j];
        x[k] = sum;
    }
}

/** Rows below the pivot row `top` become pivot·row − row[K]·top. */
template <int K, int Below, typename T>
[[gnu::always_inline]] inline void eliminateRows (const T* top, T* const (&rows)[Below]) noexcept
{
    const T pivot = top[K];
#pragma GCC unroll 4
    for (int r = 0; r < Below; ++r)
    {
        const T lead = rows[r][K];
#pragma GCC unroll 5
        for (int c = K + 1; c < 6; ++c)
            rows[r][c] = pivot * rows[r][c] - lead * top[c];
    }
}

/** The same for one system, two columns per SIMD register: with K even the first pair also updates
    column K below the pivot, which nothing reads again. */
template <int K, int Below>
[[gnu::always_inline]] inline void eliminateRows (const double* top, double* const (&rows)[Below]) noexcept
{
    constexpr int firstPair = (K + 1) & ~1;
    const LanePair pivot = LanePair::broadcast (top[K]);
#pragma GCC unroll 4
    for (int r = 0; r < Below; ++r)
    {
        const LanePair lead = LanePair::broadcast (rows[r][K]);
#pragma GCC unroll 3
        for (int c = firstPair; c < 6; c += 2)
            (pivot * LanePair::loadUnaligned (rows[r] + c) - lead * LanePair::loadUnaligned (top + c))
                .storeUnaligned (rows[r] + c);
    }
}

template <int K, typename T, int... R>
[[gnu::always_inline]] inline void eliminateBelow (const RowOrder<T>& m,
                                                   std::integer_sequence<int, R...>) noexcept
{
    T* const below[] = { m.row[K + 1 + R]... };
    eliminateRows<K> (m.row[K], below);
}

/** Rows below K, in their current order, eliminated with row K (after the exchange) as the pivot row. */
template <int K, typename T> [[gnu::always_inline]] inline void eliminateBelow (const RowOrder<T>& m) noexcept
{
    if constexpr (K < 4)
        eliminateBelow<K> (m, std::make_integer_sequence<int, 4 - K>{});
}

/** Makes row p > K the K-th. Every case names its rows, so that the row pointers can stay in registers;
    the pivot order rarely changes, so the branch is predicted. */
template <int K, int P = K + 1, typename T>
[[gnu::always_inline]] inline void exchangeRows (RowOrder<T>& m, int p) noexcept
{
    if constexpr (P < 5)
    {
        if (p == P)
        {
            T* const t = m.row[P];
            m.row[P] = m.row[K];
            m.row[K] = t;
        }
        else
        {
            exchangeRows<K, P + 1> (m, p);
        }
    }
}

template <int K> [[gnu::always_inline]] inline bool eliminationStep (RowOrder<double>& m) noexcept
{
    int pivot = K;
    double best = std::abs (m (K, K));
#pragma GCC unroll 4
    for (int r = K + 1; r < 5; ++r)
    {
        const double magnitude = std::abs (m (r, K));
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
[[gnu::always_inline]] inline bool solveAugmented5 (double (&matrix)[5][6], double (&x)[5]) noexcept
{
    RowOrder<double> m (matrix);
    if (!(eliminationStep<0> (m) && eliminationStep<1> (m) && eliminationStep<2> (m) &&
          eliminationStep<3> (m) && eliminationStep<4> (m)))
        return false;
    substituteBack (m, x);
    return true;
}

/** Returns 0, or the bits of the lanes whose pivot is exactly zero. */
template <int K> [[gnu::always_inline]] inline int eliminationStep (RowOrder<LanePair>& m) noexcept
{
    // running maximum from the top: a lane's pivot is the last row that beat it
    LanePair best = abs (m (K, K));
    LaneMask beaten[5];
    LaneMask anyBeaten = LaneMask::none();
#pragma GCC unroll 4
    for (int r = K + 1; r < 5; ++r)
    {
        const LanePair magnitude = abs (m (r, K));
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
#pragma GCC unroll 4
            for (int r = 4; r > K; --r)
            {
                const LaneMask isPivot = andNot (beaten[r], later);
                later = later | beaten[r];
#pragma GCC unroll 6
                for (int c = 0; c < 6; ++c)
                {
                    const LanePair top = m (K, c);
                    m (K, c) = select (isPivot, m (r, c), top);
                    m (r, c) = select (isPivot, top, m (r, c));
                }
            }
        }
    }
    eliminateBelow<K> (m);
    return 0;
}

/** Rows held in place, in the order they are in (the counterpart of RowOrder for rows that are never
    exchanged). */
template <typename T> struct FixedRows
{
    T (&m)[5][6];
    T& operator() (int r, int c) const noexcept { return m[r][c]; }
};

/** Whether every lane passed (a bool is one lane). */
[[gnu::always_inline]] inline bool allLanes (bool passed) noexcept
{
    return passed;
}
[[gnu::always_inline]] inline bool allLanes (LaneMask passed) noexcept
{
    return all (passed);
}

/** The amplifier's systems almost always take their pivots in one order: rows 1, 3, 0, 2 and 4 as built.
    This solves one system (T = double, two columns per register) or two (T = LanePair, one per lane) in that
    order, with no exchanges, and checks that partial pivoting would have chosen each of these pivots (in
    both lanes: at each step the last row to beat the running maximum from the top, nonzero). Then the
    operations are those of solveAugmented5 and so are the bits; otherwise it returns false and leaves x to
    the general solve. `matrix` is not changed. */
template <typename T>
[[gnu::always_inline]] inline bool solveInUsualOrder (const T (&matrix)[5][6], T (&x)[5]) noexcept
{
    alignas (16) T m[5][6]; // rows in pivot order, in registers where the compiler can
    constexpr int from[5] = { 1, 3, 0, 2, 4 };
#pragma GCC unroll 5
    for (int r = 0; r < 5; ++r)
#pragma GCC unroll 6
        for (int c = 0; c < 6; ++c)
            m[r][c] = matrix[from[r]][c];
    // each row by its place as built
    T *const row0 = m[2], *const row1 = m[0], *const row2 = m[3], *const row3 = m[1], *const row4 = m[4];
    auto size = [] (const T* row, int c)
    {
        using std::abs;
        return abs (row[c]);
    };
    using Mask = decltype (size (row0, 0) > size (row1, 0));

    // column 0, rows 0–4 from the top: row 1 beats row 0 and nothing after it beats row 1
    Mask chosen = (size (row1, 0) > size (row0, 0)) & (size (row2, 0) <= size (row1, 0)) &
                  (size (row3, 0) <= size (row1, 0)) & (size (row4, 0) <= size (row1, 0));
    eliminateRows<0, 4> (row1, { row0, row2, row3, row4 });
    // column 1, rows 0, 2, 3, 4 (row 0 took row 1's place): row 3 beats both before it, row 4 does not
    chosen = chosen & (size (row3, 1) > size (row0, 1)) & (size (row3, 1) > size (row2, 1)) &
             (size (row4, 1) <= size (row3, 1));
    eliminateRows<1, 3> (row3, { row2, row0, row4 });
    // column 2, rows 2, 0, 4: row 0 beats row 2, row 4 does not beat row 0
    chosen = chosen & (size (row0, 2) > size (row2, 2)) & (size (row4, 2) <= size (row0, 2));
    eliminateRows<2, 2> (row0, { row2, row4 });
    // column 3, rows 2, 4: row 4 does not beat row 2; then row 4's pivot is not zero (a zero pivot at column
    // 3 leaves one there too)
    chosen = chosen & (size (row4, 3) <= size (row2, 3));
    eliminateRows<3, 1> (row2, { row4 });
    chosen = chosen & (size (row4, 4) > splat<T> (0.0));
    if (!allLanes (chosen))
        return false;
    substituteBack (FixedRows<T>{ m }, x);
    return true;
}

/** Two systems, one per lane, each solved exactly as solveAugmented5 solves it alone; the pivot rows
    may differ between the lanes. Returns 0, or the bits of the lanes that met an exactly zero pivot
    (the other lane's solution is then not computed). */
[[gnu::always_inline]] inline int solveAugmented5 (LanePair (&matrix)[5][6], LanePair (&x)[5]) noexcept
{
    RowOrder<LanePair> m (matrix);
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
