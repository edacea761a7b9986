// Box tests and clipping: crossings with a box border, the ray towards the box centre, the in-place
// box clip of a polygon, and the clipper's codes and pieces for boxes, loops, polygons, views and
// cutting chains.
#include "geomtest.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

using ClipTest = GeomTest;

Txyvalues boxRing(double x1, double y1, double x2, double y2) {
    return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
}

// The same ring anticlockwise (a hole).
Txyvalues holeRing(double x1, double y1, double x2, double y2) {
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
}

// The box 0..10 in x and y.
void box010(Tbox& b) {
    b.maxx = 10;
    b.maxy = 10;
}

// ---- Tbox ----

TEST_F(ClipTest, BoxSegmentCrossings) {
    struct Case {
        const char* name;
        Txyvalues seg;
        bool crosses;
        double minu, maxu;
    } cases[] = {
        {"ends on the right edge", {{5, 5}, {10, 5}}, true, 1, 1},
        {"through both sides", {{-5, 5}, {15, 5}}, true, 0.25, 0.75},
        // Parallel to the left and right edges: those give no crossing, and no division by 0.
        {"upright through bottom and top", {{5, -5}, {5, 15}}, true, 0.25, 0.75},
        {"inside", {{2, 2}, {8, 8}}, false, 0, 0},
        {"along the left edge", {{0, -5}, {0, 15}}, false, 0, 0},
        {"along the bottom edge", {{2, 0}, {8, 0}}, false, 0, 0},
        {"apart", {{20, 20}, {30, 30}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tbox b;
        box010(b);
        const bool r = b.lineintersects(c.seg[0].x, c.seg[0].y, c.seg[1].x, c.seg[1].y);
        EXPECT_EQ(r, c.crosses);
        if (r) {
            EXPECT_DOUBLE_EQ(b.minu, c.minu);
            EXPECT_DOUBLE_EQ(b.maxu, c.maxu);
            EXPECT_FALSE(b.isOutside);
        }
    }
    // The snap shrinks the box: a segment just inside the border no longer overlaps it.
    Tbox b;
    box010(b);
    b.snap = 1;
    EXPECT_FALSE(b.lineintersects(0.5, -5, 0.5, 15));
    EXPECT_TRUE(b.isOutside);
    EXPECT_TRUE(b.lineintersects(1.5, -5, 1.5, 15));
}

TEST_F(ClipTest, RadialIntersects) {
    Tbox b;
    box010(b);
    double x = -7, y = -7;
    EXPECT_FALSE(b.radialIntersects(3, 4, x, y));
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    EXPECT_FALSE(b.radialIntersects(10, 5, x, y)); // on the edge counts as inside
    ASSERT_TRUE(b.radialIntersects(20, 5, x, y));
    EXPECT_DOUBLE_EQ(x, 10);
    EXPECT_DOUBLE_EQ(y, 5);
    // Through a corner the left edge comes first.
    ASSERT_TRUE(b.radialIntersects(-5, -5, x, y));
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    ASSERT_TRUE(b.radialIntersects(5, 30, x, y));
    EXPECT_DOUBLE_EQ(x, 5);
    EXPECT_DOUBLE_EQ(y, 10);
}

TEST_F(ClipTest, BoxChainCrossings) {
    Tbox b;
    box010(b);
    Tdlist u;
    // Enters through the left edge, turns inside and leaves through the top.
    ASSERT_TRUE(b.lineintersects(chain({{-5, 5}, {5, 5}, {5, 20}}), u));
    ASSERT_EQ(u.size(), 2u);
    EXPECT_DOUBLE_EQ(u[0], 0.5);
    EXPECT_DOUBLE_EQ(u[1], 1 + 1.0 / 3);
    ASSERT_EQ(b.cutXY.size(), 2u);
    EXPECT_EQ(b.cutXY[0], (xyrec{0, 5}));
    EXPECT_EQ(b.cutXY[1], (xyrec{5, 10}));
    EXPECT_FALSE(b.isOutside);

    // A crossing at a vertex counts once, for the segment that ends there.
    ASSERT_TRUE(b.lineintersects(chain({{-5, 5}, {0, 5}, {5, 5}}), u));
    EXPECT_EQ(u, (Tdlist{1}));

    EXPECT_FALSE(b.lineintersects(chain({{20, 20}, {30, 20}}), u));
    EXPECT_TRUE(b.isOutside);
    EXPECT_FALSE(b.lineintersects(chain({{2, 2}, {3, 3}}), u));
    EXPECT_FALSE(b.isOutside);

    // The inscribed ellipse: a line through the centre meets it at the middles of the sides.
    ASSERT_TRUE(b.lineintersects(chain({{-5, 5}, {15, 5}}), u, 72));
    ASSERT_EQ(u.size(), 2u);
    // The ellipse runs clockwise from its top: the right side is met first.
    EXPECT_NEAR(b.cutXY[0].x, 10, 1e-9);
    EXPECT_NEAR(b.cutXY[1].x, 0, 1e-9);
    // A corner of the box lies outside the ellipse.
    EXPECT_FALSE(b.lineintersects(chain({{-1, 1}, {1, -1}}), u, 72));
    EXPECT_TRUE(b.lineintersects(chain({{-1, 1}, {1, -1}}), u, 0));

    // The chain form stops at the first crossing; isOutside is the and of those tested.
    EXPECT_FALSE(b.lineintersects(chain({{20, 20}, {30, 20}, {40, 40}})));
    EXPECT_TRUE(b.isOutside);
    EXPECT_TRUE(b.lineintersects(chain({{20, 20}, {5, 5}})));
}

TEST_F(ClipTest, PolygonIntersectsBox) {
    Tbox b;
    box010(b);
    const Txyvalues small = boxRing(2, 2, 3, 3);
    EXPECT_TRUE(b.PolygonIntersects(2, 2, 3, 3, small, false));
    EXPECT_FALSE(b.cutfound);
    const Txyvalues around = boxRing(-50, -50, 50, 50);
    EXPECT_TRUE(b.PolygonIntersects(-50, -50, 50, 50, around, false));
    EXPECT_FALSE(b.PolygonIntersects(-50, -50, 50, 50, around, true));
    const Txyvalues across = boxRing(5, 5, 20, 20);
    EXPECT_TRUE(b.PolygonIntersects(5, 5, 20, 20, across, true));
    EXPECT_TRUE(b.cutfound);
    EXPECT_EQ(b.cutU.size(), 2u);
    // A polygon with the box in its hole does not meet it; with the box computed.
    const TpolyXyValues lake = {boxRing(-50, -50, 50, 50), holeRing(-20, -20, 30, 30)};
    EXPECT_FALSE(b.PolygonIntersects(lake, false));
    EXPECT_TRUE(b.PolygonIntersects({boxRing(-50, -50, 50, 50), holeRing(-20, -20, 5, 30)}, false));
}

void expectChainNear(const Txyvalues& a, const Txyvalues& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-9) << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-9) << i;
    }
}

