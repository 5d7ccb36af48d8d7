#include "LinearChainRun.h"

#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

#include <algorithm>
#include <utility>

#if TARVEL_HAS_WIDE_SIMD
#include <immintrin.h>
#endif

namespace tarvel
{

namespace
{
using Matrix = std::array<std::array<double, 7>, 7>;
using Vector = std::array<double, 7>;

Vector times (const Matrix& a, const Vector& x) noexcept
{
    Vector y {};
    for (std::size_t i = 0; i < 7; ++i)
        for (std::size_t j = 0; j < 7; ++j)
            y[i] += a[i][j] * x[j];
    return y;
}

/** Row vector times matrix. */
Vector times (const Vector& x, const Matrix& a) noexcept
{
    Vector y {};
    for (std::size_t j = 0; j < 7; ++j)
        for (std::size_t i = 0; i < 7; ++i)
            y[j] += x[i] * a[i][j];
    return y;
}

double dot (const Vector& a, const Vector& b) noexcept
{
    double sum = 0.0;
    for (std::size_t i = 0; i < 7; ++i)
        sum += a[i] * b[i];
    return sum;
}

/** Four doubles in two SSE2 lane pairs (or plain doubles where SSE2 is absent): the baseline kernel's
    vector. Every operation is element by element. */
struct TwoPairs
{
    static constexpr int width = 4;
    LanePair lo, hi;

    static TwoPairs load (const double* p) noexcept { return { LanePair::load (p), LanePair::load (p + 2) }; }
    static TwoPairs loadUnaligned (const double* p) noexcept
    {
        return { LanePair::loadUnaligned (p), LanePair::loadUnaligned (p + 2) };
    }
    static TwoPairs of (double a, double b, double c, double d) noexcept
    {
        return { LanePair::of (a, b), LanePair::of (c, d) };
    }
    /** p[0 … count − 1], then zeros; nothing past them is read. */
    template <int count> static TwoPairs first (const double* p) noexcept
    {
        auto at = [p] (int i) { return i < count ? p[i] : 0.0; };
        return of (at (0), at (1), at (2), at (3));
    }
    /** Writes lanes 0 … count − 1 (count ≤ 4) to p. */
    template <int count> void storeFirst (double* p) const noexcept
    {
        for (int i = 0; i < count; ++i)
            p[i] = (*this)[i];
    }
    static TwoPairs splat (double x) noexcept { return { LanePair::broadcast (x), LanePair::broadcast (x) }; }
    template <int j> TwoPairs spread() const noexcept
    {
        const double x = j < 2 ? lo.lane (j) : hi.lane (j - 2);
        return splat (x);
    }
    double operator[] (int i) const noexcept { return i < 2 ? lo.lane (i) : hi.lane (i - 2); }
    friend TwoPairs operator+ (TwoPairs a, TwoPairs b) noexcept { return { a.lo + b.lo, a.hi + b.hi }; }
    friend TwoPairs operator* (TwoPairs a, TwoPairs b) noexcept { return { a.lo * b.lo, a.hi * b.hi }; }
    /** sum + a·b, rounded twice. */
    static TwoPairs madd (TwoPairs sum, TwoPairs a, TwoPairs b) noexcept { return sum + a * b; }
};

#if TARVEL_HAS_WIDE_SIMD
/** The same four doubles as one AVX register, for the wide kernel, where products and sums fuse. Its
    functions, like the kernel templates, are inlined into the AVX function that runs them: a 256-bit value
    must never cross a call between code built with and without AVX (the two pass it differently), not even
    in an unoptimised build. */
#define TARVEL_AVX_INLINE [[gnu::always_inline]] inline
struct Four
{
    static constexpr int width = 4;
    using Raw = double __attribute__ ((vector_size (32)));
    Raw v;

