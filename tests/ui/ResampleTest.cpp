/*
 * Compares ImageBank::resample() with results worked out by hand and, for a large reduction, with
 * a slow direct average. Shrinking both axes is expected to average areas, while enlarging, or
 * growing one axis and shrinking the other, is expected to interpolate. The helpers mostly read
 * and write premultiplied pixels in memory, because going through juce::Colour would convert them
 * and could shift a level.
 */
#include "ui/artwork/ImageBank.h"

#include <gtest/gtest.h>

#include <cmath>

using tarvelui::ImageBank;

namespace
{

juce::Image rowOf (std::initializer_list<juce::PixelARGB> pixels)
{
    juce::Image image (juce::Image::ARGB, static_cast<int> (pixels.size()), 1, true);
    int x = 0;
    for (const auto& p : pixels)
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x++, 0)) = p;
    }
    return image;
}

juce::PixelARGB rawAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
}

// The level is stored as given, already premultiplied, so it must not exceed alpha if the pixel is
// to be valid.
juce::PixelARGB grey (int alpha, int level)
{
    const auto a = static_cast<juce::uint8> (alpha);
    const auto v = static_cast<juce::uint8> (level);
    return juce::PixelARGB (a, v, v, v);
}

/** A deterministic premultiplied test pattern. */
juce::Image pattern (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The other channels are fractions of alpha and never exceed it, which keeps each
            // pixel valid. At (3, 1) alpha is 122, red 122 × 4 ÷ 4 = 122, green 61 and blue 122 ×
            // 1 ÷ 2 = 61.
            const int a = (x * 37 + y * 11) % 256;
            *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)) = juce::PixelARGB (
                static_cast<juce::uint8> (a), static_cast<juce::uint8> (a * ((x + y) % 5) / 4),
                static_cast<juce::uint8> (a / 2), static_cast<juce::uint8> (a * (y % 3) / 2));
        }
    return image;
}

} // namespace

TEST (Resample, SameSizeIsAnIndependentCopy)
{
    const auto source = pattern (7, 5);
    auto copy = ImageBank::resample (source, 7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ (rawAt (copy, x, y).getNativeARGB(), rawAt (source, x, y).getNativeARGB());

    copy.clear (copy.getBounds());
    // Pixel (1, 0) has alpha 37. Pixel (0, 0) would prove nothing, as the pattern is fully
    // transparent there even before the clear.
    EXPECT_NE (rawAt (source, 1, 0).getNativeARGB(), 0u) << "the copy must not share the source's pixels";
}

TEST (Resample, EmptySizeOrNullSourceGivesNull)
{
    EXPECT_FALSE (ImageBank::resample (pattern (4, 4), 0, 3).isValid());
    EXPECT_FALSE (ImageBank::resample (pattern (4, 4), 3, -1).isValid());
    EXPECT_FALSE (ImageBank::resample (juce::Image(), 3, 3).isValid());
}

TEST (Resample, OnePixelEnlargedFillsEverything)
{
    const auto source = rowOf ({ juce::PixelARGB (200, 150, 20, 90) });
    const auto big = ImageBank::resample (source, 6, 4);
    ASSERT_EQ (big.getWidth(), 6);
    ASSERT_EQ (big.getHeight(), 4);
    // With a single source pixel there is no neighbour to blend with, so the edges must repeat it
    // instead of fading to transparent.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ (rawAt (big, x, y).getNativeARGB(), juce::PixelARGB (200, 150, 20, 90).getNativeARGB());
}

TEST (Resample, ThreeByThreeToOneAveragesAllNine)
{
    juce::Image source (juce::Image::ARGB, 3, 3, true);
    {
        // The inner block ends the write access before the image is resampled.
        juce::Image::BitmapData data (source, juce::Image::BitmapData::writeOnly);
        for (int i = 0; i < 9; ++i)
            *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (i % 3, i / 3)) = juce::PixelARGB (
                static_cast<juce::uint8> (100 + 10 * i), static_cast<juce::uint8> (9 * i),
                static_cast<juce::uint8> (90 - 9 * i), static_cast<juce::uint8> (i == 4 ? 90 : 0));
    }
    const auto one = rawAt (ImageBank::resample (source, 1, 1), 0, 0);
    // Red averages 9 × (0 + … + 8) ÷ 9 = 36 and green 90 − 36 = 54. Blue is 90 in the middle pixel
    // only and gives 90 ÷ 9 = 10, so the middle counts no more than its neighbours.
    EXPECT_EQ (one.getAlpha(), 140); // (100 + … + 180) / 9
    EXPECT_EQ (one.getRed(), 36);
    EXPECT_EQ (one.getGreen(), 54);
    EXPECT_EQ (one.getBlue(), 10);
}

