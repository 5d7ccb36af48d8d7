/*
 * Paints a face from back to front: background, control sprites, calibration readouts, buttons
 * and, in economy mode, a veil over some areas. paint() first settles the layout generation and
 * the bitmap scale, which the later steps rely on when they ask the bank for images. Layout
 * positions leave out the 40 px left ear, so the drawing code adds it to x where it reads an
 * element directly. Several painters test the clip region, so a small invalidation, such as those
 * from the monitor, redraws only what it touches.
 */
#include "ui/panel/PanelView.h"

#include "processor/TarvelProcessor.h"
#include "ui/panel/PanelReadouts.h"
#include "ui/panel/TestPointTube.h"
#include "ui/shell/Colours.h"
#include "ui/shell/Fonts.h"

// Drawing a face: the cached background, every control as a frame of its strip, the lamp's glow and,
// on the calibration face, the live readouts. Bitmaps are made at the context's physical resolution
// and placed on the physical pixel grid so that they stay sharp at any zoom and display density.

namespace tarvelui
{

namespace
{
constexpr float kFaceWidth = 1192.0f; // the 1112 px face and a 40 px ear each side
constexpr float kFaceHeight = 294.0f;

/** Draws one device pixel per image pixel, its top-left on the device grid nearest (x, y) − size ÷ 2. */
void drawCentredOnGrid (juce::Graphics& g, const juce::Image& image, float x, float y, float scale)
{
    // Rounding happens in device pixels and is then scaled back: x = 100.3 at scale 2 with a 41 px
    // image gives 200.6 - 20.5 = 180.1, rounded to 180, so left is 90.
    const float left = std::round (x * scale - (float) image.getWidth() / 2.0f) / scale;
    const float top = std::round (y * scale - (float) image.getHeight() / 2.0f) / scale;
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (left, top));
}

/** The readout font has the ohm sign but no Greek capital omega: readouts keep omega in their text and
    show it with the ohm sign's glyph, which looks the same. */
juce::String forReadoutFont (const juce::String& text)
{
    return text.replaceCharacter ((juce::juce_wchar) 0x03a9, (juce::juce_wchar) 0x2126);
}

bool armedBlinkOn (double nowMs)
{
    // Lit for 300 ms of every 500: 1250 ms falls at 250 and is on, 1400 ms falls at 400 and is
    // off. The phase comes from the clock alone, so there is no blink state to keep.
    return std::fmod (nowMs, 500.0) < 300.0;
}
} // namespace

void PanelView::paint (juce::Graphics& g)
{
    checkGeneration();
    // The lower limit keeps the divisions by scale finite and the bitmap sizes above zero.
    const float scale = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    bank.useScale (scale);

    // bitmaps made at the device resolution are blitted: a float rounding in the composed transform must
    // not turn the copy into a resampling
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    paintFace (g, scale);
    paintSprites (g, scale);
    // Back to smoother resampling for what follows, since the tube bitmaps are stretched into
    // their rectangle and may not match the device pixels exactly.
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    if (view == View::calib)
    {
        paintTrimmerReadouts (g);
        paintTestPoints (g, scale);
        paintInfo (g);
    }
    paintButtons (g);
    // Drawn last so that it also dims the readouts and meters already painted beneath it.
    if (view == View::calib && rawOn ("economy"))
        paintEconomyVeil (g);
}

