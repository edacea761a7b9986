// The buffer builder: offset chains, round-ended outlines, rings, circles, simple offsets and
// symbol lines; cross-checked against GEOS and Boost.Geometry on random chains.
#include "geomtest.h"
#include "oracle.h"

#include <cmath>
#include <numbers>
#include <random>
#include <utility>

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

// A line that turns right back is convex there on both sides: the tip gets its half circle
// whichever way the turn of pi is counted, never a link straight through the vertex.
TEST_F(BufferTest, TurningRightBackGetsAHalfCircle) {
    const Txyvalues spike = {{0, 0}, {10, 0}, {5, 0}};
    for (const double v : {1.0, -1.0}) {
        SCOPED_TRACE(v);
        b.ExecuteRightLine(spike, v);
        ASSERT_EQ(b.results.size(), 1u);
        const Txyvalues& r = b.results[0];
        EXPECT_EQ(onCircle(r, 10, 0, 1), 13);
        EXPECT_TRUE(near(r.front(), 0, -v));
        EXPECT_TRUE(near(r.back(), 5, v));
        for (const xyrec& p : r) EXPECT_GT(lm->DistanceTo(p.x, p.y, spike), 1 - 1e-9);
    }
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

TEST_F(BufferTest, ALastResultCanBeOffsetAgain) {
    // The last results stay readable until the new ones are made: a ring offset again from the
    // buffer's own results gives what a copy of it gives.
    b.execute(unitSquareCW(), -0.5, true);
    ASSERT_EQ(b.results.size(), 1u);
    TbufferLite other;
    other.execute(Txyvalues(b.results[0]), -0.25, true);
    b.execute(b.results[0], -0.25, true);
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_EQ(b.results, other.results);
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
        // Two sides of 10 and two half circles of 12 chords of 15 degrees.
        const double chords = 24 * 0.5 * std::sin(pi / 12);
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

// ---- against GEOS and Boost.Geometry ----

namespace {

using oracle::Geom;
using oracle::geos;

// The outline chains as one multi-line, closed chains of less than minArea left out (the
// builder drops small closed pieces by design).
Geom lines(const TpolyXyValues& xy, double minArea) {
    std::vector<GEOSGeometry*> parts;
    for (const Txyvalues& c : xy) {
        if (c.size() < 2) continue;
        if (c.front() == c.back() && std::fabs(ringArea(c)) < minArea) continue;
        parts.push_back(oracle::lineString(c).release());
    }
    return Geom(GEOSGeom_createCollection_r(geos(), GEOS_MULTILINESTRING, parts.data(),
                                            static_cast<unsigned>(parts.size())));
}

Txyvalues ringOf(const GEOSGeometry* ring) {
    const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(geos(), ring);
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(geos(), s, &n);
    Txyvalues xy(n);
    for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_getXY_r(geos(), s, i, &xy[i].x, &xy[i].y);
    return xy;
}

// The rings of a polygon or multipolygon.
TpolyXyValues ringsOf(const GEOSGeometry* g) {
    TpolyXyValues rings;
    for (int k = 0; k < GEOSGetNumGeometries_r(geos(), g); ++k) {
        const GEOSGeometry* p = GEOSGetGeometryN_r(geos(), g, k);
        if (GEOSGeomTypeId_r(geos(), p) != GEOS_POLYGON) continue;
        rings.push_back(ringOf(GEOSGetExteriorRing_r(geos(), p)));
        for (int h = 0; h < GEOSGetNumInteriorRings_r(geos(), p); ++h)
            rings.push_back(ringOf(GEOSGetInteriorRingN_r(geos(), p, h)));
    }
    return rings;
}

double hausdorff(const Geom& a, const Geom& b) {
    double d = -1;
    GEOSHausdorffDistanceDensify_r(geos(), a.get(), b.get(), 0.05, &d);
    return d;
}

// A chain of n points, each segment between lmin and lmax long and turning by at most maxTurn.
Txyvalues gentle(std::mt19937_64& rng, int n, double lmin, double lmax, double maxTurn) {
    std::uniform_real_distribution<double> len(lmin, lmax), turn(-maxTurn, maxTurn), start(-50, 50);
    Txyvalues xy = {{start(rng), start(rng)}};
    double heading = start(rng);
    for (int i = 1; i < n; ++i) {
        heading += i > 1 ? turn(rng) : 0;
        const double l = len(rng);
        xy.push_back({xy.back().x + l * std::sin(heading), xy.back().y + l * std::cos(heading)});
    }
    return xy;
}

} // namespace

// The widest arc step is 2.5 steps of 15 degrees rounded to 2 (18.75 degrees): its sagitta,
// 0.0134 |v|, bounds how far the outline lies from the exact one. The oracles draw their arcs
// finely (60 steps a quarter, 1.5 degrees): with their own 15 degree steps two arcs crossing at
// a shallow angle meet far from where the exact arcs (and the builder's cuts) do.
TEST_F(BufferTest, RoundEndedMatchesTheOracles) {
    std::mt19937_64 rng(2701);
    std::uniform_int_distribution<int> points(2, 9);
    std::uniform_real_distribution<double> dist(0.3, 3);
    namespace bg = oracle::bg;
    using bline = bg::model::linestring<oracle::bpoint>;
    using bmulti = bg::model::multi_polygon<oracle::bpolygon>;
    for (int k = 0; k < 150; ++k) {
        SCOPED_TRACE(k);
        const Txyvalues xy = oracle::walk(rng, points(rng), 8);
        const double v = dist(rng);
        b.ExecuteRoundEnded(xy, v);
        for (const Txyvalues& r : b.results) EXPECT_TRUE(lm->closed(r));
        const double tol = 0.0135 * v + 1e-9 * 1000;
        const Geom ours = lines(b.results, 0.05 * v * v);
        const Geom line = oracle::lineString(xy);
        const Geom buf(GEOSBufferWithStyle_r(geos(), line.get(), v, 60, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5));
        EXPECT_LE(hausdorff(ours, lines(ringsOf(buf.get()), 0.05 * v * v)), tol);

        bline bl;
        for (const xyrec& p : xy) bl.push_back(oracle::bpoint(p.x, p.y));
        bmulti out;
        bg::buffer(bl, out, bg::strategy::buffer::distance_symmetric<double>(v),
                   bg::strategy::buffer::side_straight(), bg::strategy::buffer::join_round(240),
                   bg::strategy::buffer::end_round(240), bg::strategy::buffer::point_circle(240));
        TpolyXyValues rings;
        for (const oracle::bpolygon& p : out) {
            rings.emplace_back();
            for (const oracle::bpoint& q : p.outer()) rings.back().push_back({q.x(), q.y()});
            for (const auto& inner : p.inners()) {
                rings.emplace_back();
                for (const oracle::bpoint& q : inner) rings.back().push_back({q.x(), q.y()});
            }
        }
        EXPECT_LE(hausdorff(ours, lines(rings, 0.05 * v * v)), tol);
    }
}

// GEOS offsets to the left for a positive distance: the builder's v is its -v.
TEST_F(BufferTest, OffsetsMatchGeosOffsetCurves) {
    std::mt19937_64 rng(2702);
    std::uniform_int_distribution<int> points(2, 5);
    std::uniform_real_distribution<double> dist(0.3, 3);
    for (int k = 0; k < 150; ++k) {
        SCOPED_TRACE(k);
        const double v = (k % 2 ? 1 : -1) * dist(rng);
        const Txyvalues xy = gentle(rng, points(rng), 4 * std::fabs(v), 10 * std::fabs(v), 1.5);
        const Geom line = oracle::lineString(xy);
        b.ExecuteRightLine(xy, v);
        const Geom round(GEOSOffsetCurve_r(geos(), line.get(), -v, 60, GEOSBUF_JOIN_ROUND, 5));
        EXPECT_LE(hausdorff(lines(b.results, 0), round), 0.014 * std::fabs(v) + 1e-9 * 100);

        // Simple offsets: bevelled outer corners, inner corners at the crossing.
        b.executeSimpleRightLine(xy, v);
        const Geom bevel(GEOSOffsetCurve_r(geos(), line.get(), -v, 6, GEOSBUF_JOIN_BEVEL, 5));
        EXPECT_LE(hausdorff(lines(b.results, 0), bevel), 1e-9 * 100);
    }
}

// A piece that starts where a cut crosses an arc was tested at its first chord's middle, which
// lies nearer the arc's centre than |v|: the offset beyond the second tooth of a zig-zag
// shorter than v went missing. It is tested on the link itself.
TEST_F(BufferTest, PiecesStartingOnAnArcAreKept) {
    const Txyvalues zig = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
    b.ExecuteLeftLine(zig, 2);
    ASSERT_EQ(b.results.size(), 1u);
    const Txyvalues& r = b.results[0];
    const double s = std::sqrt(2.0);
    // The left side of the chain, along the chain reversed.
    EXPECT_TRUE(near(r.front(), 4 + s, s));
    EXPECT_TRUE(near(r.back(), -s, s));
    const Geom left(GEOSOffsetCurve_r(geos(), oracle::lineString(zig).get(), 2, 60, GEOSBUF_JOIN_ROUND, 5));
    EXPECT_LE(hausdorff(lines(b.results, 0), left), 0.014 * 2);
    // The round-ended outline agrees as well.
    b.ExecuteRoundEnded(zig, 2);
    const Geom buf(GEOSBufferWithStyle_r(geos(), oracle::lineString(zig).get(), 2, 60, GEOSBUF_CAP_ROUND,
                                         GEOSBUF_JOIN_ROUND, 5));
    EXPECT_LE(hausdorff(lines(b.results, 0), lines(ringsOf(buf.get()), 0)), 0.014 * 2);
}

// The link-pair and result indexes find the cuts of the plain loops.
TEST_F(BufferTest, IndexedSearchesMatchPlainLoops) {
    std::mt19937_64 rng(2703);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const Txyvalues xy = oracle::walk(rng, 400, 1);
        const double v = 0.3 + 0.3 * (k % 4);
        TbufferLite plain;
        plain.plainSearch = true;
        b.execute(xy, v, false);
        plain.execute(xy, v, false);
        EXPECT_GT(b.results.size(), 1u);
        EXPECT_EQ(b.results, plain.results);
        b.ExecuteRoundEnded(xy, v);
        plain.ExecuteRoundEnded(xy, v);
        EXPECT_EQ(b.results, plain.results);
    }
}

namespace {

// A smooth ring of n vertices round (cx, cy), clockwise, or anticlockwise (a hole) with sign -1.
Txyvalues smoothRing(double cx, double cy, int n, double sign, double r, double wave) {
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
        const double a = sign * 2 * pi * i / n;
        const double q = r + wave * std::sin(7 * a) + 0.3 * wave * std::sin(23 * a);
        ring.push_back({cx + q * std::sin(a), cy + q * std::cos(a)});
    }
    ring.push_back(ring[0]);
    return ring;
}

// A smooth outer ring of n vertices with three smooth holes of holeVertices each.
TpolyXyValues smoothPolygonWithHoles(int n, int holeVertices) {
    TpolyXyValues poly = {smoothRing(0, 0, n, 1, 1000, 100)};
    for (int h = 0; h < 3; ++h) {
        const double b = 2 * pi * h / 3;
        poly.push_back(smoothRing(500 * std::sin(b), 500 * std::cos(b), holeVertices, -1, 150, 15));
    }
    return poly;
}

} // namespace

