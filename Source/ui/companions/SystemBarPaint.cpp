/*
 * Draws the strip from state that tick() and the mouse handlers have left in the members, and
 * changes none of it. The background goes down first, then the zones from left to right, with the
 * two meters sharing one routine and the two icons another. Positions are fixed pixels that repeat
 * the zone table used for clicks, so moving an item means changing both. The meters are the
 * exception to the cached state: they ask the processor for the reference level and lane dimming
 * while painting.
 */
#include "SystemBar.h"

#include "../../processor/TarvelProcessor.h"
#include "../shell/Fonts.h"

namespace tarvelui
{

namespace
{
const juce::Colour kInk { 0xfff4f0e6 };
const juce::Colour kDim { 0xffa49d8e };
const juce::Colour kAmber { 0xffe2a04a };
const juce::Colour kRed { 0xffe0483c };
const juce::Colour kOrange { 0xffe89a3c };
const juce::Colour kGreen { 0xff3ccf5c };
const juce::Colour kMidBlue { 0xff8fa7c0 };
const juce::Colour kSideSand { 0xffc8b48a };

void text (juce::Graphics& g, const juce::String& s, float x, float y, float w, float h, juce::Justification j)
{
    // The last argument turns ellipses off, so a long text is not shortened with dots.
    g.drawText (s, juce::Rectangle<float> (x, y, w, h), j, false);
}

void drawSwitchBox (juce::Graphics& g, float x, float w, bool hovered, juce::Colour outline)
{
    g.setColour (juce::Colour (hovered ? 0xff565c66 : 0xff1a1f27));
    g.fillRoundedRectangle (x, 8.0f, w, 28.0f, 3.0f);
    // The half-pixel inset centres the 1 px outline on whole pixels, so it stays sharp at a scale
    // of 1.
    g.setColour (outline);
    g.drawRoundedRectangle (x + 0.5f, 8.5f, w - 1.0f, 27.0f, 3.0f, 1.0f);
}
} // namespace

void SystemBar::paint (juce::Graphics& g)
{
    const float width = (float) getWidth();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff151a22), 0.0f, juce::Colour (0xff0f1217), 44.0f));
    g.fillAll();
    g.setColour (juce::Colour (0xff2a3140));
    // A one-pixel line along the bottom row of the 44 px strip.
    g.fillRect (0.0f, 43.0f, width, 1.0f);

    // names
    if (hovered == names)
    {
        g.setColour (juce::Colour (0xff1a1f27));
        g.fillRoundedRectangle (10.0f, 4.0f, 188.0f, 36.0f, 4.0f);
    }
    g.setFont (fonts::jost (11.5f, 0.26f));
    g.setColour (kDim);
    text (g, "KELVANE", 16, 3, 194, 15, juce::Justification::centredLeft);
    g.setFont (fonts::jost (16.5f, 0.12f));
    g.setColour (hovered == names ? kAmber : kInk);
    text (g, "TARVEL", 16, 18, 194, 22, juce::Justification::centredLeft);

    // program selector
    drawSwitchBox (g, 202.0f, 200.0f, hovered == program, juce::Colour (0xff353c48));
    g.setFont (fonts::jost (14.0f, 0.03f));
    g.setColour (kInk);
    // The name's box ends at x = 378, which leaves the triangle at 385 clear.
    text (g, programName, 212, 8, 166, 28, juce::Justification::centredLeft);
    juce::Path triangle;
    triangle.addTriangle (385.0f, 20.0f, 393.0f, 20.0f, 389.0f, 25.0f);
    g.setColour (kDim);
    g.fillPath (triangle);

    drawMeter (g, inMeter, true);
    drawMeter (g, outMeter, false);

    // stereo / mid / side
    {
        g.setFont (fonts::jost (12.5f, 0.12f));
        // Any negative indicator counts as mono, both −1 for no channel pair and the initial −2.
        // The first entry is then relabelled and underlined, and the others fade from 80 % to 35 %
        // opacity.
        const bool mono = stereoIndicator < 0;
        const int active = mono ? 0 : stereoIndicator;
        const juce::Colour dim (mono ? 0x59a49d8e : 0xcca49d8e);
        // Each centre is x + w / 2, as in 838 + 31 = 869, and has to follow when x or w changes.
        // mouseDown() splits the zone at the same edges.
        const struct { const char* label; float x, w, centre; } entries[] = {
            { mono ? "MONO" : "STEREO", 838, 62, 869 }, { "MID", 900, 38, 919 }, { "SIDE", 938, 40, 958 }
        };
        for (int i = 0; i < 3; ++i)
        {
            const auto& e = entries[i];
            g.setColour (i == active ? kInk : dim);
            text (g, e.label, e.x, 8, e.w, 28, juce::Justification::centred);
            if (i == active)
            {
                // Measured with the font set above, so the underline follows the width of the
                // label, plus 1 px on either side.
                const float w = g.getCurrentFont().getStringWidthFloat (e.label) + 2.0f;
                g.fillRect (e.centre - w / 2.0f, 32.0f, w, 1.5f);
            }
        }
    }

    // economy switch and latency
    {
        // Undoes the text built in tick(): "ECO 64" gives the economy colours and 64 samples.
        const bool eco = modeText.startsWith ("ECO");
        drawSwitchBox (g, 982.0f, 124.0f, hovered == economy, juce::Colour (eco ? 0xcc3ccf5c : 0xff353c48));
        g.setFont (fonts::jost (14.0f, 0.16f));
        g.setColour (eco ? kGreen : kInk);
        text (g, eco ? "ECO" : "FULL", 991, 8, 50, 28, juce::Justification::centredLeft);
        g.setFont (fonts::mono (12.0f));
        g.setColour (juce::Colour (0xccf4f0e6));
        text (g, latencyText (modeText.fromFirstOccurrenceOf (" ", false, false).getIntValue()), 1032, 8, 66, 28,
              juce::Justification::centredRight);
    }

    drawIcon (g, curveIcon);
    drawIcon (g, calibrationIcon);
}