void PanelView::paintFace (juce::Graphics& g, float scale)
{
    const juce::String face (view == View::calib ? "calibration" : "facade");
    const juce::String key =
        juce::String (view == View::calib ? "calib" : "front") + "@" + juce::String (scale, 4);

    juce::Image background;
    {
        // The lock covers both lookup and composition, so the cache cannot change between them.
        // Only the image handle is taken out, and the drawing below runs without the lock.
        const juce::ScopedLock hold (bank.lock);
        auto found = bank.faceCache.find (key);
        if (found == bank.faceCache.end())
        {
            const auto surface = bank.decode ("matiere-" + face + ".png");
            if (surface.isValid())
            {
                // JUCE images share their pixels when copied by value; without a real copy the
                // engraving would be drawn into the decoded surface itself.
                auto composed = surface.createCopy();
                const auto engraving = bank.decode ("gravures-" + face + ".png");
                if (engraving.isValid())
                {
                    juce::Graphics onto (composed);
                    onto.drawImageAt (engraving, 0, 0);
                }
                // At scale 2 the bitmap is 2384 by 588 pixels. Resampling happens once here, so
                // that later paints can copy pixel for pixel.
                const int w = std::max (juce::roundToInt (kFaceWidth * scale), 1);
                const int h = std::max (juce::roundToInt (kFaceHeight * scale), 1);
                found = bank.faceCache.emplace (key, bank.resample (composed, w, h)).first;
            }
        }
        if (found != bank.faceCache.end())
            background = found->second;
    }
    // A surface that failed to decode was not put in the cache, which is why the next paint makes
    // a new attempt.
    if (!background.isValid())
        return; // tried again at the next paint

    const float sx = (float) getWidth() / (float) background.getWidth();
    const float sy = (float) getHeight() / (float) background.getHeight();
    // The tolerance absorbs the rounding of the bitmap size: at scale 1.25 the height of 367.5
    // becomes 368, and 294 / 368 * 1.25 = 0.9986 still counts as one to one.
    const bool oneToOne = std::abs (sx * scale - 1.0f) < 0.002f && std::abs (sy * scale - 1.0f) < 0.002f;
    // Restores the low resampling quality on return, which the sprites painted next depend on.
    const juce::Graphics::ScopedSaveState saved (g);
    if (!oneToOne)
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality); // a view not sized to the face
    g.drawImageTransformed (background, juce::AffineTransform::scale (sx, sy));
}

void PanelView::paintSprites (juce::Graphics& g, float scale)
{
    // Sprites are painted in layout order, so a later element covers an earlier one where they
    // overlap.
    for (const auto& e : elements())
        for (const auto& sprite : bank.layout.spritesFor (e))
        {
            // The size is asked for in device pixels, so the frame needs no scaling when it is
            // drawn.
            const int px = juce::roundToInt (sprite.size * scale);
            const auto image = bank.frame (sprite.file, frameFor (e, sprite), px);
            if (!image.isValid())
                continue;
            drawCentredOnGrid (g, image, sprite.x, sprite.y, scale);
            if (e.type == "lamp" && lampLevel > 0.0f)
            {
                // The glow frame is laid over the lamp's current frame with lampLevel as its
                // opacity, so brightness varies smoothly without a frame for each level.
                const auto glow = bank.frame (sprite.file, 3, px);
                if (glow.isValid())
                {
                    g.setOpacity (lampLevel);
                    drawCentredOnGrid (g, glow, sprite.x, sprite.y, scale);
                    // Opacity stays set on the context, so without this reset the sprites after
                    // the lamp would be translucent too.
                    g.setOpacity (1.0f);
                }
            }
        }
}

void PanelView::paintTrimmerReadouts (juce::Graphics& g)
{
    g.setFont (fonts::mono (13.0f));
    const bool ironOn = rawOn ("ferOn");
    for (const auto& c : controls)
    {
        const auto& e = *c.element;
        // The test uses the control's bounds, so those must cover the readout below the knob for a
        // repaint of the control to refresh its text. publish() relies on this for the iron
        // readout.
        if (e.style != "trimmer" || c.parameter == nullptr || !g.clipRegionIntersects (c.bounds))
            continue;
        // getValue() is normalised from 0 to 1, while trimmerText() expects the parameter's real
        // value.
        const double p = c.parameter->convertFrom0to1 (c.parameter->getValue());
        const auto text = trimmerText (e.id, p);
        if (text.isEmpty())
            continue;
        // The iron current is still shown when the iron is switched off, but dimmed.
        g.setColour (e.id == "iron" && !ironOn ? colours::dim : colours::text);
        g.drawText (
            forReadoutFont (text),
            juce::Rectangle<float> (e.x + 40.0f - 45.0f, e.y + valueCentreBelow (e) - 9.0f, 90.0f, 18.0f),
            juce::Justification::centred, false);
    }
}

