/*
 * Turns a circuit description, a variant and the control positions into the element values the
 * models use. componentValues picks the parts, and potResistances then splits the pot totals it
 * copied. Transformer values come separately but share the ratio and winding helpers, so both
 * agree on the variant.
 */
#include "ComponentValues.h"

#include <algorithm>

namespace tarvel
{

namespace
{
int clampSelector (int index)
{
    return std::clamp (index, 0, 5);
}

double turnsRatioFactor (Version version, const CircuitDescription& d)
{
    // the second variant's windings are paralleled, which halves h
    return version == Version::first ? d.ratio : d.ratio * 0.5;
}

// The first variant has its windings in series, 85.95 + 84.8 = 170.75 ohms with the built-in
// values; in parallel they give about 42.7 ohms.
double windingResistance (Version version, const CircuitDescription& d)
{
    if (version == Version::first)
        return d.rWindingA + d.rWindingB;
    return d.rWindingA * d.rWindingB / (d.rWindingA + d.rWindingB);
}

double unitClamp (double x)
{
    return std::clamp (x, 0.0, 1.0);
}
} // namespace

ComponentValues componentValues (Version version, int lowFreq, int midFreq, int highFreq, bool inputTransformer,
                                 int lowAttenFreq, const CircuitDescription& d)
{
    const auto& s = d.set (version);
    const double h = turnsRatioFactor (version, d);
    // A negative lowAttenFreq makes the atten capacitor follow the boost selector.
    const int attenIndex = clampSelector (lowAttenFreq < 0 ? lowFreq : lowAttenFreq);

    ComponentValues v {};
    v.rIn = inputTransformer ? windingResistance (version, d) : d.rSource;
    v.rSeries = s.rSeries;
    v.rShunt = s.rShunt;
    v.rAttenFeed = s.rAttenFeed;
    v.rBoostLeg = s.rBoostLeg;
    v.potMidLevel = s.potMidLevel;
    v.potHighLevel = s.potHighLevel;
    v.rMidWiperShunt = s.rMidWiperShunt;
    v.rHighWiperShunt = s.rHighWiperShunt;
    v.potMidWidth = s.potMidWidth;
    v.rWidthParallel = s.rWidthParallel;
    v.potLowAtten = s.potLowAtten;
    v.potLowBoost = s.potLowBoost;
    v.lMid = s.lMid;
    v.rMidCoil = s.rMidCoil;
    v.cMid = d.bankMid[(size_t) clampSelector (midFreq)];
    v.cHigh = d.bankHigh[(size_t) clampSelector (highFreq)];
    v.cAtten = d.bankAtten[(size_t) attenIndex];
    v.cBoost = d.bankBoost[(size_t) clampSelector (lowFreq)];
    v.rLoad = s.rLoad;
    // This equals lLeakage · h², as in transformerValues: 0.00285 H becomes about 0.00075 H at h =
    // 0.5125.
    v.lLeak = inputTransformer ? d.lLeakage / ((1.0 / h) * (1.0 / h)) : 0.0;
    return v;
}

TransformerValues transformerValues (Version version, const CircuitDescription& d)
{
    const double h = turnsRatioFactor (version, d);
    TransformerValues t {};
    t.turns = 1.0 / h;
    t.rPrimary = d.rPrimary;
    t.rWinding = windingResistance (version, d);
    t.lLeak = d.lLeakage * h * h;
    t.coreMs = d.coreMs;
    t.coreA = d.coreA;
    t.coreK = d.coreK;
    t.coreAlpha = d.coreAlpha;
    t.coreC = d.coreC;
    t.coreRloss = d.coreRloss;
    t.coreEddy = d.coreEddy;
    t.coreLlin = d.coreLlin;
    // The Langevin slope at rest is 1/3, hence the 3; the built-in core gives about 5.29 + 0.43 =
    // 5.72 H.
    t.lMagnetising = t.coreC * t.coreMs / (3.0 * t.coreA) + t.coreLlin;
    return t;
}

// Two straight segments meet at 0.1 for x = 0.5; x = 0.75 gives 0.55 and x = 1 gives 1.
double logTaperA (double x)
{
    x = unitClamp (x);
    if (x <= 0.5)
        return 0.2 * x;
    return (x - 0.5) * 1.8 + 0.1;
}

PotResistances potResistances (const ComponentValues& v, const Controls& c)
{
    PotResistances p {};
    const double mid = unitClamp (c.midLevel);
    // The 1 ohm floors here and below keep a pot at its end stop from becoming a zero resistance.
    p.midLower = std::max (1.0, mid * v.potMidLevel);
    p.midUpper = std::max (1.0, (1.0 - mid) * v.potMidLevel);

    const double high = unitClamp (c.highLevel);
    p.highLower = std::max (1.0, high * v.potHighLevel);
    p.highUpper = std::max (1.0, (1.0 - high) * v.potHighLevel);

    const double w = std::max (1.0, unitClamp (c.midWidth) * v.potMidWidth);
    // Zero means no parallel resistor, and using it in the formula would short the rheostat; 1000
    // across 1000 ohms gives 500.
    p.width = v.rWidthParallel > 0.0 ? w * v.rWidthParallel / (w + v.rWidthParallel) : w;

    p.atten = std::max (1.0, logTaperA (c.lowAtten) * v.potLowAtten);
    p.boost = std::max (1.0, logTaperA (c.lowBoost) * v.potLowBoost);
    return p;
}

} // namespace tarvel
