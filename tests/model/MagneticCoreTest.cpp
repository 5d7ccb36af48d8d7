#include "model/magnetics/MagneticCore.h"
#include "CoreStateBits.h"
#include "SineResponse.h"
#include "model/circuit/ComponentValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace tarvel;
using tarvel::testing::measureSineResponse;
using tarvel::testing::trapezoidalWarp;

namespace
{
const CoreParams& builtInCore()
{
    static const CoreParams core = CoreParams::from (transformerValues (Version::second, defaultCircuit()));
    return core;
}

/** L'(m) = 1/m² − 1/sinh² m, computed without cancellation. */
long double exactLangevinSlope (long double m)
{
    if (std::abs (m) < 0.01L)
    {
        const long double m2 = m * m;
        return 1.0L / 3.0L - m2 / 15.0L + 2.0L * m2 * m2 / 189.0L - m2 * m2 * m2 / 675.0L;
    }
    const long double sh = std::sinh (m);
    return 1.0L / (m * m) - 1.0L / (sh * sh);
}

/** L(m) = coth m − 1/m, computed without cancellation. */
long double exactLangevin (long double m)
{
    if (std::abs (m) < 0.01L)
    {
        const long double m2 = m * m;
        return m / 3.0L - m * m2 / 45.0L + 2.0L * m * m2 * m2 / 945.0L;
    }
    return 1.0L / std::tanh (m) - 1.0L / m;
}

double relativeError (double actual, double expected)
{
    return std::abs (actual - expected) / std::abs (expected);
}
} // namespace

TEST (JilesAtherton, NoSubstepsChangesNothing)
{
    for (int substeps : { 0, -3 })
    {
        double im = 1e-3;
        double lambdaM = 0.01;
        const auto [g, slope] = jaStep (builtInCore(), im, lambdaM, 1e-4, substeps);
        EXPECT_EQ (g, 0.0) << substeps << " sub-steps";
        EXPECT_EQ (slope, 0.0) << substeps << " sub-steps";
        EXPECT_EQ (im, 1e-3);
        EXPECT_EQ (lambdaM, 0.01);
    }
}

TEST (JilesAtherton, SlopeOfEachLangevinBranch)
{
    // From M = 0 at field m·a, Man − M has the sign of m; a step the other way adds no irreversible slope,
    // so the slope is the reversible c·(Ms/a)·L'(m) alone, whichever branch evaluates L.
    const auto& p = builtInCore();
    struct Case
    {
        double m;
        double tolerance;
    };
    // every branch keeps nearly all digits, also where coth m and 1/m nearly cancel (small |m|, either
    // side of the series limit)
    const Case cases[] = {
        { 0.0, 1e-15 },   { 5e-4, 1e-14 },   { -9.99e-4, 1e-14 }, { 1.001e-3, 1e-14 }, { -3e-3, 1e-14 },
        { 0.05, 1e-14 },  { 0.2999, 1e-14 }, { -0.3001, 1e-13 },  { 0.7, 1e-13 },     { -2.5, 1e-13 },
        { 19.9, 1e-13 },  { 20.1, 1e-13 },   { -45.0, 1e-13 },
    };
    for (const auto& c : cases)
    {
        double im = c.m * p.coreA;
        double lambdaM = 0.0;
        const double dLambda = c.m > 0.0 ? -1e-6 : 1e-6;
        const auto [g, slope] = jaStep (p, im, lambdaM, dLambda, 1);

        const double expectedSlope = double (p.coreC * (p.coreMs / p.coreA) * exactLangevinSlope (c.m));
        const double expectedG = 1.0 / (p.coreLlin + expectedSlope);
        EXPECT_LT (relativeError (slope, expectedSlope), c.tolerance)
            << "m = " << c.m << ": slope " << slope << ", expected " << expectedSlope;
        EXPECT_LT (relativeError (g, expectedG), c.tolerance) << "m = " << c.m;
        // the step moves the field by Δλ·g and M by Δλ·g·slope
        const double imStep = dLambda * expectedG;
        EXPECT_LT (relativeError (im - c.m * p.coreA, imStep), c.tolerance + 1e-10) << "m = " << c.m;
        EXPECT_LT (relativeError (lambdaM, imStep * expectedSlope), 2.0 * c.tolerance + 1e-14)
            << "m = " << c.m;
    }

    // the demagnetised state takes the series branch exactly: L' = 1/3
    double im = 0.0;
    double lambdaM = 0.0;
    EXPECT_DOUBLE_EQ (jaStep (p, im, lambdaM, 1e-6, 1).second, p.coreC * (p.coreMs / p.coreA) / 3.0);
}

