#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "model/Controls.h"

#include <vector>

namespace tarvelrender
{

/** The model's magnitude response, make-up gain included, over 20 Hz to 20 kHz. */
struct ResponseCurve
{
    std::vector<double> hz, db;
};

/** The equaliser settings as the model receives them, from the processor's current parameter values:
    knobs ÷ 10, selectors rounded and clamped to 0..5, the second circuit version, "xfOn" switching the
    input transformer. `networkBypass` receives "netBypass". */
tarvel::Controls controlsFromParameters (juce::AudioProcessor& processor, bool& networkBypass);

/** `points` log-spaced frequencies from 20 Hz to 20 kHz and the response there for the processor's settings.
 */
ResponseCurve computeResponse (juce::AudioProcessor& processor, int points = 481);

/** "frequency_hz,magnitude_db" and one row per point. */
juce::String responseCsv (const ResponseCurve& curve);

} // namespace tarvelrender
