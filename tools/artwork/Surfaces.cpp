// The opaque panel surfaces: powder-coated front plate with rack ears; on the calibration face a plainer
// brushed service plate between the gain strip and the right ear.

#include "Artwork.h"
#include "Noise.h"
#include "Relief.h"
#include "Shading.h"

namespace artwork
{
namespace
{
    /** Powder coat: fine speckle on a faintly mottled charcoal, with its relief's lighting. x, y in stored pixels. */
    Vec3 powderCoat (float x, float y, float relief)
    {
        auto mottle = fbm (x * 0.004f, y * 0.004f, 4, 5u) - 0.5f;
        auto grain = hashUnit ((int) x, (int) y, 77u) - 0.5f;
        auto fine = valueNoise (x * 0.45f, y * 0.45f, 78u) - 0.5f;
        auto speck = hashUnit ((int) x, (int) y, 79u) > 0.9965f ? 0.35f : 0.0f;
        auto k = (1.0f + 0.07f * mottle + 0.12f * grain + 0.08f * fine + speck) * relief;
        return Vec3 { 0.0155f, 0.0162f, 0.0178f } * k;
    }

    /** Dark anodised aluminium, brushed along x. */
    Vec3 brushed (float x, float y)
    {
        auto streak = valueNoise (x * 0.004f, y * 0.9f, 91u) - 0.5f;
        auto streak2 = valueNoise (x * 0.02f, y * 2.3f, 92u) - 0.5f;
        auto grain = hashUnit ((int) x, (int) y, 93u) - 0.5f;
        auto cloud = fbm (x * 0.002f, y * 0.006f, 3, 94u) - 0.5f;
        auto k = 1.0f + 0.16f * streak + 0.1f * streak2 + 0.05f * grain + 0.06f * cloud;
        return Vec3 { 0.036f, 0.039f, 0.043f } * k;
    }

    /** Light falling across the whole panel from the upper left. u, v: 0…1 over the face. */
    float falloff (float u, float v)
    {
        return 1.08f - 0.16f * (0.55f * u + 0.45f * v) - 0.08f * (v - 0.5f) * (v - 0.5f);
    }

    /** Oblong mounting slot: signed distance in layout px. */
    float slotDistance (float x, float y, float cx, float cy, float w, float h)
    {
        auto r = h * 0.5f;
        auto dx = std::max (std::abs (x - cx) - (w * 0.5f - r), 0.0f), dy = y - cy;
        return std::sqrt (dx * dx + dy * dy) - r;
    }

    /** Inside of a slot: the rack rail far behind, the slot's own wall lit on its lower edge. */
    Vec3 slotInside (float x, float y, float cx, float cy, float d)
    {
        auto depth = clamp01 (-d / 3.0f);
        auto lowerWall = clamp01 ((y - cy) / 7.0f);
        auto rail = 0.004f + 0.006f * clamp01 ((x - cx) / 12.0f + 0.5f);
        auto wall = (1.0f - depth) * (0.015f + 0.05f * lowerWall * lowerWall);
        auto v = rail + wall;
        return { v, v, v * 1.05f };
    }
} // namespace

Image8 renderSurface (const LayoutFile& layout, bool calibration)
{
    Image8 image;
    image.width = kFaceWidth * kScale;
    image.height = kFaceHeight * kScale;
    image.rgba.assign ((size_t) image.width * (size_t) image.height * 4, 0);

    // the service plate of the calibration face: right of the gain strip, left of the right ear
    float plateLeft = kFaceWidth, plateRight = kFaceWidth;
    if (calibration)
    {
        plateLeft = kEar;
        if (auto* strip = layout.find (layout.calib, "strip"))
            plateLeft = strip->x + strip->w + kEar;
        plateRight = kEar + (float) layout.width;
    }

    const auto& rack = layout.rack;
    parallelFor (image.height, [&] (int py)
    {
        for (int px = 0; px < image.width; ++px)
        {
            Vec3 sum;
            // the textures vary no faster than a pixel: evaluated once at its centre
            auto cx0 = (float) px + 0.5f, cy0 = (float) py + 0.5f;
            auto coat = powderCoat (cx0, cy0, panelRelief (cx0, cy0));
            auto plate = calibration ? brushed (cx0, cy0) : Vec3 {};
            // 2 × 2 samples: the slots' and plates' edges are the only sharp features
            for (int s = 0; s < 4; ++s)
            {
                auto sx = (float) px + 0.25f + 0.5f * (float) (s & 1), sy = (float) py + 0.25f + 0.5f * (float) (s >> 1);
                auto x = sx / kScale, y = sy / kScale; // layout px of the face image
                auto onPlate = x >= plateLeft && x < plateRight;
                auto c = onPlate ? plate : coat;
                c = c * falloff (x / kFaceWidth, y / kFaceHeight);

                if (onPlate)
                {
                    // the front plate's cut edges stand above the service plate and shade it
                    auto fromLeft = x - plateLeft, fromRight = plateRight - x;
                    c = c * (1.0f - 0.55f * std::exp (-fromLeft / 2.2f)) * (1.0f - 0.35f * std::exp (-fromRight / 1.4f));
                }
                else if (calibration)
                {
                    auto toPlate = x < plateLeft ? plateLeft - x : x - plateRight;
                    if (toPlate < 1.0f)
                        c = c + Vec3 { 0.03f, 0.03f, 0.03f } * (x < plateLeft ? 1.0f - toPlate : 0.3f * (1.0f - toPlate));
                }

                // the plate's outer edges: a bright chamfer on top, darker towards the bottom
                if (y < 1.2f)
                    c = c + Vec3 { 0.05f, 0.05f, 0.05f } * (1.0f - y / 1.2f);
                if (y > kFaceHeight - 1.5f)
                    c = c * (0.4f + 0.6f * (kFaceHeight - y) / 1.5f);
                if (x < 0.8f || x > kFaceWidth - 0.8f)
                    c = c * 0.6f;

                for (auto& hole : rack.holes)
                {
                    auto cx = hole.x + kEar, cy = hole.y;
                    auto d = slotDistance (x, y, cx, cy, rack.holeW, rack.holeH);
                    if (d < 0)
                        c = slotInside (x, y, cx, cy, d);
                    else if (d < 1.5f)
                    {
                        // the slot's rounded lip: dark above (in shadow), catching light below
                        auto lipLight = y > cy ? 1.0f + 0.8f * (1.0f - d / 1.5f) : 1.0f - 0.5f * (1.0f - d / 1.5f);
                        c = c * lipLight;
                    }
                    else if (d < 4.0f)
                        c = c * (1.0f - 0.07f * (1.0f - (d - 1.5f) / 2.5f)); // worn by the rack screw's washer
                }
                sum = sum + c;
            }
            storePixel (opaque (sum * 0.25f), image.at (px, py));
        }
    });
    return image;
}
} // namespace artwork
