/*
 * Measures the CPU time of the curve view's work on the calling thread: recomputation, idle and
 * hidden ticks, mouse editing, and analyser updates with their painting. The fixture settles a
 * processor and a view and fills the analyser's ring with audio; the single test then takes the
 * view through its modes in order, switching state between the measurements. Figures come from
 * secondsPer and go out through report, and two of them are also held against bounds.
 */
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
    // Counts just the time this thread spends running, so waiting is left out, and so is work done
    // by other threads.
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Seconds per call of `work`: the best of five batches, as other processes share the machine. */
template <typename Work> double secondsPer (int repeats, Work&& work)
{
    // The minimum is kept because interference can only add time. The work runs five times
    // `repeats` in all, with its index starting again at 0 in each batch.
    double best = 1.0e9;
    for (int batch = 0; batch < 5; ++batch)
    {
        const double start = threadSeconds();
        for (int i = 0; i < repeats; ++i)
            work (i);
        best = std::min (best, (threadSeconds() - start) / repeats);
    }
    return best;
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
        // Has to come before the audio: this tick makes the view ask for samples, and the
        // processor feeds the ring only while they are wanted.
        view->tick (true);

        // a full ring of programme for the analyser
        juce::AudioBuffer<float> block (2, 4096);
        juce::MidiBuffer midi;
        tarveltest::Programme programme (48000.0);
        // Ends after ten blocks, 40960 samples, the first multiple of 4096 that reaches 40000.
        for (int filled = 0; filled < 40000; filled += block.getNumSamples())
        {
            programme.fill (block);
            processor->processBlock (block, midi);
        }
    }

    void TearDown() override
    {
        view.reset();
        ProcessorFixture::TearDown();
    }

    /** Paints as the framework does for a repaint of `area`: clipped to it, at a zoom. */
    void paintOnce (juce::Image& image, float scale, juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Clipping comes after the scale, so the area is in the view's own coordinates: at 1.5, an
        // area 100 px wide covers 150 px of the image.
        g.reduceClipRegion (area);
        view->paintEntireComponent (g, false);
    }

    // Sends a figure both to the console and to the test's recorded properties, where results of
    // different runs can be compared.
    void report (const char* key, double value, const char* unit)
    {
        RecordProperty (key, juce::String (value, 4).toStdString());
        std::printf ("%-72s %9.4f %s\n", key, value, unit);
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

    // The analyser is off so that this tick measures just the check for changes; it is the figure
    // compared with a full recomputation at the end.
    processor->apvts.state.setProperty ("analyzer", false, nullptr);
    const double noAnalyserTick = secondsPer (200, [this] (int) { view->tick (true); });
    report ("tick, analyser off, nothing changed (ms)", noAnalyserTick * 1e3, "ms");
    processor->apvts.state.setProperty ("analyzer", true, nullptr);

    juce::Image image (juce::Image::ARGB, 1192, 240, true);
    processor->apvts.state.setProperty ("curveEdit", true, nullptr);
    view->tick (true);
    const auto mid = view->handlePos (2);
    // Two points one pixel apart, used in turn, make each call a real move. The repeat count is
    // even, so the alternation also holds from one batch to the next.
    const juce::MouseEvent moves[] = { mouseEventAt (*view, mid.x, mid.y),
                                       mouseEventAt (*view, mid.x + 1.0f, mid.y) };
    const double hover = secondsPer (30, [&] (int i) { view->mouseMove (moves[i % 2]); });
    report ("edit mode, one mouse move (ms)", hover * 1e3, "ms");
    const double editPaint = secondsPer (30, [&] (int) { paintOnce (image, 1.0f, view->getLocalBounds()); });
    report ("edit-mode paint, whole view, 100 % (ms)", editPaint * 1e3, "ms");
    // The timed steps need a handle held down. The release comes after the timing and before edit
    // mode is switched off.
    view->mouseDown (mouseEventAt (*view, mid.x, mid.y));
    // Going 4 px up and back changes the level at each step, so the tick has a new curve to
    // compute.
    const juce::MouseEvent drags[] = { mouseEventAt (*view, mid.x, mid.y - 4.0f),
                                       mouseEventAt (*view, mid.x, mid.y) };
    const double dragStep = secondsPer (10,
                                        [&] (int i)
                                        {
                                            view->mouseDrag (drags[i % 2]);
                                            view->tick (true);
                                            paintOnce (image, 1.0f, view->getLocalBounds());
                                        });
    view->mouseUp (drags[1]);
    report ("drag step: move, recompute, paint (ms)", dragStep * 1e3, "ms");
    processor->apvts.state.setProperty ("curveEdit", false, nullptr);

    view->analyzerMid = view->analyzerSide = true;
    view->analyzerOver = false;
    // Alternates between 0 and 1, so the figure is an average over both.
    const double analyseOnly = secondsPer (60, [this] (int i) { view->analyse (i % 2); });
    report ("one analyser update (ms)", analyseOnly * 1e3, "ms");
    for (const float scale : { 1.0f, 1.5f })
    {
        juce::Image scaled (juce::Image::ARGB, (int) (1192 * scale), (int) (240 * scale), true);
        const double perTick = secondsPer (60,
                                           [&] (int)
                                           {
                                               view->tick (true);
                                               paintOnce (scaled, scale, view->analyserArea());
                                           });
        const auto key = "analyser mid+side at " + juce::String (juce::roundToInt (scale * 100)) +
                         " %, tick and paint (% of a core at 30 Hz)";
        // Seconds per tick times 30 ticks a second is the share of a core: 2 ms per tick would be
        // 6 %.
        report (key.toRawUTF8(), perTick * 30.0 * 100.0, "%");
        // The bound applies at 100 % zoom; the larger size is just reported.
        if (scale == 1.0f)
        {
            EXPECT_LT (perTick * 30.0, 0.25) << "a quarter of a core for the analyser";
        }
    }

    const double hiddenTick = secondsPer (200, [this] (int) { view->tick (false); });
    report ("tick, view hidden (ms)", hiddenTick * 1e3, "ms");

    // Both times come from the same run, so this comparison does not depend on how fast the
    // machine is.
    EXPECT_LT (noAnalyserTick, recompute / 2.0) << "an unchanged curve is not recomputed";
}
