// Clipping against GEOS and Boost.Geometry on seeded random shapes: star polygons with holes and
// grid rings clipped to boxes, loops, polygons with holes and turned views, lines by length, and
// the box border crossings.
#include "geomtest.h"
// Boost.Geometry's overlay code trips GCC's flow analysis in its rescaling policy; the report is
// about Boost's internals, not this test.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "oracle.h"

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>

namespace {

using namespace oracle;

using ClipOracleTest = GeomTest;

double geosArea(const GEOSGeometry* g) {
    double a = 0;
    GEOSArea_r(geos(), g, &a);
    return a;
}

Txyvalues boxRing(double x1, double y1, double x2, double y2) {
    return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
}

// The area the clip should leave, by its code: the object, nothing, or the pieces.
struct Outcome {
    double area = 0;
    double symDifference = 0;
};

// The area of what the clipper answered and its symmetric difference with the expected area: the
// object kept whole, nothing, or the pieces, each a valid polygon (an invalid piece fails even
// where its area is right). A polygon clip answers clip_inside without pieces: then the clip
// polygon is the answer.
Outcome compare(int code, const TpolyXyValues& object, const TpolyXyValues* clipShape,
                const TpolyPolyXYvalues& pieces, const GEOSGeometry* expected) {
    Outcome o;
    const double e = geosArea(expected);
    if (code == clip_surround) {
        Geom g = polygon(object);
        Geom common(GEOSIntersection_r(geos(), g.get(), expected));
        o.area = geosArea(g.get());
        o.symDifference = o.area + e - 2 * geosArea(common.get());
        return o;
    }
    if (code == clip_outside) {
        o.symDifference = e;
        return o;
    }
    TpolyPolyXYvalues answer = pieces;
    if (code == clip_inside && answer.empty() && clipShape) answer = {*clipShape};
    double common = 0;
    for (const TpolyXyValues& p : answer) {
        Geom g = polygon(p);
        EXPECT_EQ(GEOSisValid_r(geos(), g.get()), 1) << GEOSisValidReason_r(geos(), g.get());
        Geom c(GEOSIntersection_r(geos(), g.get(), expected));
        o.area += geosArea(g.get());
        common += geosArea(c.get());
    }
    o.symDifference = o.area + e - 2 * common;
    return o;
}

void expectAgrees(int code, const TpolyXyValues& object, const GEOSGeometry* expected, double tol,
                  const TpolyXyValues* clipShape = nullptr) {
    ASSERT_NE(code, clip_unknown);
    const Outcome o = compare(code, object, clipShape, clipper->results, expected);
    EXPECT_LE(std::fabs(o.symDifference), tol) << "code " << code << " area " << o.area << " expected "
                                                << geosArea(expected);
    if (code == clip_surround) {
        EXPECT_TRUE(clipper->results.empty());
    }
}

TEST_F(ClipOracleTest, BoxesLoopsAndPolygonsAgreeWithGeos) {
    std::mt19937_64 rng(2602);
    int codes[6] = {};
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const double size = round % 2 ? 1000 : 0.05;
        const TpolyXyValues object = starPolygon(rng, size, round % 4);
        const Geom g = polygon(object);
        ASSERT_EQ(GEOSisValid_r(geos(), g.get()), 1);
        const double tol = 1e-9 * geosArea(g.get());
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm->bounds(x1, y1, x2, y2, object);
        const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        std::uniform_real_distribution<double> place(-1.2 * size, 1.2 * size);
        std::uniform_real_distribution<double> extent(0.05 * size, 1.5 * size);

        // A box somewhere over the object, also inside it and round it.
        double bx = cx + place(rng), by = cy + place(rng), w = extent(rng), h = extent(rng);
        if (round % 10 == 0) bx = x1 - w / 10, by = y1 - h / 10, w = 1.2 * (x2 - x1), h = 1.2 * (y2 - y1);
        if (round % 10 == 5) bx = cx - 0.02 * size, by = cy - 0.02 * size, w = h = 0.04 * size;
        {
            SCOPED_TRACE("box");
            const int code = clipper->clipToBox(bx, by, bx + w, by + h, object, 6);
            ++codes[code];
            Geom e(GEOSClipByRect_r(geos(), g.get(), bx, by, bx + w, by + h));
            Geom e2(GEOSIntersection_r(geos(), g.get(), polygon({boxRing(bx, by, bx + w, by + h)}).get()));
            EXPECT_NEAR(geosArea(e.get()), geosArea(e2.get()), tol);
            std::vector<bpolygon> bout;
            bg::intersection(bpoly(object), bpoly({boxRing(bx, by, bx + w, by + h)}), bout);
            double barea = 0;
            for (const bpolygon& p : bout) barea += bg::area(p);
            // Boost rescales coordinates to integers for its overlay: about 1e-7 of the area.
            EXPECT_NEAR(barea, geosArea(e2.get()), 1e3 * tol);
            expectAgrees(code, object, e2.get(), tol);
        }
        {
            SCOPED_TRACE("loop");
            const Txyvalues loop = starRing(rng, cx + place(rng), cy + place(rng), 0.2 * size, 0.8 * size, 12 + round % 30,
                                            true);
            const int code = clipper->clipToLoop(loop, object, 6);
            ++codes[code];
            Geom e(GEOSIntersection_r(geos(), g.get(), polygon({loop}).get()));
            expectAgrees(code, object, e.get(), tol);
        }
        {
            SCOPED_TRACE("polygon");
            std::mt19937_64 sub(rng());
            TpolyXyValues clip = starPolygon(sub, size, 1 + round % 3);
            lm->shift(clip, cx + place(rng) - clip[0][0].x + 0.7 * size, cy + place(rng) - clip[0][0].y);
            const int code = clipper->clipToPolygon(clip, object, 6);
            ++codes[code];
            Geom e(GEOSIntersection_r(geos(), g.get(), polygon(clip).get()));
            expectAgrees(code, object, e.get(), tol, &clip);
        }
    }
    // Every kind of answer came up.
    EXPECT_GT(codes[clip_cut], 100);
    EXPECT_GT(codes[clip_outside], 10);
    EXPECT_GT(codes[clip_surround], 5);
    EXPECT_GT(codes[clip_inside], 5);
}

