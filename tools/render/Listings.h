#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarvelrender
{

/** The factory program for "--program": an index, or a name compared without regard to case,
    with or without its "NN · " number prefix. Throws RenderError (badOption). */
int findProgram (juce::AudioProcessor& processor, const juce::String& text);

/** One line per factory program: index and name. */
juce::String programList (juce::AudioProcessor& processor);

/** One line per parameter: ID, name, range or choices, default. */
juce::String parameterList (juce::AudioProcessor& processor);

} // namespace tarvelrender
