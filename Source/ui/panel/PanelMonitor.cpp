/*
 * Turns each tick's engine measurements into a lamp brightness, a lamp frame and the numbers on
 * the calibration face. tick() runs update(), which first refreshes the operating point if the
 * stage settings changed, then takes the newest node extremes and output peak; the result goes to
 * publish() and to the front view. The operating point, the ring of samples and the held output
 * peak persist between ticks. The hold falls by a fixed amount per tick, so its speed follows the
 * timer rate.
 */
#include "ui/panel/PanelMonitor.h"

#include "model/stage/ActiveStage.h"
#include "model/circuit/CircuitDescription.h"
#include "processor/TarvelProcessor.h"
#include "ui/panel/PanelView.h"

namespace tarvelui
{

namespace
{
// An id without a parameter reads as 0, which the callers here take as off.
float raw (TarvelProcessor& processor, const char* id)
{
    const auto* value = processor.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

/** Whether two settings configure the private stage alike (Rf to the ohm). */
bool sameStage (const tarvel::OutputStageSettings& a, const tarvel::OutputStageSettings& b)
{
    // Rf is compared in whole ohms, so 10000.2 and 10000.4 count as alike, while the other fields
    // must match exactly. Tiny drifts of Rf thus cause no reconfiguration.
    return a.q1Type == b.q1Type && a.q2Type == b.q2Type && a.rv1 == b.rv1 && a.rv1Open == b.rv1Open &&
           a.rv2 == b.rv2 && a.biasR == b.biasR && std::llround (a.rf) == std::llround (b.rf) &&
           a.ferOn == b.ferOn && a.ferPot == b.ferPot;
}

/** Lamp brightness for a node sample that leaves its swing window (within 50 mV counts). */
float nodeCandidate (float minimum, float maximum, double low, double high)
{
    const double lo = low + 0.05;
    const double hi = high - 0.05;
    if (maximum <= hi && minimum >= lo)
        return 0.0f;
    const double excess = std::max (lo - minimum, maximum - hi);
    // The excess counts from the inner edge of the margin: with high at 24 V, hi is 23.95 V, so a
    // maximum of 24.10 V gives 0.15 and a brightness of 0.75 + 0.125 = 0.875.
    return (float) std::clamp (0.75 + excess * 0.25 / 0.3, 0.75, 1.0);
}
} // namespace

void PanelMonitor::configureStage (TarvelProcessor& processor)
{
    const auto settings = processor.outputSettings();
    // The count forces the first configuration even when the settings equal the defaults that
    // configuredSettings starts with.
    if (stageConfigurations > 0 && sameStage (settings, configuredSettings))
        return;
    configuredSettings = settings;
    ++stageConfigurations;

    // a private stage: the engine's own is the audio thread's
    tarvel::ActiveStage stage;
    stage.configure (settings, tarvel::defaultCircuit());
    const auto& report = stage.operatingPoint();
    using R = tarvel::ActiveStage::ReportIndex;
    stagePoint.nodeBias[0] = report[R::q1Drain];
    stagePoint.nodeLow[0] = report[R::q1DrainSaturated];
    stagePoint.nodeHigh[0] = report[R::supplyNode];
    stagePoint.nodeBias[1] = report[R::q2Drain];
    stagePoint.nodeLow[1] = report[R::q2DrainSaturated];
    stagePoint.nodeHigh[1] = report[R::supplyNode];
    stagePoint.nodeBias[2] = report[R::emitter];
    // The emitter's limits come as distances from its bias, unlike those of the two drains, which
    // are taken as they stand.
    stagePoint.nodeLow[2] = report[R::emitter] - report[R::headroomDown];
    stagePoint.nodeHigh[2] = report[R::emitter] + report[R::headroomUp];
    stagePoint.clipDbu = report[R::clipLevelDbu];
}

float PanelMonitor::lampCandidate (const ExtremeSample& sample, const StagePoint& point, bool economy,
                                   float peak)
{
    float o = 0.0f;
    if (!economy && sample.valid)
    {
        // A node whose maximum lies 1 V or more below its minimum holds no usable range and is
        // skipped.
        for (int k = 0; k < 3; ++k)
            if (sample.maxima[k] > sample.minima[k] - 1.0f)
                o = std::max (o, nodeCandidate (sample.minima[k], sample.maxima[k], point.nodeLow[k],
                                                point.nodeHigh[k]));
    }
    if (economy && peak > 1.0f)
        o = std::max (o, (float) std::clamp (0.75 + 5.0 * std::log10 ((double) peak), 0.75, 1.0));
    return o;
}

PanelMonitor::Result PanelMonitor::update (TarvelProcessor& processor, float& lampPeak)
{
    configureStage (processor);
    auto& engine = processor.getEngine();

    ringPos = (ringPos + 1) % (int) extremeRing.size();
    auto& newest = extremeRing[(size_t) ringPos];
    newest.valid = engine.takeNodeExtremes (newest.minima, newest.maxima);

    Result result;
    const float peak = lampPeak;
    // Cleared even under bypass, so a peak from a bypassed stretch cannot light the lamp later.
    lampPeak = 0.0f;
    const bool economy = raw (processor, "economy") > 0.5f;
    if (!processor.bypassed.load()) // the host's bypass keeps the lamp dark
    {
        result.engaged = true;
        result.lampCandidate = lampCandidate (newest, stagePoint, economy, peak);
    }

    auto& r = result.readings;
    for (int k = 0; k < 3; ++k)
    {
        r.nodeBias[k] = stagePoint.nodeBias[k];
        r.nodeLow[k] = stagePoint.nodeLow[k];
        r.nodeHigh[k] = stagePoint.nodeHigh[k];
        // Inverted start values let the first valid sample replace both. Without a valid sample
        // they stay, so a reader must check extremesValid first.
        r.extremeMin[k] = 1.0e9f;
        r.extremeMax[k] = -1.0e9f;
    }
    r.clipDbu = stagePoint.clipDbu;
    for (const auto& sample : extremeRing)
    {
        if (!sample.valid)
            continue;
        r.extremesValid = true;
        for (int k = 0; k < 3; ++k)
        {
            r.extremeMin[k] = std::min (r.extremeMin[k], sample.minima[k]);
            r.extremeMax[k] = std::max (r.extremeMax[k], sample.maxima[k]);
        }
    }

    const double p = std::max (
        { (double) engine.takeMachineOutputPeak (0), (double) engine.takeMachineOutputPeak (1), 0.0 });
    // Peak to RMS, then decibels over 0.775 V: a peak of 10.954 gives 20 dBu. The threshold keeps
    // zero out of the logarithm.
    const double level = p > 1.0e-9 ? 20.0 * std::log10 (p / std::sqrt (2.0) / 0.7745967) : -200.0;
    outPeakHold = std::max (outPeakHold - 1.2, level); // falls 24 dB/s
    // Rounding to 0.1 dB keeps changes too small to show from making publish() repaint.
    r.outPeakDbu = std::round (outPeakHold * 10.0) / 10.0;

    const double published = engine.publishedRf();
    r.rf = std::round (published > 0.0 ? published : processor.currentRf());
    r.economy = economy;
    return result;
}

bool PanelMonitor::publish (const TestPointReadings& readings, PanelView& calib)
{
    if (sameReadings (readings, calib.readings))
        return false;
    calib.readings = readings;
    calib.invalidate (calib.rectOf ("tp").expanded (2));
    calib.invalidate (calib.rectOf ("f_cal"));
    if (const auto* iron = calib.findControl ("iron"))
        calib.invalidate (iron->bounds);
    return true;
}

void PanelMonitor::tick (TarvelProcessor& processor, float& lampPeak, float& lampLevel, int& lampIndex,
                         PanelView& front, PanelView& calib)
{
    const auto result = update (processor, lampPeak);
    // The level is only raised here; its fall is left to the caller.
    lampLevel = std::max (lampLevel, result.lampCandidate);
    publish (result.readings, calib);
    lampIndex = result.engaged && raw (processor, "netBypass") <= 0.5f ? 1 : 0;
    front.setLamp (lampIndex, lampLevel);
}

bool sameReadings (const TestPointReadings& a, const TestPointReadings& b) noexcept
{
    // A NaN fails this test, so readings that hold one count as changed.
    const auto near = [] (double x, double y) { return std::abs (x - y) <= 1.0e-9; };
    if (a.extremesValid != b.extremesValid || a.economy != b.economy)
        return false;
    for (int k = 0; k < 3; ++k)
        if (!near (a.nodeBias[k], b.nodeBias[k]) || !near (a.nodeLow[k], b.nodeLow[k]) ||
            !near (a.nodeHigh[k], b.nodeHigh[k]) || !near (a.extremeMin[k], b.extremeMin[k]) ||
            !near (a.extremeMax[k], b.extremeMax[k]))
            return false;
    return near (a.clipDbu, b.clipDbu) && near (a.rf, b.rf) && near (a.outPeakDbu, b.outPeakDbu);
}

} // namespace tarvelui
