/*
 * Loads the built plug-in in each format and checks what a host sees of it: its name and parameter
 * list, finite and audible output with a bounded latency, and the channel layouts it accepts. The
 * parameterised tests get a new instance from the fixture, loaded but not yet prepared, so a test
 * that processes audio must prepare it first. The layout test stands apart and loads its own VST3
 * instance.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using tarveltest::HostedPlugin;

namespace
{
// The order matters: under VST3 each name is compared with the parameter at the same index. The
// loop in IdentityAndParameters runs to a fixed 24, so a change in the length of this list has to
// be made there too.
const char* const kParameterNames[] = {
    "Low Boost",   "Low Boost Frequency", "Low Atten",  "Low Atten Frequency", "Mid Level",  "Mid Frequency",
    "Mid Width",   "High Level",          "High Frequency", "EQ Bypass",       "Input Gain", "Output Gain",
    "Gain Link",   "Input Transformer",   "Reference Level", "Q1 J113",        "RV1 Q1 Bias", "Feedback",
    "Q2 J113",     "RV2 Q2 Bias",         "Bias",       "Iron",                "Iron Dose",  "Eco Mode",
};

class HostedPluginTest : public ::testing::TestWithParam<HostedPlugin::Format>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    void SetUp() override
    {
        juce::String error;
        plugin = HostedPlugin::load (GetParam(), rate, block, error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // plugin without a null check.
        ASSERT_NE (plugin, nullptr) << error;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_P (HostedPluginTest, IdentityAndParameters)
{
    EXPECT_EQ (plugin->getName(), "Tarvel");
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (100));

    // VST3 keeps our order; the LV2 host lists parameters by URI. Anything beyond our 24 is the
    // wrapper's own (host bypass, program change).
    juce::StringArray extras (names);
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_TRUE (names.contains (kParameterNames[i])) << kParameterNames[i];
        // The size check keeps a short list from adding an order failure to the missing-name
        // failure above.
        if (GetParam() == HostedPlugin::Format::vst3 && i < names.size())
        {
            EXPECT_EQ (names[i], juce::String (kParameterNames[i])) << "parameter " << i;
        }
        extras.removeString (kParameterNames[i]);
    }
    for (const auto& name : extras)
        EXPECT_TRUE (name.containsIgnoreCase ("bypass") || name.containsIgnoreCase ("program")) << name;
}

TEST_P (HostedPluginTest, ProcessesAudioAndReportsLatency)
{
    plugin->setPlayConfigDetails (2, 2, rate, block);
    plugin->prepareToPlay (rate, block);
    EXPECT_GE (plugin->getLatencySamples(), 0);
    EXPECT_LT (plugin->getLatencySamples(), 1024);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int b = 0; b < 20; ++b)
    {
        // The buffer is processed in place, so it is refilled each round. Counting samples across
        // blocks keeps the sine continuous: block 1 starts at sample 256, not at phase zero.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.25f * (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * (b * block + i) / rate));
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const float s = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (s));
                energy += (double) s * s;
            }
    }
    // The input alone holds about 320: 0.25² / 2 times 20 × 256 × 2 samples. The low bound
    // therefore tells sound from silence and leaves the gain open.
    EXPECT_GT (energy, 1.0) << "the plug-in passes the tone";
    plugin->releaseResources();
}

TEST (HostedVst3, AcceptsEqualLayoutsOfOneToEightChannels)
{
    juce::String error;
    auto plugin = HostedPlugin::load (HostedPlugin::Format::vst3, 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto layoutOf = [] (juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest,
                          ::testing::Values (HostedPlugin::Format::vst3, HostedPlugin::Format::lv2),
                          [] (const auto& testInfo) { return std::string (HostedPlugin::nameOf (testInfo.param)); });
