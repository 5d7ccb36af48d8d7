#pragma once

#include "CurveAnalyser.h"
#include "CurveGeometry.h"
#include "CurveResponse.h"

#include "../../processor/EditHandles.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TarvelProcessor;

namespace tarvelui
{

/** The strip under the panel: the equaliser's response computed from the circuit (with its phase and, while
    bypassed, the engaged response for reference), a spectrum analyser of the processed pair, and handles
    that drag the four bands. Its edit, phase, analyser and range settings live in the processor's state. */
class CurveDrawer : public juce::Component
{
public:
    /** One band: what it shows and the parameters it moves. */
    struct Handle
    {
        const char* label;
        const char* levelId;
        const char* frequencyId;
        std::array<double, 6> frequenciesHz;
        bool bipolar;
        bool cut;
    };

    static const std::array<Handle, 4> kHandles;

    explicit CurveDrawer (TarvelProcessor& processor);
    ~CurveDrawer() override;

    bool phaseOn() const;
    bool editOn() const;

    /** Where a band's handle sits: its frequency, and the band's peak effect on the curve's level scale. */
    juce::Point<float> handlePos (int handle) const;

    /** One analyser update of signal 0 (mid) or 1 (side). */
    void analyse (int signal, double unused = 0.0);

    /** The 30 Hz tick, for a view that is or is not showing on screen; the editor runs it while the view
        is visible, and hiding the view stops the analysis at once. */
    void tick (bool showing);
    void visibilityChanged() override;

    /** What a click on a top button does: EDIT, PHASE and ANALYZER toggle, the ranges choose. */
    void pressTopButton (curve::TopButton button);
    /** A band's level (0…1 of its knob) set as one gesture. */
    void setBandLevel (int handle, double level);
    /** A band's frequency moved by steps, as one gesture; nothing past its ends. */
    void stepBandFrequency (int handle, int steps);
    /** What a double click on a handle does: its level back to the default, as one gesture. */
    void resetBandLevel (int handle);
    /** The handle's readout: "+3.2 dB @ 1.6 kHz". */
    juce::String handleText (int handle) const;

    /** Called on every tick while the view is showing. */
    std::function<void()> onPolled;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // written by the editor from the user's preferences
    bool analyzerMid = true;
    bool analyzerSide = false;
    bool analyzerOver = false;
    bool analyzerTilt = true;

    // read by tests and measurements
    const curve::Curves& curves() const noexcept { return computed; }
    bool isCurveValid() const noexcept { return curveValid; }
    bool isAnalysing() const noexcept { return analysing; }
    double currentRange() const noexcept { return range; }
    int draggedHandle() const noexcept { return dragHandle; }
    int hoveredHandle() const noexcept { return hoverHandle; }
    const CurveAnalyser& analyser() const noexcept { return spectrum; }
    /** What an analyser update repaints: the plot and a margin for its strokes. */
    juce::Rectangle<int> analyserArea() const;
    /** Recomputes the response from the current settings, whatever the signature says. */
    void recompute();

private:
    /** A handle's place and what its readout says. */
    struct HandleView
    {
        juce::Point<float> pos;
        double db;
        double hz;
    };

    HandleView handleView (int handle, const tarvel::Controls& controls) const;
    /** The band's peak effect, computed again only when what it depends on changed. */
    double bandExtremeDb (int handle, const tarvel::Controls& controls) const;
    curve::Plot plot() const { return curve::Plot::forSize (getWidth(), getHeight()); }
    tarvel::Controls currentControls() const;
    bool stereoAvailable() const;
    bool property (const juce::Identifier& name, bool fallback) const;
    void toggleProperty (const char* name, bool fallback);
    int handleAt (juce::Point<float> p) const;
    juce::RangedAudioParameter& parameter (const char* id) const;
    void setParameter (juce::RangedAudioParameter& p, float realValue);

    void paintGrid (juce::Graphics&, const curve::Plot&) const;
    void paintAnalyser (juce::Graphics&, const curve::Plot&) const;
    void paintButtons (juce::Graphics&) const;
    void paintCurves (juce::Graphics&, const curve::Plot&) const;
    void paintHandles (juce::Graphics&) const;

    TarvelProcessor& processor;
    CurveAnalyser spectrum;
    bool analysing = false;
    bool stereoShown = false;   // the pair was available at the last analyser update
    bool spectrumMoved = false; // the last analyser updates changed the drawing
    int dragHandle = -1;
    int hoverHandle = -1;
    double dragLevel = 0.0;
    float lastDragY = 0.0f;
    std::vector<double> curveHz;
    curve::Curves computed;
    // what the curve was computed from
    tarvel::Controls shownControls;
    bool shownNetworkBypass = false;
    bool shownHostBypass = false;
    double range = 12.0;
    bool curveValid = false;

    struct CachedExtreme
    {
        bool valid = false;
        tarvel::Controls key;
        double db = 0.0;
    };
    mutable std::array<CachedExtreme, 4> extremes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveDrawer)
};

} // namespace tarvelui
