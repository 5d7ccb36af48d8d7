#include "Engine.h"
#include "LargestOf.h"
#include "model/numeric/SimdLanes.h"

#include <algorithm>
#include <cmath>

namespace tarvel
{

int Engine::economyOversampling() const noexcept
{
    return halfbandStages == 2 ? 4 : halfbandStages == 1 ? 2 : 1;
}

namespace
{
/** One half-band stage over `count` samples of one channel or, in SIMD lanes, of two. */
void upStage (HalfbandPair& f, int n, const double* x0, const double* x1, int count, double* y0,
              double* y1) noexcept
{
    if (n == 2)
        f.up2 (x0, x1, count, y0, y1);
    else
        f.up (x0, count, y0);
}

void downStage (HalfbandPair& f, int n, const double* x0, const double* x1, int count, double* y0,
                double* y1) noexcept
{
    if (n == 2)
        f.down2 (x0, x1, count, y0, y1);
    else
        f.down (x0, count, y0);
}

/** The trim ramp over the oversampled samples of m host samples, one gain per host sample, a pair of
    samples per SIMD register (left to itself, the compiler vectorises across host samples and shuffles). */
template <int factor> void applyTrim (const double* gain, int m, double* y) noexcept
{
    for (int k = 0; k < m; ++k)
    {
        double* group = y + k * factor;
        if constexpr (factor == 1)
        {
            group[0] *= gain[k];
        }
        else
        {
            const LanePair g = LanePair::broadcast (gain[k]);
            for (int j = 0; j < factor; j += 2)
                (LanePair::loadUnaligned (group + j) * g).storeUnaligned (group + j);
        }
    }
}

void applyTrim (const double* gain, int factor, int m, double* y) noexcept
{
    switch (factor)
    {
        case 4: applyTrim<4> (gain, m, y); break;
        case 2: applyTrim<2> (gain, m, y); break;
        default: applyTrim<1> (gain, m, y); break;
    }
}
} // namespace

void Engine::upsampleEconomy (const SubBlock* u, OversampledSubBlock* out, int n, int m) noexcept
{
    // first up, then second up, each over the whole sub-block (or both in one pass)
    auto& h = halfbands;
    if (halfbandStages == 0)
    {
        for (int c = 0; c < n; ++c)
            std::copy (u[c], u[c] + m, out[c]);
        return;
    }
    if (halfbandStages == 1)
    {
        upStage (h[0], n, u[0], u[1], m, out[0], out[1]);
        return;
    }
    if (n == 2 && HalfbandPair::upTwice2 (h[0], h[1], u[0], u[1], m, out[0], out[1]))
        return;
    double twice[2][2 * kSubBlock];
    upStage (h[0], n, u[0], u[1], m, twice[0], twice[1]);
    upStage (h[1], n, twice[0], twice[1], 2 * m, out[0], out[1]);
}

void Engine::downsampleEconomy (OversampledSubBlock* in, SubBlock* y, int n, int m) noexcept
{
    // second down, then first down (likewise)
    auto& h = halfbands;
    if (halfbandStages == 0)
    {
        for (int c = 0; c < n; ++c)
            std::copy (in[c], in[c] + m, y[c]);
        return;
    }
    if (halfbandStages == 1)
    {
        downStage (h[3], n, in[0], in[1], m, y[0], y[1]);
        return;
    }
    if (n == 2 && HalfbandPair::downTwice2 (h[2], h[3], in[0], in[1], m, y[0], y[1]))
        return;
    double twice[2][2 * kSubBlock];
    downStage (h[2], n, in[0], in[1], 2 * m, twice[0], twice[1]);
    downStage (h[3], n, twice[0], twice[1], m, y[0], y[1]);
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

    const int oversampling = economyOversampling(); // chainRun is built for it with the chain
    const auto v = (size_t) target.controls.version;
    const int delay = latency.load (std::memory_order_relaxed);

    // Stage by stage over the sub-block rather than sample by sample: each filter's recursion is short,
    // so successive samples of one stage overlap in the processor, where a whole sample's path through
    // every stage would be one long chain. Every filter still sees its samples in order.
    // Only the first n channels and m samples (times the oversampling) are written and read.
    float x[kMaxChannels][kSubBlock];
    double u[kMaxChannels][kSubBlock];
    double in[kMaxChannels][4 * kSubBlock], out[kMaxChannels][4 * kSubBlock];
    double y[kMaxChannels][kSubBlock];
    double gIn[kSubBlock], gTrim[kSubBlock], gOut[kSubBlock];
    for (int k = 0; k < m; ++k)
    {
        const double along = (double) (k + 1) / (double) m; // shared by the three gain ramps
        gIn[k] = ramps.input.atFraction (along);
        gTrim[k] = ramps.trim.atFraction (along);
        gOut[k] = ramps.output.atFraction (along);
    }

    for (int c = 0; c < n; ++c)
    {
        float magnitude[kSubBlock];
        for (int k = 0; k < m; ++k)
        {
            x[c][k] = audio[c][offset + k];
            u[c][k] = x[c][k] * gIn[k];
            magnitude[k] = (float) std::abs (u[c][k]);
        }
        blockInputPeak[(size_t) c] = largestOf (magnitude, m, blockInputPeak[(size_t) c]);
    }
    upsampleEconomy (u, in, n, m);

    if (n == 2)
        chainRun.process2 (chainStates[0], chainStates[1], in[0], in[1], out[0], out[1], m);
    else
        chainRun.process (chainStates[0], in[0], out[0], m);
    for (int c = 0; c < n; ++c)
    {
        if (economyFade.active)
            for (int j = 0; j < m * oversampling; ++j)
            {
                const double w = economyFade.weight (j);
                const double old = previousChain.process (previousChainStates[(size_t) c], in[c][j]);
                out[c][j] = out[c][j] * w + old * (1.0 - w);
            }
        applyTrim (gTrim, oversampling, m, out[c]);
    }

    downsampleEconomy (out, y, n, m);
    if (target.outputStage)
    {
        // the channels side by side: their recursions are independent and overlap
        double* fitted[2] = { y[0], y[1] };
        FirstOrderHighPass::processInSeries (stageFit[v], transformerFit[v], stageFitStates[v].data(),
                                             transformerFitStates[v].data(), fitted, n, m);
    }
    writeOutputs (audio, offset, x, y, gOut, n, m, delay);
    economyFade.advance (oversampling * m);
}

} // namespace tarvel
