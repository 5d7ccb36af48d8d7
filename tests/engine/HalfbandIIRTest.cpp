/*
 * Checks a halfband filter that doubles or halves the sample rate, first as a single-channel
 * filter and then as a stereo pair. The frequency tests send constants, sines or an impulse
 * through it and measure gain, rejection and delay. The others compare two ways of computing the
 * same output: bit for bit where the arithmetic is the same, within rounding where it differs. The
 * filters carry history from call to call, so both sides of a comparison must start from the same
 * state and see the same samples in the same order.
 */
#include "engine/oversampling/HalfbandIIR.h"
#include "engine/oversampling/HalfbandPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace tarvel;

namespace
{
/** Transition of the stage between `lowRate` and twice it, for a 20 kHz pass band, clamped as the
    engine does. */
double transitionFor (double lowRate)
{
    // The width is a fraction of the higher rate: at 44.1 kHz it is 0.25 - 20000 / 88200 = 0.0232,
    // at 88.2 kHz 0.1366. At 40 kHz it would be 0, which the design rejects with an exception, so
    // the clamp keeps it strictly between 0 and 0.25.
    return std::clamp (0.25 - 20000.0 / (2.0 * lowRate), 0.01, 0.24);
}

/** The engine's economy-mode pair: host → ×2 (→ ×4) → back to host, one or two stages. */
struct Chain
{
    HalfbandIIR firstUp, secondUp, secondDown, firstDown;
    int stages = 0;

    Chain (double hostRate, int stageCount, bool fused = false)
        : stages (stageCount)
    {
        for (auto* f : { &firstUp, &firstDown })
            f->design (transitionFor (hostRate), 80, fused);
        // The second stage runs between twice and four times the host rate. Its transition is
        // wider, so it needs fewer sections. It is designed for a one-stage chain too, though
        // process() then leaves it idle.
        for (auto* f : { &secondUp, &secondDown })
            f->design (transitionFor (2 * hostRate), 80, fused);
    }

    double process (double x)
    {
        const auto [a, b] = firstUp.up (x);
        if (stages == 1)
            return firstDown.down (a, b);
        // Each first-stage output is one input of the second stage, so secondUp runs twice per
        // host sample. a is the earlier of the two and must go in first, or the filter's history
        // would be out of order.
        const auto [a0, a1] = secondUp.up (a);
        const auto [b0, b1] = secondUp.up (b);
        // Named locals fix the order of the two calls. Written as arguments of firstDown.down they
        // could run in either order, since C++ leaves that open, and the filter's state depends on
        // it.
        const double first = secondDown.down (a0, a1); // in time order
        const double second = secondDown.down (b0, b1);
        return firstDown.down (first, second);
    }
};

// Correlates the samples from start onwards with a complex exponential. A real sine of amplitude A
// puts only A / 2 at the positive frequency, hence the factor 2. The result is exact when the
// window holds whole periods, so callers choose lengths such as 4410 samples at 44.1 kHz, which is
// 100 ms. start must lie below x.size().
double toneAmplitude (const std::vector<double>& x, size_t start, double freqHz, double rateHz)
{
    std::complex<double> sum;
    for (size_t n = start; n < x.size(); ++n)
        sum += x[n] * std::polar (1.0, -2.0 * std::numbers::pi * freqHz * (double) (n - start) / rateHz);
    return 2.0 * std::abs (sum) / (double) (x.size() - start);
}
} // namespace

TEST (HalfbandIIR, CoefficientCountsAtTheEngineTransitions)
{
    // orders 17 and 9 at 44.1 kHz
    EXPECT_EQ (halfbandCoefficients (0.25 - 20000.0 / 88200.0, 80).size(), 8u);
    EXPECT_EQ (halfbandCoefficients (0.25 - 20000.0 / 176400.0, 80).size(), 4u);
}

