#pragma once

#include "model/circuit/ComponentValues.h"
#include "model/magnetics/MagneticCore.h"
#include "model/network/NetworkModel.h"

#include <array>

namespace tarvel
{

/** The discretised passive network with the data its input transformer needs. */
struct NetPath
{
    DiscreteModel model;
    double inputConductance = 0.0; // source current per volt of the new input, Σ e·bd + f
    bool transformer = false;
    TransformerLoop loop{}; // source and primary resistance, loaded by the network
    double turns = 1.0;

    // after an in-place redesign the output equation moves from these values to the new ones across
    // the sub-block, so that a knob move never steps the output
    bool rampOutput = false;
    std::array<double, 6> cdFrom {};
    double ddFrom = 0.0;

    /** Discretises the network for `controls` at `sampleRate`. */
    void design (const Controls& controls, bool networkBypass, const CircuitDescription& description,
                 double sampleRate);
};

/** Per-channel memory of a network path; zero is the rest state with a demagnetised core. */
struct NetState
{
    std::array<double, 6> x {};
    double inputPrev = 0.0; // network input of the previous sample
    CoreState core;
};

/** Advances the network by one sample of the source voltage u (volts, behind the description's source
    resistance); with the input transformer the core is solved against the network's input conductance.
    Returns the network's output voltage. */
double stepNetwork (const NetPath& path, NetState& state, double u, double ramp = 1.0) noexcept;

/** Two channels at once through the same path; bit-identical to two stepNetwork calls. */
void stepNetwork2 (const NetPath& path, NetState& s0, NetState& s1, double u0, double u1, double& y0, double& y1,
                   double ramp = 1.0) noexcept;

/** One or two channels (n) of a path: stepNetwork2 for a pair, stepNetwork for one. */
void stepNetworkPair (const NetPath& path, std::array<NetState, 2>& states, const double* u, double* y, int n,
                      double ramp) noexcept;

} // namespace tarvel
