// Overlap classes of rings, identity of chains and shared edges within and between outlines.
#include "geomtest.h"
#include "oracle.h"

#include <algorithm>
#include <random>
#include <string>

namespace {

using OverlapTest = GeomTest;

// The rings are closed by repeating the first point and run clockwise with y upwards. Against big,
// small lies strictly inside, while shifted shares only the square from (5, 5) to (10, 10), so
// neither of those two holds the other.
const Txyvalues big = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const Txyvalues small = {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}};
const Txyvalues shifted = {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};

TEST_F(OverlapTest, Classes) {
    // The class is read from the first argument's side, so swapping the arguments turns a in b
    // into b in a.
    EXPECT_EQ(lm->Overlap(small, big), overlap_ainb);
    EXPECT_EQ(lm->Overlap(big, small), overlap_bina);
    // Without its closing point the outline counts as a chain and has no inside, so small is no
    // longer found within it although the corners are the same.
    Txyvalues openBig = big;
    openBig.pop_back();
    EXPECT_EQ(lm->Overlap(openBig, small), overlap_none);
    EXPECT_EQ(lm->Overlap(big, shifted), overlap_cut);
    EXPECT_EQ(lm->Overlap(small, Txyvalues{{20, 20}, {20, 30}, {30, 30}, {20, 20}}), overlap_none);
    // A lone point is classed by where it lies, here inside big.
    EXPECT_EQ(lm->Overlap(Txyvalues{{3, 3}}, big), overlap_ainb);
    // Against a polygon: a cut of any hole stands.
    EXPECT_EQ(lm->Overlap(small, TpolyXyValues{big, {{3, 3}, {3, 5}, {5, 5}, {5, 3}, {3, 3}}}), overlap_cut);
    EXPECT_EQ(lm->Overlap(TpolyXyValues{small}, TpolyXyValues{big}), overlap_ainb);
}

TEST_F(OverlapTest, LongRingsThroughTheIndexAgree) {
    // A fine star and a square: the indexed and the plain search give the same class.
    std::mt19937_64 rng(2405);
    // Counts the rounds that end in a cut. Without the check on it after the loop, the two
    // searches could agree merely because no outline ever crossed another.
    int cuts = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const TpolyXyValues star = oracle::starPolygon(rng, 100, 0);
        const Txyvalues& ring = star[0];
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm->bounds(x1, y1, x2, y2, ring);
        Txyvalues fine;
        // Each edge gives 40 points at k / 40 of its length, beginning with its own start. The end
        // (k = 40) is left out because the next edge starts there, so no point is doubled, and the
        // closing point is added once after the loop.
        for (size_t i = 0; i + 1 < ring.size(); ++i)
            for (int k = 0; k < 40; ++k)
                fine.push_back({ring[i].x + (ring[i + 1].x - ring[i].x) * k / 40,
                                ring[i].y + (ring[i + 1].y - ring[i].y) * k / 40});
        fine.push_back(fine[0]);
        const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        // Odd rounds take a square 40 wide, which must fall wholly inside the star. Even rounds
        // take one 120 wide, which is meant to reach the outline and supply the cuts.
        const double half = round % 2 ? 20 : 60;
        const Txyvalues sq = {{cx - half, cy - half},
                              {cx - half, cy + half},
                              {cx + half, cy + half},
                              {cx + half, cy - half},
                              {cx - half, cy - half}};
        const int indexed = lm->Overlap(sq, fine);
        lm->assumeBounds = true; // the plain loops
        EXPECT_EQ(lm->Overlap(sq, fine), indexed);
        // The flag has to go back before the next round, or the result stored as indexed would
        // come from the plain loops too and the comparison would prove nothing.
        lm->assumeBounds = false;
        if (round % 2) {
            EXPECT_EQ(indexed, overlap_ainb);
        }
        cuts += indexed == overlap_cut;
    }
    EXPECT_GT(cuts, 0);
}

