/*
 * Turns samples from the ring into smoothed band levels in dB. buildTaps() must have run with a
 * positive rate before analyse() does any work; it fixes which transform bins feed a band and with
 * what weight. analyse() then has transform() overwrite the shared binPower and folds the result
 * into a smoothing and display history kept separately for mid and side, so updating one signal
 * leaves the other's levels alone.
 */
#include "CurveAnalyser.h"

#include "../../processor/AnalysisRing.h"

#include <algorithm>
#include <cmath>

namespace tarvelui
{

CurveAnalyser::CurveAnalyser()
    : window ((size_t) fftSize)
    , fftBuffer ((size_t) fftSize, 0.0f)
    , binPower ((size_t) fftSize / 2, 0.0f)
    , bandHz ((size_t) numBands)
    , tiltDb ((size_t) numBands)
    , bandTaps ((size_t) numBands)
    , inverseWeights ((size_t) numBands, 0.0f)
    , interpolated ((size_t) numBands, false)
{
    for (int n = 0; n < fftSize; ++n)
        window[(size_t) n] =
            (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / (fftSize - 1)));

    for (int i = 0; i < numBands; ++i)
    {
        // Band 0 lands on 20 Hz and band 479 on 20 kHz. The tilt is zero at 1 kHz, so 2 kHz gets
        // +3 dB and 20 Hz about -16.9 dB.
        bandHz[(size_t) i] = 20.0 * std::pow (1000.0, (double) i / (numBands - 1));
        tiltDb[(size_t) i] = (float) (3.0 * std::log2 (bandHz[(size_t) i] / 1000.0));
    }

    for (int s = 0; s < 2; ++s)
    {
        display[(size_t) s].assign ((size_t) numBands, floorDb);
        power[(size_t) s].assign ((size_t) numBands, 0.0f);
    }
}

void CurveAnalyser::buildTaps (double sampleRate)
{
    // Stored before the check, so that analyse() returns false after a zero or negative rate.
    tapsRate = sampleRate;
    if (!(sampleRate > 0.0))
        return;

    const double binHz = sampleRate / fftSize;
    const double lastBin = fftSize / 2 - 1;
    for (int i = 0; i < numBands; ++i)
    {
        const double centre = bandHz[(size_t) i];
        auto& taps = bandTaps[(size_t) i];
        taps.clear();

        // a Gaussian of 1/24 octave, cut at ±1/8 octave
        const int lo = (int) std::max (std::ceil (centre * std::exp2 (-1.0 / 8.0) / binHz), 1.0);
        const int hi = (int) std::min (std::floor (centre * std::exp2 (1.0 / 8.0) / binHz), lastBin);
        for (int k = lo; k <= hi; ++k)
        {
            // The weight is 1 at the centre, about 0.61 at 1/24 octave and 0.011 at the cut.
            const double d = std::log2 (k * binHz / centre) * 24.0;
            taps.push_back ({ k, (float) std::exp (-d * d / 2.0) });
        }

        interpolated[(size_t) i] = taps.empty();
        if (taps.empty())
        {
            // no bin centre within reach: interpolate the two bins around the centre (weights kept in
            // 0..1, so a centre below the first bin still reads a sensible level)
            const double m = centre / binHz;
            // At 96 kHz bins are 5.86 Hz apart, so the 20 Hz band sits at m = 3.41 and reaches
            // none: bin 3 gets weight 0.59 and bin 4 gets 0.41.
            const int n = (int) std::clamp (std::floor (m), 1.0, lastBin - 1.0);
            const double frac = std::clamp (m - n, 0.0, 1.0);
            taps.push_back ({ n, (float) (1.0 - frac) });
            taps.push_back ({ n + 1, (float) frac });
        }

        double weights = 0.0;
        for (const auto& tap : taps)
            weights += tap.weight;
        inverseWeights[(size_t) i] = (float) (1.0 / std::max (weights, 1.0e-12));
    }
}

void CurveAnalyser::transform (const tarvelpro::AnalysisRing& ring, int signal)
{
    // the 16384 most recent samples, oldest first
    const int start = ring.writePosition() + fftSize;
    float* data = fftBuffer.data();
    for (int i = 0; i < fftSize; ++i)
        data[i] = (signal == 0 ? ring.mid (start + i) : ring.side (start + i)) * window[(size_t) i];

    fft.compute (data, binPower.data());

    // a full-scale sine peaks at N/4 = 4096 under the Hann window
    constexpr float scale = 1.0f / (4096.0f * 4096.0f);
    for (auto& p : binPower)
        p *= scale;
}

bool CurveAnalyser::analyse (const tarvelpro::AnalysisRing& ring, int signal, bool tilt)
{
    if (tapsRate <= 0.0 || signal < 0 || signal > 1)
        return false;

    transform (ring, signal);

    auto& smoothed = power[(size_t) signal];
    auto& shown = display[(size_t) signal];
    bool moved = false;
    for (int i = 0; i < numBands; ++i)
    {
        float sum = 0.0f;
        for (const auto& tap : bandTaps[(size_t) i])
            sum += tap.weight * binPower[(size_t) tap.bin];
        const double p = sum * inverseWeights[(size_t) i];

        // A power stepping from 0 to 1 reads 0.3, 0.51, 0.657 on successive updates. The 1.0e-20
        // below keeps the logarithm finite in silence, at -200 dB.
        smoothed[(size_t) i] = (float) (0.3 * p + 0.7 * smoothed[(size_t) i]);
        float level = (float) (10.0 * std::log10 (smoothed[(size_t) i] + 1.0e-20));
        if (tilt)
            level += tiltDb[(size_t) i];
        const float before = shown[(size_t) i];
        // A rise shows at once, while a fall is limited to 1 dB. A move from -95 to -96 dB clamps
        // to -90 on both sides and does not count as moved.
        shown[(size_t) i] = std::max (before - 1.0f, level);
        moved = moved || std::clamp (before, shownLowDb, shownHighDb) !=
                             std::clamp (shown[(size_t) i], shownLowDb, shownHighDb);
    }
    return moved;
}

} // namespace tarvelui
