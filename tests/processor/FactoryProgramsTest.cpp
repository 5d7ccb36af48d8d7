/*
 * Checks the factory programs through the host's program interface: their count and names, then
 * that selecting one moves the equaliser and leaves the rest alone. The second test first sets
 * four parameters outside the equaliser to values other than their defaults, so a program that
 * wrote to them would show at the end.
 */
#include "support/ProcessorFixture.h"

using tarveltest::ProcessorFixture;

TEST_F (ProcessorFixture, ThirtyOneNamedPrograms)
{
    EXPECT_EQ (processor->getNumPrograms(), 31);
    EXPECT_EQ (processor->getProgramName (0), juce::String (juce::CharPointer_UTF8 ("00 \xc2\xb7 Neutral")));
    EXPECT_EQ (processor->getProgramName (30), juce::String (juce::CharPointer_UTF8 ("30 \xc2\xb7 Maximum Sub")));
    EXPECT_EQ (processor->getProgramName (31), "");
    EXPECT_EQ (processor->getProgramName (-1), "");
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE (processor->getProgramName (i).startsWith (juce::String (i).paddedLeft ('0', 2))) << i;
}

TEST_F (ProcessorFixture, ProgramsWriteOnlyTheEqualiser)
{
    set ("gainIn", 3.0f);
    set ("xfOn", 0.0f);
    set ("rv1", 700.0f);
    set ("netBypass", 1.0f);

    processor->setCurrentProgram (6); // Radio Voice
    EXPECT_EQ (processor->getCurrentProgram(), 6);
    EXPECT_FLOAT_EQ (get ("lowFreq"), 5.0f);
    EXPECT_FLOAT_EQ (get ("lowAttenFreq"), 5.0f);
    EXPECT_FLOAT_EQ (get ("lowAtten"), 10.0f);
    EXPECT_FLOAT_EQ (get ("midLevel"), 10.0f);
    EXPECT_NEAR (get ("highLevel"), 0.77f, 1e-5f);

    processor->setCurrentProgram (0); // back to the defaults of the equaliser
    for (const char* id : { "lowBoost", "lowFreq", "lowAtten", "lowAttenFreq", "midLevel", "midFreq", "midWidth",
                            "highLevel", "highFreq" })
    {
        // getDefaultValue() is normalised to 0..1, so it is converted to the parameter's own unit
        // before comparing.
        auto& p = param (id);
        EXPECT_FLOAT_EQ (get (id), p.convertFrom0to1 (p.getDefaultValue())) << id;
    }
    EXPECT_FLOAT_EQ (get ("gainIn"), 3.0f);
    EXPECT_FLOAT_EQ (get ("xfOn"), 0.0f);
    EXPECT_FLOAT_EQ (get ("rv1"), 700.0f);
    EXPECT_FLOAT_EQ (get ("netBypass"), 1.0f);

    for (int outside : { 31, -1 })
    {
        // An index just outside 0 to 30 is ignored: program 0 stays current and "midLevel" keeps
        // its default of 5.
        processor->setCurrentProgram (outside);
        EXPECT_EQ (processor->getCurrentProgram(), 0);
        EXPECT_FLOAT_EQ (get ("midLevel"), 5.0f);
    }
}
