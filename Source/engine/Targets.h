#pragma once

#include "model/circuit/Controls.h"
#include "model/stage/OutputStageSettings.h"

namespace tarvel
{

/** Everything the engine needs for one block, filled by the processor once per block. */
struct Targets
{
    Controls controls;
    bool networkBypass = false;  // EQ bypass
    bool bypass = false;         // host bypass of the whole engine
    double referenceDbu = 18.0;  // level of a full-scale sine peak
    double inputGainDb = 0.0;
    double trimDb = 0.0;         // after the passive network
    double outputGainDb = 0.0;
    bool outputStage = true;     // model the amplifier and output transformer
    OutputStageSettings settings;
    bool automaticRf = true;     // the engine calibrates rf itself
    bool economy = false;
};

} // namespace tarvel
