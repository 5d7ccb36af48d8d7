/*
 * Resizes an image to exact pixel dimensions. resample() picks one method for both axes, and each
 * method first works out the weights along each axis, then sums weighted source pixels in floats.
 * store() rounds only once per destination pixel, at the very end, so the separate horizontal and
 * vertical passes of areaAverage() do not add up rounding errors of 8-bit values.
 */
#include "ui/artwork/ImageBank.h"

#include <cmath>
#include <vector>

namespace tarvelui
{
namespace
{

/** One source pixel's share in a destination pixel along one axis. */
struct Tap
{
    int index;
    float weight;
};

/** Area-average taps along an axis of source length n reduced to m (m ≤ n): destination i covers the
    source interval [i c, (i + 1) c) with c = n / m, each source pixel weighted by its overlap. */
std::vector<std::vector<Tap>> boxTaps (int n, int m)
{
    std::vector<std::vector<Tap>> taps (static_cast<size_t> (m));
    // For n = 5 and m = 2, c is 2.5. Destination 0 takes pixels 0 and 1 at 0.4 each and pixel 2 at
    // 0.2; destination 1 takes pixel 2 at 0.2 and pixels 3 and 4 at 0.4. Each set of weights sums
    // to 1.
    const double c = static_cast<double> (n) / m;
    for (int i = 0; i < m; ++i)
    {
        const double lo = i * c;
        const double hi = (i + 1) * c;
        // Rounding may put hi slightly above n, and the min keeps the last index inside the
        // source.
        const int last = std::min (static_cast<int> (std::ceil (hi)), n) - 1;
        for (int j = static_cast<int> (std::floor (lo)); j <= last; ++j)
        {
            const double weight = (std::min (hi, j + 1.0) - std::max (lo, static_cast<double> (j))) / c;
            // Drops the slivers that rounding leaves when an interval ends on a pixel boundary.
            if (weight > 1e-9)
                taps[static_cast<size_t> (i)].push_back ({ j, static_cast<float> (weight) });
        }
    }
    return taps;
}

/** The two neighbours and the fraction of a destination pixel centre along an axis that grows
    (or is resampled bilinearly with the other one). */
struct Lerp
{
    int i0;
    int i1;
    float f;
};

std::vector<Lerp> bilinearAxis (int n, int m)
{
    std::vector<Lerp> axis (static_cast<size_t> (m));
    for (int i = 0; i < m; ++i)
    {
        // The half-pixel shifts line up pixel centres, and the clamp repeats the edge pixels. For
        // n = 2 and m = 4 the positions are 0, 0.25, 0.75 and 1, the outer two clamped from -0.25
        // and 1.25.
        const double s = std::clamp ((i + 0.5) * n / m - 0.5, 0.0, static_cast<double> (n - 1));
        // Stopping i0 at n - 2 lets the last position use the final pair with a fraction of 1. For
        // n = 1 both indices are 0 and so is the fraction.
        const int i0 = std::min (static_cast<int> (std::floor (s)), std::max (n - 2, 0));
        axis[static_cast<size_t> (i)] = { i0, std::min (i0 + 1, n - 1), static_cast<float> (s - i0) };
    }
    return axis;
}

struct Rgba
{
    float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;

