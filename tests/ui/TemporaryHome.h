/*
 * Swaps the process environment for the lifetime of one object: the constructor saves and replaces
 * the variables, the destructor restores them and deletes the folder. The environment is shared by
 * the whole process, so objects must not overlap except nested.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points HOME (and so the user's application-data folder) at a fresh folder for one test. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;
        if (const char* config = std::getenv ("XDG_CONFIG_HOME"))
            previousConfig = config;
        /* The old values are copied before this point because setenv may invalidate pointers that
           getenv returned. */
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~TemporaryHome()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        if (previousConfig.isNotEmpty())
            ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& path() const { return folder; }

private:
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tarvel-home", "") };
    juce::String previousHome, previousConfig;
};
