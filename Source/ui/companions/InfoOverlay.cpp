/*
 * Draws the settings sheet and turns clicks on it into changes. Paint, the hit tests and the
 * bounds functions all measure from sheetLeft plus a 26 px margin, and the fixed row positions are
 * repeated in each, so moving a row means changing all of them. Analyser choices are stored in the
 * public flags and then reported through the callbacks. A size click is only reported, so whoever
 * owns the sheet must set zoom for the mark to move. Channel choices are written to the processor
 * and read back from it at each paint.
 */
#include "InfoOverlay.h"

#include "../../processor/TarvelProcessor.h"
#include "../shell/Fonts.h"

#include <cmath>

namespace tarvelui
{

namespace
{
const juce::Colour kInk { 0xfff4f0e6 };
const juce::Colour kDim { 0xffa49d8e };
const juce::Colour kOffInk { 0xb2a49d8e };
const juce::Colour kLine { 0xff3a3e44 };

// An option's text and horizontal extent, shared by painting, hit test and optionBounds so that
// the three agree.
struct OptionSpec
{
    const char* text;
    float x, width;
};

// analyser row, x relative to the content column
constexpr OptionSpec kMid { "MID", 104, 62 };
constexpr OptionSpec kSide { "SIDE", 170, 66 };
constexpr OptionSpec kOver { "SIDE > MID", 240, 112 };
constexpr OptionSpec kFlat { "FLAT", 368, 66 };
constexpr OptionSpec kTilt { "+3 dB/OCT", 438, 130 };

void caption (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h)
{
    g.setFont (fonts::jost (12.0f, 0.12f));
    g.setColour (kDim);
    g.drawText (text, juce::Rectangle<float> (x, y, w, h), juce::Justification::centredLeft, false);
}

// Both shapes cover the same 9 px: the ring is 8 px wide and its 1 px line adds half a pixel on
// each side, so the mark does not shift when toggled.
void mark (juce::Graphics& g, float x, float centreY, bool on, juce::Colour colour)
{
    g.setColour (colour);
    if (on)
        g.fillEllipse (x + 2.0f, centreY - 4.5f, 9.0f, 9.0f);
    else
        g.drawEllipse (x + 2.5f, centreY - 4.0f, 8.0f, 8.0f, 1.0f);
}

// Half-open: lo is inside and lo + width is outside, so two adjoining spans cannot both claim a
// click.
bool within (float v, float lo, float width) { return v >= lo && v < lo + width; }

const OptionSpec& optionSpec (InfoOverlay::Option option)
{
    // Indexed by the enum's value, so the order must follow Option: mid, side, over, flat, tilt.
    static const OptionSpec* const specs[] = { &kMid, &kSide, &kOver, &kFlat, &kTilt };
    return *specs[(int) option];
}
} // namespace

void InfoOverlay::chooseOption (Option option)
{
    // FLAT and +3 dB/OCT set one bool between them, so choosing the option already active leaves
    // it as it is, though onTilt is still called.
    if (option == Option::flat || option == Option::tilt)
    {
        analyzerTilt = option == Option::tilt;
        if (onTilt)
            onTilt (analyzerTilt);
        repaint();
        return;
    }
    // A reference to the chosen member, so the flip below changes the overlay's own flag. The
    // callback then gets all three flags, not just the changed one.
    bool& flag = option == Option::mid ? analyzerMid : option == Option::side ? analyzerSide : analyzerOver;
    flag = ! flag;
    if (onAnalyzer)
        onAnalyzer (analyzerMid, analyzerSide, analyzerOver);
    repaint();
}

juce::Rectangle<int> InfoOverlay::optionBounds (Option option) const
{
    const auto& spec = optionSpec (option);
    // Rounds outwards to whole pixels. In a view 701 px wide the sheet starts at 30.5, so MID
    // spans 160.5 to 222.5 and is reported as 160 to 223.
    return juce::Rectangle<float> (sheetLeft() + 26.0f + spec.x, 93.0f, spec.width, 28.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> InfoOverlay::channelBounds (int side) const
{
    const float p = sheetLeft() + 26.0f;
    return (side == 0 ? juce::Rectangle<float> (p + 52.0f, 124.0f, 232.0f, 26.0f)
                      : juce::Rectangle<float> (p + 358.0f, 124.0f, 230.0f, 26.0f))
        .getSmallestIntegerContainer();
}

InfoOverlay::InfoOverlay (TarvelProcessor& p) : processor (p)
{
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2e34));
    closeButton.setColour (juce::TextButton::textColourOffId, kInk);
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    for (size_t i = 0; i < sizeButtons.size(); ++i)
    {
        auto& button = sizeButtons[i];
        button.setButtonText (juce::String (kZoomValues[i]) + " %");
        // i is captured by value because the click comes long after the loop has ended. onZoom may
        // be unset, so it is tested at each click.
        button.onClick = [this, i] { if (onZoom) onZoom (kZoomValues[i]); };
        // the sheet draws the mark and the text itself; the button only takes the click
        button.setAlpha (0.0f);
        addAndMakeVisible (button);
    }

    webLink.setFont (fonts::jost (13.0f, 0.04f), false, juce::Justification::centredRight);
    webLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffe2a04a));
    addAndMakeVisible (webLink);
}

