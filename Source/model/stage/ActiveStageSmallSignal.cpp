/*
 * Computes the complex gain from u to the output at one frequency, with the devices linearised
 * around vQuiescent. The device currents are eliminated first, which leaves g as their response to
 * the states and to u. The states are then solved at jω for a unit input, and the output sums the
 * direct, device and state contributions. The object is only read, so its matrices and quiescent
 * point must be set up beforehand.
 */
#include "ActiveStage.h"

#include "model/numeric/LinearSolve.h"

#include <numbers>


namespace tarvel
{

std::complex<double> ActiveStage::smallSignalGain (double hz) const
{
    using C = std::complex<double>;

    double i[numDevices];
    double jac[numDevices][numVoltages];
    evalDevices (vQuiescent.data(), i, jac);

    // linearised devices: δi = J·(Cv·δx + Dv_u·δu + Dv_i·δi), so δi = G·[δx; δu] with
    // G = (I − J·Dv_i)⁻¹·J·[Cv | Dv_u]
    constexpr int uCol = numStates;
    Matrix<double, numDevices, numDevices> m{};
    Matrix<double, numDevices, numStates + 1> g{};
    for (int r = 0; r < numDevices; ++r)
    {
        // Columns 2 onwards of dv, bw and dy belong to the device currents and column 0 to u.
        // Column 1 is left out, which holds that input constant.
        for (int c = 0; c < numDevices; ++c)
        {
            double sum = 0.0;
            for (int q = 0; q < numVoltages; ++q)
                sum += jac[r][q] * dv[q][2 + c];
            m[r][c] = (r == c ? 1.0 : 0.0) - sum;
        }
        for (int c = 0; c < numStates; ++c)
        {
            double sum = 0.0;
            for (int q = 0; q < numVoltages; ++q)
                sum += jac[r][q] * cv[q][c];
            g[r][c] = sum;
        }
        double sum = 0.0;
        for (int q = 0; q < numVoltages; ++q)
            sum += jac[r][q] * dv[q][0];
        g[r][uCol] = sum;
    }
    solveInPlace (m, g);

    // closed loop: (jω − A − Bw_i·G_x)·δx = Bw_u + Bw_i·G_u
    const double omega = 2.0 * std::numbers::pi * hz;
    Matrix<C, numStates, numStates> sys{};
    Matrix<C, numStates, 1> rhs{};
    for (int r = 0; r < numStates; ++r)
    {
        // The extra pass at c = numStates builds the right-hand side, because g keeps the response
        // to u in that column.
        for (int c = 0; c <= numStates; ++c)
        {
            double sum = c < numStates ? a[r][c] : bw[r][0];
            for (int dev = 0; dev < numDevices; ++dev)
                sum += bw[r][2 + dev] * g[dev][c];
            if (c < numStates)
                sys[r][c] = C (-sum, r == c ? omega : 0.0);
            else
                rhs[r][0] = sum;
        }
    }
    solveInPlace (sys, rhs);

    // δy = cy·δx + dy_u + dy_i·δi
    C y = dy[0];
    for (int dev = 0; dev < numDevices; ++dev)
        y += dy[2 + dev] * g[dev][uCol];
    for (int s = 0; s < numStates; ++s)
    {
        double coeff = cy[s];
        for (int dev = 0; dev < numDevices; ++dev)
            coeff += dy[2 + dev] * g[dev][s];
        y += coeff * rhs[s][0];
    }
    return y;
}

} // namespace tarvel