void SystemBar::drawMeter (juce::Graphics& g, const Meter& m, bool input) const
{
    const float x0 = input ? 414.0f : 626.0f;
    // The ends of the scale: −30 to +30 dBu for the input, −48 to +6 dBFS for the output.
    const float lo = input ? -30.0f : -48.0f;
    const float hi = input ? 30.0f : 6.0f;
    const int refIndex = juce::jlimit (0, 7, (int) std::lround (processor.apvts.getRawParameterValue ("refLevel")->load()));
    // The level from which bars turn red: the selected reference level for the input, full scale
    // for the output.
    const float reference = input ? tarvelpro::kRefLevels[(size_t) refIndex] : 0.0f;
    // Maps decibels to pixels along the 142 px track. 0 dBFS on the output gives 142 × 48 / 54 =
    // 126.2 px, and the clamp turns the idle −200 into zero length.
    const auto lengthOf = [lo, hi] (double v) { return 142.0f * ((float) juce::jlimit ((double) lo, (double) hi, v) - lo) / (hi - lo); };
    // Must match the label text that updateMeters() assigns in mid/side mode, or the second lane
    // loses its own colour.
    const bool midSide = channelLabel == "M S";

    g.setFont (fonts::jost (11.0f, 0.18f));
    g.setColour (kDim);
    text (g, input ? "IN" : "OUT", x0, 2, 40, 15, juce::Justification::centredLeft);
    const float labelX = x0 + (input ? 22.0f : 32.0f);
    if (midSide)
    {
        g.setColour (kMidBlue);
        text (g, "M", labelX, 2, 10, 15, juce::Justification::centredLeft);
        g.setColour (kSideSand);
        text (g, "S", labelX + 12.0f, 2, 10, 15, juce::Justification::centredLeft);
    }
    else
    {
        g.setColour (juce::Colour (0xcca49d8e));
        text (g, channelLabel, labelX, 2, 70, 15, juce::Justification::centredLeft);
    }

    g.setColour (juce::Colour (0xff0d0e10));
    g.fillRoundedRectangle (x0, 19.0f, 142.0f, 13.0f, 2.0f);
    const float refX = lengthOf (reference);
    const double lanes[2] = { m.lane0, m.lane1 };
    for (int lane = 0; lane < 2; ++lane)
    {
        const float alpha = processor.meterLaneDim (lane) ? 0.28f : 1.0f;
        const float y = lane == 0 ? 21.0f : 26.0f;
        const float length = lengthOf (lanes[lane]);
        g.setColour ((lane == 1 && midSide ? kSideSand : kMidBlue).withMultipliedAlpha (alpha));
        // The part up to the reference keeps the lane colour and the excess is red: an output of
        // +3 dB is 134.1 px long, of which the last 7.9 are red.
        g.fillRect (x0 + 1.0f, y, juce::jmin (length, refX), 4.0f);
        if (length > refX)
        {
            g.setColour (kRed.withMultipliedAlpha (alpha));
            g.fillRect (x0 + 1.0f + refX, y, length - refX, 4.0f);
        }
    }
    g.setColour (juce::Colour (0xd9e0483c));
    // Starts 3 px above the track, so the mark stays visible when the bars are long.
    g.fillRect (x0 + refX - 0.5f, 16.0f, 1.5f, 16.0f);
    g.setFont (fonts::mono (11.5f));
    g.setColour (juce::Colour (0xccf4f0e6));
    // on the title line, centred over the reference mark
    text (g, input ? "+" + juce::String ((int) reference) + " dBu" : juce::String ("0 dBFS"), x0 + refX - 45.0f, 2.0f,
          90.0f, 15.0f, juce::Justification::centred);
    // Drawn after the bars so that they do not cover the frame.
    g.setColour (juce::Colour (0xff353c48));
    g.drawRoundedRectangle (x0, 19.0f, 142.0f, 13.0f, 2.0f, 1.0f);

    const double hold = m.hold;
    g.setFont (fonts::mono (14.0f));
    // The order of the tests matters: the cleared hold comes first, then anything over the
    // reference. With a reference of 0, a hold of +1 is red, −3 is orange and −3.1 is green.
    g.setColour (hold <= -199.0 ? kDim : hold > reference ? kRed : hold >= reference - 3.0 ? kOrange : kGreen);
    text (g, holdText (hold), x0 + 147.0f, 13, 55, 17, juce::Justification::centredLeft);
    g.setFont (fonts::jost (11.5f, 0.08f));
    g.setColour (kDim);
    text (g, input ? "dBu" : "dBFS", x0 + 147.0f, 28, 55, 14, juce::Justification::centredLeft);
}

