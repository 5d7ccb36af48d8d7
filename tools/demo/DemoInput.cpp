// Writes a few seconds of synthesised programme-like stereo material for the demo: a drum pattern
// (kick, snare, hats), a bass line, a sustained chord and a quiet noise bed, peaking at -6 dBFS.
// Usage: tarvel-demo-input OUT.wav [seconds] [sample rate]

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double tempoBpm = 120.0;

// Equal temperament from note 69 at 440 Hz, doubling every 12 notes: note 33 is three octaves
// down, 55 Hz.
double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

/** Adds one voice to both channels, panned (-1 left … +1 right). */
struct Mix
{
    std::vector<float> left, right;

    // Equal-power panning: the squares of the two gains add up to 1, so a centred voice goes to
    // each side at 0.707. The index is not checked, and a pan outside -1 to 1 would take the root
    // of a negative number.
    void add (size_t i, double value, double pan)
    {
        left[i] += (float) (value * std::sqrt (0.5 * (1.0 - pan)));
        right[i] += (float) (value * std::sqrt (0.5 * (1.0 + pan)));
    }
};

void addDrums (Mix& mix, double rate, juce::Random& random)
{
    // At 48000 Hz a beat is 24000 samples and each pass of the loop below covers half of that,
    // 12000.
    const auto beat = (size_t) std::lround (rate * 60.0 / tempoBpm);
    const size_t length = mix.left.size();
    for (size_t start = 0; start < length; start += beat / 2)
    {
        const size_t step = start / (beat / 2); // eighth notes
        // The pattern repeats every eight steps: kick on 0, 3 and 5, snare on 2 and 6, hats on
        // every step.
        const bool kick = step % 8 == 0 || step % 8 == 3 || step % 8 == 5;
        const bool snare = step % 4 == 2;
        double hatLowPass = 0.0;
        double phase = 0.0;
        // The limit cuts the last step short when the length is not a whole number of steps.
        for (size_t i = start; i < juce::jmin (length, start + beat / 2); ++i)
        {
            const double t = (double) (i - start) / rate;
            if (kick)
            {
                // a falling sine: the click of the beater, then the shell's low thump
                const double hz = 45.0 + 110.0 * std::exp (-t * 30.0);
                // The phase is summed sample by sample because the pitch falls from 155 Hz towards
                // 45 Hz; multiplying the current pitch by t would give a different sweep.
                phase += twoPi * hz / rate;
                mix.add (i, 0.9 * std::sin (phase) * std::exp (-t * 9.0), 0.0);
            }
            // Drawn for every sample, snare or not, since the hats use it as well.
            const double noise = random.nextDouble() * 2.0 - 1.0;
            if (snare)
                mix.add (i, (0.45 * noise + 0.3 * std::sin (twoPi * 190.0 * t)) * std::exp (-t * 22.0), 0.1);
            // hats: noise minus its low-passed part, i.e. its highs, with a short decay
            hatLowPass += 0.35 * (noise - hatLowPass);
            mix.add (i, 0.22 * (noise - hatLowPass) * std::exp (-t * 60.0), 0.45);
        }
    }
}

void addBass (Mix& mix, double rate)
{
    const int notes[] = { 33, 33, 36, 38, 33, 40, 38, 36 }; // A1 … a walking line, one per beat
    const auto beat = (size_t) std::lround (rate * 60.0 / tempoBpm);
    // Kept outside the loop so that the filter runs on across note changes instead of starting
    // afresh on each beat.
    double lowPass = 0.0;
    for (size_t i = 0; i < mix.left.size(); ++i)
    {
        const size_t index = (i / beat) % 8;
        // Time restarts with each beat, and with it the envelope: a rise from zero with a 5 ms
        // time constant, then a slow decay. The twelve harmonics of the highest note, 40, end near
        // 990 Hz, well below half of even the lowest sample rate.
        const double t = (double) (i % beat) / rate;
        const double hz = noteHz (notes[index]);
        double saw = 0.0;
        for (int h = 1; h <= 12; ++h)
            saw += std::sin (twoPi * hz * h * t) / h;
        lowPass += 0.08 * (saw - lowPass);
        mix.add (i, 0.35 * lowPass * (1.0 - std::exp (-t * 200.0)) * std::exp (-t * 1.5), -0.1);
    }
}

