// Caption pointer paths: each path type's points and its bearing at the tip.
#include "styletest.h"

#include "settest.h"

#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

struct Path {
    Tpoints a;
    double angle = -99;
};

Path pathOf(int type, int x, int y, int tipx, int tipy, int tipsize = 10, TRect extent = {},
            double rotation = 0) {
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

// A model of the pointer paths worked from the rules alone: the curve in Bernstein form (the code
// uses the polynomial form), the rounding to even at halves. Where the model's value lies within
// a hair of a half, the two forms may round apart: such a coordinate may differ by one.
struct Model {
    std::vector<std::pair<double, double>> pts; // unrounded
    double angle = -99;
};

Model modelPath(int type, int x, int y, int tipx, int tipy, int tipsize, TRect box, double r) {
    Model m;
    auto add = [&](double px, double py) { m.pts.push_back({px, py}); };
    if (type == 5) type = std::abs(x - tipx) > std::abs(y - tipy) ? 4 : 3;
    const double keep = std::nearbyint(1.5 * tipsize);
    if (type == 0) {
        add(x, y), add(tipx, tipy);
        m.angle = std::atan2(tipx - x, y - tipy);
    } else if (type == 1) {
        if (x > tipx && x - tipx < 1.5 * tipsize)
            x = tipx + static_cast<int>(keep);
        else if (x < tipx && tipx - x < 1.5 * tipsize)
            x = tipx - static_cast<int>(keep);
        add(x, y), add(x, tipy), add(tipx, tipy);
        m.angle = tipx < x ? -pi / 2 : pi / 2;
    } else if (type == 2) {
        if (y > tipy && y - tipy < 1.5 * tipsize)
            y = tipy + static_cast<int>(keep);
        else if (y < tipy && tipy - y < 1.5 * tipsize)
            y = tipy - static_cast<int>(keep);
        add(x, y), add(tipx, y), add(tipx, tipy);
        m.angle = y < tipy ? pi : 0;
    } else if (type == 3 || type == 4) {
        double p[4][2];
        p[0][0] = x, p[0][1] = y;
        if (type == 3) {
            const double bx = x <= tipx ? tipx - tipsize : tipx + tipsize, by = tipy;
            const double s = std::sqrt((bx - x) * (bx - x) + (by - y) * (by - y)) / 4;
            p[1][0] = y < tipy ? x - 2 * s * std::sin(r) : x + 2 * s * std::sin(r);
            p[1][1] = y < tipy ? y + 2 * s * std::cos(r) : y - 2 * s * std::cos(r);
            p[2][0] = x <= tipx ? bx - s : bx + s, p[2][1] = tipy;
            p[3][0] = bx, p[3][1] = by;
            m.angle = tipx < x ? -pi / 2 : pi / 2;
        } else {
            const double bx = tipx, by = y <= tipy ? tipy - tipsize : tipy + tipsize;
            const double s = std::sqrt((bx - x) * (bx - x) + (by - y) * (by - y)) / 4;
            p[1][0] = x < tipx ? x + 2 * s * std::cos(r) : x - 2 * s * std::cos(r);
            p[1][1] = x < tipx ? y + 2 * s * std::sin(r) : y - 2 * s * std::sin(r);
            p[2][0] = tipx, p[2][1] = tipy < y ? by + s : by - s;
            p[3][0] = bx, p[3][1] = by;
            m.angle = tipy < y ? 0 : pi;
        }
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0, u = 1 - t;
            const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
            double cx = 0, cy = 0;
            for (int k = 0; k < 4; ++k) cx += w[k] * p[k][0], cy += w[k] * p[k][1];
            add(cx, cy);
        }
        if (tipsize > 0) add(tipx, tipy);
    } else if (type == 6) {
        const bool level = tipy >= box.Top && tipy <= box.Bottom;
        const int g = (box.Right - box.Left) / 4;
        if (level) {
            add(x, tipy), add(tipx, tipy);
            m.angle = tipx >= x ? pi / 2 : -pi / 2;
        } else if (box.Left + g <= tipx && tipx <= box.Right - g) {
            add(tipx, y), add(tipx, tipy);
            m.angle = tipy >= y ? pi : 0;
        } else if (tipx < box.Left || tipx > box.Right) {
            add(x, y), add(tipx, y), add(tipx, tipy);
            m.angle = tipy >= y ? pi : 0;
        } else {
            add(x, y), add(x, tipy), add(tipx, tipy);
            m.angle = tipx >= x ? pi / 2 : -pi / 2;
        }
    }
    return m;
}

