#include "HalfbandPair.h"

#include "HalfbandIIR.h"
#include "model/numeric/SimdLanes.h"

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

} // namespace tarvel
