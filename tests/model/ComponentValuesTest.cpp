/*
 * Pins the circuit's built-in values and the two steps that turn them into parts: selectors and
 * version pick the component values, then control positions become potentiometer resistances,
 * which also use the values picked before. The expected part values are literals, so a changed
 * constant shows up here. The edge cases are selectors outside their banks and controls at or past
 * their ends.
 */
#include "model/circuit/ComponentValues.h"

#include <gtest/gtest.h>

using namespace tarvel;

TEST (CircuitDescription, BuiltInValuesInCanonicalOrder)
{
    const auto& d = defaultCircuit();
    // Each call must hand out the same object, so a reference kept from one call agrees with the
    // next.
    EXPECT_EQ (&d, &defaultCircuit());
    EXPECT_EQ (d.revision, 1);
    EXPECT_STREQ (d.label, "R\xc3\xa9vision 1 : le circuit de la version 3f");

    // spot checks across every group of the 106 values
    const std::pair<int, double> expected[] = {
        { 0, 1000 },     { 15, 3000 },     { 19, 5000 },   { 21, 1100 },      { 29, 1e6 },
        { 30, 1e-6 },    { 41, 1.5e-8 },   { 42, 1.5e-7 }, { 53, 1.5e-7 },    { 54, 50 },
        { 55, 172.78 },  { 58, 1.025 },    { 67, 0.431407 }, { 68, 23.86 },   { 83, 7170 },
        { 84, 0.005 },   { 85, -1.0 },     { 89, -2.4 },   { 90, 0.01 },      { 99, 47000 },
        { 102, 2.2e-9 }, { 105, 50000 },
    };
    for (auto [k, v] : expected)
        EXPECT_DOUBLE_EQ (d.value (k), v) << "value " << k;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (d.bankMid[(size_t) i], kBankMid[(size_t) i]);
        EXPECT_EQ (d.bankBoost[(size_t) i], kBankBoost[(size_t) i]);
    }
}

TEST (ComponentValues, TransformerChangesSourceAndLeakage)
{
    const auto& d = defaultCircuit();
    struct Case
    {
        Version version;
        bool transformer;
        double rIn;
        double lLeak;
    };
    // The first version's source resistance is the sum 85.95 + 84.8 = 170.75 ohms; the second's is
    // the same two in parallel, about 42.69 ohms, with a quarter of the leakage.
    const Case cases[] = {
        { Version::first, true, 170.75, 0.00299428125 },
        { Version::second, true, 85.95 * 84.8 / (85.95 + 84.8), 0.0007485703125 },
        { Version::first, false, 50.0, 0.0 },
        { Version::second, false, 50.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto v = componentValues (c.version, 3, 3, 1, c.transformer, 3, d);
        EXPECT_NEAR (v.rIn, c.rIn, 1e-9) << int (c.version) << c.transformer;
        EXPECT_NEAR (v.lLeak, c.lLeak, 1e-15) << int (c.version) << c.transformer;
    }
    EXPECT_NEAR (componentValues (Version::second, 0, 0, 0, true, 0, d).rIn, 42.6856, 1e-4);
    EXPECT_DOUBLE_EQ (transformerValues (Version::first, d).turns, 1.0 / 1.025);
    EXPECT_DOUBLE_EQ (transformerValues (Version::second, d).turns, 1.0 / 0.5125);
    EXPECT_NEAR (transformerValues (Version::second, d).lMagnetising, 5.7185, 1e-4);
}

TEST (ComponentValues, SelectorsClampAndAttenFollowsBoostWhenNegative)
{
    const auto& d = defaultCircuit();
    // At -1 the attenuation selector takes the boost position, here 4. The 9 in the next call is
    // clamped to the last position instead, whatever the boost selector says.
    EXPECT_EQ (componentValues (Version::second, 4, 0, 0, true, -1, d).cAtten, 3.3e-8);
    EXPECT_EQ (componentValues (Version::second, 0, 0, 0, true, 9, d).cAtten, 2.2e-8);
    const auto v = componentValues (Version::first, -3, 7, 2, false, 1, d);
    EXPECT_EQ (v.cBoost, 1e-6);
    EXPECT_EQ (v.cMid, 2.2e-8);
    EXPECT_EQ (v.cHigh, 4.7e-8);
    EXPECT_EQ (v.cAtten, 1e-7);
    EXPECT_EQ (v.rSeries, 1000);
}

TEST (PotResistances, LogTaperAndOneOhmFloors)
{
    EXPECT_EQ (logTaperA (0.5), 0.1);
    // This point lies halfway along a straight line from 0.1 at the middle to 1 at the end: 0.1 +
    // 0.9 * 0.5 = 0.55.
    EXPECT_DOUBLE_EQ (logTaperA (0.75), 0.55);
    EXPECT_EQ (logTaperA (-1.0), 0.0);
    EXPECT_DOUBLE_EQ (logTaperA (2.0), 1.0);

    const auto values = componentValues (Version::second, 3, 3, 1, true, 3, defaultCircuit());
    Controls c;
    c.midLevel = 1.5; // beyond the end acts as the end
    c.highLevel = 0.0;
    c.midWidth = 0.0;
    c.lowAtten = 0.0;
    c.lowBoost = 1.0;
    const auto p = potResistances (values, c);
    // The floor lifts only the side that would be zero; the other keeps its full 5000 ohms, so the
    // two add up to 5001.
    EXPECT_EQ (p.midLower, 5000.0);
    EXPECT_EQ (p.midUpper, 1.0);
    EXPECT_EQ (p.highLower, 1.0);
    EXPECT_EQ (p.highUpper, 5000.0);
    EXPECT_DOUBLE_EQ (p.width, 1.0 * 1000.0 / 1001.0); // 1 ohm floor, then the parallel resistor
    EXPECT_EQ (p.atten, 1.0);
    EXPECT_DOUBLE_EQ (p.boost, 100000.0);
}
