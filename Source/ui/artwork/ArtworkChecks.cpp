/*
 * Reads the size and pixel format from the start of a PNG and compares them with what the artwork
 * needs, without decoding the image. Both checks stop after one message if the header cannot be
 * read; otherwise their tests are independent, so one file can collect several messages. A file
 * that fits adds nothing to the list.
 */
#include "ui/artwork/ArtworkChecks.h"

#include <cstring>
#include <optional>

namespace tarvelui
{
namespace
{

// The sizes are 64-bit because a header can state any 32-bit number, and the strip check
// multiplies the width by the frame count.
struct PngHeader
{
    juce::int64 width = 0;
    juce::int64 height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

uint32_t readBigEndian (const uint8_t* p)
{
    // Each byte is widened before the shift, as a plain int could overflow at 24 bits. For
    // example, 00 00 0D F8 gives 3576.
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

/** The header fields of the IHDR chunk, or nothing when the bytes are too short or not a PNG. */
std::optional<PngHeader> readHeader (const juce::MemoryBlock& bytes)
{
    static constexpr uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. The size is tested first so that the comparison and the reads below stay inside
    // the block.
    if (bytes.getSize() < 33 || std::memcmp (bytes.getData(), signature, sizeof (signature)) != 0)
        return std::nullopt;

    const auto* p = static_cast<const uint8_t*> (bytes.getData());
    // The IHDR data starts at 16, after the signature, length and type.
    return PngHeader{ readBigEndian (p + 16), readBigEndian (p + 20), p[24], p[25] };
}

juce::String utf8 (const char* text)
{
    // For literals with accents: juce::String's plain char constructor expects ASCII.
    return juce::String (juce::CharPointer_UTF8 (text));
}

} // namespace

void checkStrip (const StripSpec& strip, const juce::MemoryBlock& bytes, juce::StringArray& errors)
{
    const juce::String file (strip.file);
    const auto header = readHeader (bytes);
    if (!header)
    {
        errors.add ("PNG illisible : " + file);
        return;
    }

    const auto w = header->width;
    const auto h = header->height;
    // Frames are square and stacked downwards: 64 frames at a width of 200 need a height of 12800.
    if (h != strip.frames * w)
        errors.add (file + " : " + juce::String (w) + " x " + juce::String (h) + ", attendu " +
                    juce::String (strip.frames) + utf8 (" images carrées, soit ") + juce::String (w) + " x " +
                    juce::String (strip.frames * w));
    if (w < 2 * strip.cell)
        errors.add (file + " : " + juce::String (w) + utf8 (" px de côté, trop peu : au moins ") +
                    juce::String (2 * strip.cell));
    // PNG colour type 6 is RGBA; a strip must have the alpha channel.
    if (header->bitDepth != 8 || header->colourType != 6)
        errors.add (file + " : attendu RVBA 8 bits");
}

void checkBackground (const char* file, const juce::MemoryBlock& bytes, juce::StringArray& errors)
{
    const juce::String name (file);
    const auto header = readHeader (bytes);
    if (!header)
    {
        errors.add ("PNG illisible : " + name);
        return;
    }

    if (header->width != 3576 || header->height != 882)
        errors.add (name + " : " + juce::String (header->width) + " x " + juce::String (header->height) +
                    ", attendu 3576 x 882");
    // Type 2 is RGB: unlike a strip, a face image may come without alpha.
    if (header->bitDepth != 8 || (header->colourType != 2 && header->colourType != 6))
        errors.add (name + " : attendu RVB ou RVBA 8 bits");
}

} // namespace tarvelui
