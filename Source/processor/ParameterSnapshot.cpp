/*
 * Turns the host's raw parameter values into the structures the engine takes. read copies the
 * atomics into a snapshot, and the other functions work on that copy, so a block uses one value of
 * each parameter throughout. makeTargets calls the other two converters and adds gains, bypass
 * flags and the reference level.
 */
#include "ParameterSnapshot.h"

#include "model/magnetics/IronFeed.h"

#include <algorithm>
#include <cmath>

namespace tarvelpro
{

int ParameterSnapshot::index (Param p, int maxIndex) const noexcept
{
    return std::clamp ((int) std::lroundf ((*this)[p]), 0, maxIndex);
}

ParameterSnapshot ParameterSnapshot::read (const std::array<std::atomic<float>*, kNumParams>& raw) noexcept
{
    ParameterSnapshot s;
    // Relaxed loads give no ordering between parameters, so a snapshot can mix values from before
    // and after a host change.
    for (std::size_t i = 0; i < kNumParams; ++i)
        s.values[i] = raw[i]->load (std::memory_order_relaxed);
    return s;
}

tarvel::Controls controlsFrom (const ParameterSnapshot& p) noexcept
{
    tarvel::Controls c;
    c.lowBoost = p[Param::lowBoost] / 10.0;
    c.lowAtten = p[Param::lowAtten] / 10.0;
    c.midLevel = p[Param::midLevel] / 10.0;
    c.midWidth = p[Param::midWidth] / 10.0;
    c.highLevel = p[Param::highLevel] / 10.0;
    c.lowFreq = p.index (Param::lowFreq, 5);
    c.midFreq = p.index (Param::midFreq, 5);
    c.highFreq = p.index (Param::highFreq, 5);
    c.lowAttenFreq = p.index (Param::lowAttenFreq, 5);
    c.version = tarvel::Version::second;
    c.inputTransformer = p.isOn (Param::xfOn);
    return c;
}

tarvel::OutputStageSettings outputSettingsFrom (const ParameterSnapshot& p, double rf) noexcept
{
    tarvel::OutputStageSettings s;
    s.q1Type = static_cast<tarvel::JfetType> (p.index (Param::q1Type, 2));
    s.q2Type = static_cast<tarvel::JfetType> (p.index (Param::q2Type, 2));
    s.rv1 = p[Param::rv1];
    // Dose 10 gives 0, dose 5 gives 225 and dose 0 gives 450, but the result stays at least 1
    // below rv1: with rv1 at 100 and dose 0 it is 99.
    s.rv1Open = std::min ((1.0 - p[Param::fbDose] / 10.0) * 450.0, (double) p[Param::rv1] - 1.0);
    s.rv2 = p[Param::rv2];
    s.biasR = p[Param::character] * 100.0;
    s.rf = rf;
    s.ferOn = p.isOn (Param::ferOn);
    s.ferPot = tarvel::ferPotFromDose (p[Param::ferDose], tarvel::defaultCircuit());
    return s;
}

tarvel::Targets makeTargets (const ParameterSnapshot& p, double effectiveGainOutDb, double rf,
                             bool bypassed) noexcept
{
    tarvel::Targets t;
    t.controls = controlsFrom (p);
    t.networkBypass = p.isOn (Param::netBypass);
    t.bypass = bypassed;
    // The limit 7 matches the eight entries of kRefLevels and keeps the lookup in bounds.
    t.referenceDbu = kRefLevels[(std::size_t) p.index (Param::refLevel, 7)];
    t.inputGainDb = p[Param::gainIn];
    t.trimDb = 0.0;
    t.outputGainDb = effectiveGainOutDb;
    t.outputStage = true;
    t.settings = outputSettingsFrom (p, rf);
    t.automaticRf = true;
    t.economy = p.isOn (Param::economy);
    return t;
}

} // namespace tarvelpro
