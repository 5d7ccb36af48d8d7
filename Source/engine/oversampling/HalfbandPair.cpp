#include "HalfbandPair.h"

#include "HalfbandIIR.h"
#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

#if TARVEL_HAS_WIDE_SIMD
#include <immintrin.h>
#endif

#include <cmath>
#include <type_traits>

namespace tarvel
{
namespace
{

/** One section on x, given its previous input and output, in either of HalfbandIIR's arithmetics:
    y = (x − y₋₁)·c + x₋₁, or with `fused`, y = c·x + x₋₁ − c·y₋₁ in two multiply-adds, so that each output
    waits on the one before through one operation instead of three. */
template <bool fused> inline double section (double c, double x, double in, double out) noexcept
{
    if constexpr (fused)
        return std::fma (-c, out, std::fma (c, x, in));
    else
        return (x - out) * c + in;
}

template <bool fused> inline LanePair section (LanePair c, LanePair x, LanePair in, LanePair out) noexcept
{
    if constexpr (fused)
        return LanePair::of (section<true> (c.lane0(), x.lane0(), in.lane0(), out.lane0()),
                             section<true> (c.lane1(), x.lane1(), in.lane1(), out.lane1()));
    else
        return (x - out) * c + in;
}

/** The cascade first, first + 2, … on x, lane 0 of the pair states alone, in the arithmetic `fused` names
    (sample by sample, off the block kernels' path, so the choice is made per section). */
template <typename Section>
inline double allpassLane0 (bool fused, const double* c, Section* sections, int first, int count,
                            double x) noexcept
{
    for (int s = first; s < count; s += 2)
    {
        auto& state = sections[s];
        const double y = fused ? section<true> (c[s], x, state.in[0], state.out[0])
                               : section<false> (c[s], x, state.in[0], state.out[0]);
        state.in[0] = x;
        state.out[0] = y;
        x = y;
    }
    return x;
}

template <typename Section>
inline LanePair allpassPair (bool fused, const double* c, Section* sections, int first, int count,
                             LanePair x) noexcept
{
    for (int s = first; s < count; s += 2)
    {
        auto& state = sections[s];
        const auto coefficient = LanePair::broadcast (c[s]);
        const auto in = LanePair::load (state.in), out = LanePair::load (state.out);
        const LanePair y =
            fused ? section<true> (coefficient, x, in, out) : section<false> (coefficient, x, in, out);
        x.store (state.in);
        y.store (state.out);
        x = y;
    }
    return x;
}

/** A section state of channel 0 (double) or of both channels (LanePair). */
template <typename T> inline T loadState (const double (&v)[2]) noexcept
{
    if constexpr (std::is_same_v<T, LanePair>)
        return LanePair::load (v);
    else
        return v[0];
}

template <typename T> inline void storeState (T x, double (&v)[2]) noexcept
{
    if constexpr (std::is_same_v<T, LanePair>)
        x.store (v);
    else
        v[0] = x;
}

/** Sample n of channel 0 (double) or of both channels (LanePair). */
template <typename T> inline T sampleAt (const double* x0, const double* x1, int n) noexcept
{
    if constexpr (std::is_same_v<T, LanePair>)
        return LanePair::of (x0[n], x1[n]);
    else
        return x0[n];
}

template <typename T> inline void storeAt (T y, double* y0, double* y1, int n) noexcept
{
    if constexpr (std::is_same_v<T, LanePair>)
        y.storeLanes (y0 + n, y1 + n);
    else
        y0[n] = y;
}

/** The cascade first, first + 2, … of N sections on x, exactly as allpassLane0 and allpassPair run it;
    the states are plain locals of the caller, so that they stay in registers over a block. */
template <int N, int first, bool fused, typename T>
[[gnu::always_inline]] inline T cascade (const T* c, T* in, T* out, T x) noexcept
{
#pragma GCC unroll 8
    for (int s = first; s < N; s += 2)
    {
        const T y = section<fused> (c[s], x, in[s], out[s]);
        in[s] = x;
        out[s] = y;
        x = y;
    }
    return x;
}

/** A block through N sections (interpolating with `up`, else decimating), the section states and the
    coefficients held in registers throughout. */
template <typename T, int N, bool up, bool fused, typename Section>
[[gnu::always_inline]] inline void runBlock (const double* coefficients, Section* sections, double* hold,
                                             const double* x0, const double* x1, int count, double* y0,
                                             double* y1) noexcept
{
    T c[N], in[N], out[N];
#pragma GCC unroll 8
    for (int s = 0; s < N; ++s)
    {
        c[s] = splat<T> (coefficients[s]);
        in[s] = loadState<T> (sections[s].in);
        out[s] = loadState<T> (sections[s].out);
    }
    if constexpr (up)
    {
        for (int n = 0; n < count; ++n)
        {
            const T x = sampleAt<T> (x0, x1, n);
            const T pathA = cascade<N, 0, fused> (c, in, out, x);
            const T pathB = cascade<N, 1, fused> (c, in, out, x);
            storeAt (pathA, y0, y1, 2 * n);
            storeAt (pathB, y0, y1, 2 * n + 1);
        }
    }
    else
    {
        T held = sampleAt<T> (hold, hold + 1, 0);
        for (int n = 0; n < count; ++n)
        {
            const T pathA = cascade<N, 0, fused> (c, in, out, sampleAt<T> (x0, x1, 2 * n));
            const T pathB = cascade<N, 1, fused> (c, in, out, held);
            held = sampleAt<T> (x0, x1, 2 * n + 1);
            storeAt ((pathA + pathB) * splat<T> (0.5), y0, y1, n);
        }
        storeAt (held, hold, hold + 1, 0);
    }
#pragma GCC unroll 8
    for (int s = 0; s < N; ++s)
    {
        storeState (in[s], sections[s].in);
        storeState (out[s], sections[s].out);
    }
}
#if TARVEL_HAS_WIDE_SIMD
/** One stage for both channels in four lanes, [path A of channels 0 and 1, path B of channels 0 and 1]:
    sections 2p (path A) and 2p + 1 (path B) step in one operation, and the lone last section of an odd
    count runs on the lower half. Every lane performs the operations of the fused `cascade`, so the bits are
    those of runBlockFused; the operations and the states carried from sample to sample are halved. The
    coefficients and states are held in registers over a block. */
template <int N, typename Section> struct WideStage
{
    static constexpr int pairs = N / 2;
    static constexpr bool lone = N % 2 != 0;
    __m256d c[pairs > 0 ? pairs : 1], in[pairs > 0 ? pairs : 1], out[pairs > 0 ? pairs : 1];
    __m128d cLone, inLone, outLone;
    Section* sections;

    [[gnu::target ("avx2,fma"), gnu::always_inline]] WideStage (const double* coefficients,
                                                                Section* s) noexcept
        : sections (s)
    {
#pragma GCC unroll 4
        for (int p = 0; p < pairs; ++p)
        {
            c[p] = _mm256_set_pd (coefficients[2 * p + 1], coefficients[2 * p + 1], coefficients[2 * p],
                                  coefficients[2 * p]);
            in[p] = _mm256_set_m128d (_mm_load_pd (s[2 * p + 1].in), _mm_load_pd (s[2 * p].in));
            out[p] = _mm256_set_m128d (_mm_load_pd (s[2 * p + 1].out), _mm_load_pd (s[2 * p].out));
        }
        cLone = _mm_set1_pd (coefficients[N - 1]);
        inLone = _mm_load_pd (s[N - 1].in);
        outLone = _mm_load_pd (s[N - 1].out);
    }

    [[gnu::target ("avx2,fma"), gnu::always_inline]] void save() noexcept
    {
#pragma GCC unroll 4
        for (int p = 0; p < pairs; ++p)
        {
            _mm_store_pd (sections[2 * p].in, _mm256_castpd256_pd128 (in[p]));
            _mm_store_pd (sections[2 * p + 1].in, _mm256_extractf128_pd (in[p], 1));
            _mm_store_pd (sections[2 * p].out, _mm256_castpd256_pd128 (out[p]));
            _mm_store_pd (sections[2 * p + 1].out, _mm256_extractf128_pd (out[p], 1));
        }
        if constexpr (lone)
        {
            _mm_store_pd (sections[N - 1].in, inLone);
            _mm_store_pd (sections[N - 1].out, outLone);
        }
    }

    /** Path A's input in the lower half of x, path B's in the upper; their outputs. */
    [[gnu::target ("avx2,fma"), gnu::always_inline]] void run (__m256d x, __m128d& pathA,
                                                               __m128d& pathB) noexcept
    {
#pragma GCC unroll 4
        for (int p = 0; p < pairs; ++p)
        {
            const __m256d y = _mm256_fnmadd_pd (c[p], out[p], _mm256_fmadd_pd (c[p], x, in[p]));
            in[p] = x;
            out[p] = y;
            x = y;
        }
        pathA = _mm256_castpd256_pd128 (x);
        pathB = _mm256_extractf128_pd (x, 1);
        if constexpr (lone)
        {
            const __m128d y = _mm_fnmadd_pd (cLone, outLone, _mm_fmadd_pd (cLone, pathA, inLone));
            inLone = pathA;
            outLone = y;
            pathA = y;
        }
    }

    /** Interpolation of one stereo sample: two stereo samples out, in time order. */
    [[gnu::target ("avx2,fma"), gnu::always_inline]] void up (__m128d x, __m128d& first,
                                                              __m128d& second) noexcept
    {
        run (_mm256_set_m128d (x, x), first, second);
    }

    /** Decimation: stereo samples a then b in, one out; `held` is the b of the sample before. */
    [[gnu::target ("avx2,fma"), gnu::always_inline]] __m128d down (__m128d a, __m128d b,
                                                                   __m128d& held) noexcept
    {
        __m128d pathA, pathB;
        run (_mm256_set_m128d (held, a), pathA, pathB);
        held = b;
        return _mm_mul_pd (_mm_add_pd (pathA, pathB), _mm_set1_pd (0.5));
    }
};

/** Stereo sample k of two channel arrays, and back. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m128d stereoAt (const double* x0, const double* x1,
                                                                          int k) noexcept
{
    return _mm_set_pd (x1[k], x0[k]);
}

[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void storeStereo (__m128d y, double* y0, double* y1,
                                                                          int k) noexcept
{
    _mm_storel_pd (y0 + k, y);
    _mm_storeh_pd (y1 + k, y);
}

/** A block of channel 0 alone through fused sections, where the multiply-adds are instructions. */
template <int N, bool up, typename Section>
[[gnu::target ("avx2,fma")]] void runBlockFused (const double* coefficients, Section* sections, double* hold,
                                                 const double* x, int count, double* y) noexcept
{
    runBlock<double, N, up, true> (coefficients, sections, hold, x, nullptr, count, y, nullptr);
}

template <int N, bool up, typename Section>
[[gnu::target ("avx2,fma")]] void runBlockWide (const double* coefficients, Section* sections, double* hold,
                                                const double* x0, const double* x1, int count, double* y0,
                                                double* y1) noexcept
{
    WideStage<N, Section> stage (coefficients, sections);
    if constexpr (up)
    {
        for (int n = 0; n < count; ++n)
        {
            __m128d first, second;
            stage.up (stereoAt (x0, x1, n), first, second);
            _mm_storeu_pd (y0 + 2 * n, _mm_unpacklo_pd (first, second));
            _mm_storeu_pd (y1 + 2 * n, _mm_unpackhi_pd (first, second));
        }
    }
    else
    {
        __m128d held = _mm_loadu_pd (hold);
        for (int n = 0; n < count; ++n)
            storeStereo (stage.down (stereoAt (x0, x1, 2 * n), stereoAt (x0, x1, 2 * n + 1), held), y0, y1,
                         n);
        _mm_storeu_pd (hold, held);
    }
    stage.save();
}

/** Two interpolating stages in series, a host sample at a time: the second takes the first's two outputs
    at once, so that both stages' recursions run side by side instead of one block after the other. Each
    stage sees exactly the samples of the two separate block calls. */
template <int N1, int N2, typename Section>
[[gnu::target ("avx2,fma")]] void runUpTwiceWide (const double* c1, Section* s1, const double* c2,
                                                  Section* s2, const double* x0, const double* x1, int count,
                                                  double* y0, double* y1) noexcept
{
    WideStage<N1, Section> first (c1, s1);
    WideStage<N2, Section> second (c2, s2);
    for (int n = 0; n < count; ++n)
    {
        __m128d a, b, y[4];
        first.up (stereoAt (x0, x1, n), a, b);
        second.up (a, y[0], y[1]);
        second.up (b, y[2], y[3]);
        _mm_storeu_pd (y0 + 4 * n, _mm_unpacklo_pd (y[0], y[1]));
        _mm_storeu_pd (y0 + 4 * n + 2, _mm_unpacklo_pd (y[2], y[3]));
        _mm_storeu_pd (y1 + 4 * n, _mm_unpackhi_pd (y[0], y[1]));
        _mm_storeu_pd (y1 + 4 * n + 2, _mm_unpackhi_pd (y[2], y[3]));
    }
    first.save();
    second.save();
}

/** Two decimating stages in series (the faster first), a host sample at a time, likewise. */
template <int N1, int N2, typename Section>
[[gnu::target ("avx2,fma")]] void
runDownTwiceWide (const double* c1, Section* s1, double* hold1, const double* c2, Section* s2, double* hold2,
                  const double* x0, const double* x1, int count, double* y0, double* y1) noexcept
{
    WideStage<N1, Section> first (c1, s1);
    WideStage<N2, Section> second (c2, s2);
    __m128d held1 = _mm_loadu_pd (hold1), held2 = _mm_loadu_pd (hold2);
    for (int n = 0; n < count; ++n)
    {
        const __m128d a = first.down (stereoAt (x0, x1, 4 * n), stereoAt (x0, x1, 4 * n + 1), held1);
        const __m128d b = first.down (stereoAt (x0, x1, 4 * n + 2), stereoAt (x0, x1, 4 * n + 3), held1);
        storeStereo (second.down (a, b, held2), y0, y1, n);
    }
    _mm_storeu_pd (hold1, held1);
    _mm_storeu_pd (hold2, held2);
    first.save();
    second.save();
}
#endif

} // namespace

void HalfbandPair::design (double transition, double attenuationDb, bool allowWideSimd)
{
    wide = allowWideSimd && hasWideSimd();
    coefficients = halfbandCoefficients (transition, attenuationDb);
    upSections.assign (coefficients.size(), Section {});
    downSections = upSections;
    downHold = {};
}

void HalfbandPair::reset() noexcept
{
    for (auto* sections : { &upSections, &downSections })
        for (auto& s : *sections)
            s = {};
    downHold = {};
}

std::array<double, 2> HalfbandPair::up (double x) noexcept
{
    const int n = (int) coefficients.size();
    const double* c = coefficients.data();
    const double pathA = allpassLane0 (wide, c, upSections.data(), 0, n, x);
    const double pathB = allpassLane0 (wide, c, upSections.data(), 1, n, x);
    return { pathA, pathB };
}

double HalfbandPair::down (double a, double b) noexcept
{
    const int n = (int) coefficients.size();
    const double* c = coefficients.data();
    const double pathA = allpassLane0 (wide, c, downSections.data(), 0, n, a);
    const double pathB = allpassLane0 (wide, c, downSections.data(), 1, n, downHold[0]);
    downHold[0] = b;
    return (pathA + pathB) * 0.5;
}

void HalfbandPair::up2 (double x0, double x1, std::array<double, 2>& y0, std::array<double, 2>& y1) noexcept
{
    const int n = (int) coefficients.size();
    const double* c = coefficients.data();
    const auto x = LanePair::of (x0, x1);
    const auto pathA = allpassPair (wide, c, upSections.data(), 0, n, x);
    const auto pathB = allpassPair (wide, c, upSections.data(), 1, n, x);
    y0 = { pathA.lane0(), pathB.lane0() };
    y1 = { pathA.lane1(), pathB.lane1() };
}

void HalfbandPair::down2 (double a0, double b0, double a1, double b1, double& y0, double& y1) noexcept
{
    const int n = (int) coefficients.size();
    const double* c = coefficients.data();
    const auto pathA = allpassPair (wide, c, downSections.data(), 0, n, LanePair::of (a0, a1));
    const auto pathB =
        allpassPair (wide, c, downSections.data(), 1, n, LanePair::of (downHold[0], downHold[1]));
    downHold = { b0, b1 };
    const auto y = (pathA + pathB) * LanePair::broadcast (0.5);
    y0 = y.lane0();
    y1 = y.lane1();
}

template <int N> void HalfbandPair::upBlock (const double* x, int count, double* y) noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    if (wide)
        return runBlockFused<N, true> (coefficients.data(), upSections.data(), nullptr, x, count, y);
#endif
    runBlock<double, N, true, false> (coefficients.data(), upSections.data(), nullptr, x, nullptr, count, y,
                                      nullptr);
}

