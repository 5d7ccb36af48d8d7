#pragma once

#include "model/circuit/CircuitDescription.h"

namespace tarvel
{

/** DC bias current (A) through the output transformer's primary for an iron potentiometer setting (ohms). */
double ferCurrent (double ferPot, const CircuitDescription& description);

/** Iron potentiometer setting (ohms) for a dose 0..10; a negative dose gives the whole potentiometer. */
double ferPotFromDose (double dose, const CircuitDescription& description);

} // namespace tarvel
