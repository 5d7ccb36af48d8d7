#include "Engine.h"

#include "BothPathsStep.h"
#include "LargestOf.h"
#include "model/magnetics/IronFeed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvel
{
namespace
{
/** x, or 0 below the float's normal range: a decaying tail would otherwise reach the host as subnormal
    samples, which are silence (below −750 dBFS) but slow on many processors. */
inline float normalOrZero (float x) noexcept
{
    return std::abs (x) < std::numeric_limits<float>::min() ? 0.0f : x;
}
} // namespace

void Engine::process (float* const* audio, int numChannels, int numSamples) noexcept
{
    const int n = std::min (numChannels, channels);
    updateAutomaticRf (false);
    samplesSinceRf += numSamples;
    if (numSamples < 1 || n < 1)
        return;
    if (fresh)
        adoptTargets (false); // reset between blocks without new targets: start from the last ones

    for (int offset = 0; offset < numSamples; offset += kSubBlock)
    {
        const int m = std::min (kSubBlock, numSamples - offset);
        if (target.bypass && bypassMix >= 1.0)
        {
            passDry (audio, n, offset, m);
            continue;
        }
        if (sleeping)
            wake();
        if (modeSwitch == ModeSwitch::idle && target.economy != (mode == Mode::economy))
            modeSwitch = ModeSwitch::fadingOut;

        smoothSubBlock();
        blockInputPeak = {};
        blockOutputPeak = {};
        blockMachinePeak = {};
        blockNodeMin = { 1e9, 1e9, 1e9 };
        blockNodeMax = { -1e9, -1e9, -1e9 };

        if (mode == Mode::economy)
        {
            processEconomy (audio, n, offset, m);
        }
        else
        {
            applyNetworkChanges();
            applyOutputChanges();
            ironCurrent = smoothedSettings.ferOn ? ferCurrent (smoothedSettings.ferPot, *circuit) : 0.0;
            if (n == 2)
                processFull<2> (audio, offset, m);
            else
                processFull<1> (audio, offset, m);
            networkFade.advance (factor * m);
            network.rampOutput = false;
            outputFade.advance (ecoFactor * m);
        }
        publishMeters (n);
        applyModeFade (audio, n, offset, m);
    }
}

void Engine::passDry (float* const* audio, int n, int offset, int m) noexcept
{
    // fully bypassed: no modelling, only the input delayed like the processed signal would be
    const int delay = latency.load (std::memory_order_relaxed);
    for (int c = 0; c < n; ++c)
    {
        float peak = 0.0f;
        float* samples = audio[c] + offset;
        for (int k = 0; k < m; ++k)
        {
            samples[k] = dry[(size_t) c].push (samples[k], delay);
            peak = std::max (peak, std::abs (samples[k]));
        }
        outputPeak[(size_t) c].raiseTo (peak);
    }
    sleeping = true;
    if (target.economy != (mode == Mode::economy))
    {
        mode = target.economy ? Mode::economy : Mode::full;
        latency.store (mode == Mode::economy ? iirLatency : firLatency, std::memory_order_relaxed);
        modeSwitch = ModeSwitch::idle;
        modeGain = 1.0;
    }
}

void Engine::smoothSubBlock() noexcept
{
    smoothControls (smoothedControls, target.controls, smoothing);
    smoothSettings (smoothedSettings, target.settings, smoothing);

    ramps.input.moveTowards (targetGains.input, smoothing);
    ramps.trim.moveTowards (targetGains.trim, smoothing);
    ramps.output.moveTowards (targetGains.output, smoothing);
}

void Engine::applyNetworkChanges() noexcept
{
    if (! sameDiscreteControls (target.controls, networkControls) || target.networkBypass != networkBypass)
    {
        // a selector or switch: cross-fade from the old network to the new one
        previousNetwork = network;
        previousNetworkStates = networkStates;
        networkFade.start();
        networkControls = target.controls;
        networkBypass = target.networkBypass;
        redesignNetwork();
    }
    else if (knobDifference (smoothedControls, networkControls) > 1e-7)
    {
        // a knob: rebuild in place, keeping the states, and ease the output equation over
        const auto cdFrom = network.model.cd;
        const double ddFrom = network.model.dd;
        redesignNetwork();
        network.cdFrom = cdFrom;
        network.ddFrom = ddFrom;
        network.rampOutput = true;
    }
}

void Engine::applyOutputChanges() noexcept
{
    const auto& s = target.settings;
    if (target.outputStage != outputStageOn || s.q1Type != outputSettings.q1Type || s.q2Type != outputSettings.q2Type
        || makeupVersion != networkControls.version || makeupTransformer != networkControls.inputTransformer)
    {
        previousOutput = output;
        previousOutputStates = outputStates;
        outputFade.start();
        outputStageOn = target.outputStage;
        outputSettings = smoothedSettings;
        redesignOutput (true);
    }
    else if (output.enabled && trimmerDifference (smoothedSettings, outputSettings) > 0.5)
    {
        reconfigureOutputInPlace();
    }
}

void Engine::stepNetworkPaths (const double* u, double* y, int n, int offset, double ramp) noexcept
{
    stepNetworkPair (network, networkStates, u, y, n, ramp);
    if (networkFade.active)
    {
        double old[2] {};
        stepNetworkPair (previousNetwork, previousNetworkStates, u, old, n, 1.0);
        const double w = networkFade.weight (offset);
        for (int c = 0; c < n; ++c)
            y[c] = y[c] * w + old[c] * (1.0 - w);
    }
}

void Engine::stepOutputPaths (const double* in, double* out, int n, int offset) noexcept
{
    runOutputPath (output, outputStates, in, out, n, ironCurrent, &blockNodeMin, &blockNodeMax);
    if (outputFade.active)
    {
        double old[2] {};
        runOutputPath (previousOutput, previousOutputStates, in, old, n, ironCurrent, nullptr, nullptr);
        const double w = outputFade.weight (offset);
        for (int c = 0; c < n; ++c)
            out[c] = out[c] * w + old[c] * (1.0 - w);
    }
}

template <int N>
void Engine::processFull (float* const* audio, int offset, int m) noexcept
{
    // A software pipeline: the input side of host sample k (up-sampler, network and input transformer,
    // half-band decimator) runs beside the output side of sample k − 1 (amplifier, output transformer,
    // down-sampler). The two share nothing within a sample, so their long chains of dependent
    // operations (Newton steps waiting on divisions and square roots) overlap in the processor instead
    // of running one after the other. Every channel still sees exactly the same operations. The output is
    // written once the sub-block is through, so the input samples stay readable in `audio` until then.
    double stageIn[2][N][kMaxFactor / 2];
    SubBlockFloats dryIn[N];
    SubBlock machineOut[N];
    double outputGain[kSubBlock];
    const int delay = latency.load (std::memory_order_relaxed);
    const int outputEvery = factor / ecoFactor; // network steps per output-side step
    // where an input-side and an output-side step meet, one call solves the transformers of both sides (in
    // stereo the amplifiers run a network step ahead of their transformers, so there must be one between)
    const bool bothTransformersTogether =
        (N == 1 ? canStepBothPaths (network, output)
                : canStepBothPathsStereo (network, output) && outputEvery >= 2) &&
        !networkFade.active && !outputFade.active;
    // the paths are not redesigned within the sub-block
    const FourLoops fourLoops =
        N == 2 && bothTransformersTogether ? stereoLoops (network, output) : FourLoops{};

    for (int k = 0; k <= m; ++k)
    {
        const bool inputSide = k < m;
        const bool outputSide = k > 0;
        auto& next = stageIn[k & 1];
        const auto& current = stageIn[(k + 1) & 1];

        // stereo, both sides running: each output step's amplifiers run a network step ahead, its
        // transformers in one four-lane solve with the input transformers
        const bool stereoTogether = N == 2 && inputSide && outputSide && bothTransformersTogether;
        StereoOutputDrives outputDrives{};
        double upsampled[N][kMaxFactor];
        double networkOut[N][kMaxFactor];
        double stageOut[N][kMaxFactor / 2];
        double gTrim = 1.0;
        if (inputSide)
        {
            const double gIn = ramps.input.at (k + 1, m);
            gTrim = ramps.trim.at (k + 1, m);
            outputGain[k] = ramps.output.at (k + 1, m);
            for (int c = 0; c < N; ++c)
                dryIn[c][k] = audio[c][offset + k];
            if constexpr (N == 2)
                upStereo.upsample (dryIn[0][k] * gIn, dryIn[1][k] * gIn, upsampled[0], upsampled[1]);
            else
                upMono[0].upsample (dryIn[0][k] * gIn, upsampled[0]);
        }

        for (int j = 0; j < factor; ++j)
        {
            // how far an in-place redesign has eased the output equation over (unused otherwise)
            const double ramp = network.rampOutput ? (double) (k * factor + j + 1) / (m * factor) : 1.0;
            const bool outputStep = outputSide && j % outputEvery == outputEvery - 1;
            if constexpr (N == 1)
            {
                if (inputSide && outputStep && bothTransformersTogether)
                {
                    const int i = j / outputEvery;
                    double y = 0.0;
                    stepBothPaths (network, networkStates, upsampled[0][j], y, ramp, output, outputStates,
                                   current[0][i], stageOut[0][i], ironCurrent, &blockNodeMin, &blockNodeMax);
                    networkOut[0][j] = y * gTrim;
                    continue;
                }
            }
            else if (stereoTogether && outputStep)
            {
                const double u[2] = { upsampled[0][j], upsampled[1][j] };
                double y[2]{}, secondary[2]{};
                stepBothPathsStereo (network, networkStates, u, y, ramp, output, outputStates, outputDrives,
                                     fourLoops, secondary);
                const int i = j / outputEvery;
                for (int c = 0; c < 2; ++c)
                {
                    networkOut[c][j] = y[c] * gTrim;
                    stageOut[c][i] = secondary[c];
                }
                continue;
            }
            if (inputSide)
            {
                double in[2] {}, out[2] {};
                for (int c = 0; c < N; ++c)
                    in[c] = upsampled[c][j];
                stepNetworkPaths (in, out, N, k * factor + j, ramp);
                for (int c = 0; c < N; ++c)
                    networkOut[c][j] = out[c] * gTrim;
            }
            if (stereoTogether && j % outputEvery == outputEvery - 2)
            {
                // the amplifiers of the coming output step, beside this step's input transformers
                const int i = (j + 1) / outputEvery;
                const double stageInput[2] = { current[0][i], current[1][i] };
                outputDrives = beginOutputStepStereo (output, outputStates, stageInput, ironCurrent,
                                                      &blockNodeMin, &blockNodeMax);
            }
            if (outputStep)
            {
                const int i = j / outputEvery;
                double in[2] {}, out[2] {};
                for (int c = 0; c < N; ++c)
                    in[c] = current[c][i];
                stepOutputPaths (in, out, N, (k - 1) * ecoFactor + i);
                for (int c = 0; c < N; ++c)
                    stageOut[c][i] = out[c];
            }
        }

        if (inputSide)
        {
            for (int c = 0; c < N; ++c)
            {
                double peak = 0.0;
                for (int j = 0; j < factor; ++j)
                    peak = std::max (peak, std::abs (upsampled[c][j]));
                blockInputPeak[(size_t) c] = std::max (blockInputPeak[(size_t) c], (float) peak);
            }
            if (factor >= 2)
            {
                for (int i = 0; i < ecoFactor; ++i)
                {
                    if constexpr (N == 2)
                        halfStereo.downsample (&networkOut[0][2 * i], &networkOut[1][2 * i], next[0][i], next[1][i]);
                    else
                        next[0][i] = halfMono[0].downsample (&networkOut[0][2 * i]);
                }
            }
            else
            {
                for (int c = 0; c < N; ++c)
                    next[c][0] = networkOut[c][0];
            }
        }

        if (outputSide)
        {
            if constexpr (N == 2)
                downStereo.downsample (stageOut[0], stageOut[1], machineOut[0][k - 1], machineOut[1][k - 1]);
            else
                machineOut[0][k - 1] = downMono[0].downsample (stageOut[0]);
        }
    }
    writeOutputs (audio, offset, dryIn, machineOut, outputGain, N, m, delay);
}

template void Engine::processFull<1> (float* const*, int, int) noexcept;
template void Engine::processFull<2> (float* const*, int, int) noexcept;

void Engine::writeOutputs (float* const* audio, int offset, const SubBlockFloats* x, const SubBlock* y,
                           const double* gOut, int n, int m, int delay) noexcept
{
    // the model's output y mixed with the dry input, delayed like the model, by the host-bypass ramp; the
    // delay lines and the peaks run a channel at a time
    double mix[kSubBlock];
    if (bypassMix == bypassGoal())
        std::fill (mix, mix + m, bypassMix); // the ramp is at rest: nothing to advance
    else
        for (int k = 0; k < m; ++k)
        {
            advanceBypassMix();
            mix[k] = bypassMix;
        }
    for (int c = 0; c < n; ++c)
    {
        float dryIn[kSubBlock], outMagnitude[kSubBlock], machineMagnitude[kSubBlock];
        dry[(size_t) c].push (x[c], dryIn, m, delay);
        float* samples = audio[c] + offset;
        for (int k = 0; k < m; ++k)
        {
            const double out = dryIn[k] * mix[k] + y[c][k] * gOut[k] * (1.0 - mix[k]);
            samples[k] = normalOrZero ((float) out);
            outMagnitude[k] = (float) std::abs (out);
            machineMagnitude[k] = (float) std::abs (y[c][k]);
        }
        blockOutputPeak[(size_t) c] = largestOf (outMagnitude, m, blockOutputPeak[(size_t) c]);
        blockMachinePeak[(size_t) c] = largestOf (machineMagnitude, m, blockMachinePeak[(size_t) c]);
    }
}

void Engine::advanceBypassMix() noexcept
{
    const double goal = bypassGoal();
    if (bypassMix < goal)
        bypassMix = std::min (goal, bypassMix + bypassStep);
    else if (bypassMix > goal)
        bypassMix = std::max (goal, bypassMix - bypassStep);
}

void Engine::applyModeFade (float* const* audio, int n, int offset, int m) noexcept
{
    for (int k = 0; k < m && modeSwitch != ModeSwitch::idle; ++k)
    {
        for (int c = 0; c < n; ++c)
            audio[c][offset + k] = normalOrZero (audio[c][offset + k] * (float) modeGain);

        if (modeSwitch == ModeSwitch::fadingOut)
        {
            modeGain = std::max (0.0, modeGain - modeStep);
            if (modeGain <= 0.0)
            {
                switchMode();
                modeSwitch = ModeSwitch::fadingIn;
                for (int c = 0; c < n; ++c)
                    std::fill (audio[c] + offset + k + 1, audio[c] + offset + m, 0.0f);
                return;
            }
        }
        else
        {
            modeGain = std::min (1.0, modeGain + modeStep);
            if (modeGain >= 1.0)
                modeSwitch = ModeSwitch::idle;
        }
    }
}

void Engine::publishMeters (int n) noexcept
{
    for (int c = 0; c < n; ++c)
    {
        inputPeak[(size_t) c].raiseTo (blockInputPeak[(size_t) c]);
        outputPeak[(size_t) c].raiseTo (blockOutputPeak[(size_t) c]);
        machineOutputPeak[(size_t) c].raiseTo (blockMachinePeak[(size_t) c]);
    }
    for (size_t node = 0; node < 3; ++node)
    {
        nodeMinimum[node].lowerTo ((float) blockNodeMin[node]);
        nodeMaximum[node].raiseTo ((float) blockNodeMax[node]);
    }
}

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
        measured = measured || minima[i] < 1e8f;
    }
    return measured;
}

} // namespace tarvel
