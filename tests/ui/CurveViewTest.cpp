/*
 * Checks the numbers behind the curve view without looking at pixels: response, phase, bypass
 * reference, display range and the properties kept in the processor state. Tests change
 * parameters, state properties or the bypass path, call tick (true) so that the view recomputes,
 * and then read curves() or the view's accessors. Results from before and after a change are
 * compared as copies, because a later tick may replace what the view holds.
 */
#include "MouseEvents.h"
#include "support/ProcessorFixture.h"

#include "ui/companions/CurveDrawer.h"
#include "ui/companions/CurveResponse.h"

#include <gtest/gtest.h>

#include <algorithm>

using tarvelui::CurveDrawer;

namespace
{
/** A prepared processor and a curve view of the editor's size, ticking as if shown. */
struct CurveView : tarveltest::ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        prepare (48000.0, 512, 2);
        view = std::make_unique<CurveDrawer> (*processor);
        view->setSize (1192, 240);
    }

    void TearDown() override
    {
        // The view goes first because it was constructed on the processor that the base fixture
        // looks after.
        view.reset();
        ProcessorFixture::TearDown();
    }

    // Sends one sine block through the callback a host would use in that state. The view learns of
    // a bypass change only at its next tick, so callers tick afterwards.
    void runBlock (bool hostBypass)
    {
        auto block = sineBlock (2, 512, 1000.0, 48000.0, 0.1f);
        juce::MidiBuffer midi;
        if (hostBypass)
            processor->processBlockBypassed (block, midi);
        else
            processor->processBlock (block, midi);
    }

    /** The curve's level (dB) at the curve point nearest to a frequency. */
    static double at (const std::vector<double>& db, double hz)
    {
        // Distance is measured as a frequency ratio, to suit a logarithmic axis: for 1000 Hz, a
        // point at 1600 beats one at 500 (log distances 0.47 and 0.69) although 500 is nearer in
        // hertz. The lower index wins a tie.
        const auto points = tarvelui::curve::curveFrequencies();
        size_t best = 0;
        for (size_t i = 1; i < points.size(); ++i)
            if (std::abs (std::log (points[i] / hz)) < std::abs (std::log (points[best] / hz)))
                best = i;
        // at() throws if the curve has fewer points than the frequency grid, so an empty curve
        // fails the test instead of reading out of bounds.
        return db.at (best);
    }

    std::unique_ptr<CurveDrawer> view;
};
} // namespace

TEST_F (CurveView, NeutralSettingsDrawAFlatCurveWithHandlesOnTheZeroLine)
{
    // flat but for the input transformer's own low-frequency loss (0.4 dB at 20 Hz)
    const struct
    {
        float xfOn;
        double below100Hz;
    } cases[] = { { 0.0f, 0.1 }, { 1.0f, 0.5 } };
    const auto hz = tarvelui::curve::curveFrequencies();
    for (const auto& c : cases)
    {
        set ("xfOn", c.xfOn);
        view->tick (true);
        ASSERT_TRUE (view->isCurveValid());
        const auto& db = view->curves().db;
        ASSERT_EQ (db.size(), hz.size());
        for (size_t i = 0; i < hz.size(); ++i)
            ASSERT_NEAR (db[i], 0.0, hz[i] < 100.0 ? c.below100Hz : 0.1)
                << hz[i] << " Hz, transformer " << c.xfOn;
        EXPECT_FALSE (view->curves().showReference);

        const auto plot = tarvelui::curve::Plot::forSize (1192, 240);
        for (int h = 0; h < 4; ++h)
            EXPECT_FLOAT_EQ (view->handlePos (h).y, plot.yForDb (0.0, 12.0))
                << CurveDrawer::kHandles[(size_t) h].label;
    }
}

TEST_F (CurveView, HostBypassDrawsFlatWithTheEngagedResponseForReference)
{
    set ("lowBoost", 8.0f);
    runBlock (true);
    view->tick (true);
    // A copy, since its reference curve is compared with the main curve after the view has ticked
    // again.
    const auto c = view->curves();
    // Compared exactly: a bypassed curve must be zero at each point, not merely close to it.
    EXPECT_TRUE (std::all_of (c.db.begin(), c.db.end(), [] (double d) { return d == 0.0; }));
    EXPECT_TRUE (std::all_of (c.phaseDeg.begin(), c.phaseDeg.end(), [] (double d) { return d == 0.0; }));
    ASSERT_TRUE (c.showReference);
    EXPECT_GT (at (c.referenceDb, 30.0), 5.0) << "the reference carries the boost";

    runBlock (false); // the host engages the plug-in again: the next tick notices
    view->tick (true);
    EXPECT_FALSE (view->curves().showReference);
    EXPECT_NEAR (at (view->curves().db, 30.0), at (c.referenceDb, 30.0), 1e-9);
}

