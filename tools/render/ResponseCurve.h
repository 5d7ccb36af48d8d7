#pragma once

#include "processor/TarvelProcessor.h"

#include <vector>

namespace tarvelrender
{

/** The model's magnitude response, make-up gain included, over 20 Hz to 20 kHz. */
struct ResponseCurve
{
    std::vector<double> hz, db;
};

/** `points` log-spaced frequencies from 20 Hz to 20 kHz and the response there for the processor's settings.
 */
ResponseCurve computeResponse (const TarvelProcessor& processor, int points = 481);

/** "frequency_hz,magnitude_db" and one row per point. */
juce::String responseCsv (const ResponseCurve& curve);

} // namespace tarvelrender
