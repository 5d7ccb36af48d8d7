#include "model/stage/ActiveStageSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace tarvel;

namespace
{
using Augmented = std::array<std::array<double, 6>, 5>; // [M | rhs]

struct Solution
{
    bool solved;
    double x[5];
};

Solution solveScalar (const Augmented& a)
{
    double m[5][6];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c)
            m[r][c] = a[(size_t) r][(size_t) c];
    Solution s{};
    s.solved = activestage::solveAugmented5 (m, s.x);
    return s;
}

/** Both systems in the lanes; returns the lanes' failure bits. */
int solveLanes (const Augmented& a0, const Augmented& a1, double (&x0)[5], double (&x1)[5])
{
    LanePair m[5][6];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c)
            m[r][c] = LanePair::of (a0[(size_t) r][(size_t) c], a1[(size_t) r][(size_t) c]);
    LanePair x[5];
    const int failed = activestage::solveAugmented5 (m, x);
    for (int k = 0; k < 5; ++k)
    {
        x0[k] = x[k].lane0();
        x1[k] = x[k].lane1();
    }
    return failed;
}

bool sameBits (const double (&a)[5], const double (&b)[5])
{
    return std::memcmp (a, b, sizeof a) == 0;
}

/** Newton-like systems: unit diagonal minus a random coupling, signs and scales varied. */
Augmented randomSystem (std::uint32_t& seed)
{
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return double (seed >> 8) / double (1u << 24) - 0.5;
    };
    Augmented a{};
    for (int r = 0; r < 5; ++r)
    {
        const double scale = std::pow (10.0, 3.0 * next());
        for (int c = 0; c < 5; ++c)
            a[(size_t) r][(size_t) c] = (r == c ? 1.0 : 0.0) - scale * next() * 8.0;
        a[(size_t) r][5] = next() * 1e-4;
    }
    return a;
}

Augmented rowsReversed (const Augmented& a)
{
    return { a[4], a[3], a[2], a[1], a[0] };
}
} // namespace

TEST (ActiveStageSolve, SolutionSatisfiesTheSystem)
{
    std::uint32_t seed = 12;
    for (int n = 0; n < 200; ++n)
    {
        const auto a = randomSystem (seed);
        const auto s = solveScalar (a);
        ASSERT_TRUE (s.solved) << "system " << n;
        double worst = 0.0, scale = 0.0;
        for (int r = 0; r < 5; ++r)
        {
            double sum = 0.0;
            for (int c = 0; c < 5; ++c)
            {
                sum += a[(size_t) r][(size_t) c] * s.x[c];
                scale = std::max (scale, std::abs (a[(size_t) r][(size_t) c] * s.x[c]));
            }
            worst = std::max (worst, std::abs (sum - a[(size_t) r][5]));
        }
        EXPECT_LT (worst, 1e-13 * std::max (scale, 1e-4)) << "system " << n;
    }
}

// Each lane must reproduce the single-system solve bit for bit, whether the lanes pick the same pivot
// rows, different ones at every stage, or tie.
TEST (ActiveStageSolve, LanesMatchTheSingleSystemBitForBit)
{
    std::uint32_t seed = 7;
    std::vector<std::pair<Augmented, Augmented>> pairs;
    for (int n = 0; n < 300; ++n)
    {
        const auto a = randomSystem (seed);
        const auto b = randomSystem (seed);
        pairs.emplace_back (a, b);                // unrelated systems, pivot rows mostly differ
        pairs.emplace_back (a, a);                // identical systems, same pivot rows
        pairs.emplace_back (a, rowsReversed (a)); // same solution, rows exchanged differently
    }
    // ties: equal magnitudes in a pivot column, the upper row must win in both paths
    Augmented tie = { { { 1.0, 2.0, 0.5, 0.1, 0.3, 1.0 },
                        { -4.0, 1.0, 0.2, 0.7, 0.9, 2.0 },
                        { 4.0, 0.3, 1.0, 0.2, 0.4, 3.0 },
                        { 4.0, 0.6, 0.8, 1.0, 0.1, 4.0 },
                        { 2.0, 0.1, 0.9, 0.5, 1.0, 5.0 } } };
    pairs.emplace_back (tie, rowsReversed (tie));
    pairs.emplace_back (rowsReversed (tie), tie);

    int mismatches = 0;
    for (const auto& [a0, a1] : pairs)
    {
        const auto s0 = solveScalar (a0), s1 = solveScalar (a1);
        double x0[5], x1[5];
        const int failed = solveLanes (a0, a1, x0, x1);
        ASSERT_TRUE (s0.solved && s1.solved);
        ASSERT_EQ (failed, 0);
        if (!sameBits (x0, s0.x) || !sameBits (x1, s1.x))
            ++mismatches;
    }
    EXPECT_EQ (mismatches, 0) << "of " << pairs.size() << " lane pairs";
}

