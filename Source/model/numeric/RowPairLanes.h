#pragma once

// Two rows of a matrix product for two channels at once: (first row, channel 0), (first row, channel 1),
// (second row, channel 0), (second row, channel 1). Each lane is the IEEE operation of that lane alone, so
// a row pair gives every channel the bits that LanePair gives it row by row. Where the kernel is built for
// AVX the four lanes share one register; elsewhere the compiler splits them into two SSE registers.
// The values never leave an inlined kernel (a 256-bit value passed by value changes the calling convention
// between builds with and without AVX).

#include "SimdLanes.h"

namespace tarvel
{

#define TARVEL_ROW_PAIR_INLINE [[gnu::always_inline]] inline

struct RowPairLanes
{
    using Raw = double __attribute__ ((vector_size (32)));
    Raw v;

    /** Four doubles from p, aligned to 32 bytes: a coefficient pair laid out (a, a, b, b). */
    TARVEL_ROW_PAIR_INLINE static RowPairLanes load (const double* p) noexcept
    {
        return { *reinterpret_cast<const Raw*> (__builtin_assume_aligned (p, 32)) };
    }

    /** The same two channels for both rows: one column of the vector being multiplied. */
    TARVEL_ROW_PAIR_INLINE static RowPairLanes twice (LanePair a) noexcept { return of (a, a); }

    TARVEL_ROW_PAIR_INLINE static RowPairLanes of (LanePair first, LanePair second) noexcept
    {
#if TARVEL_SSE2_LANES
        return { __builtin_shufflevector (first.v, second.v, 0, 1, 2, 3) };
#else
        return { Raw{ first.lane0(), first.lane1(), second.lane0(), second.lane1() } };
#endif
    }

    TARVEL_ROW_PAIR_INLINE LanePair first() const noexcept
    {
#if TARVEL_SSE2_LANES
        return { __builtin_shufflevector (v, v, 0, 1) };
#else
        return LanePair::of (v[0], v[1]);
#endif
    }

    TARVEL_ROW_PAIR_INLINE LanePair second() const noexcept
    {
#if TARVEL_SSE2_LANES
        return { __builtin_shufflevector (v, v, 2, 3) };
#else
        return LanePair::of (v[2], v[3]);
#endif
    }

    TARVEL_ROW_PAIR_INLINE friend RowPairLanes operator+ (RowPairLanes a, RowPairLanes b) noexcept
    {
        return { a.v + b.v };
    }
    TARVEL_ROW_PAIR_INLINE friend RowPairLanes operator* (RowPairLanes a, RowPairLanes b) noexcept
    {
        return { a.v * b.v };
    }
};

#undef TARVEL_ROW_PAIR_INLINE

} // namespace tarvel
