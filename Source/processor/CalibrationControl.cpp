/*
 * Keeps the feedback resistor value matched to the output-stage settings and holds the actions
 * that reset or solve the calibration controls. updateRf compares a key of its inputs with the
 * last one and stores a new result in the atomic rf, which outputSettings combines with the
 * parameter snapshot. calibrateRv2Now starts from those settings, so it works with the last stored
 * rf.
 */
#include "ParameterSnapshot.h"
#include "ParameterText.h"
#include "TarvelProcessor.h"

#include "model/calibration/Calibration.h"

using tarvelpro::Param;

tarvel::OutputStageSettings TarvelProcessor::outputSettings() const
{
    return tarvelpro::outputSettingsFrom (parameterSnapshot(), rf.load (std::memory_order_relaxed));
}

void TarvelProcessor::updateRf()
{
    const auto params = parameterSnapshot();
    const auto settings = outputSettingsFrom (params, rf.load (std::memory_order_relaxed));
    const bool transformer = params.isOn (Param::xfOn);

    // only what the calibration depends on: variant, transformer, grades and the three trimmers
    const auto key = juce::String ("1") + (transformer ? "1" : "0") + juce::String ((int) settings.q1Type)
                     + juce::String ((int) settings.q2Type) + " " + tarvelpro::roundedHalfEven (settings.rv1) + " "
                     + tarvelpro::roundedHalfEven (settings.rv2) + " " + tarvelpro::roundedHalfEven (settings.rv1Open);
    // The resistor value is left out of the key, so storing a result cannot trigger another
    // calibration.
    if (key == rfKey)
        return;
    rfKey = key;
    ++rfCalibrations;
    rf.store (tarvel::calibrateRf (tarvel::Version::second, transformer, settings, engine.description()),
              std::memory_order_relaxed);
}

void TarvelProcessor::resetCalibration()
{
    for (const auto p : { Param::xfOn, Param::refLevel, Param::q1Type, Param::q2Type, Param::rv1, Param::rv2,
                          Param::fbDose, Param::character, Param::ferOn, Param::ferDose })
    {
        auto& param = parameter (p);
        param.beginChangeGesture();
        // getDefaultValue is already normalised, so unlike a value in ohms it needs no
        // convertTo0to1.
        param.setValueNotifyingHost (param.getDefaultValue());
        param.endChangeGesture();
    }
}

void TarvelProcessor::calibrateRv2Now()
{
    const double rv2 = tarvel::calibrateRv2 (outputSettings(), 12.5, engine.description());
    if (rv2 < 0.0)
        return; // no RV2 setting reaches the target
    auto& param = parameter (Param::rv2);
    param.setValueNotifyingHost (param.convertTo0to1 ((float) rv2));
}
