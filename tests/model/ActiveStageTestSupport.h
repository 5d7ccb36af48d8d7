#pragma once

#include "model/circuit/ComponentValues.h"
#include "model/magnetics/OutputTransformer.h"
#include "model/network/NetworkModel.h"
#include "model/stage/ActiveStage.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace tarvel::testing
{

/** The processor's default trims: both grades B, RV1 1200 Ω fully bypassed, RV2 124 Ω, no Bias. */
inline OutputStageSettings processorDefaults()
{
    OutputStageSettings s;
    s.rv2 = 124.0;
    return s;
}

/** The rate the amplifier runs at behind a 44.1 kHz host at four times oversampling. */
inline constexpr double kEcoRate = 176400.0;

/** Music-like gate voltage: a few partials under slow envelopes plus band-limited noise (as after
    oversampling), peaks near `peak`. */
class ProgrammeSignal
{
public:
    ProgrammeSignal (double peakVolts, double sampleRate, std::uint32_t seed)
        : peak (peakVolts)
        , rate (sampleRate)
        , noise (seed | 1u)
    {
    }

    double next()
    {
        const double t = double (n++) / rate;
        constexpr double twoPi = 2.0 * std::numbers::pi;
        const double envelope = 0.6 + 0.4 * std::sin (twoPi * 1.3 * t);
        const double tone = 0.45 * std::sin (twoPi * 110.0 * t) + 0.25 * std::sin (twoPi * 440.0 * t + 0.3) +
                            0.12 * std::sin (twoPi * 1870.0 * t) * envelope +
                            0.06 * std::sin (twoPi * 7300.0 * t + 1.1);
        noise = noise * 1664525u + 1013904223u;
        const double white = double (noise >> 8) / double (1u << 24) - 0.5;
        hiss1 += 0.25 * (white - hiss1); // two poles near 9 kHz at 176.4 kHz
        hiss2 += 0.25 * (hiss1 - hiss2);
        return peak * (envelope * tone + 0.1 * hiss2);
    }

private:
    double peak;
    double rate;
    std::uint32_t noise;
    std::uint64_t n = 0;
    double hiss1 = 0.0, hiss2 = 0.0;
};

/** The Rf search done the plain way: a freshly configured stage for every one of the 32 steps. */
inline double plainRfBisection (Version version, bool transformer, OutputStageSettings s, const CircuitDescription& d)
{
    const auto controls = neutralControls (version, transformer);
    const auto model = continuousModel (componentValues (controls, d), controls, false);
    const double target = 1.0 / (std::abs (chainResponse (model, controls, 1000.0, d)) *
                                 std::abs (OutputTransformer::linearGain (1000.0, d)));
    s.biasR = 0.0;
    double lo = std::log (d.rfMin), hi = std::log (d.rfMax);
    for (int k = 0; k < 32; ++k)
    {
        const double mid = 0.5 * (lo + hi);
        s.rf = std::exp (mid);
        ActiveStage stage;
        stage.configure (s, d);
        if (std::abs (stage.smallSignalGain (1000.0)) < target)
            lo = mid;
        else
            hi = mid;
    }
    return std::exp (0.5 * (lo + hi));
}

} // namespace tarvel::testing
