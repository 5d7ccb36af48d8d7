#pragma once

#include <array>
#include <vector>

namespace tarvel
{

/** The 2:1 half-band filter of HalfbandIIR for two channels with one design, their section states side by
    side so that a stereo pair runs in SIMD lanes straight from memory. Lane 0 alone serves a single
    channel. Either way every channel gets exactly the bits of its own HalfbandIIR designed with the same
    `fused()`, so a stereo pair and two mono channels agree to the bit. */
class HalfbandPair
{
public:
    /** Computes the coefficients and sizes and clears the states. Allocates. Where the processor has AVX2
        and FMA, unless `allowWideSimd` is false, the sections are fused (see HalfbandIIR) and stereo blocks
        run in four lanes; the two arithmetics agree to rounding. */
    void design (double transition, double attenuationDb, bool allowWideSimd = true);

    /** Whether the sections are fused. */
    bool fused() const noexcept { return wide; }

    /** Clears every section state and the held decimator inputs. */
    void reset() noexcept;

    /** Channel 0 alone: one sample in, two out (up), two in, one out (down). */
    std::array<double, 2> up (double x) noexcept;
    double down (double a, double b) noexcept;

    /** Both channels. */
    void up2 (double x0, double x1, std::array<double, 2>& y0, std::array<double, 2>& y1) noexcept;
    void down2 (double a0, double b0, double a1, double b1, double& y0, double& y1) noexcept;

    /** Blocks of `count` samples, in time order: up takes count samples and gives 2·count, down takes 2·count
        and gives count. The same bits as the sample-by-sample calls, with the states held in registers. */
    void up (const double* x, int count, double* y) noexcept;
    void down (const double* ab, int count, double* y) noexcept;
    void up2 (const double* x0, const double* x1, int count, double* y0, double* y1) noexcept;
    void down2 (const double* ab0, const double* ab1, int count, double* y0, double* y1) noexcept;

    /** Both channels through two stages in series over `count` host samples: upTwice2 runs `first` and then
        `second` as interpolators (count samples to 4·count), downTwice2 runs them as decimators (4·count to
        count), with the bits of the two block calls one after the other but both stages' recursions side
        by side. Returns false, having done nothing, where no such kernel serves the two designs or the
        processor. */
    static bool upTwice2 (HalfbandPair& first, HalfbandPair& second, const double* x0, const double* x1,
                          int count, double* y0, double* y1) noexcept;
    static bool downTwice2 (HalfbandPair& first, HalfbandPair& second, const double* x0, const double* x1,
                            int count, double* y0, double* y1) noexcept;

private:
    template <int N> void upBlock (const double* x, int count, double* y) noexcept;
    template <int N> void downBlock (const double* ab, int count, double* y) noexcept;
    template <int N> void upBlock2 (const double* x0, const double* x1, int count, double* y0, double* y1) noexcept;
    template <int N>
    void downBlock2 (const double* ab0, const double* ab1, int count, double* y0, double* y1) noexcept;

    /** Per section: previous input and previous output of channel 0 and channel 1. */
    struct Section
    {
        alignas (16) double in[2];
        alignas (16) double out[2];
    };

    std::vector<double> coefficients;
    std::vector<Section> upSections, downSections;
    std::array<double, 2> downHold {};
    bool wide = false;
};

} // namespace tarvel
