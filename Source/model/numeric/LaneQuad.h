#pragma once

// Four doubles that travel together in one AVX register, with the interface of LanePair: code written once
// for both gives, lane for lane, the bits of the scalar expression. Only for kernels built for AVX2 (a
// function with gnu::target ("avx2") and gnu::flatten): the functions below are inlined into that kernel,
// since a 256-bit value must never cross a call between code built with and without AVX.

#include "WideSimd.h"

#if TARVEL_HAS_WIDE_SIMD

#include <immintrin.h>

namespace tarvel
{

#define TARVEL_QUAD_INLINE [[gnu::always_inline]] inline

/** Per-lane comparison result: all bits set where true. */
struct LaneQuadMask
{
    using Raw = long long __attribute__ ((vector_size (32)));
    Raw m;

    /** Bit l for lane l. */
    [[gnu::target ("avx2")]] inline int bits() const noexcept { return _mm256_movemask_pd ((__m256d) m); }
    TARVEL_QUAD_INLINE friend LaneQuadMask operator| (LaneQuadMask a, LaneQuadMask b) noexcept
    {
        return { a.m | b.m };
    }
    TARVEL_QUAD_INLINE friend LaneQuadMask operator& (LaneQuadMask a, LaneQuadMask b) noexcept
    {
        return { a.m & b.m };
    }
};

struct LaneQuad
{
    using Raw = double __attribute__ ((vector_size (32)));
    using Bits = LaneQuadMask::Raw;
    static constexpr int lanes = 4;
    Raw v;

    TARVEL_QUAD_INLINE static LaneQuad broadcast (double x) noexcept { return { Raw{ x, x, x, x } }; }
    TARVEL_QUAD_INLINE static LaneQuad of (double a, double b, double c, double d) noexcept
    {
        return { Raw{ a, b, c, d } };
    }
    /** Four doubles from p, 32-byte aligned. */
    TARVEL_QUAD_INLINE static LaneQuad loadAligned (const double* p) noexcept
    {
        return { *reinterpret_cast<const Raw*> (__builtin_assume_aligned (p, 32)) };
    }
    TARVEL_QUAD_INLINE double lane (int l) const noexcept { return v[l]; }

    TARVEL_QUAD_INLINE friend LaneQuad operator+ (LaneQuad a, LaneQuad b) noexcept { return { a.v + b.v }; }
    TARVEL_QUAD_INLINE friend LaneQuad operator- (LaneQuad a, LaneQuad b) noexcept { return { a.v - b.v }; }
    TARVEL_QUAD_INLINE friend LaneQuad operator* (LaneQuad a, LaneQuad b) noexcept { return { a.v * b.v }; }
    TARVEL_QUAD_INLINE friend LaneQuad operator/ (LaneQuad a, LaneQuad b) noexcept { return { a.v / b.v }; }

    TARVEL_QUAD_INLINE friend LaneQuadMask operator<(LaneQuad a, LaneQuad b) noexcept
    {
        return { a.v < b.v };
    }
    TARVEL_QUAD_INLINE friend LaneQuadMask operator> (LaneQuad a, LaneQuad b) noexcept
    {
        return { a.v > b.v };
    }
    TARVEL_QUAD_INLINE friend LaneQuadMask operator>= (LaneQuad a, LaneQuad b) noexcept
    {
        return { a.v >= b.v };
    }

    TARVEL_QUAD_INLINE Bits bits() const noexcept { return (Bits) v; }
    TARVEL_QUAD_INLINE static LaneQuad fromBits (Bits b) noexcept { return { (Raw) b }; }
    TARVEL_QUAD_INLINE static Bits signBits() noexcept { return broadcast (-0.0).bits(); }
};

TARVEL_QUAD_INLINE LaneQuad abs (LaneQuad a) noexcept
{
    return LaneQuad::fromBits (a.bits() & ~LaneQuad::signBits());
}

/** Built for AVX, so it cannot be forced into the templates that use it; the kernel's gnu::flatten inlines
 * it. */
[[gnu::target ("avx2")]] inline LaneQuad sqrt (LaneQuad a) noexcept
{
    return { (LaneQuad::Raw) _mm256_sqrt_pd ((__m256d) a.v) };
}

/** Per lane: std::copysign (magnitude, sign). */
TARVEL_QUAD_INLINE LaneQuad withSignOf (LaneQuad magnitude, LaneQuad sign) noexcept
{
    return LaneQuad::fromBits ((magnitude.bits() & ~LaneQuad::signBits()) |
                               (sign.bits() & LaneQuad::signBits()));
}

/** Per lane: m ? a : b. */
TARVEL_QUAD_INLINE LaneQuad select (LaneQuadMask m, LaneQuad a, LaneQuad b) noexcept
{
    return LaneQuad::fromBits ((m.m & a.bits()) | (~m.m & b.bits()));
}

TARVEL_QUAD_INLINE LaneQuadMask select (LaneQuadMask m, LaneQuadMask a, LaneQuadMask b) noexcept
{
    return { (m.m & a.m) | (~m.m & b.m) };
}

/** Per lane: a > b ? a : b, the second operand when either is NaN (as LanePair's greaterOf). */
TARVEL_QUAD_INLINE LaneQuad greaterOf (LaneQuad a, LaneQuad b) noexcept
{
    return select (a > b, a, b);
}

/** Every lane of a mask set. */
[[gnu::target ("avx2")]] inline bool all (LaneQuadMask m) noexcept
{
    return m.bits() == 15;
}

/** Any lane of a mask set. */
[[gnu::target ("avx2")]] inline bool any (LaneQuadMask m) noexcept
{
    return m.bits() != 0;
}

} // namespace tarvel

#endif
