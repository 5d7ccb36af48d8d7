// The transparent ink layers of both faces, placed from the layout file.

#include "Artwork.h"
#include "Ink.h"
#include "Noise.h"
#include "Relief.h"
#include "Scales.h"

namespace artwork
{
namespace
{
    juce::Colour inkOf (const LayoutElement& e, const Typography& typo) { return e.dim ? typo.dim : typo.ink; }

    /** Rounded frame with its title set into a gap of the top line. */
    void frame (const Ink& ink, const LayoutElement& e, const Typography& typo)
    {
        // Half a px of inset on each side keeps a stroke of up to 1 px inside the element's box.
        // kEar moves layout x onto the canvas; y needs no such shift.
        auto x = e.x + kEar + 0.5f, y = e.y + 0.5f, w = e.w - 1.0f, h = e.h - 1.0f, cr = 5.0f;
        auto gap = ink.width (e.text, typo.frameTitle, typo.frameTitleLs) * 0.5f + 7.0f;
        auto mid = x + w * 0.5f;
        juce::Path p;
        // Runs clockwise from the right of the title round to its left and stays open; closing the
        // path would rule a line through the words.
        p.startNewSubPath (mid + gap, y);
        p.lineTo (x + w - cr, y);
        p.quadraticTo (x + w, y, x + w, y + cr);
        p.lineTo (x + w, y + h - cr);
        p.quadraticTo (x + w, y + h, x + w - cr, y + h);
        p.lineTo (x + cr, y + h);
        p.quadraticTo (x, y + h, x, y + h - cr);
        p.lineTo (x, y + cr);
        p.quadraticTo (x, y, x + cr, y);
        p.lineTo (mid - gap, y);
        ink.g.setColour (typo.ink.withAlpha (0.55f));
        ink.g.strokePath (p, juce::PathStrokeType (typo.tick));
        ink.centred (e.text, mid, y, typo.frameTitle, typo.frameTitleLs, typo.ink);
    }