// Seeded cases of three kinds that the shapes above seldom make, at the scales 0.01, 1 and 1,000: a
// clip polygon with holes lying in the object (clip_inside, or pieces where the object has holes
// of its own); holes of a clip polygon round the object, across the object's outline or lying in
// it; and an object vertex nearer a box, loop or polygon edge than the segment calculator's snap,
// on either side of it.
TEST_F(ClipOracleTest, InsideHolesAndNearEdgesAgreeWithGeos) {
    std::mt19937_64 rng(2606);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_real_distribution<double> sym(-1, 1);
    int codes[4][6] = {};
    for (int round = 0; round < 480; ++round) {
        SCOPED_TRACE(round);
        const double size = std::array{0.01, 1.0, 1000.0}[static_cast<size_t>(round % 3)];
        const int kind = (round / 3) % 4;
        const double cx = 10 * size * sym(rng), cy = 10 * size * sym(rng);
        const TpolyXyValues object = starPolygonAt(rng, cx, cy, size, (round / 12) % 3);
        const Geom g = polygon(object);
        ASSERT_EQ(GEOSisValid_r(geos(), g.get()), 1);
        // Cutting a chain merges a cut with a vertex nearer it than the equality (into their
        // midpoint): by a vertex near an edge the answer may differ by that much across a segment.
        double longest = 0;
        for (const Txyvalues& ring : object)
            for (size_t i = 0; i + 1 < ring.size(); ++i)
                longest =
                    std::max(longest, trig->getdistance(ring[i].x, ring[i].y, ring[i + 1].x, ring[i + 1].y));
        const double tol = 1e-9 * geosArea(g.get()) + (kind >= 2 ? 2 * trig->equality * longest : 0);
        // A vertex of the object's outline, and a distance under the snap (in world units, and as
        // the fraction of a segment that the calculator puts onto its end), either side.
        const Txyvalues& outline = object[0];
        const xyrec v = outline[rng() % (outline.size() - 1)];
        const double off = (rng() % 2 ? 1 : -1) * std::max(size, 1.0) * 1e-4 * std::pow(10, -3 * unit(rng));
        auto check = [&](const TpolyXyValues& clip, int code) {
            const Geom c = polygon(clip);
            ASSERT_EQ(GEOSisValid_r(geos(), c.get()), 1) << GEOSisValidReason_r(geos(), c.get());
            Geom e(GEOSIntersection_r(geos(), g.get(), c.get()));
            ++codes[kind][code];
            expectAgrees(code, object, e.get(), tol, &clip);
        };
        switch (kind) {
        case 0: {
            // Within 0.15 size of the centre, where no hole of the object reaches.
            const TpolyXyValues clip = starPolygonAt(rng, cx + 0.03 * size * sym(rng),
                                                     cy + 0.03 * size * sym(rng), 0.1 * size, 1 + round % 3);
            check(clip, clipper->clipToPolygon(clip, object, 6));
            break;
        }
        case 1: {
            // One hole in the middle (round the object's holes or across them) and one across the
            // outline, or only either; apart from each other.
            TpolyXyValues clip = {boxRing(cx - 2 * size, cy - 2 * size, cx + 2 * size, cy + 2 * size)};
            const int which = round % 3;
            const double a = 2 * std::numbers::pi * unit(rng);
            if (which != 1)
                clip.push_back(starRing(rng, cx, cy, 0.15 * size, 0.3 * size, 5 + round % 20, false));
            if (which != 0)
                clip.push_back(starRing(rng, cx + 0.7 * size * std::sin(a), cy + 0.7 * size * std::cos(a),
                                        0.15 * size, 0.35 * size, 5 + round % 20, false));
            check(clip, clipper->clipToPolygon(clip, object, 6));
            break;
        }
        case 2: {
            // A box with one edge beside the vertex, the vertex within that edge's length.
            const double w = (0.2 + 1.3 * unit(rng)) * size, h = (0.2 + 1.3 * unit(rng)) * size;
            const double along = 0.1 + 0.8 * unit(rng);
            double x1 = v.x + off, y1 = v.y - along * h;
            switch (rng() % 4) {
            case 1:
                x1 = v.x + off - w;
                break;
            case 2:
                x1 = v.x - along * w, y1 = v.y + off;
                break;
            case 3:
                x1 = v.x - along * w, y1 = v.y + off - h;
                break;
            default:
                break;
            }
            const TpolyXyValues clip = {boxRing(x1, y1, x1 + w, y1 + h)};
            check(clip, clipper->clipToBox(x1, y1, x1 + w, y1 + h, object, 6));
            break;
        }
        default: {
            // A loop, or a polygon with holes, with an edge of its outline or of a hole beside the
            // vertex.
            TpolyXyValues clip =
                round % 2 ? TpolyXyValues{starRing(rng, 0, 0, 0.3 * size, 0.8 * size, 12 + round % 20, true)}
                          : starPolygonAt(rng, 0, 0, 0.8 * size, 1 + round % 3);
            const size_t r = rng() % clip.size();
            edgeBeside(clip, r, rng() % (clip[r].size() - 1), v, off);
            check(clip, clip.size() == 1 ? clipper->clipToLoop(clip[0], object, 6)
                                         : clipper->clipToPolygon(clip, object, 6));
            break;
        }
        }
    }
    // Each kind gave the answers it is there for.
    EXPECT_GT(codes[0][clip_inside], 20);
    EXPECT_GT(codes[0][clip_cut], 20);
    EXPECT_GT(codes[1][clip_cut], 60);
    EXPECT_GT(codes[2][clip_cut], 60);
    EXPECT_GT(codes[3][clip_cut], 60);
}

