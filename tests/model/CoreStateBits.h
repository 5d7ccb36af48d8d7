/*
 * Compares doubles and whole core states by bit pattern, so a test can demand identical results:
 * 0.0 differs from -0.0, and a NaN matches itself.
 */
#pragma once

#include "model/magnetics/MagneticCore.h"

#include <bit>
#include <cstdint>

namespace tarvel
{

inline bool sameBits (double a, double b)
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}

/** Every field of two core states, bit for bit. */
inline bool sameBits (const CoreState& a, const CoreState& b)
{
    // A field missing from this list could differ without failing a test.
    return sameBits (a.im, b.im) && sameBits (a.lambdaM, b.lambdaM) && sameBits (a.lambda, b.lambda) &&
           sameBits (a.v, b.v) && sameBits (a.vPrev, b.vPrev) && sameBits (a.vPrev2, b.vPrev2) &&
           sameBits (a.drive, b.drive) && sameBits (a.drivePrev, b.drivePrev) &&
           sameBits (a.drivePrev2, b.drivePrev2) && sameBits (a.response, b.response) &&
           sameBits (a.langevinArgument, b.langevinArgument);
}

} // namespace tarvel
