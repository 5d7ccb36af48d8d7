#include "ResponseCurve.h"

#include "ParameterValues.h"

#include "model/NetworkModel.h"

#include <cmath>

namespace tarvelrender
{

namespace
{
float realValue (juce::AudioProcessor& processor, const char* id)
{
    auto& param = parameterById (processor, id);
    return param.convertFrom0to1 (param.getValue());
}

std::int32_t selector (juce::AudioProcessor& processor, const char* id)
{
    return std::clamp ((std::int32_t) std::lroundf (realValue (processor, id)), 0, 5);
}
} // namespace

tarvel::Controls controlsFromParameters (juce::AudioProcessor& processor, bool& networkBypass)
{
    tarvel::Controls c;
    c.lowBoost = realValue (processor, "lowBoost") / 10.0;
    c.lowAtten = realValue (processor, "lowAtten") / 10.0;
    c.midLevel = realValue (processor, "midLevel") / 10.0;
    c.midWidth = realValue (processor, "midWidth") / 10.0;
    c.highLevel = realValue (processor, "highLevel") / 10.0;
    c.lowFreq = selector (processor, "lowFreq");
    c.midFreq = selector (processor, "midFreq");
    c.highFreq = selector (processor, "highFreq");
    c.lowAttenFreq = selector (processor, "lowAttenFreq");
    c.version = tarvel::Version::second;
    c.inputTransformer = realValue (processor, "xfOn") > 0.5f;
    networkBypass = realValue (processor, "netBypass") > 0.5f;
    return c;
}

ResponseCurve computeResponse (juce::AudioProcessor& processor, int points)
{
    ResponseCurve curve;
    curve.hz.resize ((size_t) points);
    for (int i = 0; i < points; ++i)
        curve.hz[(size_t) i] = 20.0 * std::pow (1000.0, (double) i / (double) (points - 1));

    bool networkBypass = false;
    const auto controls = controlsFromParameters (processor, networkBypass);
    tarvel::responseDb (controls, curve.hz, curve.db, networkBypass, tarvel::defaultCircuit());
    return curve;
}

juce::String responseCsv (const ResponseCurve& curve)
{
    juce::String text ("frequency_hz,magnitude_db\n");
    for (size_t i = 0; i < curve.hz.size(); ++i)
        text << juce::String (curve.hz[i], 3) << "," << juce::String (curve.db[i], 4) << "\n";
    return text;
}

} // namespace tarvelrender
