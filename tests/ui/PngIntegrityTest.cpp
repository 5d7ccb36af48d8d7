/*
 * Checks that isDecodablePng() accepts complete PNG data and refuses data with structural faults,
 * and that ImageBank::decode() survives any truncation or single flipped bit tried here. The files
 * are made in memory, either by encoding an image or by assembling a header and raw rows, which
 * allows faults no encoder would write. The last test replaces the bytes held by the bank before
 * each decode.
 */
#include "ui/artwork/PngIntegrity.h"
#include "ui/UiTestSupport.h"
#include "ui/artwork/ImageBank.h"

#include <gtest/gtest.h>

using tarvelui::isDecodablePng;

namespace
{

bool decodable (const juce::MemoryBlock& bytes)
{
    return isDecodablePng (bytes.getData(), bytes.getSize());
}

/** Rows of a w × h RGB image, each led by the given filter byte. */
juce::MemoryBlock rgbRows (int w, int h, juce::uint8 filter = 0)
{
    juce::MemoryBlock rows;
    for (int y = 0; y < h; ++y)
    {
        rows.append (&filter, 1);
        for (int x = 0; x < 3 * w; ++x)
        {
            // The cast wraps the value at 256. With filter 0 the bytes are the samples themselves;
            // other filter types would make them differences from neighbouring bytes.
            const auto value = static_cast<juce::uint8> (17 * x + 40 * y);
            rows.append (&value, 1);
        }
    }
    return rows;
}

} // namespace

TEST (PngIntegrity, SoundFilesPass)
{
    EXPECT_TRUE (decodable (tarveltest::pngOf (tarveltest::stripImage (6, 3))));
    EXPECT_TRUE (decodable (tarveltest::pngOf (juce::Image (juce::Image::RGB, 5, 4, true))));

    auto withTail = tarveltest::pngOf (tarveltest::stripImage (6, 3));
    withTail.append ("tail", 4); // the decoder stops at IEND
    EXPECT_TRUE (decodable (withTail));

    // Colour type 2 is RGB with three bytes per pixel, which is what rgbRows() produces.
    const auto rgb = tarveltest::pngFromRows (4, 3, 2, rgbRows (4, 3));
    ASSERT_TRUE (decodable (rgb));
    const auto image = juce::ImageFileFormat::loadFrom (rgb.getData(), rgb.getSize());
    ASSERT_TRUE (image.isValid());
    // Green of pixel (2, 1) is byte 3 × 2 + 1 = 7 of row 1, so 17 × 7 + 40 = 159.
    EXPECT_EQ (image.getPixelAt (2, 1).getGreen(), static_cast<juce::uint8> (17 * 7 + 40));
}

TEST (PngIntegrity, FaultsTheDecoderWouldTripOverAreRefused)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // Three rows of 1 + 12 bytes. Declared as four rows high the data is too short, declared as
    // two it is too long. Filter 5 is the first number past the PNG filter types 0 to 4, and
    // colour type 6 (RGBA) allows only 8 or 16 bits.
    const auto rows = rgbRows (4, 3);
    const std::vector<Case> cases{
        { "no image data", tarveltest::pngHeaderOnly (4, 3, 8, 6) },
        { "unknown filter", tarveltest::pngFromRows (4, 3, 2, rgbRows (4, 3, 5)) },
        { "a row missing", tarveltest::pngFromRows (4, 4, 2, rows) },
        { "a row too many", tarveltest::pngFromRows (4, 2, 2, rows) },
        { "bit depth the colour type does not allow", tarveltest::pngHeaderOnly (4, 3, 4, 6) },
        { "taller than the decoder accepts", tarveltest::pngHeaderOnly (4, 1000001, 8, 6) },
        { "empty", juce::MemoryBlock() },
        { "signature only", juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (decodable (c.bytes)) << c.what;
}

// Whatever is cut off or flipped, decoding gives a null image or a valid one and never reaches the
// framework's broken PNG error path (which would crash the test).
TEST (PngIntegrity, DamagedFilesNeverCrashTheDecoder)
{
    tarvelui::ImageBank bank (juce::File{});
    bank.overridden.add ("lampe.png"); // as if these bytes came from the override folder
    const auto sound = tarveltest::pngOf (tarveltest::stripImage (6, 2));
    const auto* original = static_cast<const juce::uint8*> (sound.getData());

    int refused = 0;
    // Runs from an empty block up to one byte short of the whole file, so the intact file is never
    // among the cuts.
    for (size_t cut = 0; cut < sound.getSize(); ++cut)
    {
        bank.files["lampe.png"] = juce::MemoryBlock (original, cut);
        refused += bank.decode ("lampe.png").isValid() ? 0 : 1;
    }
    EXPECT_EQ (refused, static_cast<int> (sound.getSize())) << "every truncation is refused";

    // Flips the lowest and then the highest bit of each byte, always starting from the intact
    // file, so that damage does not add up.
    for (size_t at = 0; at < sound.getSize(); ++at)
        for (juce::uint8 flip : { 0x01, 0x80 })
        {
            auto damaged = sound;
            static_cast<juce::uint8*> (damaged.getData())[at] ^= flip;
            bank.files["lampe.png"] = damaged;
            const auto image = bank.decode ("lampe.png");
            // Both outcomes are accepted. An image that does come back must at least have kept its
            // width.
            if (image.isValid())
            {
                EXPECT_EQ (image.getWidth(), 6) << "byte " << at;
            }
        }
}
