/*
 * Solves for the device currents by Newton iteration on the controlling voltages. The incoming i
 * sets only the starting point; it is replaced on success and left as it was on failure. Both
 * outcomes add to steps, so the caller must initialise it and can accumulate it over several
 * solves.
 */
#include "ActiveStage.h"

#include "model/numeric/LinearSolve.h"

#include <algorithm>
#include <cmath>


namespace tarvel
{

namespace
{
constexpr int maxVoltageIterations = 200;

/** SPICE-style junction limiting of a Newton update of a junction voltage. */
inline double limitJunction (double vNew, double vOld, double vt, double vCrit) noexcept
{
    if (vNew > vCrit && std::abs (vNew - vOld) > 2.0 * vt)
    {
        // With vt = 0.025 and vCrit = 0.65, a move from 0.6 to 0.85 gives arg = 11 and lands near
        // 0.66. A drop from 0.9 to 0.7 gives arg = -7, which has no logarithm, so vCrit is
        // returned.
        if (vOld > 0.0)
        {
            const double arg = 1.0 + (vNew - vOld) / vt;
            return arg > 0.0 ? vOld + vt * std::log (arg) : vCrit;
        }
        return vt * std::log (vNew / vt);
    }
    return vNew;
}
} // namespace

bool ActiveStage::solveVoltages (const double* vp, const double (*K)[5], double* i, int& steps) const noexcept
{
    double v[numVoltages];
    for (int q = 0; q < numVoltages; ++q)
    {
        v[q] = vp[q];
        for (int k = 0; k < numDevices; ++k)
            v[q] += K[q][k] * i[k];
    }

    for (int iteration = 0; iteration < maxVoltageIterations; ++iteration)
    {
        double f[numDevices];
        double jac[numDevices][numVoltages];
        evalDevices (v, f, jac);

        // F(v) = v − vp − K·f(v)
        double worst = 0.0;
        Matrix<double, numVoltages, 1> delta;
        for (int q = 0; q < numVoltages; ++q)
        {
            double fq = v[q] - vp[q];
            for (int k = 0; k < numDevices; ++k)
                fq -= K[q][k] * f[k];
            worst = std::abs (fq) <= worst ? worst : std::abs (fq); // a NaN residual stays the worst
            delta[q][0] = -fq;
        }
        // Testing before the linear solve lets a start that already fits add no steps. A NaN fails
        // this comparison, so it is not accepted as converged.
        if (worst < 1e-10)
        {
            for (int k = 0; k < numDevices; ++k)
                i[k] = f[k];
            steps += iteration;
            return true;
        }

        Matrix<double, numVoltages, numVoltages> m;
        for (int q = 0; q < numVoltages; ++q)
            for (int c = 0; c < numVoltages; ++c)
            {
                double sum = 0.0;
                for (int k = 0; k < numDevices; ++k)
                    sum += K[q][k] * jac[k][c];
                m[q][c] = (q == c ? 1.0 : 0.0) - sum;
            }
        if (!trySolveInPlace (m, delta))
        {
            steps += iteration;
            return false;
        }

        // Entries 2 and 4 are junction voltages and get the logarithmic limit; the others move by
        // at most 0.5 per iteration.
        for (int q : { 0, 1, 3, 5 })
            v[q] += std::clamp (delta[q][0], -0.5, 0.5);
        v[2] = limitJunction (v[2] + delta[2][0], v[2], vt, gateVcrit);
        v[4] = limitJunction (v[4] + delta[4][0], v[4], vt, bjtVcrit);
    }
    steps += maxVoltageIterations;
    return false;
}

} // namespace tarvel