TEST (HalfbandIIR, EveryTransitionGivesCoefficientsInsideTheUnitInterval)
{
    for (double attenuationDb : { 20.0, 80.0, 140.0 })
    {
        // Larger than any count expected, so the first transition passes. It starts again for each
        // attenuation, because counts are only comparable at the same attenuation.
        size_t previousCount = 1000;
        for (double transition = 0.002; transition < 0.25; transition += 0.004)
        {
            const auto c = halfbandCoefficients (transition, attenuationDb);
            ASSERT_GE (c.size(), 1u) << "transition " << transition << ", " << attenuationDb << " dB";
            EXPECT_LE (c.size(), previousCount) << "a wider transition needs no more sections: " << transition
                                                << ", " << attenuationDb << " dB";
            previousCount = c.size();
            // Written as one condition so that a NaN fails as well: both comparisons are then
            // false.
            for (double v : c)
                ASSERT_TRUE (v > 0.0 && v < 1.0) << "coefficient " << v << " at transition " << transition
                                                 << ", " << attenuationDb << " dB";
        }
    }
    // Both ends of the transition range are excluded, as is an attenuation of zero; each must
    // throw rather than return unusable coefficients.
    EXPECT_THROW (halfbandCoefficients (0.0, 80), std::invalid_argument);
    EXPECT_THROW (halfbandCoefficients (0.25, 80), std::invalid_argument);
    EXPECT_THROW (halfbandCoefficients (0.1, 0), std::invalid_argument);
}

TEST (HalfbandIIR, UpThenDownHasUnitGainAtDcAndAcrossTheAudioBand)
{
    for (int stages : { 1, 2 })
    {
        // The response to a constant only decays towards its final value, so just the last of 2000
        // outputs is compared.
        Chain dc (44100, stages);
        double y = 0;
        for (int n = 0; n < 2000; ++n)
            y = dc.process (0.3);
        EXPECT_NEAR (y, 0.3, 1e-12) << stages << " stage(s)";

        for (double freq : { 1000.0, 10000.0, 19000.0 })
        {
            // A new chain for each tone, so that nothing of the previous one rings into the
            // measurement. The first 2000 outputs are dropped as settling time, which leaves 4410
            // samples: 100 periods of 1 kHz, 1900 of 19 kHz.
            Chain chain (44100, stages);
            std::vector<double> out (4410 + 2000);
            for (size_t n = 0; n < out.size(); ++n)
                out[n] = chain.process (std::sin (2.0 * std::numbers::pi * freq * (double) n / 44100));
            const double db = 20 * std::log10 (toneAmplitude (out, 2000, freq, 44100));
            EXPECT_NEAR (db, 0.0, 0.001) << stages << " stage(s), " << freq << " Hz";
        }
    }
}

TEST (HalfbandIIR, RejectsImagesAndAliasesOfTheStopBand)
{
    const double host = 44100, high = 2 * host;
    HalfbandIIR filter;
    filter.design (transitionFor (host), 80);

    // up: a 1 kHz tone and its image at 43.1 kHz
    std::vector<double> up;
    for (int n = 0; n < 4410 + 1000; ++n)
    {
        const auto [a, b] = filter.up (std::sin (2.0 * std::numbers::pi * 1000 * n / host));
        up.insert (up.end(), { a, b });
    }
    const double tone = toneAmplitude (up, 2000, 1000, high);
    // Doubling the rate repeats the 1 kHz tone at 44.1 kHz minus and plus 1 kHz, and the upper
    // copy folds back onto 43.1 kHz at the 88.2 kHz rate. The level is relative to the tone, and
    // the limit leaves 1 dB below the 80 dB of the design.
    const double imageDb = 20 * std::log10 (toneAmplitude (up, 2000, host - 1000, high) / tone);
    EXPECT_LT (imageDb, -79.0) << "image at 43.1 kHz";

    // down: a 43.1 kHz tone at 88.2 kHz folds onto 1 kHz
    std::vector<double> down;
    for (int n = 0; n < 4410 + 1000; ++n)
    {
        // Input pair n holds the high-rate samples 2n and 2n + 1, so the sine runs on without a
        // break from one call to the next.
        const double t0 = 2.0 * n, t1 = 2.0 * n + 1;
        const double w = 2.0 * std::numbers::pi * (host - 1000) / high;
        down.push_back (filter.down (std::sin (w * t0), std::sin (w * t1)));
    }
    // The input has amplitude 1, so the output amplitude is already the rejection and needs no
    // reference tone.
    const double aliasDb = 20 * std::log10 (toneAmplitude (down, 1000, 1000, host));
    EXPECT_LT (aliasDb, -79.0) << "alias of 43.1 kHz at 1 kHz";
}

