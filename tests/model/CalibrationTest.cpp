/*
 * Checks the searches for the RV2 and Rf trims against amplifier stages configured from scratch.
 * An RV2 result goes back through the operating point to see whether the wanted Q2 drain voltage
 * appears. An Rf result is compared with a plain bisection and multiplied out through network,
 * stage and output transformer, which must give unity gain at 1 kHz. The closing tests cover what
 * a bisection relies on: gain that rises with Rf, and a defined end when the target is out of
 * range.
 */
#include "ActiveStageTestSupport.h"

#include "model/calibration/Calibration.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvel;
using namespace tarvel::testing;

namespace
{
// The settings come by value, so the trims set here stay out of the caller's copy. Bias is zeroed
// so that it cannot move the voltage.
double q2DrainVolts (OutputStageSettings s, double rv2)
{
    s.rv2 = rv2;
    s.biasR = 0.0;
    ActiveStage stage;
    stage.configure (s, defaultCircuit());
    return stage.operatingPoint()[ActiveStage::q2Drain];
}
} // namespace

TEST (CalibrateRv2, DefaultTrimsReachTwelveAndAHalfVolts)
{
    const auto s = processorDefaults();
    const double vLow = q2DrainVolts (s, 0.0);
    const double vHigh = q2DrainVolts (s, defaultCircuit().potRv2);
    EXPECT_NEAR (vLow, 9.42, 0.005);
    EXPECT_NEAR (vHigh, 18.97, 0.005);

    const double rv2 = calibrateRv2 (s, 12.5, defaultCircuit());
    EXPECT_NEAR (rv2, 123.7, 0.05);
    EXPECT_NEAR (q2DrainVolts (s, rv2), 12.5, 1e-6) << "at RV2 = " << rv2 << " ohms";

    struct Case
    {
        double target;
        bool reachable;
    };
    // Both ends of the RV2 range count as reachable: a target of exactly vLow or vHigh gets a
    // resistance, while one only 1e-9 V outside gets -1, which no resistance can be.
    const Case cases[] = { { 8.0, false },  { vLow - 1e-9, false },  { vLow, true },
                           { vHigh, true }, { vHigh + 1e-9, false }, { 25.0, false } };
    for (const auto& c : cases)
    {
        const double r = calibrateRv2 (s, c.target, defaultCircuit());
        if (c.reachable)
        {
            EXPECT_GE (r, 0.0) << "target " << c.target << " V";
            EXPECT_LE (r, defaultCircuit().potRv2) << "target " << c.target << " V";
        }
        else
        {
            EXPECT_EQ (r, -1.0) << "target " << c.target << " V";
        }
    }
    EXPECT_NEAR (calibrateRv2 (s, vLow, defaultCircuit()), 0.0, 1e-6);
    EXPECT_NEAR (calibrateRv2 (s, vHigh, defaultCircuit()), defaultCircuit().potRv2, 1e-6);
}

TEST (CalibrateRv2, IgnoresTheBiasTrimAndTheStartingRv2)
{
    auto s = processorDefaults();
    const double reference = calibrateRv2 (s, 12.5, defaultCircuit());
    s.biasR = 350.0;
    s.rv2 = 900.0;
    // Exact equality: neither trim may enter even as a starting point, since that alone could
    // shift the last bits.
    EXPECT_EQ (calibrateRv2 (s, 12.5, defaultCircuit()), reference);
}

