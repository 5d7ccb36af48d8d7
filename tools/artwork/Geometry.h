#pragma once

#include <algorithm>
#include <cmath>

namespace artwork
{
constexpr float kPi = 3.14159265358979f;

struct Vec3
{
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+ (Vec3 a, Vec3 b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline Vec3 operator- (Vec3 a, Vec3 b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline Vec3 operator* (Vec3 a, float s) { return { a.x * s, a.y * s, a.z * s }; }
inline Vec3 operator* (float s, Vec3 a) { return a * s; }
inline Vec3 operator* (Vec3 a, Vec3 b) { return { a.x * b.x, a.y * b.y, a.z * b.z }; }
inline float dot (Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross (Vec3 a, Vec3 b) { return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x }; }
inline float length (Vec3 a) { return std::sqrt (dot (a, a)); }
inline Vec3 normalise (Vec3 a)
{
    auto l = length (a);
    return l > 1e-12f ? a * (1.0f / l) : Vec3 { 0, 0, 1 };
}
inline Vec3 mix (Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

inline float clamp01 (float x) { return std::clamp (x, 0.0f, 1.0f); }
inline float smoothstep (float e0, float e1, float x)
{
    auto t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline float mixf (float a, float b, float t) { return a + (b - a) * t; }

/** Angle in radians, clockwise from straight up, of the image-plane direction (u right, v down). */
inline float clockAngle (float u, float v) { return std::atan2 (u, -v); }

/** Rotates (u, v) by -angle, i.e. into the frame of an object turned clockwise by angle. */
inline void unrotate (float u, float v, float angle, float& a, float& c)
{
    auto s = std::sin (angle), co = std::cos (angle);
    // along = component on the object's pointer direction (sin, -cos); across = perpendicular, to its right
    a = u * s - v * co;
    c = u * co + v * s;
}

inline float degrees (float d) { return d * kPi / 180.0f; }
} // namespace artwork
