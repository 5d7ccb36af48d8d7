/*
 * Drives the stage sample by sample and checks rest, small-signal gain, clipping and the behaviour
 * of the Newton solver. A stage is configured, then discretized for a sample rate; after that the
 * tests use it unchanged, while all that evolves lives in a separate State that initState sets to
 * the quiescent point. One stage can therefore serve several states side by side, which the stereo
 * and fallback tests rely on. The counters in State (newtonSteps, fallbacks, hardFailures) show
 * how a result was reached, so the tests can tell an easy solution from a rescued one.
 */
#include "ActiveStageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <numbers>

using namespace tarvel;
using namespace tarvel::testing;

namespace
{
using R = ActiveStage::ReportIndex;

// The order matters: discretize builds on the configured circuit, and initState can follow only
// when both are done.
ActiveStage readyStage (double sampleRate = kEcoRate)
{
    ActiveStage stage;
    stage.configure (processorDefaults(), defaultCircuit());
    stage.discretize (sampleRate);
    return stage;
}

// Compares field by field, so any padding bytes in State cannot cause a false mismatch. The
// counters are included: two paths that reach the same output by a different number of steps count
// as different.
bool sameBits (const ActiveStage::State& a, const ActiveStage::State& b)
{
    return std::memcmp (a.x.data(), b.x.data(), sizeof a.x) == 0 &&
           std::memcmp (&a.railPrev, &b.railPrev, 8) == 0 &&
           std::memcmp (a.currents.data(), b.currents.data(), sizeof a.currents) == 0 &&
           std::memcmp (a.predicted.data(), b.predicted.data(), sizeof a.predicted) == 0 &&
           a.hardFailures == b.hardFailures && a.fallbacks == b.fallbacks && a.newtonSteps == b.newtonSteps;
}
} // namespace

TEST (ActiveStageProcess, SilenceKeepsTheQuiescentPoint)
{
    const auto stage = readyStage();
    const auto& op = stage.operatingPoint();
    ActiveStage::State s;
    stage.initState (s);

    double worstOutput = 0.0;
    double tp[3];
    // 50000 samples are about 0.28 s at 176.4 kHz, time enough for a small residual in the
    // starting state to show as drift.
    for (int n = 0; n < 50000; ++n)
        worstOutput = std::max (worstOutput, std::abs (stage.process (s, 0.0, tp) - op[R::emitter]));
    EXPECT_LT (worstOutput, 1e-9) << "emitter drifted from " << op[R::emitter] << " V";

    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR (s.x[k], stage.quiescentStates()[k], 1e-9) << "capacitor state " << k;
    // States 0 to 5 are capacitors and are compared with their quiescent values; state 6 is the
    // inductor current, which rests at zero.
    EXPECT_NEAR (s.x[6], 0.0, 1e-9) << "primary inductor current";
    EXPECT_NEAR (tp[0], op[R::q1Drain], 1e-9);
    EXPECT_NEAR (tp[1], op[R::q2Drain], 1e-9);
    EXPECT_NEAR (tp[2], op[R::emitter], 1e-9);
    EXPECT_EQ (s.fallbacks, 0u);
    EXPECT_EQ (s.hardFailures, 0u);
}

TEST (ActiveStageProcess, LowLevelGainMatchesTheSmallSignalModel)
{
    const auto stage = readyStage();
    struct Case
    {
        double hz;
        int periods;
    };
    // whole periods at 176.4 kHz, measured after a settling time
    const Case cases[] = { { 100.0, 50 }, { 1000.0, 200 }, { 10000.0, 500 } };
    for (const auto& c : cases)
    {
        ActiveStage::State s;
        stage.initState (s);
        const double w = 2.0 * std::numbers::pi * c.hz / kEcoRate;
        const int settle = int (0.3 * kEcoRate);
        // Comes out as whole samples for each case, for example 50 · 176400 / 100 = 88200. The
        // settling time before it is 52920 samples.
        const int length = int (std::lround (c.periods * kEcoRate / c.hz));
        std::complex<double> in, out;
        for (int n = 0; n < settle + length; ++n)
        {
            const double u = 1e-3 * std::sin (w * n);
            const double y = stage.process (s, u, nullptr);
            if (n >= settle)
            {
                // Correlates input and output with the same rotating phasor, so their ratio is the
                // complex gain at this frequency. The output rides on the emitter's DC voltage,
                // which cancels only because the sum covers whole periods; with a fractional
                // period it would leak into the result.
                const auto phasor = std::polar (1.0, -w * n);
                in += u * phasor;
                out += y * phasor;
            }
        }
        const auto measured = out / in;
        const auto expected = stage.smallSignalGain (c.hz);
        EXPECT_NEAR (std::abs (measured) / std::abs (expected), 1.0, 1e-4)
            << c.hz << " Hz: process gives " << std::abs (measured) << ", smallSignalGain "
            << std::abs (expected);
        EXPECT_NEAR (std::arg (measured / expected) * 180 / std::numbers::pi, 0.0, 0.01)
            << c.hz << " Hz phase, deg";
        EXPECT_EQ (s.hardFailures, 0u) << c.hz << " Hz";
    }
}

