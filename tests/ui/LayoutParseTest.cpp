/*
 * Feeds JSON texts to Layout::parse and checks both the elements it fills in and the messages it
 * puts in the error list. Text with no readable top-level object leaves the layout as it was;
 * readable text with faults is still loaded, and each fault is reported. The last tests follow the
 * chain from an element's id through bindingFor() to a parameter id the processor has. A broken
 * link in that chain would leave a control on the panel that drives nothing.
 */
#include "ui/UiTestSupport.h"
#include "ui/artwork/Layout.h"
#include "ui/panel/Bindings.h"

#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>

using tarveltest::utf8;
using tarvelui::Layout;

namespace
{

/** A layout document of the right version and size around the given list bodies. */
juce::String document (const juce::String& front, const juce::String& calib)
{
    // The header is correct, so every message comes from the elements under test. The arguments
    // are the comma-separated elements without their brackets, and an empty one gives an empty
    // list.
    return R"({"version": 12, "width": 1112, "height": 294, "front": [)" + front + R"(], "calib": [)" +
           calib + "]}";
}

// An element that raises no message by itself; the cases repeat it to produce duplicate ids.
const char* const kGainIn =
    R"({"id": "gain_in", "type": "knob", "style": "bakelite", "x": 76, "y": 107, "size": 44})";

juce::String join (const juce::StringArray& lines)
{
    return lines.isEmpty() ? juce::String ("(none)") : lines.joinIntoString (" | ");
}

} // namespace

TEST (LayoutParse, EmbeddedFileParsesWithoutMessage)
{
    Layout layout;
    juce::StringArray errors;
    layout.parse (tarveltest::embeddedLayoutText(), errors);

    EXPECT_TRUE (errors.isEmpty()) << join (errors);
    EXPECT_EQ (layout.version, 12);
    EXPECT_EQ (layout.width, 1112);
    EXPECT_EQ (layout.height, 294);
    // The checks below index these lists directly, so a wrong count has to end the test.
    ASSERT_EQ (layout.front.size(), 24u);
    ASSERT_EQ (layout.calib.size(), 26u);

    // Spot checks of values that the panel reads: minus signs, defaults, flags, box sizes.
    const auto& midLevel = layout.front[11];
    // The id is checked first, so an element moved within the file shows up as such and not as a
    // puzzling wrong value.
    EXPECT_EQ (midLevel.id, "mid_level");
    ASSERT_EQ (midLevel.marks.size(), 11);
    // The first mark uses the true minus sign U+2212, not an ASCII hyphen; the eleven marks run
    // from there to +5.
    EXPECT_EQ (midLevel.marks[0], utf8 ("\u22125"));
    EXPECT_EQ (midLevel.marks[10], "+5");
    // hasValue and hasSel record whether the key was in the file, which the number alone could not
    // tell from a default.
    EXPECT_TRUE (midLevel.hasValue);
    EXPECT_FLOAT_EQ (midLevel.value, 0.62f);
    EXPECT_FALSE (midLevel.hasSel);

    const auto& link = layout.front[2];
    EXPECT_EQ (link.id, "link");
    EXPECT_TRUE (link.lamp);
    EXPECT_TRUE (link.on); // absent key keeps the default

    const auto& ironOn = layout.calib[19];
    EXPECT_EQ (ironOn.id, "iron_on");
    EXPECT_FALSE (ironOn.on);
    EXPECT_FLOAT_EQ (ironOn.value, 0.5f);

    const auto& ref = layout.calib[7];
    EXPECT_TRUE (ref.hasSel);
    EXPECT_EQ (ref.sel, 4);
    EXPECT_EQ (ref.unit, "+18 dBu");
    EXPECT_EQ (ref.marks.size(), 8);

    const auto& hood = layout.front[22];
    EXPECT_EQ (hood.type, "zone");
    // The zone begins 40 left of the panel's origin and ends at x = 144, so a negative position
    // must come through unclamped.
    EXPECT_FLOAT_EQ (hood.x, -40.0f);
    EXPECT_FLOAT_EQ (hood.w, 184.0f);
    EXPECT_FLOAT_EQ (hood.h, 294.0f);

    EXPECT_EQ (layout.calib[9].label, utf8 ("Q1 \u00b7 J113"));
}

