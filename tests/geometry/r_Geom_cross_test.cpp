// Segment crossings with their status, crossings of a segment or chain with a chain, and cuts.
#include "geomtest.h"

#include <cmath>
#include <random>

namespace {

using CrossTest = GeomTest;

TEST_F(CrossTest, SegmentStatusTable) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2, x3, y3, x4, y4;
        bool result;
        int status;
        double u1, u2;
    } cases[] = {
        {"X", 0, 0, 10, 10, 0, 10, 10, 0, true, 0xC0, 0.5, 0.5},
        {"tee on A", 0, 0, 10, 0, 5, 0, 5, 5, true, 0x40, 0.5, 0},
        {"P1=P3", 0, 0, 10, 0, 0, 0, 5, 5, false, 0x100, 0, 0},
        {"P1=P4", 0, 0, 10, 0, 5, 5, 0, 0, false, 0x200, 0, 1},
        {"P2=P3", 0, 0, 10, 0, 10, 0, 5, 5, false, 0x400, 1, 0},
        {"P2=P4", 0, 0, 10, 0, 5, 5, 10, 0, false, 0x800, 1, 1},
        // Identical segments: two ends equal, the later of the table stands.
        {"identical", 0, 0, 10, 0, 0, 0, 10, 0, false, 0x800, 1, 1},
        {"parallel apart", 0, 0, 10, 10, 1, 0, 11, 10, false, 1, 0, 0},
        {"collinear overlap", 0, 0, 10, 0, 5, 0, 15, 0, true, 0x26, -0.5, 0.5},
        {"collinear B inside A", 0, 0, 10, 0, 2, 0, 4, 0, true, 0x0E, 0.2, 0.4},
        {"collinear apart", 0, 0, 10, 0, 20, 0, 30, 0, false, 0, 0, 0},
        {"vertical collinear", 0, 0, 0, 10, 0, 5, 0, 15, true, 0x26, -0.5, 0.5},
        {"short X in degrees", 0, 0, 2e-4, 2e-4, 0, 2e-4, 2e-4, 0, true, 0xC0, 0.5, 0.5},
        {"missing", 0, 0, 10, 10, 0, 10, 4, 6.5, false, 0, 0, 0},
        {"B of no length on A", 0, 0, 10, 0, 5, 0, 5, 0, false, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        EXPECT_EQ(lm->linesCross(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, status), c.result);
        EXPECT_EQ(status, c.status);
        if (c.result || c.status >= 0x100) {
            EXPECT_DOUBLE_EQ(lm->u1, c.u1);
            EXPECT_DOUBLE_EQ(lm->u2, c.u2);
        }
    }
    // The crossing point, and the short overloads' status.
    EXPECT_TRUE(lm->linesCross(xyrec{0, 0}, xyrec{10, 10}, xyrec{0, 10}, xyrec{10, 0}));
    EXPECT_EQ(lm->crossstatus, 0xC0);
    EXPECT_DOUBLE_EQ(lm->fxc, 5);
    EXPECT_DOUBLE_EQ(lm->fyc, 5);
    EXPECT_FALSE(lm->linesCross(0, 0, 10, 0, 0, 0, 5, 5));
    EXPECT_EQ(lm->crossstatus, 0x100);
}

TEST_F(CrossTest, ToleranceAtTheEnds) {
    // A crossing 0.0000005 past A's end counts, without the inside bit; with the box test off.
    lm->assumeBounds = true;
    int status = 0;
    EXPECT_TRUE(lm->linesCross(0, 0, 1, 0, 1.0000005, -1, 1.0000005, 1, status));
    EXPECT_GT(lm->u1, 1);
    EXPECT_EQ(status, 0x80);
    EXPECT_FALSE(lm->linesCross(0, 0, 1, 0, 1.00001, -1, 1.00001, 1, status));
    // With the box test the boxes must meet.
    lm->assumeBounds = false;
    EXPECT_FALSE(lm->linesCross(0, 0, 1, 0, 1.0000005, -1, 1.0000005, 1, status));
}