TEST (CalibrateRf, EqualsThePlainBisection)
{
    const auto& d = defaultCircuit();
    struct Case
    {
        Version version;
        bool transformer;
        JfetType q1, q2;
        double rv1Open, rv2;
    };
    const Case cases[] = {
        { Version::second, true, JfetType::B, JfetType::B, 0.0, 124.0 },
        { Version::second, false, JfetType::B, JfetType::B, 0.0, 124.0 },
        { Version::first, true, JfetType::A, JfetType::C, 200.0, 600.0 },
        { Version::first, false, JfetType::C, JfetType::A, 450.0, 60.0 },
    };
    for (const auto& c : cases)
    {
        auto s = processorDefaults();
        s.q1Type = c.q1;
        s.q2Type = c.q2;
        s.rv1Open = c.rv1Open;
        s.rv2 = c.rv2;
        const double fast = calibrateRf (c.version, c.transformer, s, d);
        const double plain = plainRfBisection (c.version, c.transformer, s, d);
        EXPECT_NEAR (fast, plain, 1e-9 * plain) << "version " << int (c.version) << ", transformer "
                                                << c.transformer << ", grades " << int (c.q1) << int (c.q2);
    }
}

TEST (CalibrateRf, BringsTheNeutralUnitToUnityGainAt1kHz)
{
    const auto& d = defaultCircuit();
    for (auto version : { Version::first, Version::second })
        for (bool transformer : { false, true })
        {
            auto s = processorDefaults();
            const double rf = calibrateRf (version, transformer, s, d);
            // A result at either limit could mean that the search ran out of range, so the limits
            // are excluded before the gain is judged.
            ASSERT_GT (rf, d.rfMin);
            ASSERT_LT (rf, d.rfMax);

            s.rf = rf;
            ActiveStage stage;
            stage.configure (s, d);
            const auto controls = neutralControls (version, transformer);
            const auto model = continuousModel (componentValues (controls, d), controls, false);
            // The output transformer's gain counts even when the transformer flag is false. The
            // 1e-6 dB allowed below is a gain error of about 1.2e-7.
            const double unit = std::abs (chainResponse (model, controls, 1000.0, d)) *
                                std::abs (stage.smallSignalGain (1000.0)) *
                                std::abs (OutputTransformer::linearGain (1000.0, d));
            EXPECT_NEAR (20 * std::log10 (unit), 0.0, 1e-6)
                << "version " << int (version) << ", transformer " << transformer << ": Rf " << rf;

            // the Bias trim takes no part
            s.biasR = 400.0;
            EXPECT_EQ (calibrateRf (version, transformer, s, d), rf);
        }
}

TEST (CalibrateRf, GainRisesWithRfSoTheSearchBrackets)
{
    auto s = processorDefaults();
    double previous = 0.0;
    // Rf grows by a quarter per step, from 200 to about 42400 ohms. If the gain fell anywhere, a
    // bisection that raises its lower bound whenever the gain is too small could discard the half
    // with the solution.
    for (double rf = 200.0; rf <= 50000.0; rf *= 1.25)
    {
        s.rf = rf;
        ActiveStage stage;
        stage.configure (s, defaultCircuit());
        const double gain = std::abs (stage.smallSignalGain (1000.0));
        EXPECT_GT (gain, previous) << "at Rf " << rf << " ohms";
        previous = gain;
    }
}

TEST (CalibrateRf, UnreachableTargetEndsAtTheNearerLimit)
{
    // a range that cannot reach unity gain: the result sits at its top
    auto narrow = defaultCircuit();
    narrow.rfMin = 200.0;
    narrow.rfMax = 1000.0;
    const double high = calibrateRf (Version::second, true, processorDefaults(), narrow);
    EXPECT_LE (high, 1000.0);
    // Halving the logarithmic range 32 times and taking the middle, as plainRfBisection does,
    // stops about 1000 * ln(5) / 2^33 = 2e-7 ohms short of the top, well within this tolerance.
    EXPECT_NEAR (high, 1000.0, 1e-6);

    // one that only holds too much gain: the result sits at its bottom
    narrow.rfMin = 40000.0;
    narrow.rfMax = 50000.0;
    const double low = calibrateRf (Version::second, true, processorDefaults(), narrow);
    EXPECT_GE (low, 40000.0);
    EXPECT_NEAR (low, 40000.0, 1e-4);
}
