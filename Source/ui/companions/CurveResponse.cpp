/*
 * Computes what the curve view plots from the controls and the circuit model: response, phase and
 * an optional reference. computeCurves refills each list in out for the given frequencies, so
 * nothing from an earlier call remains.
 */
#include "CurveResponse.h"

#include "../../model/NetworkModel.h"

#include <cmath>

namespace tarvelui::curve
{

constexpr double kPi = 3.14159265358979323846;

std::vector<double> curveFrequencies()
{
    std::vector<double> hz (240);
    // Dividing by 239, not 240, makes the last of the 240 points land on 20 kHz.
    for (size_t i = 0; i < hz.size(); ++i)
        hz[i] = 20.0 * std::pow (1000.0, (double) i / 239.0);
    return hz;
}

void unwrapDegrees (std::vector<double>& degrees)
{
    double offset = 0.0;
    for (size_t i = 1; i < degrees.size(); ++i)
    {
        // offset carries earlier corrections forward. After 170, a raw -170 differs by -340, so it
        // becomes 190, and later values start with +360 added.
        double value = degrees[i] + offset;
        while (value - degrees[i - 1] > 180.0)
        {
            value -= 360.0;
            offset -= 360.0;
        }
        while (value - degrees[i - 1] < -180.0)
        {
            value += 360.0;
            offset += 360.0;
        }
        degrees[i] = value;
    }
}

void computeCurves (const tarvel::Controls& controls, bool networkBypass, bool hostBypass,
                    const std::vector<double>& hz, Curves& out)
{
    const auto& circuit = tarvel::defaultCircuit();
    out.showReference = networkBypass || hostBypass;

    if (hostBypass)
        out.db.assign (hz.size(), 0.0);
    else
        tarvel::responseDb (controls, hz, out.db, networkBypass, circuit);

    out.phaseDeg.assign (hz.size(), 0.0);
    if (!hostBypass)
    {
        const auto model =
            tarvel::continuousModel (tarvel::componentValues (controls, circuit), controls, networkBypass);
        for (size_t i = 0; i < hz.size(); ++i)
            out.phaseDeg[i] =
                std::arg (tarvel::chainResponse (model, controls, hz[i], circuit)) * (180.0 / kPi);
        unwrapDegrees (out.phaseDeg);
    }

    // The reference is always computed with the network engaged, whichever bypass is on.
    if (out.showReference)
        tarvel::responseDb (controls, hz, out.referenceDb, false, circuit);
    else
        out.referenceDb.clear();
}

} // namespace tarvelui::curve
