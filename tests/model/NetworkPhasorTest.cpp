/*
 * Checks the state-space network model against an independent phasor solution of the same circuit.
 * For five control settings the test derives one set of component values, builds the continuous
 * model from it, and compares both results at six frequencies. The reference side solves a nodal
 * admittance matrix for a 1 V source, giving output voltage and source current. Since the
 * component values feed both sides, an error in them would move both alike; what is tested is how
 * the network is put together and solved.
 */
#include "model/network/NetworkModel.h"
#include "model/numeric/LinearSolve.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace tarvel;

namespace
{
using Complex = std::complex<double>;

/** Output voltage and source current per volt of u from a plain phasor nodal analysis at one
    frequency: every element as an admittance, no states. */
struct Phasors
{
    Complex out;
    Complex sourceCurrent;
};

Phasors solvePhasors (const ComponentValues& v, const Controls& controls, double hz)
{
    enum Node : std::size_t
    {
        source,
        input,
        main,
        midWiper,
        width,
        cap,
        coil,
        highWiper,
        atten,
        out,
        boost,
        numNodes
    };
    const auto p = potResistances (v, controls);
    const Complex jw (0.0, 2.0 * std::numbers::pi * hz);

    // Ground is not a node: it is the implied reference, so shunt() touches the diagonal alone
    // while link() also fills the two off-diagonal entries.
    Matrix<Complex, numNodes, numNodes> y{};
    std::array<Complex, numNodes> current{};
    const auto link = [&y] (std::size_t a, std::size_t b, Complex admittance)
    {
        y[a][a] += admittance;
        y[b][b] += admittance;
        y[a][b] -= admittance;
        y[b][a] -= admittance;
    };
    const auto shunt = [&y] (std::size_t a, Complex admittance) { y[a][a] += admittance; };

    // Norton form of 1 V behind rIn: a current of 1/rIn into a node with 1/rIn to ground. This
    // keeps the system purely nodal, with no extra row for the source.
    shunt (source, 1.0 / v.rIn);
    current[source] = 1.0 / v.rIn;
    // Without leakage inductance the admittance would be a division by zero, so 1e3 S (1 mΩ)
    // stands in for a short and the node numbering stays the same.
    link (source, input, v.lLeak > 0.0 ? 1.0 / (jw * v.lLeak) : Complex (1e3));
    link (input, main, 1.0 / v.rSeries);
    link (input, midWiper, 1.0 / p.midUpper);
    link (input, highWiper, 1.0 / p.highUpper);
    shunt (main, 1.0 / v.rShunt);
    link (main, atten, 1.0 / v.rAttenFeed);
    link (main, coil, 1.0 / (jw * v.lMid));
    link (main, highWiper, jw * v.cHigh);
    // A shunt resistor of 0 means none is fitted and must add no admittance, not an infinite one.
    // The high wiper follows the same rule.
    shunt (midWiper, 1.0 / p.midLower + (v.rMidWiperShunt > 0.0 ? 1.0 / v.rMidWiperShunt : 0.0));
    link (midWiper, width, 1.0 / p.width);
    link (width, cap, jw * v.cMid);
    link (cap, coil, 1.0 / v.rMidCoil);
    shunt (highWiper, 1.0 / p.highLower + (v.rHighWiperShunt > 0.0 ? 1.0 / v.rHighWiperShunt : 0.0));
    link (atten, out, 1.0 / p.atten + jw * v.cAtten);
    link (out, boost, 1.0 / v.rBoostLeg);
    shunt (out, 1.0 / v.rLoad);
    shunt (boost, 1.0 / p.boost + jw * v.cBoost);
    // 1 TΩ from each node to ground, so a node with vanishing admittances cannot leave a zero
    // pivot.
    for (std::size_t n = 0; n < numNodes; ++n)
        y[n][n] += 1e-12;

    // The right-hand side goes in as currents and comes back as node voltages.
    solveInPlace (y, current);
    // With 1 V applied, the source current is the drop across rIn divided by rIn.
    return { current[out], (1.0 - current[source]) / v.rIn };
}
} // namespace

TEST (NetworkPhasor, StateSpaceModelAgreesWithPhasorAnalysis)
{
    struct Case
    {
        Version version;
        bool transformer;
        double lowBoost, lowAtten, midLevel, midWidth, highLevel;
        int lowFreq, midFreq, highFreq, lowAttenFreq;
    };
    // The settings put pots at 0, at 1 and in between, with both versions and with the transformer
    // in and out.
    const Case cases[] = {
        { Version::second, true, 0.0, 0.0, 0.5, 0.0, 0.5, 2, 2, 2, 2 },
        { Version::second, true, 1.0, 0.3, 0.9, 0.6, 0.1, 0, 4, 5, 1 },
        { Version::second, false, 0.4, 1.0, 0.0, 1.0, 1.0, 5, 0, 0, -1 },
        { Version::first, true, 0.75, 0.5, 1.0, 0.2, 0.0, 3, 1, 3, 4 },
        { Version::first, false, 0.2, 0.8, 0.3, 0.5, 0.7, 1, 5, 1, 0 },
    };
    for (std::size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        Controls controls;
        controls.version = c.version;
        controls.inputTransformer = c.transformer;
        controls.lowBoost = c.lowBoost;
        controls.lowAtten = c.lowAtten;
        controls.midLevel = c.midLevel;
        controls.midWidth = c.midWidth;
        controls.highLevel = c.highLevel;
        controls.lowFreq = c.lowFreq;
        controls.midFreq = c.midFreq;
        controls.highFreq = c.highFreq;
        controls.lowAttenFreq = c.lowAttenFreq;
        const auto values = componentValues (controls, defaultCircuit());
        const auto model = continuousModel (values, controls, false);

        for (double hz : { 10.0, 60.0, 400.0, 1200.0, 5000.0, 25000.0 })
        {
            const auto expected = solvePhasors (values, controls, hz);
            const auto out = analogResponse (model, hz);
            const auto admittance = inputAdmittance (model, hz);
            // The magnitude of the complex difference is compared, so a phase error fails as well
            // as a level error.
            EXPECT_LT (std::abs (out - expected.out), 1e-9 * std::abs (expected.out))
                << "case " << k << ", " << hz << " Hz: " << out << " vs " << expected.out;
            EXPECT_LT (std::abs (admittance - expected.sourceCurrent),
                       1e-9 * std::abs (expected.sourceCurrent))
                << "case " << k << ", " << hz << " Hz: " << admittance << " vs " << expected.sourceCurrent;
        }
    }
}