TEST (JilesAtherton, IrreversibleSlopeOnlyTowardAnhysteretic)
{
    const auto& p = builtInCore();
    struct Case
    {
        double m; // field im/a from M = 0, so Man − M = Ms·L(m)
        double dLambda;
        bool irreversible; // the step moves M toward Man
        bool floored;      // α·|Man − M| ≥ k: the denominator of the slope is held at 1e-12·k
    };
    const Case cases[] = {
        { 0.5, 1e-9, true, false },   { 0.5, -1e-9, false, false }, { -0.5, -1e-9, true, false },
        { -0.5, 1e-9, false, false }, { 5.0, 1e-9, true, true },    { -5.0, -1e-9, true, true },
        { 5.0, -1e-9, false, false },
    };
    for (const auto& c : cases)
    {
        double im = c.m * p.coreA;
        double lambdaM = 0.0;
        const double slope = jaStep (p, im, lambdaM, c.dLambda, 1).second;

        const double dir = c.dLambda >= 0.0 ? 1.0 : -1.0;
        const double d = double (p.coreMs * exactLangevin (c.m));
        const double reversible = double (p.coreC * (p.coreMs / p.coreA) * exactLangevinSlope (c.m));
        const double q = c.floored ? 1e-12 * dir * p.coreK : dir * p.coreK - p.coreAlpha * d;
        ASSERT_EQ (c.floored, dir * (dir * p.coreK - p.coreAlpha * d) < 1e-12 * p.coreK)
            << "case set up wrongly, m = " << c.m;
        const double expected = reversible + (c.irreversible ? (1.0 - p.coreC) * d / q : 0.0);
        EXPECT_LT (relativeError (slope, expected), 1e-12)
            << "m = " << c.m << ", step " << c.dLambda << ": slope " << slope << ", expected " << expected
            << " (reversible part " << reversible << ")";
    }
}

TEST (JilesAtherton, SubstepsSplitTheStep)
{
    const auto& p = builtInCore();
    double im = 0.8 * p.coreA;
    double lambdaM = 0.002;
    double imByHand = im;
    double lambdaMByHand = lambdaM;
    const double dLambda = 4e-4;

    const auto last = jaStep (p, im, lambdaM, dLambda, 4);
    std::pair<double, double> lastByHand{};
    for (int i = 0; i < 4; ++i)
        lastByHand = jaStep (p, imByHand, lambdaMByHand, dLambda / 4, 1);

    EXPECT_DOUBLE_EQ (im, imByHand);
    EXPECT_DOUBLE_EQ (lambdaM, lambdaMByHand);
    EXPECT_DOUBLE_EQ (last.first, lastByHand.first);
    EXPECT_DOUBLE_EQ (last.second, lastByHand.second);
}

