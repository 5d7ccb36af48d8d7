#pragma once

#include "FirDesign.h"
#include "model/numeric/WideSimd.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tarvel
{

/** The polyphase tables and dot-product kernels shared by the mono and stereo resamplers. Both run the
    same kernels, so a stereo resampler is bit-exact with two mono ones in lockstep. */
namespace polyphase
{

/** Accumulators of one interpolation pass per partial sum: enough independent add chains to hide the
    adder latency while both partial sums still fit the sixteen SSE registers. */
constexpr int kUpLanes = 8;

/** Independent accumulators of the decimation dot product, a multiple of every SIMD width, so the
    reduction vectorises without reassociation. */
constexpr int kDownLanes = 8;

/** Phases computed per interpolation pass; it divides the factor. */
constexpr int upWidthFor (int factor, int channels)
{
    const bool fixedKernel = factor == 2 || factor == 4 || factor == 8;
    return fixedKernel ? std::min (factor, kUpLanes / channels) : factor;
}

/** A design's taps laid out in the order the kernels stream through them, every coefficient stored
    once per channel so that a stereo kernel multiplies (left, right) frames by coefficient pairs
    without shuffling. */
struct Tables
{
    int factor = 1;
    int channels = 1;
    int taps = 1;        // T
    int phaseLength = 1; // P = ceil(T / factor): input samples each interpolation phase spans
    int upSpan = 2;      // P rounded up to even
    int upWidth = 1;     // phases per interpolation pass
    int downSpan = 8;    // T rounded up to kDownLanes

    /** tap[p + j·factor] for input age j and phase p (zero past the last tap), in passes of upWidth
        phases; within a pass, pairs of ages (even, odd), each age upWidth phases × channels. */
    std::vector<double> upBlocks;
    /** The taps, then zeros up to downSpan, each repeated for every channel. */
    std::vector<double> downTaps;

    /** channelCount is 1 or 2. Allocates. */
    void build (const FirDesign& design, int channelCount);

    std::size_t upIndex (int age, int phase, int channel) const noexcept
    {
        const int pass = phase / upWidth;
        const int half = upWidth * channels;
        return (std::size_t) ((pass * upSpan + age) * half + (phase % upWidth) * channels + channel);
    }
};

// The interpolation pass is kept out of line and the kernels index their accumulators downwards:
// otherwise GCC 12 vectorises these reductions with a lane swap on every load.
#if defined(_MSC_VER)
#define TARVEL_NOINLINE __declspec(noinline)
#else
#define TARVEL_NOINLINE __attribute__ ((noinline))
#endif

/** One interpolation pass of Width phases: sum[p·Channels + c] = factor · (Σ over even ages j + Σ over
    odd ages j) of tap(j, p) · window[j·Channels + c], each partial sum in order of j; window holds
    span frames, newest first. The two partial sums double the independent add chains. */
template <int Factor, int Width, int Channels>
TARVEL_NOINLINE TARVEL_AVX2_CLONES void interpolatePass (const double* c, const double* window, int span,
                                                         double* sum) noexcept
{
    constexpr int half = Width * Channels;
    constexpr int block = 2 * half;
    double acc[block] = {}; // [even age | odd age][phase][channel]
    for (int j = 0; j < span; j += 2)
    {
        for (int i = block - 1; i >= 0; --i)
            acc[i] += c[i] * window[(i / half) * Channels + i % Channels];
        c += block;
        window += 2 * Channels;
    }
    for (int i = 0; i < half; ++i)
        sum[i] = Factor * (acc[i] + acc[half + i]);
}

template <int Factor, int Channels>
inline void interpolateFixed (const Tables& t, const double* window,
                              const std::array<double*, Channels>& out) noexcept
{
    constexpr int width = upWidthFor (Factor, Channels);
    for (int first = 0; first < Factor; first += width)
    {
        double sum[width * Channels];
        interpolatePass<Factor, width, Channels> (t.upBlocks.data() + t.upIndex (0, first, 0), window,
                                                  t.upSpan, sum);
        for (int p = 0; p < width; ++p)
            for (int ch = 0; ch < Channels; ++ch)
                out[(std::size_t) ch][first + p] = sum[p * Channels + ch];
    }
}

/** The same sums, phase by phase, for factors without a fixed kernel. */
template <int Channels>
inline void interpolateAny (const Tables& t, const double* window,
                            const std::array<double*, Channels>& out) noexcept
{
    const double* c = t.upBlocks.data();
    for (int ch = 0; ch < Channels; ++ch)
        for (int p = 0; p < t.factor; ++p)
        {
            double even = 0.0, odd = 0.0;
            for (int j = 0; j < t.upSpan; j += 2)
            {
                even += c[t.upIndex (j, p, ch)] * window[j * Channels + ch];
                odd += c[t.upIndex (j + 1, p, ch)] * window[(j + 1) * Channels + ch];
            }
            out[(std::size_t) ch][p] = t.factor * (even + odd);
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

/** result[c] = Σ_j tap j · window[j·Channels + c] over downSpan frames, newest first, accumulated in
    kDownLanes interleaved chains and combined pairwise. */
template <int Channels> inline void decimate (const Tables& t, const double* window, double* result) noexcept
{
    constexpr int block = kDownLanes * Channels;
    double acc[block] = {}; // [lane][channel]
    const double* c = t.downTaps.data();
    for (int j = 0; j < t.downSpan; j += kDownLanes)
    {
        for (int i = block - 1; i >= 0; --i)
            acc[i] += c[i] * window[i];
        c += block;
        window += block;
    }
    const auto lane = [&acc] (int k, int ch) { return acc[k * Channels + ch]; };
    for (int ch = 0; ch < Channels; ++ch)
        result[ch] = ((lane (0, ch) + lane (4, ch)) + (lane (2, ch) + lane (6, ch))) +
                     ((lane (1, ch) + lane (5, ch)) + (lane (3, ch) + lane (7, ch)));
}

#undef TARVEL_NOINLINE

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
    std::vector<double> upHistory;   // P + upSpan (at least 2P), low-rate inputs
    std::vector<double> downHistory; // T + downSpan (at least 2T), high-rate inputs
    int upPosition = 0;              // index of the newest sample in upHistory
    int downPosition = 0;            // index of the newest sample in downHistory
};

} // namespace tarvel
