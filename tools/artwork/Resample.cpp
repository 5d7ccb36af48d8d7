/*
 * Scales an image in two separable passes: taps() lists, for each destination index along one
 * axis, the source indices and weights that feed it, and resampleImage() applies the list for x,
 * then the one for y. Between the passes the values stay in floats, so rounding to bytes happens
 * once, at the end.
 */
#include "Resample.h"

#include <cmath>
#include <vector>

namespace artwork
{
namespace
{
    struct Tap
    {
        int index;
        float weight;
    };

    /** Filter taps of every destination index along one axis. */
    std::vector<std::vector<Tap>> taps (int n, int m)
    {
        std::vector<std::vector<Tap>> all ((size_t) m);
        auto c = (double) n / (double) m;
        // c is the number of source pixels per destination pixel.
        for (int i = 0; i < m; ++i)
        {
            if (m > n)
            {
                // Pixel centres are aligned, and the clamp repeats the border pixel. From 2 to 4
                // pixels, i = 1 gives s = 0.25, so weights 0.75 and 0.25.
                auto s = std::clamp (((double) i + 0.5) * c - 0.5, 0.0, (double) n - 1);
                // Stopping at n - 2 keeps the right neighbour in range; at the last pixel f
                // becomes 1 instead.
                auto i0 = std::min ((int) std::floor (s), std::max (n - 2, 0));
                auto f = (float) (s - i0);
                all[(size_t) i] = { { i0, 1 - f }, { std::min (i0 + 1, n - 1), f } };
                continue;
            }
            // The destination pixel covers source span a to b, and each weight is the overlap
            // divided by c. From 3 to 2 pixels, i = 0 covers 0 to 1.5: weights 2/3 and 1/3.
            auto a = i * c, b = (i + 1) * c;
            for (int j = (int) std::floor (a); j < std::min ((int) std::ceil (b), n); ++j)
            {
                auto w = (std::min (b, (double) j + 1) - std::max (a, (double) j)) / c;
                if (w > 1e-9)
                    all[(size_t) i].push_back ({ j, (float) w });
            }
        }
        return all;
    }
} // namespace

juce::Image resampleImage (const juce::Image& sourceImage, int width, int height)
{
    auto source = sourceImage.convertedToFormat (juce::Image::ARGB);
    auto w = source.getWidth(), h = source.getHeight();
    auto xt = taps (w, width), yt = taps (h, height);
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);

    // Already at the new width but still at the source height.
    std::vector<float> rows ((size_t) width * (size_t) h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < width; ++x)
        {
            float acc[4] = {};
            for (auto& t : xt[(size_t) x])
            {
                auto* p = src.getPixelPointer (t.index, y); // BGRA premultiplied
                for (int c = 0; c < 4; ++c)
                    acc[c] += p[c] * t.weight;
            }
            std::copy (acc, acc + 4, rows.begin() + (long) (((size_t) y * (size_t) width + (size_t) x) * 4));
        }

    juce::Image out (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float acc[4] = {};
            for (auto& t : yt[(size_t) y])
                for (int c = 0; c < 4; ++c)
                    acc[c] += rows[((size_t) t.index * (size_t) width + (size_t) x) * 4 + (size_t) c] * t.weight;
            auto* p = dst.getPixelPointer (x, y);
            auto a = std::clamp ((int) std::lround (acc[3]), 0, 255);
            // A premultiplied colour may not exceed its alpha, so the rounded alpha is the upper
            // limit.
            for (int c = 0; c < 3; ++c)
                p[c] = (juce::uint8) std::clamp ((int) std::lround (acc[c]), 0, a);
            p[3] = (juce::uint8) a;
        }
    return out;
}
} // namespace artwork
