#pragma once

#include "model/circuit/Controls.h"
#include "model/stage/OutputStageSettings.h"

#include <algorithm>
#include <cmath>

namespace tarvel
{

/** One smoothing step of a sub-block: a one-pole move towards the target that snaps onto it once the
    remaining distance is negligible, so a settled value is exactly the target. */
inline double smoothTowards (double value, double target, double coefficient) noexcept
{
    value += coefficient * (target - value);
    if (std::abs (target - value) < (std::abs (target) + 1.0) * 1e-6)
        value = target;
    return value;
}

/** The five knobs: what moves continuously and is smoothed. */
inline constexpr double Controls::*kKnobs[] = { &Controls::lowBoost, &Controls::lowAtten, &Controls::midLevel,
                                                &Controls::midWidth, &Controls::highLevel };

/** Smooths the five knob positions of `smoothed` towards `target`. */
inline void smoothControls (Controls& smoothed, const Controls& target, double c) noexcept
{
    for (auto knob : kKnobs)
        smoothed.*knob = smoothTowards (smoothed.*knob, target.*knob, c);
}

/** Largest difference between the knob positions of two settings. */
inline double knobDifference (const Controls& a, const Controls& b) noexcept
{
    double largest = 0.0;
    for (auto knob : kKnobs)
        largest = std::max (largest, std::abs (a.*knob - b.*knob));
    return largest;
}

/** The selectors, variant, transformer switch: what a knob cannot move continuously. */
inline bool sameDiscreteControls (const Controls& a, const Controls& b) noexcept
{
    return a.version == b.version && a.lowFreq == b.lowFreq && a.midFreq == b.midFreq && a.highFreq == b.highFreq
           && a.lowAttenFreq == b.lowAttenFreq && a.inputTransformer == b.inputTransformer;
}

/** The target's selectors and switches with the smoothed knob positions. */
inline Controls withKnobsOf (Controls discrete, const Controls& knobs) noexcept
{
    for (auto knob : kKnobs)
        discrete.*knob = knobs.*knob;
    return discrete;
}

/** Smooths the trimmers of `smoothed` towards `target`; grades and switches follow the target at once. */
inline void smoothSettings (OutputStageSettings& smoothed, const OutputStageSettings& target, double c) noexcept
{
    smoothed.q1Type = target.q1Type;
    smoothed.q2Type = target.q2Type;
    smoothed.ferOn = target.ferOn;
    smoothed.rv1 = smoothTowards (smoothed.rv1, target.rv1, c);
    smoothed.rv1Open = smoothTowards (smoothed.rv1Open, target.rv1Open, c);
    smoothed.rv2 = smoothTowards (smoothed.rv2, target.rv2, c);
    smoothed.biasR = smoothTowards (smoothed.biasR, target.biasR, c);
    smoothed.rf = smoothTowards (smoothed.rf, target.rf, c);
    smoothed.ferPot = smoothTowards (smoothed.ferPot, target.ferPot, c);
}

/** How far the trimmers of two settings are apart, in ohms (the iron pot counts a hundredth). */
inline double trimmerDifference (const OutputStageSettings& a, const OutputStageSettings& b) noexcept
{
    return std::max ({ std::abs (a.rv1 - b.rv1), std::abs (a.rv1Open - b.rv1Open), std::abs (a.rv2 - b.rv2),
                       std::abs (a.biasR - b.biasR), std::abs (a.rf - b.rf), 0.01 * std::abs (a.ferPot - b.ferPot) });
}

/** A gain moving linearly across a sub-block from `start` to `end`. */
struct GainRamp
{
    double start = 1.0;
    double end = 1.0;

    /** Gain at sample k = 1..m of an m-sample sub-block. */
    double at (int k, int m) const noexcept { return atFraction ((double) k / (double) m); }

    /** The same with k/m given, so that several ramps share one division. */
    double atFraction (double f) const noexcept { return start + f * (end - start); }

    /** The next sub-block's ramp: from where this one ended, one smoothing step towards `goal`. */
    void moveTowards (double goal, double coefficient) noexcept
    {
        start = end;
        end = smoothTowards (end, goal, coefficient);
    }

    /** Holds `gain` with no movement. */
    void holdAt (double gain) noexcept { start = end = gain; }
};

} // namespace tarvel