    TARVEL_AVX_INLINE static Four load (const double* p) noexcept
    {
        return { *reinterpret_cast<const Raw*> (p) };
    }
    TARVEL_AVX_INLINE static Four loadUnaligned (const double* p) noexcept
    {
        Raw r;
        __builtin_memcpy (&r, p, sizeof r);
        return { r };
    }
    TARVEL_AVX_INLINE static Four of (double a, double b, double c, double d) noexcept
    {
        return { Raw { a, b, c, d } };
    }
    template <int count> TARVEL_AVX_INLINE static Four first (const double* p) noexcept
    {
        return of (p[0], count > 1 ? p[1] : 0.0, count > 2 ? p[2] : 0.0, count > 3 ? p[3] : 0.0);
    }
    template <int count> TARVEL_AVX_INLINE void storeFirst (double* p) const noexcept
    {
        if constexpr (count >= 4)
            __builtin_memcpy (p, &v, sizeof v);
        else
            for (int i = 0; i < count; ++i)
                p[i] = v[i];
    }
    TARVEL_AVX_INLINE static Four splat (double x) noexcept { return { Raw { x, x, x, x } }; }
    template <int j> TARVEL_AVX_INLINE Four spread() const noexcept
    {
#if defined(__clang__)
        return { __builtin_shufflevector (v, v, j, j, j, j) };
#else
        using Index = long long __attribute__ ((vector_size (32)));
        return { __builtin_shuffle (v, Index { j, j, j, j }) };
#endif
    }
    TARVEL_AVX_INLINE double operator[] (int i) const noexcept { return v[i]; }
    TARVEL_AVX_INLINE friend Four operator+ (Four a, Four b) noexcept { return { a.v + b.v }; }
    TARVEL_AVX_INLINE friend Four operator* (Four a, Four b) noexcept { return { a.v * b.v }; }
    /** sum + a·b, rounded once. Built for AVX2 with fused multiply-add, so it cannot be forced into the
        kernel templates (built for the baseline) before they reach runWide; runWide flattens every call
        into itself instead. */
    [[gnu::target ("avx2,fma")]] inline static Four madd (Four sum, Four a, Four b) noexcept
    {
        return { (Raw) _mm256_fmadd_pd ((__m256d) a.v, (__m256d) b.v, (__m256d) sum.v) };
    }
};

/** The same eight lanes at once in one AVX-512 register: a paired run's eight outputs, or the seven states
    and a zero, per register. The same rules as for Four apply. */
struct Eight
{
    static constexpr int width = 8;
    using Raw = double __attribute__ ((vector_size (64)));
    Raw v;

