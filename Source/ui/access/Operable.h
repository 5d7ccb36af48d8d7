#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvelui
{

/** One control of a view as the keyboard and assistive technology see it: its name, its value text and the
    operations that change it. Every change goes through the same code the mouse uses, as one host gesture. */
class Operable
{
public:
    enum class Kind
    {
        continuous, // a knob or a level: position 0…1
        stepped,    // a selector: position 0…positions − 1
        toggle,     // a switch: press flips it
        button,     // an action: press runs it
        menu,       // a choice shown as a menu: press opens it; arrows step through it
        link        // opens the maker's web site
    };

    virtual ~Operable() = default;

    virtual Kind kind() const = 0;
    virtual juce::String name() const = 0;
    virtual juce::String help() const { return {}; }
    virtual juce::String valueText() const { return {}; }

    /** False while the control is not operable at all (no channel pair, not in edit mode…). */
    virtual bool isAvailable() const { return true; }
    virtual bool isOn() const { return false; }

    /** Stepped controls and menus: how many positions there are. */
    virtual int positions() const { return 0; }
    /** 0…1 for a continuous control, the position index otherwise. */
    virtual double position() const { return 0.0; }

    /** Moves to a position (clamped), as one complete gesture; nothing when it is already there. */
    virtual void moveTo (double) {}
    /** Moves a continuous control by a fraction of its travel; at least one step of its parameter. */
    virtual void moveBy (double fraction) { moveTo (position() + fraction); }
    /** A value typed by assistive technology, in the control's own text ("+3.0 dB", "1.6 kHz"). */
    virtual void setFromText (const juce::String&) {}

    virtual void press() {}
    /** Back to the default, as the mouse's double click does. */
    virtual void reset() {}

    /** Keys of the control's own (the band handles' Left and Right); true when used. */
    virtual bool handleKey (const juce::KeyPress&) { return false; }

    /** A cheap fingerprint of what is announced; the polls compare it to notice host changes. */
    virtual double changeKey() const { return position() + (isOn() ? 0.5 : 0.0); }

    /** Where the control sits in its view. */
    virtual juce::Rectangle<int> area() const = 0;
};

} // namespace tarvelui
