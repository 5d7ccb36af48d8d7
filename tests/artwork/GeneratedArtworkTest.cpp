// Checks the pictures the build generates for the panel: what the image bank expects of each file,
// and that the generator gives the same bytes on every run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A file that is missing or can't be opened gives an empty vector rather than an error, so each
// caller has to check the size or emptiness itself.
std::vector<uint8_t> readBytes (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// The caller must ensure that at + 3 lies inside the vector, as nothing is checked here. Each byte
// is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24 would not
// fit a signed int. The bytes 00 00 01 2C give 300.
uint32_t bigEndian (const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t) b[at] << 24 | (uint32_t) b[at + 1] << 16 | (uint32_t) b[at + 2] << 8 | b[at + 3];
}

struct Expected
{
    const char* file;
    uint32_t width;
    uint32_t frames; // 0 for a face
};

// Strips: side = 3 × cell, frames stacked vertically. Faces: 3576 × 882.
const Expected kExpected[] = {
    { "bouton-niveau.png", 300, 128 },  { "bouton-gain.png", 180, 128 },   { "bouton-largeur.png", 180, 128 },
    { "bouton-frequence.png", 240, 6 }, { "ajustable.png", 120, 128 },     { "lampe.png", 120, 4 },
    { "lampe-petite.png", 60, 2 },      { "levier-eq.png", 210, 2 },       { "levier-petit.png", 90, 2 },
    { "j113.png", 120, 6 },             { "matiere-facade.png", 3576, 0 }, { "gravures-facade.png", 3576, 0 },
    { "matiere-calibration.png", 3576, 0 }, { "gravures-calibration.png", 3576, 0 },
};

TEST (GeneratedArtwork, EveryFileHasTheSizeFramesAndFormatTheBankExpects)
{
    for (auto& e : kExpected)
    {
        SCOPED_TRACE (e.file);
        auto bytes = readBytes (fs::path (TARVEL_ARTWORK_DIR) / e.file);
        // 33 bytes hold the 8-byte signature and the whole IHDR chunk (4 length, 4 type, 13 data,
        // 4 checksum), so the fixed offsets read below, up to 25, stay in range.
        ASSERT_GE (bytes.size(), 33u);
        const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        ASSERT_TRUE (std::equal (signature, signature + 8, bytes.begin())) << "not a PNG";
        // The IHDR data starts at 16, after the signature, chunk length and chunk type: width,
        // height, bit depth, then colour type.
        auto width = bigEndian (bytes, 16), height = bigEndian (bytes, 20);
        auto depth = bytes[24], colourType = bytes[25];
        EXPECT_EQ (width, e.width);
        EXPECT_EQ (depth, 8);
        if (e.frames > 0)
        {
            // Frames are square, so the strip's width is also the height of one frame: 300 px wide
            // with 128 frames makes 38400 px high.
            EXPECT_EQ (height, e.frames * width) << "frames of " << width << " px stacked";
            EXPECT_EQ (colourType, 6) << "strips are RGBA";
        }
        else
        {
            EXPECT_EQ (height, 882u);
            EXPECT_TRUE (colourType == 2 || colourType == 6) << "colour type " << (int) colourType;
        }
    }
}

TEST (GeneratedArtwork, TheWidthKnobIsTheGainKnobByteForByte)
{
    auto gain = readBytes (fs::path (TARVEL_ARTWORK_DIR) / "bouton-gain.png");
    auto width = readBytes (fs::path (TARVEL_ARTWORK_DIR) / "bouton-largeur.png");
    // Without this, two missing files would both read as empty and compare equal.
    ASSERT_FALSE (gain.empty());
    EXPECT_TRUE (gain == width);
}

TEST (GeneratedArtwork, GeneratingAgainWithAnotherThreadCountGivesIdenticalBytes)
{
    // a folder of this run's own: builds in other folders may run the same test at once
    auto again = fs::temp_directory_path() / ("tarvel-artwork-again-" + std::to_string (::getpid()));
    // A process id can be reused, so a folder left under the same name is cleared first; otherwise
    // old files could stand in for ones the generator failed to write.
    fs::remove_all (again);
    auto command = std::string ("\"") + TARVEL_ARTWORK_GENERATOR + "\" --layout \"" + TARVEL_LAYOUT_FILE + "\" --fonts \""
                   + TARVEL_FONTS_DIR + "\" --out \"" + again.string() + "\" --threads 3 > /dev/null";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
    for (auto& e : kExpected)
    {
        auto first = readBytes (fs::path (TARVEL_ARTWORK_DIR) / e.file), second = readBytes (again / e.file);
        // An empty result on both sides would pass the comparison below.
        EXPECT_FALSE (first.empty()) << e.file;
        EXPECT_TRUE (first == second) << e.file << " differs between two runs";
    }
    fs::remove_all (again);
}
} // namespace
