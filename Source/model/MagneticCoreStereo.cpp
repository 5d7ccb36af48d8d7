// Two channels of one transformer solved in lockstep. Each lane performs, operation for operation, what
// the one-sub-step path of solveTransformer performs, so the results are bit-identical; the two Newton
// chains (latency-bound through sqrt, division and exp) overlap instead of running one after the other.

#include "MagneticCore.h"

#include <cmath>

// SSE2 where the target has it (all of x86-64); two scalar lanes elsewhere, or with -DTARVEL_PAIR_SSE2=0.
#ifndef TARVEL_PAIR_SSE2
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TARVEL_PAIR_SSE2 1
#else
#define TARVEL_PAIR_SSE2 0
#endif
#endif
#if TARVEL_PAIR_SSE2
#include <emmintrin.h>
#endif

namespace tarvel
{
namespace
{
#if TARVEL_PAIR_SSE2
/** Two doubles in one SSE2 register; every operation is the IEEE one of each lane. */
struct Pair
{
    __m128d x;

    static Pair of (double both) noexcept { return { _mm_set1_pd (both) }; }
    static Pair of (double lane0, double lane1) noexcept { return { _mm_set_pd (lane1, lane0) }; }
    double lane0() const noexcept { return _mm_cvtsd_f64 (x); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x)); }

    friend Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.x, b.x) }; }
    friend Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.x, b.x) }; }
    friend Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.x, b.x) }; }
    friend Pair operator/ (Pair a, Pair b) noexcept { return { _mm_div_pd (a.x, b.x) }; }
};

/** All ones in a lane where the comparison holds. */
struct Mask
{
    __m128d x;

    int bits() const noexcept { return _mm_movemask_pd (x); } // bit i for lane i
    bool any() const noexcept { return bits() != 0; }
    bool all() const noexcept { return bits() == 3; }
    friend Mask operator| (Mask a, Mask b) noexcept { return { _mm_or_pd (a.x, b.x) }; }
};

inline Mask operator<(Pair a, Pair b) noexcept
{
    return { _mm_cmplt_pd (a.x, b.x) };
}
inline Mask operator> (Pair a, Pair b) noexcept
{
    return { _mm_cmpgt_pd (a.x, b.x) };
}
inline Mask operator>= (Pair a, Pair b) noexcept
{
    return { _mm_cmpge_pd (a.x, b.x) };
}

inline Pair select (Mask m, Pair a, Pair b) noexcept
{
    return { _mm_or_pd (_mm_and_pd (m.x, a.x), _mm_andnot_pd (m.x, b.x)) };
}
inline Mask select (Mask m, Mask a, Mask b) noexcept
{
    return { _mm_or_pd (_mm_and_pd (m.x, a.x), _mm_andnot_pd (m.x, b.x)) };
}
inline Pair sqrt (Pair a) noexcept
{
    return { _mm_sqrt_pd (a.x) };
}
inline Pair abs (Pair a) noexcept
{
    return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.x) };
}
/** std::copysign (magnitude, sign). */
inline Pair withSignOf (Pair magnitude, Pair sign) noexcept
{
    const __m128d signBit = _mm_set1_pd (-0.0);
    return { _mm_or_pd (_mm_andnot_pd (signBit, magnitude.x), _mm_and_pd (signBit, sign.x)) };
}
/** std::max (a, 0.0): a unless a < 0 (so −0 and NaN pass through). */
inline Pair maxZero (Pair a) noexcept
{
    return { _mm_max_pd (_mm_setzero_pd(), a.x) };
}
#else
/** Two scalar lanes for targets without SSE2. */
struct Pair
{
    double x0, x1;

    static Pair of (double both) noexcept { return { both, both }; }
    static Pair of (double lane0, double lane1) noexcept { return { lane0, lane1 }; }
    double lane0() const noexcept { return x0; }
    double lane1() const noexcept { return x1; }

    friend Pair operator+ (Pair a, Pair b) noexcept { return { a.x0 + b.x0, a.x1 + b.x1 }; }
    friend Pair operator- (Pair a, Pair b) noexcept { return { a.x0 - b.x0, a.x1 - b.x1 }; }
    friend Pair operator* (Pair a, Pair b) noexcept { return { a.x0 * b.x0, a.x1 * b.x1 }; }
    friend Pair operator/ (Pair a, Pair b) noexcept { return { a.x0 / b.x0, a.x1 / b.x1 }; }
};

struct Mask
{
    bool m0, m1;

    int bits() const noexcept { return (m0 ? 1 : 0) | (m1 ? 2 : 0); }
    bool any() const noexcept { return m0 || m1; }
    bool all() const noexcept { return m0 && m1; }
    friend Mask operator| (Mask a, Mask b) noexcept { return { a.m0 || b.m0, a.m1 || b.m1 }; }
};

inline Mask operator<(Pair a, Pair b) noexcept
{
    return { a.x0 < b.x0, a.x1 < b.x1 };
}
inline Mask operator> (Pair a, Pair b) noexcept
{
    return { a.x0 > b.x0, a.x1 > b.x1 };
}
inline Mask operator>= (Pair a, Pair b) noexcept
{
    return { a.x0 >= b.x0, a.x1 >= b.x1 };
}

inline Pair select (Mask m, Pair a, Pair b) noexcept
{
    return { m.m0 ? a.x0 : b.x0, m.m1 ? a.x1 : b.x1 };
}
inline Mask select (Mask m, Mask a, Mask b) noexcept
{
    return { m.m0 ? a.m0 : b.m0, m.m1 ? a.m1 : b.m1 };
}
inline Pair sqrt (Pair a) noexcept
{
    return { std::sqrt (a.x0), std::sqrt (a.x1) };
}
inline Pair abs (Pair a) noexcept
{
    return { std::abs (a.x0), std::abs (a.x1) };
}
inline Pair withSignOf (Pair magnitude, Pair sign) noexcept
{
    return { std::copysign (magnitude.x0, sign.x0), std::copysign (magnitude.x1, sign.x1) };
}
inline Pair maxZero (Pair a) noexcept
{
    return { a.x0 < 0.0 ? 0.0 : a.x0, a.x1 < 0.0 ? 0.0 : a.x1 };
}
#endif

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
    const Pair w = exp (Pair::of (2.0) * abs (m));
    const Pair wm1 = w - Pair::of (1.0);
    const Pair cothAbs = (w + Pair::of (1.0)) / wm1;
    const Pair invSinhSq = Pair::of (4.0) * w / (wm1 * wm1);
    return { withSignOf (cothAbs, m) - Pair::of (1.0) / m, Pair::of (1.0) / (m * m) - invSinhSq };
}

/** L(m) = coth m − 1/m and L'(m) = 1/m² − 1/sinh² m of each lane, by the same branch (series for
    |m| < 0.001, saturated for |m| > 20, one exponential otherwise) and the same operations as the
    single-channel core. Branches that no lane takes are skipped. */
inline LangevinPair langevin (Pair m) noexcept
{
    const Pair am = abs (m);
    const Mask series = am < Pair::of (0.001);
    const Mask saturated = am > Pair::of (20.0);
    if (!(series | saturated).any())
        return langevinExponential (m);

    LangevinPair out{ Pair::of (0.0), Pair::of (0.0) };
    if (!series.all())
    {
        // lanes on the series branch get m = 1 here so that nothing divides by zero; they are replaced below
        const Pair mx = select (series, Pair::of (1.0), m);
        const Pair twoAm = Pair::of (2.0) * abs (mx);
        const Pair w = exp (select (saturated, Pair::of (-2.0) * abs (mx), twoAm));
        const Pair wm1 = w - Pair::of (1.0);
        // coth |m| = 1 and 1/sinh² |m| = 4·e^(−2|m|) to double precision where saturated
        const Pair cothAbs = select (saturated, Pair::of (1.0), (w + Pair::of (1.0)) / wm1);
        const Pair invSinhSq = select (saturated, Pair::of (4.0) * w, Pair::of (4.0) * w / (wm1 * wm1));
        out = { withSignOf (cothAbs, mx) - Pair::of (1.0) / mx, Pair::of (1.0) / (mx * mx) - invSinhSq };
    }
    if (series.any())
    {
        const Pair m2 = m * m;
        const Pair value = m / Pair::of (3.0) - m * m2 / Pair::of (45.0);
        const Pair slope = Pair::of (1.0 / 3.0) - m2 / Pair::of (15.0);
        out = { select (series, value, out.value), select (series, slope, out.slope) };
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
    const Pair zero = Pair::of (0.0);

    // core point at the stored state
    const Pair m = (Pair::of (p.alpha) * lambdaM + im) / Pair::of (p.a);
    const LangevinPair lv = langevin (m);
    const Pair d = Pair::of (p.ms) * lv.value - lambdaM;
    const Pair reversible = Pair::of (loop.fixed.reversibleScale) * lv.slope;

    // The direction in which the step moves M toward Man has the irreversible part, the other has none.
    // The rare cases (a floored denominator, a slope that is not positive) are branched around, so that
    // the usual path carries no selects.
    const Pair lLin = Pair::of (p.lLin);
    const Pair dir = withSignOf (Pair::of (1.0), d);
    const Pair kFloor = Pair::of (1e-12 * p.k);
    Pair q = withSignOf (Pair::of (p.k), d) - Pair::of (p.alpha) * d; // dir·k, exactly
    const Mask floored = dir * q < kFloor;
    if (floored.any())
        q = select (floored, dir * kFloor, q);
    const Pair irreversibleTimesQ = Pair::of (1.0 - p.c) * d;
    const Pair slopeIrr = maxZero (reversible + irreversibleTimesQ / q);
    SlopesPair irreversible{ q / (q * (lLin + reversible) + irreversibleTimesQ), slopeIrr };
    const Mask folded = slopeIrr > zero;
    if (!folded.all())
        irreversible.g = select (folded, irreversible.g, Pair::of (1.0) / (lLin + slopeIrr));
    const Pair slopeRev = maxZero (reversible);
    const SlopesPair reversibleOnly{ Pair::of (1.0) / (lLin + slopeRev), slopeRev };
    const SlopesPair rise = select (d > zero, irreversible, reversibleOnly);
    const SlopesPair fall = select (zero > d, irreversible, reversibleOnly);

    // per direction the residual without the eddy current is residualAtZero − denominator·V
    const Pair rSeries = Pair::of (loop.fixed.rSeries);
    const Pair halfT = Pair::of (loop.fixed.halfT);
    auto residualAtZero = [&] (const SlopesPair& sl) noexcept
    { return loop.emf - rSeries * (im + vOld * (sl.g * halfT) + loop.iLoad0); };
    auto denominator = [&] (const SlopesPair& sl) noexcept
    { return Pair::of (1.0) + rSeries * (Pair::of (loop.fixed.gConstant) + sl.g * halfT); };
    const Pair riseResidual = residualAtZero (rise), fallResidual = residualAtZero (fall);
    const Pair riseDenominator = denominator (rise), fallDenominator = denominator (fall);

    // One Newton iteration at the trial voltages v. A lane that has stopped keeps the voltage and flux
    // direction of its last evaluation and its count, while its arithmetic carries on unused.
    const Pair eps = Pair::of (1e-6);
    const Pair rSeriesEddy = Pair::of (loop.fixed.rSeriesEddy);
    Pair v = Pair::of (2.0) * vOld - Pair::of (s0.vPrev, s1.vPrev);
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
        const Pair twoX = Pair::of (2.0) * x;
        const Pair dv =
            twoX * (y * residualLinear - rSeriesEddy * v) / (twoX * y * den + rSeriesEddy * (x + eps));
        const int running = ~stopped.bits();
        iterations0 += running & 1;
        iterations1 += (running >> 1) & 1;
        vKept = select (stopped, vKept, v);
        rising = select (stopped, rising, r);
        stopped = stopped | (abs (dv) < Pair::of (1e-7) * abs (v + dv) + Pair::of (1e-11));
        v = v + dv;
    };

    // Nearly every sample needs two or three iterations, so three run unconditionally: what a lane keeps
    // then depends on its stopping tests through selects, not through branches that mispredict whenever
    // the lanes stop at different iterations, and the loop below is nearly always skipped.
    iterate();
    iterate();
    iterate();
    for (int k = 3; k < maxNewtonIterations && !stopped.all(); ++k)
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
        s.vPrev = s.v;
        s.v = vLane;
    };
    store (s0, imNew.lane0(), lambdaMNew.lane0(), dLambda.lane0(), v.lane0());
    store (s1, imNew.lane1(), lambdaMNew.lane1(), dLambda.lane1(), v.lane1());
    return { std::pair<int, double>{ iterations0, v.lane0() },
             std::pair<int, double>{ iterations1, v.lane1() } };
}
} // namespace

std::array<std::pair<int, double>, 2> solveTransformer2 (const TransformerLoop& fixed, CoreState& s0, CoreState& s1,
                                                         double emf0, double emf1, double iLoad0a,
                                                         double iLoad0b) noexcept
{
    const StereoLoop loop{ fixed, Pair::of (emf0, emf1),
                           Pair::of (iLoad0a * fixed.invTurns, iLoad0b * fixed.invTurns) };
    return solvePair (loop, s0, s1);
}

} // namespace tarvel
