#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarvelProcessor;

namespace tarvelui
{

/** The response-curve view under the panel.
    Stand-in until the curve view lands: the options it keeps and an empty plot. */
class CurveDrawer : public juce::Component
{
public:
    explicit CurveDrawer (TarvelProcessor& p) : processor (p) { setOpaque (true); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0d1014)); }

    bool analyzerTilt = true;
    bool analyzerMid = true;
    bool analyzerSide = false;
    bool analyzerOver = false;

private:
    TarvelProcessor& processor;
};

} // namespace tarvelui
