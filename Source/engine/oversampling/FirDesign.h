#pragma once

#include <vector>

namespace tarvel
{

/** A linear-phase low-pass FIR for resampling by an integer `factor`. The taps sum to exactly 1 (unity
    DC gain at the rate the filter runs at); the default design is the single-tap pass-through. */
struct FirDesign
{
    int factor = 1;
    std::vector<double> taps{ 1.0 };

    /** Kaiser-windowed sinc running at `rateHz`, cut-off halfway between the edges (Hz). The order is
        rounded up to a multiple of `phases` (2·factor when phases < 1), so that every polyphase branch
        gets whole taps. A factor of 1 or less gives the pass-through. Throws std::invalid_argument
        unless 0 <= passEdgeHz < stopEdgeHz (a zero-width transition has no finite order). */
    static FirDesign designSingle (double rateHz, int factor, double passEdgeHz, double stopEdgeHz,
                                   double attenuationDb, int phases);

    /** Modified Bessel function of the first kind, order 0, summed from its power series. */
    static double besselI0 (double x) noexcept;
};

/** Latency in host samples of the FIR chain host → up (×factor) → 2:1 half stage → down (÷ecoFactor),
    each stage's group delay rounded down separately. `up.factor` is the full factor and
    `down.factor` the economy factor; the half stage counts only when the full factor is at least 2. */
int firChainLatency (const FirDesign& up, const FirDesign& half, const FirDesign& down) noexcept;

} // namespace tarvel