TEST_F(OverlapTest, Identity) {
    const Txyvalues ring = big;
    // The same ring in the same direction, but started at big's third vertex. A closed ring may
    // start anywhere and remain identical; turning it round makes it a different one.
    const Txyvalues fromThird = {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
    EXPECT_TRUE(lm->identical(ring, fromThird));
    Txyvalues reversed = ring;
    util->reverse(reversed);
    EXPECT_FALSE(lm->identical(ring, reversed));
    const Txyvalues open = {{0, 0}, {1, 0}, {2, 0}};
    EXPECT_TRUE(lm->identical(open, open));
    // An open chain has real ends, so the same points in a rotated order are another chain.
    EXPECT_FALSE(lm->identical(open, Txyvalues{{1, 0}, {2, 0}, {0, 0}}));
    EXPECT_FALSE(lm->identical(open, ring));
    // The order of the rings in a polygon does not matter, nor does the start of each, but their
    // number does.
    EXPECT_TRUE(lm->identical(TpolyXyValues{ring, small}, TpolyXyValues{small, fromThird}));
    EXPECT_FALSE(lm->identical(TpolyXyValues{ring, small}, TpolyXyValues{ring}));
}

TEST_F(OverlapTest, SharedEdges) {
    const Txyvalues a = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const Txyvalues b = {{1, 1}, {1, 0}, {2, 0}, {2, 1}, {1, 1}};
    TiList la, lb;
    EXPECT_TRUE(lm->Adjacent(a, b, la, lb, true));
    // The lists take the index of the shared segment in each outline. Segment 1 of a runs from (1,
    // 0) to (1, 1) and segment 0 of b runs the opposite way, as neighbours turned the same way do
    // along a common edge.
    EXPECT_EQ(la, (TiList{1}));
    EXPECT_EQ(lb, (TiList{0}));
    // The shared edge ending at b's closing point is found too.
    const Txyvalues b2 = {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}};
    EXPECT_TRUE(lm->Adjacent(a, b2, la, lb, true));
    EXPECT_EQ(la, (TiList{1}));
    EXPECT_EQ(lb, (TiList{3}));
    EXPECT_FALSE(lm->Adjacent(a, shifted));
    Tpoints pa, pb;
    EXPECT_TRUE(lm->Adjacent(TpolyXyValues{a}, TpolyXyValues{shifted, b2}, pa, pb, true));
    ASSERT_EQ(pb.size(), 1u);
    // In the polygon form X is the ring's index and Y the segment's within it: ring 1 is b2, and
    // its segment 3 closes it from (1, 1) to (1, 0).
    EXPECT_EQ(pb[0].X, 1);
    EXPECT_EQ(pb[0].Y, 3);
    EXPECT_TRUE(lm->Adjacent(TpolyXyValues{a}, TpolyXyValues{b2}));

    // A chain that runs back over itself (and has a spike at (5, 5)): the returning points
    // become exact.
    Txyvalues spur = {{0, 0}, {5, 0}, {5, 5}, {5, 1e-7}, {0, 0}};
    TiList links;
    EXPECT_TRUE(lm->SelfAdjacent(spur, links));
    // The links are a flat list of pairs. Segment 0 goes out along the bottom and 3 comes back,
    // then 1 goes up the spike and 2 comes down, hence 0, 3, 1, 2.
    EXPECT_EQ(links, (TiList{0, 3, 1, 2}));
    EXPECT_EQ(spur[3], (xyrec{5, 0}));
    TpolyIlist ringLinks;
    TpolyXyValues rings = {big, spur};
    EXPECT_TRUE(lm->SelfAdjacent(rings, ringLinks));
    EXPECT_TRUE(ringLinks[0].empty());
}

} // namespace

