/*
 * Advances the network path and the output path together so that their transformer solves share
 * one SIMD call. In mono the amplifier, prediction, solve and finishing run in one function. In
 * stereo the work is split: the begin functions run the amplifiers and return the output
 * transformers' drives, which a later step function solves and finishes. Both halves work in place
 * on the same output states, so each set of drives belongs to the states it was begun on. The
 * stereo bodies are written once and inlined into one wrapper per instruction set.
 */
#include "BothPathsStep.h"

#include "model/numeric/SimdLanes.h"
#include "model/numeric/WideSimd.h"

namespace tarvel
{

TARVEL_AVX2_CLONES void stepBothPaths (const NetPath& network, std::array<NetState, 2>& networkStates,
                                       double u, double& y, double ramp, const OutPath& output,
                                       std::array<OutState, 2>& outputStates, double stageInput,
                                       double& secondary, double ironCurrent, std::array<double, 3>* nodeMin,
                                       std::array<double, 3>* nodeMax) noexcept
{
    double emitter = 0.0;
    // The amplifier has to run first, because its emitter voltage is what drives the output
    // transformer in this same step.
    runStage (output, outputStates, &stageInput, &emitter, 1, nodeMin, nodeMax);

    const auto prediction = predictNetwork (network, networkStates[0]);
    const auto& iron = output.transformer;
    auto& ironState = outputStates[0].transformer;
    const auto drive = iron.beginSample (ironState, emitter, ironCurrent);
    // Entry 0 is the network's input transformer and entry 1 the output transformer; the results
    // come back in that order. Neither entry uses the other's result, which is what lets them be
    // solved together.
    const auto solved = solveTransformers (
        std::array<LoopSample, 2>{ LoopSample{ &network.loop, &networkStates[0].core, u, prediction.iLoad0 },
                                   LoopSample{ &iron.primaryLoop(), &ironState.core, drive.a, drive.iL0 } });
    // Dividing by the turns ratio refers the solved value to the network's side before the network
    // is finished with it.
    y = finishNetwork (network, networkStates[0], prediction, solved[0].second / network.turns, ramp);
    secondary = iron.finishSample (ironState, drive, solved[1].second);
}

namespace
{
// Forced inlining compiles this body with the instruction set of whichever wrapper calls it; as a
// separate function it would be built for the baseline.
[[gnu::always_inline]] inline StereoOutputDrives
beginOutputStepOfPair (const OutPath& output, std::array<OutState, 2>& outputStates, const double* stageInput,
                       double ironCurrent, std::array<double, 3>* nodeMin,
                       std::array<double, 3>* nodeMax) noexcept
{
    double emitter[2]{};
    runStage (output, outputStates, stageInput, emitter, 2, nodeMin, nodeMax);
    const auto& iron = output.transformer;
    return { { iron.beginSample (outputStates[0].transformer, emitter[0], ironCurrent),
               iron.beginSample (outputStates[1].transformer, emitter[1], ironCurrent) } };
}

// Solves and finishes both channels without running the amplifiers: their contribution arrives in
// drives, which must come from the begin function on these same output states.
[[gnu::always_inline]] inline void
stepPairOfBothPaths (const NetPath& network, std::array<NetState, 2>& networkStates, const double* u,
                     double* y, double ramp, const OutPath& output, std::array<OutState, 2>& outputStates,
                     const StereoOutputDrives& drives, const FourLoops& loops, double* secondary) noexcept
{
    const auto prediction = predictNetworkStereo (network, networkStates[0], networkStates[1]);
    const auto& iron = output.transformer;
    auto& iron0 = outputStates[0].transformer;
    auto& iron1 = outputStates[1].transformer;
    const auto& [drive0, drive1] = drives.drive;
    // All four lists run in the lane order of stereoLoops: network channel 0, network channel 1,
    // output channel 0, output channel 1. Changing the order in one place alone would pair a core
    // with another transformer's loop.
    const auto solved = solveTransformers4 (
        loops, { &networkStates[0].core, &networkStates[1].core, &iron0.core, &iron1.core },
        { u[0], u[1], drive0.a, drive1.a },
        { prediction.iLoad0.lane0(), prediction.iLoad0.lane1(), drive0.iL0, drive1.iL0 });
    const auto v = LanePair::of (solved[0].second / network.turns, solved[1].second / network.turns);
    finishNetworkStereo (network, networkStates[0], networkStates[1], prediction, v, ramp)
        .storeLanes (&y[0], &y[1]);
    // Lanes 2 and 3 are the output transformers, and each is finished with the drive its own solve
    // started from.
    secondary[0] = iron.finishSample (iron0, drive0, solved[2].second);
    secondary[1] = iron.finishSample (iron1, drive1, solved[3].second);
}

} // namespace

TARVEL_AVX2_CLONES StereoOutputDrives beginOutputStepStereoWide (const OutPath& output,
                                                                 std::array<OutState, 2>& outputStates,
                                                                 const double* stageInput, double ironCurrent,
                                                                 std::array<double, 3>* nodeMin,
                                                                 std::array<double, 3>* nodeMax) noexcept
{
    return beginOutputStepOfPair (output, outputStates, stageInput, ironCurrent, nodeMin, nodeMax);
}

TARVEL_AVX2_CLONES void
stepBothPathsStereoWide (const NetPath& network, std::array<NetState, 2>& networkStates, const double* u,
                         double* y, double ramp, const OutPath& output, std::array<OutState, 2>& outputStates,
                         const StereoOutputDrives& drives, const FourLoops& loops, double* secondary) noexcept
{
    stepPairOfBothPaths (network, networkStates, u, y, ramp, output, outputStates, drives, loops, secondary);
}

#if TARVEL_HAS_AVX512_COPIES
// Reached through beginOutputStepStereo only after runsAvx512SolverCopies has agreed; a processor
// without AVX-512 cannot execute this copy.
TARVEL_AVX512_COPY StereoOutputDrives beginOutputStepStereoAvx512 (
    const OutPath& output, std::array<OutState, 2>& outputStates, const double* stageInput,
    double ironCurrent, std::array<double, 3>* nodeMin, std::array<double, 3>* nodeMax) noexcept
{
    return beginOutputStepOfPair (output, outputStates, stageInput, ironCurrent, nodeMin, nodeMax);
}

TARVEL_AVX512_COPY void stepBothPathsStereoAvx512 (const NetPath& network,
                                                   std::array<NetState, 2>& networkStates, const double* u,
                                                   double* y, double ramp, const OutPath& output,
                                                   std::array<OutState, 2>& outputStates,
                                                   const StereoOutputDrives& drives, const FourLoops& loops,
                                                   double* secondary) noexcept
{
    stepPairOfBothPaths (network, networkStates, u, y, ramp, output, outputStates, drives, loops, secondary);
}
#endif

} // namespace tarvel
