// Transformer loops solved in lockstep, one per SIMD lane: the two channels of one transformer, the input and
// the output transformer of one channel, or (four lanes, with AVX2) both transformers of two channels. Each
// lane performs, operation for operation, what the one-sub-step path of solveTransformer performs with its own
// loop's constants, so the results are bit-identical; the Newton chains (latency-bound through sqrt, division
// and exp) overlap instead of running one after the other.

#include "LangevinSeries.h"
#include "MagneticCore.h"
#include "model/numeric/LaneQuad.h"
#include "model/numeric/NotHoisted.h"
#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

#include <cmath>
#include <utility>

namespace tarvel
{
namespace
{
// The kernel is written once for a lane type V: LanePair (two lanes, the x86-64 baseline) or LaneQuad (four
// lanes, AVX2). Its helpers are always inlined, so that in the four-lane kernel no 256-bit value crosses a
// call.
#define TARVEL_LANES_INLINE [[gnu::always_inline]] inline

template <typename V> using MaskOf = decltype (V::broadcast (0.0) < V::broadcast (0.0));

/** Lanes from f (lane index). */
template <typename V, typename F> TARVEL_LANES_INLINE V lanesOf (F f) noexcept
{
    if constexpr (V::lanes == 2)
        return V::of (f (0), f (1));
    else
        return V::of (f (0), f (1), f (2), f (3));
}

/** std::max (a, 0.0): a unless a < 0 (so −0 and NaN pass through). */
template <typename V> TARVEL_LANES_INLINE V maxZero (V a) noexcept
{
    return greaterOf (V::broadcast (0.0), a);
}

template <typename V> TARVEL_LANES_INLINE V exp (V a) noexcept
{
    return lanesOf<V> ([&a] (int l) { return std::exp (a.lane (l)); });
}

constexpr int maxNewtonIterations = 12;

/** The exponential branch from w = e^(2|m|): coth |m| = (w + 1)/(w − 1) and 1/sinh² |m| = 4w/(w − 1)². */
template <typename V> TARVEL_LANES_INLINE LangevinOf<V> langevinFromExponential (V m, V w) noexcept
{
    const V wm1 = w - V::broadcast (1.0);
    const V cothAbs = (w + V::broadcast (1.0)) / wm1;
    const V invSinhSq = V::broadcast (4.0) * w / (wm1 * wm1);
    return { withSignOf (cothAbs, m) - V::broadcast (1.0) / m, V::broadcast (1.0) / (m * m) - invSinhSq };
}

/** L(m) = coth m − 1/m and L'(m) = 1/m² − 1/sinh² m of each lane, by the same branch (series below
    langevinSeriesLimit, saturated for |m| > 20, one exponential otherwise) and the same operations as the
    single-channel core. When the lanes take different branches (the input and the output transformer
    often do), two lanes are evaluated one by one; four run every branch's formulas in every lane, each lane
    keeping its own, with only the exponentials a lane needs. */
template <typename V> TARVEL_LANES_INLINE LangevinOf<V> langevinLanes (V m) noexcept
{
    const V am = abs (m);
    const auto series = am < V::broadcast (langevinSeriesLimit);
    if (all (series))
        return LangevinSeries<V>::at (m);
    const auto saturated = am > V::broadcast (20.0);
    if (!any (series | saturated))
        return langevinFromExponential (m, exp (V::broadcast (2.0) * am));
    if constexpr (V::lanes > 2)
    {
        // e^(2|m|) on the exponential branch, e^(−2|m|) when saturated; 2 keeps the unused forms finite
        double e[V::lanes];
        for (int l = 0; l < V::lanes; ++l)
        {
            const double aml = am.lane (l);
            e[l] = aml < langevinSeriesLimit ? 2.0 : std::exp (aml > 20.0 ? -2.0 * aml : 2.0 * aml);
        }
        const V w = lanesOf<V> ([&] (int l) { return e[l]; });
        const LangevinOf<V> exponential = langevinFromExponential (m, w);
        // coth |m| = 1 and 1/sinh² |m| = 4·e^(−2|m|), as the single-channel core
        const LangevinOf<V> saturatedForm{ withSignOf (V::broadcast (1.0), m) - V::broadcast (1.0) / m,
                                           V::broadcast (1.0) / (m * m) - V::broadcast (4.0) * w };
        const LangevinOf<V> nearZero = LangevinSeries<V>::at (m);
        auto pick = [&] (V LangevinOf<V>::*part) {
            return select (series, nearZero.*part,
                           select (saturated, saturatedForm.*part, exponential.*part));
        };
        return { pick (&LangevinOf<V>::value), pick (&LangevinOf<V>::slope) };
    }
    Langevin each[V::lanes];
    for (int l = 0; l < V::lanes; ++l)
        each[l] = langevin (m.lane (l));
    return { lanesOf<V> ([&] (int l) { return each[l].value; }),
             lanesOf<V> ([&] (int l) { return each[l].slope; }) };
}

template <typename V> struct SlopesLanes
{
    V g;     // di/dλ, A per V·s
    V slope; // dM/dH, V·s per A
};

template <typename V, typename Mask>
TARVEL_LANES_INLINE SlopesLanes<V> select (Mask m, const SlopesLanes<V>& a, const SlopesLanes<V>& b) noexcept
{
    return { select (m, a.g, b.g), select (m, a.slope, b.slope) };
}

/** A loop per lane. */
template <typename Lanes> struct LoopPerLane
{
    using V = Lanes;
    std::array<const TransformerLoop*, V::lanes> loops;

    template <typename Value> TARVEL_LANES_INLINE V operator() (Value value) const noexcept
    {
        return lanesOf<V> ([&] (int l) { return value (*loops[(size_t) l]); });
    }
};

/** A loop as one scalar lane, for laying the constants out. */
struct ScalarLoop
{
    using V = double;
    const TransformerLoop& loop;

