/*
 * Describes the system bar's controls as sets of lambdas and adds them to a group as
 * FunctionOperables. State is read from the bar or the processor at each call, so nothing here
 * needs updating when the host changes a value. Most changes go through the bar's own operations
 * or callbacks; program steps go straight to the processor. The lambdas hold references to both,
 * which must therefore outlive the group's use of them.
 */
#include "ui/access/AccessControls.h"
#include "ui/access/FunctionOperable.h"

#include "processor/TarvelProcessor.h"
#include "ui/companions/SystemBar.h"

namespace tarvelui
{

// Also used by the information sheet's switches, so both places announce the same words.
juce::String onOffText (bool on)
{
    return on ? "On" : "Off";
}

namespace
{
using Kind = Operable::Kind;

std::unique_ptr<Operable> make (OperableFunctions f)
{
    return std::make_unique<FunctionOperable> (std::move (f));
}

// The peak is given as help, not as a value. With no position, state or fingerprint set, the
// change key stays 0, so a moving peak is not taken for a change to announce. The input reads in
// dBu, the output in dBFS.
OperableFunctions meter (SystemBar& bar, SystemBar::Zone zone)
{
    const bool input = zone == SystemBar::inputMeter;
    OperableFunctions f;
    f.kind = Kind::button;
    f.name = input ? "Input meter" : "Output meter";
    f.help = [&bar, input]
    {
        const auto& m = input ? bar.inputMeterValues() : bar.outputMeterValues();
        return "Peak hold " + SystemBar::holdText (m.hold) + (input ? " dBu" : " dBFS") +
               ". Press to clear the hold.";
    };
    f.press = [&bar, zone] { bar.clearHold (zone); };
    f.area = [zone] { return SystemBar::zoneBounds (zone); };
    return f;
}
} // namespace

void addSystemBarControls (AccessGroup& group, SystemBar& bar, TarvelProcessor& processor)
{
    auto& p = processor;
    // Yields a lambda that asks for the bounds at each call instead of storing them once.
    const auto zoneArea = [] (SystemBar::Zone zone)
    { return [zone] { return SystemBar::zoneBounds (zone); }; };

    OperableFunctions about;
    about.name = "About Tarvel";
    about.help = [] { return juce::String ("Version, display size, analyser and input channels"); };
    about.press = [&bar]
    {
        // The bar's callbacks may be unset, so each is tested before the call.
        if (bar.onInfo)
            bar.onInfo();
    };
    about.area = zoneArea (SystemBar::names);
    group.add (make (about));

    OperableFunctions program;
    program.kind = Kind::menu;
    program.name = "Program";
    program.value = [&p] { return p.getProgramName (p.getCurrentProgram()); };
    program.positions = [&p] { return p.getNumPrograms(); };
    program.position = [&p] { return (double) p.getCurrentProgram(); };
    program.moveTo = [&p] (double wanted)
    {
        // With 8 programs, 9 is clamped to index 7. If that is already the current one,
        // setCurrentProgram is not called again. The limits assume at least one program.
        const int index = juce::jlimit (0, p.getNumPrograms() - 1, juce::roundToInt (wanted));
        if (index != p.getCurrentProgram())
            p.setCurrentProgram (index);
    };
    program.press = [&bar] { bar.showPresets(); };
    program.area = zoneArea (SystemBar::program);
    group.add (make (program));

    group.add (make (meter (bar, SystemBar::inputMeter)));
    group.add (make (meter (bar, SystemBar::outputMeter)));

    OperableFunctions mode;
    mode.kind = Kind::stepped;
    mode.name = "Channel mode";
    mode.available = [&bar] { return bar.hasChannelPair(); };
    mode.value = [&p]
    {
        // The order must match the processor's mode numbers, since the mode is used as the index;
        // the clamp keeps an unexpected number inside the table.
        static const char* const names[] = { "Stereo", "Mid", "Side" };
        return juce::String (names[juce::jlimit (0, 2, p.stereoMode())]);
    };
    mode.positions = [] { return 3; };
    mode.position = [&p] { return (double) juce::jlimit (0, 2, p.stereoMode()); };
    mode.moveTo = [&bar, &p] (double wanted)
    {
        const int index = juce::jlimit (0, 2, juce::roundToInt (wanted));
        // Goes through the bar rather than the processor, and only for a real change.
        if (index != p.stereoMode())
            bar.selectStereoMode (index);
    };
    mode.area = zoneArea (SystemBar::stereo);
    group.add (make (mode));

    OperableFunctions economy;
    economy.kind = Kind::toggle;
    economy.name = "Economy mode";
    // The pointer is used unchecked: a parameter with the id "economy" must exist in the
    // processor's state.
    economy.on = [&p] { return p.apvts.getRawParameterValue ("economy")->load() > 0.5f; };
    economy.value = [&p] { return p.apvts.getParameter ("economy")->getCurrentValueAsText(); };
    economy.help = [&p] { return "Latency " + SystemBar::latencyText (p.getEngine().latencySamples()); };
    economy.press = [&bar] { bar.toggleEconomy(); };
    // Off counts as the default, so only an active economy mode is toggled. The test is copied
    // into the lambda because the local description is moved away when the control is added.
    economy.reset = [&bar, on = economy.on]
    {
        if (on())
            bar.toggleEconomy();
    };
    economy.area = zoneArea (SystemBar::economy);
    group.add (make (economy));

    OperableFunctions curve;
    curve.kind = Kind::toggle;
    curve.name = "Response curve";
    curve.on = [&bar] { return bar.curveShown; };
    curve.value = [&bar] { return onOffText (bar.curveShown); };
    // The press only sends the request; the state announced is the bar's flag, which is not set
    // here. The calibration switch below works the same way.
    curve.press = [&bar]
    {
        if (bar.onToggleCurve)
            bar.onToggleCurve();
    };
    curve.area = zoneArea (SystemBar::curveIcon);
    group.add (make (curve));

    OperableFunctions calibration;
    calibration.kind = Kind::toggle;
    calibration.name = "Calibration panel";
    calibration.on = [&bar] { return bar.calibrationOpen; };
    calibration.value = [&bar] { return onOffText (bar.calibrationOpen); };
    calibration.press = [&bar]
    {
        if (bar.onToggleCalibration)
            bar.onToggleCalibration();
    };
    calibration.area = zoneArea (SystemBar::calibrationIcon);
    group.add (make (calibration));
}

} // namespace tarvelui
