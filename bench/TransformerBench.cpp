// Per-sample cost of the transformers on a music-like drive. Each benchmark iteration is one sample (one
// stereo sample in the *Stereo and *TwoChannels cases), so the reported time is ns per sample;
// "newton/sample" is the mean number of Newton iterations per channel.

#include "model/circuit/ComponentValues.h"
#include "model/magnetics/IronFeed.h"
#include "model/magnetics/MagneticCore.h"
#include "model/magnetics/OutputTransformer.h"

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
void solveTransformerInput (benchmark::State& bench)
{
    const double fs = 8.0 * hostRate;
    const auto& d = defaultCircuit();
    const auto tv = transformerValues (Version::second, d);
    const auto loop = TransformerLoop::of (CoreParams::from (tv), d.rSource + d.rPrimary, tv.turns, 1.0 / 2500.0,
                                           1.0 / fs);
    const auto drive = musicLikeDrive (fs, 10.0);

    CoreState state{};
    std::size_t i = 0;
    long long newtonIterations = 0;
    for (auto _ : bench)
    {
        const auto [iterations, v] = solveTransformer (loop, state, drive[i], 0.0, 1);
        benchmark::DoNotOptimize (v);
        newtonIterations += iterations;
        if (++i == drive.size())
            i = 0;
    }
    bench.counters["newton/sample"] =
        benchmark::Counter (static_cast<double> (newtonIterations), benchmark::Counter::kAvgIterations);
}
BENCHMARK (solveTransformerInput);

/** Both channels of the input transformer per stereo sample; the second channel plays the same material
    0.37 s later, so the two lanes converge at different iterations as real stereo does. */
template <bool together> void inputTransformerStereo (benchmark::State& bench)
{
    const double fs = 8.0 * hostRate;
    const auto& d = defaultCircuit();
    const auto tv = transformerValues (Version::second, d);
    const auto loop = TransformerLoop::of (CoreParams::from (tv), d.rSource + d.rPrimary, tv.turns, 1.0 / 2500.0,
                                           1.0 / fs);
    const auto drive = musicLikeDrive (fs, 10.0);
    const std::size_t lag = static_cast<std::size_t> (0.37 * fs);

    CoreState s0{}, s1{};
    std::size_t i = 0, j = lag;
    long long newtonIterations = 0;
    for (auto _ : bench)
    {
        if constexpr (together)
        {
            const auto r = solveTransformer2 (loop, s0, s1, drive[i], drive[j], 0.0, 0.0);
            benchmark::DoNotOptimize (r);
            newtonIterations += r[0].first + r[1].first;
        }
        else
        {
            const auto r0 = solveTransformer (loop, s0, drive[i], 0.0, 1);
            const auto r1 = solveTransformer (loop, s1, drive[j], 0.0, 1);
            benchmark::DoNotOptimize (r0);
            benchmark::DoNotOptimize (r1);
            newtonIterations += r0.first + r1.first;
        }
        if (++i == drive.size())
            i = 0;
        if (++j == drive.size())
            j = 0;
    }
    bench.counters["newton/sample"] =
        benchmark::Counter (static_cast<double> (newtonIterations) / 2.0, benchmark::Counter::kAvgIterations);
}

void solveTransformerInputTwoChannels (benchmark::State& bench)
{
    inputTransformerStereo<false> (bench);
}
BENCHMARK (solveTransformerInputTwoChannels);

void solveTransformerInputStereo (benchmark::State& bench)
{
    inputTransformerStereo<true> (bench);
}
BENCHMARK (solveTransformerInputStereo);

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

void outputTransformerProcess (benchmark::State& bench)
{
    outputTransformer (bench, false);
}
BENCHMARK (outputTransformerProcess);

void outputTransformerProcessLinearCore (benchmark::State& bench)
{
    outputTransformer (bench, true);
}
BENCHMARK (outputTransformerProcessLinearCore);

/** Both channels of the output transformer per stereo sample, the second 0.37 s behind the first. */
template <bool together> void outputTransformerStereo (benchmark::State& bench, bool linearCore)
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
    const std::size_t lag = static_cast<std::size_t> (0.37 * fs);

    OutputTransformer::State s0, s1;
    transformer.initState (s0, vQuiescent);
    transformer.initState (s1, vQuiescent);
    for (int pass = 0; pass < 2; ++pass) // let the bias current settle first
        for (std::size_t i = 0; i < drive.size(); ++i)
            transformer.process (s0, drive[i], iBiasTarget);
    s1 = s0;

    std::size_t i = 0, j = lag;
    for (auto _ : bench)
    {
        double y0 = 0.0, y1 = 0.0;
        if constexpr (together)
        {
            transformer.process2 (s0, s1, drive[i], drive[j], iBiasTarget, y0, y1);
        }
        else
        {
            y0 = transformer.process (s0, drive[i], iBiasTarget);
            y1 = transformer.process (s1, drive[j], iBiasTarget);
        }
        benchmark::DoNotOptimize (y0);
        benchmark::DoNotOptimize (y1);
        if (++i == drive.size())
            i = 0;
        if (++j == drive.size())
            j = 0;
    }
}

void outputTransformerProcessTwoChannels (benchmark::State& bench)
{
    outputTransformerStereo<false> (bench, false);
}
BENCHMARK (outputTransformerProcessTwoChannels);

void outputTransformerProcessStereo (benchmark::State& bench)
{
    outputTransformerStereo<true> (bench, false);
}
BENCHMARK (outputTransformerProcessStereo);

void outputTransformerProcessLinearCoreStereo (benchmark::State& bench)
{
    outputTransformerStereo<true> (bench, true);
}
BENCHMARK (outputTransformerProcessLinearCoreStereo);

