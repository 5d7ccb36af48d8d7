/*
 * Gives each host parameter one position that serves as its enum value, its place in the ID table
 * and its slot in the raw-value and snapshot arrays.
 */
#pragma once

#include <array>
#include <cstddef>

namespace tarvelpro
{

/** Host parameters in the order the host sees them. */
enum class Param : int
{
    lowBoost,
    lowFreq,
    lowAtten,
    lowAttenFreq,
    midLevel,
    midFreq,
    midWidth,
    highLevel,
    highFreq,
    netBypass,
    gainIn,
    gainOut,
    gainLink,
    xfOn,
    refLevel,
    q1Type,
    rv1,
    fbDose,
    q2Type,
    rv2,
    character,
    ferOn,
    ferDose,
    economy,
    count
};

inline constexpr std::size_t kNumParams = static_cast<std::size_t> (Param::count);

// Same order as Param: a missing entry still compiles and leaves a null ID at the end, and a
// swapped pair silently crosses two parameters.
inline constexpr std::array<const char*, kNumParams> kParamIds {
    "lowBoost", "lowFreq",   "lowAtten", "lowAttenFreq", "midLevel", "midFreq", "midWidth", "highLevel",
    "highFreq", "netBypass", "gainIn",   "gainOut",      "gainLink", "xfOn",    "refLevel", "q1Type",
    "rv1",      "fbDose",    "q2Type",   "rv2",          "character", "ferOn",  "ferDose",  "economy",
};

inline constexpr const char* paramId (Param p)
{
    // No range check, so Param::count must not be passed.
    return kParamIds[static_cast<std::size_t> (p)];
}

/** Reference levels (dBu) behind the "refLevel" choices. */
inline constexpr std::array<float, 8> kRefLevels { 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f, 22.0f, 24.0f };

} // namespace tarvelpro