TEST_F (CurveView, NetworkBypassSwapsMainAndReference)
{
    set ("lowBoost", 8.0f);
    set ("highLevel", 9.0f);
    view->tick (true);
    // Copied before the bypass is switched on; the reference must later equal it exactly, point
    // for point.
    const auto engaged = view->curves().db;
    ASSERT_GT (at (engaged, 30.0), 5.0);

    set ("netBypass", 1.0f);
    view->tick (true);
    const auto& c = view->curves();
    ASSERT_TRUE (c.showReference);
    EXPECT_EQ (c.referenceDb, engaged);
    EXPECT_LT (at (c.db, 30.0), 1.0) << "the boost is out of circuit";
    EXPECT_LT (at (c.db, 15000.0), at (engaged, 15000.0) - 3.0) << "so is the high shelf's lift";
}

TEST_F (CurveView, PhaseIsUnwrappedAndFollowsTheSettings)
{
    // Each value moves by whole turns to lie within 180 degrees of the one before: -170 after 170
    // becomes 190 and -150 becomes 210. The next 170 is only 40 below that and stays, then -179
    // becomes 181.
    std::vector<double> wrapped{ 170.0, -170.0, -150.0, 170.0, -179.0 };
    tarvelui::curve::unwrapDegrees (wrapped);
    EXPECT_EQ (wrapped, (std::vector<double>{ 170.0, 190.0, 210.0, 170.0, 181.0 }));

    set ("midLevel", 10.0f);
    set ("midWidth", 0.0f);
    view->tick (true);
    const auto& phase = view->curves().phaseDeg;
    for (size_t i = 1; i < phase.size(); ++i)
        ASSERT_LT (std::abs (phase[i] - phase[i - 1]), 180.0) << "point " << i;
    // a resonant lift turns the phase one way below its centre and the other way above it
    EXPECT_GT (at (phase, 1000.0) - at (phase, 2500.0), 10.0);
}

TEST_F (CurveView, RangeComesFromTheStateAndStaysWithinTheButtons)
{
    const struct
    {
        juce::var stored;
        double shown;
    } cases[] = { { 6, 6.0 }, { 18, 18.0 }, { 12, 12.0 }, { 0, 6.0 }, { 400, 18.0 } };
    // Stored values beyond the buttons end at the nearest one, 0 at 6 dB and 400 at 18 dB, and the
    // curve must stay valid in each case.
    for (const auto& c : cases)
    {
        processor->apvts.state.setProperty ("curveRange", c.stored, nullptr);
        view->tick (true);
        EXPECT_EQ (view->currentRange(), c.shown) << c.stored.toString();
        EXPECT_TRUE (view->isCurveValid());
    }
}

TEST_F (CurveView, CurvePropertiesAreSavedWithTheStateAndRestored)
{
    // EDIT, PHASE, ANALYZER and ±18 clicked on the view
    for (const float x : { 1192.0f - 440.0f + 5.0f, 1192.0f - 376.0f + 5.0f, 1192.0f - 294.0f + 5.0f,
                           1192.0f - 90.0f + 5.0f })
        view->mouseDown (mouseEventAt (*view, x, 10.0f));
    EXPECT_TRUE (view->editOn());
    EXPECT_TRUE (view->phaseOn());

    const auto saved = savedState();
    auto restored = std::make_unique<TarvelProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto& state = restored->apvts.state;
    EXPECT_TRUE ((bool) state.getProperty ("curveEdit"));
    EXPECT_TRUE ((bool) state.getProperty ("phase"));
    // The fallback is true, so a property missing from the restored state fails here; only a
    // stored false passes.
    EXPECT_FALSE ((bool) state.getProperty ("analyzer", true));
    EXPECT_EQ ((int) state.getProperty ("curveRange"), 18);

    CurveDrawer reopened (*restored);
    reopened.setSize (1192, 240);
    // Set to true beforehand so that the final check proves the tick cleared it, rather than
    // finding it false from the start.
    restored->analysisWanted = true;
    reopened.tick (true);
    EXPECT_TRUE (reopened.editOn());
    EXPECT_TRUE (reopened.phaseOn());
    EXPECT_EQ (reopened.currentRange(), 18.0);
    EXPECT_FALSE (reopened.isAnalysing());
    EXPECT_FALSE (restored->analysisWanted.load()) << "the analyser stays off";
}
