#include "NetworkPath.h"

#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

namespace tarvel
{

void NetPath::design (const Controls& controls, bool networkBypass, const CircuitDescription& d, double sampleRate)
{
    const auto values = componentValues (controls, d);
    model = discretize (continuousModel (values, controls, networkBypass), sampleRate, 1.0);

    inputConductance = model.f;
    for (std::size_t i = 0; i < 6; ++i)
        inputConductance += model.e[i] * model.bd[i];

    const auto t = transformerValues (controls.version, d);
    transformer = controls.inputTransformer;
    turns = t.turns;
    loop = TransformerLoop::of (CoreParams::from (t), d.rSource + t.rPrimary, t.turns, inputConductance,
                                1.0 / sampleRate);
}

double stepNetwork (const NetPath& path, NetState& state, double u, double ramp) noexcept
{
    NetState* states[1] = { &state };
    const auto prediction = predictNetwork<double> (path, states);
    double v = u;
    if (path.transformer)
        v = solveTransformer (path.loop, state.core, u, prediction.iLoad0, 1).second / path.turns;
    return finishNetwork (path, states, prediction, v, ramp);
}

TARVEL_AVX2_CLONES void stepNetwork2 (const NetPath& path, NetState& s0, NetState& s1, double u0, double u1,
                                     double& y0, double& y1, double ramp) noexcept
{
    // lane c is channel c; every lane performs exactly the operations of stepNetwork
    NetState* states[2] = { &s0, &s1 };
    const auto prediction = predictNetwork<LanePair> (path, states);
    auto v = LanePair::of (u0, u1);
    if (path.transformer)
    {
        const auto solved = solveTransformer2 (path.loop, s0.core, s1.core, u0, u1, prediction.iLoad0.lane0(),
                                               prediction.iLoad0.lane1());
        v = LanePair::of (solved[0].second / path.turns, solved[1].second / path.turns);
    }
    finishNetwork (path, states, prediction, v, ramp).storeLanes (&y0, &y1);
}

void stepNetworkPair (const NetPath& path, std::array<NetState, 2>& states, const double* u, double* y, int n,
                      double ramp) noexcept
{
    if (n == 2)
        stepNetwork2 (path, states[0], states[1], u[0], u[1], y[0], y[1], ramp);
    else
        y[0] = stepNetwork (path, states[0], u[0], ramp);
}

} // namespace tarvel
