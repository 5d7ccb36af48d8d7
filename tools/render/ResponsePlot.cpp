/*
 * Draws a response curve into an off-screen image and encodes it as PNG. The grid and the curve
 * share one pair of mapping functions, logarithmic in frequency and linear in decibels, so a
 * change to the scale moves both together. Grid and titles are painted before the drawing is
 * clipped to the plot, because their text lies outside it.
 */
#include "ResponsePlot.h"

#include <cmath>

namespace tarvelrender
{

namespace
{
const juce::Colour background (0xff12161c);
const juce::Colour gridLine (0xff232a35);
// The label colour at 60 % opacity, so the 0 dB line stands out from the grid without competing
// with the curve.
const juce::Colour zeroLine (0x99a49d8e);
const juce::Colour labelText (0xffa49d8e);
const juce::Colour titleText (0xfff4f0e6);
const juce::Colour curveLine (0xffe8a33c);

juce::String frequencyLabel (int hz)
{
    return hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k";
}

void drawGrid (juce::Graphics& g, juce::Rectangle<float> plot)
{
    g.setFont (13.0f);
    for (const int hz : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        // Rounded to a whole pixel so that the line and the label centred on it agree.
        const float x = std::round (plotX (hz, plot));
        g.setColour (gridLine);
        g.drawVerticalLine ((int) x, plot.getY(), plot.getBottom());
        g.setColour (labelText);
        g.drawText (frequencyLabel (hz),
                    juce::Rectangle<float> (x - 24.0f, plot.getBottom() + 4.0f, 48.0f, 16.0f),
                    juce::Justification::centred);
    }
    for (int db = -18; db <= 18; db += 6)
    {
        const float y = std::round (plotY (db, plot));
        g.setColour (db == 0 ? zeroLine : gridLine);
        g.drawHorizontalLine ((int) y, plot.getX(), plot.getRight());
        g.setColour (labelText);
        g.drawText ((db > 0 ? "+" : "") + juce::String (db),
                    juce::Rectangle<float> (4.0f, y - 8.0f, 44.0f, 16.0f), juce::Justification::centredRight);
    }
    g.drawText ("dB", juce::Rectangle<float> (4.0f, plot.getY() - 24.0f, 44.0f, 16.0f),
                juce::Justification::centredRight);
}
} // namespace

juce::Rectangle<float> plotArea (int width, int height)
{
    // The margins hold the text: dB labels on the left, two title lines and the "dB" mark on top,
    // frequencies below. An image of 1000 by 500 leaves a plot of 916 by 400.
    constexpr float left = 56.0f, top = 68.0f, right = 28.0f, bottom = 32.0f;
    return { left, top, (float) width - left - right, (float) height - top - bottom };
}

float plotX (double hz, juce::Rectangle<float> plot)
{
    // 20 Hz to 20 kHz is three decades, hence the 3: 20 Hz falls on the left edge, 200 Hz a third
    // of the way across. The frequency must be above 0.
    return plot.getX() + (float) (std::log10 (hz / 20.0) / 3.0) * plot.getWidth();
}

float plotY (double db, juce::Rectangle<float> plot)
{
    // Values beyond the range stick to the edge; 0 dB lies at half height, and y grows downwards.
    const double clamped = juce::jlimit (-kPlotRangeDb, kPlotRangeDb, db);
    return plot.getY() + (float) ((kPlotRangeDb - clamped) / (2.0 * kPlotRangeDb)) * plot.getHeight();
}

juce::Image drawResponse (const ResponseCurve& curve, const juce::String& title, const juce::String& subtitle,
                          int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto plot = plotArea (width, height);

    g.fillAll (background);
    drawGrid (g, plot);

    g.setColour (titleText);
    g.setFont (16.0f);
    g.drawText (title, juce::Rectangle<float> (plot.getX(), 8.0f, plot.getWidth(), 22.0f),
                juce::Justification::centredLeft);
    g.setColour (labelText);
    g.setFont (13.0f);
    g.drawText (subtitle, juce::Rectangle<float> (plot.getX(), 30.0f, plot.getWidth(), 18.0f),
                juce::Justification::centredLeft);

    // beyond the range the curve leaves the frame instead of running along its edge: the same mapping on a
    // frame three times as tall for three times the range, clipped to the plot
    const auto overshoot = plot.expanded (0.0f, plot.getHeight());
    // Two extra pixels at each side keep the stroke whole where the curve starts and ends.
    g.reduceClipRegion (plot.expanded (2.0f, 0.0f).toNearestInt());
    juce::Path path;
    for (size_t i = 0; i < curve.hz.size(); ++i)
    {
        // A value at the top of the range, divided by 3, lies a third of the way down the tall
        // frame, which is exactly the plot's top edge. Clamping thus begins only at three times
        // the range, out of sight.
        const juce::Point<float> p (plotX (curve.hz[i], plot), plotY (curve.db[i] / 3.0, overshoot));
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    g.setColour (curveLine);
    g.strokePath (path,
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

// Encodes in memory, so the caller decides how the bytes reach a file.
juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    png.writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

} // namespace tarvelrender
