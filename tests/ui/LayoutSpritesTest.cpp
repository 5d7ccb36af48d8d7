/*
 * Checks how layout elements become sprites and how strip names are looked up, without a processor
 * or a window. A test builds an element by hand, passes it to a default-constructed Layout and
 * compares the file, centre, index and drawn size of what comes back. The expected sprites sit 40
 * px to the right of the element's own x. The lookup tests then pin the strip table that gives the
 * cell and nominal sizes behind the knob scaling.
 */
#include "ui/artwork/Layout.h"
#include "ui/artwork/StripTable.h"

#include <gtest/gtest.h>

using tarvelui::Element;
using tarvelui::Layout;
using tarvelui::Sprite;

namespace
{

Element element (const char* id, const char* type, float x, float y, float size, const char* style = "")
{
    Element e;
    e.id = id;
    e.type = type;
    e.style = style;
    e.x = x;
    e.y = y;
    e.size = size;
    return e;
}

// Uses EXPECT for each field, so one wrong sprite reports all its differences at once. A failure
// is reported from inside this helper, so callers in a loop need a trace to tell which case it
// was.
void expectSprite (const Sprite& s, const char* file, float x, float y, int index, float size)
{
    EXPECT_EQ (s.file, file);
    EXPECT_FLOAT_EQ (s.x, x);
    EXPECT_FLOAT_EQ (s.y, y);
    EXPECT_EQ (s.index, index);
    EXPECT_FLOAT_EQ (s.size, size);
}

} // namespace

TEST (LayoutSprites, ElementsOfEachType)
{
    const Layout layout;

    const auto boost = layout.spritesFor (element ("low_boost", "knob", 230, 118, 76, "bakelite"));
    ASSERT_EQ (boost.size(), 1u);
    expectSprite (boost[0], "bouton-niveau.png", 270, 118, 0, 76.0f * 100.0f / 70.0f);

    // Not const, because the same element is altered and measured again without its lamp and size.
    auto link = element ("link", "toggle", 64, 274, 33);
    link.lamp = true;
    const auto linkSprites = layout.spritesFor (link);
    ASSERT_EQ (linkSprites.size(), 2u);
    expectSprite (linkSprites[0], "lampe-petite.png", 76.5f, 274, 0, 20);
    expectSprite (linkSprites[1], "levier-petit.png", 104, 274, 1, 33);

    link.lamp = false;
    link.size = 0;
    // Without the lamp the lever keeps index 1 although it is now the only sprite: the index tells
    // which part a sprite is, not its place in the list. Size 0 falls back to 30.
    const auto plainToggle = layout.spritesFor (link);
    ASSERT_EQ (plainToggle.size(), 1u);
    expectSprite (plainToggle[0], "levier-petit.png", 104, 274, 1, 30);

    const auto lamp = layout.spritesFor (element ("lamp", "lamp", 1018, 160, 16));
    ASSERT_EQ (lamp.size(), 1u);
    expectSprite (lamp[0], "lampe.png", 1058, 160, 0, 40);

    const auto lever = layout.spritesFor (element ("eq_in", "lever", 1018, 240, 0));
    ASSERT_EQ (lever.size(), 1u);
    expectSprite (lever[0], "levier-eq.png", 1058, 240, 0, 70);

    const auto xfmr = layout.spritesFor (element ("xfmr", "xfmr", 223, 82, 0));
    ASSERT_EQ (xfmr.size(), 2u);
    expectSprite (xfmr[0], "lampe-petite.png", 245, 76, 0, 20);
    expectSprite (xfmr[1], "levier-petit.png", 273, 76, 1, 30);

    // The middle sprite is at 349 + 40 = 389 and its neighbours 33 px to either side, all 6 px
    // above the element's y.
    const auto trio = layout.spritesFor (element ("q1", "trio", 349, 76, 0));
    ASSERT_EQ (trio.size(), 3u);
    expectSprite (trio[0], "j113.png", 356, 70, 0, 40);
    expectSprite (trio[1], "j113.png", 389, 70, 1, 40);
    expectSprite (trio[2], "j113.png", 422, 70, 2, 40);

    // These types yield no sprite even with a usable size.
    for (const char* type : { "text", "vline", "logo", "strip", "frame", "meters", "button", "zone", "dial" })
        EXPECT_TRUE (layout.spritesFor (element ("x", type, 10, 10, 40)).empty()) << type;
}

TEST (LayoutSprites, KnobStripBySizeStyleAndId)
{
    struct Case
    {
        const char* id;
        const char* style;
        float size;
        const char* file;
        float drawn;
    };
    // Drawn size is size × cell ÷ nominal, as in 44 × 60 ÷ 40 = 66. For bakelite, 60 is the first
    // size to take the large strip; the special strip for mid_width applies only below that.
    const Case cases[]{
        { "gain_in", "bakelite", 60.0f, "bouton-niveau.png", 60.0f * 100.0f / 70.0f },
        { "gain_in", "bakelite", 59.9f, "bouton-gain.png", 59.9f * 60.0f / 40.0f },
        { "mid_width", "bakelite", 59.9f, "bouton-largeur.png", 59.9f * 60.0f / 40.0f },
        { "mid_width", "bakelite", 44.0f, "bouton-largeur.png", 66.0f },
        { "mid_width", "bakelite", 60.0f, "bouton-niveau.png", 60.0f * 100.0f / 70.0f },
        { "gain_out", "brass", 44.0f, "bouton-gain.png", 66.0f },
        { "low_boost_f", "chicken", 54.0f, "bouton-frequence.png", 54.0f * 80.0f / 50.0f },
        { "rv1", "trimmer", 28.0f, "ajustable.png", 28.0f * 40.0f / 26.0f },
        // No size: the full cell of the strip.
        { "gain_in", "bakelite", 0.0f, "bouton-gain.png", 60.0f },
        { "rv1", "trimmer", 0.0f, "ajustable.png", 40.0f },
        { "mid_f", "chicken", 0.0f, "bouton-frequence.png", 80.0f },
    };

    const Layout layout;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.style + " " + juce::String (c.size));
        const auto sprites = layout.spritesFor (element (c.id, "knob", 100, 50, c.size, c.style));
        ASSERT_EQ (sprites.size(), 1u);
        expectSprite (sprites[0], c.file, 140, 50, 0, c.drawn);
    }
}

TEST (StripTable, LookupIsExactAndCaseSensitive)
{
    const auto* big = tarvelui::stripSpec ("bouton-niveau.png");
    ASSERT_NE (big, nullptr);
    // Compares addresses: the lookup returns the table's own entry, and the order of the table
    // matters here.
    EXPECT_EQ (big, &tarvelui::kStrips[0]);
    EXPECT_EQ (big->frames, 128);
    EXPECT_EQ (big->cell, 100);
    EXPECT_EQ (big->nominal, 70);

    EXPECT_EQ (tarvelui::stripSpec ("j113.png"), &tarvelui::kStrips[9]);
    for (const char* name : { "Bouton-niveau.png", "bouton-niveau.PNG", "bouton-niveau", "bouton-niveau.png ",
                              "matiere-facade.png", "" })
        EXPECT_EQ (tarvelui::stripSpec (name), nullptr) << name;
    EXPECT_EQ (tarvelui::stripSpec (nullptr), nullptr);
}
