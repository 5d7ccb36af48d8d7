/*
 * Tests the low-pass designs used for changing sample rates: tap counts, unit sum, symmetry,
 * frequency response and the handling of unusable arguments. engineDesigns builds the up, half and
 * down filters for a host rate, and magnitude evaluates their taps directly as a Fourier sum. The
 * length and response tests both run on these designs, so a change in its factors or band edges
 * affects both. The remaining tests call besselI0 and designSingle directly.
 */
#include "engine/oversampling/FirDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

using namespace tarvel;

namespace
{
struct EngineDesigns
{
    FirDesign up, half, down;
};

/** The three designs the engine builds for a host rate: host → full rate, full → economy rate (2:1),
    economy rate → host. */
EngineDesigns engineDesigns (double hostRate)
{
    const int factor = hostRate <= 50000 ? 8 : hostRate <= 100000 ? 4 : hostRate <= 200000 ? 2 : 1;
    const int ecoFactor = hostRate <= 50000 ? 4 : hostRate <= 100000 ? 2 : 1;
    // The pass band is 0.4535 of the host rate, capped at 40 kHz: 19999.35 Hz at 44.1 kHz, but 40
    // kHz at 96 kHz, where the fraction would give 43536 Hz.
    const double passEdge = std::min (40000.0, 0.4535 * hostRate);
    const double fullRate = factor * hostRate;
    EngineDesigns d;
    // The stop band starts where the pass band's first image begins: 44100 - 19999.35 = 24100.65
    // Hz. What remains between 22050 Hz and that edge folds to above 19999.35 Hz, outside the pass
    // band.
    d.up = FirDesign::designSingle (fullRate, factor, passEdge, hostRate - passEdge, 100, 0);
    // At factor 1 there is nothing to halve, and `half` keeps its default single unit tap.
    // Otherwise the order is rounded to a multiple of 2 * factor, 16 at 44.1 kHz, instead of the 4
    // that designSingle would choose for a 2:1 filter.
    if (factor >= 2)
        d.half =
            FirDesign::designSingle (fullRate, 2, passEdge, ecoFactor * hostRate - passEdge, 100, 2 * factor);
    d.down = FirDesign::designSingle (ecoFactor * hostRate, ecoFactor, passEdge, hostRate - passEdge, 100, 0);
    return d;
}

/** |H(f)| of a design at f cycles per sample of the rate it runs at. */
double magnitude (const FirDesign& d, double cyclesPerSample)
{
    std::complex<double> sum;
    for (size_t i = 0; i < d.taps.size(); ++i)
        sum += d.taps[i] * std::polar (1.0, -2.0 * std::numbers::pi * cyclesPerSample * (double) i);
    return std::abs (sum);
}
} // namespace

TEST (FirDesign, BesselI0MatchesReferenceValues)
{
    // reference values from the series summed to 50 significant digits
    const std::pair<double, double> table[] = {
        { 0.0, 1.0 },
        { 0.5, 1.0634833707413235 },
        { 1.0, 1.2660658777520083 },
        { 3.0, 4.8807925858650241 },
        { 5.0, 27.239871823604447 },
        { 20.0, 43558282.559553533 },
    };
    for (auto [x, expected] : table)
    {
        // The tolerance is relative, since the values run from 1 to over 43 million; 1e-15 is only
        // a few rounding steps of a double.
        EXPECT_NEAR (FirDesign::besselI0 (x), expected, expected * 1e-15) << "I0(" << x << ")";
        EXPECT_EQ (FirDesign::besselI0 (-x), FirDesign::besselI0 (x)) << "I0 is even, x = " << x;
    }
}

TEST (FirDesign, FactorOneOrLessIsTheSingleUnitTap)
{
    for (int factor : { 1, 0, -4 })
    {
        const auto d = FirDesign::designSingle (44100, factor, 20000, 24100, 100, 0);
        EXPECT_EQ (d.factor, 1) << "factor " << factor;
        ASSERT_EQ (d.taps.size(), 1u) << "factor " << factor;
        EXPECT_EQ (d.taps[0], 1.0);
    }
    const FirDesign defaults;
    EXPECT_EQ (defaults.factor, 1);
    EXPECT_EQ (defaults.taps, std::vector<double>{ 1.0 });
}

