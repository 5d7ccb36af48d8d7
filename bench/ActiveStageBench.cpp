// The make-up amplifier per sample at the rate it runs behind a 44.1 kHz host in full mode (4×), its
// configuration, and the two calibration searches (calibrateRf runs on the audio thread).

#include "model/ActiveStage.h"
#include "model/Calibration.h"
#include "model/ComponentValues.h"
#include "model/NetworkModel.h"
#include "model/OutputTransformer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace tarvel;

namespace
{
constexpr double kEcoRate = 176400.0;
constexpr int kBlock = 1 << 16;

OutputStageSettings processorDefaults()
{
    OutputStageSettings s;
    s.rv2 = 124.0;
    return s;
}

/** Music-like gate voltage (partials under slow envelopes, band-limited hiss), peaks near `peak`. */
std::vector<double> programme (double peak, std::uint32_t seed)
{
    std::vector<double> u (kBlock);
    std::uint32_t noise = seed | 1u;
    double hiss1 = 0.0, hiss2 = 0.0;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    for (int n = 0; n < kBlock; ++n)
    {
        const double t = n / kEcoRate;
        const double envelope = 0.6 + 0.4 * std::sin (twoPi * 1.3 * t);
        const double tone = 0.45 * std::sin (twoPi * 110.0 * t) + 0.25 * std::sin (twoPi * 440.0 * t + 0.3) +
                            0.12 * std::sin (twoPi * 1870.0 * t) * envelope +
                            0.06 * std::sin (twoPi * 7300.0 * t + 1.1);
        noise = noise * 1664525u + 1013904223u;
        const double white = double (noise >> 8) / double (1u << 24) - 0.5;
        hiss1 += 0.25 * (white - hiss1);
        hiss2 += 0.25 * (hiss1 - hiss2);
        u[(size_t) n] = peak * (envelope * tone + 0.1 * hiss2);
    }
    return u;
}

ActiveStage readyStage()
{
    ActiveStage stage;
    stage.configure (processorDefaults(), defaultCircuit());
    stage.discretize (kEcoRate);
    return stage;
}

/** Per channel sample: the time, Newton iterations, fallbacks, and how many times faster than one
    channel at 176.4 kHz needs. */
void perSampleCounters (benchmark::State& state, const ActiveStage::State& s, std::int64_t channelSamples)
{
    state.SetItemsProcessed (channelSamples);
    state.counters["secondsPerChannelSample"] = benchmark::Counter (
        double (channelSamples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["newtonStepsPerSample"] = double (s.newtonSteps) / double (channelSamples);
    state.counters["fallbacksPerSample"] = double (s.fallbacks) / double (channelSamples);
    state.counters["hardFailures"] = double (s.hardFailures);
    state.counters["xRealTime1ch"] =
        benchmark::Counter (double (channelSamples) / kEcoRate, benchmark::Counter::kIsRate);
}
} // namespace

// Argument: the programme's peak at Q1's gate in millivolts. A full-scale sine at the +18 dBu reference
// reaches Q1's gate at about 230 mV with the equaliser neutral.
static void activeStageProcess (benchmark::State& state)
{
    const auto stage = readyStage();
    const auto u = programme (double (state.range (0)) * 1e-3, 7);
    ActiveStage::State s;
    stage.initState (s);
    double tp[3];
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : u)
            sum += stage.process (s, x, tp);
        benchmark::DoNotOptimize (sum);
        samples += kBlock;
    }
    perSampleCounters (state, s, samples);
}
BENCHMARK (activeStageProcess)->Arg (20)->Arg (200)->Arg (500)->Unit (benchmark::kMillisecond);

// Arguments: the two channels' peaks in millivolts. The channels run in the two lanes of SIMD registers
// and part ways when their Newton iterations need different steps or pivot rows.
static void activeStageProcess2 (benchmark::State& state)
{
    const auto stage = readyStage();
    const auto left = programme (double (state.range (0)) * 1e-3, 7);
    const auto right = programme (double (state.range (1)) * 1e-3, 99);
    ActiveStage::State s0, s1;
    stage.initState (s0);
    stage.initState (s1);
    double tp0[3], tp1[3];
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int n = 0; n < kBlock; ++n)
        {
            double y0, y1;
            stage.process2 (s0, s1, left[(size_t) n], right[(size_t) n], y0, y1, tp0, tp1);
            sum += y0 + y1;
        }
        benchmark::DoNotOptimize (sum);
        samples += 2 * kBlock;
    }
    // counters per channel sample; the steps of both channels are summed
    ActiveStage::State both;
    both.newtonSteps = s0.newtonSteps + s1.newtonSteps;
    both.fallbacks = s0.fallbacks + s1.fallbacks;
    both.hardFailures = s0.hardFailures + s1.hardFailures;
    perSampleCounters (state, both, samples);
}
BENCHMARK (activeStageProcess2)
    ->Args ({ 20, 20 })
    ->Args ({ 200, 200 })
    ->Args ({ 500, 500 })
    ->Args ({ 20, 1500 })
    ->Unit (benchmark::kMillisecond);

static void activeStageConfigure (benchmark::State& state)
{
    ActiveStage stage;
    auto s = processorDefaults();
    for (auto _ : state)
    {
        s.rf = s.rf == 5000.0 ? 5001.0 : 5000.0;
        benchmark::DoNotOptimize (stage.configure (s, defaultCircuit()));
    }
}
BENCHMARK (activeStageConfigure)->Unit (benchmark::kMicrosecond);

static void activeStageConfigureAndDiscretize (benchmark::State& state)
{
    ActiveStage stage;
    auto s = processorDefaults();
    for (auto _ : state)
    {
        s.rf = s.rf == 5000.0 ? 5001.0 : 5000.0;
        stage.configure (s, defaultCircuit());
        stage.discretize (kEcoRate);
        benchmark::DoNotOptimize (stage.operatingPoint());
    }
}
BENCHMARK (activeStageConfigureAndDiscretize)->Unit (benchmark::kMicrosecond);

static void calibrateRfBench (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (calibrateRf (Version::second, true, processorDefaults(), defaultCircuit()));
}
BENCHMARK (calibrateRfBench)->Unit (benchmark::kMicrosecond);

// the same search configuring a fresh stage at every step, for comparison
static void calibrateRfPlainBisectionBench (benchmark::State& state)
{
    const auto& d = defaultCircuit();
    for (auto _ : state)
    {
        const auto controls = neutralControls (Version::second, true);
        const auto model = continuousModel (componentValues (controls, d), controls, false);
        const double target = 1.0 / (std::abs (chainResponse (model, controls, 1000.0, d)) *
                                     std::abs (OutputTransformer::linearGain (1000.0, d)));
        auto s = processorDefaults();
        double lo = std::log (d.rfMin), hi = std::log (d.rfMax);
        for (int k = 0; k < 32; ++k)
        {
            const double mid = 0.5 * (lo + hi);
            s.rf = std::exp (mid);
            ActiveStage stage;
            stage.configure (s, d);
            (std::abs (stage.smallSignalGain (1000.0)) < target ? lo : hi) = mid;
        }
        benchmark::DoNotOptimize (std::exp (0.5 * (lo + hi)));
    }
}
BENCHMARK (calibrateRfPlainBisectionBench)->Unit (benchmark::kMicrosecond);

static void calibrateRv2Bench (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (calibrateRv2 (processorDefaults(), 12.5, defaultCircuit()));
}
BENCHMARK (calibrateRv2Bench)->Unit (benchmark::kMicrosecond);