    TARVEL_AVX_INLINE static Eight load (const double* p) noexcept
    {
        return { *reinterpret_cast<const Raw*> (p) };
    }
    TARVEL_AVX_INLINE static Eight loadUnaligned (const double* p) noexcept
    {
        Raw r;
        __builtin_memcpy (&r, p, sizeof r);
        return { r };
    }
    [[gnu::target ("avx512f")]] inline static Eight splat (double x) noexcept
    {
        return { (Raw) _mm512_set1_pd (x) };
    }
    /** Lanes 0 … count − 1 read straight from the inputs, the rest zero, without a round trip through
        memory (a wide load of narrower stores waits for them to drain). */
    template <int count> [[gnu::target ("avx512f")]] inline static Eight first (const double* p) noexcept
    {
        if constexpr (count >= 8)
            return loadUnaligned (p);
        else if constexpr (count > 4)
            return { (Raw) _mm512_maskz_loadu_pd ((__mmask8) ((1u << count) - 1u), p) };
        else
        {
            using Half = double __attribute__ ((vector_size (32)));
            Half low{};
            __builtin_memcpy (&low, p, (std::size_t) count * sizeof (double));
            return { __builtin_shufflevector (low, Half{}, 0, 1, 2, 3, 4, 5, 6, 7) };
        }
    }
    template <int count> TARVEL_AVX_INLINE void storeFirst (double* p) const noexcept
    {
        if constexpr (count > 4)
            __builtin_memcpy (p, &v, (std::size_t) count * sizeof (double));
        else
        {
            const auto low = __builtin_shufflevector (v, v, 0, 1, 2, 3);
            __builtin_memcpy (p, &low, (std::size_t) count * sizeof (double));
        }
    }
    template <int j> TARVEL_AVX_INLINE Eight spread() const noexcept
    {
#if defined(__clang__)
        return { __builtin_shufflevector (v, v, j, j, j, j, j, j, j, j) };
#else
        using Index = long long __attribute__ ((vector_size (64)));
        return { __builtin_shuffle (v, Index{ j, j, j, j, j, j, j, j }) };
#endif
    }
    TARVEL_AVX_INLINE double operator[] (int i) const noexcept
    {
        return v[i];
    }
    TARVEL_AVX_INLINE friend Eight operator+ (Eight a, Eight b) noexcept
    {
        return { a.v + b.v };
    }
    TARVEL_AVX_INLINE friend Eight operator* (Eight a, Eight b) noexcept
    {
        return { a.v * b.v };
    }
    [[gnu::target ("avx512f")]] inline static Eight madd (Eight sum, Eight a, Eight b) noexcept
    {
        return { (Raw) _mm512_fmadd_pd ((__m512d) a.v, (__m512d) b.v, (__m512d) sum.v) };
    }
};
#endif

/** Vectors of V that hold the seven states. */
template <typename V> constexpr int stateVectors = (7 + V::width - 1) / V::width;

/** The states of one channel, V::width per vector (the last padded with zeros), and the last input. */
template <typename V> struct RunState
{
    V part[stateVectors<V>];
    double uPrev;
};

/** Σ column_i·x_i over the seven states, plus `rest`, as a tree: pairs of products, then pairs of pairs,
    so that the sum waits four operations on the states instead of seven. */
template <typename V>
[[gnu::always_inline]] inline V sumOverStates (const double (*columns)[8], int offset, const V* x, V rest) noexcept
{
    // no lambda here: an unoptimised build would call it, and a wide value must not cross that call
    const double* c[7];
    for (int i = 0; i < 7; ++i)
        c[i] = columns[i] + offset;
    const V p0 = V::madd (V::load (c[0]) * x[0], V::load (c[1]), x[1]);
    const V p1 = V::madd (V::load (c[2]) * x[2], V::load (c[3]), x[3]);
    const V p2 = V::madd (V::load (c[4]) * x[4], V::load (c[5]), x[5]);
    const V p3 = V::madd (rest, V::load (c[6]), x[6]);
    return (p0 + p1) + (p2 + p3);
}

/** Each state in every lane, for the column products. */
template <typename V, int... I>
[[gnu::always_inline]] inline void spreadStates (const RunState<V>& st, V* x,
                                                 std::integer_sequence<int, I...>) noexcept
{
    ((x[I] = st.part[I / V::width].template spread<I % V::width>()), ...);
}

/** Outputs v·W … v·W + W − 1 of a run: what its inputs contribute, input j reaching outputs j and later
    only, then the states' products in a tree. */
template <int length, int v, typename V>
[[gnu::always_inline]] inline V outputVector (const LinearChainRun::Tables& t, const double* u,
                                              const double* sums, const V* x) noexcept
{
    constexpr int W = V::width;
    V fromInputs = V::splat (t.feedThrough) * V::template first<std::min (W, length - W * v)> (u + W * v);
#pragma GCC unroll 8
    for (int j = 0; j < length; ++j)
        if (j < W * v + W)
            fromInputs = V::madd (fromInputs, V::load (t.inputToOutput[j] + W * v), V::splat (sums[j]));
    return sumOverStates (t.stateToOutput, W * v, x, fromInputs);
}

template <int length, typename V, int... Vs>
[[gnu::always_inline]] inline void outputVectors (const LinearChainRun::Tables& t, const double* u,
                                                  const double* sums, const V* x, V* out,
                                                  std::integer_sequence<int, Vs...>) noexcept
{
    ((out[Vs] = outputVector<length, Vs> (t, u, sums, x)), ...);
}

template <int length, typename V, int... Vs>
[[gnu::always_inline]] inline void storeOutputs (const V* out, double* y,
                                                 std::integer_sequence<int, Vs...>) noexcept
{
    (out[Vs].template storeFirst<std::min (V::width, length - V::width * Vs)> (y + V::width * Vs), ...);
}

/** One run of one channel. What the run's inputs contribute is summed first, apart from the states, and
    the states' products join it in a tree: the states of the next run wait only on that tree. Every
    channel gets the same operations, and every lane the same whatever the width: in a wide vector an
    output lane also meets the later inputs, whose coefficients for it are zero, which adds exact zeros. */
template <int length, typename V>
[[gnu::always_inline]] inline void runKernel (const LinearChainRun::Tables& t, RunState<V>& st,
                                              const double* __restrict u, double* __restrict y) noexcept
{
    constexpr int W = V::width;
    constexpr int vectors = (length + W - 1) / W;
    double sums[length];
#pragma GCC unroll 8
    for (int k = 0; k < length; ++k)
        sums[k] = u[k] + (k == 0 ? st.uPrev : u[k - 1]);
    V x[7];
    spreadStates (st, x, std::make_integer_sequence<int, 7>{});

    V out[vectors];
    outputVectors<length> (t, u, sums, x, out, std::make_integer_sequence<int, vectors>{});

    V in[stateVectors<V>];
#pragma GCC unroll 2
    for (int s = 0; s < stateVectors<V>; ++s)
    {
        in[s] = V::load (t.inputToState[0] + W * s) * V::splat (sums[0]);
#pragma GCC unroll 8
        for (int k = 1; k < length; ++k)
            in[s] = V::madd (in[s], V::load (t.inputToState[k] + W * s), V::splat (sums[k]));
    }

    storeOutputs<length> (out, y, std::make_integer_sequence<int, vectors>{});
#pragma GCC unroll 2
    for (int s = 0; s < stateVectors<V>; ++s)
        st.part[s] = sumOverStates (t.statesOverRun, W * s, x, in[s]);
    st.uPrev = u[length - 1];
}

/** `runs` consecutive runs of `channels` channels (1 or 2), the channels' runs side by side in each pass
    so that their independent chains of sums overlap. */
template <int length, int channels, typename V>
[[gnu::always_inline]] inline void runsKernel (const LinearChainRun::Tables& t, LinearChain::State* const* states,
                                               const double* const* u, double* const* y, int runs) noexcept
{
    constexpr int W = V::width;
    RunState<V> st[channels];
    for (int c = 0; c < channels; ++c)
    {
        double padded[W * stateVectors<V>] = {};
        for (int i = 0; i < 7; ++i)
            padded[i] = states[c]->x[(size_t) i];
        for (int s = 0; s < stateVectors<V>; ++s)
            st[c].part[s] = V::loadUnaligned (padded + W * s);
        st[c].uPrev = states[c]->uPrev;
    }
    for (int r = 0; r < runs; ++r)
        for (int c = 0; c < channels; ++c)
            runKernel<length> (t, st[c], u[c] + r * length, y[c] + r * length);
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < 7; ++i)
            states[c]->x[(size_t) i] = st[c].part[i / W][i % W];
        states[c]->uPrev = st[c].uPrev;
    }
}

