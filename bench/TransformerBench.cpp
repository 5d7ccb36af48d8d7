// Per-sample cost of the transformers on a music-like drive. Each benchmark iteration is one sample, so
// the reported time is ns per sample; "newton/sample" is the mean number of Newton iterations.

#include "model/ComponentValues.h"
#include "model/IronFeed.h"
#include "model/MagneticCore.h"
#include "model/OutputTransformer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using namespace tarvel;

constexpr double hostRate = 44100.0;

/** One second of a few summed partials under a 2 Hz envelope plus a little noise, peaking near `peak`.
    Whole cycles only, so the buffer loops without a step. */
std::vector<double> musicLikeDrive (double sampleRate, double peak)
{
    const auto n = static_cast<std::size_t> (sampleRate);
    std::vector<double> x (n);
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 0.01);
    const double tau = 2.0 * std::numbers::pi;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const double envelope = 0.25 + 0.75 * std::abs (std::sin (tau * 1.0 * t)); // 2 Hz swells
        const double partials = 0.50 * std::sin (tau * 55.0 * t) + 0.25 * std::sin (tau * 220.0 * t + 1.0) +
                                0.12 * std::sin (tau * 1870.0 * t + 2.0) +
                                0.06 * std::sin (tau * 7300.0 * t + 0.5);
        x[i] = peak * (envelope * partials + noise (rng));
    }
    return x;
}

/** The input transformer at 8× the host rate into a resistive stand-in for the network (2.5 kΩ). */
void BM_SolveTransformerInput (benchmark::State& bench)
{
    const double fs = 8.0 * hostRate;
    const auto& d = defaultCircuit();
    const auto tv = transformerValues (Version::second, d);
    const auto core = CoreParams::from (tv);
    const double rSeries = d.rSource + d.rPrimary;
    const double gLoad = 1.0 / 2500.0;
    const auto drive = musicLikeDrive (fs, 10.0);

    CoreState state{};
    std::size_t i = 0;
    long long newtonIterations = 0;
    for (auto _ : bench)
    {
        const auto [iterations, v] =
            solveTransformer (core, state, drive[i], rSeries, tv.turns, 0.0, gLoad, 1.0 / fs, 1);
        benchmark::DoNotOptimize (v);
        newtonIterations += iterations;
        if (++i == drive.size())
            i = 0;
    }
    bench.counters["newton/sample"] =
        benchmark::Counter (static_cast<double> (newtonIterations), benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_SolveTransformerInput);

/** The output transformer at 4× the host rate, driven by the follower's emitter: 11.8 V DC with a few
    volts of swing, iron feed at dose 5. */
void outputTransformer (benchmark::State& bench, bool linearCore)
{
    const double fs = 4.0 * hostRate;
    const auto& d = defaultCircuit();
    OutputTransformer transformer;
    transformer.configure (fs, linearCore, d);
    const double vQuiescent = 11.8;
    const double iBiasTarget = ferCurrent (ferPotFromDose (5.0, d), d);
    auto drive = musicLikeDrive (fs, 4.0);
    for (auto& x : drive)
        x += vQuiescent;

    OutputTransformer::State state;
    transformer.initState (state, vQuiescent);
    for (int pass = 0; pass < 2; ++pass) // let the bias current settle first
        for (double x : drive)
            transformer.process (state, x, iBiasTarget);

    std::size_t i = 0;
    long long newtonIterations = 0;
    for (auto _ : bench)
    {
        int iterations = 0;
        benchmark::DoNotOptimize (transformer.process (state, drive[i], iBiasTarget, iterations));
        newtonIterations += iterations;
        if (++i == drive.size())
            i = 0;
    }
    bench.counters["newton/sample"] =
        benchmark::Counter (static_cast<double> (newtonIterations), benchmark::Counter::kAvgIterations);
}

void BM_OutputTransformerProcess (benchmark::State& bench)
{
    outputTransformer (bench, false);
}
BENCHMARK (BM_OutputTransformerProcess);

void BM_OutputTransformerProcessLinearCore (benchmark::State& bench)
{
    outputTransformer (bench, true);
}
BENCHMARK (BM_OutputTransformerProcessLinearCore);

} // namespace
