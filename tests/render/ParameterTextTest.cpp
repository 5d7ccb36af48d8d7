/*
 * Checks how text typed for a parameter or program becomes a stored value or an index, and what
 * the error says when it cannot. Tables drive the value tests: each accepted text is parsed
 * directly and then applied to a processor, and each refused one must throw a RenderError with a
 * telling message. Program lookup is tested the same way, with accepted and refused names.
 */
#include "Listings.h"
#include "ParameterValues.h"
#include "RenderError.h"

#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

namespace
{
using namespace tarvelrender;

struct ValueCase
{
    const char* id;
    const char* text; // UTF-8
    // Value as stored, not as shown: a choice gives its zero-based index, a switch 0 or 1.
    float expected;
};

// Some literals are split after an escape such as \x92 because a hex escape swallows any hex
// digits that follow, so the "1" of "1.6 V" would become part of it.
const ValueCase kValueCases[] = {
    { "midFreq", "1.6 kHz", 3.0f },
    { "midFreq", "1.6kHz", 3.0f },
    { "highFreq", "10", 4.0f }, // a leading part that ends at a word
    { "refLevel", "+18 dBu (EBU R68)", 4.0f },
    { "refLevel", "+18 dBu", 4.0f },
    { "refLevel", "+24 dbu (smpte)", 7.0f },
    { "q1Type",
      "B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92"
      "1.6 V",
      1.0f },                                      // the choice text itself
    { "q2Type", "C - High: 18 mA, -2.4 V", 2.0f }, // typed with "-"
    { "q1Type", "a", 0.0f },
    { "xfOn", "false", 0.0f },
    { "xfOn", "true", 1.0f },
    { "ferOn", "on", 1.0f },
    { "netBypass", "off", 0.0f },
    { "gainLink", "0", 0.0f },
    { "economy", "1", 1.0f },
    { "gainIn", "-3.5", -3.5f },
    { "gainIn", "+6 dB", 6.0f },
    { "gainOut",
      "\xe2\x88\x92"
      "12",
      -12.0f },
    { "gainIn", "24", 24.0f },
    { "rv1", "800 \xce\xa9", 800.0f },
    { "rv2", "0 ohm", 0.0f },
    { "fbDose", "80 %", 8.0f }, // shown as percent, stored 0..10
    { "fbDose", "7.5", 7.5f },
    { "lowBoost", "10", 10.0f },
};

struct ErrorCase
{
    const char* id;
    const char* text;
    const char* messagePart;
};

// The value is checked after unit conversion: "120 %" becomes 12, beyond the stored 0 to 10. "+1"
// is refused although "+18 dBu" begins with it, because a leading part has to end at a word.
const ErrorCase kErrorCases[] = {
    { "gainIn", "30", "range -24 to 24" },     { "rv1", "50", "range 100 to 2200" },
    { "fbDose", "120 %", "out of range" },     { "gainIn", "loud", "not a number" },
    { "gainIn", "6 Hz", "not a number" },      { "lowBoost", "nan", "not a number" },
    { "midFreq", "1.7 kHz", "not one of" },    { "refLevel", "+1", "not one of" },
    { "xfOn", "maybe", "not a switch value" },
};

class ParameterText : public ::testing::Test
{
protected:
    // Built anew for each test but shared by the cases within one, so settings from earlier rows
    // remain.
    TarvelProcessor processor;
};

TEST_F (ParameterText, TypedValuesGiveTheStoredValue)
{
    for (const auto& c : kValueCases)
    {
        const auto text = juce::String (juce::CharPointer_UTF8 (c.text));
        auto& param = parameterById (processor, c.id);
        EXPECT_FLOAT_EQ (parseParameterValue (param, text), c.expected) << c.id << " = \"" << c.text << "\"";

        // applied as a host does, the parameter then holds that value
        applySetting (processor, juce::String (c.id) + "=" + text);
        // A host passes values in the 0 to 1 range, and the way there and back can round, hence a
        // tolerance here and float equality above.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.expected, 1e-4f)
            << c.id << " = " << c.text;
    }
}

TEST_F (ParameterText, BadValuesAreRefusedWithTheRangeOrChoices)
{
    for (const auto& c : kErrorCases)
    {
        try
        {
            parseParameterValue (parameterById (processor, c.id), juce::CharPointer_UTF8 (c.text));
            // Reached only when nothing was thrown, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << c.id << " = \"" << c.text << "\" was accepted";
        }
        catch (const RenderError& e)
        {
            EXPECT_EQ (e.code, ExitCode::badOption) << c.id << " = " << c.text;
            EXPECT_NE (std::string (e.what()).find (c.messagePart), std::string::npos)
                << c.id << " = \"" << c.text << "\" gave: " << e.what();
        }
    }
}

TEST_F (ParameterText, UnknownIdNamesTheValidOnes)
{
    try
    {
        applySetting (processor, "midGain=3");
        ADD_FAILURE() << "midGain was accepted";
    }
    catch (const RenderError& e)
    {
        const std::string message = e.what();
        EXPECT_EQ (e.code, ExitCode::badOption);
        for (const char* id : { "midGain", "lowBoost", "economy", "ferDose" })
            EXPECT_NE (message.find (id), std::string::npos) << message;
    }
}

TEST_F (ParameterText, ProgramsByIndexOrNameWithOrWithoutNumber)
{
    // Matching ignores case, takes "-" for the middle dot and does not need the leading zero: "1 -
    // Vocal, Lots of Air" finds program 1.
    const std::pair<const char*, int> found[] = {
        { "0", 0 },
        { "30", 30 },
        { "Neutral", 0 },
        { "neutral", 0 },
        { "00 \xc2\xb7 Neutral", 0 },
        { "00 - neutral", 0 },
        { "1 - Vocal, Lots of Air", 1 },
        { "MAXIMUM SUB", 30 },
        { "narrow bump at 760 hz", 27 },
    };
    for (const auto& [text, index] : found)
        EXPECT_EQ (findProgram (processor, juce::CharPointer_UTF8 (text)), index) << text;

    // 31 is one past the last index, "05" contradicts the number of Neutral, and "Vocal" is just
    // the start of a longer name.
    for (const char* text : { "31", "05 \xc2\xb7 Neutral", "Vocal", "" })
        EXPECT_THROW (findProgram (processor, juce::CharPointer_UTF8 (text)), RenderError)
            << "\"" << text << "\"";
}

} // namespace