/** The kernel for the x86-64 baseline and, where the processor has them, for AVX2 with fused multiply-add:
    the same sums, each product and sum of the baseline rounded once where the wide kernel fuses them. */
template <int length, int channels>
[[gnu::noinline]] void runBaseline (const LinearChainRun::Tables& t, LinearChain::State* const* states,
                                    const double* const* u, double* const* y, int runs) noexcept
{
    runsKernel<length, channels, TwoPairs> (t, states, u, y, runs);
}

#if TARVEL_HAS_WIDE_SIMD
template <int length, int channels>
[[gnu::noinline, gnu::flatten, gnu::target ("avx2,fma")]] void runWide (const LinearChainRun::Tables& t,
                                                    LinearChain::State* const* states, const double* const* u,
                                                    double* const* y, int runs) noexcept
{
    runsKernel<length, channels, Four> (t, states, u, y, runs);
}

template <int length, int channels>
[[gnu::noinline, gnu::flatten, gnu::target ("avx512f,avx2,fma")]] void
runWidest (const LinearChainRun::Tables& t, LinearChain::State* const* states, const double* const* u,
           double* const* y, int runs) noexcept
{
    runsKernel<length, channels, Eight> (t, states, u, y, runs);
}
#endif

template <int channels>
void runWith (LinearChainRun::Kernel kernel, int length, const LinearChainRun::Tables& single,
              const LinearChainRun::Tables& paired, LinearChain::State* const* states, const double* const* u,
              double* const* y, int runs) noexcept
{
    auto run =
        [&]<int L> (const LinearChainRun::Tables& t, const double* const* from, double* const* to, int count)
    {
#if TARVEL_HAS_WIDE_SIMD
        if (kernel == LinearChainRun::Kernel::widest)
            return runWidest<L, channels> (t, states, from, to, count);
        if (kernel == LinearChainRun::Kernel::wide)
            return runWide<L, channels> (t, states, from, to, count);
#else
        (void) kernel; // only the baseline kernel is built
#endif
        runBaseline<L, channels> (t, states, from, to, count);
    };
    // pairs of runs first, then the odd one
    auto dispatch = [&]<int L>()
    {
        const int pairs = runs / 2;
        if (pairs > 0)
            run.template operator()<2 * L> (paired, u, y, pairs);
        if (runs % 2 != 0)
        {
            const int done = 2 * L * pairs;
            const double* from[channels];
            double* to[channels];
            for (int c = 0; c < channels; ++c)
                from[c] = u[c] + done, to[c] = y[c] + done;
            run.template operator()<L> (single, from, to, 1);
        }
    };
    switch (length)
    {
        case 1: dispatch.template operator()<1>(); break;
        case 2: dispatch.template operator()<2>(); break;
        case 3: dispatch.template operator()<3>(); break;
        default: dispatch.template operator()<4>(); break;
    }
}

