// Angle helpers: rotation, safe inverse functions and reduction into one turn.
#include "r_geomBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

TEST(GeomBase, Rotate) {
    double x = 1, y = 0;
    // The last two arguments are the sine and the cosine, so 1, 0 is a quarter turn taking (1, 0)
    // to (0, 1). With outputs aliasing inputs, both results must be computed before either is
    // stored: if x became 0 first, y would come out 0 instead of 1.
    rotate(x, y, x, y, 1, 0); // outputs may be the inputs
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    double nx = 0, ny = 0;
    rotate(nx, ny, 2, 3, 0, -1);
    EXPECT_EQ(nx, -2);
    EXPECT_EQ(ny, -3);
}

TEST(GeomBase, SinCos) {
    double s = 0, c = 0;
    sinCos(pi / 2, s, c);
    EXPECT_EQ(s, 1);
    // The double nearest pi / 2 is not pi / 2 itself, so its cosine is about 6e-17 and needs a
    // tolerance.
    EXPECT_NEAR(c, 0, 1e-16);
    sinCos(-pi / 6, s, c);
    EXPECT_DOUBLE_EQ(s, -0.5);
}

TEST(GeomBase, InverseFunctions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        long double (*fn)(long double);
        long double x;
        double expect;
    };
    // Arguments outside -1 to 1 give the value at the nearer end: -1.5 gives pi as -1 would, and 2
    // gives pi / 2. NaN has no nearer end; for it ArcCos must give 0, not NaN.
    const Case cases[] = {
        {"ArcCos just past 1", ArcCos, 1.0000001L, 0},
        {"ArcCos below -1", ArcCos, -1.5L, pi},
        {"ArcCos 0", ArcCos, 0, pi / 2},
        {"ArcCos 1/2", ArcCos, 0.5L, pi / 3},
        {"ArcCos NaN", ArcCos, nan, 0},
        {"ArcSin 2", ArcSin, 2, pi / 2},
        {"ArcSin 0", ArcSin, 0, 0},
        {"ArcSin -1", ArcSin, -1, -pi / 2},
        {"ArcSin -inf", ArcSin, -std::numeric_limits<long double>::infinity(), -pi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Narrowed to double because the expected values are computed in double; the check then
        // allows four units in the last place.
        EXPECT_DOUBLE_EQ(static_cast<double>(c.fn(c.x)), c.expect);
    }
    EXPECT_EQ(ArcCos(0), 1.570796326794896619231321691640L); // the extended value exactly
    EXPECT_EQ(ArcCos(1.0000001L), 0);
}

TEST(GeomBase, ArcTan) {
    struct Case {
        const char* name;
        double opposite, adjacent, expect;
    };
    // Both signs choose the quadrant: -1 over -1 is -3 pi / 4, though the quotient 1 alone would
    // give pi / 4. With adjacent 0 the result is pi / 2 unless opposite is negative, so the origin
    // and NaN give pi / 2 too, unlike std::atan2.
    const Case cases[] = {
        {"origin", 0, 0, pi / 2},       {"down", -3, 0, -pi / 2},
        {"up", 1, 0, pi / 2},           {"third quadrant", -1, -1, -3 * pi / 4},
        {"negative x axis", 0, -1, pi}, {"NaN over 0", std::numeric_limits<double>::quiet_NaN(), 0, pi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ArcTan(c.opposite, c.adjacent), c.expect);
    }
}

TEST(GeomBase, Reductions) {
    struct Case {
        const char* name;
        double a, to2pi, toPi;
    };
    // Whole turns drop out: -4000.25 turns leave a quarter turn below zero, which is -pi / 2 for
    // inpi and, one turn higher, 3 pi / 2 for in2pi.
    const Case cases[] = {
        {"quarter below zero", -pi / 2, 3 * pi / 2, -pi / 2},
        {"five pi", 5 * pi, pi, pi},
        {"two pi", 2 * pi, 2 * pi, 0},
        {"three halves", 3 * pi / 2, 3 * pi / 2, -pi / 2},
        {"pi", pi, pi, pi},
        {"minus pi", -pi, pi, -pi},
        {"zero", 0, 0, 0},
        {"thousands of turns", -4000.25 * 2 * pi, 3 * pi / 2, -pi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An absolute tolerance, since the rounding of thousands of turns reaches the remainder
        // and a relative one would fail where 0 is expected.
        EXPECT_NEAR(in2pi(c.a), c.to2pi, 1e-9);
        EXPECT_NEAR(inpi(c.a), c.toPi, 1e-9);
    }
    // Exact ends: a tiny negative angle lands on 2 pi itself, and the range ends are kept.
    EXPECT_EQ(in2pi(-1e-20), 2 * pi);
    EXPECT_EQ(in2pi(2 * pi), 2 * pi);
    EXPECT_EQ(in2pi(-pi / 2), 3 * pi / 2);
    EXPECT_EQ(inpi(pi), pi);
    EXPECT_EQ(inpi(-pi), -pi);
    // The extended-precision turn leaves this one unit in the last place from the nearest double.
    EXPECT_DOUBLE_EQ(inpi(3 * pi / 2), -pi / 2);
}

TEST(GeomBase, ReductionsEndOnEveryInput) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double a : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(in2pi(a))) << a;
        EXPECT_TRUE(std::isnan(inpi(a))) << a;
    }
    // Near 1e300 neighbouring doubles lie far more than a turn apart, so taking off 2 pi changes
    // nothing and a loop of subtractions would never end.
    for (double a :
         {1e300, -1e300, 1e16, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
          std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min()}) {
        const double r2 = in2pi(a);
        const double r1 = inpi(a);
        EXPECT_TRUE(r2 >= 0 && r2 <= 2 * pi) << a;
        EXPECT_TRUE(r1 >= -pi && r1 <= pi) << a;
    }
}

} // namespace
