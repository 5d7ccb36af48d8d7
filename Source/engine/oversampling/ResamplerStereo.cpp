/*
 * Resamples left and right together through one set of tables, both channels sharing a position in
 * each history. Preparation chooses once between the wide and the plain kernels, and both
 * directions follow that choice. A factor of 1 copies the input straight through and leaves the
 * histories untouched.
 */
#include "ResamplerStereo.h"

#include "PolyphaseStereoWide.h"

#include <algorithm>

namespace tarvel
{

void ResamplerStereo::prepare (const FirDesign& design)
{
    tables.build (design, 2);
    boundDesign = &design;
    // A window can start as late as frame phaseLength - 1 and still find upSpan frames inside the
    // buffer.
    upHistory.assign ((size_t) (2 * (tables.phaseLength + tables.upSpan)), 0.0);
    downHistory.assign ((size_t) (2 * (tables.taps + tables.downSpan)), 0.0);
    upPosition = 0;
    downPosition = 0;
    wide = polyphase::stereoWideKernelsRun();
}

void ResamplerStereo::reset() noexcept
{
    std::fill (upHistory.begin(), upHistory.end(), 0.0);
    std::fill (downHistory.begin(), downHistory.end(), 0.0);
    upPosition = 0;
    downPosition = 0;
}

void ResamplerStereo::upsample (double left, double right, double* outLeft, double* outRight) noexcept
{
    if (tables.factor == 1)
    {
        outLeft[0] = left;
        outRight[0] = right;
        return;
    }
    const int length = tables.phaseLength;
    upPosition = (upPosition == 0 ? length : upPosition) - 1;
    double* frame = upHistory.data() + 2 * upPosition;
    frame[0] = left;
    frame[1] = right;
    // The copy lies length frames on: with a length of 3, frame 2 fills doubles 4 and 5 and its
    // copy 10 and 11.
    frame[2 * length] = left;
    frame[2 * length + 1] = right;
    if (wide)
        polyphase::interpolateStereoWide (tables, left, right, frame, outLeft, outRight);
    else
        polyphase::interpolate<2> (tables, frame, { outLeft, outRight });
}

TARVEL_AVX2_CLONES void ResamplerStereo::downsample (const double* inLeft, const double* inRight,
                                                     double& outLeft, double& outRight) noexcept
{
    if (tables.factor == 1)
    {
        outLeft = inLeft[0];
        outRight = inRight[0];
        return;
    }
    const int length = tables.taps;
    double result[2] = { 0.0, 0.0 };
    for (int i = 0; i < tables.factor; ++i)
    {
        downPosition = (downPosition == 0 ? length : downPosition) - 1;
        double* frame = downHistory.data() + 2 * downPosition;
        frame[0] = inLeft[i];
        frame[1] = inRight[i];
        frame[2 * length] = inLeft[i];
        frame[2 * length + 1] = inRight[i];
        if (i == 0)
        {
            // Only the group's first frame is stored by now; the later ones enter the window of
            // the next call.
            if (wide)
                polyphase::decimateStereoWide (tables, inLeft[0], inRight[0], frame, result);
            else
                polyphase::decimate<2> (tables, frame, result);
        }
    }
    outLeft = result[0];
    outRight = result[1];
}

} // namespace tarvel
