// Distances from points to lines, segments, chains and polygons, and points on lines.
#include "geomtest.h"

#include <cmath>

namespace {

using DistanceTest = GeomTest;

TEST_F(DistanceTest, InfiniteLineGivesFootPositionAndSide) {
    struct Case {
        const char* name;
        double x, y;
        double d, u, xc, yc;
        bool right;
    } cases[] = {
        {"above", 0, 1, 1, 0, 0, 0, false},
        {"below", 0, -1, 1, 0, 0, 0, true},
        {"beyond the end", 3, 2, 2, 3, 3, 0, false},
        {"on the line", -4, 0, 0, -4, -4, 0, false},
    };
    // The outputs start at 9, a value no case expects, and right starts as the opposite of the
    // expected side, so a call that leaves any of them unset fails the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double u = 9, xc = 9, yc = 9;
        bool right = !c.right;
        // The line runs from (0, 0) to (1, 0), so its length is 1 and u equals the x of the foot.
        // For (3, 2) u is 3: the foot is not held within the two points that give the line. A
        // point on the line counts as not right.
        EXPECT_DOUBLE_EQ(lm->DistanceToInfiniteLine(c.x, c.y, 0, 0, 1, 0, u, xc, yc, right), c.d);
        EXPECT_DOUBLE_EQ(u, c.u);
        EXPECT_DOUBLE_EQ(xc, c.xc);
        EXPECT_DOUBLE_EQ(yc, c.yc);
        EXPECT_EQ(right, c.right);
    }
    // A line of no length: u 0, the foot its point.
    double u = 9, xc = 0, yc = 0;
    EXPECT_DOUBLE_EQ(lm->DistanceToInfiniteLine(3, 4, 0, 0, 0, 0, u, xc, yc), 5);
    EXPECT_EQ(u, 0);
    double zc = 0;
    // The form in space: the line goes up the z axis from 0 to 10 and the point is at height 5, so
    // the foot is (0, 0, 5), u is 5 / 10 and the distance is that from (1, 1) to the axis.
    EXPECT_DOUBLE_EQ(lm->DistanceToInfiniteLine(1, 1, 5, 0, 0, 0, 0, 0, 10, u, xc, yc, zc), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(u, 0.5);
}

TEST_F(DistanceTest, SegmentClampsTheFootToItsEnds) {
    struct Case {
        const char* name;
        double x, y, x1, y1, x2, y2;
        double d, u, xc, yc;
    } cases[] = {
        {"past the end", 2, 0, 0, 0, 1, 0, 1, 1, 1, 0},
        {"before the start", -3, 4, 0, 0, 1, 0, 5, 0, 0, 0},
        {"inside", 0.25, 2, 0, 0, 1, 0, 2, 0.25, 0.25, 0},
        {"no length", 3, 4, 0, 0, 0, 0, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double u = 9, xc = 9, yc = 9;
        // For (-3, 4) the foot on the endless line would be (-3, 0) at distance 4. Held to the
        // start it is (0, 0), so u is 0 and the distance 5.
        EXPECT_DOUBLE_EQ(lm->DistanceTo(c.x, c.y, c.x1, c.y1, c.x2, c.y2, u, xc, yc), c.d);
        EXPECT_DOUBLE_EQ(u, c.u);
        EXPECT_DOUBLE_EQ(xc, c.xc);
        EXPECT_DOUBLE_EQ(yc, c.yc);
    }
}

TEST_F(DistanceTest, ChainGivesTheFirstNearestSegment) {
    const Txyvalues zig = chain({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    double u = 0, xc = 0, yc = 0;
    EXPECT_DOUBLE_EQ(lm->DistanceTo(4, 3, zig, u, xc, yc), 3);
    // On a chain u is the segment's index plus the fraction along it: 0 + 4 / 10 here.
    EXPECT_DOUBLE_EQ(u, 0.4);
    // Equally near segments 0 and 2: the first stands.
    EXPECT_DOUBLE_EQ(lm->DistanceTo(5, 5, zig, u, xc, yc), 5);
    // A tie won by a later segment would show here as 1.5 or 2.5.
    EXPECT_DOUBLE_EQ(u, 0.5);
    // No segment: no distance.
    EXPECT_EQ(lm->DistanceTo(1, 1, chain({{0, 0}})), noDistance);
    EXPECT_EQ(lm->DistanceTo(1, 1, Txyvalues{}), noDistance);
    // Below a given distance only.
    double d = 2;
    // d goes in as the limit. The nearest distance is 3, not below 2, so the call fails and must
    // leave d as it was.
    EXPECT_FALSE(lm->DistanceLessThan(4, 3, zig, u, xc, yc, d));
    EXPECT_EQ(d, 2);
    EXPECT_TRUE(lm->DistanceLessThan(4, 3, zig, 3.5));
    // The comparison is strict: a distance of exactly 3 is not less than 3.
    EXPECT_FALSE(lm->DistanceLessThan(4, 3, zig, 3.0));
    // A chain of one point counts here, with the distance to that point, 1, although DistanceTo
    // above gives noDistance for such a chain.
    EXPECT_TRUE(lm->DistanceLessThan(1, 1, chain({{1, 2}}), 1.5));
}

TEST_F(DistanceTest, PolygonFormsReportTheRing) {
    const TpolyXyValues poly = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                                {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};
    int loop = -1;
    double u = 0, xc = 0, yc = 0;
    // The point is inside the outer ring, yet the distance is not 0, since it is measured to the
    // rings: 3 to the outer one, 1 to the inner one at (5, 4).
    EXPECT_DOUBLE_EQ(lm->DistanceTo(5, 3, poly, loop, u, xc, yc), 1);
    EXPECT_EQ(loop, 1);
    EXPECT_DOUBLE_EQ(xc, 5);
    EXPECT_DOUBLE_EQ(yc, 4);
    EXPECT_DOUBLE_EQ(lm->DistanceTo(5, 3, poly), 1);
    // The first ring with anything nearer than d stands, not the nearest ring.
    double d = 5;
    // d is limit and result in one: ring 0 is 3 away, which is below 5, so the search ends there
    // and d becomes 3, although ring 1 is only 1 away.
    EXPECT_TRUE(lm->DistanceLessThan(5, 3, poly, loop, u, xc, yc, d));
    EXPECT_EQ(loop, 0);
    EXPECT_DOUBLE_EQ(d, 3);
    // With a limit of 1.5 ring 0 does not pass, so the search has to go on to ring 1.
    EXPECT_TRUE(lm->DistanceLessThan(5, 3, poly, 1.5));
}

TEST_F(DistanceTest, ChainToChainMeasuresVerticesOnly) {
    // Two crossing chains: the nearest vertex-to-chain distance, not 0.
    const Txyvalues a = chain({{0, 0}, {10, 10}});
    const Txyvalues b = chain({{0, 10}, {4, 5}, {10, 0}});
    double ua = 0, xa = 0, ya = 0, ub = 0, xb = 0, yb = 0;
    // The vertex (4, 5) has its foot on a at (4.5, 4.5), which is sqrt(0.5) away and 0.45 of the
    // way along a.
    const double d = lm->DistanceTo(a, b, ua, xa, ya, ub, xb, yb);
    EXPECT_NEAR(d, std::sqrt(0.5), 1e-12);
    // b's middle vertex is the nearest: positions on a, vertex of b.
    EXPECT_DOUBLE_EQ(ub, 1);
    EXPECT_DOUBLE_EQ(xb, 4);
    EXPECT_NEAR(ua, 0.45, 1e-12);
    EXPECT_TRUE(lm->DistanceLessThan(a, b, 1.0));
    // The chains cross, but the measured distance is about 0.707, so a limit of 0.5 is not met.
    EXPECT_FALSE(lm->DistanceLessThan(a, b, 0.5));
    // The first ring is a single far point, so the answer has to come from the second.
    EXPECT_TRUE(lm->DistanceLessThan(a, TpolyXyValues{chain({{20, 20}}), b}, 1.0));

    TpolyXyValues pa = {a}, pb = {b}, none;
    int la = -1, lb = -1;
    EXPECT_NEAR(lm->DistanceTo(pa, pb, la, ua, xa, ya, lb, ub, xb, yb), std::sqrt(0.5), 1e-12);
    EXPECT_EQ(la, 0);
    EXPECT_EQ(lb, 0);
    // A polygon with no rings has nothing to measure to and gives the same value as an empty
    // chain.
    EXPECT_EQ(lm->DistanceTo(pa, none, la, ua, xa, ya, lb, ub, xb, yb), noDistance);
}

TEST_F(DistanceTest, PointOnSegmentWithinSnap) {
    double u = 0;
    EXPECT_TRUE(lm->PointOnLine(0.5, 0.0005, 0, 0, 1, 0, 0.001, u));
    EXPECT_DOUBLE_EQ(u, 0.5);
    // A hit leaves the distance it found in the member fvc, so a caller can read it after the
    // call.
    EXPECT_NEAR(lm->fvc, 0.0005, 1e-15);
    EXPECT_FALSE(lm->PointOnLine(0.5, 0.002, 0, 0, 1, 0, 0.001, u));
    // Beyond the end: no, unless corners snap.
    EXPECT_FALSE(lm->PointOnLine(1.0005, 0, 0, 0, 1, 0, 0.001, u));
    // The setting lives on lm and stays on for the checks that follow in this test.
    lm->snaptocorners = true;
    EXPECT_TRUE(lm->PointOnLine(1.0005, 0, 0, 0, 1, 0, 0.001, u));
    EXPECT_EQ(u, 1);
    // No length: false, u 0.
    u = 7;
    EXPECT_FALSE(lm->PointOnLine(0, 0, 0, 0, 0, 0, 0.001, u));
    EXPECT_EQ(u, 0);
    // The endless form takes a foot far outside the two points and returns u unclamped.
    EXPECT_TRUE(lm->PointOnInfiniteLine(5, 0.0001, 0, 0, 1, 0, 0.001, u));
    EXPECT_DOUBLE_EQ(u, 5);
    // The tolerance form.
    EXPECT_TRUE(lm->PointOnLine(0.5, 1e-7, 0, 0, 1, 0, u));
    EXPECT_FALSE(lm->PointOnLine(0.5, 1e-5, 0, 0, 1, 0, u));
}

TEST_F(DistanceTest, PointOnChainFindsVertexAndPosition) {
    const double snap = 0.01;
    const Txyvalues line = chain({{0, 0}, {1, 0}, {2, 0}, {2, 1}});
    int vertex = -1;
    double u = -1;
    // vertex is the index of the point where the hit segment starts and u the fraction from there:
    // the segment from (1, 0) to (2, 0) gives 1 and 0.5.
    EXPECT_TRUE(lm->PointOnLine(1.5, 0.005, snap, line, vertex, u));
    EXPECT_EQ(vertex, 1);
    EXPECT_DOUBLE_EQ(u, 0.5);
    EXPECT_DOUBLE_EQ(lm->fxc, 1.5);
    EXPECT_FALSE(lm->PointOnLine(1.5, 0.5, snap, line));
    // After a miss fvc holds the snap distance itself and not the real distance of 0.5.
    EXPECT_EQ(lm->fvc, snap);

    // With corners snapping, 0.4 snap from vertex 2 and on segment 1: vertex 2, u 0.
    lm->snaptocorners = true;
    // Without corner snapping this point would be vertex 1 with u 0.996.
    EXPECT_TRUE(lm->PointOnLine(2 - 0.4 * snap, 0, snap, line, vertex, u));
    EXPECT_EQ(vertex, 2);
    EXPECT_EQ(u, 0);
    // The setting has to go off again, as the ring checks below expect plain positions.
    lm->snaptocorners = false;

    // The closing point of a closed ring is vertex 0.
    const Txyvalues ring = unitSquareCW();
    EXPECT_TRUE(lm->PointOnLine(0, 0, snap, ring, vertex, u));
    EXPECT_EQ(vertex, 0);
    EXPECT_EQ(u, 0);
    // Segment 3 closes the ring, running from (1, 0) back to (0, 0), so the middle of the bottom
    // side is vertex 3 with u 0.5.
    EXPECT_TRUE(lm->PointOnLine(0.5, 0, snap, ring, vertex, u));
    EXPECT_EQ(vertex, 3);
    EXPECT_DOUBLE_EQ(u, 0.5);

    // Polygon forms.
    TpolyXyValues poly = {ring};
    EXPECT_TRUE(lm->PointOnLine(0, 0.5, snap, poly));
    int loop = -1;
    // A far chain goes in front, so that the right ring index is 1 and cannot be mistaken for a
    // plain 0.
    poly.insert(poly.begin(), chain({{5, 5}, {6, 5}}));
    EXPECT_TRUE(lm->PointOnLine(0, 0.5, snap, poly, loop, vertex, u));
    EXPECT_EQ(loop, 1);
    EXPECT_EQ(vertex, 0);
}

TEST_F(DistanceTest, AllHitsOfAChain) {
    // A chain that passes the point twice: two hits, the nearer one closest.
    const Txyvalues line = chain({{0, 0}, {2, 0}, {2, 0.004}, {0, 0.004}});
    Txyzvalues vud;
    int closest = -1;
    // Each hit is stored with the segment's index in x and the fraction along it in y. The point
    // is 0.003 from segment 0 and 0.001 from segment 2, and closest is an index into vud, not a
    // segment index.
    EXPECT_TRUE(lm->PointOnLine(1, 0.003, 0.01, line, vud, closest));
    ASSERT_EQ(vud.size(), 2u);
    EXPECT_EQ(vud[0].x, 0);
    EXPECT_DOUBLE_EQ(vud[0].y, 0.5);
    EXPECT_EQ(vud[1].x, 2);
    EXPECT_EQ(closest, 1);
    EXPECT_DOUBLE_EQ(lm->fxc, 1);
    EXPECT_DOUBLE_EQ(lm->fyc, 0.004);
    EXPECT_FALSE(lm->PointOnLine(1, 1, 0.01, line, vud, closest));
}

TEST_F(DistanceTest, NearestVertexAndInsertion) {
    const Txyvalues line = chain({{0, 0}, {1, 0}, {1, 0}, {2, 0}});
    double snap = 0.5;
    int vertex = -1;
    // snap goes in as the limit and comes back as the distance found, so it must be set again
    // before the next call.
    EXPECT_TRUE(lm->PointOnVertex(1.1, 0, snap, line, vertex));
    EXPECT_EQ(vertex, 2); // the later of two equal vertices
    EXPECT_NEAR(snap, 0.1, 1e-12);
    snap = 0.05;
    // The nearest vertex is 0.1 away, beyond 0.05, and the miss sets vertex to -1 instead of
    // keeping the 2 from before.
    EXPECT_FALSE(lm->PointOnVertex(1.1, 0, snap, line, vertex));
    EXPECT_EQ(vertex, -1);

    TpolyXyValues poly = {unitSquareCW()};
    EXPECT_FALSE(lm->insertVertex(0, 1, 0.01, poly)); // on a vertex: nothing inserted
    EXPECT_EQ(poly[0].size(), 5u);
    // The point is 0.001 off the side from (0, 0) to (0, 1), within the 0.01 allowed, so it goes
    // in between them as index 1.
    EXPECT_TRUE(lm->insertVertex(0.001, 0.5, 0.01, poly));
    ASSERT_EQ(poly[0].size(), 6u);
    EXPECT_EQ(poly[0][1], (xyrec{0.001, 0.5})); // the point itself, not its foot
}

} // namespace
