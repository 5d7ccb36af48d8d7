#include "ActiveStage.h"

#include "ActiveStageKernel.h"
#include "ActiveStageSolve.h"

#include <algorithm>


namespace tarvel
{

using namespace activestage;

// One channel, the two JFETs side by side in a SIMD register and, near conduction of Q2's gate, the two
// exponentials too: each value is computed exactly as for a single device.
inline void ActiveStage::evaluate (const double* v, DeviceEvalOf<double>& e) const noexcept
{
    using P = LanePair;
    P id, gm, gds;
    jfetCurrent (P::of (v[0], v[2]), P::of (v[1], v[3]), q1, q2, id, gm, gds);
    id.storeLanes (&e.i[0], &e.i[1]);
    gm.storeLanes (&e.gm1, &e.gm2);
    gds.storeLanes (&e.gds1, &e.gds2);

    // Q2's gate junction is normally reverse-biased by tens of Vt, where e^x changes its current by
    // less than 1e-13·Is: the exponential is taken only nearer to conduction
    const double xGate = v[2] * invVt;
    const double xBe = v[4] * invVt;
    double eg = 0.0, slope = 0.0, ebe, slopeBe;
    if (xGate < -30.0)
    {
        ebe = guardedExp (xBe, slopeBe);
    }
    else
    {
        P slopes;
        guardedExp (P::of (xGate, xBe), slopes).storeLanes (&eg, &ebe);
        slopes.storeLanes (&slope, &slopeBe);
    }
    e.i[2] = gateIs * (eg - 1.0) + 1e-12 * v[2];
    e.gGate = gateIsOverVt * slope + 1e-12;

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
    DeviceEvalOf<double> e;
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
    int steps = 0;
    return newton (vp, rows, cols, i, steps, false);
}

bool ActiveStage::newton (const double* vp, const double (*kRowsPadded)[6],
                          const double (*kColumns)[numVoltages], double* i, int& steps,
                          bool stepFirst) const noexcept
{
    NewtonIterate<double> it;
    std::copy (i, i + numDevices, it.i);
    double v[numVoltages];
    voltagesAt (vp, it.i, kColumns, v);
    evaluate (v, it.e);
    it.norm = residualOf (it.i, it.e, it.r);

    int step = 0;
    const bool solved = newtonFrom (vp, kRowsPadded, kColumns, it, step, stepFirst);
    steps += step;
    std::copy (it.i, it.i + numDevices, i);
    return solved;
}

// Flattened: the 5×5 elimination and the device models are inlined and unrolled into the loop.
[[gnu::flatten]] bool ActiveStage::newtonFrom (const double* vp, const double (*kRowsPadded)[6],
                                               const double (*kColumns)[numVoltages],
                                               NewtonIterate<double>& it, int& step,
                                               bool stepFirst) const noexcept
{
    for (bool tested = !stepFirst;; tested = true)
    {
        if (tested && converged (it))
            return true;

        alignas (16) double m[numDevices][6];
        newtonSystem (it, kRowsPadded, m);
        double delta[numDevices];
        if (!solveInUsualOrder (m, delta) && !solveAugmented5 (m, delta))
            return false; // a singular Newton matrix fails the solve

        // backtracking: halve until the norm does not grow; the eighth candidate is taken regardless
        NewtonIterate<double> next;
        auto tryStep = [&] (double lambda)
        {
            for (int d = 0; d < numDevices; ++d)
                next.i[d] = it.i[d] + lambda * delta[d];
            double v[numVoltages];
            voltagesAt (vp, next.i, kColumns, v);
            evaluate (v, next.e);
            next.norm = residualOf (next.i, next.e, next.r);
        };
        tryStep (1.0);
        ++step;
        // the untested start's refinement is kept when the start and the step both pass the test: there
        // the norms differ by rounding alone, and halving would only search the noise
        const bool refined = !tested && converged (it) && converged (next);
        double lambda = 1.0;
        for (int halving = 1; halving <= lineSearchHalvings && !refined && !(next.norm <= it.norm); ++halving)
        {
            lambda *= 0.5;
            tryStep (lambda);
        }
        it = next;
        // the 40th step ends the search without testing its result
        if (step == maxNewtonSteps)
            return false;
    }
}

} // namespace tarvel

