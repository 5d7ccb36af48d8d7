/*
 * Finds the factor that brings the chain's response at 1000 Hz to magnitude one with neutral
 * controls. Requests for the built-in description read a table of four gains filled on first use;
 * a request for another description builds and solves the model anew on each call.
 */
#include "NetworkModel.h"

#include <array>
#include <cstdlib>

namespace tarvel
{

namespace
{
double computeMakeupGain (Version version, bool inputTransformer, const CircuitDescription& description)
{
    const auto neutral = neutralControls (version, inputTransformer);
    const auto model = continuousModel (componentValues (neutral, description), neutral, false);
    return 1.0 / std::abs (chainResponse (model, neutral, 1000.0, description));
}

std::size_t tableIndex (Version version, bool inputTransformer)
{
    // The second version with a transformer gives 2 + 1 = 3, the first without one gives 0.
    return (version != Version::first ? 2u : 0u) + (inputTransformer ? 1u : 0u);
}

/** The four gains of the built-in description, computed once under the static's thread-safe
    initialisation. */
const std::array<double, 4>& builtInGains()
{
    static const std::array<double, 4> gains = []
    {
        std::array<double, 4> table{};
        for (auto version : { Version::first, Version::second })
            for (bool transformer : { false, true })
                table[tableIndex (version, transformer)] =
                    computeMakeupGain (version, transformer, defaultCircuit());
        return table;
    }();
    return gains;
}
} // namespace

double makeupGain (Version version, bool inputTransformer, const CircuitDescription& description)
{
    // Compares addresses, not contents: a copy of the built-in description gets no cached value.
    if (&description == &defaultCircuit())
        return builtInGains()[tableIndex (version, inputTransformer)];
    return computeMakeupGain (version, inputTransformer, description);
}

} // namespace tarvel
