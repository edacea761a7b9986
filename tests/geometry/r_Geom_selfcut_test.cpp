// Self-crossings of chains and rings, cut points put into a chain, and loops cut out of a chain.
#include "geomtest.h"
#include "oracle.h"

#include <algorithm>
#include <cmath>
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

// Where a chain comes back onto itself along a stretch or through one of its vertices, the
// positions are those of the stretch's ends and of the vertex on each part (nothing where it
// only repeats a point or closes a ring); a position is never one where nothing meets.
TEST_F(SelfCutTest, PositionsWhereAChainRunsAlongOrThroughItself) {
    const struct {
        const char* name;
        Txyvalues xy;
        bool cuts;
        Tdlist u;
    } cases[] = {
        {"short segment inside a long one",
         {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 0}, {8, 0}},
         true,
         {0.5, 0.5, 0.8, 4, 4}},
        {"partial overlap",
         {{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 0}, {5, 0}},
         true,
         {0.5, 1, 1, 4.5, 4.5}},
        {"through a vertex twice",
         {{0, 0}, {2, 2}, {4, 4}, {4, 0}, {2, 2}, {0, 4}},
         true,
         {1, 1, 1, 1, 4, 4, 4, 4}},
        {"repeated points", {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 1}, {3, 0}}, false, {}},
        {"ring closed twice", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 0}}, false, {}},
        {"ring with a repeated first point", {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lm->selfCuts(c.xy), c.cuts);
        Tdlist u;
        EXPECT_EQ(lm->selfcuts(c.xy, u), !c.u.empty());
        EXPECT_EQ(u, c.u);
    }
    // Two rings sharing part of an edge: the ends of the shared stretch on each, and where the
    // edges off it touch.
    TpolyDlist ru;
    EXPECT_TRUE(lm->selfcuts(TpolyXyValues{square, {{10, 2}, {10, 5}, {20, 5}, {20, 2}, {10, 2}}}, ru));
    EXPECT_EQ(ru[0], (Tdlist{2.5, 2.5, 2.8, 2.8}));
    EXPECT_EQ(ru[1], (Tdlist{0, 1, 1, 4}));
}

// A search for self-cuts leaves the shared duplicate rule as the caller set it.
TEST_F(SelfCutTest, LoopsLeaveTheSharedDuplicateRule) {
    util->allowduplicates = true;
    TpolyXyValues pxy;
    EXPECT_TRUE(lm->splitIntoLoops(eight, pxy));
    EXPECT_TRUE(util->allowduplicates);
    util->allowduplicates = false;
}

// Inserting many cuts, several on one segment, gives the points a model puts in one by one.
TEST_F(SelfCutTest, ApplyingManyCutsMatchesInsertingOneByOne) {
    std::mt19937_64 rng(2405);
    std::uniform_real_distribution<double> d(-50, 50);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Txyvalues xy;
        for (int k = 0; k < 2 + round % 7; ++k) xy.push_back({d(rng), d(rng)});
        Tdlist u;
        std::uniform_int_distribution<int> seg(0, static_cast<int>(xy.size()) - 1);
        for (int k = 0; k < round % 9; ++k)
            u.push_back(seg(rng) + (k % 4 == 0 ? 0.0 : std::fabs(d(rng)) / 50));
        if (round % 5 == 0 && !u.empty()) u.push_back(u[0]);
        std::sort(u.begin(), u.end());
        // The model: each point after its vertex, from the last position, earlier fractions on the
        // same segment taken on what the later cut leaves.
        Txyvalues model = xy;
        Tdlist pos = u;
        for (int i = static_cast<int>(pos.size()) - 1; i >= 0; --i) {
            const int v = static_cast<int>(pos[i]);
            const double f = pos[i] - v;
            if (v >= static_cast<int>(model.size())) continue;
            if (f > 0)
                for (int k = i - 1; k >= 0 && static_cast<int>(pos[k]) == v; --k)
                    pos[k] = v + (pos[k] - v) / f;
            const xyrec a = model[v], b = v + 1 < static_cast<int>(model.size()) ? model[v + 1] : a;
            model.insert(model.begin() + v + 1,
                         f == 0 ? a : xyrec{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)});
        }
        Txyvalues got = xy;
        lm->applySelfCuts(got, u);
        ASSERT_EQ(got.size(), model.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x, model[k].x, 1e-9);
            EXPECT_NEAR(got[k].y, model[k].y, 1e-9);
        }
    }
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

// Walks on the integer grid run along themselves and through their own vertices: they cut
// themselves where GEOS finds them not simple, and every self-cut position is a GEOS node. (No
// step goes straight back: neighbouring segments are not tested against each other.)
TEST_F(SelfCutTest, GridWalksAgreeWithGeosNodes) {
    using namespace oracle;
    std::mt19937_64 rng(2406);
    std::uniform_int_distribution<int> dir(0, 3);
    int cut = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Txyvalues w = {{0, 0}};
        int last = -1;
        for (int k = 0; k < 3 + round % 14; ++k) {
            int s = dir(rng);
            if (last >= 0 && s == (last ^ 1)) s = last;
            last = s;
            const double len = 1 + round % 3;
            w.push_back({w.back().x + (s == 0   ? len
                                       : s == 1 ? -len
                                                : 0),
                         w.back().y + (s == 2   ? len
                                       : s == 3 ? -len
                                                : 0)});
            if (w.back() == w[w.size() - 2]) w.pop_back();
        }
        if (w.size() < 4) continue;
        Geom line = lineString(w);
        const bool expect = GEOSisSimple_r(geos(), line.get()) == 0;
        EXPECT_EQ(lm->selfCuts(w), expect);
        Tdlist u;
        EXPECT_EQ(lm->selfcuts(w, u), expect);
        cut += expect;
        const Txyvalues nodes = nodesOf(line.get());
        for (const double p : u) {
            double x = 0, y = 0;
            lm->getCut(w, p, x, y);
            EXPECT_TRUE(std::any_of(
                nodes.begin(), nodes.end(),
                [&](const xyrec& q) { return std::fabs(q.x - x) < 1e-9 && std::fabs(q.y - y) < 1e-9; }))
                << p << ": " << x << " " << y;
        }
    }
    EXPECT_GT(cut, 50);
}

} // namespace
