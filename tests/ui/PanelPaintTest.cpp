/*
 * Paints the front and calibration faces off screen and checks the pixels, then times the same
 * paints. paintAt() gives the reference pictures; the tests compare single pixels or sampled grids
 * of them with the bank's cached frames, with a second picture in another state, or with a clipped
 * repaint. The tube test needs no panel and checks the drawn glass directly against voltages. The
 * last test feeds the panel from a running processor, prints the costs, and writes PNG files when
 * an environment variable names a folder.
 */
#include "PanelTestSupport.h"

#include "ui/panel/PanelMonitor.h"
#include "ui/panel/TestPointTube.h"

#include <chrono>
#include <iostream>
#include <tuple>

using tarveltest::PanelFixture;

namespace
{

// Calls paint() directly, so child components are not drawn. The view keeps its 1192 × 294 layout
// coordinates and the transform alone enlarges them: at 2.5 the image is 2980 × 735. The image
// starts transparent, so an area that paint() leaves out shows up as transparent pixels.
juce::Image paintAt (juce::Component& view, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1192.0f * scale),
                       juce::roundToInt (294.0f * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    view.paint (g);
    return image;
}

// Wall-clock time of one call. The steady clock cannot jump when the system time is adjusted, but
// time lost to other processes is included, which is why the callers below repeat the work and
// keep the smallest value.
double millisecondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

class PanelPaint : public PanelFixture
{
protected:
    /** Compares the opaque pixels of a knob's frame with the painted image at the expected device position.
     */
    void expectKnobOnGrid (float scale, int expectedPx, int expectedLeft, int expectedTop)
    {
        // The value and the frame number 53 used below belong together: 4.2 has to select that
        // frame of the strip, so changing one means changing the other.
        set ("lowBoost", 4.2f);
        const auto painted = paintAt (*front, scale);
        const auto scaleKey = juce::String (scale, 4);
        // Checked with count() before the entry is read, because operator[] on a map would insert
        // an empty image under a missing key.
        ASSERT_EQ (bank->faceCache.count ("front@" + scaleKey), 1u);
        EXPECT_EQ (bank->faceCache["front@" + scaleKey].getWidth(), juce::roundToInt (1192 * scale));
        EXPECT_EQ (bank->faceCache["front@" + scaleKey].getHeight(), juce::roundToInt (294 * scale));

        const auto key = "bouton-niveau.png@" + juce::String (expectedPx) + "@" + scaleKey;
        ASSERT_EQ (bank->frameCache.count (key), 1u) << key;
        const auto frame = bank->frame ("bouton-niveau.png", 53, expectedPx);
        ASSERT_EQ (frame.getWidth(), expectedPx);

        int compared = 0, differing = 0;
        // Every third pixel in both directions is enough: a 271 px frame still gives 91 × 91
        // samples.
        for (int y = 0; y < expectedPx; y += 3)
            for (int x = 0; x < expectedPx; x += 3)
            {
                const auto source = frame.getPixelAt (x, y);
                // Translucent pixels are blended with the background and cannot equal the frame,
                // so only fully opaque ones are compared.
                if (source.getAlpha() != 255)
                    continue;
                ++compared;
                if (painted.getPixelAt (expectedLeft + x, expectedTop + y) != source)
                    ++differing;
            }
        // Without this lower limit a frame with no opaque pixels would pass, since nothing would
        // differ.
        EXPECT_GT (compared, 100) << "the knob strip has opaque pixels to compare";
        EXPECT_EQ (differing, 0) << "one image pixel per device pixel, at the rounded device position";

        // the background is blitted one to one as well
        const auto& face = bank->faceCache["front@" + scaleKey];
        // Holds only while nothing is drawn over this spot near the top-left corner.
        EXPECT_EQ (painted.getPixelAt (7, 9), face.getPixelAt (7, 9));
    }
};

// In numbers: 76 × 100 ÷ 70 × 2.5 = 271.43, so 271. The corner falls on 675 − 135.5 = 539.5 and
// 295 − 135.5 = 159.5, rounded to 540 and 160.
TEST_F (PanelPaint, AtTwoAndAHalfTheBigKnobComesFromA271PixelFrame)
{
    // 125 % zoom on a 2× display: the 76 px knob is 76 × 100 ÷ 70 layout px, 271 device px;
    // its top-left is round(270 × 2.5 − 135.5), round(118 × 2.5 − 135.5)
    expectKnobOnGrid (2.5f, 271, 540, 160);
}

TEST_F (PanelPaint, AtTwoTheBigKnobComesFromA217PixelFrame)
{
    // 76 × 100 ÷ 70 × 2 = 217.14, so 217; the corner is 540 − 108.5 = 431.5 and 236 − 108.5 =
    // 127.5, rounded to 432 and 128.
    expectKnobOnGrid (2.0f, 217, 432, 128);
}

TEST_F (PanelPaint, EconomyVeilsTheAmplifierFramesButNotInfo)
{
    // A point 6 px inside the bottom-left corner of a frame. The pictures are painted at scale 1,
    // so layout and device coordinates are the same here.
    const auto f = [this] (const char* id)
    {
        const auto r = calib->rectOf (id);
        return juce::Point<int> (r.getX() + 6, r.getBottom() - 6);
    };
    // Has to be painted before economy is switched on; it relies on a fresh processor starting
    // with economy off.
    const auto plain = paintAt (*calib, 1.0f);
    set ("economy", 1.0f);
    const auto veiled = paintAt (*calib, 1.0f);
    for (const char* id : { "f_stage1", "f_stage2", "f_tp", "f_iron" })
    {
        const auto p = f (id);
        // The small tolerance lets equal brightness through, so this line only rules out a lighter
        // pixel; the next check demands that the pixel did change.
        EXPECT_LT (veiled.getPixelAt (p.x, p.y).getBrightness(),
                   plain.getPixelAt (p.x, p.y).getBrightness() + 1.0e-6f)
            << id;
        EXPECT_NE (veiled.getPixelAt (p.x, p.y), plain.getPixelAt (p.x, p.y)) << id;
    }
    const auto info = f ("f_cal");
    EXPECT_EQ (veiled.getPixelAt (info.x, info.y), plain.getPixelAt (info.x, info.y));
}

TEST_F (PanelPaint, RepaintingOneAreaDrawsItAsAFullPaintDoes)
{
    // Node 1 gets a bias, an upper limit and a recent swing, so that the tube has its marker and
    // its light to draw. The readings must stay untouched from here on, as the full picture and
    // the partial ones are compared.
    calib->readings.nodeBias[1] = 12.5;
    calib->readings.nodeHigh[1] = 22.0;
    calib->readings.extremesValid = true;
    calib->readings.extremeMin[1] = 10.0f;
    calib->readings.extremeMax[1] = 15.0f;
    calib->readings.outPeakDbu = 3.0;
    const auto full = paintAt (*calib, 2.0f);

    // the areas the monitor repaints, each alone as the framework would clip them
    for (const auto area :
         { calib->rectOf ("tp").expanded (2), calib->rectOf ("f_cal"), calib->findControl ("iron")->bounds })
    {
        // A new image for each area, so that pixels from an earlier area cannot hide something
        // this one fails to draw.
        juce::Image image (juce::Image::ARGB, full.getWidth(), full.getHeight(), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        // The clip is given in layout pixels and therefore has to follow the transform; set before
        // it, the area would cover device pixels and lie in the wrong place.
        g.reduceClipRegion (area);
        calib->paint (g);
        // getPixelAt() works in device pixels, twice the layout coordinates at this scale. The
        // steps of 2 below then test one device pixel for each layout pixel.
        const auto device = area * 2;
        int differing = 0;
        for (int y = device.getY(); y < device.getBottom(); y += 2)
            for (int x = device.getX(); x < device.getRight(); x += 2)
                differing += image.getPixelAt (x, y) != full.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << area.toString();
    }
}

TEST (TestPointTube, WindowTintMarkerAndLitBand)
{
    tarvelui::TestPointReadings r;
    r.nodeBias[0] = 12.0;
    r.nodeLow[0] = 6.0;
    r.nodeHigh[0] = 18.0;
    const int rows = 240, columns = 34;
    // Row whose centre lies nearest to a voltage, with 24 V at the top and 0 V at the bottom. 240
    // rows make ten rows per volt: 12 V gives 0.5 × 240 − 0.5 = 119.5, rounded to row 120.
    const auto rowOf = [&] (double volts) { return juce::roundToInt ((1.0 - volts / 24.0) * rows - 0.5); };

    const auto dark = tarvelui::makeTestPointTube (r, 0, columns, rows);
    ASSERT_EQ (dark.getWidth(), columns);
    ASSERT_EQ (dark.getHeight(), rows);
    // Spreads the voltage over rows − 1 steps instead of row centres; for 12 V that is 0.5 × 239 =
    // 119.5, again row 120.
    const auto marker = dark.getPixelAt (columns / 2, juce::roundToInt ((1.0 - 12.0 / 24.0) * (rows - 1)));
    EXPECT_GT (marker.getGreen(), 240) << "a bright line at the quiescent voltage";
    // 9 V lies inside the 6 to 18 V window and 22 V above it. Both are well away from the 12 V
    // marker, which would otherwise be what is measured.
    const auto inside = dark.getPixelAt (columns / 2, rowOf (9.0));
    const auto outside = dark.getPixelAt (columns / 2, rowOf (22.0));
    EXPECT_LT (inside.getRed(), 40) << "dark glass inside the window without audio";
    EXPECT_GT (outside.getRed(), inside.getRed() + 30) << "dull red outside the window";
    EXPECT_LT (dark.getPixelAt (0, rowOf (9.0)).getGreen(), inside.getGreen()) << "darker at the sides";

    // The recent swing, 9 to 15 V, is narrower than the window. That leaves 10.5 V lit, while 3 V
    // is outside both and must keep the exact colour of the dark tube.
    r.extremesValid = true;
    r.extremeMin[0] = 9.0f;
    r.extremeMax[0] = 15.0f;
    const auto lit = tarvelui::makeTestPointTube (r, 0, columns, rows);
    EXPECT_GT (lit.getPixelAt (columns / 2, rowOf (10.5)).getGreen(), 150) << "lit inside the recent swing";
    EXPECT_EQ (lit.getPixelAt (columns / 2, rowOf (3.0)), dark.getPixelAt (columns / 2, rowOf (3.0)))
        << "no light outside it";
    // Both points are just inside the ends of the swing, 0.2 V from 15 and from 9, where the two
    // tints are furthest apart.
    const auto upper = lit.getPixelAt (columns / 2, rowOf (14.8));
    const auto lower = lit.getPixelAt (columns / 2, rowOf (9.2));
    EXPECT_GT (upper.getRed(), lower.getRed()) << "amber upwards";
    EXPECT_GT (lower.getBlue(), upper.getBlue()) << "blue downwards";

    // The swing stays valid, so economy alone has to put the light out; the pixel must match the
    // tube drawn before there was any swing.
    r.economy = true;
    EXPECT_EQ (tarvelui::makeTestPointTube (r, 0, columns, rows).getPixelAt (columns / 2, rowOf (10.5)),
               dark.getPixelAt (columns / 2, rowOf (10.5)))
        << "no light in economy mode";
}

TEST_F (PanelPaint, CostsAndPictures)
{
    // live readings: a sine through the processor, measured by the monitor
    juce::AudioProcessor::BusesLayout layout;
    // The layout is set first, then the rate and block size, then the processor is prepared, so
    // that preparation sees the final stereo setup.
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    set ("gainIn", 12.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 10; ++block)
    {
        // The phase counts on from block to block, so the sine has no jump at a block edge: one
        // period is 2π ÷ 0.03, about 209 samples, or 229 Hz at 48 kHz. The buffer is refilled each
        // time because processBlock() works in place.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.7f * (float) std::sin (0.03 * (block * 512 + i)));
        processor->processBlock (buffer, midi);
    }
    tarvelui::PanelMonitor monitor;
    float lampPeak = 0.0f, lampLevel = 0.0f;
    int lampIndex = 1;
    // Stands in for the timer: one call measures the processor and fills the readings of the
    // calibration face. Without valid extremes the paints timed below would leave out the tube's
    // light, hence the assertion.
    monitor.tick (*processor, lampPeak, lampLevel, lampIndex, *front, *calib);
    front->setLamp (1, 0.8f);
    ASSERT_TRUE (calib->readings.extremesValid);

    for (const float scale : { 1.0f, 2.0f })
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1192.0f * scale),
                           juce::roundToInt (294.0f * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto paintOnce = [&] (juce::Component& view)
        { return millisecondsOf ([&] { view.paint (g); }); };
        // The smallest of five runs is the one least disturbed by other work on the machine.
        const auto bestOfFive = [&] (juce::Component& view)
        {
            double best = 1.0e9;
            for (int i = 0; i < 5; ++i)
                best = std::min (best, paintOnce (view));
            return best;
        };

        // The first paint of a face after this call is the cold one, so the order of the next four
        // lines matters. The calibration face is painted second, and its cold figure can profit
        // from whatever the front face already made the bank load.
        bank->load(); // empties every cache
        const double frontCold = paintOnce (*front);
        const double frontCached = bestOfFive (*front);
        const double calibCold = paintOnce (*calib);
        const double calibCached = bestOfFive (*calib);
        std::cout << "paint at " << scale << "x, front face: " << frontCold << " ms cold, " << frontCached
                  << " ms cached; calibration face: " << calibCold << " ms cold, " << calibCached
                  << " ms cached" << std::endl;
        RecordProperty (("frontCachedMs" + juce::String (scale, 0)).toStdString(),
                        juce::String (frontCached, 2).toStdString());
        RecordProperty (("calibCachedMs" + juce::String (scale, 0)).toStdString(),
                        juce::String (calibCached, 2).toStdString());
        // The only demand on speed is relative, cached against cold, so the test does not depend
        // on how fast the machine is.
        EXPECT_LT (frontCached, frontCold);
    }
    double tube = 1.0e9;
    for (int i = 0; i < 5; ++i)
        tube = std::min (tube,
                         millisecondsOf ([&] { tarvelui::makeTestPointTube (calib->readings, 1, 68, 336); }));
    std::cout << "one test-point tube at 2x (68 x 336 px): " << tube << " ms" << std::endl;

    // what the 20 Hz monitor and the lamp cost: one area repainted at 2x
    const auto lampArea = [&]
    {
        for (const auto& e : bank->layout.front)
            if (e.id == "lamp")
                return front->boundsOf (e);
        return juce::Rectangle<int>();
    }();
    // The first entry spells out the tuple type, from which the type of the list is deduced; the
    // other two are converted to it.
    for (const auto& [name, view, area] :
         { std::tuple<const char*, tarveltest::TestPanel*, juce::Rectangle<int>>{
               "test points", calib.get(), calib->rectOf ("tp").expanded (2) },
           { "INFO box", calib.get(), calib->rectOf ("f_cal") },
           { "lamp", front.get(), lampArea } })
    {
        juce::Image image (juce::Image::ARGB, 2384, 588, true);
        double best = 1.0e9;
        for (int i = 0; i < 5; ++i)
        {
            // A new context for each run, since transforms and clips add up on an existing one.
            // Setting it up stays outside the measured time.
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            g.reduceClipRegion (area);
            best = std::min (best, millisecondsOf ([&] { view->paint (g); }));
        }
        std::cout << "repaint of the " << name << " area at 2x: " << best << " ms" << std::endl;
    }

    // where a cold paint goes: composing a face background, decoding and scaling the big knob's strip
    const double face = millisecondsOf (
        [&]
        {
            // juce::Image objects share their pixels when copied; createCopy() keeps the engraving
            // from being drawn into an image the bank may still hold.
            auto composed = bank->decode ("matiere-facade.png").createCopy();
            juce::Graphics onto (composed);
            onto.drawImageAt (bank->decode ("gravures-facade.png"), 0, 0);
            tarvelui::ImageBank::resample (composed, 2384, 588);
        });
    // The strip is one frame wide and 128 frames tall, so at 217 px it is scaled to 217 × 27776.
    const double strip = millisecondsOf (
        [&] { tarvelui::ImageBank::resample (bank->decode ("bouton-niveau.png"), 217, 217 * 128); });
    std::cout << "front background composed at 2x: " << face
              << " ms; big knob strip decoded and scaled to 217 px: " << strip << " ms" << std::endl;

    // The pictures are optional: without the variable the test ends here and writes nothing.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TARVEL_PANEL_PNG_DIR", {});
    if (folder.isEmpty())
        return;
    juce::File (folder).createDirectory();
    const auto write = [&] (juce::Component& view, float scale, const juce::String& name)
    {
        juce::PNGImageFormat png;
        juce::FileOutputStream out (juce::File (folder).getChildFile (name));
        // A juce::FileOutputStream opens an existing file at its end. Going back to the start and
        // truncating replaces an older picture instead of appending to it.
        out.setPosition (0);
        out.truncate();
        // A failed assertion leaves only this lambda, so the remaining pictures are still
        // attempted.
        ASSERT_TRUE (png.writeImageToStream (paintAt (view, scale), out));
    };
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto suffix = juce::String (juce::roundToInt (scale)) + "x.png";
        write (*front, scale, "front-" + suffix);
        write (*calib, scale, "calib-" + suffix);
    }
    click (*calib, centreOf (*calib, "factory") + juce::Point<float> (10.0f, 10.0f));
    set ("economy", 1.0f);
    // Ticked again after economy is switched on, so that the picture shows readings taken in that
    // mode.
    monitor.tick (*processor, lampPeak, lampLevel, lampIndex, *front, *calib);
    write (*calib, 2.0f, "calib-economy-armed-2x.png");
}

} // namespace
