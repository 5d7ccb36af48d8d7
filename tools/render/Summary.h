#pragma once

#include "RenderLoop.h"

namespace tarvelrender
{

/** Peak level in dBFS with two decimals, "-inf" for silence. */
juce::String peakText (float peak);

/** The closing report: one "key: value" line each for the input and output peaks, the latency,
    the samples beyond full scale and the real-time factor. */
juce::String summaryText (const RenderStats& stats, bool compensated, bool floatOutput);

} // namespace tarvelrender
