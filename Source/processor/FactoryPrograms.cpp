/*
 * Exposes the factory preset table to the host as its programs. Choosing one remembers the index
 * and writes the preset's values through the parameters, which notify the host; an index outside
 * the table changes nothing.
 */
#include "FactoryPresets.h"
#include "TarvelProcessor.h"

using tarvelpro::kFactoryPresets;
using tarvelpro::Param;

int TarvelProcessor::getNumPrograms()
{
    return (int) kFactoryPresets.size();
}

int TarvelProcessor::getCurrentProgram()
{
    return currentProgram;
}

const juce::String TarvelProcessor::getProgramName (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    // The names hold a two-byte middle dot, so they must be read as UTF-8.
    return juce::String (juce::CharPointer_UTF8 (kFactoryPresets[(size_t) index].name));
}

void TarvelProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;
    currentProgram = index;

    // only the front panel's equaliser controls; gains, bypass and calibration keep their values
    const auto& preset = kFactoryPresets[(size_t) index];
    // One low index feeds both low selectors: preset 3 sets each to step 3.
    const std::pair<Param, float> writes[] = {
        { Param::lowBoost, preset.lowBoost },
        { Param::lowAtten, preset.lowAtten },
        { Param::lowFreq, (float) preset.lowIndex },
        { Param::lowAttenFreq, (float) preset.lowIndex },
        { Param::midLevel, preset.midLevel },
        { Param::midWidth, preset.midWidth },
        { Param::midFreq, (float) preset.midIndex },
        { Param::highLevel, preset.highLevel },
        { Param::highFreq, (float) preset.highIndex },
    };
    for (const auto& [p, value] : writes)
    {
        auto& param = parameter (p);
        // The host takes 0..1, so knob values and selector indices are first converted by the
        // parameter's own range.
        param.setValueNotifyingHost (param.convertTo0to1 (value));
    }
}
