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

// At vp + K·at.i: the devices, the residual and its norm.
inline void ActiveStage::evaluateIterate (const LanePair* vp, NewtonIterate<LanePair>& at) const noexcept
{
    // the tables are read afresh in every evaluation rather than hoisted out of a loop and spilled
    LanePair v[numVoltages];
    voltagesAt (notHoisted (vp), at.i, notHoisted (kColPairs), v);
    evaluate (v, at.e);
    at.norm = residualOf (at.i, at.e, at.r);
}

// One Newton step from `it`: the system, its solution `delta` and the full step to `next`, evaluated
// (λ = 1 is exact: it.i + 1·Δ is it.i + Δ). Returns 0, or the bits of the lanes whose system is singular,
// in which case no step is taken.
inline int ActiveStage::fullStepPair (const LanePair* vp, const NewtonIterate<LanePair>& it,
                                      LanePair (&delta)[numDevices],
                                      NewtonIterate<LanePair>& next) const noexcept
{
    // the system is built again for the general solve, so that the usual one can keep it in registers
    LanePair m[numDevices][6];
    newtonSystem (it, notHoisted (kRowPairs), m);
    if (!solveInUsualOrder (m, delta))
    {
        LanePair general[numDevices][6];
        newtonSystem (it, notHoisted (kRowPairs), general);
        if (const int singular = solveAugmented5 (general, delta))
            return singular;
    }
    for (int d = 0; d < numDevices; ++d)
        next.i[d] = it.i[d] + delta[d];
    evaluateIterate (vp, next);
    return 0;
}

// Backtracking per lane after a full step whose norm grew in the lanes of `halve`: halve until the norm does
// not grow; the eighth candidate is taken regardless. A lane that has its candidate keeps it while the other
// halves on.
TARVEL_AVX2_CLONES [[gnu::noinline, gnu::flatten]] void
ActiveStage::lineSearchPair (const LanePair* vp, const NewtonIterate<LanePair>& it, const LanePair* delta,
                             LaneMask halve, NewtonIterate<LanePair>& next) const noexcept
{
    using P = LanePair;
    P lambda = P::broadcast (1.0);
    for (int halving = 1; halving <= lineSearchHalvings && any (halve); ++halving)
    {
        lambda = select (halve, lambda * P::broadcast (0.5), lambda);
        NewtonIterate<P> shorter;
        for (int d = 0; d < numDevices; ++d)
            shorter.i[d] = it.i[d] + lambda * delta[d];
        evaluateIterate (vp, shorter);
        selectLanes (halve, shorter, next);
        halve = andNot (halve, next.norm <= it.norm);
    }
}

// Both lanes step together while neither has finished; when one converges or fails, the other goes on
// alone in the scalar iteration from the same iterate, which continues it bit for bit. `it` is evaluated
// and has taken `step` steps.
TARVEL_AVX2_CLONES [[gnu::noinline, gnu::flatten]] void
ActiveStage::newtonPairFrom (const LanePair* vp, NewtonIterate<LanePair>& it, int step, LanePair* i, int* steps,
                             bool* solved) const noexcept
{
    newtonPairFromSteps (vp, it, step, i, steps, solved);
}

#if TARVEL_HAS_AVX512_COPIES
TARVEL_AVX512_COPY [[gnu::noinline, gnu::flatten]] void
ActiveStage::newtonPairFromAvx512 (const LanePair* vp, NewtonIterate<LanePair>& it, int step, LanePair* i,
                                   int* steps, bool* solved) const noexcept
{
    newtonPairFromSteps (vp, it, step, i, steps, solved);
}
#endif

[[gnu::always_inline]] inline void ActiveStage::newtonPairFromSteps (const LanePair* vp,
                                                                     NewtonIterate<LanePair>& it, int step,
                                                                     LanePair* i, int* steps,
                                                                     bool* solved) const noexcept
{
    using P = LanePair;
    auto store = [&] (const NewtonIterate<P>& from)
    {
        for (int d = 0; d < numDevices; ++d)
            i[d] = from.i[d];
    };
    // lane `done` has finished with `success`; the other continues alone unless it finished too
    auto split = [&] (int doneBits, bool success)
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

    for (;;)
    {
        if (step > 0)
            if (const int done = converged (it).bits())
                return split (done, true);

        P delta[numDevices];
        NewtonIterate<P> next;
        if (const int singular = fullStepPair (vp, it, delta, next))
            return split (singular, false);
        ++step;
        if (const LaneMask halve = !(next.norm <= it.norm); any (halve))
            lineSearchPair (vp, it, delta, halve, next);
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

// The first step, which the sample loop always takes, as straight-line code: almost every sample ends with
// it. The rest (halvings, further steps, lanes that part, a singular system) runs out of line from the same
// iterate with the same operations, so both lanes get the bits the loop gives them.
TARVEL_AVX2_CLONES [[gnu::flatten]] void ActiveStage::newtonPair (const LanePair* vp, LanePair* i, int* steps,
                                                                  bool* solved) const noexcept
{
    newtonPairSteps<false> (vp, i, steps, solved);
}

#if TARVEL_HAS_AVX512_COPIES
TARVEL_AVX512_COPY [[gnu::flatten]] void
ActiveStage::newtonPairAvx512 (const LanePair* vp, LanePair* i, int* steps, bool* solved) const noexcept
{
    newtonPairSteps<true> (vp, i, steps, solved);
}
#endif

template <bool Avx512>
[[gnu::always_inline]] inline void ActiveStage::newtonPairSteps (const LanePair* vp, LanePair* i, int* steps,
                                                                 bool* solved) const noexcept
{
    auto from =
        [this] (const LanePair* p, NewtonIterate<LanePair>& it, int step, LanePair* c, int* n, bool* ok)
    {
        if constexpr (Avx512)
            newtonPairFromAvx512 (p, it, step, c, n, ok);
        else
            newtonPairFrom (p, it, step, c, n, ok);
    };
    using P = LanePair;
    static_assert (maxNewtonSteps > 1);

    NewtonIterate<P> it;
    for (int d = 0; d < numDevices; ++d)
        it.i[d] = i[d];
    evaluateIterate (vp, it);

    P delta[numDevices];
    NewtonIterate<P> next;
    if (fullStepPair (vp, it, delta, next) != 0)
        return from (vp, it, 0, i, steps, solved);
    // a lane whose start and step both pass the test keeps the step (see newtonFrom)
    if (LaneMask halve = !(next.norm <= it.norm); any (halve))
        if (halve = andNot (halve, converged (it) & converged (next)); any (halve))
            lineSearchPair (vp, it, delta, halve, next);

    if (converged (next).bits() != 3)
        return from (vp, next, 1, i, steps, solved);
    for (int d = 0; d < numDevices; ++d)
        i[d] = next.i[d];
    for (int l = 0; l < 2; ++l)
    {
        steps[l] += 1;
        solved[l] = true;
    }
}

} // namespace tarvel