void InfoOverlay::show()
{
    setVisible (true);
    // JUCE calls resized by itself only when the size changes, so this lays the children out on
    // each opening.
    resized();
    repaint();
}

void InfoOverlay::resized()
{
    // Child bounds are whole pixels while the painted sheet keeps its fraction. In the default
    // rounding mode a half goes to the even number, so 30.5 becomes 30.
    const int a = (int) std::nearbyint (sheetLeft());
    webLink.setBounds (a + 414, 34, 200, 20);
    for (size_t i = 0; i < sizeButtons.size(); ++i)
        sizeButtons[i].setBounds (a + 130 + 62 * (int) i, 63, 60, 28);
    closeButton.setBounds (a + 518, 256, 96, 28);
}

bool InfoOverlay::stereoAvailable() const
{
    const int inputs = processor.getTotalNumInputChannels();
    const auto inRange = [inputs] (int c) { return c >= 0 && c < inputs; };
    // Both inputs must be fed by an existing channel. With two inputs, left on 0 and right on -1
    // ("none"), the result is false and paint dims the side options.
    return inputs >= 2 && inRange (processor.channelL()) && inRange (processor.channelR());
}

void InfoOverlay::paintOption (juce::Graphics& g, float x, float width, const juce::String& text, bool on,
                               bool dimmed) const
{
    const juce::Colour colour = dimmed ? juce::Colour (0x4ca49d8e) : on ? kInk : kOffInk;
    // A dimmed option shows the empty ring even when its flag is on; the flag itself is kept and
    // shows again once stereo is available.
    mark (g, x, 107.0f, on && ! dimmed, colour);
    g.setFont (fonts::mono (13.5f));
    g.drawText (text, juce::Rectangle<float> (x + 16.0f, 93.0f, width - 16.0f, 28.0f),
                juce::Justification::centredLeft, false);
}

