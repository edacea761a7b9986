// Points in rings and polygons, on their boundaries, and against the independent implementations.
#include "geomtest.h"
#include "oracle.h"

#include <numbers>
#include <random>

namespace {

using ContainTest = GeomTest;

TEST_F(ContainTest, PointsAgainstRings) {
    const Txyvalues sq = unitSquareCW();
    const Txyvalues diamond = {{0, 1}, {1, 0}, {2, 1}, {1, 2}, {0, 1}};
    const Txyvalues big = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    struct Case {
        const char* name;
        const Txyvalues& ring;
        double x, y;
        bool in;
    } cases[] = {
        {"inside", sq, 0.5, 0.5, true},
        {"on the bottom edge", sq, 0.5, 0, false},
        {"on the right edge", sq, 1, 0.5, false},
        {"right of it", sq, 2, 0.5, false},
        {"level with a vertex", diamond, 0.5, 1, true},
        {"level with the left vertex, outside", diamond, -0.5, 1, false},
        // Above the ring on the line of its left edge: the top and bottom edges both span x = 0.
        {"above, on an edge's line", big, 0, 20, false},
        {"above, on the right edge's line", big, 10, 20, false},
        {"below a vertex", big, 10, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lm->inLoop(c.x, c.y, c.ring), c.in);
        Txyvalues reversed = c.ring;
        util->reverse(reversed);
        EXPECT_EQ(lm->inLoop(c.x, c.y, reversed), c.in);
    }
}

TEST_F(ContainTest, IntegerRings) {
    const Tpoints diamond = {{5, 10}, {0, 5}, {5, 0}, {10, 5}, {5, 10}};
    EXPECT_TRUE(lm->inLoop(5, 5, diamond));
    EXPECT_TRUE(lm->inLoop(3, 5, diamond));
    EXPECT_FALSE(lm->inLoop(11, 5, diamond));
    EXPECT_FALSE(lm->inLoop(5, 11, diamond));
    const Tpoints sq = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    EXPECT_TRUE(lm->inLoop(5, 5, sq));
    EXPECT_FALSE(lm->inLoop(0, 20, sq));
}

TEST_F(ContainTest, OnTheBoundaryWithHitTypes) {
    const Txyvalues sq = unitSquareCW();
    struct Case {
        const char* name;
        double x, y;
        bool result;
        int hittype, vertex;
    } cases[] = {
        {"edge", 0.5, 0.0005, true, 3, 3},
        {"vertex 1", 0, 1, true, 6, 1},
        {"first vertex", 0, 0, true, 14, 0},
        {"inside", 0.5, 0.5, true, 1, 0},
        {"outside", 2, 2, false, 0, 0},
        // Met on the closing segment: its end is the chain's last point, which is vertex 0.
        {"near the closing vertex", 0.0001, -0.0001, true, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lm->inOrOnLoop(c.x, c.y, 0.001, sq), c.result);
        EXPECT_EQ(lm->fhit->hittype, c.hittype);
        EXPECT_EQ(lm->fhit->vertex, c.vertex);
        EXPECT_EQ(trig->equality, Ttrig::defaultEquality);
        EXPECT_DOUBLE_EQ(lm->farea, 1);
    }
    // Near the end of an open chain.
    EXPECT_TRUE(lm->inOrOnLoop(1.9999, 0.9999, 0.001, chain({{0, 0}, {1, 0}, {2, 1}})));
    EXPECT_EQ(lm->fhit->hittype, 2 | 4 | 16);
    EXPECT_EQ(lm->fhit->vertex, 2);
    EXPECT_EQ(lm->fhit->x, 2);
    EXPECT_TRUE(lm->inOrOnLoop(1, 1.0005, 0.001, chain({{1, 1}})));
    EXPECT_EQ(lm->fhit->hittype, 32);
    EXPECT_FALSE(lm->inOrOnLoop(1, 1, 0.001, Txyvalues{}));
}

TEST_F(ContainTest, PolygonsWithHolesAndIslands) {
    const Txyvalues outer = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Txyvalues hole = {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
    const Txyvalues island = {{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}};
    const TpolyXyValues poly = {outer, hole};
    EXPECT_FALSE(lm->inPolygon(5, 5, poly));
    EXPECT_TRUE(lm->inPolygon(1, 5, poly));
    EXPECT_EQ(lm->fhit->hittype, 1);
    EXPECT_FALSE(lm->inPolygon(1, 5, poly, 2, 2, 3, 3));
    EXPECT_EQ(lm->inPolygon(5, 5, TpolyPolyXYvalues{poly, {island}}), 1);
    EXPECT_EQ(lm->inHole(5, 5, poly), 1);
    EXPECT_EQ(lm->inHole(1, 5, poly), -1);
    EXPECT_FALSE(lm->inLoops(5, 5, poly));
    EXPECT_TRUE(lm->inLoops(5, 5, {outer, hole, island}));

    // The island inside the hole decides: the smallest ring round the point.
    const TpolyXyValues withIsland = {outer, hole, island};
    EXPECT_TRUE(lm->inOrOnPolygon(5, 5, 0.001, withIsland));
    EXPECT_FALSE(lm->inOrOnPolygon(3, 5, 0.001, withIsland));
    EXPECT_TRUE(lm->inOrOnPolygon(2, 5, 0.001, withIsland));
    EXPECT_EQ(lm->fhit->loop, 1);
    EXPECT_EQ(lm->fhit->hittype & 2, 2);

    EXPECT_EQ(lm->inWhichLoop(5, 5, withIsland), 2);
    EXPECT_EQ(lm->inWhichLoop(3, 5, withIsland), 0);
    EXPECT_EQ(lm->inOrOnWhichLoop(4, 5, 0.001, withIsland), 2);
    EXPECT_EQ(lm->closestToWhichLoop(3, 5, withIsland), 1);
    EXPECT_EQ(lm->closestToWhichLoop(3, 5, {outer}), 0);
}

TEST_F(ContainTest, AgreesWithBoostAndGeos) {
    using namespace oracle;
    std::mt19937_64 rng(2401);
    std::uniform_real_distribution<double> frac(0, 1);
    int inside = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const TpolyXyValues poly = starPolygon(rng, round % 2 ? 500 : 0.02, round % 4);
        Geom g = polygon(poly);
        const GEOSPreparedGeometry* prepared = GEOSPrepare_r(geos(), g.get());
        const bpolygon bp = bpoly(poly);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm->bounds(x1, y1, x2, y2, poly);
        for (int k = 0; k < 100; ++k) {
            const double x = x1 + (x2 - x1) * (frac(rng) * 1.2 - 0.1),
                         y = y1 + (y2 - y1) * (frac(rng) * 1.2 - 0.1);
            Geom p = point(x, y);
            double boundary = 0;
            GEOSDistance_r(geos(), p.get(), GEOSGetExteriorRing_r(geos(), g.get()), &boundary);
            bool nearHole = false;
            for (int h = 0; h < GEOSGetNumInteriorRings_r(geos(), g.get()); ++h) {
                double dh = 0;
                GEOSDistance_r(geos(), p.get(), GEOSGetInteriorRingN_r(geos(), g.get(), h), &dh);
                nearHole = nearHole || dh <= 1e-6;
            }
            if (boundary <= 1e-6 || nearHole) continue;
            const bool expect = GEOSPreparedContains_r(geos(), prepared, p.get()) == 1;
            EXPECT_EQ(bg::within(bpoint(x, y), bp), expect);
            EXPECT_EQ(lm->inPolygon(x, y, poly), expect) << x << " " << y;
            EXPECT_EQ(lm->inLoop(x, y, poly[0]), bg::within(bpoint(x, y), bpoly({poly[0]})));
            inside += expect;
        }
        GEOSPreparedGeom_destroy_r(geos(), prepared);
    }
    EXPECT_GT(inside, 3000);

    // Every integer point of integer rings: the boundary is outside.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const Txyvalues ring = gridRing(rng, 3 + round % 12, 12);
        Geom g = polygon({ring});
        Tpoints pts;
        for (const xyrec& p : ring) pts.push_back({static_cast<int>(p.x), static_cast<int>(p.y)});
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm->bounds(x1, y1, x2, y2, ring);
        for (int x = static_cast<int>(x1) - 1; x <= x2 + 1; ++x)
            for (int y = static_cast<int>(y1) - 1; y <= y2 + 1; ++y) {
                const bool expect = GEOSContains_r(geos(), g.get(), point(x, y).get()) == 1;
                EXPECT_EQ(lm->inLoop(static_cast<double>(x), static_cast<double>(y), ring), expect)
                    << x << " " << y;
                EXPECT_EQ(bg::within(bpoint(x, y), bpoly({ring})), expect);
            }
    }
}

} // namespace

