#pragma once

#include <array>

namespace tarvelpro
{

/** One factory program: the equaliser controls of the front panel (knobs on the 0..10 scale, selector
    indices 0..5; the low index sets both low selectors). */
struct FactoryPreset
{
    const char* name; // UTF-8
    float lowBoost;
    float lowAtten;
    int lowIndex;
    float midLevel;
    float midWidth;
    int midIndex;
    float highLevel;
    int highIndex;
};

extern const std::array<FactoryPreset, 31> kFactoryPresets;

} // namespace tarvelpro
