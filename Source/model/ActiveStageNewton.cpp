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
    double gm1, gds1;  // Q1: per vgs1, vds1
    double gm2, gds2;  // Q2: per vgs2, vds2
    double gGate;      // Q2 gate junction per vgs2
    double gcBe, gcCe; // collector per vbe, vce
    double gbBe;       // base per vbe
};

namespace
{
constexpr int maxNewtonSteps = 40;
constexpr int lineSearchHalvings = 7;
constexpr int maxVoltageIterations = 200;

/** Solves the 5×5 Newton system held as augmented rows [M | rhs] by Gaussian elimination with partial
    pivoting (largest magnitude, upper row on ties, false on an exactly zero pivot), in its
    division-free form: each remaining row becomes pivot·row − row[k]·pivotRow, the textbook update
    scaled by the pivot. All remaining rows share that scale (the product of the pivots so far), so,
    rounding aside, the pivots chosen are the textbook ones, and the scale cancels in the back
    substitution. No division waits on another. */
[[gnu::always_inline]] inline bool solveAugmented5 (double (&m)[5][6], double (&x)[5]) noexcept
{
#pragma GCC unroll 5
    for (int k = 0; k < 5; ++k)
    {
        int pivot = k;
        double best = std::abs (m[k][k]);
#pragma GCC unroll 4
        for (int r = k + 1; r < 5; ++r)
        {
            const double magnitude = std::abs (m[r][k]);
            if (magnitude > best)
            {
                best = magnitude;
                pivot = r;
            }
        }
        if (best == 0.0)
            return false;
        double pivotRow[6];
#pragma GCC unroll 6
        for (int c = 0; c < 6; ++c)
            pivotRow[c] = m[pivot][c];
        if (pivot != k)
        {
#pragma GCC unroll 6
            for (int c = 0; c < 6; ++c)
                m[pivot][c] = m[k][c];
        }
#pragma GCC unroll 4
        for (int r = k + 1; r < 5; ++r)
        {
            const double lead = m[r][k];
#pragma GCC unroll 5
            for (int c = k + 1; c < 6; ++c)
                m[r][c] = pivotRow[k] * m[r][c] - lead * pivotRow[c];
        }
#pragma GCC unroll 6
        for (int c = 0; c < 6; ++c)
            m[k][c] = pivotRow[c];
    }
    double inverse[5];
#pragma GCC unroll 5
    for (int k = 0; k < 5; ++k)
        inverse[k] = 1.0 / m[k][k];
#pragma GCC unroll 5
    for (int k = 4; k >= 0; --k)
    {
        // the newest unknown comes last so that only one subtraction waits for it
        double sum = m[k][5];
#pragma GCC unroll 4
        for (int j = 4; j > k; --j)
            sum -= m[k][j] * x[j];
        x[k] = sum * inverse[k];
    }
    return true;
}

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

    // Q2's gate junction is normally reverse-biased by tens of Vt, where e^x changes its current by
    // less than 1e-13·Is: the exponential is taken only nearer to conduction
    const double xGate = v[2] * invVt;
    double slope = 0.0;
    const double eg = xGate < -30.0 ? 0.0 : guardedExp (xGate, slope);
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
    alignas (64) double rows[numVoltages][6];
    for (int q = 0; q < numVoltages; ++q)
    {
        for (int k = 0; k < numDevices; ++k)
            rows[q][k] = cols[k][q] = K[q][k];
        rows[q][5] = 0.0;
    }
    const double* vps[1] = { vp };
    double currents[1][numDevices];
    std::copy (i, i + numDevices, currents[0]);
    int steps[1] = { 0 };
    bool solved[1];
    newton<1> (vps, rows, cols, currents, steps, solved);
    std::copy (currents[0], currents[0] + numDevices, i);
    return solved[0];
}

