// The small-signal transistors of the grade selectors: black epoxy body, printed type and grade letter,
// three tinned leads into a socket. Lit frames show the selected part lit from below.

#include "Controls.h"
#include "Noise.h"
#include "Sdf.h"
#include "Shading.h"

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
namespace
{
    constexpr int kMaskSide = 480; // 4 texels per pixel of the 120 px frame: one per sample

    /** Coverage of the printed marking, one byte per sample position. */
    std::vector<uint8_t> markingMask (juce::Typeface::Ptr face, const juce::String& letter)
    {
        // Starts cleared, so texels without text keep coverage 0.
        juce::Image mask (juce::Image::SingleChannel, kMaskSide, kMaskSide, true, juce::SoftwareImageType());
        {
            // The inner scope ends the drawing before the pixels are read below.
            juce::Graphics g (mask);
            g.setColour (juce::Colours::white);
            // The frame spans -1 to 1, so one unit is 240 texels and (-0.3, -0.66) lands at (168,
            // 81.6).
            auto unit = (float) kMaskSide / 2.0f; // frame units → texels
            auto toTexel = [&] (float u, float v) { return juce::Point<float> ((u + 1) * unit, (v + 1) * unit); };
            g.setFont (juce::Font (face).withHeight (0.19f * unit));
            auto a = toTexel (-0.3f, -0.66f);
            g.drawText ("J113", juce::Rectangle<float> (a.x, a.y, 0.6f * unit, 0.22f * unit), juce::Justification::centred);
            g.setFont (juce::Font (face).withHeight (0.4f * unit));
            auto b = toTexel (-0.3f, -0.44f);
            g.drawText (letter, juce::Rectangle<float> (b.x, b.y, 0.6f * unit, 0.42f * unit), juce::Justification::centred);
        }
        std::vector<uint8_t> bytes ((size_t) kMaskSide * kMaskSide);
        const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
        // Copied texel by texel because the image's rows may be padded, while the result is
        // tightly packed.
        for (int y = 0; y < kMaskSide; ++y)
            for (int x = 0; x < kMaskSide; ++x)
                bytes[(size_t) (y * kMaskSide + x)] = *data.getPixelPointer (x, y);
        return bytes;
    }

    // One frame of the transistor picture. bodySdf() is the shared outline: shadow() offsets it,
    // glowAt() fades with distance from it and surface() takes both coverage and edge normals from
    // it. The mask and lit flag must be set before rendering.
    struct Transistor final : SpriteShader
    {
        std::vector<uint8_t> mask;
        bool lit = false;
        // v grows downwards, so top is the smaller value. The leads show between bottom and
        // socketTop.
        float halfW = 0.31f, top = -0.8f, bottom = 0.1f;
        const float legX[3] = { -0.17f, 0.0f, 0.17f };
        float legR = 0.028f, socketTop = 0.52f, socketBottom = 0.74f;
        Vec3 glowColour { 0.3f, 1.0f, 0.45f };

        float extent() const override { return 1.0f; }

        // The two boxes differ only in corner radius. On the dividing line v = -0.35 both give |u|
        // - 0.31, so the switch leaves no step in the outline.
        float bodySdf (float u, float v) const
        {
            auto cy = 0.5f * (top + bottom), hh = 0.5f * (bottom - top);
            auto rounded = sdRoundBox (u, v - cy, halfW, hh, 0.11f);
            auto square = sdRoundBox (u, v - cy, halfW, hh, 0.02f);
            return v < cy ? rounded : square; // the moulded top is rounder than the cut base
        }

        // Takes the nearest texel without filtering: u = 0 reads column 240. Positions outside the
        // mask count as unprinted.
        float marking (float u, float v) const
        {
            auto x = (int) ((u + 1) * 0.5f * kMaskSide), y = (int) ((v + 1) * 0.5f * kMaskSide);
            if (x < 0 || y < 0 || x >= kMaskSide || y >= kMaskSide)
                return 0;
            return mask[(size_t) (y * kMaskSide + x)] / 255.0f;
        }

