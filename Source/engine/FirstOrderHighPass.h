#pragma once

#include <algorithm>
#include <cmath>

namespace tarvel
{

/** First-order high-pass whose loss at 20 Hz matches a measured loss relative to 1 kHz; the economy
    mode uses it to mimic the low-frequency roll-off of the amplifier and the output transformer. */
struct FirstOrderHighPass
{
    struct State
    {
        double x1 = 0.0;
        double y1 = 0.0;
    };

    double b0 = 1.0, b1 = 0.0, a1 = 0.0;

    /** gain1k and gain20 are magnitudes of the modelled response at 1 kHz and 20 Hz. */
    void design (double gain1k, double gain20, double sampleRate) noexcept
    {
        const double r = (gain1k / gain20) * (gain1k / gain20);
        const double fc = 20.0 * std::sqrt (std::max (r - 1.0, 0.0));
        const double k = std::tan (3.14159265358979323846 * fc / sampleRate);
        b0 = 1.0 / (1.0 + k);
        b1 = -b0;
        a1 = (k - 1.0) / (k + 1.0);
    }

    double process (State& s, double x) const noexcept
    {
        const double y = b0 * x + b1 * s.x1 - a1 * s.y1;
        s.x1 = x;
        s.y1 = y;
        return y;
    }
};

} // namespace tarvel
