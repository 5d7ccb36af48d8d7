#include "NetworkModel.h"

#include "model/numeric/TrapezoidalRule.h"

namespace tarvel
{

namespace
{
// Unknowns of the nodal system, in elimination order: node voltages, then capacitor branch currents.
enum Unknown : std::size_t
{
    nIn,
    nMain,
    nMidWiper,
    nWidth,
    nCap,
    nCoil,
    nHighWiper,
    nAtten,
    nOut,
    nBoost,
    nSource,
    iMidCap,   // cMid, from nCap to nWidth
    iHighCap,  // cHigh, from nMain to nHighWiper
    iAttenCap, // cAtten, from nAtten to nOut
    iBoostCap, // cBoost, from nBoost to ground
    numUnknowns
};

constexpr std::size_t numNodes = nSource + 1;
constexpr std::size_t ground = numUnknowns; // reference node, not an unknown

// Right-hand side columns: the source u, then one per state.
constexpr std::size_t sourceColumn = 0;
constexpr std::size_t stateColumn (std::size_t state)
{
    return state + 1;
}

constexpr double gmin = 1e-12;          // leak on every node, siemens
constexpr double linkConductance = 1e3; // nSource to nIn when there is no leakage inductance

using NodalMatrix = Matrix<double, numUnknowns, numUnknowns>;
using NodalRhs = Matrix<double, numUnknowns, 7>;

void stampConductance (NodalMatrix& g, std::size_t p, std::size_t q, double conductance)
{
    g[p][p] += conductance;
    g[q][q] += conductance;
    g[p][q] -= conductance;
    g[q][p] -= conductance;
}

void stampResistor (NodalMatrix& g, std::size_t p, std::size_t q, double ohms)
{
    stampConductance (g, p, q, 1.0 / ohms);
}

void stampResistorToGround (NodalMatrix& g, std::size_t p, double ohms)
{
    g[p][p] += 1.0 / ohms;
}

/** Branch `branch` carries the current of a capacitor from node p to node q; its row pins the
    capacitor voltage V(p) − V(q) to `state`. */
void stampCapacitor (NodalMatrix& g, NodalRhs& r, std::size_t branch, std::size_t p, std::size_t q,
                     std::size_t state)
{
    g[p][branch] = 1.0;
    g[branch][p] = 1.0;
    if (q != ground)
    {
        g[q][branch] = -1.0;
        g[branch][q] = -1.0;
    }
    r[branch][stateColumn (state)] = 1.0;
}

/** Row `state` of a and b from a solution row (per unit of u, then of each state) times `scale`. */
void setStateRow (ContinuousModel& m, std::size_t state, const std::array<double, 7>& x, double scale)
{
    m.b[state] = x[sourceColumn] * scale;
    for (std::size_t j = 0; j < 6; ++j)
        m.a[state][j] = x[stateColumn (j)] * scale;
}
} // namespace

ContinuousModel continuousModel (const ComponentValues& v, const Controls& controls, bool networkBypass)
{
    auto effective = controls;
    if (networkBypass)
        effective.lowBoost = effective.lowAtten = 0.0;
    const auto pots = potResistances (v, effective);

    NodalMatrix g{};
    NodalRhs r{};
    for (std::size_t n = 0; n < numNodes; ++n)
        g[n][n] = gmin;

    stampResistor (g, nIn, nMain, v.rSeries);
    stampResistor (g, nIn, nMidWiper, pots.midUpper);
    stampResistor (g, nIn, nHighWiper, pots.highUpper);
    stampResistorToGround (g, nMain, v.rShunt);
    stampResistor (g, nMain, nAtten, v.rAttenFeed);
    stampResistorToGround (g, nMidWiper, pots.midLower);
    if (v.rMidWiperShunt > 0.0)
        stampResistorToGround (g, nMidWiper, v.rMidWiperShunt);
    stampResistor (g, nMidWiper, nWidth, pots.width);
    stampResistor (g, nCap, nCoil, v.rMidCoil);
    stampResistorToGround (g, nHighWiper, pots.highLower);
    if (v.rHighWiperShunt > 0.0)
        stampResistorToGround (g, nHighWiper, v.rHighWiperShunt);
    stampResistor (g, nAtten, nOut, pots.atten);
    stampResistor (g, nOut, nBoost, v.rBoostLeg);
    stampResistorToGround (g, nOut, v.rLoad);
    stampResistorToGround (g, nBoost, pots.boost);

    // Norton equivalent of u behind rIn
    stampResistorToGround (g, nSource, v.rIn);
    r[nSource][sourceColumn] = 1.0 / v.rIn;

    const bool leakage = v.lLeak > 0.0;
    if (leakage)
    {
        r[nSource][stateColumn (5)] = -1.0;
        r[nIn][stateColumn (5)] = 1.0;
    }
    else
    {
        stampConductance (g, nSource, nIn, linkConductance);
    }

    if (networkBypass)
    {
        // the mid and high branches are open; the inductor carries nothing
        g[iMidCap][iMidCap] = 1.0;
        g[iHighCap][iHighCap] = 1.0;
    }
    else
    {
        r[nMain][stateColumn (0)] = -1.0;
        r[nCoil][stateColumn (0)] = 1.0;
        stampCapacitor (g, r, iMidCap, nCap, nWidth, 1);
        stampCapacitor (g, r, iHighCap, nMain, nHighWiper, 2);
    }
    stampCapacitor (g, r, iAttenCap, nAtten, nOut, 3);
    stampCapacitor (g, r, iBoostCap, nBoost, ground, 4);

    solveInPlace (g, r);

    ContinuousModel m;
    if (!networkBypass)
    {
        std::array<double, 7> coilVoltage{};
        for (std::size_t k = 0; k < 7; ++k)
            coilVoltage[k] = r[nMain][k] - r[nCoil][k];
        setStateRow (m, 0, coilVoltage, 1.0 / v.lMid);
    }
    setStateRow (m, 1, r[iMidCap], 1.0 / v.cMid);
    setStateRow (m, 2, r[iHighCap], 1.0 / v.cHigh);
    setStateRow (m, 3, r[iAttenCap], 1.0 / v.cAtten);
    setStateRow (m, 4, r[iBoostCap], 1.0 / v.cBoost);
    if (leakage)
    {
        std::array<double, 7> leakageVoltage{};
        for (std::size_t k = 0; k < 7; ++k)
            leakageVoltage[k] = r[nSource][k] - r[nIn][k];
        setStateRow (m, 5, leakageVoltage, 1.0 / v.lLeak);
    }

    for (std::size_t j = 0; j < 6; ++j)
    {
        m.c[j] = r[nOut][stateColumn (j)];
        m.e[j] = -r[nSource][stateColumn (j)] / v.rIn;
    }
    m.d = r[nOut][sourceColumn];
    m.f = (1.0 - r[nSource][sourceColumn]) / v.rIn;
    return m;
}

DiscreteModel discretize (const ContinuousModel& model, double sampleRate, double gain)
{
    DiscreteModel dm;
    trapezoidalRule (model.a, model.b, sampleRate, dm.ad, dm.bd);
    for (std::size_t i = 0; i < 6; ++i)
        dm.cd[i] = gain * model.c[i];
    dm.dd = gain * model.d;
    dm.e = model.e;
    dm.f = model.f;
    return dm;
}

} // namespace tarvel
