#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using tarveltest::HostedPlugin;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

/** Every parameter as the host sees it, normalised. */
std::vector<float> hostView (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

/** The parameters whose host value differs from the expected one by more than `tolerance`, with both. */
std::string differing (juce::AudioPluginInstance& plugin, const std::vector<float>& expected,
                             float tolerance = 1e-5f)
{
    juce::StringArray names;
    const auto& params = plugin.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (std::abs (params[i]->getValue() - expected[(size_t) i]) > tolerance)
            names.add (params[i]->getName (40) + " " + juce::String (params[i]->getValue()) + " instead of "
                       + juce::String (expected[(size_t) i]));
    return names.joinIntoString ("; ").toStdString();
}

class HostedRecallTest : public ::testing::TestWithParam<HostedPlugin::Format>
{
protected:
    bool isVst3() const { return GetParam() == HostedPlugin::Format::vst3; }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = HostedPlugin::loadPrepared (GetParam(), kRate, kBlock, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    /** The host's view of every parameter of a fresh instance that has loaded `state`: what the state
        holds. (After a program change the framework's VST3 host does not hear of the settings the
        program wrote, so the view of the instance that saved can be out of date.) */
    std::vector<float> viewOfState (const juce::MemoryBlock& state)
    {
        auto fresh = load();
        if (fresh == nullptr)
            return {};
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        run (*fresh);
        return hostView (*fresh);
    }

    /** What the instance holds now, read the same way. */
    std::vector<float> viewOfState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return viewOfState (state);
    }

    /** A few blocks of a quiet tone: the host and the plug-in exchange parameter changes around each run. */
    static void run (juce::AudioPluginInstance& plugin, int blocks = 2)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i, 0.1f * (float) std::sin (0.05 * (b * kBlock + i)));
            plugin.processBlock (buffer, midi);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5); // the host's deferred parameter work
    }

    /** The index under which the host lists the program of that name (the LV2 host has its own order). */
    static int programNamed (juce::AudioPluginInstance& plugin, const char* utf8)
    {
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            if (plugin.getProgramName (i) == juce::String (juce::CharPointer_UTF8 (utf8)))
                return i;
        return -1;
    }

    /** A random value the parameter can take (a step of a stepped one). */
    static float randomValueOf (const juce::AudioProcessorParameter& p, juce::Random& random)
    {
        const int steps = p.getNumSteps();
        const float v = random.nextFloat();
        return steps > 1 && steps < 1000 ? (float) juce::roundToInt (v * (float) (steps - 1)) / (float) (steps - 1) : v;
    }

/** What a host does after loading a project: it sends every parameter it saved, its program
        parameter among them, back to the plug-in. */
    static void resendAll (juce::AudioPluginInstance& plugin, const std::vector<float>& saved)
    {
        const auto& params = plugin.getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            params[i]->beginChangeGesture();
            params[i]->setValueNotifyingHost (saved[(size_t) i]);
            params[i]->endChangeGesture();
        }
    }
};
} // namespace

// A program picked and then adjusted, saved, and loaded back into a fresh instance or into one sitting on
// another program: every parameter comes back as saved, and stays so when the host re-sends them all.
TEST_P (HostedRecallTest, AdjustedProgramComesBackAndSurvivesTheHostResendingIt)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const int telephone = programNamed (*first, "25 \xc2\xb7 Extreme Telephone");
    const int radio = programNamed (*first, "06 \xc2\xb7 Radio Voice");
    ASSERT_GE (telephone, 0);
    ASSERT_GE (radio, 0);

    first->setCurrentProgram (telephone);
    run (*first);
    auto* lowBoost = HostedPlugin::parameterNamed (*first, "Low Boost");
    ASSERT_NE (lowBoost, nullptr);
    lowBoost->setValueNotifyingHost (0.33f); // the program has none
    run (*first);
    juce::MemoryBlock state;
    first->getStateInformation (state);
    const auto saved = viewOfState (state);
    ASSERT_EQ (saved.size(), first->getParameters().size());
    ASSERT_NEAR (saved[(size_t) lowBoost->getParameterIndex()], 0.33f, 1e-5f) << "the adjustment is in the state";

    for (const int sittingOn : { -1, radio })
    {
        auto target = load();
        ASSERT_NE (target, nullptr);
        if (sittingOn >= 0)
        {
            target->setCurrentProgram (sittingOn);
            run (*target);
        }
        target->setStateInformation (state.getData(), (int) state.getSize());
        run (*target);
        const auto where = sittingOn < 0 ? juce::String ("fresh instance") : juce::String ("instance on program 06");
        EXPECT_EQ (differing (*target, saved), "") << where << ", after the restore";
        if (isVst3()) // an LV2 plug-in has no way to tell the host its program
        {
            EXPECT_EQ (target->getCurrentProgram(), telephone) << where;
        }

        resendAll (*target, saved);
        run (*target, 4);
        EXPECT_EQ (differing (*target, saved), "") << where << ", the host's view after it re-sent them";
        const auto held = viewOfState (*target);
        auto* heldLowBoost = HostedPlugin::parameterNamed (*target, "Low Boost");
        EXPECT_NEAR (held[(size_t) heldLowBoost->getParameterIndex()], 0.33f, 1e-5f)
            << where << ": the adjustment is still there after the host re-sent every parameter";
        EXPECT_EQ (held, saved) << where << ": what the instance holds after the host re-sent every parameter";
    }
}

