// The segment calculator and the chain intersector: crossings snapped to ends, collinear cases,
// distances between segments, cut lists, inserted cut points, noding and self-crossings.
#include "geomtest.h"
#include "oracle.h"

#include <algorithm>
#include <random>

namespace {

using IntersectTest = GeomTest;

void setSegments(TlinesIntersect& li, double x1, double y1, double x2, double y2, double x3, double y3,
                 double x4, double y4) {
    li.setx1(x1);
    li.sety1(y1);
    li.setx2(x2);
    li.sety2(y2);
    li.setx3(x3);
    li.sety3(y3);
    li.setx4(x4);
    li.sety4(y4);
}

TEST_F(IntersectTest, SegmentCalculatorCases) {
    TlinesIntersect li;
    setSegments(li, 0, 0, 2, 2, 0, 2, 2, 0);
    ASSERT_TRUE(li.intersects());
    EXPECT_DOUBLE_EQ(li.ua, 0.5);
    EXPECT_DOUBLE_EQ(li.ub, 0.5);
    EXPECT_FALSE(li.fendtoend);
    EXPECT_DOUBLE_EQ(li.fx0, 1);

    // Just past A's end: snapped onto it; farther: no crossing.
    setSegments(li, 0, 0, 1, 0, 1.00005, -1, 1.00005, 1);
    ASSERT_TRUE(li.intersects());
    EXPECT_EQ(li.ua, 1);
    EXPECT_TRUE(li.end2);
    EXPECT_TRUE(li.fendtoend);
    setSegments(li, 0, 0, 1, 0, 1.0002, -1, 1.0002, 1);
    EXPECT_FALSE(li.intersects());

    // P3 on A's interior, B leaving A's line.
    setSegments(li, 0, 0, 10, 0, 5, 0, 5, 5);
    ASSERT_TRUE(li.intersects());
    EXPECT_EQ(li.ub, 0);
    EXPECT_TRUE(li.end3);

    double a = 0, b = 0, c = 0, d = 0;
    setSegments(li, 0, 0, 10, 0, 0, 0, 10, 0);
    ASSERT_TRUE(li.intersects());
    EXPECT_TRUE(li.fcongruent && li.fendtoend && li.fOverLap && li.fInSameLine);
    li.getOverlap(a, b, c, d);
    EXPECT_EQ((Tdlist{a, b, c, d}), (Tdlist{0, 1, 0, 1}));
    setSegments(li, 0, 0, 10, 0, 10, 0, 0, 0);
    ASSERT_TRUE(li.intersects());
    EXPECT_FALSE(li.fcongruent);
    li.getOverlap(a, b, c, d);
    EXPECT_EQ((Tdlist{a, b, c, d}), (Tdlist{0, 1, 1, 0}));

    setSegments(li, 0, 0, 10, 0, 2, 0, 4, 0);
    EXPECT_FALSE(li.intersects());
    EXPECT_TRUE(li.fOverLap && li.fInSameLine);
    EXPECT_DOUBLE_EQ(li.u3, 0.2);
    EXPECT_DOUBLE_EQ(li.u4, 0.4);
    setSegments(li, 0, 0, 10, 0, 5, 0, 15, 0);
    EXPECT_FALSE(li.intersects());
    EXPECT_FALSE(li.fOverLap);
    EXPECT_TRUE(li.fInSameLine);
    setSegments(li, 0, 0, 10, 0, 0, 1, 10, 1);
    EXPECT_FALSE(li.intersects());
    EXPECT_FALSE(li.fInSameLine);

    // Distances: crossing segments are not 0; a segment of no length is its point.
    setSegments(li, 0, 0, 10, 0, 4, -1, 5, 3);
    EXPECT_DOUBLE_EQ(li.Distance(), 1);
    EXPECT_DOUBLE_EQ(li.closestXa, 4);
    // A perpendicular that falls inside is not always the nearest: here the ends are.
    setSegments(li, 0, 0, 10, 0, 11, 1, 5, 30);
    EXPECT_DOUBLE_EQ(li.Distance(), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(li.closestXa, 10);
    setSegments(li, 3, 4, 3, 4, 0, 0, 10, 0);
    EXPECT_DOUBLE_EQ(li.Distance(), 4);
    setSegments(li, 13, 4, 13, 4, 0, 0, 10, 0);
    EXPECT_DOUBLE_EQ(li.Distance(), 5);
    EXPECT_DOUBLE_EQ(li.closestXb, 10);
    setSegments(li, 0, 0, 10, 0, 5, 0, 5, 0);
    EXPECT_TRUE(li.TeeJunction());
    // getOverlap with a B of no length stays finite.
    li.getOverlap(a, b, c, d);
    EXPECT_EQ(c, 0);

    setSegments(li, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_DOUBLE_EQ(li.getAngleA(), std::numbers::pi / 2);
    li.setx2(0);
    li.sety2(1);
    EXPECT_DOUBLE_EQ(li.getAngleA(), 0);
    EXPECT_DOUBLE_EQ(li.getAngleB(), 0);
}

TEST_F(IntersectTest, CutListsAndInsertedPoints) {
    TpolyIntersect& pi = *lm->polyIntersect;
    const Txyvalues sq = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    ASSERT_TRUE(pi.intersects(-5, 5, 15, 5, sq));
    ASSERT_EQ(pi.results.size(), 2u);
    EXPECT_DOUBLE_EQ(pi.results[0].x, 0.25);
    EXPECT_DOUBLE_EQ(pi.results[1].x, 0.75);
    EXPECT_EQ(pi.cutB, (Tdlist{0.5, 2.5}));
    EXPECT_EQ(pi.resultsXY[0], (xyrec{0, 5}));

    // The excludeends form drops a cut at the chain's first or last point.
    const Txyvalues line = {{0, 0}, {10, 0}, {20, 0}};
    EXPECT_FALSE(pi.intersects(0, -5, 0, 5, line, true));
    EXPECT_TRUE(pi.intersects(0, -5, 0, 5, line, false));

    // A segment never meets itself or its neighbours.
    const Txyvalues zig = {{0, 0}, {10, 0}, {10, 10}, {5, -5}};
    EXPECT_FALSE(pi.intersects(1, zig));
    EXPECT_TRUE(pi.intersects(0, zig));

    // Two crossing chains gain the crossing as a vertex each.
    Txyvalues a = {{0, 0}, {10, 10}}, b = {{0, 10}, {10, 0}};
    ASSERT_TRUE(pi.intersects(a, b));
    pi.insertresults(a, b);
    EXPECT_EQ(a, (Txyvalues{{0, 0}, {5, 5}, {10, 10}}));
    EXPECT_EQ(b, (Txyvalues{{0, 10}, {5, 5}, {10, 0}}));

    // The excludeends trim of the chain search drops the end cut from every list.
    const Txyvalues cutter = {{5, 0}, {5, 5}, {15, 5}, {15, -5}};
    pi.excludeends = true;
    ASSERT_TRUE(pi.intersects(cutter, line));
    ASSERT_EQ(pi.results.size(), 1u);
    EXPECT_DOUBLE_EQ(pi.results[0].x, 2.5);
    EXPECT_EQ(pi.cutB, (Tdlist{1.5}));
    ASSERT_EQ(pi.resultsXY.size(), 1u);
    EXPECT_EQ(pi.resultsXY[0], (xyrec{15, 0}));
    EXPECT_TRUE(pi.excludeends);
    pi.excludeends = false;

    // A segment across a polygon with a hole: the cuts of every ring are kept, each with its ring.
    const TpolyXyValues holed = {sq, {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};
    ASSERT_TRUE(pi.intersects(-5, 5, 15, 5, holed));
    ASSERT_EQ(pi.results.size(), 4u);
    EXPECT_EQ((Tdlist{pi.results[0].z, pi.results[1].z, pi.results[2].z, pi.results[3].z}),
              (Tdlist{0, 1, 1, 0}));
    EXPECT_DOUBLE_EQ(pi.results[1].x, 0.45);

    TpolyXyValues pieces;
    ASSERT_TRUE(pi.intersects(-5, 5, 15, 5, sq));
    pi.breakLineB(sq, pieces);
    EXPECT_EQ(pieces.size(), 3u);
}

// A cutter that comes back to a point it was at (here through a segment of no length) meets the
// chain there at two positions: each cut keeps its own point, entry for entry, whether or not the
// end cut is trimmed.
TEST_F(IntersectTest, CutPointsStayBesideTheirCuts) {
    TpolyIntersect& pi = *lm->polyIntersect;
    const Txyvalues comb = {{5, 0}, {5, 10}, {10, 10}, {10, 0}};
    const struct {
        Txyvalues cutter;
        bool excludeEnds;
        size_t cuts;
    } cases[] = {
        {{{0, 5}, {5, 5}, {5, 5}, {10, 5}}, false, 3}, // at 1 and 2 on (5, 5), at 3 on (10, 5)
        {{{0, 5}, {5, 5}, {5, 5}, {10, 5}}, true, 2},  // the end cut at (10, 5) trimmed
        {{{10, 5}, {5, 5}, {5, 5}, {0, 5}}, true, 2},  // the start cut trimmed
        {{{0, 5}, {7, 5}, {5, 5}, {12, 5}}, false, 3}, // back over its own way: (5, 5) twice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutter[0].x + 100 * c.excludeEnds);
        pi.excludeends = c.excludeEnds;
        ASSERT_TRUE(pi.intersects(c.cutter, comb));
        pi.excludeends = false;
        ASSERT_EQ(pi.results.size(), c.cuts);
        EXPECT_EQ(pi.resultsXY.size(), pi.results.size());
        for (size_t r = 0; r < std::min(pi.results.size(), pi.resultsXY.size()); ++r) {
            const double u = pi.results[r].x;
            const auto s = static_cast<size_t>(std::min(u, static_cast<double>(c.cutter.size() - 2)));
            const xyrec& p = c.cutter[s];
            const xyrec& q = c.cutter[s + 1];
            const xyrec at = {p.x + (u - s) * (q.x - p.x), p.y + (u - s) * (q.y - p.y)};
            EXPECT_NEAR(pi.resultsXY[r].x, at.x, 1e-9) << r;
            EXPECT_NEAR(pi.resultsXY[r].y, at.y, 1e-9) << r;
        }
    }
}

TEST_F(IntersectTest, NodingChains) {
    TpolyIntersect& pi = *lm->polyIntersect;
    TpolyXyValues x = {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}};
    pi.spaghetti(x, false);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].size(), 3u);
    EXPECT_EQ(x[1].size(), 3u);
    x = {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}};
    pi.spaghetti(x, true);
    ASSERT_EQ(x.size(), 4u);
    for (const Txyvalues& c : x) EXPECT_EQ(c.size(), 2u);
    TpolyXyValues t = {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}};
    pi.spaghetti(t, true);
    EXPECT_EQ(t.size(), 3u);
    for (const Txyvalues& c : t) EXPECT_GE(c.size(), 2u);

    // Random X's: always four pieces meeting at one point.
    std::mt19937_64 rng(2402);
    std::uniform_real_distribution<double> d(-100, 100);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        const double cx = d(rng), cy = d(rng);
        const double ax = d(rng), ay = d(rng), bx = d(rng), by = d(rng);
        TpolyXyValues xy = {{{cx - ax, cy - ay}, {cx + ax * 0.7, cy + ay * 0.7}},
                            {{cx - bx * 0.6, cy - by * 0.6}, {cx + bx, cy + by}}};
        if (!lm->linesCross(xy[0][0], xy[0][1], xy[1][0], xy[1][1]) || !(lm->crossstatus & 0xC0) ||
            std::fabs(lm->u1 - 0.5) > 0.45 || std::fabs(lm->u2 - 0.5) > 0.45)
            continue;
        pi.spaghetti(xy, true);
        ASSERT_EQ(xy.size(), 4u);
        for (const Txyvalues& c : xy) EXPECT_EQ(c.size(), 2u);
        EXPECT_EQ(xy[0].back(), xy[1][0]);
        EXPECT_EQ(xy[0].back(), xy[2].back());
    }
}

