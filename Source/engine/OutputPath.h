#pragma once

#include "model/magnetics/OutputTransformer.h"
#include "model/stage/ActiveStage.h"

#include <algorithm>
#include <array>

namespace tarvel
{

/** The amplifier and output transformer, or just the network's make-up gain when the stage is not
    modelled. */
struct OutPath
{
    bool enabled = true;
    double makeupGain = 1.0;
    ActiveStage stage;
    OutputTransformer transformer;
};

struct OutState
{
    ActiveStage::State stage;
    OutputTransformer::State transformer;
};

/** The amplifier of one path for one or two channels (n): in holds the stage inputs, emitter receives the
    voltages that drive the output transformer. When nodeMin and nodeMax are given they are widened by the
    three node voltages the amplifier reports (Q1 drain, Q2 drain, emitter). */
inline void runStage (const OutPath& path, std::array<OutState, 2>& states, const double* in, double* emitter,
                      int n, std::array<double, 3>* nodeMin, std::array<double, 3>* nodeMax) noexcept
{
    const bool record = nodeMin != nullptr && nodeMax != nullptr;
    double testPoints[2][3] {};
    if (n == 2)
        path.stage.process2 (states[0].stage, states[1].stage, in[0], in[1], emitter[0], emitter[1],
                             record ? testPoints[0] : nullptr, record ? testPoints[1] : nullptr);
    else
        emitter[0] = path.stage.process (states[0].stage, in[0], record ? testPoints[0] : nullptr);

    if (! record)
        return;
    for (int c = 0; c < n; ++c)
        for (size_t node = 0; node < 3; ++node)
        {
            (*nodeMin)[node] = std::min ((*nodeMin)[node], testPoints[c][node]);
            (*nodeMax)[node] = std::max ((*nodeMax)[node], testPoints[c][node]);
        }
}

/** The amplifier and output transformer of one path for one or two channels (n): in holds the stage inputs,
    out receives the secondary voltages; nodeMin and nodeMax as for runStage. */
inline void runOutputPath (const OutPath& path, std::array<OutState, 2>& states, const double* in,
                           double* out, int n, double ironCurrent, std::array<double, 3>* nodeMin,
                           std::array<double, 3>* nodeMax) noexcept
{
    if (!path.enabled)
    {
        for (int c = 0; c < n; ++c)
            out[c] = in[c] * path.makeupGain;
        return;
    }
    double emitter[2]{};
    runStage (path, states, in, emitter, n, nodeMin, nodeMax);
    if (n == 2)
        path.transformer.process2 (states[0].transformer, states[1].transformer, emitter[0], emitter[1],
                                   ironCurrent, out[0], out[1]);
    else
        out[0] = path.transformer.process (states[0].transformer, emitter[0], ironCurrent);
}

} // namespace tarvel
