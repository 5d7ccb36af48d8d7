#pragma once

#include "LinearChain.h"

#include <array>

namespace tarvel
{

/** A configured LinearChain stepped a fixed number of samples at a time (the economy mode's oversampling
    factor per host sample), with the steps composed beforehand: the states jump over the whole run
    through ad^L, and each output comes from the states at the start of the run and the run's inputs.
    Consecutive runs go two at a time, through the composition of 2L steps, which shares one state jump
    between them. That is well under half the arithmetic of single steps; the results agree with them to
    rounding. */
class LinearChainRun
{
public:
    static constexpr int kMaxLength = 4;

    /** Composes `length` (1..kMaxLength) steps of the chain. Allocation-free. The run uses AVX2 and fused
        multiply-adds where the processor has them, unless `allowWideSimd` is false; the two agree to rounding,
        and each gives every channel the same bits whether it runs alone or in a pair. */
    void build (const LinearChain& chain, int length, bool allowWideSimd = true) noexcept;

    /** Whether the last build chose the wide kernel. */
    bool usesWideSimd() const noexcept { return wide; }

    int length() const noexcept { return runLength; }

    /** `runs` runs of `length()` samples each, of one channel. */
    void process (LinearChain::State& state, const double* u, double* y, int runs = 1) const noexcept;

    /** The same for two channels; each gets the bits process gives it. */
    void process2 (LinearChain::State& s0, LinearChain::State& s1, const double* u0, const double* u1, double* y0,
                   double* y1, int runs = 1) const noexcept;

    /** The longest composition: two runs. */
    static constexpr int kMaxSteps = 2 * kMaxLength;

    /** The composed matrices of L steps by columns, so that the kernel runs down contiguous columns: states
        padded to eight, outputs to kMaxSteps (unused entries are zero). */
    struct Tables
    {
        alignas (32) double statesOverRun[7][8];          // [j][i]: ad^L
        alignas (32) double inputToState[kMaxSteps][8];   // [k][i]: ad^(L−1−k)·bd, the k-th input sum of the run
        alignas (32) double stateToOutput[7][kMaxSteps];  // [i][k]: cd·ad^(k+1), the k-th output from the start
        alignas (32) double inputToOutput[kMaxSteps][kMaxSteps]; // [j][k]: cd·ad^(k−j)·bd for j ≤ k, else 0
        double feedThrough;
    };

private:
    int runLength = 1;
    bool wide = false;
    Tables single {}, paired {};
};

} // namespace tarvel