void InfoOverlay::paint (juce::Graphics& g)
{
    // About 82 % opaque, so the panel stays faintly visible around the sheet.
    g.fillAll (juce::Colour (0xd10a0d12));

    const float x0 = sheetLeft();
    const float p = x0 + 26.0f;
    g.setColour (juce::Colour (0xff17191c));
    // The 640 px sheet less 26 px on each side leaves the 588 px used for the content below.
    // mouseDown tests this same rectangle to tell inside from outside.
    g.fillRoundedRectangle (x0, 2.0f, 640.0f, 290.0f, 5.0f);
    g.setColour (kLine);
    g.drawRoundedRectangle (x0 + 0.5f, 2.5f, 639.0f, 289.0f, 5.0f, 1.0f);

    g.setColour (kInk);
    g.setFont (fonts::jost (15.0f, 0.3f));
    g.drawText ("TARVEL", juce::Rectangle<float> (p, 16.0f, 588.0f, 22.0f), juce::Justification::centredLeft, false);
    g.setColour (kDim);
    g.setFont (fonts::mono (12.0f));
    g.drawText ("Version 1.0 (rev. 5.30)", juce::Rectangle<float> (p + 300.0f, 16.0f, 288.0f, 22.0f),
                juce::Justification::centredRight, false);
    g.setFont (fonts::jost (12.0f, 0.03f));
    g.drawText (juce::String::fromUTF8 ("Kelvane \xe2\x80\x94 programme equaliser and make-up amplifier, modelled part by part."),
                juce::Rectangle<float> (p, 36.0f, 588.0f, 16.0f), juce::Justification::centredLeft, true);
    g.setColour (kLine);
    g.fillRect (p, 58.0f, 588.0f, 1.0f);

    caption (g, "DISPLAY SIZE", p, 62.0f, 104.0f, 30.0f);
    for (size_t i = 0; i < sizeButtons.size(); ++i)
    {
        // Mark and text are placed from the button's bounds, so they stay on the area that takes
        // the click.
        const auto b = sizeButtons[i].getBounds().toFloat();
        // A zoom that is not one of the three values leaves all sizes unmarked.
        const bool on = zoom == kZoomValues[i];
        mark (g, b.getX(), b.getCentreY(), on, on ? kInk : kOffInk);
        g.setFont (fonts::mono (13.5f));
        g.drawText (juce::String (kZoomValues[i]) + " %", b.withTrimmedLeft (16.0f), juce::Justification::centredLeft,
                    false);
    }

    caption (g, "ANALYZER", p, 92.0f, 100.0f, 30.0f);
    const bool stereo = stereoAvailable();
    paintOption (g, p + kMid.x, kMid.width, kMid.text, analyzerMid, false);
    paintOption (g, p + kSide.x, kSide.width, kSide.text, analyzerSide, ! stereo);
    paintOption (g, p + kOver.x, kOver.width, kOver.text, analyzerOver, ! stereo);
    g.setColour (kLine);
    g.fillRect (x0 + 356.0f, 99.0f, 1.0f, 16.0f);
    // FLAT is the inverse of the one tilt flag, so exactly one of this pair is marked.
    paintOption (g, p + kFlat.x, kFlat.width, kFlat.text, ! analyzerTilt, false);
    paintOption (g, p + kTilt.x, kTilt.width, kTilt.text, analyzerTilt, false);

    paintChannelRow (g, p);
}

