#pragma once

#include <array>
#include <vector>

namespace tarvel
{

/** The 2:1 half-band filter of HalfbandIIR for two channels with one design, their section states side by
    side so that a stereo pair runs in SIMD lanes straight from memory. Lane 0 alone serves a single
    channel. Either way every channel gets exactly the bits of its own HalfbandIIR. */
class HalfbandPair
{
public:
    /** Computes the coefficients and sizes and clears the states. Allocates. */
    void design (double transition, double attenuationDb);

    /** Clears every section state and the held decimator inputs. */
    void reset() noexcept;

    /** Channel 0 alone: one sample in, two out (up), two in, one out (down). */
    std::array<double, 2> up (double x) noexcept;
    double down (double a, double b) noexcept;

    /** Both channels. */
    void up2 (double x0, double x1, std::array<double, 2>& y0, std::array<double, 2>& y1) noexcept;
    void down2 (double a0, double b0, double a1, double b1, double& y0, double& y1) noexcept;

private:
    /** Per section: previous input and previous output of channel 0 and channel 1. */
    struct Section
    {
        alignas (16) double in[2];
        alignas (16) double out[2];
    };

    std::vector<double> coefficients;
    std::vector<Section> upSections, downSections;
    std::array<double, 2> downHold {};
};

} // namespace tarvel
