#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

namespace tarveltest
{

/** Programme-like stereo material: kick, bass line, a chord held over panned voices and a noise bed, peaking
    near −6 dBFS. `offset` is the index of the first sample in the piece. */
inline void programmeBlock (juce::AudioBuffer<float>& block, double rate, long long offset)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const double beat = rate * 0.5; // 120 per minute
    static juce::Random random (17);
    const double bassNotes[] = { 41.2, 41.2, 55.0, 49.0 };
    const double chord[] = { 220.0, 277.2, 329.6, 440.0, 659.3 };
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const double n = (double) (offset + i);
        const double t = n / rate;
        const double inBeat = std::fmod (n, beat) / rate;
        const double kick = 0.45 * std::exp (-inBeat * 9.0) *
                            std::sin (twoPi * (50.0 * inBeat + 2.2 * (1.0 - std::exp (-inBeat * 30.0))));
        const double bassHz = bassNotes[(int) (n / beat) % 4];
        double bass = 0.0;
        for (int h = 1; h <= 6; ++h)
            bass += std::sin (twoPi * bassHz * h * t) / (h * 1.6);
        bass *= 0.12;
        double left = kick + bass, right = kick + bass;
        for (size_t v = 0; v < std::size (chord); ++v)
        {
            const double voice =
                0.035 * std::sin (twoPi * chord[v] * t + v) * (1.0 + 0.3 * std::sin (twoPi * 0.3 * t + v));
            const double pan = -0.8 + 0.4 * (double) v;
            left += voice * (1.0 - pan) * 0.7;
            right += voice * (1.0 + pan) * 0.7;
        }
        const double hat = std::fmod (n, beat / 2.0) / rate < 0.03 ? 0.05 : 0.004;
        left += hat * (random.nextFloat() * 2.0f - 1.0f);
        right += hat * (random.nextFloat() * 2.0f - 1.0f);
        block.setSample (0, i, (float) left);
        if (block.getNumChannels() > 1)
            block.setSample (1, i, (float) right);
    }
}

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
