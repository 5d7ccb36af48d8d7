/*
 * Checks what ImageBank holds after loading: the embedded interface files, each replaced by a
 * non-empty file of the same name in the override folder. Loading happens in the constructor, so
 * every test fills its temporary folder before building the bank; load() repeats the work on an
 * existing one. The results are read from the bank's own fields: errors, overridden, signature,
 * aliases, files and generation. A faulty override is still used and only leaves messages in
 * errors.
 */
#include "ui/UiTestSupport.h"
#include "ui/artwork/ImageBank.h"
#include "ui/artwork/PngIntegrity.h"
#include "ui/artwork/StripTable.h"

#include <gtest/gtest.h>

using tarveltest::pngHeaderOnly;
using tarveltest::TemporaryFolder;
using tarveltest::utf8;
using tarvelui::ImageBank;

namespace
{

// Turns a list into one string, so a single comparison covers the texts, their number and their
// order, and a failure prints them all.
juce::String join (const juce::StringArray& lines)
{
    return lines.isEmpty() ? juce::String ("(none)") : lines.joinIntoString (" | ");
}

} // namespace

TEST (ImageBankLoad, EmbeddedSetLoadsWithoutMessage)
{
    // An empty folder keeps overrides in the default folder of the machine out of the test.
    const TemporaryFolder empty;
    const tarveltest::Stopwatch watch;
    ImageBank bank (empty.folder);
    const auto loadTime = watch.describe();

    EXPECT_TRUE (bank.errors.isEmpty()) << join (bank.errors);
    EXPECT_TRUE (bank.overridden.isEmpty());
    // The load done by the constructor counts as the first generation.
    EXPECT_EQ (bank.generation, 1);
    EXPECT_EQ (bank.layout.front.size(), 24u);
    EXPECT_EQ (bank.layout.calib.size(), 26u);
    EXPECT_EQ (bank.files.size(), ImageBank::allFiles.size());
    for (const auto* name : ImageBank::allFiles)
        EXPECT_GT (bank.files[name].getSize(), 0u) << name;

    // Identical strips share one cache entry; the width knob is the only one.
    ASSERT_EQ (bank.aliases.size(), 1u);
    // The key is the duplicate and the value is the strip whose name the frame cache uses.
    EXPECT_EQ (bank.aliases["bouton-largeur.png"], "bouton-gain.png");

    // Embedded files skip the check at run time: it must hold for every one of them.
    for (const auto* name : ImageBank::allFiles)
    {
        const auto& bytes = bank.files[name];
        if (juce::String (name).endsWith (".png"))
        {
            EXPECT_TRUE (tarvelui::isDecodablePng (bytes.getData(), bytes.getSize())) << name;
        }
    }
    // Strips are drawn at three times the table's cell with their frames stacked: a cell of 40
    // with 4 frames makes 120 x 480.
    for (const auto& strip : tarvelui::kStrips)
    {
        const auto image = bank.decode (strip.file);
        ASSERT_TRUE (image.isValid()) << strip.file;
        EXPECT_EQ (image.getWidth(), 3 * strip.cell) << strip.file;
        EXPECT_EQ (image.getHeight(), 3 * strip.cell * strip.frames) << strip.file;
    }
    for (const auto* face : tarvelui::kBackgrounds)
    {
        const auto image = bank.decode (face);
        ASSERT_TRUE (image.isValid()) << face;
        // Faces are three times 1192 x 294.
        EXPECT_EQ (image.getWidth(), 3576);
        EXPECT_EQ (image.getHeight(), 882);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    }

    std::cout << "[ figures  ] embedded set loaded in " << loadTime << "\n";
    ::testing::Test::RecordProperty ("load", loadTime.toStdString());
}