    /** The maker's mark: a monogram in a double ring, an inductor's winding under it. */
    void logo (const Ink& ink, const LayoutElement& e, const Typography& typo)
    {
        auto cx = e.x + kEar, cy = e.y, r = e.size * 0.5f;
        auto colour = typo.dim;
        ink.g.setColour (colour);
        ink.g.drawEllipse (cx - r + 1, cy - r + 1, 2 * r - 2, 2 * r - 2, typo.pictoStroke);
        ink.g.drawEllipse (cx - r + 4.5f, cy - r + 4.5f, 2 * r - 9, 2 * r - 9, typo.tick * 0.6f);
        ink.centred ("K", cx, cy - 5.0f, r * 0.9f, 0.0f, colour);
        juce::Path coil;
        const int turns = 5;
        // For size 40, r is 20, so five loops of 3.2 px fill a span of 16 px, 11.2 px below the
        // centre.
        auto span = r * 0.8f, loop = span / (float) turns, base = cy + r * 0.56f;
        auto left = cx - span * 0.5f;
        coil.startNewSubPath (left - 4.0f, base);
        coil.lineTo (left, base);
        for (int i = 0; i < turns; ++i)
        {
            auto x0 = left + loop * (float) i;
            coil.cubicTo (x0, base - loop * 1.1f, x0 + loop, base - loop * 1.1f, x0 + loop, base);
        }
        coil.lineTo (left + span + 4.0f, base);
        ink.g.strokePath (coil, juce::PathStrokeType (typo.tick, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Picks the drawing by the element's type; an unknown type leaves no ink. For text, lever and
    // logo x and y give the centre, but for frame and meters they give the top left corner and for
    // vline the top end.
    void engraveElement (const Ink& ink, const LayoutElement& e, const Typography& typo)
    {
        auto cx = e.x + kEar, cy = e.y;
        if (e.type == "text")
            ink.centred (e.text, cx, cy, e.fs > 0 ? e.fs : typo.title, e.ls, inkOf (e, typo));
        else if (e.type == "vline")
        {
            ink.g.setColour (typo.ink.withAlpha (0.3f));
            ink.g.fillRect (juce::Rectangle<float> (cx - typo.tick * 0.5f, cy + 8.0f, typo.tick, e.len - 16.0f));
        }
        else if (e.type == "knob")
            engraveKnob (ink, e, typo);
        else if (e.type == "toggle")
        {
            auto s = e.size > 0 ? e.size / 30.0f : 1.0f;
            ink.leftAligned (e.label, cx + 12.0f * s + 8.0f, cy, typo.label, typo.labelLs, typo.ink);
        }
        else if (e.type == "lever")
        {
            auto half = (e.size > 0 ? e.size : 70.0f) * 0.5f;
            ink.centred (e.label, cx, cy - half - 4.0f, typo.label, typo.labelLs, typo.ink);
            ink.centred (e.label2, cx, cy + half + 6.0f, typo.label, typo.labelLs, typo.ink);
        }
        else if (e.type == "xfmr")
        {
            // the lever sits at (x + 10, y − 6): up is on
            ink.centred ("ON", cx + 10.0f, cy - 29.0f, typo.tiny, typo.smallLs, typo.ink);
            ink.centred ("OFF", cx + 10.0f, cy + 17.0f, typo.tiny, typo.smallLs, typo.ink);
            if (e.label.isNotEmpty())
                ink.centred (e.label, cx, cy + 31.0f, typo.tiny, typo.smallLs, typo.ink);
        }
        else if (e.type == "trio")
        {
            const char* letters[] = { "A", "B", "C" };
            const char* words[] = { "low", "med", "high" };
            for (int i = 0; i < 3; ++i)
            {
                auto sx = cx + 33.0f * (float) (i - 1);
                ink.centred (words[i], sx, cy - 43.0f, typo.tiny, 0.04f, typo.dim);
                ink.centred (letters[i], sx, cy - 31.0f, typo.small, 0.0f, typo.ink);
            }
            ink.centred (e.label, cx, cy + 25.0f, typo.small, typo.smallLs, typo.ink);
        }
        else if (e.type == "frame")
            frame (ink, e, typo);
        else if (e.type == "logo")
            logo (ink, e, typo);
        else if (e.type == "meters")
        {
            // test point names under the tubes and their readouts (column rule of the meters)
            const char* names[] = { "Q1 DRAIN", "Q2 DRAIN", "EMITTER" };
            // Three columns with 12 px between them fill e.w: a width of 324 gives columns of 100
            // px, a pitch of 112 and centres at 50, 162 and 274 from the left edge.
            auto pitch = (e.w - 24.0f) / 3.0f + 12.0f, half = (e.w - 24.0f) / 6.0f;
            auto below = e.y + e.h - 68.0f + 4.0f + 18.0f + 10.0f;
            for (int i = 0; i < 3; ++i)
                ink.centred (names[i], cx + half + pitch * (float) i, below, typo.tiny, typo.smallLs, typo.dim);
        }
    }

    /** Screen-printed ink is never perfectly even: a faint grain in its opacity, and a soft bloom. */
    Image8 finishInk (const juce::Image& canvas, float glow)
    {
        Image8 image;
        image.width = canvas.getWidth();
        image.height = canvas.getHeight();
        image.rgba.assign ((size_t) image.width * (size_t) image.height * 4, 0);
        const juce::Image::BitmapData data (canvas, juce::Image::BitmapData::readOnly);

        // bloom: the ink's opacity blurred by two box passes each way (radius 4 stored px)
        std::vector<float> alpha ((size_t) image.width * (size_t) image.height), tmp (alpha.size());
        // The blur works on this copy and overwrites it, while the sharp ink is read again from
        // the canvas afterwards.
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                alpha[(size_t) (y * image.width + x)] = data.getPixelColour (x, y).getFloatAlpha();
        auto blur = [&] (std::vector<float>& src, std::vector<float>& dst, bool horizontal)
        {
            const int r = 4;
            auto len = horizontal ? image.width : image.height, lines = horizontal ? image.height : image.width;
            // A line writes only its own row or column of dst and merely reads src, so lines need
            // no order or locking between them.
            parallelFor (lines, [&] (int line)
            {
                auto at = [&] (int i) -> size_t { return horizontal ? (size_t) (line * image.width + i) : (size_t) (i * image.width + line); };
                for (int i = 0; i < len; ++i)
                {
                    float sum = 0;
                    for (int k = std::max (0, i - r); k <= std::min (len - 1, i + r); ++k)
                        sum += src[at (k)];
                    // Divides by the full window of 9 even where the canvas edge cuts it, as if
                    // clear canvas lay beyond: solid ink gives 5/9 at the first pixel.
                    dst[at (i)] = sum / (float) (2 * r + 1);
                }
            });
        };
        for (int pass = 0; pass < 2; ++pass)
        {
            // Source and target must differ, since a window reads neighbours that an in-place blur
            // would already have changed. Going to tmp and back leaves the result in alpha after
            // each pass; the two passes together spread ink by up to 8 px.
            blur (alpha, tmp, true);
            blur (tmp, alpha, false);
        }

        parallelFor (image.height, [&] (int y)
        {
            for (int x = 0; x < image.width; ++x)
            {
                // getPixelColour undoes the premultiplied alpha, so a half-covered edge still
                // yields the ink's full colour and the output holds straight alpha.
                auto c = data.getPixelColour (x, y);
                auto a = c.getFloatAlpha();
                auto grain = 0.9f + 0.1f * valueNoise ((float) x * 0.7f, (float) y * 0.7f, 61u);
                auto halo = alpha[(size_t) (y * image.width + x)] * 0.12f * glow;
                // Takes the larger of the two, not their sum, so the bloom shows round the letters
                // without thickening solid ink: with glow 1 the halo reaches 0.12 at most.
                auto out = std::max (a * grain, halo);
                auto* p = image.at (x, y);
                if (out <= 0)
                    continue;
                // the halo takes the ink's colour where there is no ink
                auto ink = a > 0 ? c : juce::Colour (0xfff4f0e6);
                // the ink lies on the powder coat and takes its relief
                auto relief = std::clamp (1.0f + (panelRelief ((float) x + 0.5f, (float) y + 0.5f) - 1.0f) * 0.6f, 0.8f, 1.1f);
                // Relief of up to 1.1 can lift a channel past 255: 244 becomes 268, which would
                // wrap to 12 in a byte without the limit.
                p[0] = (uint8_t) std::min (255, (int) std::lround (ink.getRed() * relief));
                p[1] = (uint8_t) std::min (255, (int) std::lround (ink.getGreen() * relief));
                p[2] = (uint8_t) std::min (255, (int) std::lround (ink.getBlue() * relief));
                p[3] = (uint8_t) std::lround (std::min (out, 1.0f) * 255.0f);
            }
        });
        return image;
    }
} // namespace

// Draws the elements of one face in layout order, later ones over earlier ones, then turns the
// canvas into the finished layer. The calibration flag chooses both the element list and the
// strength of the bloom.
Image8 renderEngravings (const LayoutFile& layout, const Fonts& fonts, bool calibration)
{
    juce::Image canvas (juce::Image::ARGB, kFaceWidth * kScale, kFaceHeight * kScale, true, juce::SoftwareImageType());
    {
        // The inner scope ends the Graphics before finishInk reads the pixels, so no drawing is
        // still pending; the Ink refers to it and ends first.
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale ((float) kScale));
        Ink ink { g, fonts.jost };
        for (auto& e : calibration ? layout.calib : layout.front)
            engraveElement (ink, e, layout.typo);
    }
    return finishInk (canvas, calibration ? layout.typo.glowCalib : layout.typo.glowFront);
}
} // namespace artwork
