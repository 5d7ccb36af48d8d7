/*
 * Checks the DC solution that ActiveStage::configure finds and the report values it derives from
 * it. The first test pins the default point to known figures; the others vary one group of
 * settings and look at what must move, what must stay and where values are clamped. The last one
 * feeds the solved node voltages back into the device equations, so it tests the solution itself
 * rather than stored numbers. Each test starts from processorDefaults(), and a stage has to be
 * configured before its operating point, currents or small-signal gain are read.
 */
#include "ActiveStageTestSupport.h"
#include "model/magnetics/IronFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace tarvel;
using namespace tarvel::testing;

namespace
{
using R = ActiveStage::ReportIndex;

ActiveStage configured (const OutputStageSettings& s)
{
    ActiveStage stage;
    stage.configure (s, defaultCircuit());
    return stage;
}
} // namespace

TEST (ActiveStageOperatingPoint, DefaultTrimsGiveTheMeasuredDcPoint)
{
    ActiveStage stage;
    const double clipDbu = stage.configure (processorDefaults(), defaultCircuit());
    ASSERT_TRUE (stage.dcConverged());
    const auto& op = stage.operatingPoint();
    const auto& i = stage.quiescentCurrents();

    struct Case
    {
        const char* name;
        double value, expected, halfDigit;
    };
    // Each tolerance is half a unit in the last digit given: 23.17 V may be off by 0.005 V. Q1's
    // current appears twice, once from the report and once from the solver's currents, so that the
    // two cannot drift apart.
    const Case cases[] = {
        { "supply node (V)", op[R::supplyNode], 23.17, 0.005 },
        { "Q1 drain (V)", op[R::q1Drain], 17.11, 0.005 },
        { "Q1 source (V)", op[R::q1Source], 1.157, 0.0005 },
        { "Q2 drain (V)", op[R::q2Drain], 12.51, 0.005 },
        { "Q2 source (V)", op[R::q2Source], 0.883, 0.0005 },
        { "emitter (V)", op[R::emitter], 11.81, 0.005 },
        { "Q1 current (mA)", op[R::q1Current] * 1e3, 0.890, 0.0005 },
        { "Q2 current (mA)", op[R::q2Current] * 1e3, 2.241, 0.0005 },
        { "collector current (mA)", op[R::collectorCurrent] * 1e3, 7.85, 0.005 },
        { "Q1 drain current, state (mA)", i[0] * 1e3, 0.890, 0.0005 },
        { "base current (uA)", i[4] * 1e6, 26.6, 0.05 },
        { "gate current (uA)", i[2] * 1e6, 0.0, 0.00005 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.value, c.expected, c.halfDigit) << c.name;

    // the saturation limits follow from the node voltages and the grade-B pinch-off
    EXPECT_NEAR (op[R::q1DrainSaturated], op[R::q1Source] + std::max (-op[R::q1Source] + 1.6, 0.0), 1e-12);
    // Q1's gate is at 0 V, so its limit works out as 1.157 + (1.6 − 1.157) = 1.6 V. Q2 follows the
    // same rule with its own gate voltage, and the max keeps a cut-off device from pulling the
    // limit below its source.
    EXPECT_NEAR (op[R::q2DrainSaturated],
                 op[R::q2Source] + std::max (op[R::q2Gate] - op[R::q2Source] + 1.6, 0.0), 1e-12);
    EXPECT_GT (op[R::headroomUp], 0.0);
    EXPECT_GT (op[R::headroomDown], 0.0);
    // The return value of configure and the reported clip level are the same number.
    EXPECT_EQ (clipDbu, op[R::clipLevelDbu]);
}

TEST (ActiveStageOperatingPoint, IndependentOfTheFeedbackResistor)
{
    auto s = processorDefaults();
    // Kept by value, since the stage that produced it is a temporary that ends with this
    // statement.
    const auto reference = configured (s).operatingPoint();
    for (double rf : { 1.0, 200.0, 3300.0, 50000.0, 1e6 })
    {
        s.rf = rf;
        const auto stage = configured (s);
        EXPECT_TRUE (stage.dcConverged()) << "rf " << rf;
        // The comparison ends at headroomUp; report values with a higher index are not claimed to
        // be independent of rf.
        for (std::size_t k = 0; k <= R::headroomUp; ++k)
            EXPECT_NEAR (stage.operatingPoint()[k], reference[k], 1e-9 * std::abs (reference[k]) + 1e-12)
                << "report value " << k << " at rf " << rf;
    }
}

TEST (ActiveStageOperatingPoint, FeedbackOnlyReconfigurationEqualsAFullConfigure)
{
    auto s = processorDefaults();
    ActiveStage retuned;
    retuned.configure (s, defaultCircuit());
    // across the calibration range, up and down: each retuning starts from what configure solved
    for (double rf : { 250.0, 4100.0, 47000.0, 200.0, 50000.0, 1200.0 })
    {
        // One stage is retuned again and again while a fresh one is configured for each value. The
        // order jumps up and down, so anything left over from an earlier rf would show as a
        // difference.
        retuned.configureFeedback (rf);
        s.rf = rf;
        const auto full = configured (s);
        // Covers the whole report, including the values the previous test leaves out.
        for (std::size_t k = 0; k < ActiveStage::numReportValues; ++k)
            EXPECT_NEAR (retuned.operatingPoint()[k], full.operatingPoint()[k],
                         1e-9 * std::abs (full.operatingPoint()[k]) + 1e-12)
                << "report value " << k << " at rf " << rf;
        for (double hz : { 20.0, 1000.0, 15000.0 })
        {
            const auto expected = full.smallSignalGain (hz);
            // The magnitude of the complex difference is tested, so an error in phase fails as
            // well as one in gain.
            EXPECT_NEAR (std::abs (retuned.smallSignalGain (hz) - expected), 0.0, 1e-12 * std::abs (expected))
                << hz << " Hz at rf " << rf;
        }
    }
}

TEST (ActiveStageOperatingPoint, ResistanceFloors)
{
    // an unbypassed RV1 section below 1 ohm is 1 ohm; it shows in the gain, not at DC
    auto s = processorDefaults();
    auto gainFor = [&s] (double rv1Open)
    {
        s.rv1Open = rv1Open;
        return configured (s).smallSignalGain (1000.0);
    };
    const auto oneOhm = gainFor (1.0);
    // Exact equality is right here: once clamped, 0, 0.5 and -20 ohms all enter the calculation as
    // 1 ohm.
    EXPECT_EQ (gainFor (0.0), oneOhm);
    EXPECT_EQ (gainFor (0.5), oneOhm);
    EXPECT_EQ (gainFor (-20.0), oneOhm);
    EXPECT_LT (std::abs (gainFor (200.0)), 0.99 * std::abs (oneOhm))
        << "local feedback of RV1 must lower the gain";

    // RV2 + Bias at or below 1 mΩ is 1 mΩ
    auto reportFor = [] (double rv2, double biasR)
    {
        auto t = processorDefaults();
        t.rv2 = rv2;
        t.biasR = biasR;
        return configured (t).operatingPoint();
    };
    // The limit applies to the sum: -5 + 3 = -2 ohms is raised to 0.001, and 0.0005 + 0.0005 lands
    // on it exactly.
    const auto floor = reportFor (0.001, 0.0);
    EXPECT_EQ (reportFor (0.0, 0.0), floor);
    EXPECT_EQ (reportFor (-5.0, 3.0), floor);
    EXPECT_EQ (reportFor (0.0005, 0.0005), floor);
    // Just above the floor, at 2 mΩ, the result must move again, which shows that the equalities
    // above come from the clamp and not from insensitivity to the resistance.
    EXPECT_NE (reportFor (0.0, 0.002)[R::q2Drain], floor[R::q2Drain]);
    EXPECT_NEAR (reportFor (100.0, 24.0)[R::q2Drain], reportFor (124.0, 0.0)[R::q2Drain], 1e-9)
        << "Bias adds in series with RV2";
}

TEST (ActiveStageOperatingPoint, BiasCurrentOnlyWithTheIronFeed)
{
    auto s = processorDefaults();
    for (double pot : { 0.0, 23500.0, 47000.0 })
    {
        s.ferPot = pot;
        s.ferOn = false;
        // With the feed off the current must be exactly zero at every pot position, not merely
        // small.
        EXPECT_EQ (configured (s).operatingPoint()[R::biasCurrent], 0.0) << "ferPot " << pot;
        s.ferOn = true;
        EXPECT_EQ (configured (s).operatingPoint()[R::biasCurrent], ferCurrent (pot, defaultCircuit()))
            << "ferPot " << pot;
    }
    s.ferPot = 23500.0;
    EXPECT_NEAR (configured (s).operatingPoint()[R::biasCurrent], 0.788e-3, 0.0005e-3);
}

TEST (ActiveStageOperatingPoint, EveryGradeCombinationIsASolution)
{
    const auto& d = defaultCircuit();
    for (int g1 = 0; g1 < 3; ++g1)
        for (int g2 = 0; g2 < 3; ++g2)
            for (double rv2 : { 0.0, 124.0, 1000.0 })
            {
                auto s = processorDefaults();
                s.q1Type = static_cast<JfetType> (g1);
                s.q2Type = static_cast<JfetType> (g2);
                s.rv2 = rv2;
                ActiveStage stage;
                stage.configure (s, d);
                const auto& op = stage.operatingPoint();
                const auto& i = stage.quiescentCurrents();
                std::ostringstream where;
                where << "grades " << g1 << g2 << ", rv2 " << rv2 << " ohms";

                // from the fixed start, Q2 grade C with little source resistance needs about 40 steps
                if (g2 != 2)
                {
                    // Convergence is not demanded for grade C in Q2, but all the checks below
                    // still apply to it, so the point reached must satisfy the device equations
                    // within their tolerances.
                    EXPECT_TRUE (stage.dcConverged()) << where.str();
                }

                // the devices agree with the node voltages they sit between
                const auto q1m = jfetModel (s.q1Type, d);
                const auto q2m = jfetModel (s.q2Type, d);
                double id1, id2, unused1, unused2;
                // Q1's gate is at ground, so its vgs is the negative of its source voltage. Only
                // the currents are used; the two conductances are discarded.
                jfet (-op[R::q1Source], op[R::q1Drain] - op[R::q1Source], q1m, d.jfetLambda, id1, unused1,
                      unused2);
                jfet (op[R::q2Gate] - op[R::q2Source], op[R::q2Drain] - op[R::q2Source], q2m, d.jfetLambda,
                      id2, unused1, unused2);
                // Q2's drain drives the follower's base directly. The collector is at
                // supplyVoltage, so the Early term below uses the supply minus emitter and vbe.
                const double vbe = op[R::q2Drain] - op[R::emitter];
                const double forward = d.bjtIs * (std::exp (vbe / d.vThermal) - 1);
                const double ic = forward * (1 + (d.supplyVoltage - op[R::emitter] - vbe) / d.bjtVa);
                const double ib = forward / d.bjtBeta;
                EXPECT_NEAR (i[0], id1, 1e-6 * id1) << where.str();
                EXPECT_NEAR (i[1], id2, 1e-6 * id2) << where.str();
                // Looser than the 1e-6 for the JFETs because the exponential magnifies voltage
                // errors: an error of a thousandth of vThermal in vbe already changes this current
                // by about 1e-3.
                EXPECT_NEAR (i[3], ic, 1e-3 * ic) << where.str();
                EXPECT_NEAR (i[4], ib, 1e-3 * ib) << where.str();
                EXPECT_GT (op[R::supplyNode], op[R::q1Drain]) << where.str();
                EXPECT_TRUE (std::isfinite (op[R::clipLevelDbu])) << where.str();
            }
}
