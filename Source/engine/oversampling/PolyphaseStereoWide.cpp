#include "PolyphaseStereoWide.h"

#if TARVEL_HAS_WIDE_SIMD
#include <immintrin.h>
#endif

namespace tarvel::polyphase
{

#if TARVEL_HAS_WIDE_SIMD

namespace
{
#define TARVEL_WIDE_KERNEL [[gnu::target ("avx2")]]

/** Factor phases of both channels: the passes of the table run side by side, each pair of ages adding
    c · (frame j) to the even-age sums and c · (frame j + 1) to the odd-age sums. */
template <int Factor>
TARVEL_WIDE_KERNEL void interpolateFactor (const Tables& t, double left, double right, const double* window,
                                           double* outLeft, double* outRight) noexcept
{
    constexpr int width = upWidthFor (Factor, 2);
    constexpr int passes = Factor / width;
    constexpr int half = 2 * width;   // doubles per age in a pass: [phase][channel]
    constexpr int vectors = half / 4; // four doubles per register
    static_assert (passes * width == Factor && vectors * 4 == half);

    const double* c[passes];
    for (int p = 0; p < passes; ++p)
        c[p] = t.upBlocks.data() + t.upIndex (0, p * width, 0);

    __m256d even[passes][vectors], odd[passes][vectors];
    for (int p = 0; p < passes; ++p)
        for (int q = 0; q < vectors; ++q)
            even[p][q] = odd[p][q] = _mm256_setzero_pd();

    // frames j and j + 1 of each pair of ages, (left, right) twice; the newest from registers. The history
    // holds upSpan frames past the window's first, so the load after the last pair stays inside it.
    __m256d newer = _mm256_setr_pd (left, right, left, right);
    for (int j = 0; j < t.upSpan; j += 2)
    {
        const __m256d older = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (window + 2 * j + 2));
        for (int p = 0; p < passes; ++p)
        {
            for (int q = 0; q < vectors; ++q)
            {
                const __m256d tapEven = _mm256_loadu_pd (c[p] + 4 * q);
                const __m256d tapOdd = _mm256_loadu_pd (c[p] + half + 4 * q);
                even[p][q] = _mm256_add_pd (even[p][q], _mm256_mul_pd (tapEven, newer));
                odd[p][q] = _mm256_add_pd (odd[p][q], _mm256_mul_pd (tapOdd, older));
            }
            c[p] += 2 * half;
        }
        newer = _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (window + 2 * j + 4));
    }

    alignas (32) double sum[2 * Factor]; // [phase][channel]
    const __m256d scale = _mm256_set1_pd ((double) Factor);
    for (int p = 0; p < passes; ++p)
        for (int q = 0; q < vectors; ++q)
            _mm256_store_pd (sum + p * half + 4 * q,
                             _mm256_mul_pd (scale, _mm256_add_pd (even[p][q], odd[p][q])));
    for (int k = 0; k < Factor; ++k)
    {
        outLeft[k] = sum[2 * k];
        outRight[k] = sum[2 * k + 1];
    }
}

TARVEL_WIDE_KERNEL void decimateFrames (const Tables& t, double left, double right, const double* window,
                                        double* result) noexcept
{
    static_assert (kDownLanes == 8); // four registers of [lane][channel], combined as decimate<2> does
    const double* c = t.downTaps.data();
    const __m256d newest = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_setr_pd (left, right)),
                                                 _mm_loadu_pd (window + 2), 1);
    __m256d acc[4];
    acc[0] = _mm256_add_pd (_mm256_setzero_pd(), _mm256_mul_pd (_mm256_loadu_pd (c), newest));
    for (int q = 1; q < 4; ++q)
        acc[q] = _mm256_add_pd (_mm256_setzero_pd(), _mm256_mul_pd (_mm256_loadu_pd (c + 4 * q),
                                                                    _mm256_loadu_pd (window + 4 * q)));
    for (int j = kDownLanes; j < t.downSpan; j += kDownLanes)
    {
        c += 2 * kDownLanes;
        window += 2 * kDownLanes;
        for (int q = 0; q < 4; ++q)
            acc[q] = _mm256_add_pd (
                acc[q], _mm256_mul_pd (_mm256_loadu_pd (c + 4 * q), _mm256_loadu_pd (window + 4 * q)));
    }
    // ((lane 0 + lane 4) + (lane 2 + lane 6)) + ((lane 1 + lane 5) + (lane 3 + lane 7)), per channel
    const __m256d pairs = _mm256_add_pd (_mm256_add_pd (acc[0], acc[2]), _mm256_add_pd (acc[1], acc[3]));
    _mm_storeu_pd (result, _mm_add_pd (_mm256_castpd256_pd128 (pairs), _mm256_extractf128_pd (pairs, 1)));
}

#undef TARVEL_WIDE_KERNEL
} // namespace

bool stereoWideKernelsRun() noexcept
{
    return hasWideSimd();
}

void interpolateStereoWide (const Tables& t, double left, double right, const double* window, double* outLeft,
                            double* outRight) noexcept
{
    switch (t.factor)
    {
        case 2:
            interpolateFactor<2> (t, left, right, window, outLeft, outRight);
            break;
        case 4:
            interpolateFactor<4> (t, left, right, window, outLeft, outRight);
            break;
        case 8:
            interpolateFactor<8> (t, left, right, window, outLeft, outRight);
            break;
        default:
            interpolate<2> (t, window, { outLeft, outRight });
            break;
    }
}

void decimateStereoWide (const Tables& t, double left, double right, const double* window,
                         double* result) noexcept
{
    decimateFrames (t, left, right, window, result);
}

#else

bool stereoWideKernelsRun() noexcept
{
    return false;
}

void interpolateStereoWide (const Tables& t, double, double, const double* window, double* outLeft,
                            double* outRight) noexcept
{
    interpolate<2> (t, window, { outLeft, outRight });
}

void decimateStereoWide (const Tables& t, double, double, const double* window, double* result) noexcept
{
    decimate<2> (t, window, result);
}

#endif

} // namespace tarvel::polyphase
