#include "LinearChainRun.h"

#include "model/numeric/WideSimd.h"

#include <algorithm>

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

/** Four doubles as one value; every operation is element by element, so a register of four or two of two
    give the same bits. */
#if defined(__GNUC__)
using Four = double __attribute__ ((vector_size (32)));
#define TARVEL_LOAD_FOUR(p) (*reinterpret_cast<const Four*> (p)) // the tables are 32-byte aligned
#if defined(__clang__)
#define TARVEL_SPREAD(v, j) __builtin_shufflevector ((v), (v), j, j, j, j)
#else
using Index = long long __attribute__ ((vector_size (32)));
#define TARVEL_SPREAD(v, j) __builtin_shuffle ((v), Index { j, j, j, j })
#endif
#else
struct Four
{
    double e[4];
    double& operator[] (int i) noexcept { return e[i]; }
    double operator[] (int i) const noexcept { return e[i]; }
    friend Four operator+ (Four a, Four b) noexcept { return { a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3] }; }
    friend Four operator* (Four a, Four b) noexcept { return { a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3] }; }
    friend Four operator* (Four a, double b) noexcept { return a * Four { b, b, b, b }; }
    friend Four operator* (double a, Four b) noexcept { return Four { a, a, a, a } * b; }
};
#define TARVEL_LOAD_FOUR(p) (Four { (p)[0], (p)[1], (p)[2], (p)[3] })
#define TARVEL_SPREAD(v, j) (Four { (v)[j], (v)[j], (v)[j], (v)[j] })
#endif

/** The states of one channel held in two vectors (states 0–3 and 4–6), and the last input. */
struct RunState
{
    Four low, high;
    double uPrev;
};

/** One run of one channel. The states' sums run in two halves (the run's inputs and states 0–3, then
    states 4–6) that meet at the end, which halves the chain of dependent additions from one run to the
    next; the outputs are summed in order. Every kernel copy performs the same operations. */
template <int length>
[[gnu::always_inline]] inline void runKernel (const LinearChainRun::Tables& t, RunState& st,
                                              const double* __restrict u, double* __restrict y) noexcept
{
    double sums[length];
    for (int k = 0; k < length; ++k)
        sums[k] = u[k] + (k == 0 ? st.uPrev : u[k - 1]);
    Four uRun = {};
    for (int k = 0; k < length; ++k)
        uRun[k] = u[k];

    // each state in all four places, for the column products
    const Four x[7] = { TARVEL_SPREAD (st.low, 0),  TARVEL_SPREAD (st.low, 1),  TARVEL_SPREAD (st.low, 2),
                        TARVEL_SPREAD (st.low, 3),  TARVEL_SPREAD (st.high, 0), TARVEL_SPREAD (st.high, 1),
                        TARVEL_SPREAD (st.high, 2) };

    Four out = t.feedThrough * uRun;
    for (int j = 0; j < length; ++j)
        out = out + TARVEL_LOAD_FOUR (t.inputToOutput[j]) * sums[j];
    for (int i = 0; i < 7; ++i)
        out = out + TARVEL_LOAD_FOUR (t.stateToOutput[i]) * x[i];

    Four low = TARVEL_LOAD_FOUR (t.inputToState[0]) * sums[0];
    Four high = TARVEL_LOAD_FOUR (t.inputToState[0] + 4) * sums[0];
    for (int k = 1; k < length; ++k)
    {
        low = low + TARVEL_LOAD_FOUR (t.inputToState[k]) * sums[k];
        high = high + TARVEL_LOAD_FOUR (t.inputToState[k] + 4) * sums[k];
    }
    for (int j = 0; j < 4; ++j)
    {
        low = low + TARVEL_LOAD_FOUR (t.statesOverRun[j]) * x[j];
        high = high + TARVEL_LOAD_FOUR (t.statesOverRun[j] + 4) * x[j];
    }
    Four lowRest = TARVEL_LOAD_FOUR (t.statesOverRun[4]) * x[4];
    Four highRest = TARVEL_LOAD_FOUR (t.statesOverRun[4] + 4) * x[4];
    for (int j = 5; j < 7; ++j)
    {
        lowRest = lowRest + TARVEL_LOAD_FOUR (t.statesOverRun[j]) * x[j];
        highRest = highRest + TARVEL_LOAD_FOUR (t.statesOverRun[j] + 4) * x[j];
    }

    for (int k = 0; k < length; ++k)
        y[k] = out[k];
    st.low = low + lowRest;
    st.high = high + highRest;
    st.uPrev = u[length - 1];
}

/** `runs` consecutive runs of `channels` channels (1 or 2), the channels' runs side by side in each pass
    so that their independent chains of sums overlap. */
