/*
 * Checks the FIR resamplers, one channel at a time and in stereo, with the filter designs built
 * for four host rates. Small helpers run a whole signal through a newly prepared resampler. The
 * first tests compare outputs with the input, direct convolution, the other implementation or a
 * fresh instance; the later ones measure tones to find images, aliases and pass-band ripple.
 * Filters start with an empty history, so measurements begin only after enough samples to fill it.
 */
#include "engine/oversampling/ResamplerChannel.h"
#include "engine/oversampling/ResamplerStereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using namespace tarvel;

namespace
{
const double kHostRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

struct EngineDesigns
{
    double hostRate = 0;
    FirDesign up, half, down;
    int factor() const { return up.factor; }
    int ecoFactor() const { return down.factor; }
    // The pass band ends at 19999 Hz for 44.1 kHz and 21768 Hz for 48 kHz; from 96 kHz on the 40
    // kHz cap applies.
    double passEdge() const { return std::min (40000.0, 0.4535 * hostRate); }
};

/** The designs the engine builds: host → full rate, full → economy rate (2:1), economy rate → host. */
EngineDesigns engineDesigns (double hostRate)
{
    // 44.1 and 48 kHz go up by 8, 96 kHz by 4 and 192 kHz by 2, giving a full rate of 352.8 or 384
    // kHz. The economy factor is half of that, so one 2:1 step links the two rates. Above 200 kHz
    // both factors are 1 and no half design is made.
    const int factor = hostRate <= 50000 ? 8 : hostRate <= 100000 ? 4 : hostRate <= 200000 ? 2 : 1;
    const int ecoFactor = hostRate <= 50000 ? 4 : hostRate <= 100000 ? 2 : 1;
    EngineDesigns d;
    d.hostRate = hostRate;
    const double fp = d.passEdge();
    // The first image of the pass band begins at hostRate - fp, about 24.1 kHz for a 44.1 kHz
    // host, so the stop band has to start there.
    d.up = FirDesign::designSingle (factor * hostRate, factor, fp, hostRate - fp, 100, 0);
    // Going down to the economy rate folds frequencies around that rate, so only what lies above
    // ecoFactor * hostRate - fp can land in the pass band. At 44.1 kHz that is about 156.4 kHz, a
    // far wider transition than in the other two designs.
    if (factor >= 2)
        d.half =
            FirDesign::designSingle (factor * hostRate, 2, fp, ecoFactor * hostRate - fp, 100, 2 * factor);
    d.down = FirDesign::designSingle (ecoFactor * hostRate, ecoFactor, fp, hostRate - fp, 100, 0);
    return d;
}

std::vector<double> noise (size_t count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> x (count);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}

std::vector<double> sine (double freqHz, double rateHz, size_t count)
{
    std::vector<double> x (count);
    for (size_t n = 0; n < count; ++n)
        x[n] = std::sin (2.0 * std::numbers::pi * freqHz * (double) n / rateHz);
    return x;
}

/** Amplitude of the component at freqHz over x[start, start + count), by correlation. Exact when the
    window holds whole periods of every component, as all tones here are multiples of 100 Hz. */
double toneAmplitude (const std::vector<double>& x, size_t start, size_t count, double freqHz, double rateHz)
{
    std::complex<double> sum;
    // The phase counts from the start of the window, which does not matter because only the
    // magnitude is used. start + count must not exceed x.size().
    for (size_t n = 0; n < count; ++n)
        sum += x[start + n] * std::polar (1.0, -2.0 * std::numbers::pi * freqHz * (double) n / rateHz);
    return 2.0 * std::abs (sum) / (double) count;
}

std::vector<double> upsampleAll (const FirDesign& design, const std::vector<double>& in)
{
    ResamplerChannel r;
    r.prepare (design);
    std::vector<double> out (in.size() * (size_t) design.factor);
    // Each input sample writes design.factor outputs, so the write position advances by that many.
    for (size_t n = 0; n < in.size(); ++n)
        r.upsample (in[n], out.data() + n * (size_t) design.factor);
    return out;
}

std::vector<double> downsampleAll (const FirDesign& design, const std::vector<double>& in)
{
    ResamplerChannel r;
    r.prepare (design);
    const size_t f = (size_t) design.factor;
    // The division rounds down, so an incomplete group at the end of the input is ignored.
    std::vector<double> out (in.size() / f);
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = r.downsample (in.data() + n * f);
    return out;
}

/** Every engine design at every host rate, and a factor without a dedicated kernel. */
std::vector<FirDesign> allDesigns()
{
    std::vector<FirDesign> designs;
    for (double rate : kHostRates)
    {
        auto d = engineDesigns (rate);
        designs.insert (designs.end(), { d.up, d.half, d.down });
    }
    designs.push_back (FirDesign::designSingle (3 * 44100.0, 3, 18000, 26000, 90, 0));
    return designs;
}
} // namespace

