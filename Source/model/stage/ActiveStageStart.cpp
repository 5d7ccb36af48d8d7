#include "ActiveStage.h"

#include "ActiveStageKernel.h"
#include "model/numeric/LinearSolve.h"

#include <algorithm>
#include <cmath>

namespace tarvel
{

// Where each sample's Newton solve starts. The solved currents are a smooth function of the predicted
// voltages v_p alone, so the start extrapolates the currents cubically and then corrects for how far
// v_p strays from its own cubic extrapolation, through ∂i/∂v_p at rest. Material with high-frequency
// content moves v_p faster than any extrapolation follows; the correction takes most of a Newton step
// off such samples, and smooth material, which extrapolates well, loses nothing.

void ActiveStage::prepareStarts() noexcept
{
    // at rest v = v_p + K·i: the predicted voltages a quiescent channel sees
    for (int q = 0; q < numVoltages; ++q)
    {
        double v = vQuiescent[(size_t) q];
        for (int k = 0; k < numDevices; ++k)
            v -= kRows[q][k] * iQuiescent[(size_t) k];
        vpQuiescent[(size_t) q] = v;
    }

    // i = f(v_p + K·i) gives (I − J·K)·∂i/∂v_p = J, J the device derivatives at rest
    double i[numDevices], jacobian[numDevices][numVoltages];
    evalDevices (vQuiescent.data(), i, jacobian);
    Matrix<double, numDevices, numDevices> m{};
    Matrix<double, numDevices, numVoltages> g{};
    for (int r = 0; r < numDevices; ++r)
    {
        for (int c = 0; c < numDevices; ++c)
        {
            double jk = 0.0;
            for (int q = 0; q < numVoltages; ++q)
                jk += jacobian[r][q] * kRows[q][c];
            m[(size_t) r][(size_t) c] = (r == c ? 1.0 : 0.0) - jk;
        }
        std::copy (std::begin (jacobian[r]), std::end (jacobian[r]), g[(size_t) r].begin());
    }
    // without a usable derivative the start is the plain extrapolation
    bool usable = trySolveInPlace (m, g);
    for (const auto& row : g)
        for (double x : row)
            usable = usable && std::isfinite (x);
    for (int k = 0; k < numDevices; ++k)
        for (int q = 0; q < numVoltages; ++q)
        {
            const double x = usable ? g[(size_t) k][(size_t) q] : 0.0;
            sensitivityPairs[k][q][0] = sensitivityPairs[k][q][1] = x;
        }
}

bool ActiveStage::extrapolateCurrents (const State& s, const double* vp, double* i) const noexcept
{
    const auto& last = s.currents[0];
    const auto& before = s.currents[1];
    const auto& oldest = s.currents[2];
    using namespace activestage;
    double surprise[numVoltages]; // how far v_p strays from its own extrapolation
    for (int q = 0; q < numVoltages; ++q)
    {
        const auto uq = (size_t) q;
        surprise[q] = vp[q] - cubicExtrapolation (s.predicted[0][uq], s.predicted[1][uq], s.predicted[2][uq]);
    }
    for (int k = 0; k < numDevices; ++k)
    {
        const auto uk = (size_t) k;
        auto g = [this, k] (int q) { return sensitivityPairs[k][q][0]; };
        i[k] = cubicExtrapolation (last[uk], before[uk], oldest[uk]) + startCorrection (g, surprise);
    }

    // unless that start would forward-bias a junction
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

} // namespace tarvel
