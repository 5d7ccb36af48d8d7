/*
 * Checks the monitor that turns processor state into lamp level, meter readings and repaints. Most
 * tests call update or tick by hand, one call standing for one timer tick, so holds and decays can
 * be counted exactly. The lamp peak is passed by reference and is emptied by a tick, so a test
 * must set it again before the next one. Only the running-audio test prepares the processor and
 * plays a signal; the others set fields or parameters directly. Publishing is tested apart, with
 * readings handed to the calibration view.
 */
#include "PanelTestSupport.h"

#include "ui/panel/PanelMonitor.h"

using tarveltest::PanelFixture;
using tarvelui::PanelMonitor;

namespace
{

class PanelMonitorTest : public PanelFixture
{
protected:
    // The bus layout is set first because it has to be settled before the processor is prepared.
    // The rate and block size are stored separately, as prepareToPlay does not do that itself.
    void prepare()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
    }

    /** A 200 ms sine of that peak (1 = full scale) through the processor. */
    void play (float peak)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // 19 blocks of 512 samples at 48 kHz are 9728 samples, about 203 ms.
        for (int block = 0; block < 19; ++block)
        {
            // Refilled for each block, since processing overwrites the buffer. The sample position
            // runs on across blocks, which keeps the sine free of jumps at their borders.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i,
                                      peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 *
                                                               (block * 512 + i) / 48000.0));
            processor->processBlock (buffer, midi);
        }
    }

    PanelMonitor monitor;
    float lampPeak = 0.0f;
};

TEST (PanelMonitorLamp, CandidatesAtTheSwingLimitsAndInEconomy)
{
    PanelMonitor::StagePoint point;
    // The wide limits keep nodes 1 and 2 out of play, so only node 0, with its window of 5 to 20
    // V, can light the lamp.
    for (int k = 0; k < 3; ++k)
    {
        point.nodeLow[k] = -100.0;
        point.nodeHigh[k] = 100.0;
    }
    point.nodeLow[0] = 5.0;
    point.nodeHigh[0] = 20.0;

    const auto sample = [] (float minimum, float maximum, bool valid = true)
    {
        PanelMonitor::ExtremeSample s;
        s.valid = valid;
        s.minima[0] = minimum;
        s.maxima[0] = maximum;
        return s;
    };
    struct Case
    {
        PanelMonitor::ExtremeSample sample;
        bool economy;
        float peak;
        float expected;
        const char* what;
    };
    // The lamp starts at 0.75 when a node comes within 50 mV of a limit and rises by 0.25 per 0.3
    // V from there: exactly at the limit that is 0.75 + 0.05 × 0.25 ÷ 0.3 = 0.792. In economy it
    // starts just above full scale and rises by 0.25 per dB. Both are capped at 1.
    const Case cases[] = {
        { sample (10.0f, 20.0f), false, 0.0f, 0.75f + 0.05f * 0.25f / 0.3f, "at the upper limit: 0.792" },
        { sample (5.0f, 12.0f), false, 0.0f, 0.75f + 0.05f * 0.25f / 0.3f, "at the lower limit" },
        { sample (10.0f, 19.9f), false, 0.0f, 0.0f, "more than 50 mV inside" },
        { sample (10.0f, 20.3f), false, 0.0f, 1.0f, "0.3 V beyond the window is full" },
        { sample (10.0f, 25.0f, false), false, 0.0f, 0.0f, "an invalid sample" },
        { sample (30.0f, 25.0f), false, 0.0f, 0.0f, "a node that measured nothing" },
        { sample (10.0f, 25.0f), true, 0.0f, 0.0f, "economy runs no node model" },
        { sample (10.0f, 12.0f), true, 1.0f, 0.0f, "economy at exactly full scale" },
        { sample (10.0f, 12.0f), true, 1.05f, 0.75f + 5.0f * std::log10 (1.05f), "economy 1.05: 0.856" },
        { sample (10.0f, 12.0f), true, 2.0f, 1.0f, "economy 6 dB over" },
        { sample (10.0f, 12.0f), false, 2.0f, 0.0f, "the output peak counts only in economy" },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (PanelMonitor::lampCandidate (c.sample, point, c.economy, c.peak), c.expected, 1.0e-5f)
            << c.what;
    // Repeats two cases with plain numbers, so that the formulas in the table are themselves
    // checked.
    EXPECT_NEAR (PanelMonitor::lampCandidate (sample (10.0f, 20.0f), point, false, 0.0f), 0.792f, 5.0e-4f);
    EXPECT_NEAR (PanelMonitor::lampCandidate (sample (10.0f, 12.0f), point, true, 1.05f), 0.856f, 5.0e-4f);
}

TEST_F (PanelMonitorTest, HostBypassKeepsTheLampDark)
{
    // Economy makes the lamp follow lampPeak alone, so no audio has to run.
    set ("economy", 1.0f);
    float lampLevel = 0.0f;
    int lampIndex = 1;

    processor->bypassed = true;
    lampPeak = 2.0f;
    monitor.tick (*processor, lampPeak, lampLevel, lampIndex, *front, *calib);
    EXPECT_EQ (lampLevel, 0.0f);
    EXPECT_EQ (lampIndex, 0);
    EXPECT_EQ (front->getLampIndex(), 0);
    // Taking the peak during bypass keeps it from lighting the lamp once bypass ends.
    EXPECT_EQ (lampPeak, 0.0f) << "the peak was taken";

    processor->bypassed = false;
    lampPeak = 2.0f;
    monitor.tick (*processor, lampPeak, lampLevel, lampIndex, *front, *calib);
    EXPECT_EQ (lampLevel, 1.0f);
    EXPECT_EQ (lampIndex, 1);

    // with the network bypassed the lamp may glow but reports the network out
    set ("netBypass", 1.0f);
    lampPeak = 2.0f;
    monitor.tick (*processor, lampPeak, lampLevel, lampIndex, *front, *calib);
    EXPECT_EQ (lampIndex, 0);
    EXPECT_EQ (front->getLampLevel(), 1.0f);
}

// Counts configurations to show that the stage is set up once and again only after a setting it
// depends on has changed.
TEST_F (PanelMonitorTest, PrivateStageFollowsOnlyTheAmplifierSettings)
{
    monitor.update (*processor, lampPeak);
    EXPECT_EQ (monitor.stageConfigurations, 1);
    monitor.update (*processor, lampPeak);
    set ("gainIn", 6.0f);
    monitor.update (*processor, lampPeak);
    EXPECT_EQ (monitor.stageConfigurations, 1) << "the input gain is not an amplifier setting";
    set ("ferDose", 7.0f);
    monitor.update (*processor, lampPeak);
    EXPECT_EQ (monitor.stageConfigurations, 2);

    const auto& p = monitor.stagePoint;
    EXPECT_EQ (p.nodeHigh[0], p.nodeHigh[1]) << "both drains swing up to the supply node";
    // The resting point must lie strictly inside the swing, or there would be no room on one side.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_LT (p.nodeLow[k], p.nodeBias[k]) << k;
        EXPECT_LT (p.nodeBias[k], p.nodeHigh[k]) << k;
    }
    EXPECT_GT (p.clipDbu, 10.0);
}

