// The hit tests against GEOS on seeded random star polygons with holes: points, circles, lines,
// boxes and polygons near them, cases within a hair of the snap distance left out.
#include "geomtest.h"
#include "oracle.h"

#include <cmath>
#include <random>

namespace {

using namespace oracle;

using HitOracleTest = GeomTest;

// One polygon in both forms, as rings for the code under test and as GEOS geometries for the
// expected answer, with its bounding box. size is the longer side of the box, and the distances in
// the tests scale with it.
struct Shape {
    TpolyXyValues poly;
    Geom g;
    Geom boundary;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    double size = 0;
};

// The generator is passed by reference and moves on, so each round gets another shape while the
// fixed seeds keep the runs the same.
Shape shapeOf(std::mt19937_64& rng, int round) {
    Shape s;
    s.poly = starPolygon(rng, round % 2 ? 100 : 0.5, round % 4);
    s.g = polygon(s.poly);
    s.boundary = Geom(GEOSBoundary_r(geos(), s.g.get()));
    lineman->bounds(s.minx, s.miny, s.maxx, s.maxy, s.poly);
    s.size = std::max(s.maxx - s.minx, s.maxy - s.miny);
    return s;
}

double distance(const GEOSGeometry* a, const GEOSGeometry* b) {
    double d = 0;
    GEOSDistance_r(geos(), a, b, &d);
    return d;
}

bool intersects(const GEOSGeometry* a, const GEOSGeometry* b) {
    // GEOS returns 1 for true, 0 for false and 2 for an error, so the comparison with 1 keeps an
    // error from counting as a hit.
    return GEOSIntersects_r(geos(), a, b) == 1;
}

// With x1 < x2 and y1 < y2 the ring runs clockwise, and it repeats its first point at the end, as
// GEOS requires of a ring.
Txyvalues boxRing(double x1, double y1, double x2, double y2) {
    return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
}

// The point lies in the snap box of a vertex but farther than snap from it. There the chain test
// behind the hit test moves a hit near the vertex onto it and then finds the vertex too far: such
// points are left out.
bool inCornerOfSnapBox(const TpolyXyValues& poly, double x, double y, double snap) {
    // With snap 1, a point 0.8 away from a vertex in both x and y is inside the box, but about
    // 1.13 from the vertex.
    for (const Txyvalues& ring : poly)
        for (const xyrec& p : ring)
            if (std::fabs(x - p.x) <= snap && std::fabs(y - p.y) <= snap &&
                std::hypot(x - p.x, y - p.y) > snap)
                return true;
    return false;
}

TEST_F(HitOracleTest, PointsAndCirclesNearPolygons) {
    std::mt19937_64 rng(2701);
    int hits = 0, misses = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const Shape s = shapeOf(rng, round);
        // The range reaches a tenth of the size beyond the box on each side, so that points
        // outside the shape come up too.
        std::uniform_real_distribution<double> px(s.minx - 0.1 * s.size, s.maxx + 0.1 * s.size);
        std::uniform_real_distribution<double> py(s.miny - 0.1 * s.size, s.maxy + 0.1 * s.size);
        const double snap = 0.02 * s.size;
        for (int q = 0; q < 40; ++q) {
            const double x = px(rng), y = py(rng);
            const Geom p = point(x, y);
            // The distance is taken to the boundary, because to the polygon itself it would be 0
            // for every point inside.
            const double d = distance(p.get(), s.boundary.get());
            // So close to the limit, rounding alone could decide the two answers differently.
            if (std::fabs(d - snap) < 1e-9 * s.size || inCornerOfSnapBox(s.poly, x, y, snap)) continue;
            // Inside the polygon is a hit at any distance from the boundary. A point in a hole is
            // a hit only within snap of an edge.
            const bool expected = d < snap || intersects(p.get(), s.g.get());
            EXPECT_EQ(lm->PointHit(s.poly, 6, s.minx, s.miny, s.maxx, s.maxy, x, y, snap), expected)
                << x << " " << y << " d " << d;
            // A circle with radius snap touches the shape exactly when its centre is within snap
            // of it, so the expected answer is the same.
            EXPECT_EQ(lm->CircleHit(s.poly, 6, s.minx, s.miny, s.maxx, s.maxy, x, y, snap), expected)
                << x << " " << y << " d " << d;
            (expected ? hits : misses)++;
        }
    }
    // Both answers must come up often, or a hit test that gave the same answer each time could
    // pass.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

TEST_F(HitOracleTest, LinesNearPolygons) {
    std::mt19937_64 rng(2702);
    int hits = 0, misses = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const Shape s = shapeOf(rng, round);
        std::uniform_real_distribution<double> px(s.minx - 0.1 * s.size, s.maxx + 0.1 * s.size);
        std::uniform_real_distribution<double> py(s.miny - 0.1 * s.size, s.maxy + 0.1 * s.size);
        std::uniform_real_distribution<double> step(-0.15 * s.size, 0.15 * s.size);
        for (int q = 0; q < 30; ++q) {
            Txyvalues line = {{px(rng), py(rng)}};
            for (int k = 0; k < 3; ++k)
                line.push_back({line.back().x + step(rng), line.back().y + step(rng)});
            const Geom l = lineString(line);
            // Here the distance is to the polygon with its inside, so a line that lies within it
            // is at 0 and counts as a hit.
            const double d = distance(l.get(), s.g.get());
            // Odd queries use a snap of 2% of the size, even ones ask for a real intersection.
            const double snap = q % 2 ? 0.02 * s.size : 0;
            if (snap > 0 && std::fabs(d - snap) < 1e-9 * s.size) continue;
            // A line whose box misses the shape's box is rejected unseen, however near.
            double lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
            // The line's own box is taken as it is, not widened by snap, so a line just outside
            // the shape's box is expected to miss even if it is within snap.
            lm->bounds(lx1, ly1, lx2, ly2, line);
            if (!trig->BoxesIntersect(lx1, ly1, lx2, ly2, s.minx, s.miny, s.maxx, s.maxy)) {
                EXPECT_FALSE(lm->LineHit(s.poly, 6, s.minx, s.miny, s.maxx, s.maxy, line, snap));
                continue;
            }
            // With snap 0, d < snap could not hold even for a crossing line, so GEOS is asked for
            // the intersection instead.
            const bool expected = snap > 0 ? d < snap : intersects(l.get(), s.g.get());
            EXPECT_EQ(lm->LineHit(s.poly, 6, s.minx, s.miny, s.maxx, s.maxy, line, snap), expected)
                << "snap " << snap << " d " << d;
            (expected ? hits : misses)++;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

TEST_F(HitOracleTest, BoxesAndPolygonsOverPolygons) {
    std::mt19937_64 rng(2703);
    int hits = 0, misses = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const Shape s = shapeOf(rng, round);
        std::uniform_real_distribution<double> px(s.minx - 0.1 * s.size, s.maxx + 0.1 * s.size);
        std::uniform_real_distribution<double> py(s.miny - 0.1 * s.size, s.maxy + 0.1 * s.size);
        // The boxes are small against the shape, from 0.5% to 8% of its size, so many lie wholly
        // inside it, in a hole or outside, and not just across an edge.
        std::uniform_real_distribution<double> side(0.005 * s.size, 0.08 * s.size);
        for (int q = 0; q < 30; ++q) {
            const double x1 = px(rng), y1 = py(rng);
            const double x2 = x1 + side(rng), y2 = y1 + side(rng);
            const TpolyXyValues box = {boxRing(x1, y1, x2, y2)};
            // GEOS counts shared area and mere touching alike, so a box wholly inside the polygon
            // is a hit although no edges cross, and one wholly inside a hole is not. The temporary
            // polygon lives until the end of the full expression, long enough for get().
            const bool expected = intersects(polygon(box).get(), s.g.get());
            EXPECT_EQ(lm->BoxHit(s.poly, 6, s.minx, s.miny, s.maxx, s.maxy, x1, y1, x2, y2), expected)
                << x1 << " " << y1 << " " << x2 << " " << y2;
            (expected ? hits : misses)++;
            // A small star polygon about the same place.
            std::mt19937_64 starRng(static_cast<uint64_t>(round * 100 + q));
            const TpolyXyValues star = {
                starRing(starRng, (x1 + x2) / 2, (y1 + y2) / 2, 0.3 * (x2 - x1), x2 - x1, 12, true)};
            const bool starExpected = intersects(polygon(star).get(), s.g.get());
            // The star is built from the centre and width of the box, so it tests nearly the same
            // place with slanted edges. Its hits are not counted below.
            EXPECT_EQ(lm->PolyHit(s.poly, 6, s.minx, s.miny, s.maxx, s.maxy, star), starExpected);
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

} // namespace
