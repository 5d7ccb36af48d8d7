#pragma once

#include "LinearChain.h"

#include <array>

namespace tarvel
{

/** A configured LinearChain stepped a fixed number of samples at a time (the economy mode's oversampling
    factor per host sample), with the steps composed beforehand: the states jump over the whole run
    through ad^L, and each output comes from the states at the start of the run and the run's inputs.
    That is about half the arithmetic of L single steps; the results agree with them to rounding. */
class LinearChainRun
{
public:
    static constexpr int kMaxLength = 4;

    /** Composes `length` (1..kMaxLength) steps of the chain. Allocation-free. */
    void build (const LinearChain& chain, int length) noexcept;

    int length() const noexcept { return runLength; }

    /** `length()` samples of one channel. */
    void process (LinearChain::State& state, const double* u, double* y) const noexcept;

    /** The same for two channels in SIMD lanes, bit-identical to process on each. */
    void process2 (LinearChain::State& s0, LinearChain::State& s1, const double* u0, const double* u1, double* y0,
                   double* y1) const noexcept;

private:
    template <typename T> void run (std::array<T, 7>& x, T& uPrev, const T* u, T* y) const noexcept;
    template <int length, typename T> void runOf (std::array<T, 7>& x, T& uPrev, const T* u, T* y) const noexcept;

    using Vector = std::array<double, 7>;
    int runLength = 1;
    std::array<Vector, 7> statesOverRun {};          // ad^L
    std::array<Vector, kMaxLength> inputToState {};  // [k]: ad^(L−1−k)·bd, for the k-th input sum of the run
    std::array<Vector, kMaxLength> stateToOutput {}; // [k]: cd·ad^(k+1), the k-th output from the run's start
    std::array<std::array<double, kMaxLength>, kMaxLength> inputToOutput {}; // [k][j ≤ k]: cd·ad^(k−j)·bd
    double feedThrough = 0.0;
};

} // namespace tarvel