TEST (Resampler, FactorOnePassesSamplesThrough)
{
    // The values must come back exactly, with no gain or rounding, even at 1e-300 and 3.0e7. A
    // channel that was never prepared has to behave the same way as one prepared with factor 1.
    const auto single = FirDesign::designSingle (192000, 1, 40000, 152000, 100, 0);
    ResamplerChannel prepared, unprepared;
    prepared.prepare (single);
    ResamplerStereo stereo;
    stereo.prepare (single);
    for (double x : { 0.25, -1.5, 1e-300, 3.0e7 })
    {
        double out[1] = {}, left[1] = {}, right[1] = {};
        for (ResamplerChannel* r : { &prepared, &unprepared })
        {
            r->upsample (x, out);
            EXPECT_EQ (out[0], x);
            EXPECT_EQ (r->downsample (&x), x);
        }
        stereo.upsample (x, -x, left, right);
        EXPECT_EQ (left[0], x);
        EXPECT_EQ (right[0], -x);
        const double minusX = -x;
        double l = 0, r = 0;
        stereo.downsample (&x, &minusX, l, r);
        EXPECT_EQ (l, x);
        EXPECT_EQ (r, -x);
    }
}

TEST (Resampler, MatchesDirectConvolution)
{
    // up: factor · (taps ∗ zero-stuffed input); down: taps ∗ input, kept at the first sample of each group
    for (const auto& design : allDesigns())
    {
        if (design.factor == 1)
            continue;
        const size_t f = (size_t) design.factor;
        const auto& taps = design.taps;
        // The upsampled result is a little more than twice as long as the filter, so the
        // comparison covers both the filling of the history and the steady state.
        const auto x = noise (2 * taps.size() / f + 20, 7);

        const auto up = upsampleAll (design, x);
        double worstUp = 0;
        for (size_t t = 0; t < up.size(); ++t)
        {
            double expected = 0;
            // Only every f-th sample of the zero-stuffed input is nonzero, so k starts at t % f
            // and steps by f. With f = 4 and t = 10 it takes taps 2, 6 and 10 with x[2], x[1] and
            // x[0]. The bound k <= t stands for the empty history before the first sample.
            for (size_t k = t % f; k < taps.size() && k <= t; k += f)
                expected += taps[k] * x[(t - k) / f];
            // The f - 1 zeros between samples lower the level by f, which the factor restores.
            worstUp = std::max (worstUp, std::abs (up[t] - (double) f * expected));
        }
        EXPECT_LT (worstUp, 1e-14) << taps.size() << " taps, factor " << f << ": upsampling";

        const auto down = downsampleAll (design, x);
        double worstDown = 0;
        for (size_t n = 0; n < down.size(); ++n)
        {
            double expected = 0;
            // The newest sample used is the first of group n, not the last. With f = 4 and n = 2
            // that is x[8]; x[9] to x[11] first count in the next output, so they must still enter
            // the history.
            for (size_t k = 0; k < taps.size() && k <= n * f; ++k)
                expected += taps[k] * x[n * f - k];
            worstDown = std::max (worstDown, std::abs (down[n] - expected));
        }
        EXPECT_LT (worstDown, 1e-14) << taps.size() << " taps, factor " << f << ": downsampling";
    }
}

TEST (Resampler, StereoIsBitExactWithTwoChannels)
{
    for (const auto& design : allDesigns())
    {
        const size_t f = (size_t) design.factor;
        // Enough frames to fill the filter's history completely and then run 40 more.
        const size_t frames = design.taps.size() / f + 40;
        const auto left = noise (frames * f, 1), right = noise (frames * f, 2);

        ResamplerChannel channelL, channelR;
        ResamplerStereo stereo;
        channelL.prepare (design);
        channelR.prepare (design);
        stereo.prepare (design);

        std::vector<double> monoL (f), monoR (f), stereoL (f), stereoR (f);
        size_t mismatches = 0;
        for (size_t n = 0; n < frames; ++n)
        {
            channelL.upsample (left[n], monoL.data());
            channelR.upsample (right[n], monoR.data());
            stereo.upsample (left[n], right[n], stereoL.data(), stereoR.data());
            // Whole groups of f outputs are compared for exact equality. Counting the differences
            // gives one report per design instead of one per frame.
            mismatches += monoL != stereoL || monoR != stereoR;

            const double downL = channelL.downsample (left.data() + n * f);
            const double downR = channelR.downsample (right.data() + n * f);
            double outL = 0, outR = 0;
            stereo.downsample (left.data() + n * f, right.data() + n * f, outL, outR);
            mismatches += downL != outL || downR != outR;
        }
        EXPECT_EQ (mismatches, 0u) << design.taps.size() << " taps, factor " << f;
    }
}