TEST_F(IntersectTest, SelfCrossings) {
    TpolyIntersect& pi = *lm->polyIntersect;
    const Txyvalues eight = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    EXPECT_TRUE(pi.selfCuts(eight));
    EXPECT_EQ(pi.results.size(), 2u); // the crossing's position on both segments
    EXPECT_EQ(pi.resultsXY.size(), 1u);
    TpolyXyValues lines;
    EXPECT_TRUE(pi.selfCuts(eight, lines));
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_FALSE(pi.selfCuts(Txyvalues{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    EXPECT_FALSE(pi.selfCuts(Txyvalues{{0, 0}, {10, 10}, {10, 0}}));
}

TEST_F(IntersectTest, AgreesWithGeos) {
    using namespace oracle;
    TpolyIntersect& pi = *lm->polyIntersect;
    std::mt19937_64 rng(2403);
    std::uniform_real_distribution<double> d(-100, 100);
    // Distances of segments apart.
    for (int round = 0; round < 500; ++round) {
        TlinesIntersect li;
        setSegments(li, d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng));
        if (li.intersects()) continue;
        Geom a = lineString({{li.fx1, li.fy1}, {li.fx2, li.fy2}}),
             b = lineString({{li.fx3, li.fy3}, {li.fx4, li.fy4}});
        double expect = 0;
        GEOSDistance_r(geos(), a.get(), b.get(), &expect);
        EXPECT_NEAR(li.Distance(), expect, 1e-9 * 100);
    }
    // Crossing points and simplicity of random walks.
    int crossings = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const Txyvalues a = walk(rng, 10 + round, 10);
        Txyvalues b = walk(rng, 10 + round, 10);
        // Started in the middle of a, so that the two meet.
        const double sx = a[a.size() / 2].x - b[0].x + 0.5, sy = a[a.size() / 2].y - b[0].y + 0.25;
        for (xyrec& p : b) p = {p.x + sx, p.y + sy};
        const double tol = 1e-9 * 1000;
        // GEOS nodes a multi-line string; the new vertices are the crossings.
        GEOSGeometry* parts[2] = {lineString(a).release(), lineString(b).release()};
        Geom both(GEOSGeom_createCollection_r(geos(), GEOS_MULTILINESTRING, parts, 2));
        EXPECT_EQ(pi.selfCuts(a), GEOSisSimple_r(geos(), lineString(a).get()) == 0);
        EXPECT_EQ(lm->selfCuts(a), GEOSisSimple_r(geos(), lineString(a).get()) == 0);
        if (!pi.intersects(a, b)) continue;
        const Txyvalues nodes = nodesOf(both.get());
        ASSERT_EQ(pi.resultsXY.size(), pi.results.size());
        for (size_t r = 0; r < pi.results.size(); ++r) {
            const xyrec& c = pi.resultsXY[r];
            // Crossings snapped onto an end are the intersector's own (general position only).
            auto nearEnd = [](double u) {
                const double f = u - std::trunc(u);
                return f <= 1e-4 || f >= 1 - 1e-4;
            };
            if (nearEnd(pi.results[r].x) || nearEnd(pi.results[r].y)) continue;
            ++crossings;
            const bool found = std::any_of(nodes.begin(), nodes.end(), [&](const xyrec& p) {
                return std::fabs(p.x - c.x) <= tol && std::fabs(p.y - c.y) <= tol;
            });
            EXPECT_TRUE(found) << c.x << " " << c.y;
        }
    }
    EXPECT_GT(crossings, 50);
}

} // namespace

