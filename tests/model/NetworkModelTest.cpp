/*
 * Checks the continuous network model by its frequency response and by the structure of its
 * matrices. Controls become component values, these become a state-space model, and the response
 * at a given frequency is compared with levels in dB or with another model's response. Further
 * tests check that bypass and a missing transformer zero whole rows of the model, and that
 * singular systems raise an error instead of yielding numbers.
 */
#include "model/network/NetworkModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

using namespace tarvel;

namespace
{
// Uses the magnitude only, so phase is lost; a ratio of 10 gives 20 dB and a zero response gives
// minus infinity.
double toDb (std::complex<double> z)
{
    return 20.0 * std::log10 (std::abs (z));
}

ContinuousModel modelFor (const Controls& controls, bool bypass = false)
{
    return continuousModel (componentValues (controls, defaultCircuit()), controls, bypass);
}

// Labels failure messages; any version other than first is reported as second.
const char* describe (Version v, bool transformer)
{
    if (v == Version::first)
        return transformer ? "first, transformer in" : "first, transformer out";
    return transformer ? "second, transformer in" : "second, transformer out";
}
} // namespace

TEST (NetworkResponse, KnobExtremesAgainstNeutralLevelAt1kHz)
{
    const auto neutral = neutralControls (Version::second, true);
    // One reference serves all cases: the neutral magnitude at 1 kHz, even where a case is
    // evaluated at 20 Hz or 20 kHz. Dividing by it removes the network's own loss.
    const double reference = std::abs (analogResponse (modelFor (neutral), 1000.0));

    struct Case
    {
        const char* name;
        std::function<void (Controls&)> set;
        double hz;
        double expectedDb;
        double toleranceDb; // the figures quoted to whole dB carry half a dB of rounding
    };
    // The first lowBoost case, for example, expects 11 ± 0.5 dB and so accepts ratios from about
    // 3.35 to 3.76.
    const Case cases[] = {
        { "neutral at 20 Hz", [] (Controls&) {}, 20.0, 0.0, 0.1 },
        { "neutral at 20 kHz", [] (Controls&) {}, 20000.0, 0.0, 0.1 },
        { "lowBoost 1", [] (Controls& c) { c.lowBoost = 1.0; }, 20.0, 11.0, 0.5 },
        { "lowAtten 1", [] (Controls& c) { c.lowAtten = 1.0; }, 20.0, -15.0, 0.5 },
        { "midLevel 1", [] (Controls& c) { c.midLevel = 1.0; }, 1000.0, 10.0, 0.5 },
        { "midLevel 0", [] (Controls& c) { c.midLevel = 0.0; }, 1000.0, -11.5, 0.1 },
        { "highLevel 1", [] (Controls& c) { c.highLevel = 1.0; }, 20000.0, 11.8, 0.1 },
        { "highLevel 0", [] (Controls& c) { c.highLevel = 0.0; }, 20000.0, -12.4, 0.1 },
    };
    for (const auto& c : cases)
    {
        // A fresh copy per case keeps one case's knob change out of the next.
        auto controls = neutral;
        c.set (controls);
        const double db = toDb (analogResponse (modelFor (controls), c.hz) / reference);
        EXPECT_NEAR (db, c.expectedDb, c.toleranceDb)
            << c.name << " at " << c.hz << " Hz gave " << db << " dB";
    }
}

TEST (NetworkResponse, NeutralChainLevelAndMakeupAt1kHz)
{
    struct Case
    {
        Version version;
        bool transformer;
        double levelDb;
    };
    const Case cases[] = {
        { Version::second, true, -31.6 },
        { Version::second, false, -25.3 },
        { Version::first, true, -24.5 },
        { Version::first, false, -19.5 },
    };
    const std::vector<double> hz{ 1000.0 };
    // Starts with the wrong size and with values that would fail the 0 dB check, so responseDb has
    // to resize the vector and overwrite it.
    std::vector<double> db (5, 99.0);
    for (const auto& c : cases)
    {
        const auto neutral = neutralControls (c.version, c.transformer);
        const double level = toDb (chainResponse (modelFor (neutral), neutral, 1000.0, defaultCircuit()));
        EXPECT_NEAR (level, c.levelDb, 0.1) << describe (c.version, c.transformer);

        // The reported response must be 0 dB at 1 kHz whatever the raw level; −31.6 dB takes a
        // gain of about 38.
        responseDb (neutral, hz, db, false, defaultCircuit());
        // Ends the test on a wrong size, since db[0] is read next.
        ASSERT_EQ (db.size(), 1u);
        EXPECT_NEAR (db[0], 0.0, 1e-9) << describe (c.version, c.transformer);
    }
}

