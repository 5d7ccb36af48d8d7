/*
 * Computes the complex gain of the output side at one frequency by reducing the secondary to an
 * impedance, reflecting it into the primary admittance, then dividing twice.
 */
#include "OutputTransformer.h"

#include "ComponentValues.h"

#include <numbers>

namespace tarvel
{

std::complex<double> OutputTransformer::linearGain (double hz, const CircuitDescription& d)
{
    using C = std::complex<double>;
    const auto t = transformerValues (Version::first, d);
    const double omega = 2.0 * std::numbers::pi * hz;
    const C jw (0.0, omega);

    const C zLoad = 1.0 / (1.0 / d.rSecondaryLoad + 1.0 / (d.rSnubber + 1.0 / (jw * d.cSnubber)));
    const C zSec = t.rWinding + jw * t.lLeak + zLoad;
    const C yPrimary = 1.0 / t.coreRloss + 1.0 / (jw * t.lMagnetising) + linearEddyConductance (t.coreEddy) +
                       1.0 / (t.turns * t.turns * zSec);
    // hz must not be zero, because the capacitor terms here and above divide by jw.
    const C zSource = 1.0 / (jw * d.cOutput) + t.rPrimary;
    return zLoad / ((1.0 + zSource * yPrimary) * t.turns * zSec);
}

} // namespace tarvel