TEST (ImageBankLoad, SignatureOfTheOverrideFolder)
{
    const TemporaryFolder temp;
    // This child is never created: a folder that is absent and one that is merely empty have
    // different signatures.
    const auto missing = temp.folder.getChildFile ("absent");
    EXPECT_EQ (ImageBank (missing).signature, "");

    const ImageBank emptyFolderBank (temp.folder);
    EXPECT_EQ (emptyFolderBank.signature, "dev");
    EXPECT_TRUE (emptyFolderBank.overridden.isEmpty());

    // Only interface files count, in loading order; folders of the same name are not files.
    temp.write ("lampe.png", tarveltest::pngOf (tarveltest::stripImage (120, 4)));
    // Two bytes, hence the ":2:" expected below; the signature does not depend on whether the
    // layout is usable.
    temp.write ("disposition-pro-figee.json", juce::MemoryBlock ("{}", 2));
    temp.write ("notes.txt", juce::MemoryBlock ("x", 1));
    temp.folder.getChildFile ("j113.png").createDirectory();

    const auto json = temp.folder.getChildFile ("disposition-pro-figee.json");
    const auto lamp = temp.folder.getChildFile ("lampe.png");
    // "dev", then "|name:size:modification time in ms" for each override. The layout file comes
    // first although the lamp was written before it.
    const auto expected =
        "dev|disposition-pro-figee.json:2:" + juce::String (json.getLastModificationTime().toMilliseconds()) +
        "|lampe.png:" + juce::String (lamp.getSize()) + ":" +
        juce::String (lamp.getLastModificationTime().toMilliseconds());
    const ImageBank bank (temp.folder);
    // devSignature() looks at the folder now, while signature was stored by the load; they agree
    // as long as the files have not changed.
    EXPECT_EQ (bank.devSignature(), expected);
    EXPECT_EQ (bank.signature, expected);
    EXPECT_EQ (bank.overridden, juce::StringArray ("disposition-pro-figee.json", "lampe.png"));

    EXPECT_TRUE (ImageBank::defaultDevFolder().getFullPathName().endsWith ("Kelvane/TARVEL-interface"))
        << ImageBank::defaultDevFolder().getFullPathName();
}

