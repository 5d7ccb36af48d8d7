#include <juce_events/juce_events.h>

#include <cstdlib>

#include <gtest/gtest.h>

// Image decoding and the shared image bank need the framework initialised.
int main (int argc, char** argv)
{
    // editors write the user's preferences: keep the user's own, and other test processes', apart
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarvel-ui-home", "");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    const juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
