#pragma once

#include "../../model/Controls.h"

#include <vector>

/** The curves the view plots, computed from the circuit model. */
namespace tarvelui::curve
{

struct Curves
{
    std::vector<double> db;          // response (dB) at each frequency
    std::vector<double> referenceDb; // the equaliser engaged, drawn while it is bypassed
    std::vector<double> phaseDeg;    // unwrapped phase (degrees)
    bool showReference = false;
};

/** 240 frequencies from 20 Hz to 20 kHz, evenly spaced in log frequency. */
std::vector<double> curveFrequencies();

/** Response, phase and reference for the controls: flat while the host bypasses the plug-in; the network's
    bypassed response (with the engaged one as reference) while its own bypass is on. */
void computeCurves (const tarvel::Controls& controls, bool networkBypass, bool hostBypass,
                    const std::vector<double>& hz, Curves& out);

/** Removes the ±360° jumps of a phase curve (degrees), point by point from the first. */
void unwrapDegrees (std::vector<double>& degrees);

} // namespace tarvelui::curve
