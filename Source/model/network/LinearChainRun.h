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

    /** Composes `length` (1..kMaxLength) steps of the chain. Allocation-free. The run uses AVX where the
        processor has it, unless `allowWideSimd` is false; both give the same bits. */
    void build (const LinearChain& chain, int length, bool allowWideSimd = true) noexcept;

    /** Whether the last build chose the AVX kernel. */
    bool usesWideSimd() const noexcept { return wide; }

    int length() const noexcept { return runLength; }

    /** `runs` runs of `length()` samples each, of one channel. */
    void process (LinearChain::State& state, const double* u, double* y, int runs = 1) const noexcept;

    /** The same for two channels; each gets the bits process gives it. */
    void process2 (LinearChain::State& s0, LinearChain::State& s1, const double* u0, const double* u1, double* y0,
                   double* y1, int runs = 1) const noexcept;

    /** The composed matrices by columns, so that the kernel runs down contiguous columns: states padded to
        eight, outputs to kMaxLength (unused entries are zero). */
    struct Tables
    {
        alignas (32) double statesOverRun[7][8];           // [j][i]: ad^L
        alignas (32) double inputToState[kMaxLength][8];   // [k][i]: ad^(L−1−k)·bd, the k-th input sum of the run
        alignas (32) double stateToOutput[7][kMaxLength];  // [i][k]: cd·ad^(k+1), the k-th output from the start
        alignas (32) double inputToOutput[kMaxLength][kMaxLength]; // [j][k]: cd·ad^(k−j)·bd for j ≤ k, else 0
        double feedThrough;
    };

private:
    int runLength = 1;
    bool wide = false;
    Tables tables {};
};

} // namespace tarvel
