#pragma once

#include "model/circuit/ComponentValues.h"
#include "model/magnetics/MagneticCore.h"
#include "model/network/NetworkModel.h"
#include "model/numeric/SimdLanes.h"

#include <array>
#include <type_traits>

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

/** A network sample before its transformer: the states predicted from the last ones, and the source current
    at V = 0 that loads the transformer (0 without one). Lanes for two channels. */
template <typename T> struct NetPrediction
{
    std::array<T, 6> p;
    T iLoad0;
};

/** The prediction of one channel (T = double) or of two side by side (T = LanePair, from two states). */
template <typename T>
inline NetPrediction<T> predictNetwork (const NetPath& path, const NetState* const* states) noexcept
{
    auto gather = [states] (auto member)
    {
        if constexpr (std::is_same_v<T, LanePair>)
            return LanePair::of (member (*states[0]), member (*states[1]));
        else
            return member (*states[0]);
    };
    const auto& m = path.model;
    std::array<T, 6> x;
    for (std::size_t j = 0; j < 6; ++j)
        x[j] = gather ([j] (const NetState& s) { return s.x[j]; });
    const T inputPrev = gather ([] (const NetState& s) { return s.inputPrev; });

    NetPrediction<T> out;
    for (std::size_t i = 0; i < 6; ++i)
    {
        T sum = splat<T> (m.bd[i]) * inputPrev;
        for (std::size_t j = 0; j < 6; ++j)
            sum = sum + splat<T> (m.ad[i][j]) * x[j];
        out.p[i] = sum;
    }
    out.iLoad0 = splat<T> (0.0);
    if (path.transformer)
        for (std::size_t i = 0; i < 6; ++i)
            out.iLoad0 = out.iLoad0 + splat<T> (m.e[i]) * out.p[i];
    return out;
}

/** The rest of the sample once the network's input v is known (the source itself, or the transformer's
    secondary voltage): the new states and the output voltage, eased from the previous output equation by
    `ramp` after an in-place redesign. */
template <typename T>
inline T finishNetwork (const NetPath& path, NetState* const* states, const NetPrediction<T>& prediction, T v,
                        double ramp) noexcept
{
    const auto& m = path.model;
    std::array<T, 6> x;
    T y = splat<T> (m.dd) * v;
    for (std::size_t i = 0; i < 6; ++i)
    {
        x[i] = prediction.p[i] + splat<T> (m.bd[i]) * v;
        y = y + splat<T> (m.cd[i]) * x[i];
    }
    auto scatter = [states] (T value, auto member)
    {
        if constexpr (std::is_same_v<T, LanePair>)
            value.storeLanes (&member (*states[0]), &member (*states[1]));
        else
            member (*states[0]) = value;
    };
    for (std::size_t j = 0; j < 6; ++j)
        scatter (x[j], [j] (NetState& s) -> double& { return s.x[j]; });
    scatter (v, [] (NetState& s) -> double& { return s.inputPrev; });
    if (path.rampOutput)
    {
        T from = splat<T> (path.ddFrom) * v;
        for (std::size_t i = 0; i < 6; ++i)
            from = from + splat<T> (path.cdFrom[i]) * x[i];
        y = from + splat<T> (ramp) * (y - from);
    }
    return y;
}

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
