// Polygon building: orientation and nesting of rings, grouping into polygons, snapping, the loop
// and polygon cutters, stitching of pieces and manifolds.
#include "geomtest.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using PolygonTest = GeomTest;

// A closed square ring from (x, y) to (x + s, y + s), clockwise (positive) or anticlockwise.
Txyvalues square(double x, double y, double s, bool clockwise = true) {
    Txyvalues r = {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
    if (!clockwise) std::reverse(r.begin(), r.end());
    return r;
}

TEST_F(PolygonTest, OrientationOfRings) {
    // A ring of no area is left as it is.
    TpolyXyValues flat = {{{0, 0}, {1, 0}, {2, 0}, {0, 0}}};
    const TpolyXyValues flatBefore = flat;
    lm->CheckClockwise(flat);
    EXPECT_EQ(flat, flatBefore);

    TpolyXyValues p = {square(0, 0, 10, false), square(2, 2, 2, true)};
    lm->CheckClockwise(p);
    EXPECT_GT(lm->area(p[0]), 0);
    EXPECT_LT(lm->area(p[1]), 0);

    // The largest ring moves to the front.
    TpolyXyValues q = {square(2, 2, 2, true), square(0, 0, 10, false)};
    lm->CheckClockwiseAndOrder(q);
    EXPECT_DOUBLE_EQ(lm->area(q[0]), 100);
    EXPECT_DOUBLE_EQ(lm->area(q[1]), -4);
}

TEST_F(PolygonTest, CheckPolygonNestsAndOrders) {
    // A two-point ring has no area: the polygon ends up empty.
    TpolyXyValues two = {{{0, 0}, {1, 1}}};
    lm->CheckPolygon(two);
    EXPECT_TRUE(two.empty());

    // [hole, outer], both positive: [outer, hole reversed].
    TpolyXyValues ho = {square(2, 2, 2), square(0, 0, 10)};
    lm->CheckPolygon(ho);
    ASSERT_EQ(ho.size(), 2u);
    EXPECT_DOUBLE_EQ(lm->area(ho[0]), 100);
    EXPECT_DOUBLE_EQ(lm->area(ho[1]), -4);

    // Two squares and a hole in the smaller: larger, smaller, hole.
    TpolyXyValues two2 = {square(0, 0, 4), square(10, 0, 8), square(1, 1, 1)};
    lm->CheckPolygon(two2);
    ASSERT_EQ(two2.size(), 3u);
    EXPECT_DOUBLE_EQ(lm->area(two2[0]), 64);
    EXPECT_DOUBLE_EQ(lm->area(two2[1]), 16);
    EXPECT_DOUBLE_EQ(lm->area(two2[2]), -1);

    // Outer, hole, island in the hole: in that order, the island an outer ring again.
    TpolyXyValues ohi = {square(3, 3, 2, false), square(0, 0, 10, false), square(2, 2, 6)};
    lm->CheckPolygon(ohi);
    ASSERT_EQ(ohi.size(), 3u);
    EXPECT_DOUBLE_EQ(lm->area(ohi[0]), 100);
    EXPECT_DOUBLE_EQ(lm->area(ohi[1]), -36);
    EXPECT_DOUBLE_EQ(lm->area(ohi[2]), 4);

    // A hole whose first vertex lies on the outer ring (valid in shapefiles) is still a hole.
    TpolyXyValues touch = {square(0, 0, 10), {{0, 5}, {5, 8}, {5, 2}, {0, 5}}};
    lm->CheckPolygon(touch);
    ASSERT_EQ(touch.size(), 2u);
    EXPECT_DOUBLE_EQ(lm->area(touch[0]), 100);
    EXPECT_DOUBLE_EQ(lm->area(touch[1]), -15);

    // Rings are closed on the way.
    TpolyXyValues open = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    lm->CheckPolygon(open);
    ASSERT_EQ(open[0].size(), 5u);
    EXPECT_EQ(open[0].front(), open[0].back());
}

TEST_F(PolygonTest, ParentPolysGroupsRings) {
    TpolyXyValues one = {square(0, 0, 2, false)};
    TpolyPolyXYvalues polys;
    lm->ParentPolys(one, polys);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_DOUBLE_EQ(lm->area(polys[0][0]), 4);

    const Txyvalues o = square(0, 0, 10), h = square(2, 2, 6, false), i = square(3, 3, 2);
    TpolyXyValues ohi = {o, h, i};
    lm->ParentPolys(ohi, polys, true);
    ASSERT_EQ(polys.size(), 3u);
    EXPECT_EQ(polys[0].size(), 2u);
    EXPECT_DOUBLE_EQ(lm->area(polys[0][0]), 100);
    EXPECT_DOUBLE_EQ(lm->area(polys[0][1]), -36);
    EXPECT_DOUBLE_EQ(lm->area(polys[1][0]), 36);
    EXPECT_DOUBLE_EQ(lm->area(polys[1][1]), -4);
    ASSERT_EQ(polys[2].size(), 1u);
    EXPECT_DOUBLE_EQ(lm->area(polys[2][0]), 4);

    // Without inner islands the lake stays a hole and the island in it is land of its own.
    lm->ParentPolys(ohi, polys, false);
    ASSERT_EQ(polys.size(), 2u);
    ASSERT_EQ(polys[0].size(), 2u);
    EXPECT_DOUBLE_EQ(lm->area(polys[0][1]), -36);
    ASSERT_EQ(polys[1].size(), 1u);
    EXPECT_DOUBLE_EQ(lm->area(polys[1][0]), 4);

    // A hole that touches its outer ring where it is first tested (a lake on the coast) is still
    // found inside it.
    TpolyXyValues coast = {square(0, 0, 10), {{2, 0}, {4, 0}, {3, 2}, {2, 0}}};
    lm->ParentPolys(coast, polys, false);
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].size(), 2u);
    EXPECT_DOUBLE_EQ(lm->area(polys[0][1]), -2);

    // The caller's rings are closed in place; a ring on one vertical is tested at its first point
    // and nests nowhere.
    TpolyXyValues rings = {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{1, 1}, {1, 2}, {1, 3}}};
    lm->ParentPolys(rings, polys);
    EXPECT_EQ(rings[0].size(), 5u);
    EXPECT_EQ(polys.size(), 2u);
}

