#pragma once

#include "JfetDevices.h"
#include "OutputStageSettings.h"
#include "model/circuit/CircuitDescription.h"
#include "model/numeric/WideSimd.h"

#include <array>
#include <complex>
#include <cstdint>

namespace tarvel
{

struct LanePair;
struct LaneMask;
template <typename T> struct DeviceEvalOf;
template <typename T> struct NewtonIterate;

/** The make-up amplifier: two J113 stages (Q1, Q2) with trimmers RV1 and RV2, a feedback resistor Rf
    back to Q1's source, and an emitter follower driving the output transformer's primary.

    The circuit is a linear network with seven energy-storing elements driven by the gate voltage u,
    the supply rail and five non-linear device currents; each sample solves those currents by
    Newton's method. One configured stage serves any number of channels, each with its own State. */
class ActiveStage
{
public:
    // cSupply, cBypass1, cFeedback, cCoupling, cBypass2 and cOutput voltages (V); lPrimary current (A)
    static constexpr int numStates = 7;
    static constexpr int numInputs = 7;   // u, rail, then the device currents
    static constexpr int numVoltages = 6; // vgs1, vds1, vgs2, vds2, vbe, vce
    static constexpr int numDevices = 5;  // Q1 drain, Q2 drain, Q2 gate, collector, base (A)

    /** Positions in the operating-point report (volts unless stated). */
    enum ReportIndex : std::size_t
    {
        supplyNode,       // V0
        q1Drain,          // V1
        q1Source,         // V2
        q2Drain,          // V7, the voltage RV2 is trimmed for
        q2Source,         // V8
        emitter,          // V10, also the DC voltage across cOutput
        q2Gate,           // V6
        q1DrainSaturated, // lowest Q1 drain voltage keeping Q1 saturated
        q2DrainSaturated, // lowest Q2 drain voltage keeping Q2 saturated
        q1Current,        // A
        q2Current,        // A
        collectorCurrent, // A
        headroomUp,       // how far the emitter can rise
        headroomDown,     // how far the emitter can fall
        clipLevelDbu,     // at the output transformer's secondary
        biasCurrent,      // core bias current, A; 0 with the iron feed off
        numReportValues
    };

    /** Per-channel state. */
    struct State
    {
        std::array<double, numStates> x{};
        double railPrev = 0.0;                                    // rail voltage of the previous sample
        std::array<std::array<double, numDevices>, 3> currents{}; // last three samples, newest first
        // the predicted voltages v_p of the last three samples, newest first
        std::array<std::array<double, numVoltages>, 3> predicted{};
        std::uint64_t hardFailures = 0; // samples no solver could solve
        std::uint64_t fallbacks = 0;    // samples that needed a replacement start or a second solver
        std::uint64_t newtonSteps = 0;  // Newton iterations of all solvers, for profiling
    };

    /** Builds the linear model and solves the DC operating point; returns the clip level in dBu.
        Throws "matrice singulière" for a malformed description. */
    double configure (const OutputStageSettings& settings, const CircuitDescription& description);

    /** Equivalent to configure with only `rf` changed, without solving the operating point again:
        cFeedback blocks DC, so the operating point does not depend on Rf. Nor is the nodal system solved
        again: the feedback resistor is a rank-one change of it, applied to configure's solution (equal to
        a fresh solve to rounding). Call after configure. */
    void configureFeedback (double rf);

    /** Trapezoidal discretisation for the sample loop; call after configure. */
    void discretize (double sampleRate);

    /** Quiescent start; the counters are left as they are. */
    void initState (State& state) const noexcept;

    /** One sample: u is the voltage at Q1's gate; returns the emitter voltage. When testPoints is not
        null it receives the Q1 drain, Q2 drain and emitter voltages. */
    double process (State& state, double u, double* testPoints) const noexcept;

    /** Two independent channels; bit-identical to two process calls. */
    void process2 (State& s0, State& s1, double u0, double u1, double& y0, double& y1, double* tp0,
                   double* tp1) const noexcept
    {
#if TARVEL_HAS_AVX512_COPIES
        if (runsAvx512SolverCopies())
            return process2Avx512 (s0, s1, u0, u1, y0, y1, tp0, tp1);
#endif
        process2Wide (s0, s1, u0, u1, y0, y1, tp0, tp1);
    }

    /** Gain from Q1's gate to the emitter, linearised at the operating point. */
    std::complex<double> smallSignalGain (double hz) const;