namespace {

// The chain search of long chains goes through a box tree: the same cuts, points and order as
// the plain loop over every segment pair.
TEST_F(IntersectTest, IndexedChainSearchKeepsThePlainOrder) {
    using namespace oracle;
    TpolyIntersect& pi = *lm->polyIntersect;
    std::mt19937_64 rng(2406);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Txyvalues a = walk(rng, 300 + 100 * round, 1);
        Txyvalues b = walk(rng, 300, 1);
        const double sx = a[a.size() / 2].x - b[0].x, sy = a[a.size() / 2].y - b[0].y;
        for (xyrec& p : b) p = {p.x + sx + 0.3, p.y + sy + 0.1};
        ASSERT_TRUE(pi.intersects(a, b));
        const Txyzvalues results = pi.results;
        const Txyvalues points = pi.resultsXY;
        const Tdlist cuts = pi.cutB;
        // The plain search: every segment of a against the whole of b, one after another.
        pi.results.clear();
        pi.resultsXY.clear();
        pi.cutB.clear();
        pi.overlaps.clear();
        pi.keepResults = true;
        for (int s = 0; s + 1 < static_cast<int>(a.size()); ++s)
            pi.dointersects(a[s].x, a[s].y, a[s + 1].x, a[s + 1].y, b, s, 0, -1);
        pi.keepResults = false;
        EXPECT_GT(results.size(), 5u);
        EXPECT_EQ(pi.results, results);
        EXPECT_EQ(pi.resultsXY, points);
        EXPECT_EQ(pi.cutB, cuts);

        // Self-crossings likewise, against the plain double loop of the calculator.
        ASSERT_TRUE(pi.selfCuts(a));
        Tdlist plain;
        const int n = static_cast<int>(a.size());
        for (int i = 0; i <= n - 3; ++i)
            for (int j = i + 2; j <= n - 2; ++j) {
                TlinesIntersect& li = *pi.li;
                if (!trig->ExtentsIntersect(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, a[j].x, a[j].y,
                                            a[j + 1].x, a[j + 1].y, 0.1))
                    continue;
                setSegments(li, a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, a[j].x, a[j].y, a[j + 1].x,
                            a[j + 1].y);
                if (li.intersects() && i + li.ua > 0) {
                    util->addSorted(plain, i + li.ua, true, true);
                    util->addSorted(plain, j + li.ub, true, true);
                }
            }
        ASSERT_EQ(pi.results.size(), plain.size());
        for (size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(pi.results[k].x, plain[k]);
    }
}

TEST_F(IntersectTest, ManyChainsAreNodedAsGeosNodesThem) {
    // Enough chains that their boxes are found through cells: short segments scattered over a
    // square, a few crossing all of it (boxes wider than the cells), one apart. Every crossing
    // breaks both chains: as many pieces as GEOS makes, each ending at a GEOS node.
    using namespace oracle;
    std::mt19937_64 rng(515);
    std::uniform_real_distribution<double> at(0, 40), step(-2, 2);
    TpolyXyValues chains;
    for (int k = 0; k < 400; ++k) {
        const double x = at(rng), y = at(rng);
        chains.push_back({{x, y}, {x + step(rng), y + step(rng)}});
    }
    for (int k = 0; k < 4; ++k) chains.push_back({{at(rng) - 40, -1}, {at(rng) + 40, 41}});
    chains.push_back({{60, 60}, {61, 61}});
    std::vector<GEOSGeometry*> parts;
    for (const Txyvalues& c : chains) parts.push_back(lineString(c).release());
    Geom all(GEOSGeom_createCollection_r(geos(), GEOS_MULTILINESTRING, parts.data(),
                                         static_cast<unsigned>(parts.size())));
    Geom noded(GEOSNode_r(geos(), all.get()));
    const Txyvalues nodes = oracle::nodesOf(all.get());
    TpolyXyValues broken = chains;
    lm->polyIntersect->spaghetti(broken, true);
    EXPECT_EQ(static_cast<int>(broken.size()), GEOSGetNumGeometries_r(geos(), noded.get()));
    for (const Txyvalues& piece : broken)
        for (const xyrec& end : {piece.front(), piece.back()})
            EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                                    [&](const xyrec& p) {
                                        return std::fabs(p.x - end.x) <= 1e-7 &&
                                               std::fabs(p.y - end.y) <= 1e-7;
                                    }))
                << end.x << " " << end.y;
}

