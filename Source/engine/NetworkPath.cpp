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
    const auto& m = path.model;
    std::array<double, 6> p;
    for (std::size_t i = 0; i < 6; ++i)
    {
        double sum = m.bd[i] * state.inputPrev;
        for (std::size_t j = 0; j < 6; ++j)
            sum += m.ad[i][j] * state.x[j];
        p[i] = sum;
    }

    double v = u;
    if (path.transformer)
    {
        double iLoad0 = 0.0; // source current at the predicted state
        for (std::size_t i = 0; i < 6; ++i)
            iLoad0 += m.e[i] * p[i];
        const auto solved = solveTransformer (path.loop, state.core, u, iLoad0, 1);
        v = solved.second / path.turns;
    }

    double y = m.dd * v;
    for (std::size_t i = 0; i < 6; ++i)
    {
        state.x[i] = p[i] + m.bd[i] * v;
        y += m.cd[i] * state.x[i];
    }
    state.inputPrev = v;
    if (path.rampOutput)
    {
        double from = path.ddFrom * v;
        for (std::size_t i = 0; i < 6; ++i)
            from += path.cdFrom[i] * state.x[i];
        y = from + ramp * (y - from);
    }
    return y;
}

TARVEL_AVX2_CLONES void stepNetwork2 (const NetPath& path, NetState& s0, NetState& s1, double u0, double u1,
                                     double& y0, double& y1, double ramp) noexcept
{
    // lane c is channel c; every lane performs exactly the operations of stepNetwork
    const auto& m = path.model;
    std::array<LanePair, 6> x;
    for (std::size_t j = 0; j < 6; ++j)
        x[j] = LanePair::of (s0.x[j], s1.x[j]);
    const auto inputPrev = LanePair::of (s0.inputPrev, s1.inputPrev);

    std::array<LanePair, 6> p;
    for (std::size_t i = 0; i < 6; ++i)
    {
        auto sum = LanePair::broadcast (m.bd[i]) * inputPrev;
        for (std::size_t j = 0; j < 6; ++j)
            sum += LanePair::broadcast (m.ad[i][j]) * x[j];
        p[i] = sum;
    }

    auto v = LanePair::of (u0, u1);
    if (path.transformer)
    {
        auto iLoad0 = LanePair::broadcast (0.0);
        for (std::size_t i = 0; i < 6; ++i)
            iLoad0 += LanePair::broadcast (m.e[i]) * p[i];
        const auto solved = solveTransformer2 (path.loop, s0.core, s1.core, u0, u1, iLoad0.lane0(), iLoad0.lane1());
        const double v0 = solved[0].second;
        const double v1 = solved[1].second;
        v = LanePair::of (v0 / path.turns, v1 / path.turns);
    }

    auto y = LanePair::broadcast (m.dd) * v;
    for (std::size_t i = 0; i < 6; ++i)
    {
        x[i] = p[i] + LanePair::broadcast (m.bd[i]) * v;
        y += LanePair::broadcast (m.cd[i]) * x[i];
    }
    for (std::size_t j = 0; j < 6; ++j)
    {
        s0.x[j] = x[j].lane0();
        s1.x[j] = x[j].lane1();
    }
    s0.inputPrev = v.lane0();
    s1.inputPrev = v.lane1();
    if (path.rampOutput)
    {
        auto from = LanePair::broadcast (path.ddFrom) * v;
        for (std::size_t i = 0; i < 6; ++i)
            from += LanePair::broadcast (path.cdFrom[i]) * x[i];
        y = from + LanePair::broadcast (ramp) * (y - from);
    }
    y0 = y.lane0();
    y1 = y.lane1();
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