TEST (Resampler, ConstantSettlesToItselfThroughUpThenDown)
{
    const double level = 0.7;
    for (const auto& design : allDesigns())
    {
        const size_t f = (size_t) design.factor;
        ResamplerChannel r;
        r.prepare (design);
        std::vector<double> high (f);
        double worst = 0;
        // The upsampler's history fills after taps / f frames, and the downsampler needs as many
        // again to see only settled input. The 2 extra frames cover the rounded-down division.
        const size_t settle = 2 * design.taps.size() / f + 2;
        for (size_t n = 0; n < settle + 50; ++n)
        {
            r.upsample (level, high.data());
            const double y = r.downsample (high.data());
            if (n >= settle)
                worst = std::max (worst, std::abs (y - level));
        }
        EXPECT_LT (worst, 1e-9 * level) << design.taps.size() << " taps, factor " << f;
    }
}

TEST (Resampler, ResetAndPrepareForgetHistory)
{
    const auto a = engineDesigns (44100), b = engineDesigns (96000);
    const auto x = noise (100, 3);
    const auto reference = upsampleAll (b.up, x);
    const auto referenceDown = downsampleAll (b.down, x);

    ResamplerChannel r;
    r.prepare (a.up);
    // Eight places, because a.up upsamples by 8; b.up below needs 4 per input sample.
    std::vector<double> out (8);
    for (double v : noise (200, 4))
        r.upsample (v, out.data());
    // Prepares a channel that still holds the history of another design, with a different factor.
    // The output must equal that of a new channel.
    r.prepare (b.up);
    // The first pass follows prepare and the second follows the reset at the end of the first, so
    // one loop checks both against the same reference.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<double> got (x.size() * 4);
        for (size_t n = 0; n < x.size(); ++n)
            r.upsample (x[n], got.data() + 4 * n);
        EXPECT_EQ (got, reference) << (pass == 0 ? "after prepare" : "after reset");
        r.reset();
    }

    ResamplerStereo s;
    s.prepare (a.down);
    double l = 0, rr = 0;
    const auto junk = noise (400, 5);
    for (size_t n = 0; n + 4 <= junk.size(); n += 4)
        s.downsample (junk.data() + n, junk.data() + n, l, rr);
    s.prepare (b.down);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t n = 0; n < referenceDown.size(); ++n)
        {
            // Both channels get the same signal, so a single mono reference serves for left and
            // right. b.down has factor 2, hence the step of two samples per frame.
            s.downsample (x.data() + 2 * n, x.data() + 2 * n, l, rr);
            ASSERT_EQ (l, referenceDown[n])
                << "left frame " << n << (pass == 0 ? " after prepare" : " after reset");
            ASSERT_EQ (rr, referenceDown[n])
                << "right frame " << n << (pass == 0 ? " after prepare" : " after reset");
        }
        s.reset();
    }
}

TEST (Resampler, UpsamplingRejectsImagesOfAOneKilohertzTone)
{
    for (double rate : kHostRates)
    {
        const auto d = engineDesigns (rate);
        const int f = d.factor();
        // 20 ms hold whole periods of every multiple of 50 Hz, so the tone and its images do not
        // leak into each other. At 44.1 kHz the window is 882 host samples, or 20 periods of 1
        // kHz.
        const size_t settle = d.up.taps.size() / (size_t) f + 1, window = (size_t) (rate / 50); // 20 ms
        const auto y = upsampleAll (d.up, sine (1000, rate, settle + window));
        const double fullRate = f * rate;
        const double tone = toneAmplitude (y, settle * f, window * f, 1000, fullRate);
        EXPECT_NEAR (tone, 1.0, 1e-4) << rate << " Hz";
        for (int k = 1; k <= f / 2; ++k)
            for (double image : { k * rate - 1000, k * rate + 1000 })
            {
                // Images at or above half the full rate cannot be told from their folded copies.
                // At 44.1 kHz the case k = 4 still checks 175.4 kHz but skips 177.4 kHz, as the
                // limit is 176.4 kHz.
                if (image >= fullRate / 2)
                    continue;
                const double db =
                    20 * std::log10 (toneAmplitude (y, settle * f, window * f, image, fullRate) / tone);
                EXPECT_LT (db, -95.0) << rate << " Hz host: image at " << image << " Hz";
            }
    }
}

