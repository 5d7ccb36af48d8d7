#pragma once

#include "ui/artwork/ImageBank.h"
#include "ui/artwork/Layout.h"
#include "ui/panel/TestPointReadings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TarvelProcessor;

namespace tarvelui
{

/** The face a panel view shows; the view reads the layout list of the same name. */
enum class View
{
    front = 0,
    calib = 1
};

/** One face of the rack unit: its controls bound to the processor's parameters, the mouse gestures that
    move them, the pilot lamp and the calibration readings. Parameters are the only truth: the view keeps
    no copy of a value and repaints, by polling, whatever changed since its last tick. */
class PanelView : public juce::Component
{
public:
    enum Kind
    {
        continuous = 0,
        stepped = 1,
        onOff = 2,
        selector = 3,
        button = 4
    };

    /** One operable element of the face. */
    struct Control
    {
        const Element* element = nullptr; // owned by the bank's layout, valid until its next load
        juce::RangedAudioParameter* parameter = nullptr;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        int kind = continuous;
        int steps = 0;
        juce::Rectangle<int> bounds; // repaint area, view coordinates
        std::vector<Sprite> sprites; // what the layout draws for it, fixed until the next build
        bool gainOut = false;        // the output gain, which a link can drive
    };

    PanelView (TarvelProcessor& processor, ImageBank& bank, View view);
    ~PanelView() override;

    std::function<void()> onHood;
    std::function<void()> onLogo;
    /** Called on every poll, after a rebuild when the bank was reloaded. */
    std::function<void()> onPolled;

    void build();
    /** How many times the controls were built; pointers to them stay valid while it is unchanged. */
    int builds() const noexcept { return buildCount; }
    /** Rebuilds when the bank was reloaded (calling onPolled then), and nothing else: a hidden face does
        not poll, yet others read its controls. */
    void followBank();
    void setLamp (int index, float level);

    float normalised (const Control& control) const;
    int stepOf (const Control& control) const;
    void setNormalised (Control& control, float value, bool duringDrag);
    int frameFor (const Element& element, const Sprite& sprite) const;
    juce::Rectangle<int> boundsOf (const Element& element) const;
    float valueCentreBelow (const Element& element) const;
    juce::Rectangle<int> rectOf (const char* id) const;
    Control* controlAt (juce::Point<float> position, int* zoneIndex);
    juce::String signature() const;

    /** What a plain click on a control does: flips a switch (pinning the output when LINK goes off),
        picks a selector position (zone), presses a button; on a knob it starts a drag. */
    void clickControl (Control& control, int zone);
    /** What releasing the mouse does to a pressed button. */
    void releaseButtons();
    /** What a double click does to a knob: back to its default (through the input for a linked output). */
    void returnToDefault (Control& control);
    /** FACTORY waits for its confirming click. */
    bool isFactoryArmed() const;

    /** The mouse-sensitive zones of a control, in face-image coordinates. */
    std::vector<HitZone> hitZonesOf (const Control& control) const;

    /** The control bound to the element of that id on this face, or null. */
    Control* findControl (juce::StringRef id);
    const std::vector<Control>& getControls() const noexcept { return controls; }
    View getView() const noexcept { return view; }
    int getLampIndex() const noexcept { return lampIndex; }
    float getLampLevel() const noexcept { return lampLevel; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    Control* gestureControl = nullptr;
    TestPointReadings readings;
    int builtGeneration = -1;

    /** Asks for an area to be redrawn; every targeted repaint of the view and its monitor goes through here.
     */
    virtual void invalidate (juce::Rectangle<int> area) { repaint (area); }

    /** One step of the 30 Hz poll, which the editor runs while the view is visible; a view shown again
        catches up at once. */
    void poll();
    void visibilityChanged() override;

protected:
    /** The millisecond clock the factory confirmation runs on. */
    virtual double nowMs() const;

private:

    /** Rebuilds when the bank was reloaded; ends a running gesture first. Returns whether it rebuilt. */
    bool checkGeneration();
    void endDrag();
    const std::vector<Element>& elements() const;
    bool economyOn() const;
    /** The strip frame of every sprite of every control, in order: what the face shows. */
    void collectFrames (std::vector<int>& out) const;
    const Element* findElement (juce::StringRef id) const;
    const Control* controlFor (const Element& element) const;
    bool rawOn (const char* parameterId) const;
    bool linkOn() const;
    Control* gainInControl();
    void setComplete (Control& control, float denormalisedValue);
    bool clickFrequencyLabel (juce::Point<float> position);
    void clickBareFace (juce::Point<float> position);
    void showHostMenu (const Control& control, const juce::MouseEvent& e);

    // painting, one step each
    void paintFace (juce::Graphics& g, float scale);
    void paintSprites (juce::Graphics& g, float scale);
    void paintTrimmerReadouts (juce::Graphics& g);
    void paintTestPoints (juce::Graphics& g, float scale);
    void paintInfo (juce::Graphics& g);
    void paintButtons (juce::Graphics& g);
    void paintEconomyVeil (juce::Graphics& g);

    TarvelProcessor& processor;
    ImageBank& bank;
    View view;
    std::vector<Control> controls;
    int lampIndex = 1;
    float lampLevel = 0.0f;
    juce::Rectangle<int> lampArea; // the lamp's repaint area, from the layout at the last build
    // what the face showed at the last tick; compared as numbers, without building text
    bool lastEconomy = false;
    std::vector<int> lastFrames;
    std::vector<int> frames; // this tick's, kept to reuse its storage
    int buildCount = 0;
    std::atomic<float>* economyValue = nullptr;
    std::atomic<float>* linkValue = nullptr;
    Control* dragControl = nullptr;
    float dragValue = 0.0f;
    int dragStep = 0;
    float dragAccum = 0.0f;
    juce::Point<float> lastMouse;
    bool calibratePressed = false;
    double factoryConfirmUntil = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelView)
};

} // namespace tarvelui