// A small shape whose ring dips out of the clip polygon by less than the segment calculator's
// snap: the vertex just outside, the next just inside, both within the snap of the clip edge.
// The cut falls where the ring really crosses, not at the vertex off the edge (which no ring of
// the clip polygon holds), so no piece is lost.
TEST_F(ClipOracleTest, RingTouchingWithinSnapIsCutWhereItCrosses) {
    const TpolyXyValues clip = {boxRing(-0.01, 0, 0.01, 0.01), {{0.005, 0.005}, {0.006, 0.005}, {0.006, 0.006}, {0.005, 0.006}, {0.005, 0.005}}};
    for (const double dip : {5e-6, 2e-5}) {
        SCOPED_TRACE(dip);
        const TpolyXyValues object = {{{-0.002, -0.002}, {-0.0021, -dip}, {-0.0022, 5e-5}, {-0.003, 0.002}, {-0.004, -0.002}, {-0.002, -0.002}}};
        TpolyXyValues oriented = object;
        lm->CheckPolygon(oriented);
        const Geom g = polygon(oriented);
        ASSERT_EQ(GEOSisValid_r(geos(), g.get()), 1);
        const int code = clipper->clipToPolygon(clip, oriented, 6);
        EXPECT_EQ(code, clip_cut);
        Geom e(GEOSIntersection_r(geos(), g.get(), polygon(clip).get()));
        expectAgrees(code, oriented, e.get(), 1e-9 * geosArea(g.get()));
    }
}