TEST (JilesAtherton, SaturatingSineTracesARepeatingHysteresisLoop)
{
    // Flux drive well past saturation, slow enough (4000 steps per cycle) to follow the loop closely.
    const auto& p = builtInCore();
    const int perCycle = 4000;
    const int cycles = 5;
    const double peakFlux = 0.08; // V·s
    std::vector<double> ims;
    std::vector<double> lambdaMs;
    double im = 0.0;
    double lambdaM = 0.0;
    double previous = 0.0;
    for (int n = 1; n <= perCycle * cycles; ++n)
    {
        const double flux = peakFlux * std::sin (2.0 * std::numbers::pi * n / perCycle);
        jaStep (p, im, lambdaM, flux - previous, 1);
        previous = flux;
        ims.push_back (im);
        lambdaMs.push_back (lambdaM);
    }

    // Remanence (M where the field crosses 0) and coercive field (im where M crosses 0) of one cycle,
    // descending then ascending, by linear interpolation between samples.
    struct Crossings
    {
        double remanenceDown = 0.0, remanenceUp = 0.0, coerciveDown = 0.0, coerciveUp = 0.0;
        double peakM = 0.0;
    };
    auto crossingsOf = [&] (int cycle)
    {
        Crossings c;
        for (int n = cycle * perCycle; n < (cycle + 1) * perCycle; ++n)
        {
            const auto i0 = static_cast<std::size_t> (n - 1);
            const auto i1 = static_cast<std::size_t> (n);
            c.peakM = std::max (c.peakM, std::abs (lambdaMs[i1]));
            if ((ims[i0] > 0.0) != (ims[i1] > 0.0))
            {
                const double t = ims[i0] / (ims[i0] - ims[i1]);
                const double m = lambdaMs[i0] + t * (lambdaMs[i1] - lambdaMs[i0]);
                (ims[i1] < ims[i0] ? c.remanenceDown : c.remanenceUp) = m;
            }
            if ((lambdaMs[i0] > 0.0) != (lambdaMs[i1] > 0.0))
            {
                const double t = lambdaMs[i0] / (lambdaMs[i0] - lambdaMs[i1]);
                const double i = ims[i0] + t * (ims[i1] - ims[i0]);
                (lambdaMs[i1] < lambdaMs[i0] ? c.coerciveDown : c.coerciveUp) = i;
            }
        }
        return c;
    };

    const Crossings third = crossingsOf (2);
    EXPECT_GT (third.peakM, 0.8 * p.coreMs) << "the drive should saturate the core";
    EXPECT_GT (third.remanenceDown, 0.05 * p.coreMs) << "descending branch keeps positive remanence";
    EXPECT_LT (third.remanenceUp, -0.05 * p.coreMs) << "ascending branch keeps negative remanence";
    EXPECT_LT (third.coerciveDown, -0.5 * p.coreK) << "M reaches 0 only at a negative field going down";
    EXPECT_GT (third.coerciveUp, 0.5 * p.coreK) << "M reaches 0 only at a positive field going up";
    EXPECT_NEAR (third.remanenceDown, -third.remanenceUp, 1e-6 * p.coreMs) << "the loop is symmetric";
    EXPECT_NEAR (third.coerciveDown, -third.coerciveUp, 1e-6 * p.coreK) << "the loop is symmetric";

    // Once past the initial magnetisation curve the loop repeats: cycles 3 and 5 coincide.
    double worstM = 0.0;
    double worstI = 0.0;
    double peakI = 0.0;
    for (int n = 0; n < perCycle; ++n)
    {
        const auto a = static_cast<std::size_t> (2 * perCycle + n);
        const auto b = static_cast<std::size_t> (4 * perCycle + n);
        worstM = std::max (worstM, std::abs (lambdaMs[a] - lambdaMs[b]));
        worstI = std::max (worstI, std::abs (ims[a] - ims[b]));
        peakI = std::max (peakI, std::abs (ims[a]));
    }
    EXPECT_LT (worstM, 1e-9 * p.coreMs) << "cycle 5 departs from cycle 3 by " << worstM << " V·s";
    EXPECT_LT (worstI, 1e-9 * peakI) << "cycle 5 departs from cycle 3 by " << worstI << " A";
}

namespace
{
constexpr double inputRate = 8.0 * 44100.0; // the input transformer runs at 8× the host rate

/** The input transformer's loop with a resistive stand-in for the network. */
struct InputLoop
{
    double rSeries = defaultCircuit().rSource + defaultCircuit().rPrimary;
    double turns = transformerValues (Version::second, defaultCircuit()).turns;
    double gLoad = 1.0 / 2500.0; // S, on the secondary
    double T = 1.0 / inputRate;
};

/** A few partials under a swelling envelope plus a little noise, peaking near `peak`. */
std::vector<double> musicLikeDrive (double fs, double seconds, double peak)
{
    std::vector<double> x (static_cast<std::size_t> (fs * seconds));
    std::mt19937 rng (3);
    std::normal_distribution<double> noise (0.0, 0.01);
    const double tau = 2.0 * std::numbers::pi;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / fs;
        const double envelope = 0.25 + 0.75 * std::abs (std::sin (tau * 2.0 * t));
        x[i] = peak *
               (envelope * (0.5 * std::sin (tau * 55.0 * t) + 0.3 * std::sin (tau * 220.0 * t + 1.0) +
                            0.15 * std::sin (tau * 1870.0 * t + 2.0) + 0.05 * std::sin (tau * 7300.0 * t)) +
                noise (rng));
    }
    return x;
}

