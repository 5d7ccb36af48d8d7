#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Image decoding and the shared image bank need the framework initialised.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
