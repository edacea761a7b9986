// Overlap classes of rings, identity of chains and shared edges within and between outlines.
#include "geomtest.h"
#include "oracle.h"

#include <random>

namespace {

using OverlapTest = GeomTest;

const Txyvalues big = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const Txyvalues small = {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}};
const Txyvalues shifted = {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};

TEST_F(OverlapTest, Classes) {
    EXPECT_EQ(lm->Overlap(small, big), overlap_ainb);
    EXPECT_EQ(lm->Overlap(big, small), overlap_bina);
    Txyvalues openBig = big;
    openBig.pop_back();
    EXPECT_EQ(lm->Overlap(openBig, small), overlap_none);
    EXPECT_EQ(lm->Overlap(big, shifted), overlap_cut);
    EXPECT_EQ(lm->Overlap(small, Txyvalues{{20, 20}, {20, 30}, {30, 30}, {20, 20}}), overlap_none);
    EXPECT_EQ(lm->Overlap(Txyvalues{{3, 3}}, big), overlap_ainb);
    // Against a polygon: a cut of any hole stands.
    EXPECT_EQ(lm->Overlap(small, TpolyXyValues{big, {{3, 3}, {3, 5}, {5, 5}, {5, 3}, {3, 3}}}), overlap_cut);
    EXPECT_EQ(lm->Overlap(TpolyXyValues{small}, TpolyXyValues{big}), overlap_ainb);
}

TEST_F(OverlapTest, LongRingsThroughTheIndexAgree) {
    // A fine star and a square: the indexed and the plain search give the same class.
    std::mt19937_64 rng(2405);
    int cuts = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const TpolyXyValues star = oracle::starPolygon(rng, 100, 0);
        const Txyvalues& ring = star[0];
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm->bounds(x1, y1, x2, y2, ring);
        Txyvalues fine;
        for (size_t i = 0; i + 1 < ring.size(); ++i)
            for (int k = 0; k < 40; ++k)
                fine.push_back({ring[i].x + (ring[i + 1].x - ring[i].x) * k / 40,
                                ring[i].y + (ring[i + 1].y - ring[i].y) * k / 40});
        fine.push_back(fine[0]);
        const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        const double half = round % 2 ? 20 : 60;
        const Txyvalues sq = {{cx - half, cy - half},
                              {cx - half, cy + half},
                              {cx + half, cy + half},
                              {cx + half, cy - half},
                              {cx - half, cy - half}};
        const int indexed = lm->Overlap(sq, fine);
        lm->assumeBounds = true; // the plain loops
        EXPECT_EQ(lm->Overlap(sq, fine), indexed);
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
    const Txyvalues fromThird = {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
    EXPECT_TRUE(lm->identical(ring, fromThird));
    Txyvalues reversed = ring;
    util->reverse(reversed);
    EXPECT_FALSE(lm->identical(ring, reversed));
    const Txyvalues open = {{0, 0}, {1, 0}, {2, 0}};
    EXPECT_TRUE(lm->identical(open, open));
    EXPECT_FALSE(lm->identical(open, Txyvalues{{1, 0}, {2, 0}, {0, 0}}));
    EXPECT_FALSE(lm->identical(open, ring));
    EXPECT_TRUE(lm->identical(TpolyXyValues{ring, small}, TpolyXyValues{small, fromThird}));
    EXPECT_FALSE(lm->identical(TpolyXyValues{ring, small}, TpolyXyValues{ring}));
}

TEST_F(OverlapTest, SharedEdges) {
    const Txyvalues a = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const Txyvalues b = {{1, 1}, {1, 0}, {2, 0}, {2, 1}, {1, 1}};
    TiList la, lb;
    EXPECT_TRUE(lm->Adjacent(a, b, la, lb, true));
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
    EXPECT_EQ(pb[0].X, 1);
    EXPECT_EQ(pb[0].Y, 3);
    EXPECT_TRUE(lm->Adjacent(TpolyXyValues{a}, TpolyXyValues{b2}));

    // A chain that runs back over itself (and has a spike at (5, 5)): the returning points
    // become exact.
    Txyvalues spur = {{0, 0}, {5, 0}, {5, 5}, {5, 1e-7}, {0, 0}};
    TiList links;
    EXPECT_TRUE(lm->SelfAdjacent(spur, links));
    EXPECT_EQ(links, (TiList{0, 3, 1, 2}));
    EXPECT_EQ(spur[3], (xyrec{5, 0}));
    TpolyIlist ringLinks;
    TpolyXyValues rings = {big, spur};
    EXPECT_TRUE(lm->SelfAdjacent(rings, ringLinks));
    EXPECT_TRUE(ringLinks[0].empty());
}

} // namespace

namespace {

TEST_F(OverlapTest, StitchingPieces) {
    const xyrec A{0, 0}, B{1, 0}, C{2, 0}, D{1, 1};
    TpolyXyValues lines = {{A, B}, {B, C}};
    lm->StitchLines(lines);
    EXPECT_EQ(lines, (TpolyXyValues{{A, B, C}}));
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
    lm->StitchLines(lines, 1, -5, 5, 5, 0.001);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(OverlapTest, JoiningOutlines) {
    Txyvalues a = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // b's shared edge ends at its closing point.
    const Txyvalues b = {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}};
    ASSERT_TRUE(lm->Join(a, b, true));
    EXPECT_EQ(a.front(), a.back());
    EXPECT_EQ(a.size(), 7u);
    EXPECT_DOUBLE_EQ(std::fabs(lm->area(a)), 2);
    Txyvalues far = {{5, 5}, {6, 5}, {6, 6}, {5, 5}};
    EXPECT_FALSE(lm->Join(far, b, true));

    TpolyXyValues pa = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}};
    EXPECT_TRUE(lm->Join(pa, TpolyXyValues{{{5, 5}, {6, 5}, {6, 6}, {5, 5}}}, true, true));
    EXPECT_EQ(pa.size(), 2u);

    // A ring with a slit running in and back out: the slit goes.
    const Txyvalues slit = {{0, 0}, {0, 10}, {10, 10}, {10, 5}, {5, 5}, {10, 5}, {10, 0}, {0, 0}};
    TpolyXyValues joined;
    ASSERT_TRUE(lm->SelfJoin(slit, joined));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_DOUBLE_EQ(std::fabs(lm->area(joined[0])), 100);
    EXPECT_FALSE(util->inList(joined[0], 5, 5));
    EXPECT_FALSE(lm->SelfJoin(big, joined));
}

} // namespace
