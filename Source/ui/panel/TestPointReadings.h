#pragma once

namespace tarvelui
{

/** What the editor's monitor measured for the calibration face: the amplifier's three monitored nodes
    (Q1 drain, Q2 drain, emitter) against their swing windows, the clip level, the feedback resistor and
    the held output peak. */
struct TestPointReadings
{
    double nodeBias[3]{}; // quiescent voltage (V)
    double nodeLow[3]{};  // lower limit of the swing (V)
    double nodeHigh[3]{}; // upper limit of the swing (V)
    double clipDbu = 0.0; // output level at which the stage clips
    bool extremesValid = false;
    float extremeMin[3]{};      // lowest value reached recently (V)
    float extremeMax[3]{};      // highest value reached recently (V)
    double rf = 0.0;            // feedback resistor in use (ohms), an integer
    double outPeakDbu = -200.0; // held output peak, one decimal; -200 when silent
    bool economy = false;
};

/** Equal when the flags are and no number differs by more than 1e-9. */
bool sameReadings (const TestPointReadings& a, const TestPointReadings& b) noexcept;

} // namespace tarvelui