bool allInBox(const TpolyXyValues& xy, double x1, double y1, double x2, double y2) {
    for (const Txyvalues& ring : xy)
        for (const xyrec& p : ring)
            if (!trig->inBox(p.x, p.y, x1, y1, x2, y2)) return false;
    return true;
}

TEST_F(ClipTest, ClipPolygonInPlace) {
    Tbox b;
    box010(b);
    // The polygon inside the box: nothing to do.
    TpolyXyValues inside = {boxRing(2, 2, 8, 8)};
    EXPECT_FALSE(b.clipPolygon(inside, 2, 2, 8, 8));
    EXPECT_EQ(inside, (TpolyXyValues{boxRing(2, 2, 8, 8)}));

    // Zoomed into a lake: the outer ring round the box becomes the box ring.
    TpolyXyValues lake = {boxRing(-95, -95, 105, 105)};
    ASSERT_TRUE(b.clipPolygon(lake, -95, -95, 105, 105));
    EXPECT_EQ(lake, (TpolyXyValues{boxRing(0, 0, 10, 10)}));

    // An outer ring apart from the box: nothing is left; a hole apart from it is dropped.
    TpolyXyValues apart = {boxRing(20, 20, 30, 30)};
    ASSERT_TRUE(b.clipPolygon(apart, 20, 20, 30, 30));
    EXPECT_TRUE(apart.empty());
    TpolyXyValues withHoles = {boxRing(-10, -10, 40, 40), holeRing(20, 20, 30, 30), holeRing(2, 2, 3, 3)};
    ASSERT_TRUE(b.clipPolygon(withHoles, -10, -10, 40, 40));
    ASSERT_EQ(withHoles.size(), 2u);
    EXPECT_EQ(withHoles[0], boxRing(0, 0, 10, 10));
    EXPECT_EQ(withHoles[1], holeRing(2, 2, 3, 3));

    // A hole holding the box: the box shows only water.
    TpolyXyValues island = {boxRing(-100, -100, 100, 100), holeRing(-50, -50, 50, 50)};
    ASSERT_TRUE(b.clipPolygon(island, -100, -100, 100, 100));
    EXPECT_TRUE(island.empty());

    // A ring whose edges cross the box with no vertex in it is projected onto the box.
    TpolyXyValues diamond = {{{5, -5}, {-5, 5}, {5, 15}, {15, 5}, {5, -5}}};
    ASSERT_TRUE(b.clipPolygon(diamond, -5, -5, 15, 15));
    ASSERT_EQ(diamond.size(), 1u);
    EXPECT_GE(diamond[0].size(), 5u);
    EXPECT_TRUE(allInBox(diamond, 0, 0, 10, 10));
    EXPECT_GT(lm->area(diamond), 0);

    // A ring partly inside: the crossings are added and the outer points moved onto the border.
    TpolyXyValues part = {boxRing(5, 5, 20, 20)};
    ASSERT_TRUE(b.clipPolygon(part, 5, 5, 20, 20));
    EXPECT_TRUE(allInBox(part, 0, 0, 10, 10));
    EXPECT_NEAR(lm->area(part), 25, 1e-9);
}

