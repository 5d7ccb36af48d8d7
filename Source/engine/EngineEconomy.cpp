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
    auto& h0 = halfbands[0];
    auto& h1 = halfbands[1];
    if (halfbandStages == 0)
    {
        for (int c = 0; c < n; ++c)
            out[c][0] = u[c];
        return;
    }
    std::array<double, 2> a0, a1, lo0, lo1, hi0, hi1;
    if (n == 2)
        HalfbandIIR::up2 (h0[0], h1[0], u[0], u[1], a0, a1);
    else
        a0 = h0[0].up (u[0]);
    if (halfbandStages == 1)
    {
        out[0][0] = a0[0], out[0][1] = a0[1];
        if (n == 2)
            out[1][0] = a1[0], out[1][1] = a1[1];
        return;
    }
    if (n == 2)
    {
        HalfbandIIR::up2 (h0[1], h1[1], a0[0], a1[0], lo0, lo1);
        HalfbandIIR::up2 (h0[1], h1[1], a0[1], a1[1], hi0, hi1);
        out[1][0] = lo1[0], out[1][1] = lo1[1], out[1][2] = hi1[0], out[1][3] = hi1[1];
    }
    else
    {
        lo0 = h0[1].up (a0[0]);
        hi0 = h0[1].up (a0[1]);
    }
    out[0][0] = lo0[0], out[0][1] = lo0[1], out[0][2] = hi0[0], out[0][3] = hi0[1];
}

void Engine::downsampleEconomy (const double (*in)[4], double* y, int n) noexcept
{
    auto& h0 = halfbands[0];
    auto& h1 = halfbands[1];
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
            HalfbandIIR::down2 (h0[2], h1[2], in[0][0], in[0][1], in[1][0], in[1][1], first0, first1);
            HalfbandIIR::down2 (h0[2], h1[2], in[0][2], in[0][3], in[1][2], in[1][3], second0, second1);
            HalfbandIIR::down2 (h0[3], h1[3], first0, second0, first1, second1, y[0], y[1]);
        }
        else
        {
            HalfbandIIR::down2 (h0[3], h1[3], in[0][0], in[0][1], in[1][0], in[1][1], y[0], y[1]);
        }
        return;
    }
    if (halfbandStages == 2)
    {
        const double first = h0[2].down (in[0][0], in[0][1]);
        const double second = h0[2].down (in[0][2], in[0][3]);
        y[0] = h0[3].down (first, second);
    }
    else
    {
        y[0] = h0[3].down (in[0][0], in[0][1]);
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

    for (int k = 0; k < m; ++k)
    {
        const double gIn = ramps.input.at (k + 1, m);
        const double gTrim = ramps.trim.at (k + 1, m);
        const double gOut = ramps.output.at (k + 1, m);
        float x[kMaxChannels] {};
        double u[kMaxChannels] {};
        double in[kMaxChannels][4], out[kMaxChannels][4];
        for (int c = 0; c < n; ++c)
        {
            x[c] = audio[c][offset + k];
            u[c] = x[c] * gIn;
            blockInputPeak[(size_t) c] = std::max (blockInputPeak[(size_t) c], (float) std::abs (u[c]));
        }
        upsampleEconomy (u, in, n);

        if (n == 2)
            chainRun.process2 (chainStates[0], chainStates[1], in[0], in[1], out[0], out[1]);
        else
            chainRun.process (chainStates[0], in[0], out[0]);
        for (int c = 0; c < n; ++c)
            for (int j = 0; j < oversampling; ++j)
            {
                if (economyFade.active)
                {
                    const double w = economyFade.weight (k * oversampling + j);
                    out[c][j] = out[c][j] * w
                                + previousChain.process (previousChainStates[(size_t) c], in[c][j]) * (1.0 - w);
                }
                out[c][j] *= gTrim;
            }

        double y[kMaxChannels] {};
        downsampleEconomy (out, y, n);
        for (int c = 0; c < n; ++c)
        {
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
