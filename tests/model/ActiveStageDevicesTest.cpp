#include "ActiveStageTestSupport.h"
#include "model/JfetDevices.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvel;
using namespace tarvel::testing;

namespace
{
double drain (double vgs, double vds, const JfetModel& m)
{
    double id, gm, gds;
    jfet (vgs, vds, m, 0.01, id, gm, gds);
    return id;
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
    EXPECT_EQ (guardedExp (81.0, slope), 2.0 * kExp80);
    EXPECT_EQ (slope, kExp80);
    EXPECT_TRUE (std::isfinite (guardedExp (1e6, slope)));
    EXPECT_DOUBLE_EQ (guardedExp (-3.0, slope), std::exp (-3.0));
    EXPECT_DOUBLE_EQ (slope, std::exp (-3.0));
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
    const double v[6] = { -1.0, 10.0, 0.6, 10.0, 0.65, 12.0 };
    double i[5], jac[5][6];
    stage.evalDevices (v, i, jac);

    const double eg = std::exp (0.6 / d.vThermal);
    const double ebe = std::exp (0.65 / d.vThermal);
    EXPECT_NEAR (i[2], d.gateIs * (eg - 1) + 1e-12 * 0.6, 1e-12 * i[2]);
    EXPECT_NEAR (i[3], d.bjtIs * (ebe - 1) * (1 + (12.0 - 0.65) / d.bjtVa), 1e-12 * i[3]);
    EXPECT_NEAR (i[4], d.bjtIs / d.bjtBeta * (ebe - 1), 1e-12 * i[4]);
}
