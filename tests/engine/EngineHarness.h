#pragma once

#include "engine/Engine.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace tarveltest
{

constexpr double kPi = 3.14159265358979323846;

/** Neutral targets as the processor fills them with its defaults. */
inline tarvel::Targets neutralTargets()
{
    tarvel::Targets t;
    t.settings.rv2 = 124.0;
    return t;
}

/** Runs an engine over generated stereo or mono signals, block by block. */
class EngineHarness
{
public:
    EngineHarness (double rate, int numChannels, tarvel::Targets t = neutralTargets())
        : sampleRate (rate), channels (numChannels), targets (t), engine (std::make_unique<tarvel::Engine>())
    {
        engine->prepare (rate, numChannels);
    }

    /** Processes `signal` (the same on every channel) in blocks; `beforeBlock` may change the targets. */
    std::vector<std::vector<float>> run (const std::vector<float>& signal, int blockSize = 256,
                                         const std::function<void (int)>& beforeBlock = {})
    {
        std::vector<std::vector<float>> out ((size_t) channels, signal);
        for (int start = 0; start < (int) signal.size(); start += blockSize)
        {
            const int n = std::min (blockSize, (int) signal.size() - start);
            if (beforeBlock)
                beforeBlock (start);
            engine->setTargets (targets);
            float* ptrs[2] = { out[0].data() + start, channels > 1 ? out[1].data() + start : nullptr };
            engine->process (ptrs, channels, n);
        }
        return out;
    }

    double sampleRate;
    int channels;
    tarvel::Targets targets;
    std::unique_ptr<tarvel::Engine> engine;
};

inline std::vector<float> sine (double hz, double rate, double amplitude, int samples)
{
    std::vector<float> s ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * kPi * hz * i / rate));
    return s;
}

/** Amplitude of the component at `hz` over [start, start + length), by correlation. */
inline double amplitudeAt (const std::vector<float>& x, double hz, double rate, int start, int length)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double w = 2.0 * kPi * hz * i / rate;
        re += x[(size_t) i] * std::cos (w);
        im += x[(size_t) i] * std::sin (w);
    }
    return 2.0 * std::hypot (re, im) / length;
}

inline double toDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

/** Gain in dB of the engine at `hz` for a sine of `amplitude` (full-scale units), after settling. */
inline double measureGainDb (EngineHarness& h, double hz, double amplitude)
{
    const int settle = (int) (0.25 * h.sampleRate);
    const int periods = std::max (1, (int) std::round (0.1 * hz));
    const int length = (int) std::round (periods * h.sampleRate / hz);
    const auto out = h.run (sine (hz, h.sampleRate, amplitude, settle + length));
    return toDb (amplitudeAt (out[0], hz, h.sampleRate, settle, length) / amplitude);
}

} // namespace tarveltest
