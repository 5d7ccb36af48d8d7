/*
 * Sets up the engine and rebuilds its models when the rate, the targets or the mode change.
 * prepare derives the rates, filters, fade lengths and latencies, then calls reset, which marks
 * the engine fresh. The next setTargets stores the targets, settles the automatic feedback
 * resistor and, if fresh, adopts everything without smoothing. Switching to full mode and waking
 * follow the same path: clear states, recalibrate if needed, adopt. Throughout, the resistor is
 * settled before adoption, because adoption copies the settings that contain it.
 */
#include "Engine.h"

#include "model/calibration/Calibration.h"
#include "model/network/NetworkModel.h"

#include <cmath>
#include <complex>

namespace tarvel
{

namespace
{
double decibelsToGain (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

Engine::Engine() : circuit (&defaultCircuit())
{
    smoothedSettings.ferPot = 23500.0;
    // Gives the gains valid values from the default targets before setTargets is first called.
    targetGains = linearGainsOf (target);
}

void Engine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = numChannels < 2 ? 1 : 2;

    // oversampling factors by host rate
    if (sampleRate <= 50000.0)
        factor = 8, ecoFactor = 4, halfbandStages = 2;
    else if (sampleRate <= 100000.0)
        factor = 4, ecoFactor = 2, halfbandStages = 1;
    else if (sampleRate <= 200000.0)
        factor = 2, ecoFactor = 1, halfbandStages = 0;
    else
        factor = 1, ecoFactor = 1, halfbandStages = 0;

    fullRate = factor * sampleRate;
    ecoRate = ecoFactor * sampleRate;

    // The stop band starts where content would fold back onto the pass band. At 44100 Hz the pass
    // edge is 19999.35 Hz and the stop edge 24100.65 Hz; at 96000 Hz the 40000 Hz cap applies and
    // the stop edge is 56000 Hz.
    const double passEdge = std::min (40000.0, 0.4535 * sampleRate);
    upDesign = FirDesign::designSingle (fullRate, factor, passEdge, sampleRate - passEdge, 100.0, 0);
    // The 2:1 step from fullRate to ecoRate exists only when the two differ; with factor 1 they
    // are equal and the design stays empty.
    halfDesign = factor >= 2
                     ? FirDesign::designSingle (fullRate, 2, passEdge, ecoFactor * sampleRate - passEdge, 100.0, 2 * factor)
                     : FirDesign {};
    downDesign = FirDesign::designSingle (ecoRate, ecoFactor, passEdge, sampleRate - passEdge, 100.0, 0);
    for (int c = 0; c < kMaxChannels; ++c)
    {
        upMono[(size_t) c].prepare (upDesign);
        halfMono[(size_t) c].prepare (halfDesign);
        downMono[(size_t) c].prepare (downDesign);
    }
    upStereo.prepare (upDesign);
    halfStereo.prepare (halfDesign);
    downStereo.prepare (downDesign);
    firLatency = firChainLatency (upDesign, halfDesign, downDesign);

    smoothing = 1.0 - std::exp (-16.0 / (0.03 * sampleRate)); // 30 ms, applied once per 16 samples
    // Each fade lasts 20 ms counted at its own path's rate: at 44100 Hz that is 7056 samples here
    // and 3528 for the output. The minimum of 1 matters because Crossfade::weight divides by the
    // length.
    networkFade.length = std::max (1, (int) std::lround (0.02 * fullRate));
    outputFade.length = std::max (1, (int) std::lround (0.02 * ecoRate));
    bypassStep = 1.0 / (0.02 * sampleRate);

    // Transition widths relative to the rate each half-band runs at, chosen to keep 20 kHz in the
    // pass band. At 44100 Hz they are about 0.023 and 0.137; host rates of 40000 Hz or less would
    // give zero or negative widths without the clamp.
    const double t1 = std::clamp (0.25 - 20000.0 / (2.0 * sampleRate), 0.01, 0.24);
    const double t2 = std::clamp (0.25 - 20000.0 / (4.0 * sampleRate), 0.01, 0.24);
    halfbands[0].design (t1, 80.0); // first up
    halfbands[1].design (t2, 80.0); // second up
    halfbands[2].design (t2, 80.0); // second down
    halfbands[3].design (t1, 80.0); // first down
    // Needs the half-band designs and stage count set above, and must precede the sizing of the
    // dry lines.
    iirLatency = measureHalfbandLatency();
    designEconomyFitFilters();

    economyFade.length = std::max (1, (int) std::lround (0.02 * sampleRate * economyOversampling()));
    modeStep = 1.0 / (0.01 * sampleRate);

    latency.store (mode == Mode::economy ? iirLatency : firLatency, std::memory_order_relaxed);
    // Sized for the longer of the two latencies, so a mode switch while running needs no
    // allocation.
    for (auto& line : dry)
        line.prepare (std::max (firLatency, iirLatency));

    reset();
}

// Changes only the mode state; the published latency follows when prepare runs.
void Engine::startInMode (bool economy) noexcept
{
    mode = economy ? Mode::economy : Mode::full;
    modeSwitch = ModeSwitch::idle;
    modeGain = 1.0;
}

int Engine::measureHalfbandLatency() const
{
    // group delay at 1 kHz of the economy mode's half-band chain, from its impulse response
    auto filters = halfbands;
    for (auto& f : filters)
        f.reset();

    constexpr int length = 4096;
    std::complex<double> h999 {}, h1001 {};
    for (int n = 0; n < length; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        double y = x;
        if (halfbandStages == 2)
        {
            const auto a = filters[0].up (x);
            // One host sample becomes two and then four; each filter must see its samples in time
            // order because it carries state from one call to the next.
            const auto lo = filters[1].up (a[0]);
            const auto hi = filters[1].up (a[1]);
            const double first = filters[2].down (lo[0], lo[1]);
            const double second = filters[2].down (hi[0], hi[1]);
            y = filters[3].down (first, second);
        }
        else if (halfbandStages == 1)
        {
            const auto a = filters[0].up (x);
            y = filters[3].down (a[0], a[1]);
        }
        const double w = -2.0 * 3.14159265358979323846 * n / sampleRate;
        h999 += y * std::polar (1.0, w * 999.0);
        h1001 += y * std::polar (1.0, w * 1001.0);
    }
    // Group delay is the negative phase slope, and 999 to 1001 Hz spans 4π rad/s. A pure delay of
    // 5 samples at 48000 Hz gives a phase of -4π · 5 / 48000 and so returns 5. Taking the angle of
    // the ratio avoids wrapping for delays under a quarter of a second. With no half-band stages
    // the impulse passes unchanged and the result is 0.
    const double phase = std::arg (h1001 / h999);
    return std::max (0, (int) std::lround (-phase / (4.0 * 3.14159265358979323846) * sampleRate));
}

// Fits one high-pass per version to the stage's gains at 1 kHz and 20 Hz, at fixed reference
// settings with a resistor calibrated for them. The live settings do not enter, so only prepare
// has to run this. The transformer's two gains do not depend on the version.
void Engine::designEconomyFitFilters()
{
    const double transformer1k = std::abs (OutputTransformer::linearGain (1000.0, *circuit));
    const double transformer20 = std::abs (OutputTransformer::linearGain (20.0, *circuit));
    for (int v = 0; v < 2; ++v)
    {
        OutputStageSettings s;
        s.q1Type = s.q2Type = JfetType::B;
        s.rv1 = 1200.0, s.rv1Open = 0.0, s.rv2 = 120.0, s.biasR = 0.0, s.ferOn = false, s.ferPot = 23500.0;
        s.rf = calibrateRf (static_cast<Version> (v), true, s, *circuit);
        ActiveStage stage;
        stage.configure (s, *circuit);
        stageFit[(size_t) v].design (std::abs (stage.smallSignalGain (1000.0)), std::abs (stage.smallSignalGain (20.0)),
                                     sampleRate);
        transformerFit[(size_t) v].design (transformer1k, transformer20, sampleRate);
    }
}

// Leaves the output stage zeroed, not at its operating point; redesignOutput (true) has to follow
// before full-mode audio runs.
void Engine::resetFullModeStates() noexcept
{
    for (int c = 0; c < kMaxChannels; ++c)
    {
        upMono[(size_t) c].reset();
        halfMono[(size_t) c].reset();
        downMono[(size_t) c].reset();
    }
    upStereo.reset();
    halfStereo.reset();
    downStereo.reset();
    networkStates = {};
    previousNetworkStates = {};
    outputStates = {};
    previousOutputStates = {};
    networkFade.end();
    outputFade.end();
}

// Keeps the mode, the designs and the cached resistor calibration. The current bypass mix also
// stays until fresh makes the next setTargets replace it.
void Engine::reset() noexcept
{
    resetFullModeStates();
    for (auto& line : dry)
        line.reset();
    for (auto& f : halfbands)
        f.reset();
    chainStates = {};
    previousChainStates = {};
    stageFitStates = {};
    transformerFitStates = {};
    economyFade.end();
    modeSwitch = ModeSwitch::idle;
    modeGain = 1.0;
    sleeping = false;
    fresh = true;
}

Engine::LinearGains Engine::linearGainsOf (const Targets& t) noexcept
{
    // full scale is the peak of a sine at the reference level
    const double referenceVolts = decibelsToGain (t.referenceDbu) * std::sqrt (1.2);
    return { decibelsToGain (t.inputGainDb) * referenceVolts, decibelsToGain (t.trimDb),
             decibelsToGain (t.outputGainDb) / referenceVolts };
}

void Engine::setTargets (const Targets& t) noexcept
{
    target = t;
    targetGains = linearGainsOf (target);
    // Must come after the copy, since it overwrites the resistor value just received in target.
    updateAutomaticRf (fresh);
    if (fresh)
        adoptTargets (false);
}

// Jumps to the targets by setting both the smoothed and the applied values, so no ramp is left to
// run. Mode switches and wake-ups pass true to keep a bypass fade where it stands.
void Engine::adoptTargets (bool keepBypassMix) noexcept
{
    smoothedControls = target.controls;
    networkControls = target.controls;
    networkBypass = target.networkBypass;
    smoothedSettings = target.settings;
    outputSettings = target.settings;
    outputStageOn = target.outputStage;
    if (! keepBypassMix)
        bypassMix = bypassGoal();

    ramps.input.holdAt (targetGains.input);
    ramps.trim.holdAt (targetGains.trim);
    ramps.output.holdAt (targetGains.output);

    // The network goes first because redesignOutput reads the version and transformer choice from
    // networkControls.
    redesignNetwork();
    redesignOutput (true);
    if (mode == Mode::economy)
        configureEconomy (true); // the chain may have been built for another rate
    fresh = false;
}

void Engine::updateAutomaticRf (bool force) noexcept
{
    if (! target.automaticRf)
        return;

    const auto& s = target.settings;
    const auto& c = target.controls;
    // The shifted trimmer values start at bit 8, so the key's low byte comes from this class alone
    // and can be compared separately below. Trimmers are rounded to whole units, so smaller moves
    // need not trigger a calibration.
    const std::uint64_t cls = (std::uint64_t) ((int) c.version * 2 + (c.inputTransformer ? 1 : 0)
                                               + (int) s.q2Type * 4 + (int) s.q1Type * 12);
    const std::uint64_t key = cls ^ ((std::uint64_t) std::llround (s.rv1) << 8)
                              ^ ((std::uint64_t) std::llround (s.rv2) << 28)
                              ^ ((std::uint64_t) std::llround (s.rv1Open) << 44);
    if (key != rfKey)
        rfDirty = true;

    // a grade, variant or transformer change recalibrates at once; trimmer moves at most every 1024 samples
    const bool classChanged = (cls & 0xFF) != (rfKey & 0xFF);
    // While a trimmer moves, rfDirty stays set and the previous calibration remains in use, so the
    // last move is still picked up once 1024 samples have passed. Even a forced call skips the
    // calibration if nothing changed. The initial all-ones key counts as a class change.
    if (rfDirty && (force || classChanged || samplesSinceRf > 1023))
    {
        rfCached = calibrateRf (c.version, c.inputTransformer, s, *circuit);
        rfKey = key;
        rfDirty = false;
        samplesSinceRf = 0;
        ++rfCalibrations;
        publishedRfOhms.store (rfCached, std::memory_order_relaxed);
    }
    if (rfCached > 0.0)
        target.settings.rf = rfCached;
}

void Engine::redesignNetwork() noexcept
{
    networkControls = withKnobsOf (networkControls, smoothedControls);
    network.design (networkControls, networkBypass, *circuit, fullRate);
}

// The make-up gain follows what is applied to the network, not the target, and is set even when
// the stage is off. With reinit the states start at the operating point, which is available only
// after configure.
void Engine::redesignOutput (bool reinit) noexcept
{
    output.enabled = outputStageOn;
    makeupVersion = networkControls.version;
    makeupTransformer = networkControls.inputTransformer;
    output.makeupGain = makeupGain (makeupVersion, makeupTransformer, *circuit);
    if (! output.enabled)
        return;

    output.stage.configure (outputSettings, *circuit);
    output.stage.discretize (ecoRate);
    output.transformer.configure (ecoRate, false, *circuit);
    if (reinit)
        for (auto& s : outputStates)
        {
            output.stage.initState (s.stage);
            output.transformer.initState (s.transformer, output.stage.operatingPoint()[ActiveStage::emitter]);
        }
}

// Applies the smoothed settings while the audio runs: the states continue and the make-up version
// stays as last designed, so only the coefficients move.
void Engine::reconfigureOutputInPlace() noexcept
{
    outputSettings = smoothedSettings;
    output.makeupGain = makeupGain (makeupVersion, makeupTransformer, *circuit);
    output.stage.configure (outputSettings, *circuit);
    output.stage.discretize (ecoRate);
    output.transformer.configure (ecoRate, false, *circuit);
}

// Without resetStates the filters and chain carry on from their present states under the new
// coefficients. The run is built from the chain, so it must follow chain.configure.
void Engine::configureEconomy (bool resetStates) noexcept
{
    const double economyRate = sampleRate * economyOversampling();
    economyControls = withKnobsOf (target.controls, smoothedControls);
    economyNetworkBypass = target.networkBypass;
    chain.configure (economyControls, economyNetworkBypass, *circuit, economyRate);
    chainRun.build (chain, economyOversampling());
    if (! resetStates)
        return;
    for (auto& f : halfbands)
        f.reset();
    stageFitStates = {};
    transformerFitStates = {};
    chainStates = {};
}

// The latency is published first, then the entered mode's states are cleared, since they are left
// over from when it last ran. Full mode also re-adopts the targets to start its output stage at
// the operating point.
void Engine::switchMode() noexcept
{
    mode = target.economy ? Mode::economy : Mode::full;
    latency.store (mode == Mode::economy ? iirLatency : firLatency, std::memory_order_relaxed);
    if (mode == Mode::economy)
    {
        economyFade.end();
        configureEconomy (true);
        return;
    }
    resetFullModeStates();
    fresh = true;
    updateAutomaticRf (true);
    adoptTargets (true);
}

void Engine::wake() noexcept
{
    // the economy chain restarts from zeroed states: a cross-fade frozen by the sleep must not resume
    economyFade.end();
    resetFullModeStates();
    fresh = true;
    updateAutomaticRf (true);
    adoptTargets (true); // also rebuilds the economy chain when in economy mode
    sleeping = false;
}

} // namespace tarvel
