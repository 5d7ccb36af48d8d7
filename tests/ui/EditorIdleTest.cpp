#include "TemporaryHome.h"

#include "../support/AllocationCounter.h"

#include "processor/TarvelProcessor.h"
#include "ui/shell/Preferences.h"
#include "ui/shell/TarvelEditor.h"

#include <gtest/gtest.h>

#include <cmath>

// An open editor with nothing changing: its polls find nothing to do and do it without building text or
// allocating, and no work runs on every display refresh unless something is animating.

namespace
{
struct EditorIdle : ::testing::Test
{
    void SetUp() override
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        tarvelui::saveZoom (100);
        editor.reset (static_cast<TarvelEditor*> (processor.createEditor()));
    }

    void TearDown() override { editor.reset(); }

    /** Every periodic step of the open editor, once, as its timers run them. */
    void tickEverything()
    {
        editor->frontView().poll();
        if (editor->calibView().isVisible())
            editor->calibView().poll();
        editor->bar().tick();
        editor->curveView().tick (editor->curveView().isVisible());
        editor->updateLamp();
        editor->refreshFrame (juce::Time::getMillisecondCounterHiRes());
    }

    void set (const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    TemporaryHome home;
    TarvelProcessor processor;
    std::unique_ptr<TarvelEditor> editor;
};
} // namespace

TEST_F (EditorIdle, TicksWithNothingChangedAllocateNothing)
{
    editor->bar().onToggleCurve(); // the curve view shown: its tick has the most to compare
    editor->curveView().setSize (1192, 240);
    const struct { const char* name; bool calibration; } faces[] = { { "front face", false }, { "calibration face", true } };
    for (const auto& face : faces)
    {
        if (editor->isCalibrationShown() != face.calibration)
        {
            editor->bar().onToggleCalibration();
            editor->refreshFrame (now() + 100.0);
        }
        for (int i = 0; i < 10; ++i) // settles: first readings, the analyser's fall, the lamp
            tickEverything();

        tarveltest::ScopedAllocationCounter allocations;
        for (int i = 0; i < 30; ++i)
            tickEverything();
        EXPECT_EQ (allocations.count(), 0u) << face.name;
    }

    // nor does a falling lamp, repainted on every display refresh
    set ("economy", 1.0f);
    editor->bar().lampPeak = 2.0f;
    editor->updateLamp();
    ASSERT_GT (editor->frontView().getLampLevel(), 0.9f);
    {
        double frameMs = now();
        tarveltest::ScopedAllocationCounter allocations;
        for (int i = 0; i < 15; ++i)
            editor->refreshFrame (frameMs += 10.0);
        EXPECT_EQ (allocations.count(), 0u) << "falling lamp";
    }
    EXPECT_LT (editor->frontView().getLampLevel(), 0.4f);

    // a changed control is still noticed (and may allocate for its repaint)
    set ("highLevel", 7.0f);
    const auto before = editor->curveView().curves().db;
    tickEverything();
    EXPECT_NE (editor->curveView().curves().db, before);
}

TEST_F (EditorIdle, DisplayRefreshWorkOnlyWhileTheLampGlowsOrAFaceFades)
{
    editor->updateLamp();
    EXPECT_FALSE (editor->isAnimating()) << "a dark lamp and no fade";

    editor->bar().onToggleCalibration();
    EXPECT_TRUE (editor->isAnimating()) << "the faces cross-fade";
    editor->refreshFrame (now() + 100.0);
    EXPECT_FLOAT_EQ (editor->calibrationOpacity(), 1.0f);
    editor->updateLamp();
    EXPECT_FALSE (editor->isAnimating()) << "the fade is over";

    // in economy mode an output peak over full scale lights the lamp, which then falls for 0.2 s
    set ("economy", 1.0f);
    editor->bar().lampPeak = 2.0f;
    editor->updateLamp();
    EXPECT_FLOAT_EQ (editor->frontView().getLampLevel(), 1.0f);
    EXPECT_TRUE (editor->isAnimating());
    editor->refreshFrame (now() + 100.0);
    EXPECT_NEAR (editor->frontView().getLampLevel(), 0.5f, 0.05f) << "falls from when it lit, not from the last frame";
    editor->refreshFrame (now() + 400.0);
    EXPECT_FLOAT_EQ (editor->frontView().getLampLevel(), 0.0f);
    editor->updateLamp();
    EXPECT_FALSE (editor->isAnimating());
}

TEST_F (EditorIdle, PollAndMonitorKeepTheirRatesOnAnyDisplayRate)
{
    // the meters fall 0.8 dB per poll and the calibration face's output peak 1.2 dB per monitor step, so
    // their falls count the steps of one second of display refreshes
    double t = now();
    for (const double frameMs : { 1000.0 / 60.0, 10.0, 1000.0 / 144.0 })
    {
        juce::AudioBuffer<float> block (2, 256);
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.5f * std::sin (0.2f * (float) i));
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        editor->bar().tick();
        editor->updateLamp();
        const double meterBefore = editor->bar().outputMeterValues().lane0;
        const double peakBefore = editor->calibView().readings.outPeakDbu;

        for (int frame = 0; frame < juce::roundToInt (1000.0 / frameMs); ++frame)
            editor->onDisplayRefresh (t += frameMs);
        const double polls = (meterBefore - editor->bar().outputMeterValues().lane0) / 0.8;
        const double monitorSteps = (peakBefore - editor->calibView().readings.outPeakDbu) / 1.2;
        EXPECT_NEAR (polls, 30.0, 1.6) << frameMs << " ms frames";
        EXPECT_NEAR (monitorSteps, 20.0, 1.6) << frameMs << " ms frames";
    }
}

TEST_F (EditorIdle, AHiddenCurveViewStopsTheAnalysis)
{
    editor->bar().onToggleCurve();
    ASSERT_TRUE (editor->isCurveVisible());
    editor->curveView().tick (true);
    EXPECT_TRUE (processor.analysisWanted.load());

    editor->bar().onToggleCurve();
    EXPECT_FALSE (processor.analysisWanted.load()) << "hiding it stops the audio thread's analysis at once";
    EXPECT_FALSE (editor->curveView().isAnalysing());
}
