#pragma once

#include "SimdLanes.h"

#include <bit>
#include <cstdint>

TARVEL_UNFUSED_BEGIN

namespace tarvel
{

// e^x within about one unit in the last place over the whole double range, inline and branch-free,
// in a scalar and a two-lane form that give the same bits per lane. x = n·ln2 + r with |r| ≤ ln2/2
// (ln2 in two parts so r is exact), e^r by its Taylor series to r^13 (truncation below 0.05 ulp)
// evaluated in Estrin's scheme for a short dependency chain, then two exact power-of-two scalings so
// that results down in the subnormal range are rounded once, as the library's exp does.
namespace fastexp
{
inline constexpr double log2e = 0x1.71547652b82fep+0;
inline constexpr double shifter = 0x1.8p52;           // adding it rounds to an integer held in the low bits
inline constexpr double ln2Hi = 0x1.62e42fee00000p-1; // 32 significant bits: n·ln2Hi is exact
inline constexpr double ln2Lo = 0x1.a39ef35793c76p-33;
inline constexpr double lowest = -746.0; // e^x rounds to 0 below about −745.13
inline constexpr double highest = 710.0; // and overflows above about 709.78

// 1/k! for k = 2..13
inline constexpr double q[12] = { 0x1.0000000000000p-1,  0x1.5555555555555p-3,  0x1.5555555555555p-5,
                                  0x1.1111111111111p-7,  0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-13,
                                  0x1.a01a01a01a01ap-16, 0x1.71de3a556c734p-19, 0x1.27e4fb7789f5cp-22,
                                  0x1.ae64567f544e4p-26, 0x1.1eed8eff8d898p-29, 0x1.6124613a86d09p-33 };

/** e^r for |r| ≲ ln2/2, as 1 + (r + r²·Q(r)). */
template <typename T> inline T expReduced (T r) noexcept
{
    const T r2 = r * r;
    const T a0 = splat<T> (q[0]) + splat<T> (q[1]) * r;
    const T a1 = splat<T> (q[2]) + splat<T> (q[3]) * r;
    const T a2 = splat<T> (q[4]) + splat<T> (q[5]) * r;
    const T a3 = splat<T> (q[6]) + splat<T> (q[7]) * r;
    const T a4 = splat<T> (q[8]) + splat<T> (q[9]) * r;
    const T a5 = splat<T> (q[10]) + splat<T> (q[11]) * r;
    const T r4 = r2 * r2;
    const T b0 = a0 + a1 * r2;
    const T b1 = a2 + a3 * r2;
    const T b2 = a4 + a5 * r2;
    const T r8 = r4 * r4;
    const T c0 = b0 + b1 * r4;
    const T poly = c0 + b2 * r8;
    return splat<T> (1.0) + (r + r2 * poly);
}
} // namespace fastexp

/** e^x; NaN stays NaN. */
inline double fastExp (double x) noexcept
{
    using namespace fastexp;
    x = lowest > x ? lowest : x;
    x = highest < x ? highest : x;
    const double t = x * log2e + shifter;
    const double nd = t - shifter;
    const double r = (x - nd * ln2Hi) - nd * ln2Lo;

    // 2^n as 2^n1·2^n2, both normal for every n the clamp allows
    const auto n = static_cast<std::int32_t> (static_cast<std::uint32_t> (std::bit_cast<std::uint64_t> (t)));
    const std::int32_t n1 = n >> 1;
    const std::int32_t n2 = n - n1;
    const double s1 = std::bit_cast<double> (static_cast<std::uint64_t> (n1 + 1023) << 52);
    const double s2 = std::bit_cast<double> (static_cast<std::uint64_t> (n2 + 1023) << 52);
    return (expReduced (r) * s1) * s2;
}

/** e^x per lane, bit for bit the scalar fastExp of each lane. */
inline LanePair fastExp (LanePair x) noexcept
{
    using namespace fastexp;
    x = greaterOf (LanePair::broadcast (lowest), x);
    x = lesserOf (LanePair::broadcast (highest), x);
    const LanePair t = x * LanePair::broadcast (log2e) + LanePair::broadcast (shifter);
    const LanePair nd = t - LanePair::broadcast (shifter);
    const LanePair r = (x - nd * LanePair::broadcast (ln2Hi)) - nd * LanePair::broadcast (ln2Lo);
#if TARVEL_SSE2_LANES
    // n sits in the low 32 bits of each lane of t; shifting by 52 keeps only those
    const __m128i n = _mm_castpd_si128 (t.v);
    const __m128i n1 = _mm_srai_epi32 (n, 1);
    const __m128i n2 = _mm_sub_epi32 (n, n1);
    const __m128i bias = _mm_set1_epi32 (1023);
    const LanePair s1{ _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi32 (n1, bias), 52)) };
    const LanePair s2{ _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi32 (n2, bias), 52)) };
#else
    LanePair s1, s2;
    for (int l = 0; l < 2; ++l)
    {
        const auto n =
            static_cast<std::int32_t> (static_cast<std::uint32_t> (std::bit_cast<std::uint64_t> (t.v[l])));
        const std::int32_t n1 = n >> 1;
        s1.v[l] = std::bit_cast<double> (static_cast<std::uint64_t> (n1 + 1023) << 52);
        s2.v[l] = std::bit_cast<double> (static_cast<std::uint64_t> (n - n1 + 1023) << 52);
    }
#endif
    return (expReduced (r) * s1) * s2;
}

} // namespace tarvel

TARVEL_UNFUSED_END
