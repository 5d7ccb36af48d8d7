#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

namespace tarveltest
{

/** Programme-like stereo material: kick and snare, a bass line, a chord of detuned voices spread across the
    pair, hats and a pink noise bed, peaking near −6 dBFS. Blocks must be asked for in order. */
class Programme
{
public:
    explicit Programme (double sampleRate)
        : rate (sampleRate)
    {
    }

    void fill (juce::AudioBuffer<float>& block)
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        const double beat = rate * 0.5; // 120 per minute
        const double bassNotes[] = { 41.2, 41.2, 55.0, 49.0 };
        const double chord[] = { 220.0, 277.2, 329.6, 440.0, 554.4 };
        for (int i = 0; i < block.getNumSamples(); ++i, ++n)
        {
            const double t = (double) n / rate;
            const int beatIndex = (int) ((double) n / beat);
            const double inBeat = std::fmod ((double) n, beat) / rate;
            const double inHalf = std::fmod ((double) n, beat / 2.0) / rate;

            const double kick = 0.42 * std::exp (-inBeat * 8.0) *
                                std::sin (twoPi * (48.0 * inBeat + 2.5 * (1.0 - std::exp (-inBeat * 35.0))));
            const double noise = random.nextFloat() * 2.0f - 1.0f;
            snareBand += 0.35 * (noise - snareBand);
            const double snare = beatIndex % 2 == 1
                                     ? std::exp (-inBeat * 14.0) *
                                           (0.07 * snareBand + 0.12 * std::sin (twoPi * 185.0 * inBeat))
                                     : 0.0;
            // hats and their room: independent noise on each side, as wide as the mix gets
            const double noiseRight = random.nextFloat() * 2.0f - 1.0f;
            hatLow += 0.5 * (noise - hatLow);
            hatLowRight += 0.5 * (noiseRight - hatLowRight);
            const double hatEnvelope = 0.09 * std::exp (-inHalf * 30.0);

            const double bassHz = bassNotes[beatIndex / 2 % 4];
            double bass = 0.0;
            for (int h = 1; h <= 8; ++h)
                bass += std::sin (twoPi * bassHz * h * t) / (h * 1.4);
            bass *= 0.1 * (0.6 + 0.4 * std::exp (-inBeat * 3.0));

            double left = kick + snare + bass + hatEnvelope * (noise - hatLow);
            double right = kick + snare + bass + hatEnvelope * (noiseRight - hatLowRight);
            for (size_t v = 0; v < std::size (chord); ++v)
            {
                const double pan = -0.8 + 0.4 * (double) v;
                for (int side = 0; side < 2; ++side)
                {
                    const double hz = chord[v] * (side == 0 ? 0.996 : 1.004);
                    double voice = 0.0;
                    for (int h = 1; h <= 10; ++h)
                        voice += std::sin (twoPi * hz * h * t + h * v) / (h * h * 0.6 + 0.4 * h);
                    voice *= 0.012 * (1.0 + 0.25 * std::sin (twoPi * 0.4 * t + (double) v));
                    (side == 0 ? left : right) += voice * (side == 0 ? 1.0 - pan : 1.0 + pan);
                }
            }

            // a pink noise bed, −45 dB or so, independent on each side like a room's tail
            left += pinkLeft.next (noise);
            right += pinkRight.next (noiseRight);

            block.setSample (0, i, (float) left);
            if (block.getNumChannels() > 1)
                block.setSample (1, i, (float) right);
        }
    }

private:
    double rate;
    long long n = 0;
    juce::Random random{ 17 };
    double snareBand = 0.0, hatLow = 0.0, hatLowRight = 0.0;

    /** Pink noise from white: three first-order sections. */
    struct Pink
    {
        double a = 0.0, b = 0.0, c = 0.0;
        double next (double white)
        {
            a = 0.99765 * a + white * 0.0990460;
            b = 0.96300 * b + white * 0.2965164;
            c = 0.57000 * c + white * 1.0526913;
            return 0.0015 * (a + b + c + white * 0.1848);
        }
    };
    Pink pinkLeft, pinkRight;
};

/** Writes a picture of a component when TARVEL_SNAPSHOT_DIR names a folder (for looking at, not checked). */
inline void saveSnapshot (juce::Component& c, const juce::String& name, float scale = 2.0f)
{
    const char* folder = std::getenv ("TARVEL_SNAPSHOT_DIR");
    if (folder == nullptr)
        return;
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
    juce::File file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace tarveltest