void addChord (Mix& mix, double rate)
{
    const int chord[] = { 57, 60, 64, 67 }; // A minor seventh, around middle C
    for (size_t i = 0; i < mix.left.size(); ++i)
    {
        const double t = (double) i / rate;
        // The swell is zero at 0 s, full at 2 s and zero again at 4 s, then repeats.
        const double swell = 0.5 - 0.5 * std::cos (twoPi * t / 4.0);
        for (int v = 0; v < 4; ++v)
        {
            // The offsets are -0.3, -0.1, +0.1 and +0.3 percent for the four voices, which
            // alternate between left and right.
            const double hz = noteHz (chord[v]) * (1.0 + 0.002 * (v - 1.5)); // slightly detuned voices
            const double tone = std::sin (twoPi * hz * t) + 0.3 * std::sin (twoPi * 2.0 * hz * t) +
                                0.12 * std::sin (twoPi * 3.0 * hz * t);
            mix.add (i, 0.06 * swell * tone, v % 2 == 0 ? -0.6 : 0.6);
        }
    }
}

void addNoiseBed (Mix& mix, juce::Random& random)
{
    double left = 0.0, right = 0.0;
    for (size_t i = 0; i < mix.left.size(); ++i)
    {
        // gently low-passed, uncorrelated left and right: room tone
        left += 0.2 * ((random.nextDouble() * 2.0 - 1.0) - left);
        right += 0.2 * ((random.nextDouble() * 2.0 - 1.0) - right);
        mix.left[i] += (float) (0.02 * left);
        mix.right[i] += (float) (0.02 * right);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tarvel-demo-input OUT.wav [seconds] [sample rate]" << std::endl;
        return 2;
    }
    // Text that is not a number reads as 0 and is then clamped, giving 0.5 seconds here and 8000
    // Hz below.
    const double seconds = argc > 2 ? juce::jlimit (0.5, 600.0, std::atof (argv[2])) : 6.0;
    const double rate = argc > 3 ? juce::jlimit (8000.0, 192000.0, std::atof (argv[3])) : 48000.0;

    Mix mix;
    mix.left.assign ((size_t) std::lround (seconds * rate), 0.0f);
    mix.right = mix.left;
    // Drums and noise bed draw from this one generator in turn, so changing the order of the calls
    // or the number of draws changes the material.
    juce::Random random (20240611); // the same material on every run
    addDrums (mix, rate, random);
    addBass (mix, rate);
    addChord (mix, rate);
    addNoiseBed (mix, random);

    // Starts just above zero so that a silent mix cannot cause a division by zero in the gain.
    float peak = 1e-9f;
    for (size_t i = 0; i < mix.left.size(); ++i)
        peak = juce::jmax (peak, std::abs (mix.left[i]), std::abs (mix.right[i]));
    // One gain, taken from the louder channel's peak, serves both sides and so keeps the stereo
    // balance.
    const float gain = juce::Decibels::decibelsToGain (-6.0f) / peak;
    juce::FloatVectorOperations::multiply (mix.left.data(), gain, (int) mix.left.size());
    juce::FloatVectorOperations::multiply (mix.right.data(), gain, (int) mix.right.size());

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    // A JUCE output stream opens an existing file at its end, so the old file has to go first or
    // the new data would be appended to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
    {
        std::cerr << "tarvel-demo-input: cannot write " << file.getFullPathName() << std::endl;
        return 5;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return 5;
    // The writer owns the stream once it has been created. Until then the unique_ptr keeps it, so
    // the early return above still closes it.
    stream.release();
    const float* channels[] = { mix.left.data(), mix.right.data() };
    if (!writer->writeFromFloatArrays (channels, 2, (int) mix.left.size()))
    {
        std::cerr << "tarvel-demo-input: cannot write " << file.getFullPathName() << std::endl;
        return 5;
    }
    return 0;
}
