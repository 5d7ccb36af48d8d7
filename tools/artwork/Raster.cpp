/*
 * Renders sprite strips on several threads and converts between linear light and sRGB. renderStrip
 * builds one shader per frame, spreads the pixel rows through parallelFor, lays the averaged
 * surface over the shadow and lets storePixel turn the result into bytes. The thread count is a
 * plain global, so set it before parallel work begins.
 */
#include "Raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace artwork
{
namespace
{
    int threadCount = 0;

    constexpr int kSub = 4; // samples per pixel along each axis

    int workers()
    {
        if (threadCount > 0)
            return threadCount;
        // hardware_concurrency may return 0 when the count is unknown; the maximum then still
        // gives one worker.
        return std::max (1u, std::thread::hardware_concurrency());
    }
} // namespace

void setThreadCount (int threads) { threadCount = threads; }

void parallelFor (int count, const std::function<void (int)>& body)
{
    // The atomic increment hands out each index once, to whichever thread is free. body must
    // therefore cope with any order and with calls running at the same time.
    std::atomic<int> next { 0 };
    auto run = [&]
    {
        for (int i = next++; i < count; i = next++)
            body (i);
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: 3 items on 8 workers start 2 extra
    // threads. Joining them before returning keeps the captured references valid.
    for (int t = 1; t < std::min (workers(), count); ++t)
        pool.emplace_back (run);
    run();
    for (auto& t : pool)
        t.join();
}

float linearToSrgb (float c)
{
    c = std::clamp (c, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow (c, 1.0f / 2.4f) - 0.055f;
}

float srgbToLinear (float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
}

void storePixel (Rgba p, uint8_t* out)
{
    auto a = std::clamp (p.a, 0.0f, 1.0f);
    auto a8 = (int) std::lround (a * 255.0f);
    // Alpha that rounds to 0 clears the whole pixel, which also avoids the division by zero below.
    if (a8 == 0)
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // Colour must be unpremultiplied before the sRGB curve, which is not linear: red 0.25 at alpha
    // 0.5 becomes 0.5 and is stored as 188.
    auto k = 1.0f / p.a;
    out[0] = (uint8_t) std::lround (linearToSrgb (p.r * k) * 255.0f);
    out[1] = (uint8_t) std::lround (linearToSrgb (p.g * k) * 255.0f);
    out[2] = (uint8_t) std::lround (linearToSrgb (p.b * k) * 255.0f);
    out[3] = (uint8_t) a8;
}

Image8 renderStrip (int side, int frames, const FrameFactory& factory)
{
    Image8 strip;
    strip.width = side;
    strip.height = side * frames;
    strip.rgba.assign ((size_t) side * (size_t) strip.height * 4, 0);

    std::vector<std::unique_ptr<SpriteShader>> shaders;
    // Shaders are created here on the calling thread; the workers then share them through const
    // calls, so surface and shadow must not alter state.
    for (int f = 0; f < frames; ++f)
        shaders.push_back (factory (f));

    auto pixel = 2.0f / (float) side;
    parallelFor (frames * side, [&] (int job)
    {
        // One job is one pixel row: with side 100, job 250 is row 50 of frame 2.
        auto frame = job / side, y = job % side;
        const auto& shader = *shaders[(size_t) frame];
        // The extra pixel keeps those whose centre lies just outside the shape but whose samples
        // still touch it.
        auto reach = shader.extent() + pixel;
        auto v = ((float) y + 0.5f) * pixel - 1.0f;
        for (int x = 0; x < side; ++x)
        {
            auto u = ((float) x + 0.5f) * pixel - 1.0f;
            Rgba body;
            if (u * u + v * v < reach * reach)
            {
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx)
                    {
                        // The samples sit at ±0.125 and ±0.375 of a pixel around its centre.
                        auto su = u + (((float) sx + 0.5f) / kSub - 0.5f) * pixel;
                        auto sv = v + (((float) sy + 0.5f) / kSub - 0.5f) * pixel;
                        auto s = shader.surface (su, sv);
                        body.r += s.r;
                        body.g += s.g;
                        body.b += s.b;
                        body.a += s.a;
                    }
                constexpr float w = 1.0f / (kSub * kSub);
                body = { body.r * w, body.g * w, body.b * w, body.a * w };
            }
            // The shadow is evaluated once, at the pixel's centre, and also beyond extent. It lies
            // beneath the surface, so it shows where coverage is partial or absent.
            auto shade = std::clamp (shader.shadow (u, v), 0.0f, 1.0f);
            storePixel (over (body, { 0, 0, 0, shade }), strip.at (x, frame * side + y));
        }
    });
    return strip;
}
} // namespace artwork
