/*
 * Draws the curve view from state held elsewhere in CurveDrawer and changes none of it. paint
 * takes the plot rectangle once and passes it to the grid, analyser and curve painters, so they
 * share one mapping from frequency and level to pixels. Later layers cover earlier ones: grid,
 * analyser, buttons, curves, then handles. The free functions above it turn values or points into
 * paths. Curves wait for curveValid, and handles also need edit mode.
 */
#include "CurveDrawer.h"
#include "CurveText.h"

#include "../shell/Fonts.h"

namespace tarvelui
{

namespace
{
// The eight hex digits are ARGB, alpha first: 0x47 in overColour is 71 of 255, about 28 % opaque,
// so the grid still shows through that layer.
const juce::Colour background{ 0xff12161c };
const juce::Colour topLine{ 0xff2a3140 };
const juce::Colour gridLine{ 0xff232a35 };
const juce::Colour zeroLine{ 0x99a49d8e };
const juce::Colour dimText{ 0xffa49d8e };
const juce::Colour brightText{ 0xfff4f0e6 };
const juce::Colour offText{ 0xcca49d8e };
const juce::Colour midColour{ 0xff8fa7c0 };
const juce::Colour sideColour{ 0xffc8b48a };
const juce::Colour overColour{ 0x47e0483c };
const juce::Colour referenceColour{ 0xbfa49d8e };
const juce::Colour phaseColour{ 0xbf8fa7c0 };
const juce::Colour phaseText{ 0xcc8fa7c0 };
const juce::Colour activeColour{ 0xffe2a04a };
const juce::Colour readoutFill{ 0xe0101318 };
const juce::Colour readoutOutline{ 0xff353c48 };

/** Through the first point, quadratic segments between the midpoints of the others, ending on the last. */
juce::Path smoothPath (const std::vector<juce::Point<float>>& p)
{
    juce::Path path;
    // front() and back() need at least one point, so an empty list returns an empty path.
    if (p.empty())
        return path;
    path.startNewSubPath (p.front());
    // Inner points are control points, so the line bends towards them without touching them. With
    // four points it runs from p0 to the middle of p1 and p2, then to the middle of p2 and p3, and
    // lineTo ends it on p3. Two points skip the loop and give a straight line.
    for (size_t j = 2; j < p.size(); ++j)
        path.quadraticTo (p[j - 1], (p[j - 1] + p[j]) * 0.5f);
    path.lineTo (p.back());
    return path;
}

juce::Path straightPath (const std::vector<double>& hz, const std::vector<double>& db,
                         const curve::Plot& plot, double range)
{
    juce::Path path;
    // Stops at the shorter list, so a level list that is empty or too short gives a shorter path
    // and no read past its end.
    for (size_t i = 0; i < hz.size() && i < db.size(); ++i)
    {
        // yForDb clamps to ±range, so a level beyond the scale runs along the plot's edge and does
        // not leave it.
        const juce::Point<float> p{ plot.xForHz (hz[i]), plot.yForDb (db[i], range) };
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

void drawSpectrum (juce::Graphics& g, const std::vector<juce::Point<float>>& points, const curve::Plot& plot,
                   juce::Colour colour, float fillAlpha, float lineAlpha)
{
    if (points.size() < 2)
        return;
    const auto line = smoothPath (points);

    auto fill = line;
    // The copy is led down to the plot's bottom at both ends to enclose an area; line itself stays
    // open, so the stroke below draws no sides or base.
    fill.lineTo (points.back().x, plot.bottom());
    fill.lineTo (points.front().x, plot.bottom());
    fill.closeSubPath();
    // Both gradient points have x = 0, which makes it vertical: fillAlpha holds down to a quarter
    // of the plot's height, then fades to nothing at the bottom.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (fillAlpha), 0.0f, plot.y + plot.h / 4.0f,
                                             colour.withAlpha (0.0f), 0.0f, plot.bottom(), false));
    g.fillPath (fill);

    g.setColour (colour.withAlpha (lineAlpha));
    g.strokePath (line, juce::PathStrokeType (1.0f));
}
} // namespace

void CurveDrawer::paint (juce::Graphics& g)
{
    const auto area = plot();
    g.fillAll (background);
    g.setColour (topLine);
    g.fillRect (0, 0, getWidth(), 1);

    paintGrid (g, area);
    if (analysing)
        paintAnalyser (g, area);
    paintButtons (g);
    if (curveValid)
    {
        paintCurves (g, area);
        if (editOn())
            paintHandles (g);
    }
}

void CurveDrawer::paintGrid (juce::Graphics& g, const curve::Plot& area) const
{
    g.setFont (fonts::mono (9.0f));
    for (const double hz : curve::kGridHz)
    {
        // Rounded to a whole pixel so that the 1 px line stays sharp. For 2000 Hz, log10 (100) / 3
        // is 2/3, so a plot 600 px wide puts the line at 44 + 400 = 444.
        const int x = juce::roundToInt (area.xForHz (hz));
        g.setColour (gridLine);
        g.fillRect ((float) x, area.y, 1.0f, area.h);
        g.setColour (dimText);
        g.drawText (curve::frequencyLabel (hz),
                    juce::Rectangle<float> ((float) x - 20.0f, area.bottom() + 1.0f, 40.0f, 12.0f),
                    juce::Justification::centred, false);
    }

    // Seven lines at thirds of the range: ±12 dB gives -12, -8, -4, 0, 4, 8 and 12. levelLabel
    // must use the same k * range / 3, or texts and lines drift apart.
    for (int k = -3; k <= 3; ++k)
    {
        const float y = (float) juce::roundToInt (area.yForDb (k * range / 3.0, range));
        g.setColour (k == 0 ? zeroLine : gridLine);
        g.fillRect (area.x, y, area.w, 1.0f);
        g.setColour (dimText);
        g.drawText (curve::levelLabel (k, range), juce::Rectangle<float> (2.0f, y - 6.0f, 36.0f, 12.0f),
                    juce::Justification::centredRight, false);
    }
}

void CurveDrawer::paintAnalyser (juce::Graphics& g, const curve::Plot& area) const
{
    const auto& hz = spectrum.bandCentresHz();
    auto pointsOf = [&] (int signal)
    {
        const auto& levels = spectrum.levels (signal);
        std::vector<juce::Point<float>> points (hz.size());
        // Levels are read by band index without a check, so each signal must supply at least as
        // many levels as there are band centres.
        for (size_t i = 0; i < hz.size(); ++i)
            points[i] = { area.xForHz (hz[i]), area.yForAnalyser (levels[i]) };
        return points;
    };

    const bool stereo = stereoShown;
    const auto mid = pointsOf (0);
    const auto side = pointsOf (1);

    if (analyzerOver && stereo)
    {
        // where the side rises above the mid: a region between the two, per run of bands
        juce::Path over;
        for (size_t i = 0; i < mid.size();)
        {
            // y grows downwards, so a smaller y is the higher level. The side must lead by more
            // than half a pixel, which keeps near-equal bands from flickering in and out.
            if (!(side[i].y < mid[i].y - 0.5f))
            {
                ++i;
                continue;
            }
            size_t end = i;
            while (end + 1 < mid.size() && side[end + 1].y < mid[end + 1].y - 0.5f)
                ++end;
            over.startNewSubPath (mid[i]);
            for (size_t j = i + 1; j <= end; ++j)
                over.lineTo (mid[j]);
            // Goes out along the mid and back along the side. For a run of bands 2 to 4 the order
            // is mid 2, 3, 4, then side 4, 3, 2. Testing before the decrement lets the unsigned
            // index reach 0 without wrapping.
            for (size_t j = end + 1; j-- > i;)
                over.lineTo (side[j]);
            over.closeSubPath();
            i = end + 1;
        }
        g.setColour (overColour);
        g.fillPath (over);
    }

    // The side goes first, so the mid's fill and line lie over it where both are shown.
    if (analyzerSide && stereo)
        drawSpectrum (g, side, area, sideColour, 0.16f, 0.45f);
    if (analyzerMid)
        drawSpectrum (g, mid, area, midColour, 0.22f, 0.40f);
}

void CurveDrawer::paintButtons (juce::Graphics& g) const
{
    const int rangeNow = juce::roundToInt (range);
    // Indexed by button number, so the order must match kTopButtons and the TopButton enum. The
    // range is rounded first so that it can be compared as a whole number.
    const bool on[] = { editOn(),      phaseOn(),      property ("analyzer", true),
                        rangeNow == 6, rangeNow == 12, rangeNow == 18 };

    for (size_t i = 0; i < curve::kTopButtons.size(); ++i)
    {
        const auto& spec = curve::kTopButtons[i];
        const auto bounds = curve::topButtonBounds ((curve::TopButton) i, getWidth());
        const auto font = spec.mono ? fonts::mono (13.0f) : fonts::jost (13.0f, 0.14f);
        const auto text = juce::String::fromUTF8 (spec.text);
        g.setFont (font);
        g.setColour (on[i] ? brightText : offText);
        g.drawText (text, bounds, juce::Justification::centred, false);
        if (on[i])
        {
            // The underline follows the text's width plus 2 px, but never exceeds the button's own
            // cap.
            const float width =
                juce::jmin (font.getStringWidthFloat (text) + 2.0f, (float) spec.underlineCap);
            g.fillRect (bounds.getCentreX() - width / 2.0f, 24.0f, width, 1.5f);
        }
    }
}

void CurveDrawer::paintCurves (juce::Graphics& g, const curve::Plot& area) const
{
    const juce::PathStrokeType curveStroke (1.3f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded);
    // Drawn before the response, so the live curve stays on top where the two meet.
    if (computed.showReference)
    {
        g.setColour (referenceColour);
        g.strokePath (straightPath (curveHz, computed.referenceDb, area, range), curveStroke);
    }

    if (phaseOn())
    {
        std::vector<juce::Point<float>> points (curveHz.size());
        // phaseDeg needs a value for each entry of curveHz, since a point without one keeps its
        // initial position at 0, 0.
        for (size_t i = 0; i < curveHz.size() && i < computed.phaseDeg.size(); ++i)
            points[i] = { area.xForHz (curveHz[i]), area.yForPhase (computed.phaseDeg[i]) };
        juce::Path dashed;
        const float dashes[] = { 3.0f, 3.0f };
        // createDashedStroke returns the outline of the dashes, 3 px on and 3 px off, so the
        // result is filled and not stroked again.
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, smoothPath (points), dashes, 2);
        g.setColour (phaseColour);
        g.fillPath (dashed);

        g.setFont (fonts::mono (9.5f));
        g.setColour (phaseText);
        for (const int degrees : { 90, 45, 0, -45, -90 })
        {
            // The same mapping as the curve puts 90° at the plot's top, 0° at its middle and -90°
            // at its bottom.
            const float y = area.yForPhase (degrees);
            g.drawText (curve::phaseLabel (degrees),
                        juce::Rectangle<float> (area.right() + 3.0f, y - 6.0f, 40.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    g.setColour (brightText);
    g.strokePath (straightPath (curveHz, computed.db, area, range),
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void CurveDrawer::paintHandles (juce::Graphics& g) const
{
    // Read once, so all handles in this pass are placed from the same control values.
    const auto controls = currentControls();
    for (int h = 0; h < (int) kHandles.size(); ++h)
    {
        const auto view = handleView (h, controls);
        const auto p = view.pos;
        // A handle is active while dragged or hovered; if those are two different handles, both
        // get a readout.
        const bool active = h == dragHandle || h == hoverHandle;
        const auto ring = active ? activeColour : brightText;

        // The disc hides the curve behind the ring. Its radius of 7.5 px equals the ring's outer
        // edge: 6.5 px plus half of the 2 px line.
        g.setColour (background);
        g.fillEllipse (p.x - 7.5f, p.y - 7.5f, 15.0f, 15.0f);
        g.setColour (ring);
        g.drawEllipse (p.x - 6.5f, p.y - 6.5f, 13.0f, 13.0f, 2.0f);
        if (active)
            g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);

        g.setFont (fonts::jost (11.0f, 0.12f));
        g.setColour (dimText);
        g.drawText (kHandles[(size_t) h].label,
                    juce::Rectangle<float> (p.x - 30.0f, p.y + 9.0f, 60.0f, 13.0f),
                    juce::Justification::centred, false);

        if (!active)
            continue;

        // The box ends 12 px above the handle's centre, clear of the ring, while the label starts
        // 9 px below it.
        const juce::Rectangle<float> box (p.x - 70.0f, p.y - 34.0f, 140.0f, 22.0f);
        g.setColour (readoutFill);
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (readoutOutline);
        g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
        g.setFont (fonts::mono (13.0f));
        g.setColour (brightText);
        g.drawText (curve::readoutText (view.db, view.hz), box, juce::Justification::centred, false);
    }
}

} // namespace tarvelui
