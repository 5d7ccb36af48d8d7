/*
 * Advances two channels by one sample together, one per SIMD lane, with the matrices and the rail
 * shared between them. Two entry points, which differ in target and in the Newton solver they lead
 * to, hand over to processTwo with the choice of sparse or full products fixed as a template
 * argument. processTwo gathers both states into lanes, predicts the controlling voltages, builds
 * the starting currents, solves, and writes states and outputs back. The two States must be
 * separate objects, since each call shifts the history of both. discretize and initState must have
 * run beforehand.
 */
#include "ActiveStage.h"

#include "ActiveStageKernel.h"
#include "ActiveStageProducts.h"
#include "model/numeric/RowPairLanes.h"
#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"


namespace tarvel
{

// flatten inlines the calls below where it can, so the SIMD code of processTwo is compiled for
// this function's own target. The test of sparseProducts happens once per sample, outside the
// products.
TARVEL_AVX2_CLONES [[gnu::flatten]] void ActiveStage::process2Wide (State& s0, State& s1, double u0,
                                                                    double u1, double& y0, double& y1,
                                                                    double* tp0, double* tp1) const noexcept
{
    if (sparseProducts)
        processTwo<true, false> (s0, s1, u0, u1, y0, y1, tp0, tp1);
    else
        processTwo<false, false> (s0, s1, u0, u1, y0, y1, tp0, tp1);
}

#if TARVEL_HAS_AVX512_COPIES
// Does the work of process2Wide, but the second template argument sends the solve to
// newtonPairAvx512.
TARVEL_AVX512_COPY [[gnu::flatten]] void ActiveStage::process2Avx512 (State& s0, State& s1, double u0,
                                                                      double u1, double& y0, double& y1,
                                                                      double* tp0, double* tp1) const noexcept
{
    if (sparseProducts)
        processTwo<true, true> (s0, s1, u0, u1, y0, y1, tp0, tp1);
    else
        processTwo<false, true> (s0, s1, u0, u1, y0, y1, tp0, tp1);
}
#endif

// Both channels in the two lanes of each SIMD register, lane 0 for s0: every sum runs over the columns
// and in the order process and its helpers use, so each channel gets the bits two process calls give.
// The rare rescues after a failed Newton solve run per channel in scalar code.
template <bool Sparse, bool Avx512>
void ActiveStage::processTwo (State& s0, State& s1, double u0, double u1, double& y0, double& y1, double* tp0,
                              double* tp1) const noexcept
{
    using namespace activestage;
    using P = LanePair;
    auto pair = [&s0, &s1] (auto member) { return P::of (member (s0), member (s1)); };

    // Same column order as gatherPredictionInputs; both have to match the columns of predT.
    P z[predCols];
    for (int k = 0; k < numStates; ++k)
        z[k] = pair ([k] (const State& s) { return s.x[(size_t) k]; });
    z[numStates] = pair ([] (const State& s) { return s.railPrev; });
    for (int k = 0; k < numDevices; ++k)
        z[numStates + 1 + k] = pair ([k] (const State& s) { return s.currents[0][(size_t) k]; });
    z[predCols - 2] = P::of (u0, u1);
    z[predCols - 1] = P::broadcast (rail);

    // Two rows per register pair, both channels each, as the single-channel products pair them; the
    // controlling voltages first, since Newton waits for them; then the states and the output.
    RowPairLanes zTwice[predCols];
    // Both halves of the register repeat the two channels' inputs, (z0, z1, z0, z1), to meet
    // coefficients stored as (first, first, second, second).
    for (int j = 0; j < predCols; ++j)
        zTwice[j] = RowPairLanes::twice (z[j]);
    P p[predRows];
    auto predict = [&]<int... Pair> (std::integer_sequence<int, Pair...>)
    {
        (
            [&]
            {
                auto coef = [this] (int j) { return RowPairLanes::load (predRowQuads[Pair][j]); };
                constexpr auto rows = predictionPairs[Pair];
                constexpr auto mask = Sparse ? rows.columns : (1u << predCols) - 1u;
                const auto sums = predictionRow<mask, predInputCol, predCols> (coef, zTwice);
                p[rows.first] = sums.first();
                p[rows.second] = sums.second();
            }(),
            ...);
    };
    static_assert (voltagePairs == 3 && numPredictionPairs == 7); // the two calls below
    predict (std::integer_sequence<int, 0, 1, 2>{});
    // Points into p, whose voltage rows are complete after the call above; the second predict call
    // fills the other rows.
    const P* vp = p + predVoltages;

    // the start of extrapolateCurrents, lane by lane with the same operations; then the junction guard
    auto kCol = [this] (int k, int q) { return P::load (kColPairs[k][q]); };
    P surprise[numVoltages];
    for (int q = 0; q < numVoltages; ++q)
    {
        auto history = [&pair, q] (int age)
        { return pair ([q, age] (const State& s) { return s.predicted[(size_t) age][(size_t) q]; }); };
        // How far the predicted voltage departs from the continuation of its last three values.
        // startCorrection turns this into a change of each starting current through the
        // sensitivities.
        surprise[q] = vp[q] - cubicExtrapolation (history (0), history (1), history (2));
    }
    P last[numDevices], i[numDevices];
    for (int k = 0; k < numDevices; ++k)
    {
        auto g = [this, k] (int q) { return P::load (sensitivityPairs[k][q]); };
        last[k] = z[numStates + 1 + k];
        const P before = pair ([k] (const State& s) { return s.currents[1][(size_t) k]; });
        const P oldest = pair ([k] (const State& s) { return s.currents[2][(size_t) k]; });
        i[k] = cubicExtrapolation (last[k], before, oldest) + startCorrection (g, surprise);
    }
    // Only rows 2 and 4 of vp + K·i are worked out, because these two voltages drive the
    // exponentials in evaluate, where a start too far into conduction is a poor one.
    P vgs2 = vp[2], vbe = vp[4];
    for (int k = 0; k < numDevices; ++k)
    {
        vgs2 = vgs2 + kCol (k, 2) * i[k];
        vbe = vbe + kCol (k, 4) * i[k];
    }
    const P guard = P::broadcast (activestage::junctionGuardVolts);
    const LaneMask forwardBiased = (vgs2 > guard) | (vbe > guard);
    // Bit l stands for lane l: 2 means that only s1 falls back to its previous currents, while s0
    // keeps the extrapolated ones.
    const int startWasLast = forwardBiased.bits();
    if (startWasLast != 0)
        for (int k = 0; k < numDevices; ++k)
            i[k] = select (forwardBiased, last[k], i[k]);

    // The states and the output are first needed by the update at the end, so they can wait until
    // the start is ready.
    predict (std::integer_sequence<int, 3, 4, 5, 6>{});

    // Must begin at zero, because the solver adds its steps to these counts; solved, in contrast,
    // is written for both lanes on every path.
    int steps[2] = { 0, 0 };
    bool solved[2];
    if constexpr (Avx512)
        newtonPairAvx512 (vp, i, steps, solved);
    else
        newtonPair (vp, i, steps, solved);

    State* states[2] = { &s0, &s1 };
    for (int l = 0; l < 2; ++l)
    {
        State& s = *states[l];
        const bool laneStartWasLast = ((startWasLast >> l) & 1) != 0;
        if (!solved[l])
        {
            double vpLane[numVoltages], iLane[numDevices];
            copyLane (vp, numVoltages, l, vpLane);
            copyLane (i, numDevices, l, iLane);
            // Comes before the shift below, since rescue reads the previous currents from
            // s.currents[0]. A lane that was solved keeps its currents untouched.
            rescue (s, vpLane, iLane, laneStartWasLast, steps[l]);
            for (int k = 0; k < numDevices; ++k)
                i[k] = withLane (i[k], l, iLane[k]);
        }
        // one count per sample, whether the start was replaced, a second solver ran, or both
        if (laneStartWasLast || !solved[l])
            ++s.fallbacks;
        s.newtonSteps += (std::uint64_t) steps[l];
        s.currents[2] = s.currents[1];
        s.currents[1] = s.currents[0];
        s.railPrev = rail;
        s.predicted[2] = s.predicted[1];
        s.predicted[1] = s.predicted[0];
    }
    // Slot 0 is filled only after the loop has moved its old content to slot 1; storing earlier
    // would lose the previous sample.
    for (int k = 0; k < numDevices; ++k)
        i[k].storeLanes (&s0.currents[0][(size_t) k], &s1.currents[0][(size_t) k]);
    for (int q = 0; q < numVoltages; ++q)
        vp[q].storeLanes (&s0.predicted[0][(size_t) q], &s1.predicted[0][(size_t) q]);

    // x[n] = p_x + Bd·w[n], and the output alongside, in the same row pairs
    const P w[updCols] = { P::broadcast (rail), i[0], i[1], i[2], i[3], i[4] };
    RowPairLanes wTwice[updCols];
    for (int c = 0; c < updCols; ++c)
        wTwice[c] = RowPairLanes::twice (w[c]);
    // Update rows below numStates are states; the one remaining row, numStates, is the output.
    auto storeRow = [&] (int r, P value)
    {
        if (r < numStates)
            value.storeLanes (&s0.x[(size_t) r], &s1.x[(size_t) r]);
        else
            value.storeLanes (&y0, &y1);
    };
    [&]<int... Pair> (std::integer_sequence<int, Pair...>)
    {
        (
            [&]
            {
                auto coef = [this] (int c) { return RowPairLanes::load (updRowQuads[Pair][c]); };
                constexpr auto rows = updatePairs[Pair];
                constexpr auto mask = Sparse ? rows.columns : (1u << updCols) - 1u;
                // The sums start from the predicted rows, as in updateInPairs, and add the new
                // rail and currents.
                const auto next =
                    accumulate<mask, updCols> (RowPairLanes::of (p[rows.first], p[rows.second]), coef, wTwice);
                storeRow (rows.first, next.first());
                storeRow (rows.second, next.second());
            }(),
            ...);
    }
    (std::make_integer_sequence<int, numUpdatePairs>{});

    if (tp0 != nullptr || tp1 != nullptr)
    {
        P v[numVoltages];
        for (int q = 0; q < numVoltages; ++q)
        {
            v[q] = vp[q];
            for (int k = 0; k < numDevices; ++k)
                v[q] = v[q] + kCol (k, q) * i[k];
        }
        const P v2 = P::of (u0, u1) - v[0];
        const P v10 = P::broadcast (rail) - v[5];
        // Both lanes are always computed here, so a channel that passed null has its three values
        // written to scratch. At most one channel can use it, as the block is skipped when both
        // are null.
        double scratch[3];
        double* t0 = tp0 != nullptr ? tp0 : scratch;
        double* t1 = tp1 != nullptr ? tp1 : scratch;
        (v[1] + v2).storeLanes (t0, t1);
        (v[4] + v10).storeLanes (t0 + 1, t1 + 1);
        v10.storeLanes (t0 + 2, t1 + 2);
    }
}

} // namespace tarvel

