#pragma once

#include "ParameterIds.h"

#include "../engine/Targets.h"

#include <array>
#include <atomic>

namespace tarvelpro
{

/** Every parameter's current real value, read once per block. */
struct ParameterSnapshot
{
    std::array<float, kNumParams> values {};

    float operator[] (Param p) const noexcept { return values[static_cast<std::size_t> (p)]; }
    bool isOn (Param p) const noexcept { return (*this)[p] > 0.5f; }

    /** A choice parameter rounded and clamped to 0..maxIndex. */
    int index (Param p, int maxIndex) const noexcept;

    static ParameterSnapshot read (const std::array<std::atomic<float>*, kNumParams>& raw) noexcept;
};

/** The equaliser's controls as the model takes them: knobs ÷ 10, selectors rounded and clamped to 0..5,
    the second circuit version, "xfOn" switching the input transformer. */
tarvel::Controls controlsFrom (const ParameterSnapshot& p) noexcept;

/** The amplifier's settings from the calibration parameters, with the given feedback resistor. */
tarvel::OutputStageSettings outputSettingsFrom (const ParameterSnapshot& p, double rf) noexcept;

/** The engine's targets for one block. */
tarvel::Targets makeTargets (const ParameterSnapshot& p, double effectiveGainOutDb, double rf,
                             bool bypassed) noexcept;

} // namespace tarvelpro