template <int N> void HalfbandPair::downBlock (const double* ab, int count, double* y) noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    if (wide)
        return runBlockFused<N, false> (coefficients.data(), downSections.data(), downHold.data(), ab, count,
                                        y);
#endif
    runBlock<double, N, false, false> (coefficients.data(), downSections.data(), downHold.data(), ab, nullptr,
                                       count, y, nullptr);
}

template <int N>
void HalfbandPair::upBlock2 (const double* x0, const double* x1, int count, double* y0, double* y1) noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    if (wide)
        return runBlockWide<N, true> (coefficients.data(), upSections.data(), nullptr, x0, x1, count, y0, y1);
#endif
    runBlock<LanePair, N, true, false> (coefficients.data(), upSections.data(), nullptr, x0, x1, count, y0,
                                        y1);
}

template <int N>
void HalfbandPair::downBlock2 (const double* ab0, const double* ab1, int count, double* y0, double* y1) noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    if (wide)
        return runBlockWide<N, false> (coefficients.data(), downSections.data(), downHold.data(), ab0, ab1,
                                       count, y0, y1);
#endif
    runBlock<LanePair, N, false, false> (coefficients.data(), downSections.data(), downHold.data(), ab0, ab1,
                                         count, y0, y1);
}

/** Calls `block.template operator()<N>()` for the design's section count, or returns false for counts
    without a fixed kernel. */
