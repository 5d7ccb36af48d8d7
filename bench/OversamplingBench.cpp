// Cost of the oversampling filters per host sample, as the engine runs them:
// FIR: host → full rate (upDesign), full → economy rate 2:1 (halfDesign), economy → host (downDesign);
// IIR (economy mode): one or two half-band stages up and back down.
// Counters: "s/sample" is CPU seconds per host sample (per frame for stereo), "realtime" the seconds of
// audio processed per CPU second at that host rate.

#include "engine/oversampling/FirDesign.h"
#include "engine/oversampling/HalfbandIIR.h"
#include "engine/oversampling/HalfbandPair.h"
#include "engine/oversampling/ResamplerChannel.h"
#include "engine/oversampling/ResamplerStereo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace tarvel;

constexpr int kBlock = 512;

struct Designs
{
    int factor = 1, ecoFactor = 1;
    FirDesign up, half, down;

    explicit Designs (double hostRate)
    {
        factor = hostRate <= 50000 ? 8 : hostRate <= 100000 ? 4 : hostRate <= 200000 ? 2 : 1;
        ecoFactor = hostRate <= 50000 ? 4 : hostRate <= 100000 ? 2 : 1;
        const double fp = std::min (40000.0, 0.4535 * hostRate);
        up = FirDesign::designSingle (factor * hostRate, factor, fp, hostRate - fp, 100, 0);
        if (factor >= 2)
            half = FirDesign::designSingle (factor * hostRate, 2, fp, ecoFactor * hostRate - fp, 100,
                                            2 * factor);
        down = FirDesign::designSingle (ecoFactor * hostRate, ecoFactor, fp, hostRate - fp, 100, 0);
    }
};

std::vector<double> noise (unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> x (kBlock);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}

void setCounters (benchmark::State& state, double hostRate)
{
    state.counters["s/sample"] = benchmark::Counter (kBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
    state.counters["realtime"] =
        benchmark::Counter (kBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

void firChainMono (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    const Designs d (hostRate);
    ResamplerChannel up, half, down;
    up.prepare (d.up);
    half.prepare (d.half);
    down.prepare (d.down);
    const auto input = noise (1);
    std::vector<double> output (kBlock);
    double full[8], economy[4];

    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            up.upsample (input[(size_t) n], full);
            for (int i = 0; i < d.ecoFactor; ++i)
                economy[i] = half.downsample (full + 2 * i);
            output[(size_t) n] = down.downsample (economy);
        }
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, hostRate);
}

void firChainStereo (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    const Designs d (hostRate);
    ResamplerStereo up, half, down;
    up.prepare (d.up);
    half.prepare (d.half);
    down.prepare (d.down);
    const auto left = noise (1), right = noise (2);
    std::vector<double> outLeft (kBlock), outRight (kBlock);
    double fullL[8], fullR[8], ecoL[4], ecoR[4];

    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            up.upsample (left[(size_t) n], right[(size_t) n], fullL, fullR);
            for (int i = 0; i < d.ecoFactor; ++i)
                half.downsample (fullL + 2 * i, fullR + 2 * i, ecoL[i], ecoR[i]);
            down.downsample (ecoL, ecoR, outLeft[(size_t) n], outRight[(size_t) n]);
        }
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, hostRate);
}

/** The economy mode's half-band transition width at a stage whose lower rate is lowRate. */
double halfbandTransition (double lowRate)
{
    return std::clamp (0.25 - 20000.0 / (2.0 * lowRate), 0.01, 0.24);
}

/** The economy path's four half-band filters: first up, second up, second down, first down. */
template <typename Filter> std::array<Filter, 4> economyHalfbands (double hostRate)
{
    std::array<Filter, 4> filters;
    for (int f = 0; f < 4; ++f)
        filters[(size_t) f].design (halfbandTransition (f == 0 || f == 3 ? hostRate : 2 * hostRate), 80);
    return filters;
}

/** One channel of the economy path: two half-band stages at up to 50 kHz, one up to 100 kHz. */
void halfbandPair (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    const int stages = hostRate <= 50000 ? 2 : 1;
    auto [firstUp, secondUp, secondDown, firstDown] = economyHalfbands<HalfbandIIR> (hostRate);
    const auto input = noise (3);
    std::vector<double> output (kBlock);

    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            auto [a, b] = firstUp.up (input[(size_t) n]);
            if (stages == 2)
            {
                const auto [a0, a1] = secondUp.up (a);
                const auto [b0, b1] = secondUp.up (b);
                a = secondDown.down (a0, a1);
                b = secondDown.down (b0, b1);
            }
            output[(size_t) n] = firstDown.down (a, b);
        }
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, hostRate);
}

/** Both channels of the economy path as the engine runs them: each half-band stage over a sub-block of
    sixteen host samples in SIMD lanes, with the section states in registers. */
void halfbandBlocksStereo (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    const int stages = hostRate <= 50000 ? 2 : 1;
    auto [firstUp, secondUp, secondDown, firstDown] = economyHalfbands<HalfbandPair> (hostRate);
    const auto left = noise (3), right = noise (4);
    std::vector<double> outLeft (kBlock), outRight (kBlock);
    constexpr int sub = 16;
    double twice[2][2 * sub], four[2][4 * sub];

    for (auto _ : state)
    {
        for (int n = 0; n < kBlock; n += sub)
        {
            firstUp.up2 (left.data() + n, right.data() + n, sub, twice[0], twice[1]);
            if (stages == 2)
            {
                secondUp.up2 (twice[0], twice[1], 2 * sub, four[0], four[1]);
                secondDown.down2 (four[0], four[1], 2 * sub, twice[0], twice[1]);
            }
            firstDown.down2 (twice[0], twice[1], sub, outLeft.data() + n, outRight.data() + n);
        }
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, hostRate);
}
} // namespace

BENCHMARK (firChainMono)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (firChainStereo)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (halfbandPair)->Arg (44100)->Arg (96000);
BENCHMARK (halfbandBlocksStereo)->Arg (44100)->Arg (96000);
