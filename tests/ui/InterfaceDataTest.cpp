/*
 * Pins down the embedded resource table that the interface images, fonts and layout come from: its
 * names, their order, and how the two lookups treat names. kExpected lists each resource name with
 * its file name, and the tests walk it against the generated arrays and functions.
 * getNamedResource finds data by a hash of the name, whereas getNamedResourceOriginalFilename
 * compares the name itself.
 */
#include <InterfaceData.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// Sorted by the bytes of the file name: capitals come first, and "lampe-petite.png" precedes
// "lampe.png" because '-' sorts before '.'. The resource name drops hyphens and turns the dot into
// an underscore. The order matters, as entries are compared by index.
const std::array<std::pair<const char*, const char*>, 17> kExpected{ {
    { "IBMPlexMonoRegular_ttf", "IBMPlexMono-Regular.ttf" },
    { "JostRegular_ttf", "Jost-Regular.ttf" },
    { "ajustable_png", "ajustable.png" },
    { "boutonfrequence_png", "bouton-frequence.png" },
    { "boutongain_png", "bouton-gain.png" },
    { "boutonlargeur_png", "bouton-largeur.png" },
    { "boutonniveau_png", "bouton-niveau.png" },
    { "dispositionprofigee_json", "disposition-pro-figee.json" },
    { "gravurescalibration_png", "gravures-calibration.png" },
    { "gravuresfacade_png", "gravures-facade.png" },
    { "j113_png", "j113.png" },
    { "lampepetite_png", "lampe-petite.png" },
    { "lampe_png", "lampe.png" },
    { "leviereq_png", "levier-eq.png" },
    { "levierpetit_png", "levier-petit.png" },
    { "matierecalibration_png", "matiere-calibration.png" },
    { "matierefacade_png", "matiere-facade.png" },
} };

// Has to match the lookup's own hash. The unsigned type makes overflow wrap, and the cast keeps
// bytes above 127 from counting as negative.
std::uint32_t nameHash (const char* name)
{
    std::uint32_t hash = 0;
    for (; *name != 0; ++name)
        hash = 31 * hash + static_cast<unsigned char> (*name);
    return hash;
}

} // namespace

TEST (InterfaceData, SeventeenResourcesInFileNameOrder)
{
    // Must stop here on a mismatch, since the loop indexes the generated lists up to kExpected's
    // size.
    ASSERT_EQ (InterfaceData::namedResourceListSize, 17);
    for (size_t i = 0; i < kExpected.size(); ++i)
    {
        const auto [resource, file] = kExpected[i];
        SCOPED_TRACE (resource);
        EXPECT_STREQ (InterfaceData::namedResourceList[i], resource);
        EXPECT_STREQ (InterfaceData::originalFilenames[i], file);
        EXPECT_STREQ (InterfaceData::getNamedResourceOriginalFilename (resource), file);

        // Starts at -1, so a positive size shows that the lookup wrote it.
        int size = -1;
        EXPECT_NE (InterfaceData::getNamedResource (resource, size), nullptr);
        EXPECT_GT (size, 0);
    }
}

TEST (InterfaceData, WidthKnobIsTheGainKnobByteForByte)
{
    int gainSize = 0;
    int widthSize = 0;
    const auto* gain = InterfaceData::getNamedResource ("boutongain_png", gainSize);
    const auto* width = InterfaceData::getNamedResource ("boutonlargeur_png", widthSize);
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (width, nullptr);
    // Checked before memcmp, which reads gainSize bytes from both blocks.
    ASSERT_EQ (gainSize, widthSize);
    EXPECT_EQ (std::memcmp (gain, width, static_cast<size_t> (gainSize)), 0);
}

// The lookup selects by the hash alone (hash = 31 × hash + byte, unsigned 32-bit): a different name with the
// same hash finds the same resource, while the file-name lookup compares exactly.
TEST (InterfaceData, LookupByThirtyOneHash)
{
    // Raising one byte by 1 and lowering the next by 31 keeps the hash.
    for (const auto& entry : kExpected)
    {
        const auto* resource = entry.first;
        std::string twin (resource);
        // For "aj", 31 x 97 + 106 = 3113; the twin "bK" gives 31 x 98 + 75 = 3113, and the rest of
        // the name is unchanged.
        twin[0] = static_cast<char> (twin[0] + 1);
        twin[1] = static_cast<char> (twin[1] - 31);
        ASSERT_EQ (nameHash (twin.c_str()), nameHash (resource));

        int size = 0;
        int twinSize = 0;
        const auto* data = InterfaceData::getNamedResource (resource, size);
        EXPECT_EQ (InterfaceData::getNamedResource (twin.c_str(), twinSize), data) << twin;
        EXPECT_EQ (twinSize, size);
        EXPECT_EQ (InterfaceData::getNamedResourceOriginalFilename (twin.c_str()), nullptr) << twin;
    }

    // A non-zero start shows that a failed lookup resets the size to 0. The name given is a file
    // name, not a resource name.
    int size = 123;
    EXPECT_EQ (InterfaceData::getNamedResource ("bouton-gain.png", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (InterfaceData::getNamedResourceOriginalFilename ("boutongain_PNG"), nullptr);
}