// In the manner of a plug-in validator: random parameter moves and program changes, states saved along
// the way, and restores of a random earlier state over randomised parameters. Every restore must bring
// back the host's view of every parameter (the program parameter included) as it was saved.
TEST_P (HostedRecallTest, RandomisedChangesAndRestoresComeBackAsSaved)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const juce::int64 seed : { 1, 2 })
    {
        juce::Random random (seed);
        struct Saved
        {
            juce::MemoryBlock block;
            int program;
            std::vector<float> view; // what the state holds, read once
        };
        std::vector<Saved> states;
        int restores = 0;
        for (int step = 0; step < 120; ++step)
        {
            const auto& params = plugin->getParameters();
            switch (random.nextInt (4))
            {
                case 0:
                {
                    auto* p = params[random.nextInt (params.size())];
                    if (p != plugin->getBypassParameter())
                        p->setValueNotifyingHost (randomValueOf (*p, random));
                    break;
                }
                case 1:
                    plugin->setCurrentProgram (random.nextInt (plugin->getNumPrograms()));
                    break;
                case 2:
                {
                    run (*plugin);
                    juce::MemoryBlock block;
                    plugin->getStateInformation (block);
                    states.push_back ({ block, plugin->getCurrentProgram(), {} });
                    break;
                }
                default:
                {
                    if (states.empty())
                        break;
                    auto& saved = states[(size_t) random.nextInt ((int) states.size())];
                    if (saved.view.empty())
                        saved.view = viewOfState (saved.block);
                    for (auto* p : params)
                        if (p != plugin->getBypassParameter())
                            p->setValueNotifyingHost (randomValueOf (*p, random));
                    // Both of the framework's hosts deliver at their next run what was queued before it (LV2:
                    // the values the host holds; VST3: the settings a program change wrote), and that run
                    // would come after the restore and undo it: let them arrive first, as in a running host.
                    run (*plugin, 1);
                    plugin->setStateInformation (saved.block.getData(), (int) saved.block.getSize());
                    ++restores;
                    if (isVst3()) // what a validator checks, before any processing (the LV2 host learns at a run)
                    {
                        ASSERT_EQ (differing (*plugin, saved.view, 0.01f), "")
                            << "seed " << seed << ", step " << step << ", restore " << restores << ", before a run";
                    }
                    run (*plugin);
                    // a host keeps the value it was given for a continuous parameter; the plug-in holds the
                    // nearest step (0.1 dB of a gain is 0.002 of its range): half a program is 0.017
                    ASSERT_EQ (differing (*plugin, saved.view, 0.01f), "")
                        << "seed " << seed << ", step " << step << ", restore " << restores;
                    if (isVst3())
                    {
                        ASSERT_EQ (plugin->getCurrentProgram(), saved.program) << "seed " << seed << ", step " << step;
                    }
                }
            }
        }
        EXPECT_GT (restores, 10) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedRecallTest,
                          ::testing::Values (HostedPlugin::Format::vst3, HostedPlugin::Format::lv2),
                          [] (const auto& testInfo) { return std::string (HostedPlugin::nameOf (testInfo.param)); });
