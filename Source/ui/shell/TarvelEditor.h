#pragma once

#include "KelvaneLookAndFeel.h"

#include "../access/EditorAccess.h"
#include "../artwork/ImageBank.h"
#include "../companions/CurveDrawer.h"
#include "../companions/InfoOverlay.h"
#include "../companions/SystemBar.h"
#include "../panel/PanelMonitor.h"
#include "../panel/PanelView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TarvelProcessor;

/** The plug-in's window: the system bar, the two faces of the rack unit, the response curve and the
    information sheet, sized for one of three zooms. */
class TarvelEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarvelEditor (TarvelProcessor& processor);
    ~TarvelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 20 Hz monitor: pilot lamp and calibration readings; display-refresh steps start when the lamp
        lights and stop once it is dark and no face fades. */
    void updateLamp();

    // read by tests
    int currentZoom() const noexcept { return zoom; }
    bool isCurveVisible() const noexcept { return curveVisible; }
    bool isCalibrationShown() const noexcept { return showCalib; }
    float calibrationOpacity() const noexcept { return fadeLevel; }
    tarvelui::PanelView& frontView() noexcept { return *front; }
    tarvelui::PanelView& calibView() noexcept { return *calib; }
    tarvelui::SystemBar& bar() noexcept { return systemBar; }
    tarvelui::InfoOverlay& infoOverlay() noexcept { return overlay; }
    tarvelui::CurveDrawer& curveView() noexcept { return curve; }
    tarvelui::EditorAccess& accessibility() noexcept { return *access; }

    /** One display-refresh step at a given time (ms): lamp decay and face fade. */
    void refreshFrame (double nowMs);
    /** Whether refreshFrame runs on the display refreshes: only while the lamp glows or a face fades. */
    bool isAnimating() const noexcept { return framesRunning; }

    /** What every display refresh runs (at a given time, ms): the 30 Hz poll of the views and the 20 Hz
        monitor when due, and a frame of the lamp and the fade while they animate. */
    void onDisplayRefresh (double nowMs);

private:
    void pollViews();
    bool isFading() const noexcept;
    void startFrames();
    void stopFrames();
    void toggleFace();
    void toggleCurve();
    void applyZoom();
    void setZoom (int percent);
    int zoomFromDisplay() const;

    int zoom = 100;
    tarvelui::UnannouncedLayer content;
    TarvelProcessor& processor;
    tarvelui::KelvaneLookAndFeel lookAndFeel;
    juce::SharedResourcePointer<tarvelui::ImageBank> imageBank;
    tarvelui::SystemBar systemBar;
    std::unique_ptr<tarvelui::PanelView> front;
    std::unique_ptr<tarvelui::PanelView> calib;
    tarvelui::CurveDrawer curve;
    tarvelui::InfoOverlay overlay;
    juce::TooltipWindow tooltips { this };
    bool framesRunning = false;
    double nextPollMs = 0.0;
    double nextMonitorMs = 0.0;
    bool showCalib = false;
    bool curveVisible = false;
    double fadeStart = 0.0;
    float fadeFrom = 0.0f;
    float fadeLevel = 0.0f;
    tarvelui::PanelMonitor monitor;
    float lampLevel = 0.0f;
    double lastFrameMs = 0.0;
    int lampIndex = 1;
    std::unique_ptr<tarvelui::EditorAccess> access; // keyboard and assistive technology
    juce::VBlankAttachment refresh; // last: gone before anything its callback reaches

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvelEditor)
};
