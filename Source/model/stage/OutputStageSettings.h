#pragma once

#include <cstdint>

namespace tarvel
{

/** The three J113 grades (Idss, pinch-off): A 5 mA −1.0 V, B 10 mA −1.6 V, C 18 mA −2.4 V. */
enum class JfetType : std::int32_t
{
    A = 0,
    B = 1,
    C = 2
};

/** Trimmer and option settings of the make-up amplifier. */
struct OutputStageSettings
{
    JfetType q1Type = JfetType::B;
    JfetType q2Type = JfetType::B;
    double rv1 = 1200.0;    // RV1 total, Q1 source to ground, ohms
    double rv1Open = 0.0;   // part of RV1 without bypass capacitor, ohms
    double rv2 = 120.0;     // RV2, Q2 source to ground, ohms
    double biasR = 0.0;     // added in series with RV2, ohms
    double rf = 5000.0;     // feedback resistor, ohms
    bool ferOn = false;     // core bias current switched on
    double ferPot = 23500.0; // bias-current potentiometer, ohms
};

} // namespace tarvel