template <int length, int channels>
[[gnu::always_inline]] inline void runsKernel (const LinearChainRun::Tables& t, LinearChain::State* const* states,
                                               const double* const* u, double* const* y, int runs) noexcept
{
    RunState st[channels];
    for (int c = 0; c < channels; ++c)
    {
        const auto& x = states[c]->x;
        st[c] = { Four { x[0], x[1], x[2], x[3] }, Four { x[4], x[5], x[6], 0.0 }, states[c]->uPrev };
    }
    for (int r = 0; r < runs; ++r)
        for (int c = 0; c < channels; ++c)
            runKernel<length> (t, st[c], u[c] + r * length, y[c] + r * length);
    for (int c = 0; c < channels; ++c)
    {
        auto& x = states[c]->x;
        for (int i = 0; i < 4; ++i)
            x[(size_t) i] = st[c].low[i];
        for (int i = 0; i < 3; ++i)
            x[(size_t) (4 + i)] = st[c].high[i];
        states[c]->uPrev = st[c].uPrev;
    }
}

/** The kernel for the x86-64 baseline and, where the processor has it, for AVX: the same operations, so
    the same bits. */
template <int length, int channels>
[[gnu::noinline]] void runBaseline (const LinearChainRun::Tables& t, LinearChain::State* const* states,
                                    const double* const* u, double* const* y, int runs) noexcept
{
    runsKernel<length, channels> (t, states, u, y, runs);
}

#if TARVEL_HAS_WIDE_SIMD
template <int length, int channels>
[[gnu::noinline, gnu::target ("avx")]] void runWide (const LinearChainRun::Tables& t,
                                                    LinearChain::State* const* states, const double* const* u,
                                                    double* const* y, int runs) noexcept
{
    runsKernel<length, channels> (t, states, u, y, runs);
}
#endif

template <int channels>
void runWith (bool wide, int length, const LinearChainRun::Tables& t, LinearChain::State* const* states,
              const double* const* u, double* const* y, int runs) noexcept
{
    auto dispatch = [&]<int L>()
    {
#if TARVEL_HAS_WIDE_SIMD
        if (wide)
            return runWide<L, channels> (t, states, u, y, runs);
#endif
        runBaseline<L, channels> (t, states, u, y, runs);
    };
    switch (length)
    {
        case 1: dispatch.template operator()<1>(); break;
        case 2: dispatch.template operator()<2>(); break;
        case 3: dispatch.template operator()<3>(); break;
        default: dispatch.template operator()<4>(); break;
    }
}
} // namespace

void LinearChainRun::build (const LinearChain& chain, int length, bool allowWideSimd) noexcept
{
    wide = allowWideSimd && hasWideSimd();
    const auto& a = chain.discreteStates();
    runLength = std::clamp (length, 1, kMaxLength);
    tables = {};
    tables.feedThrough = chain.discreteFeedThrough();

    // ad^k·bd for k = 0 … L−1, and cd·ad^k for k = 1 … L
    std::array<Vector, kMaxLength> powerTimesInput {};
    powerTimesInput[0] = chain.discreteInput();
    Vector outputRow = chain.discreteOutput();
    for (int k = 0; k < runLength; ++k)
    {
        if (k > 0)
            powerTimesInput[(size_t) k] = times (a, powerTimesInput[(size_t) k - 1]);
        outputRow = times (outputRow, a);
        for (std::size_t i = 0; i < 7; ++i)
            tables.stateToOutput[i][k] = outputRow[i];
    }
    for (int k = 0; k < runLength; ++k)
    {
        for (std::size_t i = 0; i < 7; ++i)
            tables.inputToState[k][i] = powerTimesInput[(size_t) (runLength - 1 - k)][i];
        for (int j = 0; j <= k; ++j)
            tables.inputToOutput[j][k] = dot (chain.discreteOutput(), powerTimesInput[(size_t) (k - j)]);
    }

    // ad^L: each row of the identity taken through L steps
    for (std::size_t i = 0; i < 7; ++i)
    {
        Vector row {};
        row[i] = 1.0;
        for (int k = 0; k < runLength; ++k)
            row = times (row, a);
        for (std::size_t j = 0; j < 7; ++j)
            tables.statesOverRun[j][i] = row[j];
    }
}

void LinearChainRun::process (LinearChain::State& state, const double* u, double* y, int runs) const noexcept
{
    LinearChain::State* states[] = { &state };
    runWith<1> (wide, runLength, tables, states, &u, &y, runs);
}

void LinearChainRun::process2 (LinearChain::State& s0, LinearChain::State& s1, const double* u0, const double* u1,
                               double* y0, double* y1, int runs) const noexcept
{
    LinearChain::State* states[] = { &s0, &s1 };
    const double* u[] = { u0, u1 };
    double* y[] = { y0, y1 };
    runWith<2> (wide, runLength, tables, states, u, y, runs);
}

} // namespace tarvel
