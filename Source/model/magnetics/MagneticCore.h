#pragma once

#include "model/circuit/ComponentValues.h"
#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

namespace tarvel
{

/** Hysteretic core in circuit units: the field is the magnetising current (A), the magnetisation a
    flux linkage (V·s). */
struct CoreParams
{
    double coreMs;    // saturation magnetisation, V·s
    double coreA;     // anhysteretic shape, A
    double coreK;     // pinning, A
    double coreAlpha; // inter-domain coupling, A per V·s
    double coreC;     // reversible fraction
    double coreRloss; // core-loss resistance, ohms
    double coreEddy;  // eddy-loss coefficient
    double coreLlin;  // linear inductance added to the core's slope, H

    static CoreParams from (const TransformerValues& t)
    {
        return { t.coreMs, t.coreA, t.coreK, t.coreAlpha, t.coreC, t.coreRloss, t.coreEddy, t.coreLlin };
    }
};

/** Zero is the demagnetised rest state. */
struct CoreState
{
    double im = 0.0;      // magnetising current, A
    double lambdaM = 0.0; // magnetisation flux linkage, V·s
    double lambda = 0.0;  // accumulated flux linkage, V·s
    double v = 0.0;       // primary voltage of the last sample
    double vPrev = 0.0;   // primary voltage of the sample before
    double vPrev2 = 0.0;  // and the one before that, for the Newton starting point
    // the loop's drive, emf − rSeries·(im + iLoad0), in the last three samples, newest first, and how the
    // primary voltage followed it at the last sample (at its starting point), for the correction of the next
    // starting point
    double drive = 0.0, drivePrev = 0.0, drivePrev2 = 0.0;
    double response = 0.0;
    // the Langevin function's argument m = (α·λM + im)/a at this state, left by the last sample's solve as
    // its own state's m plus the step's change: formed from v in one product and one sum, so that the next
    // core point need not wait for im and λM (equal to forming it afresh to rounding, re-anchored every
    // sample)
    double langevinArgument = 0.0;
};

/** How the Langevin argument moves per volt of vOld + V on a flux direction's branch: the step changes im by
    (vOld + V)·T/2·g and λM by that times the slope. */
template <typename T> inline T langevinArgumentPerVolt (T alpha, T invA, T halfT, T g, T slope) noexcept
{
    return ((alpha * slope + splat<T> (1.0)) * invA) * (g * halfT);
}

/** The Newton iteration stops when a step is below 1e-7 of the voltage it leads to plus this, V. */
inline constexpr double kStoppingAbsoluteVolts = 1e-11;

/** Start corrections below this are left out: the absolute part of the stopping tolerance, V. */
inline constexpr double kStartNoiseVolts = kStoppingAbsoluteVolts;

/** Keeps the eddy conductance finite at 0 V: the eddy current is eddy·V/√(|V| + ε), V. */
inline constexpr double kEddyEpsVolts = 1e-6;

/** The largest Newton step that stops the iteration at vNext, the voltage the step leads to; written once
    for double and for lane types, operation for operation. */
template <typename T> inline T stoppingTolerance (T vNext) noexcept
{
    using std::abs;
    return splat<T> (1e-7) * abs (vNext) + splat<T> (kStoppingAbsoluteVolts);
}

/** Newton's starting point: the parabola through the last three primary voltages, corrected by how far the
    loop's drive strays from the parabola through its own last three values, times the loop's response at
    the last sample. Programme material moves the drive faster than a parabola follows; the correction saves
    many samples an iteration. A correction below the stopping tolerance is left out, so that a loop at rest
    stays exactly at rest and digital silence stays digital silence. */
inline double predictedVoltage (const CoreState& s, double drive) noexcept
{
    const double driveParabola = 3.0 * (s.drive - s.drivePrev) + s.drivePrev2;
    const double correction = (drive - driveParabola) * s.response;
    return (3.0 * (s.v - s.vPrev) + s.vPrev2) + (std::abs (correction) < kStartNoiseVolts ? 0.0 : correction);
}

/** dV/d(drive) of the loop at primary voltage v, given 1 + rSeries·(the slope without the eddy loss): the
    eddy conductance at v, eddy·(x + ε)/(2·x^1.5) with x = |v| + ε, is included, since near 0 V it outweighs
    the rest many times over. Written once for double and for lane types, operation for operation. */
template <typename T> inline T loopResponse (T v, T denominatorLinear, T rSeriesEddy, T eps) noexcept
{
    using std::abs, std::sqrt;
    const T x = abs (v) + eps;
    const T twoXY = (x + x) * sqrt (x);
    return twoXY / (twoXY * denominatorLinear + rSeriesEddy * (x + eps));
}

/** One Newton iteration of a one-sub-step loop at the trial voltage v, on the flux direction's branch whose
    di/dλ is g. There the residual without the eddy current is (drive − c0·v) − g·h·(vOld + v) and its slope
    c0 + g·h, with c0 = 1 + rSeries·gConstant and h = rSeries·T/2; the eddy current eddy·v/√x and its slope
    eddy·(x + ε)/(2·x^1.5) (x = |v| + ε) enter with both sides scaled by 2·x·√x, which leaves one division.
    The terms without g are formed first: g, which comes from the core's state through the Langevin function,
    is the last input to arrive, and the step then waits for it through one product and one sum.
    `sum` is vOld + v. Returns the step, 2·x·√x and the scaled slope, whose quotient is the loop's response
    at v (as loopResponse gives it). Written once for double and for lane types, operation for operation. */
template <typename T> struct LoopStepOf
{
    T dv;
    T twoXY;
    T slope;
};

template <typename T>
inline LoopStepOf<T> loopNewtonStep (T v, T sum, T drive, T g, T c0, T h, T rSeriesEddy, T eps) noexcept
{
    using std::abs, std::sqrt;
    const T x = abs (v) + eps;
    const T y = sqrt (x);
    const T twoX = splat<T> (2.0) * x;
    const T twoXY = twoX * y;
    const T numerator = (y * (drive - c0 * v) - rSeriesEddy * v) - g * (h * (y * sum));
    const T slope = (twoXY * c0 + rSeriesEddy * (x + eps)) + g * (twoXY * h);
    return { twoX * numerator / slope, twoXY, slope };
}

/** Whether a Newton iteration at vNext = v + dv, on the same flux direction's branch as the step from v,
    would stop there: on one branch the eddy current eddy·h(V), h(V) = V/√(|V| + ε), is the loop's only
    non-linearity, so the residual left at vNext is the Taylor remainder eddy·h''·dv²/2, and the next step is
    that over a slope of at least the linear denominator. While the step keeps the sign of v, |h''| ≤ x'^−1.5
    all the way, x' = |v| − |dv| + ε, so the next step is at most eddy·dv²/(2·x'^1.5·denominator); it is
    accepted when that is below half the stopping tolerance at vNext, compared squared so that no root is
    taken. The evaluation that would only confirm the stop is skipped; the voltage kept is the same. Written
    once for double (a bool) and for lane types (a mask). */
template <typename T>
inline auto stopsAtNextVoltage (T v, T dv, T vNext, T denominatorLinear, T rSeriesEddy) noexcept
{
    using std::abs;
    const T margin = abs (v) - abs (dv);
    const T x = margin + splat<T> (kEddyEpsVolts);
    const T tolerance = stoppingTolerance (vNext);
    const T remainder = rSeriesEddy * (dv * dv);
    const T room = tolerance * denominatorLinear;
    const auto keepsSign = margin > splat<T> (0.0);
    const auto confirmed = room * room * (x * x * x) > remainder * remainder;
    if constexpr (std::is_same_v<T, double>)
        return keepsSign && confirmed && room > 0.0;
    else
        return keepsSign & confirmed & (room > splat<T> (0.0));
}

/** Records the sample's drive and response for the next starting point. */
inline void recordDrive (CoreState& s, double drive, double response) noexcept
{
    s.drivePrev2 = s.drivePrev;
    s.drivePrev = s.drive;
    s.drive = drive;
    s.response = response;
}

/** Advances the core by a flux increment in `substeps` equal parts.
    Returns (di/dλ, dM/dH) of the last sub-step; substeps ≤ 0 returns (0, 0) and changes nothing. */
std::pair<double, double> jaStep (const CoreParams& core, double& im, double& lambdaM, double dLambda,
                                  int substeps) noexcept;

/** The fixed part of a transformer primary loop: the core, the resistance in series with the primary,
    the turns ratio, a linear secondary load gLoad·V/turns and the sample period T, with what the
    per-sample solve derives from them. Built when the loop is configured, not every sample. */
struct TransformerLoop
{
    CoreParams core{};
    double rSeries = 0.0;
    double invTurns = 1.0;
    double gConstant = 0.0;       // core-loss and load conductances referred to the primary, S
    double rSeriesEddy = 0.0;     // rSeries·coreEddy
    double reversibleScale = 0.0; // c·Ms/a, V·s per A
    double invA = 0.0;            // 1/a, per A
    double halfT = 0.0;
    double denominatorBase = 1.0; // 1 + rSeries·gConstant
    double rSeriesHalfT = 0.0;    // rSeries·T/2

