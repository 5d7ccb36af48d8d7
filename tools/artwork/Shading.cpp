/*
 * Computes reflected light and soft shadows for the rendered controls. Both material functions
 * mirror the fixed view direction about the normal and look up studio() in that direction, with a
 * blur taken from the material's roughness, then add their own direct light. Shadows are separate:
 * roundCastShadow() returns an opacity, already faded by frameFade(). Image y grows downwards, so
 * a negative y in a direction means up.
 */
#include "Shading.h"

#include <cmath>

namespace artwork
{
Vec3 studio (Vec3 r, float width)
{
    // the key soft box, a long low strip light on the same side (it draws the highlights along the
    // steep sides), a weak fill on the right and the room, a little brighter above than below
    static const Vec3 strip = normalise ({ -0.62f, -0.55f, 0.42f });
    auto w2 = std::max (width, 0.02f);
    w2 *= w2;
    // Widening a lobe also lowers its peak by size / spread, so rough surfaces get a broad, dim
    // highlight: the key's peak is about 15.5 at width 0.02 and 1.9 at width 0.3.
    auto lobe = [&] (Vec3 dir, float size, float power)
    {
        auto spread = w2 + size;
        return std::exp ((dot (r, dir) - 1.0f) / spread) * power * size / spread;
    };
    auto key = lobe (light::key, 0.012f, 16.0f);
    auto side = lobe (strip, 0.05f, 3.0f);
    auto fill = lobe (light::fill, 0.03f, 0.5f);
    auto room = 0.03f + 0.05f * clamp01 (0.5f - 0.5f * r.y) * clamp01 (r.z + 0.3f);
    // the studio's walls: a bright band round the horizon, brightest towards the key light's side
    auto flat = std::sqrt (r.x * r.x + r.y * r.y);
    // A direction straight at the viewer has no sideways part to divide by, so it gets no key-side
    // boost.
    auto towardsKey = flat > 1e-4f ? (-0.85f * r.x - 0.3f * r.y) / flat : 0.0f;
    auto horizon = std::exp (-(r.z - 0.1f) * (r.z - 0.1f) / (0.06f + w2)) * (0.12f + 0.55f * clamp01 (towardsKey) * clamp01 (towardsKey));
    const Vec3 warm { 1.0f, 0.97f, 0.93f }, cool { 0.86f, 0.92f, 1.0f };
    return warm * (key + side + horizon) + cool * fill + Vec3 { room, room * 1.01f, room * 1.04f };
}

Vec3 shadeDielectric (Vec3 n, const Dielectric& m, float occlusion)
{
    const Vec3 view { 0, 0, 1 };
    auto nv = std::max (n.z, 0.0f);
    auto diffuse = std::max (dot (n, light::key), 0.0f) * 1.05f + std::max (dot (n, light::fill), 0.0f) * 0.18f
                   + 0.10f * occlusion;
    auto r = n * (2.0f * nv) - view;
    // Schlick's approximation: 4% reflection face on, rising to 100% at grazing angles.
    auto fresnel = 0.04f + 0.96f * std::pow (1.0f - nv, 5.0f);
    auto width = 0.04f + (1.0f - m.gloss) * 0.6f;
    auto reflection = studio (r, width) * (fresnel * m.specular * (0.35f + 0.65f * occlusion));
    return m.albedo * (diffuse * occlusion) + reflection;
}

Vec3 shadeMetal (Vec3 n, Vec3 tangent, const Metal& m, float occlusion)
{
    const Vec3 view { 0, 0, 1 };
    // Removes the part of the tangent along n, so t, b and n are perpendicular. The tangent must
    // not be parallel to n.
    auto t = normalise (tangent - n * dot (tangent, n));
    auto b = cross (n, t);
    // The floor keeps the division by sqrt (nv) finite on edge-on surfaces.
    auto nv = std::max (n.z, 0.05f);
    auto lobe = [&] (Vec3 l, float power)
    {
        auto h = normalise (l + view);
        auto nh = std::max (dot (n, h), 0.05f);
        auto ht = dot (h, t) / m.roughAlong, hb = dot (h, b) / m.roughAcross;
        // Ward's anisotropic highlight: the smaller roughness gives the tighter falloff along its
        // axis.
        auto ward = std::exp (-(ht * ht + hb * hb) / (nh * nh));
        return power * ward * std::max (dot (n, l), 0.0f) / (4.0f * kPi * m.roughAlong * m.roughAcross * std::sqrt (nv));
    };
    auto specular = lobe (light::key, 3.2f) + lobe (light::fill, 0.5f);
    auto r = n * (2.0f * nv) - view;
    auto blur = 0.5f * (m.roughAlong + m.roughAcross) + 0.1f;
    auto env = studio (r, blur);
    auto diffuseLike = 0.05f + 0.16f * std::max (dot (n, light::key), 0.0f);
    return m.colour * ((specular + diffuseLike) * occlusion) + (m.colour * env) * (0.9f * occlusion);
}

float roundCastShadow (float u, float v, float r, float h, float strength)
{
    // distance to the capsule between the foot (0, 0) and the shadow of the top
    auto run = h * light::shadowRun;
    auto du = light::shadowDirU * run, dv = light::shadowDirV * run;
    auto len2 = du * du + dv * dv;
    // t is the nearest point on the shadow's path, 0 at the foot and 1 at the top's shadow; a
    // height of zero leaves only the foot.
    auto t = len2 > 0 ? clamp01 ((u * du + v * dv) / len2) : 0.0f;
    auto px = u - du * t, py = v - dv * t;
    auto d = std::sqrt (px * px + py * py) - r;
    auto soft = 0.05f + 0.35f * run * (0.4f + t);
    auto cast = (1.0f - smoothstep (-soft, soft * 1.6f, d)) * (0.55f - 0.2f * t);
    auto rr = std::sqrt (u * u + v * v) - r;
    auto contact = std::exp (-std::max (rr, 0.0f) / (0.035f + 0.05f * r)) * 0.5f;
    // Multiplying what each shadow lets through keeps the sum below 1: 0.5 and 0.5 give 0.75.
    auto a = 1.0f - (1.0f - cast) * (1.0f - contact);
    return a * strength * frameFade (u, v);
}

float frameFade (float u, float v)
{
    auto m = std::max (std::abs (u), std::abs (v));
    auto e = std::sqrt (u * u + v * v);
    // Reaches zero at 0.98 towards the sides, and at radius 1.25 towards the corners.
    return (1.0f - smoothstep (0.8f, 0.98f, m)) * (1.0f - smoothstep (0.95f, 1.25f, e));
}
} // namespace artwork