// Many squares of three sizes (equal areas tie) over one another at random: the parents found
// through the ring grid are those of the plain loop over all rings.
TEST_F(PolygonTest, ParentPolysEqualsThePlainLoop) {
    std::mt19937_64 rng(2508);
    std::uniform_real_distribution<double> place(0, 40);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TpolyXyValues rings;
        const int n = 50 + static_cast<int>(rng() % 300);
        for (int k = 0; k < n; ++k) {
            const double x = place(rng), y = place(rng), size = 1.0 + static_cast<double>(rng() % 3) * 4;
            rings.push_back(square(x, y, size, rng() % 2 == 0));
        }
        // The plain loop: the smallest larger ring (the first of equals) holding the test point.
        std::vector<int> parent(static_cast<size_t>(n), -1);
        for (int i = 0; i < n; ++i) {
            const Txyvalues& r = rings[i];
            size_t k = 0;
            while (!(r[k].x < r[k + 1].x)) ++k;
            const double tx = r[k].x + (r[k + 1].x - r[k].x) * 0.12345,
                         ty = r[k].y + (r[k + 1].y - r[k].y) * 0.12345;
            for (int l = 0; l < n; ++l) {
                if (l == i || !(std::fabs(lm->area(r)) < std::fabs(lm->area(rings[l])))) continue;
                if (parent[i] >= 0 &&
                    !(std::fabs(lm->area(rings[parent[i]])) > std::fabs(lm->area(rings[l]))))
                    continue;
                if (lm->inLoop(tx, ty, rings[l])) parent[i] = l;
            }
        }
        TpolyPolyXYvalues expect;
        for (int j = 0; j < n; ++j) {
            TpolyXyValues poly = {rings[j]};
            if (lm->area(poly[0]) < 0) std::reverse(poly[0].begin(), poly[0].end());
            for (int k = 0; k < n; ++k)
                if (parent[k] == j) {
                    poly.push_back(rings[k]);
                    if (lm->area(poly.back()) > 0) std::reverse(poly.back().begin(), poly.back().end());
                }
            expect.push_back(poly);
        }
        TpolyPolyXYvalues got;
        lm->ParentPolys(rings, got, true);
        EXPECT_EQ(got, expect);
        // Without inner islands: the rings at even depth.
        TpolyPolyXYvalues outer;
        for (int j = 0; j < n; ++j) {
            int depth = 0;
            for (int p = parent[j]; p >= 0; p = parent[p]) ++depth;
            if (depth % 2 == 0) outer.push_back(expect[static_cast<size_t>(j)]);
        }
        lm->ParentPolys(rings, got, false);
        EXPECT_EQ(got, outer);
    }
}

