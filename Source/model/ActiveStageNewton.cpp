#include "ActiveStage.h"

#include "LinearSolve.h"

#include <algorithm>
#include <cmath>

namespace tarvel
{

/** Device currents and the eight non-zero entries of their 5×6 Jacobian. */
struct ActiveStage::DeviceEval
{
    double i[numDevices];
    double gm1, gds1; // Q1: per vgs1, vds1
    double gm2, gds2; // Q2: per vgs2, vds2
    double gGate;     // Q2 gate junction per vgs2
    double gcBe, gcCe; // collector per vbe, vce
    double gbBe;       // base per vbe
};

namespace
{
constexpr int maxNewtonSteps = 40;
constexpr int lineSearchHalvings = 7;
constexpr int maxVoltageIterations = 200;

/** SPICE-style junction limiting of a Newton update of a junction voltage. */
inline double limitJunction (double vNew, double vOld, double vt, double vCrit) noexcept
{
    if (vNew > vCrit && std::abs (vNew - vOld) > 2.0 * vt)
    {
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

inline void ActiveStage::evaluate (const double* v, DeviceEval& e) const noexcept
{
    jfetCurrent (v[0], v[1], q1, e.i[0], e.gm1, e.gds1);
    jfetCurrent (v[2], v[3], q2, e.i[1], e.gm2, e.gds2);

    double slope;
    const double eg = guardedExp (v[2] * invVt, slope);
    e.i[2] = gateIs * (eg - 1.0) + 1e-12 * v[2];
    e.gGate = gateIsOverVt * slope + 1e-12;

    double slopeBe;
    const double ebe = guardedExp (v[4] * invVt, slopeBe);
    const double early = 1.0 + (v[5] - v[4]) * invVa;
    const double iSat = bjtIs * (ebe - 1.0);
    e.i[3] = iSat * early;
    e.gcBe = bjtIsOverVt * slopeBe * early - iSat * invVa;
    e.gcCe = iSat * invVa;
    e.i[4] = bjtIsOverBeta * (ebe - 1.0);
    e.gbBe = bjtIsOverBetaVt * slopeBe;
}

void ActiveStage::evalDevices (const double* v, double* i, double (*J)[6]) const noexcept
{
    DeviceEval e;
    evaluate (v, e);
    for (int k = 0; k < numDevices; ++k)
    {
        i[k] = e.i[k];
        for (int q = 0; q < numVoltages; ++q)
            J[k][q] = 0.0;
    }
    J[0][0] = e.gm1;
    J[0][1] = e.gds1;
    J[1][2] = e.gm2;
    J[1][3] = e.gds2;
    J[2][2] = e.gGate;
    J[3][4] = e.gcBe;
    J[3][5] = e.gcCe;
    J[4][4] = e.gbBe;
}

bool ActiveStage::solveNewton (const double* vp, const double (*K)[5], double* i) const noexcept
{
    alignas (64) double cols[numDevices][numVoltages];
    for (int q = 0; q < numVoltages; ++q)
        for (int k = 0; k < numDevices; ++k)
            cols[k][q] = K[q][k];
    int steps = 0;
    return newton (vp, K, cols, i, steps);
}

bool ActiveStage::newton (const double* vp, const double (*K)[5], const double (*kc)[numVoltages], double* i,
                          int& steps) const noexcept
{
    // residual r = i − f(vp + K·i) at the currents c; returns Σ (r / 1 mA)²
    auto residual = [&] (const double* c, DeviceEval& e, double* r) noexcept
    {
        double v[numVoltages];
        for (int q = 0; q < numVoltages; ++q)
            v[q] = vp[q];
        for (int k = 0; k < numDevices; ++k)
            for (int q = 0; q < numVoltages; ++q)
                v[q] += kc[k][q] * c[k];
        evaluate (v, e);
        double norm = 0.0;
        for (int k = 0; k < numDevices; ++k)
        {
            r[k] = c[k] - e.i[k];
            const double scaled = r[k] * 1000.0;
            norm += scaled * scaled;
        }
        return norm;
    };

    DeviceEval e;
    double r[numDevices];
    double norm = residual (i, e, r);

    for (int step = 0;;)
    {
        bool converged = true;
        for (int k = 0; k < numDevices; ++k)
            converged &= std::abs (r[k]) <= 3e-7 * std::abs (i[k]) + 3e-12;
        if (converged)
        {
            steps += step;
            return true;
        }

        // (I − J·K)·Δ = −r, with J's structural zeros skipped
        Matrix<double, numDevices, numDevices> m;
        Matrix<double, numDevices, 1> delta;
        for (int c = 0; c < numDevices; ++c)
        {
            m[0][c] = (c == 0 ? 1.0 : 0.0) - (e.gm1 * K[0][c] + e.gds1 * K[1][c]);
            m[1][c] = (c == 1 ? 1.0 : 0.0) - (e.gm2 * K[2][c] + e.gds2 * K[3][c]);
            m[2][c] = (c == 2 ? 1.0 : 0.0) - e.gGate * K[2][c];
            m[3][c] = (c == 3 ? 1.0 : 0.0) - (e.gcBe * K[4][c] + e.gcCe * K[5][c]);
            m[4][c] = (c == 4 ? 1.0 : 0.0) - e.gbBe * K[4][c];
        }
        for (int k = 0; k < numDevices; ++k)
            delta[k][0] = -r[k];
        if (! trySolveInPlace (m, delta))
        {
            steps += step;
            return false;
        }

        // backtracking: halve until the norm does not grow; the eighth candidate is taken regardless
        double lambda = 1.0;
        double candidate[numDevices];
        double rc[numDevices];
        DeviceEval ec;
        double nc;
        for (int halving = 0;; ++halving)
        {
            for (int k = 0; k < numDevices; ++k)
                candidate[k] = i[k] + lambda * delta[k][0];
            nc = residual (candidate, ec, rc);
            if (nc <= norm || halving == lineSearchHalvings)
                break;
            lambda *= 0.5;
        }
        for (int k = 0; k < numDevices; ++k)
        {
            i[k] = candidate[k];
            r[k] = rc[k];
        }
        e = ec;
        norm = nc;

        if (++step == maxNewtonSteps)
        {
            steps += step;
            return false;
        }
    }
}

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
            worst = std::max (worst, std::abs (fq));
            delta[q][0] = -fq;
        }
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
        if (! trySolveInPlace (m, delta))
        {
            steps += iteration;
            return false;
        }

        for (int q : { 0, 1, 3, 5 })
            v[q] += std::clamp (delta[q][0], -0.5, 0.5);
        v[2] = limitJunction (v[2] + delta[2][0], v[2], vt, gateVcrit);
        v[4] = limitJunction (v[4] + delta[4][0], v[4], vt, bjtVcrit);
    }
    steps += maxVoltageIterations;
    return false;
}

} // namespace tarvel