// An object whose outer ring lies wholly inside the clip polygon, uncut, while its hole crosses the
// clip polygon's hole: the outer ring bounds a piece, it is not a hole of the clip polygon.
TEST_F(ClipOracleTest, WholeOuterRingInsideClipPolygonBoundsAPiece) {
    TpolyXyValues clip = {boxRing(0, 0, 100, 100), boxRing(40, 40, 60, 60)};
    TpolyXyValues object = {boxRing(10, 10, 90, 90), boxRing(30, 30, 50, 50)};
    lm->CheckPolygon(clip);
    lm->CheckPolygon(object);
    const int code = clipper->clipToPolygon(clip, object, 6);
    ASSERT_EQ(code, clip_cut);
    const Geom g = polygon(object);
    Geom e(GEOSIntersection_r(geos(), g.get(), polygon(clip).get()));
    EXPECT_NEAR(geosArea(e.get()), 6400 - 400 - 300, 1e-9);
    expectAgrees(code, object, e.get(), 1e-9 * geosArea(g.get()));
}

// A ring vertex just off a clip edge, nearer it than the segment calculator's snap, with the ring
// crossing that edge on one side of the vertex: the cut lies where the ring crosses the edge, on
// the clip ring, not at the vertex off it. Outside the box and inside it, for a box and a loop.
TEST_F(ClipOracleTest, VertexWithinSnapOfAClipEdgeIsCutOnTheEdge) {
    for (const double off : {3e-5, -3e-5, 9e-5, -9e-5}) {
        SCOPED_TRACE(off);
        TpolyXyValues object = {{{2, 2}, {2, 8}, {30, 8}, {10 + off, 5}, {2, 2}}};
        const Geom g = polygon(object);
        ASSERT_EQ(GEOSisValid_r(geos(), g.get()), 1);
        const int code = clipper->clipToBox(0, 0, 10, 10, object, 6);
        ASSERT_EQ(code, clip_cut);
        Geom e(GEOSClipByRect_r(geos(), g.get(), 0, 0, 10, 10));
        EXPECT_NEAR(geosArea(e.get()), 36, 1e-3);
        expectAgrees(code, object, e.get(), 1e-9 * geosArea(g.get()));
        // The same, turned, against a loop of five vertices with that edge.
        Txyvalues loop = {{0, 0}, {-3, 6}, {0, 12}, {10, 10}, {10, 0}, {0, 0}};
        auto turn = [](Txyvalues& ring) {
            for (xyrec& p : ring)
                p = {p.x * std::cos(0.5) - p.y * std::sin(0.5), p.x * std::sin(0.5) + p.y * std::cos(0.5)};
        };
        turn(loop);
        turn(object[0]);
        const Geom gt = polygon(object);
        const int loopCode = clipper->clipToLoop(loop, object, 6);
        ASSERT_EQ(loopCode, clip_cut);
        Geom el(GEOSIntersection_r(geos(), gt.get(), polygon({loop}).get()));
        EXPECT_NEAR(geosArea(el.get()), 36, 1e-3);
        expectAgrees(loopCode, object, el.get(), 1e-9 * geosArea(gt.get()));
    }
}