    // The components are premultiplied, so colour is already weighted by alpha and fully
    // transparent pixels do not tint their neighbours.
    void add (const juce::PixelARGB& p, float w)
    {
        a += w * p.getAlpha();
        r += w * p.getRed();
        g += w * p.getGreen();
        b += w * p.getBlue();
    }
};

/** Rounds to the nearest integer (ties to even) and keeps the pixel valid premultiplied ARGB. */
void store (juce::PixelARGB& out, const Rgba& v)
{
    // Alpha is rounded first because it is the upper bound for the colours: a premultiplied
    // component may not exceed it.
    const auto alpha = std::clamp (static_cast<int> (std::nearbyint (v.a)), 0, 255);
    auto colour = [alpha] (float c)
    { return static_cast<juce::uint8> (std::clamp (static_cast<int> (std::nearbyint (c)), 0, alpha)); };
    out.setARGB (static_cast<juce::uint8> (alpha), colour (v.r), colour (v.g), colour (v.b));
}

const juce::PixelARGB& pixelAt (const juce::Image::BitmapData& data, int x, int y)
{
    // The cast holds only for ARGB data, which resample() ensures for both images.
    return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
}

juce::PixelARGB& pixelAt (juce::Image::BitmapData& data, int x, int y)
{
    return *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
}

void bilinear (const juce::Image::BitmapData& src, juce::Image::BitmapData& dst)
{
    const auto xs = bilinearAxis (src.width, dst.width);
    const auto ys = bilinearAxis (src.height, dst.height);
    for (int y = 0; y < dst.height; ++y)
    {
        const auto& ly = ys[static_cast<size_t> (y)];
        for (int x = 0; x < dst.width; ++x)
        {
            const auto& lx = xs[static_cast<size_t> (x)];
            Rgba v;
            // The four weights sum to 1. Fractions of 0.25 across and 0.5 down give 0.375, 0.125,
            // 0.375 and 0.125.
            v.add (pixelAt (src, lx.i0, ly.i0), (1.0f - lx.f) * (1.0f - ly.f));
            v.add (pixelAt (src, lx.i1, ly.i0), lx.f * (1.0f - ly.f));
            v.add (pixelAt (src, lx.i0, ly.i1), (1.0f - lx.f) * ly.f);
            v.add (pixelAt (src, lx.i1, ly.i1), lx.f * ly.f);
            store (pixelAt (dst, x, y), v);
        }
    }
}

// Destination rows per band: the horizontal pass keeps only this band's source rows in floats.
constexpr int kBandRows = 32;

void areaAverage (const juce::Image::BitmapData& src, juce::Image::BitmapData& dst)
{
    const auto xTaps = boxTaps (src.width, dst.width);
    const auto yTaps = boxTaps (src.height, dst.height);
    const auto width = static_cast<size_t> (dst.width);
    std::vector<Rgba> band;

    for (int bandTop = 0; bandTop < dst.height; bandTop += kBandRows)
    {
        const int bandEnd = std::min (bandTop + kBandRows, dst.height);
        // These starting values describe an empty range, which the test after the loop recognises.
        int first = src.height;
        int last = -1;
        for (int y = bandTop; y < bandEnd; ++y)
        {
            const auto& taps = yTaps[static_cast<size_t> (y)];
            if (!taps.empty())
            {
                // boxTaps() adds indices in ascending order, so the first and last taps bound the
                // source rows needed.
                first = std::min (first, taps.front().index);
                last = std::max (last, taps.back().index);
            }
        }
        if (last < first)
            continue; // rows without taps stay transparent

        // Row 0 of the band stands for source row first. Everything is reset to zero because add()
        // accumulates. A source row shared by two bands is computed again for the second one.
        band.assign (static_cast<size_t> (last - first + 1) * width, Rgba{});
        for (int sy = first; sy <= last; ++sy)
        {
            // Horizontal pass: each source row shrinks to the destination width and stays in
            // floats for the vertical pass.
            auto* row = band.data() + static_cast<size_t> (sy - first) * width;
            for (size_t x = 0; x < width; ++x)
                for (const auto& tap : xTaps[x])
                    row[x].add (pixelAt (src, tap.index, sy), tap.weight);
        }

        for (int y = bandTop; y < bandEnd; ++y)
        {
            for (size_t x = 0; x < width; ++x)
            {
                Rgba v;
                for (const auto& tap : yTaps[static_cast<size_t> (y)])
                {
                    // Tap indices count from the top of the source, so first is subtracted to find
                    // the row within the band.
                    const auto& p = band[static_cast<size_t> (tap.index - first) * width + x];
                    v.a += tap.weight * p.a;
                    v.r += tap.weight * p.r;
                    v.g += tap.weight * p.g;
                    v.b += tap.weight * p.b;
                }
                if (!yTaps[static_cast<size_t> (y)].empty())
                    store (pixelAt (dst, static_cast<int> (x), y), v);
            }
        }
    }
}

} // namespace

juce::Image ImageBank::resample (const juce::Image& source, int width, int height)
{
    if (width < 1 || height < 1 || !source.isValid())
        return {};

    auto copy = source.convertedToFormat (juce::Image::ARGB);
    // The conversion may return an image that shares the source's pixels, so the explicit copy
    // gives the caller pixels of its own.
    if (width == copy.getWidth() && height == copy.getHeight())
        return copy.createCopy();

    // Cleared on creation, so a pixel that is not written stays transparent.
    juce::Image result (juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData src (copy, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (result, juce::Image::BitmapData::readWrite);
    // One growing axis is enough: 100 x 50 to 120 x 40 is bilinear both ways, since boxTaps()
    // requires m ≤ n on each axis.
    if (width > copy.getWidth() || height > copy.getHeight())
        bilinear (src, dst);
    else
        areaAverage (src, dst);
    return result;
}

} // namespace tarvelui
