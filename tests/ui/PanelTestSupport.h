/*
 * Gives the panel tests a processor, an image bank and both faces, and lets them act on these
 * without a window. Input goes in either as parameter values through set() or as made-up mouse
 * events, which drag() and click() pass straight to the view's handlers. Effects are read back
 * through get(), the gesture counts and the recorded redraw areas. The faces are built on the
 * processor and the bank, so those two are created first and outlive them.
 */
#pragma once

#include "processor/TarvelProcessor.h"
#include "ui/artwork/ImageBank.h"
#include "ui/panel/PanelView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tarveltest
{

/** A panel view with a clock the test sets and a record of the areas it asked to redraw. */
struct TestPanel : tarvelui::PanelView
{
    using tarvelui::PanelView::PanelView;

    // Milliseconds. Time stands still until a test changes this, so anything the view measures
    // with nowMs() is repeatable.
    double clock = 1000.0;
    std::vector<juce::Rectangle<int>> invalidated;

    double nowMs() const override { return clock; }
    void invalidate (juce::Rectangle<int> area) override
    {
        // Records the area, then still passes it on, so the view behaves as it would outside a
        // test.
        invalidated.push_back (area);
        tarvelui::PanelView::invalidate (area);
    }
};

/** Counts the host gestures of every parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0;
    int ends = 0;
    void parameterValueChanged (int, float) override {}
    // The conditional yields the counter itself, not a copy, so the increment lands in the chosen
    // field.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

/** Both faces of a processor, sized to the face image (1192 × 294), on the embedded artwork. */
class PanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TarvelProcessor>();
        bank = std::make_unique<tarvelui::ImageBank> (juce::File());
        front = std::make_unique<TestPanel> (*processor, *bank, tarvelui::View::front);
        calib = std::make_unique<TestPanel> (*processor, *bank, tarvelui::View::calib);
        // At this size one layout pixel is one pixel of the face image, so tests can use artwork
        // coordinates as mouse positions.
        front->setSize (1192, 294);
        calib->setSize (1192, 294);
        for (auto* p : processor->getParameters())
            p->addListener (&gestures);
    }

    void TearDown() override
    {
        // The counter is the last member and is destroyed first; it has to be unregistered here,
        // or the processor would be left with a pointer to a dead listener.
        for (auto* p : processor->getParameters())
            p->removeListener (&gestures);
        front.reset();
        calib.reset();
    }

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor->apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Takes the value in the parameter's own range and converts it to the 0 to 1 that the host
    // interface expects. It opens no gesture, so the counters stay as they are.
    void set (const char* id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float get (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }

    static juce::MouseEvent event (tarvelui::PanelView& view, juce::Point<float> p,
                                   juce::ModifierKeys mods = {}, int clicks = 1)
    {
        // The event's own position and time also serve as those of the mouse press. During drag()
        // the distance from the drag start is therefore zero, and a view has to work out movement
        // from successive positions.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 p,
                 mods,
                 juce::MouseInputSource::defaultPressure,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 &view,
                 &view,
                 now,
                 p,
                 now,
                 clicks,
                 false };
    }

    // Further modifier flags, such as shift, are combined with the left button by OR.
    static juce::ModifierKeys left (int extra = 0)
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
    }

    /** Presses at `from`, moves vertically by each of `moves` in turn, releases. */
    static void drag (tarvelui::PanelView& view, juce::Point<float> from, std::initializer_list<float> moves,
                      juce::ModifierKeys mods = left())
    {
        view.mouseDown (event (view, from, mods));
        auto p = from;
        // The moves are steps, not positions: { -10, -5 } ends 15 px above the start, and the
        // release comes at that last point.
        for (const float dy : moves)
        {
            p.y += dy;
            view.mouseDrag (event (view, p, mods));
        }
        view.mouseUp (event (view, p, mods));
    }

    static void click (tarvelui::PanelView& view, juce::Point<float> p, juce::ModifierKeys mods = left())
    {
        view.mouseDown (event (view, p, mods));
        view.mouseUp (event (view, p, mods));
    }

    /** Centre of an element's sprite area (face-image coordinates). */
    juce::Point<float> centreOf (tarvelui::PanelView& view, const char* id)
    {
        auto* c = view.findControl (id);
        EXPECT_NE (c, nullptr) << id;
        return { c->element->x + 40.0f, c->element->y };
    }

    std::unique_ptr<TarvelProcessor> processor;
    std::unique_ptr<tarvelui::ImageBank> bank;
    std::unique_ptr<TestPanel> front;
    std::unique_ptr<TestPanel> calib;
    GestureCounter gestures;
};

} // namespace tarveltest