    template <typename Value> double operator() (Value value) const noexcept { return value (loop); }
};

/** The constants of the lanes' loops that the kernel reads. */
enum LoopConstant : int
{
    alpha,
    invA,
    ms,
    pinning,
    kFloor,
    irreversibleFraction,
    lLin,
    reversibleScale,
    rSeries,
    rSeriesEddy,
    halfT,
    denominatorBase,
    rSeriesHalfT,
    invTurns,
    numLoopConstants
};
static_assert (FourLoops::numConstants == numLoopConstants);

/** One value per lane of every loop constant. */
template <typename V> struct LaneConstants
{
    V value[numLoopConstants];

    TARVEL_LANES_INLINE V operator[] (LoopConstant k) const noexcept { return value[k]; }
};

/** Constant k of a loop, as the single-channel solve forms it. */
TARVEL_LANES_INLINE double loopConstant (const TransformerLoop& t, LoopConstant k) noexcept
{
    switch (k)
    {
        case alpha:
            return t.core.coreAlpha;
        case invA:
            return t.invA;
        case ms:
            return t.core.coreMs;
        case pinning:
            return t.core.coreK;
        case kFloor:
            return 1e-12 * t.core.coreK;
        case irreversibleFraction:
            return 1.0 - t.core.coreC;
        case lLin:
            return t.core.coreLlin;
        case reversibleScale:
            return t.reversibleScale;
        case rSeries:
            return t.rSeries;
        case rSeriesEddy:
            return t.rSeriesEddy;
        case halfT:
            return t.halfT;
        case denominatorBase:
            return t.denominatorBase;
        case rSeriesHalfT:
            return t.rSeriesHalfT;
        case invTurns:
            return t.invTurns;
        case numLoopConstants:
            break;
    }
    return 0.0;
}

/** The constants from `loops` (one loop per lane), formed as the loops' values. */
template <typename Loops, typename V = typename Loops::V>
TARVEL_LANES_INLINE LaneConstants<V> constantsOf (const Loops& loops) noexcept
{
    LaneConstants<V> c;
    [&]<int... K> (std::integer_sequence<int, K...>)
    {
        ((c.value[K] = loops ([] (const TransformerLoop& t) { return loopConstant (t, (LoopConstant) K); })),
         ...);
    }
    (std::make_integer_sequence<int, numLoopConstants>{});
    return c;
}

/** One loop's constants in both lanes, read from the loop where the kernel uses them: copied into registers
    up front, most of them would be stored to the stack and loaded back. */
struct OneLoopConstants
{
    const TransformerLoop* loop;

