// Lengths, areas, boxes, seed points, centroids, shape indices and points along a chain.
#include "geomtest.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

using MeasureTest = GeomTest;

TEST_F(MeasureTest, AreaIsSignedByOrientation) {
    Txyvalues sq = unitSquareCW();
    EXPECT_DOUBLE_EQ(lm->area(sq), 1);
    EXPECT_TRUE(lm->fclockwise);
    util->reverse(sq);
    EXPECT_DOUBLE_EQ(lm->area(sq), -1);
    EXPECT_FALSE(lm->fclockwise);
    EXPECT_EQ(lm->area(chain({{1, 1}})), 0);
    // A polygon's net area; the flag follows the last ring.
    const TpolyXyValues poly = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, sq};
    EXPECT_DOUBLE_EQ(lm->area(poly), 99);
    EXPECT_FALSE(lm->fclockwise);
    // The open ring closed by a last point.
    EXPECT_DOUBLE_EQ(lm->area(chain({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), 0, 0), 1);
}

TEST_F(MeasureTest, IntegerAreaDoesNotOverflow) {
    const Tpoints sq = {{0, 0}, {0, 60000}, {60000, 60000}, {60000, 0}, {0, 0}};
    EXPECT_DOUBLE_EQ(lm->area(sq), 3.6e9);
    const int big = 2000000000;
    const Tpoints huge = {{-big, -big}, {-big, big}, {big, big}, {big, -big}, {-big, -big}};
    EXPECT_DOUBLE_EQ(lm->area(huge), 16e18);
}

TEST_F(MeasureTest, LengthsBetweenPositions) {
    const Txyvalues line = chain({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    EXPECT_DOUBLE_EQ(lm->linelength(line), 4);
    struct Case {
        const char* name;
        double a, b, expect;
    } cases[] = {
        {"reversed", 2.5, 0.5, 2}, {"one segment", 1.25, 1.75, 0.5}, {"whole vertices", 1, 3, 2},
        {"to the end", 0, 4, 4},   {"past the ends", -2, 9, 4},      {"same point", 2.5, 2.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(lm->linelength(line, c.a, c.b), c.expect);
    }
    EXPECT_DOUBLE_EQ(lm->linelength(line, 2.25), 2.25);
    EXPECT_DOUBLE_EQ(lm->linelength(line, 4.0), 4);
    // A position that is not a number measures nothing (it was taken as an index).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(lm->linelength(line, nan, 1.5)));
    EXPECT_TRUE(std::isnan(lm->linelength(line, 0.5, nan)));
    EXPECT_TRUE(std::isnan(lm->linelength(line, nan)));
    EXPECT_DOUBLE_EQ(lm->linelength(Tpoints{{0, 0}, {3, 4}, {3, 0}}), 9);
    EXPECT_DOUBLE_EQ(lm->linelength(TpolyXyValues{line, unitSquareCW()}), 8);
}

TEST_F(MeasureTest, BoundsLeaveTheVariablesForNothing) {
    double x1 = -7, y1 = -7, x2 = -7, y2 = -7;
    lm->bounds(x1, y1, x2, y2, Txyvalues{});
    EXPECT_EQ(x1, -7);
    EXPECT_EQ(y2, -7);
    lm->bounds(x1, y1, x2, y2, TpolyXyValues{{}, chain({{3, 4}, {-1, 8}})});
    EXPECT_EQ(x1, -1);
    EXPECT_EQ(y1, 4);
    EXPECT_EQ(x2, 3);
    EXPECT_EQ(y2, 8);
    int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
    lm->bounds(i1, j1, i2, j2, Tpoints{{5, 6}, {-2, 9}});
    EXPECT_EQ(i1, -2);
    EXPECT_EQ(j2, 9);
}

TEST_F(MeasureTest, SeedPoints) {
    const Txyvalues sq = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    double x = 0, y = 0;
    ASSERT_TRUE(lm->seedPoint(x, y, sq));
    EXPECT_DOUBLE_EQ(x, 5);
    EXPECT_DOUBLE_EQ(y, 5);
    ASSERT_TRUE(lm->seedPoint(x, y, TpolyXyValues{sq}, true));
    EXPECT_DOUBLE_EQ(x, 4.321);
    EXPECT_DOUBLE_EQ(y, 5);
    EXPECT_FALSE(lm->seedPoint(x, y, TpolyXyValues{}));
    ASSERT_TRUE(lm->seedPoint(x, y, chain({{2, 3}})));
    EXPECT_EQ(x, 2);

    // A U whose middle line meets two inside stretches of width 2: the one nearer the box's
    // middle. The left arm is 0..2, the right arm 7..9 of a box 0..10 (the base sits below).
    const Txyvalues u = {{0, 0},  {0, 10}, {2, 10}, {2, 2},   {7, 2},  {7, 10},
                         {9, 10}, {9, 0},  {10, 0}, {10, -1}, {0, -1}, {0, 0}};
    ASSERT_TRUE(lm->seedPoint(x, y, u));
    EXPECT_DOUBLE_EQ(y, 4.5);
    EXPECT_DOUBLE_EQ(x, 8);
    // A hole in the middle: the seed lies beside it.
    const TpolyXyValues holed = {sq, {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}}};
    ASSERT_TRUE(lm->seedPoint(x, y, holed));
    EXPECT_TRUE(x < 2 || x > 8);
}

TEST_F(MeasureTest, Centroids) {
    Txyvalues sq = unitSquareCW();
    double x = 0, y = 0;
    EXPECT_DOUBLE_EQ(lm->Centroid(sq, x, y), 1);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    util->reverse(sq);
    EXPECT_DOUBLE_EQ(lm->Centroid(sq, x, y), 1);
    EXPECT_DOUBLE_EQ(x, 0.5);
    // A square with its right half cut out as a hole: the left half's centre.
    const TpolyXyValues poly = {{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}},
                                {{1, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 0}}};
    lm->Centroid(poly, x, y);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 1);
    // No area: finite, the middle of the box.
    EXPECT_EQ(lm->Centroid(chain({{0, 0}, {4, 2}, {0, 0}}), x, y), 0);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 1);
}