TEST_F(IntersectTest, SetsOfManyChainsAreCutAsEveryPairWouldCutThem) {
    // Two sets of short chains scattered over a square, a few in each crossing all of it, one
    // apart, one with a point that is not a number. The pieces are those of the literal loops over
    // every pair (last to first, the pieces of B tested by the later chains of A), made here with a
    // second intersector; the searches made grow with the chains that meet, not with the pairs.
    std::mt19937_64 rng(2412);
    std::uniform_real_distribution<double> at(0, 40), step(-2, 2);
    TpolyXyValues linesA, linesB;
    for (int k = 0; k < 300; ++k) {
        const double x = at(rng), y = at(rng);
        (k % 2 ? linesB : linesA)
            .push_back({{x, y}, {x + step(rng), y + step(rng)}, {x + step(rng), y + step(rng)}});
    }
    for (int k = 0; k < 3; ++k) {
        linesA.insert(linesA.begin() + 40 * k, {{at(rng) - 40, -1}, {at(rng) + 40, 41}});
        linesB.insert(linesB.begin() + 50 * k, {{-1, at(rng) - 40}, {41, at(rng) + 40}});
    }
    linesA.push_back({{60, 60}, {61, 61}});
    linesB.insert(linesB.begin() + 7, {{5, 5}, {NAN, 6}, {7, 3}});
    TpolyIntersect model;
    TpolyXyValues A = linesA, B = linesB;
    bool expected = false;
    for (int ia = static_cast<int>(A.size()) - 1; ia >= 0; --ia) {
        Tdlist positions;
        for (int ib = static_cast<int>(B.size()) - 1; ib >= 0; --ib) {
            if (!model.intersects(A[ia], B[ib])) continue;
            TpolyXyValues pieces;
            model.breakLineB(B[ib], pieces);
            if (!pieces.empty()) {
                B[ib] = pieces[0];
                B.insert(B.end(), pieces.begin() + 1, pieces.end());
            }
            for (const xyzrec& r : model.results) positions.push_back(r.x);
            expected = true;
        }
        std::stable_sort(positions.begin(), positions.end());
        if (!positions.empty()) {
            TpolyXyValues pieces;
            lm->splitchain(A[ia], pieces, positions);
            if (!pieces.empty()) {
                A[ia] = pieces[0];
                A.insert(A.end(), pieces.begin() + 1, pieces.end());
            }
        }
    }
    TpolyXyValues want = A;
    want.insert(want.end(), B.begin(), B.end());
    ASSERT_TRUE(expected);
    ASSERT_GT(want.size(), linesA.size() + linesB.size() + 50);

    TpolyIntersect& pi = *lm->polyIntersect;
    pi.searches = 0;
    TpolyXyValues got;
    EXPECT_TRUE(pi.polysIntersect(linesA, linesB, got));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(got[i].size(), want[i].size());
        for (size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_TRUE(got[i][k] == want[i][k] || (std::isnan(got[i][k].x) && std::isnan(want[i][k].x)));
        }
    }
    // Every pair would be 154 x 154 = 23,716 searches; each chain of A meets a few short chains,
    // the chains across the field and the one that is not finite.
    EXPECT_LT(pi.searches, 10 * static_cast<int64_t>(linesA.size()));
}

