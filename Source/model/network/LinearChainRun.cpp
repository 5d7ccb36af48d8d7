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
using Four = double __attribute__ ((vector_size (32)));

#define TARVEL_LOAD_FOUR(p) (*reinterpret_cast<const Four*> (p)) // the tables are 32-byte aligned

/** One run of one channel. Every state and every output is summed in the same order (the run's input
    sums first, then the states from the first to the last), a column at a time. */
template <int length>
[[gnu::always_inline]] inline void runKernel (const LinearChainRun::Tables& t, double* __restrict x, double& uPrev,
                                              const double* __restrict u, double* __restrict y) noexcept
{
    double sums[length];
    for (int k = 0; k < length; ++k)
        sums[k] = u[k] + (k == 0 ? uPrev : u[k - 1]);
    Four uRun = {};
    for (int k = 0; k < length; ++k)
        uRun[k] = u[k];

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
    for (int j = 0; j < 7; ++j)
    {
        low = low + TARVEL_LOAD_FOUR (t.statesOverRun[j]) * x[j];
        high = high + TARVEL_LOAD_FOUR (t.statesOverRun[j] + 4) * x[j];
    }

    for (int k = 0; k < length; ++k)
        y[k] = out[k];
    for (int i = 0; i < 4; ++i)
        x[i] = low[i];
    for (int i = 0; i < 3; ++i)
        x[4 + i] = high[i];
    uPrev = u[length - 1];
}

/** The kernel for the x86-64 baseline and, where the processor has it, for AVX: the same operations, so
    the same bits. */
template <int length>
[[gnu::noinline]] void runBaseline (const LinearChainRun::Tables& t, double* x, double& uPrev, const double* u,
                                    double* y) noexcept
{
    runKernel<length> (t, x, uPrev, u, y);
}

#if TARVEL_HAS_WIDE_SIMD
template <int length>
[[gnu::noinline, gnu::target ("avx")]] void runWide (const LinearChainRun::Tables& t, double* x, double& uPrev,
                                                    const double* u, double* y) noexcept
{
    runKernel<length> (t, x, uPrev, u, y);
}
#endif

template <int length>
inline void runWith (bool wide, const LinearChainRun::Tables& t, double* x, double& uPrev, const double* u,
                     double* y) noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    if (wide)
        return runWide<length> (t, x, uPrev, u, y);
#endif
    (void) wide;
    runBaseline<length> (t, x, uPrev, u, y);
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

void LinearChainRun::process (LinearChain::State& state, const double* u, double* y) const noexcept
{
    switch (runLength)
    {
        case 1: runWith<1> (wide, tables, state.x.data(), state.uPrev, u, y); break;
        case 2: runWith<2> (wide, tables, state.x.data(), state.uPrev, u, y); break;
        case 3: runWith<3> (wide, tables, state.x.data(), state.uPrev, u, y); break;
        default: runWith<4> (wide, tables, state.x.data(), state.uPrev, u, y); break;
    }
}

void LinearChainRun::process2 (LinearChain::State& s0, LinearChain::State& s1, const double* u0, const double* u1,
                               double* y0, double* y1) const noexcept
{
    process (s0, u0, y0);
    process (s1, u1, y1);
}

} // namespace tarvel
