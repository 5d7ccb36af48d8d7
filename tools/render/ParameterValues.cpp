/*
 * Turns the text typed for a parameter into the value that parameter stores, and sets it on a
 * processor. A setting splits at its first "=", the ID picks the parameter, and the parameter's
 * class decides whether the text is read as a choice, a switch or a number. Units come from the
 * parameter's own display text, so there is no separate unit table to maintain. Input that does
 * not fit leaves through fail(), which throws, so a refused value never reaches the processor.
 */
#include "ParameterValues.h"

#include "RenderError.h"
#include "TextMatching.h"

#include <cmath>
#include <cstdlib>

namespace tarvelrender
{

namespace
{
juce::String idOf (const juce::RangedAudioParameter& param)
{
    return param.getParameterID();
}

/** A leading decimal number (sign, typographic minus allowed) and the text after it. */
bool splitNumber (const juce::String& text, double& number, juce::String& rest)
{
    // Display text may carry a typographic minus, which strtod does not know; "−3 dB" becomes "-3
    // dB" first.
    const auto ascii = text.trim().replace (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")), "-");
    const std::string utf8 = ascii.toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    number = std::strtod (utf8.c_str(), &end);
    // An unmoved end pointer means no number was found; the finite check also drops overflow such
    // as "1e999".
    if (end == utf8.c_str() || !std::isfinite (number))
        return false;
    // strtod also reads hexadecimal and "inf"/"nan"; only plain decimals are meant here
    const auto consumed = juce::String (utf8.substr (0, (size_t) (end - utf8.c_str())));
    if (!consumed.containsOnly ("+-0123456789.eE"))
        return false;
    // Trimming makes "3dB" and "3 dB" leave the same rest. The rest is written on success only, so
    // a caller's default survives a failure.
    rest = juce::String (juce::CharPointer_UTF8 (end)).trim();
    return true;
}

/** The unit a float parameter shows ("dB", "Ω", "%", or empty) and how many shown units make one stored
    unit (10 for a 0..10 value shown as 0..100 %), both read from the parameter's own text at its maximum. */
void shownUnit (const juce::RangedAudioParameter& param, juce::String& unit, double& scale)
{
    // With a stored range of 0..10 and the text "100 %" at the maximum, scale is 100 / 10 = 10. If
    // that text has no leading number, the unit stays empty and scale stays 1; a range ending at 0
    // also keeps 1, which avoids the division.
    const auto range = param.getNormalisableRange();
    double shown = 0.0;
    unit = {};
    scale = 1.0;
    if (splitNumber (param.getText (1.0f, 64), shown, unit) && range.end != 0.0f)
        scale = shown / range.end;
}

// Besides the unit as displayed, "ohm" and "ohms" stand in for the Greek letter, which is hard to
// type in a shell.
bool unitMatches (const juce::String& typed, const juce::String& unit)
{
    if (textsMatch (typed, unit))
        return true;
    const auto t = comparableText (typed);
    return unit == juce::String (juce::CharPointer_UTF8 ("\xce\xa9")) && (t == "ohm" || t == "ohms");
}

// A bare number is taken in stored units, one with a unit in shown units. On a 0..10 parameter
// shown as 0..100 %, "8" and "80 %" both give 8, while a bare "80" is out of range.
float parseFloat (const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto range = param.getNormalisableRange();
    juce::String unit;
    double scale = 1.0;
    shownUnit (param, unit, scale);

    double number = 0.0;
    juce::String rest;
    if (!splitNumber (text, number, rest) || (rest.isNotEmpty() && !unitMatches (rest, unit)))
        fail (ExitCode::badOption,
              idOf (param) + ": \"" + text + "\" is not a number" +
                  (unit.isNotEmpty() ? " (optionally followed by \"" + unit + "\")" : ""));

    const double value = rest.isNotEmpty() ? number / scale : number;
    // Dividing by the scale can land a hair outside the range, so a millionth of its width is
    // tolerated, and at least 1e-6. The final clamp removes that excess, so the result always lies
    // within the range.
    const double slack = 1e-6 * juce::jmax (1.0, (double) std::abs (range.end - range.start));
    if (value < range.start - slack || value > range.end + slack)
        fail (ExitCode::badOption,
              idOf (param) + ": " + text.trim() + " is out of range, " + describeValues (param));
    return (float) juce::jlimit ((double) range.start, (double) range.end, value);
}

float parseChoice (const juce::AudioParameterChoice& param, const juce::String& text)
{
    const auto& choices = param.choices;
    // Full matches are tried first, so a choice that is also the beginning of a longer one can
    // still be selected.
    for (int i = 0; i < choices.size(); ++i)
        if (textsMatch (text, choices[i]))
            return (float) i;

    // a leading part that ends where a word ends: "+18 dBu" for "+18 dBu (EBU R68)", "B" for "B · Medium…"
    const auto typed = comparableText (text);
    juce::Array<int> candidates;
    for (int i = 0; i < choices.size() && typed.isNotEmpty(); ++i)
    {
        const auto choice = comparableText (choices[i]);
        // The character after the typed part has to be a space: "+18" fits "+18 dBu", but "+1"
        // does not, because an 8 follows.
        if (choice.startsWith (typed) && choice[typed.length()] == ' ')
            candidates.add (i);
    }
    if (candidates.size() == 1)
        return (float) candidates.getFirst();

    // Reached with no candidate or with several; the message tells the two apart. fail() does not
    // return, so no value is needed here.
    fail (ExitCode::badOption, param.getParameterID() + ": \"" + text + "\" is " +
                                   (candidates.isEmpty() ? "not one of " : "ambiguous among ") +
                                   describeValues (param));
}

float parseSwitch (const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto t = comparableText (text);
    if (t == "true" || t == "on" || t == "yes" || t == "1")
        return 1.0f;
    if (t == "false" || t == "off" || t == "no" || t == "0")
        return 0.0f;
    fail (ExitCode::badOption,
          idOf (param) + ": \"" + text + "\" is not a switch value, " + describeValues (param));
}
} // namespace

// Choice and switch parameters are ranged parameters too, so they are singled out before the
// numeric parser, which takes whatever remains.
float parseParameterValue (const juce::RangedAudioParameter& param, const juce::String& text)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
        return parseChoice (*choice, text);
    if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
        return parseSwitch (param, text);
    return parseFloat (param, text);
}

// The ID has to match exactly, including case. IDs passed on the way are collected for the error
// message, and parameters that are not ranged are skipped. The reference points into the processor
// and is valid only as long as it lives.
juce::RangedAudioParameter& parameterById (juce::AudioProcessor& processor, const juce::String& id)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            if (ranged->getParameterID() == id)
                return *ranged;
            ids.add (ranged->getParameterID());
        }
    fail (ExitCode::badOption, "unknown parameter \"" + id + "\"; valid IDs: " + ids.joinIntoString (", "));
}

void applySetting (juce::AudioProcessor& processor, const juce::String& setting)
{
    // Without an "=" the whole text becomes the ID and the value is empty. Later "=" signs stay
    // part of the value.
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false);
    auto& param = parameterById (processor, id);
    const float value = parseParameterValue (param, text);
    // The host call expects 0..1, not the stored value: index 2 of five choices is sent as 0.5.
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

juce::String describeValues (const juce::RangedAudioParameter& param)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
        return "choices: \"" + choice->choices.joinIntoString ("\", \"") + "\"";
    if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
        return "switch: true/false, on/off, 1/0";

    // The bounds are in stored units, which may differ from the display, so the shown text at both
    // ends is added when there is a unit.
    const auto range = param.getNormalisableRange();
    auto text = "range " + juce::String (range.start) + " to " + juce::String (range.end);
    juce::String unit;
    double scale = 1.0;
    shownUnit (param, unit, scale);
    if (unit.isNotEmpty())
        text << " (shown as " << param.getText (0.0f, 64) << " to " << param.getText (1.0f, 64) << ")";
    return text;
}

} // namespace tarvelrender