template <typename Block> static bool withSectionCount (std::size_t n, Block block) noexcept
{
    switch (n)
    {
        case 1: block.template operator()<1>(); return true;
        case 2: block.template operator()<2>(); return true;
        case 3: block.template operator()<3>(); return true;
        case 4: block.template operator()<4>(); return true;
        case 5: block.template operator()<5>(); return true;
        case 6: block.template operator()<6>(); return true;
        case 7: block.template operator()<7>(); return true;
        case 8: block.template operator()<8>(); return true;
        default: return false;
    }
}

void HalfbandPair::up (const double* x, int count, double* y) noexcept
{
    if (!withSectionCount (coefficients.size(), [&]<int N>() { upBlock<N> (x, count, y); }))
        for (int n = 0; n < count; ++n)
        {
            const auto two = up (x[n]);
            y[2 * n] = two[0];
            y[2 * n + 1] = two[1];
        }
}

void HalfbandPair::down (const double* ab, int count, double* y) noexcept
{
    if (!withSectionCount (coefficients.size(), [&]<int N>() { downBlock<N> (ab, count, y); }))
        for (int n = 0; n < count; ++n)
            y[n] = down (ab[2 * n], ab[2 * n + 1]);
}

void HalfbandPair::up2 (const double* x0, const double* x1, int count, double* y0, double* y1) noexcept
{
    if (!withSectionCount (coefficients.size(), [&]<int N>() { upBlock2<N> (x0, x1, count, y0, y1); }))
        for (int n = 0; n < count; ++n)
        {
            std::array<double, 2> a, b;
            up2 (x0[n], x1[n], a, b);
            y0[2 * n] = a[0], y0[2 * n + 1] = a[1];
            y1[2 * n] = b[0], y1[2 * n + 1] = b[1];
        }
}

