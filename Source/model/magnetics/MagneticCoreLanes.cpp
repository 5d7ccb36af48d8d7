// Two transformer loops solved in lockstep, one per SIMD lane: the two channels of one transformer, or the
// input and the output transformer of one channel. Each lane performs, operation for operation,
// what the one-sub-step path of solveTransformer performs with its own loop's constants, so the results are
// bit-identical; the Newton chains (latency-bound through sqrt, division and exp) overlap instead of running
// one after the other.

#include "LangevinSeries.h"
#include "MagneticCore.h"
#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

#include <cmath>

namespace tarvel
{
namespace
{
using L = LanePair;
using Mask = LaneMask;

/** Lanes from f (lane index). */
template <typename F> inline L lanesOf (F f) noexcept
{
    return L::of (f (0), f (1));
}

/** std::max (a, 0.0): a unless a < 0 (so −0 and NaN pass through). */
inline L maxZero (L a) noexcept
{
    return greaterOf (L::broadcast (0.0), a);
}

inline L exp (L a) noexcept
{
    return lanesOf ([&a] (int l) { return std::exp (a.lane (l)); });
}

constexpr int maxNewtonIterations = 12;

/** Lanes on the exponential branch: coth |m| = (w + 1)/(w − 1) and 1/sinh² |m| = 4w/(w − 1)², w = e^(2|m|).
 */
inline LangevinOf<L> langevinExponential (L m) noexcept
{
    const L w = exp (L::broadcast (2.0) * abs (m));
    const L wm1 = w - L::broadcast (1.0);
    const L cothAbs = (w + L::broadcast (1.0)) / wm1;
    const L invSinhSq = L::broadcast (4.0) * w / (wm1 * wm1);
    return { withSignOf (cothAbs, m) - L::broadcast (1.0) / m, L::broadcast (1.0) / (m * m) - invSinhSq };
}

/** L(m) = coth m − 1/m and L'(m) = 1/m² − 1/sinh² m of each lane, by the same branch (series below
    langevinSeriesLimit, saturated for |m| > 20, one exponential otherwise) and the same operations as the
    single-channel core. When the lanes take different branches (the input and the output transformer
    often do) each lane is evaluated on its own rather than every lane on every branch. */
inline LangevinOf<L> langevinLanes (L m) noexcept
{
    const LanePair am = abs (m);
    const LaneMask series = am < LanePair::broadcast (langevinSeriesLimit);
    if (all (series))
        return LangevinSeries<LanePair>::at (m);
    const LaneMask saturated = am > LanePair::broadcast (20.0);
    if (!any (series | saturated))
        return langevinExponential (m);
    const Langevin lane0 = langevin (m.lane0()), lane1 = langevin (m.lane1());
    return { LanePair::of (lane0.value, lane1.value), LanePair::of (lane0.slope, lane1.slope) };
}

struct SlopesLanes
{
    L g;     // di/dλ, A per V·s
    L slope; // dM/dH, V·s per A
};

inline SlopesLanes select (Mask m, const SlopesLanes& a, const SlopesLanes& b) noexcept
{
    return { select (m, a.g, b.g), select (m, a.slope, b.slope) };
}

/** The constants of the lanes' loops, formed where they are used (as L::broadcast or L::of of the
    loops' values), so that the compiler may fold them into the operations that use them. */
struct OneLoop
{
    const TransformerLoop& loop;

    template <typename Value> L operator() (Value value) const noexcept
    {
        return L::broadcast (value (loop));
    }
    const TransformerLoop& first() const noexcept { return loop; }
    const TransformerLoop& second() const noexcept { return loop; }
};

struct TwoLoops
{
    const TransformerLoop& loop0;
    const TransformerLoop& loop1;

