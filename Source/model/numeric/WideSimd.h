#pragma once

// Some kernels are compiled twice, for the x86-64 baseline (SSE2) and for AVX2 with fused multiply-add, and
// pick the wide copy at run time where the processor has both. The build keeps products and sums apart
// unless a kernel fuses them explicitly (the economy chain does; its two copies agree to rounding).

#if defined(__GNUC__) && defined(__x86_64__) && !defined(TARVEL_SCALAR_LANES)
#define TARVEL_HAS_WIDE_SIMD 1
#else
#define TARVEL_HAS_WIDE_SIMD 0
#endif

// Plain loops that the compiler vectorises by itself can carry an AVX2 copy beside the baseline one, picked
// once when the library is loaded (ELF targets, where the loader supports it). Both copies perform the same
// operations in the same order per element, so they give the same bits.
#if TARVEL_HAS_WIDE_SIMD && defined(__ELF__)
#define TARVEL_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define TARVEL_AVX2_CLONES
#endif

namespace tarvel
{

/** Whether this processor runs the wide kernels, which need AVX2 and FMA (a read of what the runtime found at
    start-up: no lock, so the audio thread may ask). */
inline bool hasWideSimd() noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

/** Whether this processor also has AVX-512 (its foundation), for kernels with an eight-lane copy. */
inline bool hasWidestSimd() noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    return hasWideSimd() && __builtin_cpu_supports ("avx512f");
#else
    return false;
#endif
}

} // namespace tarvel
