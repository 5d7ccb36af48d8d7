#pragma once

#include "CircuitDescription.h"
#include "MagneticCore.h"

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

    /** One sample: vStage is the stage's emitter voltage; returns the secondary output voltage. */
    double process (State& state, double vStage, double iBiasTarget) const noexcept;

    /** Small-signal response from the stage's emitter to the secondary output. */
    static std::complex<double> linearGain (double hz, const CircuitDescription& description);

private:
    double T = 1.0 / 48000.0;
    bool linearCore = false;
    double biasSmoothing = 0.0;
    double cOutput = 0.0;
    double lPrimary = 0.0;
    std::array<std::array<double, 2>, 2> secAd {};
    std::array<double, 2> secBd {};
    std::array<double, 2> secOut {}; // output voltage per iSec and per vSnub
    CoreParams core {};
    double turns = 1.0;
    double rPrimary = 0.0;
    double rWinding = 0.0;
    double lLeak = 0.0;
    double lMagnetising = 0.0;
};

} // namespace tarvel
