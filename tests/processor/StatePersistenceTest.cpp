/*
 * Checks what a saved state contains and what a restore makes of it, both for states the processor
 * wrote itself and for edited or broken ones. Most tests save a state, change the XML or the
 * bytes, wrap the result again and load it, then compare parameters, routing or the current
 * program. Before loading, the live values are set apart from the saved ones, so that a refused
 * state and an accepted one give different readings. Small listeners count what the host is told
 * during the restore.
 */
#include "support/ProcessorFixture.h"

using tarveltest::ProcessorFixture;

namespace
{
/** The framework's wrapper around arbitrary XML text. */
juce::MemoryBlock wrap (const juce::String& xml)
{
    juce::MemoryBlock block;
    // The text must be well-formed XML: parseXML() returns null otherwise, and the result is
    // dereferenced at once.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

// The reverse of wrap(), for blocks known to be good: an unreadable block gives a null element
// here.
juce::String xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->toString();
}

// Counts parameter changes as a host would hear them; the other callback is ignored.
struct ChangeCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST_F (ProcessorFixture, SavedStateCarriesRevisionLinkAndProperties)
{
    const auto block = savedState();
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // The wrapper alone takes 9 bytes: 4 of magic, 4 of length and 1 terminator. The length field
    // therefore holds the block size minus 9.
    ASSERT_GT (block.getSize(), 9u);
    // The bytes 'V', 'C', '2', '!' are 0x56, 0x43, 0x32, 0x21, read with the lowest byte first.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (block.getSize() - 9));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::parseXML (xmlOf (savedState()));
    EXPECT_EQ (xml->getTagName(), "Tarvel");
    EXPECT_EQ (xml->getIntAttribute ("circuitRevision"), 1);
    EXPECT_TRUE (xml->hasAttribute ("gainLinkOffset"));
    EXPECT_EQ (xml->getIntAttribute ("curveRange"), 12);
    EXPECT_EQ (xml->getIntAttribute ("channelR"), 1);
    // One child for each parameter.
    EXPECT_EQ (xml->getNumChildElements(), 24);
}

TEST_F (ProcessorFixture, GainLinkSurvivesARoundTrip)
{
    prepare();
    juce::AudioBuffer<float> block (2, 64);
    auto run = [&] (TarvelProcessor& p) {
        block.clear();
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
    };
    // Release the link and let the timer finish first, so that the "gainOut" set below is what
    // gets applied.
    set ("gainLink", 0.0f);
    run (*processor);
    processor->housekeeping();
    set ("gainIn", 6.0f);
    set ("gainOut", -2.0f);
    run (*processor);
    // Engaging captures the sum of both gains, 6 + (-2) = 4 dB, which the saved state has to carry
    // along.
    set ("gainLink", 1.0f);
    run (*processor);
    EXPECT_NEAR (processor->effectiveGainOut.load(), -2.0, 1e-6);
    const auto saved = savedState();

    TarvelProcessor restored;
    // The state arrives before prepareToPlay(), so the link must survive the preparation and not
    // be captured anew.
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    restored.prepareToPlay (48000.0, 64);
    run (restored);
    // The output follows from the restored sum: 4 - 6 = -2 dB, the gain that was applied before
    // saving.
    EXPECT_NEAR (restored.effectiveGainOut.load(), -2.0, 1e-6) << "link sum 4 dB with +6 in";
    EXPECT_NEAR (restored.publishedLinkSum.load(), 4.0, 1e-6);
}

TEST_F (ProcessorFixture, RestoreHandlesOldAndOddStates)
{
    // no "stereoMode": normal stereo; "netBypass" stored as 0.7 comes back exactly on, and the host hears it
    processor->apvts.state.setProperty ("stereoMode", 2, nullptr);
    // The property was written directly into the state, so the routing has to be told to pick it
    // up.
    processor->applyRouting();
    auto xml = juce::parseXML (xmlOf (savedState()));
    xml->removeAttribute ("stereoMode");
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "netBypass")
            child->setAttribute ("value", 0.7);
    xml->setTagName ("TARVEL"); // an older build's spelling of the tag

    ChangeCounter listener;
    processor->addListener (&listener);
    const auto blob = wrap (xml->toString());
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    // The listener lives on the stack and must be detached before it goes out of scope.
    processor->removeListener (&listener);

    EXPECT_EQ (processor->stereoMode(), 0);
    EXPECT_EQ (processor->getRouter().requestedRouting(), 0x21);
    // An exact comparison: 0.7 has to be snapped to 1, not just read as on.
    EXPECT_EQ (param ("netBypass").getValue(), 1.0f);
    EXPECT_GT (listener.changes, 0);
    // The restored tree takes the current spelling of the tag, whatever the loaded state used.
    EXPECT_EQ (processor->apvts.state.getType().toString(), "Tarvel");
}