// ---- Tclipper ----

TEST_F(ClipTest, ClipCodesForBoxesAndLoops) {
    Tclipper& c = *clipper;
    // A polygon inside the box is kept whole.
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {boxRing(2, 2, 8, 8)}, 6), clip_surround);
    EXPECT_TRUE(c.results.empty());
    // Boxes that only touch share no area.
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {chain({{10, 2}, {20, 8}})}, 2), clip_outside);
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {boxRing(20, 20, 30, 30)}, 6), clip_outside);

    // A polygon round the box: the box ring with the holes whose first point lies in it.
    const TpolyXyValues around = {boxRing(-50, -50, 50, 50), holeRing(2, 2, 4, 4), holeRing(-40, -40, -30, -30)};
    ASSERT_EQ(c.clipToBox(0, 0, 10, 10, around, 6), clip_inside);
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_EQ(c.results[0], (TpolyXyValues{boxRing(0, 0, 10, 10), holeRing(2, 2, 4, 4)}));

    // A line crossing a square loop twice: the middle piece.
    const Txyvalues square = boxRing(0, 0, 10, 10);
    ASSERT_EQ(c.clipToLoop(square, {chain({{-5, 5}, {15, 5}})}, 2), clip_cut);
    ASSERT_EQ(c.results.size(), 1u);
    ASSERT_EQ(c.results[0].size(), 1u);
    expectChainNear(c.results[0][0], chain({{0, 5}, {10, 5}}));

    // Only the first part of a line decides.
    EXPECT_EQ(c.clipToLoop(square, {chain({{2, 2}, {3, 3}}), chain({{-5, 5}, {15, 5}})}, 2), clip_surround);
    EXPECT_EQ(c.clipToLoop(square, {chain({{-5, -2}, {-3, -3}}), chain({{-5, 5}, {15, 5}})}, 2), clip_outside);

    // Points and text.
    EXPECT_EQ(c.clipToLoop(square, {chain({{5, 5}, {6, 6}})}, 20), clip_surround);
    EXPECT_EQ(c.clipToLoop(square, {chain({{5, 5}, {60, 60}})}, 1), clip_surround);
    EXPECT_EQ(c.clipToLoop(square, {chain({{-5, 5}, {60, 60}})}, 1), clip_outside);
    EXPECT_EQ(c.clipToLoop(square, {chain({{5, 5}, {6, 6}})}, 7), clip_unknown);

    // A polygon across the box: the part inside.
    ASSERT_EQ(c.clipToBox(0, 0, 10, 10, {boxRing(5, -5, 20, 5)}, 6), clip_cut);
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_NEAR(lm->area(c.results[0]), 25, 1e-9);
}

