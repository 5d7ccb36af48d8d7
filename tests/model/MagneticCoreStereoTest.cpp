#include "CoreStateBits.h"
#include "model/circuit/ComponentValues.h"
#include "model/magnetics/MagneticCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace tarvel;

namespace
{
constexpr double inputRate = 8.0 * 44100.0; // the input transformer runs at 8× the host rate

/** Partials under a swelling envelope plus noise, peaking near `peak` V; `seed` varies the phases,
    the swell rate and the noise, so two channels get related but different material. */
std::vector<double> musicLike (std::size_t n, double peak, unsigned seed, double offset = 0.0)
{
    std::vector<double> x (n);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * std::numbers::pi);
    std::normal_distribution<double> noise (0.0, 0.01);
    const double tau = 2.0 * std::numbers::pi;
    const double swellHz = 1.5 + 0.5 * static_cast<double> (seed % 4);
    const double p1 = phase (rng), p2 = phase (rng), p3 = phase (rng), p4 = phase (rng);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / inputRate;
        const double envelope = 0.25 + 0.75 * std::abs (std::sin (tau * swellHz * t));
        x[i] = offset + peak * (envelope * (0.5 * std::sin (tau * 55.0 * t + p1) +
                                            0.3 * std::sin (tau * 220.0 * t + p2) +
                                            0.15 * std::sin (tau * 1870.0 * t + p3) +
                                            0.05 * std::sin (tau * 7300.0 * t + p4)) +
                                noise (rng));
    }
    return x;
}

std::string describe (const CoreState& s)
{
    char text[200];
    std::snprintf (text, sizeof text, "{im %.17g, lambdaM %.17g, lambda %.17g, v %.17g, vPrev %.17g, vPrev2 %.17g}",
                   s.im, s.lambdaM, s.lambda, s.v, s.vPrev, s.vPrev2);
    return text;
}
} // namespace

TEST (SolveTransformerStereo, BitIdenticalToTwoSingleChannelSolves)
{
    // Each case runs a long stretch of two different signals through both paths, each path keeping its
    // own states, and requires the same iteration counts and the same bits everywhere. The cases make the
    // lanes part company: one lane converging while the other iterates on, one stuck at the iteration
    // limit, the series and the saturated branches of the Langevin function in one lane only, and flux
    // steps that change direction during a sample's iterations.
    const auto& d = defaultCircuit();
    const auto core = CoreParams::from (transformerValues (Version::second, d));
    const double turns = transformerValues (Version::second, d).turns;
    const double rSource = d.rSource + d.rPrimary;
    const double T = 1.0 / inputRate;
    const std::size_t n = static_cast<std::size_t> (0.4 * inputRate);

    struct Case
    {
        const char* label;
        std::vector<double> emf0, emf1;
        double rSeries = 0.0;
        double gLoad = 1.0 / 2500.0; // S, a network-like load on the secondary
        double v0Start = 0.0;        // primary voltage of the sample before the first, channel 0
        bool lanesMustDiffer = true; // some samples need different iteration counts in the two lanes
    };
    std::vector<Case> cases;
    cases.push_back (
        { "music, two signals at 10 V", musicLike (n, 10.0, 1), musicLike (n, 10.0, 2), rSource });
    cases.push_back ({ "channel 0 silent, channel 1 saturating at 40 V", std::vector<double> (n, 0.0),
                       musicLike (n, 40.0, 3), rSource });
    cases.push_back (
        { "loud 30 V against quiet 20 mV", musicLike (n, 30.0, 4), musicLike (n, 0.02, 5), rSource });
    cases.push_back ({ "small levels around zero, 1 mV and 50 mV with an offset", musicLike (n, 1e-3, 6),
                       musicLike (n, 0.05, 7, 0.01), rSource });
    cases.push_back ({ "hard saturation, 150 V against 10 V", musicLike (n, 150.0, 8), musicLike (n, 10.0, 9),
                       rSource, 1.0 / 600.0 });
    // a high-impedance source pulling 1 mV to 0: channel 0 runs out of iterations, channel 1 converges
    cases.push_back ({ "iteration limit in one lane", std::vector<double> (4000, 0.0),
                       musicLike (4000, 1.0, 10), 1e4, 1.0 / 2500.0, 1e-3 });

    for (const auto& c : cases)
    {
        CoreState mono0{}, mono1{}, stereo0{}, stereo1{};
        mono0.v = stereo0.v = c.v0Start;
        double iLoad0a = 0.0, iLoad0b = 0.0; // load currents that lag the drive, as a reactive network's
        std::size_t lanesDiffered = 0, hitLimit = 0;
        for (std::size_t i = 0; i < c.emf0.size(); ++i)
        {
            const auto r0 =
                solveTransformer (core, mono0, c.emf0[i], c.rSeries, turns, iLoad0a, c.gLoad, T, 1);
            const auto r1 =
                solveTransformer (core, mono1, c.emf1[i], c.rSeries, turns, iLoad0b, c.gLoad, T, 1);
            const auto both = solveTransformer2 (core, stereo0, stereo1, c.emf0[i], c.emf1[i], c.rSeries,
                                                 turns, iLoad0a, iLoad0b, c.gLoad, T);
            const bool same = both[0].first == r0.first && both[1].first == r1.first &&
                              sameBits (both[0].second, r0.second) && sameBits (both[1].second, r1.second) &&
                              sameBits (stereo0, mono0) && sameBits (stereo1, mono1);
            ASSERT_TRUE (same) << c.label << ", sample " << i << ": iterations " << both[0].first << "/"
                               << both[1].first << " against " << r0.first << "/" << r1.first
                               << "\n  stereo lane 0 " << describe (stereo0) << "\n  mono channel 0 "
                               << describe (mono0) << "\n  stereo lane 1 " << describe (stereo1)
                               << "\n  mono channel 1 " << describe (mono1);
            lanesDiffered += r0.first != r1.first ? 1 : 0;
            hitLimit += r0.first == 12 || r1.first == 12 ? 1 : 0;
            iLoad0a = 0.2 * c.gLoad * c.emf0[i] / turns;
            iLoad0b = -0.3 * c.gLoad * c.emf1[i] / turns;
        }
        if (c.lanesMustDiffer)
        {
            EXPECT_GT (lanesDiffered, c.emf0.size() / 100)
                << c.label << ": only " << lanesDiffered << " samples had different iteration counts";
        }
        if (c.v0Start != 0.0)
        {
            EXPECT_GT (hitLimit, 0u) << c.label << ": no lane reached the iteration limit";
        }
    }
}

