// Toggle levers: a chrome bat lever in a threaded bushing on a hexagonal nut.

#include "Controls.h"
#include "Noise.h"
#include "Sdf.h"
#include "Shading.h"

namespace artwork
{
namespace
{
    // One position of the lever, drawn from analytic shapes in frame coordinates, where 1 is half
    // the frame's side. leverAt gives the silhouette, which surface uses twice: for the lever
    // itself and for its shadow on the metal below. shadow covers what falls on the panel around
    // it.
    struct Lever final : SpriteShader
    {
        float direction = -1; // -1 up, +1 down (image v)
        float nutR = 0.34f, washerR = 0.42f, bushingR = 0.19f, holeR = 0.11f;
        float leverR = 0.085f, ballR = 0.11f, length = 0.66f;
        float baseZ = 0.32f, tiltCos = 0.64f, tiltSin = 0.77f; // lever axis 50° from the panel's normal

        // The farthest surface point is the end of the ball: 0.66 + 0.11 = 0.77 for the large
        // lever, 0.64 + 0.125 = 0.765 for the small one. Longer levers must stay below 1, or
        // renderStrip would cut them off.
        float extent() const override { return 1.0f; }

        /** Lever silhouette: a tapered shaft then a ball; returns the signed distance and fills the details. */
        float leverAt (float u, float v, float& t, float& across, float& rho) const
        {
            // Multiplying by direction folds both positions into one case: with the lever up, v =
            // -0.66 gives along = 0.66, the centre of the ball.
            auto along = v * direction; // 0 at the bushing, `length` at the ball
            t = std::clamp (along / length, 0.0f, 1.0f);
            across = u;
            // The shaft narrows to 70 % at the ball, from 0.085 to about 0.06 for the large lever.
            rho = leverR * (1.0f - 0.3f * t);
            auto shaft = std::max (std::abs (u) - rho, std::max (-along, along - length));
            auto ball = sdCircle (u, along - length, ballR);
            return std::min (shaft, ball);
        }

        float shadow (float u, float v) const override
        {
            // length is the lever as seen from the front. Dividing by tiltSin gives its true
            // length and multiplying by tiltCos the height it gains: 0.32 + 0.66 / 0.77 × 0.64 is
            // about 0.87.
            auto tipZ = baseZ + length / tiltSin * tiltCos;
            auto run0 = baseZ * light::shadowRun, run1 = tipZ * light::shadowRun;
            // A point's shadow moves further along the light's direction the higher it stands, so
            // the two ends get different offsets. The tip's end also carries the lever's own
            // reach, direction * length.
            auto d = sdSegment (u, v, light::shadowDirU * run0, light::shadowDirV * run0,
                                light::shadowDirU * run1, light::shadowDirV * run1 + direction * length);
            auto cast = (1.0f - smoothstep (-0.03f, 0.12f, d - leverR)) * 0.45f;
            auto body = roundCastShadow (u, v, washerR, baseZ, 0.8f);
            // Multiplies the light each shadow lets through instead of adding opacities, so
            // overlaps do not exceed 1: 0.45 and 0.5 combine to 0.725.
            return (1.0f - (1.0f - cast) * (1.0f - body)) * frameFade (u, v);
        }

