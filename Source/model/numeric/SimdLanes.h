#pragma once

// Two doubles that travel together, one per channel. Every operation is the IEEE operation of each
// lane on its own, so a lane holds exactly the bits the same scalar expression gives: code written
// once for double and once for LanePair in the same order gives identical results per channel.
// SSE2 is the x86-64 baseline; elsewhere (or with TARVEL_SCALAR_LANES) plain doubles stand in.

#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) &&                    \
    !defined(TARVEL_SCALAR_LANES)
#define TARVEL_SSE2_LANES 1
#include <emmintrin.h>
#else
#define TARVEL_SSE2_LANES 0
#endif

#include <cmath>
#include <type_traits>

// Every product and sum must be rounded on its own, in the scalar code as in the lanes: a fused
// multiply-add in one and not in the other would part process2 from two process calls. The build
// compiles everything with contraction off (-ffp-contract=off).

namespace tarvel
{

#if TARVEL_SSE2_LANES

/** Per-lane comparison result: all bits set where true. */
struct LaneMask
{
    __m128d m;

    static LaneMask none() noexcept { return { _mm_setzero_pd() }; }
    /** Bit 0 for lane 0, bit 1 for lane 1. */
    int bits() const noexcept { return _mm_movemask_pd (m); }
    friend LaneMask operator& (LaneMask a, LaneMask b) noexcept { return { _mm_and_pd (a.m, b.m) }; }
    friend LaneMask operator| (LaneMask a, LaneMask b) noexcept { return { _mm_or_pd (a.m, b.m) }; }
    /** a and not b */
    friend LaneMask andNot (LaneMask a, LaneMask b) noexcept { return { _mm_andnot_pd (b.m, a.m) }; }
    friend LaneMask operator!(LaneMask a) noexcept
    {
        return { _mm_castsi128_pd (_mm_xor_si128 (_mm_castpd_si128 (a.m), _mm_set1_epi32 (-1))) };
    }
};

struct LanePair
{
    static constexpr int lanes = 2;
    __m128d v;

    static LanePair broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
    static LanePair of (double lane0, double lane1) noexcept { return { _mm_set_pd (lane1, lane0) }; }
    /** From two doubles stored side by side, 16-byte aligned. */
    static LanePair load (const double* p) noexcept { return { _mm_load_pd (p) }; }
    void store (double* p) const noexcept { _mm_store_pd (p, v); }
    /** From two doubles stored side by side, any alignment. */
    static LanePair loadUnaligned (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    void storeUnaligned (double* p) const noexcept { _mm_storeu_pd (p, v); }
    /** Lane 0 to *p0, lane 1 to *p1. */
    void storeLanes (double* p0, double* p1) const noexcept
    {
        _mm_storel_pd (p0, v);
        _mm_storeh_pd (p1, v);
    }

    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    double lane (int l) const noexcept { return l == 0 ? lane0() : lane1(); }

    friend LanePair operator+ (LanePair a, LanePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend LanePair operator- (LanePair a, LanePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend LanePair operator* (LanePair a, LanePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend LanePair operator/ (LanePair a, LanePair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    friend LanePair operator- (LanePair a) noexcept { return { _mm_xor_pd (a.v, _mm_set1_pd (-0.0)) }; }

    friend LaneMask operator<(LanePair a, LanePair b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend LaneMask operator<= (LanePair a, LanePair b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
    friend LaneMask operator> (LanePair a, LanePair b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    friend LaneMask operator>= (LanePair a, LanePair b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
    friend LaneMask operator== (LanePair a, LanePair b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }

    LanePair& operator+= (LanePair b) noexcept { return *this = *this + b; }
};

inline LanePair abs (LanePair a) noexcept
{
    return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) };
}

inline LanePair sqrt (LanePair a) noexcept
{
    return { _mm_sqrt_pd (a.v) };
}

/** Per lane: std::copysign (magnitude, sign). */
inline LanePair withSignOf (LanePair magnitude, LanePair sign) noexcept
{
    const __m128d signBit = _mm_set1_pd (-0.0);
    return { _mm_or_pd (_mm_andnot_pd (signBit, magnitude.v), _mm_and_pd (signBit, sign.v)) };
}

/** Per lane: m ? a : b. */
inline LanePair select (LaneMask m, LanePair a, LanePair b) noexcept
{
    return { _mm_or_pd (_mm_and_pd (m.m, a.v), _mm_andnot_pd (m.m, b.v)) };
}

inline LaneMask select (LaneMask m, LaneMask a, LaneMask b) noexcept
{
    return { _mm_or_pd (_mm_and_pd (m.m, a.m), _mm_andnot_pd (m.m, b.m)) };
}

/** Per lane: a > b ? a : b, the second operand when either is NaN (as that scalar expression). */
inline LanePair greaterOf (LanePair a, LanePair b) noexcept
{
    return { _mm_max_pd (a.v, b.v) };
}

/** Lane 0 of a, lane 1 of b. */
inline LanePair mixLanes (LanePair a, LanePair b) noexcept
{
    return { _mm_move_sd (b.v, a.v) };
}

#else

struct LaneMask
{
    bool m[2];

    static LaneMask none() noexcept { return { { false, false } }; }
    int bits() const noexcept { return (m[0] ? 1 : 0) | (m[1] ? 2 : 0); }
    friend LaneMask operator& (LaneMask a, LaneMask b) noexcept
    {
        return { { a.m[0] && b.m[0], a.m[1] && b.m[1] } };
    }
    friend LaneMask operator| (LaneMask a, LaneMask b) noexcept
    {
        return { { a.m[0] || b.m[0], a.m[1] || b.m[1] } };
    }
    friend LaneMask andNot (LaneMask a, LaneMask b) noexcept
    {
        return { { a.m[0] && !b.m[0], a.m[1] && !b.m[1] } };
    }
    friend LaneMask operator!(LaneMask a) noexcept { return { { !a.m[0], !a.m[1] } }; }
};

struct LanePair
{
    static constexpr int lanes = 2;
    double v[2];

    static LanePair broadcast (double x) noexcept { return { { x, x } }; }
    static LanePair of (double lane0, double lane1) noexcept { return { { lane0, lane1 } }; }
    static LanePair load (const double* p) noexcept { return { { p[0], p[1] } }; }
    void store (double* p) const noexcept
    {
        p[0] = v[0];
        p[1] = v[1];
    }
    void storeLanes (double* p0, double* p1) const noexcept
    {
        *p0 = v[0];
        *p1 = v[1];
    }
    static LanePair loadUnaligned (const double* p) noexcept { return load (p); }
    void storeUnaligned (double* p) const noexcept { store (p); }

    double lane0() const noexcept { return v[0]; }
    double lane1() const noexcept { return v[1]; }
    double lane (int l) const noexcept { return v[l]; }

    friend LanePair operator+ (LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } };
    }
    friend LanePair operator- (LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } };
    }
    friend LanePair operator* (LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } };
    }
    friend LanePair operator/ (LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] / b.v[0], a.v[1] / b.v[1] } };
    }
    friend LanePair operator- (LanePair a) noexcept { return { { -a.v[0], -a.v[1] } }; }

    friend LaneMask operator<(LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] < b.v[0], a.v[1] < b.v[1] } };
    }
    friend LaneMask operator<= (LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] <= b.v[0], a.v[1] <= b.v[1] } };
    }
    friend LaneMask operator> (LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] > b.v[0], a.v[1] > b.v[1] } };
    }
    friend LaneMask operator>= (LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] >= b.v[0], a.v[1] >= b.v[1] } };
    }
    friend LaneMask operator== (LanePair a, LanePair b) noexcept
    {
        return { { a.v[0] == b.v[0], a.v[1] == b.v[1] } };
    }

    LanePair& operator+= (LanePair b) noexcept { return *this = *this + b; }
};