TEST_F(PolygonTest, SnapOrdinatesCutsTowardsZero) {
    struct Case {
        double v, snap, want;
    };
    const Case cases[] = {{3.7, 0.5, 3.5},          {-3.7, 0.5, -3.5},  {12.3456, 0.01, 12.34},
                          {-12.3456, 0.01, -12.34}, {1.15, 0.05, 1.15}, {-1.15, 0.05, -1.15},
                          {0.3, 0.1, 0.3},          {2.0, 0.25, 2.0}};
    for (const Case& c : cases) {
        TpolyXyValues xy = {{{c.v, c.v}}};
        lm->snapOrdinates(xy, c.snap);
        EXPECT_NEAR(xy[0][0].x, c.want, 1e-12) << c.v << " " << c.snap;
        EXPECT_NEAR(xy[0][0].y, c.want, 1e-12);
    }
}

TEST_F(PolygonTest, CutLoopSplitsARing) {
    TCutLoop cl;
    const Txyvalues sq = square(0, 0, 10);
    ASSERT_TRUE(cl.cut(sq, {{0, 5}, {10, 5}}));
    // a from the first end along the ring (up the left side) to the second end.
    EXPECT_EQ(cl.left(), (Txyvalues{{0, 5}, {0, 10}, {10, 10}, {10, 5}, {0, 5}}));
    EXPECT_EQ(cl.right(), (Txyvalues{{0, 5}, {10, 5}, {10, 0}, {0, 0}, {0, 5}}));

    // A first point off the ring: false, the last cut kept.
    const Txyvalues a = cl.a, b = cl.b;
    EXPECT_FALSE(cl.cut(sq, {{1, 5}, {10, 5}}));
    EXPECT_EQ(cl.a, a);
    EXPECT_EQ(cl.b, b);
    // Both ends at one place cannot cut.
    EXPECT_FALSE(cl.cut(sq, {{0, 5}, {5, 5}, {0, 5}}));

    // Ends on vertices, a bent chain: the two sides share the chain and cover the square.
    ASSERT_TRUE(cl.cut(sq, {{0, 0}, {3, 6}, {10, 10}}));
    EXPECT_EQ(cl.a.front(), cl.a.back());
    EXPECT_EQ(cl.b.front(), cl.b.back());
    EXPECT_NEAR(lm->area(cl.a) + lm->area(cl.b), 100, 1e-9);
    EXPECT_GT(lm->area(cl.a), 0);
    EXPECT_GT(lm->area(cl.b), 0);
}

TEST_F(PolygonTest, CutPolyJoinsRingsOrSplitsThePolygon) {
    const TpolyXyValues poly = {square(0, 0, 10), square(2, 2, 2, false)};
    TCutPoly cp;
    // Outer ring to hole: one keyhole ring.
    ASSERT_TRUE(cp.cut(poly, {{0, 3}, {2, 3}}));
    ASSERT_EQ(cp.results.size(), 1u);
    ASSERT_EQ(cp.results[0].size(), 1u);
    EXPECT_NEAR(lm->area(cp.results[0][0]), 96, 1e-9);

    // Beside the hole: two polygons, the hole with the piece that holds it.
    ASSERT_TRUE(cp.cut(poly, {{6, 0}, {6, 10}}));
    ASSERT_EQ(cp.results.size(), 2u);
    double total = 0;
    for (const TpolyXyValues& p : cp.results) {
        total += lm->area(p);
        if (p.size() == 2)
            EXPECT_TRUE(lm->inLoop(3, 3, p[0]));
        else
            EXPECT_FALSE(lm->inLoop(3, 3, p[0]));
    }
    EXPECT_NEAR(total, 96, 1e-9);

    // From the hole back to the hole: the part cut off beside the hole is a piece of its own, and
    // the hole grows round it (the cut-off part lies inside the loop round both, yet is no hole);
    // a hole given anticlockwise like the outer ring is cut alike.
    for (const bool holeClockwise : {true, false}) {
        SCOPED_TRACE(holeClockwise);
        const TpolyXyValues p2 = {square(0, 0, 10), square(2, 2, 2, !holeClockwise)};
        ASSERT_TRUE(cp.cut(p2, {{4, 2.5}, {6, 2.5}, {6, 3.5}, {4, 3.5}}));
        ASSERT_EQ(cp.results.size(), 2u);
        std::vector<double> areas;
        for (const TpolyXyValues& p : cp.results) areas.push_back(lm->area(p));
        std::sort(areas.begin(), areas.end());
        EXPECT_NEAR(areas[0], 2, 1e-9);
        EXPECT_NEAR(areas[1], 94, 1e-9);
    }

    // An end on no ring: false, nothing.
    EXPECT_FALSE(cp.cut(poly, {{1, 3}, {2, 3}}));
    EXPECT_TRUE(cp.results.empty());
}

