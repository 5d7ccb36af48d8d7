// The amplifier's output on programme material against outputs stored from the implementation that
// used the library's exponential and plain scalar code throughout: every optimisation since must stay
// within 1e-9 of it, in the mono and in the stereo call.

#include "ActiveStageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace tarvel;
using namespace tarvel::testing;

namespace
{
constexpr int kLength = 24000; // samples at 176.4 kHz
constexpr int kEvery = 1500;   // the stored outputs are samples kEvery, 2·kEvery, … (1-based)

struct Reference
{
    const char* name;
    double peakVolts;
    std::uint32_t seed;
    JfetType q1, q2;
    double rv1Open, biasR;
    double emitter[kLength / kEvery]; // V
    double testPoints[3];             // Q1 drain, Q2 drain, emitter at the last sample, V
};

// clang-format off
const Reference kReferences[] = {
    { "quiet", 0.02, 5u, JfetType::B, JfetType::B, 0.0, 0.0,
      { 0x1.737d94cde00f5p+3, 0x1.7395c8a288957p+3, 0x1.76d2a1cba0fc7p+3, 0x1.71d342ef63234p+3,
        0x1.6d969d32739f4p+3, 0x1.74a3d75c64a69p+3, 0x1.7cf624b5fe30ep+3, 0x1.7a5559f3cea1ap+3,
        0x1.7901f9d519eap+3, 0x1.819f72f740901p+3, 0x1.86fc6190183b1p+3, 0x1.7ff75cb61d6fap+3,
        0x1.7be170a596bcap+3, 0x1.826f52483abe2p+3, 0x1.835c259f5910dp+3, 0x1.77b994b6d1f25p+3 },
      { 0x1.11f40955a3168p+4, 0x1.8df5778762907p+3, 0x1.77b994b6d1f24p+3 } },
    { "programme", 0.2, 6u, JfetType::B, JfetType::B, 0.0, 0.0,
      { 0x1.356b83843fd3p+3, 0x1.3932d67190a55p+3, 0x1.5a14d791f7646p+3, 0x1.2781cf0f30988p+3,
        0x1.f91e2a68362c4p+2, 0x1.45225d943cb56p+3, 0x1.96f0e95e8cf73p+3, 0x1.7f8474448bb83p+3,
        0x1.7172bc62c0be5p+3, 0x1.ca067679a6278p+3, 0x1.fd3c6cae5a4a6p+3, 0x1.b975b0ca1161p+3,
        0x1.8e3e5f46610b9p+3, 0x1.d0fd726cdf224p+3, 0x1.d7517f9594bf8p+3, 0x1.64bbf3101cceap+3 },
      { 0x1.12f76f167f0a2p+4, 0x1.7aca1d2849e9fp+3, 0x1.64bbf3101ccebp+3 } },
    { "loud", 0.5, 7u, JfetType::B, JfetType::B, 0.0, 0.0,
      { 0x1.9ce95a2bf4e44p+2, 0x1.af99a64948195p+2, 0x1.29f173ba4abf2p+3, 0x1.56644717e308cp+2,
        0x1.c245821b22693p+1, 0x1.eb09773afbd76p+2, 0x1.c2503cb6938d1p+3, 0x1.882e2a3d5a3d1p+3,
        0x1.65961197a89b7p+3, 0x1.20eea9224149p+4, 0x1.5c79ec3c314b9p+4, 0x1.0d4cbfa471c99p+4,
        0x1.b100500e10a9cp+3, 0x1.2b6782d89e6cep+4, 0x1.33a7548bb79dap+4, 0x1.4e94be1b25d24p+3 },
      { 0x1.1902115647e36p+4, 0x1.648089928a241p+3, 0x1.4e94be1b25d23p+3 } },
    { "clipping", 1.5, 8u, JfetType::B, JfetType::B, 0.0, 0.0,
      { 0x1.04f9f6d23fa86p+2, 0x1.596369dfd8a7dp+1, 0x1.c493ef95864eap+2, 0x1.21ac4a5b68812p+0,
        0x1.2132513d1773ap+0, 0x1.d159788ad1253p+1, 0x1.60687256a3746p+4, 0x1.232b4be291c5cp+4,
        0x1.d572aafb2128bp+3, 0x1.60eba60d978dfp+4, 0x1.615248f570085p+4, 0x1.61baec5602bf4p+4,
        0x1.5ac98f9c4ce41p+4, 0x1.6276e40e4f023p+4, 0x1.62d8848c2e1e2p+4, 0x1.5957cd74ef787p+3 },
      { 0x1.5121040d1680bp+4, 0x1.6f7c03e786765p+3, 0x1.5957cd74ef789p+3 } },
    { "other trims", 0.4, 9u, JfetType::A, JfetType::C, 250.0, 300.0,
      { 0x1.49d2278a6c34ep+3, 0x1.48eab31139c68p+3, 0x1.5c3c17ee71c93p+3, 0x1.3cd736ed4bef3p+3,
        0x1.20f806ba069dbp+3, 0x1.514bd5cf3fe8p+3, 0x1.89bf59eca5c64p+3, 0x1.7b89af19535e1p+3,
        0x1.706ca9be07615p+3, 0x1.a9fe4eb370ed4p+3, 0x1.cc3ec513edf7fp+3, 0x1.a109cf8007905p+3,
        0x1.85237af4a2591p+3, 0x1.aeaaa8c433464p+3, 0x1.b096c7dc64aebp+3, 0x1.625a27b935c23p+3 },
      { 0x1.3a3cbb1b75e28p+4, 0x1.78712bfe70ac4p+3, 0x1.625a27b935c23p+3 } },
};
// clang-format on

ActiveStage stageFor (const Reference& r)
{
    auto s = processorDefaults();
    s.q1Type = r.q1;
    s.q2Type = r.q2;
    s.rv1Open = r.rv1Open;
    s.biasR = r.biasR;
    ActiveStage stage;
    stage.configure (s, defaultCircuit());
    stage.discretize (kEcoRate);
    return stage;
}

/** Largest |y − reference| / |reference| over the stored samples and test points. */
struct Deviation
{
    double worst = 0.0;
    int at = -1; // 1-based sample, or 0 for the test points

