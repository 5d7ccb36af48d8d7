// The metal-rimmed trimmers of the calibration face.

#include "Controls.h"
#include "Noise.h"
#include "Shading.h"

namespace artwork
{
namespace
{
    // Shades one pixel by its distance r from the centre: nothing beyond radius, the metal ring
    // from 0.72 of radius outwards, and the rotor with its slot inside that. Only the slot turns
    // with angle; ring, grain and light stay put from frame to frame.
    struct Trimmer final : SpriteShader
    {
        float angle = 0, radius = 0.65f;

        float extent() const override { return radius + 0.01f; }

        float shadow (float u, float v) const override { return roundCastShadow (u, v, radius, 0.12f, 0.85f); }

        /** Slot cut across the rotor, its pointing end shaped as an arrow; negative inside. */
        float slot (float along, float across) const
        {
            // Every proportion scales with radius. At 0.65 the straight part runs from along =
            // -0.39 to 0.234 and the arrow's tip lies at 0.455, just inside the ring, which starts
            // at 0.468.
            auto halfW = 0.075f * radius;
            auto straight = std::max (std::abs (across) - halfW, std::max (-0.6f * radius - along, along - 0.36f * radius));
            // t goes from 0 at the arrow's base to 1 at its tip, while the half-width shrinks from
            // 0.15 of radius to nothing. Outside that span the 1.0 counts as far away, so the
            // minimum below falls to the straight part.
            auto t = (along - 0.36f * radius) / (0.34f * radius);
            auto arrow = t < 0 || t > 1 ? 1.0f : std::abs (across) - 0.15f * radius * (1.0f - t);
            return std::min (straight, arrow);
        }

        Rgba surface (float u, float v) const override
        {
            auto r = std::sqrt (u * u + v * v);
            if (r > radius)
                return {};
            // The floor on the divisor keeps the exact centre from dividing zero by zero.
            auto ru = u / std::max (r, 1e-5f), rv = v / std::max (r, 1e-5f);
            auto rimIn = 0.72f * radius;

            if (r >= rimIn)
            {
                // turned metal ring, rounded across, brushed around
                auto x = (r - rimIn) / (radius - rimIn);
                // The slope changes sign at x = 0.45, which makes the crown of the ring. The
                // steeper outer term starts from zero at x = 0.85, so there is no visible step; at
                // the outer edge the sum is 1.21 + 0.9 = 2.11.
                auto slope = 2.2f * (x - 0.45f);
                if (x > 0.85f)
                    slope += 6.0f * (x - 0.85f);
                auto n = tiltedNormal (ru, rv, slope);
                auto rings = 0.93f + 0.14f * valueNoise (r * 900.0f, 0.5f, 3u);
                Metal steel { Vec3 { 0.5f, 0.5f, 0.52f } * rings, 0.08f, 0.5f };
                return opaque (shadeMetal (n, { -rv, ru, 0 }, steel, 1.0f - 0.3f * std::exp (-(r - rimIn) / 0.015f)));
            }

            float along, across;
            unrotate (u, v, angle, along, across);
            auto rotorOcclusion = 1.0f - 0.6f * std::exp (-(rimIn - r) / 0.03f);
            auto inSlot = slot (along, across);
            if (inSlot < 0)
            {
                // pale slot floor, the upper-left wall's shadow falling into it
                auto depth = 0.06f * light::shadowRun;
                float sa, sc;
                // Tests the slot at a point moved back against the shadow direction: where that
                // point falls outside the slot, the wall stands in the light's way.
                unrotate (u - light::shadowDirU * depth, v - light::shadowDirV * depth, angle, sa, sc);
                auto lit = smoothstep (-0.004f, -0.018f, slot (sa, sc));
                auto occlusion = (0.55f + 0.45f * lit) * (1.0f - 0.35f * smoothstep (-0.02f, 0.0f, inSlot));
                return opaque (shadeDielectric ({ 0, 0, 1 }, { { 0.5f, 0.47f, 0.38f }, 0.25f, 0.3f }, occlusion * rotorOcclusion));
            }
            // dark rotor, slightly domed, its edge rounded into the ring
            auto slope = 0.15f * r / rimIn + (r > rimIn - 0.03f ? 1.2f * (r - (rimIn - 0.03f)) / 0.03f : 0.0f);
            auto n = tiltedNormal (ru, rv, slope);
            auto grain = 0.9f + 0.2f * valueNoise (u * 300.0f, v * 300.0f, 9u);
            Dielectric plastic { Vec3 { 0.028f, 0.029f, 0.032f } * grain, 0.55f, 0.8f };
            auto lip = smoothstep (0.0f, 0.012f, inSlot); // the slot's rim catches a little light
            return opaque (shadeDielectric (n, plastic, rotorOcclusion * (0.7f + 0.3f * lip)));
        }
    };
} // namespace

FrameFactory trimmer (float radius)
{
    return [radius] (int frame)
    {
        // The radius is captured by value, so the factory can outlive this call; each frame gets a
        // shader of its own.
        auto t = std::make_unique<Trimmer>();
        t->angle = sweepAngle (frame);
        t->radius = radius;
        return std::unique_ptr<SpriteShader> (std::move (t));
    };
}
} // namespace artwork
