// The make-up amplifier per sample at the rate it runs behind a 44.1 kHz host in full mode (4×), its
// configuration, and the two calibration searches (calibrateRf runs on the audio thread).

#include "model/ActiveStageTestSupport.h"
#include "model/calibration/Calibration.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tarvel;

namespace
{
constexpr int kBlock = 1 << 16;

/** A block of the tests' programme-like gate voltage, peaks near `peak`. */
std::vector<double> programme (double peak, std::uint32_t seed)
{
    testing::ProgrammeSignal signal (peak, testing::kEcoRate, seed);
    std::vector<double> u (kBlock);
    for (auto& sample : u)
        sample = signal.next();
    return u;
}

ActiveStage readyStage()
{
    ActiveStage stage;
    stage.configure (testing::processorDefaults(), defaultCircuit());
    stage.discretize (testing::kEcoRate);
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
        benchmark::Counter (double (channelSamples) / testing::kEcoRate, benchmark::Counter::kIsRate);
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
    auto s = testing::processorDefaults();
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
    auto s = testing::processorDefaults();
    for (auto _ : state)
    {
        s.rf = s.rf == 5000.0 ? 5001.0 : 5000.0;
        stage.configure (s, defaultCircuit());
        stage.discretize (testing::kEcoRate);
        benchmark::DoNotOptimize (stage.operatingPoint());
    }
}
BENCHMARK (activeStageConfigureAndDiscretize)->Unit (benchmark::kMicrosecond);

static void calibrateRfBench (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (calibrateRf (Version::second, true, testing::processorDefaults(), defaultCircuit()));
}
BENCHMARK (calibrateRfBench)->Unit (benchmark::kMicrosecond);

// the same search configuring a fresh stage at every step, for comparison
static void calibrateRfPlainBisectionBench (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (
            testing::plainRfBisection (Version::second, true, testing::processorDefaults(), defaultCircuit()));
}
BENCHMARK (calibrateRfPlainBisectionBench)->Unit (benchmark::kMicrosecond);

static void calibrateRv2Bench (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (calibrateRv2 (testing::processorDefaults(), 12.5, defaultCircuit()));
}
BENCHMARK (calibrateRv2Bench)->Unit (benchmark::kMicrosecond);
