#pragma once

#include "model/stage/OutputStageSettings.h"
#include "ui/panel/TestPointReadings.h"

#include <juce_core/juce_core.h>

#include <array>

class TarvelProcessor;

namespace tarvelui
{

class PanelView;

/** The editor's 20 Hz monitor: what the engine measured since the last tick becomes the pilot lamp's
    candidate brightness and state and the calibration face's test-point and INFO readings.

    The editor calls tick (processor, systemBar.lampPeak, lampLevel, lampIndex, *front, *calib) from its
    timer; it resets lampPeak, raises lampLevel, sets lampIndex and repaints what changed. update() is the
    measuring half alone, for callers (and tests) that apply the result themselves. */
class PanelMonitor
{
public:
    /** One tick's findings. */
    struct Result
    {
        float lampCandidate = 0.0f; // 0…1; 0 when nothing is near a limit
        bool engaged = false;       // the host is not bypassing the plug-in
        TestPointReadings readings;
    };

    /** Measures one tick (reads and resets lampPeak, the largest output peak since the last tick, 1 = full
     * scale). */
    Result update (TarvelProcessor& processor, float& lampPeak);

    /** update, then: lampLevel raised to the candidate, the readings stored in calib with targeted repaints
        when they changed, lampIndex = engaged and the network in, handed to front.setLamp. */
    void tick (TarvelProcessor& processor, float& lampPeak, float& lampLevel, int& lampIndex,
               PanelView& front, PanelView& calib);

    /** Stores the readings in the calibration view and repaints its test points, INFO box and iron readout,
        only when they differ from what it shows. Returns whether they did. */
    static bool publish (const TestPointReadings& readings, PanelView& calib);

    struct ExtremeSample
    {
        bool valid = false;
        float minima[3]{};
        float maxima[3]{};
    };

    /** The operating-point part of the readings, from the private stage's last configuration. */
    struct StagePoint
    {
        double nodeBias[3]{};
        double nodeLow[3]{};
        double nodeHigh[3]{};
        double clipDbu = 0.0;
    };

    /** The lamp's brightness for one tick's node sample (a node within 50 mV of its swing window lights it
        at 0.75, 0.3 V beyond at full) or, in economy mode, for the output peak (1 dB over full scale is
       full). */
    static float lampCandidate (const ExtremeSample& sample, const StagePoint& point, bool economy,
                                float peak);

    std::array<ExtremeSample, 6> extremeRing{}; // the last six ticks (0.3 s)
    int ringPos = 0;
    StagePoint stagePoint;
    tarvel::OutputStageSettings configuredSettings; // what the private stage was configured with
    double outPeakHold = -200.0;
    int stageConfigurations = 0; // how often the private stage was configured

private:
    void configureStage (TarvelProcessor& processor);
};

} // namespace tarvelui
