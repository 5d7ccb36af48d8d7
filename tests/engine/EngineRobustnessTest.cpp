#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace tarveltest;

namespace
{
/** Every target moved at random, as a host automating every parameter would. */
tarvel::Targets randomTargets (std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    auto pick = [&random] (int count) { return (int) (random() % (unsigned) count); };
    tarvel::Targets t;
    t.controls.lowBoost = unit (random);
    t.controls.lowAtten = unit (random);
    t.controls.midLevel = unit (random);
    t.controls.midWidth = unit (random);
    t.controls.highLevel = unit (random);
    t.controls.lowFreq = pick (6);
    t.controls.lowAttenFreq = pick (6);
    t.controls.midFreq = pick (6);
    t.controls.highFreq = pick (6);
    t.controls.inputTransformer = pick (2) == 1;
    t.networkBypass = pick (8) == 0;
    t.bypass = pick (10) == 0;
    t.referenceDbu = 10.0 + 2.0 * pick (8);
    t.inputGainDb = -24.0 + 48.0 * unit (random);
    t.outputGainDb = -24.0 + 48.0 * unit (random);
    t.settings.q1Type = static_cast<tarvel::JfetType> (pick (3));
    t.settings.q2Type = static_cast<tarvel::JfetType> (pick (3));
    t.settings.rv1 = 100.0 + 2100.0 * unit (random);
    t.settings.rv1Open = std::min ((1.0 - unit (random)) * 450.0, t.settings.rv1 - 1.0);
    t.settings.rv2 = 1000.0 * unit (random);
    t.settings.biasR = 1000.0 * unit (random);
    t.settings.ferOn = pick (2) == 1;
    t.settings.ferPot = 47000.0 * unit (random);
    t.economy = pick (2) == 1;
    return t;
}
} // namespace

// Ten minutes of audio with every target moving each block, block sizes from 1 to 4096 samples, white noise
// up to +12 dBFS and stretches of silence: the output stays finite and never subnormal.
TEST (EngineRobustness, RandomAutomationNoiseAndSilence)
{
    const double rate = 48000.0;
    std::mt19937 random (2024);
    tarvel::Engine engine;
    engine.prepare (rate, 2);
    std::vector<float> left (4096), right (4096);
    float* channels[] = { left.data(), right.data() };
    std::normal_distribution<float> noise (0.0f, 1.0f);

    long long done = 0;
    int blocks = 0;
    while (done < (long long) (600.0 * rate))
    {
        const int size = 1 + (int) (random() % 4096);
        const bool silent = random() % 3 == 0;
        const float level = (float) std::pow (10.0, (-60.0 + 72.0 * (random() % 1000) / 1000.0) / 20.0);
        for (int i = 0; i < size; ++i)
        {
            left[(size_t) i] = silent ? 0.0f : std::clamp (level * noise (random), -4.0f, 4.0f);
            right[(size_t) i] = silent ? 0.0f : std::clamp (level * noise (random), -4.0f, 4.0f);
        }
        engine.setTargets (randomTargets (random));
        engine.process (channels, 2, size);
        for (int i = 0; i < size; ++i)
            for (const float s : { left[(size_t) i], right[(size_t) i] })
                ASSERT_TRUE (std::isfinite (s) && std::fpclassify (s) != FP_SUBNORMAL)
                    << "block " << blocks << " sample " << i << " value " << s;
        done += size;
        ++blocks;
    }
}

// Digital silence into a fresh engine comes out as digital silence, in both modes, at base and doubled rates,
// mono and stereo: the amplifier's operating point leaves a tiny constant offset on the output transformer,
// which the transformer must not turn into low-level noise. (The iron feed is left off: its bias current
// ramps up from rest and really does move the core.)
TEST (EngineRobustness, DigitalSilenceStaysDigitalSilence)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const int channels : { 1, 2 })
            for (const bool economy : { false, true })
            {
                auto t = neutralTargets();
                t.economy = economy;
                t.inputGainDb = 12.0;
                t.outputGainDb = 12.0;
                EngineHarness h (rate, channels, t);
                const auto out = h.run (std::vector<float> ((size_t) (0.5 * rate), 0.0f));
                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto loud = std::find_if (out[(size_t) ch].begin(), out[(size_t) ch].end(),
                                                    [] (float s) { return s != 0.0f; });
                    EXPECT_TRUE (loud == out[(size_t) ch].end())
                        << rate << " Hz, " << channels << " channel(s), " << (economy ? "economy" : "full")
                        << ": sample " << (loud - out[(size_t) ch].begin()) << " of channel " << ch << " is "
                        << (loud == out[(size_t) ch].end() ? 0.0f : *loud);
                }
            }
}
