// Tidying outlines: slivers, the dominant axis, squaring corners and straightening.
#include "geomtest.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double pi = std::numbers::pi;

using TidyTest = GeomTest;

// The ring turned by radians about the origin (clockwise with y upwards, as bearings run).
Txyvalues turned(const Txyvalues& ring, double radians) {
    Txyvalues out;
    for (const xyrec& p : ring)
        out.push_back({p.x * std::cos(radians) + p.y * std::sin(radians),
                       -p.x * std::sin(radians) + p.y * std::cos(radians)});
    return out;
}

// Turn at every corner of a closed ring, in degrees.
std::vector<double> cornerTurns(const Txyvalues& ring) {
    std::vector<double> out;
    const int n = static_cast<int>(ring.size());
    for (int i = 0; i + 1 < n; ++i) {
        const xyrec& a = ring[i == 0 ? n - 2 : i - 1];
        out.push_back(trig->changeOfDirection(a.x, a.y, ring[i].x, ring[i].y, ring[i + 1].x, ring[i + 1].y) *
                      180 / pi);
    }
    return out;
}

TEST_F(TidyTest, SliverIsAThinRingThatDoublesBack) {
    EXPECT_TRUE(lm->isSliver({{0, 0}, {10, 0.01}, {0, 0.02}, {0, 0}}));
    EXPECT_FALSE(lm->isSliver(unitSquareCW()));
    // A thin isosceles triangle turns by 180 - 2·base angle at its tip and by 180 - base angle at
    // the two base corners: two turns above 175 degrees score one each, together a sliver.
    auto triangle = [](double baseDegrees) {
        const double h = 10 * std::tan(baseDegrees * pi / 180);
        return Txyvalues{{0, 0}, {10, h}, {20, 0}, {0, 0}};
    };
    EXPECT_TRUE(lm->isSliver(triangle(3.5)));
    EXPECT_TRUE(lm->isSliver(triangle(1.5)));
    EXPECT_FALSE(lm->isSliver(triangle(6)));
    // Ten points or more never are, however thin.
    Txyvalues long_ = {{0, 0}};
    for (int i = 1; i <= 8; ++i) long_.push_back({static_cast<double>(i), 0.001 * (i % 2)});
    long_.push_back({0, 0});
    ASSERT_EQ(long_.size(), 10u);
    long_[8] = {8, 0.01};
    EXPECT_FALSE(lm->isSliver(long_));
    EXPECT_FALSE(lm->isSliver({}));
}

TEST_F(TidyTest, AxisOfATurnedSquareIsItsTurn) {
    const Txyvalues sq = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    EXPECT_NEAR(lm->findPolyAxis(turned(sq, pi / 6)), pi / 6, 1e-12);
    // Turned the other way: the sides across fold onto the first side.
    EXPECT_NEAR(lm->findPolyAxis(turned(sq, -pi / 9)), -pi / 9, 1e-12);
    EXPECT_EQ(lm->findPolyAxis({{1, 1}}), 0);
    EXPECT_EQ(lm->findPolyAxis({{1, 1}, {1, 1}}), 0);
}

TEST_F(TidyTest, LongAxisFollowsTheLongerSide) {
    // 2 wide (x), 10 long (y): starting along the long side the axis is 0; starting across it is
    // a right angle, turned onto the long side (pi).
    EXPECT_NEAR(lm->findLongPolyAxis({{0, 0}, {0, 10}, {2, 10}, {2, 0}, {0, 0}}), 0, 1e-12);
    EXPECT_NEAR(lm->findLongPolyAxis({{0, 0}, {2, 0}, {2, 10}, {0, 10}, {0, 0}}), pi, 1e-12);
}

