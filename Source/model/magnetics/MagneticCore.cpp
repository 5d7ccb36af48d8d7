#include "MagneticCore.h"
#include "LangevinSeries.h"

#include <algorithm>

namespace tarvel
{
namespace
{
/** Constants of the core derived once per call. */
struct CoreCoefficients
{
    explicit CoreCoefficients (const CoreParams& p) noexcept
        : CoreCoefficients (p, p.coreC * (p.coreMs / p.coreA), 1.0 / p.coreA)
    {
    }

    CoreCoefficients (const CoreParams& p, double cMsOverA, double inverseA) noexcept
        : invA (inverseA)
        , reversibleScale (cMsOverA)
        , ms (p.coreMs)
        , k (p.coreK)
        , kFloor (1e-12 * p.coreK)
        , alpha (p.coreAlpha)
        , irreversibleFraction (1.0 - p.coreC)
        , lLin (p.coreLlin)
    {
    }

    double invA;            // 1/a, per A
    double reversibleScale; // c·Ms/a, V·s per A
    double ms;
    double k;
    double kFloor; // smallest δ·q allowed in the irreversible slope
    double alpha;
    double irreversibleFraction;
    double lLin;
};

/** The core at a fixed state (im, lambdaM): everything a sub-step needs except its direction. */
struct CorePoint
{
    double d;          // Man − M, V·s
    double reversible; // c·(Ms/a)·L'(m), V·s per A
};

inline double langevinArgument (const CoreCoefficients& cc, double im, double lambdaM) noexcept
{
    return (cc.alpha * lambdaM + im) * cc.invA;
}

/** At the Langevin argument m of the state's (im, lambdaM). */
inline CorePoint corePointAt (const CoreCoefficients& cc, double m, double lambdaM) noexcept
{
    const Langevin lv = langevin (m);
    return { cc.ms * lv.value - lambdaM, cc.reversibleScale * lv.slope };
}

inline CorePoint corePoint (const CoreCoefficients& cc, double im, double lambdaM) noexcept
{
    return corePointAt (cc, langevinArgument (cc, im, lambdaM), lambdaM);
}

struct Slopes
{
    double g;     // di/dλ, A per V·s
    double slope; // dM/dH, V·s per A
};

/** Slopes of a step in direction `dir` (±1): the irreversible part counts only when the step moves M
    toward Man, and its denominator never comes closer to zero than 1e-12·k. With `foldDivisions`,
    g = 1/(lLin + slope) is formed as q/(q·(lLin + reversible) + (1 − c)·d), one division instead of two
    in a row; it differs in the last bits only, so the per-sample solver uses it, while sub-steps that feed
    each other (where the Langevin function can magnify the last bits) keep the plain form. */
template <bool foldDivisions>
inline Slopes slopes (const CoreCoefficients& cc, const CorePoint& p, double dir) noexcept
{
    if (dir * p.d > 0.0)
    {
        double q = dir * cc.k - cc.alpha * p.d;
        if (dir * q < cc.kFloor)
            q = dir * cc.kFloor;
        const double irreversibleTimesQ = cc.irreversibleFraction * p.d; // s·q
        const double slope = std::max (p.reversible + irreversibleTimesQ / q, 0.0);
        if constexpr (foldDivisions)
        {
            if (slope > 0.0)
                return { q / (q * (cc.lLin + p.reversible) + irreversibleTimesQ), slope };
        }
        return { 1.0 / (cc.lLin + slope), slope };
    }
    const double slope = std::max (p.reversible, 0.0);
    return { 1.0 / (cc.lLin + slope), slope };
}

inline void applyStep (double& im, double& lambdaM, double delta, const Slopes& sl) noexcept
{
    const double dIm = delta * sl.g;
    im += dIm;
    lambdaM += dIm * sl.slope;
}

inline Slopes advance (const CoreCoefficients& cc, double& im, double& lambdaM, double dLambda,
                       int substeps) noexcept
{
    const double dir = dLambda >= 0.0 ? 1.0 : -1.0;
    const double delta = substeps == 1 ? dLambda : dLambda / substeps;
    Slopes last{};
    for (int i = 0; i < substeps; ++i)
    {
        last = slopes<false> (cc, corePoint (cc, im, lambdaM), dir);
        applyStep (im, lambdaM, delta, last);
    }
    return last;
}

} // namespace

std::pair<double, double> jaStep (const CoreParams& core, double& im, double& lambdaM, double dLambda,
                                  int substeps) noexcept
{
    if (substeps <= 0)
        return { 0.0, 0.0 };
    const CoreCoefficients cc (core);
    const Slopes last = advance (cc, im, lambdaM, dLambda, substeps);
    return { last.g, last.slope };
}

namespace
{
/** The primary loop of one sample: emf drives rSeries into the magnetising branch (core-loss conductance,
    core, eddy loss) in parallel with the load referred to the primary. */
struct PrimaryLoop
{
    double emf;
    double rSeries;
    double gConstant;   // core-loss and load conductances, S
    double iLoad0;      // load current at V = 0, referred to the primary
    double rSeriesEddy; // rSeries·eddy
    double halfT;
    double vOld;            // primary voltage of the previous sample
    double denominatorBase; // 1 + rSeries·gConstant
    double rSeriesHalfT;    // rSeries·T/2

