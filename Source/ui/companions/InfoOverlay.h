#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class TarvelProcessor;

namespace tarvelui
{

/** The settings and information sheet laid over the panel: version, the maker's link, the interface
    size, the analyser's signals and tilt, and the host channels feeding the two inputs. Size and
    analyser choices are reported through the callbacks; the channel choice goes to the processor. */
class InfoOverlay : public juce::Component
{
public:
    explicit InfoOverlay (TarvelProcessor& p);

    static constexpr std::array<int, 3> kZoomValues { 100, 125, 150 };
    static constexpr const char* kMakerUrl = "https://kelvane.example/tarvel";

    std::function<void (int)> onZoom;
    std::function<void (bool)> onTilt;
    std::function<void (bool, bool, bool)> onAnalyzer;

    int zoom = 100;
    bool analyzerTilt = true;
    bool analyzerMid = true;
    bool analyzerSide = false;
    bool analyzerOver = false;

    void show();
    /** Opens the channel menu of the left (0) or right (1) input. */
    void chooseChannel (int side);
    /** What a channel menu result does: r − 2 is the channel, so 1 ("none") gives −1; 0 changes nothing. */
    void applyChannelChoice (int side, int result);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The analyser row's options, left to right. */
    enum class Option
    {
        mid,
        side,
        over,
        flat,
        tilt
    };

    /** What a click on an analyser option does: FLAT and +3 dB/OCT set the tilt, the others toggle. */
    void chooseOption (Option option);
    /** What CLOSE does. */
    void close() { setVisible (false); }
    /** What a click on the maker's link does. */
    void openWebLink() { webLink.triggerClick(); }

    // where the sheet's items sit, in its own coordinates
    juce::Rectangle<int> optionBounds (Option option) const;
    juce::Rectangle<int> channelBounds (int side) const;
    juce::Rectangle<int> sizeBounds (int index) const { return sizeButtons[(size_t) index].getBounds(); }
    juce::Rectangle<int> closeBounds() const { return closeButton.getBounds(); }
    juce::Rectangle<int> webLinkBounds() const { return webLink.getBounds(); }

    /** Left edge of the 640 px sheet. */
    float sheetLeft() const { return ((float) getWidth() - 640.0f) / 2.0f; }
    bool stereoAvailable() const;

private:
    void paintOption (juce::Graphics&, float x, float width, const juce::String& text, bool on, bool dimmed) const;
    void paintChannelRow (juce::Graphics&, float p) const;

    TarvelProcessor& processor;
    juce::TextButton closeButton { "CLOSE" };
    std::array<juce::TextButton, 3> sizeButtons;
    juce::HyperlinkButton webLink { "kelvane.example", juce::URL (kMakerUrl) };
};

} // namespace tarvelui
