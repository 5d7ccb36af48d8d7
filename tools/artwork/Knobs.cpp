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
    struct BakeliteKnob final : SpriteShader
    {
        float angle = 0;
        float skirtR = 0.7f, bodyR = 0.58f, fluteDepth = 0.03f;
        int flutes = 28;
        float bodyH = 0.34f, skirtH = 0.07f, bevel = 0.07f;
        float pointerWidth = 0.035f;

        float extent() const override { return skirtR + 0.01f; }

        float shadow (float u, float v) const override
        {
            return roundCastShadow (u, v, skirtR, bodyH, 0.9f);
        }

        Rgba surface (float u, float v) const override
        {
            auto r = std::sqrt (u * u + v * v);
            if (r > skirtR)
                return {};

            auto theta = clockAngle (u, v);
            auto ru = r > 1e-6f ? u / r : 0.0f, rv = r > 1e-6f ? v / r : -1.0f; // radial unit
            auto tu = -rv, tv = ru;                                               // clockwise tangent

            // flutes: concave scallops cut into the side of the body
            auto t = (theta - angle) * (float) flutes / (2.0f * kPi);
            auto f = t - std::round (t);
            constexpr float grooveHalf = 0.34f;
            auto g = std::max (0.0f, 1.0f - (f / grooveHalf) * (f / grooveHalf));
            auto edgeR = bodyR - fluteDepth * g;
            auto dEdge = f < grooveHalf && f > -grooveHalf
                             ? fluteDepth * 2.0f * f / (grooveHalf * grooveHalf) * (float) flutes / (2.0f * kPi)
                             : 0.0f; // d(edgeR)/d(theta)

            Dielectric bakelite { { 0.021f, 0.019f, 0.018f }, 0.86f, 1.0f };

            float along = 0, across = 0;
            unrotate (u, v, angle, along, across);

            if (r <= edgeR)
            {
                Vec3 n { 0, 0, 1 };
                auto inside = edgeR - r;
                if (inside < bevel)
                {
                    auto x = (bevel - inside) / bevel;
                    auto slope = std::min (x / std::sqrt (std::max (1.0f - x * x, 1e-4f)), 8.0f);
                    auto gu = ru - dEdge / std::max (r, 1e-4f) * tu, gv = rv - dEdge / std::max (r, 1e-4f) * tv;
                    auto gl = std::sqrt (gu * gu + gv * gv);
                    n = tiltedNormal (gu / gl, gv / gl, slope);
                }
                else
                {
                    // a shallow dish in the middle of the top, a gentle crown towards the bevel
                    auto dishR = 0.62f * bodyR;
                    auto slope = r < dishR ? -0.09f * r / dishR : 0.05f * (r - dishR) / (bodyR - dishR);
                    n = tiltedNormal (ru, rv, slope);
                    // moulding is never perfect: a faint low-frequency waviness
                    auto wob = fbm (u * 9.0f + 3.1f, v * 9.0f, 3, 7u) - 0.5f;
                    n = normalise (n + Vec3 { wob * 0.03f, -wob * 0.02f, 0 });
                }

                // engraved pointer line, filled with white paint, running over the bevel to the edge
                auto halfW = pointerWidth * 0.5f;
                if (along > bodyR * 0.22f && std::abs (across) < halfW)
                {
                    Dielectric paint { { 0.80f, 0.78f, 0.72f }, 0.45f, 0.5f };
                    auto edge = smoothstep (halfW * 0.55f, halfW, std::abs (across));
                    auto c = shadeDielectric (n, paint, 1.0f - 0.35f * edge);
                    return opaque (c);
                }
                auto groove = std::abs (across) < halfW * 1.35f && along > bodyR * 0.2f ? 0.6f : 1.0f;
                return opaque (shadeDielectric (n, bakelite, groove));
            }

            // the skirt around the foot of the body, in the body's shadow and occlusion
            auto outside = r - edgeR;
            auto occlusion = 1.0f - 0.8f * std::exp (-outside / 0.025f);
            auto run = (bodyH - skirtH) * light::shadowRun;
            auto su = u - light::shadowDirU * run * 0.5f, sv = v - light::shadowDirV * run * 0.5f;
            auto shadowed = 1.0f - smoothstep (-0.03f, 0.05f, std::sqrt (su * su + sv * sv) - bodyR - run * 0.5f);
            occlusion *= 1.0f - 0.55f * shadowed;

            Vec3 n { 0, 0, 1 };
            auto toEdge = skirtR - r;
            constexpr float skirtBevel = 0.03f;
            if (toEdge < skirtBevel)
            {
                auto x = (skirtBevel - toEdge) / skirtBevel;
                n = tiltedNormal (ru, rv, std::min (x / std::sqrt (std::max (1.0f - x * x, 1e-4f)), 8.0f));
            }
            else
                n = tiltedNormal (ru, rv, 0.06f);
            Dielectric skirt { { 0.02f, 0.018f, 0.017f }, 0.8f, 1.0f };
            return opaque (shadeDielectric (n, skirt, occlusion));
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
        k->bodyR = radius * (large ? 0.84f : 0.86f);
        k->fluteDepth = radius * (large ? 0.05f : 0.06f);
        k->flutes = large ? 28 : 20;
        k->bodyH = large ? 0.34f : 0.3f;
        k->bevel = radius * (large ? 0.13f : 0.15f);
        k->pointerWidth = radius * (large ? 0.07f : 0.09f);
        return std::unique_ptr<SpriteShader> (std::move (k));
    };
}
} // namespace artwork
