#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class TarvelProcessor;

namespace tarvelui
{

/** The settings and information sheet over the panel.
    Stand-in until the full sheet lands: the size choice and closing. */
class InfoOverlay : public juce::Component
{
public:
    explicit InfoOverlay (TarvelProcessor& p);

    static constexpr std::array<int, 3> kZoomValues { 100, 125, 150 };

    std::function<void (int)> onZoom;
    std::function<void (bool)> onTilt;
    std::function<void (bool, bool, bool)> onAnalyzer;

    int zoom = 100;
    bool analyzerTilt = true;
    bool analyzerMid = true;
    bool analyzerSide = false;
    bool analyzerOver = false;

    void show();
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    float sheetLeft() const { return ((float) getWidth() - 640.0f) / 2.0f; }

    TarvelProcessor& processor;
    juce::TextButton closeButton { "CLOSE" };
    std::array<juce::TextButton, 3> sizeButtons;
};

} // namespace tarvelui
