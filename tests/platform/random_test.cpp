#include "random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Setting the seed restarts the one sequence: a redraw that reseeds gets the same values, values
// stay in their range, and the sequence is not stuck on a few values.
TEST(Random, TheSeedRestartsTheSequenceAndValuesStayInRange) {
    RandSeed = 0;
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i) first.push_back(Random(10));
    RandSeed = 0;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(Random(10), first[static_cast<size_t>(i)]) << i;
    std::set<int> seen(first.begin(), first.end());
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 9);
    for (const int range : {0, -5}) EXPECT_EQ(Random(range), 0);
    RandSeed = 1;
    double lo = 1, hi = 0;
    for (int i = 0; i < 1000; ++i) {
        const double v = Random();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, 0.0);
    EXPECT_LT(hi, 1.0);
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
    RandSeed = 7;
    Randomize();
    EXPECT_NE(RandSeed, 7u);
}

// Passing over values leaves the sequence where drawing them would.
TEST(Random, SkippedValuesAreThoseDrawn) {
    for (const uint64_t count : {0ull, 1ull, 2ull, 3ull, 1000ull, 123457ull}) {
        RandSeed = 99;
        for (uint64_t i = 0; i < count; ++i) (void)Random();
        const uint32_t drawn = RandSeed;
        RandSeed = 99;
        RandomSkip(count);
        EXPECT_EQ(RandSeed, drawn) << count;
    }
    // A full period of 2^32 values comes back to the start.
    RandSeed = 5;
    RandomSkip(uint64_t{1} << 32);
    EXPECT_EQ(RandSeed, 5u);
}

} // namespace
