#include "Engine.h"

#include <cmath>

namespace tarvel
{

int Engine::economyOversampling() const noexcept
{
    return halfbandStages == 2 ? 4 : halfbandStages == 1 ? 2 : 1;
}

void Engine::upsampleEconomy (int c, double u, double* out) noexcept
{
    auto& filters = halfbands[(size_t) c];
    if (halfbandStages == 2)
    {
        const auto a = filters[0].up (u);
        const auto lo = filters[1].up (a[0]);
        const auto hi = filters[1].up (a[1]);
        out[0] = lo[0], out[1] = lo[1], out[2] = hi[0], out[3] = hi[1];
    }
    else if (halfbandStages == 1)
    {
        const auto a = filters[0].up (u);
        out[0] = a[0], out[1] = a[1];
    }
    else
    {
        out[0] = u;
    }
}

double Engine::downsampleEconomy (int c, const double* in) noexcept
{
    auto& filters = halfbands[(size_t) c];
    if (halfbandStages == 2)
    {
        const double first = filters[2].down (in[0], in[1]);
        const double second = filters[2].down (in[2], in[3]);
        return filters[3].down (first, second);
    }
    if (halfbandStages == 1)
        return filters[3].down (in[0], in[1]);
    return in[0];
}

void Engine::processEconomy (float* const* audio, int n, int offset, int m) noexcept
{
    if (! sameDiscreteControls (target.controls, economyControls) || target.networkBypass != economyNetworkBypass)
    {
        previousChain = chain;
        previousChainStates = chainStates;
        economyFade.start();
        configureEconomy (false);
    }
    else if (knobDifference (smoothedControls, economyControls) > 1e-7)
    {
        configureEconomy (false);
    }

    const int oversampling = economyOversampling();
    const auto v = (size_t) target.controls.version;
    const int delay = latency.load (std::memory_order_relaxed);

    for (int k = 0; k < m; ++k)
    {
        const double gIn = ramps.input.at (k + 1, m);
        const double gTrim = ramps.trim.at (k + 1, m);
        const double gOut = ramps.output.at (k + 1, m);
        float x[kMaxChannels] {};
        double in[kMaxChannels][4] {}, out[kMaxChannels][4] {};

        for (int c = 0; c < n; ++c)
        {
            x[c] = audio[c][offset + k];
            const double u = x[c] * gIn;
            blockInputPeak[(size_t) c] = std::max (blockInputPeak[(size_t) c], (float) std::abs (u));
            upsampleEconomy (c, u, in[c]);
        }

        for (int j = 0; j < oversampling; ++j)
        {
            if (n == 2)
                chain.process2 (chainStates[0], chainStates[1], in[0][j], in[1][j], out[0][j], out[1][j]);
            else
                out[0][j] = chain.process (chainStates[0], in[0][j]);
            for (int c = 0; c < n; ++c)
            {
                if (economyFade.active)
                {
                    const double w = economyFade.weight (k * oversampling + j);
                    out[c][j] = out[c][j] * w
                                + previousChain.process (previousChainStates[(size_t) c], in[c][j]) * (1.0 - w);
                }
                out[c][j] *= gTrim;
            }
        }

        double y[kMaxChannels] {};
        for (int c = 0; c < n; ++c)
        {
            y[c] = downsampleEconomy (c, out[c]);
            if (target.outputStage)
            {
                y[c] = stageFit[v].process (stageFitStates[v][(size_t) c], y[c]);
                y[c] = transformerFit[v].process (transformerFitStates[v][(size_t) c], y[c]);
            }
        }
        writeOutput (audio, offset + k, x, y, n, gOut, delay);
    }
    economyFade.advance (oversampling * m);
}

} // namespace tarvel
