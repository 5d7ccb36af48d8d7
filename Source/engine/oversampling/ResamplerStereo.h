#pragma once

#include "ResamplerChannel.h"

#include <vector>

namespace tarvel
{

/** Two channels through one polyphase design at once. The histories interleave left and right, so each
    tap multiplies both channels in one vector operation; the results are bit-exact with two
    ResamplerChannels on the same design run in lockstep. */
class ResamplerStereo
{
public:
    /** Binds the design (not owned), builds the polyphase layout, sizes and clears the histories. Allocates.
     */
    void prepare (const FirDesign& design);

    /** Clears both histories. */
    void reset() noexcept;

    /** One frame at the low rate in, factor() frames at the high rate out. */
    void upsample (double left, double right, double* outLeft, double* outRight) noexcept;

    /** factor() frames at the high rate in, one frame at the low rate out. */
    void downsample (const double* inLeft, const double* inRight, double& outLeft, double& outRight) noexcept;

    const FirDesign* design() const noexcept { return boundDesign; }
    int factor() const noexcept { return tables.factor; }
    int phaseLength() const noexcept { return tables.phaseLength; }

private:
    const FirDesign* boundDesign = nullptr;
    polyphase::Tables tables;
    std::vector<double> upHistory;   // P + upSpan frames of (left, right)
    std::vector<double> downHistory; // T + downSpan frames of (left, right)
    int upPosition = 0;              // frame index of the newest input
    int downPosition = 0;
    bool wide = false; // the AVX kernels run (found at prepare)
};

} // namespace tarvel
