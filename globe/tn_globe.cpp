#include "tn_globe.h"

#include "r_geomBase.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// -asin(v) in degrees with v clamped to -1..1; NaN counts as 1, as the geometry's arcsine takes it.
double minusArcSinDeg(double v) {
    if (!(v <= 1)) v = 1;
    if (v < -1) v = -1;
    return -std::asin(v) * 180 / pi;
}

} // namespace

// ---- Tglobe ----

Tglobe::Tglobe() {
    setTilt(0);
    setRot(0);
}

void Tglobe::setTilt(double value) {
    if (!std::isfinite(value)) return;
    ftilt = value;
    ftiltR = value * pi / 180;
    sinCos(-ftiltR, sinTilt, cosTilt);
    sinCos(ftiltR, sinTiltMinus, cosTiltMinus);
}

void Tglobe::setRot(double value) {
    if (!std::isfinite(value)) return;
    frot = value;
    frotR = value * pi / 180;
    sinCos(frotR, sinRot, cosRot);
    sinCos(-frotR, sinRotMinus, cosRotMinus);
}

void Tglobe::setCentreLong(double value) {
    if (!std::isfinite(value)) value = 0;
    if (value < -180 || value >= 180) {
        value = std::fmod(value + 180, 360);
        if (value < 0) value += 360;
        value -= 180;
        // A remainder just below 0 lifted by 360 can round up to a whole turn.
        if (value >= 180) value -= 360;
    }
    fcentreLong = value;
}

bool Tglobe::getXYZ(double& x, double& y, double& z, double lng, double lat, double multiply) const {
    const double lambda = (lng - fcentreLong) * pi / 180;
    const double phi = lat * pi / 180;
    double sinL, cosL, sinP, cosP;
    sinCos(lambda, sinL, cosL);
    sinCos(phi, sinP, cosP);
    const double rm = radius * multiply;
    double ny = -rm * sinP;
    const double c = rm * cosP;
    double nx = c * sinL;
    double nz = c * cosL;
    if (ftilt != 0) rotate(nz, ny, nz, ny, sinTiltMinus, cosTiltMinus);
    const bool visible = nz >= 0;
    if (frot != 0) rotate(nx, ny, nx, ny, sinRotMinus, cosRotMinus);
    x = nx;
    y = ny;
    z = nz;
    return visible;
}

bool Tglobe::getXY(double& x, double& y, double lng, double lat, double multiply) const {
    double z;
    return getXYZ(x, y, z, lng, lat, multiply);
}

bool Tglobe::getXY(double& x, double& y, double lng, double lat) const {
    return getXY(x, y, lng, lat, 1);
}

bool Tglobe::getLL(double x, double y, double& lng, double& lat) const {
    const double r = radius;
    if (std::fabs(x) > r) return false;
    if (frot != 0) {
        rotate(x, y, x, y, sinRot, cosRot);
        if (std::fabs(x) > r) return false;
    }
    const double g = std::sqrt(r * r - x * x);
    if (std::fabs(y) > g) return false;
    // A disc of radius 0 is the one point at the view's centre: it is taken on the unit sphere,
    // where the depth and the division below are defined.
    double z = r > 0 ? std::sqrt(g * g - y * y) : 1.0;
    if (ftilt != 0) rotate(z, y, z, y, sinTilt, cosTilt);
    double result = ArcTan(x, z) * 180 / pi + fcentreLong;
    // The centre longitude stays within one turn, so one step brings the sum into range.
    if (result > 180) result -= 360;
    if (result < -180) result += 360;
    lng = result;
    lat = minusArcSinDeg(y / (r > 0 ? r : 1.0));
    return true;
}

void Tglobe::initGenericGlobe(int aradius) {
    lastRadius = aradius;
    lastRot = frot;
    lastTilt = ftilt;
    if (aradius < 0) {
        buf.clear();
        fside = 0;
        return;
    }
    const double saved = fcentreLong;
    fcentreLong = 0;
    radius = aradius;
    const int side = 2 * aradius + 1;
    buf.assign(static_cast<size_t>(side) * side, TglobeCell{globeOffSphere, globeOffSphere});
    fside = side;
    // Without rotation the picture is symmetric about the vertical axis: the pixel at -x has the
    // latitude of the pixel at x and the opposite longitude, bit for bit (the depth depends on x
    // only through x squared, the arctangent is odd, and rounding ties to even is symmetric), so
    // the left half is mirrored from the right instead of being projected again.
    const bool mirror = frot == 0;
    const int firstCol = mirror ? aradius : 0;
    for (int j = 0; j < side; ++j) {
        TglobeCell* row = buf.data() + static_cast<size_t>(j) * side;
        for (int i = firstCol; i < side; ++i) {
            double lng, lat;
            validPixel = getLL(i - aradius, j - aradius, lng, lat);
            if (!validPixel) continue;
            // rint rounds halves to even in the default rounding mode, like nearbyint, and is
            // expanded inline.
            row[i].lng = static_cast<int32_t>(std::rint(lng * 1e6));
            row[i].lat = static_cast<int32_t>(std::rint(lat * 1e6));
            if (mirror && i > aradius) row[2 * aradius - i] = TglobeCell{-row[i].lng, row[i].lat};
        }
    }
    fcentreLong = saved;
}

bool Tglobe::getGenericLL(int x, int y, double& lng, double& lat) const {
    const int64_t half = (fside - 1) / 2;
    const int64_t col = half + x, row = half + y;
    if (col < 0 || row < 0 || col >= fside || row >= fside) return false;
    const TglobeCell c = buf[static_cast<size_t>(row) * fside + static_cast<size_t>(col)];
    if (c.lng == globeOffSphere) return false;
    lng = shiftedLong(c.lng);
    lat = c.lat / 1e6;
    return true;
}
