#include "NetworkPath.h"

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
    core = CoreParams::from (t);
    turns = t.turns;
    rPrimary = t.rPrimary;
}

double stepNetwork (const NetPath& path, NetState& state, double u, double rSource, double T) noexcept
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
        const auto solved = solveTransformer (path.core, state.core, u, rSource + path.rPrimary, path.turns, iLoad0,
                                              path.inputConductance, T, 1);
        v = solved.second / path.turns;
    }

    double y = m.dd * v;
    for (std::size_t i = 0; i < 6; ++i)
    {
        state.x[i] = p[i] + m.bd[i] * v;
        y += m.cd[i] * state.x[i];
    }
    state.inputPrev = v;
    return y;
}

} // namespace tarvel
