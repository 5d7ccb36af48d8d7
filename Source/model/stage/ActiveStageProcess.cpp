/*
 * Advances one channel of a nonlinear circuit by one sample and prepares the matrices that takes.
 * discretize turns the continuous state equations into a prediction product, fed by the previous
 * sample and the new inputs, and an update product that adds what the new device currents
 * contribute. process predicts, solves for the five currents by Newton iteration with rescue
 * behind it, then updates the state and the output. The histories kept in State shape the next
 * sample's starting guess, so samples must run in order. discretize has to run before the first
 * sample, and initState must fill a State before its first use.
 */
#include "ActiveStage.h"

#include "ActiveStageKernel.h"
#include "ActiveStageProducts.h"
#include "model/numeric/TrapezoidalRule.h"

#include <algorithm>


namespace tarvel
{

// Rewrites the tables the sample loops read, so it must not run while a sample is being processed.
// A controlling voltage is cv·x + dv·w, and the new x itself depends on the new w through bd.
// Substituting gives v = vp + K·i: vp holds what is known before the solve, and K = cv·bd + dv
// over the device columns.
void ActiveStage::discretize (double sampleRate)
{
    // x[n] = ad·x[n−1] + bd·(w[n−1] + w[n])
    Matrix<double, numStates, numStates> aM{}, adM{};
    // The inputs are ordered u, rail, then the device currents, hence the column numbers 0, 1 and
    // 2 + k below.
    Matrix<double, numStates, numInputs> bwM{}, bdM{};
    for (int r = 0; r < numStates; ++r)
    {
        std::copy (std::begin (a[r]), std::end (a[r]), aM[(size_t) r].begin());
        std::copy (std::begin (bw[r]), std::end (bw[r]), bwM[(size_t) r].begin());
    }
    trapezoidalRule (aM, bwM, sampleRate, adM, bdM);
    double predT[predCols][predRows]; // the prediction and update matrices, by columns
    double updT[updCols][updRows];
    auto ad = [&adM] (int r, int c) { return adM[(size_t) r][(size_t) c]; };
    auto bd = [&bdM] (int r, int c) { return bdM[(size_t) r][(size_t) c]; };

    // the output and the controlling voltages of the predicted state, per column of ad or bd
    auto outputOf = [&] (auto&& column, int c)
    {
        double sum = 0.0;
        for (int k = 0; k < numStates; ++k)
            sum += cy[k] * column (k, c);
        return sum;
    };
    auto voltageOf = [&] (auto&& column, int q, int c)
    {
        double sum = 0.0;
        for (int k = 0; k < numStates; ++k)
            sum += cv[q][k] * column (k, c);
        return sum;
    };

    // columns of z: the states, then the previous sample's inputs without u, whose column of bd is
    // exactly zero (u has no column in the nodal system)
    auto predColumnOf = [] (int j) { return j < numStates ? j : j - numStates + 1; };
    for (int j = 0; j < numStates + 1 + numDevices; ++j)
    {
        const bool isState = j < numStates;
        // For j = numStates this gives 1, the rail; for j = numStates + 1 + k it gives 2 + k,
        // device k. Column 0 is stepped over.
        const int c = predColumnOf (j);
        auto column = [&] (int k, int col) { return isState ? ad (k, col) : bd (k, col); };
        for (int r = 0; r < numStates; ++r)
            predT[j][r] = column (r, c);
        predT[j][predOutput] = outputOf (column, c);
        for (int q = 0; q < numVoltages; ++q)
            predT[j][predVoltages + q] = voltageOf (column, q, c);
    }
    // the new sample's u and rail reach the controlling voltages directly and through bd
    for (int r = 0; r < predVoltages; ++r)
        predT[predCols - 2][r] = predT[predCols - 1][r] = 0.0;
    // In these two columns the state and output rows stay zero because the update product adds the
    // new rail there; an entry here would count it twice.
    for (int q = 0; q < numVoltages; ++q)
    {
        predT[predCols - 2][predVoltages + q] = voltageOf (bd, q, 0) + dv[q][0];
        predT[predCols - 1][predVoltages + q] = voltageOf (bd, q, 1) + dv[q][1];
    }

    // Update column c is input c + 1: c = 0 is the rail, c = 1 to 5 the device currents. dy adds
    // the part of the output that follows an input within the same sample.
    for (int c = 0; c < updCols; ++c)
    {
        for (int r = 0; r < numStates; ++r)
            updT[c][r] = bd (r, c + 1);
        updT[c][numStates] = outputOf (bd, c + 1) + dy[c + 1];
    }
    for (int q = 0; q < numVoltages; ++q)
        for (int k = 0; k < numDevices; ++k)
        {
            // The change of controlling voltage q per unit of device current k, kept by rows and
            // by columns because the solvers read it both ways.
            kRows[q][k] = voltageOf (bd, q, 2 + k) + dv[q][2 + k];
            kCols[k][q] = kPadded[q][k] = kRows[q][k];
        }

    // the layouts the sample loops read; the products skip the structural zeros only when every entry
    // they would skip is exactly zero
    using namespace activestage;
    static_assert (numPredictionPairs == predPairCount && numUpdatePairs == updPairCount);
    // Can only be cleared from here on: a single nonzero entry outside a mask, even one left by
    // rounding, sends both products down the full-column path.
    sparseProducts = true;
    for (int pair = 0; pair < numPredictionPairs; ++pair)
    {
        const auto& rows = predictionPairs[pair];
        for (int j = 0; j < predCols; ++j)
        {
            predRowPairs[pair][j][0] = predT[j][rows.first];
            predRowPairs[pair][j][1] = predT[j][rows.second];
            // A quad is (first, first, second, second), two rows for two channels; a pair is
            // (first, second), two rows for one channel.
            predRowQuads[pair][j][0] = predRowQuads[pair][j][1] = predT[j][rows.first];
            predRowQuads[pair][j][2] = predRowQuads[pair][j][3] = predT[j][rows.second];
            // A set bit means the column takes part. With columns = 0b101, j = 1 is skipped, so
            // both rows must be zero there.
            if (((rows.columns >> j) & 1u) == 0)
                sparseProducts =
                    sparseProducts && predT[j][rows.first] == 0.0 && predT[j][rows.second] == 0.0;
        }
    }
    for (int pair = 0; pair < numUpdatePairs; ++pair)
    {
        const auto& rows = updatePairs[pair];
        for (int c = 0; c < updCols; ++c)
        {
            updRowPairs[pair][c][0] = updT[c][rows.first];
            updRowPairs[pair][c][1] = updT[c][rows.second];
            updRowQuads[pair][c][0] = updRowQuads[pair][c][1] = updT[c][rows.first];
            updRowQuads[pair][c][2] = updRowQuads[pair][c][3] = updT[c][rows.second];
            if (((rows.columns >> c) & 1u) == 0)
                sparseProducts = sparseProducts && updT[c][rows.first] == 0.0 && updT[c][rows.second] == 0.0;
        }
    }
    // Each entry is stored twice so that both channels' lanes load the same coefficient.
    for (int q = 0; q < numVoltages; ++q)
        for (int k = 0; k < numDevices; ++k)
            kColPairs[k][q][0] = kColPairs[k][q][1] = kRowPairs[q][k][0] = kRowPairs[q][k][1] = kRows[q][k];
    prepareStarts();
}

// All three ages of each history get the same values, so the first extrapolations see no movement,
// and railPrev equals the present rail, so there is no supply step. The counters fallbacks,
// newtonSteps and hardFailures are left as they are.
void ActiveStage::initState (State& s) const noexcept
{
    s.x = xQuiescent;
    s.railPrev = rail;
    for (auto& c : s.currents)
        c = iQuiescent;
    for (auto& p : s.predicted)
        p = vpQuiescent;
}

namespace
{
/** z = (x[n−1], rail[n−1], i[n−1], u[n], rail[n]) for the prediction product. */
template <int Cols>
inline void gatherPredictionInputs (const ActiveStage::State& s, double u, double rail,
                                    double (&z)[Cols]) noexcept
{
    constexpr int states = ActiveStage::numStates;
    // The order written here must match the columns of predT in discretize; this check covers only
    // their number.
    static_assert (Cols == states + 1 + ActiveStage::numDevices + 2);
    for (int k = 0; k < states; ++k)
        z[k] = s.x[(size_t) k];
    z[states] = s.railPrev;
    for (int k = 0; k < ActiveStage::numDevices; ++k)
        z[states + 1 + k] = s.currents[0][(size_t) k];
    z[Cols - 2] = u;
    z[Cols - 1] = rail;
}

/** The columns a row pair takes part with: all of them unless the structural zeros may be skipped. */
template <bool Sparse, int N>
constexpr activestage::ColumnMask columnsOf (const activestage::RowPair (&pairs)[N], int pair, int columns)
{
    // For six columns the full mask is (1 << 6) − 1 = 63, bits 0 to 5.
    return Sparse ? pairs[pair].columns : (1u << columns) - 1u;
}
} // namespace

// Two rows of the product per SIMD register, each summed over its pair's columns in column order.
template <bool Sparse> void ActiveStage::predictInPairs (const double* z, double* p) const noexcept
{
    using namespace activestage;
    LanePair zb[predCols];
    for (int j = 0; j < predCols; ++j)
        zb[j] = LanePair::broadcast (z[j]);
    [&]<int... Pair> (std::integer_sequence<int, Pair...>)
    {
        (
            [&]
            {
                auto coef = [this] (int j) { return LanePair::load (predRowPairs[Pair][j]); };
                // The mask is a compile-time constant, so leaving out a column costs no test at
                // run time.
                constexpr auto mask = columnsOf<Sparse> (predictionPairs, Pair, predCols);
                predictionRow<mask, predInputCol, predCols> (coef, zb).storeLanes (
                    p + predictionPairs[Pair].first, p + predictionPairs[Pair].second);
            }(),
            ...);
    }
    (std::make_integer_sequence<int, numPredictionPairs>{});
}

// Each sum starts from the predicted row in px and adds the columns of w. Row numStates is the
// output, which is returned instead of being stored in s.x.
template <bool Sparse>
double ActiveStage::updateInPairs (State& s, const double* px, const double* w) const noexcept
{
    using namespace activestage;
    LanePair wb[updCols];
    for (int c = 0; c < updCols; ++c)
        wb[c] = LanePair::broadcast (w[c]);
    double next[updRows];
    [&]<int... Pair> (std::integer_sequence<int, Pair...>)
    {
        (
            [&]
            {
                constexpr auto rows = activestage::updatePairs[Pair];
                auto coef = [this] (int c) { return LanePair::load (updRowPairs[Pair][c]); };
                constexpr auto mask = columnsOf<Sparse> (activestage::updatePairs, Pair, updCols);
                accumulate<mask, updCols> (LanePair::of (px[rows.first], px[rows.second]), coef, wb)
                    .storeLanes (next + rows.first, next + rows.second);
            }(),
            ...);
    }
    (std::make_integer_sequence<int, numUpdatePairs>{});
    for (int k = 0; k < numStates; ++k)
        s.x[(size_t) k] = next[k];
    return next[numStates];
}

// One array p serves both later stages: the predicted states and output from its start, the
// controlling voltages from predVoltages on. testPoints may be null; otherwise it receives three
// values.
double ActiveStage::process (State& s, double u, double* testPoints) const noexcept
{
    double z[predCols];
    gatherPredictionInputs (s, u, rail, z);
    alignas (16) double p[predRows];
    if (sparseProducts)
        predictInPairs<true> (z, p);
    else
        predictInPairs<false> (z, p);
    return finishSample (s, u, p, p + predVoltages, testPoints);
}

double ActiveStage::finishSample (State& s, double u, const double* px, const double* vp,
                                  double* testPoints) const noexcept
{
    double i[numDevices];
    // Fills i with the starting currents; true means they are the previous sample's rather than
    // the extrapolated ones.
    const bool startWasLast = extrapolateCurrents (s, vp, i);
    int steps = 0;
    // The last argument makes Newton take a step before its first convergence test, so even a
    // start that would already pass is refined.
    const bool solved = newton (vp, kPadded, kCols, i, steps, true);
    return completeSample (s, u, px, vp, i, startWasLast, solved, steps, testPoints);
}

// Tries Newton from the previous currents, then solveVoltages from the same point, and if both
// fail holds the previous currents for this sample. It must run before the histories are shifted,
// while s.currents[0] is still the previous sample's result.
void ActiveStage::rescue (State& s, const double* vp, double* i, bool startWasLast, int& steps) const noexcept
{
    // a restart from the previous currents repeats the first attempt when that already began there
    const auto& last = s.currents[0];
    bool rescued = false;
    if (!startWasLast)
    {
        // A failed attempt leaves its last iterate in i, so the start has to be restored before
        // each new one.
        std::copy (last.begin(), last.end(), i);
        rescued = newton (vp, kPadded, kCols, i, steps, false);
    }
    if (!rescued)
    {
        std::copy (last.begin(), last.end(), i);
        rescued = solveVoltages (vp, kRows, i, steps);
    }
    if (!rescued)
    {
        ++s.hardFailures;
        std::copy (last.begin(), last.end(), i);
    }
}

double ActiveStage::completeSample (State& s, double u, const double* px, const double* vp, double* i,
                                    bool startWasLast, bool solved, int steps,
                                    double* testPoints) const noexcept
{
    if (!solved)
        rescue (s, vp, i, startWasLast, steps);
    // one count per sample, whether the start was replaced, a second solver ran, or both
    if (startWasLast || !solved)
        ++s.fallbacks;
    // Includes the steps spent in rescue, since each attempt adds to the same count.
    s.newtonSteps += (std::uint64_t) steps;

    // Oldest first: (a, b, c) with a new d becomes (d, a, b). In the other order the newer entries
    // would overwrite the older ones before they had moved.
    s.currents[2] = s.currents[1];
    s.currents[1] = s.currents[0];
    for (int k = 0; k < numDevices; ++k)
        s.currents[0][(size_t) k] = i[k];
    s.railPrev = rail;
    s.predicted[2] = s.predicted[1];
    s.predicted[1] = s.predicted[0];
    std::copy (vp, vp + numVoltages, s.predicted[0].begin());

    // x[n] = p_x + Bd·w[n], and the output alongside (u has no column, see discretize)
    const double w[updCols] = { rail, i[0], i[1], i[2], i[3], i[4] };
    // px was computed from the old s.x, so the states can now be overwritten.
    const double y = sparseProducts ? updateInPairs<true> (s, px, w) : updateInPairs<false> (s, px, w);

    if (testPoints != nullptr)
    {
        double v[numVoltages];
        for (int q = 0; q < numVoltages; ++q)
            v[q] = vp[q];
        // vp lacks the effect of this sample's currents; adding K·i gives the voltages actually
        // solved for.
        for (int k = 0; k < numDevices; ++k)
            for (int q = 0; q < numVoltages; ++q)
                v[q] += kCols[k][q] * i[k];
        const double v2 = u - v[0];
        // v[5] is measured down from the rail: with rail = 9, v[5] = 7 and v[4] = 0.6, v10 is 2
        // and the second test point 2.6.
        const double v10 = rail - v[5];
        testPoints[0] = v[1] + v2;
        testPoints[1] = v[4] + v10;
        testPoints[2] = v10;
    }
    return y;
}

} // namespace tarvel

