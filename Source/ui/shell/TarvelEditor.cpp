/*
 * Lays out the plug-in window and drives its moving parts from one display-refresh callback.
 * onDisplayRefresh polls the views, runs the monitor and, while framesRunning is set, advances the
 * lamp and the face fade. toggleFace and updateLamp start those frames; updateLamp stops them once
 * both are at rest. Zoom and curve changes end in applyZoom, which sizes and scales the content
 * and then the window, while resized places the children in unscaled content coordinates.
 */
#include "TarvelEditor.h"

#include "Preferences.h"
#include "ZoomRules.h"

#include "../../processor/TarvelProcessor.h"

#include <cmath>

namespace
{
constexpr float kFadeMs = 20.0f;
constexpr double kLampFallMs = 200.0;
constexpr double kPollMs = 1000.0 / 30.0;
constexpr double kMonitorMs = 1000.0 / 20.0;

/** Whether a periodic step is due at `now`, moving `next` on by one period: the average rate holds on any
    display rate (a 33 ms step on 10 ms frames comes every 30 or 40 ms), and a pause brings no burst. */
bool due (double& next, double now, double period)
{
    // A step due at 100 ms runs on a frame at 99.2 ms instead of slipping a whole frame.
    if (now < next - 1.0) // frames are not exact multiples of the period
        return false;
    // With a 33.3 ms period, a step due at 100 but run at 105 is next due at 133.3, so lateness
    // does not add up. Run at 1000 after a pause, it is next due at 1016.7.
    next = juce::jmax (next + period, now + period * 0.5);
    return true;
}
} // namespace

TarvelEditor::TarvelEditor (TarvelProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      systemBar (p),
      curve (p),
      overlay (p)
{
    setLookAndFeel (&lookAndFeel);

    {
        // The bank is one object for all editors in the process, hence the lock. It loads only
        // when the signature has changed, and before the panel views and the zoom choice use it.
        const juce::ScopedLock lock (imageBank->lock);
        const auto signature = imageBank->devSignature();
        if (signature != imageBank->signature)
        {
            imageBank->signature = signature;
            imageBank->load();
        }
    }

    front = std::make_unique<tarvelui::PanelView> (processor, *imageBank, tarvelui::View::front);
    calib = std::make_unique<tarvelui::PanelView> (processor, *imageBank, tarvelui::View::calib);

    addAndMakeVisible (content);
    content.addAndMakeVisible (systemBar);
    content.addAndMakeVisible (*front);
    content.addChildComponent (*calib);
    calib->setAlpha (0.0f);
    content.addChildComponent (curve);
    content.addChildComponent (overlay);

    overlay.onZoom = [this] (int z) { setZoom (z); };
    overlay.onTilt = [this] (bool tilt)
    {
        tarvelui::saveFlag ("analyzerTilt", tilt);
        curve.analyzerTilt = tilt;
    };
    overlay.onAnalyzer = [this] (bool mid, bool side, bool over)
    {
        tarvelui::saveFlag ("analyzerMid", mid);
        tarvelui::saveFlag ("analyzerSide", side);
        tarvelui::saveFlag ("analyzerOver", over);
        curve.analyzerMid = mid;
        curve.analyzerSide = side;
        curve.analyzerOver = over;
        curve.repaint();
    };

    overlay.analyzerTilt = curve.analyzerTilt = tarvelui::loadFlag ("analyzerTilt", true);
    overlay.analyzerMid = curve.analyzerMid = tarvelui::loadFlag ("analyzerMid", true);
    overlay.analyzerSide = curve.analyzerSide = tarvelui::loadFlag ("analyzerSide", false);
    overlay.analyzerOver = curve.analyzerOver = tarvelui::loadFlag ("analyzerOver", false);
    overlay.repaint();
    curve.repaint();

    const int stored = tarvelui::loadZoom();
    // loadZoom gives 0 when nothing is stored. Any other value is snapped to a step, so a stored
    // 110 opens at 100.
    if (stored >= 1)
    {
        zoom = tarvelui::nearestZoom (stored);
    }
    else
    {
        zoom = zoomFromDisplay();
        tarvelui::saveZoom (zoom);
    }
    overlay.zoom = zoom;
    overlay.repaint();

    systemBar.onToggleCalibration = [this] { toggleFace(); };
    systemBar.onToggleCurve = [this] { toggleCurve(); };
    systemBar.onInfo = [this] { overlay.show(); };
    for (auto* view : { front.get(), calib.get() })
    {
        view->onHood = [this] { toggleFace(); };
        view->onLogo = [this] { overlay.show(); };
    }

    // Kept in the processor's state rather than the shared settings file, so each instance has its
    // own and it outlives the window.
    curveVisible = (bool) processor.apvts.state.getProperty ("curveVisible", false);
    curve.setVisible (curveVisible);
    systemBar.curveShown = curveVisible;
    systemBar.repaint();

    showCalib = false;
    fadeFrom = fadeLevel;
    fadeStart = juce::Time::getMillisecondCounterHiRes();
    systemBar.calibrationOpen = false;
    systemBar.repaint();

    // Must follow the creation of both faces: setSize leads to resized, which dereferences them.
    applyZoom();

    access = std::make_unique<tarvelui::EditorAccess> (tarvelui::EditorAccess::Views {
        *this, content, systemBar, *front, *calib, curve, overlay, processor });

    updateLamp();
    // the periodic work rides on the display refresh that the window system runs anyway: timers of its
    // own would wake the message thread 50 more times a second
    refresh = juce::VBlankAttachment (this, [this] { onDisplayRefresh (juce::Time::getMillisecondCounterHiRes()); });
}

TarvelEditor::~TarvelEditor()
{
    // Detached first, so no refresh can call into a half-destroyed editor.
    refresh = juce::VBlankAttachment();
    // The look-and-feel is a member and dies before the component base, which must let go of it
    // here.
    setLookAndFeel (nullptr);
}

void TarvelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0d12));
}

