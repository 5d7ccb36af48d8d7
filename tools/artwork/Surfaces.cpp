// The opaque panel surfaces of both faces.

#include "Artwork.h"
#include "Noise.h"
#include "Shading.h"

namespace artwork
{
Image8 renderSurface (const LayoutFile& layout, bool calibration)
{
    Image8 image;
    image.width = kFaceWidth * kScale;
    image.height = kFaceHeight * kScale;
    image.rgba.assign ((size_t) image.width * (size_t) image.height * 4, 0);
    parallelFor (image.height, [&] (int y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            auto n = fbm ((float) x * 0.02f, (float) y * 0.02f, 3, calibration ? 11u : 5u);
            auto c = 0.018f + 0.006f * n;
            storePixel ({ c, c, c * 1.05f, 1.0f }, image.at (x, y));
        }
    });
    (void) layout;
    return image;
}
} // namespace artwork