TEST_F(MeasureTest, ShapeIndices) {
    const Txyvalues rect = {{0, 0}, {0, 1}, {4, 1}, {4, 0}, {0, 0}};
    EXPECT_NEAR(lm->aspectRatio(rect), 0.25, 1e-12);
    EXPECT_NEAR(lm->psuedoWidth(rect), 4 / std::sqrt(17.0), 1e-12);
    EXPECT_EQ(lm->psuedoWidth(0, 0, 0, 0, rect), 0);
    // A thin diagonal rectangle is thin once turned.
    const Txyvalues diag = {{0, 0}, {10, 10}, {11, 9}, {1, -1}, {0, 0}};
    EXPECT_LT(lm->aspectRatio(diag), 0.2);
    EXPECT_EQ(lm->aspectRatio(chain({{1, 1}})), 0);

    // A 100 km square: far beyond the old 46 km limit of the search.
    const Txyvalues big = {{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}, {0, 0}};
    double xc = 0, yc = 0, r = 0;
    lm->boundingCircle(big, xc, yc, r);
    EXPECT_NEAR(r, 70710.678, 1e-3);
    EXPECT_DOUBLE_EQ(xc, 50000);
    EXPECT_NEAR(lm->plumpness(big), 2 / pi, 1e-12);
    EXPECT_EQ(lm->plumpness(chain({{1, 1}})), 0);
}

TEST_F(MeasureTest, PercentPoints) {
    const Txyvalues seg = chain({{0, 0}, {1, 0}});
    struct Case {
        const char* name;
        double percent, x;
    } cases[] = {
        {"start", 0, 0}, {"middle", 50, 0.5}, {"end", 100, 1}, {"beyond", 150, 1.5}, {"behind", -50, -0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x = 9, y = 9, dx = 0, dy = 0;
        lm->LinePercentPoint(x, y, dx, dy, seg, c.percent);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(dx, 1);
        EXPECT_EQ(dy, 0);
    }
    const Txyvalues bent = chain({{0, 0}, {2, 0}, {2, 2}});
    double u = 0;
    lm->LinePercentPoint(u, bent, 75);
    EXPECT_DOUBLE_EQ(u, 1.5);
    double x = 0, y = 0;
    lm->LineMidPoint(x, y, bent);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 0);

    // Integer forms round halves to even.
    int ix = 0, iy = 0;
    lm->LinePercentPoint(ix, iy, Tpoints{{0, 0}, {5, 0}}, 50);
    EXPECT_EQ(ix, 2);
    lm->LinePercentPoint(ix, iy, Tpoints{{0, 0}, {7, 0}}, 50);
    EXPECT_EQ(ix, 4);
    double dx = 0, dy = 0;
    lm->lineFromEnd(ix, iy, dx, dy, Tpoints{{0, 0}, {10, 0}}, 30, true);
    EXPECT_EQ(ix, 5); // never past the middle
    lm->lineFromEnd(ix, iy, dx, dy, Tpoints{{0, 0}, {10, 0}}, 2, false);
    EXPECT_EQ(ix, 8);
    lm->LineMidPoint(ix, iy, Tpoints{{0, 0}, {0, 9}});
    EXPECT_EQ(iy, 4);

    // Segments of no length at the ends: the direction comes from the nearest segment that has one.
    const Txyvalues padded = chain({{0, 0}, {0, 0}, {4, 0}, {4, 0}});
    util->allowduplicates = true;
    for (double percent : {-25.0, 0.0, 100.0, 125.0}) {
        SCOPED_TRACE(percent);
        lm->LinePercentPoint(x, y, dx, dy, padded, percent);
        EXPECT_DOUBLE_EQ(x, 4 * percent / 100);
        EXPECT_EQ(dx, 1);
    }
    // No length at all: the first point, no direction.
    lm->LinePercentPoint(x, y, dx, dy, chain({{3, 3}, {3, 3}}), 50);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(dx, 0);
}

} // namespace
