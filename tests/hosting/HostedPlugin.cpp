/*
 * Hosts the built VST3 and LV2 binaries inside the test process through JUCE's format classes.
 * Each format object is created on first use and kept in a file-level pointer that later loads
 * share, until releaseFormats drops both. A load searches for the plug-in, then creates an
 * instance from the first description found, and reports failure as null with a text in error.
 * Creating the LV2 format also changes HOME for the whole process.
 */
#include "HostedPlugin.h"

#include <cstdlib>
#include <unistd.h>

namespace tarveltest
{

namespace
{
/** A private home folder whose ~/.lv2 holds only a link to the built bundle. */
juce::File privateLv2Home()
{
    // A function-local static runs this once per process, so an LV2 format created again after
    // releaseFormats finds the same folder and link.
    static const juce::File home = [] {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tarvel-hosting-home-" + juce::String (::getpid()) + "-"
                                      + juce::String (juce::Time::currentTimeMillis()));
        auto lv2 = dir.getChildFile (".lv2");
        lv2.createDirectory();
        // Called on the link's target, with the link's own place as the argument; true replaces a
        // link already there.
        juce::File (TARVEL_LV2_BUNDLE).createSymbolicLink (lv2.getChildFile ("Tarvel.lv2"), true);
        return dir;
    }();
    return home;
}

// made on first use, released by releaseFormats before the framework shuts down
std::unique_ptr<juce::VST3PluginFormat> vst3;
std::unique_ptr<juce::LV2PluginFormat> lv2;

juce::AudioPluginFormat& formatFor (HostedPlugin::Format format)
{
    if (format == HostedPlugin::Format::vst3)
    {
        if (vst3 == nullptr)
            vst3 = std::make_unique<juce::VST3PluginFormat>();
        return *vst3;
    }
    if (lv2 == nullptr)
    {
        // the LV2 world scans the folders of HOME when the format is created
        setenv ("HOME", privateLv2Home().getFullPathName().toRawUTF8(), 1);
        lv2 = std::make_unique<juce::LV2PluginFormat>();
    }
    return *lv2;
}
} // namespace

void HostedPlugin::releaseFormats()
{
    vst3.reset();
    lv2.reset();
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::load (Format format, double sampleRate, int blockSize,
                                                               juce::String& error)
{
    auto& pluginFormat = formatFor (format);
    juce::OwnedArray<juce::PluginDescription> found;
    // The VST3 search takes a bundle path, the LV2 search a URI.
    pluginFormat.findAllTypesForFile (found, format == Format::vst3 ? TARVEL_VST3_BUNDLE : TARVEL_LV2_URI);
    if (found.isEmpty())
    {
        error = juce::String ("no plug-in found in ") + (format == Format::vst3 ? TARVEL_VST3_BUNDLE : TARVEL_LV2_URI);
        return nullptr;
    }
    return pluginFormat.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::loadPrepared (Format format, double sampleRate, int blockSize,
                                                                       juce::String& error)
{
    auto plugin = load (format, sampleRate, blockSize, error);
    if (plugin != nullptr)
    {
        // The channel layout has to be set before prepareToPlay, which sizes the processing for
        // it.
        plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
    }
    return plugin;
}

juce::AudioProcessorParameter* HostedPlugin::parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

} // namespace tarveltest