TEST_F(CrossTest, SegmentAgainstChainsAndRings) {
    const Txyvalues zig = chain({{0, 0}, {2, 10}, {4, 0}, {6, 10}});
    Tdlist u;
    EXPECT_TRUE(lm->linesCross(-1, 5, 7, 5, zig, u));
    ASSERT_EQ(u.size(), 3u);
    EXPECT_DOUBLE_EQ(u[0], 2.0 / 8);
    EXPECT_DOUBLE_EQ(u[2], 6.0 / 8);
    // Through a vertex: both segments report the same position, kept once.
    EXPECT_TRUE(lm->linesCross(2, 12, 2, 5, zig, u));
    EXPECT_EQ(u.size(), 1u);
    const TpolyXyValues poly = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                                {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};
    EXPECT_TRUE(lm->linesCross(-1, 5, 11, 5, poly, u));
    EXPECT_EQ(u.size(), 4u);
    EXPECT_FALSE(lm->linesCross(20, 5, 30, 5, poly, u));
    EXPECT_TRUE(u.empty());

    // First crossing in order, the nearest, and a range of segments.
    EXPECT_TRUE(lm->linescross(7, 5, -1, 5, zig));
    EXPECT_DOUBLE_EQ(lm->fxc, 1);
    EXPECT_TRUE(lm->linescross(7, 5, -1, 5, zig, 0, 3, true));
    EXPECT_DOUBLE_EQ(lm->fxc, 5);
    EXPECT_TRUE(lm->linescross(7, 5, -1, 5, zig, 1, 3));
    EXPECT_DOUBLE_EQ(lm->fxc, 3);
    EXPECT_FALSE(lm->linescross(7, 5, -1, 5, zig, 3, 3));
    EXPECT_FALSE(lm->linescross(7, 5, -1, 5, zig, -5, 0));
    EXPECT_TRUE(lm->linescross(chain({{-1, 5}, {7, 5}}), zig));
    EXPECT_FALSE(lm->linescross(chain({{-1, 50}, {7, 50}}), zig));
}

TEST_F(CrossTest, ASegmentAlongAChainMeetsItWhereTheSharedStretchBegins) {
    // The point and position are on the segment, at the start of what it shares with the chain
    // (the segment test's own u1 is there a position along the other segment, or outside 0..1).
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        Txyvalues xy;
        double x, y, u;
    } cases[] = {
        {"chain beyond the end", 0, 0, 10, 0, {{5, 0}, {15, 0}}, 5, 0, 0.5},
        {"chain before the start", 0, 0, 10, 0, {{-5, 0}, {5, 0}}, 0, 0, 0},
        {"chain reversed, vertical", 0, 0, 0, 10, {{0, 15}, {0, 5}}, 0, 5, 0.5},
        {"segment reversed", 10, 0, 0, 0, {{-5, 0}, {5, 0}}, 5, 0, 0.5},
        {"chain inside", 0, 0, 10, 0, {{4, 0}, {2, 0}}, 2, 0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lm->linescross(c.x1, c.y1, c.x2, c.y2, c.xy));
        EXPECT_DOUBLE_EQ(lm->fxc, c.x);
        EXPECT_DOUBLE_EQ(lm->fyc, c.y);
        ASSERT_TRUE(lm->linescross(c.x1, c.y1, c.x2, c.y2, c.xy, 0, static_cast<int>(c.xy.size()) - 1, true));
        EXPECT_DOUBLE_EQ(lm->fxc, c.x);
        EXPECT_DOUBLE_EQ(lm->fyc, c.y);
        ASSERT_TRUE(lm->linescross(chain({{c.x1, c.y1}, {c.x2, c.y2}}), c.xy));
        EXPECT_DOUBLE_EQ(lm->fxc, c.x);
        EXPECT_DOUBLE_EQ(lm->fyc, c.y);
        Tdlist u;
        ASSERT_TRUE(lm->linesCross(c.x1, c.y1, c.x2, c.y2, c.xy, u));
        EXPECT_EQ(u, (Tdlist{c.u}));
    }
}

TEST_F(CrossTest, ChainCrossingsBothWays) {
    const Txyvalues a = chain({{0, 0}, {10, 10}, {20, 0}});
    const Txyvalues b = chain({{0, 5}, {20, 5}});
    Tdlist ca, cb;
    ASSERT_TRUE(lm->linescross(a, b, ca, cb));
    EXPECT_EQ(ca, (Tdlist{0.5, 1.5}));
    EXPECT_EQ(cb, (Tdlist{0.25, 0.75}));
    // Collinear stretches add nothing; far chains nothing at all.
    EXPECT_FALSE(lm->linescross(chain({{0, 0}, {10, 0}}), chain({{5, 0}, {15, 0}}), ca, cb));
    EXPECT_FALSE(lm->linescross(a, chain({{0, 50}, {1, 50}}), ca, cb));
    EXPECT_TRUE(ca.empty());
}