TEST (ActiveStageSolve, ZeroPivotFailsOnlyItsLane)
{
    std::uint32_t seed = 3;
    const auto regular = randomSystem (seed);
    auto singularAtOnce = regular; // no candidate in the first column
    for (auto& row : singularAtOnce)
        row[0] = 0.0;
    auto singularLater = regular; // rows 1 and 2 equal: a zero pivot appears during elimination
    singularLater[2] = singularLater[1];

    struct Case
    {
        const char* name;
        const Augmented &lane0, &lane1;
        int expected;
    };
    const Case cases[] = {
        { "lane 1 at once", regular, singularAtOnce, 2 },
        { "lane 0 at once", singularAtOnce, regular, 1 },
        { "both", singularAtOnce, singularAtOnce, 3 },
        { "lane 1 later", regular, singularLater, 2 },
    };
    for (const auto& c : cases)
    {
        double x0[5], x1[5];
        EXPECT_EQ (solveLanes (c.lane0, c.lane1, x0, x1), c.expected) << c.name;
        EXPECT_EQ (solveScalar (c.lane0).solved, (c.expected & 1) == 0) << c.name;
        EXPECT_EQ (solveScalar (c.lane1).solved, (c.expected & 2) == 0) << c.name;
    }
}

namespace
{
/** A system whose pivots under partial pivoting are rows 1, 3, 0, 2, 4: a strongly diagonal one with its
    rows placed there. */
Augmented inUsualOrder (std::uint32_t& seed, double diagonal = 1e3)
{
    auto d = randomSystem (seed);
    for (int r = 0; r < 5; ++r)
        d[(size_t) r][(size_t) r] = (r % 2 == 0 ? 1.0 : -1.0) * (diagonal + 100.0 * r);
    return { d[2], d[0], d[3], d[1], d[4] };
}

/** Both systems through the usual-order solve: whether it took them, and its solution. */
bool solveUsual (const Augmented& a0, const Augmented& a1, double (&x0)[5], double (&x1)[5])
{
    LanePair m[5][6];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c)
            m[r][c] = LanePair::of (a0[(size_t) r][(size_t) c], a1[(size_t) r][(size_t) c]);
    LanePair x[5]{};
    const bool taken = activestage::solveInUsualOrder (m, x);
    for (int k = 0; k < 5; ++k)
    {
        x0[k] = x[k].lane0();
        x1[k] = x[k].lane1();
    }
    return taken;
}
} // namespace

