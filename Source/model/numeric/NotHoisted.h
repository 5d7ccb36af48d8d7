#pragma once

namespace tarvel
{

/** p, opaque to the optimiser at this point. Loads through the result stay where the code makes them:
    without it, a loop's invariant loads of coefficient tables are hoisted out of the loop, and where
    they outnumber the registers each one becomes a load, a store to the stack and a load back, three
    instructions where one would do. The value of p is unchanged. */
template <typename T> [[gnu::always_inline]] inline T* notHoisted (T* p) noexcept
{
#if defined(__GNUC__)
    asm ("" : "+r"(p));
#endif
    return p;
}

} // namespace tarvel
