#pragma once

#include <juce_core/juce_core.h>

/** The per-user settings file shared by every instance. Each call opens and closes the file. */
namespace tarvelui
{

/** ~/Library/Application Support/Kelvane/TARVEL.settings on macOS, <user data>/Kelvane/TARVEL.settings elsewhere. */
juce::File preferencesFile();

/** The stored flag, or the default when the file or key is missing. Creates nothing. */
bool loadFlag (const juce::String& key, bool defaultValue);

/** Stores a flag, creating the folder when needed. Failures are silent. */
void saveFlag (const juce::String& key, bool value);

/** The stored zoom in percent; 0 when absent. */
int loadZoom();

/** Stores the zoom step nearest to a percentage. */
void saveZoom (int percent);

} // namespace tarvelui