// Pixel centres line up: doubling [0, 200] gives 0, 50, 150, 200.
TEST (Resample, BilinearUsesPixelCentres)
{
    const auto wide = ImageBank::resample (rowOf ({ grey (255, 0), grey (255, 200) }), 4, 1);
    // Target pixel 1 has its centre at 1.5 ÷ 2 − 0.5 = 0.25 between the two source pixels, so 0.25
    // × 200 = 50. Pixel 0 falls at −0.25, before the first centre, and takes the edge value.
    const int expected[]{ 0, 50, 150, 200 };
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ (rawAt (wide, x, 0).getRed(), expected[x]) << "x " << x;

    // One axis grows, the other shrinks: still bilinear on both.
    juce::Image column (juce::Image::ARGB, 1, 4, true);
    // Gives the levels 0, 85, 170 and 255. Target row 0 has its centre at 0.5 × 2 − 0.5 = 0.5,
    // midway between the first two.
    for (int y = 0; y < 4; ++y)
        column.setPixelAt (0, y, juce::Colour::greyLevel (static_cast<float> (y) / 3.0f));
    const auto mixed = ImageBank::resample (column, 3, 2);
    EXPECT_EQ (mixed.getWidth(), 3);
    ASSERT_EQ (rawAt (column, 0, 1).getRed(), 85);
    EXPECT_EQ (rawAt (mixed, 1, 0).getRed(), 42); // halfway between rows 0 and 1: 42.5, to even
}

// Averages round half to even, and colours never exceed alpha.
TEST (Resample, RoundingAndPremultipliedClamping)
{
    struct Case
    {
        juce::PixelARGB a, b;
        int alpha, red;
    };
    // The first two cases average to 1.5 and 2.5 and both give 2, which rounding halves upwards
    // would not. The next two do the same with alpha: 1.5 becomes 2 and 0.5 becomes 0.
    for (const auto& c :
         { Case{ grey (255, 1), grey (255, 2), 255, 2 }, Case{ grey (255, 2), grey (255, 3), 255, 2 },
           Case{ grey (3, 3), grey (0, 0), 2, 2 }, Case{ grey (1, 1), grey (0, 0), 0, 0 },
           // colours above alpha (not valid premultiplied) come out clamped to alpha
           Case{ juce::PixelARGB (10, 50, 50, 50), juce::PixelARGB (10, 50, 50, 50), 10, 10 } })
    {
        const auto half = rawAt (ImageBank::resample (rowOf ({ c.a, c.b }), 1, 1), 0, 0);
        EXPECT_EQ (half.getAlpha(), c.alpha);
        EXPECT_EQ (half.getRed(), c.red);
        EXPECT_LE (half.getRed(), half.getAlpha());
    }
}

// The banded reduction matches a direct area average across band boundaries (several bands of 32 rows).
TEST (Resample, BandedReductionMatchesDirectAreaAverage)
{
    // The ratios, 13 ÷ 5 = 2.6 columns and 301 ÷ 97 ≈ 3.1 rows, are not whole, so source pixels at
    // a border are shared between targets.
    const int w = 13, h = 301, dw = 5, dh = 97;
    const auto source = pattern (w, h);
    const auto reduced = ImageBank::resample (source, dw, dh);

    // Length that the interval from lo to hi has in common with source pixel j. Target column 0
    // covers 0 to 2.6 and gets 1, 1 and 0.6 from the first three columns.
    auto overlap = [] (double lo, double hi, int j)
    { return std::max (0.0, std::min (hi, j + 1.0) - std::max (lo, double (j))); };
    const double cx = double (w) / dw, cy = double (h) / dh;
    int worst = 0;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
        {
            double sum[4]{};
            for (int sy = 0; sy < h; ++sy)
                for (int sx = 0; sx < w; ++sx)
                {
                    // Dividing by the area of a target pixel makes the weights add up to 1, so
                    // each sum is already the average.
                    const double weight =
                        overlap (x * cx, (x + 1) * cx, sx) * overlap (y * cy, (y + 1) * cy, sy) / (cx * cy);
                    if (weight == 0.0)
                        continue;
                    const auto p = rawAt (source, sx, sy);
                    sum[0] += weight * p.getAlpha();
                    sum[1] += weight * p.getRed();
                    sum[2] += weight * p.getGreen();
                    sum[3] += weight * p.getBlue();
                }
            const auto got = rawAt (reduced, x, y);
            const int channels[]{ got.getAlpha(), got.getRed(), got.getGreen(), got.getBlue() };
            // Keeps the largest difference over all pixels and channels; one level is allowed for
            // rounding on the way.
            for (int k = 0; k < 4; ++k)
                worst = std::max (worst, std::abs (channels[k] - static_cast<int> (std::lround (sum[k]))));
        }
    EXPECT_LE (worst, 1) << "largest difference from the direct average, in levels";
}