void PanelView::paintTestPoints (juce::Graphics& g, float scale)
{
    const auto* tp = findElement ("tp");
    if (tp == nullptr)
        return;

    const float x = tp->x + 40.0f;
    // Three columns with 12 px gaps: a width of 324 gives columns of 100, a pitch of 112 and
    // centres at 50, 162 and 274 from the left edge.
    const float pitch = (tp->w - 24.0f) / 3.0f + 12.0f;
    const float half = (tp->w - 24.0f) / 6.0f;
    const float bottom = tp->y + tp->h - 68.0f; // 0 V
    const float top = tp->y + 4.0f;             // 24 V
    const float height = bottom - top;
    // Maps 0 V to the bottom and 24 V to the top, so 12 V lands halfway up. The scale marks use
    // this mapping.
    const auto voltsAt = [&] (float u) { return bottom - u / 24.0f * height; };

    for (int n = 0; n < 3; ++n)
    {
        const float cx = x + half + (float) n * pitch;
        // most repaints cover one area: skip the meters (and their tube bitmaps) outside it
        if (!g.clipRegionIntersects (juce::Rectangle<float> (cx - 56.0f, top - 6.0f, 112.0f, height + 34.0f)
                                         .getSmallestIntegerContainer()))
            continue;

        for (int volts = 0; volts <= 24; volts += 4)
        {
            const float t = voltsAt ((float) volts);
            g.setColour (juce::Colour (0xff50545a));
            g.fillRect (cx - 24.0f, t - 0.5f, 5.0f, 1.0f);
            g.setColour (juce::Colour (0xffa49d8e));
            g.setFont (fonts::mono (9.5f));
            g.drawText (juce::String (volts) + (volts == 24 ? " V" : ""),
                        juce::Rectangle<float> (cx - 56.0f, t - 6.0f, 30.0f, 12.0f),
                        juce::Justification::centredRight, false);
        }

        const juce::Rectangle<float> tube (cx - 17.0f, top, 34.0f, height);
        {
            // The rounded clip applies only to the tube's contents; restoring the state here lets
            // the outline below be drawn whole.
            const juce::Graphics::ScopedSaveState saved (g);
            juce::Path glass;
            glass.addRoundedRectangle (tube, 5.0f);
            g.reduceClipRegion (glass);
            // Built at device resolution on each paint from the current readings, then fitted into
            // the tube's logical rectangle.
            const auto bitmap = makeTestPointTube (readings, n, juce::roundToInt (34.0f * scale),
                                                   juce::roundToInt (height * scale));
            g.drawImage (bitmap, tube, juce::RectanglePlacement::stretchToFit);
            const juce::Rectangle<float> highlight (cx - 15.0f, top, 6.0f, height);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x12ffffff), cx - 15.0f, 0.0f,
                                                     juce::Colours::transparentWhite, cx - 9.0f, 0.0f,
                                                     false));
            g.fillRect (highlight);
        }
        g.setColour (juce::Colour (0xff464a50));
        g.drawRoundedRectangle (cx - 16.5f, top + 0.5f, 33.0f, height - 1.0f, 5.0f, 1.0f);

        g.setColour (juce::Colour (0xfff4f0e6));
        g.setFont (fonts::mono (13.0f));
        g.drawText (juce::String (readings.nodeBias[n], 1) + " V",
                    juce::Rectangle<float> (cx - 45.0f, bottom + 4.0f, 90.0f, 18.0f),
                    juce::Justification::centred, false);
    }
}

