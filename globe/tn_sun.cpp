#include "tn_sun.h"

#include "r_date.h"
#include "r_geomBase.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

double clampUnit(double v) {
    if (v > 1) return 1;
    if (v < -1) return -1;
    return v;
}

// Kepler's equation converges in a handful of Newton steps for any eccentricity below 1; the cap
// only guards elements pushed out of range by an instant millennia away.
constexpr int keplerMaxSteps = 100;

} // namespace

// ---- TsunBase2 ----

TsunBase2::TsunBase2() {
    getDateman();
}

void TsunBase2::setDate(TDateTime value) {
    fgmt = value;
    // The time of day is the fraction's magnitude, also for instants before 1899-12-30.
    fGmtHours = std::fabs(value - std::trunc(value)) * 24;
    TdateMan* dm = getDateman();
    julianDate = dm->DateTimeToJulian(value);
    dm->DecodeDateTime(value, year, month, day, hour, minute, second);
    dayofyear = julianDate - dm->EncodeJulian(year, 1, 1, 0.0);
    getParam();
    const double lambda = GetGamma();
    getObl();
    getRaDec(fra, fdec, lambda, 0);
}

void TsunBase2::getParam() {
    const double t = (julianDate - 2415020) / 36525;
    eg = in2pi((279.6966778 + 36000.76892 * t + 0.0003025 * t * t) * pi / 180);
    wg = in2pi((281.2208444 + 1.719175 * t + 0.000452778 * t * t) * pi / 180);
    ecc = 0.01675104 - 0.0000418 * t - 0.000000126 * t * t;
}

double TsunBase2::getR2(double m) const {
    double e = m;
    for (int step = 0; step < keplerMaxSteps; ++step) {
        const double d = e - ecc * std::sin(e) - m;
        if (!(std::fabs(d) > 0.0000001)) break;
        e -= d / (1 - ecc * std::cos(e));
    }
    return e;
}

double TsunBase2::GetGamma() const {
    const double m = in2pi(eg - wg);
    const double e = getR2(m);
    const double nu = 2 * std::atan(std::sqrt((1 + ecc) / (1 - ecc)) * std::tan(e / 2));
    return in2pi(nu + wg);
}

void TsunBase2::getObl() {
    const double t2 = (julianDate - 2451545) / 36525;
    obl = (23.439292 - (46.815 * t2 + 0.0006 * t2 * t2 - 0.00181 * t2 * t2 * t2) / 3600) * pi / 180;
}

void TsunBase2::getRaDec(double& ra, double& dec, double lambda, double beta) {
    const double sinE = std::sin(obl), cosE = std::cos(obl);
    dec = std::asin(clampUnit(std::sin(beta) * cosE + std::cos(beta) * sinE * std::sin(lambda)));
    const double y = std::sin(lambda) * cosE - std::tan(beta) * sinE;
    const double x = std::cos(lambda);
    const double a = ArcTan(std::fabs(y), std::fabs(x));
    double result;
    if (y >= 0)
        result = x >= 0 ? a : pi - a;
    else
        result = x < 0 ? pi + a : 2 * pi - a;
    ra = result;
    raH = result / (2 * pi) * 24;
}

double TsunBase2::correctedTime(double h) {
    if (!std::isfinite(h)) return 0;
    // Far from the day the remainder comes first; near it the steps give the same value.
    if (std::fabs(h) > 24 * 1024) h = std::fmod(h, 24);
    while (h < 0) h += 24;
    while (h >= 24) h -= 24;
    return h;
}

double TsunBase2::GetConstantB() const {
    const double t0 = (julianDate - dayofyear - 2415020) / 36525;
    const double r = 6.6460656 + 2400.051262 * t0 + 0.00002581 * t0 * t0;
    return 24 - r + 24 * (year - 1900);
}

double TsunBase2::GetLocalST(double lng) const {
    const double d = std::trunc(dayofyear);
    return correctedTime(lng / 15 + 0.0657098 * d - GetConstantB() + 1.002738 * fGmtHours);
}

void TsunBase2::GetBearingElevation(double obLong, double obLat, double ThisRA, double ThisDec,
                                    double& thisElevation, double& ThisBearing) const {
    const double h = correctedTime(GetLocalST(obLong) - ThisRA * 24 / (2 * pi)) * 15 * pi / 180;
    const double phi = obLat * pi / 180;
    const double delta = ThisDec;
    const double sinD = std::sin(delta), cosD = std::cos(delta);
    const double sinP = std::sin(phi), cosP = std::cos(phi);
    const double ele = std::asin(clampUnit(sinD * sinP + cosD * cosP * std::cos(h)));
    const double arg = (sinD - sinP * std::sin(ele)) / (cosP * std::cos(ele));
    double bearing = static_cast<double>(ArcCos(arg));
    if (std::sin(h) > 0) bearing = 2 * pi - bearing;
    thisElevation = ele;
    ThisBearing = bearing;
}

void TsunBase2::sunOver(double& lng, double& lat) const {
    lat = inpi(fdec) * 180 / pi;
    lng = inpi(-(correctedTime(GetLocalST(0) - raH) * 15 * pi / 180)) * 180 / pi;
}
