// The line manager's life cycle and the smooth curve.
#include "geomtest.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

using CurveTest = GeomTest;

TEST_F(CurveTest, LineManagerOwnsItsPartsAndTheUnitFreesTheSharedObjects) {
    ASSERT_NE(lineman, nullptr);
    EXPECT_NE(lm->fhit, nullptr);
    EXPECT_NE(lm->polyIntersect, nullptr);
    EXPECT_NE(lm->polyIntersect->li, nullptr);
    EXPECT_EQ(lm->polyIntersect->li->snap, 0.0001);
    EXPECT_EQ(lm->polyIntersect->li->fangleA, -99.0);
    EXPECT_NE(lm->curve, nullptr);
    EXPECT_EQ(lm->curve->endchange, -1);
    ASSERT_NE(clipper, nullptr);
    EXPECT_NE(clipper->bx, nullptr);
    EXPECT_NE(clipper->li, nullptr);

    // A second start and its end leave the shared objects alone; only the last end frees them.
    r_Geom_initialization();
    r_Geom_finalization();
    EXPECT_EQ(lineman, lm);

    // Another line manager made while the clipper exists shares it.
    Tclipper* shared = clipper;
    { TlineMan other; }
    EXPECT_EQ(clipper, shared);
}

TEST_F(CurveTest, TwoPointsMakeTheStraightSegment) {
    Tsinuous c;
    c.setXY({{0, 0}, {4, 3}});
    EXPECT_DOUBLE_EQ(c.total, 5);
    double x = 0, y = 0;
    c.getXY(x, y, 0.5);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 1.5);
    ASSERT_EQ(c.a.size(), 4u);
    EXPECT_DOUBLE_EQ(c.a[1].x, 4.0 / 3);
    EXPECT_DOUBLE_EQ(c.a[2].y, 2.0);
}

TEST_F(CurveTest, ClosedSquarePassesThroughItsCornersAndEndsWhereItStarts) {
    Tsinuous c;
    const Txyvalues sq = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    c.setXY(sq);
    EXPECT_TRUE(c.isClosed);
    ASSERT_EQ(c.a.size(), 13u);
    ASSERT_EQ(c.control.size(), 5u);
    EXPECT_EQ(c.control[0], 0);
    EXPECT_EQ(c.control[4], 1);
    // The four sides are alike: each a quarter of the length, longer than the straight side.
    EXPECT_NEAR(c.control[1], 0.25, 1e-12);
    EXPECT_GT(c.total, 40);
    for (int i = 0; i < 5; ++i) {
        double x = 0, y = 0;
        c.getXY(x, y, c.control[i]);
        EXPECT_NEAR(x, sq[i].x, 1e-12) << i;
        EXPECT_NEAR(y, sq[i].y, 1e-12) << i;
    }
    // Rounded: half way along the first side bulges out to the left of x = 0.
    double x = 0, y = 0;
    c.getXY(x, y, 0.125);
    EXPECT_LT(x, 0);
    EXPECT_NEAR(y, 5, 1e-9);
    // Leaving a corner along the mean of the two sides' bearings: diagonal at the first point.
    EXPECT_NEAR(c.a[1].x - c.a[0].x, -(c.a[1].y - c.a[0].y), 1e-12);
}

TEST_F(CurveTest, ParameterOutsideTheCurveGivesItsEnds) {
    Tsinuous c;
    c.setXY({{0, 0}, {5, 5}, {10, 0}});
    struct Case {
        const char* name;
        double u, x, y;
    } cases[] = {
        {"below", -0.5, 0, 0}, {"above", 1.5, 10, 0}, {"nan", std::nan(""), 0, 0}, {"one", 1, 10, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double x = -1, y = -1;
        c.getXY(x, y, k.u);
        EXPECT_DOUBLE_EQ(x, k.x);
        EXPECT_DOUBLE_EQ(y, k.y);
    }
    double x = 0, y = 0;
    c.getXY(x, y, 1.0);
    EXPECT_EQ(c.controlIndex, 2);
    EXPECT_EQ(c.localU, 0);
}

TEST_F(CurveTest, DirectionIsScreenOriented) {
    Tsinuous c;
    c.setXY({{0, 0}, {10, 0}, {20, 0}});
    EXPECT_NEAR(c.getDirection(0), 0, 1e-12);
    c.setXY({{0, 0}, {0, 10}, {0, 20}});
    EXPECT_NEAR(c.getDirection(0), -pi / 2, 1e-12);
}

TEST_F(CurveTest, SamplingKeepsBothEndsAndTheStep) {
    Tsinuous c;
    c.setXY({{0, 0}, {3, 4}, {6, 0}});
    Txyvalues out;
    c.GetXY(out, 1000);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (xyrec{0, 0}));
    EXPECT_EQ(out[1], (xyrec{6, 0}));
    c.GetXY(out, 0.5);
    EXPECT_EQ(static_cast<int>(out.size()), static_cast<int>(std::trunc(c.total / 0.5)) + 2);
    // Evenly spaced in the parameter, which follows the length closely (not exactly) within a segment.
    double sampled = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        const double step = std::hypot(out[i].x - out[i - 1].x, out[i].y - out[i - 1].y);
        EXPECT_LE(step, 0.5 * 1.05);
        sampled += step;
    }
    EXPECT_NEAR(sampled, c.total, c.total * 1e-3);
    // A step of nothing gives the ends, never an endless count.
    c.GetXY(out, 0);
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(CurveTest, EndChangeZeroArrivesAlongTheLastChord) {
    Tsinuous c;
    c.endchange = 0;
    c.setXY({{0, 0}, {10, 0}, {10, 10}});
    // The last inner control point lies on the last chord's line (x = 10), behind the end.
    EXPECT_NEAR(c.a[5].x, 10, 1e-12);
    EXPECT_LT(c.a[5].y, 10);
    Tsinuous d;
    d.setXY({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_GT(std::fabs(d.a[5].x - 10), 1e-3);
}

TEST_F(CurveTest, CurveOfNoLengthStaysFinite) {
    Tsinuous c;
    c.setXY({{3, 3}, {3, 3}, {3, 3}});
    EXPECT_EQ(c.total, 0);
    for (double v : c.control) EXPECT_TRUE(std::isfinite(v));
    double x = 0, y = 0;
    c.getXY(x, y, 0.3);
    EXPECT_DOUBLE_EQ(x, 3);
    EXPECT_DOUBLE_EQ(y, 3);
}

} // namespace
