// Caption pointer paths: each path type's points and its bearing at the tip.
#include "styletest.h"

#include "settest.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

struct Path {
    Tpoints a;
    double angle = -99;
};

Path pathOf(int type, int x, int y, int tipx, int tipy, int tipsize = 10, TRect extent = {}, double rotation = 0) {
    Path p;
    p.a = {{1, 1}}; // emptied first
    styleman->ArrowPath(nullptr, tipsize, x, y, tipx, tipy, type, rotation, extent, p.a, p.angle);
    return p;
}

TEST_F(StyleTest, PointerPathsStraightAndSquare) {
    theManager();
    // Straight: the bearing up and to the right.
    EXPECT_EQ(pathOf(0, 0, 0, 0, -10).a, (Tpoints{{0, 0}, {0, -10}}));
    EXPECT_DOUBLE_EQ(pathOf(0, 0, 0, 0, -10).angle, 0);
    EXPECT_DOUBLE_EQ(pathOf(0, 0, 0, 10, 0).angle, pi / 2);
    EXPECT_DOUBLE_EQ(pathOf(0, 0, 0, 0, 10).angle, pi);
    // Across, then along: an anchor 5 pixels right of the tip moves to tipx + 15 (1.5 tip sizes).
    Path p = pathOf(1, 105, 50, 100, 0);
    EXPECT_EQ(p.a, (Tpoints{{115, 50}, {115, 0}, {100, 0}}));
    EXPECT_DOUBLE_EQ(p.angle, -pi / 2);
    p = pathOf(1, 0, 50, 100, 0);
    EXPECT_EQ(p.a, (Tpoints{{0, 50}, {0, 0}, {100, 0}}));
    EXPECT_DOUBLE_EQ(p.angle, pi / 2);
    // Along, then across: the anchor kept 1.5 tip sizes above the tip.
    p = pathOf(2, 0, 95, 100, 100);
    EXPECT_EQ(p.a, (Tpoints{{0, 85}, {100, 85}, {100, 100}}));
    EXPECT_DOUBLE_EQ(p.angle, pi);
    EXPECT_DOUBLE_EQ(pathOf(2, 0, 100, 100, 0).angle, 0);
    // Unknown types: nothing.
    EXPECT_TRUE(pathOf(7, 0, 0, 10, 10).a.empty());
    EXPECT_TRUE(pathOf(-1, 0, 0, 10, 10).a.empty());
}

TEST_F(StyleTest, PointerPathsCurved) {
    theManager();
    // Type 5 takes the vertical ending for a tip farther across than down, else the horizontal.
    Path wide = pathOf(5, 0, 0, 100, 10), tall = pathOf(5, 0, 0, 10, 100);
    EXPECT_EQ(wide.a, pathOf(4, 0, 0, 100, 10).a);
    EXPECT_EQ(tall.a, pathOf(3, 0, 0, 10, 100).a);
    EXPECT_DOUBLE_EQ(wide.angle, pi);
    EXPECT_DOUBLE_EQ(tall.angle, pi / 2);
    // Horizontal ending: 21 points from the anchor to a tip size short of the tip, coming in level,
    // then the tip.
    Path h = pathOf(3, 0, 0, 100, 60);
    ASSERT_EQ(h.a.size(), 22u);
    EXPECT_EQ(h.a.front(), (TPoint{0, 0}));
    EXPECT_EQ(h.a[20], (TPoint{90, 60}));
    EXPECT_EQ(h.a[19].Y, 60);
    EXPECT_EQ(h.a.back(), (TPoint{100, 60}));
    // Leaving the anchor downwards (towards the tip) when unrotated.
    EXPECT_EQ(h.a[1].X, 0);
    EXPECT_GT(h.a[1].Y, 0);
    EXPECT_DOUBLE_EQ(pathOf(3, 200, 0, 100, 60).angle, -pi / 2);
    // Vertical ending from the right, tip above: the curve ends below the tip, coming in upright.
    Path v = pathOf(4, 200, 100, 100, 0);
    ASSERT_EQ(v.a.size(), 22u);
    EXPECT_EQ(v.a[20], (TPoint{100, 10}));
    EXPECT_EQ(v.a[19].X, 100);
    EXPECT_DOUBLE_EQ(v.angle, 0);
    // No tip size: no straight end.
    EXPECT_EQ(pathOf(3, 0, 0, 100, 60, 0).a.size(), 21u);
    EXPECT_EQ(pathOf(3, 0, 0, 100, 60, 0).a.back(), (TPoint{100, 60}));
}

TEST_F(StyleTest, PointerPathsRoundTheBox) {
    theManager();
    const TRect box{0, 0, 100, 20}; // a quarter is 25
    // Above or below the box, within its middle half: straight down from the tip's x.
    Path p = pathOf(6, 50, 10, 60, 80, 10, box);
    EXPECT_EQ(p.a, (Tpoints{{60, 10}, {60, 80}}));
    EXPECT_DOUBLE_EQ(p.angle, pi);
    // Beyond the box's side: along, then down.
    p = pathOf(6, 50, 10, 150, -40, 10, box);
    EXPECT_EQ(p.a, (Tpoints{{50, 10}, {150, 10}, {150, -40}}));
    EXPECT_DOUBLE_EQ(p.angle, 0);
    // Below an end quarter: down, then along.
    p = pathOf(6, 50, 10, 10, 80, 10, box);
    EXPECT_EQ(p.a, (Tpoints{{50, 10}, {50, 80}, {10, 80}}));
    EXPECT_DOUBLE_EQ(p.angle, -pi / 2);
    // Level with the box: straight across from the anchor's x.
    p = pathOf(6, 50, 10, 200, 15, 10, box);
    EXPECT_EQ(p.a, (Tpoints{{50, 15}, {200, 15}}));
    EXPECT_DOUBLE_EQ(p.angle, pi / 2);
}

} // namespace