TEST (FirDesign, EngineDesignsHaveExpectedLengthsUnitSumAndLinearPhase)
{
    struct Case
    {
        double rate;
        size_t up, half, down;
        int latency;
    };
    // A symmetric filter delays by half its order, and the latency is the sum in host samples. At
    // 44.1 kHz, up gives 280 and half 16 at the 8x rate, and down gives 140 at the 4x rate, or 280
    // at 8x: 576 / 8 = 72. At 96 kHz it is (80 + 12 + 80) / 4 = 43.
    const Case cases[] = {
        { 44100, 561, 33, 281, 72 },
        { 48000, 561, 33, 281, 72 },
        { 96000, 161, 25, 81, 43 },
        { 192000, 25, 25, 1, 12 },
    };
    for (const auto& c : cases)
    {
        const auto d = engineDesigns (c.rate);
        EXPECT_EQ (d.up.taps.size(), c.up) << c.rate << " Hz up";
        EXPECT_EQ (d.half.taps.size(), c.half) << c.rate << " Hz half";
        EXPECT_EQ (d.down.taps.size(), c.down) << c.rate << " Hz down";
        EXPECT_EQ (firChainLatency (d.up, d.half, d.down), c.latency) << c.rate << " Hz";

        for (const FirDesign* design : { &d.up, &d.half, &d.down })
        {
            const auto& taps = design->taps;
            // The sum of the taps is the gain at 0 Hz, so a sum of 1 means that a constant signal
            // keeps its level.
            const double sum = std::accumulate (taps.begin(), taps.end(), 0.0);
            EXPECT_NEAR (sum, 1.0, 1e-14) << c.rate << " Hz, " << taps.size() << " taps";
            // Comparing half the taps with their mirror images is enough; the middle tap of an odd
            // length is its own partner.
            for (size_t i = 0; i < taps.size() / 2; ++i)
                ASSERT_NEAR (taps[i], taps[taps.size() - 1 - i], 1e-17)
                    << c.rate << " Hz, " << taps.size() << " taps: asymmetric at " << i;
        }
    }
}

TEST (FirDesign, OrderRoundsUpToThePhaseMultiple)
{
    // An estimate of 17 becomes 32 with a multiple of 16, 18 with 2, and 20 with the default 2·factor = 4.
    EXPECT_EQ (FirDesign::designSingle (352800, 2, 19999.35, 156400.65, 100, 16).taps.size(), 33u);
    EXPECT_EQ (FirDesign::designSingle (352800, 2, 19999.35, 156400.65, 100, 2).taps.size(), 19u);
    EXPECT_EQ (FirDesign::designSingle (352800, 2, 19999.35, 156400.65, 100, 0).taps.size(), 21u);
    // a transition wider than the estimate needs still gets one whole multiple
    EXPECT_EQ (FirDesign::designSingle (100, 3, 1, 49, 20, 0).taps.size(), 7u);
}

TEST (FirDesign, ResponseIsFlatInThePassBandAndRejectsTheStopBand)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto d = engineDesigns (rate);
        const double passEdge = std::min (40000.0, 0.4535 * rate);
        struct Stage
        {
            const FirDesign* design;
            // Each filter is measured at the rate its taps run at: dividing a frequency in Hz by
            // runRate gives the cycles per sample that magnitude expects.
            double runRate, stopEdge;
        };
        const int factor = d.up.factor;
        const int ecoFactor = std::max (d.down.factor, 1);
        const Stage stages[] = {
            { &d.up, factor * rate, rate - passEdge },
            { &d.half, factor * rate, ecoFactor * rate - passEdge },
            { &d.down, ecoFactor * rate, rate - passEdge },
        };
        for (const auto& s : stages)
        {
            // A single unit tap passes everything and has no stop band to measure; this is the
            // down stage at 192 kHz.
            if (s.design->factor == 1)
                continue;
            double worstPassDb = 0.0;
            for (double f = 0.0; f <= passEdge; f += passEdge / 200)
                worstPassDb =
                    std::max (worstPassDb, std::abs (20 * std::log10 (magnitude (*s.design, f / s.runRate))));
            EXPECT_LT (worstPassDb, 0.001)
                << rate << " Hz, " << s.design->taps.size() << " taps: pass-band ripple";

            // The start value lies far below any level expected here, and a response of exactly
            // zero, whose logarithm is minus infinity, leaves the maximum unchanged.
            double worstStopDb = -400.0;
            // The sweep ends at half the running rate, since the response of real taps mirrors
            // itself above that. The designs ask for 100 dB, and the limit of -95 dB leaves 5 dB
            // of room.
            for (double f = s.stopEdge; f <= s.runRate / 2; f += 25.0)
                worstStopDb = std::max (worstStopDb, 20 * std::log10 (magnitude (*s.design, f / s.runRate)));
            EXPECT_LT (worstStopDb, -95.0) << rate << " Hz, " << s.design->taps.size() << " taps: stop band";
        }
    }
}

TEST (FirDesign, RejectsEdgesWithoutATransitionBand)
{
    EXPECT_THROW (FirDesign::designSingle (44100, 2, 10000, 10000, 100, 0), std::invalid_argument);
    EXPECT_THROW (FirDesign::designSingle (44100, 2, 12000, 10000, 100, 0), std::invalid_argument);
    EXPECT_THROW (FirDesign::designSingle (0, 2, 1000, 2000, 100, 0), std::invalid_argument);
    // This width is positive, but a filter grows longer as its transition narrows, so a band of
    // 1e-9 Hz has to be refused just like an empty one.
    EXPECT_THROW (FirDesign::designSingle (44100, 2, 10000, 10000 + 1e-9, 100, 0), std::invalid_argument);
}
