/*
 * Raises and lowers the sample rate of one channel with tables built from a FIR design. Preparing
 * builds the tables and sizes the histories, and has to come before streaming; each conversion
 * then stores its input and runs a shared kernel on the window that starts at the newest sample.
 * The two directions keep separate histories and positions.
 */
#include "ResamplerChannel.h"

#include <algorithm>
#include <stdexcept>

namespace tarvel
{

void polyphase::Tables::build (const FirDesign& design)
{
    if (design.taps.empty())
        throw std::invalid_argument ("polyphase::Tables: a design needs at least one tap");

    factor = std::max (design.factor, 1);
    taps = (int) design.taps.size();
    // Both divisions round up: 561 taps at factor 8 give a phaseLength of 71 and a downSpan of
    // 568.
    phaseLength = (taps + factor - 1) / factor;
    downSpan = (taps + kDownLanes - 1) / kDownLanes * kDownLanes;

    upByTap.assign ((size_t) (phaseLength * factor), 0.0);
    for (int p = 0; p < factor; ++p)
        for (int j = 0; p + j * factor < taps; ++j)
            upByTap[(size_t) (j * factor + p)] = design.taps[(size_t) (p + j * factor)];

    downTaps.assign ((size_t) downSpan, 0.0);
    std::copy (design.taps.begin(), design.taps.end(), downTaps.begin());
}

void ResamplerChannel::prepare (const FirDesign& design)
{
    tables.build (design);
    boundDesign = &design;
    upHistory.assign ((size_t) (2 * tables.phaseLength), 0.0);
    // A window can start as late as taps − 1 and reads downSpan samples, which this length still
    // holds.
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
    // Factor 1 copies the sample without filtering or touching the history.
    if (tables.factor == 1)
    {
        out[0] = x;
        return;
    }
    const int length = tables.phaseLength;
    // Steps backwards and wraps, so older samples follow the newest in memory: length 3 visits 2,
    // 1, 0, 2.
    upPosition = (upPosition == 0 ? length : upPosition) - 1;
    upHistory[(size_t) upPosition] = x;
    upHistory[(size_t) (upPosition + length)] = x;
    polyphase::interpolate<1> (tables, upHistory.data() + upPosition, { out });
}

double ResamplerChannel::downsample (const double* in) noexcept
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
        // Filters once per group, right after its first input; the later inputs are only stored
        // and count from the next call on.
        if (i == 0)
            polyphase::decimate<1> (tables, downHistory.data() + downPosition, &result);
    }
    return result;
}

} // namespace tarvel
