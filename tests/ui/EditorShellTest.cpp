/*
 * Exercises the editor window as a whole: its size under zoom and with the curve view open, what
 * it remembers between openings, the fade between its two faces, and the artwork cache that
 * outlives a closed editor. Editors are opened on one processor per test, and zoom goes through
 * the preferences file while curve visibility goes through the processor state. Fades are driven
 * by passing refreshFrame a time ahead of the clock, so no test has to wait.
 */
#include "TemporaryHome.h"

#include "processor/TarvelProcessor.h"
#include "ui/shell/Preferences.h"
#include "ui/shell/TarvelEditor.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
struct EditorShell : ::testing::Test
{
    // Declared before the processor so that the temporary home is in place when the processor is
    // constructed and is removed only after it is gone.
    TemporaryHome home;
    TarvelProcessor processor;

    std::unique_ptr<TarvelEditor> open()
    {
        // createEditor() hands over ownership, so the editor dies with the returned pointer. In
        // the tests that is before the fixture's processor is destroyed.
        return std::unique_ptr<TarvelEditor> (static_cast<TarvelEditor*> (processor.createEditor()));
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }
};
} // namespace

TEST_F (EditorShell, WindowFollowsZoomAndCurveView)
{
    tarvelui::saveZoom (100);
    auto editor = open();
    EXPECT_EQ (editor->currentZoom(), 100);
    EXPECT_EQ (editor->getWidth(), 1192);
    EXPECT_EQ (editor->getHeight(), 338);

    // The curve view adds 240 px at 100 %: 338 + 240 = 578. Sizes scale with the zoom, and a half
    // pixel is dropped at 125 %, where 338 * 1.25 = 422.5 gives 422.
    const struct { int zoom; int w, hNoCurve, hCurve; } cases[] = {
        { 100, 1192, 338, 578 }, { 125, 1490, 422, 722 }, { 150, 1788, 507, 867 },
    };
    for (const auto& c : cases)
    {
        editor->infoOverlay().onZoom (c.zoom);
        EXPECT_EQ (editor->getWidth(), c.w);
        EXPECT_EQ (editor->getHeight(), c.hNoCurve);
        editor->bar().onToggleCurve();
        EXPECT_TRUE (editor->isCurveVisible());
        EXPECT_EQ (editor->getHeight(), c.hCurve) << c.zoom;
        editor->bar().onToggleCurve();
        EXPECT_EQ (editor->getHeight(), c.hNoCurve) << c.zoom;
        EXPECT_EQ (tarvelui::loadZoom(), c.zoom);
    }
}

TEST_F (EditorShell, StoredZoomIsSnappedAndAbsentZoomIsWritten)
{
    // A stored value opens at the nearest step: 140 is 10 from 150 but 15 from 125, 115 is nearer
    // to 125 than to 100, and 1 ends at the smallest step.
    const struct { int stored, opened; } cases[] = { { 140, 150 }, { 115, 125 }, { 1, 100 } };
    for (const auto& c : cases)
    {
        tarvelui::saveZoom (c.stored);
        EXPECT_EQ (open()->currentZoom(), c.opened) << c.stored;
    }

    // With no file there is no stored zoom: the editor picks one itself, and the value it writes
    // must be the one it opened with.
    tarvelui::preferencesFile().deleteFile();
    const int chosen = open()->currentZoom();
    EXPECT_TRUE (chosen == 100 || chosen == 125);
    EXPECT_EQ (tarvelui::loadZoom(), chosen);
}

TEST_F (EditorShell, CurveVisibilityComesFromTheProcessorState)
{
    {
        // The inner scope closes this editor before the state is read, so the next one can learn
        // the visibility only from the processor.
        auto editor = open();
        EXPECT_FALSE (editor->isCurveVisible());
        editor->bar().onToggleCurve();
    }
    EXPECT_TRUE ((bool) processor.apvts.state.getProperty ("curveVisible"));
    EXPECT_TRUE (open()->isCurveVisible());

    // a restored project decides, not the last editor
    processor.apvts.state.setProperty ("curveVisible", false, nullptr);
    EXPECT_FALSE (open()->isCurveVisible());
}

