#pragma once

#include <array>
#include <vector>

namespace tarvel
{

/** All-pass coefficients of a polyphase half-band low-pass (elliptic kind) with the given transition
    width, as a fraction of the higher rate (0 < transition < 0.25), and stop-band attenuation in dB.
    Always at least one coefficient, each in (0, 1). Throws std::invalid_argument outside those ranges. */
std::vector<double> halfbandCoefficients (double transition, double attenuationDb);

/** A 2:1 half-band filter as two parallel cascades of first-order all-pass sections: the even-numbered
    sections form path A, the odd-numbered ones path B. Separate states serve interpolation and
    decimation, so one object can do both. Each section is y = (x − y₋₁)·c + x₋₁ or, fused, the same sum
    as c·x + x₋₁ − c·y₋₁ in two exactly rounded multiply-adds (std::fma): what processors with FMA run
    fastest, since each output then waits on the one before through a single operation. */
class HalfbandIIR
{
public:
    /** Computes the coefficients and sizes and clears the states. Allocates. */
    void design (double transition, double attenuationDb, bool fusedSections = false);

    /** Clears every section state and the held decimator input. */
    void reset() noexcept;

    /** One sample in, two samples at the doubled rate out, in time order. */
    std::array<double, 2> up (double x) noexcept;

    /** Two samples at the doubled rate in, in time order, one sample at the halved rate out. */
    double down (double a, double b) noexcept;

    const std::vector<double>& coefficients() const noexcept { return coefficientList; }

private:
    std::vector<double> coefficientList;
    std::vector<double> upIn, upOut;     // previous input and output of each section, interpolator
    std::vector<double> downIn, downOut; // the same, decimator
    double downHold = 0.0;               // the second input of the previous decimation pair
    bool fused = false;
};

} // namespace tarvel
