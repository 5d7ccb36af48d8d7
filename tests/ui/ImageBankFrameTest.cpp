/*
 * Checks how ImageBank::frame cuts square frames out of vertical strips and what each request
 * leaves in the bank's caches. A strip is reduced once for a given file, pixel size and scale,
 * kept in frameCache under "file@px@scale", and the returned frames are views into that cached
 * strip. useScale() sets the current scale and drops the entries of scales that are no longer
 * among the two most recent. The fixture supplies override strips with known colours; the plain
 * tests with an empty folder work on the embedded images instead.
 */
#include "ui/UiTestSupport.h"
#include "ui/artwork/ImageBank.h"
#include "ui/artwork/PngIntegrity.h"

#include <gtest/gtest.h>

#include <set>

using tarveltest::stripColour;
using tarveltest::TemporaryFolder;
using tarvelui::ImageBank;

namespace
{

/** A bank whose trimmer (128 frames) and pilot lamp (4 frames) strips are uniform colours per frame. */
struct ColouredStrips : ::testing::Test
{
    // The strips must be on disk before the bank is built, because its constructor does the
    // loading.
    ColouredStrips()
    {
        temp.write ("ajustable.png", tarveltest::pngOf (tarveltest::stripImage (120, 128)));
        temp.write ("lampe.png", tarveltest::pngOf (tarveltest::stripImage (120, 4)));
        bank = std::make_unique<ImageBank> (temp.folder);
    }

    // Returns a copy, so a snapshot taken before a call can be compared with the state after it.
    std::set<juce::String> frameKeys() const
    {
        std::set<juce::String> keys;
        for (const auto& entry : bank->frameCache)
            keys.insert (entry.first);
        return keys;
    }

    // Declared before the bank, so the folder exists first and is destroyed last.
    TemporaryFolder temp;
    std::unique_ptr<ImageBank> bank;
};

} // namespace

TEST_F (ColouredStrips, FrameIndexIsClampedAndPxAtLeastOne)
{
    struct Case
    {
        int index;
        int px;
        // The frame whose colour must appear once the index is clamped to 0..127: -3 shows 0 and
        // 500 shows 127.
        int shownFrame;
    };
    for (const auto& c : { Case{ -3, 120, 0 }, Case{ 500, 120, 127 }, Case{ 64, 120, 64 }, Case{ 5, 40, 5 },
                           Case{ 127, 40, 127 }, Case{ 9, 0, 9 }, Case{ 9, -7, 9 } })
    {
        SCOPED_TRACE ("index " + juce::String (c.index) + ", px " + juce::String (c.px));
        const auto image = bank->frame ("ajustable.png", c.index, c.px);
        ASSERT_TRUE (image.isValid());
        // Sizes 0 and -7 both become 1, so the frame is a single pixel and the two corners below
        // coincide.
        const int side = std::max (c.px, 1);
        EXPECT_EQ (image.getWidth(), side);
        EXPECT_EQ (image.getHeight(), side);
        // Opposite corners show a cut that starts or ends in a neighbouring frame, as well as
        // colours blended across a frame border by the reduction from 120 to 40 px.
        for (const auto& [x, y] : { std::pair{ 0, 0 }, std::pair{ side - 1, side - 1 } })
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), stripColour (c.shownFrame).getARGB());
    }

    // Seven requests leave three strips: the frame index is not part of the key, and sizes 0 and
    // -7 share the one for 1 px.
    EXPECT_EQ (frameKeys(), (std::set<juce::String>{ "ajustable.png@1@1.0000", "ajustable.png@120@1.0000",
                                                     "ajustable.png@40@1.0000" }));
    EXPECT_EQ (bank->frameCache.at ("ajustable.png@40@1.0000").getHeight(), 128 * 40);
}

TEST_F (ColouredStrips, FramesShareTheCachedStripsPixels)
{
    auto first = bank->frame ("lampe.png", 2, 40);
    // Writing through the returned image reaches the cache, so the next request reads the cleared
    // pixel. Drawing code must therefore treat frames as read-only.
    first.setPixelAt (0, 0, juce::Colours::transparentBlack);
    EXPECT_EQ (bank->frame ("lampe.png", 2, 40).getPixelAt (0, 0).getARGB(), 0u);
    EXPECT_EQ (bank->frameCache.size(), 1u);
}

TEST_F (ColouredStrips, NamesOutsideTheStripTableTouchNothing)
{
    // One valid frame is cached first, so that "unchanged" below means more than "still empty".
    bank->useScale (2.0f);
    ASSERT_TRUE (bank->frame ("lampe.png", 1, 80).isValid());
    const auto keys = frameKeys();
    const auto scales = bank->recentScales;

    // These include a face image and the layout file, which the bank does load but which are not
    // strips, and a strip name that differs only in case.
    for (const char* name :
         { "matiere-facade.png", "disposition-pro-figee.json", "Lampe.png", "", "nope.png" })
    {
        EXPECT_FALSE (bank->frame (name, 0, 40).isValid()) << name;
        EXPECT_EQ (frameKeys(), keys) << name;
        EXPECT_EQ (bank->recentScales, scales) << name;
    }
}

TEST (ImageBankFrame, UndecodableStripGivesNullAndCachesNothing)
{
    const TemporaryFolder temp;
    // The header announces a correct four-frame strip (480 = 4 x 120, 8-bit RGBA), so the failure
    // only shows when the pixels are decoded.
    temp.write ("lampe.png", tarveltest::pngHeaderOnly (120, 480, 8, 6));
    ImageBank bank (temp.folder);
    EXPECT_FALSE (bank.frame ("lampe.png", 0, 40).isValid());
    EXPECT_TRUE (bank.frameCache.empty());
}

