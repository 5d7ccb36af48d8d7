/*
 * Checks the spectrum analyser of the curve view numerically: how transform bins are gathered into
 * bands, the transform itself, level, tilt and fall rate, and when the processor is asked for
 * samples. The first tests drive the analyser and the transform alone; the later ones run a whole
 * view by calling its ticks by hand. The rate must be set first, through buildTaps or prepare.
 * Where a signal is needed the whole ring is overwritten, so no older samples mix in, and levels
 * are then read per signal, 0 for mid and 1 for side.
 */
#include "support/ProcessorFixture.h"

#include "processor/AnalysisRing.h"
#include "ui/companions/CurveAnalyser.h"
#include "ui/companions/CurveDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using tarvelui::CurveAnalyser;
using tarvelui::CurveDrawer;

TEST (CurveAnalyserBands, TwoBinFallbackOnlyWhereNoBinIsWithinAnEighthOfAnOctave)
{
    const struct
    {
        double rate;
        int fallbacks;
        double highestHz;
    } cases[] = {
        { 44100.0, 0, 0.0 },
        { 48000.0, 0, 0.0 },
        { 96000.0, 9, 32.2 },
        { 192000.0, 33, 64.3 },
    };
    CurveAnalyser analyser;
    for (const auto& c : cases)
    {
        analyser.buildTaps (c.rate);
        int count = 0;
        double highest = 0.0;
        for (int i = 0; i < CurveAnalyser::numBands; ++i)
        {
            if (!analyser.interpolates (i))
                continue;
            ++count;
            // Overwritten at each fallback band; it ends as the highest centre because the bands
            // run upwards in frequency.
            highest = analyser.bandCentresHz()[(size_t) i];
            const auto& taps = analyser.taps (i);
            ASSERT_EQ (taps.size(), 2u);
            // Two neighbouring bins whose weights add up to one: equal power in both bins gives
            // that same power in the band, so the fallback does not shift the level.
            EXPECT_EQ (taps[1].bin, taps[0].bin + 1);
            EXPECT_NEAR (taps[0].weight + taps[1].weight, 1.0f, 1e-6f);
        }
        EXPECT_EQ (count, c.fallbacks) << c.rate << " Hz";
        if (count > 0)
        {
            EXPECT_NEAR (highest, c.highestHz, 0.05) << c.rate << " Hz";
        }
    }
}

TEST (CurveAnalyserBands, HalfSizeTransformGivesTheFullRealTransformsPower)
{
    constexpr int order = 14, size = 1 << order;
    juce::Random random (3);
    // The reference transform works in place and needs twice its size in floats. The power array
    // holds half the size, so the Nyquist bin is not compared.
    std::vector<float> frame ((size_t) size), full ((size_t) size * 2, 0.0f), power ((size_t) size / 2);
    // The fixed seed makes the noise repeatable; it spreads over the bins while the sine adds one
    // strong peak.
    for (int n = 0; n < size; ++n)
        frame[(size_t) n] = full[(size_t) n] = random.nextFloat() * 2.0f - 1.0f + 0.3f * std::sin (0.05f * n);

    tarvelui::PowerSpectrum spectrum (order);
    spectrum.compute (frame.data(), power.data());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (full.data());

    // The tolerance follows the strongest bin, because float rounding errors scale with the large
    // values; a tolerance relative to a weak bin would be too strict. The reference gives
    // magnitudes, hence the squaring.
    const float peak = *std::max_element (power.begin(), power.end());
    for (int k = 0; k < size / 2; ++k)
        ASSERT_NEAR (power[(size_t) k], full[(size_t) k] * full[(size_t) k], peak * 1e-5f) << "bin " << k;
}