    static constexpr double eddyEps = kEddyEpsVolts;

    /** emf − rSeries·(im + iLoad0): what drives the primary, for the starting point's correction. */
    double drive (double im) const noexcept { return emf - rSeries * (im + iLoad0); }

    /** Newton step R/(1 + rSeries·D) for the trial voltage v, given x = |v| + ε, y = √x and the loop's
        linear part at v: the residual without the eddy current and 1 + rSeries·(slope without the eddy
        conductance). The eddy current eddy·v/√x and its slope eddy·(x + ε)/(2·x^1.5) enter with both sides
        scaled by 2·x·√x, which leaves a single division. */
    double newtonStep (double v, double x, double y, double residualLinear,
                       double denominatorLinear) const noexcept
    {
        const double twoX = 2.0 * x;
        return twoX * (y * residualLinear - rSeriesEddy * v) /
               (twoX * y * denominatorLinear + rSeriesEddy * (x + eddyEps));
    }

    static bool converged (double v, double dv) noexcept
    {
        return std::abs (dv) < stoppingTolerance (v + dv);
    }
};

constexpr int maxNewtonIterations = 12;

/** With one sub-step the core is evaluated at the state stored at the start of the sample, so all but the
    direction of the flux step is fixed: the Langevin function is evaluated once per sample, and per
    direction the loop is linear in V apart from the eddy loss. */
std::pair<int, double> solveSingleSubstep (const CoreCoefficients& cc, CoreState& state,
                                           const PrimaryLoop& loop) noexcept
{
    struct Branch
    {
        Slopes sl;
        bool known = false;
    };
    const CorePoint point = corePointAt (cc, state.langevinArgument, state.lambdaM);
    const double argumentAnchor = langevinArgument (cc, state.im, state.lambdaM);
    Branch rise, fall;
    auto branchFor = [&] (bool rising) noexcept -> const Branch&
    {
        Branch& b = rising ? rise : fall;
        if (!b.known)
        {
            b.sl = slopes<true> (cc, point, rising ? 1.0 : -1.0);
            b.known = true;
        }
        return b;
    };

    const double drive = loop.drive (state.im);
    double v = predictedVoltage (state, drive);
    double dLambda = 0.0;
    const Branch* b = nullptr;
    int iterations = 0;
    // the response for the next starting point is taken at this one, where the first iteration has its terms
    // (nearly every sample stops there): it then does not wait for the iteration's end
    double response = 0.0;
    for (;;)
    {
        ++iterations;
        const double sum = loop.vOld + v;
        dLambda = sum * loop.halfT;
        b = &branchFor (dLambda >= 0.0);
        const double g = b->sl.g;
        const auto step = loopNewtonStep (v, sum, drive, g, loop.denominatorBase, loop.rSeriesHalfT,
                                          loop.rSeriesEddy, PrimaryLoop::eddyEps);
        if (iterations == 1)
            response = step.twoXY / step.slope;
        const double dv = step.dv;
        if (PrimaryLoop::converged (v, dv) || iterations == maxNewtonIterations)
            break; // keep the voltage at which the core was just evaluated
        const double vNext = v + dv;
        const double dLambdaNext = (loop.vOld + vNext) * loop.halfT;
        const bool stopsNext =
            (dLambdaNext >= 0.0) == (dLambda >= 0.0) &&
            stopsAtNextVoltage (v, dv, vNext, loop.denominatorBase + g * loop.rSeriesHalfT, loop.rSeriesEddy);
        v = vNext;
        if (stopsNext)
        {
            dLambda = dLambdaNext; // the next iteration would stop here, on the same branch
            break;
        }
    }

    applyStep (state.im, state.lambdaM, dLambda, b->sl);
    state.langevinArgument =
        argumentAnchor +
        langevinArgumentPerVolt (cc.alpha, cc.invA, loop.halfT, b->sl.g, b->sl.slope) * (loop.vOld + v);
    recordDrive (state, drive, response);
    state.lambda += dLambda;
    state.vPrev2 = state.vPrev;
    state.vPrev = loop.vOld;
    state.v = v;
    return { iterations, v };
}

/** Any other sub-step count: the core is stepped afresh from the stored state for every trial voltage. */
std::pair<int, double> solveSubsteps (const CoreCoefficients& cc, CoreState& state, const PrimaryLoop& loop,
                                      int substeps) noexcept
{
    const double drive = loop.drive (state.im);
    double v = predictedVoltage (state, drive);
    double im = state.im;
    double lambdaM = state.lambdaM;
    double dLambda = 0.0, denominatorLinear = 1.0;
    int iterations = 0;
    for (;;)
    {
        ++iterations;
        dLambda = (loop.vOld + v) * loop.halfT;
        im = state.im;
        lambdaM = state.lambdaM;
        const double g = substeps > 0 ? advance (cc, im, lambdaM, dLambda, substeps).g : 0.0;
        const double residualLinear = loop.emf - loop.rSeries * (loop.gConstant * v + im + loop.iLoad0) - v;
        denominatorLinear = 1.0 + loop.rSeries * (loop.gConstant + g * loop.halfT);
        const double x = std::abs (v) + PrimaryLoop::eddyEps;
        const double dv = loop.newtonStep (v, x, std::sqrt (x), residualLinear, denominatorLinear);
        if (PrimaryLoop::converged (v, dv) || iterations == maxNewtonIterations)
            break;
        v += dv;
    }
    recordDrive (state, drive, loopResponse (v, denominatorLinear, loop.rSeriesEddy, PrimaryLoop::eddyEps));
    state.im = im;
    state.lambdaM = lambdaM;
    state.langevinArgument = langevinArgument (cc, im, lambdaM);
    state.lambda += dLambda;
    state.vPrev2 = state.vPrev;
    state.vPrev = loop.vOld;
    state.v = v;
    return { iterations, v };
}
} // namespace

TransformerLoop TransformerLoop::of (const CoreParams& core, double rSeries, double turns, double gLoad,
                                     double T) noexcept
{
    const double invTurns = 1.0 / turns;
    const double gConstant = 1.0 / core.coreRloss + gLoad * invTurns * invTurns;
    const double halfT = 0.5 * T;
    return { core,
             rSeries,
             invTurns,
             gConstant,
             rSeries * core.coreEddy,
             core.coreC * (core.coreMs / core.coreA),
             1.0 / core.coreA,
             halfT,
             1.0 + rSeries * gConstant,
             rSeries * halfT };
}

std::pair<int, double> solveTransformer (const TransformerLoop& fixed, CoreState& state, double emf, double iLoad0,
                                         int substeps) noexcept
{
    const CoreCoefficients cc (fixed.core, fixed.reversibleScale, fixed.invA);
    const PrimaryLoop loop{ .emf = emf,
                            .rSeries = fixed.rSeries,
                            .gConstant = fixed.gConstant,
                            .iLoad0 = iLoad0 * fixed.invTurns,
                            .rSeriesEddy = fixed.rSeriesEddy,
                            .halfT = fixed.halfT,
                            .vOld = state.v,
                            .denominatorBase = fixed.denominatorBase,
                            .rSeriesHalfT = fixed.rSeriesHalfT };
    if (substeps == 1)
        return solveSingleSubstep (cc, state, loop);
    return solveSubsteps (cc, state, loop, substeps);
}

} // namespace tarvel