/** solveTransformer written out formula by formula, as the reference for the optimised solver. */
std::pair<int, double> solveTransformerByTheFormulas (const CoreParams& p, CoreState& st, double emf,
                                                      double rSeries, double turns, double iLoad0,
                                                      double gLoad, double T, int substeps,
                                                      bool stopEarly = true)
{
    // the parabola through the last three voltages, corrected by the drive's departure from its own
    // parabola times the last sample's dV/d(drive); corrections under the stopping tolerance are dropped
    const double drive = emf - rSeries * (st.im + iLoad0 / turns);
    const double driveParabola = 3.0 * st.drive - 3.0 * st.drivePrev + st.drivePrev2;
    const double correction = (drive - driveParabola) * st.response;
    double v = 3.0 * st.v - 3.0 * st.vPrev + st.vPrev2 + (std::abs (correction) < 1e-11 ? 0.0 : correction);
    double im = 0.0, lambdaM = 0.0, dLambda = 0.0, response = 0.0;
    int iteration = 1;
    bool settled = false; // v is where the next iteration would stop: evaluate it without a further step
    for (;; ++iteration)
    {
        dLambda = (st.v + v) * T / 2.0;
        im = st.im;
        lambdaM = st.lambdaM;
        double g = 0.0;
        if (substeps > 0)
        {
            const double delta = dLambda / substeps;
            const double dir = delta >= 0.0 ? 1.0 : -1.0;
            for (int i = 0; i < substeps; ++i)
            {
                const double m = (p.coreAlpha * lambdaM + im) / p.coreA;
                const double L = (double) exactLangevin (m);
                const double dL = (double) exactLangevinSlope (m);
                const double d = p.coreMs * L - lambdaM;
                double s = 0.0;
                if (dir * d > 0.0)
                {
                    double q = dir * p.coreK - p.coreAlpha * d;
                    if (dir * q < 1e-12 * p.coreK)
                        q = 1e-12 * dir * p.coreK;
                    s = (1.0 - p.coreC) * d / q;
                }
                const double S = std::max (p.coreC * (p.coreMs / p.coreA) * dL + s, 0.0);
                g = 1.0 / (p.coreLlin + S);
                im += delta * g;
                lambdaM += delta * g * S;
            }
        }
        const double iL = iLoad0 + gLoad * v / turns;
        const double ic = v / p.coreRloss + im + p.coreEddy * v / std::sqrt (std::abs (v) + 1e-6);
        const double R = emf - rSeries * (ic + iL / turns) - v;
        const double D = 1.0 / p.coreRloss + g * T / 2.0 +
                         p.coreEddy * (std::abs (v) + 2e-6) / (2.0 * std::pow (std::abs (v) + 1e-6, 1.5)) +
                         gLoad / (turns * turns);
        const double dv = R / (1.0 + rSeries * D);
        // dV/d(drive), at the starting point with one sub-step, else at the voltage kept
        if (substeps != 1 || (iteration == 1 && !settled))
            response = 1.0 / (1.0 + rSeries * D);
        if (settled || std::abs (dv) < 1e-7 * std::abs (v + dv) + 1e-11 || iteration == 12)
            break;
        // With one sub-step the core's slopes are fixed per flux direction, so from v + dv on the same
        // direction the next step is at most eddy·rSeries·dv²/(2·(|v| − |dv| + ε)^1.5·(1 + rSeries·D_linear))
        // while dv keeps the sign of v; below half the tolerance there, the iteration stops at v + dv.
        const double dLinear =
            D - p.coreEddy * (std::abs (v) + 2e-6) / (2.0 * std::pow (std::abs (v) + 1e-6, 1.5));
        const double nextStepBound =
            p.coreEddy * rSeries * dv * dv /
            (2.0 * std::pow (std::abs (v) - std::abs (dv) + 1e-6, 1.5) * (1.0 + rSeries * dLinear));
        const bool sameDirection = ((st.v + v + dv) * T / 2.0 >= 0.0) == (dLambda >= 0.0);
        settled = stopEarly && substeps == 1 && sameDirection && std::abs (dv) < std::abs (v) &&
                  nextStepBound < 0.5 * (1e-7 * std::abs (v + dv) + 1e-11);
        v += dv;
        if (settled)
            --iteration; // the evaluation at the kept voltage is not an iteration
    }
    st.im = im;
    st.lambdaM = lambdaM;
    st.langevinArgument = (p.coreAlpha * lambdaM + im) / p.coreA;
    st.lambda += dLambda;
    st.drivePrev2 = st.drivePrev;
    st.drivePrev = st.drive;
    st.drive = drive;
    st.response = response;
    st.vPrev2 = st.vPrev;
    st.vPrev = st.v;
    st.v = v;
    return { iteration, v };
}
} // namespace