    /** Device currents i (5) and their derivatives J (5×6) for the controlling voltages v (6). */
    void evalDevices (const double* v, double* i, double (*J)[6]) const noexcept;

    /** Solves the device currents i for v = vp + K·i; i holds the start on entry and the result on
        return (the last accepted iterate on failure). */
    bool solveNewton (const double* vp, const double (*K)[5], double* i) const noexcept;

    const std::array<double, numReportValues>& operatingPoint() const noexcept { return report; }
    bool dcConverged() const noexcept { return dcSolved; }
    const OutputStageSettings& settings() const noexcept { return config; }
    const std::array<double, numStates>& quiescentStates() const noexcept { return xQuiescent; }
    const std::array<double, numDevices>& quiescentCurrents() const noexcept { return iQuiescent; }

private:
    struct NodeRows;

    // The prediction is one product of a 14-row matrix with z = (x[n−1], rail[n−1], i[n−1], u[n], rail[n]);
    // rows: the predicted states, the predicted output, the predicted controlling voltages.
    // u enters only through vgs1 (Q1's gate draws no current), so the state equations have no u column.
    static constexpr int predOutput = numStates;
    static constexpr int predVoltages = numStates + 1;
    static constexpr int predRows = predVoltages + numVoltages;
    static constexpr int predCols = numStates + 1 + numDevices + 2;
    static constexpr int predInputCol = numStates; // first column after the states
    static constexpr int updRows = numStates + 1;  // new states and the output, per rail and per current
    static constexpr int updCols = 1 + numDevices;
    static constexpr int predPairCount = predRows / 2; // rows taken two at a time (ActiveStageProducts.h)
    static constexpr int updPairCount = updRows / 2;

    static constexpr int numNodalUnknowns = 19; // node voltages, then capacitor branch currents
    static constexpr int numNodalColumns = numInputs + numStates;
    using NodalSolution = std::array<std::array<double, numNodalColumns>, numNodalUnknowns>;

    void buildLinearModel (NodeRows* nodes);
    void adoptNodalSolution (const NodalSolution& x, NodeRows* nodes);
    void solveOperatingPoint (const NodeRows& nodes);
    void updateHeadroom() noexcept;

    // device currents and their Jacobian, for one channel or for two in SIMD lanes
    void evaluate (const double* v, DeviceEvalOf<double>& e) const noexcept;
    void evaluate (const LanePair* v, DeviceEvalOf<LanePair>& e) const noexcept;

    // Newton on the currents for one channel, from an iterate whose residual is already evaluated;
    // `step` counts on from its value. K is given as rows padded to six columns and as columns. With
    // stepFirst the start is not tested: the sample loop's start is close enough to pass the test without
    // the precision one step gives, and the errors of unrefined starts would build up through the
    // extrapolation of the next starts. That first step skips the line search when the start and the step
    // both pass the test: their norms then differ by rounding alone.
    bool newtonFrom (const double* vp, const double (*kRowsPadded)[6], const double (*kColumns)[numVoltages],
                     NewtonIterate<double>& it, int& step, bool stepFirst) const noexcept;
    bool newton (const double* vp, const double (*kRowsPadded)[6], const double (*kColumns)[numVoltages],
                 double* i, int& steps, bool stepFirst) const noexcept;
    // Two channels in SIMD lanes with the discrete K, stepping first; each lane exactly as newton would. The
    // Avx512 copies run the same steps where the processor prefers them (WideSimd.h).
    void newtonPair (const LanePair* vp, LanePair* i, int* steps, bool* solved) const noexcept;
    void newtonPairAvx512 (const LanePair* vp, LanePair* i, int* steps, bool* solved) const noexcept;
    template <bool Avx512>
    void newtonPairSteps (const LanePair* vp, LanePair* i, int* steps, bool* solved) const noexcept;
    void newtonPairFrom (const LanePair* vp, NewtonIterate<LanePair>& it, int step, LanePair* i, int* steps,
                         bool* solved) const noexcept;
    void newtonPairFromAvx512 (const LanePair* vp, NewtonIterate<LanePair>& it, int step, LanePair* i,
                               int* steps, bool* solved) const noexcept;
    void newtonPairFromSteps (const LanePair* vp, NewtonIterate<LanePair>& it, int step, LanePair* i,
                              int* steps, bool* solved) const noexcept;
    int fullStepPair (const LanePair* vp, const NewtonIterate<LanePair>& it, LanePair (&delta)[numDevices],
                      NewtonIterate<LanePair>& next) const noexcept;
    void lineSearchPair (const LanePair* vp, const NewtonIterate<LanePair>& it, const LanePair* delta,
                         LaneMask halve, NewtonIterate<LanePair>& next) const noexcept;
    void evaluateIterate (const LanePair* vp, NewtonIterate<LanePair>& at) const noexcept;
    bool solveVoltages (const double* vp, const double (*K)[5], double* i, int& steps) const noexcept;

