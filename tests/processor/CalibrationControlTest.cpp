/*
 * Covers the calibration controls: when the feedback resistor is solved again, what a calibration
 * reset touches, and how RV2 is trimmed. The tests drive the processor through its parameters and
 * read back the solver's run count, the parameter values and the gestures sent to a listener.
 */
#include "support/ProcessorFixture.h"

#include <map>

using tarveltest::ProcessorFixture;

namespace
{
/** Counts change gestures per parameter index. */
struct GestureCounter : juce::AudioProcessorListener
{
    // Keyed by parameter index. Looking up a missing index inserts a count of 0, so a begin
    // without an end fails the later comparison with 1.
    std::map<int, int> begins, ends;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
};
} // namespace

TEST_F (ProcessorFixture, FeedbackResistorIsRecalculatedOnlyForRelevantChanges)
{
    const int runs = processor->rfSolverRuns();
    EXPECT_EQ (runs, 1) << "calculated once at construction";
    const double rf = processor->currentRf();
    EXPECT_GT (rf, 200.0);
    EXPECT_LT (rf, 50000.0);

    processor->updateRf();
    set ("ferDose", 9.0f);
    set ("character", 4.0f);
    set ("ferOn", 1.0f);
    processor->updateRf();
    // The run count shows that no solve took place; an unchanged resistance alone could also come
    // from solving again with the same result.
    EXPECT_EQ (processor->rfSolverRuns(), runs) << "iron and bias trims do not enter the calibration";
    EXPECT_EQ (processor->currentRf(), rf);

    set ("rv1", 900.0f);
    processor->updateRf();
    EXPECT_EQ (processor->rfSolverRuns(), runs + 1);
    EXPECT_NE (processor->currentRf(), rf);
}

TEST_F (ProcessorFixture, ResetCalibrationRestoresTheTrimmersOnly)
{
    // The first three are trimmers and must return to their defaults; the last three must keep the
    // values set here.
    set ("rv1", 800.0f);
    set ("refLevel", 0.0f);
    set ("q2Type", 2.0f);
    set ("gainIn", 4.0f);
    set ("midLevel", 7.0f);
    set ("economy", 1.0f);
    GestureCounter gestures;
    processor->addListener (&gestures);
    processor->resetCalibration();
    // The counter is a local object, so it has to be unregistered before it goes out of scope.
    processor->removeListener (&gestures);

    EXPECT_FLOAT_EQ (get ("rv1"), 1200.0f);
    EXPECT_FLOAT_EQ (get ("refLevel"), 4.0f);
    EXPECT_FLOAT_EQ (get ("q2Type"), 1.0f);
    EXPECT_FLOAT_EQ (get ("gainIn"), 4.0f);
    EXPECT_FLOAT_EQ (get ("midLevel"), 7.0f);
    EXPECT_FLOAT_EQ (get ("economy"), 1.0f);

    // Ten parameters receive a gesture although this test moved just three of the trimmers.
    EXPECT_EQ (gestures.begins.size(), 10u);
    for (const auto& [index, count] : gestures.begins)
    {
        EXPECT_EQ (count, 1) << "parameter " << index;
        EXPECT_EQ (gestures.ends[index], 1) << "parameter " << index;
    }
}

TEST_F (ProcessorFixture, Rv2CalibrationTrimsOrLeavesAlone)
{
    set ("rv2", 500.0f);
    processor->calibrateRv2Now();
    EXPECT_NEAR (get ("rv2"), 124.0f, 1.0f) << "Q2's drain at 12.5 V with the default trims";

    // a low-current Q2 with RV1 wide open cannot reach the target: RV2 stays where it is
    set ("q2Type", 0.0f);
    // An arbitrary value away from the calibrated 124, so any write to RV2 would show.
    set ("rv2", 333.0f);
    processor->calibrateRv2Now();
    EXPECT_FLOAT_EQ (get ("rv2"), 333.0f);
}
