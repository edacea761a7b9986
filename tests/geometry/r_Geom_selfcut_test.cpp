// Self-crossings of chains and rings, cut points put into a chain, and loops cut out of a chain.
#include "geomtest.h"
#include "oracle.h"

#include <random>

namespace {

using SelfCutTest = GeomTest;

const Txyvalues eight = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
const Txyvalues square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

TEST_F(SelfCutTest, ChainsAndChords) {
    EXPECT_TRUE(lm->selfCuts(eight));
    EXPECT_FALSE(lm->selfCuts(square));
    EXPECT_FALSE(lm->selfCuts(Txyvalues{{0, 0}, {10, 10}, {10, 0}}));
    Tdlist u;
    EXPECT_TRUE(lm->selfcuts(eight, u));
    EXPECT_EQ(u, (Tdlist{0.5, 2.5}));
    EXPECT_FALSE(lm->selfcuts(square, u));
    EXPECT_TRUE(u.empty());

    // A chord from vertex 2 to 4 is crossed by the segment after the span; a chord over
    // neighbouring vertices only has nothing to cross.
    const Txyvalues c = {{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, -5}, {5, 20}};
    EXPECT_TRUE(lm->selfCuts(c, 2, 4));
    EXPECT_TRUE(lm->selfCuts(c, 4, 2));
    EXPECT_FALSE(lm->selfCuts(c, 0, 1));
    EXPECT_FALSE(lm->selfCuts(c, -1, 2));
    EXPECT_FALSE(lm->selfCuts(c, 0, 9));
}

TEST_F(SelfCutTest, RingsOfAPolygon) {
    const Txyvalues other = {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};
    EXPECT_TRUE(lm->selfCuts(TpolyXyValues{square, other}));
    EXPECT_FALSE(lm->selfCuts(TpolyXyValues{square, {{2, 2}, {8, 2}, {8, 8}, {2, 2}}}));
    TpolyDlist u;
    EXPECT_TRUE(lm->selfcuts(TpolyXyValues{square, other}, u));
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0], (Tdlist{1.5, 2.5}));
    EXPECT_EQ(u[1].size(), 2u);
    EXPECT_FALSE(lm->assumeBounds);
    EXPECT_TRUE(lm->selfCuts(TpolyXyValues{square, other}, 1, 0, 2));
}

TEST_F(SelfCutTest, ApplyingCuts) {
    Txyvalues xy = {{0, 0}, {4, 0}, {8, 0}};
    lm->applySelfCuts(xy, {1.25, 1.75});
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {4, 0}, {5, 0}, {7, 0}, {8, 0}}));
    xy = {{0, 0}, {4, 0}};
    lm->applySelfCuts(xy, {0.0, 0.5});
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {0, 0}, {2, 0}, {4, 0}}));
}

TEST_F(SelfCutTest, LoopsOutOfAChain) {
    TpolyXyValues pxy;
    ASSERT_TRUE(lm->splitIntoLoops(eight, pxy));
    ASSERT_EQ(pxy.size(), 2u);
    EXPECT_EQ(pxy[0], (Txyvalues{{0, 0}, {5, 5}, {0, 10}}));
    EXPECT_EQ(pxy[1], (Txyvalues{{5, 5}, {10, 10}, {10, 0}, {5, 5}}));
    EXPECT_FALSE(lm->splitIntoLoops(Txyvalues{{0, 0}, {1, 1}, {2, 0}}, pxy));
    EXPECT_EQ(pxy.size(), 1u);
    pxy = {{}};
    EXPECT_FALSE(lm->splitIntoLoops(Txyvalues{{0, 0}, {1, 1}}, pxy));
    EXPECT_EQ(pxy.size(), 1u);
    EXPECT_FALSE(lm->splitIntoLoops(square, pxy));
    EXPECT_EQ(pxy.size(), 1u);
}

TEST_F(SelfCutTest, AgreesWithGeosOnWalks) {
    using namespace oracle;
    std::mt19937_64 rng(2404);
    int simple = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const Txyvalues w = walk(rng, 4 + round % 40, 10);
        const bool expect = GEOSisSimple_r(geos(), lineString(w).get()) == 0;
        EXPECT_EQ(lm->selfCuts(w), expect);
        Tdlist u;
        EXPECT_EQ(lm->selfcuts(w, u), expect);
        simple += !expect;
    }
    EXPECT_GT(simple, 20);
}

} // namespace