TEST (SolveTransformer, ResistiveLoadMatchesLinearCircuitAtSmallLevel)
{
    // Without the eddy loss (whose conductance grows as 1/√V at small level) the loop is linear: the
    // magnetising inductance is the core's initial slope, in parallel with the core-loss resistance and
    // the load referred to the primary. The trapezoidal rule places f at trapezoidalWarp(f).
    CoreParams core = builtInCore();
    core.coreEddy = 0.0;
    const double lMagnetising = transformerValues (Version::second, defaultCircuit()).lMagnetising;
    const InputLoop loop;

    for (double hz : { 30.0, 300.0, 3000.0, 15000.0 })
    {
        CoreState state{};
        const auto measured = measureSineResponse (
            [&] (double emf) {
                return solveTransformer (core, state, emf, loop.rSeries, loop.turns, 0.0, loop.gLoad, loop.T,
                                         1)
                    .second;
            },
            inputRate, hz, 1e-5, 0.3, 50);

        const std::complex<double> jw (0.0, 2.0 * std::numbers::pi * trapezoidalWarp (hz, inputRate));
        const auto yPrimary =
            1.0 / core.coreRloss + 1.0 / (jw * lMagnetising) + loop.gLoad / (loop.turns * loop.turns);
        const auto expected = 1.0 / (1.0 + loop.rSeries * yPrimary);
        EXPECT_LT (std::abs (measured - expected) / std::abs (expected), 1e-5)
            << hz << " Hz: measured " << std::abs (measured) << " at " << std::arg (measured)
            << " rad, expected " << std::abs (expected) << " at " << std::arg (expected) << " rad";
    }
}

TEST (SolveTransformer, EddyLossActsAsItsDescribingFunction)
{
    // A sine of amplitude A through the eddy term eddy·V/√|V| gives a fundamental of eddy·1.11284·√A, so
    // at A = √1.2 V its conductance is linearEddyConductance. At 10 kHz the core itself hardly matters.
    const auto& core = builtInCore();
    const InputLoop loop;
    const double hz = 10000.0;
    const std::complex<double> jw (0.0, 2.0 * std::numbers::pi * trapezoidalWarp (hz, inputRate));
    const double lMagnetising = transformerValues (Version::second, defaultCircuit()).lMagnetising;
    const auto yPrimary = 1.0 / core.coreRloss + 1.0 / (jw * lMagnetising) +
                          linearEddyConductance (core.coreEddy) + loop.gLoad / (loop.turns * loop.turns);
    const auto expected = 1.0 / (1.0 + loop.rSeries * yPrimary);
    const double emfAmplitude = std::sqrt (1.2) / std::abs (expected);

    CoreState state{};
    const auto measured = measureSineResponse (
        [&] (double emf) {
            return solveTransformer (core, state, emf, loop.rSeries, loop.turns, 0.0, loop.gLoad, loop.T, 1)
                .second;
        },
        inputRate, hz, emfAmplitude, 0.3, 50);
    EXPECT_LT (std::abs (measured - expected) / std::abs (expected), 1e-5)
        << "measured " << std::abs (measured) << " at " << std::arg (measured) << " rad, expected "
        << std::abs (expected) << " at " << std::arg (expected) << " rad";
}

