#pragma once

// Some kernels are compiled twice, for the x86-64 baseline (SSE2) and for AVX2 with fused multiply-add, and
// pick the wide copy at run time where the processor has both. The build keeps products and sums apart
// unless a kernel fuses them explicitly (the economy chain and the economy half-band filters do; their two
// copies agree to rounding).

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

// The stereo solvers (the transformers' lanes, the network and both-paths steps, the amplifiers' paired
// Newton solve) have a third copy, built for x86-64-v4: AVX-512, whose 32 vector registers and mask registers
// serve the same 128- and 256-bit operations, so it gives the same bits. They run on AMD processors with
// AVX-512, where they measured faster (full stereo by 1–5 %); on two Intel Xeons AVX-512 copies measured
// slower in full stereo (0.87 and 0.95), so there the AVX2 copies stay. The solvers' copies exist only in
// optimised builds: their helpers must be inlined into them. The economy chain's eight-lane kernel runs on
// every processor with AVX-512, for runs of three and four steps: it measured faster on both makes (economy
// stereo at 44.1 and 48 kHz by 10–15 %).
#if TARVEL_HAS_WIDE_SIMD && defined(__ELF__) && defined(__OPTIMIZE__)
#define TARVEL_HAS_AVX512_COPIES 1
#define TARVEL_AVX512_COPY __attribute__ ((target ("arch=x86-64-v4")))
#else
#define TARVEL_HAS_AVX512_COPIES 0
#define TARVEL_AVX512_COPY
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

/** Whether this processor has AVX-512 beside AVX2 and FMA (what the economy chain's widest kernel needs). */
inline bool hasAvx512() noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    return hasWideSimd() && __builtin_cpu_supports ("avx512f");
#else
    return false;
#endif
}

namespace detail
{
inline bool detectAvx512SolverCopies() noexcept
{
#if TARVEL_HAS_WIDE_SIMD
    __builtin_cpu_init(); // this may run before the runtime's own detection
    return hasAvx512() && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw") &&
           __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512cd") &&
           __builtin_cpu_is ("amd");
#else
    return false;
#endif
}

// found once at start-up: the solvers ask for every sample
inline const bool avx512SolverCopies = detectAvx512SolverCopies();
} // namespace detail

/** Whether the stereo solvers run their AVX-512 copies (see above). */
inline bool runsAvx512SolverCopies() noexcept
{
    return detail::avx512SolverCopies;
}

} // namespace tarvel
