/*
 * Walks the chunks of a PNG from the signature to IEND and accepts it only when the structure
 * holds and the pixels inflate to the expected length. isDecodablePng() verifies each chunk's
 * length and CRC before using its payload and gathers the IDAT payloads into one block. At IEND
 * that block goes with the header to imageDataIsSound(), which compares it with the row sizes from
 * passesOf(). The inflated bytes pass through a fixed buffer and are not kept.
 */
#include "ui/artwork/PngIntegrity.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <vector>

namespace tarvelui
{
namespace
{

using Byte = juce::uint8;

juce::uint32 bigEndian (const Byte* p)
{
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more cannot run
    // into the sign bit of an int.
    return (juce::uint32 (p[0]) << 24) | (juce::uint32 (p[1]) << 16) | (juce::uint32 (p[2]) << 8) |
           juce::uint32 (p[3]);
}

juce::uint32 crc32 (const Byte* data, size_t size)
{
    // Built once, on the first call. The polynomial is in reflected form, which is why the bits
    // shift right.
    static const auto table = []
    {
        std::array<juce::uint32, 256> t{};
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();

    juce::uint32 c = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

struct Header
{
    // The compression and filter methods are checked while the header is read and are not kept.
    juce::uint32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
};

int channelsOf (int colourType)
{
    switch (colourType)
    {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            // Zero marks an invalid colour type. depthAllowed() has refused such a header before
            // passesOf() uses this count.
            return 0;
    }
}

bool depthAllowed (int colourType, int depth)
{
    switch (colourType)
    {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

/** Rows and bytes per row (without the filter byte) of each non-empty pass. */
std::vector<std::pair<juce::uint64, juce::uint64>> passesOf (const Header& h)
{
    struct Pass
    {
        juce::uint32 x0, y0, dx, dy;
    };
    static constexpr Pass adam7[]{ { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                   { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    static constexpr Pass whole[]{ { 0, 0, 1, 1 } };

    std::vector<std::pair<juce::uint64, juce::uint64>> passes;
    const auto bitsPerPixel = juce::uint64 (channelsOf (h.colourType)) * juce::uint64 (h.bitDepth);
    auto add = [&] (const Pass& p)
    {
        // Counts the pixels at x0, x0 + dx and so on, rounding up. With x0 = 4 and dx = 8, a width
        // of 5 gives (1 + 7) / 8 = 1. A width of 4 gives 0 through the comparison, which also
        // keeps the unsigned subtraction from wrapping.
        const juce::uint64 w = h.width > p.x0 ? (h.width - p.x0 + p.dx - 1) / p.dx : 0;
        const juce::uint64 rows = h.height > p.y0 ? (h.height - p.y0 + p.dy - 1) / p.dy : 0;
        // A pass without pixels has no rows in the stream, not even filter bytes, so it must be
        // left out. Row bits round up to whole bytes: 9 pixels of 1 bit take 2 bytes.
        if (w > 0 && rows > 0)
            passes.emplace_back (rows, (w * bitsPerPixel + 7) / 8);
    };
    if (h.interlace == 1)
        for (const auto& p : adam7)
            add (p);
    else
        for (const auto& p : whole)
            add (p);
    return passes;
}

/** Inflates the image data in pieces, checking every row's filter byte and the exact total length. */
bool imageDataIsSound (const juce::MemoryBlock& compressed, const Header& h)
{
    // The memory stream refers to compressed without copying it, and the inflater owns and deletes
    // that stream.
    juce::GZIPDecompressorInputStream inflater (new juce::MemoryInputStream (compressed, false), true,
                                                juce::GZIPDecompressorInputStream::zlibFormat);
    std::vector<char> buffer (1 << 16);
    size_t available = 0, position = 0;
    // Consumes count inflated bytes, refilling the buffer whenever it is used up, so a row may
    // span several reads. With filterFirst set, the first byte must be one of the filter types 0
    // to 4. False means a bad filter byte or data that ended early.
    auto next = [&] (juce::uint64 count, bool filterFirst) -> bool
    {
        while (count > 0)
        {
            if (position == available)
            {
                const int got = inflater.read (buffer.data(), static_cast<int> (buffer.size()));
                if (got <= 0)
                    return false;
                available = static_cast<size_t> (got);
                position = 0;
            }
            if (filterFirst)
            {
                if (static_cast<Byte> (buffer[position]) > 4)
                    return false;
                filterFirst = false;
                ++position;
                --count;
                continue;
            }
            const auto take = std::min<juce::uint64> (count, available - position);
            position += static_cast<size_t> (take);
            count -= take;
        }
        return true;
    };

    // The extra 1 is the filter byte: a row of 10 RGBA pixels at 8 bits takes 41 bytes.
    for (const auto& [rows, rowBytes] : passesOf (h))
        for (juce::uint64 r = 0; r < rows; ++r)
            if (!next (1 + rowBytes, true))
                return false;

    char extra = 0;
    // Surplus data can sit in the buffer or still be in the inflater, so both must be empty.
    return position == available && inflater.read (&extra, 1) <= 0;
}

} // namespace

bool isDecodablePng (const void* data, size_t size)
{
    static constexpr Byte signature[8]{ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const auto* bytes = static_cast<const Byte*> (data);
    if (bytes == nullptr || size < 8 || std::memcmp (bytes, signature, 8) != 0)
        return false;

    Header header;
    juce::MemoryBlock imageData;
    bool seenHeader = false, seenPalette = false, seenData = false, dataEnded = false;
    size_t at = 8;
    // Twelve bytes are the smallest chunk: length, type and CRC around an empty payload. Running
    // out of chunks before IEND ends in the final false.
    while (at + 12 <= size)
    {
        const auto length = bigEndian (bytes + at);
        // The loop condition keeps size - at - 12 from wrapping. With size 100 and at 40, the
        // payload may hold at most 48 bytes.
        if (length > 0x7fffffffu || length > size - at - 12)
            return false;
        const auto* type = bytes + at + 4;
        const auto* payload = bytes + at + 8;
        // The CRC covers the four type bytes and the payload but not the length field, and it is
        // stored right after the payload.
        if (crc32 (type, length + 4) != bigEndian (payload + length))
            return false;

        const juce::String name (reinterpret_cast<const char*> (type), 4);
        // From here at points to the next chunk, while type and payload still refer to this one.
        at += 12 + length;
        if (!seenHeader && name != "IHDR")
            return false;

        if (name == "IHDR")
        {
            if (seenHeader || length != 13)
                return false;
            header = { bigEndian (payload), bigEndian (payload + 4), payload[8], payload[9], payload[12] };
            if (header.width == 0 || header.height == 0 || header.width > 1000000 ||
                header.height > 1000000 || !depthAllowed (header.colourType, header.bitDepth) ||
                payload[10] != 0 || payload[11] != 0 || header.interlace > 1)
                return false;
            seenHeader = true;
        }
        else if (name == "PLTE")
        {
            // Entries take 3 bytes, and there may be no more than the bit depth can index: at
            // depth 4, 16 entries or 48 bytes. The cap of 8 limits 16-bit images to 256 entries.
            if (seenData || length == 0 || length % 3 != 0 ||
                length / 3 > (1u << std::min (header.bitDepth, 8)))
                return false;
            seenPalette = true;
        }
        else if (name == "IDAT")
        {
            // The IDAT chunks must follow each other without a gap, and a palette image needs its
            // PLTE before them.
            if (dataEnded || (header.colourType == 3 && !seenPalette))
                return false;
            seenData = true;
            imageData.append (payload, length);
        }
        else if (name == "IEND")
        {
            return seenData && imageDataIsSound (imageData, header); // the decoder ignores what follows
        }
        else if ((type[0] & 0x20) == 0)
        {
            return false; // a critical chunk the decoder does not know
        }

        // Any other chunk after the first IDAT closes the run, so a later IDAT is refused.
        if (seenData && name != "IDAT")
            dataEnded = true;
    }
    return false;
}

} // namespace tarvelui