TEST (Resampler, DownsamplingRejectsAliasesIntoTheAudioBand)
{
    for (double rate : kHostRates)
    {
        const auto d = engineDesigns (rate);
        struct Stage
        {
            const FirDesign* design;
            double inRate, stopEdge;
        };
        const double fp = d.passEdge(), ecoRate = d.ecoFactor() * rate;
        // The stop edges repeat those given to the designs in engineDesigns and must change along
        // with them. At 192 kHz the down stage has factor 1 and is skipped below, since nothing
        // can alias.
        const Stage stages[] = { { &d.half, d.factor() * rate, ecoRate - fp },
                                 { &d.down, ecoRate, rate - fp } };
        for (const auto& s : stages)
        {
            const int f = s.design->factor;
            if (f == 1)
                continue;
            const double outRate = s.inRate / f;
            for (double offset : { 1000.0, 10000.0, 19000.0 })
                for (int k = 1; k <= f / 2; ++k)
                    for (double in : { k * outRate - offset, k * outRate + offset })
                    {
                        // Below the stop edge the filter is still in its transition and full
                        // rejection is not due; at or above half the input rate the tone could not
                        // be represented.
                        if (in < s.stopEdge || in >= s.inRate / 2)
                            continue;
                        const size_t settle = s.design->taps.size() / (size_t) f + 1;
                        const size_t window = (size_t) (outRate / 50);
                        const auto y =
                            downsampleAll (*s.design, sine (in, s.inRate, (settle + window) * (size_t) f));
                        // The input amplitude is 1, so this level is the rejection itself. The
                        // limit is 5 dB looser than the 100 dB asked of the design.
                        const double db =
                            20 * std::log10 (toneAmplitude (y, settle, window, offset, outRate));
                        EXPECT_LT (db, -95.0) << rate << " Hz host, " << s.design->taps.size()
                                              << " taps: " << in << " Hz aliased to " << offset << " Hz";
                    }
        }
    }
}

TEST (Resampler, EngineChainIsFlatToTwentyKilohertz)
{
    // host → full rate → economy rate (2:1) → host, as the engine runs it
    for (double rate : kHostRates)
    {
        const auto d = engineDesigns (rate);
        const int f = d.factor(), eco = d.ecoFactor();
        ResamplerChannel up, half, down;
        up.prepare (d.up);
        half.prepare (d.half);
        down.prepare (d.down);

        // Counted in host samples: the first two filters run at the full rate and are divided by
        // f, the last runs at the economy rate and is divided by eco.
        const size_t settle =
            (d.up.taps.size() + d.half.taps.size()) / (size_t) f + d.down.taps.size() / (size_t) eco + 2;
        // The finer bins are needed for the 19990 Hz tone, and 20 Hz still completes two periods.
        const size_t window = (size_t) (rate / 10); // 100 ms: 10 Hz bins
        for (double freq :
             { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0, 19990.0, 20000.0 })
        {
            // The three resamplers are shared by all tones of a rate, so each tone starts by
            // clearing what the last one left.
            up.reset();
            half.reset();
            down.reset();
            const auto x = sine (freq, rate, settle + window);
            std::vector<double> y (x.size()), full ((size_t) f), economy ((size_t) eco);
            for (size_t n = 0; n < x.size(); ++n)
            {
                up.upsample (x[n], full.data());
                // f is twice eco, so the pairs use up exactly the f samples just written. At 44.1
                // kHz one host sample becomes 8, then 4, then 1 again.
                for (int i = 0; i < eco; ++i)
                    economy[(size_t) i] = half.downsample (full.data() + 2 * i);
                y[n] = down.downsample (economy.data());
            }
            const double db = 20 * std::log10 (toneAmplitude (y, settle, window, freq, rate));
            EXPECT_NEAR (db, 0.0, 0.01) << rate << " Hz host, tone at " << freq << " Hz";
        }
    }
}
