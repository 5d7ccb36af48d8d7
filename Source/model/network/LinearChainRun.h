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

    /** The kernels: the x86-64 baseline, AVX2 with fused multiply-adds in four lanes, and the same
        operations in the eight lanes of AVX-512 (for runs of three and four steps). The two wide ones give
        the same bits. */
    enum class Kernel
    {
        baseline,
        wide,
        widest
    };

    /** Composes `length` (1..kMaxLength) steps of the chain. Allocation-free. The run takes the widest
        kernel up to `widest` that the processor has; the baseline and the wide kernels agree to rounding,
        and each gives every channel the same bits whether it runs alone or in a pair. */
    void build (const LinearChain& chain, int length, Kernel widest = Kernel::widest) noexcept;

    /** The kernel the last build chose. */
    Kernel kernelInUse() const noexcept { return kernel; }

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
        // [j][i]: ad^L
        alignas (64) double statesOverRun[7][8];
        // [k][i]: ad^(L−1−k)·bd, the k-th input sum of the run
        alignas (64) double inputToState[kMaxSteps][8];
        // [i][k]: cd·ad^(k+1), the k-th output from the start
        alignas (64) double stateToOutput[7][kMaxSteps];
        // [j][k]: cd·ad^(k−j)·bd for j ≤ k, else 0
        alignas (64) double inputToOutput[kMaxSteps][kMaxSteps];
        double feedThrough;
    };

private:
    int runLength = 1;
    Kernel kernel = Kernel::baseline;
    Tables single {}, paired {};
};

} // namespace tarvel
