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
        const LanePair y = (x - LanePair::load (section.out)) * LanePair::broadcast (c[s]) + LanePair::load (section.in);
        x.store (section.in);
        y.store (section.out);
        x = y;
    }
    return x;
}
/** The sections' states of one lane (double) or of both (LanePair), held in registers over a block. */
template <typename T, int N> struct BlockStates
{
    T in[N], out[N];
};

template <typename T, typename Section> inline T loadState (const double (&v)[2]) noexcept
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

/** The cascade first, first + 2, … of N sections on x, exactly as allpassLane0 and allpassPair run it. */
template <int N, int first, typename T>
[[gnu::always_inline]] inline T cascade (const double* c, BlockStates<T, N>& st, T x) noexcept
{
#pragma GCC unroll 8
    for (int s = first; s < N; s += 2)
    {
        const T y = (x - st.out[s]) * splat<T> (c[s]) + st.in[s];
        st.in[s] = x;
        st.out[s] = y;
        x = y;
    }
    return x;
}

/** A block through N sections with the states kept in registers: `step` maps (states, n) to the work of
    sample n. */
template <typename T, int N, typename Section, typename Step>
[[gnu::always_inline]] inline void inBlock (Section* sections, int count, Step step) noexcept
{
    BlockStates<T, N> st;
    for (int s = 0; s < N; ++s)
    {
        st.in[s] = loadState<T, Section> (sections[s].in);
        st.out[s] = loadState<T, Section> (sections[s].out);
    }
    for (int n = 0; n < count; ++n)
        step (st, n);
    for (int s = 0; s < N; ++s)
    {
        storeState (st.in[s], sections[s].in);
        storeState (st.out[s], sections[s].out);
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
    const double* c = coefficients.data();
    inBlock<double, N> (upSections.data(), count, [&] (BlockStates<double, N>& st, int n) {
        y[2 * n] = cascade<N, 0> (c, st, x[n]);
        y[2 * n + 1] = cascade<N, 1> (c, st, x[n]);
    });
}

template <int N> void HalfbandPair::downBlock (const double* ab, int count, double* y) noexcept
{
    const double* c = coefficients.data();
    double hold = downHold[0];
    inBlock<double, N> (downSections.data(), count, [&] (BlockStates<double, N>& st, int n) {
        const double pathA = cascade<N, 0> (c, st, ab[2 * n]);
        const double pathB = cascade<N, 1> (c, st, hold);
        hold = ab[2 * n + 1];
        y[n] = (pathA + pathB) * 0.5;
    });
    downHold[0] = hold;
}

template <int N>
void HalfbandPair::upBlock2 (const double* x0, const double* x1, int count, double* y0, double* y1) noexcept
{
    const double* c = coefficients.data();
    inBlock<LanePair, N> (upSections.data(), count, [&] (BlockStates<LanePair, N>& st, int n) {
        const auto x = LanePair::of (x0[n], x1[n]);
        const auto pathA = cascade<N, 0> (c, st, x);
        const auto pathB = cascade<N, 1> (c, st, x);
        pathA.storeLanes (y0 + 2 * n, y1 + 2 * n);
        pathB.storeLanes (y0 + 2 * n + 1, y1 + 2 * n + 1);
    });
}

template <int N>
void HalfbandPair::downBlock2 (const double* ab0, const double* ab1, int count, double* y0, double* y1) noexcept
{
    const double* c = coefficients.data();
    auto hold = LanePair::of (downHold[0], downHold[1]);
    inBlock<LanePair, N> (downSections.data(), count, [&] (BlockStates<LanePair, N>& st, int n) {
        const auto pathA = cascade<N, 0> (c, st, LanePair::of (ab0[2 * n], ab1[2 * n]));
        const auto pathB = cascade<N, 1> (c, st, hold);
        hold = LanePair::of (ab0[2 * n + 1], ab1[2 * n + 1]);
        ((pathA + pathB) * LanePair::broadcast (0.5)).storeLanes (y0 + n, y1 + n);
    });
    hold.storeLanes (&downHold[0], &downHold[1]);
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
