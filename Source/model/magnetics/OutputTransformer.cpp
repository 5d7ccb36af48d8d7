/*
 * Solves a transformer-coupled output stage sample by sample. configure turns component values
 * into trapezoidal-rule coefficients that the per-sample methods only read, so it has to run
 * first. Each sample gathers what is already known into a LoopDrive, solves for the primary
 * voltage v with the linear or hysteretic core, then advances the capacitor and secondary states
 * from v. Signal memory lives in the caller's State, one per channel, while linearGain works from
 * the circuit description alone.
 */
#include "OutputTransformer.h"

#include "model/circuit/ComponentValues.h"
#include "model/numeric/TrapezoidalRule.h"

#include <cmath>
#include <numbers>

namespace tarvel
{
namespace
{
// The linear core's magnetising inductance relative to the stage model's primary inductance.
constexpr double linearCoreFactor = 0.99975;
} // namespace

void OutputTransformer::configure (double sampleRate, bool linear, const CircuitDescription& d)
{
    const auto t = transformerValues (Version::first, d);
    T = 1.0 / sampleRate;
    halfT = 0.5 * T;
    linearCore = linear;
    core = CoreParams::from (t);
    turns = t.turns;
    invTurns = 1.0 / turns;
    rPrimary = t.rPrimary;
    rWinding = t.rWinding;
    lLeak = t.lLeak;
    lMagnetising = t.lMagnetising;
    cOutput = d.cOutput;
    lPrimary = d.lPrimary;

    // Exact step of an RC low-pass over one sample: iBias closes on its target without overshoot,
    // about 63 % of the way after one time constant.
    biasSmoothing = 1.0 - std::exp (-T / (d.rFerFilter * d.cFerFilter));

    // Secondary: e drives rWinding and lLeak into rSecondaryLoad ∥ (rSnubber + cSnubber).
    // States (iSec, vSnub): x' = A·x + B·e, output Rp·iSec + (Rp/rSnubber)·vSnub.
    const double rSn = d.rSnubber;
    const double rP = d.rSecondaryLoad * rSn / (d.rSecondaryLoad + rSn);
    const double tauSn = rSn * d.cSnubber;
    const Matrix<double, 2, 2> A{ { { -(rWinding + rP) / lLeak, -(rP / rSn) / lLeak },
                                    { rP / tauSn, (rP / rSn - 1.0) / tauSn } } };
    const std::array<double, 2> B{ 1.0 / lLeak, 0.0 };

    trapezoidalRule (A, B, sampleRate, secAd, secBd);
    // With a 600 Ω load and a 600 Ω snubber resistor rP is 300 Ω, so the output is 300·iSec +
    // 0.5·vSnub.
    secOut = { rP, rP / rSn };

    // With 10 µF at 48 kHz this is about 1.04 Ω.
    rCap = T / (2.0 * cOutput);
    loopResistance = rPrimary + rCap;
    invLoopResistance = 1.0 / loopResistance;

    const double lLinear = linearCoreFactor * lPrimary;
    linearInvL = 1.0 / lLinear;
    linearInvDenominator =
        1.0 / ((halfT * linearInvL + secBd[0] * invTurns * invTurns) * loopResistance + 1.0);
    loop = TransformerLoop::of (core, loopResistance, turns, secBd[0], T);
}

void OutputTransformer::initState (State& state, double vCap0) const noexcept
{
    state = State{};
    state.vCap = vCap0;
}

inline double OutputTransformer::linearCoreVoltage (CoreState& c, const LoopDrive& drive) const noexcept
{
    // The known part of the trapezoidal flux step; the rest is v·T/2. Equating (a −
    // v)/loopResistance with the magnetising plus reflected secondary current leaves one linear
    // equation in v, so nothing iterates.
    const double lambdaP = c.lambda + c.v * halfT;
    const double v =
        (drive.a - (lambdaP * linearInvL + drive.iL0 * invTurns) * loopResistance) * linearInvDenominator;
    c.lambda = lambdaP + v * halfT;
    c.v = v;
    return v;
}

double OutputTransformer::process (State& s, double vStage, double iBiasTarget,
                                   int& newtonIterations) const noexcept
{
    // Moves iBias on, so it must run just once per sample. finishSample needs this same drive,
    // because iL0 was built from the old secondary states.
    const LoopDrive drive = beginSample (s, vStage, iBiasTarget);
    double v;
    if (linearCore)
    {
        v = linearCoreVoltage (s.core, drive);
        newtonIterations = 0;
    }
    else
    {
        const auto [iterations, vSolved] = solveTransformer (loop, s.core, drive.a, drive.iL0, 1);
        newtonIterations = iterations;
        v = vSolved;
    }
    return finishSample (s, drive, v);
}

void OutputTransformer::process2 (State& s0, State& s1, double vStage0, double vStage1, double iBiasTarget,
                                  double& y0, double& y1) const noexcept
{
    const LoopDrive drive0 = beginSample (s0, vStage0, iBiasTarget);
    const LoopDrive drive1 = beginSample (s1, vStage1, iBiasTarget);
    double v0, v1;
    if (linearCore)
    {
        v0 = linearCoreVoltage (s0.core, drive0);
        v1 = linearCoreVoltage (s1.core, drive1);
    }
    else
    {
        const auto solved =
            solveTransformer2 (loop, s0.core, s1.core, drive0.a, drive1.a, drive0.iL0, drive1.iL0);
        v0 = solved[0].second;
        v1 = solved[1].second;
    }
    y0 = finishSample (s0, drive0, v0);
    y1 = finishSample (s1, drive1, v1);
}

// hz must be above zero, since the capacitor and magnetising terms divide by jw.
std::complex<double> OutputTransformer::linearGain (double hz, const CircuitDescription& d)
{
    using C = std::complex<double>;
    const auto t = transformerValues (Version::first, d);
    const double omega = 2.0 * std::numbers::pi * hz;
    const C jw (0.0, omega);

    const C zLoad = 1.0 / (1.0 / d.rSecondaryLoad + 1.0 / (d.rSnubber + 1.0 / (jw * d.cSnubber)));
    const C zSec = t.rWinding + jw * t.lLeak + zLoad;
    // The secondary branch appears across the primary with its impedance multiplied by turns².
    const C yPrimary = 1.0 / t.coreRloss + 1.0 / (jw * t.lMagnetising) + linearEddyConductance (t.coreEddy) +
                       1.0 / (t.turns * t.turns * zSec);
    const C zSource = 1.0 / (jw * d.cOutput) + t.rPrimary;
    return zLoad / ((1.0 + zSource * yPrimary) * t.turns * zSec);
}

} // namespace tarvel
