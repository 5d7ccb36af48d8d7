/*
 * Holds the built-in component table and gives indexed access to it by treating the doubles after
 * the label as one flat run. The compile-time layout checks are what make that byte arithmetic
 * valid.
 */
#include "CircuitDescription.h"

#include <cstddef>
#include <cstring>

namespace tarvel
{

namespace
{
// Initialisation is by position, so a value added or moved here must match the member order in the
// struct.
constexpr CircuitDescription kBuiltIn {
    1,
    "Révision 1 : le circuit de la version 3f",
    { {
        { 1000, 1000, 6800, 2200, 1000, 1000, 0, 0, 1000, 0, 50000, 100000, 0.1007, 218, 1e6 },
        { 3000, 1000, 6800, 2200, 5000, 5000, 1100, 1100, 1000, 1000, 50000, 100000, 0.1007, 218, 1e6 },
    } },
    kBankMid,
    kBankHigh,
    kBankAtten,
    kBankBoost,
    // transformers and core
    50, 172.78, 85.95, 84.8, 1.025, 0.00285, 0.0357803, 0.00119743, 0.000263844, 0.028624, 0.53082, 27731.7,
    3.19314e-05, 0.431407,
    // active stage
    23.86, 220, 0.00022, 6800, 100, 0.00022, 0.00047, 4.7e-07, 470000, 4700, 270, 0.00022, 1500, 0.00047, 5.72,
    7170,
    { { { 0.005, -1.0 }, { 0.01, -1.6 }, { 0.018, -2.4 } } },
    // devices, iron feed, secondary, calibration ranges
    0.01, 1e-14, 1.434e-14, 255.9, 74.03, 0.025864, 6600, 3300, 0.0001, 47000, 10000, 3300, 2.2e-09, 1000, 200,
    50000,
};

// The 106 values must stay contiguous and in canonical order.
constexpr std::size_t firstValue = offsetof (CircuitDescription, sets);
// Each check pins the start of a group, such as 2 sets of 15 values = 30 here; two doubles swapped
// inside a group would still pass.
static_assert (offsetof (CircuitDescription, bankMid) - firstValue == 30 * sizeof (double));
static_assert (offsetof (CircuitDescription, rSource) - firstValue == 54 * sizeof (double));
static_assert (offsetof (CircuitDescription, supplyVoltage) - firstValue == 68 * sizeof (double));
static_assert (offsetof (CircuitDescription, jfetGrades) - firstValue == 84 * sizeof (double));
static_assert (offsetof (CircuitDescription, jfetLambda) - firstValue == 90 * sizeof (double));
static_assert (offsetof (CircuitDescription, rfMax) - firstValue == 105 * sizeof (double));
static_assert (sizeof (CircuitDescription) - firstValue == 106 * sizeof (double));
} // namespace

// For example, value (45) is bankAtten[3], 4.7e-8. An index out of range gives 0.0, which is also
// a legitimate entry for an absent resistor.
double CircuitDescription::value (int k) const
{
    double v = 0.0;
    if (k >= 0 && k < numValues)
        std::memcpy (&v, reinterpret_cast<const char*> (this) + firstValue + std::size_t (k) * sizeof (double),
                     sizeof (double));
    return v;
}

const CircuitDescription& defaultCircuit()
{
    return kBuiltIn;
}

} // namespace tarvel
