#include "BothPathsStep.h"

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
    runStage (output, outputStates, &stageInput, &emitter, 1, nodeMin, nodeMax);

    NetState* channel[1] = { &networkStates[0] };
    const auto prediction = predictNetwork<double> (network, channel);
    const auto& iron = output.transformer;
    auto& ironState = outputStates[0].transformer;
    const auto drive = iron.beginSample (ironState, emitter, ironCurrent);
    const auto solved = solveTransformers (
        std::array<LoopSample, 2>{ LoopSample{ &network.loop, &networkStates[0].core, u, prediction.iLoad0 },
                                   LoopSample{ &iron.primaryLoop(), &ironState.core, drive.a, drive.iL0 } });
    y = finishNetwork (network, channel, prediction, solved[0].second / network.turns, ramp);
    secondary = iron.finishSample (ironState, drive, solved[1].second);
}

} // namespace tarvel
