/*
 * Checks which channels the processor works on, what happens to the others, and how a routing
 * change is carried out. Most tests set a routing, prepare a bus layout, and run generated signals
 * through collect(), comparing the output with the delayed input or with another run. The routing
 * lives in properties of the parameter state and takes effect through applyRouting() or
 * setChannels(); the router exposes it as one packed word. The last test compares the analyser's
 * feed with the routed output.
 */
#include "support/ProcessorFixture.h"

#include <functional>

namespace
{
using Generator = std::function<float (int channel, int sample)>;

/** A different tone on every channel. */
float tone (int channel, int sample)
{
    // Frequency and starting phase both depend on the channel, so a swapped or misrouted channel
    // cannot pass for another.
    return 0.2f * (float) std::sin (0.01 * (channel + 1) * sample + channel);
}

/** Runs `blocks` blocks of 256 samples of the generated input and returns the whole output. */
juce::AudioBuffer<float> collect (TarvelProcessor& p, int channels, int blocks, const Generator& input = tone)
{
    // The sample index passed to the generator restarts at 0 on each call, so a signal spread over
    // two calls is continuous only if the first call covers whole periods.
    juce::AudioBuffer<float> all (channels, blocks * 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (channels, 256);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 256; ++i)
                block.setSample (ch, i, input (ch, b * 256 + i));
        p.processBlock (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            all.copyFrom (ch, b * 256, block, ch, 0, 256);
    }
    return all;
}

class RoutingFixture : public tarveltest::ProcessorFixture
{
protected:
    // Channel numbers count from 0 and -1 means no channel on that side. The properties have to be
    // written before applyRouting() is called.
    void route (int left, int right, int mode)
    {
        processor->apvts.state.setProperty ("channelL", left, nullptr);
        processor->apvts.state.setProperty ("channelR", right, nullptr);
        processor->apvts.state.setProperty ("stereoMode", mode, nullptr);
        processor->applyRouting();
    }
};
} // namespace

TEST_F (RoutingFixture, SixChannelBusProcessesThePairAndDelaysTheRest)
{
    route (2, 3, 0);
    prepare (48000.0, 256, 6);
    const int latency = processor->getLatencySamples();
    ASSERT_GT (latency, 0);
    const auto out = collect (*processor, 6, 40);

    // Compared for exact equality: unrouted channels may be delayed by the reported latency but
    // not altered in any bit. The first `latency` samples are skipped because they precede any
    // input.
    for (int ch : { 0, 1, 4, 5 })
        for (int i = latency; i < 40 * 256; ++i)
            ASSERT_EQ (out.getSample (ch, i), tone (ch, i - latency)) << "channel " << ch << " sample " << i;

    // channels 2 and 3 come out exactly as a stereo instance processes the same two signals
    tarveltest::ProcessorFixture::SetUp();
    prepare (48000.0, 256, 2);
    // Feeds the tones of channels 2 and 3 to a two-channel bus, so its outputs 0 and 1 are the
    // reference for the routed pair.
    const auto expected = collect (*processor, 2, 40, [] (int ch, int i) { return tone (ch + 2, i); });
    for (int i = 0; i < 40 * 256; ++i)
    {
        ASSERT_EQ (out.getSample (2, i), expected.getSample (0, i)) << i;
        ASSERT_EQ (out.getSample (3, i), expected.getSample (1, i)) << i;
    }
}

TEST_F (RoutingFixture, NamingOneChannelForBothSidesSwaps)
{
    prepare();
    processor->setChannels (1, 1);
    EXPECT_EQ (processor->channelL(), 1);
    EXPECT_EQ (processor->channelR(), 0);
    // The low four bits hold the left channel plus one and the next four the right channel plus
    // one. Left 1 and right 0 give 0x12; left 0 and no right give 0x01.
    EXPECT_EQ (processor->getRouter().requestedRouting(), 0x12);
    processor->setChannels (0, -1);
    EXPECT_EQ (processor->channelR(), -1);
    EXPECT_EQ (processor->getRouter().requestedRouting(), 0x01);
}

TEST_F (RoutingFixture, ChangeFadesOutRestartsTheEngineAndFadesIn)
{
    set ("economy", 1.0f); // settles fast
    prepare (48000.0, 256, 2);
    // Both channels carry the same tone, so swapping them changes nothing in the signal and any
    // level change comes from the fades. The 40 blocks before the swap are 10240 samples or 256
    // whole periods, so the next call continues in phase.
    const auto sine = [] (int, int i) { return 0.25f * (float) std::sin (2.0 * 3.14159265358979 * 1200.0 * i / 48000.0); };
    collect (*processor, 2, 40, sine);
    processor->setChannels (1, 0); // swap the sides
    const auto out = collect (*processor, 2, 12, sine);
    const auto rms = [&out] (int from, int length) {
        return out.getRMSLevel (0, from, length);
    };
    const float level = rms (0, 40); // 40 samples are one period
    ASSERT_GT (level, 0.1f);
    // The window is centred on sample 240, the middle of the 480-sample fade-out.
    EXPECT_NEAR (rms (220, 40), 0.5f * level, 0.05f * level) << "halfway through the 10 ms fade-out";
    EXPECT_LT (rms (440, 40), 0.1f * level) << "silent at the switch";
    // The 960-sample fade-in starts at 480, so this window is centred on its midpoint at sample
    // 960.
    EXPECT_NEAR (rms (480 + 460, 40), 0.5f * level, 0.05f * level) << "halfway through the 20 ms fade-in";
    EXPECT_NEAR (rms (480 + 960 + 1200, 40), level, 0.05f * level) << "back after the fade-in";
}