TEST_F(IntersectTest, NodesAndDensifiedChainsAgreeWithGeos) {
    using namespace oracle;
    TpolyIntersect& pi = *lm->polyIntersect;
    std::mt19937_64 rng(2407);
    auto nodesOf = [](const TpolyXyValues& chains) {
        std::vector<GEOSGeometry*> parts;
        for (const Txyvalues& c : chains) parts.push_back(lineString(c).release());
        Geom all(GEOSGeom_createCollection_r(geos(), GEOS_MULTILINESTRING, parts.data(),
                                             static_cast<unsigned>(parts.size())));
        return oracle::nodesOf(all.get());
    };
    auto near = [](const Txyvalues& nodes, const xyrec& c, double tol) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const xyrec& p) {
            return std::fabs(p.x - c.x) <= tol && std::fabs(p.y - c.y) <= tol;
        });
    };
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // A few random segments noded together: every piece's end is a GEOS node.
        std::uniform_real_distribution<double> d(-100, 100);
        TpolyXyValues segs;
        for (int k = 0; k < 6; ++k) segs.push_back({{d(rng), d(rng)}, {d(rng), d(rng)}});
        const Txyvalues nodes = nodesOf(segs);
        TpolyXyValues broken = segs;
        pi.spaghetti(broken, true);
        for (const Txyvalues& piece : broken) {
            EXPECT_TRUE(near(nodes, piece.front(), 1e-9 * 100));
            EXPECT_TRUE(near(nodes, piece.back(), 1e-9 * 100));
            ++checked;
        }
        // Self-crossings of a walk: the crossing points are nodes of the walk.
        const Txyvalues w = walk(rng, 30, 10);
        if (pi.selfCuts(w)) {
            const Txyvalues wn = nodesOf({w});
            for (const xyrec& c : pi.resultsXY) EXPECT_TRUE(near(wn, c, 1e-9 * 1000)) << c.x << " " << c.y;
        }
        // Densified without loss: the same points as GEOS where no segment is a multiple of the gap.
        Txyvalues dense = w;
        const double gap = 3.3;
        lm->resampleWithoutloss(dense, gap);
        Geom g(GEOSDensify_r(geos(), lineString(w).get(), gap));
        const GEOSCoordSequence* cs = GEOSGeom_getCoordSeq_r(geos(), g.get());
        unsigned sz = 0;
        GEOSCoordSeq_getSize_r(geos(), cs, &sz);
        ASSERT_EQ(sz, dense.size());
        for (unsigned k = 0; k < sz; ++k) {
            xyrec p;
            GEOSCoordSeq_getXY_r(geos(), cs, k, &p.x, &p.y);
            EXPECT_NEAR(p.x, dense[k].x, 1e-9 * 1000);
            EXPECT_NEAR(p.y, dense[k].y, 1e-9 * 1000);
        }
    }
    EXPECT_GT(checked, 200);
}

} // namespace

