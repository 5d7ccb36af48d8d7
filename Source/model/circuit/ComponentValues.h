#pragma once

#include "CircuitDescription.h"
#include "Controls.h"

namespace tarvel
{

/** Resolved values of the passive network for one control setting (ohms, henries, farads). */
struct ComponentValues
{
    double rIn; // source to network input: transformer windings, or rSource without the transformer
    double rSeries;
    double rShunt;
    double rAttenFeed;
    double rBoostLeg;
    double potMidLevel;
    double potHighLevel;
    double rMidWiperShunt;
    double rHighWiperShunt;
    double potMidWidth;
    double rWidthParallel;
    double potLowAtten;
    double potLowBoost;
    double lMid;
    double rMidCoil;
    double cMid;
    double cHigh;
    double cAtten;
    double cBoost;
    double rLoad;
    double lLeak; // leakage referred to the secondary, 0 without the transformer
};

/** Resolved values of a transformer and its core. */
struct TransformerValues
{
    double turns; // 1 / h
    double rPrimary;
    double rWinding;
    double lLeak;
    double coreMs;
    double coreA;
    double coreK;
    double coreAlpha;
    double coreC;
    double coreRloss;
    double coreEddy;
    double coreLlin;
    double lMagnetising; // small-signal magnetising inductance (initial slope of the core)
};

/** Resistances of the potentiometer sections, each at least 1 ohm. */
struct PotResistances
{
    double midLower;  // mid wiper to ground
    double midUpper;  // network input to mid wiper
    double highLower;
    double highUpper;
    double width;     // width rheostat with its parallel resistor
    double atten;     // low atten rheostat
    double boost;     // low boost rheostat
};

/** Note the order: the atten selector follows the transformer flag. */
ComponentValues componentValues (Version version, int lowFreq, int midFreq, int highFreq, bool inputTransformer,
                                 int lowAttenFreq, const CircuitDescription& description);

inline ComponentValues componentValues (const Controls& c, const CircuitDescription& description)
{
    return componentValues (c.version, c.lowFreq, c.midFreq, c.highFreq, c.inputTransformer, c.lowAttenFreq,
                            description);
}

TransformerValues transformerValues (Version version, const CircuitDescription& description);

/** Law of the two log-taper potentiometers: through (0, 0), (0.5, 0.1) and (1, 1). */
double logTaperA (double x);

PotResistances potResistances (const ComponentValues& values, const Controls& controls);

} // namespace tarvel