    double finishSample (State& s, double u, const double* px, const double* vp,
                         double* testPoints) const noexcept;
    void prepareStarts() noexcept;
    bool extrapolateCurrents (const State& s, const double* vp, double* i) const noexcept;
    void rescue (State& s, const double* vp, double* i, bool startWasLast, int& steps) const noexcept;
    double completeSample (State& s, double u, const double* px, const double* vp, double* i,
                           bool startWasLast, bool solved, int steps, double* testPoints) const noexcept;
    template <bool Sparse> void predictInPairs (const double* z, double* p) const noexcept;
    template <bool Sparse> double updateInPairs (State& s, const double* px, const double* w) const noexcept;
    // process2's copies (WideSimd.h): for AVX2 or the baseline, and for AVX-512
    void process2Wide (State& s0, State& s1, double u0, double u1, double& y0, double& y1, double* tp0,
                       double* tp1) const noexcept;
    void process2Avx512 (State& s0, State& s1, double u0, double u1, double& y0, double& y1, double* tp0,
                         double* tp1) const noexcept;
    template <bool Sparse, bool Avx512>
    void processTwo (State& s0, State& s1, double u0, double u1, double& y0, double& y1, double* tp0,
                     double* tp1) const noexcept;

    OutputStageSettings config;
    CircuitDescription circuit{};

    // derived device constants
    JfetModel q1Model{}, q2Model{};
    JfetCoefficients q1{}, q2{};
    double vt = 0.025864, invVt = 0.0, invVa = 0.0;
    double gateIs = 0.0, gateIsOverVt = 0.0, gateVcrit = 0.0;
    double bjtIs = 0.0, bjtIsOverVt = 0.0, bjtIsOverBeta = 0.0, bjtIsOverBetaVt = 0.0, bjtVcrit = 0.0;
    double transformerGain = 1.0; // |output path gain| at 1 kHz

    // continuous model: derivatives and controlling voltages per state and per input (u, rail, currents)
    double a[numStates][numStates]{};
    double bw[numStates][numInputs]{};
    double cv[numVoltages][numStates]{};
    double dv[numVoltages][numInputs]{};
    double cy[numStates]{};
    double dy[numInputs]{};

    // the nodal solution per input and state column at configure's Rf, the response of the nodes to a unit
    // current pushed through the feedback resistor, and that resistor's conductance
    NodalSolution nodal{};
    std::array<double, numNodalUnknowns> feedbackResponse{};
    double feedbackConductance = 0.0;

    // operating point
    bool dcSolved = false;
    std::array<double, numReportValues> report{};
    std::array<double, numStates> xQuiescent{};
    std::array<double, numDevices> iQuiescent{};
    std::array<double, numVoltages> vQuiescent{};
    std::array<double, numVoltages> vpQuiescent{}; // the predicted voltages at rest, for the discrete K
    double headroomUpVolts = 0.0, saturationMargin = 0.0;

    // discrete model: the prediction and update matrices in two layouts, for one channel two rows per
    // SIMD register (row pairs, see ActiveStageProducts.h), for two channels the same row pairs with each
    // entry in both channels' lanes (first, first, second, second)
    double rail = 0.0;
    bool sparseProducts = false; // the structural zeros are exact, so the products may skip them
    alignas (64) double predRowPairs[predPairCount][predCols][2]{};
    alignas (64) double updRowPairs[updPairCount][updCols][2]{};
    alignas (64) double predRowQuads[predPairCount][predCols][4]{};
    alignas (64) double updRowQuads[updPairCount][updCols][4]{};
    alignas (64) double kCols[numDevices][numVoltages]{};
    alignas (64) double kPadded[numVoltages][6]{}; // K with a zero sixth column
    double kRows[numVoltages][numDevices]{};
    alignas (64) double kColPairs[numDevices][numVoltages][2]{};
    alignas (64) double kRowPairs[numVoltages][numDevices][2]{};
    // how the solved currents follow the predicted voltages at rest, ∂i/∂v_p, one row per current, each
    // entry in both lanes (one channel reads lane 0)
    alignas (64) double sensitivityPairs[numDevices][numVoltages][2]{};
};

} // namespace tarvel
