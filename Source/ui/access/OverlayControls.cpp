/*
 * Describes the information sheet's controls as sets of lambdas, wraps each set in a
 * FunctionOperable and adds it to the sheet's group. The lambdas keep no control state of their
 * own: values are read from the sheet or the processor at each call, and changes go through the
 * sheet's own operations and its zoom callback. Both objects are captured by reference, so they
 * must outlive the group's use of these controls. The channel menus share one builder, and so do
 * the three plain analyzer switches.
 */
#include "ui/access/AccessControls.h"
#include "ui/access/FunctionOperable.h"

#include "processor/TarvelProcessor.h"
#include "ui/companions/InfoOverlay.h"

namespace tarvelui
{

namespace
{
using Kind = Operable::Kind;
using Option = InfoOverlay::Option;

// The flag is a pointer to member, so one builder serves switches kept in different fields. A
// press only passes the option to the sheet; the flag itself is not written here.
OperableFunctions option (InfoOverlay& sheet, Option which, const char* name, bool InfoOverlay::*flag)
{
    OperableFunctions f;
    f.kind = Kind::toggle;
    f.name = name;
    f.on = [&sheet, flag] { return sheet.*flag; };
    f.value = [&sheet, flag] { return onOffText (sheet.*flag); };
    // Help is evaluated at each request, so the hint goes away as soon as a channel pair is there.
    // The switch stays operable without one.
    if (which != Option::mid)
        f.help = [&sheet] {
            return sheet.stereoAvailable() ? juce::String() : juce::String ("Shown only with a channel pair");
        };
    f.press = [&sheet, which] { sheet.chooseOption (which); };
    f.area = [&sheet, which] { return sheet.optionBounds (which); };
    return f;
}

OperableFunctions channel (InfoOverlay& sheet, TarvelProcessor& p, int side)
{
    const auto current = [&p, side] { return side == 0 ? p.channelL() : p.channelR(); };
    const auto inputs = [&p] { return p.getTotalNumInputChannels(); };

    OperableFunctions f;
    f.kind = Kind::menu;
    f.name = side == 0 ? "Left input channel" : "Right input channel";
    f.available = [inputs] { return inputs() >= 2; };
    f.value = [&p, current, inputs]
    {
        const int c = current();
        return c < 0 || c >= juce::jmax (inputs(), 1) ? juce::String ("none") : p.channelName (c);
    };
    // position 0 is "none", then one per input channel: the menu's item IDs less one
    f.positions = [inputs] { return inputs() + 1; };
    f.position = [current, inputs] { return (double) juce::jlimit (0, inputs(), current() + 1); };
    // Rounding and clamping come before the comparison, so an arrow pressed at the end of the list
    // applies nothing. With two inputs, 2.0 becomes position 2 and item ID 3, the second input; -1
    // becomes position 0 and ID 1, "none".
    f.moveTo = [&sheet, current, inputs, side] (double wanted)
    {
        const int position = juce::jlimit (0, inputs(), juce::roundToInt (wanted));
        if (position != juce::jlimit (0, inputs(), current() + 1))
            sheet.applyChannelChoice (side, position + 1);
    };
    f.fingerprint = [current] { return (double) current(); };
    f.press = [&sheet, side] { sheet.chooseChannel (side); };
    f.area = [&sheet, side] { return sheet.channelBounds (side); };
    return f;
}
} // namespace

void addOverlayControls (AccessGroup& group, InfoOverlay& sheet, TarvelProcessor& processor)
{
    // Each control below is added through this helper, so Escape closes the sheet whichever of
    // them has the focus.
    const auto add = [&group, &sheet] (OperableFunctions f)
    {
        auto& accessor = group.add (std::make_unique<FunctionOperable> (std::move (f)));
        accessor.onEscape = [&sheet] { sheet.close(); };
    };

    OperableFunctions link;
    link.kind = Kind::link;
    link.name = "Maker's web site";
    link.help = [] { return juce::String (InfoOverlay::kMakerUrl); };
    link.press = [&sheet] { sheet.openWebLink(); };
    link.area = [&sheet] { return sheet.webLinkBounds(); };
    add (link);

    OperableFunctions size;
    size.kind = Kind::stepped;
    size.name = "Display size";
    size.value = [&sheet] { return juce::String (sheet.zoom) + " %"; };
    size.positions = [] { return (int) InfoOverlay::kZoomValues.size(); };
    size.position = [&sheet]
    {
        const auto& values = InfoOverlay::kZoomValues;
        // A zoom that is not in the list reads as position 0.
        const auto found = std::find (values.begin(), values.end(), sheet.zoom);
        return found != values.end() ? (double) (found - values.begin()) : 0.0;
    };
    size.moveTo = [&sheet] (double wanted)
    {
        const int index =
            juce::jlimit (0, (int) InfoOverlay::kZoomValues.size() - 1, juce::roundToInt (wanted));
        // The percentages are compared, not the positions: an unlisted zoom already reads as
        // position 0, yet moving to 0 must still apply the first size.
        const int percent = InfoOverlay::kZoomValues[(size_t) index];
        if (percent != sheet.zoom && sheet.onZoom) // as a click on that size's button
            sheet.onZoom (percent);
    };
    size.area = [&sheet] { return sheet.sizeBounds (0).getUnion (sheet.sizeBounds (2)); };
    add (size);

    add (option (sheet, Option::mid, "Analyzer mid", &InfoOverlay::analyzerMid));
    add (option (sheet, Option::side, "Analyzer side", &InfoOverlay::analyzerSide));
    add (option (sheet, Option::over, "Analyzer side above mid", &InfoOverlay::analyzerOver));

    OperableFunctions tilt;
    tilt.kind = Kind::toggle;
    tilt.name = "Analyzer tilt";
    tilt.help = [] { return juce::String ("On: +3 dB per octave around 1 kHz; off: flat"); };
    tilt.on = [&sheet] { return sheet.analyzerTilt; };
    tilt.value = [&sheet] { return onOffText (sheet.analyzerTilt); };
    // The sheet has two options, flat and tilt, for what is one switch here: a press picks the one
    // not in force, and the area covers both.
    tilt.press = [&sheet] { sheet.chooseOption (sheet.analyzerTilt ? Option::flat : Option::tilt); };
    tilt.area = [&sheet]
    { return sheet.optionBounds (Option::flat).getUnion (sheet.optionBounds (Option::tilt)); };
    add (tilt);

    add (channel (sheet, processor, 0));
    add (channel (sheet, processor, 1));

    OperableFunctions close;
    close.name = "Close";
    close.press = [&sheet] { sheet.close(); };
    close.area = [&sheet] { return sheet.closeBounds(); };
    add (close);
}

} // namespace tarvelui
