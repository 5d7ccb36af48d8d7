#include "ActiveStage.h"

#include "ActiveStageKernel.h"
#include "ActiveStageSolve.h"
#include "model/numeric/NotHoisted.h"
#include "model/numeric/WideSimd.h"


namespace tarvel
{

using namespace activestage;

// Both channels' device models side by side, each lane as the scalar evaluate computes it.
inline void ActiveStage::evaluate (const LanePair* v, DeviceEvalOf<LanePair>& e) const noexcept
{
    using P = LanePair;
    jfetCurrent (v[0], v[1], q1, e.i[0], e.gm1, e.gds1);
    jfetCurrent (v[2], v[3], q2, e.i[1], e.gm2, e.gds2);

    const P one = P::broadcast (1.0);
    const P xGate = v[2] * P::broadcast (invVt);
    const LaneMask farFromConduction = xGate < P::broadcast (-30.0);
    P eg = P::broadcast (0.0), slope = P::broadcast (0.0);
    if (!all (farFromConduction))
    {
        P slopeNear;
        const P near = guardedExp (xGate, slopeNear);
        eg = select (farFromConduction, eg, near);
        slope = select (farFromConduction, slope, slopeNear);
    }
    e.i[2] = P::broadcast (gateIs) * (eg - one) + P::broadcast (1e-12) * v[2];
    e.gGate = P::broadcast (gateIsOverVt) * slope + P::broadcast (1e-12);

    P slopeBe;
    const P ebe = guardedExp (v[4] * P::broadcast (invVt), slopeBe);
    const P early = one + (v[5] - v[4]) * P::broadcast (invVa);
    const P iSat = P::broadcast (bjtIs) * (ebe - one);
    e.i[3] = iSat * early;
    e.gcBe = P::broadcast (bjtIsOverVt) * slopeBe * early - iSat * P::broadcast (invVa);
    e.gcCe = iSat * P::broadcast (invVa);
    e.i[4] = P::broadcast (bjtIsOverBeta) * (ebe - one);
    e.gbBe = P::broadcast (bjtIsOverBetaVt) * slopeBe;
}

namespace
{
/** Lane l of a two-lane iterate. */
NewtonIterate<double> laneOf (const NewtonIterate<LanePair>& it, int l) noexcept
{
    NewtonIterate<double> s;
    for (int k = 0; k < ActiveStage::numDevices; ++k)
    {
        s.i[k] = it.i[k].lane (l);
        s.r[k] = it.r[k].lane (l);
        s.e.i[k] = it.e.i[k].lane (l);
    }
    s.e.gm1 = it.e.gm1.lane (l);
    s.e.gds1 = it.e.gds1.lane (l);
    s.e.gm2 = it.e.gm2.lane (l);
    s.e.gds2 = it.e.gds2.lane (l);
    s.e.gGate = it.e.gGate.lane (l);
    s.e.gcBe = it.e.gcBe.lane (l);
    s.e.gcCe = it.e.gcCe.lane (l);
    s.e.gbBe = it.e.gbBe.lane (l);
    s.norm = it.norm.lane (l);
    return s;
}

/** b = a in the lanes of m. */
void selectLanes (LaneMask m, const NewtonIterate<LanePair>& a, NewtonIterate<LanePair>& b) noexcept
{
    for (int k = 0; k < ActiveStage::numDevices; ++k)
    {
        b.i[k] = select (m, a.i[k], b.i[k]);
        b.r[k] = select (m, a.r[k], b.r[k]);
        b.e.i[k] = select (m, a.e.i[k], b.e.i[k]);
    }
    b.e.gm1 = select (m, a.e.gm1, b.e.gm1);
    b.e.gds1 = select (m, a.e.gds1, b.e.gds1);
    b.e.gm2 = select (m, a.e.gm2, b.e.gm2);
    b.e.gds2 = select (m, a.e.gds2, b.e.gds2);
    b.e.gGate = select (m, a.e.gGate, b.e.gGate);
    b.e.gcBe = select (m, a.e.gcBe, b.e.gcBe);
    b.e.gcCe = select (m, a.e.gcCe, b.e.gcCe);
    b.e.gbBe = select (m, a.e.gbBe, b.e.gbBe);
    b.norm = select (m, a.norm, b.norm);
}
} // namespace

// Both lanes step together while neither has finished; when one converges or fails, the other goes on
// alone in the scalar iteration from the same iterate, which continues it bit for bit.
TARVEL_AVX2_CLONES [[gnu::flatten]] void ActiveStage::newtonPair (const LanePair* vp, LanePair* i, int* steps,
                                                                  bool* solved) const noexcept
{
    using P = LanePair;

    // the tables are read afresh in every evaluation and system rather than hoisted out of the loop
    auto evaluateAt = [&] (NewtonIterate<P>& at)
    {
        P v[numVoltages];
        voltagesAt (notHoisted (vp), at.i, notHoisted (kColPairs), v);
        evaluate (v, at.e);
        at.norm = residualOf (at.i, at.e, at.r);
    };

    NewtonIterate<P> it;
    for (int d = 0; d < numDevices; ++d)
        it.i[d] = i[d];
    evaluateAt (it);

    auto store = [&] (const NewtonIterate<P>& from)
    {
        for (int d = 0; d < numDevices; ++d)
            i[d] = from.i[d];
    };
    // lane `done` has finished with `success`; the other continues alone unless it finished too
    auto split = [&] (int doneBits, bool success, int step)
    {
        store (it);
        for (int l = 0; l < 2; ++l)
        {
            if ((doneBits >> l) & 1)
            {
                solved[l] = success;
                steps[l] += step;
                continue;
            }
            double vpLane[numVoltages];
            copyLane (vp, numVoltages, l, vpLane);
            auto alone = laneOf (it, l);
            int laneStep = step;
            solved[l] = newtonFrom (vpLane, kPadded, kCols, alone, laneStep, step == 0);
            steps[l] += laneStep;
            for (int d = 0; d < numDevices; ++d)
                i[d] = withLane (i[d], l, alone.i[d]);
        }
    };

    for (int step = 0;;)
    {
        if (step > 0)
            if (const int done = converged (it).bits())
                return split (done, true, step);

        P m[numDevices][6];
        newtonSystem (it, notHoisted (kRowPairs), m);
        P delta[numDevices];
        if (const int singular = solveAugmented5 (m, delta))
            return split (singular, false, step);

        // backtracking per lane: halve until the norm does not grow; the eighth candidate is taken
        // regardless. A lane that has its candidate keeps it while the other halves on.
        NewtonIterate<P> next;
        auto tryStep = [&] (P lambda, NewtonIterate<P>& at)
        {
            for (int d = 0; d < numDevices; ++d)
                at.i[d] = it.i[d] + lambda * delta[d];
            evaluateAt (at);
        };
        P lambda = P::broadcast (1.0);
        tryStep (lambda, next);
        ++step;
        LaneMask halve = !(next.norm <= it.norm);
        for (int halving = 1; halving <= lineSearchHalvings && any (halve); ++halving)
        {
            lambda = select (halve, lambda * P::broadcast (0.5), lambda);
            NewtonIterate<P> shorter;
            tryStep (lambda, shorter);
            selectLanes (halve, shorter, next);
            halve = andNot (halve, next.norm <= it.norm);
        }
        it = next;
        // the 40th step ends the search without testing its result
        if (step == maxNewtonSteps)
        {
            store (it);
            solved[0] = solved[1] = false;
            steps[0] += step;
            steps[1] += step;
            return;
        }
    }
}

} // namespace tarvel

