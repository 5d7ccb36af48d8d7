#pragma once

#include "CircuitDescription.h"

#include <cstdint>

namespace tarvel
{

/** Equaliser settings as the model receives them: knob positions 0..1, selector indices 0..5. */
struct Controls
{
    double lowBoost = 0.0;
    double lowAtten = 0.0;
    double midLevel = 0.5; // 0.5 is the centre
    double midWidth = 0.0;
    double highLevel = 0.5; // 0.5 is the centre
    std::int32_t lowFreq = 3;
    std::int32_t midFreq = 3;
    std::int32_t highFreq = 1;
    std::int32_t lowAttenFreq = 3; // negative: same index as lowFreq
    Version version = Version::second;
    bool inputTransformer = true;
};

/** The neutral setting used for the make-up gain and the Rf calibration: flat, all selectors at 2. */
inline Controls neutralControls (Version version, bool inputTransformer)
{
    Controls c;
    c.lowBoost = 0.0;
    c.lowAtten = 0.0;
    c.midLevel = 0.5;
    c.midWidth = 0.0;
    c.highLevel = 0.5;
    c.lowFreq = c.midFreq = c.highFreq = c.lowAttenFreq = 2;
    c.version = version;
    c.inputTransformer = inputTransformer;
    return c;
}

} // namespace tarvel
