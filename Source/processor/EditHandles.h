#pragma once

#include "../model/Controls.h"

#include <array>

namespace tarvelpro
{

/** One equaliser band as the curve view edits it: its label, its six stepped frequencies (Hz) and how its
    level knob acts. */
struct EditHandle
{
    const char* label;
    std::array<double, 6> frequenciesHz;
    bool bipolar; // level 0.5 is flat, below it cuts
    bool cut;     // only attenuates
};

inline constexpr std::array<EditHandle, 4> kEditHandles{ {
    { "BOOST", { 38.0, 55.0, 80.0, 113.0, 170.0, 249.0 }, false, false },
    { "ATTEN", { 58.0, 84.0, 120.0, 175.0, 250.0, 370.0 }, false, true },
    { "MID", { 520.0, 760.0, 1100.0, 1600.0, 2300.0, 3400.0 }, true, false },
    { "HIGH", { 2600.0, 3600.0, 5100.0, 7000.0, 10000.0, 13600.0 }, true, false },
} };

/** Peak effect in dB of one band alone, at knob position `level` (0..1) and frequency step `freqIndex`,
    against the same controls with every level neutral: the deepest cut for a cutting setting, else the
    highest lift (never of the wrong sign). */
double editExtremeDb (const tarvel::Controls& controls, int handle, double level, int freqIndex);

} // namespace tarvelpro
