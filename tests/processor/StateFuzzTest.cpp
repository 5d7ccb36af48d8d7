/*
 * Feeds thousands of damaged or hostile states to one processor and checks after each that its
 * parameters are still finite. Four kinds of input take turns: random bytes, a damaged good state,
 * hostile XML in a correct wrapper, and a false length field. Stored inputs that once caused
 * trouble follow, and these must be refused outright. The same instance is kept throughout, so
 * harm that builds up would show in the final restore and the audio blocks at the end.
 */
#include "support/ProcessorFixture.h"

#include <random>

using tarveltest::ProcessorFixture;

namespace
{
// Builds the binary wrapper by hand: four magic bytes, the length as a little-endian 32-bit
// number, then the text. The text is never parsed here, so it may hold anything.
juce::MemoryBlock wrapText (const juce::String& text)
{
    juce::MemoryBlock block;
    const auto utf8 = text.toUTF8();
    // The length is in bytes, not characters, and leaves out the terminator.
    const auto length = (juce::uint32) strlen (utf8.getAddress());
    block.append ("VC2!", 4);
    const juce::uint32 littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    block.append (&littleEndian, 4);
    block.append (utf8.getAddress(), length);
    block.append ("", 1);
    return block;
}

/** Hostile documents that parse: odd values, unknown ids, huge attributes, deep nesting. */
juce::String hostileDocument (std::mt19937& random)
{
    const char* ids[] = { "midLevel", "gainIn", "rv1", "netBypass", "refLevel", "q1Type", "nonsense", "" };
    const char* values[] = { "nan", "inf", "-inf", "1e308", "-1e308", "0.7", "abc", "", "5" };
    juce::String xml = random() % 2 ? "<Tarvel" : "<tArVeL";
    // The ranges go past both ends of what makes sense: "channelL" from -20 to 19, "stereoMode"
    // from -3 to 5.
    xml << " gainLinkOffset=\"" << values[random() % 9] << "\" channelL=\"" << (int) (random() % 40) - 20
        << "\" stereoMode=\"" << (int) (random() % 9) - 3 << "\" curveRange=\"" << values[random() % 9] << "\">";
    // The limit is drawn again on every pass, so the list usually ends early and long lists are
    // rare; 29 entries is the most it can reach.
    for (int i = 0; i < (int) (random() % 30); ++i)
        xml << "<PARAM id=\"" << ids[random() % 8] << "\" value=\"" << values[random() % 9] << "\"/>";
    if (random() % 4 == 0)
        xml << "<PARAM id=\"gainOut\" value=\"" << juce::String::repeatedString ("9", 100000) << "\"/>";
    if (random() % 4 == 0)
        xml << juce::String::repeatedString ("<a>", 5000) << juce::String::repeatedString ("</a>", 5000);
    xml << "</Tarvel>";
    return xml;
}

// Looks at both views of each parameter, the normalised value the host reads and the raw value in
// the parameter's own unit. The fatal assertions leave only this helper, so a caller that wants to
// stop has to check for the failure itself.
void expectUsable (TarvelProcessor& p)
{
    for (auto* param : p.getParameters())
        ASSERT_TRUE (std::isfinite (param->getValue())) << param->getName (50);
    for (const char* id : tarvelpro::kParamIds)
        ASSERT_TRUE (std::isfinite (p.apvts.getRawParameterValue (id)->load())) << id;
}
} // namespace

TEST_F (ProcessorFixture, GarbageStatesNeverHarmTheInstance)
{
    prepare (48000.0, 128);
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random (1234);
    set ("midLevel", 7.0f);
    const auto good = savedState();

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock blob;
        switch (round % 4)
        {
            case 0: // random bytes, sometimes with our magic
            {
                blob.setSize (random() % 200 + 1);
                for (size_t i = 0; i < blob.getSize(); ++i)
                    blob[i] = (char) random();
                // With the magic in place the bytes get past the first check and reach the code
                // that reads the length. Blocks shorter than four bytes receive just the part that
                // fits.
                if (random() % 2)
                    blob.copyFrom ("VC2!", 0, 4);
                break;
            }
            case 1: // a good state, bit-flipped or cut
            {
                blob = good;
                for (int flips = (int) (random() % 8); flips > 0; --flips)
                    blob[random() % blob.getSize()] ^= (char) (1 << (random() % 8));
                // Cuts to anything from one byte up to the full size, so the length field may
                // promise more than is there.
                if (random() % 2)
                    blob.setSize (random() % blob.getSize() + 1);
                break;
            }
            case 2:
                blob = wrapText (hostileDocument (random));
                break;
            default: // a length field far beyond the data
            {
                blob = good;
                // The largest positive signed 32-bit value; it replaces the length field, which
                // starts at byte 4 after the magic.
                const juce::uint32 huge = 0x7fffffff;
                blob.copyFrom (&huge, 4, 4);
                break;
            }
        }
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        expectUsable (*processor);
        // Stops at the first bad round instead of repeating the failure for thousands more.
        if (HasFatalFailure())
            return;
    }

    // inputs the fuzzer found: one made the XML parser read past the text, one kept it busy for minutes
    processor->setStateInformation (good.getData(), (int) good.getSize());
    const auto findings = juce::File (TARVEL_FUZZ_FINDINGS).findChildFiles (juce::File::findFiles, false, "*.bin");
    // Without this a wrong or empty folder would skip the loop and pass unnoticed.
    EXPECT_FALSE (findings.isEmpty());
    for (const auto& file : findings)
    {
        juce::MemoryBlock found;
        ASSERT_TRUE (file.loadFileAsData (found));
        processor->setStateInformation (found.getData(), (int) found.getSize());
        expectUsable (*processor);
        // "midLevel" was put back to 7 just before the loop, so any other value means part of the
        // input was taken over.
        EXPECT_FLOAT_EQ (get ("midLevel"), 7.0f) << file.getFileName() << " was refused";
    }

    // still restores a real state and still processes audio
    set ("midLevel", 2.0f);
    // "midLevel" was moved to 2 first, so reading 7 afterwards proves that the restore took
    // effect.
    processor->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (get ("midLevel"), 7.0f);
    auto block = sineBlock (2, 128, 440.0, 48000.0, 0.3f);
    for (int i = 0; i < 20; ++i)
        process (block);
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE (std::isfinite (block.getSample (0, i)));
}