TEST (NetworkModel, BypassOpensMidAndHighBranchesButKeepsLevelPots)
{
    auto controls = neutralControls (Version::second, true);
    controls.lowBoost = 0.8;
    controls.lowAtten = 0.6;
    controls.midWidth = 0.3;
    const auto bypassed = modelFor (controls, true);
    // Zero rows in both a and b mean these three states have no derivative and stay where they
    // start. They also make jωI − a singular at 0 Hz, so a bypassed model may only be evaluated
    // above it.
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (bypassed.b[i], 0.0) << "b[" << i << "]";
        for (std::size_t j = 0; j < 6; ++j)
            EXPECT_EQ (bypassed.a[i][j], 0.0) << "a[" << i << "][" << j << "]";
    }

    // the bypassed controls change nothing, at any frequency
    auto other = controls;
    // Only controls that bypass must ignore are changed here; the level pots stay equal in both
    // models.
    other.lowBoost = 0.1;
    other.lowAtten = 1.0;
    other.midWidth = 1.0;
    other.midFreq = 5;
    other.highFreq = 0;
    const auto otherModel = modelFor (other, true);
    for (double hz : { 20.0, 300.0, 1000.0, 5000.0, 20000.0 })
    {
        const auto h = analogResponse (bypassed, hz);
        EXPECT_NEAR (std::abs (analogResponse (otherModel, hz) / h - 1.0), 0.0, 1e-9) << hz << " Hz";
    }

    // the level pots still divide the signal, resistively: without the transformer the response is
    // flat and in phase, at a level set by the pots
    controls.inputTransformer = false;
    // Copied after the transformer is switched off, so the two models below differ in nothing but
    // the level pots.
    auto levels = controls;
    levels.midLevel = 1.0;
    levels.highLevel = 1.0;
    const auto centred = modelFor (controls, true);
    const auto moved = modelFor (levels, true);
    const auto centredAt1k = analogResponse (centred, 1000.0);
    const auto movedAt1k = analogResponse (moved, 1000.0);
    // Asks only for a drop of more than 0.3 dB, which shows that the pots still act without fixing
    // their exact effect.
    EXPECT_LT (toDb (movedAt1k / centredAt1k), -0.3)
        << "level pots moved the bypassed level by only " << toDb (movedAt1k / centredAt1k) << " dB";
    for (double hz : { 20.0, 20000.0 })
        for (const auto* m : { &centred, &moved })
        {
            const auto h = analogResponse (*m, hz);
            EXPECT_NEAR (toDb (h / analogResponse (*m, 1000.0)), 0.0, 0.01) << hz << " Hz";
            // The limit is in radians, about 0.06°; a reactive part left in the path would show up
            // here as phase.
            EXPECT_NEAR (std::arg (h), 0.0, 1e-3) << hz << " Hz";
        }
}

TEST (NetworkModel, TransformerOutLeavesLeakageStateIdle)
{
    auto controls = neutralControls (Version::second, false);
    controls.lowBoost = 0.7;
    controls.midLevel = 0.8;
    const auto m = modelFor (controls);
    // With no input and an all-zero row, state 5 stays at zero when it starts there, so it adds
    // nothing to the other states or the output.
    EXPECT_EQ (m.b[5], 0.0);
    for (std::size_t j = 0; j < 6; ++j)
        EXPECT_EQ (m.a[5][j], 0.0) << "a[5][" << j << "]";

    // Compared exactly: without the transformer the chain must add no factor of its own to the
    // network's response.
    for (double hz : { 20.0, 1000.0, 15000.0 })
        EXPECT_EQ (chainResponse (m, controls, hz, defaultCircuit()), analogResponse (m, hz)) << hz << " Hz";
}

TEST (NetworkModel, ZeroPivotRaisesSingularMatrix)
{
    // Value initialisation zeroes every matrix, so at 0 Hz nothing is left on the diagonal to
    // divide by.
    const ContinuousModel empty{};
    try
    {
        (void) analogResponse (empty, 0.0); // jωI − a vanishes at DC
        ADD_FAILURE() << "no error for a singular system";
    }
    catch (const std::runtime_error& e)
    {
        // The text is compared byte for byte, accent included, so the message and this literal
        // need the same encoding.
        EXPECT_STREQ (e.what(), "matrice singulière");
    }

    ContinuousModel pole{};
    // The first diagonal entry becomes 1 − 96000/96000 = 0 and the rest of its row is zero too.
    // This holds only for the 48000 passed to discretize below; the two must change together.
    pole.a[0][0] = 2.0 * 48000.0; // makes I − a/(2·fs) singular
    // The other diagonal entries come to 1 + 1/96000, which leaves the first one as the only zero
    // pivot.
    pole.a[1][1] = pole.a[2][2] = pole.a[3][3] = pole.a[4][4] = pole.a[5][5] = -1.0;
    EXPECT_THROW ((void) discretize (pole, 48000.0, 1.0), std::runtime_error);
}