void TarvelEditor::resized()
{
    const int faceHeight = imageBank->layout.height > 0 ? imageBank->layout.height : 294;
    const int cw = content.getWidth();
    const int ch = content.getHeight();
    // Heights are handed out from the top, and jmin keeps them from going negative. With the
    // default face and the curve, 578 splits into 44, 294 and 240; without it, 338 leaves the
    // curve 0.
    const int bar = juce::jmin (ch, tarvelui::kSystemBarHeight);
    const int panel = juce::jmin (ch - bar, faceHeight);

    systemBar.setBounds (0, 0, cw, bar);
    front->setBounds (0, bar, cw, panel);
    calib->setBounds (0, bar, cw, panel);
    curve.setBounds (0, bar + panel, cw, ch - bar - panel);
    overlay.setBounds (0, bar, cw, panel);
}

void TarvelEditor::onDisplayRefresh (double nowMs)
{
    if (due (nextPollMs, nowMs, kPollMs))
        pollViews();
    if (due (nextMonitorMs, nowMs, kMonitorMs))
        updateLamp();
    if (framesRunning)
        refreshFrame (nowMs);
}

void TarvelEditor::pollViews()
{
    // a hidden face or curve view has nothing to follow; each catches up when shown again
    systemBar.tick();
    front->poll();
    if (calib->isVisible())
        calib->poll();
    if (curve.isVisible())
        curve.tick (curve.isShowing());
}

bool TarvelEditor::isFading() const noexcept
{
    // The tolerance absorbs float rounding at the end of the fade, which could otherwise leave it
    // running for good.
    return std::abs (fadeLevel - (showCalib ? 1.0f : 0.0f)) >= 1.0e-6f;
}

void TarvelEditor::startFrames()
{
    // updateLamp calls this repeatedly while the lamp glows; stamping lastFrameMs again each time
    // would swallow part of its decay.
    if (framesRunning)
        return;
    framesRunning = true;
    lastFrameMs = juce::Time::getMillisecondCounterHiRes(); // the lamp falls from now, not for the time without frames
}

void TarvelEditor::stopFrames()
{
    framesRunning = false;
}