TEST_F(ClipTest, OutlinesOnTheLoopAndLoopsInHoles) {
    Tclipper& c = *clipper;
    // The box ring clipped to its own box, and with a hole: kept whole.
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {boxRing(0, 0, 10, 10)}, 6), clip_surround);
    EXPECT_TRUE(c.results.empty());
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {boxRing(0, 0, 10, 10), holeRing(2, 2, 4, 4)}, 6), clip_surround);
    // With an extra vertex along an edge.
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, 6),
              clip_surround);

    // A clip box inside a hole holds nothing of the polygon.
    const TpolyXyValues frame = {boxRing(0, 0, 100, 100), holeRing(20, 20, 80, 80)};
    EXPECT_EQ(c.clipToBox(40, 40, 60, 60, frame, 6), clip_outside);
    EXPECT_TRUE(c.results.empty());

    // A polygon touching the box from outside at a corner, and one round it touching an edge.
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}}}, 6), clip_outside);
    const TpolyXyValues touching = {{{-10, -10}, {-10, 20}, {20, 20}, {10, 5}, {20, -10}, {-10, -10}}};
    ASSERT_EQ(c.clipToBox(0, 0, 10, 10, touching, 6), clip_inside);
    EXPECT_EQ(c.results[0], (TpolyXyValues{boxRing(0, 0, 10, 10)}));
}

TEST_F(ClipTest, ClipToPolygonWithHoles) {
    Tclipper& c = *clipper;
    const TpolyXyValues frame = {boxRing(0, 0, 100, 100), holeRing(20, 20, 80, 80)};
    // A line across the frame: the two pieces in its sides.
    ASSERT_EQ(c.clipToPolygon(frame, {chain({{-10, 50}, {110, 50}})}, 2), clip_cut);
    ASSERT_EQ(c.results.size(), 2u);
    expectChainNear(c.results[0][0], chain({{0, 50}, {20, 50}}));
    expectChainNear(c.results[1][0], chain({{80, 50}, {100, 50}}));
    // A square across the frame's left side: the part in the frame.
    ASSERT_EQ(c.clipToPolygon(frame, {boxRing(-10, 40, 30, 60)}, 6), clip_cut);
    double total = 0;
    for (const TpolyXyValues& p : c.results) total += lm->area(p);
    EXPECT_NEAR(total, 20 * 20, 1e-9);
    // Points and the one-chain codes.
    EXPECT_EQ(c.clipToPolygon(frame, {chain({{10, 10}})}, 1), clip_surround);
    EXPECT_EQ(c.clipToPolygon(frame, {chain({{50, 50}})}, 1), clip_outside);
    EXPECT_EQ(c.clipToPolygon(frame, {boxRing(5, 5, 10, 10)}, 6), clip_surround);
    EXPECT_EQ(c.clipToPolygon(frame, {boxRing(-50, -50, 150, 150)}, 6), clip_inside);
    EXPECT_EQ(c.clipToPolygon(frame, {boxRing(200, 200, 300, 300)}, 6), clip_outside);
}

