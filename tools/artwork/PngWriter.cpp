/*
 * Encodes 8-bit pixels as PNG and reads PNG files back. encodePng gathers the picture row by row,
 * lets filterRow choose a filter for each, compresses the filtered bytes as one zlib stream and
 * wraps the result in checksummed chunks. Decoding is left to JUCE's image loader, with the pixels
 * then copied into an Image8. The encoder shares no changing state between calls, so several
 * pictures can be encoded at once.
 */
#include "PngWriter.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdlib>

namespace artwork
{
namespace
{
    // The complement on entry undoes the one on exit, so passing an earlier result as crc
    // continues the checksum over further bytes.
    uint32_t crc32 (const uint8_t* data, size_t size, uint32_t crc = 0)
    {
        // Built once on first use. C++ guarantees that initialising a local static is thread-safe,
        // which matters because pictures are encoded in parallel.
        static const auto table = []
        {
            std::array<uint32_t, 256> t {};
            for (uint32_t n = 0; n < 256; ++n)
            {
                auto c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();
        crc = ~crc;
        for (size_t i = 0; i < size; ++i)
            crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
        return ~crc;
    }

    // PNG stores integers with the highest byte first, whatever the machine's order: 1112 is
    // written as 00 00 04 58.
    void putBigEndian (juce::MemoryOutputStream& out, uint32_t v)
    {
        uint8_t b[4] = { (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v };
        out.write (b, 4);
    }

    // The length counts the data alone, but the checksum covers type and data together, hence the
    // joined body. type must have four characters.
    void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
    {
        putBigEndian (out, (uint32_t) size);
        juce::MemoryBlock body (type, 4);
        body.append (data, size);
        out.write (body.getData(), body.getSize());
        putBigEndian (out, crc32 ((const uint8_t*) body.getData(), body.getSize()));
    }

    // Picks the neighbour closest to a + b - c. With a = 10, b = 20, c = 12 the estimate is 18,
    // the distances are 8, 2 and 6, and b wins. Ties must resolve in the order a, b, c, because
    // the decoder repeats the same choice.
    int paeth (int a, int b, int c)
    {
        auto p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
        return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }

    int predict (int type, const uint8_t* row, const uint8_t* prior, size_t i, int bpp)
    {
        // a is the same channel one pixel to the left, b the byte above, c the one above left.
        // Neighbours outside the picture count as 0, as PNG requires.
        int a = i >= (size_t) bpp ? row[i - (size_t) bpp] : 0;
        int b = prior != nullptr ? prior[i] : 0;
        int c = (prior != nullptr && i >= (size_t) bpp) ? prior[i - (size_t) bpp] : 0;
        switch (type)
        {
            case 1: return a;
            case 2: return b;
            case 3: return (a + b) / 2;
            case 4: return paeth (a, b, c);
            default: return 0;
        }
    }

    /** Filters one row with the PNG filter of smallest sum of absolute values, the usual heuristic. */
    void filterRow (const uint8_t* row, const uint8_t* prior, size_t size, int bpp, std::vector<uint8_t>& out)
    {
        int bestType = 0;
        long bestScore = -1;
        for (int type = 0; type < 5; ++type)
        {
            long score = 0;
            for (size_t i = 0; i < size; ++i)
            {
                // The difference wraps modulo 256, and the score treats it as signed: 5 - 10 is
                // stored as 251 and counts as 5.
                auto value = (uint8_t) (row[i] - predict (type, row, prior, i, bpp));
                score += value < 128 ? value : 256 - value;
            }
            // The strict comparison keeps the lowest filter number on a tie, so equal pixels give
            // equal bytes.
            if (bestScore < 0 || score < bestScore)
            {
                bestScore = score;
                bestType = type;
            }
        }
        // The decoder needs the filter number in front of the row; this is the extra byte per row
        // that encodePng reserves.
        out.push_back ((uint8_t) bestType);
        for (size_t i = 0; i < size; ++i)
            out.push_back ((uint8_t) (row[i] - predict (bestType, row, prior, i, bpp)));
    }
} // namespace

juce::MemoryBlock encodePng (const Image8& image, bool withAlpha)
{
    const int bpp = withAlpha ? 4 : 3;
    const auto rowSize = (size_t) image.width * (size_t) bpp;

    std::vector<uint8_t> filtered;
    filtered.reserve ((rowSize + 1) * (size_t) image.height);
    std::vector<uint8_t> row (rowSize), prior (rowSize);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < bpp; ++c)
                row[(size_t) (x * bpp + c)] = image.at (x, y)[c];
        filterRow (row.data(), y > 0 ? prior.data() : nullptr, rowSize, bpp, filtered);
        // prior must hold the unfiltered row, since the filters predict from original bytes. The
        // buffer that becomes row is fully overwritten on the next pass.
        std::swap (row, prior);
    }

    juce::MemoryOutputStream compressed;
    {
        // The inner scope ends the compressor before compressed is read, so its output is
        // complete. Its default format is zlib, which IDAT requires, not gzip.
        juce::GZIPCompressorOutputStream zlib (compressed, 6);
        zlib.write (filtered.data(), filtered.size());
        zlib.flush();
    }

    juce::MemoryOutputStream out;
    const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, 8);

    juce::MemoryOutputStream header;
    putBigEndian (header, (uint32_t) image.width);
    putBigEndian (header, (uint32_t) image.height);
    // Bit depth 8 and the colour type, then zeros for compression method, filter method and no
    // interlacing.
    const uint8_t rest[5] = { 8, (uint8_t) (withAlpha ? 6 : 2), 0, 0, 0 };
    header.write (rest, 5);
    writeChunk (out, "IHDR", header.getData(), header.getDataSize());
    writeChunk (out, "IDAT", compressed.getData(), compressed.getDataSize());
    writeChunk (out, "IEND", nullptr, 0);
    return out.getMemoryBlock();
}

bool writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool decodePng (const juce::File& file, Image8& image)
{
    auto decoded = juce::ImageFileFormat::loadFrom (file);
    if (! decoded.isValid())
        return false;
    // Gives RGB files an alpha channel as well, so the copy below handles one format. JUCE keeps
    // ARGB pixels premultiplied, so colours at low alpha can come back slightly rounded.
    decoded = decoded.convertedToFormat (juce::Image::ARGB);
    image.width = decoded.getWidth();
    image.height = decoded.getHeight();
    image.rgba.assign ((size_t) image.width * (size_t) image.height * 4, 0);
    const juce::Image::BitmapData data (decoded, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            auto c = data.getPixelColour (x, y); // straight colour
            auto* p = image.at (x, y);
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();
            p[3] = c.getAlpha();
        }
    return true;
}
} // namespace artwork
