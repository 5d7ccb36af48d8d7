// The engine's output on programme material against outputs stored from the implementation before the
// speed work on the transformers, the amplifier and the economy chain: every optimisation must keep the
// sound within 1e-7 of the output's peak (−140 dB), in both modes, mono and stereo.
//
// To print a fresh table (only when the sound is meant to change):
//   TARVEL_PRINT_ENGINE_REFERENCE=1 build/tests/tarvel_model_tests --gtest_filter='EngineReference*'

#include "EngineReferenceData.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace tarveltest;

namespace
{
/** Loud programme-like material, different in each channel, so that both cores swing through their loops. */
std::vector<float> programmeFor (int channel, double rate, int samples)
{
    std::vector<float> x ((size_t) samples);
    std::mt19937 random ((unsigned) (11 + channel));
    std::normal_distribution<double> noise (0.0, 0.02);
    const double bass = channel == 0 ? 55.0 : 73.4;
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        const double envelope = 0.6 + 0.4 * std::sin (2.0 * kPi * 3.0 * t);
        x[(size_t) i] = (float) (envelope
                                     * (0.45 * std::sin (2.0 * kPi * bass * t) + 0.15 * std::sin (2.0 * kPi * 440.0 * t)
                                        + 0.1 * std::sin (2.0 * kPi * (2217.0 + 300.0 * channel) * t))
                                 + noise (random));
    }
    return x;
}

tarvel::Targets referenceTargets (const EngineReferenceCase& c)
{
    auto t = neutralTargets();
    t.economy = c.economy;
    t.controls.lowBoost = 0.7;
    t.controls.lowAtten = 0.3;
    t.controls.midLevel = 0.8;
    t.controls.midWidth = 0.4;
    t.controls.highLevel = 0.35;
    t.inputGainDb = 4.0;
    t.settings.ferOn = c.ironFeed;
    t.settings.ferPot = 12000.0;
    return t;
}

/** The channels' outputs after processing `kReferenceSamples` samples in blocks of 480. */
std::vector<std::vector<float>> runCase (const EngineReferenceCase& c)
{
    const auto t = referenceTargets (c);
    tarvel::Engine engine;
    engine.startInMode (c.economy);
    engine.prepare (c.rate, c.channels);
    std::vector<std::vector<float>> audio;
    for (int ch = 0; ch < c.channels; ++ch)
        audio.push_back (programmeFor (ch, c.rate, kReferenceSamples));
    for (int start = 0; start < kReferenceSamples; start += 480)
    {
        const int n = std::min (480, kReferenceSamples - start);
        float* ptrs[2] = { audio[0].data() + start, c.channels > 1 ? audio[1].data() + start : nullptr };
        engine.setTargets (t);
        engine.process (ptrs, c.channels, n);
    }
    return audio;
}

void printTable()
{
    for (const auto& c : kEngineReferences)
    {
        const auto out = runCase (c);
        std::printf ("    { \"%s\", %.0f, %d, %s, %s,\n      {\n", c.name, c.rate, c.channels,
                     c.economy ? "true" : "false", c.ironFeed ? "true" : "false");
        for (int ch = 0; ch < 2; ++ch)
        {
            std::printf ("        {");
            for (int k = 0; k < kReferencePoints; ++k)
            {
                const float y = ch < c.channels ? out[(size_t) ch][(size_t) ((k + 1) * kReferenceEvery - 1)] : 0.0f;
                std::printf ("%s%a", k == 0 ? " " : (k % 4 == 0 ? ",\n          " : ", "), (double) y);
            }
            std::printf (" },\n");
        }
        std::printf ("      } },\n");
    }
}
} // namespace

TEST (EngineReference, OutputsMatchTheStoredOnesWithinOneTenMillionthOfThePeak)
{
    if (std::getenv ("TARVEL_PRINT_ENGINE_REFERENCE") != nullptr)
        printTable();

    for (const auto& c : kEngineReferences)
    {
        const auto out = runCase (c);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            double peak = 0.0, worst = 0.0;
            int worstAt = 0;
            for (int k = 0; k < kReferencePoints; ++k)
                peak = std::max (peak, std::abs ((double) c.outputs[ch][k]));
            ASSERT_GT (peak, 0.05) << c.name << ": the stored outputs should be programme, not silence";
            for (int k = 0; k < kReferencePoints; ++k)
            {
                const double y = out[(size_t) ch][(size_t) ((k + 1) * kReferenceEvery - 1)];
                // the outputs are floats: a change far below 1e-7 may still round one step the other way
                const float stored = c.outputs[ch][k];
                const double step = std::nextafter (std::abs (stored), INFINITY) - std::abs (stored);
                const double d = std::max (0.0, std::abs (y - stored) - step);
                if (d > worst)
                    worst = d, worstAt = k;
            }
            EXPECT_LE (worst, 1e-7 * peak) << c.name << ", channel " << ch << ": " << worst / peak
                                          << " of the peak at point " << worstAt;
        }
    }
}