TEST_F(ClipTest, CutPolygonAndLine) {
    Tclipper& c = *clipper;
    const TpolyXyValues square = {boxRing(0, 0, 10, 10)};
    // A chain across: two parts.
    ASSERT_EQ(c.cutPolygon(square, chain({{5, -5}, {5, 15}})), clip_cut);
    ASSERT_EQ(c.results.size(), 2u);
    EXPECT_NEAR(lm->area(c.results[0]), 50, 1e-9);
    EXPECT_NEAR(lm->area(c.results[1]), 50, 1e-9);
    // An open chain inside cuts nothing.
    EXPECT_EQ(c.cutPolygon(square, chain({{2, 2}, {5, 5}, {2, 8}})), clip_invalid);
    // A closed one: the polygon with it as a hole, and it alone, of opposite orientation.
    for (const Txyvalues& ring : {boxRing(2, 2, 4, 4), holeRing(2, 2, 4, 4)}) {
        ASSERT_EQ(c.cutPolygon(square, ring), clip_surround);
        ASSERT_EQ(c.results.size(), 2u);
        ASSERT_EQ(c.results[0].size(), 2u);
        ASSERT_EQ(c.results[1].size(), 1u);
        EXPECT_LT(lm->area(c.results[0][1]), 0);
        EXPECT_GT(lm->area(c.results[1][0]), 0);
        EXPECT_NEAR(lm->area(c.results[0]), 96, 1e-9);
    }

    ASSERT_EQ(c.cutLine(chain({{0, 0}, {10, 0}, {10, 10}}), chain({{5, -5}, {5, 5}, {15, 5}})), clip_cut);
    ASSERT_EQ(c.results.size(), 3u);
    expectChainNear(c.results[0][0], chain({{0, 0}, {5, 0}}));
    expectChainNear(c.results[1][0], chain({{5, 0}, {10, 0}, {10, 5}}));
    expectChainNear(c.results[2][0], chain({{10, 5}, {10, 10}}));
    EXPECT_EQ(c.cutLine(chain({{0, 0}, {10, 0}}), chain({{0, 5}, {10, 5}})), clip_outside);
}

TEST_F(ClipTest, FindCutsForms) {
    Tclipper& c = *clipper;
    const Txyvalues cutter = chain({{5, -5}, {5, 15}});
    TpolyDlist u;
    ASSERT_TRUE(c.findCuts(TpolyXyValues{boxRing(0, 0, 10, 10), chain({{20, 0}, {30, 0}})}, cutter, u));
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0], (Tdlist{1.5, 3.5}));
    EXPECT_TRUE(u[1].empty());
    // The chain forms leave u alone without cuts.
    Tdlist v = {42};
    EXPECT_FALSE(c.findCuts(chain({{0, 14}, {4, 20}, {10, 20}}), cutter, v));
    EXPECT_FALSE(c.outside);
    EXPECT_EQ(v, (Tdlist{42}));
    EXPECT_FALSE(c.findCuts(chain({{20, 20}, {30, 30}}), cutter, v));
    EXPECT_TRUE(c.outside);
    // Collinear stretches are no cuts.
    EXPECT_FALSE(c.findCuts(chain({{5, 0}, {5, 10}}), cutter, v));
    // Boxes given.
    ASSERT_TRUE(c.findCuts(5, -5, 5, 15, 0, 5, 10, 5, chain({{0, 5}, {10, 5}}), cutter, v));
    EXPECT_EQ(v, (Tdlist{0.5}));
}

// The searches through a segment index find what a test of every pair finds.
TEST_F(ClipTest, FindCutsIndexedAgainstThePlainLoop) {
    std::mt19937_64 rng(2601);
    std::uniform_real_distribution<double> d(-1, 1);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto walk = [&](int n, double step) {
            Txyvalues w = {{0, 0}};
            for (int i = 1; i < n; ++i) w.push_back({w.back().x + d(rng) * step, w.back().y + d(rng) * step});
            return w;
        };
        const TpolyXyValues xy = {walk(600, 1), walk(300, 2)};
        const TpolyXyValues cutter = {walk(400, 1.5), walk(50, 3)};
        TpolyDlist u;
        clipper->findCuts(xy, cutter, u);

        TlinesIntersect li;
        TpolyDlist plain(xy.size());
        bool any = false;
        for (size_t k = 0; k < xy.size(); ++k)
            for (size_t i = 0; i + 1 < xy[k].size(); ++i) {
                li.setx1(xy[k][i].x), li.sety1(xy[k][i].y), li.setx2(xy[k][i + 1].x), li.sety2(xy[k][i + 1].y);
                for (const Txyvalues& b : cutter)
                    for (size_t j = 0; j + 1 < b.size(); ++j) {
                        li.setx3(b[j].x), li.sety3(b[j].y), li.setx4(b[j + 1].x), li.sety4(b[j + 1].y);
                        if (li.intersects() && !li.fInSameLine) {
                            util->addSorted(plain[k], static_cast<double>(i) + li.ua, true, false);
                            any = true;
                        }
                    }
            }
        ASSERT_TRUE(any);
        EXPECT_EQ(u, plain);
    }
}

