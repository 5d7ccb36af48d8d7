#pragma once

#include "NetworkPath.h"
#include "OutputPath.h"

#include <array>

namespace tarvel
{

/** Whether stepBothPaths serves this pair of paths: both end in a hysteretic transformer. */
inline bool canStepBothPaths (const NetPath& network, const OutPath& output) noexcept
{
    return network.transformer && output.enabled && output.transformer.hasHystereticCore();
}

/** Whether stepBothPathsStereo pays off: only where its four transformers share one kernel. */
inline bool canStepBothPathsStereo (const NetPath& network, const OutPath& output) noexcept
{
    return canStepBothPaths (network, output) && solvesFourLoopsInOneKernel();
}

/** One step of the network path (the input transformer and the network, at the oversampled rate) together
    with one step of the output path (the amplifier and the output transformer, at the output rate), for one
    channel. The two transformers are independent within the step, so their Newton solves run in one call,
    side by side in the two SIMD lanes, and overlap instead of following each other. The channel gets
    exactly the operations of stepNetwork and runOutputPath.
    (Two channels already fill the lanes with one transformer each: there the output transformer would wait
    for the amplifier inside the input side's chain of steps, which measured slower.)
    u and y: the network's input and output; stageInput and secondary: the amplifier's input and the output
    transformer's secondary voltage. Channel 0 of the state arrays. */
void stepBothPaths (const NetPath& network, std::array<NetState, 2>& networkStates, double u, double& y,
                    double ramp, const OutPath& output, std::array<OutState, 2>& outputStates,
                    double stageInput, double& secondary, double ironCurrent, std::array<double, 3>* nodeMin,
                    std::array<double, 3>* nodeMax) noexcept;

/** The output side of a stereo step, split around the transformers' solve: the amplifiers and the output
    transformers' drives, found one network step ahead so that the amplifiers' Newton solves overlap with
    that step's input transformers instead of holding up the next step's solve. */
struct StereoOutputDrives
{
    std::array<OutputTransformer::LoopDrive, 2> drive;
};

// The copies of the two stereo steps below (WideSimd.h): for AVX2 or the baseline, and for AVX-512.
StereoOutputDrives beginOutputStepStereoWide (const OutPath& output, std::array<OutState, 2>& outputStates,
                                              const double* stageInput, double ironCurrent,
                                              std::array<double, 3>* nodeMin,
                                              std::array<double, 3>* nodeMax) noexcept;
StereoOutputDrives beginOutputStepStereoAvx512 (const OutPath& output, std::array<OutState, 2>& outputStates,
                                                const double* stageInput, double ironCurrent,
                                                std::array<double, 3>* nodeMin,
                                                std::array<double, 3>* nodeMax) noexcept;
void stepBothPathsStereoWide (const NetPath& network, std::array<NetState, 2>& networkStates, const double* u,
                              double* y, double ramp, const OutPath& output,
                              std::array<OutState, 2>& outputStates, const StereoOutputDrives& drives,
                              const FourLoops& loops, double* secondary) noexcept;
void stepBothPathsStereoAvx512 (const NetPath& network, std::array<NetState, 2>& networkStates,
                                const double* u, double* y, double ramp, const OutPath& output,
                                std::array<OutState, 2>& outputStates, const StereoOutputDrives& drives,
                                const FourLoops& loops, double* secondary) noexcept;

/** The amplifiers of both channels for one output step and the output transformers' drives they give.
    stageInput holds a value per channel; nodeMin and nodeMax as for runStage. */
inline StereoOutputDrives beginOutputStepStereo (const OutPath& output, std::array<OutState, 2>& outputStates,
                                                 const double* stageInput, double ironCurrent,
                                                 std::array<double, 3>* nodeMin,
                                                 std::array<double, 3>* nodeMax) noexcept
{
#if TARVEL_HAS_AVX512_COPIES
    if (runsAvx512SolverCopies())
        return beginOutputStepStereoAvx512 (output, outputStates, stageInput, ironCurrent, nodeMin, nodeMax);
#endif
    return beginOutputStepStereoWide (output, outputStates, stageInput, ironCurrent, nodeMin, nodeMax);
}

/** The four loops stepBothPathsStereo solves: both channels' input transformers, then their output
    transformers. Build it again whenever either path is redesigned. */
inline FourLoops stereoLoops (const NetPath& network, const OutPath& output) noexcept
{
    const auto* primary = &output.transformer.primaryLoop();
    return FourLoops::of ({ &network.loop, &network.loop, primary, primary });
}

/** One network step of both channels together with the output step begun by beginOutputStepStereo: the
    input and output transformers of both channels in one solve of four lanes, whose loops are `loops`
    (stereoLoops of the two paths). Each channel gets exactly the operations of stepNetwork2 and
    runOutputPath for two channels. u, y and secondary hold a value per channel. */
inline void stepBothPathsStereo (const NetPath& network, std::array<NetState, 2>& networkStates,
                                 const double* u, double* y, double ramp, const OutPath& output,
                                 std::array<OutState, 2>& outputStates, const StereoOutputDrives& drives,
                                 const FourLoops& loops, double* secondary) noexcept
{
#if TARVEL_HAS_AVX512_COPIES
    if (runsAvx512SolverCopies())
        return stepBothPathsStereoAvx512 (network, networkStates, u, y, ramp, output, outputStates, drives,
                                          loops, secondary);
#endif
    stepBothPathsStereoWide (network, networkStates, u, y, ramp, output, outputStates, drives, loops,
                             secondary);
}

} // namespace tarvel
