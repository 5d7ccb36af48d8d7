#pragma once

// Measures the steady-state response of a per-sample system to a sine, as one would on the bench.

#include <cmath>
#include <complex>
#include <numbers>

namespace tarvel::testing
{

/** Drives `step(x) -> y` with amplitude·sin(2π·hz·n/fs), lets `settleSeconds` pass, then correlates the
    output with sine and cosine over `periods` periods. Returns the complex gain y/x at hz, or NaN when
    those periods do not span a whole number of samples. */
template <typename Step>
std::complex<double> measureSineResponse (Step&& step, double fs, double hz, double amplitude,
                                          double settleSeconds, int periods)
{
    const double exactCount = periods * fs / hz;
    const long count = std::lround (exactCount);
    if (std::abs (exactCount - static_cast<double> (count)) > 1e-6)
        return { std::nan (""), std::nan ("") };

    const double w = 2.0 * std::numbers::pi * hz / fs;
    const long settle = std::lround (settleSeconds * fs);
    for (long n = 0; n < settle; ++n)
        step (amplitude * std::sin (w * static_cast<double> (n)));

    double inPhase = 0.0;
    double quadrature = 0.0;
    for (long i = 0; i < count; ++i)
    {
        const double phase = w * static_cast<double> (settle + i);
        const double y = step (amplitude * std::sin (phase));
        inPhase += y * std::sin (phase);
        quadrature += y * std::cos (phase);
    }
    const double scale = 2.0 / (static_cast<double> (count) * amplitude);
    return { inPhase * scale, quadrature * scale };
}

/** Analogue frequency that the trapezoidal rule at fs maps onto hz. */
inline double trapezoidalWarp (double hz, double fs)
{
    return fs / std::numbers::pi * std::tan (std::numbers::pi * hz / fs);
}

} // namespace tarvel::testing
