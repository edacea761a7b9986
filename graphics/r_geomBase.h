#pragma once
// Angle helpers for code that holds no trigonometry object (the globe projection and the solar
// position run them on worker threads): they keep no state. Angles are radians, y upwards.

// Turns (x, y) anticlockwise about the origin; newx and newy may be the variables passed as x, y.
void rotate(double& newx, double& newy, double x, double y, double sinRot, double cosRot);
// Computed together in extended precision.
void sinCos(double angle, double& sinA, double& cosA);
// Arguments outside -1..1 (and NaN) are taken as the nearest end of that range, so a value just
// past 1 from rounding still gives an angle.
long double ArcCos(long double X);
long double ArcSin(long double X);
// Argument order (y, x); adjacent 0 gives -pi/2 for a negative opposite, pi/2 otherwise.
double ArcTan(double opposite, double adjacent);
// A full turn and a half turn with the 64-bit mantissa: each step of in2pi and inpi adds or takes a
// full turn and is rounded back to a double, so a tiny negative angle becomes exactly 2 pi rather
// than a value just below it.
inline constexpr long double twoPiExt = 6.283185307179586476925286766559L;
inline constexpr long double piExt = 3.141592653589793238462643383280L;

// The steps of in2pi and inpi for any angle.
double in2piSteps(double a);
double inpiSteps(double a);

// Into 0..2 pi and -pi..pi, both ends kept; NaN for an infinite or NaN angle. An angle in the
// range comes back as it is, one within a turn of it takes its one step here (the doubles next to
// pi and 2 pi round towards them, so that step lands inside), others step in a loop.
inline double in2pi(double a) {
    if (a >= 0 && a <= twoPiExt) return a;
    if (a < 0 && a >= -twoPiExt) return static_cast<double>(a + twoPiExt);
    return in2piSteps(a);
}
inline double inpi(double a) {
    if (a >= -piExt && a <= piExt) return a;
    if (a > piExt && a <= twoPiExt) return static_cast<double>(a - twoPiExt);
    if (a < -piExt && a >= -twoPiExt) return static_cast<double>(a + twoPiExt);
    return inpiSteps(a);
}
