/*
 * Runs the plug-in as a host would, once for each format listed at the end, and judges its
 * programs and its saved state by what comes out of processBlock. Both tests get their instances
 * from load() and feed them through render(), whose input depends only on block, channel and
 * sample position, so two renders can be compared sample by sample. Within a test an instance
 * keeps its running state from one render to the next, which is why the order of settling,
 * resetting and rendering matters.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using tarveltest::HostedPlugin;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

class HostedStateTest : public ::testing::TestWithParam<HostedPlugin::Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = HostedPlugin::loadPrepared (GetParam(), kRate, kBlock, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    // The sample counter starts at 0 on each call, so equal block counts give equal input. Output
    // is appended block by block, channel 0 and then channel 1: 40 blocks give 40 · 2 · 256 =
    // 20480 floats.
    static std::vector<float> render (juce::AudioPluginInstance& plugin, int blocks)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const int n = b * kBlock + i;
                    buffer.setSample (ch, i, 0.2f * (float) std::sin (0.031 * n * (ch + 1)) + 0.05f * (float) std::sin (0.9 * n));
                }
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + kBlock);
        }
        return out;
    }
};
} // namespace

TEST_P (HostedStateTest, ListsAndSelectsTheFactoryPrograms)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 31);
    juce::StringArray names; // the LV2 host lists presets in its own order
    for (int i = 0; i < 31; ++i)
        names.add (plugin->getProgramName (i));
    EXPECT_TRUE (names.contains (juce::String (juce::CharPointer_UTF8 ("00 \xc2\xb7 Neutral"))));
    EXPECT_TRUE (names.contains (juce::String (juce::CharPointer_UTF8 ("25 \xc2\xb7 Extreme Telephone"))));

    const auto neutral = render (*plugin, 40);
    plugin->setCurrentProgram (names.indexOf (juce::String (juce::CharPointer_UTF8 ("25 \xc2\xb7 Extreme Telephone"))));
    render (*plugin, 40); // let the change settle
    const auto telephone = render (*plugin, 40);
    double change = 0.0, level = 0.0;
    for (size_t i = 0; i < neutral.size(); ++i)
    {
        change += std::pow (telephone[i] - neutral[i], 2.0);
        level += std::pow (neutral[i], 2.0);
    }
    // Compares energies: the difference must exceed a tenth of the neutral energy, which is about
    // 0.32 of its RMS level.
    EXPECT_GT (change, 0.1 * level) << "the program changed the sound";
}

TEST_P (HostedStateTest, StateRestoredIntoAFreshInstanceSoundsTheSame)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    for (const auto& [name, value] : { std::pair { "Mid Level", 0.83f }, { "High Level", 0.2f }, { "Input Gain", 0.6f },
                                       { "Iron", 1.0f }, { "RV1 Q1 Bias", 0.3f } })
    {
        auto* p = HostedPlugin::parameterNamed (*first, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (value);
    }
    // Processing between the parameter changes and the state request lets the plug-in take the new
    // values in first.
    render (*first, 4);
    juce::MemoryBlock state;
    first->getStateInformation (state);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // both start from silence with the same settings
    first->reset();
    // The first instance has already processed four blocks and the second none, so both are
    // prepared anew before they are compared.
    first->releaseResources();
    first->prepareToPlay (kRate, kBlock);
    second->releaseResources();
    second->prepareToPlay (kRate, kBlock);
    const auto a = render (*first, 40);
    const auto b = render (*second, 40);
    ASSERT_EQ (a.size(), b.size());
    // Exact equality, with an assertion that stops at the first difference instead of reporting
    // thousands.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedStateTest,
                          ::testing::Values (HostedPlugin::Format::vst3, HostedPlugin::Format::lv2),
                          [] (const auto& testInfo) { return std::string (HostedPlugin::nameOf (testInfo.param)); });