TEST (HalfbandIIR, GroupDelayAtOneKilohertzGivesTheEconomyLatency)
{
    struct Case
    {
        double rate;
        int stages;
        long latency;
    };
    for (const Case& c : { Case{ 44100, 2, 4 }, Case{ 96000, 1, 2 } })
    {
        Chain chain (c.rate, c.stages);
        std::complex<double> at999, at1001;
        for (int n = 0; n < 4096; ++n)
        {
            const double h = chain.process (n == 0 ? 1.0 : 0.0);
            // Adds up the impulse response's spectrum at two frequencies 2 Hz apart, around 1 kHz.
            // Group delay is the negative slope of the phase between them.
            at999 += h * std::polar (1.0, -2.0 * std::numbers::pi * 999 * n / c.rate);
            at1001 += h * std::polar (1.0, -2.0 * std::numbers::pi * 1001 * n / c.rate);
        }
        // Dividing first gives the phase difference directly, with no unwrapping. Over 2 Hz the
        // angular frequency changes by 4π rad/s, so -phase / 4π is the delay in seconds, and the
        // rate turns it into host samples. A delay of 4 samples at 44.1 kHz shows as a phase of
        // about -0.00114.
        const double phase = std::arg (at1001 / at999);
        EXPECT_EQ (std::max (0L, std::lround (-phase / (4 * std::numbers::pi) * c.rate)), c.latency)
            << c.rate << " Hz";
    }
}

TEST (HalfbandIIR, ResetForgetsHistory)
{
    HalfbandIIR used, fresh;
    used.design (0.1, 80);
    fresh.design (0.1, 80);
    for (int n = 0; n < 100; ++n)
    {
        // Both directions are run, so that reset() has history to clear in each.
        used.up (std::sin (n * 0.3));
        used.down (std::cos (n * 0.2), std::sin (n * 0.7));
    }
    used.reset();
    for (int n = 0; n < 50; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.5 / n;
        EXPECT_EQ (used.up (x), fresh.up (x)) << "up, sample " << n;
        EXPECT_EQ (used.down (x, -x), fresh.down (x, -x)) << "down, sample " << n;
    }
}

TEST (HalfbandIIR, FusedSectionsAgreeWithPlainOnesToRounding)
{
    // the same filter in either arithmetic: both stages up and down over a tone with clicks
    for (const int stages : { 1, 2 })
    {
        // A fused multiply-add rounds once where a separate product and sum round twice, so the
        // last bits may differ and the test sets a bound instead of asking for equality. The
        // clicks, one every 997 samples, add transients to the steady tone.
        Chain plain (48000.0, stages), fused (48000.0, stages, true);
        double worst = 0.0;
        for (int n = 0; n < 20000; ++n)
        {
            const double x = 0.8 * std::sin (0.3 * n) + (n % 997 == 0 ? 0.2 : 0.0);
            worst = std::max (worst, std::abs (plain.process (x) - fused.process (x)));
        }
        EXPECT_LT (worst, 1e-13) << stages << " stage(s)";
    }
}

