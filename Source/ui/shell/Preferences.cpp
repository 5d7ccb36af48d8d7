/*
 * Keeps flags and the zoom in one settings file, which each call opens afresh, so no state is held
 * in memory between calls.
 */
#include "Preferences.h"

#include "ZoomRules.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tarvelui
{

juce::File preferencesFile()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // On macOS JUCE returns the user's Library folder here, one level above the usual place.
    folder = folder.getChildFile ("Application Support");
#endif
    return folder.getChildFile ("Kelvane").getChildFile ("TARVEL.settings");
}

static void store (const juce::String& key, const juce::var& value)
{
    const auto file = preferencesFile();
    file.getParentDirectory().createDirectory();
    // Opening loads the existing entries, so saving one key keeps the others.
    juce::PropertiesFile properties (file, juce::PropertiesFile::Options());
    properties.setValue (key, value);
    properties.saveIfNeeded();
}

bool loadFlag (const juce::String& key, bool defaultValue)
{
    const auto file = preferencesFile();
    if (! file.existsAsFile())
        return defaultValue;
    juce::PropertiesFile properties (file, juce::PropertiesFile::Options());
    return properties.getBoolValue (key, defaultValue);
}

void saveFlag (const juce::String& key, bool value)
{
    store (key, juce::var (value));
}

int loadZoom()
{
    const auto file = preferencesFile();
    if (! file.existsAsFile())
        return 0;
    juce::PropertiesFile properties (file, juce::PropertiesFile::Options());
    return properties.getIntValue ("zoom", 0);
}

void saveZoom (int percent)
{
    // Rounds before storing; loadZoom() returns the stored number as it is.
    store ("zoom", juce::var (nearestZoom (percent)));
}

} // namespace tarvelui