// A finely drawn polygon with three holes buffered either way: the outline and the three holes'
// offsets stitch into four closed rings at 30,000 and 100,000 vertices (inner pieces that lie
// inside the buffer by less than a ten-millionth of the distance once stayed and left one ring, or
// thousands of pieces, open).
TEST_F(BufferTest, FinelyDrawnPolygonGivesClosedRings) {
    for (const auto& [n, v] : {std::pair{30000, 20.0}, std::pair{100000, -50.0}, std::pair{100000, 50.0}}) {
        SCOPED_TRACE(n);
        SCOPED_TRACE(v);
        const TpolyXyValues poly = smoothPolygonWithHoles(n, n / 10);
        b.execute(poly, v);
        lm->StitchLines(b.results);
        EXPECT_EQ(b.results.size(), 4u);
        for (const Txyvalues& ring : b.results) EXPECT_TRUE(lm->closed(ring));
    }
}

// Polygons with holes and a lone point: the purge's search from the last answer's run upwards,
// over several rings, and its questions answered from the runs the last search passed over, keep
// the pieces the plain loops keep (either way, near and far distances; with 150 holes the runs of
// one search are more than are kept from question to question).
TEST_F(BufferTest, IndexedPurgeOfPolygonsMatchesPlainLoops) {
    // The buffer's pieces against the plain loops', at least more than pieces.
    auto expectPlain = [&](const TpolyXyValues& poly, double v, size_t more) {
        SCOPED_TRACE(v);
        TbufferLite plain, scalar;
        plain.plainSearch = true;
        scalar.vectorSearch = false;
        b.execute(poly, v);
        plain.execute(poly, v);
        scalar.execute(poly, v);
        EXPECT_GT(b.results.size(), more);
        EXPECT_EQ(b.results, plain.results);
        EXPECT_EQ(scalar.results, plain.results);
    };
    std::mt19937_64 rng(4431);
    for (const auto& [n, v] : {std::pair{1500, 20.0}, std::pair{1500, -20.0}, std::pair{900, 60.0}, std::pair{900, -4.0}}) {
        SCOPED_TRACE(n);
        TpolyXyValues poly = smoothPolygonWithHoles(n, n / 5);
        // A wandering closed ring and a point among them.
        Txyvalues w = oracle::walk(rng, 300, 8);
        w.push_back(w.front());
        poly.push_back(w);
        poly.push_back({{-300, 20}});
        expectPlain(poly, v, 4);
    }
    // With 150 holes; with 85, the runs of one search are kept but fill most of the room, and the
    // runs a question opens did not all fit beside them.
    for (const auto& [holes, v] : {std::pair{150, 6.0}, std::pair{150, -6.0}, std::pair{85, 3.0}}) {
        SCOPED_TRACE(holes);
        TpolyXyValues many = {smoothRing(0, 0, 1200, 1, 1000, 100)};
        for (int h = 0; h < holes; ++h) {
            const double a = 2 * pi * h / holes, r = 300 + 250 * (h % 3);
            many.push_back(smoothRing(r * std::sin(a), r * std::cos(a), 24, -1, 12, 2));
        }
        expectPlain(many, v, static_cast<size_t>(holes));
    }
    // So large and so small that the square of the distance is not trusted: every segment within
    // the question's box is measured, in order, by the measure itself.
    for (const double scale : {1e145, 1e-145}) {
        SCOPED_TRACE(scale);
        TpolyXyValues poly = smoothPolygonWithHoles(600, 120);
        for (Txyvalues& ring : poly)
            for (xyrec& p : ring) p = {p.x * scale, p.y * scale};
        expectPlain(poly, 20 * scale, 4);
        expectPlain(poly, -20 * scale, 4);
    }
}
