/*
 * Resamples one channel by an integer factor with a polyphase FIR filter, after laying the
 * design's taps out in the order the kernels read them. Above factor 1, each new sample moves a
 * position back through a mirrored history, and the kernels read the window starting there.
 * Preparation sizes those histories, so it has to come before any sample.
 */
#include "ResamplerChannel.h"

#include <algorithm>
#include <stdexcept>

namespace tarvel
{

void polyphase::Tables::build (const FirDesign& design, int channelCount)
{
    if (design.taps.empty())
        throw std::invalid_argument ("polyphase::Tables: a design needs at least one tap");
    if (channelCount < 1 || channelCount > 2)
        throw std::invalid_argument ("polyphase::Tables: one or two channels");

    factor = std::max (design.factor, 1);
    channels = channelCount;
    taps = (int) design.taps.size();
    // Five taps at factor 2 give a phaseLength of 3, an upSpan of 4 and a downSpan of 8; the
    // surplus ages keep zero coefficients, so kernels can run whole blocks.
    phaseLength = (taps + factor - 1) / factor;
    upSpan = (phaseLength + 1) / 2 * 2;
    downSpan = (taps + kDownLanes - 1) / kDownLanes * kDownLanes;

    upWidth = upWidthFor (factor, channels);
    upBlocks.assign ((size_t) (upSpan * factor * channels), 0.0);
    for (int p = 0; p < factor; ++p)
        for (int j = 0; p + j * factor < taps; ++j)
            for (int c = 0; c < channels; ++c)
                upBlocks[upIndex (j, p, c)] = design.taps[(size_t) (p + j * factor)];

    downTaps.assign ((size_t) (downSpan * channels), 0.0);
    for (int j = 0; j < taps; ++j)
        for (int c = 0; c < channels; ++c)
            downTaps[(size_t) (j * channels + c)] = design.taps[(size_t) j];
}

void ResamplerChannel::prepare (const FirDesign& design)
{
    tables.build (design, 1);
    boundDesign = &design;
    upHistory.assign ((size_t) (tables.phaseLength + tables.upSpan), 0.0);
    downHistory.assign ((size_t) (tables.taps + tables.downSpan), 0.0);
    upPosition = 0;
    downPosition = 0;
}

void ResamplerChannel::reset() noexcept
{
    std::fill (upHistory.begin(), upHistory.end(), 0.0);
    std::fill (downHistory.begin(), downHistory.end(), 0.0);
    upPosition = 0;
    downPosition = 0;
}

void ResamplerChannel::upsample (double x, double* out) noexcept
{
    if (tables.factor == 1)
    {
        out[0] = x;
        return;
    }
    const int length = tables.phaseLength;
    // Stepping down keeps older samples at rising indices; with a length of 3 the positions run 2,
    // 1, 0, then 2 again.
    upPosition = (upPosition == 0 ? length : upPosition) - 1;
    upHistory[(size_t) upPosition] = x;
    upHistory[(size_t) (upPosition + length)] = x;
    polyphase::interpolate<1> (tables, upHistory.data() + upPosition, { out });
}

TARVEL_AVX2_CLONES double ResamplerChannel::downsample (const double* in) noexcept
{
    if (tables.factor == 1)
        return in[0];
    const int length = tables.taps;
    double result = 0.0;
    for (int i = 0; i < tables.factor; ++i)
    {
        downPosition = (downPosition == 0 ? length : downPosition) - 1;
        downHistory[(size_t) downPosition] = in[i];
        downHistory[(size_t) (downPosition + length)] = in[i];
        // Filters before the rest of the group is stored: at factor 4 the window starts with
        // in[0], then the previous call's in[3], in[2] and in[1].
        if (i == 0)
            polyphase::decimate<1> (tables, downHistory.data() + downPosition, &result);
    }
    return result;
}

} // namespace tarvel
