/*
 * Builds the parameter set that the host sees and the processor's value tree owns. createLayout
 * adds one parameter per Param entry, in enum order, through small factories that fix the ID,
 * range, step and display text. The item counts and ranges are a contract with the snapshot code,
 * which divides knob values by 10 and clamps each choice index to its last item, so both sides
 * must change together.
 */
#include "ParameterText.h"
#include "TarvelProcessor.h"

namespace
{
using namespace tarvelpro;
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::ParameterID idOf (Param p)
{
    // The 1 is JUCE's version hint, which Audio Unit builds use to keep parameter order stable; a
    // parameter added in a later release should get a higher one.
    return { paramId (p), 1 };
}

std::unique_ptr<juce::AudioParameterFloat> floatParam (Param p, const char* name, float min, float max,
                                                       float step, float defaultValue,
                                                       juce::String (*toText) (float))
{
    // toText is captured by value as a plain function pointer, so the lambda stays valid after
    // this call returns. The maximum text length that JUCE passes is ignored.
    return std::make_unique<juce::AudioParameterFloat> (
        idOf (p), name, juce::NormalisableRange<float> (min, max, step), defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [toText] (float value, int) { return toText (value); }));
}

std::unique_ptr<juce::AudioParameterFloat> knob (Param p, const char* name, float defaultValue)
{
    return floatParam (p, name, 0.0f, 10.0f, 0.01f, defaultValue, knobText);
}

std::unique_ptr<juce::AudioParameterChoice> choice (Param p, const char* name, const juce::StringArray& items,
                                                    int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (idOf (p), name, items, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> toggle (Param p, const char* name, bool defaultValue,
                                                  bool automatable = true)
{
    return std::make_unique<juce::AudioParameterBool> (
        idOf (p), name, defaultValue, juce::AudioParameterBoolAttributes().withAutomatable (automatable));
}

// Each literal is split after the minus sign because a hex escape takes in all hex digits that
// follow: joined to "1.0 V", \x92 would be read as \x921. The item order matters too, since the
// index is later cast to JfetType.
juce::StringArray jfetChoices()
{
    // U+00B7 middle dot and U+2212 minus sign
    return { juce::String (juce::CharPointer_UTF8 ("A \xc2\xb7 Low: 5 mA, \xe2\x88\x92" "1.0 V")),
             juce::String (juce::CharPointer_UTF8 ("B \xc2\xb7 Medium: 10 mA, \xe2\x88\x92" "1.6 V")),
             juce::String (juce::CharPointer_UTF8 ("C \xc2\xb7 High: 18 mA, \xe2\x88\x92" "2.4 V")) };
}

juce::StringArray referenceChoices()
{
    juce::StringArray items;
    for (const float level : kRefLevels)
    {
        auto text = "+" + juce::String ((int) level).paddedLeft ('0', 2) + " dBu";
        // Exact float comparison works because the levels are whole numbers copied from the table,
        // not computed.
        if (level == 18.0f)
            text << " (EBU R68)";
        else if (level == 24.0f)
            text << " (SMPTE)";
        items.add (text);
    }
    return items;
}
} // namespace

Layout TarvelProcessor::createLayout()
{
    // Choice defaults are zero-based positions: 3 selects 113 Hz for the low boost, and 4 selects
    // 18 dBu in the reference list.
    Layout layout;
    layout.add (knob (Param::lowBoost, "Low Boost", 0.0f));
    layout.add (choice (Param::lowFreq, "Low Boost Frequency",
                        { "38 Hz", "55 Hz", "80 Hz", "113 Hz", "170 Hz", "249 Hz" }, 3));
    layout.add (knob (Param::lowAtten, "Low Atten", 0.0f));
    layout.add (choice (Param::lowAttenFreq, "Low Atten Frequency",
                        { "58 Hz", "84 Hz", "120 Hz", "175 Hz", "250 Hz", "370 Hz" }, 3));
    layout.add (knob (Param::midLevel, "Mid Level", 5.0f));
    layout.add (choice (Param::midFreq, "Mid Frequency",
                        { "520 Hz", "760 Hz", "1.1 kHz", "1.6 kHz", "2.3 kHz", "3.4 kHz" }, 3));
    layout.add (knob (Param::midWidth, "Mid Width", 0.0f));
    layout.add (knob (Param::highLevel, "High Level", 5.0f));
    layout.add (choice (Param::highFreq, "High Frequency",
                        { "2.6 kHz", "3.6 kHz", "5.1 kHz", "7 kHz", "10 kHz", "13.6 kHz" }, 1));
    layout.add (toggle (Param::netBypass, "EQ Bypass", false));
    layout.add (floatParam (Param::gainIn, "Input Gain", -24.0f, 24.0f, 0.1f, 0.0f, gainText));
    layout.add (floatParam (Param::gainOut, "Output Gain", -24.0f, 24.0f, 0.1f, 0.0f, gainText));
    layout.add (toggle (Param::gainLink, "Gain Link", true));
    layout.add (toggle (Param::xfOn, "Input Transformer", true));
    layout.add (choice (Param::refLevel, "Reference Level", referenceChoices(), 4));
    layout.add (choice (Param::q1Type, "Q1 J113", jfetChoices(), 1));
    layout.add (floatParam (Param::rv1, "RV1 Q1 Bias", 100.0f, 2200.0f, 1.0f, 1200.0f, ohmText));
    layout.add (floatParam (Param::fbDose, "Feedback", 0.0f, 10.0f, 0.01f, 10.0f, percentText));
    layout.add (choice (Param::q2Type, "Q2 J113", jfetChoices(), 1));
    layout.add (floatParam (Param::rv2, "RV2 Q2 Bias", 0.0f, 1000.0f, 1.0f, 124.0f, ohmText));
    layout.add (knob (Param::character, "Bias", 0.0f));
    layout.add (toggle (Param::ferOn, "Iron", false));
    layout.add (knob (Param::ferDose, "Iron Dose", 5.0f));
    // The second false turns host automation off; the other toggles leave it on.
    layout.add (toggle (Param::economy, "Eco Mode", false, false));
    return layout;
}