// A random walk of n steps with a few long jumps, so the segments' boxes differ in size.
Txyvalues randomWalk(std::mt19937_64& rng, int n) {
    std::uniform_real_distribution<double> step(-1, 1);
    std::uniform_int_distribution<int> jump(0, 50);
    Txyvalues w;
    double x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
        w.push_back({x, y});
        const double s = jump(rng) == 0 ? 20 : 1;
        x += s * step(rng);
        y += s * step(rng);
    }
    return w;
}

// The indexed search of long chains must visit exactly what a plain pair loop finds.
TEST_F(CrossTest, IndexedChainSearchEqualsThePlainPairLoop) {
    std::mt19937_64 rng(23);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const Txyvalues a = randomWalk(rng, 400 + 300 * round);
        const Txyvalues b = randomWalk(rng, 500);
        Tdlist ca, cb;
        lm->linescross(a, b, ca, cb);
        Tdlist pa, pb;
        int status = 0;
        for (int i = 0; i + 1 < static_cast<int>(a.size()); ++i)
            for (int k = 0; k + 1 < static_cast<int>(b.size()); ++k)
                if (lm->linesCross(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, b[k].x, b[k].y, b[k + 1].x,
                                   b[k + 1].y, status) &&
                    !(status & 2)) {
                    util->addSorted(pa, i + lm->u1, true, false);
                    util->addSorted(pb, k + lm->u2, true, false);
                }
        EXPECT_GT(pa.size(), 10u);
        EXPECT_EQ(ca, pa);
        EXPECT_EQ(cb, pb);

        // The first crossing of the two chains, and its point.
        ASSERT_TRUE(lm->linescross(a, b));
        const double fx = lm->fxc, fy = lm->fyc;
        bool found = false;
        for (int i = 0; i + 1 < static_cast<int>(a.size()) && !found; ++i)
            found = lm->linescross(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, b);
        ASSERT_TRUE(found);
        EXPECT_EQ(fx, lm->fxc);
        EXPECT_EQ(fy, lm->fyc);

        // Vertex-to-chain distances: the same pair of points as the plain search.
        Txyvalues far = b;
        for (xyrec& p : far) p.x += 3;
        double ua = 0, xa = 0, ya = 0, ub = 0, xb = 0, yb = 0;
        const double d = lm->DistanceTo(a, far, ua, xa, ya, ub, xb, yb);
        double best = noDistance, qa = 0, qxa = 0, qya = 0, qb = 0, qxb = 0, qyb = 0;
        for (int v = 0; v < static_cast<int>(a.size()); ++v) {
            double u = 0, xc = 0, yc = 0;
            if (lm->DistanceLessThan(a[v].x, a[v].y, far, u, xc, yc, best)) {
                qa = v, qxa = a[v].x, qya = a[v].y, qb = u, qxb = xc, qyb = yc;
            }
        }
        for (int v = 0; v < static_cast<int>(far.size()); ++v) {
            double u = 0, xc = 0, yc = 0;
            if (lm->DistanceLessThan(far[v].x, far[v].y, a, u, xc, yc, best)) {
                qb = v, qxb = far[v].x, qyb = far[v].y, qa = u, qxa = xc, qya = yc;
            }
        }
        EXPECT_EQ(d, best);
        EXPECT_EQ(ua, qa);
        EXPECT_EQ(ub, qb);
        EXPECT_EQ(xa, qxa);
        EXPECT_EQ(ya, qya);
        EXPECT_EQ(xb, qxb);
        EXPECT_EQ(yb, qyb);
    }
}

TEST_F(CrossTest, CutAtAPosition) {
    const Txyvalues line = chain({{0, 0}, {10, 0}, {10, 10}});
    struct Case {
        const char* name;
        double u, x, y;
    } cases[] = {
        {"vertex", 1, 10, 0}, {"fraction", 1.25, 10, 2.5}, {"past the end", 7, 10, 10}, {"start", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x = -1, y = -1;
        lm->getCut(line, c.u, x, y);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
}

} // namespace
