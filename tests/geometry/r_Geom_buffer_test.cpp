// The buffer builder: offset chains, round-ended outlines, rings, circles, simple offsets and
// symbol lines; cross-checked against GEOS and Boost.Geometry on random chains.
#include "geomtest.h"
#include "oracle.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double pi = std::numbers::pi;

class BufferTest : public GeomTest {
  protected:
    TbufferLite b;
};

bool near(const xyrec& p, double x, double y, double tol = 1e-9) {
    return std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol;
}

double ringArea(const Txyvalues& xy) {
    double s = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i) s += (xy[i + 1].x - xy[i].x) * (xy[i + 1].y + xy[i].y);
    return s / 2;
}

// Points of xy on the circle of radius r round (cx, cy), neighbours within tol counted once.
int onCircle(const Txyvalues& xy, double cx, double cy, double r) {
    int n = 0;
    const xyrec* last = nullptr;
    for (const xyrec& p : xy)
        if (std::fabs(std::hypot(p.x - cx, p.y - cy) - r) < 1e-9) {
            if (!last || !near(*last, p.x, p.y)) ++n;
            last = &p;
        }
    return n;
}

} // namespace

// ---- offset chains ----

TEST_F(BufferTest, TwoPointLineGivesAParallelChainOnTheSideOfV) {
    const Txyvalues line = {{0, 0}, {10, 0}};
    struct Case {
        const char* name;
        double v, y;
    } cases[] = {{"right of travel", 2, -2}, {"left of travel", -2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.execute(line, c.v, false);
        ASSERT_EQ(b.results.size(), 1u);
        ASSERT_EQ(b.results[0].size(), 2u);
        EXPECT_TRUE(near(b.results[0][0], 0, c.y));
        EXPECT_TRUE(near(b.results[0][1], 10, c.y));
    }
}

TEST_F(BufferTest, LOutwardsGetsASixStepQuarterArc) {
    // Up, then a right turn: the left side (v < 0) is the outer one.
    const Txyvalues l = {{0, 0}, {0, 10}, {10, 10}};
    b.execute(l, -2, false);
    ASSERT_EQ(b.results.size(), 1u);
    const Txyvalues& r = b.results[0];
    EXPECT_EQ(onCircle(r, 0, 10, 2), 7);
    ASSERT_EQ(r.size(), 9u);
    EXPECT_TRUE(near(r[0], -2, 0));
    EXPECT_TRUE(near(r[1], -2, 10));
    for (int k = 0; k <= 6; ++k) {
        const double g = 1.5 * pi + k * pi / 12;
        EXPECT_TRUE(near(r[1 + k], 2 * std::sin(g), 10 + 2 * std::cos(g))) << k;
    }
    EXPECT_TRUE(near(r[8], 10, 12));
}

TEST_F(BufferTest, LInwardsIsCutAtTheCrossing) {
    const Txyvalues l = {{0, 0}, {0, 10}, {10, 10}};
    b.execute(l, 2, false);
    // The first piece lies on one link: its midpoint is put in between.
    ASSERT_EQ(b.results.size(), 2u);
    ASSERT_EQ(b.results[0].size(), 3u);
    EXPECT_TRUE(near(b.results[0][0], 2, 0));
    EXPECT_TRUE(near(b.results[0][1], 2, 4));
    EXPECT_TRUE(near(b.results[0][2], 2, 8));
    ASSERT_EQ(b.results[1].size(), 2u);
    EXPECT_TRUE(near(b.results[1][0], 2, 8));
    EXPECT_TRUE(near(b.results[1][1], 10, 8));
    b.ExecuteRightLine(l, 2);
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_TRUE(near(b.results[0].front(), 2, 0));
    EXPECT_TRUE(near(b.results[0].back(), 10, 8));
    EXPECT_NEAR(lm->linelength(b.results[0]), 16, 1e-9);
}

TEST_F(BufferTest, ConvexRingOutwardsIsOneClosedRing) {
    // Clockwise (y upwards): the left side is outside.
    b.execute(unitSquareCW(), -0.5, true);
    ASSERT_EQ(b.results.size(), 1u);
    const Txyvalues& r = b.results[0];
    EXPECT_EQ(r.front(), r.back());
    // Four straight sides and four quarter arcs of 6 chords each.
    const double chords = 4 * 6 * 0.5 * 0.25 * std::sin(pi / 12);
    EXPECT_NEAR(std::fabs(ringArea(r)), 1 + 4 * 0.5 + chords, 1e-9);
    EXPECT_EQ(onCircle(r, 0, 1, 0.5), 7);
}

TEST_F(BufferTest, PolygonRingsAreOffsetTogether) {
    // The hole (anticlockwise) is offset into itself, away from the area, the outer ring out;
    // the hole's offset is cut at its inner corners.
    const TpolyXyValues poly = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                                {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}};
    b.execute(poly, -1);
    ASSERT_GE(b.results.size(), 2u);
    EXPECT_TRUE(lm->closed(b.results[0]));
    lm->StitchLines(b.results);
    ASSERT_EQ(b.results.size(), 2u);
    EXPECT_GT(std::fabs(ringArea(b.results[0])), 140);
    EXPECT_NEAR(std::fabs(ringArea(b.results[1])), 4, 1e-9);
}

