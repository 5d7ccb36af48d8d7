#include "ActiveStage.h"

#include "LinearSolve.h"

#include <algorithm>

namespace tarvel
{

namespace
{
constexpr double junctionGuardVolts = 0.85;
} // namespace

void ActiveStage::discretize (double sampleRate)
{
    // trapezoidal rule: (I − hA)·x[n] = (I + hA)·x[n−1] + hBw·(w[n−1] + w[n])
    const double h = 0.5 / sampleRate;
    Matrix<double, numStates, numStates> m{};
    Matrix<double, numStates, numStates + numInputs> rhs{};
    for (int r = 0; r < numStates; ++r)
    {
        for (int c = 0; c < numStates; ++c)
        {
            const double identity = r == c ? 1.0 : 0.0;
            m[r][c] = identity - h * a[r][c];
            rhs[r][c] = identity + h * a[r][c];
        }
        for (int c = 0; c < numInputs; ++c)
            rhs[r][numStates + c] = h * bw[r][c];
    }
    solveInPlace (m, rhs);
    auto ad = [&rhs] (int r, int c) { return rhs[r][c]; };
    auto bd = [&rhs] (int r, int c) { return rhs[r][numStates + c]; };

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
    for (int q = 0; q < numVoltages; ++q)
    {
        predT[predCols - 2][predVoltages + q] = voltageOf (bd, q, 0) + dv[q][0];
        predT[predCols - 1][predVoltages + q] = voltageOf (bd, q, 1) + dv[q][1];
    }

    for (int c = 0; c < updCols; ++c)
    {
        for (int r = 0; r < numStates; ++r)
            updT[c][r] = bd (r, c + 1);
        updT[c][numStates] = outputOf (bd, c + 1) + dy[c + 1];
    }
    for (int q = 0; q < numVoltages; ++q)
        for (int k = 0; k < numDevices; ++k)
        {
            kRows[q][k] = voltageOf (bd, q, 2 + k) + dv[q][2 + k];
            kCols[k][q] = kPadded[q][k] = kRows[q][k];
        }

    for (int j = 0; j < predCols; ++j)
        for (int r = 0; r < predRows; ++r)
            predPairs[j][r][0] = predPairs[j][r][1] = predT[j][r];
    for (int c = 0; c < updCols; ++c)
        for (int r = 0; r < updRows; ++r)
            updPairs[c][r][0] = updPairs[c][r][1] = updT[c][r];
    for (int q = 0; q < numVoltages; ++q)
        for (int k = 0; k < numDevices; ++k)
            kColPairs[k][q][0] = kColPairs[k][q][1] = kRowPairs[q][k][0] = kRowPairs[q][k][1] = kRows[q][k];
}

void ActiveStage::initState (State& s) const noexcept
{
    s.x = xQuiescent;
    s.uPrev = 0.0;
    s.railPrev = rail;
    for (auto& c : s.currents)
        c = iQuiescent;
}

namespace
{
/** z = (x[n−1], rail[n−1], i[n−1], u[n], rail[n]) for the prediction product. */
template <int Cols>
inline void gatherPredictionInputs (const ActiveStage::State& s, double u, double rail,
                                    double (&z)[Cols]) noexcept
{
    constexpr int states = ActiveStage::numStates;
    static_assert (Cols == states + 1 + ActiveStage::numDevices + 2);
    for (int k = 0; k < states; ++k)
        z[k] = s.x[(size_t) k];
    z[states] = s.railPrev;
    for (int k = 0; k < ActiveStage::numDevices; ++k)
        z[states + 1 + k] = s.currents[0][(size_t) k];
    z[Cols - 2] = u;
    z[Cols - 1] = rail;
}
} // namespace

// Each row sums the state columns and the input columns separately, then adds the two; the columns
// run across the rows so the compiler keeps the rows in SIMD lanes. process2 sums in the same order.
double ActiveStage::process (State& s, double u, double* testPoints) const noexcept
{
    double z[predCols];
    gatherPredictionInputs (s, u, rail, z);

    alignas (16) double p[predRows];
    double byInput[predRows];
#pragma GCC unroll 16
    for (int r = 0; r < predRows; ++r)
    {
        p[r] = predT[0][r] * z[0];
        byInput[r] = predT[predInputCol][r] * z[predInputCol];
    }
#pragma GCC unroll 8
    for (int j = 1; j < predInputCol; ++j)
#pragma GCC unroll 16
        for (int r = 0; r < predRows; ++r)
            p[r] += predT[j][r] * z[j];
#pragma GCC unroll 8
    for (int j = predInputCol + 1; j < predCols; ++j)
#pragma GCC unroll 16
        for (int r = 0; r < predRows; ++r)
            byInput[r] += predT[j][r] * z[j];
#pragma GCC unroll 16
    for (int r = 0; r < predRows; ++r)
        p[r] += byInput[r];

    return finishSample (s, u, p, p + predVoltages, testPoints);
}

double ActiveStage::finishSample (State& s, double u, const double* px, const double* vp,
                                  double* testPoints) const noexcept
{
    double i[numDevices];
    const bool startWasLast = extrapolateCurrents (s, vp, i);
    int steps = 0;
    const bool solved = newton (vp, kPadded, kCols, i, steps);
    return completeSample (s, u, px, vp, i, startWasLast, solved, steps, testPoints);
}

bool ActiveStage::extrapolateCurrents (const State& s, const double* vp, double* i) const noexcept
{
    // cubic extrapolation of the currents, unless it would forward-bias a junction
    const auto& last = s.currents[0];
    const auto& before = s.currents[1];
    const auto& oldest = s.currents[2];
    for (int k = 0; k < numDevices; ++k)
        i[k] = 3.0 * last[(size_t) k] - 3.0 * before[(size_t) k] + oldest[(size_t) k];
    double vgs2 = vp[2], vbe = vp[4];
    for (int k = 0; k < numDevices; ++k)
    {
        vgs2 += kCols[k][2] * i[k];
        vbe += kCols[k][4] * i[k];
    }
    if (vgs2 > junctionGuardVolts || vbe > junctionGuardVolts)
    {
        std::copy (last.begin(), last.end(), i);
        return true;
    }
    return false;
}

void ActiveStage::rescue (State& s, const double* vp, double* i, bool startWasLast, int& steps) const noexcept
{
    // a restart from the previous currents repeats the first attempt when that already began there
    const auto& last = s.currents[0];
    bool rescued = false;
    if (!startWasLast)
    {
        std::copy (last.begin(), last.end(), i);
        rescued = newton (vp, kPadded, kCols, i, steps);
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
    s.newtonSteps += (std::uint64_t) steps;

    s.currents[2] = s.currents[1];
    s.currents[1] = s.currents[0];
    for (int k = 0; k < numDevices; ++k)
        s.currents[0][(size_t) k] = i[k];
    s.uPrev = u;
    s.railPrev = rail;

    // x[n] = p_x + Bd·w[n], and the output alongside (u has no column, see discretize)
    const double w[updCols] = { rail, i[0], i[1], i[2], i[3], i[4] };
    double next[updRows];
#pragma GCC unroll 8
    for (int r = 0; r < updRows; ++r)
        next[r] = px[r];
#pragma GCC unroll 8
    for (int c = 0; c < updCols; ++c)
#pragma GCC unroll 8
        for (int r = 0; r < updRows; ++r)
            next[r] += updT[c][r] * w[c];
    for (int k = 0; k < numStates; ++k)
        s.x[(size_t) k] = next[k];

    if (testPoints != nullptr)
    {
        double v[numVoltages];
        for (int q = 0; q < numVoltages; ++q)
            v[q] = vp[q];
        for (int k = 0; k < numDevices; ++k)
            for (int q = 0; q < numVoltages; ++q)
                v[q] += kCols[k][q] * i[k];
        const double v2 = u - v[0];
        const double v10 = rail - v[5];
        testPoints[0] = v[1] + v2;
        testPoints[1] = v[4] + v10;
        testPoints[2] = v10;
    }
    return next[numStates];
}

} // namespace tarvel
