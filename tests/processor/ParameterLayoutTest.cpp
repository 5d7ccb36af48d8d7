/*
 * Pins down what the host sees of the parameters: order, ids, names, ranges, defaults and display
 * texts. The first test walks the processor's parameter list and the expected table in step, so a
 * parameter that is moved, added or removed fails here. The others look parameters up by id and
 * check step sizes, choice lists and the conversion between values and texts. Values in the tables
 * are in the parameter's own unit, while the framework's calls work on 0..1, so the tests convert
 * between the two.
 */
#include "support/ProcessorFixture.h"

using tarveltest::ProcessorFixture;

namespace
{
// One expected row. Choices and switches use the same float fields: a choice runs from 0 to its
// last index, so six entries give a range of 0 to 5 and the default is an index.
struct Expected
{
    const char* id;
    const char* name;
    float min, max, defaultValue;
    // Null means that the default text is not compared, as for the on/off switches.
    const char* defaultText;
};

// The host-visible table, in the order the host sees it.
const Expected kTable[] = {
    { "lowBoost", "Low Boost", 0, 10, 0, "0.0" },
    { "lowFreq", "Low Boost Frequency", 0, 5, 3, "113 Hz" },
    { "lowAtten", "Low Atten", 0, 10, 0, "0.0" },
    { "lowAttenFreq", "Low Atten Frequency", 0, 5, 3, "175 Hz" },
    { "midLevel", "Mid Level", 0, 10, 5, "5.0" },
    { "midFreq", "Mid Frequency", 0, 5, 3, "1.6 kHz" },
    { "midWidth", "Mid Width", 0, 10, 0, "0.0" },
    { "highLevel", "High Level", 0, 10, 5, "5.0" },
    { "highFreq", "High Frequency", 0, 5, 1, "3.6 kHz" },
    { "netBypass", "EQ Bypass", 0, 1, 0, nullptr },
    { "gainIn", "Input Gain", -24, 24, 0, "0.0 dB" },
    { "gainOut", "Output Gain", -24, 24, 0, "0.0 dB" },
    { "gainLink", "Gain Link", 0, 1, 1, nullptr },
    { "xfOn", "Input Transformer", 0, 1, 1, nullptr },
    { "refLevel", "Reference Level", 0, 7, 4, "+18 dBu (EBU R68)" },
    { "q1Type", "Q1 J113", 0, 2, 1, "B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92" "1.6 V" },
    { "rv1", "RV1 Q1 Bias", 100, 2200, 1200, "1200 \xce\xa9" },
    { "fbDose", "Feedback", 0, 10, 10, "100 %" },
    { "q2Type", "Q2 J113", 0, 2, 1, "B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92" "1.6 V" },
    { "rv2", "RV2 Q2 Bias", 0, 1000, 124, "124 \xce\xa9" },
    { "character", "Bias", 0, 10, 0, "0.0" },
    { "ferOn", "Iron", 0, 1, 0, nullptr },
    { "ferDose", "Iron Dose", 0, 10, 5, "5.0" },
    { "economy", "Eco Mode", 0, 1, 0, nullptr },
};
} // namespace

TEST_F (ProcessorFixture, PublishesTheParameterTableInOrder)
{
    const auto& params = processor->getParameters();
    // Fatal on purpose: the loop below indexes both lists up to 24.
    ASSERT_EQ (params.size(), 24);
    for (int i = 0; i < 24; ++i)
    {
        const auto& e = kTable[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        // Adds the id to any failure message from the rest of this pass.
        SCOPED_TRACE (e.id);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getNormalisableRange().start, e.min);
        EXPECT_EQ (p->getNormalisableRange().end, e.max);
        EXPECT_EQ (p->getLabel(), "");
        // The default is checked twice: as declared by the parameter, and as the value a fresh
        // processor actually holds.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (get (e.id), e.defaultValue);
        if (e.defaultText != nullptr)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (e.defaultText)));
        }
        // "economy" is the one parameter the host may not automate.
        EXPECT_EQ (p->isAutomatable(), std::string (e.id) != "economy");
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST_F (ProcessorFixture, StepsAndChoiceLists)
{
    EXPECT_FLOAT_EQ (param ("lowBoost").getNormalisableRange().interval, 0.01f);
    EXPECT_FLOAT_EQ (param ("gainIn").getNormalisableRange().interval, 0.1f);
    EXPECT_FLOAT_EQ (param ("rv1").getNormalisableRange().interval, 1.0f);
    EXPECT_FLOAT_EQ (param ("rv2").getNormalisableRange().interval, 1.0f);

    auto choices = [this] (const char* id) {
        // The cast to a reference throws if the parameter is not a choice, so a changed parameter
        // type fails the test. Joining with "|" checks the texts, their number and their order in
        // one comparison.
        return dynamic_cast<juce::AudioParameterChoice&> (param (id)).choices.joinIntoString ("|");
    };
    EXPECT_EQ (choices ("lowFreq"), "38 Hz|55 Hz|80 Hz|113 Hz|170 Hz|249 Hz");
    EXPECT_EQ (choices ("lowAttenFreq"), "58 Hz|84 Hz|120 Hz|175 Hz|250 Hz|370 Hz");
    EXPECT_EQ (choices ("midFreq"), "520 Hz|760 Hz|1.1 kHz|1.6 kHz|2.3 kHz|3.4 kHz");
    EXPECT_EQ (choices ("highFreq"), "2.6 kHz|3.6 kHz|5.1 kHz|7 kHz|10 kHz|13.6 kHz");
    EXPECT_EQ (choices ("refLevel"), "+10 dBu|+12 dBu|+14 dBu|+16 dBu|+18 dBu (EBU R68)|+20 dBu|+22 dBu|+24 dBu (SMPTE)");
    // The literals are split after \x92 because a hex escape takes in every hex digit that
    // follows; without the break the "1" of "1.0 V" would become part of the escape.
    EXPECT_EQ (choices ("q1Type"),
               juce::String (juce::CharPointer_UTF8 ("A \xc2\xb7 Low: 5 mA, \xe2\x88\x92"
                                                     "1.0 V|B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92"
                                                     "1.6 V|C \xc2\xb7 High: 18 mA, \xe2\x88\x92"
                                                     "2.4 V")));
}

TEST_F (ProcessorFixture, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // The text may be scaled: "fbDose" runs from 0 to 10 but shows percent, so 4.25 is 42.5
    // percent before rounding. Gains carry a plus sign above zero and none at exactly 0.
    const Case cases[] = {
        { "midLevel", 7.5f, "7.5" },    { "gainIn", 3.5f, "+3.5 dB" },  { "gainIn", 0.0f, "0.0 dB" },
        { "gainIn", -12.0f, "-12.0 dB" }, { "gainOut", -0.5f, "-0.5 dB" }, { "rv2", 0.0f, "0 \xce\xa9" },
        { "rv1", 1200.0f, "1200 \xce\xa9" }, { "fbDose", 10.0f, "100 %" }, { "fbDose", 0.0f, "0 %" },
        { "fbDose", 4.25f, "42 %" }, // 42.5 rounds half to even
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        // getText() expects the normalised value, hence the conversion; 100 is the maximum text
        // length.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 100), juce::String (juce::CharPointer_UTF8 (c.text)))
            << c.id << " at " << c.value;
    }
    // the framework's default parser reads the number back
    EXPECT_NEAR (param ("fbDose").getValueForText ("7.5"), param ("fbDose").convertTo0to1 (7.5f), 1e-6);
}
