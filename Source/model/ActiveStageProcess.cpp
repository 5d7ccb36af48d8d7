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
    Matrix<double, numStates, numStates> m {};
    Matrix<double, numStates, numStates + numInputs> rhs {};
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

    for (auto& column : predT)
        std::fill (std::begin (column), std::end (column), 0.0);
    for (int j = 0; j < numStates + numInputs; ++j)
    {
        const bool isState = j < numStates;
        const int c = isState ? j : j - numStates;
        auto column = [&] (int k, int col) { return isState ? ad (k, col) : bd (k, col); };
        for (int r = 0; r < numStates; ++r)
            predT[j][r] = column (r, c);
        predT[j][predOutput] = outputOf (column, c);
        for (int q = 0; q < numVoltages; ++q)
            predT[j][predVoltages + q] = voltageOf (column, q, c);
    }
    // the new sample's u and rail reach the controlling voltages directly and through bd
    for (int q = 0; q < numVoltages; ++q)
    {
        predT[numStates + numInputs][predVoltages + q] = voltageOf (bd, q, 0) + dv[q][0];
        predT[numStates + numInputs + 1][predVoltages + q] = voltageOf (bd, q, 1) + dv[q][1];
    }

    for (int c = 0; c < numInputs; ++c)
    {
        for (int r = 0; r < numStates; ++r)
            updT[c][r] = bd (r, c);
        updT[c][numStates] = outputOf (bd, c) + dy[c];
    }
    for (int q = 0; q < numVoltages; ++q)
        for (int k = 0; k < numDevices; ++k)
        {
            kRows[q][k] = voltageOf (bd, q, 2 + k) + dv[q][2 + k];
            kCols[k][q] = kRows[q][k];
        }
}

void ActiveStage::initState (State& s) const noexcept
{
    s.x = xQuiescent;
    s.uPrev = 0.0;
    s.railPrev = rail;
    for (auto& c : s.currents)
        c = iQuiescent;
}

inline void ActiveStage::predict (const State& s, double u, double* p) const noexcept
{
    double z[predCols];
    for (int k = 0; k < numStates; ++k)
        z[k] = s.x[(size_t) k];
    z[numStates] = s.uPrev;
    z[numStates + 1] = s.railPrev;
    for (int k = 0; k < numDevices; ++k)
        z[numStates + 2 + k] = s.currents[0][(size_t) k];
    z[predCols - 2] = u;
    z[predCols - 1] = rail;

    for (int r = 0; r < predRows; ++r)
        p[r] = predT[0][r] * z[0];
    for (int j = 1; j < predCols; ++j)
        for (int r = 0; r < predRows; ++r)
            p[r] += predT[j][r] * z[j];
}

double ActiveStage::process (State& s, double u, double* testPoints) const noexcept
{
    alignas (64) double p[predRows];
    predict (s, u, p);
    return finishSample (s, u, p, p + predVoltages, testPoints);
}

void ActiveStage::process2 (State& s0, State& s1, double u0, double u1, double& y0, double& y1, double* tp0,
                            double* tp1) const noexcept
{
    // both predictions in one sweep over the matrix; each lane sums in the same order as predict
    double z0[predCols], z1[predCols];
    for (int k = 0; k < numStates; ++k)
    {
        z0[k] = s0.x[(size_t) k];
        z1[k] = s1.x[(size_t) k];
    }
    z0[numStates] = s0.uPrev;
    z1[numStates] = s1.uPrev;
    z0[numStates + 1] = s0.railPrev;
    z1[numStates + 1] = s1.railPrev;
    for (int k = 0; k < numDevices; ++k)
    {
        z0[numStates + 2 + k] = s0.currents[0][(size_t) k];
        z1[numStates + 2 + k] = s1.currents[0][(size_t) k];
    }
    z0[predCols - 2] = u0;
    z1[predCols - 2] = u1;
    z0[predCols - 1] = z1[predCols - 1] = rail;

    alignas (64) double p0[predRows];
    alignas (64) double p1[predRows];
    for (int r = 0; r < predRows; ++r)
    {
        p0[r] = predT[0][r] * z0[0];
        p1[r] = predT[0][r] * z1[0];
    }
    for (int j = 1; j < predCols; ++j)
        for (int r = 0; r < predRows; ++r)
        {
            p0[r] += predT[j][r] * z0[j];
            p1[r] += predT[j][r] * z1[j];
        }

    y0 = finishSample (s0, u0, p0, p0 + predVoltages, tp0);
    y1 = finishSample (s1, u1, p1, p1 + predVoltages, tp1);
}

double ActiveStage::finishSample (State& s, double u, const double* px, const double* vp,
                                  double* testPoints) const noexcept
{
    const auto& last = s.currents[0];
    const auto& before = s.currents[1];
    const auto& oldest = s.currents[2];

    // cubic extrapolation of the currents, unless it would forward-bias a junction
    double i[numDevices];
    for (int k = 0; k < numDevices; ++k)
        i[k] = 3.0 * last[(size_t) k] - 3.0 * before[(size_t) k] + oldest[(size_t) k];
    double vgs2 = vp[2], vbe = vp[4];
    for (int k = 0; k < numDevices; ++k)
    {
        vgs2 += kCols[k][2] * i[k];
        vbe += kCols[k][4] * i[k];
    }
    const bool guardTripped = vgs2 > junctionGuardVolts || vbe > junctionGuardVolts;
    if (guardTripped)
        std::copy (last.begin(), last.end(), i);

    int steps = 0;
    const bool firstSolved = newton (vp, kRows, kCols, i, steps);
    if (! firstSolved)
    {
        // a restart from the previous currents repeats the first attempt when that already began there
        bool solved = false;
        if (! guardTripped)
        {
            std::copy (last.begin(), last.end(), i);
            solved = newton (vp, kRows, kCols, i, steps);
        }
        if (! solved)
        {
            std::copy (last.begin(), last.end(), i);
            solved = solveVoltages (vp, kRows, i, steps);
        }
        if (! solved)
        {
            ++s.hardFailures;
            std::copy (last.begin(), last.end(), i);
        }
    }
    // one count per sample, whether the start was replaced, a second solver ran, or both
    if (guardTripped || ! firstSolved)
        ++s.fallbacks;
    s.newtonSteps += (std::uint64_t) steps;

    s.currents[2] = s.currents[1];
    s.currents[1] = s.currents[0];
    for (int k = 0; k < numDevices; ++k)
        s.currents[0][(size_t) k] = i[k];
    s.uPrev = u;
    s.railPrev = rail;

    // x[n] = p_x + Bd·w[n], and the output alongside
    const double w[numInputs] = { u, rail, i[0], i[1], i[2], i[3], i[4] };
    double next[updRows];
    for (int r = 0; r < updRows; ++r)
        next[r] = px[r];
    for (int c = 0; c < numInputs; ++c)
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