    template <typename Value> L operator() (Value value) const noexcept
    {
        return L::of (value (loop0), value (loop1));
    }
    const TransformerLoop& first() const noexcept { return loop0; }
    const TransformerLoop& second() const noexcept { return loop1; }
};

/** The one-sub-step solve of every lane (see solveSingleSubstep): the core point is evaluated once per
    sample, the slopes and the loop's linear part for both flux directions up front, and each lane's
    Newton iterations use the direction of its trial voltage. */
template <typename Loops>
std::array<std::pair<int, double>, 2> solveLanes (const Loops& loops, L emf, double iLoad0a, double iLoad0b,
                                                  const std::array<CoreState*, 2>& states) noexcept
{
    using T = TransformerLoop;
    auto alpha = [&] { return loops ([] (const T& t) { return t.core.coreAlpha; }); };
    auto a = [&] { return loops ([] (const T& t) { return t.core.coreA; }); };
    auto ms = [&] { return loops ([] (const T& t) { return t.core.coreMs; }); };
    auto pinning = [&] { return loops ([] (const T& t) { return t.core.coreK; }); };
    auto kFloor = [&] { return loops ([] (const T& t) { return 1e-12 * t.core.coreK; }); };
    auto irreversibleFraction = [&] { return loops ([] (const T& t) { return 1.0 - t.core.coreC; }); };
    auto lLin = [&] { return loops ([] (const T& t) { return t.core.coreLlin; }); };
    auto reversibleScale = [&] { return loops ([] (const T& t) { return t.reversibleScale; }); };
    auto rSeries = [&] { return loops ([] (const T& t) { return t.rSeries; }); };
    auto gConstant = [&] { return loops ([] (const T& t) { return t.gConstant; }); };
    auto rSeriesEddy = [&] { return loops ([] (const T& t) { return t.rSeriesEddy; }); };
    auto halfT = [&] { return loops ([] (const T& t) { return t.halfT; }); };
    const L iLoad0 = L::of (iLoad0a * loops.first().invTurns, iLoad0b * loops.second().invTurns);
    constexpr int lanes = 2;
    auto gather = [&states] (double CoreState::*member)
    { return lanesOf ([&] (int l) { return states[(size_t) l]->*member; }); };
    const L im = gather (&CoreState::im);
    const L lambdaM = gather (&CoreState::lambdaM);
    const L vOld = gather (&CoreState::v);
    const L zero = L::broadcast (0.0);

    // core point at the stored state
    const L m = (alpha() * lambdaM + im) / a();
    const LangevinOf<L> lv = langevinLanes (m);
    const L d = ms() * lv.value - lambdaM;
    const L reversible = reversibleScale() * lv.slope;

    // The direction in which the step moves M toward Man has the irreversible part, the other has none.
    // The rare cases (a floored denominator, a slope that is not positive) are branched around, so that
    // the usual path carries no selects.
    const L dir = withSignOf (L::broadcast (1.0), d);
    L q = withSignOf (pinning(), d) - alpha() * d; // dir·k, exactly
    const Mask floored = dir * q < kFloor();
    if (any (floored))
        q = select (floored, dir * kFloor(), q);
    const L irreversibleTimesQ = irreversibleFraction() * d;
    const L slopeIrr = maxZero (reversible + irreversibleTimesQ / q);
    SlopesLanes irreversible{ q / (q * (lLin() + reversible) + irreversibleTimesQ), slopeIrr };
    const Mask folded = slopeIrr > zero;
    if (!all (folded))
        irreversible.g = select (folded, irreversible.g, L::broadcast (1.0) / (lLin() + slopeIrr));
    const L slopeRev = maxZero (reversible);
    const SlopesLanes reversibleOnly{ L::broadcast (1.0) / (lLin() + slopeRev), slopeRev };
    const SlopesLanes rise = select (d > zero, irreversible, reversibleOnly);
    const SlopesLanes fall = select (zero > d, irreversible, reversibleOnly);

    // per direction the residual without the eddy current is residualAtZero − denominator·V
    auto residualAtZero = [&] (const SlopesLanes& sl) noexcept
    { return emf - rSeries() * (im + vOld * (sl.g * halfT()) + iLoad0); };
    auto denominator = [&] (const SlopesLanes& sl) noexcept
    { return L::broadcast (1.0) + rSeries() * (gConstant() + sl.g * halfT()); };
    const L riseResidual = residualAtZero (rise), fallResidual = residualAtZero (fall);
    const L riseDenominator = denominator (rise), fallDenominator = denominator (fall);

    // One Newton iteration at the trial voltages v. A lane that has stopped keeps the voltage and flux
    // direction of its last evaluation and its count, while its arithmetic carries on unused.
    const L eps = L::broadcast (1e-6);
    // predictedVoltage, lane by lane
    const L drive = emf - rSeries() * (im + iLoad0);
    const L driveParabola = L::broadcast (3.0) * (gather (&CoreState::drive) - gather (&CoreState::drivePrev)) +
                            gather (&CoreState::drivePrev2);
    const L correction = (drive - driveParabola) * gather (&CoreState::response);
    L v = (L::broadcast (3.0) * (vOld - gather (&CoreState::vPrev)) + gather (&CoreState::vPrev2)) +
          select (abs (correction) < L::broadcast (kStartNoiseVolts), zero, correction);
    L vKept = v;
    Mask rising = zero > zero, stopped = zero > zero;
    std::array<int, lanes> iterations{};
    auto iterate = [&]() noexcept
    {
        const Mask r = (vOld + v) * halfT() >= zero;
        const L den = select (r, riseDenominator, fallDenominator);
        const L residualLinear = select (r, riseResidual, fallResidual) - den * v;
        const L x = abs (v) + eps;
        const L y = sqrt (x);
        const L twoX = L::broadcast (2.0) * x;
        const L dv =
            twoX * (y * residualLinear - rSeriesEddy() * v) / (twoX * y * den + rSeriesEddy() * (x + eps));
        const int running = ~stopped.bits();
        for (int l = 0; l < lanes; ++l)
            iterations[(size_t) l] += (running >> l) & 1;
        vKept = select (stopped, vKept, v);
        rising = select (stopped, rising, r);
        stopped = stopped | (abs (dv) < L::broadcast (1e-7) * abs (v + dv) + L::broadcast (1e-11));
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

    const L dLambda = (vOld + v) * halfT();
    const SlopesLanes sl = select (rising, rise, fall);
    const L dIm = dLambda * sl.g;
    const L imNew = im + dIm;
    const L lambdaMNew = lambdaM + dIm * sl.slope;
    const L response =
        loopResponse (v, select (rising, riseDenominator, fallDenominator), rSeriesEddy(), eps);

    std::array<std::pair<int, double>, lanes> results;
    for (int l = 0; l < lanes; ++l)
    {
        CoreState& s = *states[(size_t) l];
        s.im = imNew.lane (l);
        s.lambdaM = lambdaMNew.lane (l);
        recordDrive (s, drive.lane (l), response.lane (l));
        s.lambda += dLambda.lane (l);
        s.vPrev2 = s.vPrev;
        s.vPrev = s.v;
        s.v = v.lane (l);
        results[(size_t) l] = { iterations[(size_t) l], s.v };
    }
    return results;
}
} // namespace

TARVEL_AVX2_CLONES std::array<std::pair<int, double>, 2>
solveTransformer2 (const TransformerLoop& fixed, CoreState& s0, CoreState& s1, double emf0, double emf1,
                   double iLoad0a, double iLoad0b) noexcept
{
    return solveLanes (OneLoop{ fixed }, L::of (emf0, emf1), iLoad0a, iLoad0b, { &s0, &s1 });
}

TARVEL_AVX2_CLONES std::array<std::pair<int, double>, 2>
solveTransformers (const std::array<LoopSample, 2>& samples) noexcept
{
    const auto& [first, second] = samples;
    return solveLanes (TwoLoops{ *first.loop, *second.loop }, L::of (first.emf, second.emf), first.iLoad0,
                       second.iLoad0, { first.state, second.state });
}

} // namespace tarvel