TEST_F (ProcessorFixture, BadBlobsLeaveTheStateAlone)
{
    set ("midLevel", 8.0f);
    const auto good = savedState();
    // The saved state holds 8 and the live value is now 3, so each refused load below must still
    // read 3.
    set ("midLevel", 3.0f);

    auto truncated = good;
    truncated.setSize (good.getSize() / 2); // the length field now exceeds the data: parse what is there
    processor->setStateInformation (truncated.getData(), (int) truncated.getSize());
    EXPECT_FLOAT_EQ (get ("midLevel"), 3.0f);

    // The child names a real parameter, so the foreign root tag is the sole reason to refuse it.
    const auto otherRoot = wrap ("<Other><PARAM id=\"midLevel\" value=\"9\"/></Other>");
    processor->setStateInformation (otherRoot.getData(), (int) otherRoot.getSize());
    EXPECT_FLOAT_EQ (get ("midLevel"), 3.0f);

    // Just the magic and a zero length, 8 bytes in all, one short of the smallest wrapper.
    const char tooShort[] = { 'V', 'C', '2', '!', 0, 0, 0, 0 };
    processor->setStateInformation (tooShort, sizeof (tooShort));
    processor->setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (get ("midLevel"), 3.0f);

    // The good state still loads after the refusals, so the 3 above did not come from a processor
    // that had stopped restoring.
    processor->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (get ("midLevel"), 8.0f);
}

namespace
{
// Counts only notifications that carry the program flag, so other changes reported through the
// same callback do not disturb the number.
struct ProgramChangeCounter : juce::AudioProcessorListener
{
    int programChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }
};

// Normalised values in host order, so two instances can be compared as a whole.
std::vector<float> parameterValues (TarvelProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}
} // namespace

// A program picked and then adjusted comes back as the current program with the adjustment kept, into a
// fresh instance or one sitting on another program, and the host hears that the program changed.
TEST_F (ProcessorFixture, RestoreBringsBackTheProgramWithoutItsSettings)
{
    processor->setCurrentProgram (25);
    set ("lowBoost", 3.3f); // the program has 0
    set ("midFreq", 1.0f);
    const auto saved = savedState();
    const auto expected = parameterValues (*processor);
    // The fallback of -1 is not a program, so a missing attribute cannot pass for 25.
    EXPECT_EQ (juce::parseXML (xmlOf (saved))->getIntAttribute ("program", -1), 25);

    // -1 leaves the new instance as constructed, 6 starts from a different program, and 25 already
    // has the saved program selected.
    for (const int sittingOn : { -1, 6, 25 })
    {
        TarvelProcessor target;
        if (sittingOn >= 0)
            target.setCurrentProgram (sittingOn);
        ProgramChangeCounter listener;
        target.addListener (&listener);
        target.setStateInformation (saved.getData(), (int) saved.getSize());
        target.removeListener (&listener);

        EXPECT_EQ (target.getCurrentProgram(), 25) << "sitting on " << sittingOn;
        // Had the restore applied program 25 after the parameters, "lowBoost" would be 0 again
        // instead of 3.3.
        EXPECT_EQ (parameterValues (target), expected) << "sitting on " << sittingOn;
        // Exactly one notification, even when 25 was already current.
        EXPECT_EQ (listener.programChanges, 1) << "sitting on " << sittingOn;
    }
}

// States from before the program was saved, and states with a program that is not one, keep the current
// program (and still tell the host, which may have moved its program parameter meanwhile).
TEST_F (ProcessorFixture, RestoreWithoutAValidProgramKeepsTheCurrentOne)
{
    set ("lowBoost", 4.0f);
    const auto xml = juce::parseXML (xmlOf (savedState()));
    // The empty entry stands for no attribute at all. 31 and -1 lie just outside 0 to 30, "7x" and
    // "1e1" begin with a digit but are not plain whole numbers, and the last one does not fit into
    // 32 bits.
    for (const juce::String program : { "", "31", "-1", "7x", "1e1", "99999999999" })
    {
        auto copy = *xml;
        if (program.isEmpty())
            copy.removeAttribute ("program");
        else
            copy.setAttribute ("program", program);
        // Selected again on each pass, before the listener is attached, so this change is not
        // counted.
        processor->setCurrentProgram (6);
        ProgramChangeCounter listener;
        processor->addListener (&listener);
        const auto blob = wrap (copy.toString());
        // A bad program does not make the state invalid: the restore still succeeds and brings
        // back the parameters.
        ASSERT_TRUE (processor->restoreState (blob.getData(), (int) blob.getSize()));
        processor->removeListener (&listener);
        EXPECT_EQ (processor->getCurrentProgram(), 6) << "\"" << program << "\"";
        EXPECT_FLOAT_EQ (get ("lowBoost"), 4.0f) << "\"" << program << "\"";
        EXPECT_EQ (listener.programChanges, 1);
    }
}