namespace {

// The polygon index answers as the plain tests do: star polygons with holes from a dozen to
// a few thousand vertices, asked at random points, at vertices and segment middles, and a hair to
// either side of them (within the equality and just beyond it), each point asked twice (the index
// is made at the second question), and at another equality than the index was made with.
TEST_F(ContainTest, PolygonIndexAnswersAsThePlainTest) {
    std::mt19937_64 rng(4301);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double eq = trig->equality;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const int n = round % 4 == 0 ? 12 : 50 * (1 + 2 * round);
        TpolyXyValues poly = {oracle::starRing(rng, 0, 0, 500, 1000, n, true)};
        for (int h = 0; h < round % 4; ++h) {
            const double a = 2 * std::numbers::pi * h / 3;
            poly.push_back(
                oracle::starRing(rng, 250 * std::sin(a), 250 * std::cos(a), 40, 100, 8 + n / 10, false));
        }
        Txyvalues points;
        for (int k = 0; k < 400; ++k) points.push_back({1100 * unit(rng), 1100 * unit(rng)});
        for (const Txyvalues& ring : poly)
            for (size_t k = 0; k + 1 < ring.size(); k += 1 + ring.size() / 60) {
                const xyrec a = ring[k], b = ring[k + 1];
                for (const xyrec& p : {a, xyrec{(a.x + b.x) / 2, (a.y + b.y) / 2}})
                    for (const double d : {0.0, 0.5 * eq, 2 * eq, 1e-3})
                        points.push_back({p.x + d * unit(rng), p.y + d * unit(rng)});
            }
        TpolygonIndex index(poly);
        for (int pass = 0; pass < 2; ++pass)
            for (const xyrec& p : points) {
                const bool plain = lm->inPolygon(p.x, p.y, poly);
                ASSERT_EQ(index.contains(p.x, p.y), plain) << p.x << " " << p.y;
                ASSERT_EQ(lm->inPolygon(p.x, p.y, index), plain);
                // Inside by the side test is inside; a point inPolygon holds lies inside or on the
                // border of a hole.
                const int side = index.side(p.x, p.y);
                ASSERT_TRUE(side != 1 || plain);
                ASSERT_TRUE(!plain || side != 0);
                for (int r = 0; r < static_cast<int>(poly.size()); ++r)
                    ASSERT_EQ(index.inRing(r, p.x, p.y), lm->inLoop(p.x, p.y, poly[static_cast<size_t>(r)]));
            }
        // Asked at a wider equality, the index answers as the plain test at that equality.
        const double saved = trig->equality;
        trig->equality = 1e-2;
        for (const xyrec& p : points) ASSERT_EQ(index.contains(p.x, p.y), lm->inPolygon(p.x, p.y, poly));
        trig->equality = saved;
    }
}

} // namespace
