// The amplifier's output on programme material against stored outputs: every optimisation must stay
// within 1e-9 of them, in the mono and in the stereo call. They were stored again when the Newton start
// began to follow the predicted voltages and to take one step always, which changed them by up to 9e-8
// and brought them closer to a solve iterated to full convergence (within 7e-9, from up to 9e-8 before).
//
// To print a fresh table (only when the output is meant to change):
//   TARVEL_PRINT_STAGE_REFERENCE=1 build/tests/tarvel_model_tests --gtest_filter='ActiveStageReference*'

#include "ActiveStageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
      { 0x1.737d94bd967dap+3, 0x1.7395c88f7d28cp+3, 0x1.76d2a2691ed31p+3, 0x1.71d342fed2723p+3,
        0x1.6d969df3a5f1fp+3, 0x1.74a3d834b8121p+3, 0x1.7cf6249f1ea8bp+3, 0x1.7a555a2046e01p+3,
        0x1.7901fa2bd7359p+3, 0x1.819f72be094dp+3, 0x1.86fc61831ef3bp+3, 0x1.7ff75ca300a1p+3,
        0x1.7be170b8ed2b4p+3, 0x1.826f520e87d52p+3, 0x1.835c2606fa30fp+3, 0x1.77b9947d6f946p+3 },
      { 0x1.11f4095736f47p+4, 0x1.8df5774d85efdp+3, 0x1.77b9947d6f946p+3 } },
    { "programme", 0.2, 6u, JfetType::B, JfetType::B, 0.0, 0.0,
      { 0x1.356b837872cd5p+3, 0x1.3932d660aafc3p+3, 0x1.5a14d77dd4df8p+3, 0x1.2781cf1574428p+3,
        0x1.f91e2a32cd1a9p+2, 0x1.45225d794a7bfp+3, 0x1.96f0e94356faep+3, 0x1.7f8474278f7f8p+3,
        0x1.7172bc48574c1p+3, 0x1.ca067661b39bdp+3, 0x1.fd3c6c922a6a2p+3, 0x1.b975b0be99979p+3,
        0x1.8e3e5f2bac6ap+3, 0x1.d0fd7257152fdp+3, 0x1.d7517f882f5acp+3, 0x1.64bbf2f40c632p+3 },
      { 0x1.12f76f172f724p+4, 0x1.7aca1d0fa8c0cp+3, 0x1.64bbf2f40c634p+3 } },
    { "loud", 0.5, 7u, JfetType::B, JfetType::B, 0.0, 0.0,
      { 0x1.9ce95a27fca7bp+2, 0x1.af99a64139e1p+2, 0x1.29f173b5ff62cp+3, 0x1.5664470f0485bp+2,
        0x1.c24581f0cb0c5p+1, 0x1.eb0977326b10dp+2, 0x1.c2503cb145666p+3, 0x1.882e2a37ebad7p+3,
        0x1.659611920ceaep+3, 0x1.20eea91e74025p+4, 0x1.5c79ec3912361p+4, 0x1.0d4cbfabf98cfp+4,
        0x1.b1005007665b1p+3, 0x1.2b6782d54fdep+4, 0x1.33a754886a5bp+4, 0x1.4e94be13d8688p+3 },
      { 0x1.19021156ee6ep+4, 0x1.6480898b0ebbap+3, 0x1.4e94be13d8686p+3 } },
    { "clipping", 1.5, 8u, JfetType::B, JfetType::B, 0.0, 0.0,
      { 0x1.04f9f6d069f83p+2, 0x1.596369daff9bcp+1, 0x1.c493ef8b58dbcp+2, 0x1.21ac4a587d7aap+0,
        0x1.2132513b8ab2fp+0, 0x1.d159788bf1f9ep+1, 0x1.606872553d69p+4, 0x1.232b4bda9005dp+4,
        0x1.d572aae9787c7p+3, 0x1.60eba60d766a6p+4, 0x1.615248f54fc3cp+4, 0x1.61baec55df7fep+4,
        0x1.5ac98f93c3959p+4, 0x1.6276e40e32a37p+4, 0x1.62d8848a706d1p+4, 0x1.5957cc0fae645p+3 },
      { 0x1.512104229ca9dp+4, 0x1.6f7c028281e6cp+3, 0x1.5957cc0fae647p+3 } },
    { "other trims", 0.4, 9u, JfetType::A, JfetType::C, 250.0, 300.0,
      { 0x1.49d2278a19864p+3, 0x1.48eab30fae253p+3, 0x1.5c3c17ebdf1adp+3, 0x1.3cd736ebc171ep+3,
        0x1.20f806b6799f5p+3, 0x1.514bd5cb20ee4p+3, 0x1.89bf59e88d053p+3, 0x1.7b89af15bdfabp+3,
        0x1.706ca9b8f6916p+3, 0x1.a9fe4eaf176cap+3, 0x1.cc3ec50f0157ap+3, 0x1.a109cf7ad6b55p+3,
        0x1.85237aefa4d89p+3, 0x1.aeaaa8bf0442cp+3, 0x1.b096c7da11ec7p+3, 0x1.625a27b3e09a5p+3 },
      { 0x1.3a3cbb1b6a84bp+4, 0x1.78712bf92a57p+3, 0x1.625a27b3e09a6p+3 } },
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

void printTable()
{
    for (const auto& r : kReferences)
    {
        const auto stage = stageFor (r);
        ActiveStage::State s;
        stage.initState (s);
        ProgrammeSignal u (r.peakVolts, kEcoRate, r.seed);
        double tp[3];
        std::printf ("    { \"%s\", %g, %uu, JfetType::%c, JfetType::%c, %.1f, %.1f,\n      {", r.name,
                     r.peakVolts, r.seed, "ABC"[(int) r.q1], "ABC"[(int) r.q2], r.rv1Open, r.biasR);
        for (int n = 1; n <= kLength; ++n)
        {
            const double y = stage.process (s, u.next(), tp);
            if (n % kEvery == 0)
            {
                const int k = n / kEvery - 1;
                std::printf ("%s%a", k == 0 ? " " : (k % 4 == 0 ? ",\n        " : ", "), y);
            }
        }
        std::printf (" },\n      { %a, %a, %a } },\n", tp[0], tp[1], tp[2]);
    }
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
    if (std::getenv ("TARVEL_PRINT_STAGE_REFERENCE") != nullptr)
        printTable();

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
