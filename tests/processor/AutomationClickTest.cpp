/*
 * Measures how much high-frequency residue parameter changes add to a plain 200 Hz tone. Each test
 * runs the meter twice, once with the settings held and once with them moving, and bounds the
 * ratio of the two energies. Because both runs sum the same number of samples, the energies need
 * no normalising.
 */
#include "support/ProcessorFixture.h"

#include <functional>
#include <iostream>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 32;

/** Energy above 8 kHz of the processor's output for a 200 Hz tone at -18 dBFS, while `automate` moves
    parameters before each 32-sample block. */
class ResidualMeter : public tarveltest::ProcessorFixture
{
protected:
    double residualEnergy (const std::function<void (int block)>& automate)
    {
        // Setting up again gives the second measurement in a test a start of its own, not one that
        // inherits the first run's parameters.
        SetUp();
        set ("gainLink", 0.0f);
        prepare (kRate, kBlock, 2);
        processor->housekeeping();

        // eighth-order high-pass at 8 kHz: the 200 Hz tone and its low harmonics vanish
        std::array<juce::IIRFilter, 4> highPass;
        for (auto& f : highPass)
            f.setCoefficients (juce::IIRCoefficients::makeHighPass (kRate, 8000.0, 0.7071));

        // 750 blocks to settle, then 4500 blocks of automation.
        const int settle = (int) (0.5 * kRate) / kBlock;
        const int blocks = (int) (3.0 * kRate) / kBlock;
        const double amplitude = std::pow (10.0, -18.0 / 20.0);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        double energy = 0.0;
        for (int b = 0; b < settle + blocks; ++b)
        {
            // The callback sees block 0 twice, once before settling and once as the measurement
            // starts. The starting settings are thus in place while the processor settles, and a
            // callback must tolerate the repeat.
            if (b == 0 || b >= settle)
                automate (b < settle ? 0 : b - settle);
            for (int i = 0; i < kBlock; ++i)
            {
                // The phase comes from the running sample index, so the tone is continuous across
                // blocks and adds no clicks of its own.
                const float s = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (b * kBlock + i) / kRate));
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            processor->processBlock (buffer, midi);
            float* out = buffer.getWritePointer (0);
            for (auto& f : highPass)
                f.processSamples (out, kBlock);
            // Skips the first 100 measured blocks, about 67 ms.
            if (b >= settle + 100) // the filters' own start-up is over
                for (int i = 0; i < kBlock; ++i)
                    energy += (double) out[i] * out[i];
        }
        return energy;
    }

    static double decibels (double ratio) { return 10.0 * std::log10 (ratio); }
};
} // namespace

TEST_F (ResidualMeter, ContinuousAutomationAddsNoClicks)
{
    // the stage makes most harmonics with everything at the top of the automated range: hold it there
    const double still = residualEnergy ([this] (int b) {
        if (b == 0)
        {
            set ("midLevel", 7.0f);
            set ("highLevel", 7.0f);
            set ("gainIn", 6.0f);
            set ("gainOut", 4.0f);
        }
    });
    const double moving = residualEnergy ([this] (int b) {
        const double t = b * kBlock / kRate;
        // sweeps, and every 0.4 s a jump
        const bool jump = (int) (t / 0.4) % 2 == 1;
        // midLevel sweeps from 3 to 7, so it stays at or below the 7 held in the still run.
        set ("midLevel", (float) (5.0 + 2.0 * std::sin (2.0 * t)));
        set ("highLevel", jump ? 7.0f : 3.0f);
        set ("gainIn", (float) (6.0 * std::sin (1.3 * t)));
        set ("gainOut", jump ? -6.0f : (float) (4.0 * std::sin (3.0 * t)));
    });
    // A zero reference would make the ratio below meaningless.
    ASSERT_GT (still, 0.0);
    std::cout << "residual still " << decibels (still) << " dB, moving " << decibels (moving) << " dB\n";
    // 3 dB allows about twice the energy of the still run.
    EXPECT_LT (decibels (moving / still), 3.0);
}

TEST_F (ResidualMeter, SelectorsAndSwitchesCrossFade)
{
    const double still = residualEnergy ([] (int) {});
    const double switching = residualEnergy ([this] (int b) {
        if (b % 300 == 0) // every 200 ms
        {
            const int step = b / 300;
            // The strides differ so the selectors meet in changing combinations: step 3 sets
            // midFreq 3, highFreq 0, bypass on and q2Type 0.
            set ("midFreq", (float) (step % 6));
            set ("highFreq", (float) ((step + 3) % 6));
            set ("netBypass", (float) (step % 4 == 3));
            set ("q2Type", (float) (step % 3));
        }
    });
    std::cout << "residual still " << decibels (still) << " dB, switching " << decibels (switching) << " dB\n";
    EXPECT_LT (decibels (switching / still), 6.0);
}
