#pragma once

#include "AtomicMeter.h"
#include "DryDelay.h"
#include "FirstOrderHighPass.h"
#include "NetworkPath.h"
#include "OutputPath.h"
#include "Smoothing.h"
#include "Targets.h"
#include "engine/oversampling/FirDesign.h"
#include "engine/oversampling/HalfbandPair.h"
#include "engine/oversampling/ResamplerChannel.h"
#include "engine/oversampling/ResamplerStereo.h"
#include "model/circuit/CircuitDescription.h"
#include "model/network/LinearChain.h"
#include "model/network/LinearChainRun.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tarvel
{

/** The real-time signal engine: one or two channels of float audio processed in place through the
    modelled circuit at an oversampled rate, delayed by a fixed reported latency. Every parameter change
    is smoothed or cross-faded. Not copyable: the resamplers point at the engine's own filter designs. */
class Engine
{
public:
    Engine();
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    /** Message thread, audio stopped. `channels` is clamped to 1 or 2. Designs every filter, sizes every
        buffer and computes the latency, then resets. */
    void prepare (double sampleRate, int channels);

    /** Clears every state and marks the engine fresh: the next targets are adopted without smoothing. */
    void reset() noexcept;

    /** Message thread, audio stopped, before prepare: starts in the given mode without the fade a change
        takes while running, so that the latency reported after prepare is already the mode's own. */
    void startInMode (bool economy) noexcept;

    /** Audio thread, once per block before process. */
    void setTargets (const Targets& targets) noexcept;

    /** Audio thread. Processes min(numChannels, prepared channels) channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    float takeInputPeak (int channel) noexcept;
    float takeOutputPeak (int channel) noexcept;
    float takeMachineOutputPeak (int channel) noexcept;

    /** Writes the three node minima and maxima (Q1 drain, Q2 drain, emitter; volts) and resets them;
        returns whether any sample was measured since the last call. */
    bool takeNodeExtremes (float* minima, float* maxima) noexcept;

    /** Latency in samples at the host rate. */
    int latencySamples() const noexcept { return latency.load (std::memory_order_relaxed); }

    /** The automatically calibrated feedback resistor in ohms, 0 until first computed. */
    double publishedRf() const noexcept { return publishedRfOhms.load (std::memory_order_relaxed); }

    const CircuitDescription& description() const noexcept { return *circuit; }

    int oversamplingFactor() const noexcept { return factor; }
    int economyFactor() const noexcept { return ecoFactor; }
    int halfbandStageCount() const noexcept { return halfbandStages; }
    int fullModeLatency() const noexcept { return firLatency; }
    int economyModeLatency() const noexcept { return iirLatency; }
    bool inEconomyMode() const noexcept { return mode == Mode::economy; }

    /** Calibrations of the feedback resistor run so far (rate-limited on the audio thread). */
    std::uint64_t rfCalibrationCount() const noexcept { return rfCalibrations; }

private:
    enum class Mode
    {
        full,
        economy
    };
    enum class ModeSwitch
    {
        idle,
        fadingOut,
        fadingIn
    };

    static constexpr int kMaxChannels = 2;
    static constexpr int kSubBlock = 16;
    static constexpr int kMaxFactor = 8;

    /** A cross-fade from a previous path to the current one, counted in samples of the path's rate. */
    struct Crossfade
    {
        bool active = false;
        int counter = 0;
        int length = 1;

        void start() noexcept { active = true, counter = 0; }
        void end() noexcept { active = false, counter = 0; }
        /** Weight of the current path `offset` samples into the sub-block. */
        double weight (int offset) const noexcept { return std::min (1.0, (double) (counter + offset) / length); }
        void advance (int samples) noexcept
        {
            if (active && (counter += samples) >= length)
                end();
        }
    };

    struct Gains
    {
        GainRamp input, trim, output;
    };

    /** Volts per full scale in, trim, full scale per volt out. */
    struct LinearGains
    {
        double input = 1.0, trim = 1.0, output = 1.0;
    };
    static LinearGains linearGainsOf (const Targets& targets) noexcept;

    // configuration
    void adoptTargets (bool keepBypassMix) noexcept;
    void updateAutomaticRf (bool force) noexcept;
    void redesignNetwork() noexcept;
    void redesignOutput (bool reinit) noexcept;
    void reconfigureOutputInPlace() noexcept;
    void configureEconomy (bool resetStates) noexcept;
    void switchMode() noexcept;
    void wake() noexcept;
    void designEconomyFitFilters();
    int measureHalfbandLatency() const;
    void resetFullModeStates() noexcept;

    // processing
    void passDry (float* const* audio, int n, int offset, int m) noexcept;
    void smoothSubBlock() noexcept;
    void applyNetworkChanges() noexcept;
    void applyOutputChanges() noexcept;
    template <int N>
    void processFull (float* const* audio, int offset, int m) noexcept;
    void processEconomy (float* const* audio, int n, int offset, int m) noexcept;
    int economyOversampling() const noexcept;
    using SubBlock = double[kSubBlock];
    using OversampledSubBlock = double[4 * kSubBlock];
    using SubBlockFloats = float[kSubBlock];
    void upsampleEconomy (const SubBlock* u, OversampledSubBlock* out, int n, int m) noexcept;
    void downsampleEconomy (OversampledSubBlock* in, SubBlock* y, int n, int m) noexcept;
    void applyModeFade (float* const* audio, int n, int offset, int m) noexcept;
    void advanceBypassMix() noexcept;
    /** Where the host-bypass mix is heading: 1 bypassed, 0 processing. */
    double bypassGoal() const noexcept { return target.bypass ? 1.0 : 0.0; }
    void writeOutputs (float* const* audio, int offset, const SubBlockFloats* x, const SubBlock* y,
                       const double* gOut, int n, int m, int delay) noexcept;
    void publishMeters (int n) noexcept;

    void stepNetworkPaths (const double* u, double* y, int n, int offset, double ramp) noexcept;
    void stepOutputPaths (const double* in, double* out, int n, int offset) noexcept;

    // rates
    double sampleRate = 44100.0;
    double fullRate = 352800.0;
    double ecoRate = 176400.0;
    int factor = 8;
    int ecoFactor = 4;
    int channels = 2;
    std::atomic<int> latency { 0 };

    // FIR designs and resamplers: host → fullRate, fullRate → ecoRate (2:1), ecoRate → host
    FirDesign upDesign, halfDesign, downDesign;
    std::array<ResamplerChannel, kMaxChannels> upMono, halfMono, downMono;
    ResamplerStereo upStereo, halfStereo, downStereo;

    // network
    NetPath network, previousNetwork;
    std::array<NetState, kMaxChannels> networkStates, previousNetworkStates;
    Crossfade networkFade;

    // output stage
    OutPath output, previousOutput;
    std::array<OutState, kMaxChannels> outputStates, previousOutputStates;
    Crossfade outputFade;
    Version makeupVersion = Version::second;
    bool makeupTransformer = true;
    double ironCurrent = 0.0;

    // mode
    Mode mode = Mode::full;
    int firLatency = 0;
    int iirLatency = 0;
    int halfbandStages = 2;
    ModeSwitch modeSwitch = ModeSwitch::idle;
    double modeGain = 1.0;
    double modeStep = 1.0 / 441.0;

    // economy: per channel the first up, second up, second down and first down half-band filters
    LinearChain chain, previousChain;
    LinearChainRun chainRun; // chain, one host sample's worth of steps at a time
    std::array<LinearChain::State, kMaxChannels> chainStates, previousChainStates;
    Crossfade economyFade;
    Controls economyControls;
    bool economyNetworkBypass = false;
    std::array<HalfbandPair, 4> halfbands; // first up, second up, second down, first down; both channels
    std::array<FirstOrderHighPass, 2> stageFit;       // by version
    std::array<FirstOrderHighPass, 2> transformerFit; // by version
    std::array<std::array<FirstOrderHighPass::State, kMaxChannels>, 2> stageFitStates, transformerFitStates;

    // description (the built-in one: its make-up gains are cached)
    const CircuitDescription* circuit;

    // automatic feedback resistor
    double rfCached = 0.0;
    std::uint64_t rfKey = ~std::uint64_t (0);
    bool rfDirty = true;
    long long samplesSinceRf = 0;
    std::uint64_t rfCalibrations = 0;
    std::atomic<double> publishedRfOhms { 0.0 };

    // targets and what the models were last built from
    Targets target;
    Controls smoothedControls;
    OutputStageSettings smoothedSettings;
    Controls networkControls;       // applied to the network
    bool networkBypass = false;     // applied to the network
    OutputStageSettings outputSettings; // applied to the output stage
    bool outputStageOn = true;      // applied to the output stage
    bool fresh = true;
    bool sleeping = false;

    // gains (volts in, full scale out): the targets' values, computed once per block, and their ramps;
    // then the bypass mix
    LinearGains targetGains;
    Gains ramps;
    double bypassMix = 0.0;
    double bypassStep = 1.0 / 882.0;
    double smoothing = 0.0;

    // meters: raised once per sub-block from these local maxima
    std::array<float, kMaxChannels> blockInputPeak {}, blockOutputPeak {}, blockMachinePeak {};
    std::array<double, 3> blockNodeMin {}, blockNodeMax {};
    std::array<AtomicMeter, kMaxChannels> inputPeak {};
    std::array<AtomicMeter, kMaxChannels> outputPeak {};
    std::array<AtomicMeter, kMaxChannels> machineOutputPeak {};
    std::array<AtomicMeter, 3> nodeMinimum { AtomicMeter (1e9f), AtomicMeter (1e9f), AtomicMeter (1e9f) };
    std::array<AtomicMeter, 3> nodeMaximum { AtomicMeter (-1e9f), AtomicMeter (-1e9f), AtomicMeter (-1e9f) };

    // the unprocessed input, delayed for the bypass mix
    std::array<DryDelay, kMaxChannels> dry;
};

} // namespace tarvel
