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
// Into 0..2 pi and -pi..pi, both ends kept; NaN for an infinite or NaN angle.
double in2pi(double a);
double inpi(double a);
