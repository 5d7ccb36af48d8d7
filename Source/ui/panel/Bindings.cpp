/*
 * Links panel element ids to host parameter ids through one constant table and a linear search.
 */
#include "ui/panel/Bindings.h"

#include <cstring>

namespace tarvelui
{

// The size must equal the number of rows: a spare entry would hold a null id, which strcmp() must
// not receive.
const std::array<Binding, 25> kBindings{ {
    { "gain_in", "gainIn" },
    { "gain_out", "gainOut" },
    { "link", "gainLink" },
    { "low_boost", "lowBoost" },
    { "low_atten", "lowAtten" },
    { "low_boost_f", "lowFreq" },
    { "low_atten_f", "lowAttenFreq" },
    { "mid_level", "midLevel" },
    { "mid_f", "midFreq" },
    { "mid_width", "midWidth" },
    { "high_level", "highLevel" },
    { "high_f", "highFreq" },
    { "eq_in", "netBypass" },
    { "xfmr", "xfOn" },
    { "iron_on", "ferOn" },
    { "ref", "refLevel" },
    { "q1", "q1Type" },
    { "q2", "q2Type" },
    { "rv1", "rv1" },
    { "rv2", "rv2" },
    { "feedback", "fbDose" },
    { "bias", "character" },
    { "iron", "ferDose" },
    { "calibrate", nullptr }, // calibrates RV2
    { "factory", nullptr },   // restores the factory calibration
} };

// The result points into the static table, so callers never free it. A found row can still have a
// null parameterId.
const Binding* bindingFor (const char* id)
{
    if (id == nullptr)
        return nullptr;

    for (const auto& row : kBindings)
        if (std::strcmp (row.id, id) == 0)
            return &row;

    return nullptr;
}

} // namespace tarvelui