namespace {

// Long outlines on a small lattice, running back over themselves and each other (some points off
// by less than the tolerance): the shared edges found through cells of the tolerance are those
// of the plain scans, and so is the nearness of two chains found through their indexes.
TEST_F(OverlapTest, SharedEdgesOfLongOutlinesMatchThePlainScans) {
    const double tol = trig->equality;
    // The outline is taken by value, because matched points are snapped as the scan goes on and
    // later comparisons must see the snapped ones. The caller's copy stays as it was and the
    // snapped one is returned.
    auto selfModel = [&](Txyvalues xy, TiList& links) {
        links.clear();
        const int n = static_cast<int>(xy.size());
        for (int i = 0; i <= n - 3; ++i) {
            // A segment already in a pair, on either side, is passed over, so each has one partner
            // at most.
            if (util->inList(links, i)) continue;
            // The partner is sought from the far end down to i + 1, which is tested as well: that
            // is the case of a spike, where the next segment turns straight back. The order
            // decides which partner wins among several, and the test compares the lists in order.
            for (int j = n - 2;; --j) {
                if (!util->inList(links, j) && lm->equal(xy[i], xy[j + 1]) && lm->equal(xy[i + 1], xy[j])) {
                    xy[j] = xy[i + 1];
                    xy[j + 1] = xy[i];
                    links.push_back(i);
                    links.push_back(j);
                    break;
                }
                if (!(j > i + 1)) break;
            }
        }
        return xy;
    };
    auto pairModel = [&](const Txyvalues& a, const Txyvalues& b, TiList& la, TiList& lb) {
        la.clear();
        lb.clear();
        const int nb = static_cast<int>(b.size());
        TiList index;
        for (const xyrec& p : a) index.push_back(util->indexOf(b, p.x, p.y, tol));
        const bool bClosed = nb >= 2 && b[0] == b[nb - 1];
        for (int i = 0; i + 1 < static_cast<int>(a.size()); ++i) {
            const int k = index[i + 1];
            // Segment i of a is segment k of b reversed when its end is found at k and its start
            // at k + 1. In a closed b the last point equals the first and is found at 0, so the
            // last segment needs its own case: with five points, start at 0 and end at 3 give k =
            // 3.
            if (k >= 0 && (index[i] == k + 1 || (bClosed && index[i] == 0 && k == nb - 2))) {
                la.push_back(i);
                lb.push_back(k);
            }
        }
    };
    auto nearModel = [&](const Txyvalues& a, const Txyvalues& b, double d) {
        for (const xyrec& p : a)
            for (int k = 0; k + 1 < static_cast<int>(b.size()); ++k)
                if (trig->DistanceLessThan(p.x, p.y, b[k].x, b[k].y, b[k + 1].x, b[k + 1].y, d)) return true;
        // Both directions are needed: a vertex of b can lie close to the middle of a segment of a
        // while no vertex of a is near b.
        for (const xyrec& p : b)
            for (int k = 0; k + 1 < static_cast<int>(a.size()); ++k)
                if (trig->DistanceLessThan(p.x, p.y, a[k].x, a[k].y, a[k + 1].x, a[k + 1].y, d)) return true;
        return false;
    };
    auto polyModel = [&](const TpolyXyValues& a, const TpolyXyValues& b) {
        for (const Txyvalues& ra : a)
            for (size_t i = 0; i + 1 < ra.size(); ++i)
                for (const Txyvalues& rb : b)
                    for (size_t k = 0; k + 1 < rb.size(); ++k)
                        if (lm->equal(ra[i], rb[k + 1]) && lm->equal(ra[i + 1], rb[k])) return true;
        return false;
    };
    std::mt19937_64 rng(2409);
    auto lattice = [&](int n, double ox) {
        Txyvalues w = {{ox, 0}};
        for (int k = 1; k < n; ++k) {
            const int s = static_cast<int>(rng() % 4);
            // The comparisons count as 0 or 1, so s picks one unit step: 0 is right, 1 left, 2 up
            // and 3 down.
            xyrec p = {w.back().x + (s == 0) - (s == 1), w.back().y + (s == 2) - (s == 3)};
            // Kept in a small field: at its edge the walk goes back the way it came.
            if (p.x < ox || p.x > ox + 6 || p.y < -3 || p.y > 3) p = w[w.size() >= 2 ? w.size() - 2 : 0];
            // The shift stays in the walk, since the next step starts from this point. Returning
            // to a place can therefore meet it slightly displaced.
            if (rng() % 9 == 0) p.x += 0.4e-6;
            // At the first point a step out of the field falls back on that same point. Dropping
            // it avoids a segment of no length, so a walk can have fewer than n points.
            if (!(p == w.back())) w.push_back(p);
        }
        return w;
    };
    int selfPairs = 0, pairs = 0, near = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // The field of a spans x from 0 to 6. In two rounds of three b starts at 3 and overlaps
        // it; in the third it starts at 20, about 14 away, which gives the cases with nothing
        // shared and nothing near.
        const Txyvalues a = lattice(150 + round * 10, 0), b = lattice(120 + round * 7, round % 3 ? 3 : 20);
        Txyvalues got = a;
        TiList links, expected;
        const Txyvalues snapped = selfModel(a, expected);
        EXPECT_EQ(lm->SelfAdjacent(got, links), !expected.empty());
        EXPECT_EQ(links, expected);
        EXPECT_EQ(got, snapped);
        TiList la, lb, ea, eb;
        pairModel(a, b, ea, eb);
        EXPECT_EQ(lm->Adjacent(a, b, la, lb, false), !ea.empty());
        EXPECT_EQ(la, ea);
        EXPECT_EQ(lb, eb);
        // The second polygon also holds a itself, so segments on which a runs back over itself
        // count as shared here.
        EXPECT_EQ(lm->Adjacent(TpolyXyValues{a}, TpolyXyValues{b, a}), polyModel({a}, {b, a}));
        EXPECT_EQ(lm->Adjacent(TpolyXyValues{b}, TpolyXyValues{a}), polyModel({b}, {a}));
        for (double d : {0.05, 0.6, 3.0}) {
            EXPECT_EQ(lm->DistanceLessThan(a, b, d), nearModel(a, b, d)) << d;
            near += nearModel(a, b, d);
        }
        selfPairs += !expected.empty();
        pairs += !ea.empty();
    }
    EXPECT_GT(selfPairs, 20);
    EXPECT_GT(pairs, 10);
    EXPECT_GT(near, 20);
    // There are 90 distance checks, and the 30 from the rounds with b far off must be false, so
    // the count stays well under this limit while the lower one shows that near cases occur.
    EXPECT_LT(near, 80);
}

