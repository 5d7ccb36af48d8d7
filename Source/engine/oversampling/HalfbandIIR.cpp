/*
 * Turns a transition width and an attenuation into all-pass coefficients by closed-form theta
 * series, then runs them over audio in two interleaved cascades. design has to come first, because
 * it sizes the states that the cascades index without bounds checks. After that, up and down may
 * be mixed freely: they share the coefficients and the arithmetic choice but no state.
 */
#include "HalfbandIIR.h"


#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tarvel
{

namespace
{
// The theta-function series converge like q^(m²) with q < 0.2; the cap only guards against a NaN.
constexpr int kMaxSeriesTerms = 200;

/** Runs the cascade of sections first, first + 2, ... on x. */
inline double allpassPath (const double* c, double* previousIn, double* previousOut, int first, int count,
                           double x, bool fused) noexcept
{
    // A single-section design leaves path B with no sections, so x comes back unchanged.
    for (int s = first; s < count; s += 2)
    {
        const double y = fused ? std::fma (-c[s], previousOut[s], std::fma (c[s], x, previousIn[s]))
                               : (x - previousOut[s]) * c[s] + previousIn[s];
        previousIn[s] = x;
        previousOut[s] = y;
        x = y;
    }
    return x;
}
} // namespace

std::vector<double> halfbandCoefficients (double transition, double attenuationDb)
{
    // The comparisons are negated so that a NaN argument fails them and throws too.
    if (!(transition > 0.0 && transition < 0.25) || !(attenuationDb > 0.0) || !std::isfinite (attenuationDb))
        throw std::invalid_argument (
            "halfbandCoefficients: needs 0 < transition < 0.25 and a positive attenuation");

    const double pi = std::numbers::pi;
    const double k = std::pow (std::tan ((1.0 - 2.0 * transition) * pi / 4.0), 2.0);
    const double kPrime = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kPrime) / (1.0 + kPrime);
    const double q = e + 2.0 * std::pow (e, 5.0) + 15.0 * std::pow (e, 9.0) + 150.0 * std::pow (e, 13.0);

    double a = std::pow (10.0, -attenuationDb / 10.0);
    a = a / (1.0 - a);
    // Forced odd, since the sections number (order - 1) / 2. For transition 0.1 and 100 dB, q is
    // about 0.0204 and the quotient about 12.54, giving order 13 and six coefficients.
    int order = (int) std::ceil (std::log (a * a / 16.0) / std::log (q)) | 1;
    // Weak attenuation can make the estimate small or even negative; order 3 still yields one
    // section.
    if (order < 4)
        order = 3;
    const int count = (order - 1) / 2;

    std::vector<double> coefficients ((size_t) count);
    for (int i = 1; i <= count; ++i)
    {
        double num = 0.0;
        for (int m = 0; m < kMaxSeriesTerms; ++m)
        {
            const double term = (m % 2 == 0 ? 1.0 : -1.0) * std::pow (q, m * (m + 1.0)) *
                                std::sin ((2.0 * m + 1.0) * i * pi / order);
            num += term;
            if (std::abs (term) <= 1e-30)
                break;
        }
        // The m = 0 term is halved because the factor 2 common to both theta series has been
        // cancelled.
        double den = 0.5;
        for (int m = 1; m < kMaxSeriesTerms; ++m)
        {
            const double term = (m % 2 == 0 ? 1.0 : -1.0) * std::pow (q, (double) m * m) *
                                std::cos (2.0 * m * i * pi / order);
            den += term;
            if (std::abs (term) <= 1e-30)
                break;
        }
        const double ratio = num * std::pow (q, 0.25) / den;
        const double w = ratio * ratio;
        const double v = std::sqrt ((1.0 - w / k) * (1.0 - k * w)) / (1.0 + w);
        coefficients[(size_t) (i - 1)] = (1.0 - v) / (1.0 + v);
    }
    return coefficients;
}

void HalfbandIIR::design (double transition, double attenuationDb, bool fusedSections)
{
    fused = fusedSections;
    coefficientList = halfbandCoefficients (transition, attenuationDb);
    const size_t n = coefficientList.size();
    upIn.assign (n, 0.0);
    upOut.assign (n, 0.0);
    downIn.assign (n, 0.0);
    downOut.assign (n, 0.0);
    downHold = 0.0;
}

void HalfbandIIR::reset() noexcept
{
    // Refilling in place keeps the sizes from design, so nothing allocates.
    std::fill (upIn.begin(), upIn.end(), 0.0);
    std::fill (upOut.begin(), upOut.end(), 0.0);
    std::fill (downIn.begin(), downIn.end(), 0.0);
    std::fill (downOut.begin(), downOut.end(), 0.0);
    downHold = 0.0;
}

std::array<double, 2> HalfbandIIR::up (double x) noexcept
{
    const int n = (int) coefficientList.size();
    const double* c = coefficientList.data();
    // Both paths take the same x, and their outputs are successive samples, so there is no summing
    // or halving here.
    const double pathA = allpassPath (c, upIn.data(), upOut.data(), 0, n, x, fused);
    const double pathB = allpassPath (c, upIn.data(), upOut.data(), 1, n, x, fused);
    return { pathA, pathB };
}

double HalfbandIIR::down (double a, double b) noexcept
{
    const int n = (int) coefficientList.size();
    const double* c = coefficientList.data();
    const double pathA = allpassPath (c, downIn.data(), downOut.data(), 0, n, a, fused);
    // Path B runs on the second input of the previous call, zero at first, so downHold may be
    // overwritten only afterwards.
    const double pathB = allpassPath (c, downIn.data(), downOut.data(), 1, n, downHold, fused);
    downHold = b;
    // Each path has unity gain at DC, so halving the sum keeps the level.
    return (pathA + pathB) * 0.5;
}

} // namespace tarvel
