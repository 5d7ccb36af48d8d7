#include "model/network/NetworkModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

using namespace tarvel;

namespace
{
struct Setting
{
    Version version;
    bool transformer;
};

constexpr std::array<Setting, 4> kSettings{ { { Version::first, false },
                                              { Version::first, true },
                                              { Version::second, false },
                                              { Version::second, true } } };
} // namespace

TEST (MakeupGain, CachedTableMatchesFreshComputation)
{
    // a copy has the same values but another address, so it is never served from the cache
    const CircuitDescription copy = defaultCircuit();
    for (const auto& s : kSettings)
    {
        const double fresh = makeupGain (s.version, s.transformer, copy);
        const double cached = makeupGain (s.version, s.transformer, defaultCircuit());
        EXPECT_EQ (cached, fresh) << "version " << int (s.version) << ", transformer " << s.transformer;

        const auto neutral = neutralControls (s.version, s.transformer);
        const auto model = continuousModel (componentValues (neutral, copy), neutral, false);
        EXPECT_NEAR (fresh * std::abs (chainResponse (model, neutral, 1000.0, copy)), 1.0, 1e-12);
    }
}

TEST (MakeupGain, OtherDescriptionsAreComputedEveryTime)
{
    auto modified = defaultCircuit();
    const double before = makeupGain (Version::second, true, modified);
    modified.sets[1].rSeries = 1500.0; // halving the series resistor raises the network's level
    const double after = makeupGain (Version::second, true, modified);
    EXPECT_LT (after, before * 0.9) << "gain " << after << " after the change, " << before << " before";
}

namespace
{
/** Eight threads ask for the four built-in gains at once, each in its own order; exits with 0 when
    every answer equals the uncached one. */
[[noreturn]] void raceOnFirstUse()
{
    constexpr std::size_t numThreads = 8;
    std::latch start (numThreads);
    std::array<std::array<double, 4>, numThreads> seen{};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&start, &seen, t]
            {
                start.arrive_and_wait();
                for (std::size_t k = 0; k < kSettings.size(); ++k)
                {
                    const std::size_t index = (k + t) % kSettings.size();
                    const auto& s = kSettings[index];
                    seen[t][index] = makeupGain (s.version, s.transformer, defaultCircuit());
                }
            });
    for (auto& thread : threads)
        thread.join();

    const CircuitDescription copy = defaultCircuit();
    bool agree = true;
    for (std::size_t k = 0; k < kSettings.size(); ++k)
    {
        const double expected = makeupGain (kSettings[k].version, kSettings[k].transformer, copy);
        for (const auto& row : seen)
            agree = agree && row[k] == expected;
    }
    std::exit (agree ? 0 : 1);
}
} // namespace

TEST (MakeupGainDeathTest, FirstUseFromManyThreadsAgrees)
{
    // the threadsafe style re-runs only this test in a fresh process, so the threads race on the
    // cache's very first use
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (raceOnFirstUse(), testing::ExitedWithCode (0), "");
}