    static TransformerLoop of (const CoreParams& core, double rSeries, double turns, double gLoad, double T) noexcept;
};

/** Solves one sample of a transformer primary loop whose magnetising branch is the core, with the secondary
    load current iLoad0 + gLoad·V/turns. Never throws; at most 12 Newton iterations.
    Returns (iterations used, primary voltage). */
std::pair<int, double> solveTransformer (const TransformerLoop& loop, CoreState& state, double emf, double iLoad0,
                                         int substeps) noexcept;

/** The same for a loop used once. */
inline std::pair<int, double> solveTransformer (const CoreParams& core, CoreState& state, double emf, double rSeries,
                                                double turns, double iLoad0, double gLoad, double T,
                                                int substeps) noexcept
{
    return solveTransformer (TransformerLoop::of (core, rSeries, turns, gLoad, T), state, emf, iLoad0, substeps);
}

/** Two channels through the same transformer, one sub-step each, solved together so that their Newton
    iterations overlap. Results and states are bit-identical to solveTransformer (..., 1) per channel.
    Each channel has its own state (s0 and s1 distinct), EMF and load current at V = 0 (iLoad0a for s0,
    iLoad0b for s1). Returns (iterations used, primary voltage) per channel. Its copies (WideSimd.h): for
    AVX2 or the baseline, and for AVX-512. */
std::array<std::pair<int, double>, 2> solveTransformer2Wide (const TransformerLoop& loop, CoreState& s0,
                                                             CoreState& s1, double emf0, double emf1,
                                                             double iLoad0a, double iLoad0b) noexcept;
std::array<std::pair<int, double>, 2> solveTransformer2Avx512 (const TransformerLoop& loop, CoreState& s0,
                                                               CoreState& s1, double emf0, double emf1,
                                                               double iLoad0a, double iLoad0b) noexcept;

inline std::array<std::pair<int, double>, 2> solveTransformer2 (const TransformerLoop& loop, CoreState& s0,
                                                                CoreState& s1, double emf0, double emf1,
                                                                double iLoad0a, double iLoad0b) noexcept
{
#if TARVEL_HAS_AVX512_COPIES
    if (runsAvx512SolverCopies())
        return solveTransformer2Avx512 (loop, s0, s1, emf0, emf1, iLoad0a, iLoad0b);
#endif
    return solveTransformer2Wide (loop, s0, s1, emf0, emf1, iLoad0a, iLoad0b);
}

/** One sample of a loop: its fixed part, its state, the EMF and the load current at V = 0. */
struct LoopSample
{
    const TransformerLoop* loop;
    CoreState* state;
    double emf;
    double iLoad0;
};

/** Two loops solved together, each its own loop and state (distinct states), so that their Newton
    iterations overlap: the input and output transformers of one channel. Each one's results and state are
    bit-identical to solveTransformer (*loop, *state, emf, iLoad0, 1).
    Returns (iterations used, primary voltage) per loop. */
std::array<std::pair<int, double>, 2> solveTransformers (const std::array<LoopSample, 2>& samples) noexcept;

/** Four loops solved together, each its own loop and state (distinct states): the input and output
    transformers of two channels. Where the processor has AVX2 the four share one kernel in four SIMD lanes;
    elsewhere two pairs are solved. Each one's results and state are bit-identical to
    solveTransformer (*loop, *state, emf, iLoad0, 1). Returns (iterations used, primary voltage) per loop. */
std::array<std::pair<int, double>, 4> solveTransformers4 (const std::array<LoopSample, 4>& samples) noexcept;

/** The fixed parts of four loops laid out lane by lane for solveTransformers4, built where the loops stay the
    same for many samples, so that the kernel does not gather them from four places every sample. */
struct FourLoops
{
    static constexpr int numConstants = 14;
    std::array<const TransformerLoop*, 4> loops{};
    alignas (32) double lanes[numConstants][4]{}; // constant c of loop l at [c][l]