TEST (LayoutParse, EmptyMarksAreKept)
{
    Layout layout;
    juce::StringArray errors;
    layout.parse (document (R"({"id": "rv1", "type": "knob", "style": "trimmer", "marks": ",,,,,,"},
                               {"id": "rv2", "type": "knob", "style": "trimmer", "marks": "a,,b"},
                               {"id": "bias", "type": "knob", "style": "trimmer"})",
                            ""),
                  errors);
    ASSERT_EQ (layout.front.size(), 3u);
    // Six commas separate seven empty marks. Dropping the empty ones would shift the later marks
    // to other positions, as with "b" in the next element.
    EXPECT_EQ (layout.front[0].marks, juce::StringArray ("", "", "", "", "", "", ""));
    EXPECT_EQ (layout.front[1].marks, juce::StringArray ("a", "", "b"));
    // Without the key there are no marks at all, which differs from a single empty one.
    EXPECT_TRUE (layout.front[2].marks.isEmpty());
}

// Each text yields exactly these messages, in this order.
TEST (LayoutParse, MessagesForFaultyFiles)
{
    struct Case
    {
        const char* what;
        juce::String text;
        std::vector<juce::String> messages;
        // How many front elements remain: those with a faulty type, style, binding or repeated id
        // are kept, those without an id are not.
        size_t frontCount;
    };

    const juce::String unknownType = R"({"id": "meter", "type": "dial"})";
    const juce::String unbound = R"({"id": "spare", "type": "lever", "size": 70})";
    const juce::String badStyle = R"({"id": "gain_out", "type": "knob", "style": "brass"})";
    // Three ways to lack an id: no key, an empty value, and an entry that is not an object. Each
    // gives its own message.
    const juce::String noId = R"({"type": "knob", "style": "bakelite"}, {"id": "", "type": "lamp"}, 42)";

    // Messages about version, size and missing lists come first, with absent numbers read as 0.
    // The elements follow one by one, front before calib, and for each the duplicate id is
    // reported before the type, and the missing parameter before the style. Duplicates are counted
    // within a face: gain_in three times on the front gives two messages, and its copy on the
    // other face none. Type names are case-sensitive, so "Knob" is unknown.
    const std::vector<Case> cases{
        { "version 11",
          juce::String (R"({"version": 11, "width": 1112, "height": 294, "front": [)") + kGainIn +
              R"(], "calib": []})",
          { "fichier de cotes en version 11, attendu 12" },
          1 },
        { "wrong size",
          juce::String (R"({"version": 12, "width": 1100, "height": 300, "front": [], "calib": []})"),
          { "dimensions 1100 x 300, attendu 1112 x 294" },
          0 },
        { "nothing but an object",
          "{}",
          { "fichier de cotes en version 0, attendu 12", "dimensions 0 x 0, attendu 1112 x 294",
            utf8 ("liste « front » absente"), utf8 ("liste « calib » absente") },
          0 },
        { "list that is no array",
          juce::String (R"({"version": 12, "width": 1112, "height": 294, "front": {}, "calib": [)") +
              kGainIn + "]}",
          { utf8 ("liste « front » absente") },
          0 },
        { "elements without id",
          document (noId, noId),
          { utf8 ("élément sans id dans « front »"), utf8 ("élément sans id dans « front »"),
            utf8 ("élément sans id dans « front »"), utf8 ("élément sans id dans « calib »"),
            utf8 ("élément sans id dans « calib »"), utf8 ("élément sans id dans « calib »") },
          0 },
        { "same id on both faces", document (kGainIn, kGainIn), {}, 1 },
        { "same id three times on one face",
          document (juce::String (kGainIn) + "," + kGainIn + "," + kGainIn, kGainIn),
          { "id en double : gain_in", "id en double : gain_in" },
          3 },
        { "unknown type", document (unknownType, ""), { "type inconnu : meter, dial" }, 1 },
        { "unbound control", document (unbound, ""), { utf8 ("élément sans paramètre : spare") }, 1 },
        { "unknown knob style", document (badStyle, ""), { "style de bouton inconnu : gain_out, brass" }, 1 },
        { "every element check in order",
          document (juce::String (kGainIn) + R"(, {"id": "gain_in", "type": "Knob"},
                                               {"id": "gain_in", "type": "knob", "style": ""})",
                    ""),
          { "id en double : gain_in", "type inconnu : gain_in, Knob", "id en double : gain_in",
            "style de bouton inconnu : gain_in, " },
          3 },
        { "unbound knob of unknown style",
          document (R"({"id": "spare", "type": "knob"})", ""),
          { utf8 ("élément sans paramètre : spare"), "style de bouton inconnu : spare, " },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh layout and list for each case, so neither elements nor messages carry over.
        Layout layout;
        juce::StringArray errors;
        layout.parse (c.text, errors);
        EXPECT_EQ (join (errors),
                   join (juce::StringArray (c.messages.data(), static_cast<int> (c.messages.size()))));
        EXPECT_EQ (layout.front.size(), c.frontCount);
    }
}

