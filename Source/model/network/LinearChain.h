#pragma once

#include "model/circuit/CircuitDescription.h"
#include "model/circuit/Controls.h"

#include <array>
#include <complex>

namespace tarvel
{

/** The all-linear input side (linear-core input transformer, passive network, make-up gain) as one
    seven-state discrete filter. State 6 is the transformer's magnetising flux linkage (V·s). */
class LinearChain
{
public:
    struct State
    {
        std::array<double, 7> x {};
        double uPrev = 0.0;
    };

    void configure (const Controls& controls, bool networkBypass, const CircuitDescription& description,
                    double sampleRate);

    /** One sample; no branches, no allocation. */
    double process (State& state, double u) const noexcept;

    /** Two channels at once, bit-identical to two process calls (the channels share each coefficient
        load and run in SIMD lanes). */
    void process2 (State& s0, State& s1, double u0, double u1, double& y0, double& y1) const noexcept;

    /** process2 over `count` consecutive samples, keeping the states in registers between them. */
    void process2 (State& s0, State& s1, const double* u0, const double* u1, double* y0, double* y1,
                   int count) const noexcept;

    /** Continuous response with the make-up gain. */
    std::complex<double> analogResponse (double hz) const;

    double makeupGain() const noexcept { return makeup; }

    /** The discrete system the per-sample path runs: x ← ad·x + bd·(u + uPrev), y = cd·x + dd·u. */
    const std::array<std::array<double, 7>, 7>& discreteStates() const noexcept { return ad7; }
    const std::array<double, 7>& discreteInput() const noexcept { return bd7; }
    const std::array<double, 7>& discreteOutput() const noexcept { return cd7; }
    double discreteFeedThrough() const noexcept { return dd7; }

private:
    std::array<std::array<double, 7>, 7> a7 {};
    std::array<double, 7> b7 {};
    std::array<double, 7> c7 {};
    double d7 = 0.0;
    std::array<std::array<double, 7>, 7> ad7 {};
    std::array<double, 7> bd7 {};
    std::array<double, 7> cd7 {};
    double dd7 = 0.0;
    double makeup = 1.0;
};

} // namespace tarvel
