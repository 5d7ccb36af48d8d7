// The black fluted bakelite knobs of the level, gain and width controls.

#include "Controls.h"
#include "Noise.h"
#include "Shading.h"

namespace artwork
{
float sweepAngle (int frame)
{
    return degrees (-135.0f + 270.0f * (float) frame / 127.0f);
}

namespace
{
    /** Skirt on the panel, a tapered fluted body above it, a slightly domed top cap with a white line. */
    struct BakeliteKnob final : SpriteShader
    {
        float angle = 0;
        float skirtR = 0.7f, baseR = 0.6f, topR = 0.47f, fluteDepth = 0.012f;
        int flutes = 28;
        float bodyH = 0.34f, capBevel = 0.04f;
        float pointerWidth = 0.035f;

        float extent() const override { return skirtR + 0.01f; }

        float shadow (float u, float v) const override
        {
            return roundCastShadow (u, v, baseR, bodyH, 0.9f);
        }

        Rgba surface (float u, float v) const override
        {
            auto r = std::sqrt (u * u + v * v);
            if (r > skirtR)
                return {};

            auto theta = clockAngle (u, v);
            auto ru = r > 1e-6f ? u / r : 0.0f, rv = r > 1e-6f ? v / r : -1.0f; // radial unit
            auto tu = -rv, tv = ru;                                               // clockwise tangent

            float along = 0, across = 0;
            unrotate (u, v, angle, along, across);
            auto tail = topR * 0.25f + pointerWidth * 0.5f; // the painted line ends in a round
            auto onPointer = std::abs (across) < pointerWidth * 0.5f
                             && (along > tail || (along - tail) * (along - tail) + across * across < pointerWidth * pointerWidth * 0.25f);

            // flutes: concave grooves down the tapered side, lands between them
            auto t = (theta - angle) * (float) flutes / (2.0f * kPi) + 0.5f;
            auto f = t - std::round (t); // -0.5…0.5 across one flute, 0 = groove centre
            constexpr float grooveHalf = 0.36f;
            auto inGroove = std::abs (f) < grooveHalf;
            auto groove = inGroove ? 1.0f - (f / grooveHalf) * (f / grooveHalf) : 0.0f;
            auto edgeR = baseR - fluteDepth * groove;

            // moulded bakelite is never uniform: a fine grain of filler, turning with the knob
            auto grain = 0.75f + 0.5f * hashUnit ((int) std::floor (along * 700.0f), (int) std::floor (across * 700.0f), 5u);
            auto mottle = 0.9f + 0.2f * valueNoise (along * 40.0f, across * 40.0f, 6u);
            Dielectric bakelite { Vec3 { 0.010f, 0.010f, 0.0105f } * (grain * mottle), 0.86f, 1.0f };
            Dielectric paint { { 0.86f, 0.84f, 0.78f }, 0.45f, 0.45f };

            if (r <= topR)
            {
                // the cap: a gentle dome, rounded over at its rim
                auto slope = 0.42f * r / topR;
                auto toRim = topR - r;
                if (toRim < capBevel)
                {
                    auto x = (capBevel - toRim) / capBevel;
                    slope += 1.6f * x * x;
                }
                auto n = tiltedNormal (ru, rv, slope);
                // moulding is never perfect: a faint waviness, turning with the knob
                auto wa = (fbm (along * 7.0f + 3.1f, across * 7.0f, 3, 7u) - 0.5f) * 0.025f;
                auto wc = (fbm (along * 7.0f, across * 7.0f + 5.3f, 3, 8u) - 0.5f) * 0.025f;
                auto sa = std::sin (angle), ca = std::cos (angle);
                n = normalise (n + Vec3 { wa * sa + wc * ca, -wa * ca + wc * sa, 0 });
                if (onPointer)
                    return opaque (shadeDielectric (n, paint, 1.0f - 0.4f * smoothstep (0.3f, 0.5f, std::abs (across) / pointerWidth)));
                return opaque (shadeDielectric (n, bakelite, 1.0f));
            }

            if (r <= edgeR)
            {
                // the side wall, steep, its normal turned sideways inside a groove
                // shaded as a 40° taper whatever its drawn width, so that it catches the strip light
                auto slope = 0.85f;
                auto side = inGroove ? -1.6f * f / grooveHalf : 0.0f;
                auto depth = (r - topR) / (baseR - topR); // 0 at the cap, 1 at the foot
                Vec3 n = normalise ({ ru * slope + tu * side * slope * 0.5f, rv * slope + tv * side * slope * 0.5f, 1.0f });
                auto occlusion = (1.0f - 0.35f * groove) * (1.0f - 0.35f * depth * depth);
                if (onPointer)
                    return opaque (shadeDielectric (n, paint, occlusion));
                return opaque (shadeDielectric (n, bakelite, occlusion));
            }

            // the skirt around the foot of the body, in its shadow and occlusion
            auto outside = r - edgeR;
            auto occlusion = 1.0f - 0.85f * std::exp (-outside / 0.02f);
            auto run = bodyH * light::shadowRun;
            auto su = u - light::shadowDirU * run * 0.5f, sv = v - light::shadowDirV * run * 0.5f;
            auto shadowed = 1.0f - smoothstep (-0.03f, 0.06f, std::sqrt (su * su + sv * sv) - baseR - run * 0.5f);
            occlusion *= 1.0f - 0.6f * shadowed;

            auto toEdge = skirtR - r;
            constexpr float skirtBevel = 0.025f;
            auto slope = 0.12f;
            if (toEdge < skirtBevel)
            {
                auto x = (skirtBevel - toEdge) / skirtBevel;
                slope = std::min (x / std::sqrt (std::max (1.0f - x * x, 1e-4f)), 8.0f);
            }
            return opaque (shadeDielectric (tiltedNormal (ru, rv, slope), bakelite, occlusion));
        }
    };
} // namespace

FrameFactory bakeliteKnob (float radius, bool large)
{
    return [radius, large] (int frame)
    {
        auto k = std::make_unique<BakeliteKnob>();
        k->angle = sweepAngle (frame);
        k->skirtR = radius;
        k->baseR = radius * (large ? 0.86f : 0.9f);
        k->topR = radius * (large ? 0.64f : 0.66f);
        k->fluteDepth = radius * 0.02f;
        k->flutes = large ? 30 : 22;
        k->bodyH = large ? 0.34f : 0.3f;
        k->capBevel = radius * 0.06f;
        k->pointerWidth = radius * (large ? 0.065f : 0.085f);
        return std::unique_ptr<SpriteShader> (std::move (k));
    };
}
} // namespace artwork
