#include "ActiveStage.h"

#include "model/magnetics/IronFeed.h"
#include "model/magnetics/OutputTransformer.h"
#include "model/numeric/LinearSolve.h"

#include <algorithm>
#include <cmath>


namespace tarvel
{

namespace
{
// unknowns of the nodal system: 13 node voltages, then the six capacitor branch currents
enum Node
{
    nSupply,
    nDrain1,
    nSource1,
    nRv1Top,
    nRv1Wiper,
    nFeedback,
    nGate2,
    nDrain2,
    nSource2,
    nRv2Top,
    nEmitter,
    nPrimary,
    nPrimaryInner,
    numNodes
};
constexpr int numUnknowns = numNodes + 6;

// right-hand side columns: the inputs w (u, rail, five device currents), then the seven states
constexpr int colU = 0;
constexpr int colRail = 1;
constexpr int colCurrent = 2;
constexpr int colState = ActiveStage::numInputs;
constexpr int numColumns = ActiveStage::numInputs + ActiveStage::numStates;

constexpr double gmin = 1e-12;

// the node rows the operating-point report reads, in this order
constexpr int reportNodes[] = { nSupply, nDrain1, nSource1, nGate2, nDrain2, nSource2, nEmitter };
enum ReportNodeRow
{
    rowSupply,
    rowDrain1,
    rowSource1,
    rowGate2,
    rowDrain2,
    rowSource2,
    rowEmitter,
    numReportNodes
};
} // namespace

struct ActiveStage::NodeRows
{
    double x[numReportNodes][numColumns];

