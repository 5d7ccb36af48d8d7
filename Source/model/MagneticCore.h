#pragma once

#include "ComponentValues.h"

#include <array>
#include <utility>

namespace tarvel
{

/** Hysteretic core in circuit units: the field is the magnetising current (A), the magnetisation a
    flux linkage (V·s). */
struct CoreParams
{
    double ms;    // saturation magnetisation, V·s
    double a;     // anhysteretic shape, A
    double k;     // pinning, A
    double alpha; // inter-domain coupling, A per V·s
    double c;     // reversible fraction
    double rLoss; // core-loss resistance, ohms
    double eddy;  // eddy-loss coefficient
    double lLin;  // linear inductance added to the core's slope, H

    static CoreParams from (const TransformerValues& t)
    {
        return { t.coreMs, t.coreA, t.coreK, t.coreAlpha, t.coreC, t.coreRloss, t.coreEddy, t.coreLlin };
    }
};

/** Zero is the demagnetised rest state. */
struct CoreState
{
    double im = 0.0;      // magnetising current, A
    double lambdaM = 0.0; // magnetisation flux linkage, V·s
    double lambda = 0.0;  // accumulated flux linkage, V·s
    double v = 0.0;       // primary voltage of the last sample
    double vPrev = 0.0;   // primary voltage of the sample before
};

/** Advances the core by a flux increment in `substeps` equal parts.
    Returns (di/dλ, dM/dH) of the last sub-step; substeps ≤ 0 returns (0, 0) and changes nothing. */
std::pair<double, double> jaStep (const CoreParams& core, double& im, double& lambdaM, double dLambda,
                                  int substeps) noexcept;

/** Solves one sample of a transformer primary loop whose magnetising branch is the core, with a linear
    load iLoad0 + gLoad·V/turns on the secondary. Never throws; at most 12 Newton iterations.
    Returns (iterations used, primary voltage). */
std::pair<int, double> solveTransformer (const CoreParams& core, CoreState& state, double emf, double rSeries,
                                         double turns, double iLoad0, double gLoad, double T,
                                         int substeps) noexcept;

/** Two channels through the same transformer, one sub-step each, solved together so that their Newton
    iterations overlap. Results and states are bit-identical to solveTransformer (..., 1) per channel.
    Each channel has its own state (s0 and s1 distinct), EMF and load current at V = 0 (iLoad0a for s0,
    iLoad0b for s1); the core, the series resistance, the turns ratio, the load conductance and T are
    shared. Returns (iterations used, primary voltage) per channel. */
std::array<std::pair<int, double>, 2> solveTransformer2 (const CoreParams& core, CoreState& s0, CoreState& s1,
                                                         double emf0, double emf1, double rSeries,
                                                         double turns, double iLoad0a, double iLoad0b,
                                                         double gLoad, double T) noexcept;

/** Small-signal conductance of the eddy loss, shared by every linear transformer model. */
inline double linearEddyConductance (double coreEddy)
{
    return coreEddy * 1.11284 / 1.0466351322213487;
}

} // namespace tarvel