void PanelView::paintInfo (juce::Graphics& g)
{
    const auto* box = findElement ("f_cal");
    if (box == nullptr || !g.clipRegionIntersects (rectOf ("f_cal")))
        return;
    const auto rows = infoRows (readings);
    for (int k = 0; k < 4; ++k)
    {
        // Rows are 40 px apart, starting 38 px below the top of the box, with each value 13 px
        // under the top of its caption. The loop count must match the array that infoRows()
        // returns.
        const float y = box->y + 38.0f + 40.0f * (float) k;
        g.setFont (fonts::jost (11.5f, 0.12f));
        g.setColour (juce::Colour (0xffa49d8e));
        g.drawText (rows[(size_t) k].caption,
                    juce::Rectangle<float> (box->x + 49.0f, y, box->w - 18.0f, 14.0f),
                    juce::Justification::centredLeft, false);
        g.setFont (fonts::mono (14.5f));
        g.setColour (rows[(size_t) k].colour);
        g.drawText (forReadoutFont (rows[(size_t) k].value),
                    juce::Rectangle<float> (box->x + 47.0f, y + 13.0f, box->w - 10.0f, 19.0f),
                    juce::Justification::centredLeft, false);
    }
}

void PanelView::paintButtons (juce::Graphics& g)
{
    // Read once, so that the armed state and the blink phase refer to the same moment.
    const double now = nowMs();
    for (const auto& c : controls)
    {
        if (c.kind != button)
            continue;
        const auto& e = *c.element;
        const juce::Rectangle<float> area (e.x + 40.0f, e.y, e.w, e.h);
        // The armed look ends by itself at the first paint after the deadline.
        const bool armed = e.id == "factory" && now < factoryConfirmUntil;
        const bool pressed = e.id == "calibrate" && calibratePressed;

        g.setColour (juce::Colour (pressed || armed ? 0xff3a3e44 : 0xff2a2e34));
        g.fillRoundedRectangle (area, 3.0f);

        // A 1 px line is centred on its path, so the outline is moved in by half a pixel: an area
        // from 10 to 90 gets a path from 10.5 to 89.5 and the stroke stays inside. The limit of 0
        // keeps a tiny button from getting a negative size.
        const auto edge =
            area.translated (0.5f, 0.5f)
                .withSize (std::max (0.0f, area.getWidth() - 1.0f), std::max (0.0f, area.getHeight() - 1.0f));
        juce::Colour ink;
        if (armed)
        {
            // In the off phase the ink drops to 35 % opacity instead of vanishing, so CONFIRM?
            // stays readable.
            const float blink = armedBlinkOn (now) ? 1.0f : 0.35f;
            ink = juce::Colour ((juce::uint8) 0xe0, (juce::uint8) 0x48, (juce::uint8) 0x3c,
                                (juce::uint8) juce::roundToInt (blink * 255.0f));
            g.setColour (ink);
            g.drawRoundedRectangle (edge, 3.0f, 1.5f);
        }
        else
        {
            g.setColour (juce::Colour (pressed ? 0xfff4f0e6 : 0xff5b6067));
            g.drawRoundedRectangle (edge, 3.0f, 1.0f);
            ink = juce::Colour (0xfff4f0e6);
        }
        g.setColour (ink);
        g.setFont (fonts::jost (12.5f, 0.16f));
        g.drawText (armed ? juce::String ("CONFIRM?") : juce::String (e.text), area,
                    juce::Justification::centred, false);
    }
}

void PanelView::paintEconomyVeil (juce::Graphics& g)
{
    // the amplifier model does not run in economy mode: its areas are veiled
    g.setColour (juce::Colour (0x9e17191c));
    // The INFO box element f_cal is not in this list; there, infoRows() replaces the headroom with
    // a dash instead. Elements the layout lacks are skipped.
    for (const char* id : { "f_stage1", "f_stage2", "f_tp", "f_iron" })
        if (const auto* e = findElement (id))
            g.fillRoundedRectangle ({ e->x + 40.0f, e->y, e->w, e->h }, 4.0f);
}

} // namespace tarvelui
