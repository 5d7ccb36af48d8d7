#pragma once

#include "../model/CircuitDescription.h"
#include "AtomicMeter.h"
#include "Targets.h"

#include <array>
#include <atomic>

namespace tarvel
{

/** The real-time signal engine: one or two channels of float audio processed in place at an
    oversampled rate, delayed by a fixed reported latency. */
class Engine
{
public:
    Engine();

    /** Message thread, audio stopped. `channels` is clamped to 1 or 2. */
    void prepare (double sampleRate, int channels);

    /** Clears every state and marks the engine fresh: the next targets are adopted without smoothing. */
    void reset() noexcept;

    /** Audio thread, once per block before process. */
    void setTargets (const Targets& targets) noexcept;

    /** Audio thread. Processes min(numChannels, prepared channels) channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    float takeInputPeak (int channel) noexcept;
    float takeOutputPeak (int channel) noexcept;
    float takeMachineOutputPeak (int channel) noexcept;

    /** Writes the three node minima and maxima and resets them; true when any sample was measured. */
    bool takeNodeExtremes (float* minima, float* maxima) noexcept;

    /** Latency in samples at the host rate. */
    int latencySamples() const noexcept { return latency.load (std::memory_order_relaxed); }

    /** The automatically calibrated feedback resistor in ohms, 0 until first computed. */
    double publishedRf() const noexcept { return publishedRfOhms.load (std::memory_order_relaxed); }

    const CircuitDescription& description() const noexcept { return circuit; }

private:
    static constexpr int kMaxChannels = 2;

    double sampleRate = 44100.0;
    int channels = 2;
    std::atomic<int> latency { 0 };
    Targets targets;
    CircuitDescription circuit;

    std::array<AtomicMeter, kMaxChannels> inputPeak {};
    std::array<AtomicMeter, kMaxChannels> outputPeak {};
    std::array<AtomicMeter, kMaxChannels> machineOutputPeak {};
    std::array<AtomicMeter, 3> nodeMinimum { AtomicMeter (1e9f), AtomicMeter (1e9f), AtomicMeter (1e9f) };
    std::array<AtomicMeter, 3> nodeMaximum { AtomicMeter (-1e9f), AtomicMeter (-1e9f), AtomicMeter (-1e9f) };
    std::atomic<double> publishedRfOhms { 0.0 };
};

} // namespace tarvel
