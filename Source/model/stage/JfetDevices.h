#pragma once

#include "OutputStageSettings.h"
#include "model/circuit/CircuitDescription.h"
#include "model/numeric/FastExp.h"
#include "model/numeric/SimdLanes.h"

#include <cmath>


namespace tarvel
{

/** One J113 grade: Idss in amperes, pinch-off voltage in volts (negative). */
struct JfetModel
{
    double idss;
    double vp;
};

/** The grade's pair from the description; the type is clamped to A..C. */
JfetModel jfetModel (JfetType type, const CircuitDescription& description);

/** e^80: the exponential grows linearly with this slope above x = 80. */
inline constexpr double kExp80 = 0x1.55779b984f3ebp+115;

/** Exponential with overflow guard: e^x up to x = 80, then e^80·(x − 79). `slope` receives dE/dx. */
inline double guardedExp (double x, double& slope) noexcept
{
    if (x <= 80.0)
    {
        slope = fastExp (x);
        return slope;
    }
    slope = kExp80;
    return kExp80 * (x - 79.0);
}

/** guardedExp per lane. */
inline LanePair guardedExp (LanePair x, LanePair& slope) noexcept
{
    const LaneMask exponential = x <= LanePair::broadcast (80.0);
    const LanePair e = fastExp (x);
    if (all (exponential))
    {
        slope = e;
        return e;
    }
    const LanePair e80 = LanePair::broadcast (kExp80);
    slope = select (exponential, e, e80);
    return select (exponential, e, e80 * (x - LanePair::broadcast (79.0)));
}

/** Square-law constants of one JFET, precomputed so the sample loop needs no division. */
struct JfetCoefficients
{
    double beta;   // Idss / Vp², A/V²
    double vto;    // threshold (the pinch-off voltage), V
    double lambda; // channel-length modulation, 1/V

    static JfetCoefficients from (const JfetModel& m, double lambda) noexcept
    {
        return { m.idss / (m.vp * m.vp), m.vp, lambda };
    }
};

/** Drain current (A) of a symmetric square-law JFET with channel-length modulation, with
    gm = ∂Id/∂vgs and gds = ∂Id/∂vds. For vds < 0 source and drain swap roles. */
inline void jfetCurrent (double vgs, double vds, const JfetCoefficients& q, double& id, double& gm,
                         double& gds) noexcept
{
    const double beta = q.beta;
    if (vds >= 0.0)
    {
        const double vov = vgs - q.vto;
        if (vov <= 0.0)
        {
            id = gm = gds = 0.0;
            return;
        }
        const double clm = 1.0 + q.lambda * vds;
        if (vds >= vov) // saturation
        {
            const double sq = beta * vov * vov;
            id = sq * clm;
            gm = 2.0 * beta * vov * clm;
            gds = sq * q.lambda;
            return;
        }
        const double shape = vds * (2.0 * vov - vds);
        id = beta * shape * clm;
        gm = 2.0 * beta * vds * clm;
        gds = beta * ((2.0 * vov - 2.0 * vds) * clm + shape * q.lambda);
        return;
    }

    const double vov = vgs - vds - q.vto; // overdrive seen from the drain, now the source
    if (vov <= 0.0)
    {
        id = gm = gds = 0.0;
        return;
    }
    const double clm = 1.0 - q.lambda * vds;
    if (vov <= -vds) // reverse saturation
    {
        id = -beta * vov * vov * clm;
        gm = -2.0 * beta * vov * clm;
        gds = beta * (2.0 * vov * clm + q.lambda * vov * vov);
        return;
    }
    const double shape = vds * (2.0 * vov + vds);
    id = beta * shape * clm;
    gm = 2.0 * beta * vds * clm;
    gds = beta * (2.0 * vov * clm - shape * q.lambda);
}

/** jfetCurrent per lane, lane 0 with the coefficients q0, lane 1 with q1: every region's expressions in
    the scalar order, then the lane's region picked. Both lanes forward-saturated, the usual case, takes
    a short cut through that region alone. */
inline void jfetCurrent (LanePair vgs, LanePair vds, const JfetCoefficients& q0, const JfetCoefficients& q1,
                         LanePair& id, LanePair& gm, LanePair& gds) noexcept
{
    const LanePair beta = LanePair::of (q0.beta, q1.beta);
    const LanePair lambda = LanePair::of (q0.lambda, q1.lambda);
    const LanePair vto = LanePair::of (q0.vto, q1.vto);
    const LanePair one = LanePair::broadcast (1.0);
    const LanePair two = LanePair::broadcast (2.0);
    const LanePair zero = LanePair::broadcast (0.0);

    const LaneMask forward = vds >= zero;
    const LanePair vov = vgs - vto;
    const LaneMask cutOff = vov <= zero;
    const LaneMask saturated = vds >= vov;
    const LanePair clm = one + lambda * vds;
    const LanePair sq = beta * vov * vov;
    const LanePair satId = sq * clm;
    const LanePair satGm = two * beta * vov * clm;
    const LanePair satGds = sq * lambda;
    if (all (andNot (forward & saturated, cutOff)))
    {
        id = satId;
        gm = satGm;
        gds = satGds;
        return;
    }

    const LanePair shape = vds * (two * vov - vds);
    const LanePair triId = beta * shape * clm;
    const LanePair triGm = two * beta * vds * clm;
    const LanePair triGds = beta * ((two * vov - two * vds) * clm + shape * lambda);

    const LanePair vovR = vgs - vds - vto;
    const LaneMask cutOffR = vovR <= zero;
    const LaneMask saturatedR = vovR <= -vds;
    const LanePair clmR = one - lambda * vds;
    const LanePair rsatId = -beta * vovR * vovR * clmR;
    const LanePair rsatGm = -two * beta * vovR * clmR;
    const LanePair rsatGds = beta * (two * vovR * clmR + lambda * vovR * vovR);
    const LanePair shapeR = vds * (two * vovR + vds);
    const LanePair rtriId = beta * shapeR * clmR;
    const LanePair rtriGm = two * beta * vds * clmR;
    const LanePair rtriGds = beta * (two * vovR * clmR - shapeR * lambda);

    auto pick = [&] (LanePair sat, LanePair tri, LanePair rsat, LanePair rtri)
    {
        const LanePair ahead = select (cutOff, zero, select (saturated, sat, tri));
        const LanePair reverse = select (cutOffR, zero, select (saturatedR, rsat, rtri));
        return select (forward, ahead, reverse);
    };
    id = pick (satId, triId, rsatId, rtriId);
    gm = pick (satGm, triGm, rsatGm, rtriGm);
    gds = pick (satGds, triGds, rsatGds, rtriGds);
}

/** jfetCurrent per lane, both lanes with the same coefficients. */
inline void jfetCurrent (LanePair vgs, LanePair vds, const JfetCoefficients& q, LanePair& id, LanePair& gm,
                         LanePair& gds) noexcept
{
    jfetCurrent (vgs, vds, q, q, id, gm, gds);
}

/** The JFET law for one grade (see jfetCurrent). */
inline void jfet (double vgs, double vds, const JfetModel& model, double lambda, double& id, double& gm,
                  double& gds) noexcept
{
    jfetCurrent (vgs, vds, JfetCoefficients::from (model, lambda), id, gm, gds);
}

} // namespace tarvel