void HalfbandPair::down2 (const double* ab0, const double* ab1, int count, double* y0, double* y1) noexcept
{
    if (!withSectionCount (coefficients.size(), [&]<int N>() { downBlock2<N> (ab0, ab1, count, y0, y1); }))
        for (int n = 0; n < count; ++n)
            down2 (ab0[2 * n], ab0[2 * n + 1], ab1[2 * n], ab1[2 * n + 1], y0[n], y1[n]);
}

/** Calls `block.template operator()<N1, N2>()` for the pairs of section counts with a two-stage kernel, or
    returns false. The kernels cover the designs of the host rates that run two stages, 44.1 to 50 kHz:
    6, 7 or 8 sections in the stage at the host rate and 4 in the one at twice that rate. */
template <typename Block>
static bool withStageCounts (std::size_t hostRateStage, std::size_t doubleRateStage, Block block) noexcept
{
    if (doubleRateStage != 4)
        return false;
    switch (hostRateStage)
    {
        case 6:
            block.template operator()<6, 4>();
            return true;
        case 7:
            block.template operator()<7, 4>();
            return true;
        case 8:
            block.template operator()<8, 4>();
            return true;
        default:
            return false;
    }
}

bool HalfbandPair::upTwice2 (HalfbandPair& first, HalfbandPair& second, const double* x0, const double* x1,
                             int count, double* y0, double* y1) noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    if (first.wide && second.wide)
        return withStageCounts (first.coefficients.size(), second.coefficients.size(),
                                [&]<int N1, int N2>()
                                {
                                    runUpTwiceWide<N1, N2> (first.coefficients.data(),
                                                            first.upSections.data(),
                                                            second.coefficients.data(),
                                                            second.upSections.data(), x0, x1, count, y0, y1);
                                });
#else
    // no wide kernels here: the caller runs the stages one by one
    static_cast<void> (first), static_cast<void> (second), static_cast<void> (x0), static_cast<void> (x1);
    static_cast<void> (count), static_cast<void> (y0), static_cast<void> (y1);
#endif
    return false;
}

bool HalfbandPair::downTwice2 (HalfbandPair& first, HalfbandPair& second, const double* x0, const double* x1,
                               int count, double* y0, double* y1) noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    if (first.wide && second.wide)
        return withStageCounts (second.coefficients.size(), first.coefficients.size(),
                                [&]<int N2, int N1>()
                                {
                                    runDownTwiceWide<N1, N2> (
                                        first.coefficients.data(), first.downSections.data(),
                                        first.downHold.data(), second.coefficients.data(),
                                        second.downSections.data(), second.downHold.data(), x0, x1, count, y0,
                                        y1);
                                });
#else
    static_cast<void> (first), static_cast<void> (second), static_cast<void> (x0), static_cast<void> (x1);
    static_cast<void> (count), static_cast<void> (y0), static_cast<void> (y1);
#endif
    return false;
}

} // namespace tarvel
