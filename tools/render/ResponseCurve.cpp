/*
 * Samples the equaliser model's response at the processor's current settings, without running
 * audio through it, and formats the result as CSV.
 */
#include "ResponseCurve.h"

#include "model/network/NetworkModel.h"

#include <cmath>

namespace tarvelrender
{

ResponseCurve computeResponse (const TarvelProcessor& processor, int points)
{
    ResponseCurve curve;
    curve.hz.resize ((size_t) points);
    // Equal ratios over three decades: with 481 points, index 160 is 200 Hz. At least two points
    // are needed, as the exponent divides by points - 1.
    for (int i = 0; i < points; ++i)
        curve.hz[(size_t) i] = 20.0 * std::pow (1000.0, (double) i / (double) (points - 1));

    const auto settings = processor.parameterSnapshot();
    tarvel::responseDb (tarvelpro::controlsFrom (settings), curve.hz, curve.db, settings.isOn (tarvelpro::Param::netBypass),
                        tarvel::defaultCircuit());
    return curve;
}

// Relies on hz and db having equal length.
juce::String responseCsv (const ResponseCurve& curve)
{
    juce::String text ("frequency_hz,magnitude_db\n");
    for (size_t i = 0; i < curve.hz.size(); ++i)
        text << juce::String (curve.hz[i], 3) << "," << juce::String (curve.db[i], 4) << "\n";
    return text;
}

} // namespace tarvelrender
