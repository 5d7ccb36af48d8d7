/*
 * Designs windowed-sinc low-pass filters and adds up the delay of a chain of them. A design
 * validates its request, derives the window shape and the order from attenuation and transition
 * width, fills the taps symmetrically about the centre, and scales them to unit sum. The latency
 * function needs only the tap counts and factors of finished designs.
 */
#include "FirDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace tarvel
{

namespace
{
// Far beyond any engine design (561 taps); stops a degenerate request from exhausting memory.
constexpr double kMaxOrder = 1 << 20;
} // namespace

double FirDesign::besselI0 (double x) noexcept
{
    // term k/2 of the series is ((x/2)^(k/2) / (k/2)!)², built up as term·(x/k)² for k = 2, 4, 6, ...
    double sum = 1.0;
    double term = 1.0;
    for (int k = 2; k < 120; k += 2)
    {
        // For x = 2 the terms run 1, 1, 0.25, so the sum is 2.25 after k = 4.
        const double ratio = x / k;
        term *= ratio * ratio;
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

FirDesign FirDesign::designSingle (double rateHz, int factor, double passEdgeHz, double stopEdgeHz,
                                   double attenuationDb, int phases)
{
    FirDesign design;
    design.factor = std::max (factor, 1);
    // Returns before the checks below, so a pass-through accepts any rate and edges.
    if (design.factor == 1)
        return design;

    // The negated comparisons also reject NaN, which fails every ordered comparison.
    if (!(rateHz > 0.0) || !(passEdgeHz >= 0.0) || !(stopEdgeHz > passEdgeHz) ||
        !std::isfinite (attenuationDb))
        throw std::invalid_argument ("FirDesign: needs a positive rate and 0 <= pass edge < stop edge");

    const double beta = 0.1102 * (attenuationDb - 8.7);
    const int multiple = phases >= 1 ? phases : 2 * design.factor;

    const double transitionRadians = (stopEdgeHz - passEdgeHz) * 2.0 * std::numbers::pi / rateHz;
    const double estimate = std::ceil ((attenuationDb - 7.95) / (2.285 * transitionRadians));
    // Has to precede the cast to int, which is undefined for values out of range; a NaN estimate
    // throws here too.
    if (!(estimate <= kMaxOrder))
        throw std::invalid_argument ("FirDesign: transition band too narrow");
    // With an estimate of 70 and a multiple of 8 the order is 72, giving 73 taps. At least one
    // multiple is kept, so centre is never zero when it divides below.
    const int order = multiple * std::max (1, (int) std::ceil (estimate / multiple));

    const double cutoff = (passEdgeHz + stopEdgeHz) / 2.0 / rateHz; // cycles per sample
    const double centre = order / 2.0;
    const double windowNorm = besselI0 (beta);

    design.taps.assign ((size_t) order + 1, 0.0);
    for (int i = 0; i <= order; ++i)
    {
        const double d = i - centre;
        // The middle tap of an even order has d = 0, where the quotient would be 0/0; its limit is
        // 2·cutoff.
        const double ideal =
            d == 0.0 ? 2.0 * cutoff : std::sin (2.0 * std::numbers::pi * cutoff * d) / (std::numbers::pi * d);
        const double r = d / centre;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / windowNorm;
        design.taps[(size_t) i] = ideal * window;
    }

    const double sum = std::accumulate (design.taps.begin(), design.taps.end(), 0.0);
    for (auto& t : design.taps)
        t /= sum;
    return design;
}

int firChainLatency (const FirDesign& up, const FirDesign& half, const FirDesign& down) noexcept
{
    const int factor = up.factor;
    const int ecoFactor = down.factor;
    // A symmetric filter delays by half its order at its own rate, and hostRatio converts that to
    // host samples: 73 taps at ratio 4 give 72 / 8 = 9.
    const auto groupDelay = [] (const FirDesign& design, int hostRatio)
    { return ((int) design.taps.size() - 1) / (2 * hostRatio); };

    int latency = groupDelay (up, factor);
    if (factor >= 2)
        latency += groupDelay (half, factor);
    if (ecoFactor >= 2)
        latency += groupDelay (down, ecoFactor);
    return latency;
}

} // namespace tarvel