// A spiky star of n points (radii between half and all of r) with star holes of n / 10 points,
// the holes the other way round: its outline runs in and out of a clip area many times.
TpolyXyValues spikyStar(std::mt19937_64& rng, int n, double r, int holes) {
    std::uniform_real_distribution<double> radius(0.5, 1), jitter(0.1, 0.9);
    auto ring = [&](double cx, double cy, double size, int count, double turn) {
        Txyvalues out;
        for (int i = 0; i < count; ++i) {
            const double a = turn * 2 * std::numbers::pi * (i + jitter(rng)) / count;
            const double q = size * radius(rng);
            out.push_back({cx + q * std::sin(a), cy + q * std::cos(a)});
        }
        out.push_back(out[0]);
        return out;
    };
    TpolyXyValues poly = {ring(0, 0, r, n, 1)};
    for (int h = 0; h < holes; ++h) {
        const double a = 2 * std::numbers::pi * h / 3;
        poly.push_back(ring(r / 4 * std::sin(a), r / 4 * std::cos(a), r / 10, std::max(n / 10, 8), -1));
    }
    return poly;
}

// The pieces of the object inside the loop, joined, as the ring clip hands them to the manifold.
TpolyXyValues piecesInLoop(TlineMan& lm, const Txyvalues& loop, const TpolyXyValues& xy) {
    TpolyXyValues chains;
    TpolyDlist u;
    if (!clipper->findCuts(xy, loop, u)) return chains;
    for (size_t r = 0; r < xy.size(); ++r) {
        if (u[r].empty()) {
            if (lm.inLoop(xy[r][0].x, xy[r][0].y, loop)) chains.push_back(xy[r]);
            continue;
        }
        TpolyXyValues pieces;
        lm.splitchain(xy[r], pieces, u[r]);
        for (const Txyvalues& p : pieces)
            if (p.size() >= 2 && lm.inLoop((p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2, loop)) chains.push_back(p);
    }
    lm.StitchLines(chains);
    return chains;
}

// The ring clip builds its pieces through a list of the loops' parts and tells inside from outside
// by one piece: the same polygons, point for point and in the same order, as cutting the loop one
// chain after the other and testing every piece. Boxes and wavy loops, through holes and round
// them; corners and loop vertices on the outline take the plain way.
TEST_F(ClipTest, RingClipAgreesWithCuttingLoopByLoop) {
    std::mt19937_64 rng(2603);
    std::uniform_real_distribution<double> d(-1, 1);
    int cut = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // The last two at the size of the clip benchmarks.
        TpolyXyValues object = spikyStar(rng, round >= 38 ? 10000 : 200 + 100 * (round % 8), 1000, round % 4);
        Txyvalues loop;
        if (round % 2 == 0) {
            const double x = 150 + 300 * d(rng), y = 350 * d(rng);
            loop = boxRing(x, y - 350, x + 950, y + 350);
        } else {
            const double cx = 650 + 200 * d(rng), cy = 200 * d(rng);
            for (int i = 0; i < 300; ++i) {
                const double a = 2 * std::numbers::pi * i / 300;
                const double r = 450 + 60 * std::sin(7 * a);
                loop.push_back({cx + r * std::sin(a), cy + r * std::cos(a)});
            }
            loop.push_back(loop[0]);
        }
        if (round == 6) { // the outline through a corner of the box
            loop = boxRing(0, 0, 800, 800);
            object = {{{-500, -500}, {500, 500}, {500, -500}, {-500, -500}}};
        }
        if (round == 8) loop[2] = object[0][round]; // a clip vertex on the outline
        if (round % 3 == 0) // lakes in the star, some in the clip area, some across its border
            for (int k = 0; k < 12; ++k) {
                const double cx = 330 + 25 * (k % 4), cy = -60 + 60 * (k / 4);
                Txyvalues lake;
                for (int i = 0; i < 12; ++i)
                    lake.push_back({cx + 10 * std::sin(-i * std::numbers::pi / 6), cy + 10 * std::cos(i * std::numbers::pi / 6)});
                lake.push_back(lake[0]);
                object.push_back(lake);
            }

        const TpolyXyValues chains = piecesInLoop(*lm, loop, object);
        TpolyPolyXYvalues byParts, byCuts;
        lm->MakeManifold(loop, chains, byParts);
        lm->MakeManifoldByCuts(loop, chains, byCuts);
        EXPECT_EQ(byParts, byCuts);

        TpolyPolyXYvalues inside;
        for (const TpolyXyValues& poly : byCuts) {
            double sx = 0, sy = 0;
            if (lm->seedPoint(sx, sy, poly) && lm->inPolygon(sx, sy, object)) inside.push_back(poly);
        }
        const int code = clipper->clipToLoop(loop, object, 6);
        if (code != clip_cut) continue;
        ++cut;
        EXPECT_EQ(clipper->results, inside);
    }
    EXPECT_GT(cut, 30);
}