TEST (ImageBankFrame, WidthKnobIsDecodedOnceThroughItsAlias)
{
    const TemporaryFolder empty;
    ImageBank bank (empty.folder);
    // The width knob is asked for first, yet the only key carries the gain knob's name: the alias
    // is resolved before the key is built.
    const auto width = bank.frame ("bouton-largeur.png", 3, 66);
    const auto gain = bank.frame ("bouton-gain.png", 3, 66);
    ASSERT_TRUE (width.isValid());
    ASSERT_EQ (bank.frameCache.size(), 1u);
    EXPECT_EQ (bank.frameCache.begin()->first, "bouton-gain.png@66@1.0000");

    // Both requests are for frame 3 at the same size, so shared pixels mean the same start
    // address.
    const juce::Image::BitmapData a (width, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (gain, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (a.data, b.data) << "both names draw from the same cached pixels";
}

TEST_F (ColouredStrips, TwoScalesStayCached)
{
    // Placed by hand: eviction goes by the scale at the end of the key, so the picture itself does
    // not matter.
    bank->faceCache["front@1.0000"] = juce::Image (juce::Image::ARGB, 2, 2, true);
    bank->faceCache["front@2.0000"] = juce::Image (juce::Image::ARGB, 4, 4, true);

    for (float s : { 1.0f, 2.0f, 1.0f, 2.0f })
    {
        bank->useScale (s);
        ASSERT_TRUE (bank->frame ("lampe.png", 0, juce::roundToInt (40 * s)).isValid());
    }
    // Most recent first, and going back and forth between two scales adds no duplicates.
    EXPECT_EQ (bank->recentScales, juce::StringArray ("2.0000", "1.0000"));
    EXPECT_EQ (frameKeys(), (std::set<juce::String>{ "lampe.png@40@1.0000", "lampe.png@80@2.0000" }));
    EXPECT_EQ (bank->faceCache.size(), 2u);

    // A third scale pushes out 1.0, the least recently used; 2.0 keeps its strip and its face.
    bank->useScale (1.5f);
    EXPECT_FLOAT_EQ (bank->scale, 1.5f);
    EXPECT_EQ (bank->recentScales, juce::StringArray ("1.5000", "2.0000"));
    EXPECT_EQ (frameKeys(), (std::set<juce::String>{ "lampe.png@80@2.0000" }));
    ASSERT_EQ (bank->faceCache.size(), 1u);
    EXPECT_EQ (bank->faceCache.begin()->first, "front@2.0000");

    // Returning to a scale just evicted starts it afresh and drops the older of the two others.
    bank->useScale (1.0f);
    EXPECT_EQ (bank->recentScales, juce::StringArray ("1.0000", "1.5000"));
    // Scale 2.0 has now gone with its entries, and nothing was drawn at 1.5 or since the return to
    // 1.0.
    EXPECT_TRUE (bank->frameCache.empty());
    EXPECT_TRUE (bank->faceCache.empty());
}

// Figures for the notes: the large knob strip resampled for the panel at 100 % and 200 %.
TEST (ImageBankFrame, LargeKnobFrameAtTwoScales)
{
    const TemporaryFolder empty;
    ImageBank bank (empty.folder);
    for (float s : { 1.0f, 2.0f })
    {
        bank.useScale (s);
        // 76 x 100 / 70 is 108.57, giving 109 px at scale 1 and 217 px at scale 2.
        const int px = juce::roundToInt (76.0f * 100.0f / 70.0f * s);
        const tarveltest::Stopwatch first;
        const auto image = bank.frame ("bouton-niveau.png", 64, px);
        const auto firstTime = first.describe();
        const tarveltest::Stopwatch cached;
        // A different index on purpose: frame 65 comes from the strip already cached for frame 64.
        bank.frame ("bouton-niveau.png", 65, px);
        const auto cachedTime = cached.describe();

        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), px);
        std::cout << "[ figures  ] bouton-niveau.png frame at scale " << s << " (" << px << " px): first "
                  << firstTime << " (decode + resample), cached " << cachedTime << "\n";
        ::testing::Test::RecordProperty ("frameScale" + std::to_string (static_cast<int> (s)),
                                         firstTime.toStdString());
    }

    // Where the time goes: checking and decoding the PNG, then reducing it.
    const tarveltest::Stopwatch decoding;
    const auto decoded = bank.decode ("bouton-niveau.png");
    const auto decodeTime = decoding.describe();
    const tarveltest::Stopwatch reducing;
    // 109 px is the size found above for scale 1; the height keeps all 128 frames square.
    const auto reduced = ImageBank::resample (decoded, 109, 109 * 128);
    const auto resampleTime = reducing.describe();
    EXPECT_EQ (reduced.getHeight(), 109 * 128);
    const auto& bytes = bank.files.at ("bouton-niveau.png");
    const tarveltest::Stopwatch checking;
    EXPECT_TRUE (tarvelui::isDecodablePng (bytes.getData(), bytes.getSize()));
    const auto checkTime = checking.describe();
    std::cout << "[ figures  ] of which decode " << decodeTime << " (an override file adds its PNG check, "
              << checkTime << "), resample to 109 px " << resampleTime << "\n";
}