TEST_F(OverlapTest, StitchingPieces) {
    const xyrec A{0, 0}, B{1, 0}, C{2, 0}, D{1, 1};
    TpolyXyValues lines = {{A, B}, {B, C}};
    lm->StitchLines(lines);
    EXPECT_EQ(lines, (TpolyXyValues{{A, B, C}}));
    // The second piece meets the first with its end, so it has to be turned round before it is
    // joined.
    lines = {{A, B}, {C, B}};
    lm->StitchLines(lines);
    EXPECT_EQ(lines, (TpolyXyValues{{A, B, C}}));
    lines = {{A, B}, {B, C}, {B, D}};
    lm->StitchLines(lines);
    EXPECT_EQ(lines.size(), 3u); // two candidates at B: nothing joined there
    lines = {{A, B}, {B, D}, {D, A}};
    lm->StitchLines(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].front(), lines[0].back());
    // Ends on the box border are cut ends.
    lines = {{A, B}, {B, C}};
    // The box runs from x = 1 to 5, so B at (1, 0) lies on its left border and the two pieces stay
    // apart, although they were joined above without a box.
    lm->StitchLines(lines, 1, -5, 5, 5, 0.001);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(OverlapTest, JoiningOutlines) {
    Txyvalues a = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // b's shared edge ends at its closing point.
    const Txyvalues b = {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}};
    ASSERT_TRUE(lm->Join(a, b, true));
    EXPECT_EQ(a.front(), a.back());
    // Four edges from each square less the shared one on both sides leave six, and the closing
    // point makes seven points. The ends of the vanished edge remain as vertices on the straight
    // sides.
    EXPECT_EQ(a.size(), 7u);
    EXPECT_DOUBLE_EQ(std::fabs(lm->area(a)), 2);
    Txyvalues far = {{5, 5}, {6, 5}, {6, 6}, {5, 5}};
    EXPECT_FALSE(lm->Join(far, b, true));

    TpolyXyValues pa = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}};
    // With both flags on, the polygon form succeeds without a shared edge and takes the distant
    // outline in as a second ring.
    EXPECT_TRUE(lm->Join(pa, TpolyXyValues{{{5, 5}, {6, 5}, {6, 6}, {5, 5}}}, true, true));
    EXPECT_EQ(pa.size(), 2u);

    // A ring with a slit running in and back out: the slit goes.
    const Txyvalues slit = {{0, 0}, {0, 10}, {10, 10}, {10, 5}, {5, 5}, {10, 5}, {10, 0}, {0, 0}};
    TpolyXyValues joined;
    ASSERT_TRUE(lm->SelfJoin(slit, joined));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_DOUBLE_EQ(std::fabs(lm->area(joined[0])), 100);
    // The slit encloses nothing, so the area is 100 with or without it. Only the missing tip shows
    // that it was removed.
    EXPECT_FALSE(util->inList(joined[0], 5, 5));
    EXPECT_FALSE(lm->SelfJoin(big, joined));
}

} // namespace

