/*
 * Passes audio through untouched and measures its peak for the meters. The audio thread raises the
 * output meters once per block in process, and a reader collects them with the take functions,
 * each of which also returns its meter to the reset value.
 */
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace tarvel
{

// TEMPORARY: a pass-through engine with zero latency. It keeps the interface and the meters working
// until the modelled signal path replaces process().

Engine::Engine() : circuit (defaultCircuit()) {}

void Engine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = numChannels < 2 ? 1 : 2;
    latency.store (0, std::memory_order_relaxed);
    reset();
}

void Engine::reset() noexcept {}

void Engine::setTargets (const Targets& t) noexcept
{
    targets = t;
}

void Engine::process (float* const* audio, int numChannels, int numSamples) noexcept
{
    const int n = std::min (numChannels, channels);
    for (int ch = 0; ch < n; ++ch)
    {
        float peak = 0.0f;
        // A NaN sample compares false inside std::max, so it leaves the running peak as it was.
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (audio[ch][i]));
        outputPeak[(size_t) ch].raiseTo (peak);
        machineOutputPeak[(size_t) ch].raiseTo (peak);
    }
}

// A channel outside 0 to 1 reads as 0 and resets nothing.
float Engine::takeInputPeak (int channel) noexcept
{
    return channel >= 0 && channel < kMaxChannels ? inputPeak[(size_t) channel].take() : 0.0f;
}

float Engine::takeOutputPeak (int channel) noexcept
{
    return channel >= 0 && channel < kMaxChannels ? outputPeak[(size_t) channel].take() : 0.0f;
}

float Engine::takeMachineOutputPeak (int channel) noexcept
{
    return channel >= 0 && channel < kMaxChannels ? machineOutputPeak[(size_t) channel].take() : 0.0f;
}

bool Engine::takeNodeExtremes (float* minima, float* maxima) noexcept
{
    bool measured = false;
    for (size_t i = 0; i < 3; ++i)
    {
        minima[i] = nodeMinimum[i].take();
        maxima[i] = nodeMaximum[i].take();
        // An untouched minimum still holds its reset value of 1e9, so anything below 1e8 proves a
        // measurement; a minimum of 12 V, for example, counts.
        measured = measured || minima[i] < 1e8f;
    }
    return measured;
}

} // namespace tarvel
