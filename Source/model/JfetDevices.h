#pragma once

#include "CircuitDescription.h"
#include "OutputStageSettings.h"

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
        slope = std::exp (x);
        return slope;
    }
    slope = kExp80;
    return kExp80 * (x - 79.0);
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

/** The JFET law for one grade (see jfetCurrent). */
inline void jfet (double vgs, double vds, const JfetModel& model, double lambda, double& id, double& gm,
                  double& gds) noexcept
{
    jfetCurrent (vgs, vds, JfetCoefficients::from (model, lambda), id, gm, gds);
}

} // namespace tarvel
