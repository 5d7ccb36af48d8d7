#include "CurveSnapshots.h"
#include "MouseEvents.h"
#include "support/ProcessorFixture.h"

#include "ui/companions/CurveDrawer.h"

#include <gtest/gtest.h>

#include <ctime>

using tarvelui::CurveDrawer;

namespace
{
/** CPU time of the calling thread, in seconds. */
double threadSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

template <typename Work> double secondsPer (int repeats, Work&& work)
{
    const double start = threadSeconds();
    for (int i = 0; i < repeats; ++i)
        work (i);
    return (threadSeconds() - start) / repeats;
}

struct CurveCost : tarveltest::ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        prepare (48000.0, 512, 2);
        processor->setCurrentProgram (21);
        view = std::make_unique<CurveDrawer> (*processor);
        view->setSize (1192, 240);
        view->tick (true);

        // a full ring of programme for the analyser
        juce::AudioBuffer<float> block (2, 4096);
        juce::MidiBuffer midi;
        for (long long start = 0; start < 40000; start += block.getNumSamples())
        {
            tarveltest::programmeBlock (block, 48000.0, start);
            processor->processBlock (block, midi);
        }
    }

    void TearDown() override
    {
        view.reset();
        ProcessorFixture::TearDown();
    }

    void paintOnce (juce::Image& image, float scale)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view->paintEntireComponent (g, false);
    }

    void report (const char* key, double value, const char* unit)
    {
        RecordProperty (key, juce::String (value, 3).toStdString());
        std::printf ("%-44s %9.3f %s\n", key, value, unit);
    }

    std::unique_ptr<CurveDrawer> view;
};
} // namespace

// Cost figures of the message-thread work, printed and recorded. The bounds only catch gross regressions
// (a transform or a curve computed far more often than it should be); the machines running this are shared.
TEST_F (CurveCost, RecomputationPaintAndAnalyser)
{
    const double recompute = secondsPer (20, [this] (int) { view->recompute(); });
    report ("curve recomputation (ms)", recompute * 1e3, "ms");

    const double idleTick = secondsPer (200, [this] (int) { view->tick (true); });
    processor->apvts.state.setProperty ("analyzer", false, nullptr);
    const double noAnalyserTick = secondsPer (200, [this] (int) { view->tick (true); });
    report ("tick, analyser off, nothing changed (ms)", noAnalyserTick * 1e3, "ms");
    processor->apvts.state.setProperty ("analyzer", true, nullptr);

    juce::Image image (juce::Image::ARGB, 1192, 240, true);
    processor->apvts.state.setProperty ("curveEdit", true, nullptr);
    view->tick (true);
    const auto mid = view->handlePos (2);
    view->mouseMove (mouseEventAt (*view, mid.x, mid.y));
    const double editPaint = secondsPer (30, [&] (int) { paintOnce (image, 1.0f); });
    report ("edit-mode paint, 100 % (ms)", editPaint * 1e3, "ms");
    processor->apvts.state.setProperty ("curveEdit", false, nullptr);

    for (const float scale : { 1.0f, 1.5f })
    {
        juce::Image scaled (juce::Image::ARGB, (int) (1192 * scale), (int) (240 * scale), true);
        view->analyzerMid = view->analyzerSide = true;
        view->analyzerOver = false;
        const double perTick = secondsPer (60,
                                           [&] (int)
                                           {
                                               view->tick (true);
                                               paintOnce (scaled, scale);
                                           });
        const auto key = juce::String ("analyser mid+side, tick and paint at ") +
                         juce::String (juce::roundToInt (scale * 100)) + " %";
        report ((key + " (% of a core at 30 Hz)").toRawUTF8(), perTick * 30.0 * 100.0, "%");
        if (scale == 1.0f)
        {
            EXPECT_LT (perTick * 30.0, 0.25) << "a quarter of a core for the analyser";
        }
    }
    const double analyseOnly = secondsPer (60, [this] (int i) { view->analyse (i % 2); });
    report ("one analyser update (ms)", analyseOnly * 1e3, "ms");
    report ("tick with analyser, no paint (ms)", idleTick * 1e3, "ms");

    EXPECT_LT (noAnalyserTick, recompute / 2.0) << "an unchanged curve is not recomputed";
}