TEST_F (RoutingFixture, MidOnlyProcessesTheMidAndDelaysTheSide)
{
    route (0, 1, 1);
    prepare (48000.0, 256, 2);
    const int latency = processor->getLatencySamples();
    const auto wave = [] (int i) { return 0.2f * (float) std::sin (0.05 * i); };

    // Opposite signals in the two channels cancel in the mid and leave pure side.
    const auto side = collect (*processor, 2, 30, [&] (int ch, int i) { return ch == 0 ? wave (i) : -wave (i); });
    // Beyond the latency, 2000 more samples are left for the processing to settle.
    for (int i = latency + 2000; i < 30 * 256; ++i)
    {
        ASSERT_NEAR (side.getSample (0, i), wave (i - latency), 1e-4) << "pure side only delayed, sample " << i;
        ASSERT_NEAR (side.getSample (1, i), -wave (i - latency), 1e-4);
    }

    set ("highLevel", 10.0f); // make processing audible
    tarveltest::ProcessorFixture::SetUp();
    set ("highLevel", 10.0f);
    route (0, 1, 1);
    prepare (48000.0, 256, 2);
    const auto mid = collect (*processor, 2, 30, [&] (int, int i) { return wave (i); });
    double difference = 0.0;
    for (int i = latency + 2000; i < 30 * 256; ++i)
    {
        // Equal inputs have no side, so the two outputs must match exactly.
        ASSERT_EQ (mid.getSample (0, i), mid.getSample (1, i));
        difference = std::max (difference, (double) std::abs (mid.getSample (0, i) - wave (i - latency)));
    }
    EXPECT_GT (difference, 1e-3) << "pure mid is processed";
}

TEST_F (RoutingFixture, MonoBusIgnoresTheStereoMode)
{
    route (0, 1, 2);
    prepare (48000.0, 256, 1);
    // Applied again now that the one-channel bus is prepared, since route() ran before that.
    processor->applyRouting();
    // The bits from 8 upwards carry the stereo mode, which must read 0 here although mode 2 was
    // requested.
    EXPECT_EQ (processor->getRouter().requestedRouting() >> 8, 0);
}

// The curve view's analyser takes the routed channels' output: the mid of the pair, or the one routed
// channel, named by the routing word even where the router has no right side (a one-channel bus).
TEST_F (RoutingFixture, AnalysisFeedFollowsTheRoutedChannels)
{
    struct Case
    {
        int busChannels, left, right;
    };
    // Includes a one-channel bus fed from either side, pairs in order, and a reversed pair on a
    // wider bus.
    for (const auto& c : { Case { 1, 0, -1 }, Case { 1, -1, 0 }, Case { 2, 0, 1 }, Case { 2, -1, 1 }, Case { 2, 1, -1 },
                           Case { 4, 3, 2 } })
    {
        SetUp();
        route (c.left, c.right, 0);
        prepare (48000.0, 256, c.busChannels);
        processor->analysisWanted = true;
        // One block of 256 samples, so analyser index i lines up with output sample i and the
        // write position ends at 256.
        const auto out = collect (*processor, c.busChannels, 1);
        const auto label = juce::String (c.busChannels) + " channel(s), routing (" + juce::String (c.left) + ", "
                           + juce::String (c.right) + ")";

        double level = 0.0, midError = 0.0, sideError = 0.0;
        for (int i = 0; i < 256; ++i)
        {
            const float a = c.left >= 0 ? out.getSample (c.left, i) : 0.0f;
            const float b = c.right >= 0 ? out.getSample (c.right, i) : 0.0f;
            const bool both = c.left >= 0 && c.right >= 0;
            // With one side routed, the mid is that channel at full level, not halved, and the
            // side is 0.
            const float mid = both ? (a + b) * 0.5f : (c.left >= 0 ? a : b);
            const float side = both ? (a - b) * 0.5f : 0.0f;
            level = std::max (level, (double) std::abs (mid));
            midError = std::max (midError, (double) std::abs (processor->analysis.mid (i) - mid));
            sideError = std::max (sideError, (double) std::abs (processor->analysis.side (i) - side));
        }
        EXPECT_EQ (processor->analysis.writePosition(), 256) << label;
        // Guards the exact comparisons below, which silence on both sides would also satisfy.
        EXPECT_GT (level, 0.01) << label << ": the analyser sees the signal";
        EXPECT_EQ (midError, 0.0) << label;
        EXPECT_EQ (sideError, 0.0) << label;
    }
}
