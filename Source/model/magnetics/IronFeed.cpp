/*
 * Ohm's law gives the bias current; a larger dose means less resistance.
 */
#include "IronFeed.h"

#include <algorithm>

namespace tarvel
{

double ferCurrent (double ferPot, const CircuitDescription& d)
{
    return d.supplyVoltage / (std::max (ferPot, 0.0) + d.rFerSeries + d.rPrimary);
}

double ferPotFromDose (double dose, const CircuitDescription& d)
{
    if (dose < 0.0)
        return d.potFer;
    // Dose 4 leaves 0.6 of potFer; 10 or more leaves zero.
    return d.potFer * (1.0 - std::min (dose, 10.0) / 10.0);
}

} // namespace tarvel
