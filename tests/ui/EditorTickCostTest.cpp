#include "TemporaryHome.h"

#include "processor/TarvelProcessor.h"
#include "ui/shell/Preferences.h"
#include "ui/shell/TarvelEditor.h"

#include <gtest/gtest.h>

#include <iostream>

// What one second of an open, idle editor costs in its own periodic work, each step timed alone and
// weighted by how often it runs (the panel, bar and curve polls at 30 Hz, the monitor at 20 Hz, the
// display refresh at 100 Hz while it runs). The figures go in the log; the guard is loose.

namespace
{
double microsecondsPer (int count, const std::function<void()>& step)
{
    for (int i = 0; i < 20; ++i)
        step();
    const auto start = juce::Time::getHighResolutionTicks();
    for (int i = 0; i < count; ++i)
        step();
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1.0e6 / count;
}
} // namespace

TEST (EditorTickCost, AnIdleSecondOfTheEditorsOwnWork)
{
    TemporaryHome home;
    TarvelProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    tarvelui::saveZoom (100);
    std::unique_ptr<TarvelEditor> editor (static_cast<TarvelEditor*> (processor.createEditor()));

    // as the timers run them: a hidden face or curve view ticks only while visible
    auto& front = editor->frontView();
    auto& calib = editor->calibView();
    auto& curve = editor->curveView();
    const double frontPoll = microsecondsPer (2000, [&] { front.poll(); });
    const double barTick = microsecondsPer (2000, [&] { editor->bar().tick(); });
    const double monitor = microsecondsPer (2000, [&] { editor->updateLamp(); });
    const double hiddenCurve = microsecondsPer (2000, [&] { curve.tick (false); });
    const double hiddenFace = microsecondsPer (2000, [&] { calib.poll(); });
    const double frame = microsecondsPer (2000, [&] { editor->refreshFrame (juce::Time::getMillisecondCounterHiRes()); });

    const double perSecond = 30.0 * (frontPoll + barTick) + 20.0 * monitor;
    std::cout << "editor ticks (us): front poll " << frontPoll << ", bar " << barTick << ", monitor " << monitor
              << ", hidden curve tick " << hiddenCurve << ", hidden face poll " << hiddenFace << ", display frame "
              << frame << "\n"
              << "an idle second: " << perSecond << " us of the editor's own work (" << perSecond * 1.0e-4
              << " % of a core)\n";
    RecordProperty ("idleMicrosecondsPerSecond", (int) perSecond);
    EXPECT_LT (perSecond, 5000.0); // 0.5 % of a core: far above what it is, far below a tick that repaints
}