void SystemBar::drawIcon (juce::Graphics& g, Zone zone) const
{
    // Any zone other than curveIcon is drawn as the calibration icon. The 32 px squares match the
    // click areas.
    const float x = zone == curveIcon ? 1114.0f : 1148.0f;
    const float y = 6.0f;
    const float cx = x + 16.0f, cy = y + 16.0f;
    const bool active = zone == curveIcon ? curveShown : calibrationOpen;
    if (hovered == zone || active)
    {
        // Hover wins over the active state for the background; the active state still shows in the
        // amber stroke.
        g.setColour (juce::Colour (hovered == zone ? 0xff353c48 : 0xff1a1f27));
        g.fillRoundedRectangle (x, y, 32.0f, 32.0f, 4.0f);
    }
    g.setColour (active ? kAmber : kInk);
    const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (zone == curveIcon)
    {
        juce::Path bump;
        bump.startNewSubPath (cx - 10.0f, cy + 4.0f);
        // Two mirrored curves meet at the top with level tangents, so the peak has no corner.
        bump.cubicTo (cx - 4.0f, cy + 4.0f, cx - 4.0f, cy - 7.0f, cx, cy - 7.0f);
        bump.cubicTo (cx + 4.0f, cy - 7.0f, cx + 4.0f, cy + 4.0f, cx + 10.0f, cy + 4.0f);
        g.strokePath (bump, stroke);
        g.fillRect (cx - 11.0f, cy + 7.0f, 22.0f, 1.0f);
    }
    else
    {
        g.drawRoundedRectangle (cx - 10.0f, cy - 2.0f, 20.0f, 9.0f, 1.5f, 1.4f);
        juce::Path lid;
        // Open, the lid is a slanted line with its right end raised; closed, it lies flat just
        // above the box.
        if (calibrationOpen)
        {
            lid.startNewSubPath (cx - 10.0f, cy - 4.0f);
            lid.lineTo (cx + 8.0f, cy - 10.0f);
        }
        else
        {
            lid.startNewSubPath (cx - 10.0f, cy - 5.0f);
            lid.lineTo (cx + 10.0f, cy - 5.0f);
        }
        g.strokePath (lid, stroke);
    }
}

} // namespace tarvelui
