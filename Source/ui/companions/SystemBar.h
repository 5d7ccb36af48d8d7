#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class TarvelProcessor;

namespace tarvelui
{

/** The strip above the panel: names, program menu, input and output meters with holds, the
    stereo/mid/side switch, the economy switch with the latency, and the curve and calibration icons. */
class SystemBar : public juce::Component, public juce::TooltipClient
{
public:
    explicit SystemBar (TarvelProcessor& p);
    ~SystemBar() override;

    enum Zone : int
    {
        none = 0,
        names,
        program,
        inputMeter,
        outputMeter,
        stereo,
        economy,
        curveIcon,
        calibrationIcon
    };

    struct Meter
    {
        double lane0 = -200.0;
        double lane1 = -200.0;
        double hold = -200.0;
    };

    std::function<void()> onInfo;
    std::function<void()> onToggleCurve;
    std::function<void()> onToggleCalibration;
    /** Called on every tick. */
    std::function<void()> onPolled;

    /** Largest output peak (1 = full scale) since the panel monitor last read and cleared it. */
    float lampPeak = 0.0f;
    bool calibrationOpen = false;
    bool curveShown = false;

    static Zone zoneAt (juce::Point<float> p);
    static juce::Rectangle<int> zoneBounds (Zone z);

    /** dBu of a sine of that peak voltage, or dBFS of a full-scale peak; −200 at or below 1e-9. */
    static double inputDb (double peakVolts);
    static double outputDb (double peak);
    /** Hold readout: "—" below −120 dB, a sign from +0.05 dB up. */
    static juce::String holdText (double holdDb);
    static juce::String latencyText (int samples);

    const Meter& inputMeterValues() const noexcept { return inMeter; }
    const Meter& outputMeterValues() const noexcept { return outMeter; }
    const juce::String& currentChannelLabel() const noexcept { return channelLabel; }
    const juce::String& currentModeText() const noexcept { return modeText; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    void showPresets();

    /** What a click does on a meter: its hold starts again (inputMeter or outputMeter). */
    void clearHold (Zone meter);
    /** What a click on STEREO (0), MID (1) or SIDE (2) does; nothing without a channel pair. */
    void selectStereoMode (int mode);
    /** What a click on the economy switch does. */
    void toggleEconomy();
    bool hasChannelPair() const;

    /** One step of the 30 Hz meters and texts, which the editor runs. */
    void tick();

private:
    void updateMeters();
    void drawMeter (juce::Graphics&, const Meter&, bool input) const;
    void drawIcon (juce::Graphics&, Zone) const;

    TarvelProcessor& processor;
    std::atomic<float>* economyValue;
    std::atomic<float>* refLevelValue;
    Meter inMeter, outMeter;
    Zone hovered = none;
    juce::String modeText;
    juce::String programName;
    int shownProgram = -1;
    bool shownEconomy = false;
    int shownLatency = -1;
    int stereoIndicator = -2;
    juce::String channelLabel { "L R" };
};

} // namespace tarvelui
