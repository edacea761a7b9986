/*
 * Computes sines, arcs and turns in extended precision and rounds to double at the end, and brings
 * angles into a single turn. The inline in2pi and inpi settle an angle in range or within a turn
 * of it, and hand the others to the step loops here.
 */
#include "r_geomBase.h"

#include <cmath>
#include <limits>

namespace {

constexpr long double halfPiExt = 1.570796326794896619231321691640L;

// Far outside the range a step would no longer change the value (and near it the loop is slow):
// such angles are brought close by a remainder first; nearer ones step exactly as before.
constexpr long double stepLimit = 1024 * twoPiExt;

double nearRange(double a) {
    const long double la = a;
    // fmod keeps the sign of its argument, so a negative angle stays negative and the callers'
    // first loop still lifts it.
    return std::fabs(la) > stepLimit ? static_cast<double>(std::fmod(la, twoPiExt)) : a;
}

long double clampUnit(long double X) {
    if (std::isnan(X) || X > 1) return 1;
    if (X < -1) return -1;
    return X;
}

} // namespace

void rotate(double& newx, double& newy, double x, double y, double sinRot, double cosRot) {
    newx = x * cosRot - y * sinRot;
    newy = x * sinRot + y * cosRot;
}

void sinCos(double angle, double& sinA, double& cosA) {
    const long double a = angle;
    sinA = static_cast<double>(std::sin(a));
    cosA = static_cast<double>(std::cos(a));
}

long double ArcCos(long double X) {
    if (X == 0) return halfPiExt;
    const long double c = clampUnit(X);
    // The clamp keeps 1 - c * c from falling below 0, so the root is a number; c = -1 gives
    // atan2(0, -1), which is pi.
    return std::atan2(std::sqrt(1 - c * c), c);
}

long double ArcSin(long double X) {
    if (X == 0) return 0;
    const long double c = clampUnit(X);
    return std::atan2(c, std::sqrt(1 - c * c));
}

double ArcTan(double opposite, double adjacent) {
    if (adjacent == 0) return opposite < 0 ? -static_cast<double>(halfPiExt) : static_cast<double>(halfPiExt);
    return std::atan2(opposite, adjacent);
}

double in2piSteps(double a) {
    if (!std::isfinite(a)) return std::numeric_limits<double>::quiet_NaN();
    // From here about 1024 steps are left at most.
    a = nearRange(a);
    while (a < 0) a = static_cast<double>(a + twoPiExt);
    while (a > twoPiExt) a = static_cast<double>(a - twoPiExt);
    return a;
}

double inpiSteps(double a) {
    if (!std::isfinite(a)) return std::numeric_limits<double>::quiet_NaN();
    a = nearRange(a);
    while (a < -piExt) a = static_cast<double>(a + twoPiExt);
    while (a > piExt) a = static_cast<double>(a - twoPiExt);
    return a;
}
