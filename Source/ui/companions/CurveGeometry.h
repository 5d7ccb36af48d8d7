#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvelui::curve
{

/** The plot rectangle of the curve view and its mappings: 20 Hz … 20 kHz on a log axis; curve levels over
    ±range dB; analyser levels from −90 dB (bottom) to −6 dB (top); phase over ±90°. */
struct Plot
{
    float x = 44.0f;
    float y = 34.0f;
    float w = 0.0f;
    float h = 0.0f;

    static Plot forSize (int width, int height)
    {
        Plot p;
        p.w = (float) std::max (width - 88, 0);
        p.h = (float) std::max (std::max (std::max (height - 30, 0) - 8, 0) - 14, 0);
        return p;
    }

    float bottom() const noexcept { return y + h; }
    float right() const noexcept { return x + w; }

    float xForHz (double hz) const noexcept { return x + (float) (std::log10 (hz / 20.0) / 3.0) * w; }

    float yForDb (double db, double range) const noexcept
    {
        return y + (float) ((range - std::clamp (db, -range, range)) / (2.0 * range)) * h;
    }

    float yForAnalyser (double db) const noexcept
    {
        return y + h - (float) std::clamp ((db + 90.0) / 84.0, 0.0, 1.0) * h;
    }

    float yForPhase (double degrees) const noexcept
    {
        return y + h * 0.5f - (float) std::clamp (degrees / 90.0, -1.0, 1.0) * h * 0.5f;
    }

    /** The frequency under x: 20 Hz left of the plot, 20 kHz right of it. */
    double hzForX (float px) const noexcept
    {
        const double c = (px - x) / std::max (w, 1.0f);
        return c < 0.0 ? 20.0 : 20.0 * std::pow (1000.0, std::min (c, 1.0));
    }
};

/** The row of text buttons at the top, placed from the right edge of the view. */
enum class TopButton
{
    edit,
    phase,
    analyzer,
    range6,
    range12,
    range18,
    none
};

struct TopButtonSpec
{
    const char* text; // UTF-8
    int fromRight;    // x = width − fromRight
    int width;
    int underlineCap;
    bool mono;
};

inline constexpr std::array<TopButtonSpec, 6> kTopButtons{ {
    { "EDIT", 440, 56, 50, false },
    { "PHASE", 376, 74, 68, false },
    { "ANALYZER", 294, 104, 98, false },
    { "\xc2\xb1"
      "6",
      182, 44, 38, true },
    { "\xc2\xb1"
      "12",
      136, 44, 38, true },
    { "\xc2\xb1"
      "18",
      90, 44, 38, true },
} };

inline constexpr float kButtonTop = 4.0f;
inline constexpr float kButtonHeight = 22.0f;

inline juce::Rectangle<float> topButtonBounds (TopButton b, int viewWidth)
{
    const auto& spec = kTopButtons[(size_t) b];
    return { (float) (viewWidth - spec.fromRight), kButtonTop, (float) spec.width, kButtonHeight };
}

/** The button under a point: rows 4 ≤ y < 26, columns [x, x + width). */
inline TopButton topButtonAt (juce::Point<float> p, int viewWidth)
{
    if (p.y < kButtonTop || p.y >= kButtonTop + kButtonHeight)
        return TopButton::none;
    for (size_t i = 0; i < kTopButtons.size(); ++i)
    {
        const float left = (float) (viewWidth - kTopButtons[i].fromRight);
        if (p.x >= left && p.x < left + (float) kTopButtons[i].width)
            return (TopButton) i;
    }
    return TopButton::none;
}

/** The grid's frequencies (Hz). */
inline constexpr std::array<double, 10> kGridHz{ 20.0,   50.0,   100.0,  200.0,   500.0,
                                                 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 };

} // namespace tarvelui::curve
