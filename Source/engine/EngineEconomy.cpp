#include "Engine.h"

#include <cmath>

namespace tarvel
{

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

    const int oversampling = halfbandStages == 2 ? 4 : halfbandStages == 1 ? 2 : 1;
    const auto v = (size_t) target.controls.version;
    const int delay = latency.load (std::memory_order_relaxed);

    for (int k = 0; k < m; ++k)
    {
        const double gIn = ramps.input.at (k + 1, m);
        const double gTrim = ramps.trim.at (k + 1, m);
        const double gOut = ramps.output.at (k + 1, m);
        float x[kMaxChannels] {};
        double y[kMaxChannels] {};

        for (int c = 0; c < n; ++c)
        {
            auto& filters = halfbands[(size_t) c];
            x[c] = audio[c][offset + k];
            const double u = x[c] * gIn;
            blockInputPeak[(size_t) c] = std::max (blockInputPeak[(size_t) c], (float) std::abs (u));

            double s[4] { u, 0.0, 0.0, 0.0 };
            if (halfbandStages == 2)
            {
                const auto a = filters[0].up (u);
                const auto lo = filters[1].up (a[0]);
                const auto hi = filters[1].up (a[1]);
                s[0] = lo[0], s[1] = lo[1], s[2] = hi[0], s[3] = hi[1];
            }
            else if (halfbandStages == 1)
            {
                const auto a = filters[0].up (u);
                s[0] = a[0], s[1] = a[1];
            }

            for (int j = 0; j < oversampling; ++j)
            {
                double out = chain.process (chainStates[(size_t) c], s[j]);
                if (economyFade.active)
                {
                    const double w = economyFade.weight (k * oversampling + j);
                    out = out * w + previousChain.process (previousChainStates[(size_t) c], s[j]) * (1.0 - w);
                }
                s[j] = out * gTrim;
            }

            double out = s[0];
            if (halfbandStages == 2)
            {
                const double first = filters[2].down (s[0], s[1]);
                const double second = filters[2].down (s[2], s[3]);
                out = filters[3].down (first, second);
            }
            else if (halfbandStages == 1)
            {
                out = filters[3].down (s[0], s[1]);
            }

            if (target.outputStage)
            {
                out = stageFit[v].process (stageFitStates[v][(size_t) c], out);
                out = transformerFit[v].process (transformerFitStates[v][(size_t) c], out);
            }
            y[c] = out;
            blockMachinePeak[(size_t) c] = std::max (blockMachinePeak[(size_t) c], (float) std::abs (out));
        }

        float dryIn[kMaxChannels] {};
        for (int c = 0; c < n; ++c)
            dryIn[c] = dry[(size_t) c].push (x[c], delay);
        advanceBypassMix();
        for (int c = 0; c < n; ++c)
        {
            const double out = dryIn[c] * bypassMix + y[c] * gOut * (1.0 - bypassMix);
            audio[c][offset + k] = (float) out;
            blockOutputPeak[(size_t) c] = std::max (blockOutputPeak[(size_t) c], (float) std::abs (out));
        }
    }
    economyFade.advance (oversampling * m);
}

} // namespace tarvel
