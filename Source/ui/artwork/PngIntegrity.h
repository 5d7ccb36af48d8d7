#pragma once

#include <cstddef>

namespace tarvelui
{

/** True when bytes hold a PNG the framework's decoder can read without its error path: every chunk whole
    with a correct CRC, a sound IHDR, PLTE where needed, IEND, and image data that inflates to exactly
    the rows the header announces, each with a valid filter byte.

    The framework's PNG error handler returns into a dead stack frame, so any libpng error (a truncated or
    corrupted file in the override folder, say) would crash the host; such files must never reach it.
    The embedded artwork is generated and checked at build time, so only override files need this. */
bool isDecodablePng (const void* data, size_t size);

} // namespace tarvelui
