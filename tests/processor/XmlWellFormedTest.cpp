/*
 * Feeds short texts to isWellFormedXml and checks which it accepts, then does the same with a
 * state saved by the real processor. The two tables mark the border from both sides, and two
 * further checks pin the nesting limit.
 */
#include "processor/XmlWellFormed.h"
#include "support/ProcessorFixture.h"

#include <cstring>

namespace
{
// The length comes from strlen, so a text ends at its first zero byte.
bool wellFormed (const char* text, int depth = 32)
{
    return tarvelpro::isWellFormedXml (text, std::strlen (text), depth);
}
} // namespace

TEST (XmlWellFormed, AcceptsDocumentsOfTheStateKind)
{
    const char* good[] = {
        "<Tarvel/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Tarvel a=\"1\" b='x &amp; y &#233; &#xE9;'>\n"
        "  <PARAM id=\"midLevel\" value=\"5.0\"/>\n  <!-- note -->\n  text &lt;here&gt;\n</Tarvel>\n",
        "\xef\xbb\xbf<a><b><c/></b></a>",
        "<a n=\"20 \xc2\xb7 Mix\">\xe2\x88\x92 &#x10FFFF; &#9; \xf0\x9f\x8e\x9a</a>",
        "<a x = \"1\"\ty=\"2\" ></a >",
    };
    for (const char* text : good)
        EXPECT_TRUE (wellFormed (text)) << text;
}

TEST (XmlWellFormed, RefusesMalformedDocuments)
{
    // Some entries sit just past a limit: 1114112 is 0x110000, one above the &#x10FFFF; accepted
    // earlier. The processing instruction inside an element is refused although XML itself permits
    // it, so the checker takes less than the full language.
    const char* bad[] = {
        "",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a x=1/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a x=\"<\"/>",
        "<a>&nope;</a>",
        "<a>&#;</a>",
        "<a><!-- open</a>",
        "<a><?pi?></a>",
        "<b>###<b\x06",
        "<a>text\x12 with a control character</a>",
        "<a x=\"\x10\"/>",
        "<b>###VC2!VC2!<b>####*#2!<b>###>####*#!VC2!VC2!<b>##2*###!<b>#!<b>####*#><?\?>6->62!<b2!$<<#</<>####*#2!",
        "<a>text",
        "< a/>",
        "<a>&#0;</a>",                // references to characters XML does not allow
        "<a x=\"&#x1F;\"/>",
        "<a>&#xD800;</a>",
        "<a>&#1114112;</a>",
        "<a>&#X41;</a>",
        "<a>\xc0\xbc/a></a>",         // overlong '<', read by a lenient decoder as a tag
        "<a>\xc1\x80</a>",
        "<a>\xed\xa0\x80</a>",         // surrogate
        "<a>\xf4\x90\x80\x80</a>",     // above U+10FFFF
        "<a>\xe2\x82</a>",             // cut short
        "<a>\x80</a>",
    };
    for (const char* text : bad)
        EXPECT_FALSE (wellFormed (text)) << text;
    // The root counts as level one: with a limit of 2, three nested elements fail and two pass.
    EXPECT_FALSE (wellFormed ("<a><a><a/></a></a>", 2)) << "deeper than allowed";
    EXPECT_TRUE (wellFormed ("<a><a/></a>", 2));
}

using tarveltest::ProcessorFixture;

TEST_F (ProcessorFixture, SavedStatesAreWellFormed)
{
    processor->apvts.state.setProperty ("channelL", -1, nullptr);
    const auto block = savedState();
    // The XML is read from byte 8 of the block, and strlen relies on a zero byte after it.
    const char* text = static_cast<const char*> (block.getData()) + 8;
    EXPECT_TRUE (tarvelpro::isWellFormedXml (text, std::strlen (text), 32)) << text;
}
