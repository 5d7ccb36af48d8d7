#include "LinearChainRun.h"

#include "model/numeric/SimdLanes.h"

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
} // namespace

void LinearChainRun::build (const LinearChain& chain, int length) noexcept
{
    const auto& a = chain.discreteStates();
    runLength = std::clamp (length, 1, kMaxLength);
    feedThrough = chain.discreteFeedThrough();

    // ad^k·bd for k = 0 … L−1, and cd·ad^k for k = 1 … L
    std::array<Vector, kMaxLength> powerTimesInput {};
    powerTimesInput[0] = chain.discreteInput();
    Vector outputRow = chain.discreteOutput();
    for (int k = 0; k < runLength; ++k)
    {
        if (k > 0)
            powerTimesInput[(size_t) k] = times (a, powerTimesInput[(size_t) k - 1]);
        outputRow = times (outputRow, a);
        stateToOutput[(size_t) k] = outputRow;
    }
    for (int k = 0; k < runLength; ++k)
    {
        inputToState[(size_t) k] = powerTimesInput[(size_t) (runLength - 1 - k)];
        for (int j = 0; j <= k; ++j)
            inputToOutput[(size_t) k][(size_t) j] = dot (chain.discreteOutput(), powerTimesInput[(size_t) (k - j)]);
    }

    // ad^L: each row of the identity taken through L steps
    for (std::size_t i = 0; i < 7; ++i)
    {
        Vector row {};
        row[i] = 1.0;
        for (int k = 0; k < runLength; ++k)
            row = times (row, a);
        statesOverRun[i] = row;
    }
}

template <int length, typename T>
void LinearChainRun::runOf (std::array<T, 7>& x, T& uPrev, const T* u, T* y) const noexcept
{
    T sums[length];
    for (int k = 0; k < length; ++k)
        sums[k] = u[k] + (k == 0 ? uPrev : u[k - 1]);

    for (int k = 0; k < length; ++k)
    {
        T out = splat<T> (feedThrough) * u[k];
        for (int j = 0; j <= k; ++j)
            out = out + splat<T> (inputToOutput[(size_t) k][(size_t) j]) * sums[j];
        for (std::size_t i = 0; i < 7; ++i)
            out = out + splat<T> (stateToOutput[(size_t) k][i]) * x[i];
        y[k] = out;
    }

    std::array<T, 7> next;
    for (std::size_t i = 0; i < 7; ++i)
    {
        T sum = splat<T> (inputToState[0][i]) * sums[0];
        for (int k = 1; k < length; ++k)
            sum = sum + splat<T> (inputToState[(size_t) k][i]) * sums[k];
        for (std::size_t j = 0; j < 7; ++j)
            sum = sum + splat<T> (statesOverRun[i][j]) * x[j];
        next[i] = sum;
    }
    x = next;
    uPrev = u[length - 1];
}

template <typename T> void LinearChainRun::run (std::array<T, 7>& x, T& uPrev, const T* u, T* y) const noexcept
{
    // the length is fixed per run, so each case unrolls completely
    switch (runLength)
    {
        case 1: runOf<1> (x, uPrev, u, y); break;
        case 2: runOf<2> (x, uPrev, u, y); break;
        case 3: runOf<3> (x, uPrev, u, y); break;
        default: runOf<4> (x, uPrev, u, y); break;
    }
}

void LinearChainRun::process (LinearChain::State& state, const double* u, double* y) const noexcept
{
    run<double> (state.x, state.uPrev, u, y);
}

void LinearChainRun::process2 (LinearChain::State& s0, LinearChain::State& s1, const double* u0, const double* u1,
                               double* y0, double* y1) const noexcept
{
    std::array<LanePair, 7> x;
    for (std::size_t j = 0; j < 7; ++j)
        x[j] = LanePair::of (s0.x[j], s1.x[j]);
    auto uPrev = LanePair::of (s0.uPrev, s1.uPrev);
    LanePair u[kMaxLength] {}, y[kMaxLength] {};
    for (int k = 0; k < runLength; ++k)
        u[k] = LanePair::of (u0[k], u1[k]);

    run<LanePair> (x, uPrev, u, y);

    for (int k = 0; k < runLength; ++k)
        y[k].storeLanes (y0 + k, y1 + k);
    for (std::size_t j = 0; j < 7; ++j)
        x[j].storeLanes (&s0.x[j], &s1.x[j]);
    uPrev.storeLanes (&s0.uPrev, &s1.uPrev);
}

} // namespace tarvel
