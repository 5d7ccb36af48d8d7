/*
 * Checks when the engine recalculates its published rf: at the first targets, after a trimmer move
 * once enough samples have passed, and at a JFET grade change in the same block. The calibration
 * count shows whether a block recalculated, and the published value is compared with calibrateRf
 * for the same settings. All steps share one engine, so each expected count builds on the one
 * before.
 */
#include "EngineHarness.h"

#include "model/calibration/Calibration.h"

#include <gtest/gtest.h>

using namespace tarveltest;

namespace
{
void runBlocks (EngineHarness& h, int blocks, int size = 256)
{
    std::vector<float> silence ((size_t) size, 0.0f);
    for (int b = 0; b < blocks; ++b)
    {
        h.engine->setTargets (h.targets);
        float* ptrs[] = { silence.data(), silence.data() };
        h.engine->process (ptrs, 1, size);
    }
}
} // namespace

TEST (EngineFeedbackCalibration, TrimmerMovesAreRateLimitedGradeChangesAreNot)
{
    EngineHarness h (48000.0, 1);
    runBlocks (h, 8);
    const auto settled = h.engine->rfCalibrationCount();
    EXPECT_EQ (settled, 1u) << "calibrated once when the first targets were adopted";
    EXPECT_NEAR (h.engine->publishedRf(),
                 tarvel::calibrateRf (tarvel::Version::second, true, h.targets.settings, tarvel::defaultCircuit()),
                 1e-9);

    h.targets.settings.rv1 = 900.0;
    runBlocks (h, 1);
    EXPECT_EQ (h.engine->rfCalibrationCount(), settled + 1) << "more than 1023 samples since the last one";
    h.targets.settings.rv1 = 800.0;
    runBlocks (h, 3); // 768 samples since the last calibration
    EXPECT_EQ (h.engine->rfCalibrationCount(), settled + 1) << "a trimmer waits for 1024 samples";
    // No target changes here: the move to 800 is still pending, two more blocks carry the wait
    // past 1024 samples, and the count rises by exactly one.
    runBlocks (h, 2);
    EXPECT_EQ (h.engine->rfCalibrationCount(), settled + 2);

    h.targets.settings.q1Type = tarvel::JfetType::C;
    runBlocks (h, 1);
    EXPECT_EQ (h.engine->rfCalibrationCount(), settled + 3) << "a grade change recalibrates in the same block";
    auto expected = h.targets.settings;
    EXPECT_NEAR (h.engine->publishedRf(),
                 tarvel::calibrateRf (tarvel::Version::second, true, expected, tarvel::defaultCircuit()), 1e-9);
}