TEST_F (PanelMonitorTest, HeldOutputPeakFalls1Point2DbPerTick)
{
    // No audio is played, so nothing lifts the held value and each update just lowers it. From
    // −199.5 a full step would give −200.7, which is stopped at the −200 floor.
    monitor.outPeakHold = 0.0;
    EXPECT_DOUBLE_EQ (monitor.update (*processor, lampPeak).readings.outPeakDbu, -1.2);
    EXPECT_DOUBLE_EQ (monitor.update (*processor, lampPeak).readings.outPeakDbu, -2.4);
    monitor.outPeakHold = -199.5;
    EXPECT_DOUBLE_EQ (monitor.update (*processor, lampPeak).readings.outPeakDbu, -200.0);
    EXPECT_DOUBLE_EQ (monitor.update (*processor, lampPeak).readings.outPeakDbu, -200.0);
}

TEST_F (PanelMonitorTest, ReadingsFromRunningAudioLastSixTicks)
{
    prepare();
    play (0.25f);
    const auto first = monitor.update (*processor, lampPeak).readings;
    ASSERT_TRUE (first.extremesValid);
    for (int k = 0; k < 3; ++k)
    {
        // The 0.05 allows for a small offset between the measured extremes and the computed
        // resting point.
        EXPECT_LE (first.extremeMin[k], first.nodeBias[k] + 0.05) << "node " << k;
        EXPECT_GE (first.extremeMax[k], first.nodeBias[k] - 0.05) << "node " << k;
        EXPECT_LT (first.extremeMax[k] - first.extremeMin[k], 24.0f) << "node " << k;
    }
    EXPECT_GT (first.outPeakDbu, -60.0);
    EXPECT_GT (first.rf, 100.0);
    EXPECT_EQ (first.rf, std::round (first.rf));

    // The first update above counts as one of the six, so five more stay valid and the seventh
    // fails.
    for (int tick = 1; tick < 6; ++tick)
        EXPECT_TRUE (monitor.update (*processor, lampPeak).readings.extremesValid) << tick;
    EXPECT_FALSE (monitor.update (*processor, lampPeak).readings.extremesValid) << "six silent ticks";
}

TEST_F (PanelMonitorTest, ReadingsRepaintTheirThreeAreasOnlyWhenTheyChange)
{
    const auto readings = monitor.update (*processor, lampPeak).readings;
    calib->invalidated.clear();
    ASSERT_TRUE (PanelMonitor::publish (readings, *calib));
    // The order matters, because the whole list is compared with the recorded repaints.
    const std::vector<juce::Rectangle<int>> areas{ calib->rectOf ("tp").expanded (2), calib->rectOf ("f_cal"),
                                                   calib->findControl ("iron")->bounds };
    EXPECT_EQ (calib->invalidated, areas);

    calib->invalidated.clear();
    EXPECT_FALSE (PanelMonitor::publish (readings, *calib));
    auto nudged = readings;
    nudged.nodeBias[1] += 1.0e-10;
    EXPECT_FALSE (PanelMonitor::publish (nudged, *calib)) << "within 1e-9";
    // The tiny change is still in place but was just shown to be ignored, so economy alone causes
    // this publish.
    nudged.economy = true;
    EXPECT_TRUE (PanelMonitor::publish (nudged, *calib));
}

} // namespace