bool nearHalf(double v) {
    return std::abs(v - std::floor(v) - 0.5) < 1e-7;
}

TEST_F(StyleTest, PointerPathsBesideTheirModel) {
    theManager();
    std::mt19937 rng(1229);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double rotations[] = {0, pi / 6, -pi / 4, pi / 2, 2.5, -pi};
    int curved = 0;
    for (int n = 0; n < 3000; ++n) {
        const int type = pick(-1, 7), tipsize = pick(0, 3) == 0 ? 0 : pick(1, 25);
        // Near cases matter most: anchors within a few tip sizes of the tip.
        const int span = pick(0, 1) ? 40 : 400;
        const int x = pick(-span, span), y = pick(-span, span);
        const int tipx = pick(0, 4) == 0 ? x + pick(-2, 2) : pick(-span, span);
        const int tipy = pick(0, 4) == 0 ? y + pick(-2, 2) : pick(-span, span);
        const int l = pick(-span, span), t = pick(-span, span);
        const TRect box{l, t, l + pick(0, 200), t + pick(0, 60)};
        const double r = rotations[pick(0, 5)];
        SCOPED_TRACE(testing::Message()
                     << "type " << type << " tipsize " << tipsize << " from (" << x << ", " << y << ") to ("
                     << tipx << ", " << tipy << ") box " << box.Left << ',' << box.Top << ',' << box.Right
                     << ',' << box.Bottom << " r " << r);
        const Path got = pathOf(type, x, y, tipx, tipy, tipsize, box, r);
        const Model want = modelPath(type, x, y, tipx, tipy, tipsize, box, r);
        ASSERT_EQ(got.a.size(), want.pts.size());
        for (size_t i = 0; i < want.pts.size(); ++i) {
            const auto [wx, wy] = want.pts[i];
            const double ex = nearHalf(wx) ? 0.5 + 1e-6 : 0, ey = nearHalf(wy) ? 0.5 + 1e-6 : 0;
            EXPECT_LE(std::abs(got.a[i].X - (ex > 0 ? wx : std::nearbyint(wx))), ex) << "point " << i;
            EXPECT_LE(std::abs(got.a[i].Y - (ey > 0 ? wy : std::nearbyint(wy))), ey) << "point " << i;
        }
        if (!want.pts.empty()) {
            EXPECT_NEAR(got.angle, want.angle, 1e-12);
        }
        if (HasFailure()) return;
        curved += (type >= 3 && type <= 5);
    }
    EXPECT_GT(curved, 500);
}

TEST_F(StyleTest, PointerPathsFarOffTheCanvas) {
    theManager();
    constexpr int big = 2000000000, top = 2147483647;
    // 4e9 across beats 1e9 down: the vertical ending, coming in downwards.
    Path p = pathOf(5, big, 0, -big, big / 2);
    EXPECT_EQ(p.a, pathOf(4, big, 0, -big, big / 2).a);
    EXPECT_DOUBLE_EQ(p.angle, pi);
    // An anchor kept off a tip at the end of the range stays on its side of the tip.
    p = pathOf(1, top, 0, top - 5, 50);
    EXPECT_EQ(p.a.front(), (TPoint{top, 0}));
    EXPECT_DOUBLE_EQ(p.angle, -pi / 2);
    p = pathOf(2, 0, -top, 50, -top + 5);
    EXPECT_EQ(p.a.front(), (TPoint{0, -top - 1}));
    EXPECT_DOUBLE_EQ(p.angle, pi);
    // A box 4e9 wide: a tip below its middle is reached straight down.
    p = pathOf(6, 0, 0, 10, 100, 10, TRect{-big, -10, big, 10});
    EXPECT_EQ(p.a, (Tpoints{{10, 0}, {10, 100}}));
    // A curve to a tip at the end of the range is pulled back inside it.
    p = pathOf(3, 0, 0, top, 10, 25);
    ASSERT_EQ(p.a.size(), 22u);
    EXPECT_EQ(p.a.back(), (TPoint{top, 10}));
}

} // namespace
