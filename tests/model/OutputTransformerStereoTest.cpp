/*
 * Verifies that processing two channels together gives exactly the same bits as processing them
 * one at a time. For both core models and three drive and bias cases, each sample goes through
 * process() on two mono states and through process2() on two stereo states, after which outputs
 * and state fields are compared. The transformer object is shared by the four states, so whatever
 * differs between channels has to live in the State. Closing checks make sure the drive, the bias
 * and the differing iteration counts really occurred.
 */
#include "CoreStateBits.h"
#include "model/magnetics/IronFeed.h"
#include "model/magnetics/OutputTransformer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace tarvel;

namespace
{
constexpr double engineRate = 4.0 * 44100.0; // the output path runs at 4× the host rate
constexpr double vQuiescent = 11.8;          // the follower's emitter at rest, V

/** The emitter voltage: the quiescent point plus partials under a swelling envelope, peaking near `swing`
    volts; `seed` varies phases, swell rate and noise between channels. */
std::vector<double> emitterDrive (std::size_t n, double swing, unsigned seed)
{
    std::vector<double> x (n);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * std::numbers::pi);
    std::normal_distribution<double> noise (0.0, 0.01);
    const double tau = 2.0 * std::numbers::pi;
    // Seed 11 gives 3 Hz and seed 12 gives 1.5 Hz, so the two channels reach their loud passages
    // at different times.
    const double swellHz = 1.5 + 0.5 * static_cast<double> (seed % 4);
    const double p1 = phase (rng), p2 = phase (rng), p3 = phase (rng);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / engineRate;
        // The envelope moves between 0.25 and 1, and the partial weights below add up to 1, which
        // is what bounds the peak near `swing`.
        const double envelope = 0.25 + 0.75 * std::abs (std::sin (tau * swellHz * t));
        // The noise is scaled by `swing` too. A swing of 0 therefore yields exactly vQuiescent on
        // every sample, which the silent channel's check for a peak of exactly 0 relies on.
        x[i] = vQuiescent + swing * (envelope * (0.6 * std::sin (tau * 40.0 * t + p1) +
                                                 0.3 * std::sin (tau * 440.0 * t + p2) +
                                                 0.1 * std::sin (tau * 5100.0 * t + p3)) +
                                     noise (rng));
    }
    return x;
}

/** The first field of two states whose bits differ, or an empty string. */
std::string firstDifference (const OutputTransformer::State& a, const OutputTransformer::State& b)
{
    // Both arrays must list the fields in the same order, and a field added to State has to be
    // added to both or it goes uncompared.
    const std::pair<const char*, double> fieldsA[] = {
        { "im", a.core.im },         { "lambdaM", a.core.lambdaM },
        { "lambda", a.core.lambda }, { "v", a.core.v },
        { "vPrev", a.core.vPrev },   { "vPrev2", a.core.vPrev2 },
        { "drive", a.core.drive },   { "drivePrev", a.core.drivePrev },
        { "drivePrev2", a.core.drivePrev2 }, { "response", a.core.response },
        { "vCap", a.vCap },
        { "iCap", a.iCap },          { "iSec", a.iSec },
        { "vSnub", a.vSnub },        { "eSec", a.eSec },
        { "iBias", a.iBias },
    };
    const double fieldsB[] = { b.core.im,         b.core.lambdaM,  b.core.lambda, b.core.v,
                               b.core.vPrev,      b.core.vPrev2,   b.core.drive,  b.core.drivePrev,
                               b.core.drivePrev2, b.core.response, b.vCap,        b.iCap,
                               b.iSec,            b.vSnub,         b.eSec,        b.iBias };
    // std::to_string prints six decimals, so a mismatch in the last bits can show two equal
    // numbers; the field name is then the useful part of the message.
    for (std::size_t i = 0; i < std::size (fieldsB); ++i)
        if (!sameBits (fieldsA[i].second, fieldsB[i]))
            return std::string (fieldsA[i].first) + " " + std::to_string (fieldsA[i].second) + " against " +
                   std::to_string (fieldsB[i]);
    return {};
}
} // namespace