TEST_F(ClipTest, ClipToTurnedView) {
    Tview view;
    view.box = TRect{0, 0, 400, 300};
    view.setmp(1);
    view.centrex = 1000;
    view.centrey = 2000;
    view.rotation = 30;
    // The view's world outline, from its screen corners.
    Txyvalues outline;
    for (const auto& [sx, sy] : {std::pair{0, 0}, {0, 300}, {400, 300}, {400, 0}, {0, 0}}) {
        double x = 0, y = 0;
        view.worldXY(x, y, sx, sy);
        outline.push_back({x, y});
    }
    const double tol = 1e-9 * 2000;
    // A square across the view's right corner region.
    double cx = 0, cy = 0;
    view.worldXY(cx, cy, 400, 150);
    const TpolyXyValues poly = {boxRing(cx - 50, cy - 50, cx + 50, cy + 50), holeRing(cx - 40, cy - 10, cx - 30, cy)};
    ASSERT_EQ(clipper->clip(&view, poly, 6), clip_cut);
    ASSERT_FALSE(clipper->results.empty());
    double total = 0;
    for (const TpolyXyValues& p : clipper->results) {
        EXPECT_GT(lm->area(p[0]), 0);
        total += lm->area(p);
        for (const Txyvalues& ring : p)
            for (const xyrec& q : ring) {
                EXPECT_TRUE(lm->inOrOnLoop(q.x, q.y, tol, outline) || lm->inLoop(q.x, q.y, poly[0]))
                    << q.x << " " << q.y;
                EXPECT_TRUE(lm->inOrOnLoop(q.x, q.y, tol, poly[0])) << q.x << " " << q.y;
            }
    }
    // Half the square lies in the view, the hole wholly.
    EXPECT_NEAR(total, 100 * 100 / 2.0 - 100, 1e-6);

    // A margin of 60 pixels takes in the whole square.
    EXPECT_EQ(clipper->clip(&view, poly, 6, 80), clip_surround);
    // Unturned views clip in world coordinates.
    view.rotation = 0;
    ASSERT_EQ(clipper->clip(&view, {chain({{0, 2000}, {2000, 2000}})}, 2), clip_cut);
    expectChainNear(clipper->results[0][0], chain({{800, 2000}, {1200, 2000}}));
    EXPECT_EQ(clipper->clip(&view, {chain({{0, 0}, {10, 10}})}, 0, 0, -1, 0, 2, 0), clip_outside);
}

} // namespace
