// The transparent ink layers of both faces, placed from the layout file.

#include "Artwork.h"

namespace artwork
{
Image8 renderEngravings (const LayoutFile& layout, const Fonts& fonts, bool calibration)
{
    juce::Image canvas (juce::Image::ARGB, kFaceWidth * kScale, kFaceHeight * kScale, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale ((float) kScale));
        g.setColour (layout.typo.ink);
        for (auto& e : calibration ? layout.calib : layout.front)
            if (e.type == "text" || e.type == "frame")
            {
                g.setFont (juce::Font (fonts.jost).withHeight (e.fs > 0 ? e.fs : layout.typo.title));
                g.drawText (e.text, juce::Rectangle<float> (e.x + kEar - 100, e.y - 10, 200, 20), juce::Justification::centred);
            }
    }
    Image8 image;
    image.width = canvas.getWidth();
    image.height = canvas.getHeight();
    image.rgba.assign ((size_t) image.width * (size_t) image.height * 4, 0);
    const juce::Image::BitmapData data (canvas, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            auto c = data.getPixelColour (x, y);
            auto* p = image.at (x, y);
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();
            p[3] = c.getAlpha();
        }
    return image;
}
} // namespace artwork
