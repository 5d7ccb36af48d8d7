#pragma once

// The fixed matrix products of a sample (the prediction and the state update) without their structural
// zeros. The device currents are the only coupling between the stage's sub-networks (Q1's source and
// feedback loop; Q1's drain, Q2's gate and the supply; Q2's source; the emitter and the primary), so a
// row and a column that lie in different sub-networks meet in an exact zero whatever the settings.
// Rows go in pairs that share one column set: one channel computes a pair in the two lanes of a SIMD
// register, two channels compute one row in the two lanes, and every row is summed over the same
// columns in the same order either way.

#include "model/numeric/SimdLanes.h"

#include <cstdint>
#include <utility>


namespace tarvel::activestage
{

/** Bit j set: column j takes part. */
using ColumnMask = std::uint32_t;

struct RowPair
{
    int first, second;
    ColumnMask columns;
};

// prediction rows: states 0..6, the output (7), vgs1, vds1, vgs2, vds2, vbe, vce (8..13); columns: the
// states, the previous rail, the previous currents, u, the rail. The controlling voltages come first.
inline constexpr RowPair predictionPairs[7] = {
    { 8, 13, 0x7966 },  // vgs1, vce
    { 9, 12, 0x5fef },  // vds1, vbe
    { 10, 11, 0x5799 }, // vgs2, vds2
    { 0, 3, 0x1789 },   // cSupply, cCoupling
    { 1, 2, 0x1966 },   // cBypass1, cFeedback
    { 5, 6, 0x1966 },   // cOutput, lPrimary
    { 4, 7, 0x1f76 },   // cBypass2, the output
};
inline constexpr int numPredictionPairs = 7;
inline constexpr int voltagePairs = 3; // the first three pairs

// update rows: the states and the output; columns: the rail, the currents
inline constexpr RowPair updatePairs[4] = {
    { 0, 3, 0x2f },
    { 1, 2, 0x32 },
    { 5, 6, 0x32 },
    { 4, 7, 0x3e },
};
inline constexpr int numUpdatePairs = 4;

/** sum + Σ coef(j)·z[j] over the columns of Mask below End, from the first column to the last. */
template <ColumnMask Mask, int End, typename T, typename Coef>
[[gnu::always_inline]] inline T accumulate (T sum, const Coef& coef, const T* z) noexcept
{
    [&]<int... J> (std::integer_sequence<int, J...>)
    {
        (
            [&]
            {
                if constexpr (((Mask >> J) & 1u) != 0)
                    sum = sum + coef (J) * z[J];
            }(),
            ...);
    }
    (std::make_integer_sequence<int, End>{});
    return sum;
}

/** Σ coef(j)·z[j] over the columns of Mask in [Begin, End), starting with the first product. */
template <ColumnMask Mask, int Begin, int End, typename T, typename Coef>
[[gnu::always_inline]] inline T maskedSum (const Coef& coef, const T* z) noexcept
{
    constexpr ColumnMask inRange = Mask & ((1u << End) - 1u) & ~((1u << Begin) - 1u);
    static_assert (inRange != 0, "every row has a state and an input column");
    constexpr int first = []
    {
        int j = 0;
        while (((inRange >> j) & 1u) == 0)
            ++j;
        return j;
    }();
    return accumulate<inRange & ~(1u << first), End> (coef (first) * z[first], coef, z);
}

/** A prediction row: its state columns and its input columns summed apart, then added. */
template <ColumnMask Mask, int StateColumns, int Columns, typename T, typename Coef>
[[gnu::always_inline]] inline T predictionRow (const Coef& coef, const T* z) noexcept
{
    return maskedSum<Mask, 0, StateColumns> (coef, z) + maskedSum<Mask, StateColumns, Columns> (coef, z);
}

} // namespace tarvel::activestage

