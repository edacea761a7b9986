// Hit tests of the line manager: points, circles, boxes, polygons and lines against point, line
// and polygon objects, and the hit record they leave.
#include "geomtest.h"

namespace {

using HitTest = GeomTest;

// A 10 × 10 square with a 2 × 2 hole in the middle.
TpolyXyValues squareWithHole() {
    return {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};
}

TEST_F(HitTest, ChainHitTellsVertexAndEnds) {
    const Txyvalues line = {{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        double x, y;
        int hittype, vertex;
        double u, hx, hy;
    } cases[] = {
        {0, 0, 2 + 4 + 8, 0, 0, 0, 0},         // on the first vertex
        {10, 10.05, 2 + 4 + 16, 2, 0, 10, 10}, // within snap of the last
        {10, 0.05, 2 + 4, 1, 0, 10, 0},        // within snap of an inner vertex
        {4, 0.05, 2, 0, 0.4, 4, 0},            // on the first segment, off its ends
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(lm->PointHit(line, c.x, c.y, 0.1)) << c.x << "," << c.y;
        EXPECT_EQ(lm->fhit->hittype, c.hittype) << c.x << "," << c.y;
        EXPECT_EQ(lm->fhit->vertex, c.vertex);
        EXPECT_NEAR(lm->fhit->u, c.u, 1e-12);
        EXPECT_NEAR(lm->fhit->x, c.hx, 1e-12);
        EXPECT_NEAR(lm->fhit->y, c.hy, 1e-12);
        EXPECT_FALSE(lm->fhit->allhits.empty());
    }
    // The shared manager snaps to corners from now on.
    EXPECT_TRUE(lineman->snaptocorners);
    EXPECT_FALSE(lm->PointHit(line, 5, 1, 0.1));
    EXPECT_TRUE(lm->fhit->allhits.empty());
    // Vertex 0 of a closed ring is the first vertex, not the last.
    ASSERT_TRUE(lm->PointHit(unitSquareCW(), 0, 0, 0.01));
    EXPECT_EQ(lm->fhit->hittype, 14);
}

TEST_F(HitTest, PointHitOnShapes) {
    const TpolyXyValues poly = squareWithHole();
    // An edge of the hole: the ring that hits is its loop.
    ASSERT_TRUE(lm->PointHit(poly, 6, 0, 0, 10, 10, 5, 4.05, 0.1));
    EXPECT_EQ(lm->fhit->hittype, 2);
    EXPECT_EQ(lm->fhit->loop, 1);
    EXPECT_EQ(lm->fhit->obType, 6);
    EXPECT_EQ(lm->fhit->xy, poly);
    // Inside, far from every edge: the inside test's record at the point.
    ASSERT_TRUE(lm->PointHit(poly, 101, 0, 0, 10, 10, 2, 2, 0.1));
    EXPECT_EQ(lm->fhit->hittype, 1);
    EXPECT_EQ(lm->fhit->x, 2);
    EXPECT_EQ(lm->fhit->y, 2);
    EXPECT_EQ(lm->fhit->obType, 101);
    EXPECT_EQ(lm->lastx, 2);
    // In the hole, or out of the box (widened by snap), nothing.
    EXPECT_FALSE(lm->PointHit(poly, 6, 0, 0, 10, 10, 5, 5, 0.1));
    EXPECT_FALSE(lm->PointHit(poly, 6, 0, 0, 10, 10, 10.2, 5, 0.1));
    EXPECT_TRUE(lm->PointHit(poly, 6, 0, 0, 10, 10, 10.05, 5, 0.1));
    // A line is its ring 0 only: the hole's edge is no hit for it.
    EXPECT_FALSE(lm->PointHit(poly, 2, 0, 0, 10, 10, 5, 4.05, 0.1));
    EXPECT_TRUE(lm->PointHit(poly, 20, 0, 0, 10, 10, 5, 9.95, 0.1));
    // A point object: 36 at the point, whatever the query point.
    ASSERT_TRUE(lm->PointHit({{{3, 4}}}, 1, 3, 4, 3, 4, 3.05, 4, 0.1));
    EXPECT_EQ(lm->fhit->hittype, 36);
    EXPECT_EQ(lm->fhit->x, 3);
    EXPECT_EQ(lm->fhit->y, 4);
    EXPECT_FALSE(lm->PointHit({{{3, 4}}}, 1, 3, 4, 3, 4, 3.2, 4, 0.1));
    // Unknown object types and empty shapes are no hit.
    EXPECT_FALSE(lm->PointHit(poly, 7, 0, 0, 10, 10, 2, 2, 0.1));
    EXPECT_FALSE(lm->PointHit({}, 1, 0, 0, 0, 0, 0, 0, 0.1));
}

TEST_F(HitTest, InsideHitOfAnotherManagerCopiesTheSharedRecord) {
    TlineMan own;
    ASSERT_TRUE(own.PointHit(squareWithHole(), 6, 0, 0, 10, 10, 8, 2, 0.1));
    EXPECT_EQ(own.fhit->hittype, 1);
    EXPECT_EQ(own.fhit->x, 8);
    EXPECT_EQ(own.fhit->y, 2);
    EXPECT_EQ(own.fhit->obType, 6);
    ASSERT_TRUE(own.CircleHit(squareWithHole(), 6, 0, 0, 10, 10, 2, 8, 1));
    EXPECT_EQ(own.fhit->x, 2);
    EXPECT_EQ(own.fhit->y, 8);
}

TEST_F(HitTest, CircleAndBoxSkipTheQuickRejectForAFlatShapeBox) {
    const TpolyXyValues poly = squareWithHole();
    // A wrong shape box far away rejects, unless it has no width.
    EXPECT_FALSE(lm->CircleHit(poly, 6, 100, 100, 110, 110, 2, 2, 1));
    EXPECT_TRUE(lm->CircleHit(poly, 6, 100, 100, 100, 110, 2, 2, 1));
    EXPECT_FALSE(lm->BoxHit(poly, 6, 100, 100, 110, 110, 1, 1, 3, 3));
    EXPECT_TRUE(lm->BoxHit(poly, 6, 100, 100, 100, 110, 1, 1, 3, 3));
    // The point test always rejects on the box.
    EXPECT_FALSE(lm->PointHit(poly, 6, 100, 100, 100, 110, 2, 2, 1));
}

TEST_F(HitTest, CircleHit) {
    const TpolyXyValues poly = squareWithHole();
    ASSERT_TRUE(lm->CircleHit(poly, 6, 0, 0, 10, 10, 5, 3.5, 0.6));
    EXPECT_EQ(lm->fhit->loop, 1);
    EXPECT_FALSE(lm->CircleHit(poly, 6, 0, 0, 10, 10, 5, 5, 0.6));
    EXPECT_TRUE(lm->CircleHit({{{3, 4}}}, 1, 3, 4, 3, 4, 3, 5.9, 2));
    EXPECT_EQ(lm->fhit->hittype, 36);
    EXPECT_FALSE(lm->CircleHit({{{3, 4}}}, 1, 3, 4, 3, 4, 3, 6.1, 2));
}

TEST_F(HitTest, BoxHit) {
    const TpolyXyValues poly = squareWithHole();
    // Across the outer edge, then around the hole (ring 1 in the box).
    ASSERT_TRUE(lm->BoxHit(poly, 6, 0, 0, 10, 10, 9, 2, 11, 3));
    EXPECT_EQ(lm->fhit->loop, 0);
    ASSERT_TRUE(lm->BoxHit(poly, 6, 0, 0, 10, 10, 3, 3, 7, 7));
    EXPECT_EQ(lm->fhit->loop, 1);
    // Wholly inside the polygon, touching no ring: the centre of the query box.
    ASSERT_TRUE(lm->BoxHit(poly, 6, 0, 0, 10, 10, 1, 1, 3, 2));
    EXPECT_EQ(lm->fhit->x, 2);
    EXPECT_EQ(lm->fhit->y, 1.5);
    EXPECT_EQ(lm->lastx, 2);
    EXPECT_EQ(lm->lasty, 1.5);
    // Inside the hole, and beyond the shape.
    EXPECT_FALSE(lm->BoxHit(poly, 6, 0, 0, 10, 10, 4.5, 4.5, 5.5, 5.5));
    EXPECT_FALSE(lm->BoxHit(poly, 6, 0, 0, 10, 10, 11, 11, 12, 12));
    // A line whose first point lies in the box, or that crosses it.
    const TpolyXyValues line = {{{0, 0}, {10, 0}}};
    EXPECT_TRUE(lm->BoxHit(line, 2, 0, 0, 10, 0, -1, -1, 1, 1));
    EXPECT_TRUE(lm->BoxHit(line, 2, 0, 0, 10, 0, 4, -1, 6, 1));
    EXPECT_FALSE(lm->BoxHit(line, 2, 0, 0, 10, 0, 4, 1, 6, 2));
    // A point on the box edge counts.
    EXPECT_TRUE(lm->BoxHit({{{3, 4}}}, 1, 3, 4, 3, 4, 3, 4, 5, 5));
    EXPECT_EQ(lm->fhit->hittype, 36);
}

TEST_F(HitTest, PolyHit) {
    const TpolyXyValues poly = squareWithHole();
    const TpolyXyValues across = {{{8, 2}, {8, 3}, {12, 3}, {12, 2}, {8, 2}}};
    ASSERT_TRUE(lm->PolyHit(poly, 6, 0, 0, 10, 10, across));
    EXPECT_EQ(lm->fhit->loop, 0);
    // A small polygon inside: its first point inside the shape, at the centre of its box.
    const TpolyXyValues inner = {{{1, 1}, {1, 2}, {3, 2}, {3, 1}, {1, 1}}};
    ASSERT_TRUE(lm->PolyHit(poly, 6, 0, 0, 10, 10, inner));
    EXPECT_EQ(lm->fhit->x, 2);
    EXPECT_EQ(lm->fhit->y, 1.5);
    // The whole shape inside the query polygon: the shape's first point in it.
    const TpolyXyValues big = {{{-1, -1}, {-1, 11}, {11, 11}, {11, -1}, {-1, -1}}};
    EXPECT_TRUE(lm->PolyHit(poly, 6, 0, 0, 10, 10, big));
    const TpolyXyValues inHole = {{{4.5, 4.5}, {4.5, 5.5}, {5.5, 5.5}, {5.5, 4.5}, {4.5, 4.5}}};
    EXPECT_FALSE(lm->PolyHit(poly, 6, 0, 0, 10, 10, inHole));
    EXPECT_TRUE(lm->PolyHit({{{2, 1.5}}}, 1, 2, 1.5, 2, 1.5, inner));
    EXPECT_FALSE(lm->PolyHit({{{5, 5}}}, 1, 5, 5, 5, 5, inner));
    EXPECT_FALSE(lm->PolyHit(poly, 6, 0, 0, 10, 10, {}));
}

TEST_F(HitTest, LineHit) {
    const TpolyXyValues poly = squareWithHole();
    // Corner to corner of a square: it shares the corners with the ring's segments, which is no
    // crossing, and starts on the ring, which is not inside. With snap 0 the midpoint of the first
    // segment inside decides.
    const TpolyXyValues square = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}};
    const Txyvalues diagonal = {{0, 0}, {10, 10}, {20, 10}};
    ASSERT_FALSE(lm->linescross(diagonal, square[0]));
    ASSERT_FALSE(lm->inPolygon(0, 0, square));
    EXPECT_TRUE(lm->LineHit(square, 6, 0, 0, 10, 10, diagonal, 0));
    EXPECT_EQ(lm->fhit->hittype, 0);
    EXPECT_EQ(lm->fhit->obType, 6);
    EXPECT_EQ(lm->lastx, 10);
    EXPECT_EQ(lm->lasty, 5);
    // Along the outside of an edge, the midpoint outside: no hit.
    EXPECT_FALSE(lm->LineHit(square, 6, 0, 0, 10, 10, {{0, 0}, {0, 10}, {-5, 10}}, 0));
    // Starting inside; crossing a ring; near a ring within snap; far off.
    EXPECT_TRUE(lm->LineHit(poly, 6, 0, 0, 10, 10, {{2, 2}, {3, 3}}, 0));
    EXPECT_TRUE(lm->LineHit(poly, 6, 0, 0, 10, 10, {{-1, 5}, {1, 5}}, 0));
    EXPECT_TRUE(lm->LineHit(poly, 6, 0, 0, 10, 10, {{4.5, 4.05}, {5.5, 4.05}}, 0.1));
    EXPECT_FALSE(lm->LineHit(poly, 6, 0, 0, 10, 10, {{4.5, 4.05}, {5.5, 4.05}}, 0));
    // A line whose box misses the shape's is rejected before any distance.
    EXPECT_FALSE(lm->LineHit(poly, 6, 0, 0, 10, 10, {{-1, 5}, {-0.05, 5}}, 0.1));
    EXPECT_FALSE(lm->LineHit(poly, 6, 0, 0, 10, 10, {{4.5, 5}, {5.5, 5}}, 0));
    // Polygons only through 6: 101 is never hit by a line.
    EXPECT_FALSE(lm->LineHit(poly, 101, 0, 0, 10, 10, {{2, 2}, {3, 3}}, 0));
    // Lines and points.
    const TpolyXyValues line = {{{0, 0}, {10, 0}}};
    EXPECT_TRUE(lm->LineHit(line, 2, 0, 0, 10, 0, {{5, -1}, {5, 1}}, 0));
    EXPECT_FALSE(lm->LineHit(line, 2, 0, -1, 10, 1, {{5, 0.05}, {5, 1}}, 0));
    EXPECT_TRUE(lm->LineHit(line, 20, 0, -1, 10, 1, {{5, 0.05}, {5, 1}}, 0.1));
    EXPECT_TRUE(lm->LineHit({{{5, 0.05}}}, 1, 5, 0.05, 5, 0.05, {{0, 0}, {10, 0}}, 0.1));
    EXPECT_EQ(lm->fhit->hittype, 0);
    EXPECT_FALSE(lm->LineHit({{{5, 0.2}}}, 1, 5, 0.2, 5, 0.2, {{0, 0}, {10, 0}}, 0.1));
    EXPECT_FALSE(lm->LineHit(poly, 6, 0, 0, 10, 10, {}, 0));
}

} // namespace
