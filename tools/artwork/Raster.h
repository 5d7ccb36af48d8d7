#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace artwork
{
/** Linear-light colour, premultiplied by its alpha. */
struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0;
};

inline Rgba over (Rgba top, Rgba bottom)
{
    auto k = 1.0f - top.a;
    return { top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k };
}

/** 8-bit straight (not premultiplied) sRGB RGBA pixels, row after row. */
struct Image8
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* at (int x, int y) { return rgba.data() + 4 * ((size_t) y * (size_t) width + (size_t) x); }
    const uint8_t* at (int x, int y) const { return rgba.data() + 4 * ((size_t) y * (size_t) width + (size_t) x); }
};

/** One sprite frame: the object's surface, sampled many times per pixel, and the shadow it casts. */
struct SpriteShader
{
    virtual ~SpriteShader() = default;
    /** Surface colour at (u, v), frame coordinates -1…1 (v downwards); alpha is coverage. */
    virtual Rgba surface (float u, float v) const = 0;
    /** Opacity of the black shadow and occlusion the object leaves on the panel at (u, v). */
    virtual float shadow (float, float) const { return 0.0f; }
    /** Radius beyond which surface() is transparent; those pixels skip supersampling. */
    virtual float extent() const { return 1.5f; }
};

using FrameFactory = std::function<std::unique_ptr<SpriteShader> (int frame)>;

/** Runs body(i) for i in 0…count-1 on the worker threads; the result never depends on their number. */
void parallelFor (int count, const std::function<void (int)>& body);
void setThreadCount (int threads);

/** Renders a vertical strip of square frames with 4 × 4 supersampling. */
Image8 renderStrip (int side, int frames, const FrameFactory& factory);

float linearToSrgb (float c);
float srgbToLinear (float c);
/** Converts a premultiplied linear pixel to straight 8-bit sRGB. */
void storePixel (Rgba p, uint8_t* out);
} // namespace artwork