TEST (OutputTransformerStereo, BitIdenticalToTwoSingleChannelCalls)
{
    // Both core models, with the iron feed ramping up from rest, switched off halfway through, or never on;
    // per case two different channels, one of them possibly silent. Outputs and every state field must
    // match a process call per channel to the bit.
    const auto& d = defaultCircuit();
    // Dose 10 turns the pot down to 0 Ω, which gives about 3.52 mA with the default circuit.
    const double ironOn = ferCurrent (ferPotFromDose (10.0, d), d);
    // Half a second, 88200 samples at 176.4 kHz.
    const std::size_t n = static_cast<std::size_t> (0.5 * engineRate);

    struct Case
    {
        const char* label;
        double swing0, swing1; // V
        double biasFirstHalf, biasSecondHalf;
    };
    const Case cases[] = {
        { "iron on, 4 V in both channels", 4.0, 4.0, ironOn, ironOn },
        { "iron switched off halfway, 8 V against 1 V", 8.0, 1.0, ironOn, 0.0 },
        { "iron off, silent channel against 6 V", 0.0, 6.0, 0.0, 0.0 },
    };
    for (bool linearCore : { false, true })
    {
        OutputTransformer transformer;
        transformer.configure (engineRate, linearCore, d);
        for (const auto& c : cases)
        {
            const auto drive0 = emitterDrive (n, c.swing0, 11);
            const auto drive1 = emitterDrive (n, c.swing1, 12);
            // The mono pair is the reference and the stereo pair is under test. They must start
            // from the same quiescent voltage, because the comparison covers state as well as
            // output.
            OutputTransformer::State mono0, mono1, stereo0, stereo1;
            for (auto* s : { &mono0, &mono1, &stereo0, &stereo1 })
                transformer.initState (*s, vQuiescent);

            const std::string label =
                std::string (c.label) + (linearCore ? ", linear core" : ", hysteretic core");
            double peak0 = 0.0, peak1 = 0.0;
            std::size_t lanesDiffered = 0; // samples where the two cores needed different iteration counts
            for (std::size_t i = 0; i < n; ++i)
            {
                // The feed changes at sample 44100, a quarter of a second in, while the filtered
                // bias is still rising.
                const double bias = i < n / 2 ? c.biasFirstHalf : c.biasSecondHalf;
                int iterations0 = 0, iterations1 = 0;
                const double expected0 = transformer.process (mono0, drive0[i], bias, iterations0);
                const double expected1 = transformer.process (mono1, drive1[i], bias, iterations1);
                lanesDiffered += iterations0 != iterations1 ? 1 : 0;
                peak0 = std::max (peak0, std::abs (expected0));
                peak1 = std::max (peak1, std::abs (expected1));
                double y0 = 0.0, y1 = 0.0;
                transformer.process2 (stereo0, stereo1, drive0[i], drive1[i], bias, y0, y1);

                // An assertion, not an expectation: state carries over from sample to sample, so
                // after the first mismatch the following ones would say nothing new.
                ASSERT_TRUE (sameBits (y0, expected0) && sameBits (y1, expected1))
                    << label << ", sample " << i << ": outputs " << y0 << ", " << y1 << " against "
                    << expected0 << ", " << expected1 << " (differences " << y0 - expected0 << ", "
                    << y1 - expected1 << ")";
                // Comparing state on every sample catches a divergence at the step where it
                // arises, even if it has not reached the output yet.
                const std::string differs0 = firstDifference (stereo0, mono0);
                const std::string differs1 = firstDifference (stereo1, mono1);
                ASSERT_TRUE (differs0.empty() && differs1.empty())
                    << label << ", sample " << i << ": channel 0 " << differs0 << "; channel 1 " << differs1;
            }
            // the runs must have exercised what they claim: signal through, lanes parting, bias where fed
            for (const auto& [channel, swing, peak] :
                 { std::tuple{ 0, c.swing0, peak0 }, std::tuple{ 1, c.swing1, peak1 } })
            {
                // Silence must stay exactly 0 V, while a driven channel has to exceed 1 % of its
                // swing, for example 0.08 V for 8 V.
                EXPECT_TRUE (swing == 0.0 ? peak == 0.0 : peak > 0.01 * swing)
                    << label << ": channel " << channel << " peaked at " << peak << " V for a " << swing
                    << " V swing";
            }
            if (!linearCore)
            {
                // More than 882 of the 88200 samples must need different iteration counts in the
                // two channels. Otherwise the run would hardly test the case where one lane
                // finishes before the other.
                EXPECT_GT (lanesDiffered, n / 100)
                    << label << ": only " << lanesDiffered << " samples had different iteration counts";
            }
            if (c.biasFirstHalf > 0.0)
            {
                // This holds for the switched-off case too. With a time constant of 0.33 s, the
                // bias reaches about 53 % of its target in 0.25 s and then decays to about 25 %,
                // so it is still positive at the end.
                EXPECT_GT (mono0.iBias, 0.0) << label;
            }
        }
    }
}
