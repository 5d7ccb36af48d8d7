#include "InfoOverlay.h"

#include "../shell/Fonts.h"

#include <cmath>

namespace tarvelui
{

InfoOverlay::InfoOverlay (TarvelProcessor& p) : processor (p)
{
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);
    for (size_t i = 0; i < sizeButtons.size(); ++i)
    {
        sizeButtons[i].setButtonText (juce::String (kZoomValues[i]) + " %");
        sizeButtons[i].onClick = [this, i] { if (onZoom) onZoom (kZoomValues[i]); };
        addAndMakeVisible (sizeButtons[i]);
    }
}

void InfoOverlay::show()
{
    setVisible (true);
    resized();
    repaint();
}

void InfoOverlay::resized()
{
    const int a = (int) std::nearbyint (sheetLeft());
    for (size_t i = 0; i < sizeButtons.size(); ++i)
        sizeButtons[i].setBounds (a + 130 + 62 * (int) i, 63, 60, 28);
    closeButton.setBounds (a + 518, 256, 96, 28);
}

void InfoOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xd10a0d12));
    const float x0 = sheetLeft();
    g.setColour (juce::Colour (0xff17191c));
    g.fillRoundedRectangle (x0, 2.0f, 640.0f, 290.0f, 5.0f);
    g.setColour (juce::Colour (0xff3a3e44));
    g.drawRoundedRectangle (x0 + 0.5f, 2.5f, 639.0f, 289.0f, 5.0f, 1.0f);
    g.setColour (juce::Colour (0xfff4f0e6));
    g.setFont (fonts::jost (15.0f, 0.3f));
    g.drawText ("TARVEL", juce::Rectangle<float> (x0 + 26.0f, 16.0f, 588.0f, 22.0f), juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xffa49d8e));
    g.setFont (fonts::jost (12.0f, 0.12f));
    g.drawText ("DISPLAY SIZE", juce::Rectangle<float> (x0 + 26.0f, 62.0f, 104.0f, 30.0f), juce::Justification::centredLeft);
}

void InfoOverlay::mouseDown (const juce::MouseEvent& e)
{
    const float x0 = sheetLeft();
    const auto p = e.position;
    const bool insideSheet = p.x >= x0 && p.x < x0 + 640.0f && p.y >= 2.0f && p.y < 292.0f;
    if (! insideSheet)
        setVisible (false);
}

} // namespace tarvelui
