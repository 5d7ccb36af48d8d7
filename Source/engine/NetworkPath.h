#pragma once

#include "model/circuit/ComponentValues.h"
#include "model/magnetics/MagneticCore.h"
#include "model/network/NetworkModel.h"
#include "model/numeric/RowPairLanes.h"
#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

#include <array>

namespace tarvel
{

/** The discretised passive network with the data its input transformer needs. */
struct NetPath
{
    DiscreteModel model;
    double inputConductance = 0.0; // source current per volt of the new input, Σ e·bd + f

    // The model in row pairs for two channels, rows (0, 1), (2, 3), (4, 5), each coefficient laid out
    // (a, a, b, b): the prediction (column 0 bd, which the state update uses too, then Ad's columns), the
    // load current (e) and the output (cd).
    alignas (32) double predictPairs[3][7][4]{};
    alignas (32) double loadPairs[3][4]{};
    alignas (32) double outputPairs[3][4]{};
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
    at V = 0 that loads the transformer (0 without one). */
struct NetPrediction
{
    std::array<double, 6> p;
    double iLoad0;
};

/** The same for two channels, the predicted states in row pairs. Lives only inside an inlined step. */
struct NetPredictionStereo
{
    RowPairLanes p[3];
    LanePair iLoad0;
};

// Both forms sum every value in the same order (the stereo form one channel per lane, two rows at a time):
// the prediction column by column, the load current and the output over the even rows and over the odd
// rows apart, then the two added.

/** The prediction of one channel. */
[[gnu::always_inline]] inline NetPrediction predictNetwork (const NetPath& path,
                                                            const NetState& state) noexcept
{
    const auto& m = path.model;
    NetPrediction out;
    for (std::size_t i = 0; i < 6; ++i)
    {
        double sum = m.bd[i] * state.inputPrev;
        for (std::size_t j = 0; j < 6; ++j)
            sum = sum + m.ad[i][j] * state.x[j];
        out.p[i] = sum;
    }
    out.iLoad0 = 0.0;
    if (path.transformer)
    {
        const auto& e = m.e;
        const auto& p = out.p;
        out.iLoad0 =
            ((e[0] * p[0] + e[2] * p[2]) + e[4] * p[4]) + ((e[1] * p[1] + e[3] * p[3]) + e[5] * p[5]);
    }
    return out;
}

/** The prediction of two channels side by side. */
[[gnu::always_inline]] inline NetPredictionStereo
predictNetworkStereo (const NetPath& path, const NetState& s0, const NetState& s1) noexcept
{
    RowPairLanes z[7];
    z[0] = RowPairLanes::twice (LanePair::of (s0.inputPrev, s1.inputPrev));
    for (std::size_t j = 0; j < 6; ++j)
        z[j + 1] = RowPairLanes::twice (LanePair::of (s0.x[j], s1.x[j]));
    NetPredictionStereo out;
    for (int k = 0; k < 3; ++k)
    {
        RowPairLanes sum = RowPairLanes::load (path.predictPairs[k][0]) * z[0];
        for (int j = 1; j < 7; ++j)
            sum = sum + RowPairLanes::load (path.predictPairs[k][j]) * z[j];
        out.p[k] = sum;
    }
    out.iLoad0 = LanePair::broadcast (0.0);
    if (path.transformer)
    {
        const RowPairLanes load = (RowPairLanes::load (path.loadPairs[0]) * out.p[0] +
                                   RowPairLanes::load (path.loadPairs[1]) * out.p[1]) +
                                  RowPairLanes::load (path.loadPairs[2]) * out.p[2];
        out.iLoad0 = load.first() + load.second();
    }
    return out;
}

/** The rest of the sample once the network's input v is known (the source itself, or the transformer's
    secondary voltage): the new states and the output voltage, eased from the previous output equation by
    `ramp` after an in-place redesign. One channel. */
[[gnu::always_inline]] inline double finishNetwork (const NetPath& path, NetState& state,
                                                    const NetPrediction& prediction, double v,
                                                    double ramp) noexcept
{
    const auto& m = path.model;
    std::array<double, 6> x;
    for (std::size_t i = 0; i < 6; ++i)
        x[i] = prediction.p[i] + m.bd[i] * v;
    auto output = [&x, v] (const std::array<double, 6>& cd, double dd)
    {
        return dd * v + (((cd[0] * x[0] + cd[2] * x[2]) + cd[4] * x[4]) +
                         ((cd[1] * x[1] + cd[3] * x[3]) + cd[5] * x[5]));
    };
    double y = output (m.cd, m.dd);
    state.x = x;
    state.inputPrev = v;
    if (path.rampOutput)
    {
        const double from = output (path.cdFrom, path.ddFrom);
        y = from + ramp * (y - from);
    }
    return y;
}

/** The same for two channels; v and the result hold a value per channel. */
[[gnu::always_inline]] inline LanePair finishNetworkStereo (const NetPath& path, NetState& s0, NetState& s1,
                                                            const NetPredictionStereo& prediction, LanePair v,
                                                            double ramp) noexcept
{
    const RowPairLanes vv = RowPairLanes::twice (v);
    RowPairLanes x[3];
    for (int k = 0; k < 3; ++k)
    {
        x[k] = prediction.p[k] + RowPairLanes::load (path.predictPairs[k][0]) * vv; // + bd·v
        x[k].first().storeLanes (&s0.x[(size_t) (2 * k)], &s1.x[(size_t) (2 * k)]);
        x[k].second().storeLanes (&s0.x[(size_t) (2 * k + 1)], &s1.x[(size_t) (2 * k + 1)]);
    }
    v.storeLanes (&s0.inputPrev, &s1.inputPrev);
    auto output = [&x, v] (auto cd, double dd)
    {
        const RowPairLanes sum = (cd (0) * x[0] + cd (1) * x[1]) + cd (2) * x[2];
        return LanePair::broadcast (dd) * v + (sum.first() + sum.second());
    };
    LanePair y = output ([&path] (int k) { return RowPairLanes::load (path.outputPairs[k]); }, path.model.dd);
    if (path.rampOutput)
    {
        const LanePair from = output (
            [&path] (int k)
            {
                return RowPairLanes::of (LanePair::broadcast (path.cdFrom[(size_t) (2 * k)]),
                                         LanePair::broadcast (path.cdFrom[(size_t) (2 * k + 1)]));
            },
            path.ddFrom);
        y = from + LanePair::broadcast (ramp) * (y - from);
    }
    return y;
}

/** Advances the network by one sample of the source voltage u (volts, behind the description's source
    resistance); with the input transformer the core is solved against the network's input conductance.
    Returns the network's output voltage. */
double stepNetwork (const NetPath& path, NetState& state, double u, double ramp = 1.0) noexcept;

/** Two channels at once through the same path; bit-identical to two stepNetwork calls. Its copies
    (WideSimd.h): for AVX2 or the baseline, and for AVX-512. */
void stepNetwork2Wide (const NetPath& path, NetState& s0, NetState& s1, double u0, double u1, double& y0,
                       double& y1, double ramp) noexcept;
void stepNetwork2Avx512 (const NetPath& path, NetState& s0, NetState& s1, double u0, double u1, double& y0,
                         double& y1, double ramp) noexcept;

inline void stepNetwork2 (const NetPath& path, NetState& s0, NetState& s1, double u0, double u1, double& y0,
                          double& y1, double ramp = 1.0) noexcept
{
#if TARVEL_HAS_AVX512_COPIES
    if (runsAvx512SolverCopies())
        return stepNetwork2Avx512 (path, s0, s1, u0, u1, y0, y1, ramp);
#endif
    stepNetwork2Wide (path, s0, s1, u0, u1, y0, y1, ramp);
}

/** One or two channels (n) of a path: stepNetwork2 for a pair, stepNetwork for one. */
void stepNetworkPair (const NetPath& path, std::array<NetState, 2>& states, const double* u, double* y, int n,
                      double ramp) noexcept;

} // namespace tarvel
