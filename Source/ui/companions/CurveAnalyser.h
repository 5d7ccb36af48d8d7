#pragma once

#include "PowerSpectrum.h"

#include <array>
#include <vector>

namespace tarvelpro
{
class AnalysisRing;
}

namespace tarvelui
{

/** The curve view's spectrum analyser: a 16384-point Hann-windowed real transform of the latest samples of
   the processor's analysis ring, gathered into 480 log-spaced bands (a Gaussian of 1/24 octave per band),
    smoothed, optionally tilted by +3 dB/octave around 1 kHz, and falling at 1 dB per update.
    Message thread only. */
class CurveAnalyser
{
public:
    static constexpr int fftOrder = 14;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 480;
    static constexpr float floorDb = -120.0f;

    struct Tap
    {
        int bin;
        float weight;
    };

    CurveAnalyser();

    /** Rebuilds the band taps for a sample rate (Hz). */
    void buildTaps (double sampleRate);
    double tapsSampleRate() const noexcept { return tapsRate; }

    /** One update of signal 0 (mid) or 1 (side) from the ring. Tells whether any band moved within the shown
        span, −90 … −6 dB (below and above it the drawing does not change). */
    bool analyse (const tarvelpro::AnalysisRing& ring, int signal, bool tilt);

    static constexpr float shownLowDb = -90.0f;
    static constexpr float shownHighDb = -6.0f;

    const std::vector<double>& bandCentresHz() const noexcept { return bandHz; }
    const std::vector<Tap>& taps (int band) const { return bandTaps[(size_t) band]; }
    /** The band's span holds no bin centre, so it interpolates its two nearest bins. */
    bool interpolates (int band) const { return interpolated[(size_t) band]; }
    /** Shown level per band (dB) of a signal. */
    const std::vector<float>& levels (int signal) const { return display[(size_t) signal]; }

private:
    void transform (const tarvelpro::AnalysisRing& ring, int signal);

    PowerSpectrum fft{ fftOrder };
    std::vector<float> window;
    std::vector<float> fftBuffer; // the windowed frame
    std::vector<float> binPower;  // |X_k|² scaled so that a full-scale sine on a bin gives 1
    std::vector<double> bandHz;
    std::vector<float> tiltDb;
    std::vector<std::vector<Tap>> bandTaps;
    std::vector<float> inverseWeights; // 1 / Σ weights per band
    std::vector<bool> interpolated;
    double tapsRate = 0.0;
    std::array<std::vector<float>, 2> display;
    std::array<std::vector<float>, 2> power;
};

} // namespace tarvelui
