/*
 * Compares the gain measured through the engine with the response the network model calculates.
 * For each setting and frequency a new harness plays a sine, measureGainDb skips the first quarter
 * second and correlates the rest, and modelDb gives the expected figure. A new engine per point
 * keeps one measurement's state out of the next. Neutral settings must also give unity gain at 1
 * kHz in both modes.
 */
#include "EngineHarness.h"

#include "model/network/NetworkModel.h"

#include <gtest/gtest.h>

using namespace tarveltest;

namespace
{
struct Setting
{
    const char* name;
    tarvel::Controls controls;
};

std::vector<Setting> settings()
{
    const tarvel::Controls neutral = neutralTargets().controls;
    // Each call changes its own copy of the neutral controls, so a row differs from neutral only
    // in the fields its lambda sets.
    auto with = [neutral] (auto change) {
        auto c = neutral;
        change (c);
        return c;
    };
    return {
        { "neutral", neutral },
        { "low boost", with ([] (auto& c) { c.lowBoost = 1.0, c.lowFreq = 2; }) },
        { "mid dip", with ([] (auto& c) { c.midLevel = 0.1, c.midFreq = 2; }) },
        { "mid peak wide", with ([] (auto& c) { c.midLevel = 0.9, c.midWidth = 0.8, c.midFreq = 4; }) },
        { "high cut", with ([] (auto& c) { c.highLevel = 0.15, c.highFreq = 3; }) },
        { "no transformer, atten", with ([] (auto& c) { c.inputTransformer = false, c.lowAtten = 0.7; }) },
    };
}

const double kFrequencies[] = { 40.0, 120.0, 500.0, 1000.0, 3000.0, 8000.0, 15000.0 };

double modelDb (const tarvel::Controls& c, double hz)
{
    // One frequency goes in, so the single result is at index 0.
    std::vector<double> db;
    tarvel::responseDb (c, { hz }, db, false, tarvel::defaultCircuit());
    return db[0];
}
} // namespace

TEST (EngineResponse, UnityAtOneKilohertzWithNeutralSettings)
{
    for (const bool economy : { false, true })
    {
        auto t = neutralTargets();
        t.economy = economy;
        EngineHarness h (48000.0, 2, t);
        EXPECT_NEAR (measureGainDb (h, 1000.0, 0.1), 0.0, 0.1) << (economy ? "economy" : "full");
    }
}

TEST (EngineResponse, EconomyModeFollowsTheModelResponse)
{
    for (const auto& s : settings())
        for (const double hz : kFrequencies)
        {
            auto t = neutralTargets();
            t.controls = s.controls;
            t.economy = true;
            EngineHarness h (44100.0, 1, t);
            EXPECT_NEAR (measureGainDb (h, hz, 0.1), modelDb (s.controls, hz), 0.5) << s.name << " at " << hz << " Hz";
        }
}

TEST (EngineResponse, FullModeFollowsTheModelResponseAtLowLevel)
{
    for (const auto& s : settings())
        for (const double hz : kFrequencies)
        {
            auto t = neutralTargets();
            t.controls = s.controls;
            EngineHarness h (48000.0, 1, t);
            const double expected = modelDb (s.controls, hz);
            // The model's figure takes no account of signal level, so the sine's level matters
            // here: 0.01 is 20 dB below the 0.1 of the economy test, and the tolerance is twice as
            // wide.
            EXPECT_NEAR (measureGainDb (h, hz, 0.01), expected, 1.0) << s.name << " at " << hz << " Hz";
        }
}
