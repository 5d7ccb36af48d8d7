/*
 * Checks the defaults, the writing and the reading back of the stored flags and zoom. Each test
 * creates a TemporaryHome before anything else, because the settings path is expected to lie
 * inside it.
 */
#include "TemporaryHome.h"

#include "ui/shell/Preferences.h"

#include <gtest/gtest.h>

using namespace tarvelui;

TEST (Preferences, MissingFileGivesDefaultsAndCreatesNothing)
{
    TemporaryHome home;
    EXPECT_TRUE (preferencesFile().isAChildOf (home.path()));
    EXPECT_EQ (preferencesFile().getFileName(), "TARVEL.settings");
    EXPECT_EQ (preferencesFile().getParentDirectory().getFileName(), "Kelvane");

    EXPECT_TRUE (loadFlag ("analyzerTilt", true));
    EXPECT_FALSE (loadFlag ("analyzerSide", false));
    EXPECT_EQ (loadZoom(), 0);
    // Comes after the loads on purpose: reading must not create even the folder.
    EXPECT_FALSE (preferencesFile().getParentDirectory().exists());
}

TEST (Preferences, FlagsAndZoomAreWrittenAndReadBack)
{
    TemporaryHome home;
    saveFlag ("analyzerTilt", false);
    saveFlag ("analyzerSide", true);
    // 140 comes back as 150 below, so callers cannot expect loadZoom() to return the exact number
    // they saved.
    saveZoom (140); // stored as its step
    EXPECT_TRUE (preferencesFile().existsAsFile());
    EXPECT_FALSE (loadFlag ("analyzerTilt", true));
    EXPECT_TRUE (loadFlag ("analyzerSide", false));
    EXPECT_TRUE (loadFlag ("analyzerMid", true)); // untouched keys keep their defaults
    EXPECT_EQ (loadZoom(), 150);

    // the file is the framework's plain XML properties file
    const auto xml = juce::parseXML (preferencesFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().contains ("zoom"));
}
