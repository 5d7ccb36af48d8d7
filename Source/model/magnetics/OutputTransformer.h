#pragma once

#include "MagneticCore.h"
#include "model/circuit/CircuitDescription.h"

#include <array>
#include <complex>

namespace tarvel
{

/** The output side: coupling capacitor from the stage, primary winding with an adjustable DC bias
    current ("iron"), hysteretic core, and a secondary with leakage, winding resistance and an
    RC-damped load. Always uses the first variant's transformer values. */
class OutputTransformer
{
public:
    struct State
    {
        CoreState core;
        double vCap = 0.0;  // coupling capacitor voltage
        double iCap = 0.0;  // its current in the last sample
        double iSec = 0.0;  // secondary leakage current
        double vSnub = 0.0; // snubber capacitor voltage
        double eSec = 0.0;  // secondary EMF of the last sample
        double iBias = 0.0; // smoothed bias current
    };

    void configure (double sampleRate, bool linearCore, const CircuitDescription& description);

    /** Zero state with the coupling capacitor charged to the stage's quiescent emitter voltage. */
    void initState (State& state, double vCap0) const noexcept;

    /** One sample: vStage is the stage's emitter voltage (V), iBiasTarget the bias current the iron feed
        asks for (A, 0 with the feed off); returns the secondary output voltage. */
    double process (State& state, double vStage, double iBiasTarget) const noexcept
    {
        int newtonIterations = 0;
        return process (state, vStage, iBiasTarget, newtonIterations);
    }

    /** As above, also reporting the core's Newton iterations for this sample (0 with the linear core). */
    double process (State& state, double vStage, double iBiasTarget, int& newtonIterations) const noexcept;

    /** Two channels of one sample, each with its own state, emitter voltage and output, both with the same
        bias target; bit-identical to a process call per channel, with the two cores solved together. */
    void process2 (State& s0, State& s1, double vStage0, double vStage1, double iBiasTarget, double& y0,
                   double& y1) const noexcept;

    /** Small-signal response from the stage's emitter to the secondary output. */
    static std::complex<double> linearGain (double hz, const CircuitDescription& description);

    /** What the core's primary loop sees in one sample. */
    struct LoopDrive
    {
        double a;   // loop EMF: the stage, the coupling capacitor's companion source and the bias feed, V
        double iL0; // secondary current predicted without the new EMF, A
    };

    // The steps of process around the core's solve, for callers that solve the core together with another
    // loop: beginSample, then solveTransformer on primaryLoop() with (a, iL0), then finishSample.
    inline LoopDrive beginSample (State& state, double vStage, double iBiasTarget) const noexcept;
    inline double finishSample (State& state, const LoopDrive& drive, double v) const noexcept;
    bool hasHystereticCore() const noexcept { return !linearCore; }
    const TransformerLoop& primaryLoop() const noexcept { return loop; }

private:
    inline double linearCoreVoltage (CoreState& core, const LoopDrive& drive) const noexcept;

    double T = 1.0 / 48000.0;
    bool linearCore = false;
    double biasSmoothing = 0.0; // one-pole coefficient of the bias current per sample
    double cOutput = 0.0;
    double lPrimary = 0.0;
    std::array<std::array<double, 2>, 2> secAd{}; // secondary (iSec, vSnub) per sample
    std::array<double, 2> secBd{};                // per volt of e[n−1] + e[n]
    std::array<double, 2> secOut{};               // output voltage per iSec and per vSnub
    CoreParams core{};
    double turns = 1.0;
    double rPrimary = 0.0;
    double rWinding = 0.0;
    double lLeak = 0.0;
    double lMagnetising = 0.0;

    // derived once per configure for the per-sample path
    double rCap = 0.0;           // companion resistance of cOutput, T/(2·cOutput)
    double loopResistance = 0.0; // rPrimary + rCap
    double invLoopResistance = 0.0;
    double invTurns = 1.0;
    double halfT = 0.0;
    double linearInvL = 0.0;           // 1 / magnetising inductance of the linear core
    double linearInvDenominator = 1.0; // 1 / ((T/2/L + gL/turns²)·w + 1)
    TransformerLoop loop;              // the hysteretic core's loop: rPrimary + rCap, loaded by the secondary
};

inline OutputTransformer::LoopDrive OutputTransformer::beginSample (State& s, double vStage,
                                                                    double iBiasTarget) const noexcept
{
    s.iBias += (iBiasTarget - s.iBias) * biasSmoothing;

    // Primary loop: the capacitor's trapezoidal companion in series with the winding resistance, and the
    // secondary current as predicted without the new EMF (its conductance to that EMF is secBd[0]).
    return { vStage - s.vCap - rCap * s.iCap + rCap * s.iBias,
             secAd[0][0] * s.iSec + secAd[0][1] * s.vSnub + secBd[0] * s.eSec };
}

inline double OutputTransformer::finishSample (State& s, const LoopDrive& drive, double v) const noexcept
{
    const double iPrimary = (drive.a - v) * invLoopResistance;
    const double iCapNew = iPrimary - s.iBias;
    s.vCap += rCap * (s.iCap + iCapNew);
    s.iCap = iCapNew;

    const double e = v * invTurns;
    const double iSecOld = s.iSec;
    s.iSec = drive.iL0 + secBd[0] * e;
    s.vSnub = secAd[1][0] * iSecOld + secAd[1][1] * s.vSnub + secBd[1] * (s.eSec + e);
    s.eSec = e;
    return secOut[0] * s.iSec + secOut[1] * s.vSnub;
}

} // namespace tarvel