// Override files are used whatever they hold; their headers only produce messages.
TEST (ImageBankLoad, MessagesForFaultyOverrides)
{
    struct Case
    {
        const char* what;
        const char* file;
        juce::MemoryBlock bytes;
        // The exact messages in order; an empty list means the file is accepted.
        std::vector<juce::String> messages;
    };

    // The numbers for pngHeaderOnly are width, height, bit depth and PNG colour type (0 grey, 2
    // RGB, 4 grey with alpha, 6 RGBA). A strip's height must be its width times its frames: 300 x
    // 128 is 38400, so 38000 is reported, while 150 x 19200 is consistent and only too narrow.
    // Faces may be RGB, strips may not. The truncated header has 32 bytes, one fewer than the PNG
    // signature and IHDR chunk take (8 + 25); the GIF text is long enough but has the wrong
    // signature.
    const std::vector<Case> cases{
        { "too few frames",
          "bouton-niveau.png",
          pngHeaderOnly (300, 38000, 8, 6),
          { utf8 ("bouton-niveau.png : 300 x 38000, attendu 128 images carrées, soit 300 x 38400") } },
        { "too narrow",
          "bouton-niveau.png",
          pngHeaderOnly (150, 19200, 8, 6),
          { utf8 ("bouton-niveau.png : 150 px de côté, trop peu : au moins 200") } },
        { "RGB strip", "lampe.png", pngHeaderOnly (120, 480, 8, 2), { "lampe.png : attendu RVBA 8 bits" } },
        { "16-bit strip", "j113.png", pngHeaderOnly (120, 720, 16, 6), { "j113.png : attendu RVBA 8 bits" } },
        { "every strip check at once",
          "ajustable.png",
          pngHeaderOnly (60, 100, 8, 4),
          { utf8 ("ajustable.png : 60 x 100, attendu 128 images carrées, soit 60 x 7680"),
            utf8 ("ajustable.png : 60 px de côté, trop peu : au moins 80"),
            "ajustable.png : attendu RVBA 8 bits" } },
        { "not a PNG",
          "levier-eq.png",
          juce::MemoryBlock ("GIF89a, not what we want at all......", 37),
          { "PNG illisible : levier-eq.png" } },
        { "truncated header",
          "levier-petit.png",
          juce::MemoryBlock (pngHeaderOnly (90, 180, 8, 6).getData(), 32),
          { "PNG illisible : levier-petit.png" } },
        { "RGB face", "matiere-facade.png", pngHeaderOnly (3576, 882, 8, 2), {} },
        { "face of the wrong size",
          "gravures-calibration.png",
          pngHeaderOnly (1192, 294, 8, 6),
          { "gravures-calibration.png : 1192 x 294, attendu 3576 x 882" } },
        { "grey face",
          "matiere-calibration.png",
          pngHeaderOnly (3576, 882, 8, 0),
          { "matiere-calibration.png : attendu RVB ou RVBA 8 bits" } },
        { "broken layout",
          "disposition-pro-figee.json",
          juce::MemoryBlock ("[]", 2),
          { "fichier de cotes illisible : " } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new folder and bank for each case, so messages and overrides of one cannot show up in
        // the next.
        const TemporaryFolder temp;
        temp.write (c.file, c.bytes);
        const ImageBank bank (temp.folder);
        EXPECT_EQ (join (bank.errors),
                   join (juce::StringArray (c.messages.data(), static_cast<int> (c.messages.size()))));
        EXPECT_EQ (bank.overridden, juce::StringArray (c.file));
        EXPECT_EQ (bank.files.at (c.file), c.bytes) << "the override is kept even when faulty";
    }
}

TEST (ImageBankLoad, EmptyOverrideFallsBackSilently)
{
    const TemporaryFolder temp;
    // A file without content counts as absent: the embedded copy is used, with neither a message
    // nor an entry in overridden.
    temp.write ("bouton-niveau.png", {});
    const ImageBank bank (temp.folder);
    EXPECT_TRUE (bank.errors.isEmpty()) << join (bank.errors);
    EXPECT_TRUE (bank.overridden.isEmpty());
    EXPECT_GT (bank.files.at ("bouton-niveau.png").getSize(), 0u);
}

TEST (ImageBankLoad, AliasesFollowTheBytes)
{
    const TemporaryFolder temp;
    const auto lampStrip = tarveltest::pngOf (tarveltest::stripImage (60, 2));
    temp.write ("lampe-petite.png", lampStrip);
    temp.write ("levier-petit.png", lampStrip); // a later strip with the same bytes as an earlier one
    // Different bytes from the gain knob, so the alias of the embedded set must disappear: aliases
    // come from comparing content, not from a fixed pair of names.
    temp.write ("bouton-largeur.png", tarveltest::pngOf (tarveltest::stripImage (180, 128)));

    const ImageBank bank (temp.folder);
    EXPECT_EQ (bank.aliases.count ("bouton-largeur.png"), 0u) << "a width knob of its own is no alias";
    ASSERT_EQ (bank.aliases.size(), 1u);
    EXPECT_EQ (bank.aliases.at ("levier-petit.png"), "lampe-petite.png");
}

TEST (ImageBankLoad, ReloadBumpsTheGenerationAndEmptiesTheCaches)
{
    const TemporaryFolder temp;
    ImageBank bank (temp.folder);
    // Both caches and the error list are filled first, so that finding them empty after load()
    // proves they were cleared.
    ASSERT_TRUE (bank.frame ("lampe.png", 1, 40).isValid());
    bank.faceCache["front@1.0000"] = juce::Image (juce::Image::ARGB, 4, 4, true);
    bank.errors.add ("stale");

    bank.load();
    EXPECT_EQ (bank.generation, 2);
    EXPECT_TRUE (bank.frameCache.empty());
    EXPECT_TRUE (bank.faceCache.empty());
    EXPECT_TRUE (bank.recentScales.isEmpty());
    // Without this reset, messages about files since corrected would stay and pile up with each
    // reload.
    EXPECT_TRUE (bank.errors.isEmpty()) << join (bank.errors);
}

TEST (ImageBankLoad, EditorsShareOneBank)
{
    // The first SharedResourcePointer creates the bank and the last one to go deletes it, so this
    // holds when two users overlap.
    const juce::SharedResourcePointer<ImageBank> first;
    const juce::SharedResourcePointer<ImageBank> second;
    EXPECT_EQ (&first.get(), &second.get());
    // Still 1: taking the second pointer did not load the files again.
    EXPECT_EQ (first->generation, 1);
    // This bank reads the machine's real override folder, so the test says nothing about messages
    // or overrides.
    EXPECT_EQ (first->devFolder, ImageBank::defaultDevFolder());
}