TEST (HalfbandIIR, PairIsBitIdenticalToTwoFilters)
{
    // stereo in lanes, and lane 0 alone, against one filter per channel of the pair's arithmetic; the pair
    // carries on from whichever way it was last used
    for (const bool allowWideSimd : { true, false })
    {
        HalfbandPair pair;
        pair.design (0.25 - 20000.0 / 88200.0, 80.0, allowWideSimd);
        HalfbandIIR a, b;
        // The pair decides which arithmetic it uses, so the references are designed after it and
        // follow pair.fused(). With the other arithmetic the exact comparisons could fail on
        // rounding alone.
        a.design (0.25 - 20000.0 / 88200.0, 80.0, pair.fused());
        b.design (0.25 - 20000.0 / 88200.0, 80.0, pair.fused());
        for (int n = 0; n < 5000; ++n)
        {
            const double x0 = std::sin (0.01 * n), x1 = n % 37 == 0 ? 1.0 : -0.25;
            std::array<double, 2> up0, up1;
            double y0, y1;
            // Out of every 500 samples, 450 run in stereo and 50 in lane 0 alone. Filter b gets no
            // call during those 50, so lane 1 must hold its history unchanged for the next stereo
            // stretch to match.
            if (n % 500 < 450)
            {
                pair.up2 (x0, x1, up0, up1);
                ASSERT_EQ (up0, a.up (x0)) << n;
                ASSERT_EQ (up1, b.up (x1)) << n;
                pair.down2 (up0[0], up0[1], up1[0], up1[1], y0, y1);
                ASSERT_EQ (y0, a.down (up0[0], up0[1])) << n;
                ASSERT_EQ (y1, b.down (up1[0], up1[1])) << n;
            }
            else
            {
                up0 = pair.up (x0);
                ASSERT_EQ (up0, a.up (x0)) << n;
                y0 = pair.down (up0[0], up0[1]);
                ASSERT_EQ (y0, a.down (up0[0], up0[1])) << n;
            }
        }
        pair.reset();
        a.reset();
        for (int n = 0; n < 50; ++n)
            ASSERT_EQ (pair.up (n == 0 ? 1.0 : 0.0), a.up (n == 0 ? 1.0 : 0.0))
                << "after reset, sample " << n;
    }
}

TEST (HalfbandIIR, PairBlocksGiveTheBitsOfSampleBySampleCalls)
{
    // section counts with a fixed kernel and beyond (0.01 needs more sections than the kernels cover);
    // blocks of uneven lengths, mono and stereo
    for (const double transition : { 0.22, 0.146, 0.0417, 0.01 })
    {
        HalfbandPair blocks, samples;
        blocks.design (transition, 80.0);
        samples.design (transition, 80.0);
        int n = 0;
        for (const int count : { 1, 16, 7, 16, 3 })
        {
            std::vector<double> x0 ((size_t) count), x1 ((size_t) count);
            for (int k = 0; k < count; ++k, ++n)
                x0[(size_t) k] = std::sin (0.05 * n), x1[(size_t) k] = n % 11 == 0 ? 0.9 : -0.1;
            std::vector<double> up0 (2 * (size_t) count), up1 (2 * (size_t) count), y0 ((size_t) count),
                y1 ((size_t) count);
            // The block of 7 is the mono one and sits between stereo blocks, so the states must
            // survive the switch both ways. n runs on across blocks, which makes the input one
            // continuous signal.
            const bool stereo = count != 7;
            if (stereo)
            {
                blocks.up2 (x0.data(), x1.data(), count, up0.data(), up1.data());
                blocks.down2 (up0.data(), up1.data(), count, y0.data(), y1.data());
            }
            else
            {
                blocks.up (x0.data(), count, up0.data());
                blocks.down (up0.data(), count, y0.data());
            }
            // Here up and down alternate sample by sample, while the blocks ran all of up before
            // any of down. Equal bits therefore also require that the two directions keep separate
            // histories.
            for (int k = 0; k < count; ++k)
            {
                std::array<double, 2> a, b;
                double z0, z1;
                if (stereo)
                {
                    samples.up2 (x0[(size_t) k], x1[(size_t) k], a, b);
                    samples.down2 (a[0], a[1], b[0], b[1], z0, z1);
                    ASSERT_EQ (b[0], up1[2 * (size_t) k]) << transition << ", sample " << k;
                    ASSERT_EQ (z1, y1[(size_t) k]) << transition << ", sample " << k;
                }
                else
                {
                    a = samples.up (x0[(size_t) k]);
                    z0 = samples.down (a[0], a[1]);
                }
                ASSERT_EQ (a[0], up0[2 * (size_t) k]) << transition << ", sample " << k;
                ASSERT_EQ (a[1], up0[2 * (size_t) k + 1]) << transition << ", sample " << k;
                ASSERT_EQ (z0, y0[(size_t) k]) << transition << ", sample " << k;
            }
        }
    }
}