TEST_F(TidyTest, SquaringMakesEveryCornerARightAngle) {
    // A parallelogram with corners of 88 and 92 degrees, turned so its axis is no whole turn.
    const double s = 2 * pi / 180;
    const Txyvalues para = {{0, 0},
                            {10 * std::sin(s), 10 * std::cos(s)},
                            {20 + 10 * std::sin(s), 10 * std::cos(s)},
                            {20, 0},
                            {0, 0}};
    TpolyXyValues poly = {turned(para, 0.3)};
    lm->MakeSquare(poly);
    ASSERT_EQ(poly[0].size(), 5u);
    EXPECT_EQ(poly[0].front(), poly[0].back());
    // Five passes bring each corner within a few thousandths of a degree (the error shrinks about
    // fourfold a pass).
    for (double t : cornerTurns(poly[0])) EXPECT_NEAR(std::fabs(t), 90, 0.005);
    // Its area stays close to the original's (200·cos 2°).
    EXPECT_NEAR(std::fabs(lm->area(poly[0])), 200 * std::cos(s), 0.5);
}

TEST_F(TidyTest, SquaringLeavesAnExactRectangleWhereItIs) {
    // Corners whose snapped sides run across the axis solve without a near-infinite tangent.
    const Txyvalues rect = {{0, 0}, {0, 10}, {20, 10}, {20, 0}, {0, 0}};
    TpolyXyValues poly = {rect};
    lm->MakeSquare(poly);
    ASSERT_EQ(poly[0].size(), rect.size());
    for (size_t i = 0; i < rect.size(); ++i) {
        EXPECT_NEAR(poly[0][i].x, rect[i].x, 1e-9) << i;
        EXPECT_NEAR(poly[0][i].y, rect[i].y, 1e-9) << i;
    }
    // The same rectangle turned a little, with a hole: both squared, the hole too.
    TpolyXyValues two = {turned(rect, 0.2), turned({{5, 3}, {9, 3.1}, {9, 6}, {5, 6}, {5, 3}}, 0.2)};
    lm->MakeSquare(two);
    for (const Txyvalues& ring : two)
        for (double t : cornerTurns(ring)) EXPECT_NEAR(std::fabs(t), 90, 0.005);
}