TEST (SolveTransformer, AgreesWithTheFormulasSampleBySample)
{
    // The solver is arranged for speed (one Langevin evaluation per sample, one division per Newton step);
    // from the same state it must give what the formulas give, and take the same number of iterations.
    // Relative differences are taken against floors (1e-3 of the drive's peak, 10 nA, 10 nV·s), since at
    // zero crossings only absolute differences mean anything. With several sub-steps the core passes
    // through intermediate states within the sample, which lets last-bit differences grow a little.
    const auto& core = builtInCore();
    const InputLoop loop;
    struct Case
    {
        double peak; // V
        int substeps;
        double tolerance;
    };
    for (const Case c : { Case{ 10.0, 1, 1e-12 }, Case{ 0.05, 1, 1e-12 }, Case{ 30.0, 1, 1e-12 },
                          Case{ 10.0, 3, 1e-9 }, Case{ 10.0, 0, 1e-12 } })
    {
        const auto drive = musicLikeDrive (inputRate, 0.25, c.peak);
        CoreState state{};
        double worstV = 0.0, worstIm = 0.0, worstLambdaM = 0.0, worstResponse = 0.0;
        int iterationMismatches = 0;
        double iLoad0 = 0.0; // a load current that lags the drive, as a reactive network's would
        for (double emf : drive)
        {
            CoreState byFormulas = state;
            const auto [iterations, v] = solveTransformer (core, state, emf, loop.rSeries, loop.turns, iLoad0,
                                                           loop.gLoad, loop.T, c.substeps);
            const auto [refIterations, refV] = solveTransformerByTheFormulas (
                core, byFormulas, emf, loop.rSeries, loop.turns, iLoad0, loop.gLoad, loop.T, c.substeps);
            iLoad0 = 0.2 * loop.gLoad * emf / loop.turns;
            iterationMismatches += iterations != refIterations ? 1 : 0;
            worstV = std::max (worstV, std::abs (v - refV) / std::max (std::abs (refV), 1e-3 * c.peak));
            worstIm = std::max (worstIm, std::abs (state.im - byFormulas.im) /
                                             std::max (std::abs (byFormulas.im), 1e-8));
            worstLambdaM = std::max (worstLambdaM, std::abs (state.lambdaM - byFormulas.lambdaM) /
                                                       std::max (std::abs (byFormulas.lambdaM), 1e-8));
            // the loop's response, which the next starting point uses
            worstResponse =
                std::max (worstResponse, std::abs (state.response - byFormulas.response) / byFormulas.response);
            state = byFormulas; // carry on from the reference state
        }
        const std::string label =
            "peak " + std::to_string (c.peak) + " V, " + std::to_string (c.substeps) + " sub-steps";
        EXPECT_EQ (iterationMismatches, 0) << label;
        EXPECT_LT (worstV, c.tolerance) << label;
        EXPECT_LT (worstIm, c.tolerance) << label;
        EXPECT_LT (worstLambdaM, c.tolerance) << label;
        EXPECT_LT (worstResponse, c.tolerance) << label;
    }
}

TEST (SolveTransformer, StoppingEarlyKeepsWhatTheConfirmingIterationKeeps)
{
    // The iteration stops at V + ΔV when its bound shows the next iteration would stop there; that must
    // keep, bit for bit, what running that confirming iteration keeps. Low levels put many samples near
    // zero crossings, where the eddy term bends hardest.
    const auto& core = builtInCore();
    const InputLoop loop;
    for (const double peak : { 0.001, 0.05, 10.0, 30.0 })
    {
        const auto drive = musicLikeDrive (inputRate, 0.25, peak);
        CoreState state{};
        long earlyStops = 0, otherCounts = 0, differences = 0;
        for (double emf : drive)
        {
            CoreState confirmed = state;
            const auto [iterations, v] = solveTransformerByTheFormulas (
                core, state, emf, loop.rSeries, loop.turns, 0.0, loop.gLoad, loop.T, 1);
            const auto [confirmingIterations, confirmedV] = solveTransformerByTheFormulas (
                core, confirmed, emf, loop.rSeries, loop.turns, 0.0, loop.gLoad, loop.T, 1, false);
            earlyStops += iterations == confirmingIterations - 1 ? 1 : 0;
            otherCounts +=
                iterations != confirmingIterations && iterations != confirmingIterations - 1 ? 1 : 0;
            differences += sameBits (v, confirmedV) && sameBits (state, confirmed) ? 0 : 1;
            state = confirmed;
        }
        EXPECT_EQ (differences, 0) << peak << " V peak";
        EXPECT_EQ (otherCounts, 0) << peak << " V peak";
        EXPECT_GT (earlyStops, long (drive.size() / 2)) << peak << " V peak";
    }
}

