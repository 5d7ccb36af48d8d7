#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TarvelProcessor;

/** The plug-in's editor window.
    TEMPORARY: a generic list of the parameters until the rack panel lands. */
class TarvelEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit TarvelEditor (TarvelProcessor& processor);
};
