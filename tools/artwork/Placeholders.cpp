// Plain discs standing in for the controls not rendered yet.

#include "Controls.h"
#include "Shading.h"

namespace artwork
{
namespace
{
    // A domed disc that fills the frame out to radius. It keeps the base class's shadow of 0, so
    // it leaves none on the panel.
    struct Disc final : SpriteShader
    {
        float radius = 0.5f;
        Vec3 colour { 0.05f, 0.05f, 0.05f };
        float extent() const override { return radius; }
        Rgba surface (float u, float v) const override
        {
            auto r = std::sqrt (u * u + v * v);
            if (r > radius)
                return {};
            // The slope grows from 0 at the centre to 1 at the rim, which shades the flat disc as
            // a dome. The small term added to r below prevents 0 / 0 at the exact centre.
            auto slope = r / radius;
            return opaque (shadeDielectric (tiltedNormal (u / (r + 1e-6f), v / (r + 1e-6f), slope), { colour, 0.8f, 1.0f }, 1.0f));
        }
    };

    // Frames take the colours in turn: with four colours, frame 6 gets index 6 % 4 = 2. The list
    // must not be empty, since its size is the divisor. Both arguments are captured by copy, so
    // the factory owns what it needs.
    FrameFactory disc (float radius, std::vector<Vec3> colours)
    {
        return [radius, colours] (int frame)
        {
            auto d = std::make_unique<Disc>();
            d->radius = radius;
            d->colour = colours[(size_t) frame % colours.size()];
            return std::unique_ptr<SpriteShader> (std::move (d));
        };
    }
} // namespace

FrameFactory chickenHeadKnob (float radius) { return disc (radius, { { 0.02f, 0.02f, 0.02f } }); }
FrameFactory trimmer (float radius) { return disc (radius, { { 0.4f, 0.4f, 0.4f } }); }
// The list order is the frame order: dark first, then green, orange and red.
FrameFactory pilotLamp() { return disc (0.5f, { { 0.1f, 0.1f, 0.1f }, { 0.1f, 0.8f, 0.2f }, { 0.9f, 0.5f, 0.1f }, { 0.9f, 0.1f, 0.1f } }); }
FrameFactory smallLamp() { return disc (0.6f, { { 0.1f, 0.1f, 0.1f }, { 0.1f, 0.8f, 0.2f } }); }
FrameFactory toggleLever (bool) { return disc (0.4f, { { 0.5f, 0.5f, 0.5f }, { 0.6f, 0.6f, 0.6f } }); }
FrameFactory transistor (const juce::Typeface&) { return disc (0.4f, { { 0.03f, 0.03f, 0.03f }, { 0.1f, 0.6f, 0.2f } }); }
} // namespace artwork