TEST (CurveAnalyserBands, TellsWhetherTheDrawingMoved)
{
    auto ring = std::make_unique<tarvelpro::AnalysisRing>();
    CurveAnalyser analyser;
    analyser.buildTaps (48000.0);
    for (int n = 0; n < tarvelpro::AnalysisRing::size; ++n)
        ring->push (0.5f * (float) std::sin (0.1 * n), 0.0f);
    EXPECT_TRUE (analyser.analyse (*ring, 0, true));
    EXPECT_FALSE (analyser.analyse (*ring, 1, true)) << "a silent side stays below the plot";

    for (int n = 0; n < tarvelpro::AnalysisRing::size; ++n)
        ring->push (0.0f, 0.0f);
    int ticks = 0;
    // Each call is one display update, and the loop ends at the first one that moves nothing. The
    // assertion caps it, so a display that never settles fails instead of hanging.
    while (analyser.analyse (*ring, 0, true))
        ASSERT_LT (++ticks, 200) << "the display keeps moving in silence";
    EXPECT_GT (ticks, 30) << "it falls 1 dB per update from the sine's level";
    const auto& levels = analyser.levels (0);
    // Coming to rest is right only once every band is at or below the lowest level shown.
    EXPECT_LE (*std::max_element (levels.begin(), levels.end()), CurveAnalyser::shownLowDb);
}

TEST (CurveAnalyserBands, FallbackWeightsStayBetweenZeroAndOneAtVeryHighRates)
{
    CurveAnalyser analyser;
    // Bins are 23.4 Hz apart here. Extending the line through bins 1 and 2 down to 20 Hz, for
    // example, would give weights of about 1.15 and -0.15, which the checks below rule out.
    analyser.buildTaps (384000.0); // the lowest band centres fall below the first bin
    for (int i = 0; i < CurveAnalyser::numBands; ++i)
        for (const auto& tap : analyser.taps (i))
        {
            ASSERT_GE (tap.weight, 0.0f) << "band " << i;
            ASSERT_LE (tap.weight, 1.0f) << "band " << i;
        }
}

namespace
{
/** A curve view on a prepared processor, its analyser fed straight through the processor's ring. */
struct CurveAnalyserView : tarveltest::ProcessorFixture
{
    /** A fresh processor and view at that rate and channel count. */
    void start (double rate, int channels)
    {
        // The view refers to the processor and clears its feed flag on closing, so it has to go
        // before the processor is replaced.
        view.reset();
        processor = std::make_unique<TarvelProcessor>();
        prepare (rate, 512, channels);
        view = std::make_unique<CurveDrawer> (*processor);
        view->setSize (1192, 240);
        view->analyzerTilt = false;
    }

    void TearDown() override
    {
        view.reset();
        ProcessorFixture::TearDown();
    }

    /** Fills the whole ring with a signal: mid(n), side(n). */
    void fill (const std::function<float (int)>& mid, const std::function<float (int)>& side)
    {
        for (int n = 0; n < tarvelpro::AnalysisRing::size; ++n)
            processor->analysis.push (mid (n), side (n));
    }

    // Stands in for the view's timer; the argument tells the view that it is shown.
    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            view->tick (true);
    }

    int loudestBand (int signal) const
    {
        const auto& levels = view->analyser().levels (signal);
        return (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    }

    // Distances are compared as log ratios, so "nearest" is meant in octaves: 50 Hz is nearer to
    // 70 Hz than to 30 Hz, though both are 20 Hz away.
    int nearestBand (double hz) const
    {
        const auto& centres = view->analyser().bandCentresHz();
        int best = 0;
        for (int i = 1; i < (int) centres.size(); ++i)
            if (std::abs (std::log (centres[(size_t) i] / hz)) <
                std::abs (std::log (centres[(size_t) best] / hz)))
                best = i;
        return best;
    }

    std::unique_ptr<CurveDrawer> view;
};

float sine (double hz, double rate, int n)
{
    return (float) std::sin (juce::MathConstants<double>::twoPi * hz * n / rate);
}
} // namespace

TEST_F (CurveAnalyserView, FullScaleSineLandsAtZeroDbOnItsBand)
{
    // on a bin, in a band that gathers that one bin: 48 kHz, bin 7 (20.5 Hz); 96 kHz, bin 4 (23.4 Hz)
    const struct
    {
        double rate;
        int bin;
    } cases[] = { { 48000.0, 7 }, { 96000.0, 4 } };
    for (const auto& c : cases)
    {
        start (c.rate, 2);
        // Computed from the bin number rather than typed in rounded, since a sine between two bins
        // would split its power and read lower.
        const double hz = c.bin * c.rate / CurveAnalyser::fftSize;
        fill ([&] (int n) { return sine (hz, c.rate, n); }, [] (int) { return 0.0f; });
        ticks (40); // the power smoothing settles
        ASSERT_TRUE (view->isAnalysing());
        const int band = nearestBand (hz);
        const auto& levels = view->analyser().levels (0);
        EXPECT_NEAR (levels[(size_t) band], 0.0, 0.1) << c.rate << " Hz, band " << band;
        EXPECT_LT (*std::max_element (levels.begin(), levels.end()), 0.1f) << c.rate;
        std::printf ("%g Hz sine at %g Hz: %.2f dB on band %d\n", hz, c.rate, levels[(size_t) band], band);
    }
}

