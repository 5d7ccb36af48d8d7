#pragma once

#include "ResamplerChannel.h"

namespace tarvel::polyphase
{

// The stereo kernels written out for AVX, for processors with AVX2 (hasWideSimd). Each element performs the
// operations of the plain kernels in their order, so the bits are the same; two things differ:
// - the newest frame, stored into the history just before the kernel runs, enters from registers: loading
//   it as part of a wider vector cannot be forwarded from the two narrower stores and waits until they
//   reach the cache, behind everything the processor has in flight;
// - the interpolation runs both passes of eight phases in one loop, so eight accumulator chains overlap
//   instead of four twice.

/** Whether the wide kernels exist in this build and run on this processor. */
bool stereoWideKernelsRun() noexcept;

/** The interpolation for factors 2, 4 and 8 (others are not handled: use interpolate). window holds
    upSpan frames, newest first, the newest being (left, right). */
void interpolateStereoWide (const Tables& t, double left, double right, const double* window, double* outLeft,
                            double* outRight) noexcept;

/** result[c] = Σ_j tap j · window[2j + c], as decimate<2> sums it; the newest frame is (left, right). */
void decimateStereoWide (const Tables& t, double left, double right, const double* window,
                         double* result) noexcept;

} // namespace tarvel::polyphase