    TARVEL_LANES_INLINE LanePair operator[] (LoopConstant k) const noexcept
    {
        return LanePair::broadcast (loopConstant (*notHoisted (loop), k));
    }
};

/** The one-sub-step solve of every lane (see solveSingleSubstep): the core point is evaluated once per
    sample, the slopes and the loop's linear part for both flux directions up front, and each lane's
    Newton iterations use the direction of its trial voltage. */
template <typename V, typename Constants>
TARVEL_LANES_INLINE std::array<std::pair<int, double>, V::lanes>
solveLanes (const Constants& c, V emf, V iLoad0Primary,
            const std::array<CoreState*, V::lanes>& states) noexcept
{
    using Mask = MaskOf<V>;
    const V iLoad0 = iLoad0Primary;
    constexpr int lanes = V::lanes;
    auto gather = [&states] (double CoreState::*member)
    { return lanesOf<V> ([&] (int l) { return states[(size_t) l]->*member; }); };
    const V im = gather (&CoreState::im);
    const V lambdaM = gather (&CoreState::lambdaM);
    const V vOld = gather (&CoreState::v);
    const V zero = V::broadcast (0.0);

    // core point at the stored state
    const V m = gather (&CoreState::langevinArgument);
    const V argumentAnchor = (c[alpha] * lambdaM + im) * c[invA];
    const LangevinOf<V> lv = langevinLanes (m);
    const V d = c[ms] * lv.value - lambdaM;
    const V reversible = c[reversibleScale] * lv.slope;

    // The direction in which the step moves M toward Man has the irreversible part, the other has none.
    // The rare cases (a floored denominator, a slope that is not positive) are branched around, so that
    // the usual path carries no selects.
    const V dir = withSignOf (V::broadcast (1.0), d);
    V q = withSignOf (c[pinning], d) - c[alpha] * d; // dir·k, exactly
    const Mask floored = dir * q < c[kFloor];
    if (any (floored))
        q = select (floored, dir * c[kFloor], q);
    const V irreversibleTimesQ = c[irreversibleFraction] * d;
    const V slopeIrr = maxZero (reversible + irreversibleTimesQ / q);
    SlopesLanes<V> irreversible{ q / (q * (c[lLin] + reversible) + irreversibleTimesQ), slopeIrr };
    const Mask folded = slopeIrr > zero;
    if (!all (folded))
        irreversible.g = select (folded, irreversible.g, V::broadcast (1.0) / (c[lLin] + slopeIrr));
    const V slopeRev = maxZero (reversible);
    const SlopesLanes<V> reversibleOnly{ V::broadcast (1.0) / (c[lLin] + slopeRev), slopeRev };
    const SlopesLanes<V> rise = select (d > zero, irreversible, reversibleOnly);
    const SlopesLanes<V> fall = select (zero > d, irreversible, reversibleOnly);

    // predictedVoltage, lane by lane
    const V drive = emf - c[rSeries] * (im + iLoad0);
    const V driveParabola =
        V::broadcast (3.0) * (gather (&CoreState::drive) - gather (&CoreState::drivePrev)) +
        gather (&CoreState::drivePrev2);
    const V correction = (drive - driveParabola) * gather (&CoreState::response);
    V v = (V::broadcast (3.0) * (vOld - gather (&CoreState::vPrev)) + gather (&CoreState::vPrev2)) +
          select (abs (correction) < V::broadcast (kStartNoiseVolts), zero, correction);

    // One Newton iteration at the trial voltages v. A lane that has stopped keeps the voltage and flux
    // direction of its last evaluation and its count, while its arithmetic carries on unused. A lane whose
    // next iteration would stop at v + dv on the same branch (stopsAtNextVoltage) stops there at once,
    // except at the last iteration, which keeps v.
    const V eps = V::broadcast (kEddyEpsVolts);
    V vKept = v;
    Mask rising = zero > zero, stopped = zero > zero;
    std::array<int, lanes> iterations{};
    V response = zero; // at the starting point, from the first iteration's terms (as the scalar solve)
    auto iterate = [&] (bool first, bool last) noexcept
    {
        const V sum = vOld + v;
        const Mask r = sum * c[halfT] >= zero;
        const V g = select (r, rise.g, fall.g);
        const auto step =
            loopNewtonStep (v, sum, drive, g, c[denominatorBase], c[rSeriesHalfT], c[rSeriesEddy], eps);
        if (first)
            response = step.twoXY / step.slope;
        const V dv = step.dv;
        const int running = ~stopped.bits();
        for (int l = 0; l < lanes; ++l)
            iterations[(size_t) l] += (running >> l) & 1;
        const V vNext = v + dv;
        const Mask converged = abs (dv) < stoppingTolerance (vNext);
        // a lane that goes on keeps v + dv, which its next iteration keeps again unless it stops; so what a
        // lane keeps does not wait for the test of the next iteration's stop
        vKept = select (stopped, vKept, last ? v : select (converged, v, vNext));
        rising = select (stopped, rising, r);
        if (!last)
        {
            const V nextDirection = (vOld + vNext) * c[halfT];
            const Mask sameBranch = select (r, nextDirection >= zero, zero > nextDirection);
            const V den = c[denominatorBase] + g * c[rSeriesHalfT];
            stopped = stopped | (sameBranch & stopsAtNextVoltage (v, dv, vNext, den, c[rSeriesEddy]));
        }
        stopped = stopped | converged;
        v = vNext;
    };

    // Nearly every lane stops after one iteration; the others go on until every lane has stopped.
    for (int k = 1; k <= maxNewtonIterations && (k == 1 || !all (stopped)); ++k)
        iterate (k == 1, k == maxNewtonIterations);
    v = vKept;

    const V dLambda = (vOld + v) * c[halfT];
    const SlopesLanes<V> sl = select (rising, rise, fall);
    const V dIm = dLambda * sl.g;
    const V imNew = im + dIm;
    const V lambdaMNew = lambdaM + dIm * sl.slope;
    const V argumentNew =
        argumentAnchor + langevinArgumentPerVolt (c[alpha], c[invA], c[halfT], sl.g, sl.slope) * (vOld + v);

    std::array<std::pair<int, double>, lanes> results;
    for (int l = 0; l < lanes; ++l)
    {
        CoreState& s = *states[(size_t) l];
        s.im = imNew.lane (l);
        s.lambdaM = lambdaMNew.lane (l);
        s.langevinArgument = argumentNew.lane (l);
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

namespace
{
TARVEL_LANES_INLINE std::array<std::pair<int, double>, 2>
solveOneLoopPair (const TransformerLoop& fixed, CoreState& s0, CoreState& s1, double emf0, double emf1,
                  double iLoad0a, double iLoad0b) noexcept
{
    return solveLanes (OneLoopConstants{ &fixed }, LanePair::of (emf0, emf1),
                       LanePair::of (iLoad0a * fixed.invTurns, iLoad0b * fixed.invTurns), { &s0, &s1 });
}

} // namespace

TARVEL_AVX2_CLONES std::array<std::pair<int, double>, 2>
solveTransformer2Wide (const TransformerLoop& fixed, CoreState& s0, CoreState& s1, double emf0, double emf1,
                       double iLoad0a, double iLoad0b) noexcept
{
    return solveOneLoopPair (fixed, s0, s1, emf0, emf1, iLoad0a, iLoad0b);
}

#if TARVEL_HAS_AVX512_COPIES
TARVEL_AVX512_COPY std::array<std::pair<int, double>, 2>
solveTransformer2Avx512 (const TransformerLoop& fixed, CoreState& s0, CoreState& s1, double emf0, double emf1,
                         double iLoad0a, double iLoad0b) noexcept
{
    return solveOneLoopPair (fixed, s0, s1, emf0, emf1, iLoad0a, iLoad0b);
}
#endif

namespace
{
/** The lanes' loops, EMFs, load currents referred to the primary and states, solved in one kernel. */
template <typename V, std::size_t n>
TARVEL_LANES_INLINE std::array<std::pair<int, double>, n>
solveSamples (const std::array<LoopSample, n>& samples) noexcept
{
    LoopPerLane<V> loops{};
    std::array<CoreState*, n> states{};
    for (std::size_t l = 0; l < n; ++l)
    {
        loops.loops[l] = samples[l].loop;
        states[l] = samples[l].state;
    }
    const V emf = lanesOf<V> ([&] (int l) { return samples[(size_t) l].emf; });
    const V iLoad0 =
        lanesOf<V> ([&] (int l) { return samples[(size_t) l].iLoad0 * samples[(size_t) l].loop->invTurns; });
    return solveLanes (constantsOf (loops), emf, iLoad0, states);
}

// The four-lane kernel relies on gnu::flatten inlining every helper, so that no 256-bit value crosses a call
// between code built with and without AVX (the two pass it differently). Unoptimised builds do not inline,
// so they solve two pairs instead.
#if TARVEL_HAS_WIDE_SIMD && defined(__OPTIMIZE__)
#define TARVEL_FOUR_LANE_TRANSFORMERS 1
#else
#define TARVEL_FOUR_LANE_TRANSFORMERS 0
#endif

#if TARVEL_FOUR_LANE_TRANSFORMERS
/** The four loops' constants, read from their table where the kernel uses them (see OneLoopConstants). */
struct FourLoopConstants
{
    const double (*lanes)[4];

    TARVEL_LANES_INLINE LaneQuad operator[] (LoopConstant k) const noexcept
    {
        return LaneQuad::loadAligned (notHoisted (lanes)[k]);
    }
};

TARVEL_LANES_INLINE std::array<std::pair<int, double>, 4>
solveFour (const FourLoops& fixed, const std::array<CoreState*, 4>& states, const std::array<double, 4>& emf,
           const std::array<double, 4>& iLoad0) noexcept
{
    const FourLoopConstants c{ fixed.lanes };
    const auto lanes = [] (const std::array<double, 4>& x) { return LaneQuad::of (x[0], x[1], x[2], x[3]); };
    return solveLanes (c, lanes (emf), lanes (iLoad0) * c[invTurns], states);
}

[[gnu::noinline, gnu::flatten, gnu::target ("avx2")]] std::array<std::pair<int, double>, 4>
solveFourLanes (const FourLoops& fixed, const std::array<CoreState*, 4>& states,
                const std::array<double, 4>& emf, const std::array<double, 4>& iLoad0) noexcept
{
    return solveFour (fixed, states, emf, iLoad0);
}

#if TARVEL_HAS_AVX512_COPIES
TARVEL_AVX512_COPY [[gnu::noinline, gnu::flatten]] std::array<std::pair<int, double>, 4>
solveFourLanesAvx512 (const FourLoops& fixed, const std::array<CoreState*, 4>& states,
                      const std::array<double, 4>& emf, const std::array<double, 4>& iLoad0) noexcept
{
    return solveFour (fixed, states, emf, iLoad0);
}
#endif
#endif
} // namespace

FourLoops FourLoops::of (const std::array<const TransformerLoop*, 4>& loops) noexcept
{
    FourLoops packed;
    packed.loops = loops;
    for (int l = 0; l < 4; ++l)
    {
        const auto scalar = constantsOf (ScalarLoop{ *loops[(size_t) l] });
        for (int k = 0; k < numLoopConstants; ++k)
            packed.lanes[k][l] = scalar.value[k];
    }
    return packed;
}

std::array<std::pair<int, double>, 4> solveTransformers4 (const FourLoops& fixed,
                                                          const std::array<CoreState*, 4>& states,
                                                          const std::array<double, 4>& emf,
                                                          const std::array<double, 4>& iLoad0) noexcept
{
#if TARVEL_FOUR_LANE_TRANSFORMERS
#if TARVEL_HAS_AVX512_COPIES
    if (runsAvx512SolverCopies())
        return solveFourLanesAvx512 (fixed, states, emf, iLoad0);
#endif
    if (hasWideSimd())
        return solveFourLanes (fixed, states, emf, iLoad0);
#endif
    auto sample = [&] (int l) {
        return LoopSample{ fixed.loops[(size_t) l], states[(size_t) l], emf[(size_t) l], iLoad0[(size_t) l] };
    };
    const auto first = solveTransformers ({ sample (0), sample (1) });
    const auto second = solveTransformers ({ sample (2), sample (3) });
    return { first[0], first[1], second[0], second[1] };
}

TARVEL_AVX2_CLONES std::array<std::pair<int, double>, 2>
solveTransformers (const std::array<LoopSample, 2>& samples) noexcept
{
    return solveSamples<LanePair> (samples);
}

bool solvesFourLoopsInOneKernel() noexcept
{
    return TARVEL_FOUR_LANE_TRANSFORMERS && hasWideSimd();
}

std::array<std::pair<int, double>, 4> solveTransformers4 (const std::array<LoopSample, 4>& samples) noexcept
{
    std::array<const TransformerLoop*, 4> loops{};
    std::array<CoreState*, 4> states{};
    std::array<double, 4> emf{}, iLoad0{};
    for (std::size_t l = 0; l < 4; ++l)
    {
        loops[l] = samples[l].loop;
        states[l] = samples[l].state;
        emf[l] = samples[l].emf;
        iLoad0[l] = samples[l].iLoad0;
    }
    return solveTransformers4 (FourLoops::of (loops), states, emf, iLoad0);
}

} // namespace tarvel
