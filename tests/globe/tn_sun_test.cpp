// The Sun's position: declination at equinox and solstices, the sub-solar point through the day,
// elevation and bearing, and a smooth orbit over a year.
#include "r_date.h"
#include "tn_sun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = 180 / pi;

TDateTime ut(int y, int mo, int d, int h, int mi, int s = 0) {
    return getDateman()->EncodeDateTime(y, mo, d, h, mi, s);
}

TEST(Sun, EquinoxAndSolstices) {
    struct Case {
        const char* name;
        TDateTime when;
        double lat, tolerance;
    };
    const Case cases[] = {
        {"March equinox 2024", ut(2024, 3, 20, 3, 6), 0, 0.1},
        {"June solstice 2024", ut(2024, 6, 20, 20, 51), 23.44, 0.02},
        {"December solstice 2024", ut(2024, 12, 21, 9, 20), -23.44, 0.02},
        {"June solstice 1850", ut(1850, 6, 21, 12, 0), 23.46, 0.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsunBase2 sb;
        sb.setDate(c.when);
        double lng = 0, lat = 0;
        sb.sunOver(lng, lat);
        EXPECT_NEAR(lat, c.lat, c.tolerance);
        EXPECT_NEAR(sb.dec() * deg, lat, 1e-12);
        EXPECT_GE(lng, -180);
        EXPECT_LE(lng, 180);
    }
}

TEST(Sun, SubSolarLongitudeThroughTheDay) {
    struct Case {
        const char* name;
        TDateTime when;
        double lng, tolerance;
    };
    // At noon UT the Sun stands off Greenwich by the equation of time: east while sundials are
    // slow (March), west while they are fast (November).
    const Case cases[] = {
        {"noon, March", ut(2024, 3, 20, 12, 0), 1.83, 0.15},
        {"noon, November", ut(2024, 11, 3, 12, 0), -4.11, 0.15},
        {"noon, 1899-06-01", ut(1899, 6, 1, 12, 0), -0.6, 0.3},
        {"03:06, March", ut(2024, 3, 20, 3, 6), 135.36, 0.15},
        {"18:00, July", ut(2023, 7, 1, 18, 0), -89.03, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsunBase2 sb;
        sb.setDate(c.when);
        double lng = 0, lat = 0;
        sb.sunOver(lng, lat);
        EXPECT_NEAR(lng, c.lng, c.tolerance);
    }
    // Midnight UT puts the Sun near the antimeridian on every day of a year.
    for (int day = 0; day < 366; day += 5) {
        TsunBase2 sb;
        sb.setDate(ut(2024, 1, 1, 0, 0) + day);
        double lng = 0, lat = 0;
        sb.sunOver(lng, lat);
        EXPECT_GT(std::fabs(lng), 175.5) << "day " << day;
    }
}

TEST(Sun, ElevationAndBearing) {
    TsunBase2 sb;
    sb.setDate(ut(2024, 3, 20, 3, 6));
    double slng = 0, slat = 0;
    sb.sunOver(slng, slat);
    struct Case {
        const char* name;
        double lng, lat;
        double elevation, bearing; // degrees; bearing < 0 when not checked
    };
    const Case cases[] = {
        {"sub-solar point", slng, slat, 90, -1},
        {"antipode", slng + (slng > 0 ? -180 : 180), -slat, -90, -1},
        {"30 degrees south: Sun due north", slng, slat - 30, 60, 0},
        {"30 degrees north: Sun due south", slng, slat + 30, 60, 180},
        {"30 degrees east: Sun in the west", slng + 30, slat, 60, 270},
        {"30 degrees west: Sun in the east", slng - 30, slat, 60, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double ele = 0, bearing = 0;
        sb.GetBearingElevation(c.lng, c.lat, sb.ra(), sb.dec(), ele, bearing);
        EXPECT_NEAR(ele * deg, c.elevation, 0.05);
        if (c.bearing >= 0) {
            double b = bearing * deg;
            if (c.bearing == 0 && b > 180) b -= 360;
            EXPECT_NEAR(b, c.bearing, 0.1);
        }
    }
}

TEST(Sun, OrbitAdvancesSmoothlyOverAYear) {
    // Perihelion (early January) and aphelion (early July) included: no jump from the Kepler step.
    TsunBase2 sb;
    sb.setDate(ut(2023, 12, 31, 12, 0));
    double last = sb.GetGamma();
    for (int day = 1; day <= 366; ++day) {
        sb.setDate(ut(2023, 12, 31, 12, 0) + day);
        const double lambda = sb.GetGamma();
        double step = (lambda - last) * deg;
        if (step < 0) step += 360;
        EXPECT_GT(step, 0.95) << "day " << day;
        EXPECT_LT(step, 1.03) << "day " << day;
        EXPECT_NEAR(sb.getR2(sb.eg - sb.wg) - sb.ecc * std::sin(sb.getR2(sb.eg - sb.wg)), sb.eg - sb.wg,
                    1e-6);
        last = lambda;
    }
}

TEST(Sun, DateFields) {
    TsunBase2 sb;
    sb.setDate(ut(2024, 3, 1, 18, 30, 15));
    EXPECT_EQ(sb.year, 2024);
    EXPECT_EQ(sb.month, 3);
    EXPECT_EQ(sb.day, 1);
    EXPECT_EQ(sb.hour, 18);
    EXPECT_EQ(sb.minute, 30);
    EXPECT_EQ(sb.second, 15);
    EXPECT_NEAR(sb.fGmtHours, 18.5041667, 1e-6);
    EXPECT_NEAR(sb.dayofyear, 31 + 29 + 18.5041667 / 24, 1e-6); // 2024 is a leap year
    EXPECT_NEAR(sb.julianDate, 2460371.2710069, 1e-6);
    EXPECT_GE(sb.raH, 0);
    EXPECT_LT(sb.raH, 24);
    // Before 1899-12-30 the time of day is still the fraction's magnitude.
    sb.setDate(ut(1850, 6, 21, 6, 0));
    EXPECT_NEAR(sb.fGmtHours, 6, 1e-9);
    EXPECT_EQ(sb.hour, 6);
    EXPECT_LT(sb.julianDate, 2415020);
}

TEST(Sun, CorrectedTime) {
    const double cases[][2] = {{-1, 23}, {24, 0},  {49.5, 1.5},
                               {-48, 0}, {12, 12}, {1e9 + 3, std::fmod(1e9 + 3, 24)}};
    for (const auto& c : cases) EXPECT_NEAR(TsunBase2::correctedTime(c[0]), c[1], 1e-9) << c[0];
    EXPECT_EQ(TsunBase2::correctedTime(std::nan("")), 0);
}

} // namespace