TEST (ActiveStageProcess, StereoCallIsBitIdenticalToTwoMonoCalls)
{
    // quiet against clipping parts the lanes: different Newton step counts, pivot rows and device regions;
    // silence starts every sample at the noise floor, where the first step keeps its result unsearched
    struct Case
    {
        const char* name;
        double rate, peak0, peak1;
        std::uint32_t seed0, seed1;
        bool otherTrims, testPoints0, loud;
    };
    const Case cases[] = {
        { "quiet left, clipping right", kEcoRate, 0.05, 1.5, 3, 4, false, true, true },
        { "overdriven left, quiet right", kEcoRate, 5.0, 0.02, 5, 6, false, true, true },
        { "the same signal in both", kEcoRate, 0.5, 0.5, 7, 7, false, true, true },
        { "other trims at 384 kHz, no left test points", 384000.0, 0.3, 2.0, 8, 9, true, false, true },
        { "silence left, a faint signal right", kEcoRate, 0.0, 1e-4, 10, 11, false, true, false },
    };
    for (const auto& c : cases)
    {
        auto settings = processorDefaults();
        if (c.otherTrims)
        {
            settings.q1Type = JfetType::C;
            settings.q2Type = JfetType::A;
            settings.rv1Open = 300.0;
            settings.biasR = 200.0;
        }
        ActiveStage stage;
        stage.configure (settings, defaultCircuit());
        stage.discretize (c.rate);
        ActiveStage::State a0, a1, b0, b1;
        // The a states go through process2, the b states through process as the reference.
        for (auto* s : { &a0, &a1, &b0, &b1 })
            stage.initState (*s);

        // Equal seeds, peaks and rates give equal signals, which the case with seed 7 in both
        // channels uses.
        ProgrammeSignal left (c.peak0, c.rate, c.seed0), right (c.peak1, c.rate, c.seed1);
        bool identical = true;
        // Ends at the first mismatch, because the states differ from then on and each later sample
        // would fail as well.
        for (int n = 0; n < 30000 && identical; ++n)
        {
            const double u0 = left.next(), u1 = right.next();
            // The left arrays start at zero because a case without left test points passes nullptr
            // and leaves both untouched; the comparison below then sees equal zeros instead of
            // indeterminate values.
            double y0, y1, tp0[3] = {}, tp1[3], tpRef0[3] = {}, tpRef1[3];
            stage.process2 (a0, a1, u0, u1, y0, y1, c.testPoints0 ? tp0 : nullptr, tp1);
            const double ref0 = stage.process (b0, u0, c.testPoints0 ? tpRef0 : nullptr);
            const double ref1 = stage.process (b1, u1, tpRef1);
            identical = std::memcmp (&y0, &ref0, 8) == 0 && std::memcmp (&y1, &ref1, 8) == 0 &&
                        std::memcmp (tp0, tpRef0, sizeof tp0) == 0 &&
                        std::memcmp (tp1, tpRef1, sizeof tp1) == 0;
            EXPECT_TRUE (identical) << std::setprecision (17) << c.name << ", sample " << n
                                    << ": process2 gives " << y0 << ", " << y1 << " (Q2 drains " << tp0[1]
                                    << ", " << tp1[1] << "); process gives " << ref0 << ", " << ref1 << " ("
                                    << tpRef0[1] << ", " << tpRef1[1] << ")";
        }
        EXPECT_TRUE (sameBits (a0, b0)) << c.name;
        EXPECT_TRUE (sameBits (a1, b1)) << c.name;
        // A loud case that needed no fallback would not have tested the paths where the lanes
        // part, so at least one is required.
        if (c.loud)
        {
            EXPECT_GT (a0.fallbacks + a1.fallbacks, 0u)
                << c.name << ": the loud channel should have needed a fallback somewhere";
        }
    }
}

TEST (ActiveStageProcess, ForwardBiasingGuessFallsBackToThePreviousCurrents)
{
    const auto stage = readyStage();
    // Both states rest at the same point and get the same silent input, so whatever differs
    // afterwards comes from the altered current history. Extrapolating through three points as 3a
    // − 3b + c weights the middle one by minus three, which turns 20 µA into -60 µA.
    ActiveStage::State clean, kinked;
    stage.initState (clean);
    stage.initState (kinked);

    // a 20 µA spike in Q2's current two samples back extrapolates to 60 µA less now, which would lift
    // Q2's drain by about 0.3 V and forward-bias the follower past 0.85 V (Newton would still get there
    // from that start, in many more steps)
    kinked.currents[1][1] += 2e-5;
    double tpClean[3], tpKinked[3];
    const double yClean = stage.process (clean, 0.0, tpClean);
    const double yKinked = stage.process (kinked, 0.0, tpKinked);

    EXPECT_EQ (clean.fallbacks, 0u);
    EXPECT_EQ (kinked.fallbacks, 1u);
    EXPECT_EQ (kinked.hardFailures, 0u);
    // The rejected guess costs no additional Newton steps, since it is replaced before the
    // iteration starts.
    EXPECT_EQ (kinked.newtonSteps, clean.newtonSteps);
    // starting from the previous currents is, to rounding, what the clean state's extrapolation gives
    EXPECT_NEAR (yKinked, yClean, 1e-12);
    for (std::size_t k = 0; k < kinked.x.size(); ++k)
        EXPECT_NEAR (kinked.x[k], clean.x[k], 1e-12) << "state " << k;
    for (std::size_t k = 0; k < kinked.currents[0].size(); ++k)
        EXPECT_NEAR (kinked.currents[0][k], clean.currents[0][k], 1e-15) << "current " << k;
}