// An object crossing only a hole of the clip polygon: over one corner of the hole, across the whole
// hole, and round the hole without crossing it (the hole lies in the object and is cut out of it).
TEST_F(ClipOracleTest, ObjectCrossingOrHoldingOnlyAHole) {
    TpolyXyValues clip = {boxRing(0, 0, 100, 100), boxRing(40, 40, 60, 60)};
    lm->CheckPolygon(clip);
    const struct {
        TpolyXyValues object;
        double area;
    } cases[] = {
        {{boxRing(50, 50, 80, 80)}, 800},                           // over the hole's top right corner
        {{boxRing(30, 45, 70, 55)}, 200},                           // across the hole from side to side
        {{boxRing(30, 30, 70, 70)}, 1200},                          // round the hole
        {{boxRing(30, 30, 70, 70), boxRing(35, 35, 38, 38)}, 1191}, // round it, with a hole of its own
        {{boxRing(45, 45, 55, 55)}, 0},                             // inside the hole
    };
    for (const auto& c : cases) {
        TpolyXyValues object = c.object;
        lm->CheckPolygon(object);
        const Geom g = polygon(object);
        ASSERT_EQ(GEOSisValid_r(geos(), g.get()), 1);
        Geom e(GEOSIntersection_r(geos(), g.get(), polygon(clip).get()));
        SCOPED_TRACE(geosArea(g.get()));
        EXPECT_NEAR(geosArea(e.get()), c.area, 1e-9);
        const int code = clipper->clipToPolygon(clip, object, 6);
        expectAgrees(code, object, e.get(), 1e-9 * geosArea(g.get()), &clip);
    }
}

// Grid rings with grid holes against boxes off the grid lines (segments along a box edge are
// left to the strict overlap tests).
TEST_F(ClipOracleTest, GridPolygonsAgreeWithGeos) {
    std::mt19937_64 rng(2603);
    std::uniform_int_distribution<int> cell(-2, 30);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TpolyXyValues object = {gridRing(rng, 12, 20)};
        // A hole in the bottom row where every column is at least 1 high: from 1 to 2 wide at 0.25..0.75.
        object.push_back({{1, 0.25}, {2, 0.25}, {2, 0.75}, {1, 0.75}, {1, 0.25}});
        const Geom g = polygon(object);
        ASSERT_EQ(GEOSisValid_r(geos(), g.get()), 1);
        const double tol = 1e-9 * geosArea(g.get());
        const double bx = cell(rng) + 0.5, by = cell(rng) / 2 + 0.5;
        const double bw = 1 + cell(rng) + 2, bh = 1 + cell(rng) / 2 + 2;
        const int code = clipper->clipToBox(bx, by, bx + bw, by + bh, object, 6);
        Geom e(GEOSClipByRect_r(geos(), g.get(), bx, by, bx + bw, by + bh));
        expectAgrees(code, object, e.get(), tol);
    }
}