TEST_F(TidyTest, SquaringDropsPointsInsideAStraightRun) {
    // A midpoint on the long side and a 3 degree kink in the top both go.
    TpolyXyValues poly = {{{0, 0}, {0, 5}, {0, 10}, {10, 10.5}, {20, 10}, {20, 0}, {0, 0}}};
    lm->MakeSquare(poly);
    EXPECT_EQ(poly[0].size(), 5u);
    for (double t : cornerTurns(poly[0])) EXPECT_NEAR(std::fabs(t), 90, 0.005);
    TpolyXyValues empty;
    lm->MakeSquare(empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(TidyTest, SquaringAnUnevenLShapedFootprint) {
    // An L of 6 corners, every point moved by up to 0.3, turned by 0.4: six right angles, each
    // corner within a little of where it was.
    const Txyvalues l = {{0, 0}, {0.2, 20.1}, {9.8, 19.7}, {10.3, 8.2}, {24.9, 7.8}, {25.2, -0.3}, {0, 0}};
    TpolyXyValues poly = {turned(l, 0.4)};
    const Txyvalues before = poly[0];
    lm->MakeSquare(poly);
    ASSERT_EQ(poly[0].size(), 7u);
    for (double t : cornerTurns(poly[0])) EXPECT_NEAR(std::fabs(t), 90, 0.005);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_LT(std::hypot(poly[0][i].x - before[i].x, poly[0][i].y - before[i].y), 1.0) << i;
}

TEST_F(TidyTest, StraightenDropsOnlyShallowBends) {
    auto bend = [](double degrees) {
        const double b = degrees * pi / 180;
        return Txyvalues{{0, 0}, {0, 10}, {10 * std::sin(b), 10 + 10 * std::cos(b)}};
    };
    Txyvalues slight = bend(3);
    lm->straighten(slight, 5);
    EXPECT_EQ(slight, (Txyvalues{{0, 0}, bend(3)[2]}));
    Txyvalues sharp = bend(10);
    lm->straighten(sharp, 5);
    EXPECT_EQ(sharp, bend(10));
    // Repeated until nothing goes: a gentle arc in 2 degree steps becomes its chord.
    Txyvalues arc = {{0, 0}};
    double b = 0;
    for (int i = 0; i < 5; ++i, b += 2 * pi / 180)
        arc.push_back({arc.back().x + std::sin(b), arc.back().y + std::cos(b)});
    const xyrec first = arc.front(), last = arc.back();
    lm->straighten(arc, 5);
    ASSERT_GE(arc.size(), 2u);
    EXPECT_EQ(arc.front(), first);
    EXPECT_EQ(arc.back(), last);
    EXPECT_LT(arc.size(), 6u);
}

} // namespace

namespace {

// Straightening keeps the points of erasing each shallow vertex at once, from the end, pass after
// pass: wobbly chains and rings of a few to thousands of points, repeated points and spikes among
// them, at limits from a fraction of a degree to tens of degrees.
TEST_F(TidyTest, SquaringAFinelyDrawnOutline) {
    // A 20 by 10 rectangle turned by 0.3, each side drawn with 2,000 points moved by up to 0.001:
    // every point inside a side goes, the four corners come back square where they were.
    const Txyvalues corners = {{0, 0}, {0, 10}, {20, 10}, {20, 0}, {0, 0}};
    std::mt19937_64 rng(4303);
    std::uniform_real_distribution<double> jitter(-0.001, 0.001);
    Txyvalues ring;
    for (size_t c = 0; c + 1 < corners.size(); ++c)
        for (int k = 0; k < 2000; ++k) {
            const double f = k / 2000.0;
            const double x = corners[c].x + f * (corners[c + 1].x - corners[c].x);
            const double y = corners[c].y + f * (corners[c + 1].y - corners[c].y);
            ring.push_back({x + (k ? jitter(rng) : 0), y + (k ? jitter(rng) : 0)});
        }
    ring.push_back(ring[0]);
    TpolyXyValues poly = {turned(ring, 0.3)};
    lm->MakeSquare(poly);
    const Txyvalues expect = turned(corners, 0.3);
    ASSERT_EQ(poly[0].size(), 5u);
    for (double t : cornerTurns(poly[0])) EXPECT_NEAR(std::fabs(t), 90, 0.005);
    for (size_t i = 0; i < expect.size(); ++i)
        EXPECT_LT(std::hypot(poly[0][i].x - expect[i].x, poly[0][i].y - expect[i].y), 0.01) << i;
}

TEST_F(TidyTest, StraightenKeepsThePointsOfErasingOneByOne) {
    auto plain = [](Txyvalues xy, double minangle) {
        const double limit = minangle * std::numbers::pi / 180;
        bool deleted = true;
        while (deleted && xy.size() >= 3) {
            deleted = false;
            for (int i = static_cast<int>(xy.size()) - 2; i >= 1; --i)
                if (std::fabs(trig->changeOfDirection(xy[i - 1].x, xy[i - 1].y, xy[i].x, xy[i].y, xy[i + 1].x,
                                                      xy[i + 1].y)) < limit) {
                    xy.erase(xy.begin() + i);
                    deleted = true;
                }
        }
        return xy;
    };
    std::mt19937_64 rng(4302);
    std::normal_distribution<double> turn(0, 0.05);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int n = 3 + round * round * 2;
        Txyvalues xy;
        double x = 0, y = 0, heading = 0;
        for (int i = 0; i < n; ++i) {
            xy.push_back({x, y});
            if (unit(rng) < 0.05) xy.push_back({x, y});
            heading += unit(rng) < 0.02 ? 2.5 : turn(rng);
            x += std::sin(heading);
            y += std::cos(heading);
        }
        if (round % 3 == 0) xy.push_back(xy.front());
        const double limit = 0.2 + 30 * unit(rng) * unit(rng);
        Txyvalues got = xy;
        lm->straighten(got, limit);
        EXPECT_EQ(got, plain(xy, limit)) << "limit " << limit;
    }
}

} // namespace