TEST (LayoutParse, UnreadableTextKeepsThePreviousLayout)
{
    Layout layout;
    juce::StringArray errors;
    layout.parse (tarveltest::embeddedLayoutText(), errors);
    // The rest of the test needs a complete layout to compare against.
    ASSERT_TRUE (errors.isEmpty()) << join (errors);

    // None of these has an object at the top level, and the one inside the array does not count.
    // They are not syntax errors to the parser, so nothing follows the colon in the message.
    for (const char* text : { "", "[]", "  [ {\"version\": 12} ]  ", "\n" })
    {
        SCOPED_TRACE (juce::String ("text: ") + text);
        errors.clear();
        layout.parse (text, errors);
        EXPECT_EQ (errors, juce::StringArray ("fichier de cotes illisible : "));
        // The previous lists and version survive, so a bad file does not empty a panel that
        // already has a layout.
        EXPECT_EQ (layout.front.size(), 24u);
        EXPECT_EQ (layout.calib.size(), 26u);
        EXPECT_EQ (layout.version, 12);
    }

    // A syntax error carries the parser's own description after the colon.
    errors.clear();
    // Cut off after a comma. Only the length of the message is checked beyond its prefix, since
    // the wording belongs to the JSON parser.
    layout.parse (R"({"version": 12,)", errors);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("fichier de cotes illisible : "));
    EXPECT_GT (errors[0].length(), juce::String ("fichier de cotes illisible : ").length()) << errors[0];
    EXPECT_EQ (layout.front.size(), 24u);
}

TEST (LayoutParse, OperableElementsOfTheEmbeddedFileAreBoundToRealParameters)
{
    Layout layout;
    juce::StringArray errors;
    layout.parse (tarveltest::embeddedLayoutText(), errors);

    // Holds each id once, even when an element appears on both faces, so that its size can be
    // compared with the number of bindings.
    std::vector<juce::String> boundIds;
    for (const auto* face : { &layout.front, &layout.calib })
        for (const auto& e : *face)
            if (tarvelui::bindingFor (e.id.toRawUTF8()) != nullptr &&
                std::find (boundIds.begin(), boundIds.end(), e.id) == boundIds.end())
                boundIds.push_back (e.id);
    EXPECT_EQ (boundIds.size(), tarvelui::kBindings.size()) << "every binding has its element on some face";

    for (const auto& row : tarvelui::kBindings)
    {
        // Rows without a parameter are actions, such as calibrate and factory, and have nothing to
        // look up.
        if (row.parameterId == nullptr)
            continue;
        const auto& ids = tarvelpro::kParamIds;
        // Converting to juce::String makes this compare the text; two const char* would compare
        // addresses.
        EXPECT_NE (std::find_if (ids.begin(), ids.end(),
                                 [&row] (const char* id) { return juce::String (id) == row.parameterId; }),
                   ids.end())
            << row.id << " drives " << row.parameterId << ", which the processor does not have";
    }
}

TEST (Bindings, LookupIsExactAndActionsHaveNoParameter)
{
    // Has to stop the test on null, as the next line dereferences the result.
    ASSERT_NE (tarvelui::bindingFor ("bias"), nullptr);
    EXPECT_STREQ (tarvelui::bindingFor ("bias")->parameterId, "character");
    EXPECT_STREQ (tarvelui::bindingFor ("link")->parameterId, "gainLink");
    EXPECT_EQ (tarvelui::bindingFor ("calibrate")->parameterId, nullptr);
    EXPECT_EQ (tarvelui::bindingFor ("factory")->parameterId, nullptr);
    // A different case or a trailing space is enough to miss, and "lamp" and "logo" have no
    // binding either.
    for (const char* missing : { "Bias", "bias ", "", "lamp", "logo" })
        EXPECT_EQ (tarvelui::bindingFor (missing), nullptr) << missing;
    // A null id is accepted and simply finds nothing.
    EXPECT_EQ (tarvelui::bindingFor (nullptr), nullptr);
}
