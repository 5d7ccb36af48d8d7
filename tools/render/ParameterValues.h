#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarvelrender
{

/** The real value (as the parameter stores it: a float in its own range, a choice index, 0 or 1)
    for a value typed on the command line. Floats take a number in the stored units, or a number
    followed by the unit the parameter shows ("+3 dB", "800 Ω", "80 %"); choices take their text,
    or an unambiguous leading part of it that ends at a word ("+18 dBu"); switches take
    true/false/on/off/yes/no/1/0. Throws RenderError (badOption) naming the range or the choices. */
float parseParameterValue (const juce::RangedAudioParameter& param, const juce::String& text);

/** The parameter with this ID; throws RenderError (badOption) listing the valid IDs. */
juce::RangedAudioParameter& parameterById (juce::AudioProcessor& processor, const juce::String& id);

/** Applies "ID=VALUE" as a host does: setValueNotifyingHost of the normalised value. */
void applySetting (juce::AudioProcessor& processor, const juce::String& setting);

/** The parameter's value range or choices, for listings and error messages. */
juce::String describeValues (const juce::RangedAudioParameter& param);

} // namespace tarvelrender
