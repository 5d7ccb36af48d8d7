// The pilot lamp and the small indicator lamps: glass domes in chrome bezels.

#include "Controls.h"
#include "Noise.h"
#include "Shading.h"

namespace artwork
{
namespace
{
    // One lamp seen from above, split by distance from the centre: glass dome up to lensR, chrome
    // ring up to bezelR, and beyond that only the halo. lensR must stay below bezelR and below the
    // dome radius of 0.75.
    struct Lamp final : SpriteShader
    {
        float lensR = 0.42f, bezelR = 0.62f;
        Vec3 glow { 0, 0, 0 };   // emitted colour; black when unlit
        Vec3 glass { 0.05f, 0.045f, 0.04f };
        float halo = 0;          // opacity of the light spilling round the bezel
        bool castsShadow = true;

        float extent() const override { return halo > 0 ? 1.0f : bezelR + 0.01f; }

        float shadow (float u, float v) const override
        {
            return castsShadow ? roundCastShadow (u, v, bezelR, 0.12f, 0.8f) : 0.0f;
        }

        Rgba haloAt (float r) const
        {
            if (halo <= 0)
                return {};
            auto x = std::max (r - lensR, 0.0f);
            // A tight exponential rim plus a wide Gaussian skirt; the weights add up to 1, so halo
            // is the opacity at the lens edge before the fade.
            auto a = halo * (0.65f * std::exp (-x / 0.07f) + 0.35f * std::exp (-x * x / 0.09f)) * frameFade (r, 0);
            // Scaled so that the strongest channel is 1, leaving the opacity alone to carry the
            // strength: (0.5, 0.25, 0) becomes (1, 0.5, 0).
            return withCoverage (glow * (1.0f / std::max ({ glow.x, glow.y, glow.z, 1e-3f })), a);
        }

        Rgba surface (float u, float v) const override
        {
            auto r = std::sqrt (u * u + v * v);
            auto ru = u / std::max (r, 1e-5f), rv = v / std::max (r, 1e-5f);
            auto lit = std::max ({ glow.x, glow.y, glow.z }) > 0;
            if (r > bezelR)
                return haloAt (r);

            if (r > lensR)
            {
                // chrome bezel: rounded ring with a fine knurl on its outer flank
                auto x = (r - lensR) / (bezelR - lensR);
                // Negative slopes tilt inwards, so the crest lies at x = 0.35; the slope runs from
                // −1.05 at the lens to 3.55 at the outer rim.
                auto slope = 3.0f * (x - 0.35f) + (x > 0.8f ? 8.0f * (x - 0.8f) : 0.0f);
                auto theta = clockAngle (u, v);
                // A whole number of ridges, 72, lets the wave close where the angle jumps from π
                // to −π.
                auto knurl = x > 0.6f ? 0.35f * std::sin (theta * 72.0f) : 0.0f;
                auto n = normalise ({ ru * slope - rv * knurl, rv * slope + ru * knurl, 1.0f });
                Metal chrome { { 0.78f, 0.78f, 0.8f }, 0.07f, 0.07f };
                auto c = shadeMetal (n, { -rv, ru, 0 }, chrome, 1.0f - 0.4f * std::exp (-(r - lensR) / 0.02f));
                if (lit)
                    c = c + glow * (0.35f * std::exp (-(r - lensR) / 0.03f)); // the lens lights its bezel
                auto h = haloAt (r);
                return over ({ h.r * 0.35f, h.g * 0.35f, h.b * 0.35f, h.a * 0.35f }, opaque (c));
            }

            // glass dome
            auto dome = 0.75f;
            // The glass is the cap of a sphere wider than the lens: at r = 0.4, z is 0.634 and the
            // normal leans by about 32°.
            auto z = std::sqrt (std::max (dome * dome - r * r, 1e-4f));
            Vec3 n { u / dome, v / dome, z / dome };
            auto x = r / lensR;
            auto frost = 0.9f + 0.2f * valueNoise (u * 220.0f, v * 220.0f, 41u);
            Vec3 body = glass * (0.6f + 0.4f * x) * frost;
            if (lit)
            {
                // core falls from 1 in the middle to 0.11 at the rim, so the glow's factor drops
                // from 1.75 to about 0.5, and the white hot spot, which uses its square, fades
                // sooner.
                auto core = std::exp (-x * x * 2.2f);
                auto white = Vec3 { 1, 1, 1 } * (0.55f * core * core);
                body = glow * ((0.35f + 1.4f * core) * frost) + white;
            }
            auto reflection = studio ({ n.x * 2 * n.z, n.y * 2 * n.z, 2 * n.z * n.z - 1 }, 0.05f);
            auto fresnel = 0.04f + 0.96f * std::pow (1.0f - n.z, 5.0f);
            // light gathered inside the glass on the side away from the key light
            auto caustic = std::max (0.0f, u * 0.7f + v * 0.7f) / lensR;
            body = body + (lit ? glow * 0.0f : Vec3 { 0.05f, 0.04f, 0.035f } * (caustic * caustic * 0.6f));
            auto edge = smoothstep (0.85f, 1.0f, x);
            return opaque ((body * (1.0f - 0.5f * edge)) + reflection * (fresnel * 1.4f));
        }
    };

    // The frame number indexes glows and halos directly, so both need an entry for each frame
    // asked for. The lambda holds its own copies and may outlive this call.
    FrameFactory lamp (float lensR, float bezelR, std::vector<Vec3> glows, std::vector<float> halos, Vec3 glass, int haloOnlyFrame)
    {
        return [=] (int frame)
        {
            auto l = std::make_unique<Lamp>();
            l->lensR = lensR;
            l->bezelR = bezelR;
            l->glow = glows[(size_t) frame];
            l->halo = halos[(size_t) frame];
            l->glass = glass;
            // the glow frame is laid over the lamp already drawn, so it casts no second shadow
            l->castsShadow = frame != haloOnlyFrame;
            return std::unique_ptr<SpriteShader> (std::move (l));
        };
    }
} // namespace

FrameFactory pilotLamp()
{
    return lamp (0.4f, 0.6f,
                 { { 0, 0, 0 }, { 0.25f, 1.0f, 0.35f }, { 1.0f, 0.55f, 0.08f }, { 1.0f, 0.12f, 0.06f } },
                 { 0.0f, 0.22f, 0.22f, 0.55f }, { 0.055f, 0.05f, 0.045f }, 3);
}

FrameFactory smallLamp()
{
    // −1 matches neither frame, so both cast a shadow.
    return lamp (0.4f, 0.68f, { { 0, 0, 0 }, { 0.25f, 1.0f, 0.35f } }, { 0.0f, 0.3f }, { 0.03f, 0.06f, 0.035f }, -1);
}
} // namespace artwork
