#pragma once

#include "model/circuit/CircuitDescription.h"
#include "model/stage/OutputStageSettings.h"

namespace tarvel
{

/** The feedback resistor (ohms) that gives the whole unit unity gain at 1 kHz with the equaliser
    neutral, found by bisection on the model; always inside [rfMin, rfMax]. The Bias trim takes no part.
    Allocates nothing; cheap enough for the audio thread when rate-limited. */
double calibrateRf (Version version, bool inputTransformer, OutputStageSettings settings,
                    const CircuitDescription& description);

/** The RV2 setting (ohms) that brings Q2's quiescent drain to targetVolts with the Bias trim at 0,
    or −1 when the target lies outside what RV2 can reach. Allocates nothing. */
double calibrateRv2 (OutputStageSettings settings, double targetVolts, const CircuitDescription& description);

} // namespace tarvel
