#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tarveltest
{

/** Loads the built plug-in binaries through the framework's own hosting, as a DAW would. */
class HostedPlugin
{
public:
    enum class Format
    {
        vst3,
        lv2
    };

    /** The built bundle for VST3; for LV2 the bundle is linked into a private ~/.lv2, since the
        framework's LV2 host looks plug-ins up by URI in the user and system folders only. */
    static std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize,
                                                            juce::String& error);

    /** load, then the stereo play configuration and prepareToPlay a host does before running it. */
    static std::unique_ptr<juce::AudioPluginInstance> loadPrepared (Format format, double sampleRate, int blockSize,
                                                                    juce::String& error);

    /** The parameter the host lists under `name`, or null. */
    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name);

    /** Releases the formats (and the LV2 world) while the framework is still up: left to static destruction,
        a Debug build reports them as leaked. */
    static void releaseFormats();

    static const char* nameOf (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }
};

} // namespace tarveltest
