#pragma once

#include "model/circuit/ComponentValues.h"
#include "model/circuit/Controls.h"
#include "model/numeric/LinearSolve.h"

#include <array>
#include <complex>
#include <vector>

namespace tarvel
{

/** The passive network as a six-state continuous model driven by the source voltage u.
    States: mid inductor current, cMid, cHigh, cAtten, cBoost voltages, leakage inductor current. */
struct ContinuousModel
{
    std::array<std::array<double, 6>, 6> a {}; // state derivative per state
    std::array<double, 6> b {};                // state derivative per volt of u
    std::array<double, 6> c {};                // output voltage per state
    double d = 0.0;                            // output voltage per volt of u
    std::array<double, 6> e {};                // source current per state
    double f = 0.0;                            // source current per volt of u
};

/** Trapezoidal discretisation: x[n] = ad·x[n−1] + bd·(u[n−1] + u[n]); y = cd·x + dd·u; i = e·x + f·u. */
struct DiscreteModel
{
    std::array<std::array<double, 6>, 6> ad {};
    std::array<double, 6> bd {};
    std::array<double, 6> cd {};
    double dd = 0.0;
    std::array<double, 6> e {};
    double f = 0.0;
};

ContinuousModel continuousModel (const ComponentValues& values, const Controls& controls, bool networkBypass);

/** No prewarping; `gain` scales only cd and dd. */
DiscreteModel discretize (const ContinuousModel& model, double sampleRate, double gain);

/** Output voltage per volt of u. */
std::complex<double> analogResponse (const ContinuousModel& model, double hz);

/** Source current per volt of u. */
std::complex<double> inputAdmittance (const ContinuousModel& model, double hz);

/** The network behind the input transformer's primary loop (equals analogResponse without the transformer). */
std::complex<double> chainResponse (const ContinuousModel& model, const Controls& controls, double hz,
                                    const CircuitDescription& description);

std::complex<double> discreteResponse (const DiscreteModel& model, double hz, double sampleRate);

/** Linear gain that brings the neutral chain to unity at 1 kHz; cached for the built-in description. */
double makeupGain (Version version, bool inputTransformer, const CircuitDescription& description);

/** Relative response in dB (make-up gain included) at each frequency of `hz`; resizes `db`. */
void responseDb (const Controls& controls, const std::vector<double>& hz, std::vector<double>& db,
                 bool networkBypass, const CircuitDescription& description);

/** Steady-state phasors of dx/dt = a·x + b·u per unit of u at angular frequency omega (rad/s):
    solves (jωI − a)·X = b. Throws "matrice singulière" for an exactly zero pivot. */
template <std::size_t N>
std::array<std::complex<double>, N> statePhasors (const Matrix<double, N, N>& a,
                                                  const std::array<double, N>& b, double omega)
{
    Matrix<std::complex<double>, N, N> m{};
    std::array<std::complex<double>, N> x{};
    for (std::size_t i = 0; i < N; ++i)
    {
        for (std::size_t j = 0; j < N; ++j)
            m[i][j] = -a[i][j];
        m[i][i] += std::complex<double> (0.0, omega);
        x[i] = b[i];
    }
    solveInPlace (m, x);
    return x;
}

} // namespace tarvel