    double voltage (int row, const double* w, const double* states) const
    {
        double v = 0.0;
        for (int c = 0; c < numInputs; ++c)
            v += x[row][c] * w[c];
        for (int s = 0; s < numStates; ++s)
            v += x[row][colState + s] * states[s];
        return v;
    }
};

double ActiveStage::configure (const OutputStageSettings& settings, const CircuitDescription& d)
{
    config = settings;
    circuit = d;

    q1Model = jfetModel (settings.q1Type, d);
    q2Model = jfetModel (settings.q2Type, d);
    q1 = JfetCoefficients::from (q1Model, d.jfetLambda);
    q2 = JfetCoefficients::from (q2Model, d.jfetLambda);

    vt = d.vThermal;
    invVt = 1.0 / vt;
    invVa = 1.0 / d.bjtVa;
    gateIs = d.gateIs;
    gateIsOverVt = d.gateIs / vt;
    bjtIs = d.bjtIs;
    bjtIsOverVt = d.bjtIs / vt;
    bjtIsOverBeta = d.bjtIs / d.bjtBeta;
    bjtIsOverBetaVt = d.bjtIs / (d.bjtBeta * vt);
    gateVcrit = vt * std::log (vt / (std::sqrt (2.0) * d.gateIs));
    bjtVcrit = vt * std::log (vt / (std::sqrt (2.0) * d.bjtIs));
    transformerGain = std::abs (OutputTransformer::linearGain (1000.0, d));
    rail = d.supplyVoltage;

    NodeRows nodes;
    buildLinearModel (&nodes);
    solveOperatingPoint (nodes);
    updateHeadroom();
    return report[clipLevelDbu];
}

void ActiveStage::configureFeedback (double rf)
{
    // Sherman–Morrison: with G' = G + δ·e·eᵀ (e from the feedback node to the emitter),
    // G'⁻¹·R = X − f·δ·(eᵀX)/(1 + δ·eᵀf), X = G⁻¹·R and f = G⁻¹·e from configure
    config.rf = rf;
    const double delta = 1.0 / std::max (rf, 1.0) - feedbackConductance;
    const double scale = delta / (1.0 + delta * (feedbackResponse[nFeedback] - feedbackResponse[nEmitter]));
    NodalSolution x = nodal;
    for (int col = 0; col < numColumns; ++col)
    {
        const double through = scale * (nodal[nFeedback][col] - nodal[nEmitter][col]);
        for (int r = 0; r < numUnknowns; ++r)
            x[r][col] -= feedbackResponse[r] * through;
    }
    adoptNodalSolution (x, nullptr);
    updateHeadroom();
}

void ActiveStage::buildLinearModel (NodeRows* nodes)
{
    static_assert (numNodalUnknowns == numUnknowns && numNodalColumns == numColumns);
    const auto& d = circuit;
    const double rOpen =
        config.rv1Open < 1.0 ? 1.0 : std::min (std::max (config.rv1 - 1.0, 1.0), config.rv1Open);
    const double rLower = std::max (config.rv1 - rOpen, 1.0);
    const double rFeedback = std::max (config.rf, 1.0);
    const double rRv2 = std::max (config.rv2 + config.biasR, 0.001);

    Matrix<double, numUnknowns, numUnknowns> g{};
    Matrix<double, numUnknowns, numColumns + 1> rhs{};

    for (int n = 0; n < numNodes; ++n)
        g[n][n] = gmin;

    auto resistor = [&g] (int p, int q, double r)
    {
        const double y = 1.0 / r;
        g[p][p] += y;
        g[q][q] += y;
        g[p][q] -= y;
        g[q][p] -= y;
    };
    auto toGround = [&g] (int p, double r) { g[p][p] += 1.0 / r; };

    toGround (nSupply, d.rSupply); // the rail side enters as a Norton source
    rhs[nSupply][colRail] = 1.0 / d.rSupply;
    resistor (nSupply, nDrain1, d.rDrain1);
    resistor (nSupply, nDrain2, d.rDrain2);
    resistor (nSource1, nRv1Top, d.rSource1);
    resistor (nRv1Top, nRv1Wiper, rOpen);
    toGround (nRv1Wiper, rLower);
    resistor (nFeedback, nEmitter, rFeedback);
    toGround (nGate2, d.rGate2);
    resistor (nSource2, nRv2Top, d.rSource2);
    toGround (nRv2Top, rRv2);
    toGround (nEmitter, d.rEmitter);
    resistor (nPrimary, nPrimaryInner, d.rPrimary);
    toGround (nPrimaryInner, d.rPrimaryLoad);

    // device currents: −1 at the node they leave, +1 at the node they enter
    auto device = [&rhs] (int k, int from, int to)
    {
        if (from >= 0)
            rhs[from][colCurrent + k] = -1.0;
        rhs[to][colCurrent + k] = 1.0;
    };
    device (0, nDrain1, nSource1);
    device (1, nDrain2, nSource2);
    device (2, nGate2, nSource2);
    device (3, -1, nEmitter); // the collector hangs on the rail
    device (4, nDrain2, nEmitter);

    // capacitor branches: the current flows from the + node to the − node (−1 = ground);
    // the branch row holds V(+) − V(−) at its state
    struct Branch
    {
        int plus, minus;
    };
    const Branch branches[6] = { { nSupply, -1 },     { nRv1Wiper, -1 }, { nFeedback, nSource1 },
                                 { nDrain1, nGate2 }, { nRv2Top, -1 },   { nEmitter, nPrimary } };
    for (int b = 0; b < 6; ++b)
    {
        const int row = numNodes + b;
        g[branches[b].plus][row] = 1.0;
        g[row][branches[b].plus] = 1.0;
        if (branches[b].minus >= 0)
        {
            g[branches[b].minus][row] = -1.0;
            g[row][branches[b].minus] = -1.0;
        }
        rhs[row][colState + b] = 1.0;
    }
    rhs[nPrimaryInner][colState + 6] = -1.0; // the inductor current leaves node 12 to ground

    // one more column: a unit current through the feedback resistor, for configureFeedback (each column is
    // eliminated on its own, so the others get the same bits as without it)
    rhs[nFeedback][numColumns] = 1.0;
    rhs[nEmitter][numColumns] = -1.0;
    solveInPlace (g, rhs);
    for (int r = 0; r < numUnknowns; ++r)
    {
        std::copy_n (rhs[r].begin(), numColumns, nodal[r].begin());
        feedbackResponse[r] = rhs[r][numColumns];
    }
    feedbackConductance = 1.0 / rFeedback;
    adoptNodalSolution (nodal, nodes);
}

void ActiveStage::adoptNodalSolution (const NodalSolution& x, NodeRows* nodes)
{
    const auto& d = circuit;

    const double capacitance[6] = { d.cSupply, d.cBypass1, d.cFeedback, d.cCoupling, d.cBypass2, d.cOutput };
    for (int r = 0; r < numStates; ++r)
    {
        const auto& row = r < 6 ? x[numNodes + r] : x[nPrimaryInner];
        const double scale = r < 6 ? capacitance[r] : d.lPrimary;
        for (int s = 0; s < numStates; ++s)
            a[r][s] = row[colState + s] / scale;
        for (int c = 0; c < numInputs; ++c)
            bw[r][c] = row[c] / scale;
    }

    // controlling voltages as differences of node rows; u and the rail enter vgs1 and vce directly
    const int plus[numVoltages] = { -1, nDrain1, nGate2, nDrain2, nDrain2, -1 };
    const int minus[numVoltages] = { nSource1, nSource1, nSource2, nSource2, nEmitter, nEmitter };
    for (int q = 0; q < numVoltages; ++q)
    {
        for (int col = 0; col < numColumns; ++col)
        {
            double value = (plus[q] >= 0 ? x[plus[q]][col] : 0.0) - x[minus[q]][col];
            if (q == 0 && col == colU)
                value = 1.0 - x[minus[q]][col];
            if (q == 5 && col == colRail)
                value = 1.0 - x[minus[q]][col];
            if (col < numInputs)
                dv[q][col] = value;
            else
                cv[q][col - numInputs] = value;
        }
    }
    for (int s = 0; s < numStates; ++s)
        cy[s] = x[nEmitter][colState + s];
    for (int c = 0; c < numInputs; ++c)
        dy[c] = x[nEmitter][c];

    if (nodes != nullptr)
        for (int k = 0; k < numReportNodes; ++k)
            for (int col = 0; col < numColumns; ++col)
                nodes->x[k][col] = x[reportNodes[k]][col];
}

void ActiveStage::solveOperatingPoint (const NodeRows& nodes)
{
    // at DC the derivatives vanish: A·x + Bw·w = 0, so x = −S·w with S = A⁻¹·Bw
    Matrix<double, numStates, numStates> m{};
    Matrix<double, numStates, numInputs> s{};
    for (int r = 0; r < numStates; ++r)
        for (int c = 0; c < numStates; ++c)
        {
            m[r][c] = a[r][c];
            s[r][c] = bw[r][c];
        }
    solveInPlace (m, s);

    // controlling voltages v = p + K·i with u = 0
    double p[numVoltages];
    double k[numVoltages][numDevices];
    for (int q = 0; q < numVoltages; ++q)
    {
        double h[numInputs];
        for (int c = 0; c < numInputs; ++c)
        {
            double sum = 0.0;
            for (int j = 0; j < numStates; ++j)
                sum += cv[q][j] * s[j][c];
            h[c] = dv[q][c] - sum;
        }
        p[q] = h[colRail] * rail;
        for (int dev = 0; dev < numDevices; ++dev)
            k[q][dev] = h[colCurrent + dev];
    }

    double i[numDevices] = { 0.001, 0.002, 0.0, 0.008, 3e-5 };
    dcSolved = solveNewton (p, k, i);

    double w[numInputs] = { 0.0, rail, i[0], i[1], i[2], i[3], i[4] };
    for (int dev = 0; dev < numDevices; ++dev)
        iQuiescent[(size_t) dev] = i[dev];
    for (int r = 0; r < numStates; ++r)
    {
        double sum = 0.0;
        for (int c = 0; c < numInputs; ++c)
            sum += s[r][c] * w[c];
        xQuiescent[(size_t) r] = -sum;
    }
    for (int q = 0; q < numVoltages; ++q)
    {
        double v = p[q];
        for (int dev = 0; dev < numDevices; ++dev)
            v += k[q][dev] * i[dev];
        vQuiescent[(size_t) q] = v;
    }

    double node[numReportNodes];
    for (int r = 0; r < numReportNodes; ++r)
        node[r] = nodes.voltage (r, w, xQuiescent.data());

    report[supplyNode] = node[rowSupply];
    report[q1Drain] = node[rowDrain1];
    report[q1Source] = node[rowSource1];
    report[q2Drain] = node[rowDrain2];
    report[q2Source] = node[rowSource2];
    report[emitter] = node[rowEmitter];
    report[q2Gate] = node[rowGate2];

    const double vgs1 = -node[rowSource1];
    const double vgs2 = node[rowGate2] - node[rowSource2];
    const double vds2 = node[rowDrain2] - node[rowSource2];
    const double vbe = node[rowDrain2] - node[rowEmitter];
    report[q1DrainSaturated] = node[rowSource1] + std::max (vgs1 - q1Model.vp, 0.0);
    report[q2DrainSaturated] = node[rowSource2] + std::max (vgs2 - q2Model.vp, 0.0);
    report[q1Current] = i[0];
    report[q2Current] = i[1];
    report[collectorCurrent] = i[3];
    report[biasCurrent] = config.ferOn ? ferCurrent (config.ferPot, circuit) : 0.0;

    // up: until Q2 cuts off and its drain reaches the supply node; down: Q2 leaving saturation
    headroomUpVolts = std::max (node[rowSupply] - circuit.rDrain2 * i[4] - vbe - node[rowEmitter], 0.0);
    saturationMargin = std::max (vds2 - std::max (vgs2 - q2Model.vp, 0.0), 0.0);
}

void ActiveStage::updateHeadroom() noexcept
{
    // the follower's quiescent current can pull the emitter down only as far as its AC load allows
    const auto& d = circuit;
    const double acLoad = 1.0 / (1.0 / d.rEmitter + 1.0 / (d.rPrimary + d.rPrimaryLoad) +
                                 1.0 / (d.rSource1 + std::max (config.rf, 1.0)));
    const double down = std::min ((iQuiescent[3] + iQuiescent[4]) * acLoad, saturationMargin);
    const double swing = std::min (headroomUpVolts, down);

    report[headroomUp] = headroomUpVolts;
    report[headroomDown] = down;
    report[clipLevelDbu] =
        20.0 * std::log10 (std::max (swing * transformerGain, 1e-6) / std::sqrt (2.0) / 0.7745967);
}

} // namespace tarvel

