/*
 * Checks that taking a meter clears it, that channel indices outside the prepared ones read as
 * zero, and that processing leaves an unprepared channel's buffer alone. Each test builds its own
 * engine, and those that process audio call prepare and setTargets first.
 */
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <vector>

using tarvel::Engine;

TEST (EngineMeters, TakeReturnsAndResets)
{
    Engine engine;
    engine.prepare (48000.0, 2);
    engine.setTargets ({});

    std::vector<float> left (256, 0.25f), right (256, -0.5f);
    float* channels[] = { left.data(), right.data() };
    engine.process (channels, 2, 256);

    EXPECT_GT (engine.takeOutputPeak (0), 0.0f);
    EXPECT_EQ (engine.takeOutputPeak (0), 0.0f) << "taking resets the meter";
    EXPECT_GT (engine.takeMachineOutputPeak (1), 0.0f);
    EXPECT_EQ (engine.takeInputPeak (2), 0.0f);
    EXPECT_EQ (engine.takeOutputPeak (-1), 0.0f);
}

TEST (EngineMeters, NodeExtremesReportWhetherAnythingWasMeasured)
{
    Engine engine;
    float minima[3], maxima[3];
    // This first take discards whatever a new engine holds, so the second must report nothing
    // measured and return the starting values, which the first ordinary reading would replace.
    engine.takeNodeExtremes (minima, maxima);
    EXPECT_FALSE (engine.takeNodeExtremes (minima, maxima));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (minima[i], 1e9f);
        EXPECT_EQ (maxima[i], -1e9f);
    }
}

TEST (EngineMeters, ProcessesOnlyThePreparedChannels)
{
    Engine engine;
    engine.prepare (48000.0, 1);
    engine.setTargets ({});
    std::vector<float> left (64, 0.1f), right (64, 0.3f);
    float* channels[] = { left.data(), right.data() };
    engine.process (channels, 2, 64);
    EXPECT_EQ (engine.takeOutputPeak (1), 0.0f);
    for (float s : right)
        EXPECT_EQ (s, 0.3f);
}