        float shadow (float u, float v) const override
        {
            // A height of 0.12 moves the shadow by about 0.035 both right and down.
            auto run = 0.12f * light::shadowRun;
            auto d = bodySdf (u - light::shadowDirU * run, v - light::shadowDirV * run);
            auto cast = (1.0f - smoothstep (-0.04f, 0.08f, d)) * 0.6f;
            auto contact = std::exp (-std::max (bodySdf (u, v), 0.0f) / 0.03f) * 0.35f;
            auto socket = sdRoundBox (u, v - 0.5f * (socketTop + socketBottom), 0.36f, 0.5f * (socketBottom - socketTop), 0.03f);
            auto socketShadow = (1.0f - smoothstep (-0.02f, 0.06f, socket - 0.02f)) * 0.5f;
            // The three shadows multiply as transmitted light, so overlaps deepen without passing
            // full opacity.
            auto a = 1.0f - (1.0f - cast) * (1.0f - contact) * (1.0f - socketShadow);
            return a * frameFade (u, v);
        }

        Rgba glowAt (float u, float v) const
        {
            if (! lit)
                return {};
            // Distances inside the body count as 0, so the glow peaks at 0.5 on the outline and
            // falls by a factor of e every 0.09.
            auto d = std::max (bodySdf (u, v), 0.0f);
            auto a = 0.5f * std::exp (-d / 0.09f) * frameFade (u, v);
            return withCoverage (glowColour, a);
        }