TEST_F(PolygonTest, StitchLinesJoinsAtSingleMeetings) {
    const xyrec A{0, 0}, B{1, 0}, C{2, 1}, D{1, -3};
    TpolyXyValues l = {{A, B}, {B, C}};
    lm->StitchLines(l);
    EXPECT_EQ(l, (TpolyXyValues{{A, B, C}}));

    l = {{A, B}, {B, C}, {B, D}};
    lm->StitchLines(l);
    EXPECT_EQ(l.size(), 3u);

    l = {{A, B}, {C, B}};
    lm->StitchLines(l);
    EXPECT_EQ(l, (TpolyXyValues{{A, B, C}}));

    // Three pieces of a ring, the meetings a little apart: closed exactly.
    l = {{{0, 0}, {0, 1}, {1, 1}}, {{1, 1 + 1e-8}, {1, 0}}, {{1, 0}, {0, 1e-8}}};
    lm->StitchLines(l, 1e-6);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].front(), l[0].back());

    // In box mode ends on the border never join; inside they do.
    l = {{{0, 0}, {5, 0}}, {{5, 0}, {5, 5}}};
    lm->StitchLines(l, 0, 0, 10, 10, 1e-6);
    EXPECT_EQ(l.size(), 2u);
    l = {{{0, 2}, {5, 2}}, {{5, 2}, {5, 5}}};
    lm->StitchLines(l, 0, 0, 10, 10, 1e-6);
    EXPECT_EQ(l.size(), 1u);

    // Edge modes join only on the edge.
    l = {{{0, 0}, {5, 0}}, {{5, 0}, {8, 1}}};
    lm->StitchLinesOnXedge(l, 5, 1e-6);
    EXPECT_EQ(l.size(), 1u);
    l = {{{0, 0}, {3, 0}}, {{3, 0}, {8, 1}}};
    lm->StitchLinesOnXedge(l, 5, 1e-6);
    EXPECT_EQ(l.size(), 2u);
    l = {{{0, 0}, {1, 5}}, {{2, 9}, {1, 5}}};
    lm->StitchLinesOnYedge(l, 5, 1e-6);
    EXPECT_EQ(l, (TpolyXyValues{{{0, 0}, {1, 5}, {2, 9}}}));
    l = {{{0, 0}, {1, 4}}, {{2, 9}, {1, 4}}};
    lm->StitchLinesOnYedge(l, 5, 1e-6);
    EXPECT_EQ(l.size(), 2u);

    // Ends closer than snap join; at snap they do not.
    l = {{{0, 0}, {1, 0}}, {{1.5, 0}, {2, 0}}};
    lm->StitchLines(l, 0.5);
    EXPECT_EQ(l.size(), 2u);
    lm->StitchLines(l, 0.50001);
    EXPECT_EQ(l.size(), 1u);
}

// A long chain cut into pieces, some reversed, shuffled: stitching gives every segment back
// once, as one chain.
TEST_F(PolygonTest, StitchLinesLosesAndRepeatsNoSegment) {
    std::mt19937_64 rng(2501);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::uniform_real_distribution<double> d(-1, 1);
        Txyvalues w;
        double x = 0, y = 0;
        for (int i = 0; i < 300; ++i) {
            w.push_back({x, y});
            x += 1 + d(rng) * 0.5;
            y += d(rng);
        }
        const bool ring = round % 2 == 1;
        if (ring) {
            w.push_back({x / 2, -200});
            w.push_back(w[0]);
        }
        TpolyXyValues pieces;
        for (size_t s = 0; s + 1 < w.size();) {
            const size_t e = std::min(w.size() - 1, s + 1 + rng() % 9);
            Txyvalues p(w.begin() + static_cast<std::ptrdiff_t>(s),
                        w.begin() + static_cast<std::ptrdiff_t>(e) + 1);
            if (rng() % 2) std::reverse(p.begin(), p.end());
            pieces.push_back(p);
            s = e;
        }
        std::shuffle(pieces.begin(), pieces.end(), rng);
        lm->StitchLines(pieces);
        ASSERT_EQ(pieces.size(), 1u);
        Txyvalues got = pieces[0];
        ASSERT_EQ(got.size(), w.size());
        if (ring) {
            EXPECT_EQ(got.front(), got.back());
            EXPECT_NEAR(std::fabs(lm->area(got)), std::fabs(lm->area(w)), 1e-6);
            EXPECT_NEAR(lm->linelength(got), lm->linelength(w), 1e-9);
        } else {
            if (!(got.front() == w.front())) std::reverse(got.begin(), got.end());
            EXPECT_EQ(got, w);
        }
    }
}

