#pragma once

#include "../model/ActiveStage.h"
#include "../model/OutputTransformer.h"

namespace tarvel
{

/** The amplifier and output transformer, or just the network's make-up gain when the stage is not
    modelled. */
struct OutPath
{
    bool enabled = true;
    double makeupGain = 1.0;
    ActiveStage stage;
    OutputTransformer transformer;
};

struct OutState
{
    ActiveStage::State stage;
    OutputTransformer::State transformer;
};

} // namespace tarvel
