#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unistd.h>
#include <cmath>
#include <thread>
#include <vector>
#include <ctime>
#include <iostream>

using tarveltest::HostedPlugin;

namespace
{
/** Audio running on its own thread the way a host's audio callback does. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    int blocks() const { return done.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));
            processor.processBlock (buffer, midi);
            ++done;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> done { 0 };
    std::thread thread;
};

void storeZoom (int zoom)
{
    // the plug-in runs in this process, so it reads the same HOME
    auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                    .getChildFile ("Kelvane")
                    .getChildFile ("TARVEL.settings");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
    settings.setValue ("zoom", zoom);
    settings.saveIfNeeded();
}

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The plug-in's editor in a window of its own, as a host shows it; null when it has none. */
std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioProcessor& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }
    return editor;
}

class HostedEditorTest : public ::testing::TestWithParam<HostedPlugin::Format>
{
protected:
    // The editor writes the user's preferences: this process gets a home of its own, so parallel test
    // processes (and the user's own settings) stay apart. The LV2 host later moves HOME once more, to
    // its own folder. Both names carry the process id: tests started together must not share a folder.
    static void SetUpTestSuite()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("tarvel-editor-home-" + juce::String (::getpid()), "");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }
};
} // namespace

TEST_P (HostedEditorTest, OpensAtEveryZoomWhileAudioRuns)
{
    juce::String error;
    auto plugin = HostedPlugin::loadPrepared (GetParam(), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    AudioThread audio (*plugin);

    const struct { int zoom, width, height; } cases[] = { { 100, 1192, 338 }, { 125, 1490, 422 }, { 150, 1788, 507 } };
    for (const auto& c : cases)
    {
        storeZoom (c.zoom);
        auto editor = showEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        pumpMessages (300);
        EXPECT_EQ (editor->getWidth(), c.width) << "zoom " << c.zoom;
        EXPECT_EQ (editor->getHeight(), c.height) << "zoom " << c.zoom;
    }

    for (int i = 0; i < 20; ++i)
    {
        auto editor = showEditor (*plugin);
        ASSERT_NE (editor, nullptr) << "reopening " << i;
        pumpMessages (40);
    }
    EXPECT_GT (audio.blocks(), 100) << "the audio thread kept running";
}

TEST_P (HostedEditorTest, InstanceDestroyedWithItsEditorOpen)
{
    juce::String error;
    auto plugin = HostedPlugin::loadPrepared (GetParam(), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    storeZoom (100); // after loading: the LV2 host moves HOME to its own folder when it starts
    auto editor = showEditor (*plugin);
    ASSERT_NE (editor, nullptr);
    {
        AudioThread audio (*plugin);
        pumpMessages (300);
    }
    // no message handled in between: timers and refresh callbacks of the closed editor must not fire
    editor.reset();
    plugin.reset();
    pumpMessages (300);

    // the process-wide artwork went with the last editor; a new instance builds it again
    auto again = HostedPlugin::loadPrepared (GetParam(), 48000.0, 256, error);
    ASSERT_NE (again, nullptr) << error;
    std::unique_ptr<juce::AudioProcessorEditor> reopened (again->createEditorIfNeeded());
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getWidth(), 1192);
    reopened.reset();
}

TEST_P (HostedEditorTest, EditorOpenWhileTheHostAutomatesAndChangesPrograms)
{
    juce::String error;
    auto plugin = HostedPlugin::loadPrepared (GetParam(), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    storeZoom (100);

    auto editor = showEditor (*plugin);
    ASSERT_NE (editor, nullptr);

    AudioThread audio (*plugin);
    juce::Random random (1);
    auto& parameters = plugin->getParameters();
    for (int step = 0; step < 150; ++step)
    {
        auto* p = parameters[random.nextInt (parameters.size())];
        p->beginChangeGesture();
        p->setValueNotifyingHost (random.nextFloat());
        p->endChangeGesture();
        if (step % 15 == 0)
            plugin->setCurrentProgram (random.nextInt (plugin->getNumPrograms()));
        pumpMessages (20);
    }
    for (auto* p : parameters)
        EXPECT_TRUE (std::isfinite (p->getValue())) << p->getName (100);
    EXPECT_GT (audio.blocks(), 50);
}

namespace
{
/** CPU time of the calling thread (the message thread here), in seconds. */
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}
} // namespace

namespace juce
{
// the framework's own event-loop step: dispatches the next event, sleeping until one arrives
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Runs the message loop for `ms` the way a host's event loop does, asleep until something arrives.
    (runDispatchLoopUntil wakes every millisecond to look at the clock, which would be counted too.) */
void runEventLoop (int ms)
{
    bool over = false;
    juce::Timer::callAfterDelay (ms, [&over] { over = true; });
    while (!over)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** Share of a core the message thread used while the event loop ran for `ms`. */
double messageThreadShare (int ms)
{
    const double cpu = threadCpuSeconds();
    const double wall = juce::Time::getMillisecondCounterHiRes();
    runEventLoop (ms);
    return (threadCpuSeconds() - cpu) / ((juce::Time::getMillisecondCounterHiRes() - wall) * 1.0e-3);
}

/** The median share over `slices` one-second slices: a burst of load from other processes on the machine
    (which makes every wake-up dearer) spoils a slice or two, not the figure. */
double medianShare (int slices)
{
    std::vector<double> shares;
    for (int i = 0; i < slices; ++i)
        shares.push_back (messageThreadShare (1000));
    std::sort (shares.begin(), shares.end());
    return shares[shares.size() / 2];
}
} // namespace

TEST_P (HostedEditorTest, AnOpenEditorCostsTheMessageThreadLittle)
{
    juce::String error;
    auto plugin = HostedPlugin::loadPrepared (GetParam(), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    storeZoom (100);

    // what the framework's own window costs: an empty component of the editor's size, shown the same way
    double emptyWindow = 0.0;
    {
        juce::Component empty;
        empty.setSize (1192, 338);
        empty.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        empty.setVisible (true);
        runEventLoop (1000);
        emptyWindow = medianShare (3);
    }

    auto editor = showEditor (*plugin);
    ASSERT_NE (editor, nullptr);
    pumpMessages (4000); // first paint and artwork decoding well over

    const double idle = medianShare (5);
    double playing = 0.0;
    {
        AudioThread audio (*plugin);
        pumpMessages (300);
        playing = medianShare (5);
    }
    std::cout << HostedPlugin::nameOf (GetParam()) << " editor, message thread: idle " << idle * 100.0
              << " % of a core, with audio playing " << playing * 100.0 << " % (an empty window: "
              << emptyWindow * 100.0 << " %)\n";
    // guards against a view that repaints, recomputes or wakes the thread on every tick; the figures go in
    // the log. Most of what remains is the framework's: its windows' display-refresh timers (host and
    // plug-in side), the host's own timers, and every wake-up is dear on a virtual machine. Quiet, this
    // machine measures about 1 % both ways; the bounds leave room for a loaded two-core machine, where the
    // same work has measured up to 3 % idle and 6 % playing.
    EXPECT_LT (idle, 0.05);
    EXPECT_LT (playing, 0.10);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditorTest,
                          ::testing::Values (HostedPlugin::Format::vst3, HostedPlugin::Format::lv2),
                          [] (const auto& test) { return std::string (HostedPlugin::nameOf (test.param)); });
