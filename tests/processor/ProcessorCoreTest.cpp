/*
 * Drives the processor the way a host does: asks for its identity and bus layouts, prepares it,
 * sets parameters and runs blocks. The order of calls matters most for the gain link, because a
 * changed parameter reaches the applied gain when the next block runs, and the applied gain
 * reaches the "gainOut" parameter only when housekeeping() runs in place of the timer. The last
 * tests look at the samples themselves, including recovery after a block with a bad value.
 */
#include "support/ProcessorFixture.h"

#include <limits>

using tarveltest::ProcessorFixture;

TEST_F (ProcessorFixture, IdentityAndBusLayouts)
{
    EXPECT_EQ (processor->getName(), "Tarvel");
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 0.3);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getMainBusNumInputChannels(), 2);

    auto layoutOf = [] (juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    // Matching input and output layouts are accepted from 1 to 8 channels; 9 is the first count
    // refused.
    for (int n = 1; n <= 8; ++n)
    {
        const auto set = juce::AudioChannelSet::discreteChannels (n);
        EXPECT_TRUE (processor->checkBusesLayoutSupported (layoutOf (set, set))) << n << " channels";
    }
    const auto nine = juce::AudioChannelSet::discreteChannels (9);
    EXPECT_FALSE (processor->checkBusesLayoutSupported (layoutOf (nine, nine)));
    // Input and output must have the same number of channels, so mono to stereo is refused.
    EXPECT_FALSE (processor->checkBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    // Equal layouts are not enough: with no channels at all the layout is refused too.
    EXPECT_FALSE (processor->checkBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled())));
}

TEST_F (ProcessorFixture, ReportsEngineLatencyAfterPrepare)
{
    prepare (44100.0, 256);
    EXPECT_EQ (processor->getLatencySamples(), 72);
    set ("economy", 1.0f); // a session saved in economy mode reports that mode's latency from the start
    // The mode is read during prepare, so the latency is right before any block has run.
    prepare (44100.0, 256);
    EXPECT_EQ (processor->getLatencySamples(), 4);
}

TEST_F (ProcessorFixture, GainLinkKeepsTheSoundAcrossEngageAndRelease)
{
    prepare();
    juce::AudioBuffer<float> block (2, 64);
    auto run = [&] {
        block.clear();
        process (block);
    };

    // the link starts engaged with a sum of 0: release it and let the timer settle "gainOut"
    set ("gainLink", 0.0f);
    run();
    processor->housekeeping();
    // This has to come after the release has settled; a write-back still pending would keep the
    // old linked gain applied instead of this value.
    set ("gainOut", -2.0f);
    run();
    EXPECT_DOUBLE_EQ (processor->effectiveGainOut.load(), -2.0);
    EXPECT_FALSE (processor->pushPendingFlag.load());

    set ("gainLink", 1.0f); // engage: the sum in + out is captured
    run();
    set ("gainIn", 6.0f);
    run();
    // The captured sum is 0 dB in plus -2 dB out, that is -2; with the input at +6 the applied
    // output is -2 - 6 = -8 dB.
    EXPECT_NEAR (processor->effectiveGainOut.load(), -8.0, 1e-6) << "input up 6 dB turns the output down 6 dB";
    EXPECT_FLOAT_EQ (get ("gainOut"), -2.0f) << "the parameter itself does not move";
    EXPECT_NEAR (processor->publishedLinkSum.load(), -2.0, 1e-6) << "the sum captured when the link engaged";

    set ("gainLink", 0.0f); // release: the applied gain is kept until written back
    run();
    EXPECT_NEAR (processor->effectiveGainOut.load(), -8.0, 1e-6);
    EXPECT_TRUE (processor->pushPendingFlag.load());

    processor->housekeeping(); // the timer writes the linked gain into the parameter
    // The looser tolerance allows for the value's trip through the normalised float parameter.
    EXPECT_NEAR (get ("gainOut"), -8.0f, 1e-4);
    run();
    EXPECT_NEAR (processor->effectiveGainOut.load(), -8.0, 1e-4);
    EXPECT_FALSE (processor->pushPendingFlag.load()) << "the write-back ends the pending state";

    set ("gainOut", -3.0f); // afterwards the knob is the user's again
    run();
    EXPECT_NEAR (processor->effectiveGainOut.load(), -3.0, 1e-6);
}

TEST_F (ProcessorFixture, NonFiniteBlockComesOutSilent)
{
    prepare();
    auto block = sineBlock (2, 256, 1000.0, 48000.0, 0.5f);
    // A single bad sample in one channel has to silence the whole block, the intact channel
    // included.
    block.setSample (1, 100, std::numeric_limits<float>::quiet_NaN());
    process (block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;

    // A clean block afterwards shows that the NaN did not stay behind in the processor's internal
    // state, where it would spoil all later output.
    auto next = sineBlock (2, 256, 1000.0, 48000.0, 0.5f);
    process (next);
    for (int i = 0; i < next.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (next.getSample (0, i)));
}

TEST_F (ProcessorFixture, ExtraOutputChannelsAreCleared)
{
    prepare (48000.0, 128, 2);
    juce::AudioBuffer<float> block (2, 128);
    block.clear();
    process (block);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (block.getSample (1, i), 0.0f);
}
