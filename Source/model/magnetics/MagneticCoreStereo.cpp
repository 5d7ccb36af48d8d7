// Two channels of one transformer solved in lockstep. Each lane performs, operation for operation, what
// the one-sub-step path of solveTransformer performs, so the results are bit-identical; the two Newton
// chains (latency-bound through sqrt, division and exp) overlap instead of running one after the other.

#include "MagneticCore.h"
#include "LangevinSeries.h"
#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

#include <cmath>

namespace tarvel
{
namespace
{
using Pair = LanePair;
using Mask = LaneMask;

/** std::max (a, 0.0): a unless a < 0 (so −0 and NaN pass through). */
inline Pair maxZero (Pair a) noexcept
{
    return greaterOf (Pair::broadcast (0.0), a);
}

inline Pair exp (Pair a) noexcept
{
    return Pair::of (std::exp (a.lane0()), std::exp (a.lane1()));
}

constexpr int maxNewtonIterations = 12;

struct LangevinPair
{
    Pair value;
    Pair slope;
};

/** Lanes on the exponential branch: coth |m| = (w + 1)/(w − 1) and 1/sinh² |m| = 4w/(w − 1)², w = e^(2|m|).
 */
inline LangevinPair langevinExponential (Pair m) noexcept
{
    const Pair w = exp (Pair::broadcast (2.0) * abs (m));
    const Pair wm1 = w - Pair::broadcast (1.0);
    const Pair cothAbs = (w + Pair::broadcast (1.0)) / wm1;
    const Pair invSinhSq = Pair::broadcast (4.0) * w / (wm1 * wm1);
    return { withSignOf (cothAbs, m) - Pair::broadcast (1.0) / m, Pair::broadcast (1.0) / (m * m) - invSinhSq };
}

/** L(m) = coth m − 1/m and L'(m) = 1/m² − 1/sinh² m of each lane, by the same branch (series below
    langevinSeriesLimit, saturated for |m| > 20, one exponential otherwise) and the same operations as the
    single-channel core. Branches that no lane takes are skipped. */
inline LangevinPair langevin (Pair m) noexcept
{
    const Pair am = abs (m);
    const Mask series = am < Pair::broadcast (langevinSeriesLimit);
    if (all (series))
    {
        const auto near = LangevinSeries<Pair>::at (m);
        return { near.value, near.slope };
    }
    const Mask saturated = am > Pair::broadcast (20.0);
    if (!any (series | saturated))
        return langevinExponential (m);

    LangevinPair out{ Pair::broadcast (0.0), Pair::broadcast (0.0) };
    {
        // lanes on the series branch get m = 1 here so that nothing divides by zero; they are replaced below
        const Pair mx = select (series, Pair::broadcast (1.0), m);
        const Pair twoAm = Pair::broadcast (2.0) * abs (mx);
        const Pair w = exp (select (saturated, Pair::broadcast (-2.0) * abs (mx), twoAm));
        const Pair wm1 = w - Pair::broadcast (1.0);
        // coth |m| = 1 and 1/sinh² |m| = 4·e^(−2|m|) to double precision where saturated
        const Pair cothAbs = select (saturated, Pair::broadcast (1.0), (w + Pair::broadcast (1.0)) / wm1);
        const Pair invSinhSq = select (saturated, Pair::broadcast (4.0) * w, Pair::broadcast (4.0) * w / (wm1 * wm1));
        out = { withSignOf (cothAbs, mx) - Pair::broadcast (1.0) / mx, Pair::broadcast (1.0) / (mx * mx) - invSinhSq };
    }
    if (any (series))
    {
        const auto near = LangevinSeries<Pair>::at (m);
        out = { select (series, near.value, out.value), select (series, near.slope, out.slope) };
    }
    return out;
}

struct SlopesPair
{
    Pair g;     // di/dλ, A per V·s
    Pair slope; // dM/dH, V·s per A
};

inline SlopesPair select (Mask m, const SlopesPair& a, const SlopesPair& b) noexcept
{
    return { select (m, a.g, b.g), select (m, a.slope, b.slope) };
}

/** The one-sub-step solve of both lanes (see solveSingleSubstep): the core point is evaluated once per
    sample, the slopes and the loop's linear part for both flux directions up front, and each lane's
    Newton iterations use the direction of its trial voltage. */
struct StereoLoop
{
    const TransformerLoop& fixed;
    Pair emf, iLoad0;
};

std::array<std::pair<int, double>, 2> solvePair (const StereoLoop& loop, CoreState& s0,
                                                 CoreState& s1) noexcept
{
    const CoreParams& p = loop.fixed.core;
    const Pair im = Pair::of (s0.im, s1.im);
    const Pair lambdaM = Pair::of (s0.lambdaM, s1.lambdaM);
    const Pair vOld = Pair::of (s0.v, s1.v);
    const Pair zero = Pair::broadcast (0.0);

    // core point at the stored state
    const Pair m = (Pair::broadcast (p.coreAlpha) * lambdaM + im) / Pair::broadcast (p.coreA);
    const LangevinPair lv = langevin (m);
    const Pair d = Pair::broadcast (p.coreMs) * lv.value - lambdaM;
    const Pair reversible = Pair::broadcast (loop.fixed.reversibleScale) * lv.slope;

    // The direction in which the step moves M toward Man has the irreversible part, the other has none.
    // The rare cases (a floored denominator, a slope that is not positive) are branched around, so that
    // the usual path carries no selects.
    const Pair lLin = Pair::broadcast (p.coreLlin);
    const Pair dir = withSignOf (Pair::broadcast (1.0), d);
    const Pair kFloor = Pair::broadcast (1e-12 * p.coreK);
    Pair q = withSignOf (Pair::broadcast (p.coreK), d) - Pair::broadcast (p.coreAlpha) * d; // dir·k, exactly
    const Mask floored = dir * q < kFloor;
    if (any (floored))
        q = select (floored, dir * kFloor, q);
    const Pair irreversibleTimesQ = Pair::broadcast (1.0 - p.coreC) * d;
    const Pair slopeIrr = maxZero (reversible + irreversibleTimesQ / q);
    SlopesPair irreversible{ q / (q * (lLin + reversible) + irreversibleTimesQ), slopeIrr };
    const Mask folded = slopeIrr > zero;
    if (!all (folded))
        irreversible.g = select (folded, irreversible.g, Pair::broadcast (1.0) / (lLin + slopeIrr));
    const Pair slopeRev = maxZero (reversible);
    const SlopesPair reversibleOnly{ Pair::broadcast (1.0) / (lLin + slopeRev), slopeRev };
    const SlopesPair rise = select (d > zero, irreversible, reversibleOnly);
    const SlopesPair fall = select (zero > d, irreversible, reversibleOnly);

    // per direction the residual without the eddy current is residualAtZero − denominator·V
    const Pair rSeries = Pair::broadcast (loop.fixed.rSeries);
    const Pair halfT = Pair::broadcast (loop.fixed.halfT);
    auto residualAtZero = [&] (const SlopesPair& sl) noexcept
    { return loop.emf - rSeries * (im + vOld * (sl.g * halfT) + loop.iLoad0); };
    auto denominator = [&] (const SlopesPair& sl) noexcept
    { return Pair::broadcast (1.0) + rSeries * (Pair::broadcast (loop.fixed.gConstant) + sl.g * halfT); };
    const Pair riseResidual = residualAtZero (rise), fallResidual = residualAtZero (fall);
    const Pair riseDenominator = denominator (rise), fallDenominator = denominator (fall);

    // One Newton iteration at the trial voltages v. A lane that has stopped keeps the voltage and flux
    // direction of its last evaluation and its count, while its arithmetic carries on unused.
    const Pair eps = Pair::broadcast (1e-6);
    const Pair rSeriesEddy = Pair::broadcast (loop.fixed.rSeriesEddy);
    Pair v = Pair::broadcast (3.0) * (vOld - Pair::of (s0.vPrev, s1.vPrev)) + Pair::of (s0.vPrev2, s1.vPrev2);
    Pair vKept = v;
    Mask rising = zero > zero, stopped = zero > zero;
    int iterations0 = 0, iterations1 = 0;
    auto iterate = [&]() noexcept
    {
        const Mask r = (vOld + v) * halfT >= zero;
        const Pair den = select (r, riseDenominator, fallDenominator);
        const Pair residualLinear = select (r, riseResidual, fallResidual) - den * v;
        const Pair x = abs (v) + eps;
        const Pair y = sqrt (x);
        const Pair twoX = Pair::broadcast (2.0) * x;
        const Pair dv =
            twoX * (y * residualLinear - rSeriesEddy * v) / (twoX * y * den + rSeriesEddy * (x + eps));
        const int running = ~stopped.bits();
        iterations0 += running & 1;
        iterations1 += (running >> 1) & 1;
        vKept = select (stopped, vKept, v);
        rising = select (stopped, rising, r);
        stopped = stopped | (abs (dv) < Pair::broadcast (1e-7) * abs (v + dv) + Pair::broadcast (1e-11));
        v = v + dv;
    };

    // Nearly every sample needs two or three iterations, so two run unconditionally: what a lane keeps
    // then depends on its stopping tests through selects, not through branches that mispredict whenever
    // the lanes stop at different iterations.
    iterate();
    iterate();
    for (int k = 2; k < maxNewtonIterations && !all (stopped); ++k)
        iterate();
    v = vKept;

    const Pair dLambda = (vOld + v) * halfT;
    const SlopesPair sl = select (rising, rise, fall);
    const Pair dIm = dLambda * sl.g;
    const Pair imNew = im + dIm;
    const Pair lambdaMNew = lambdaM + dIm * sl.slope;

    auto store = [] (CoreState& s, double imLane, double lambdaMLane, double dLambdaLane, double vLane)
    {
        s.im = imLane;
        s.lambdaM = lambdaMLane;
        s.lambda += dLambdaLane;
        s.vPrev2 = s.vPrev;
        s.vPrev = s.v;
        s.v = vLane;
    };
    store (s0, imNew.lane0(), lambdaMNew.lane0(), dLambda.lane0(), v.lane0());
    store (s1, imNew.lane1(), lambdaMNew.lane1(), dLambda.lane1(), v.lane1());
    return { std::pair<int, double>{ iterations0, v.lane0() },
             std::pair<int, double>{ iterations1, v.lane1() } };
}
} // namespace

TARVEL_AVX2_CLONES std::array<std::pair<int, double>, 2>
solveTransformer2 (const TransformerLoop& fixed, CoreState& s0, CoreState& s1, double emf0, double emf1,
                   double iLoad0a, double iLoad0b) noexcept
{
    const StereoLoop loop{ fixed, Pair::of (emf0, emf1),
                           Pair::of (iLoad0a * fixed.invTurns, iLoad0b * fixed.invTurns) };
    return solvePair (loop, s0, s1);
}

} // namespace tarvel
