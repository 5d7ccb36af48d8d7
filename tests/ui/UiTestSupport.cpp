/*
 * Builds the inputs that the interface tests feed to image and layout code: hand-assembled PNG
 * files, numbered strip images and temporary folders, plus a stopwatch. PNG bytes are put together
 * chunk by chunk, so a test can pick header values or raw rows that an ordinary encoder would not
 * write.
 */
#include "ui/UiTestSupport.h"

#include <InterfaceData.h>

#include <array>

namespace tarveltest
{
namespace
{

// Bitwise, without a table. The inversions at both ends cancel between calls, so passing an
// earlier result as crc continues it over more data.
juce::uint32 crc32 (const juce::uint8* data, size_t size, juce::uint32 crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, which
        // applies the polynomial without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 value)
{
    out.writeIntBigEndian (static_cast<int> (value));
}

// The checksum covers type and payload but not the length, hence the joined block. An empty IEND
// has length 0 and checksum 0xae426082.
void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& payload)
{
    juce::MemoryBlock typed (type, 4);
    typed.append (payload.getData(), payload.getSize());
    writeBigEndian (out, static_cast<juce::uint32> (payload.getSize()));
    out.write (typed.getData(), typed.getSize());
    writeBigEndian (out, crc32 (static_cast<const juce::uint8*> (typed.getData()), typed.getSize()));
}

} // namespace

juce::String embeddedLayoutText()
{
    int size = 0;
    const auto* data = InterfaceData::getNamedResource ("dispositionprofigee_json", size);
    return juce::String::fromUTF8 (data, size);
}

namespace
{

// Always 13 bytes: two 4-byte sizes, then depth, colour type and three zeros for compression,
// filter and no interlacing.
juce::MemoryBlock ihdr (juce::uint32 width, juce::uint32 height, int bitDepth, int colourType)
{
    juce::MemoryOutputStream header;
    header.writeIntBigEndian (static_cast<int> (width));
    header.writeIntBigEndian (static_cast<int> (height));
    for (int byte : { bitDepth, colourType, 0, 0, 0 })
        header.writeByte (static_cast<char> (byte));
    return header.getMemoryBlock();
}

constexpr std::array<juce::uint8, 8> kSignature{ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

} // namespace

juce::MemoryBlock pngFromRows (juce::uint32 width, juce::uint32 height, int colourType,
                               const juce::MemoryBlock& rows)
{
    juce::MemoryOutputStream compressed;
    {
        // The inner block must close before compressed is read: the compressor's destructor writes
        // the end of the stream.
        juce::GZIPCompressorOutputStream zlib (compressed); // zlib format, as PNG wants
        zlib.write (rows.getData(), rows.getSize());
    }
    juce::MemoryOutputStream out;
    out.write (kSignature.data(), kSignature.size());
    writeChunk (out, "IHDR", ihdr (width, height, 8, colourType));
    writeChunk (out, "IDAT", compressed.getMemoryBlock());
    writeChunk (out, "IEND", {});
    return out.getMemoryBlock();
}

juce::MemoryBlock pngHeaderOnly (juce::uint32 width, juce::uint32 height, int bitDepth, int colourType)
{
    juce::MemoryOutputStream out;
    out.write (kSignature.data(), kSignature.size());
    writeChunk (out, "IHDR", ihdr (width, height, bitDepth, colourType));
    writeChunk (out, "IEND", {});
    return out.getMemoryBlock();
}

juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Red equals the frame number, so frames 0 to 255 all differ; blue wraps, as frame 37 gives 259 -
// 256 = 3.
juce::Colour stripColour (int frame)
{
    return juce::Colour (static_cast<juce::uint8> (frame), static_cast<juce::uint8> (255 - frame),
                         static_cast<juce::uint8> (frame * 7), static_cast<juce::uint8> (255));
}

juce::Image stripImage (int px, int frames)
{
    juce::Image image (juce::Image::ARGB, px, px * frames, true);
    for (int k = 0; k < frames; ++k)
        image.clear ({ 0, k * px, px, px }, stripColour (k));
    return image;
}

double Stopwatch::wallMs() const
{
    return juce::Time::getMillisecondCounterHiRes() - wallStart;
}

double Stopwatch::cpuMs() const
{
    return 1000.0 * static_cast<double> (std::clock() - cpuStart) / CLOCKS_PER_SEC;
}

juce::String Stopwatch::describe() const
{
    return juce::String (wallMs(), 1) + " ms (CPU " + juce::String (cpuMs(), 1) + " ms)";
}

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::createTempFile ("tarvel-ui"))
{
    // createTempFile only picks an unused name; the folder exists from here on.
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

void TemporaryFolder::write (const char* name, const juce::MemoryBlock& bytes) const
{
    folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

} // namespace tarveltest