// Several independent systems (the channels of one sample) advance in lockstep so that their
// dependency chains overlap; each lane does exactly the arithmetic it would do alone.
// Flattened: the 5×5 elimination and the device models are inlined and unrolled into the loop.
template <int Lanes>
[[gnu::flatten]] void ActiveStage::newton (const double* const* vp, const double (*K)[6],
                                           const double (*kc)[numVoltages], double (*i)[numDevices],
                                           int* steps, bool* solved) const noexcept
{
    struct Lane
    {
        DeviceEval e;
        double r[numDevices];
        double norm;
        bool active;
    };

    // r = i − f(vp + K·i) at the currents c; returns Σ (r / 1 mA)²
    auto residual = [&] (const double* vpl, const double* c, DeviceEval& e, double* r) noexcept
    {
        double v[numVoltages];
#pragma GCC unroll 6
        for (int q = 0; q < numVoltages; ++q)
            v[q] = vpl[q] + kc[0][q] * c[0] + kc[1][q] * c[1] + kc[2][q] * c[2] + kc[3][q] * c[3] +
                   kc[4][q] * c[4];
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

    Lane lanes[Lanes]{};
    for (int l = 0; l < Lanes; ++l)
    {
        lanes[l].norm = residual (vp[l], i[l], lanes[l].e, lanes[l].r);
        lanes[l].active = true;
        solved[l] = false;
    }
    auto finish = [&] (int l, bool success, int step)
    {
        lanes[l].active = false;
        solved[l] = success;
        steps[l] += step;
    };

    for (int step = 0;;)
    {
        double delta[Lanes][numDevices]{};
        int running = 0;
        for (int l = 0; l < Lanes; ++l)
        {
            auto& lane = lanes[l];
            if (!lane.active)
                continue;
            bool converged = true;
            for (int k = 0; k < numDevices; ++k)
                converged &= std::abs (lane.r[k]) <= 3e-7 * std::abs (i[l][k]) + 3e-12;
            if (converged)
            {
                finish (l, true, step);
                continue;
            }

            // [I − J·K | −r], with J's structural zeros skipped; K's rows carry a zero sixth column
            const auto& e = lane.e;
            alignas (16) double m[numDevices][6];
#pragma GCC unroll 6
            for (int c = 0; c < 6; ++c)
            {
                const double unit[5] = { c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0,
                                         c == 3 ? 1.0 : 0.0, c == 4 ? 1.0 : 0.0 };
                m[0][c] = unit[0] - (e.gm1 * K[0][c] + e.gds1 * K[1][c]);
                m[1][c] = unit[1] - (e.gm2 * K[2][c] + e.gds2 * K[3][c]);
                m[2][c] = unit[2] - e.gGate * K[2][c];
                m[3][c] = unit[3] - (e.gcBe * K[4][c] + e.gcCe * K[5][c]);
                m[4][c] = unit[4] - e.gbBe * K[4][c];
            }
            for (int k = 0; k < numDevices; ++k)
                m[k][5] = -lane.r[k];
            if (!solveAugmented5 (m, delta[l]))
            {
                finish (l, false, step); // a singular Newton matrix fails the solve
                continue;
            }
            ++running;
        }
        if (running == 0)
            return;

        // backtracking: halve until the norm does not grow; the eighth candidate is taken regardless.
        // The full steps of all lanes are tried first, next to each other.
        double candidate[Lanes][numDevices]{};
        double rc[Lanes][numDevices]{};
        DeviceEval ec[Lanes]{};
        double nc[Lanes]{};
        for (int l = 0; l < Lanes; ++l)
        {
            if (!lanes[l].active)
                continue;
            for (int k = 0; k < numDevices; ++k)
                candidate[l][k] = i[l][k] + delta[l][k];
            nc[l] = residual (vp[l], candidate[l], ec[l], rc[l]);
        }
        ++step;
        for (int l = 0; l < Lanes; ++l)
        {
            auto& lane = lanes[l];
            if (!lane.active)
                continue;
            double lambda = 1.0;
            for (int halving = 1; halving <= lineSearchHalvings && !(nc[l] <= lane.norm); ++halving)
            {
                lambda *= 0.5;
                for (int k = 0; k < numDevices; ++k)
                    candidate[l][k] = i[l][k] + lambda * delta[l][k];
                nc[l] = residual (vp[l], candidate[l], ec[l], rc[l]);
            }
            for (int k = 0; k < numDevices; ++k)
            {
                i[l][k] = candidate[l][k];
                lane.r[k] = rc[l][k];
            }
            lane.e = ec[l];
            lane.norm = nc[l];
            // the 40th step ends the search without testing its result
            if (step == maxNewtonSteps)
                finish (l, false, step);
        }
    }
}

template void ActiveStage::newton<1> (const double* const*, const double (*)[6],
                                      const double (*)[numVoltages], double (*)[numDevices], int*,
                                      bool*) const noexcept;
template void ActiveStage::newton<2> (const double* const*, const double (*)[6],
                                      const double (*)[numVoltages], double (*)[numDevices], int*,
                                      bool*) const noexcept;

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

        for (int q : { 0, 1, 3, 5 })
            v[q] += std::clamp (delta[q][0], -0.5, 0.5);
        v[2] = limitJunction (v[2] + delta[2][0], v[2], vt, gateVcrit);
        v[4] = limitJunction (v[4] + delta[4][0], v[4], vt, bjtVcrit);
    }
    steps += maxVoltageIterations;
    return false;
}

} // namespace tarvel