/** The composition of `length` steps of the chain (1..kMaxSteps). */
void compose (const LinearChain& chain, int length, LinearChainRun::Tables& tables) noexcept
{
    const auto& a = chain.discreteStates();
    tables = {};
    tables.feedThrough = chain.discreteFeedThrough();

    // ad^k·bd for k = 0 … L−1, and cd·ad^k for k = 1 … L
    std::array<Vector, LinearChainRun::kMaxSteps> powerTimesInput {};
    powerTimesInput[0] = chain.discreteInput();
    Vector outputRow = chain.discreteOutput();
    for (int k = 0; k < length; ++k)
    {
        if (k > 0)
            powerTimesInput[(size_t) k] = times (a, powerTimesInput[(size_t) k - 1]);
        outputRow = times (outputRow, a);
        for (std::size_t i = 0; i < 7; ++i)
            tables.stateToOutput[i][k] = outputRow[i];
    }
    for (int k = 0; k < length; ++k)
    {
        for (std::size_t i = 0; i < 7; ++i)
            tables.inputToState[k][i] = powerTimesInput[(size_t) (length - 1 - k)][i];
        for (int j = 0; j <= k; ++j)
            tables.inputToOutput[j][k] = dot (chain.discreteOutput(), powerTimesInput[(size_t) (k - j)]);
    }

    // ad^L: each row of the identity taken through L steps
    for (std::size_t i = 0; i < 7; ++i)
    {
        Vector row {};
        row[i] = 1.0;
        for (int k = 0; k < length; ++k)
            row = times (row, a);
        for (std::size_t j = 0; j < 7; ++j)
            tables.statesOverRun[j][i] = row[j];
    }
}
} // namespace

void LinearChainRun::build (const LinearChain& chain, int length, Kernel widest) noexcept
{
    runLength = std::clamp (length, 1, kMaxLength);
    // Runs of two steps fill only four of the eight lanes, where the four-lane kernel measured as fast.
    const Kernel available = hasAvx512() && runLength > 2 ? Kernel::widest
                             : hasWideSimd()              ? Kernel::wide
                                                          : Kernel::baseline;
    kernel = std::min (widest, available);
    compose (chain, runLength, single);
    compose (chain, 2 * runLength, paired);
}

void LinearChainRun::process (LinearChain::State& state, const double* u, double* y, int runs) const noexcept
{
    LinearChain::State* states[] = { &state };
    runWith<1> (kernel, runLength, single, paired, states, &u, &y, runs);
}

void LinearChainRun::process2 (LinearChain::State& s0, LinearChain::State& s1, const double* u0, const double* u1,
                               double* y0, double* y1, int runs) const noexcept
{
    LinearChain::State* states[] = { &s0, &s1 };
    const double* u[] = { u0, u1 };
    double* y[] = { y0, y1 };
    runWith<2> (kernel, runLength, single, paired, states, u, y, runs);
}

} // namespace tarvel