TEST_F(ClipOracleTest, TurnedViewsAgreeWithGeos) {
    std::mt19937_64 rng(2604);
    std::uniform_real_distribution<double> angle(-180, 180);
    std::uniform_real_distribution<double> place(-1, 1);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const TpolyXyValues object = starPolygon(rng, 1000, round % 4);
        const Geom g = polygon(object);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm->bounds(x1, y1, x2, y2, object);
        Tview view;
        view.box = TRect{0, 0, 320, 200};
        view.setmp(2 + place(rng));
        view.centrex = (x1 + x2) / 2 + 700 * place(rng);
        view.centrey = (y1 + y2) / 2 + 700 * place(rng);
        view.rotation = angle(rng);
        const int margin = round % 3 == 0 ? 10 : 0;
        Txyvalues outline;
        for (const auto& [sx, sy] : {std::pair{-margin, -margin}, {-margin, 200 + margin}, {320 + margin, 200 + margin},
                                     {320 + margin, -margin}, {-margin, -margin}}) {
            double x = 0, y = 0;
            view.worldXY(x, y, sx, sy);
            outline.push_back({x, y});
        }
        Geom e(GEOSIntersection_r(geos(), g.get(), polygon({outline}).get()));
        const int code = clipper->clip(&view, object, 6, margin);
        expectAgrees(code, object, e.get(), 1e-9 * geosArea(g.get()));
        for (const TpolyXyValues& p : clipper->results) EXPECT_GE(lm->area(p[0]), 0);
    }
}

// One-chain lines by length, and the box border crossings by count, in general position.
TEST_F(ClipOracleTest, LinesAndBorderCrossingsAgreeWithGeos) {
    std::mt19937_64 rng(2605);
    std::uniform_real_distribution<double> d(-1, 1);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const Txyvalues line = walk(rng, 5 + round % 40, 10);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm->bounds(x1, y1, x2, y2, line);
        const double bx = (x1 + x2) / 2 + 20 * d(rng), by = (y1 + y2) / 2 + 20 * d(rng);
        const double bw = 5 + 30 * std::fabs(d(rng)), bh = 5 + 30 * std::fabs(d(rng));
        Geom l = lineString(line);
        Geom e(GEOSClipByRect_r(geos(), l.get(), bx, by, bx + bw, by + bh));
        double expected = 0;
        GEOSLength_r(geos(), e.get(), &expected);
        const int code = clipper->clipToBox(bx, by, bx + bw, by + bh, {line}, 2);
        double got = 0;
        if (code == clip_surround) got = lm->linelength(line);
        if (code == clip_cut)
            for (const TpolyXyValues& p : clipper->results) got += lm->linelength(p[0]);
        // The segment calculator puts a crossing within its snap (a fraction of 0.0001 of the
        // segment) onto the segment's end.
        double longest = 0;
        for (size_t i = 0; i + 1 < line.size(); ++i)
            longest = std::max(longest, trig->getdistance(line[i].x, line[i].y, line[i + 1].x, line[i + 1].y));
        EXPECT_NEAR(got, expected, 1e-9 * lm->linelength(line) + 2 * clipper->li->snap * longest) << "code " << code;

        Tbox b;
        b.minx = bx, b.miny = by, b.maxx = bx + bw, b.maxy = by + bh;
        Tdlist u;
        b.lineintersects(line, u);
        Geom border(GEOSBoundary_r(geos(), polygon({boxRing(bx, by, bx + bw, by + bh)}).get()));
        Geom crossings(GEOSIntersection_r(geos(), l.get(), border.get()));
        EXPECT_EQ(static_cast<int>(u.size()), GEOSGetNumCoordinates_r(geos(), crossings.get()));
        for (size_t i = 0; i < u.size(); ++i) {
            double x = 0, y = 0;
            lm->getCut(line, u[i], x, y);
            EXPECT_TRUE(GEOSDistance_r(geos(), point(x, y).get(), border.get(), &expected) == 1 && expected < 1e-9);
        }
    }
}

} // namespace