void TarvelEditor::applyZoom()
{
    const int faceWidth = imageBank->layout.width > 0 ? imageBank->layout.width : 1112;
    const int faceHeight = imageBank->layout.height > 0 ? imageBank->layout.height : 294;
    // A 1112 × 294 face with the curve gives 1192 × 578, and at 125 % a window of 1490 × 722.
    const auto bounds = tarvelui::contentBounds (faceWidth, faceHeight, curveVisible);
    content.setBounds (bounds);
    content.setTransform (juce::AffineTransform::scale ((float) zoom / 100.0f));
    const auto size = tarvelui::windowSize (bounds, zoom);
    setSize (size.x, size.y);
    // setSize calls resized only when the window size changes, so the children are laid out
    // explicitly as well.
    resized();
}

void TarvelEditor::setZoom (int percent)
{
    zoom = tarvelui::nearestZoom (percent);
    tarvelui::saveZoom (zoom);
    overlay.zoom = zoom;
    overlay.repaint();
    applyZoom();
}

int TarvelEditor::zoomFromDisplay() const
{
    // Used when no primary display is reported; with the default face this size yields 125.
    int width = 1920, height = 1040;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        width = juce::roundToInt (display->userArea.getWidth());
        height = juce::roundToInt (display->userArea.getHeight());
    }
    const int faceWidth = imageBank->layout.width > 0 ? imageBank->layout.width : 1112;
    const int faceHeight = imageBank->layout.height > 0 ? imageBank->layout.height : 294;
    return tarvelui::displayDefaultZoom (width, height, faceWidth, faceHeight);
}

void TarvelEditor::toggleCurve()
{
    curveVisible = ! curveVisible;
    processor.apvts.state.setProperty ("curveVisible", curveVisible, nullptr);
    curve.setVisible (curveVisible);
    systemBar.curveShown = curveVisible;
    systemBar.repaint();
    applyZoom();
}

void TarvelEditor::toggleFace()
{
    const bool wasCalib = showCalib;
    showCalib = ! wasCalib;
    // Starting from the current level lets a click in mid-fade turn round without a jump, for
    // example from 0.4 back to 0.
    fadeFrom = fadeLevel;
    fadeStart = juce::Time::getMillisecondCounterHiRes();
    // Shown at once when fading in. When fading out it stays visible until refreshFrame brings its
    // level to 0.
    if (! wasCalib)
        calib->setVisible (true);
    startFrames();
    systemBar.calibrationOpen = showCalib;
    systemBar.repaint();
    access->showFace (showCalib);
}

void TarvelEditor::refreshFrame (double nowMs)
{
    // A 20 ms frame lowers the level by 0.1. The inner jmax matters because startFrames may stamp
    // a time later than this refresh's nowMs, and a negative step would brighten the lamp.
    if (lastFrameMs > 0.0)
        lampLevel = (float) juce::jmax (0.0, (double) lampLevel - juce::jmax (0.0, nowMs - lastFrameMs) / kLampFallMs);
    lastFrameMs = nowMs;
    front->setLamp (lampIndex, lampLevel);

    if (!isFading())
        return;
    const float target = showCalib ? 1.0f : 0.0f;

    // 5 ms into the fade t is 0.25; the limit holds the end level however late the frame comes.
    const float t = juce::jlimit (0.0f, 1.0f, (float) (nowMs - fadeStart) / kFadeMs);
    fadeLevel = fadeFrom + t * (target - fadeFrom);
    calib->setAlpha (fadeLevel);
    calib->setVisible (fadeLevel > 0.0f);
}

void TarvelEditor::updateLamp()
{
    // a hidden face does not poll: it follows a reloaded bank here, before its readings are stored
    front->followBank();
    calib->followBank();
    monitor.tick (processor, systemBar.lampPeak, lampLevel, lampIndex, *front, *calib);
    // A dark lamp alone must not stop the frames, or a running fade would freeze with the
    // calibration face half transparent.
    if (lampLevel > 0.0f)
        startFrames();
    else if (!isFading())
        stopFrames(); // nothing left to animate: no work on every display refresh
}
