// The black chicken-head pointer knob of the frequency selectors.

#include "Controls.h"
#include "Noise.h"
#include "Sdf.h"
#include "Shading.h"

namespace artwork
{
namespace
{
    // One frame of the knob. Everything is evaluated at a frame position (u, v); unrotate turns it
    // into the pointer's own axes, so the shape is defined once while light and shadow directions
    // stay fixed as the knob turns.
    struct ChickenHead final : SpriteShader
    {
        float angle = 0, s = 0.625f; // s: half the element size, in frame units

        float extent() const override { return s * 1.12f; }

        /** Pointer outline in its own frame: along the pointer, across it. */
        float pointer (float along, float across) const
        {
            // Negative inside, positive outside. The shift puts the capsule's origin 0.3 * s
            // behind the turning axis.
            return sdUnevenCapsule (across, along + 0.3f * s, 0.5f * s, 0.1f * s, 1.2f * s);
        }

        float baseDisc (float u, float v) const { return sdCircle (u, v, 0.62f * s); }

        /** Height of the pointer (0 outside it). */
        float pointerHeight (float along, float across) const
        {
            auto d = -pointer (along, across);
            if (d <= 0)
                return 0;
            // A quarter-circle shoulder climbs over the first 0.26 * s from the outline, and the
            // crown is scaled by the same x so that it starts without a step. With s = 0.625 the
            // centre line reaches 0.09 + 0.1625 + 0.075 = 0.3275.
            auto x = std::min (d / (0.26f * s), 1.0f);
            auto crown = 0.12f * s * (1.0f - (across / (0.6f * s)) * (across / (0.6f * s)));
            return 0.09f + 0.26f * s * std::sqrt (1.0f - (1.0f - x) * (1.0f - x)) + crown * x;
        }

        float shadow (float u, float v) const override
        {
            // the pointer's outline swept towards the lower right, plus the base disc
            float a = 0;
            // Four copies, each further away, softer and fainter (0.55 down to 0.34). Taking the
            // maximum keeps their overlap from adding up to a darker patch.
            for (int k = 1; k <= 4; ++k)
            {
                auto run = 0.09f * (float) k * light::shadowRun;
                float along, across;
                unrotate (u - light::shadowDirU * run, v - light::shadowDirV * run, angle, along, across);
                auto soft = 0.02f + 0.03f * (float) k;
                a = std::max (a, (1.0f - smoothstep (-soft, soft, pointer (along, across))) * (0.62f - 0.07f * (float) k));
            }
            // Combines the two shadows as layers: 0.5 over 0.5 gives 0.75, never more than 1.
            a = 1.0f - (1.0f - a) * (1.0f - roundCastShadow (u, v, 0.62f * s, 0.1f, 0.8f));
            return a * frameFade (u, v);
        }

        Rgba surface (float u, float v) const override
        {
            float along, across;
            unrotate (u, v, angle, along, across);
            auto inPointer = pointer (along, across) < 0;
            auto base = baseDisc (u, v);
            if (! inPointer && base > 0)
                return {};

            Dielectric bakelite { { 0.010f, 0.010f, 0.0105f }, 0.84f, 1.0f };
            constexpr float e = 0.0025f;
            if (inPointer)
            {
                // The slope comes from central differences taken along u and v, so the normal is
                // already in frame axes and needs no turning back.
                auto h = [&] (float du, float dv)
                {
                    float a, c;
                    unrotate (u + du, v + dv, angle, a, c);
                    return pointerHeight (a, c);
                };
                auto gu = (h (e, 0) - h (-e, 0)) / (2 * e), gv = (h (0, e) - h (0, -e)) / (2 * e);
                auto n = normalise ({ -gu, -gv, 1.0f });
                auto wob = fbm (u * 8.0f, v * 8.0f + 1.7f, 3, 19u) - 0.5f;
                n = normalise (n + Vec3 { wob * 0.02f, wob * 0.02f, 0 });
                // a white line along the crest towards the tip
                if (std::abs (across) < 0.032f * s && along > 0.12f * s && along < 0.9f * s)
                    return opaque (shadeDielectric (n, { { 0.86f, 0.84f, 0.78f }, 0.45f, 0.45f }, 1.0f));
                return opaque (shadeDielectric (n, bakelite, 1.0f));
            }

            // the round base under the pointer, darkened where the pointer stands on it
            auto r = std::sqrt (u * u + v * v);
            // The lower limit on r keeps the exact centre from dividing by zero.
            auto ru = u / std::max (r, 1e-5f), rv = v / std::max (r, 1e-5f);
            auto toEdge = -base;
            auto slope = 0.1f;
            constexpr float bevel = 0.035f;
            if (toEdge < bevel)
            {
                // x grows from 0 at the inner end of the bevel to 1 at the rim, following a
                // circle's slope: 0.58 halfway. The inner limit and the cap of 8 keep the rim
                // finite.
                auto x = (bevel - toEdge) / bevel;
                slope = std::min (x / std::sqrt (std::max (1.0f - x * x, 1e-4f)), 8.0f);
            }
            auto near = pointer (along, across);
            // The pointer's own pixels have returned by now, so near is not negative: light drops
            // to 0.2 at the contact line and is back to about 0.7 at a distance of 0.025.
            auto occlusion = 1.0f - 0.8f * std::exp (-near / 0.025f);
            float sa, sc;
            auto run = 0.3f * s * light::shadowRun;
            unrotate (u - light::shadowDirU * run, v - light::shadowDirV * run, angle, sa, sc);
            occlusion *= 1.0f - 0.55f * (1.0f - smoothstep (-0.02f, 0.05f, pointer (sa, sc)));
            return opaque (shadeDielectric (tiltedNormal (ru, rv, slope), bakelite, occlusion));
        }
    };
} // namespace

// Frame 0 points to -75 degrees and each frame adds 30, so frame 5 is at +75, the same angles as a
// six-mark selector in the layout. Each call hands the caller a new shader of its own.
FrameFactory chickenHeadKnob (float radius)
{
    return [radius] (int frame)
    {
        auto k = std::make_unique<ChickenHead>();
        k->angle = degrees (-75.0f + 30.0f * (float) frame);
        k->s = radius;
        return std::unique_ptr<SpriteShader> (std::move (k));
    };
}
} // namespace artwork
