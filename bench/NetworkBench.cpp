#include "model/network/LinearChain.h"
#include "model/network/LinearChainRun.h"
#include "model/network/NetworkModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tarvel;

namespace
{
constexpr double kOversampledRate = 176400.0; // 44.1 kHz at four times

/** A knob sweep, so each redesign sees different values. */
Controls controlsAt (int step)
{
    auto c = neutralControls (Version::second, true);
    c.midLevel = 0.5 + 0.4 * std::sin (0.01 * step);
    c.lowBoost = 0.5 + 0.4 * std::cos (0.013 * step);
    return c;
}
} // namespace

// One network redesign, as the engine does once per 16-sample block while a knob moves.
static void networkRedesign (benchmark::State& state)
{
    const auto& description = defaultCircuit();
    int step = 0;
    for (auto _ : state)
    {
        const auto controls = controlsAt (step++);
        const auto model = continuousModel (componentValues (controls, description), controls, false);
        benchmark::DoNotOptimize (discretize (model, kOversampledRate, 1.0));
    }
}
BENCHMARK (networkRedesign);

/** A chain with a little low boost and high lift, at the economy mode's rate. */
static LinearChain boostedChain()
{
    LinearChain chain;
    auto controls = neutralControls (Version::second, true);
    controls.lowBoost = 0.6;
    controls.highLevel = 0.7;
    chain.configure (controls, false, defaultCircuit(), kOversampledRate);
    return chain;
}

/** Two slow sines, one per channel. */
static void fillStereoTones (std::vector<double>& left, std::vector<double>& right)
{
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = 0.5 * std::sin (0.02 * double (n));
        right[n] = 0.4 * std::sin (0.03 * double (n));
    }
}

static void linearChainConfigure (benchmark::State& state)
{
    LinearChain chain;
    int step = 0;
    for (auto _ : state)
    {
        chain.configure (controlsAt (step++), false, defaultCircuit(), kOversampledRate);
        benchmark::DoNotOptimize (chain);
    }
}
BENCHMARK (linearChainConfigure);

// The economy mode's per-sample path over a block; reports the real-time factor at 176.4 kHz
// (seconds of audio per CPU second) for one channel.
static void linearChainProcess (benchmark::State& state)
{
    const LinearChain chain = boostedChain();

    std::vector<double> block (4096);
    for (std::size_t n = 0; n < block.size(); ++n)
        block[n] = 0.5 * std::sin (0.02 * double (n));
    LinearChain::State channel;
    for (auto _ : state)
    {
        for (double& sample : block)
            sample = chain.process (channel, sample) * 0.5; // keep the level bounded over iterations
        benchmark::ClobberMemory();
    }
    const auto samples = double (state.iterations()) * double (block.size());
    state.SetItemsProcessed (int64_t (samples));
    state.counters["realtimeFactor"] =
        benchmark::Counter (samples / kOversampledRate, benchmark::Counter::kIsRate);
    state.counters["timePerSample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (linearChainProcess);

// Both channels at once; reports the real-time factor at 176.4 kHz for the stereo pair.
static void linearChainProcess2 (benchmark::State& state)
{
    const LinearChain chain = boostedChain();

    std::vector<double> left (4096), right (4096);
    fillStereoTones (left, right);
    LinearChain::State s0, s1;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            double y0, y1;
            chain.process2 (s0, s1, left[n], right[n], y0, y1);
            left[n] = y0 * 0.5;
            right[n] = y1 * 0.5;
        }
        benchmark::ClobberMemory();
    }
    const auto frames = double (state.iterations()) * double (left.size());
    state.counters["realtimeFactor"] = benchmark::Counter (frames / kOversampledRate, benchmark::Counter::kIsRate);
    state.counters["timePerFrame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (linearChainProcess2);

// The economy mode's form: runs of `length` steps composed beforehand (4 at 44.1 and 48 kHz, 2 at 96 kHz),
// sub-blocks of sixteen runs per call, one channel or both; per stereo frame of the oversampled rate
// (kernel: 0 the baseline, 1 AVX2/FMA, 2 AVX-512, each where available).
static void linearChainRun (benchmark::State& state)
{
    const LinearChain chain = boostedChain();
    LinearChainRun run;
    run.build (chain, (int) state.range (1), (LinearChainRun::Kernel) state.range (0));
    const bool stereo = state.range (2) == 2;
    const auto block = (std::size_t) (16 * run.length());

    std::vector<double> left (4096), right (4096), outLeft (4096), outRight (4096);
    fillStereoTones (left, right);
    LinearChain::State s0, s1;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n + block <= left.size(); n += block)
        {
            if (stereo)
                run.process2 (s0, s1, left.data() + n, right.data() + n, outLeft.data() + n, outRight.data() + n,
                              16);
            else
                run.process (s0, left.data() + n, outLeft.data() + n, 16);
        }
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
        benchmark::ClobberMemory();
    }
    const auto frames = double (state.iterations()) * double (left.size() / block * block);
    state.counters["realtimeFactor"] = benchmark::Counter (frames / kOversampledRate, benchmark::Counter::kIsRate);
    state.counters["timePerFrame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (linearChainRun)
    ->ArgNames ({ "kernel", "length", "channels" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 2, 4 }, { 1, 2 } });