namespace {

// Rings on a small lattice, so that they often touch along edges and at corners: rectangles, L
// shapes and triangles, each turned either way and started at any corner. GEOS's relation says
// what the class must be: within gives a in b, contains b in a, interiors that meet otherwise a
// cut, and nothing in common but border points (touching) no overlap. Equal rings are left out.
TEST_F(OverlapTest, RingsOnALatticeAreClassedAsGeosRelatesThem) {
    std::mt19937_64 rng(104);
    std::uniform_int_distribution<int> coord(0, 6), kind(0, 2), flip(0, 1);
    auto shape = [&]() {
        Txyvalues r;
        for (;;) {
            int x1 = coord(rng), x2 = coord(rng), y1 = coord(rng), y2 = coord(rng);
            if (x1 > x2) std::swap(x1, x2);
            if (y1 > y2) std::swap(y1, y2);
            const double ax = x1, ay = y1, bx = x2, by = y2;
            const int k = kind(rng);
            if (k == 2) {
                const xyrec p{ax, ay}, q{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))},
                    s{bx, by};
                // A zero cross product means the three corners are in line, or two coincide, and
                // the shape is drawn again. The coordinates are small whole numbers, so the exact
                // comparison holds.
                if ((q.x - p.x) * (s.y - p.y) == (q.y - p.y) * (s.x - p.x)) continue;
                r = {p, q, s};
            } else {
                if (x2 - x1 < 1 || y2 - y1 < 1) continue;
                if (k == 0) {
                    r = {{ax, ay}, {ax, by}, {bx, by}, {bx, ay}};
                } else {
                    // The arms of the L are 1 wide, so it needs at least 2 each way. At a width of
                    // 1 the inner corner would fall on the right side and the shape would collapse
                    // onto itself.
                    if (x2 - x1 < 2 || y2 - y1 < 2) continue;
                    const double mx = x1 + 1, my = y1 + 1;
                    r = {{ax, ay}, {ax, by}, {mx, by}, {mx, my}, {bx, my}, {bx, ay}};
                }
            }
            break;
        }
        if (flip(rng)) std::reverse(r.begin(), r.end());
        // Turning and rotating come before the closing point is added. Done afterwards, rotation
        // would leave the repeated point in the middle and the ring open.
        std::rotate(r.begin(), r.begin() + std::uniform_int_distribution<size_t>(0, r.size() - 1)(rng),
                    r.end());
        r.push_back(r[0]);
        return r;
    };
    int seen[4] = {0, 0, 0, 0};
    int wrong = 0;
    for (int round = 0; round < 3000; ++round) {
        const Txyvalues a = shape(), b = shape();
        const oracle::Geom ga = oracle::polygon({a}), gb = oracle::polygon({b});
        // Equal rings lie within each other both ways, so GEOS would answer yes to both questions
        // and the class would depend on which was asked first.
        if (GEOSEquals_r(oracle::geos(), ga.get(), gb.get()) == 1) continue;
        int expected = overlap_none;
        if (GEOSWithin_r(oracle::geos(), ga.get(), gb.get()) == 1)
            expected = overlap_ainb;
        else if (GEOSContains_r(oracle::geos(), ga.get(), gb.get()) == 1)
            expected = overlap_bina;
        else if (GEOSRelatePattern_r(oracle::geos(), ga.get(), gb.get(), "T********") == 1)
            expected = overlap_cut;
        // The class itself is the index, so the counts show at the end that each of the four came
        // up often enough to be tested.
        ++seen[expected];
        const int got = lm->Overlap(a, b);
        // The counter moves only on a mismatch, and each mismatch is counted, but only the first
        // ten are written out.
        if (got != expected && ++wrong <= 10) {
            std::string text;
            for (const xyrec& p : a)
                text += "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
            text += " against ";
            for (const xyrec& p : b)
                text += "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
            ADD_FAILURE() << text << ": " << got << ", GEOS " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    for (const int n : seen) EXPECT_GT(n, 50);
}

} // namespace
