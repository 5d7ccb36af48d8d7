#pragma once

#include "Geometry.h"
#include "Raster.h"

namespace artwork
{
/** The studio every control is photographed in: a large soft key light at the upper left, 60° high,
    a weak fill from the upper right and a dim room. View straight on, along +z towards the viewer. */
namespace light
{
    const Vec3 key = normalise ({ -0.3536f, -0.3536f, 0.866f });
    const Vec3 fill = normalise ({ 0.55f, -0.35f, 0.75f });
    /** Horizontal offset of a cast shadow per unit of height. */
    const float shadowRun = 0.4082f; // |key.xy| / key.z
    const float shadowDirU = 0.7071f, shadowDirV = 0.7071f;
} // namespace light

/** Glossy dielectric (bakelite, epoxy, paint): diffuse + blurred reflection of the studio. */
struct Dielectric
{
    Vec3 albedo { 0.02f, 0.02f, 0.02f };
    float gloss = 0.9f;    // 0 matte … 1 mirror-like
    float specular = 1.0f; // reflection strength
};

/** Metal: coloured reflection only; anisotropic when brushed along `tangent`. */
struct Metal
{
    Vec3 colour { 0.62f, 0.62f, 0.64f };
    float roughAlong = 0.25f;  // lobe width along the brushing
    float roughAcross = 0.25f; // lobe width across it
};

/** Radiance reflected towards the viewer by a glossy surface of normal n. */
Vec3 shadeDielectric (Vec3 n, const Dielectric& m, float occlusion);

/** Radiance of a metal surface; tangent is the brushing direction (any unit vector when not brushed). */
Vec3 shadeMetal (Vec3 n, Vec3 tangent, const Metal& m, float occlusion);

/** Radiance the studio sends along direction r, blurred by a lobe of the given width (radians-ish). */
Vec3 studio (Vec3 r, float width);

inline Rgba opaque (Vec3 c) { return { c.x, c.y, c.z, 1.0f }; }
inline Rgba withCoverage (Vec3 c, float a) { return { c.x * a, c.y * a, c.z * a, a }; }

/** Normal of a surface that leans outward by `slope` (tan of the tilt) along the image direction (du, dv). */
inline Vec3 tiltedNormal (float du, float dv, float slope)
{
    return normalise ({ du * slope, dv * slope, 1.0f });
}

/** Soft shadow of a round object (radius r, top at height h) standing on the panel at the origin:
    the disc swept towards the lower right, blurred with distance, plus contact occlusion. */
float roundCastShadow (float u, float v, float r, float h, float strength);

/** Fades shadows out before the edges of a frame so nothing is cut by the square. */
float frameFade (float u, float v);
} // namespace artwork
