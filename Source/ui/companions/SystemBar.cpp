/*
 * Polls the processor on tick(), keeps copies of what the strip displays and repaints a zone when
 * its copy changes; painting then draws from those copies. Mouse events go through the same zone
 * table, so click areas and repaint areas agree. A click on the program menu or the economy switch
 * changes the processor's state but not the copied text, which follows once a later tick has read
 * the state back.
 */
#include "SystemBar.h"

#include "../../processor/TarvelProcessor.h"

#include <cmath>

namespace tarvelui
{

namespace
{
struct ZoneRect
{
    float x0, x1, y0, y1;
};

// half-open rectangles, in zone order 1…8
constexpr ZoneRect kZones[] = {
    { 10, 198, 4, 40 },  { 202, 402, 8, 36 }, { 414, 616, 2, 42 },    { 626, 828, 2, 42 },
    { 838, 978, 8, 36 }, { 982, 1106, 8, 36 }, { 1114, 1146, 6, 38 }, { 1148, 1180, 6, 38 },
};

// Fall per tick, not per second: at 30 ticks a second a bar drops 24 dB/s.
constexpr double kMeterFallDb = 0.8;
// Bar movements up to this size are stored but do not cause a repaint by themselves.
constexpr double kChangeDb = 0.01;
} // namespace

SystemBar::SystemBar (TarvelProcessor& p)
    : processor (p)
    , economyValue (p.apvts.getRawParameterValue ("economy"))
    , refLevelValue (p.apvts.getRawParameterValue ("refLevel"))
{
    // paint() fills the whole strip with opaque colours, so JUCE need not draw what lies behind
    // it.
    setOpaque (true);
}

SystemBar::~SystemBar() = default;

// The table index plus one is the Zone value, so rows and enum must keep the same order. Gaps
// belong to no zone: x = 200 lies between names and program and gives none.
SystemBar::Zone SystemBar::zoneAt (juce::Point<float> p)
{
    for (int i = 0; i < 8; ++i)
    {
        const auto& z = kZones[i];
        if (p.x >= z.x0 && p.x < z.x1 && p.y >= z.y0 && p.y < z.y1)
            return (Zone) (i + 1);
    }
    return none;
}

juce::Rectangle<int> SystemBar::zoneBounds (Zone zone)
{
    if (zone == none)
        return {};
    const auto& z = kZones[(int) zone - 1];
    return juce::Rectangle<float> (z.x0, z.y0, z.x1 - z.x0, z.y1 - z.y0).getSmallestIntegerContainer();
}

double SystemBar::inputDb (double peakVolts)
{
    // Dividing by √2 turns the peak into RMS volts, and 0.7745967 V is 0 dBu, so a peak of 1.0954
    // V reads 0. The threshold keeps zero away from the logarithm.
    return peakVolts > 1.0e-9 ? 20.0 * std::log10 (peakVolts / std::sqrt (2.0) / 0.7745967) : -200.0;
}

double SystemBar::outputDb (double peak)
{
    return peak > 1.0e-9 ? 20.0 * std::log10 (peak) : -200.0;
}

juce::String SystemBar::holdText (double holdDb)
{
    if (holdDb < -120.0)
        return juce::String::fromUTF8 ("\xe2\x80\x94");
    // Values under 0.05 round to 0.0 at one decimal, so 0.04 is written without a plus.
    return (holdDb >= 0.05 ? "+" : "") + juce::String (holdDb, 1);
}

juce::String SystemBar::latencyText (int samples)
{
    return juce::String (samples) + (samples == 1 ? " sample" : " samples");
}

bool SystemBar::hasChannelPair() const
{
    const int n = processor.getTotalNumInputChannels();
    const auto inRange = [n] (int c) { return c >= 0 && c < n; };
    return n >= 2 && inRange (processor.channelL()) && inRange (processor.channelR());
}

void SystemBar::tick()
{
    // The meters go first so that onPolled sees a lampPeak that already includes this tick.
    updateMeters();
    if (onPolled)
        onPolled();

    // what the texts come from is compared first: a tick with nothing changed builds no text
    const bool eco = economyValue->load() > 0.5f;
    const int latency = processor.getEngine().latencySamples();
    if (modeText.isEmpty() || eco != shownEconomy || latency != shownLatency)
    {
        shownEconomy = eco;
        shownLatency = latency;
        // paint() takes this text apart again, by its "ECO" prefix and by the number after the
        // first space, so the format must change in both places.
        const auto mode = juce::String (eco ? "ECO" : "FULL") + " " + juce::String (latency);
        if (mode != modeText)
        {
            modeText = mode;
            repaint (zoneBounds (economy));
        }
    }

    // −1 stands for no channel pair and is drawn as MONO; the member starts at −2, so the first
    // tick always differs and repaints.
    const int indicator = hasChannelPair() ? processor.stereoMode() : -1;
    if (indicator != stereoIndicator)
    {
        stereoIndicator = indicator;
        repaint (zoneBounds (stereo));
    }

    const int current = processor.getCurrentProgram();
    if (current != shownProgram) // a program's name never changes
    {
        shownProgram = current;
        const auto name = processor.getProgramName (current);
        if (name != programName)
        {
            programName = name;
            repaint (zoneBounds (program));
        }
    }
}

void SystemBar::updateMeters()
{
    auto& engine = processor.getEngine();
    auto& router = processor.getRouter();
    const double inL = engine.takeInputPeak (0), inR = engine.takeInputPeak (1);
    const double outL = engine.takeOutputPeak (0), outR = engine.takeOutputPeak (1);
    const int refIndex = juce::jlimit (0, 7, (int) std::lround (refLevelValue->load()));
    // Peak volts of a digital full-scale sine: a reference of 20 dBu gives 10 × 1.0954 = 10.95 V,
    // which inputDb() turns back into 20 dBu.
    const double fullScaleVolts = std::pow (10.0, tarvelpro::kRefLevels[(size_t) refIndex] / 20.0) * 1.0954452;

    const int n = processor.getTotalNumInputChannels();
    const auto routing = tarvelpro::ChannelRouter::decode (router.requestedRouting(), n);
    const bool bothSides = routing.left >= 0 && routing.right >= 0;

    // Default for a single routed signal: both lanes show engine channel 0. The branches below
    // replace what differs.
    double in0 = inL, in1 = inL, out0 = outL, out1 = outL, overall = outL;
    if (bothSides && routing.mode != 0)
    {
        // The engine's channel 0 is shown as mid in mode 1 and as side otherwise. The opposite
        // half comes from the router relative to full scale, so it is scaled to volts before it
        // meets inputDb().
        const double mid = router.takeMidInPeak(), side = router.takeSideInPeak();
        in0 = routing.mode == 1 ? inL : fullScaleVolts * mid;
        in1 = routing.mode == 1 ? fullScaleVolts * side : inL;
        out0 = router.takeMidOutPeak();
        out1 = router.takeSideOutPeak();
        overall = router.takePairOutPeak();
    }
    else if (bothSides && n > 1)
    {
        in1 = inR;
        out1 = outR;
        overall = juce::jmax (outL, outR);
    }
    else if (n == 2)
    {
        const double other = router.takeOtherPeak();
        // With one side of a stereo pair unrouted, the engine's signal keeps its own lane and the
        // router's peak fills the other: left = −1 puts the router's peak in lane 0.
        const bool routedIsRight = routing.left < 0;
        (routedIsRight ? in0 : in1) = fullScaleVolts * other;
        (routedIsRight ? out0 : out1) = other;
        overall = juce::jmax (other, outL);
    }
    // Only grows here; whoever reads it has to reset it, or the largest peak stays.
    lampPeak = juce::jmax (lampPeak, (float) overall);

    const double newIn[2] = { inputDb (in0), inputDb (in1) };
    const double newOut[2] = { outputDb (out0), outputDb (out1) };
    bool changed = false;
    const auto apply = [&] (Meter& m, const double* values)
    {
        double* lanes[2] = { &m.lane0, &m.lane1 };
        for (int lane = 0; lane < 2; ++lane)
        {
            // Rises at once and falls slowly: from −10 dB with a new peak of −40 dB the bar goes
            // to −10.8 dB.
            const double shown = juce::jmax (*lanes[lane] - kMeterFallDb, values[lane]);
            changed = changed || std::abs (shown - *lanes[lane]) > kChangeDb;
            *lanes[lane] = shown;
            // A dimmed lane still moves its bar but does not feed the hold.
            if (! processor.meterLaneDim (lane))
            {
                changed = changed || values[lane] > m.hold + kChangeDb;
                m.hold = juce::jmax (m.hold, values[lane]);
            }
        }
    };
    apply (inMeter, newIn);
    apply (outMeter, newOut);

    // shared texts: choosing one allocates nothing
    static const juce::String midSide ("M S"), leftRight ("L R"), mono ("MONO"), noChannel ("none");
    // Tests the processor's channel settings, not the decoded routing used above, so the label can
    // be "L R" while one decoded side is negative.
    const bool inRange = [&] { return processor.channelL() >= 0 && processor.channelL() < n
                                      && processor.channelR() >= 0 && processor.channelR() < n; }();
    const juce::String* label = nullptr;
    if (bothSides && routing.mode != 0)
        label = &midSide;
    else if ((n >= 2 && inRange) || n == 2)
        label = &leftRight;
    else if (n < 2)
        label = &mono;
    else if (routing.left < 0 && routing.right < 0)
        label = &noChannel;

    // Reached with a null label when there are more than two channels and no fixed text fits, for
    // instance six channels with one side routed. The local string must outlive the pointer that
    // may refer to it.
    const auto named = label != nullptr ? juce::String()
                                        : processor.channelName (routing.left >= 0 ? routing.left : routing.right);
    if (label == nullptr)
        label = &named;
    // The label is drawn inside both meters, so a new one repaints them even when the bars stand
    // still.
    if (*label != channelLabel)
    {
        channelLabel = *label;
        changed = true;
    }
    if (changed)
    {
        repaint (zoneBounds (inputMeter));
        repaint (zoneBounds (outputMeter));
    }
}

void SystemBar::mouseDown (const juce::MouseEvent& e)
{
    switch (zoneAt (e.position))
    {
        case names:
            if (onInfo)
                onInfo();
            break;
        case program:
            showPresets();
            break;
        case inputMeter:
        case outputMeter:
            clearHold (zoneAt (e.position));
            break;
        case stereo:
        {
            // 838 is the left edge of the stereo zone, and the limits match the drawn labels at
            // 900 and 938: a click at x = 910 gives 72 and selects mode 1.
            const float dx = e.position.x - 838.0f;
            selectStereoMode (dx < 62.0f ? 0 : dx < 100.0f ? 1 : 2);
            break;
        }
        case economy:
            toggleEconomy();
            break;
        case curveIcon:
            if (onToggleCurve)
                onToggleCurve();
            break;
        case calibrationIcon:
            if (onToggleCalibration)
                onToggleCalibration();
            break;
        case none:
            break;
    }
}

// −200 is the cleared state, shown as a dash; the next tick raises the hold again from the current
// peaks of lanes that are not dimmed.
void SystemBar::clearHold (Zone meter)
{
    (meter == inputMeter ? inMeter : outMeter).hold = -200.0;
    repaint (zoneBounds (meter));
}

void SystemBar::selectStereoMode (int mode)
{
    if (! hasChannelPair())
        return;
    // The property is set before applyRouting() runs. The null argument is the undo manager, so
    // the change records no undo step.
    processor.apvts.state.setProperty ("stereoMode", mode, nullptr);
    processor.applyRouting();
    repaint (zoneBounds (stereo));
}

// Works on the normalised host value and notifies the host, so automation sees the click.
void SystemBar::toggleEconomy()
{
    if (auto* parameter = processor.apvts.getParameter ("economy"))
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
}

void SystemBar::mouseMove (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.position);
    if (zone == hovered)
        return;
    hovered = zone;
    setMouseCursor (zone != none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // The highlight moves between two zones, so the whole strip is repainted; the early return
    // above keeps this from happening on each mouse movement.
    repaint();
}

void SystemBar::mouseExit (const juce::MouseEvent&)
{
    hovered = none;
    repaint();
}

juce::String SystemBar::getTooltip()
{
    const auto position = getMouseXYRelative().toFloat();
    switch (zoneAt (position))
    {
        case calibrationIcon: return calibrationOpen ? "Close calibration panel" : "Open calibration panel";
        case curveIcon: return curveShown ? "Hide response curve" : "Show response curve";
        default: return {};
    }
}

void SystemBar::showPresets()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel()); // the nearest parent's, else the default
    const int current = processor.getCurrentProgram();
    // Item ids start at 1 because JUCE reports 0 for a dismissed menu; the callback subtracts the
    // 1 again.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        menu.addItem (i + 1, processor.getProgramName (i), true, i == current);

    // The menu returns at once and answers later, when the bar may already be deleted; the safe
    // pointer is then null and the choice is dropped.
    juce::Component::SafePointer<SystemBar> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (zoneBounds (program))),
                        [safe] (int result)
                        {
                            if (safe != nullptr && result > 0)
                                safe->processor.setCurrentProgram (result - 1);
                        });
}

} // namespace tarvelui
