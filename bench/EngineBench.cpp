// Engine::process as real-time factors (seconds of audio per CPU second), and the worst block time while
// a trimmer is automated (the feedback-resistor calibration runs on the audio thread).
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kBlock = 512;

/** A few seconds of programme-like material: a bass line, a chord, a little noise, around -12 dBFS. */
std::vector<float> programme (double rate, int samples)
{
    std::vector<float> x ((size_t) samples);
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.01f);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        const double envelope = 0.6 + 0.4 * std::sin (2.0 * 3.14159265358979 * 2.0 * t);
        x[(size_t) i] = (float) (envelope
                                     * (0.12 * std::sin (2.0 * 3.14159265358979 * 55.0 * t)
                                        + 0.06 * std::sin (2.0 * 3.14159265358979 * 440.0 * t)
                                        + 0.05 * std::sin (2.0 * 3.14159265358979 * 554.4 * t)
                                        + 0.04 * std::sin (2.0 * 3.14159265358979 * 659.3 * t))
                                 + noise (random));
    }
    return x;
}

tarvel::Targets defaultTargets (bool economy)
{
    tarvel::Targets t;
    t.settings.rv2 = 124.0;
    t.economy = economy;
    return t;
}

void engineRealTime (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int channels = (int) state.range (1);
    const bool economy = state.range (2) != 0;
    tarvel::Engine engine;
    engine.startInMode (economy);
    engine.prepare (rate, channels);
    const auto targets = defaultTargets (economy);
    const auto input = programme (rate, (int) rate);
    std::vector<float> left (kBlock), right (kBlock);
    float* ptrs[] = { left.data(), right.data() };

    // settle into the mode before timing
    for (int b = 0; b < 40; ++b)
    {
        engine.setTargets (targets);
        engine.process (ptrs, channels, kBlock);
    }
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + kBlock > input.size())
            position = 0;
        std::copy_n (input.begin() + (long) position, kBlock, left.begin());
        std::copy_n (input.begin() + (long) position, kBlock, right.begin());
        position += kBlock;
        engine.setTargets (targets);
        engine.process (ptrs, channels, kBlock);
        benchmark::DoNotOptimize (left.data());
    }
    const double audioSeconds = (double) state.iterations() * kBlock / rate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (engineRealTime)
    ->ArgNames ({ "rate", "channels", "economy" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

/** Worst single-block time (48 kHz, stereo, 256 or 512 samples) while "rv1" sweeps: the feedback resistor
    is recalibrated on the audio thread at most every 1024 samples. The same 800 blocks run three times from
    a fresh engine and each block keeps its fastest time, so that the figure is the engine's own worst block
    rather than the moment another process took the core. */
void engineWorstBlockWhileTrimming (benchmark::State& state)
{
    constexpr int blocks = 800, passes = 3;
    const bool economy = state.range (0) != 0;
    const int block = (int) state.range (1);
    const auto input = programme (48000.0, 48000);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    float* ptrs[] = { left.data(), right.data() };
    std::vector<double> fastest ((size_t) blocks, 1e9);
    for (auto _ : state)
        for (int pass = 0; pass < passes; ++pass)
        {
            tarvel::Engine engine;
            engine.startInMode (economy);
            engine.prepare (48000.0, 2);
            auto targets = defaultTargets (economy);
            for (int b = 0; b < 40; ++b) // settle into the mode (and touch every page) before timing
            {
                engine.setTargets (targets);
                engine.process (ptrs, 2, block);
            }
            for (int index = 0; index < blocks; ++index)
            {
                targets.settings.rv1 = 1200.0 + 600.0 * std::sin ((index + 1) * 0.05 * block / kBlock);
                const auto from = input.begin() + ((index + 1) % (48000 / block - 1)) * block;
                std::copy_n (from, block, left.begin());
                std::copy_n (from, block, right.begin());
                const auto start = std::chrono::steady_clock::now();
                engine.setTargets (targets);
                engine.process (ptrs, 2, block);
                const double seconds =
                    std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                fastest[(size_t) index] = std::min (fastest[(size_t) index], seconds);
            }
        }
    const double worst = *std::max_element (fastest.begin(), fastest.end());
    const double budget = block / 48000.0;
    state.counters["worstBlockMs"] = worst * 1e3;
    state.counters["blockBudgetMs"] = budget * 1e3;
    state.counters["worstShare"] = worst / budget;
}
BENCHMARK (engineWorstBlockWhileTrimming)
    ->ArgNames ({ "economy", "block" })
    ->ArgsProduct ({ { 0, 1 }, { 256, 512 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace
