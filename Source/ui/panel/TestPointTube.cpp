/*
 * Renders a test-point meter as an image computed pixel by pixel in floating point. Each row
 * stands for a voltage, from which come the glass tint, the lit band's colour and its intensity; a
 * fixed bell profile across the columns then rounds the tube. Marker rows are laid over that, two
 * box blur passes make the bloom, and only the final sum is clamped to 8 bits.
 */
#include "ui/panel/TestPointTube.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvelui
{

namespace
{
constexpr double kFullScaleVolts = 24.0;

struct Rgb
{
    double r = 0.0, g = 0.0, b = 0.0;
};

Rgb mix (Rgb a, Rgb b, double t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

/** Mean over the window of ±radius around each element that lies inside, along one axis. */
void boxBlur (const std::vector<Rgb>& in, std::vector<Rgb>& out, int count, int stride, int lines,
              int lineStride, int radius)
{
    // Running sums with a leading zero: a window's total is prefix[hi] - prefix[lo], so the cost
    // does not grow with the radius.
    std::vector<Rgb> prefix ((size_t) count + 1);
    for (int line = 0; line < lines; ++line)
    {
        const int base = line * lineStride;
        for (int i = 0; i < count; ++i)
        {
            const auto& p = in[(size_t) (base + i * stride)];
            const auto& q = prefix[(size_t) i];
            prefix[(size_t) i + 1] = { q.r + p.r, q.g + p.g, q.b + p.b };
        }
        for (int i = 0; i < count; ++i)
        {
            const int lo = std::max (0, i - radius);
            const int hi = std::min (count, i + radius + 1);
            // Dividing by the clipped window keeps the edges from darkening: with radius 2,
            // element 0 averages 3 values instead of 5.
            const double n = hi - lo;
            const auto& a = prefix[(size_t) lo];
            const auto& b = prefix[(size_t) hi];
            out[(size_t) (base + i * stride)] = { (b.r - a.r) / n, (b.g - a.g) / n, (b.b - a.b) / n };
        }
    }
}

Rgb litColour (double u, double bias, double lo, double hi, double& brightness)
{
    const bool above = u >= bias;
    // t runs from 0 at the quiescent voltage to 1 at the window's edge; the 0.1 V floor prevents a
    // division by zero when the two coincide.
    const double t = above ? std::min (1.0, (u - bias) / std::max (hi - bias, 0.1))
                           : std::min (1.0, (bias - u) / std::max (bias - lo, 0.1));
    const double k = std::pow (std::max (t, 0.0), 1.4);
    Rgb c = above ? Rgb{ 120.0 + 135.0 * k, 255.0 - 135.0 * k, 170.0 - 130.0 * k }
                  : Rgb{ 120.0 - 50.0 * k, 255.0 - 55.0 * k, 170.0 + 85.0 * k };

    // within 50 mV of the window's edge or beyond it the light turns red and brighter
    brightness = 1.0;
    const double e = std::max (lo + 0.05 - u, u - (hi - 0.05));
    if (e > 0.0)
    {
        const double a = std::min (e / 0.8, 1.0);
        c = mix (c, { 255.0, 52.0, 36.0 }, a * a * (3.0 - 2.0 * a));
        brightness = e < 1.2 ? 1.0 + 0.9 * e / 1.2 : 1.9;
    }
    return c;
}
} // namespace

juce::Image makeTestPointTube (const TestPointReadings& readings, int node, int columns, int rows)
{
    columns = std::max (columns, 1);
    rows = std::max (rows, 1);
    // node indexes arrays of three unchecked, so it must be 0 to 2.
    const double bias = readings.nodeBias[node];
    const double lo = readings.nodeLow[node];
    const double hi = readings.nodeHigh[node];
    const double mn = readings.extremeMin[node];
    const double mx = readings.extremeMax[node];
    const bool live = readings.extremesValid && !readings.economy && mx > mn - 1.0;
    // The glow's fall-off follows the farther extreme: bias 12 with extremes 8 and 14 gives 0.35 *
    // 4 = 1.4 V, and it never drops below 0.175 V.
    const double sigma = 0.35 * std::max ({ 0.5, bias - mn, mx - bias });

    std::vector<double> profile ((size_t) columns);
    for (int j = 0; j < columns; ++j)
    {
        const double x = (2.0 * (j + 0.5) / columns - 1.0) / 0.55;
        profile[(size_t) j] = std::exp (-x * x); // a lit glass tube: bright in the middle
    }

    const int marker = (int) std::lround ((1.0 - bias / kFullScaleVolts) * (rows - 1));
    std::vector<Rgb> pixels ((size_t) (columns * rows));
    for (int r = 0; r < rows; ++r)
    {
        const double u = (1.0 - (r + 0.5) / rows) * kFullScaleVolts;
        // The tint starts 0.18 V inside the window, is 0.15 at its edge and full 1.02 V beyond it.
        const double w = std::clamp (std::max (lo - u, u - hi) / 1.2 + 0.15, 0.0, 1.0);
        const double d = 1.0 - 0.35 * w;

        Rgb light;
        double intensity = 0.0;
        if (live && mn <= u && u <= mx)
        {
            double brightness = 1.0;
            light = litColour (u, bias, lo, hi, brightness);
            // Softens the band's ends: 0.15 at an extreme, full strength about 0.3 V inside it.
            const double ends = std::clamp (std::min (mx - u, u - mn) / 0.35 + 0.15, 0.0, 1.0);
            intensity = (0.55 * std::exp (-std::abs (u - bias) / sigma) + 0.45) * brightness * ends;
        }

        for (int j = 0; j < columns; ++j)
        {
            const double p = profile[(size_t) j];
            const Rgb glass{ (5.5 * p + 9.0) * d + 66.0 * w, (22.0 * p + 11.0) * d + 11.0 * w,
                             (14.3 * p + 13.0) * d + 9.9 * w };
            // Taking the larger value per channel keeps dim light from darkening the glass.
            Rgb px{ std::max (light.r * intensity * p, glass.r), std::max (light.g * intensity * p, glass.g),
                    std::max (light.b * intensity * p, glass.b) };
            // The marker row ignores the profile and spans the full width; its two neighbours fade
            // towards the sides.
            if (r == marker)
                px = { std::max (px.r, 216.0), std::max (px.g, 256.5), std::max (px.b, 231.0) };
            else if (r == marker - 1 || r == marker + 1)
                px = { std::max (px.r, 198.0 * p), std::max (px.g, 252.0 * p), std::max (px.b, 218.0 * p) };
            pixels[(size_t) (r * columns + j)] = px;
        }
    }

    // bloom: a separable box blur, rows first, added back at 60 %
    const int radius = std::max (columns / 9, 2);
    std::vector<Rgb> alongRows (pixels.size()), blurred (pixels.size());
    boxBlur (pixels, alongRows, columns, 1, rows, columns, radius);
    // Same routine with the strides swapped, so it now walks down each column.
    boxBlur (alongRows, blurred, rows, columns, columns, 1, radius);

    juce::Image image (juce::Image::RGB, columns, rows, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    // Clamping before the cast matters: 216 + 0.6 * 100 is 276, which would wrap in 8 bits.
    const auto channel = [] (double v, double b)
    { return (juce::uint8) std::clamp (std::lround (v + 0.6 * b), 0L, 255L); };
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < columns; ++j)
        {
            const auto& p = pixels[(size_t) (r * columns + j)];
            const auto& b = blurred[(size_t) (r * columns + j)];
            data.setPixelColour (j, r,
                                 juce::Colour (channel (p.r, b.r), channel (p.g, b.g), channel (p.b, b.b)));
        }
    return image;
}

} // namespace tarvelui
