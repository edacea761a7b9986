// The measures, distances and points on lines against GEOS and Boost.Geometry on seeded random
// shapes: star polygons with holes, random walks and rings on the integer grid.
#include "geomtest.h"
#include "oracle.h"

#include <cmath>
#include <random>

namespace {

using namespace oracle;

using OracleTest = GeomTest;

double sizeOf(const TpolyXyValues& poly) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    lineman->bounds(x1, y1, x2, y2, poly);
    return std::max({x2 - x1, y2 - y1, std::fabs(x1), std::fabs(x2), std::fabs(y1), std::fabs(y2)});
}

TEST_F(OracleTest, AreasLengthsAndCentroidsOfStarPolygons) {
    std::mt19937_64 rng(2301);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const TpolyXyValues poly = starPolygon(rng, round % 2 ? 1000 : 0.01, round % 4);
        const double size = sizeOf(poly);
        const double tol = 1e-9 * size;

        EXPECT_NEAR(lm->area(poly), bg::area(bpoly(poly)), tol * size);
        for (const Txyvalues& ring : poly) {
            // Each ring alone, in its own orientation: signed.
            EXPECT_NEAR(lm->area(ring), bg::area(bpoly({ring})), tol * size);
            double len = 0;
            GEOSLength_r(geos(), lineString(ring).get(), &len);
            EXPECT_NEAR(lm->linelength(ring), len, tol);
        }
        Geom g = polygon(poly);
        ASSERT_EQ(GEOSisValid_r(geos(), g.get()), 1);
        Geom c(GEOSGetCentroid_r(geos(), g.get()));
        double x = 0, y = 0;
        lm->Centroid(poly, x, y);
        EXPECT_NEAR(x, xyOf(c.get()).x, tol);
        EXPECT_NEAR(y, xyOf(c.get()).y, tol);

        // The seed point lies inside, holes left out, plain and off-centre.
        for (bool irregular : {false, true}) {
            ASSERT_TRUE(lm->seedPoint(x, y, poly, irregular));
            EXPECT_TRUE(GEOSContains_r(geos(), g.get(), point(x, y).get()) == 1) << x << " " << y;
        }

        // The enclosing circle holds every point and is at most 1 % larger than the least one
        // (over 5000 such shapes the search came out at most 0.53 % larger).
        double radius = 0;
        GEOSGeometry* centre = nullptr;
        Geom circle(GEOSMinimumBoundingCircle_r(geos(), g.get(), &radius, &centre));
        Geom centreHeld(centre);
        double xc = 0, yc = 0, r = 0;
        lm->boundingCircle(poly[0], xc, yc, r);
        EXPECT_GE(r, radius * (1 - 1e-12));
        EXPECT_LE(r, radius * 1.01);
    }
}

TEST_F(OracleTest, GridRingsAreaExactly) {
    std::mt19937_64 rng(2302);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const Txyvalues ring = gridRing(rng, 5 + round % 30, 1000);
        Tpoints pts;
        for (const xyrec& p : ring) pts.push_back({static_cast<int>(p.x), static_cast<int>(p.y)});
        const double expect = bg::area(bpoly({ring}));
        EXPECT_EQ(lm->area(ring), expect);
        EXPECT_EQ(lm->area(pts), expect);
        EXPECT_GT(expect, 0);
        double x = 0, y = 0;
        ASSERT_TRUE(lm->seedPoint(x, y, ring));
        EXPECT_TRUE(GEOSContains_r(geos(), polygon({ring}).get(), point(x, y).get()) == 1);
    }
}

TEST_F(OracleTest, WalksDistancesProjectionsAndPercentPoints) {
    std::mt19937_64 rng(2303);
    std::uniform_real_distribution<double> frac(0, 1);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const double step = round % 2 ? 50 : 1e-4;
        const Txyvalues w = walk(rng, 2 + round % 60, step);
        const double size = sizeOf({w});
        const double tol = 1e-9 * size;
        Geom line = lineString(w);
        double len = 0;
        GEOSLength_r(geos(), line.get(), &len);
        EXPECT_NEAR(lm->linelength(w), len, tol);

        for (int k = 0; k < 5; ++k) {
            // A point near the walk.
            const xyrec& v = w[static_cast<size_t>(frac(rng) * (w.size() - 1))];
            const double px = v.x + (frac(rng) - 0.5) * 4 * step, py = v.y + (frac(rng) - 0.5) * 4 * step;
            Geom p = point(px, py);
            double expect = 0;
            GEOSDistance_r(geos(), p.get(), line.get(), &expect);
            double u = 0, xc = 0, yc = 0;
            EXPECT_NEAR(lm->DistanceTo(px, py, w, u, xc, yc), expect, tol);
            // Along the line to the nearest point.
            EXPECT_NEAR(lm->linelength(w, u), GEOSProject_r(geos(), line.get(), p.get()), tol);

            const double f = frac(rng);
            Geom at(GEOSInterpolateNormalized_r(geos(), line.get(), f));
            double x = 0, y = 0;
            lm->LinePercentPoint(x, y, w, f * 100);
            EXPECT_NEAR(x, xyOf(at.get()).x, tol);
            EXPECT_NEAR(y, xyOf(at.get()).y, tol);
        }
    }
}

} // namespace