    void add (double y, double reference, int sample)
    {
        const double d = std::abs (y - reference) / std::abs (reference);
        if (!(d <= worst)) // a NaN is the worst
        {
            worst = d;
            at = sample;
        }
    }
};

const Reference& byName (const char* name)
{
    for (const auto& r : kReferences)
        if (std::string (r.name) == name)
            return r;
    throw std::invalid_argument (name);
}
} // namespace

TEST (ActiveStageReference, MonoCallStaysWithinOnePartPerBillion)
{
    for (const auto& r : kReferences)
    {
        const auto stage = stageFor (r);
        ActiveStage::State s;
        stage.initState (s);
        ProgrammeSignal u (r.peakVolts, kEcoRate, r.seed);
        Deviation d;
        double tp[3];
        for (int n = 1; n <= kLength; ++n)
        {
            const double y = stage.process (s, u.next(), tp);
            if (n % kEvery == 0)
                d.add (y, r.emitter[n / kEvery - 1], n);
        }
        for (int k = 0; k < 3; ++k)
            d.add (tp[k], r.testPoints[k], 0);
        EXPECT_LT (d.worst, 1e-9) << r.name << ": relative deviation " << d.worst << " at sample " << d.at;
        EXPECT_EQ (s.hardFailures, 0u) << r.name;
    }
}

TEST (ActiveStageReference, StereoCallStaysWithinOnePartPerBillion)
{
    // channel pairs that share a stage, one of them quiet against loud
    const std::pair<const char*, const char*> pairs[] = { { "quiet", "clipping" },
                                                          { "programme", "loud" },
                                                          { "other trims", "other trims" } };
    for (const auto& [left, right] : pairs)
    {
        const Reference* refs[2] = { &byName (left), &byName (right) };
        const auto stage = stageFor (*refs[0]);
        ActiveStage::State s[2];
        stage.initState (s[0]);
        stage.initState (s[1]);
        ProgrammeSignal u0 (refs[0]->peakVolts, kEcoRate, refs[0]->seed);
        ProgrammeSignal u1 (refs[1]->peakVolts, kEcoRate, refs[1]->seed);
        Deviation d[2];
        double y[2], tp[2][3];
        for (int n = 1; n <= kLength; ++n)
        {
            stage.process2 (s[0], s[1], u0.next(), u1.next(), y[0], y[1], tp[0], tp[1]);
            if (n % kEvery == 0)
                for (int c = 0; c < 2; ++c)
                    d[c].add (y[c], refs[c]->emitter[n / kEvery - 1], n);
        }
        for (int c = 0; c < 2; ++c)
        {
            for (int k = 0; k < 3; ++k)
                d[c].add (tp[c][k], refs[c]->testPoints[k], 0);
            EXPECT_LT (d[c].worst, 1e-9) << refs[c]->name << " in channel " << c << ": relative deviation "
                                         << d[c].worst << " at sample " << d[c].at;
        }
    }
}