        // Tests the parts from the topmost down and returns at the first hit: lever, bushing, nut,
        // washer, then nothing. The order is what makes upper parts hide lower ones. Results are
        // either opaque or fully transparent; soft edges come from the averaging in renderStrip.
        Rgba surface (float u, float v) const override
        {
            Metal chrome { { 0.8f, 0.8f, 0.82f }, 0.05f, 0.05f };
            float t, across, rho;
            if (leverAt (u, v, t, across, rho) < 0)
            {
                auto along = v * direction;
                Vec3 n;
                if (sdCircle (u, along - length, ballR) < 0)
                {
                    // Position inside the ball in units of its radius. bv is measured along the
                    // lever, so the normal multiplies it by direction to return to image v. The
                    // max keeps rounding at the rim from giving the square root a negative number.
                    auto bu = u / ballR, bv = (along - length) / ballR;
                    n = { bu, bv * direction, std::sqrt (std::max (1.0f - bu * bu - bv * bv, 0.0f)) };
                }
                else
                {
                    // a cylinder leaning away from the viewer: across it the normal turns sideways,
                    // otherwise it faces along the axis's perpendicular in the vertical plane
                    auto c = std::clamp (across / rho, -1.0f, 1.0f);
                    // Perpendicular to the lever axis (0, direction * tiltSin, tiltCos): their dot
                    // product is -0.64 × 0.77 + 0.77 × 0.64 = 0.
                    Vec3 m { 0, -direction * tiltCos, tiltSin };
                    n = normalise (Vec3 { c, 0, 0 } + m * std::sqrt (1.0f - c * c));
                }
                // Darkens the foot of the lever where it enters the bushing: 0.55 at along = 0,
                // about 0.83 at 0.05.
                auto occlusion = 1.0f - 0.45f * std::exp (-along / 0.05f);
                return opaque (shadeMetal (normalise (n), { 0, direction, 0 }, chrome, occlusion));
            }

            auto r = std::sqrt (u * u + v * v);
            // Unit vector pointing outwards from the centre; the lower bound on r avoids dividing
            // by zero there. Its perpendicular (-rv, ru) serves below as the tangent running round
            // the rings.
            auto ru = u / std::max (r, 1e-5f), rv = v / std::max (r, 1e-5f);
            // shadow of the lever on the bushing and nut
            auto run = baseZ * light::shadowRun * 0.5f;
            float t2, a2, rho2;
            // Sampling the silhouette at a point moved back against the light equals moving the
            // silhouette forward. t2, a2 and rho2 receive outputs that are not needed here.
            auto leverShadow = 1.0f - smoothstep (-0.02f, 0.06f, leverAt (u - light::shadowDirU * run, v - light::shadowDirV * run, t2, a2, rho2));
            auto lit = 1.0f - 0.5f * leverShadow;

            if (r < bushingR)
            {
                if (r < holeR)
                {
                    Metal dark { { 0.08f, 0.08f, 0.085f }, 0.2f, 0.2f };
                    return opaque (shadeMetal (tiltedNormal (ru, rv, -0.8f), { -rv, ru, 0 }, dark, 0.4f));
                }
                // Runs from 0 at the hole to 1 at the bushing's rim. The slope below goes from
                // -0.64 through 0 at x = 0.4 to 0.96, which rounds the lip, and the sine adds
                // about six to seven thread rings across the large lever's 0.08 width.
                auto x = (r - holeR) / (bushingR - holeR);
                auto thread = 0.15f * std::sin (r * 520.0f);
                auto n = tiltedNormal (ru, rv, 1.6f * (x - 0.4f) + thread);
                Metal nickel { { 0.7f, 0.69f, 0.66f }, 0.12f, 0.12f };
                return opaque (shadeMetal (n, { -rv, ru, 0 }, nickel, lit * (1.0f - 0.5f * std::exp (-(r - holeR) / 0.015f))));
            }

            // Negative inside the nut. The gradient below must use the same scaled radius, or the
            // chamfer would follow a different hexagon.
            auto hex = sdHexagon (u, v, nutR * 0.866f);
            if (hex < 0)
            {
                // flat top with chamfered corners; occluded at the foot of the bushing
                constexpr float chamfer = 0.045f;
                Vec3 n { 0, 0, 1 };
                if (-hex < chamfer)
                {
                    constexpr float e = 0.002f;
                    // Central differences of the distance field point straight out from the
                    // nearest side. The step is not divided out because gl normalises the result.
                    auto gu = sdHexagon (u + e, v, nutR * 0.866f) - sdHexagon (u - e, v, nutR * 0.866f);
                    auto gv = sdHexagon (u, v + e, nutR * 0.866f) - sdHexagon (u, v - e, nutR * 0.866f);
                    auto gl = std::max (std::sqrt (gu * gu + gv * gv), 1e-6f);
                    n = tiltedNormal (gu / gl, gv / gl, 0.9f);
                }
                auto occlusion = (1.0f - 0.6f * std::exp (-(r - bushingR) / 0.025f)) * lit;
                // turned top: fine rings, so the highlight runs as a streak towards the light
                auto grain = 0.9f + 0.2f * valueNoise (r * 700.0f, 0.5f, 5u);
                Metal nickel { Vec3 { 0.42f, 0.415f, 0.4f } * grain, 0.1f, 0.45f };
                return opaque (shadeMetal (n, { -rv, ru, 0 }, nickel, occlusion));
            }

            if (r < washerR)
            {
                // serrated lock washer under the nut
                auto theta = clockAngle (u, v);
                auto tooth = 0.25f * std::sin (theta * 40.0f);
                // The first term of x and y leans the normal outwards; the tooth term leans it
                // along the ring, alternately to either side, which reads as serrations.
                auto n = normalise ({ ru * 0.25f - rv * tooth, rv * 0.25f + ru * tooth, 1.0f });
                Metal steel { { 0.22f, 0.22f, 0.23f }, 0.25f, 0.25f };
                auto occlusion = 1.0f - 0.7f * std::exp (-std::max (hex, 0.0f) / 0.02f);
                return opaque (shadeMetal (n, { -rv, ru, 0 }, steel, occlusion * lit));
            }
            return {};
        }
    };
} // namespace

// Frame 0 is the lever up, any other frame the lever down. The flag is captured by value, so the
// factory can outlive this call.
FrameFactory toggleLever (bool large)
{
    return [large] (int frame)
    {
        auto l = std::make_unique<Lever>();
        l->direction = frame == 0 ? -1.0f : 1.0f;
        if (! large)
        {
            // Sizes are fractions of the half frame, so the small lever fills more of its own
            // picture. baseZ and the tilt are not changed, and the shadow follows from the new
            // length.
            l->nutR = 0.4f;
            l->washerR = 0.48f;
            l->bushingR = 0.22f;
            l->holeR = 0.13f;
            l->leverR = 0.1f;
            l->ballR = 0.125f;
            l->length = 0.64f;
        }
        return std::unique_ptr<SpriteShader> (std::move (l));
    };
}
} // namespace artwork
