/*
 * Folds the network, the optional input transformer and the make-up gain into one seven-state
 * linear filter. configure builds the continuous matrices a7 to d7, then discretises them into ad7
 * to dd7. The process methods run the discrete set and analogResponse evaluates the continuous
 * one, so both follow the latest configure call. Signal memory is held in the caller's State,
 * which configure leaves alone.
 */
#include "LinearChain.h"

#include "NetworkModel.h"
#include "model/magnetics/MagneticCore.h"
#include "model/numeric/SimdLanes.h"
#include "model/numeric/TrapezoidalRule.h"

#include <numbers>

namespace tarvel
{

void LinearChain::configure (const Controls& controls, bool networkBypass,
                             const CircuitDescription& description, double sampleRate)
{
    const auto net = continuousModel (componentValues (controls, description), controls, networkBypass);
    // Without the transformer only the first six states are filled in, so this clearing keeps
    // entries of an earlier configuration from coupling state 6 into the network or the output.
    a7 = {};
    b7 = {};
    c7 = {};
    d7 = 0.0;

    if (!controls.inputTransformer)
    {
        for (std::size_t i = 0; i < 6; ++i)
        {
            for (std::size_t j = 0; j < 6; ++j)
                a7[i][j] = net.a[i][j];
            b7[i] = net.b[i];
            c7[i] = net.c[i];
        }
        d7 = net.d;
    }
    else
    {
        // Linear core: the primary voltage vp = (u − K·λ − (Rt/n)·e·x)/w drives the network through the
        // turns ratio (vp/n) and the magnetising inductance (dλ/dt = vp).
        const auto t = transformerValues (controls.version, description);
        const double n = t.turns;
        const double rt = description.rSource + t.rPrimary;
        const double g = 1.0 / t.coreRloss + linearEddyConductance (t.coreEddy);
        const double k = rt / t.lMagnetising;
        // w is the loading of the source by the resistive primary current, the network's share
        // divided by n². With rt = 100, g = 0, net.f = 0.004 and n = 2, w is 1.1, so with zero
        // states vp is u/1.1.
        const double w = 1.0 + rt * (g + net.f / (n * n));

        for (std::size_t i = 0; i < 6; ++i)
        {
            for (std::size_t j = 0; j < 6; ++j)
                a7[i][j] = net.a[i][j] - net.b[i] * net.e[j] * rt / (n * n * w);
            a7[i][6] = -net.b[i] * k / (n * w);
            b7[i] = net.b[i] / (n * w);
        }
        for (std::size_t j = 0; j < 6; ++j)
        {
            a7[6][j] = -(rt / n) * net.e[j] / w;
            c7[j] = net.c[j] - net.d * rt * net.e[j] / (n * n * w);
        }
        a7[6][6] = -k / w;
        b7[6] = 1.0 / w;
        c7[6] = -net.d * k / (n * w);
        d7 = net.d / (n * w);
    }

    makeup = tarvel::makeupGain (controls.version, controls.inputTransformer, description);

    trapezoidalRule (a7, b7, sampleRate, ad7, bd7);
    // The gain goes into the discrete output coefficients only; c7 and d7 stay without it because
    // analogResponse multiplies by makeup itself.
    for (std::size_t i = 0; i < 7; ++i)
        cd7[i] = makeup * c7[i];
    dd7 = makeup * d7;
}

double LinearChain::process (State& state, double u) const noexcept
{
    const double inputSum = u + state.uPrev;
    // Each row needs all the old states, so the new ones are kept apart; the output is then formed
    // from the new ones.
    std::array<double, 7> next{};
    for (std::size_t i = 0; i < 7; ++i)
    {
        double sum = bd7[i] * inputSum;
        for (std::size_t j = 0; j < 7; ++j)
            sum += ad7[i][j] * state.x[j];
        next[i] = sum;
    }

    double y = dd7 * u;
    for (std::size_t i = 0; i < 7; ++i)
        y += cd7[i] * next[i];

    state.x = next;
    state.uPrev = u;
    return y;
}

void LinearChain::process2 (State& s0, State& s1, double u0, double u1, double& y0, double& y1) const noexcept
{
    process2 (s0, s1, &u0, &u1, &y0, &y1, 1);
}

// Both inputs of a sample are loaded before either output is written, so a channel can be
// processed in place. s0 and s1 must be separate objects, since both are written back at the end.
// A count of zero leaves them unchanged.
void LinearChain::process2 (State& s0, State& s1, const double* u0, const double* u1, double* y0, double* y1,
                            int count) const noexcept
{
    // lane c is channel c; each lane does exactly what process does
    std::array<LanePair, 7> x;
    for (std::size_t j = 0; j < 7; ++j)
        x[j] = LanePair::of (s0.x[j], s1.x[j]);
    auto uPrev = LanePair::of (s0.uPrev, s1.uPrev);

    for (int n = 0; n < count; ++n)
    {
        const auto u = LanePair::of (u0[n], u1[n]);
        const auto inputSum = u + uPrev;
        std::array<LanePair, 7> next;
        for (std::size_t i = 0; i < 7; ++i)
        {
            auto sum = LanePair::broadcast (bd7[i]) * inputSum;
            for (std::size_t j = 0; j < 7; ++j)
                sum += LanePair::broadcast (ad7[i][j]) * x[j];
            next[i] = sum;
        }

        auto y = LanePair::broadcast (dd7) * u;
        for (std::size_t i = 0; i < 7; ++i)
            y += LanePair::broadcast (cd7[i]) * next[i];

        x = next;
        uPrev = u;
        y0[n] = y.lane0();
        y1[n] = y.lane1();
    }

    for (std::size_t j = 0; j < 7; ++j)
    {
        s0.x[j] = x[j].lane0();
        s1.x[j] = x[j].lane1();
    }
    s0.uPrev = uPrev.lane0();
    s1.uPrev = uPrev.lane1();
}

std::complex<double> LinearChain::analogResponse (double hz) const
{
    // These matrices predate discretisation, so the trapezoidal rule's frequency warping does not
    // show here.
    const auto x = statePhasors (a7, b7, 2.0 * std::numbers::pi * hz);
    std::complex<double> y = d7;
    for (std::size_t i = 0; i < 7; ++i)
        y += c7[i] * x[i];
    return makeup * y;
}

} // namespace tarvel