TEST (HalfbandIIR, TwoStagesInOnePassGiveTheBitsOfTwoBlockCalls)
{
    // the four-lane kernels of both stages run together, against each stage's own block call in turn; host
    // rates whose first stage has 8, 7 and 6 sections, the second 4, in blocks of uneven lengths
    for (const double hostRate : { 44100.0, 48000.0, 50000.0 })
    {
        const double t1 = transitionFor (hostRate), t2 = transitionFor (2.0 * hostRate);
        // Four pairs for the joint calls and four for the references, all new for each host rate.
        // Within a rate they keep their state from block to block.
        HalfbandPair up1, up2, down2, down1, plainUp1, plainUp2, plainDown2, plainDown1;
        for (auto* f : { &up1, &down1 })
            f->design (t1, 80.0);
        for (auto* f : { &up2, &down2 })
            f->design (t2, 80.0);
        for (auto* f : { &plainUp1, &plainDown1 })
            f->design (t1, 80.0);
        for (auto* f : { &plainUp2, &plainDown2 })
            f->design (t2, 80.0);

        int n = 0;
        for (const int count : { 16, 1, 7, 16, 5 })
        {
            std::vector<double> x0 ((size_t) count), x1 ((size_t) count);
            for (int k = 0; k < count; ++k, ++n)
            {
                x0[(size_t) k] = std::sin (0.07 * n);
                x1[(size_t) k] = n % 13 == 0 ? 0.8 : -0.2 * std::cos (0.3 * n);
            }
            const auto size = (size_t) count;
            std::vector<double> four0 (4 * size), four1 (4 * size), y0 (size), y1 (size);
            // A false return means there is no joint kernel here. The skip leaves the whole test
            // at the first block, before anything is compared; once upsampling has worked,
            // downsampling must work too.
            if (!HalfbandPair::upTwice2 (up1, up2, x0.data(), x1.data(), count, four0.data(), four1.data()))
                GTEST_SKIP() << "no two-stage kernel on this processor";
            ASSERT_TRUE (HalfbandPair::downTwice2 (down2, down1, four0.data(), four1.data(), count, y0.data(),
                                                   y1.data()));

            std::vector<double> two0 (2 * size), two1 (2 * size), plainFour0 (4 * size),
                plainFour1 (4 * size), plainY0 (size), plainY1 (size);
            plainUp1.up2 (x0.data(), x1.data(), count, two0.data(), two1.data());
            plainUp2.up2 (two0.data(), two1.data(), 2 * count, plainFour0.data(), plainFour1.data());
            // The second stage works at twice the first one's rate, so it takes 2 * count samples.
            // two0 and two1 can be reused for the output, as plainUp2 has already consumed them.
            plainDown2.down2 (plainFour0.data(), plainFour1.data(), 2 * count, two0.data(), two1.data());
            plainDown1.down2 (two0.data(), two1.data(), count, plainY0.data(), plainY1.data());
            ASSERT_EQ (four0, plainFour0)
                << hostRate << " Hz, interpolated, channel 0, block ending at " << n;
            ASSERT_EQ (four1, plainFour1)
                << hostRate << " Hz, interpolated, channel 1, block ending at " << n;
            ASSERT_EQ (y0, plainY0) << hostRate << " Hz, decimated, channel 0, block ending at " << n;
            ASSERT_EQ (y1, plainY1) << hostRate << " Hz, decimated, channel 1, block ending at " << n;
        }
    }
}
