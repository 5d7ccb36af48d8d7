/*
 * Drives the system bar's unit conversions, readout texts and click zones as plain functions, then
 * its meters against a real processor. The meter tests follow one path: audio blocks go through
 * the processor, a tick lets the bar take what was measured, and only then are lanes, hold and
 * labels read. Clicks are synthesised at fixed bar coordinates, so moving a zone in the bar means
 * moving the x values here.
 */
#include "MouseEvents.h"
#include "support/ProcessorFixture.h"

#include "ui/companions/SystemBar.h"

#include <gtest/gtest.h>

using tarvelui::SystemBar;

TEST (SystemBarText, ConversionsAndReadouts)
{
    EXPECT_NEAR (SystemBar::inputDb (0.7745967 * std::sqrt (2.0)), 0.0, 1e-9); // 0 dBu sine
    EXPECT_NEAR (SystemBar::outputDb (0.5), -6.0206, 1e-4);
    // By formula 1e-9 would read about -180.8, so the exact -200 shows a floor that takes over
    // before the logarithm gets that low.
    EXPECT_EQ (SystemBar::inputDb (1e-9), -200.0);
    EXPECT_EQ (SystemBar::outputDb (0.0), -200.0);

    // The sign follows the rounded text: 0.049 shows "0.0" without a plus, while 0.05 rounds up to
    // "+0.1". At the low end -119.96 still prints as a number, but -120.5 shares the text of the
    // -200 floor.
    const struct { double hold; const char* text; } holds[] = {
        { -200.0, "\xe2\x80\x94" }, { -120.5, "\xe2\x80\x94" }, { -119.96, "-120.0" }, { -3.04, "-3.0" },
        { 0.0, "0.0" }, { 0.049, "0.0" }, { 0.05, "+0.1" }, { 6.0, "+6.0" },
    };
    for (const auto& h : holds)
        EXPECT_EQ (SystemBar::holdText (h.hold), juce::String::fromUTF8 (h.text)) << h.hold;

    EXPECT_EQ (SystemBar::latencyText (1), "1 sample");
    EXPECT_EQ (SystemBar::latencyText (0), "0 samples");
    EXPECT_EQ (SystemBar::latencyText (72), "72 samples");
}

TEST (SystemBarText, ZonesAreHalfOpen)
{
    EXPECT_EQ (SystemBar::zoneAt ({ 10.0f, 4.0f }), SystemBar::names);
    EXPECT_EQ (SystemBar::zoneAt ({ 198.0f, 20.0f }), SystemBar::none);
    EXPECT_EQ (SystemBar::zoneAt ({ 1147.0f, 20.0f }), SystemBar::none);
    // A left edge belongs to its zone: 1147 hits nothing, 1148 already hits the icon.
    EXPECT_EQ (SystemBar::zoneAt ({ 1148.0f, 20.0f }), SystemBar::calibrationIcon);
    EXPECT_EQ (SystemBar::zoneAt ({ 1120.0f, 37.9f }), SystemBar::curveIcon);
}

namespace
{
struct SystemBarMeters : tarveltest::ProcessorFixture
{
    // Eight blocks make 4096 samples, about 85 ms at 48 kHz; the last argument counts the samples
    // already played. An onlyChannel of -1 keeps the sine on every channel.
    void runSine (int channels, float amplitude, int onlyChannel = -1)
    {
        for (int b = 0; b < 8; ++b)
        {
            auto block = sineBlock (channels, 512, 1000.0, 48000.0, amplitude, b * 512);
            if (onlyChannel >= 0)
                for (int ch = 0; ch < channels; ++ch)
                    if (ch != onlyChannel)
                        block.clear (ch, 0, 512);
            process (block);
        }
    }

    void runSilence (int channels)
    {
        juce::AudioBuffer<float> block (channels, 512);
        for (int b = 0; b < 8; ++b)
        {
            block.clear(); // processing is in place
            process (block);
        }
    }
};
} // namespace

TEST_F (SystemBarMeters, InstantRiseThenFallOf08DbPerTick)
{
    prepare (48000.0, 512, 2);
    SystemBar bar (*processor);
    runSine (2, 0.5f);
    bar.tick();
    const double risen = bar.outputMeterValues().lane0;
    EXPECT_GT (risen, -12.0);
    EXPECT_NEAR (bar.outputMeterValues().hold, juce::jmax (risen, bar.outputMeterValues().lane1), 1e-9);

    runSilence (2); // past the tail
    bar.tick(); // takes the tail's peaks
    const double before = bar.outputMeterValues().lane0;
    runSilence (2);
    bar.tick();
    // The first silent run may still carry peaks from the tail, so the fall is measured from the
    // tick after it, where nothing but the 0.8 dB step acts.
    EXPECT_NEAR (bar.outputMeterValues().lane0, before - 0.8, 1e-9);
    EXPECT_NEAR (bar.outputMeterValues().hold, juce::jmax (risen, bar.outputMeterValues().lane1), 0.5)
        << "the hold stays until clicked";

    bar.mouseDown (mouseEventAt (bar, 700.0f, 20.0f));
    EXPECT_EQ (bar.outputMeterValues().hold, -200.0);
}

TEST_F (SystemBarMeters, UnroutedLaneIsDimAndLeavesTheHoldAlone)
{
    prepare (48000.0, 512, 2);
    processor->setChannels (0, -1);
    SystemBar bar (*processor);
    runSine (2, 0.5f, 1); // signal only on the unrouted channel
    bar.tick();
    EXPECT_TRUE (processor->meterLaneDim (1));
    EXPECT_GT (bar.outputMeterValues().lane1, -20.0) << "the other channel is still shown";
    EXPECT_LT (bar.outputMeterValues().hold, -120.0) << "but it does not raise the hold";
    EXPECT_EQ (bar.currentChannelLabel(), "L R");
}

TEST_F (SystemBarMeters, MidOnAMonoBusDoesNothing)
{
    prepare (48000.0, 512, 1);
    SystemBar bar (*processor);
    bar.tick();
    EXPECT_EQ (bar.currentChannelLabel(), "MONO");
    // The same point switches a stereo bus to mode 1 in the next test.
    bar.mouseDown (mouseEventAt (bar, 919.0f, 20.0f));
    EXPECT_EQ (processor->stereoMode(), 0);
}

TEST_F (SystemBarMeters, MidSideLabelAndModeText)
{
    prepare (48000.0, 512, 2);
    SystemBar bar (*processor);
    bar.mouseDown (mouseEventAt (bar, 919.0f, 20.0f));
    EXPECT_EQ (processor->stereoMode(), 1);
    runSine (2, 0.25f);
    bar.tick();
    EXPECT_EQ (bar.currentChannelLabel(), "M S");
    EXPECT_EQ (bar.currentModeText(), "FULL " + juce::String (processor->getEngine().latencySamples()));
}
