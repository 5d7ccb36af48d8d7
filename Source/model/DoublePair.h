#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TARVEL_PAIR_SSE2 1
#endif

namespace tarvel
{

/** Two doubles processed together: lane 0 and lane 1 are two independent channels. Each lane's
    arithmetic is exactly the scalar arithmetic (SSE2 on x86-64, plain doubles elsewhere), so paired code
    gives bit-identical results to the same code run once per channel. */
struct DoublePair
{
#if TARVEL_PAIR_SSE2
    __m128d v;

    static DoublePair of (double lane0, double lane1) noexcept { return { _mm_set_pd (lane1, lane0) }; }
    static DoublePair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    static DoublePair load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
#else
    double v[2];

    static DoublePair of (double lane0, double lane1) noexcept { return { { lane0, lane1 } }; }
    static DoublePair both (double x) noexcept { return { { x, x } }; }
    static DoublePair load (const double* p) noexcept { return { { p[0], p[1] } }; }
    void store (double* p) const noexcept { p[0] = v[0], p[1] = v[1]; }
    double lane0() const noexcept { return v[0]; }
    double lane1() const noexcept { return v[1]; }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
#endif

    DoublePair& operator+= (DoublePair b) noexcept { return *this = *this + b; }
};

} // namespace tarvel
