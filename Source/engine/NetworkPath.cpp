/*
 * Fills a NetPath with the discretised network and advances it sample by sample. The steps only
 * read the path and keep all memory in each channel's NetState. A step first predicts the states
 * from the previous sample, then settles the network input v, directly from the source or through
 * the transformer solve, and last adds v's share to get the new states and the output. The
 * two-channel entry points wrap one inlined body.
 */
#include "NetworkPath.h"

#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

namespace tarvel
{

// Leaves rampOutput, cdFrom and ddFrom as they were, so a caller that wants the output eased after
// a redesign has to set them itself.
void NetPath::design (const Controls& controls, bool networkBypass, const CircuitDescription& d, double sampleRate)
{
    const auto values = componentValues (controls, d);
    model = discretize (continuousModel (values, controls, networkBypass), sampleRate, 1.0);

    // The new states contain bd·v, so the source current e·x + f·v grows by f + Σ e·bd per volt of
    // v. What remains at v = 0 is the prediction's iLoad0.
    inputConductance = model.f;
    for (std::size_t i = 0; i < 6; ++i)
        inputConductance += model.e[i] * model.bd[i];

    auto pairOf = [] (double (&quad)[4], double first, double second)
    {
        quad[0] = quad[1] = first;
        quad[2] = quad[3] = second;
    };
    for (std::size_t k = 0; k < 3; ++k)
    {
        // Pair k covers rows 2k and 2k + 1, so k = 2 packs rows 4 and 5.
        const std::size_t r = 2 * k;
        pairOf (predictPairs[k][0], model.bd[r], model.bd[r + 1]);
        for (std::size_t j = 0; j < 6; ++j)
            pairOf (predictPairs[k][j + 1], model.ad[r][j], model.ad[r + 1][j]);
        pairOf (loadPairs[k], model.e[r], model.e[r + 1]);
        pairOf (outputPairs[k], model.cd[r], model.cd[r + 1]);
    }

    const auto t = transformerValues (controls.version, d);
    transformer = controls.inputTransformer;
    turns = t.turns;
    // Needs inputConductance from above; after a change to the network a stale loop would solve
    // the core against the old load.
    loop = TransformerLoop::of (CoreParams::from (t), d.rSource + t.rPrimary, t.turns, inputConductance,
                                1.0 / sampleRate);
}

double stepNetwork (const NetPath& path, NetState& state, double u, double ramp) noexcept
{
    const auto prediction = predictNetwork (path, state);
    double v = u;
    // The prediction must come first, because the solve takes its iLoad0 as the load. Dividing by
    // turns brings the result to the secondary side.
    if (path.transformer)
        v = solveTransformer (path.loop, state.core, u, prediction.iLoad0, 1).second / path.turns;
    return finishNetwork (path, state, prediction, v, ramp);
}

namespace
{
[[gnu::always_inline]] inline void stepNetworkStereo (const NetPath& path, NetState& s0, NetState& s1,
                                                      double u0, double u1, double& y0, double& y1,
                                                      double ramp) noexcept
{
    // lane c is channel c; every lane performs exactly the operations of stepNetwork
    const auto prediction = predictNetworkStereo (path, s0, s1);
    auto v = LanePair::of (u0, u1);
    if (path.transformer)
    {
        const auto solved = solveTransformer2 (path.loop, s0.core, s1.core, u0, u1, prediction.iLoad0.lane0(),
                                               prediction.iLoad0.lane1());
        v = LanePair::of (solved[0].second / path.turns, solved[1].second / path.turns);
    }
    finishNetworkStereo (path, s0, s1, prediction, v, ramp).storeLanes (&y0, &y1);
}

} // namespace

TARVEL_AVX2_CLONES void stepNetwork2Wide (const NetPath& path, NetState& s0, NetState& s1, double u0,
                                          double u1, double& y0, double& y1, double ramp) noexcept
{
    stepNetworkStereo (path, s0, s1, u0, u1, y0, y1, ramp);
}

#if TARVEL_HAS_AVX512_COPIES
TARVEL_AVX512_COPY void stepNetwork2Avx512 (const NetPath& path, NetState& s0, NetState& s1, double u0,
                                            double u1, double& y0, double& y1, double ramp) noexcept
{
    stepNetworkStereo (path, s0, s1, u0, u1, y0, y1, ramp);
}
#endif

void stepNetworkPair (const NetPath& path, std::array<NetState, 2>& states, const double* u, double* y, int n,
                      double ramp) noexcept
{
    // Any n other than 2 takes the single-channel step and touches only the first state, input and
    // output.
    if (n == 2)
        stepNetwork2 (path, states[0], states[1], u[0], u[1], y[0], y[1], ramp);
    else
        y[0] = stepNetwork (path, states[0], u[0], ramp);
}

} // namespace tarvel