TEST_F (CurveAnalyserView, SinePeaksAtItsBandTiltAddsThreeDbPerOctaveAndTheDisplayFallsOneDbPerTick)
{
    start (48000.0, 2);
    for (const double hz : { 100.0, 1000.0, 6000.0 })
    {
        fill ([&] (int n) { return 0.5f * sine (hz, 48000.0, n); }, [] (int) { return 0.0f; });
        // At one dB per tick this also lets the previous sine's band fall by up to 40 dB, so that
        // the new one is the loudest.
        ticks (40);
        EXPECT_NEAR (loudestBand (0), nearestBand (hz), 1) << hz << " Hz";
    }

    const int band = loudestBand (0);
    const float flat = view->analyser().levels (0)[(size_t) band];
    view->analyzerTilt = true;
    ticks (1);
    const double centre = view->analyser().bandCentresHz()[(size_t) band];
    // The band is the one left from the 6 kHz sine. The tilt pivots at 1 kHz, so about 3 * log2(6)
    // = 7.8 dB is added there.
    EXPECT_NEAR (view->analyser().levels (0)[(size_t) band], flat + 3.0 * std::log2 (centre / 1000.0), 1e-3);

    fill ([] (int) { return 0.0f; }, [] (int) { return 0.0f; });
    const float before = view->analyser().levels (0)[(size_t) band];
    for (int k = 1; k <= 5; ++k)
    {
        ticks (1);
        // Compared with the level before the silence, not with the previous tick, so a step of
        // slightly wrong size would add up. The tilt stays on and cancels out.
        EXPECT_FLOAT_EQ (view->analyser().levels (0)[(size_t) band], before - (float) k) << "tick " << k;
    }
}

TEST_F (CurveAnalyserView, SideAndOverAreComputedOnlyOnARoutedPair)
{
    const struct
    {
        int channels;
        int right;
        bool side;
    } cases[] = { { 1, 1, false }, { 2, -1, false }, { 2, 1, true } };
    for (const auto& c : cases)
    {
        start (48000.0, c.channels);
        processor->setChannels (0, c.right);
        // With mid off and side asked for, the view must still count as analysing even where no
        // side can be computed.
        view->analyzerSide = view->analyzerOver = true;
        view->analyzerMid = false;
        // The side signal is pushed in every case, so levels left at the floor show that nothing
        // was computed, not that the input was silent.
        fill ([] (int n) { return sine (440.0, 48000.0, n); },
              [] (int n) { return sine (440.0, 48000.0, n); });
        ticks (3);
        EXPECT_TRUE (view->isAnalysing());
        const auto& side = view->analyser().levels (1);
        const bool computed =
            std::any_of (side.begin(), side.end(), [] (float v) { return v != CurveAnalyser::floorDb; });
        EXPECT_EQ (computed, c.side) << c.channels << " channels, right input " << c.right;
    }
}

TEST_F (CurveAnalyserView, TheProcessorFeedsTheRingOnlyWhileTheAnalyserIsShown)
{
    start (48000.0, 2);
    view->tick (true);
    EXPECT_TRUE (processor->analysisWanted.load());
    EXPECT_TRUE (view->isAnalysing());

    view->tick (false); // hidden
    EXPECT_FALSE (processor->analysisWanted.load());
    EXPECT_FALSE (view->isAnalysing());

    // Switching the analyser off must stop the feed on its own, even while the view is shown.
    processor->apvts.state.setProperty ("analyzer", false, nullptr);
    view->tick (true);
    EXPECT_FALSE (processor->analysisWanted.load());
    EXPECT_FALSE (view->isAnalysing());

    // Switched on again so that the feed is running when the view is destroyed; otherwise the last
    // check would prove nothing.
    processor->apvts.state.setProperty ("analyzer", true, nullptr);
    view->tick (true);
    view.reset();
    EXPECT_FALSE (processor->analysisWanted.load()) << "a closed view stops the feed";
}