namespace
{
/** Loops of different kinds side by side, as the engine runs them together: the input transformer and the
    output transformer's loop (other core, rate, resistance and load). The cases put the lanes on different
    branches of the Langevin function and one lane at the iteration limit. */
class DifferentLoops : public testing::Test
{
protected:
    const CircuitDescription& d = defaultCircuit();
    const TransformerValues input = transformerValues (Version::second, d);
    const TransformerValues output = transformerValues (Version::first, d);
    const TransformerLoop inputLoop = TransformerLoop::of (CoreParams::from (input), d.rSource + d.rPrimary,
                                                           input.turns, 1.0 / 2500.0, 1.0 / inputRate);
    const TransformerLoop outputLoop =
        TransformerLoop::of (CoreParams::from (output), 60.0, output.turns, 1.0 / 700.0, 2.0 / inputRate);
    const TransformerLoop highImpedance =
        TransformerLoop::of (CoreParams::from (input), 1e4, input.turns, 1.0 / 2500.0, 1.0 / inputRate);
    const std::size_t n = static_cast<std::size_t> (0.2 * inputRate);

    struct Case
    {
        const char* label;
        const TransformerLoop* loop0;
        std::vector<double> emf0, emf1;
        double v0Start = 0.0;
    };
    const Case cases[4] = {
        { "music in both", &inputLoop, musicLike (n, 10.0, 11), musicLike (n, 4.0, 12) },
        { "input silent, output saturating", &inputLoop, std::vector<double> (n, 0.0),
          musicLike (n, 60.0, 13) },
        { "input at 20 mV, output at 30 V", &inputLoop, musicLike (n, 0.02, 14), musicLike (n, 30.0, 15) },
        { "iteration limit in lane 0", &highImpedance, std::vector<double> (4000, 0.0),
          musicLike (4000, 1.0, 16), 1e-3 },
    };

    /** Runs every case through `together` (lanes: the case's loop0 and the output loop, then, with four
       lanes, the output loop on the first material scaled down and the input loop on the second) and checks
       each lane against its own single solve, bit for bit. */
    template <std::size_t lanes, typename Together> void expectBitIdentical (Together together)
    {
        for (const auto& c : cases)
        {
            const TransformerLoop* loops[4] = { c.loop0, &outputLoop, &outputLoop, &inputLoop };
            CoreState single[lanes]{}, lane[lanes]{};
            single[0].v = lane[0].v = c.v0Start;
            for (std::size_t i = 0; i < c.emf0.size(); ++i)
            {
                const double emf[4] = { c.emf0[i], c.emf1[i], 0.1 * c.emf0[i], c.emf1[i] };
                const double iLoad0[4] = { 1e-4 * std::sin (0.001 * (double) i),
                                           -2e-3 * std::cos (0.002 * (double) i),
                                           5e-4 * std::cos (0.003 * (double) i), 0.0 };
                std::array<LoopSample, lanes> samples{};
                std::pair<int, double> alone[lanes];
                for (std::size_t l = 0; l < lanes; ++l)
                {
                    alone[l] = solveTransformer (*loops[l], single[l], emf[l], iLoad0[l], 1);
                    samples[l] = LoopSample{ loops[l], &lane[l], emf[l], iLoad0[l] };
                }
                const auto solved = together (samples);
                for (std::size_t l = 0; l < lanes; ++l)
                    ASSERT_TRUE (solved[l].first == alone[l].first &&
                                 sameBits (solved[l].second, alone[l].second) &&
                                 sameBits (lane[l], single[l]))
                        << c.label << ", sample " << i << ", lane " << l << ": iterations " << solved[l].first
                        << " against " << alone[l].first << "\n  in lanes " << describe (lane[l])
                        << "\n  alone    " << describe (single[l]);
            }
        }
    }
};
} // namespace

TEST_F (DifferentLoops, TwoInLanesBitIdenticalToSingleSolves)
{
    expectBitIdentical<2> ([] (const std::array<LoopSample, 2>& s) { return solveTransformers (s); });
}

// The engine's stereo step: both channels' input and output transformers. With AVX2 the four share one
// kernel; without it, two pairs; both must give each loop exactly its own solve.
TEST_F (DifferentLoops, FourInLanesBitIdenticalToSingleSolves)
{
    RecordProperty ("fourLaneKernel", solvesFourLoopsInOneKernel() ? "yes" : "no (two pairs)");
    expectBitIdentical<4> ([] (const std::array<LoopSample, 4>& s) { return solveTransformers4 (s); });
}