// The usual-order solve, for two lanes and for one channel, must either decline or give the bits of the
// general solve; it must take systems whose pivots are in that order (in both lanes), and decline where
// partial pivoting would choose otherwise (another order, a tie that the upper row wins, a zero pivot).
TEST (ActiveStageSolve, UsualOrderGivesTheGeneralBitsOrDeclines)
{
    std::uint32_t seed = 21;
    const auto usual = inUsualOrder (seed), other = inUsualOrder (seed);
    auto tieAtFirst = usual; // row 0 as large as row 1 in column 0: the upper row is the pivot
    tieAtFirst[0][0] = -tieAtFirst[1][0];
    auto zeroLast = usual; // the last pivot eliminates to zero
    zeroLast[4] = { 0.0, 0.0, 0.0, 0.0, 0.0, 1.0 };
    const auto natural = Augmented{ usual[1], usual[3], usual[0], usual[2], usual[4] }; // no exchanges

    struct Case
    {
        const char* name;
        Augmented lane0, lane1;
        bool taken;
    };
    std::vector<Case> cases = {
        { "both usual", usual, other, true },
        { "same system", usual, usual, true },
        { "lane 1 in natural order", usual, natural, false },
        { "lane 0 in natural order", natural, usual, false },
        { "tie in the first column", usual, tieAtFirst, false },
        { "zero last pivot", zeroLast, usual, false },
    };
    // a row that partial pivoting prefers at one step: column k's pivot (as built) and the rows it must beat
    struct Step
    {
        int column, pivot;
        std::vector<int> rivals;
    };
    const Step steps[] = {
        { 0, 1, { 0, 2, 3, 4 } }, { 1, 3, { 0, 2, 4 } }, { 2, 0, { 2, 4 } }, { 3, 2, { 4 } }
    };
    std::uint32_t tinySeed = 5;
    auto clean = inUsualOrder (tinySeed, 1e6); // the couplings hardly move the candidates
    for (const auto& step : steps)
        for (int rival : step.rivals)
        {
            auto preferred = clean;
            const auto k = (size_t) step.column;
            preferred[(size_t) rival][k] = -2.0 * preferred[(size_t) step.pivot][k];
            cases.push_back ({ "another pivot", clean, preferred, false });
        }
    for (int n = 0; n < 100; ++n) // mostly other orders; whatever is taken must match
    {
        const auto a = randomSystem (seed), b = randomSystem (seed);
        cases.push_back ({ "random", a, b, false });
    }
    for (int n = 0; n < 400; ++n) // a weak diagonal: the order holds in some systems, fails in others
    {
        const auto a = inUsualOrder (seed, 1.0 + n % 40), b = inUsualOrder (seed, 1.0 + n % 40);
        cases.push_back ({ "random", a, n % 2 == 0 ? a : b, false });
    }

    int takenRandom = 0;
    for (const auto& c : cases)
    {
        // one channel alone: taken as the lanes take it, and then with the general solve's bits
        bool takenAlone[2];
        for (int l = 0; l < 2; ++l)
        {
            const auto& a = l == 0 ? c.lane0 : c.lane1;
            double m[5][6], x[5]{};
            for (int r = 0; r < 5; ++r)
                for (int k = 0; k < 6; ++k)
                    m[r][k] = a[(size_t) r][(size_t) k];
            takenAlone[l] = activestage::solveInUsualOrder (m, x);
            if (takenAlone[l])
            {
                EXPECT_TRUE (sameBits (x, solveScalar (a).x)) << c.name << ", one channel, lane " << l;
            }
        }

        double x0[5], x1[5];
        const bool taken = solveUsual (c.lane0, c.lane1, x0, x1);
        EXPECT_EQ (taken, takenAlone[0] && takenAlone[1]) << c.name;
        const bool random = std::strcmp (c.name, "random") == 0;
        if (!random)
        {
            EXPECT_EQ (taken, c.taken) << c.name;
        }
        if (!taken)
            continue;
        takenRandom += random;
        const auto s0 = solveScalar (c.lane0), s1 = solveScalar (c.lane1);
        ASSERT_TRUE (s0.solved && s1.solved) << c.name;
        EXPECT_TRUE (sameBits (x0, s0.x) && sameBits (x1, s1.x)) << c.name;
    }
    EXPECT_GT (takenRandom, 20) << "weakly diagonal systems in the usual order";
    EXPECT_LT (takenRandom, 400) << "some must leave it";
}
