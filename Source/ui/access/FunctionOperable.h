#pragma once

#include "ui/access/Operable.h"

#include <functional>

namespace tarvelui
{

/** An operable described by a handful of functions: for the one-off controls of the system bar, the
    information sheet and the curve view. A missing function means the control has no such thing. */
struct OperableFunctions
{
    Operable::Kind kind = Operable::Kind::button;
    juce::String name;
    std::function<juce::String()> help;
    std::function<juce::String()> value;
    std::function<bool()> available;
    std::function<bool()> on;
    std::function<int()> positions;
    std::function<double()> position;
    std::function<void (double)> moveTo;
    std::function<void()> press;
    std::function<void()> reset;
    std::function<bool (const juce::KeyPress&)> key;
    std::function<double()> fingerprint; // what announces a change, when more than the position
    std::function<juce::Rectangle<int>()> area;
};

class FunctionOperable : public Operable
{
public:
    explicit FunctionOperable (OperableFunctions f)
        : fn (std::move (f))
    {
    }

    Kind kind() const override { return fn.kind; }
    juce::String name() const override { return fn.name; }
    juce::String help() const override { return fn.help ? fn.help() : juce::String(); }
    juce::String valueText() const override { return fn.value ? fn.value() : juce::String(); }
    bool isAvailable() const override { return fn.available ? fn.available() : true; }
    bool isOn() const override { return fn.on ? fn.on() : false; }
    int positions() const override { return fn.positions ? fn.positions() : 0; }
    double position() const override { return fn.position ? fn.position() : (isOn() ? 1.0 : 0.0); }

    void moveTo (double p) override
    {
        if (fn.moveTo)
            fn.moveTo (p);
    }

    void press() override
    {
        if (fn.press)
            fn.press();
    }

    void reset() override
    {
        if (fn.reset)
            fn.reset();
    }

    bool handleKey (const juce::KeyPress& k) override { return fn.key ? fn.key (k) : false; }
    double changeKey() const override { return fn.fingerprint ? fn.fingerprint() : Operable::changeKey(); }
    juce::Rectangle<int> area() const override { return fn.area ? fn.area() : juce::Rectangle<int>(); }

private:
    OperableFunctions fn;
};

} // namespace tarvelui
