/*
 * Keeps the response curve, the analyser and the handle positions in step with the processor.
 * tick() is the centre: it publishes whether analysis is wanted, feeds the analyser, then compares
 * the current settings with the shown* copies and calls recompute() when they differ. While the
 * view is hidden it switches the analysis off and leaves the curve alone, so changes made
 * meanwhile are picked up by the next showing tick. Handle positions are derived from the controls
 * on request, with the costly peak values cached per band.
 */
#include "CurveDrawer.h"

#include "../../processor/TarvelProcessor.h"

#include <cmath>
#include <tuple>

namespace tarvelui
{

namespace
{
// Joins the shared band data at this index to the parameter ids given here. The order 0 to 3 is
// also relied on by extremeKey(), bandSetting() and the wheel handling, so reordering the rows
// means changing those too.
constexpr CurveDrawer::Handle row (int index, const char* levelId, const char* frequencyId)
{
    const auto& band = tarvelpro::kEditHandles[(size_t) index];
    return { band.label, levelId, frequencyId, band.frequenciesHz, band.bipolar, band.cut };
}

// Exact comparison of the listed fields. It decides both when the curve is recomputed and when a
// cached extreme is reused, so a control that affects either has to appear on both sides here or
// stale results stay on screen.
bool sameControls (const tarvel::Controls& a, const tarvel::Controls& b)
{
    return std::tie (a.lowBoost, a.lowAtten, a.midLevel, a.midWidth, a.highLevel, a.lowFreq, a.midFreq,
                     a.highFreq, a.lowAttenFreq, a.version, a.inputTransformer) ==
           std::tie (b.lowBoost, b.lowAtten, b.midLevel, b.midWidth, b.highLevel, b.lowFreq, b.midFreq,
                     b.highFreq, b.lowAttenFreq, b.version, b.inputTransformer);
}
} // namespace

const std::array<CurveDrawer::Handle, 4> CurveDrawer::kHandles{ {
    row (0, "lowBoost", "lowFreq"),
    row (1, "lowAtten", "lowAttenFreq"),
    row (2, "midLevel", "midFreq"),
    row (3, "highLevel", "highFreq"),
} };

CurveDrawer::CurveDrawer (TarvelProcessor& p)
    : processor (p)
    , curveHz (curve::curveFrequencies())
{
    setOpaque (true);
}

void CurveDrawer::visibilityChanged()
{
    if (!isVisible())
        tick (false); // the analyser stops feeding
}

CurveDrawer::~CurveDrawer()
{
    if (dragHandle >= 0) // closed mid-drag: the host still waits for the gestures to end
    {
        // mouseDown() opens a gesture on both parameters, so both are closed whichever one moved.
        parameter (kHandles[(size_t) dragHandle].levelId).endChangeGesture();
        parameter (kHandles[(size_t) dragHandle].frequencyId).endChangeGesture();
    }
    processor.analysisWanted.store (false, std::memory_order_relaxed);
}

bool CurveDrawer::property (const juce::Identifier& name, bool fallback) const
{
    return (bool) processor.apvts.state.getProperty (name, fallback);
}

void CurveDrawer::toggleProperty (const char* name, bool fallback)
{
    // A property not yet saved counts as the fallback, so the first toggle of one that defaults to
    // true stores false. The fallback must match the one used where the property is read. The null
    // undo manager keeps the change out of the undo history.
    processor.apvts.state.setProperty (name, !property (name, fallback), nullptr);
    repaint();
}

bool CurveDrawer::phaseOn() const
{
    return property ("phase", false);
}

bool CurveDrawer::editOn() const
{
    return property ("curveEdit", false);
}

juce::RangedAudioParameter& CurveDrawer::parameter (const char* id) const
{
    auto* p = processor.apvts.getParameter (id);
    // The assertion exists only in debug builds, so an id passed here must be a registered
    // parameter.
    jassert (p != nullptr);
    return *p;
}

tarvel::Controls CurveDrawer::currentControls() const
{
    return tarvelpro::controlsFrom (processor.parameterSnapshot());
}

bool CurveDrawer::stereoAvailable() const
{
    const int inputs = processor.getTotalNumInputChannels();
    const int left = processor.channelL(), right = processor.channelR();
    // Having two inputs is not enough: with channels 0 and 3 chosen and two inputs present, this
    // is false.
    return inputs >= 2 && left >= 0 && left < inputs && right >= 0 && right < inputs;
}

void CurveDrawer::recompute()
{
    const bool networkBypass = processor.parameterSnapshot().isOn (tarvelpro::Param::netBypass);
    const bool hostBypass = processor.bypassed.load (std::memory_order_relaxed);
    // Works from the live settings and does not touch the shown* copies. tick() stores those
    // before calling, so its next comparison finds nothing changed.
    curve::computeCurves (currentControls(), networkBypass, hostBypass, curveHz, computed);
    curveValid = true;
    repaint();
}

void CurveDrawer::analyse (int signal, double)
{
    // The analyser call stands left of the || so that it runs even when the flag is already set.
    // Swapped round, a moving mid signal would stop the side from being updated in that tick.
    spectrumMoved = spectrum.analyse (processor.analysis, signal, analyzerTilt) || spectrumMoved;
}

void CurveDrawer::tick (bool showing)
{
    bool nowAnalysing = false;
    if (showing)
    {
        static const juce::Identifier analyzerId ("analyzer"); // looked up once, not on every tick
        const bool wanted = property (analyzerId, true);
        processor.analysisWanted.store (wanted, std::memory_order_relaxed);
        if (wanted)
        {
            const double rate = processor.currentSampleRate.load (std::memory_order_relaxed);
            // The stored rate starts at 0, so the first real sample rate builds the taps; later
            // ticks rebuild them only after a change of more than 0.5 Hz.
            if (std::abs (rate - spectrum.tapsSampleRate()) > 0.5)
                spectrum.buildTaps (rate);

            const bool stereo = stereoAvailable();
            // Starts the flag afresh for this tick, and sets it when the pair appears or
            // disappears, so the plot is redrawn even if no band moves. The analyse() calls below
            // can only add to it.
            spectrumMoved = stereo != stereoShown;
            stereoShown = stereo;
            if (analyzerMid || (stereoShown && analyzerOver))
                analyse (0);
            if (stereoShown && (analyzerSide || analyzerOver))
                analyse (1);
            if (spectrumMoved) // silence draws nothing new once the display has fallen below the plot
                repaint (analyserArea());
            nowAnalysing = true;
        }
    }
    else
    {
        processor.analysisWanted.store (false, std::memory_order_relaxed);
    }

    if (nowAnalysing != analysing)
    {
        analysing = nowAnalysing;
        repaint();
    }

    if (!showing)
        return;

    // a saved range outside the buttons' choices (or garbage) is held to them
    static const juce::Identifier rangeId ("curveRange");
    // A stored 40 is held to 18, and a missing property gives 12.
    const double wantedRange = juce::jlimit (6.0, 18.0, (double) processor.apvts.state.getProperty (rangeId, 12));
    if (std::abs (wantedRange - range) > 0.5)
    {
        range = wantedRange;
        // Makes the check below recompute within this same tick.
        curveValid = false;
        repaint();
    }

    // compared as numbers: a tick with nothing changed builds no text
    const auto snapshot = processor.parameterSnapshot();
    const auto controls = tarvelpro::controlsFrom (snapshot);
    const bool networkBypass = snapshot.isOn (tarvelpro::Param::netBypass);
    const bool hostBypass = processor.bypassed.load (std::memory_order_relaxed);
    if (!curveValid || !sameControls (controls, shownControls) || networkBypass != shownNetworkBypass ||
        hostBypass != shownHostBypass)
    {
        shownControls = controls;
        shownNetworkBypass = networkBypass;
        shownHostBypass = hostBypass;
        recompute();
    }

    if (onPolled)
        onPolled();
}

namespace
{
/** The controls a band's peak effect depends on: all but the other bands' levels. */
tarvel::Controls extremeKey (tarvel::Controls c, int handle)
{
    // Other bands' levels are set to fixed values so that they cannot cause a mismatch. For handle
    // 1, moving highLevel from 0.7 to 0.2 gives the same key and the cached value is reused;
    // changing any frequency step gives a new key.
    if (handle != 0)
        c.lowBoost = 0.0;
    if (handle != 1)
        c.lowAtten = 0.0;
    if (handle != 2)
        c.midLevel = 0.5;
    if (handle != 3)
        c.highLevel = 0.5;
    return c;
}

/** The level (0..1) and frequency step of a band in the controls. */
std::pair<double, int> bandSetting (const tarvel::Controls& c, int handle)
{
    switch (handle)
    {
        case 0:
            return { c.lowBoost, c.lowFreq };
        case 1:
            return { c.lowAtten, c.lowAttenFreq };
        case 2:
            return { c.midLevel, c.midFreq };
        default:
            return { c.highLevel, c.highFreq };
    }
}
} // namespace

double CurveDrawer::bandExtremeDb (int handle, const tarvel::Controls& controls) const
{
    // One entry per band, replaced when its key changes. The cache is mutable and has no lock, so
    // this const method still writes and must stay on one thread.
    auto& cached = extremes[(size_t) handle];
    const auto key = extremeKey (controls, handle);
    if (!cached.valid || !sameControls (cached.key, key))
    {
        const auto [level, step] = bandSetting (controls, handle);
        cached = { true, key, tarvelpro::editExtremeDb (controls, handle, level, step) };
    }
    return cached.db;
}

CurveDrawer::HandleView CurveDrawer::handleView (int handle, const tarvel::Controls& controls) const
{
    // the controls carry the band's level ÷ 10 and its rounded, clamped frequency step
    const double hz = kHandles[(size_t) handle].frequenciesHz[(size_t) bandSetting (controls, handle).second];
    const double db = bandExtremeDb (handle, controls);
    const auto area = plot();
    return { { area.xForHz (hz), area.yForDb (db, range) }, db, hz };
}

juce::Rectangle<int> CurveDrawer::analyserArea() const
{
    const auto area = plot();
    // Rounds outwards before adding the margin: a span from 10.4 to 110.7 becomes 10 to 111, then
    // 8 to 113.
    return juce::Rectangle<float> (area.x, area.y, area.w, area.h).getSmallestIntegerContainer().expanded (2);
}

juce::Point<float> CurveDrawer::handlePos (int handle) const
{
    return handleView (handle, currentControls()).pos;
}

} // namespace tarvelui