/** The input transformer at 8× and the output transformer at 4× the host rate on programme-like material,
    the output one driven by the follower's emitter (11.8 V DC with a few volts of swing, iron feed at dose 5,
    its bias settled). Channel c plays the same material 0.37·c s later. */
struct BothTransformers
{
    const CircuitDescription& d = defaultCircuit();
    const TransformerValues tv = transformerValues (Version::second, d);
    const TransformerLoop inputLoop = TransformerLoop::of (CoreParams::from (tv), d.rSource + d.rPrimary,
                                                           tv.turns, 1.0 / 2500.0, 1.0 / (8.0 * hostRate));
    const std::vector<double> inputDrive = musicLikeDrive (8.0 * hostRate, 10.0);
    const double iBiasTarget = ferCurrent (ferPotFromDose (5.0, d), d);
    OutputTransformer iron;
    std::vector<double> outputDrive = musicLikeDrive (4.0 * hostRate, 4.0);
    CoreState input[2]{};
    OutputTransformer::State output[2];
    std::size_t at[2] = { 0, static_cast<std::size_t> (0.37 * 4.0 * hostRate) };

    BothTransformers()
    {
        iron.configure (4.0 * hostRate, false, d);
        const double vQuiescent = 11.8;
        for (auto& x : outputDrive)
            x += vQuiescent;
        for (auto& state : output)
        {
            iron.initState (state, vQuiescent);
            for (double x : outputDrive)
                iron.process (state, x, iBiasTarget);
        }
    }

    OutputTransformer::LoopDrive begin (int c)
    {
        return iron.beginSample (output[c], outputDrive[at[c] % outputDrive.size()], iBiasTarget);
    }
    double inputEmf (int c) const { return inputDrive[at[c] % inputDrive.size()]; }
    void advance()
    {
        for (auto& i : at)
            i = (i + 1) % inputDrive.size();
    }
};

/** One channel's step of both transformers, as the engine runs them in mono where an input-side and an
    output-side step meet: one after the other, or in the two lanes of one call. */
template <bool together> void bothTransformersMono (benchmark::State& bench)
{
    BothTransformers t;
    for (auto _ : bench)
    {
        const auto drive = t.begin (0);
        double v[2];
        if constexpr (together)
        {
            const auto r = solveTransformers (std::array<LoopSample, 2>{
                LoopSample{ &t.inputLoop, &t.input[0], t.inputEmf (0), 0.0 },
                LoopSample{ &t.iron.primaryLoop(), &t.output[0].core, drive.a, drive.iL0 } });
            v[0] = r[0].second, v[1] = r[1].second;
        }
        else
        {
            v[0] = solveTransformer (t.inputLoop, t.input[0], t.inputEmf (0), 0.0, 1).second;
            v[1] = solveTransformer (t.iron.primaryLoop(), t.output[0].core, drive.a, drive.iL0, 1).second;
        }
        benchmark::DoNotOptimize (v);
        benchmark::DoNotOptimize (t.iron.finishSample (t.output[0], drive, v[1]));
        t.advance();
    }
}

void bothTransformersOneAfterTheOther (benchmark::State& bench)
{
    bothTransformersMono<false> (bench);
}
BENCHMARK (bothTransformersOneAfterTheOther);

void bothTransformersInTwoLanes (benchmark::State& bench)
{
    bothTransformersMono<true> (bench);
}
BENCHMARK (bothTransformersInTwoLanes);

/** Both channels' step of both transformers, as the engine runs them in stereo where an input-side and an
    output-side step meet: a pair per transformer, or the four in one call (one kernel of four lanes where
    the processor has AVX2). */
template <bool fourLanes> void bothTransformersStereo (benchmark::State& bench)
{
    BothTransformers t;
    // laid out once, as the engine does for a sub-block
    const auto loops =
        FourLoops::of ({ &t.inputLoop, &t.inputLoop, &t.iron.primaryLoop(), &t.iron.primaryLoop() });
    for (auto _ : bench)
    {
        const OutputTransformer::LoopDrive drive[2] = { t.begin (0), t.begin (1) };
        double v[4];
        if constexpr (fourLanes)
        {
            const auto r =
                solveTransformers4 (loops, { &t.input[0], &t.input[1], &t.output[0].core, &t.output[1].core },
                                    { t.inputEmf (0), t.inputEmf (1), drive[0].a, drive[1].a },
                                    { 0.0, 0.0, drive[0].iL0, drive[1].iL0 });
            for (int l = 0; l < 4; ++l)
                v[l] = r[(size_t) l].second;
        }
        else
        {
            const auto in = solveTransformer2 (t.inputLoop, t.input[0], t.input[1], t.inputEmf (0),
                                               t.inputEmf (1), 0.0, 0.0);
            const auto out = solveTransformer2 (t.iron.primaryLoop(), t.output[0].core, t.output[1].core,
                                                drive[0].a, drive[1].a, drive[0].iL0, drive[1].iL0);
            v[0] = in[0].second, v[1] = in[1].second, v[2] = out[0].second, v[3] = out[1].second;
        }
        benchmark::DoNotOptimize (v);
        for (int c = 0; c < 2; ++c)
            benchmark::DoNotOptimize (t.iron.finishSample (t.output[c], drive[c], v[2 + c]));
        t.advance();
    }
    bench.SetLabel (solvesFourLoopsInOneKernel() || !fourLanes ? "" : "no AVX2: two pairs");
}

void bothTransformersStereoInPairs (benchmark::State& bench)
{
    bothTransformersStereo<false> (bench);
}
BENCHMARK (bothTransformersStereoInPairs);

void bothTransformersStereoInFourLanes (benchmark::State& bench)
{
    bothTransformersStereo<true> (bench);
}
BENCHMARK (bothTransformersStereoInFourLanes);

} // namespace
