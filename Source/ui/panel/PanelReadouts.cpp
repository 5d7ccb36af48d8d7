/*
 * Formats the calibration face's numbers as text: trimmerText() for the value under a knob and
 * infoRows() for the INFO box. Both depend only on their arguments and fixed tables, so the
 * painters can call them at any time.
 */
#include "ui/panel/PanelReadouts.h"

#include "model/circuit/CircuitDescription.h"
#include "model/magnetics/IronFeed.h"
#include "processor/ParameterIds.h"
#include "ui/shell/Colours.h"

namespace tarvelui
{

namespace
{
const juce::String kOhm (juce::CharPointer_UTF8 ("\xce\xa9"));
const juce::String kDash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
} // namespace

juce::String trimmerText (const juce::String& id, double p)
{
    if (id == "ref")
    {
        // For this trimmer p is an index into the level table, rounded and clamped to a valid
        // entry.
        const int position = juce::jlimit (0, (int) tarvelpro::kRefLevels.size() - 1, juce::roundToInt (p));
        return "+" + juce::String ((int) tarvelpro::kRefLevels[(size_t) position]) + " dBu";
    }
    if (id == "rv1" || id == "rv2")
    {
        // 1500 reads as 1.50 k and 470 as plain ohms.
        if (p >= 1000.0)
            return juce::String (p / 1000.0, 2) + " k" + kOhm;
        return juce::String (juce::roundToInt (p)) + " " + kOhm;
    }
    if (id == "feedback" || id == "bias")
        return juce::String (juce::roundToInt (p * 10.0)) + " %";
    if (id == "iron")
    {
        const auto& circuit = tarvel::defaultCircuit();
        // The dose becomes a pot setting, then a current in amperes, shown in milliamperes.
        return juce::String (tarvel::ferCurrent (tarvel::ferPotFromDose (p, circuit), circuit) * 1000.0, 2) +
               " mA";
    }
    return {};
}

std::array<InfoRow, 4> infoRows (const TestPointReadings& r)
{
    std::array<InfoRow, 4> rows;

    // The dash stays in economy mode and while the held output is at or below -60 dBu.
    rows[0] = { "HEADROOM", kDash, colours::dim };
    if (!r.economy && r.outPeakDbu > -60.0)
    {
        // A clip level of 20 dBu with 15.5 dBu held gives +4.5 dB in green; below 3 dB it turns
        // amber and below 0 red.
        const double m = r.clipDbu - r.outPeakDbu;
        const auto colour = m >= 3.0   ? juce::Colour (0xff3ccf5c)
                            : m >= 0.0 ? juce::Colour (0xffe89a3c)
                                       : juce::Colour (0xffe0483c);
        rows[0].value = (m >= 0.0 ? "+" : "") + juce::String (m, 1) + " dB";
        rows[0].colour = colour;
    }
    rows[1] = { "CLIP", (r.clipDbu >= 0.0 ? "+" : "") + juce::String (r.clipDbu, 1) + " dBu", colours::text };
    rows[2] = { "Rf  AUTO", juce::String (r.rf / 1000.0, 2) + " k" + kOhm, colours::text };
    rows[3] = { "Q2 TARGET", juce::String (12.5, 1) + " V",
                colours::text }; // where the RV2 calibration aims Q2's drain
    return rows;
}

} // namespace tarvelui