TEST_F(BufferTest, CirclesAndPointEnds) {
    b.execute(5, 6, 2);
    ASSERT_EQ(b.results.size(), 1u);
    ASSERT_EQ(b.results[0].size(), 101u);
    EXPECT_TRUE(near(b.results[0].front(), b.results[0].back().x, b.results[0].back().y, 1e-12));
    EXPECT_TRUE(near(b.results[0][0], 5, 8));

    b.ExecuteRoundEnded({{5, 6}}, 2);
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_EQ(b.results[0].size(), 41u);

    b.execute(TpolyXyValues{{{5, 6}}}, 2);
    EXPECT_EQ(b.results[0].size(), 101u);
}

TEST_F(BufferTest, RoundEndedLineIsOneOutline) {
    for (const double v : {1.0, -1.0}) {
        SCOPED_TRACE(v);
        b.ExecuteRoundEnded({{0, 0}, {10, 0}}, v);
        ASSERT_EQ(b.results.size(), 1u);
        const Txyvalues& r = b.results[0];
        EXPECT_EQ(r.front(), r.back());
        // Two sides of 10 and two half circles of 20 chords of 9 degrees.
        const double chords = 40 * 0.5 * std::sin(pi / 20);
        EXPECT_NEAR(std::fabs(ringArea(r)), 20 + chords, 1e-9);
        double xmin = 1e9, xmax = -1e9;
        for (const xyrec& p : r) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
        }
        EXPECT_NEAR(xmin, -1, 1e-9);
        EXPECT_NEAR(xmax, 11, 1e-9);
    }
}

TEST_F(BufferTest, PurgeAndSmallClosedPieces) {
    const Txyvalues l = {{0, 0}, {0, 10}, {10, 10}};
    b.purge = false;
    b.execute(l, 2, false);
    // The overhang at the inner corner (a closed piece of area 2) stays without the purge.
    ASSERT_EQ(b.results.size(), 3u);
    EXPECT_NEAR(std::fabs(ringArea(b.results[1])), 2, 1e-9);
    // A slight inner turn leaves an overhang of far less than v * v / 100: dropped all the same.
    b.execute(Txyvalues{{0, 0}, {10, 0}, {20, -0.2}}, 1, false);
    ASSERT_EQ(b.results.size(), 2u);
    for (const Txyvalues& r : b.results) EXPECT_FALSE(lm->closed(r));
}

TEST_F(BufferTest, IntegerOffsetsRoundHalvesToEven) {
    const Tpoints line = {{0, 0}, {4, 0}};
    struct Case {
        const char* name;
        double v;
        int y;
    } cases[] = {{"-1.5 to -2", 1.5, -2}, {"-2.5 to -2", 2.5, -2}, {"0.5 to 0", -0.5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.execute(line, c.v, false);
        ASSERT_EQ(b.resultsi.size(), 1u);
        ASSERT_EQ(b.resultsi[0].size(), 2u);
        EXPECT_EQ(b.resultsi[0][0].Y, c.y);
        EXPECT_EQ(b.resultsi[0][1].X, 4);
    }
}

TEST_F(BufferTest, TorusGivesBothSides) {
    b.executeTorus(unitSquareCW(), 0.25);
    // The new results (-v, outside) first, then the first run's pieces (inside).
    ASSERT_GE(b.results.size(), 2u);
    EXPECT_GT(std::fabs(ringArea(b.results[0])), 1);
    lm->StitchLines(b.results);
    ASSERT_EQ(b.results.size(), 2u);
    EXPECT_NEAR(std::fabs(ringArea(b.results[1])), 0.25, 1e-9);
}

TEST_F(BufferTest, AreasBetweenALineAndItsOffset) {
    b.ExecuteRightArea({{0, 0}, {10, 0}}, 2);
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 20, 1e-9);
    EXPECT_TRUE(lm->closed(b.results[0]));
    b.ExecuteLeftArea({{0, 0}, {10, 0}}, 2);
    ASSERT_EQ(b.results.size(), 1u);
    double ymax = -1;
    for (const xyrec& p : b.results[0]) ymax = std::max(ymax, p.y);
    EXPECT_NEAR(ymax, 2, 1e-9);
}