    static FourLoops of (const std::array<const TransformerLoop*, 4>& loops) noexcept;
};

/** solveTransformers4 for the loops of `fixed`, with a state, EMF and load current at V = 0 per loop. */
std::array<std::pair<int, double>, 4> solveTransformers4 (const FourLoops& fixed,
                                                          const std::array<CoreState*, 4>& states,
                                                          const std::array<double, 4>& emf,
                                                          const std::array<double, 4>& iLoad0) noexcept;

/** Whether solveTransformers4 runs its four loops in one kernel here (AVX2, optimised build) rather than as
    two pairs. */
bool solvesFourLoopsInOneKernel() noexcept;

/** The same for a loop used once. */
inline std::array<std::pair<int, double>, 2> solveTransformer2 (const CoreParams& core, CoreState& s0, CoreState& s1,
                                                                double emf0, double emf1, double rSeries,
                                                                double turns, double iLoad0a, double iLoad0b,
                                                                double gLoad, double T) noexcept
{
    return solveTransformer2 (TransformerLoop::of (core, rSeries, turns, gLoad, T), s0, s1, emf0, emf1, iLoad0a,
                              iLoad0b);
}

/** Small-signal conductance of the eddy loss, shared by every linear transformer model. */
inline double linearEddyConductance (double coreEddy)
{
    return coreEddy * 1.11284 / 1.0466351322213487;
}

} // namespace tarvel
