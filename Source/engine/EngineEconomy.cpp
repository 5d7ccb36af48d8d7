#include "Engine.h"

#include <cmath>

namespace tarvel
{

int Engine::economyOversampling() const noexcept
{
    return halfbandStages == 2 ? 4 : halfbandStages == 1 ? 2 : 1;
}

void Engine::upsampleEconomy (const double* u, double (*out)[4], int n) noexcept
{
    // per channel: first up, second up, second down, first down; a pair runs in SIMD lanes
    auto& h = halfbands;
    if (halfbandStages == 0)
    {
        for (int c = 0; c < n; ++c)
            out[c][0] = u[c];
        return;
    }
    std::array<double, 2> a0, a1, lo0, lo1, hi0, hi1;
    if (n == 2)
        h[0].up2 (u[0], u[1], a0, a1);
    else
        a0 = h[0].up (u[0]);
    if (halfbandStages == 1)
    {
        out[0][0] = a0[0], out[0][1] = a0[1];
        if (n == 2)
            out[1][0] = a1[0], out[1][1] = a1[1];
        return;
    }
    if (n == 2)
    {
        h[1].up2 (a0[0], a1[0], lo0, lo1);
        h[1].up2 (a0[1], a1[1], hi0, hi1);
        out[1][0] = lo1[0], out[1][1] = lo1[1], out[1][2] = hi1[0], out[1][3] = hi1[1];
    }
    else
    {
        lo0 = h[1].up (a0[0]);
        hi0 = h[1].up (a0[1]);
    }
    out[0][0] = lo0[0], out[0][1] = lo0[1], out[0][2] = hi0[0], out[0][3] = hi0[1];
}

void Engine::downsampleEconomy (const double (*in)[4], double* y, int n) noexcept
{
    auto& h = halfbands;
    if (halfbandStages == 0)
    {
        for (int c = 0; c < n; ++c)
            y[c] = in[c][0];
        return;
    }
    if (n == 2)
    {
        if (halfbandStages == 2)
        {
            double first0, first1, second0, second1;
            h[2].down2 (in[0][0], in[0][1], in[1][0], in[1][1], first0, first1);
            h[2].down2 (in[0][2], in[0][3], in[1][2], in[1][3], second0, second1);
            h[3].down2 (first0, second0, first1, second1, y[0], y[1]);
        }
        else
        {
            h[3].down2 (in[0][0], in[0][1], in[1][0], in[1][1], y[0], y[1]);
        }
        return;
    }
    if (halfbandStages == 2)
    {
        const double first = h[2].down (in[0][0], in[0][1]);
        const double second = h[2].down (in[0][2], in[0][3]);
        y[0] = h[3].down (first, second);
    }
    else
    {
        y[0] = h[3].down (in[0][0], in[0][1]);
    }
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
    if (chainRun.length() != oversampling)
        chainRun.build (chain, oversampling);
    const auto v = (size_t) target.controls.version;
    const int delay = latency.load (std::memory_order_relaxed);

    // Stage by stage over the sub-block rather than sample by sample: each filter's recursion is short,
    // so successive samples of one stage overlap in the processor, where a whole sample's path through
    // every stage would be one long chain. Every filter still sees its samples in order.
    // only the first n channels and m samples of these are written and read
    float x[kSubBlock][kMaxChannels];
    double u[kSubBlock][kMaxChannels];
    double in[kSubBlock][kMaxChannels][4], out[kSubBlock][kMaxChannels][4];
    double y[kSubBlock][kMaxChannels];

    for (int c = 0; c < n; ++c)
    {
        float peak = blockInputPeak[(size_t) c];
        for (int k = 0; k < m; ++k)
        {
            x[k][c] = audio[c][offset + k];
            u[k][c] = x[k][c] * ramps.input.at (k + 1, m);
            peak = std::max (peak, (float) std::abs (u[k][c]));
        }
        blockInputPeak[(size_t) c] = peak;
    }
    for (int k = 0; k < m; ++k)
        upsampleEconomy (u[k], in[k], n);

    for (int k = 0; k < m; ++k)
    {
        if (n == 2)
            chainRun.process2 (chainStates[0], chainStates[1], in[k][0], in[k][1], out[k][0], out[k][1]);
        else
            chainRun.process (chainStates[0], in[k][0], out[k][0]);
    }
    for (int k = 0; k < m; ++k)
    {
        const double gTrim = ramps.trim.at (k + 1, m);
        for (int c = 0; c < n; ++c)
            for (int j = 0; j < oversampling; ++j)
            {
                if (economyFade.active)
                {
                    const double w = economyFade.weight (k * oversampling + j);
                    out[k][c][j] = out[k][c][j] * w
                                   + previousChain.process (previousChainStates[(size_t) c], in[k][c][j]) * (1.0 - w);
                }
                out[k][c][j] *= gTrim;
            }
    }

    for (int k = 0; k < m; ++k)
        downsampleEconomy (out[k], y[k], n);
    if (target.outputStage)
        for (int c = 0; c < n; ++c)
            for (int k = 0; k < m; ++k)
            {
                y[k][c] = stageFit[v].process (stageFitStates[v][(size_t) c], y[k][c]);
                y[k][c] = transformerFit[v].process (transformerFitStates[v][(size_t) c], y[k][c]);
            }
    for (int k = 0; k < m; ++k)
        writeOutput (audio, offset + k, x[k], y[k], n, ramps.output.at (k + 1, m), delay);
    economyFade.advance (oversampling * m);
}

} // namespace tarvel