namespace {

// A finely drawn star of n outer vertices at random radii 500..1000 round the origin with three
// star holes of n / 10 vertices, and a wavy ring of n vertices over its right side with three
// wavy holes: outlines that cross the clip border close to its vertices again and again.
TpolyXyValues fineStar(int n, unsigned seed) {
    std::mt19937_64 rng(seed);
    TpolyXyValues poly = {starRing(rng, 0, 0, 500, 1000, n, true)};
    for (int h = 0; h < 3; ++h) {
        const double a = 2 * std::numbers::pi * h / 3;
        poly.push_back(starRing(rng, 250 * std::sin(a), 250 * std::cos(a), 50, 100, std::max(n / 10, 8), false));
    }
    return poly;
}

Txyvalues wavyRingAround(double cx, double cy, int n, double sign, double r, double wave, int waves) {
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
        const double a = sign * 2 * std::numbers::pi * i / n;
        const double q = r + wave * std::sin(waves * a);
        ring.push_back({cx + q * std::sin(a), cy + q * std::cos(a)});
    }
    ring.push_back(ring[0]);
    return ring;
}

TpolyXyValues wavyWithHoles(int n) {
    TpolyXyValues poly = {wavyRingAround(650, 0, n, 1, 450, 60, 7)};
    for (int h = 0; h < 3; ++h) {
        const double b = 2 * std::numbers::pi * h / 3 + 0.3;
        poly.push_back(
            wavyRingAround(650 + 260 * std::sin(b), 260 * std::cos(b), std::max(n / 10, 8), -1, 90, 12, 5));
    }
    return poly;
}

double piecesArea(const TpolyPolyXYvalues& pieces) {
    double a = 0;
    for (const TpolyXyValues& p : pieces) a += lineman->area(p);
    return a;
}

} // namespace

// The fine star clipped by the wavy polygon with holes, and by its first hole alone, from 3,000 to
// 100,000 vertices: its outline crosses the clip border close to border vertices again and again,
// where a crossing snapped onto a vertex, or a piece starting along the border, once kept wedges
// outside the star or lost pieces inside it (the 3,000 case went wrong both ways).
TEST_F(ClipOracleTest, FinelyDrawnStarAgreesWithGeosAtScale) {
    for (const auto& [n, seed] : {std::pair{3000, 1u}, std::pair{10000, 7u}, std::pair{100000, 7u}}) {
        SCOPED_TRACE(n);
        const TpolyXyValues object = fineStar(n, seed), area = wavyWithHoles(n);
        const Geom g = polygon(object);
        const double tol = 1e-9 * geosArea(g.get());
        {
            // GEOS overlays the object cut to the hole's box first: the same answer, sooner.
            SCOPED_TRACE("first hole");
            const Txyvalues hole = area[1];
            const int code = clipper->clipToLoop(hole, object, 6);
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            lm->bounds(x1, y1, x2, y2, hole);
            Geom near(GEOSClipByRect_r(geos(), g.get(), x1 - 1, y1 - 1, x2 + 1, y2 + 1));
            Geom e(GEOSIntersection_r(geos(), near.get(), polygon({hole}).get()));
            ASSERT_EQ(code, clip_cut);
            // Piece by piece against GEOS where the pieces are few; at 100,000 a thousand pieces
            // by their area.
            if (n < 100000) expectAgrees(code, object, e.get(), tol);
            EXPECT_NEAR(piecesArea(clipper->results), geosArea(e.get()), tol);
        }
        if (n <= 10000) {
            SCOPED_TRACE("polygon");
            const int code = clipper->clipToPolygon(area, object, 6);
            ASSERT_EQ(code, clip_cut);
            Geom e(GEOSIntersection_r(geos(), g.get(), polygon(area).get()));
            EXPECT_NEAR(piecesArea(clipper->results), geosArea(e.get()), tol);
        }
    }
}