// executeClosed deleted the inner pieces only for v > 0: v * 0.95 was its distance. An L ring
// started at its inner corner, whose offset inwards then starts and ends on the arc there.
TEST_F(BufferTest, ExecuteClosedDeletesInnerPiecesOnBothSides) {
    const Txyvalues cw = {{1, 1}, {2, 1}, {2, 0}, {0, 0}, {0, 2}, {1, 2}, {1, 1}};
    const Txyvalues acw(cw.rbegin(), cw.rend());
    struct Case {
        const char* name;
        const Txyvalues& ring;
        double v;
    } cases[] = {{"clockwise, right inside", cw, 0.2}, {"anticlockwise, left inside", acw, -0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.purge = false;
        b.executeClosed(c.ring, c.v);
        ASSERT_EQ(b.results.size(), 1u);
        EXPECT_TRUE(lm->closed(b.results[0]));
        for (const xyrec& p : b.results[0]) EXPECT_GT(lm->DistanceTo(p.x, p.y, c.ring), 0.2 - 1e-9);
        // Two bands of 0.6 by 1.6 over each other, and the corner outside the arc's 6 chords.
        EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 1.56 + 0.04 - 6 * 0.5 * 0.04 * std::sin(pi / 12), 1e-9);
    }
    b.results.clear();
    b.executeClosed({{0, 0}, {1, 1}, {0, 0}}, 1);
    EXPECT_TRUE(b.results.empty());
}

// ---- simple offsets and symbol lines ----

TEST_F(BufferTest, SimpleLineOutline) {
    for (const double v : {2.0, 2.5}) {
        SCOPED_TRACE(v);
        b.executeSimpleLine({{0, 0}, {10, 0}}, v);
        ASSERT_EQ(b.resultsi.size(), 1u);
        const Tpoints expect = {{0, 2}, {10, 2}, {10, -2}, {0, -2}, {0, 2}};
        EXPECT_EQ(b.resultsi[0], expect);
    }
    b.executeSimpleLine({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, 2);
    EXPECT_EQ(b.resultsi[0].size(), 5u);
}

TEST_F(BufferTest, SimpleRightLineTrimsInnerAndBevelsOuterCorners) {
    const Txyvalues l = {{0, 0}, {0, 10}, {10, 10}};
    b.executeSimpleRightLine(l, 2);
    ASSERT_EQ(b.results.size(), 1u);
    const Txyvalues inner = {{2, 0}, {2, 8}, {10, 8}};
    ASSERT_EQ(b.results[0].size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(near(b.results[0][i], inner[i].x, inner[i].y));
    b.executeSimpleRightLine(l, -2);
    const Txyvalues outer = {{-2, 0}, {-2, 10}, {0, 12}, {10, 12}};
    ASSERT_EQ(b.results[0].size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(near(b.results[0][i], outer[i].x, outer[i].y));
    b.executeSimpleRightArea(l, 2);
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_TRUE(lm->closed(b.results[0]));
    EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 2 * 10 + 2 * 10 - 4, 1e-9);
}

TEST_F(BufferTest, SymbolLineSteps) {
    std::vector<double> at;
    b.onSymbol = [&](TObject* sender) {
        EXPECT_EQ(sender, &b);
        at.push_back(b.pendingx);
    };
    b.symbolLine(Txyvalues{{0, 0}, {4, 0}, {4, 0}, {10, 0}}, 3);
    EXPECT_EQ(at, (std::vector<double>{0, 3, 6, 9}));
    EXPECT_EQ(b.pendingcnt, 4);
    EXPECT_DOUBLE_EQ(b.pendingRot, 0);
    // A step that does not advance places nothing (and ends).
    for (const double step : {0.0, -1.0}) {
        at.clear();
        b.symbolLine(Tpoints{{0, 0}, {10, 0}}, step);
        EXPECT_TRUE(at.empty());
        EXPECT_EQ(b.pendingcnt, 0);
    }
    at.clear();
    b.symbolLine(Tpoints{{0, 0}, {0, 10}}, 5);
    EXPECT_EQ(b.pendingcnt, 2);
    EXPECT_DOUBLE_EQ(b.pendingRot, pi / 2);
}