TEST (ActiveStageProcess, NewtonStartFollowsThePredictedVoltages)
{
    const auto stage = readyStage();

    // a 1 mV step at the gate from rest: the start corrects the currents for the new predicted voltages
    // to first order, so the one step every sample takes is enough
    ActiveStage::State stepped;
    stage.initState (stepped);
    stage.process (stepped, 0.001, nullptr);
    // The count is for a single call to process, so 1 is the minimum a sample can take.
    EXPECT_EQ (stepped.newtonSteps, 1u);

    // programme material whose high frequencies the extrapolation alone would miss (1.9 steps a sample)
    ActiveStage::State s;
    stage.initState (s);
    ProgrammeSignal u (0.2, kEcoRate, 7);
    const int samples = int (kEcoRate / 2);
    for (int n = 0; n < samples; ++n)
        stage.process (s, u.next(), nullptr);
    // An average over 88200 samples; the limit lies between the ideal 1 and the 1.9 of plain
    // extrapolation.
    EXPECT_LT (double (s.newtonSteps) / samples, 1.5);
    EXPECT_EQ (s.hardFailures, 0u);
}

TEST (ActiveStageProcess, LoudSineClipsWithoutFailing)
{
    const auto stage = readyStage();
    const auto& op = stage.operatingPoint();
    // Even the smallest peak overdrives the stage: 40 · 0.5 V would be 20 V each way, more than
    // fits between ground and the supply node.
    for (double peak : { 0.5, 2.0, 10.0 })
    {
        ActiveStage::State s;
        stage.initState (s);
        const double w = 2.0 * std::numbers::pi * 1000.0 / kEcoRate;
        double low = 1e9, high = -1e9;
        bool finite = true;
        for (int n = 0; n < 40000; ++n)
        {
            double tp[3];
            const double y = stage.process (s, peak * std::sin (w * n), tp);
            // Tracked separately because std::min and std::max, with the running value as first
            // argument, skip a NaN; low and high alone would not reveal one.
            finite = finite && std::isfinite (y) && std::isfinite (tp[0]) && std::isfinite (tp[1]);
            // Only the second half is measured, leaving 20000 samples, about 113 ms, for the bias
            // to shift under the loud signal.
            if (n >= 20000)
            {
                low = std::min (low, y);
                high = std::max (high, y);
            }
        }
        ASSERT_TRUE (finite) << peak << " V peak";
        // a linear stage would swing ±40·peak; this one stays between ground and its supply node
        EXPECT_GT (low, 0.0) << peak << " V peak";
        EXPECT_LT (high, op[R::supplyNode]) << peak << " V peak";
        // Staying within the limits is not enough, as a stuck output would do so too; the swing
        // must also reach 15 V.
        EXPECT_GT (high - low, 15.0) << peak << " V peak";
        EXPECT_EQ (s.hardFailures, 0u) << peak << " V peak";
    }
}

TEST (ActiveStageProcess, ProgrammeMaterialNeverExhaustsTheSolvers)
{
    struct Case
    {
        double rate, peak;
    };
    const Case cases[] = {
        { 88200.0, 0.2 }, { 176400.0, 0.02 }, { 176400.0, 0.2 }, { 192000.0, 0.5 }, { 384000.0, 0.3 }
    };
    for (const auto& c : cases)
    {
        const auto stage = readyStage (c.rate);
        ActiveStage::State s;
        stage.initState (s);
        ProgrammeSignal u (c.peak, c.rate, 11);
        // Half a second of signal at each rate, so higher rates run more samples: 44100 at 88.2
        // kHz and 192000 at 384 kHz.
        for (int n = 0; n < int (c.rate / 2); ++n)
            stage.process (s, u.next(), nullptr);
        EXPECT_EQ (s.hardFailures, 0u) << c.peak << " V at " << c.rate << " Hz";
        // The limit is looser than the 1.5 used at 0.2 V and 176.4 kHz because these cases include
        // a lower rate and higher peaks.
        EXPECT_LT (double (s.newtonSteps) / (c.rate / 2), 4.0) << c.peak << " V at " << c.rate << " Hz";
    }
}