TEST (SolveTransformer, StartFollowsTheDrive)
{
    // Programme material moves the loop's drive faster than the parabola through the last voltages follows;
    // correcting the start by the drive's own departure from its parabola saves most loud samples an
    // iteration (with the parabola alone: 2.3 iterations a sample at 50 mV, 2.1 at 10 V;
    // corrected: 1.3, 1.1).
    const auto& core = builtInCore();
    const InputLoop loop;
    struct Case
    {
        double peak, mostIterations;
    };
    for (const Case c : { Case{ 0.05, 1.5 }, Case{ 10.0, 1.5 } })
    {
        const auto drive = musicLikeDrive (inputRate, 0.25, c.peak);
        CoreState state{};
        long iterations = 0;
        for (double emf : drive)
            iterations +=
                solveTransformer (core, state, emf, loop.rSeries, loop.turns, 0.0, loop.gLoad, loop.T, 1).first;
        const double perSample = double (iterations) / double (drive.size());
        RecordProperty ("iterations at " + std::to_string (c.peak) + " V", std::to_string (perSample));
        EXPECT_LT (perSample, c.mostIterations) << c.peak << " V peak";
    }
}

TEST (SolveTransformer, StopsAfterTwelveIterationsKeepingTheEvaluatedState)
{
    // Every sample leaves the core where the returned voltage puts it, including samples where Newton
    // runs out of iterations. A 10 kΩ source pulling a 1 mV primary to 0 makes Newton creep along the
    // eddy term's √V shape and never meet its tolerance.
    const auto& core = builtInCore();
    struct Case
    {
        const char* label;
        double rSeries;
        double v0; // primary voltage of the sample before
        std::vector<double> drive;
        bool mustExhaust;
    };
    const InputLoop loop;
    const Case cases[] = {
        { "music-like drive", loop.rSeries, 0.0, musicLikeDrive (inputRate, 0.1, 10.0), false },
        { "high-impedance source", 1e4, 1e-3, std::vector<double> (50, 0.0), true },
    };
    for (const auto& c : cases)
    {
        CoreState state{};
        state.v = c.v0;
        int capped = 0;
        for (std::size_t n = 0; n < c.drive.size(); ++n)
        {
            const CoreState before = state;
            const auto [iterations, v] =
                solveTransformer (core, state, c.drive[n], c.rSeries, loop.turns, 0.0, loop.gLoad, loop.T, 1);
            ASSERT_GE (iterations, 1) << c.label << ", sample " << n;
            ASSERT_LE (iterations, 12) << c.label << ", sample " << n;
            ASSERT_TRUE (std::isfinite (v)) << c.label << ", sample " << n;
            capped += iterations == 12 ? 1 : 0;

            const double dLambda = (before.v + v) * loop.T / 2.0;
            double im = before.im;
            double lambdaM = before.lambdaM;
            jaStep (core, im, lambdaM, dLambda, 1);
            ASSERT_EQ (state.v, v) << c.label << ", sample " << n;
            ASSERT_EQ (state.vPrev, before.v) << c.label << ", sample " << n;
            // to rounding of the step: the solver forms di/dλ with one division fewer
            ASSERT_NEAR (state.im, im, 1e-12 * (std::abs (before.im) + std::abs (im - before.im)))
                << c.label << ", sample " << n;
            ASSERT_NEAR (state.lambdaM, lambdaM,
                         1e-12 * (std::abs (before.lambdaM) + std::abs (lambdaM - before.lambdaM)))
                << c.label << ", sample " << n;
            ASSERT_DOUBLE_EQ (state.lambda, before.lambda + dLambda) << c.label << ", sample " << n;
        }
        if (c.mustExhaust)
        {
            EXPECT_GT (capped, 0) << c.label << ": Newton was expected to run out of iterations";
        }
    }
}