inline LanePair abs (LanePair a) noexcept
{
    return { { std::fabs (a.v[0]), std::fabs (a.v[1]) } };
}

inline LanePair sqrt (LanePair a) noexcept
{
    return { { std::sqrt (a.v[0]), std::sqrt (a.v[1]) } };
}

inline LanePair withSignOf (LanePair magnitude, LanePair sign) noexcept
{
    return { { std::copysign (magnitude.v[0], sign.v[0]), std::copysign (magnitude.v[1], sign.v[1]) } };
}

inline LanePair select (LaneMask m, LanePair a, LanePair b) noexcept
{
    return { { m.m[0] ? a.v[0] : b.v[0], m.m[1] ? a.v[1] : b.v[1] } };
}

inline LaneMask select (LaneMask m, LaneMask a, LaneMask b) noexcept
{
    return { { m.m[0] ? a.m[0] : b.m[0], m.m[1] ? a.m[1] : b.m[1] } };
}

inline LanePair greaterOf (LanePair a, LanePair b) noexcept
{
    return { { a.v[0] > b.v[0] ? a.v[0] : b.v[0], a.v[1] > b.v[1] ? a.v[1] : b.v[1] } };
}

inline LanePair mixLanes (LanePair a, LanePair b) noexcept
{
    return { { a.v[0], b.v[1] } };
}

#endif

/** c in every lane of T (double, or a lane type such as LanePair). */
template <typename T> inline T splat (double c) noexcept
{
    if constexpr (std::is_same_v<T, double>)
        return c;
    else
        return T::broadcast (c);
}

/** p with lane l replaced by x. */
inline LanePair withLane (LanePair p, int l, double x) noexcept
{
    const LanePair mine = LanePair::broadcast (x);
    return l == 0 ? mixLanes (mine, p) : mixLanes (p, mine);
}

/** Lane l of each of the `count` pairs into out. */
inline void copyLane (const LanePair* pairs, int count, int l, double* out) noexcept
{
    for (int k = 0; k < count; ++k)
        out[k] = pairs[k].lane (l);
}

/** Both lanes of a mask set. */
inline bool all (LaneMask m) noexcept
{
    return m.bits() == 3;
}

/** Either lane of a mask set. */
inline bool any (LaneMask m) noexcept
{
    return m.bits() != 0;
}

} // namespace tarvel