        // Tests the parts from front to back and returns at the first hit: body, leads, socket,
        // then bare glow. The order lets the body hide the leads and the leads cross the socket's
        // upper edge.
        Rgba surface (float u, float v) const override
        {
            auto body = bodySdf (u, v);
            if (body < 0)
            {
                // flat front face, its edges rounding away
                auto edge = -body;
                Vec3 n { 0, 0, 1 };
                if (edge < 0.04f)
                {
                    constexpr float e = 0.002f;
                    // Central differences of the distance give its gradient, which points out of
                    // the body; this works for the straight sides and the corners alike.
                    auto gu = bodySdf (u + e, v) - bodySdf (u - e, v), gv = bodySdf (u, v + e) - bodySdf (u, v - e);
                    auto gl = std::max (std::sqrt (gu * gu + gv * gv), 1e-6f);
                    auto x = (0.04f - edge) / 0.04f;
                    // Shapes the rim as a quarter circle: x runs from 0 at 0.04 inside to 1 on the
                    // outline. Halfway, x = 0.5 gives slope 0.58, a 30° tilt. The cap of 6 limits
                    // the tilt to about 80° at the very edge.
                    n = tiltedNormal (gu / gl, gv / gl, std::min (x / std::sqrt (std::max (1 - x * x, 1e-4f)), 6.0f));
                }
                auto speckle = 0.85f + 0.3f * valueNoise (u * 420.0f, v * 420.0f, 23u);
                Dielectric epoxy { Vec3 { 0.022f, 0.022f, 0.024f } * speckle, 0.55f, 0.7f };
                auto c = shadeDielectric (n, epoxy, 1.0f);
                auto ink = marking (u, v);
                if (ink > 0)
                {
                    // laser marking: a pale matte grey, brighter on the lit part
                    Vec3 mark = lit ? Vec3 { 0.62f, 0.66f, 0.6f } : Vec3 { 0.34f, 0.34f, 0.33f };
                    // At full coverage 8% of the shaded epoxy still shows through, so the print
                    // keeps a trace of its highlights.
                    c = mix (c, mark * (0.75f + 0.25f * std::max (n.z, 0.0f)), ink * 0.92f);
                }
                if (lit)
                    c = c + glowColour * (0.06f * smoothstep (0.05f, 0.0f, edge)); // light wrapping its edges
                return opaque (c);
            }

            auto socketCy = 0.5f * (socketTop + socketBottom);
            auto socket = sdRoundBox (u, v - socketCy, 0.36f, 0.5f * (socketBottom - socketTop), 0.03f);

            // tinned leads, round in section
            if (v > bottom && v < socketTop + 0.02f)
                for (auto lx : legX)
                    if (std::abs (u - lx) < legR)
                    {
                        // c runs from -1 to 1 across the lead. A vertical cylinder's normal has no
                        // v component, and the clamp protects the square root from rounding.
                        auto c = (u - lx) / legR;
                        Vec3 n { c, 0, std::sqrt (std::max (1 - c * c, 0.0f)) };
                        Metal tin { { 0.72f, 0.72f, 0.7f }, 0.08f, 0.3f };
                        // Darkens the lead under the body and towards the socket. Past socketTop
                        // the second term keeps growing, to about 1.09 at 0.02 beyond, so the
                        // floor of 0.2 below is needed.
                        auto occlusion = 1.0f - 0.5f * std::exp (-(v - bottom) / 0.03f) - 0.4f * std::exp (-(socketTop - v) / 0.02f);
                        auto c3 = shadeMetal (n, { 0, 1, 0 }, tin, std::max (occlusion, 0.2f));
                        return over (glowAt (u, v), opaque (c3));
                    }

            if (socket < 0)
            {
                // black socket strip with three contact holes
                Vec3 n { 0, 0, 1 };
                if (-socket < 0.025f)
                {
                    constexpr float e = 0.002f;
                    // The 0.11 is half of socketBottom - socketTop, and this box must match the
                    // one used for socket above; change them together.
                    auto gu = sdRoundBox (u + e, v - socketCy, 0.36f, 0.11f, 0.03f) - sdRoundBox (u - e, v - socketCy, 0.36f, 0.11f, 0.03f);
                    auto gv = sdRoundBox (u, v + e - socketCy, 0.36f, 0.11f, 0.03f) - sdRoundBox (u, v - e - socketCy, 0.36f, 0.11f, 0.03f);
                    auto gl = std::max (std::sqrt (gu * gu + gv * gv), 1e-6f);
                    n = tiltedNormal (gu / gl, gv / gl, 1.2f);
                }
                for (auto lx : legX)
                {
                    auto hole = sdCircle (u - lx, v - (socketTop + 0.06f), 0.045f);
                    if (hole < 0)
                    {
                        Metal brass { { 0.72f, 0.58f, 0.3f }, 0.15f, 0.15f };
                        auto r = std::sqrt ((u - lx) * (u - lx) + (v - socketTop - 0.06f) * (v - socketTop - 0.06f));
                        // The negative slope leans the normal towards the hole's centre, so it is
                        // lit as a hollow rather than a bump. The floor on r avoids dividing by
                        // zero at the centre.
                        auto c3 = shadeMetal (tiltedNormal ((u - lx) / std::max (r, 1e-5f), (v - socketTop - 0.06f) / std::max (r, 1e-5f), -1.0f),
                                              { 1, 0, 0 }, brass, 0.7f);
                        if (std::abs (u - lx) < legR * 0.9f)
                            c3 = c3 * 0.35f; // the lead disappears into it
                        return opaque (c3);
                    }
                }
                auto c = shadeDielectric (n, { { 0.018f, 0.018f, 0.02f }, 0.4f, 0.6f }, 1.0f);
                if (lit)
                    c = c + glowColour * 0.05f;
                return over (glowAt (u, v), opaque (c));
            }
            // Outside every part only the halo remains, and on unlit frames that is fully
            // transparent.
            return glowAt (u, v);
        }
    };
} // namespace

// The three lettered masks are drawn once, here. The returned factory shares ownership of them, so
// they live as long as any copy of it, and each shader gets its own copy of one mask.
FrameFactory transistor (juce::Typeface::Ptr marking)
{
    auto masks = std::make_shared<std::vector<std::vector<uint8_t>>>();
    for (auto letter : { "A", "B", "C" })
        masks->push_back (markingMask (marking, letter));
    return [masks] (int frame)
    {
        auto t = std::make_unique<Transistor>();
        // Frames go in pairs per letter, unlit then lit: frame 3 is "B" lit. Only frames 0 to 5
        // have a mask.
        t->mask = (*masks)[(size_t) (frame / 2)];
        t->lit = frame % 2 == 1;
        return std::unique_ptr<SpriteShader> (std::move (t));
    };
}
} // namespace artwork