namespace {

TEST_F(IntersectTest, BreakingSetsOfChains) {
    TpolyIntersect& pi = *lm->polyIntersect;
    const TpolyXyValues linesA = {{{0, 0}, {10, 10}}}, linesB = {{{0, 10}, {10, 0}}, {{20, 20}, {30, 30}}};
    TpolyXyValues xy;
    ASSERT_TRUE(pi.polysIntersect(linesA, linesB, xy));
    ASSERT_EQ(xy.size(), 5u);
    EXPECT_EQ(xy[0], (Txyvalues{{0, 0}, {5, 5}}));
    EXPECT_EQ(xy[1], (Txyvalues{{5, 5}, {10, 10}}));
    EXPECT_EQ(xy[2], (Txyvalues{{0, 10}, {5, 5}}));
    EXPECT_EQ(xy[4], (Txyvalues{{5, 5}, {10, 0}}));
    xy.clear();
    EXPECT_FALSE(pi.polysIntersect(linesA, {linesB[1]}, xy));
    EXPECT_TRUE(xy.empty());

    // Pieces of the cutter at its cuts, and the cut points on the chain.
    const Txyvalues cutter = {{-5, 5}, {15, 5}};
    const Txyvalues sq = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    ASSERT_TRUE(pi.intersects(cutter, sq));
    TpolyXyValues pieces;
    pi.breakLine(cutter, pieces);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1], (Txyvalues{{0, 5}, {10, 5}}));
    double x = 0, y = 0;
    pi.getCut(sq, 1, x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);

    // A curve from integer points is the curve from the same reals.
    Tsinuous a, b;
    a.setXYi(Tpoints{{0, 0}, {5, 5}, {10, 0}});
    b.setXY(Txyvalues{{0, 0}, {5, 5}, {10, 0}});
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.total, b.total);
}

} // namespace