TEST_F (EditorShell, FaceFadeRestartsFromTheOpacityReached)
{
    auto editor = open();
    auto& calib = editor->calibView();
    EXPECT_FALSE (calib.isVisible());
    EXPECT_FLOAT_EQ (editor->calibrationOpacity(), 0.0f);

    editor->bar().onToggleCalibration();
    EXPECT_TRUE (calib.isVisible()) << "the calibration face shows at once";
    // Ten milliseconds ahead reaches about half opacity, which puts a full fade near 20 ms. The
    // tolerance leaves room for the real time between the toggle and this call.
    editor->refreshFrame (now() + 10.0);
    const float halfway = editor->calibrationOpacity();
    EXPECT_NEAR (halfway, 0.5f, 0.05f);

    editor->bar().onToggleCalibration(); // back before the fade ended
    // The return fade starts at the 0.5 reached, so after another 10 ms about 0.25 is left;
    // starting from full opacity would give 0.5.
    editor->refreshFrame (now() + 10.0);
    EXPECT_NEAR (editor->calibrationOpacity(), halfway / 2.0f, 0.05f) << "no jump back to full opacity";
    EXPECT_TRUE (calib.isVisible());

    editor->refreshFrame (now() + 25.0);
    EXPECT_FLOAT_EQ (editor->calibrationOpacity(), 0.0f);
    EXPECT_FALSE (calib.isVisible()) << "a transparent face must not take mouse events";
    EXPECT_TRUE (editor->frontView().isVisible());
}

TEST_F (EditorShell, ReopeningKeepsTheDecodedArtwork)
{
    tarvelui::saveZoom (100);
    const auto openAndPaint = [this]
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto editor = open();
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    const double first = openAndPaint();
    // Taken after the first editor has closed. Had nothing else kept the shared bank alive, this
    // would create a new one without that editor's frames, and the cache check below would fail.
    juce::SharedResourcePointer<tarvelui::ImageBank> bank;
    const int generation = bank->generation;
    const auto cachedFrames = bank->frameCache.size();
    const double second = openAndPaint();

    EXPECT_GT (cachedFrames, 0u) << "the closed editor's frames are still cached";
    EXPECT_EQ (bank->generation, generation) << "nothing was loaded again";
    EXPECT_EQ (bank->frameCache.size(), cachedFrames);
    EXPECT_LT (second, first);
    std::cout << "editor open and first paint at 100 %: first " << first << " ms, again " << second << " ms\n";
    RecordProperty ("firstOpenMs", (int) first);
    RecordProperty ("secondOpenMs", (int) second);
}

TEST_F (EditorShell, ArtworkCachesAtTheTwoLargerZoomsOnADenseDisplay)
{
    // Holding the bank here keeps the same instance through both zooms, whichever editors open and
    // close.
    juce::SharedResourcePointer<tarvelui::ImageBank> bank;
    const auto cachedBytes = [&bank]
    {
        // The lock is held while the maps are walked, so they cannot change under the loop by code
        // that takes the same lock. Four bytes are counted for each pixel.
        const juce::ScopedLock lock (bank->lock);
        size_t bytes = 0;
        for (const auto* cache : { &bank->frameCache, &bank->faceCache })
            for (const auto& [key, image] : *cache)
                bytes += (size_t) image.getWidth() * (size_t) image.getHeight() * 4;
        return bytes;
    };

    for (const int zoom : { 100, 150 })
    {
        {
            const juce::ScopedLock lock (bank->lock);
            // Without this the second zoom's total would include the frames left by the first.
            bank->load(); // empties the caches
        }
        tarvelui::saveZoom (zoom);
        auto editor = open();
        editor->bar().onToggleCalibration(); // both faces painted
        editor->refreshFrame (now() + 100.0);
        const float scale = 2.0f * (float) zoom / 100.0f; // a 2× display
        // The editor's size already includes the zoom, so only the display's factor of two is
        // applied: at 150 % the image is 1788 * 2 = 3576 px wide.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * 2.0f),
                           juce::roundToInt ((float) editor->getHeight() * 2.0f), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        editor->paintEntireComponent (g, true);

        const auto bytes = cachedBytes();
        EXPECT_GT (bytes, 0u);
        // The limit is 400 MiB, for the frame and face caches together.
        EXPECT_LT (bytes, (size_t) 400 << 20) << "zoom " << zoom;
        std::cout << "artwork caches at " << zoom << " % on a 2x display (scale " << scale
                  << "): " << (double) bytes / (1 << 20) << " MiB\n";
        RecordProperty ("cacheMiB" + std::to_string (zoom), (int) (bytes >> 20));
    }
}