// The stitching as a plain loop over all lines for every search, for the indexed one to match.
void plainStitch(TlineMan& lm, TpolyXyValues& lines, double snap) {
    const int n = static_cast<int>(lines.size());
    if (n < 2) return;
    auto eq = [&](const xyrec& a, const xyrec& b) {
        return std::fabs(a.x - b.x) < snap && std::fabs(a.y - b.y) < snap;
    };
    auto closeUp = [](Txyvalues& l) {
        if (std::hypot(l.front().x - l.back().x, l.front().y - l.back().y) <= 1e-6)
            l.back() = l.front();
        else
            l.push_back(l.front());
    };
    std::vector<bool> passed(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        Txyvalues& line = lines[i];
        if (line.empty()) continue;
        while (i < n - 1) {
            if (line.size() >= 2 && eq(line.front(), line.back())) {
                closeUp(line);
                break;
            }
            TiList st, en;
            for (int k = 0; k < n && (st.size() < 2 || en.size() < 2); ++k) {
                if (k == i || lines[k].size() < 2) continue;
                if (eq(line.front(), lines[k].front()) || eq(line.front(), lines[k].back())) st.push_back(k);
                if (eq(line.back(), lines[k].front()) || eq(line.back(), lines[k].back())) en.push_back(k);
            }
            int b = -1;
            if (st.size() == 1) {
                b = st[0];
                lm.prePend(line, lines[b], !eq(line.front(), lines[b].back()));
            } else if (en.size() == 1) {
                b = en[0];
                util->append(line, lines[b], eq(line.back(), lines[b].back()));
            } else {
                break;
            }
            lines[b].clear();
            if (line.size() >= 2 && eq(line.front(), line.back())) {
                closeUp(line);
                break;
            }
        }
        passed[static_cast<size_t>(i)] = !line.empty();
    }
    TpolyXyValues result;
    for (int i = 0; i < n; ++i)
        if (passed[static_cast<size_t>(i)] && !lines[i].empty()) result.push_back(lines[i]);
    lines = result;
}

// Short pieces on a small grid meet in branches, rings and repeated points: the indexed search
// must decide every join as the plain loop does.
TEST_F(PolygonTest, StitchLinesEqualsThePlainLoop) {
    std::mt19937_64 rng(2507);
    auto expectPlain = [&](const TpolyXyValues& pieces, double snap) {
        TpolyXyValues indexed = pieces, plain = pieces;
        lm->StitchLines(indexed, snap);
        plainStitch(*lm, plain, snap);
        EXPECT_EQ(indexed, plain);
    };
    // count pieces of minLen to minLen + lens - 1 points on a grid, each coordinate moved by up to
    // jitter.
    auto gridPieces = [&](int count, int minLen, int lens, int grid, double jitter) {
        std::uniform_real_distribution<double> j(-jitter, jitter);
        TpolyXyValues pieces;
        for (int p = 0; p < count; ++p) {
            Txyvalues piece;
            const int len = minLen + static_cast<int>(rng() % lens);
            for (int k = 0; k < len; ++k)
                piece.push_back(
                    {static_cast<double>(rng() % grid) + j(rng), static_cast<double>(rng() % grid) + j(rng)});
            pieces.push_back(piece);
        }
        return pieces;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int grid = 2 + static_cast<int>(rng() % 6);
        const double jitter = round % 3 == 0 ? 1e-7 : 0;
        const int count = 2 + static_cast<int>(rng() % 40);
        expectPlain(gridPieces(count, 1, 4, grid, jitter), round % 2 ? 1e-6 : 0.5);
    }
    // Many pieces (the index made at its size at once) on a larger grid.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        expectPlain(gridPieces(300 + 40 * round, 2, 3, 12, 1e-7), round % 2 ? 1e-6 : 0.5);
    }
    // Ends scattered round shared spots anywhere in the index's cells, up to nearly the snap in
    // x and y: pairs on either side of a cell's edge, just within and just beyond the snap.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const double snap = round % 2 ? 1e-3 : 0.37;
        std::uniform_real_distribution<double> at(-50, 50), j(-0.99 * snap, 0.99 * snap);
        std::vector<xyrec> spots(60);
        for (xyrec& s : spots) s = {at(rng), at(rng)};
        TpolyXyValues pieces;
        for (int p = 0; p < 400; ++p) {
            Txyvalues piece;
            const int len = 2 + static_cast<int>(rng() % 3);
            for (int k = 0; k < len; ++k) {
                const xyrec& s = spots[rng() % spots.size()];
                piece.push_back({s.x + j(rng), s.y + j(rng)});
            }
            pieces.push_back(piece);
        }
        expectPlain(pieces, snap);
    }
    // Lone points among the pieces (entered only once a line grows from them, so the entries
    // are no longer two a line in order) and counts between the plain limit and the table made
    // at its size, where the table grows as ends come.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const int count = 65 + static_cast<int>(rng() % 330);
        expectPlain(gridPieces(count, 1, 4, 9, 1e-7), round % 2 ? 1e-6 : 0.5);
    }
}

