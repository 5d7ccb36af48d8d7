/*
 * Checks the transistor equations of the active stage and the fast exponential beneath them, from
 * single functions up to the stage's combined device evaluation. Currents are compared with
 * hand-written formulas, and derivatives with central differences of those same currents. The
 * two-lane versions have to reproduce the scalar ones bit for bit, so a lane must not be
 * influenced by what its neighbour computes. The last two tests go through
 * ActiveStage::evalDevices, which takes six controlling voltages and fills five currents and their
 * 5 × 6 Jacobian; the stage has to be configured first.
 */
#include "ActiveStageTestSupport.h"
#include "model/numeric/FastExp.h"
#include "model/stage/JfetDevices.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace tarvel;
using namespace tarvel::testing;

namespace
{
// Drain current alone, with the channel-length factor fixed at 0.01 per volt; the expected values
// below, such as 1.05 at 5 V, rely on that number.
double drain (double vgs, double vds, const JfetModel& m)
{
    double id, gm, gds;
    jfet (vgs, vds, m, 0.01, id, gm, gds);
    return id;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN that matches bit for bit; the lane tests
// feed in both kinds of value.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** |a − b| in units in the last place of b (the spacing of the subnormals below DBL_MIN). */
double ulpsApart (double a, double b)
{
    // Must come first: for two equal infinities the spacing below would be infinity minus
    // infinity, a NaN.
    if (a == b)
        return 0.0;
    // The gap to the next larger magnitude, 2^-52 at b = 1. It stays above zero even at b = 0,
    // where it is the smallest subnormal, so the division is defined for finite b.
    const double spacing =
        std::nextafter (std::abs (b), std::numeric_limits<double>::infinity()) - std::abs (b);
    return std::abs (a - b) / spacing;
}
} // namespace

TEST (JfetDevices, GradesComeFromTheDescriptionAndClamp)
{
    const auto& d = defaultCircuit();
    struct Case
    {
        int type;
        double idss, vp;
    };
    // Types -3 and 9 lie outside the grades and must give the values of the nearest one, 0 and 2.
    const Case cases[] = {
        { -3, 0.005, -1.0 }, { 0, 0.005, -1.0 }, { 1, 0.01, -1.6 }, { 2, 0.018, -2.4 }, { 9, 0.018, -2.4 }
    };
    for (const auto& c : cases)
    {
        const auto m = jfetModel (static_cast<JfetType> (c.type), d);
        EXPECT_EQ (m.idss, c.idss) << "type " << c.type;
        EXPECT_EQ (m.vp, c.vp) << "type " << c.type;
    }
}

TEST (JfetDevices, SquareLawInEveryRegion)
{
    const JfetModel b{ 0.01, -1.6 };
    const double beta = 0.01 / (1.6 * 1.6);
    struct Case
    {
        const char* region;
        double vgs, vds, expected;
    };
    // With vov = vgs + 1.6, the saturated row has vov = 1.0 below vds = 5, giving beta · 1.0² · (1
    // + 0.01 · 5). For negative vds the drain acts as the source, so the overdrive comes from vgs
    // − vds: in the reverse triode row -0.6 + 0.5 + 1.6 = 1.5, hence the 3.0 = 2 · 1.5. The 0.01
    // factor applies in triode too, which keeps the current continuous where the regions meet.
    const Case cases[] = {
        { "cut off", -2.0, 5.0, 0.0 },
        { "saturated", -0.6, 5.0, beta * 1.0 * 1.0 * 1.05 },
        { "triode", 0.0, 0.5, beta * 0.5 * (3.2 - 0.5) * 1.005 },
        { "reverse triode", -0.6, -0.5, -beta * 0.5 * (3.0 - 0.5) * 1.005 },
        { "reverse saturated", -1.9, -2.0, -beta * 1.7 * 1.7 * 1.02 },
        { "reverse cut off", -4.0, -1.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (drain (c.vgs, c.vds, b), c.expected, 1e-15) << c.region;

    // symmetric device: swapping drain and source reverses the current
    for (double vgs : { -1.2, -0.4, 0.3 })
        for (double vds : { 0.2, 0.9, 3.0 })
            EXPECT_NEAR (drain (vgs, vds, b), -drain (vgs - vds, -vds, b), 1e-15) << vgs << ", " << vds;

    // continuous across the triode/saturation boundary
    for (double vov : { 0.3, 1.0, 2.2 })
        EXPECT_NEAR (drain (vov - 1.6, vov * (1 - 1e-9), b), drain (vov - 1.6, vov * (1 + 1e-9), b), 1e-12);
}

TEST (JfetDevices, DerivativesMatchFiniteDifferences)
{
    const JfetModel c{ 0.018, -2.4 };
    // With a pinch-off of -2.4 V these are one saturated point, one triode, two reverse triode and
    // one triode point just above vds = 0. Each is further than the step h from a region boundary,
    // so no difference quotient straddles one.
    const double points[][2] = {
        { -1.0, 4.0 }, { -0.5, 0.7 }, { 0.2, -0.3 }, { -2.0, -1.5 }, { -1.5, 0.01 }
    };
    for (const auto& p : points)
    {
        double id, gm, gds;
        jfet (p[0], p[1], c, 0.01, id, gm, gds);
        const double h = 1e-6;
        const double gmNumeric = (drain (p[0] + h, p[1], c) - drain (p[0] - h, p[1], c)) / (2 * h);
        const double gdsNumeric = (drain (p[0], p[1] + h, c) - drain (p[0], p[1] - h, c)) / (2 * h);
        EXPECT_NEAR (gm, gmNumeric, 1e-8) << "vgs " << p[0] << " vds " << p[1];
        EXPECT_NEAR (gds, gdsNumeric, 1e-8) << "vgs " << p[0] << " vds " << p[1];
    }
}

TEST (JfetDevices, ExponentialTurnsLinearAbove80)
{
    EXPECT_EQ (kExp80, std::exp (80.0));
    double slope;
    EXPECT_EQ (guardedExp (80.0, slope), std::exp (80.0));
    // Above 80 the function follows its tangent, e^80 · (1 + x − 80): at 81 that is twice e^80,
    // while the slope stays at e^80.
    EXPECT_EQ (guardedExp (81.0, slope), 2.0 * kExp80);
    EXPECT_EQ (slope, kExp80);
    // A plain exponential overflows to infinity here; the tangent reaches only about 5.5e40.
    EXPECT_TRUE (std::isfinite (guardedExp (1e6, slope)));
    EXPECT_DOUBLE_EQ (guardedExp (-3.0, slope), std::exp (-3.0));
    EXPECT_DOUBLE_EQ (slope, std::exp (-3.0));
}

TEST (FastExp, WithinOneUlpOfTheLibraryOverTheDevicesRange)
{
    // vbe/Vt runs from deep reverse bias up to the guard at 80; near the ends of each reduction
    // interval n·ln2 ± ln2/2 the reduced argument is largest
    std::vector<double> xs;
    for (int k = 0; k < 400000; ++k)
        xs.push_back (-745.0 + 825.0 * k / 400000.0 + 1e-7 * std::sin (k));
    for (int n = -1074; n <= 116; ++n)
        for (double offset : { -0.5, -0.4999999, 0.4999999, 0.5 })
            xs.push_back ((n + offset) * 0.6931471805599453);
    double worstUlps = 0.0, worstRelative = 0.0, worstAt = 0.0;
    for (double x : xs)
    {
        // The interval ends generated above overshoot the range at the top: (116 + 0.5) · ln2 is
        // about 80.75.
        if (x > 80.0 || x < -745.0)
            continue;
        const double mine = fastExp (x), library = std::exp (x);
        const double ulps = ulpsApart (mine, library);
        if (ulps > worstUlps)
        {
            worstUlps = ulps;
            worstAt = x;
        }
        // Relative error is judged for normal results only. Among the subnormals a single unit in
        // the last place can be as large as the value itself, so there the ulp count alone
        // decides.
        if (library >= DBL_MIN)
            worstRelative = std::max (worstRelative, std::abs (mine - library) / library);
    }
    EXPECT_LE (worstUlps, 1.0) << "at x = " << worstAt;
    EXPECT_LT (worstRelative, 1e-15);

    struct Case
    {
        double x, expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The finite extremes sit just beside the limits of double: e^x overflows from about 709.78
    // and rounds to zero below about -745.13. Hence 709.7 must still be finite and -745.2 must be
    // exactly 0.
    const Case cases[] = { { 0.0, 1.0 },    { -0.0, 1.0 },  { 80.0, kExp80 }, { 709.7, std::exp (709.7) },
                           { 710.0, inf },  { 1e300, inf }, { inf, inf },     { -745.2, 0.0 },
                           { -1e300, 0.0 }, { -inf, 0.0 } };
    for (const auto& c : cases)
        EXPECT_EQ (fastExp (c.x), c.expected) << "e^" << c.x;
    EXPECT_TRUE (std::isnan (fastExp (std::numeric_limits<double>::quiet_NaN())));
}

TEST (FastExp, LanesGiveTheScalarBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> xs = { 0.0,    -0.0,  1e-300, 79.99,  80.0,
                               80.5,   1e6,   -30.0,  -708.5, -745.0,
                               -746.0, 710.0, inf,    -inf,   std::numeric_limits<double>::quiet_NaN() };
    // Spans -800 to 100, so values underflowing to zero and values beyond the guard at 80 both
    // occur.
    for (int k = 0; k < 20000; ++k)
        xs.push_back (-800.0 + 900.0 * std::abs (std::sin (1.7 * k)));
    for (std::size_t k = 0; k < xs.size(); ++k)
    {
        // There are 20015 values and 7 shares no factor with that count, so the second index
        // visits every value once too; k = 0 pairs 0.0 with 79.99.
        const double a = xs[k], b = xs[(k * 7 + 3) % xs.size()]; // unrelated values in the two lanes
        const LanePair e = fastExp (LanePair::of (a, b));
        EXPECT_TRUE (sameBits (e.lane0(), fastExp (a)) && sameBits (e.lane1(), fastExp (b)))
            << "e^" << a << " and e^" << b;

        LanePair slope;
        const LanePair g = guardedExp (LanePair::of (a, b), slope);
        double slopeA, slopeB;
        const double gA = guardedExp (a, slopeA), gB = guardedExp (b, slopeB);
        EXPECT_TRUE (sameBits (g.lane0(), gA) && sameBits (g.lane1(), gB) &&
                     sameBits (slope.lane0(), slopeA) && sameBits (slope.lane1(), slopeB))
            << "guarded e^" << a << " and e^" << b;
    }
}

TEST (JfetDevices, LanesGiveTheScalarBitsInEveryRegion)
{
    const auto q = JfetCoefficients::from ({ 0.01, -1.6 }, 0.01);
    // a grid through all six regions plus their boundaries (vds = 0, vds = vov, vov = 0, vov' = −vds)
    std::vector<std::pair<double, double>> points;
    // Gives 11 · 21 = 231 points; the edge points below bring the total to 249.
    for (double vgs = -3.0; vgs <= 1.0; vgs += 0.37)
        for (double vds = -3.0; vds <= 3.0; vds += 0.29)
            points.emplace_back (vgs, vds);
    for (double vds : { -2.0, -0.5, 0.0, -0.0, 0.5, 2.0 })
    {
        points.emplace_back (q.vto + vds, vds); // forward saturation edge, or reverse cut-off edge
        points.emplace_back (q.vto, vds);       // forward cut-off edge
        points.emplace_back (q.vto, vds);
    }
    int mixedRegions = 0;
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        const auto [vgs0, vds0] = points[k];
        // 13 has no factor in common with 249, so every point is evaluated once in each lane, with
        // a partner from elsewhere in the grid.
        const auto [vgs1, vds1] = points[(k * 13 + 5) % points.size()];
        LanePair id, gm, gds;
        jfetCurrent (LanePair::of (vgs0, vgs1), LanePair::of (vds0, vds1), q, id, gm, gds);
        double id0, gm0, gds0, id1, gm1, gds1;
        jfetCurrent (vgs0, vds0, q, id0, gm0, gds0);
        jfetCurrent (vgs1, vds1, q, id1, gm1, gds1);
        EXPECT_TRUE (sameBits (id.lane0(), id0) && sameBits (gm.lane0(), gm0) && sameBits (gds.lane0(), gds0))
            << "lane 0 at vgs " << vgs0 << ", vds " << vds0;
        EXPECT_TRUE (sameBits (id.lane1(), id1) && sameBits (gm.lane1(), gm1) && sameBits (gds.lane1(), gds1))
            << "lane 1 at vgs " << vgs1 << ", vds " << vds1;
        // Counts pairs whose lanes need opposite drain and source roles. Without enough of them
        // the test could pass without exercising the per-lane selection.
        mixedRegions += (vds0 >= 0.0) != (vds1 >= 0.0);
    }
    EXPECT_GT (mixedRegions, 100) << "the lanes should often sit on opposite sides of vds = 0";
}

TEST (ActiveStageDevices, JacobianMatchesFiniteDifferences)
{
    ActiveStage stage;
    stage.configure (processorDefaults(), defaultCircuit());

    // near the operating point, and with both junctions forward-biased and Q1 reversed
    const double points[][6] = { { -1.157, 15.96, -0.883, 11.62, 0.695, 12.05 },
                                 { 0.3, -0.4, 0.62, 0.2, 0.74, 0.5 } };
    for (const auto& v : points)
    {
        // Row k of jac holds the derivatives of current k with respect to the six voltages.
        double i[5], jac[5][6];
        stage.evalDevices (v, i, jac);
        for (int q = 0; q < 6; ++q)
        {
            double up[6], down[6], iUp[5], iDown[5], unused[5][6];
            std::copy (v, v + 6, up);
            std::copy (v, v + 6, down);
            const double h = 1e-7;
            up[q] += h;
            down[q] -= h;
            stage.evalDevices (up, iUp, unused);
            stage.evalDevices (down, iDown, unused);
            for (int k = 0; k < 5; ++k)
            {
                const double numeric = (iUp[k] - iDown[k]) / (2 * h);
                // The absolute 1e-12 is what counts where a current does not depend on a voltage:
                // the numeric derivative is then zero and the relative part vanishes.
                EXPECT_NEAR (jac[k][q], numeric, 1e-6 * std::abs (numeric) + 1e-12)
                    << "device " << k << " voltage " << q << " at vbe " << v[4];
            }
        }
    }
}

TEST (ActiveStageDevices, JunctionCurrents)
{
    const auto& d = defaultCircuit();
    ActiveStage stage;
    stage.configure (processorDefaults(), d);
    // Order of the voltages: vgs and vds of Q1, vgs and vds of Q2, then vbe and vce of the
    // follower.
    const double v[6] = { -1.0, 10.0, 0.6, 10.0, 0.65, 12.0 };
    double i[5], jac[5][6];
    stage.evalDevices (v, i, jac);

    const double eg = std::exp (0.6 / d.vThermal);
    const double ebe = std::exp (0.65 / d.vThermal);
    // The gate current is a diode law plus a term of 1e-12 A per volt, evaluated at Q2's vgs of
    // 0.6 V.
    EXPECT_NEAR (i[2], d.gateIs * (eg - 1) + 1e-12 * 0.6, 1e-12 * i[2]);
    // The Early factor uses the collector-base voltage, 12.0 − 0.65 = 11.35 V. The base current
    // below has no such factor, so their ratio is not simply bjtBeta.
    EXPECT_NEAR (i[3], d.bjtIs * (ebe - 1) * (1 + (12.0 - 0.65) / d.bjtVa), 1e-12 * i[3]);
    EXPECT_NEAR (i[4], d.bjtIs / d.bjtBeta * (ebe - 1), 1e-12 * i[4]);
}
