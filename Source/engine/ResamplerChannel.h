#pragma once

#include "FirDesign.h"

#include <array>
#include <cstddef>
#include <vector>

namespace tarvel
{

/** The polyphase tables and dot-product kernels shared by the mono and stereo resamplers. Both run the
    same kernels, so a stereo resampler is bit-exact with two mono ones in lockstep. */
namespace polyphase
{

/** Independent accumulators of the decimation dot product: enough chains to hide the adder latency,
    and a multiple of every SIMD width, so the reduction vectorises without reassociation. */
constexpr int kDownLanes = 8;

/** A design's taps laid out in the order the kernels stream through them. */
struct Tables
{
    int factor = 1;
    int taps = 1;        // T
    int phaseLength = 1; // P = ceil(T / factor): input samples each interpolation phase spans
    int downSpan = 1;    // T rounded up to kDownLanes

    /** Interleaved by phase, [j·factor + p] = tap[p + j·factor], zero past the last tap, so that one
        history sample feeds every phase at once. */
    std::vector<double> upByTap;
    /** The taps, then zeros up to downSpan. */
    std::vector<double> downTaps;

    void build (const FirDesign& design);
};

/** out[c][p] = factor · Σ_j upByTap[j·factor + p] · window[j·Channels + c], summed in order of j.
    window holds phaseLength frames of Channels samples, newest first. */
template <int Factor, int Channels>
inline void interpolateFixed (const Tables& t, const double* window,
                              const std::array<double*, Channels>& out) noexcept
{
    double acc[Factor][Channels] = {};
    const double* coefficients = t.upByTap.data();
    for (int j = 0; j < t.phaseLength; ++j)
    {
        const double* c = coefficients + j * Factor;
        const double* h = window + j * Channels;
        for (int p = 0; p < Factor; ++p)
            for (int ch = 0; ch < Channels; ++ch)
                acc[p][ch] += c[p] * h[ch];
    }
    for (int ch = 0; ch < Channels; ++ch)
        for (int p = 0; p < Factor; ++p)
            out[(std::size_t) ch][p] = Factor * acc[p][ch];
}

/** The same sums, phase by phase, for factors without a fixed kernel. */
template <int Channels>
inline void interpolateAny (const Tables& t, const double* window,
                            const std::array<double*, Channels>& out) noexcept
{
    const int factor = t.factor;
    for (int ch = 0; ch < Channels; ++ch)
        for (int p = 0; p < factor; ++p)
        {
            double acc = 0.0;
            for (int j = 0; j < t.phaseLength; ++j)
                acc += t.upByTap[(std::size_t) (j * factor + p)] * window[j * Channels + ch];
            out[(std::size_t) ch][p] = factor * acc;
        }
}

template <int Channels>
inline void interpolate (const Tables& t, const double* window,
                         const std::array<double*, Channels>& out) noexcept
{
    switch (t.factor)
    {
        case 2:
            interpolateFixed<2, Channels> (t, window, out);
            break;
        case 4:
            interpolateFixed<4, Channels> (t, window, out);
            break;
        case 8:
            interpolateFixed<8, Channels> (t, window, out);
            break;
        default:
            interpolateAny<Channels> (t, window, out);
            break;
    }
}

/** result[c] = Σ_j downTaps[j] · window[j·Channels + c] over downSpan frames, newest first, accumulated
    in kDownLanes interleaved chains and combined pairwise. */
template <int Channels> inline void decimate (const Tables& t, const double* window, double* result) noexcept
{
    double acc[kDownLanes][Channels] = {};
    const double* taps = t.downTaps.data();
    for (int j = 0; j < t.downSpan; j += kDownLanes)
    {
        const double* c = taps + j;
        const double* h = window + j * Channels;
        for (int k = 0; k < kDownLanes; ++k)
            for (int ch = 0; ch < Channels; ++ch)
                acc[k][ch] += c[k] * h[k * Channels + ch];
    }
    for (int ch = 0; ch < Channels; ++ch)
        result[ch] = ((acc[0][ch] + acc[4][ch]) + (acc[2][ch] + acc[6][ch])) +
                     ((acc[1][ch] + acc[5][ch]) + (acc[3][ch] + acc[7][ch]));
}

} // namespace polyphase

/** Polyphase FIR resampler for one channel, by the integer factor of the design it is bound to.
    The histories hold every sample twice (at i and i + length) so that each filter window is one
    contiguous run, newest sample first. */
class ResamplerChannel
{
public:
    /** Binds the design, copies its taps into the polyphase layout, sizes and clears the histories.
        Allocates. The design is not owned; a later change to it takes effect at the next prepare. */
    void prepare (const FirDesign& design);

    /** Clears both histories. */
    void reset() noexcept;

    /** One sample at the low rate in, factor() samples at the high rate out (in time order). */
    void upsample (double x, double* out) noexcept;

    /** factor() samples at the high rate in (in time order), one sample at the low rate out. The first
        input of each group is the one aligned with the output. */
    double downsample (const double* in) noexcept;

    const FirDesign* design() const noexcept { return boundDesign; }
    int factor() const noexcept { return tables.factor; }
    int phaseLength() const noexcept { return tables.phaseLength; }

private:
    const FirDesign* boundDesign = nullptr;
    polyphase::Tables tables;
    std::vector<double> upHistory;   // 2P, low-rate inputs
    std::vector<double> downHistory; // T + downSpan (at least 2T), high-rate inputs
    int upPosition = 0;              // index of the newest sample in upHistory
    int downPosition = 0;            // index of the newest sample in downHistory
};

} // namespace tarvel
