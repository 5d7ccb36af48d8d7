#include "HalfbandPair.h"

#include "HalfbandIIR.h"
#include "model/numeric/SimdLanes.h"

#include <type_traits>

namespace tarvel
{
namespace
{

/** Each section is y = (x − y₋₁)·c + x₋₁, as in HalfbandIIR; lane 0 of the pair states alone. */
template <typename Section>
inline double allpassLane0 (const double* c, Section* sections, int first, int count, double x) noexcept
{
    for (int s = first; s < count; s += 2)
    {
        auto& section = sections[s];
        const double y = (x - section.out[0]) * c[s] + section.in[0];
        section.in[0] = x;
        section.out[0] = y;
        x = y;
    }
    return x;
}

template <typename Section>
inline LanePair allpassPair (const double* c, Section* sections, int first, int count, LanePair x) noexcept
{
    for (int s = first; s < count; s += 2)
    {
        auto& section = sections[s];
        const LanePair y =
            (x - LanePair::load (section.out)) * LanePair::broadcast (c[s]) + LanePair::load (section.in);
        x.store (section.in);
        y.store (section.out);
        x = y;
    }
    return x;
}

/** A section state of channel 0 (double) or of both channels (LanePair). */
template <typename T> inline T loadState (const double (&v)[2]) noexcept
{
    if constexpr (std::is_same_v<T, LanePair>)
        return LanePair::load (v);
    else
        return v[0];
}

template <typename T> inline void storeState (T x, double (&v)[2]) noexcept
{
    if constexpr (std::is_same_v<T, LanePair>)
        x.store (v);
    else
        v[0] = x;
}

/** Sample n of channel 0 (double) or of both channels (LanePair). */
template <typename T> inline T sampleAt (const double* x0, const double* x1, int n) noexcept
{
    if constexpr (std::is_same_v<T, LanePair>)
        return LanePair::of (x0[n], x1[n]);
    else
        return x0[n];
}

template <typename T> inline void storeAt (T y, double* y0, double* y1, int n) noexcept
{
    if constexpr (std::is_same_v<T, LanePair>)
        y.storeLanes (y0 + n, y1 + n);
    else
        y0[n] = y;
}

/** The cascade first, first + 2, … of N sections on x, exactly as allpassLane0 and allpassPair run it;
    the states are plain locals of the caller, so that they stay in registers over a block. */
template <int N, int first, typename T>
[[gnu::always_inline]] inline T cascade (const T* c, T* in, T* out, T x) noexcept
{
#pragma GCC unroll 8
    for (int s = first; s < N; s += 2)
    {
        const T y = (x - out[s]) * c[s] + in[s];
        in[s] = x;
        out[s] = y;
        x = y;
    }
    return x;
}

/** A block through N sections (interpolating with `up`, else decimating), the section states and the
    coefficients held in registers throughout. */
template <typename T, int N, bool up, typename Section>
[[gnu::always_inline]] inline void runBlock (const double* coefficients, Section* sections, double* hold,
                                             const double* x0, const double* x1, int count, double* y0,
                                             double* y1) noexcept
{
    T c[N], in[N], out[N];
#pragma GCC unroll 8
    for (int s = 0; s < N; ++s)
    {
        c[s] = splat<T> (coefficients[s]);
        in[s] = loadState<T> (sections[s].in);
        out[s] = loadState<T> (sections[s].out);
    }
    if constexpr (up)
    {
        for (int n = 0; n < count; ++n)
        {
            const T x = sampleAt<T> (x0, x1, n);
            const T pathA = cascade<N, 0> (c, in, out, x);
            const T pathB = cascade<N, 1> (c, in, out, x);
            storeAt (pathA, y0, y1, 2 * n);
            storeAt (pathB, y0, y1, 2 * n + 1);
        }
    }
    else
    {
        T held = sampleAt<T> (hold, hold + 1, 0);
        for (int n = 0; n < count; ++n)
        {
            const T pathA = cascade<N, 0> (c, in, out, sampleAt<T> (x0, x1, 2 * n));
            const T pathB = cascade<N, 1> (c, in, out, held);
            held = sampleAt<T> (x0, x1, 2 * n + 1);
            storeAt ((pathA + pathB) * splat<T> (0.5), y0, y1, n);
        }
        storeAt (held, hold, hold + 1, 0);
    }
#pragma GCC unroll 8
    for (int s = 0; s < N; ++s)
    {
        storeState (in[s], sections[s].in);
        storeState (out[s], sections[s].out);
    }
}
} // namespace

void HalfbandPair::design (double transition, double attenuationDb)
{
    coefficients = halfbandCoefficients (transition, attenuationDb);
    upSections.assign (coefficients.size(), Section {});
    downSections = upSections;
    downHold = {};
}

void HalfbandPair::reset() noexcept
{
    for (auto* sections : { &upSections, &downSections })
        for (auto& s : *sections)
            s = {};
    downHold = {};
}

std::array<double, 2> HalfbandPair::up (double x) noexcept
{
    const int n = (int) coefficients.size();
    const double* c = coefficients.data();
    const double pathA = allpassLane0 (c, upSections.data(), 0, n, x);
    const double pathB = allpassLane0 (c, upSections.data(), 1, n, x);
    return { pathA, pathB };
}

double HalfbandPair::down (double a, double b) noexcept
{
    const int n = (int) coefficients.size();
    const double* c = coefficients.data();
    const double pathA = allpassLane0 (c, downSections.data(), 0, n, a);
    const double pathB = allpassLane0 (c, downSections.data(), 1, n, downHold[0]);
    downHold[0] = b;
    return (pathA + pathB) * 0.5;
}

void HalfbandPair::up2 (double x0, double x1, std::array<double, 2>& y0, std::array<double, 2>& y1) noexcept
{
    const int n = (int) coefficients.size();
    const double* c = coefficients.data();
    const auto x = LanePair::of (x0, x1);
    const auto pathA = allpassPair (c, upSections.data(), 0, n, x);
    const auto pathB = allpassPair (c, upSections.data(), 1, n, x);
    y0 = { pathA.lane0(), pathB.lane0() };
    y1 = { pathA.lane1(), pathB.lane1() };
}

void HalfbandPair::down2 (double a0, double b0, double a1, double b1, double& y0, double& y1) noexcept
{
    const int n = (int) coefficients.size();
    const double* c = coefficients.data();
    const auto pathA = allpassPair (c, downSections.data(), 0, n, LanePair::of (a0, a1));
    const auto pathB = allpassPair (c, downSections.data(), 1, n, LanePair::of (downHold[0], downHold[1]));
    downHold = { b0, b1 };
    const auto y = (pathA + pathB) * LanePair::broadcast (0.5);
    y0 = y.lane0();
    y1 = y.lane1();
}

template <int N> void HalfbandPair::upBlock (const double* x, int count, double* y) noexcept
{
    runBlock<double, N, true> (coefficients.data(), upSections.data(), nullptr, x, nullptr, count, y, nullptr);
}

template <int N> void HalfbandPair::downBlock (const double* ab, int count, double* y) noexcept
{
    runBlock<double, N, false> (coefficients.data(), downSections.data(), downHold.data(), ab, nullptr, count, y,
                                nullptr);
}

template <int N>
void HalfbandPair::upBlock2 (const double* x0, const double* x1, int count, double* y0, double* y1) noexcept
{
    runBlock<LanePair, N, true> (coefficients.data(), upSections.data(), nullptr, x0, x1, count, y0, y1);
}

template <int N>
void HalfbandPair::downBlock2 (const double* ab0, const double* ab1, int count, double* y0, double* y1) noexcept
{
    runBlock<LanePair, N, false> (coefficients.data(), downSections.data(), downHold.data(), ab0, ab1, count, y0,
                                  y1);
}

/** Calls `block.template operator()<N>()` for the design's section count, or returns false for counts
    without a fixed kernel. */
template <typename Block> static bool withSectionCount (std::size_t n, Block block) noexcept
{
    switch (n)
    {
        case 1: block.template operator()<1>(); return true;
        case 2: block.template operator()<2>(); return true;
        case 3: block.template operator()<3>(); return true;
        case 4: block.template operator()<4>(); return true;
        case 5: block.template operator()<5>(); return true;
        case 6: block.template operator()<6>(); return true;
        case 7: block.template operator()<7>(); return true;
        case 8: block.template operator()<8>(); return true;
        default: return false;
    }
}

void HalfbandPair::up (const double* x, int count, double* y) noexcept
{
    if (!withSectionCount (coefficients.size(), [&]<int N>() { upBlock<N> (x, count, y); }))
        for (int n = 0; n < count; ++n)
        {
            const auto two = up (x[n]);
            y[2 * n] = two[0];
            y[2 * n + 1] = two[1];
        }
}

void HalfbandPair::down (const double* ab, int count, double* y) noexcept
{
    if (!withSectionCount (coefficients.size(), [&]<int N>() { downBlock<N> (ab, count, y); }))
        for (int n = 0; n < count; ++n)
            y[n] = down (ab[2 * n], ab[2 * n + 1]);
}

void HalfbandPair::up2 (const double* x0, const double* x1, int count, double* y0, double* y1) noexcept
{
    if (!withSectionCount (coefficients.size(), [&]<int N>() { upBlock2<N> (x0, x1, count, y0, y1); }))
        for (int n = 0; n < count; ++n)
        {
            std::array<double, 2> a, b;
            up2 (x0[n], x1[n], a, b);
            y0[2 * n] = a[0], y0[2 * n + 1] = a[1];
            y1[2 * n] = b[0], y1[2 * n + 1] = b[1];
        }
}

void HalfbandPair::down2 (const double* ab0, const double* ab1, int count, double* y0, double* y1) noexcept
{
    if (!withSectionCount (coefficients.size(), [&]<int N>() { downBlock2<N> (ab0, ab1, count, y0, y1); }))
        for (int n = 0; n < count; ++n)
            down2 (ab0[2 * n], ab0[2 * n + 1], ab1[2 * n], ab1[2 * n + 1], y0[n], y1[n]);
}

} // namespace tarvel