void InfoOverlay::paintChannelRow (juce::Graphics& g, float p) const
{
    caption (g, "LEFT", p, 123.0f, 52.0f, 28.0f);
    caption (g, "RIGHT", p + 306.0f, 123.0f, 52.0f, 28.0f);

    const int inputs = processor.getTotalNumInputChannels();
    g.setFont (fonts::mono (13.0f));
    // With fewer than two inputs there is nothing to choose: the boxes give way to a note, and
    // mouseDown ignores the row under the same condition.
    if (inputs < 2)
    {
        g.setColour (juce::Colour (0x99a49d8e));
        g.drawText ("mono track", juce::Rectangle<float> (p + 52.0f, 124.0f, 232.0f, 26.0f),
                    juce::Justification::centredLeft, false);
        return;
    }

    const auto nameOf = [&] (int channel)
    {
        // channelName is asked only for an index inside the input range; a channel of -1, or one
        // the host no longer offers, reads "none".
        return channel < 0 || channel >= juce::jmax (inputs, 1) ? juce::String ("none") : processor.channelName (channel);
    };
    const struct { float x, w; int channel; } boxes[] = {
        { p + 52.0f, 232.0f, processor.channelL() }, { p + 358.0f, 230.0f, processor.channelR() }
    };
    for (const auto& box : boxes)
    {
        const juce::Rectangle<float> r (box.x, 124.0f, box.w, 26.0f);
        g.setColour (juce::Colour (0xff1a1f27));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colour (0xff3a414d));
        g.drawRoundedRectangle (r.reduced (0.5f), 3.0f, 1.0f);
        g.setColour (kInk);
        g.drawText (nameOf (box.channel), juce::Rectangle<float> (r.getX() + 9.0f, 124.0f, box.w - 18.0f, 26.0f),
                    juce::Justification::centredLeft, true);

        const float right = r.getRight() - 14.0f;
        juce::Path chevron;
        chevron.startNewSubPath (right - 4.0f, 135.0f);
        chevron.lineTo (right, 139.5f);
        chevron.lineTo (right + 4.0f, 135.0f);
        g.setColour (kDim);
        g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void InfoOverlay::mouseDown (const juce::MouseEvent& e)
{
    const float x0 = sheetLeft();
    const float p = x0 + 26.0f;
    const auto pos = e.position;

    for (size_t i = 0; i < sizeButtons.size(); ++i)
        if (sizeButtons[i].getBounds().toFloat().contains (pos))
        {
            if (onZoom)
                onZoom (kZoomValues[i]);
            return;
        }

    // The band matches the 28 px height from y = 93 that paintOption and optionBounds use.
    if (pos.y >= 93.0f && pos.y < 121.0f)
    {
        // The spans do not overlap (MID ends at 166, SIDE starts at 170), so the order of testing
        // does not affect the result.
        for (const auto option : { Option::flat, Option::tilt, Option::mid, Option::side, Option::over })
        {
            const auto& spec = optionSpec (option);
            if (within (pos.x, p + spec.x, spec.width))
            {
                chooseOption (option);
                return;
            }
        }
    }

    if (processor.getTotalNumInputChannels() >= 2 && pos.y >= 124.0f && pos.y < 150.0f)
    {
        if (within (pos.x, p + 52.0f, 232.0f))
            return chooseChannel (0);
        if (within (pos.x, p + 358.0f, 230.0f))
            return chooseChannel (1);
    }

    // Only a click outside the sheet closes it; one on an empty part of the sheet does nothing.
    const bool insideSheet = pos.x >= x0 && pos.x < x0 + 640.0f && pos.y >= 2.0f && pos.y < 292.0f;
    if (! insideSheet)
        setVisible (false);
}

void InfoOverlay::chooseChannel (int side)
{
    const int inputs = processor.getTotalNumInputChannels();
    const int current = side == 0 ? processor.channelL() : processor.channelR();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // PopupMenu returns 0 when dismissed, so item ids start at 1 for "none" and channel i gets i +
    // 2. applyChannelChoice reverses this, and the two must change together.
    menu.addItem (1, "none", true, current < 0);
    for (int i = 0; i < inputs; ++i)
        menu.addItem (i + 2, processor.channelName (i), true, i == current);

    const float p = sheetLeft() + 26.0f;
    const auto box = side == 0 ? juce::Rectangle<float> (p + 52.0f, 124.0f, 232.0f, 26.0f)
                               : juce::Rectangle<float> (p + 358.0f, 124.0f, 230.0f, 26.0f);
    // The menu is asynchronous and the overlay may be deleted while it is open; the pointer then
    // becomes null and the result is dropped.
    juce::Component::SafePointer<InfoOverlay> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (box.toNearestInt())),
                        [safe, side] (int result)
                        {
                            if (safe != nullptr)
                                safe->applyChannelChoice (side, result);
                        });
}

void InfoOverlay::applyChannelChoice (int side, int result)
{
    if (result <= 0)
        return;
    const int channel = result - 2;
    // setChannels takes both sides, so the other one is passed back as it stands. Result 3 for the
    // left side sets it to channel 1.
    if (side == 0)
        processor.setChannels (channel, processor.channelR());
    else
        processor.setChannels (processor.channelL(), channel);
    // The new channel changes the name in the box and may also change whether the side options are
    // dimmed.
    repaint();
}

} // namespace tarvelui