TEST_F(PolygonTest, MakeManifoldCutsAreas) {
    TpolyPolyXYvalues r;
    // A chain from edge to edge: two pieces.
    lm->MakeManifold(0, 0, 10, 10, {{{0, 4}, {5, 6}, {10, 4}}}, r);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(lm->area(r[0]) + lm->area(r[1]), 100, 1e-9);
    // A chain that does not reach the edges: the box alone.
    lm->MakeManifold(0, 0, 10, 10, {{{1, 4}, {5, 6}, {9, 4}}}, r);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_DOUBLE_EQ(lm->area(r[0]), 100);
    // Two chains, the second from the edge to the first: three pieces.
    lm->MakeManifold(0, 0, 10, 10, {{{0, 5}, {10, 5}}, {{5, 5}, {5, 10}}}, r);
    ASSERT_EQ(r.size(), 3u);
    // A closed chain: the box with a hole, and the ring's inside as a piece of its own.
    lm->MakeManifold(0, 0, 10, 10, {square(2, 2, 2)}, r);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(lm->area(r[0]), 96, 1e-9);
    EXPECT_NEAR(lm->area(r[1]), 4, 1e-9);
    // An ellipse cut across its middle: two halves.
    lm->MakeManifold(0, 0, 5, 3, 64, {{{-6, 0}, {6, 0}}}, r);
    EXPECT_TRUE(r.size() == 1u); // the chain's ends lie outside the ellipse
    lm->MakeManifold(0, 0, 5, 3, 64, {{{-5, 0}, {5, 0}}}, r);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(lm->area(r[0]), lm->area(r[1]), 1e-9);
    // No chains: nothing.
    lm->MakeManifold(0, 0, 10, 10, {}, r);
    EXPECT_TRUE(r.empty());

    // A polygon and a closed chain: one more ring, a hole.
    const TpolyXyValues poly = {square(0, 0, 10)};
    lm->MakeManifold(poly, {square(2, 2, 2)}, r);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 2u);
    EXPECT_NEAR(lm->area(r[0]), 96, 1e-9);
    // A polygon cut by a chain, then by one from that chain to the edge.
    lm->MakeManifold(poly, {{{0, 5}, {10, 5}}, {{5, 5}, {5, 0}}}, r);
    ASSERT_EQ(r.size(), 3u);
    double total = 0;
    for (const TpolyXyValues& p : r) total += lm->area(p);
    EXPECT_NEAR(total, 100, 1e-9);
}

TEST_F(PolygonTest, JoinOfTwoSquaresAlongTheirEdge) {
    Txyvalues a = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const Txyvalues b = {{1, 1}, {1, 0}, {2, 0}, {2, 1}, {1, 1}};
    ASSERT_TRUE(lm->Join(a, b, true));
    EXPECT_EQ(a.front(), a.back());
    EXPECT_DOUBLE_EQ(std::fabs(lm->area(a)), 2);

    // A one-segment run that ends where a shared segment begins keeps its edge.
    Txyvalues c = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const Txyvalues e = {{1, 1}, {0, 1}, {0, 2}, {1, 2}, {1, 1}};
    ASSERT_TRUE(lm->Join(c, e, true));
    EXPECT_DOUBLE_EQ(std::fabs(lm->area(c)), 2);
    EXPECT_NEAR(lm->linelength(c), 6, 1e-12);
}

} // namespace
