#pragma once

#include <array>
#include <cstdint>

namespace tarvel
{

/** The two circuit variants of the unit. The plug-in runs `second`. */
enum class Version : std::int32_t
{
    first = 0,
    second = 1
};

/** One variant's passive-network values (ohms, henries). */
struct NetworkValueSet
{
    double rSeries;         // network input node to main node
    double rShunt;          // main node to ground
    double rAttenFeed;      // main node to low-atten section
    double rBoostLeg;       // output node to low-boost leg
    double potMidLevel;     // mid level potentiometer, total
    double potHighLevel;    // high level potentiometer, total
    double rMidWiperShunt;  // mid wiper to ground, 0 = absent
    double rHighWiperShunt; // high wiper to ground, 0 = absent
    double potMidWidth;     // width rheostat, total
    double rWidthParallel;  // across the width rheostat, 0 = absent
    double potLowAtten;     // log taper
    double potLowBoost;     // log taper
    double lMid;            // mid inductor
    double rMidCoil;        // winding resistance of the mid inductor
    double rLoad;           // load on the network output
};

/** Idss (A) and pinch-off voltage (V, negative) of one J113 grade. */
struct JfetGrade
{
    double idss;
    double vp;
};

using CapacitorBank = std::array<double, 6>;

/** Every component value of the modelled unit, in SI units.
    The 106 values are laid out in their canonical order after `revision` and `label`. */
struct CircuitDescription
{
    std::int32_t revision;
    const char* label;

    // values 0..29: the two network sets, indexed by Version
    std::array<NetworkValueSet, 2> sets;

    // values 30..53: capacitor banks indexed by the frequency selectors
    CapacitorBank bankMid;
    CapacitorBank bankHigh;
    CapacitorBank bankAtten;
    CapacitorBank bankBoost;

    // values 54..67: transformers and magnetic core (core field in amperes, magnetisation in V·s)
    double rSource;
    double rPrimary;
    double rWindingA;
    double rWindingB;
    double ratio;
    double lLeakage;
    double coreMs;
    double coreA;
    double coreK;
    double coreAlpha;
    double coreC;
    double coreRloss;
    double coreEddy;
    double coreLlin;

    // values 68..83: active stage
    double supplyVoltage;
    double rSupply;
    double cSupply;
    double rDrain1;
    double rSource1;
    double cBypass1;
    double cFeedback;
    double cCoupling;
    double rGate2;
    double rDrain2;
    double rSource2;
    double cBypass2;
    double rEmitter;
    double cOutput;
    double lPrimary;
    double rPrimaryLoad;

    // values 84..89: J113 grades A, B, C
    std::array<JfetGrade, 3> jfetGrades;

    // values 90..105: devices, iron feed, output secondary, calibration ranges
    double jfetLambda;
    double gateIs;
    double bjtIs;
    double bjtBeta;
    double bjtVa;
    double vThermal;
    double rFerSeries;
    double rFerFilter;
    double cFerFilter;
    double potFer;
    double rSecondaryLoad;
    double rSnubber;
    double cSnubber;
    double potRv2;
    double rfMin;
    double rfMax;

    static constexpr int numValues = 106;

    /** Value k (0..105) in canonical order. */
    double value (int k) const;

    const NetworkValueSet& set (Version v) const { return sets[v == Version::first ? 0 : 1]; }
};

inline constexpr CapacitorBank kBankMid { 1e-6, 4.7e-7, 2.2e-7, 1e-7, 4.7e-8, 2.2e-8 };
inline constexpr CapacitorBank kBankHigh { 1e-7, 6.8e-8, 4.7e-8, 3.3e-8, 2.2e-8, 1.5e-8 };
inline constexpr CapacitorBank kBankAtten { 1.5e-7, 1e-7, 6.8e-8, 4.7e-8, 3.3e-8, 2.2e-8 };
inline constexpr CapacitorBank kBankBoost { 1e-6, 6.8e-7, 4.7e-7, 3.3e-7, 2.2e-7, 1.5e-7 };

/** The single built-in description; compared by address where results are cached. */
const CircuitDescription& defaultCircuit();

} // namespace tarvel
