// The globe's projection and the sun checked against tools others trust (tools/refdata.sh): PROJ's
// orthographic projection through pyproj at every pixel of frames and forward, PyEphem's apparent
// place of the sun and its elevation from places, and skyfield's sidereal time, 1900-2100; the
// day/night map's shading against the elevation those references give at each of its pixels.
#include "../core/refdata.h"
#include "r_bitmapRaw.h"
#include "r_date.h"
#include "tn_globe.h"
#include "tn_sun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = 180 / pi;

// The difference of two longitudes, wrapped into -180..180.
double lngDiff(double a, double b) {
    double d = std::fmod(a - b, 360);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// How far apart two places are on the unit sphere, in degrees; longitudes near a pole count for
// little, as they should.
double apart(double lng1, double lat1, double lng2, double lat2) {
    const double dLat = (lat1 - lat2) / deg;
    const double dLng = lngDiff(lng1, lng2) / deg;
    const double a = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(lat1 / deg) * std::cos(lat2 / deg) * std::pow(std::sin(dLng / 2), 2);
    return 2 * std::asin(std::min(1.0, std::sqrt(a))) * deg;
}

TEST(GlobeReference, InverseProjectionAtEveryPixelOfTheFrames) {
    KX_NEEDS_REF("ortho.tsv");
    const auto rows = refRows("ortho.tsv");
    int radius = 0, grids = 0, cells = 0;
    double worst = 0, worstGrid = 0;
    Tglobe g;
    bool withGrid = false;
    for (const auto& r : rows) {
        if (r[0] == "grid") {
            radius = refInt(r[1]);
            g.setTilt(refDouble(r[2]));
            g.setRot(refDouble(r[3]));
            g.setCentreLong(0);
            // The cached grid of a window's globe; the zoomed one is checked through the
            // projection alone (its grid is the same projection rounded, checked elsewhere).
            withGrid = radius <= 100;
            if (withGrid)
                g.initGenericGlobe(radius);
            else
                g.radius = radius;
            ++grids;
            continue;
        }
        if (r[0] != "cell") continue;
        ++cells;
        const int x = refInt(r[1]) - radius, y = refInt(r[2]) - radius;
        SCOPED_TRACE("radius " + std::to_string(radius) + " tilt " + std::to_string(g.tilt()) + " rotation " +
                     std::to_string(g.rotation()) + " pixel " + std::to_string(x) + "," + std::to_string(y));
        double lng = 1000, lat = 1000;
        const bool on = g.getLL(x, y, lng, lat);
        // A pixel exactly on the rim is on the disc or off it by a rounding of the turn.
        if (g.rotation() != 0 && std::fabs(std::hypot(x, y) - radius) < 1e-9 * radius) continue;
        if (r[3] == "off") {
            ASSERT_FALSE(on);
            ASSERT_EQ(lng, 1000);
            if (withGrid) {
                ASSERT_FALSE(g.getGenericLL(x, y, lng, lat));
            }
            continue;
        }
        ASSERT_TRUE(on);
        const double wantLng = refDouble(r[3]), wantLat = refDouble(r[4]);
        ASSERT_GE(lng, -180);
        ASSERT_LE(lng, 180);
        const double d = apart(lng, lat, wantLng, wantLat);
        worst = std::max(worst, d);
        // A pixel of the largest disc spans 0.04 degrees; a millionth of a pixel is far below it.
        ASSERT_LT(d * radius / deg, 1e-6) << lng << "," << lat << " against " << wantLng << "," << wantLat;
        if (withGrid) {
            ASSERT_TRUE(g.getGenericLL(x, y, lng, lat));
            const double dg = apart(lng, lat, wantLng, wantLat);
            worstGrid = std::max(worstGrid, dg);
            // Micro-degrees: half a millionth of a degree each way, at most.
            ASSERT_LT(dg, 1e-6) << lng << "," << lat << " against " << wantLng << "," << wantLat;
        }
    }
    EXPECT_EQ(grids, 4);
    EXPECT_GT(cells, 40000);
    RecordProperty("worst_projection_degrees", std::to_string(worst));
    RecordProperty("worst_grid_degrees", std::to_string(worstGrid));
}

TEST(GlobeReference, ForwardProjectionAndTheVisibleHemisphere) {
    KX_NEEDS_REF("ortho.tsv");
    int points = 0, hidden = 0;
    for (const auto& r : refRows("ortho.tsv")) {
        if (r[0] != "forward") continue;
        Tglobe g;
        g.radius = refInt(r[1]);
        g.setTilt(refDouble(r[2]));
        g.setRot(refDouble(r[3]));
        g.setCentreLong(refDouble(r[4]));
        const double lng = refDouble(r[5]), lat = refDouble(r[6]);
        SCOPED_TRACE(r[1] + " " + r[2] + " " + r[3] + " " + r[4] + ": " + r[5] + "," + r[6]);
        double x = 0, y = 0, z = 0;
        const bool visible = g.getXYZ(x, y, z, lng, lat, 1);
        ++points;
        ASSERT_EQ(visible, r[9] == "1");
        if (!visible) {
            ++hidden;
            continue;
        }
        EXPECT_NEAR(x, refDouble(r[7]), 1e-6);
        EXPECT_NEAR(y, refDouble(r[8]), 1e-6);
        // The depth completes the radius.
        EXPECT_NEAR(x * x + y * y + z * z, double(g.radius) * g.radius, 1e-6 * g.radius * g.radius);
        // And the pixel leads back to the place.
        double backLng = 0, backLat = 0;
        if (g.getLL(x, y, backLng, backLat)) {
            EXPECT_LT(apart(backLng, backLat, lng, lat) * g.radius / deg, 1e-6);
        }
    }
    EXPECT_GT(points, 1200);
    EXPECT_GT(hidden, 300);
}

// The sun against PyEphem and skyfield. The object's orbit is the epoch-1900 Kepler one without
// nutation and aberration: its place is good to about a hundredth of a degree, which is what a
// terminator drawn on a screen needs.
TEST(SunReference, PlaceSiderealTimeAndSubSolarPoint1900To2100) {
    KX_NEEDS_REF("sun.tsv");
    double worstRa = 0, worstDec = 0, worstSt = 0, worstSub = 0, worstEle = 0, worstBearing = 0;
    int instants = 0, places = 0;
    TsunBase2 sb;
    for (const auto& r : refRows("sun.tsv")) {
        const TDateTime when = refDouble(r[1]);
        SCOPED_TRACE(r[0] + " " + r[1]);
        if (r[0] == "sun") {
            ++instants;
            sb.setDate(when);
            const double ra = sb.ra() * deg, dec = sb.dec() * deg;
            worstRa = std::max(worstRa, std::fabs(lngDiff(ra, refDouble(r[2]))));
            worstDec = std::max(worstDec, std::fabs(dec - refDouble(r[3])));
            EXPECT_NEAR(lngDiff(ra, refDouble(r[2])), 0, 0.02);
            EXPECT_NEAR(dec, refDouble(r[3]), 0.02);
            const double st = sb.GetLocalST(0);
            double dSt = std::fabs(st - refDouble(r[4]));
            dSt = std::min(dSt, 24 - dSt);
            worstSt = std::max(worstSt, dSt);
            // Hours: a hundredth of a degree is 2.4 s of time.
            EXPECT_LT(dSt * 15, 0.02) << st << " against " << r[4];
            double lng = 0, lat = 0;
            sb.sunOver(lng, lat);
            ASSERT_GE(lng, -180);
            ASSERT_LE(lng, 180);
            const double d = apart(lng, lat, refDouble(r[5]), refDouble(r[6]));
            worstSub = std::max(worstSub, d);
            EXPECT_LT(d, 0.03) << lng << "," << lat << " against " << r[5] << "," << r[6];
            continue;
        }
        ++places;
        // Each place is seen at the instant of the sun line before it.
        ASSERT_EQ(sb.gmtDt(), when);
        double ele = 0, bearing = 0;
        sb.GetBearingElevation(refDouble(r[2]), refDouble(r[3]), sb.ra(), sb.dec(), ele, bearing);
        const double wantEle = refDouble(r[4]), wantBearing = refDouble(r[5]);
        worstEle = std::max(worstEle, std::fabs(ele * deg - wantEle));
        EXPECT_NEAR(ele * deg, wantEle, 0.03);
        // The bearing of a sun near the zenith is ill defined: it is compared as a place on the sky.
        const double dSky = apart(bearing * deg, ele * deg, wantBearing, wantEle);
        worstBearing = std::max(worstBearing, dSky);
        EXPECT_LT(dSky, 0.04) << bearing * deg << " against " << wantBearing;
    }
    EXPECT_GT(instants, 1500);
    EXPECT_GT(places, 4500);
    RecordProperty("worst_ra", std::to_string(worstRa));
    RecordProperty("worst_dec", std::to_string(worstDec));
    RecordProperty("worst_sidereal_hours", std::to_string(worstSt));
    RecordProperty("worst_subsolar", std::to_string(worstSub));
    RecordProperty("worst_elevation", std::to_string(worstEle));
    RecordProperty("worst_sky_place", std::to_string(worstBearing));
    std::printf("worst: ra %.5f dec %.5f st %.6f h subsolar %.5f elevation %.5f sky %.5f\n", worstRa,
                worstDec, worstSt, worstSub, worstEle, worstBearing);
}

// The shade the map gives a solar elevation (degrees), as a fade toward night in per cent.
double nightPercent(double elevation) {
    const double v = 90 + elevation;
    double e;
    if (v > 94)
        e = (v - 94) / (180 - 94) * 55 + 200;
    else if (v < 86)
        e = v / 86 * 55;
    else
        e = (std::sin(pi * ((v - 86) / 8 * 2 - 1) / 2) + 1) / 2 * 145 + 55;
    return (255 - std::nearbyint(e)) / 255 * 70;
}

// The map of a white day and a black night: each pixel's darkness is the fade toward night, which
// must be the one of the sun's true elevation there (PyEphem's place, skyfield's sidereal time),
// within what the map's pixel and the orbit's simplicity allow. Polar day and night come out of it
// at the solstices.
TEST(SunReference, DayNightMapFollowsTheTrueTerminator) {
    KX_NEEDS_REF("sun.tsv");
    constexpr int mw = 240, mh = 120;
    const char* home = std::getenv("HOME");
    const std::string path = std::string(home ? home : "/tmp") + "/white-day-black-night.bin";
    {
        const int rowL = (mw * 3 + 3) & ~3;
        const int32_t head[6] = {mw, mh, 24, rowL, rowL * mh, 13};
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(head), sizeof head);
        for (int k = 0; k < 13; ++k) {
            const std::vector<char> row(rowL, k == 12 ? 0 : static_cast<char>(255));
            for (int y = 0; y < mh; ++y) f.write(row.data(), rowL);
        }
    }
    TsunEle2 se(path);
    ASSERT_TRUE(se.ready()) << se.err;
    TrawBitmap24 map;
    map.setsize(mw, mh);
    // Half a column of the map's longitude step, the sub-solar point's own error, and a rounding
    // of the shade.
    const double slack = 180.0 / mw + 0.03;
    int maps = 0, polarDay = 0, polarNight = 0;
    const auto rows = refRows("sun.tsv");
    for (size_t k = 0; k < rows.size(); ++k) {
        const auto& r = rows[k];
        // The year's turning points (the last lines) and a sample of the other instants.
        if (r[0] != "sun" || (k < rows.size() - 120 && k % 2400 != 0)) continue;
        const TDateTime when = refDouble(r[1]);
        SCOPED_TRACE("instant " + r[1]);
        TsunBase2 sb;
        sb.setDate(when);
        ASSERT_TRUE(se.generateMap(&sb, &map)) << se.err;
        ++maps;
        const double ra = refDouble(r[2]) / deg, dec = refDouble(r[3]) / deg, gast = refDouble(r[4]);
        for (int y = 0; y < mh; ++y) {
            const double lat = (90.0 - y * 180.0 / mh) / deg;
            bool allDay = true, allNight = true;
            for (int x = 0; x < mw; ++x) {
                const double lng = x * 360.0 / mw - 180;
                const double hourAngle = (gast * 15 + lng) / deg - ra;
                const double ele = std::asin(std::sin(dec) * std::sin(lat) +
                                             std::cos(dec) * std::cos(lat) * std::cos(hourAngle)) *
                                   deg;
                Tbgr px;
                map.getPixel(x, y, px);
                Tbgr day;
                se.bm->getPixel(x, y, day);
                if (day.red != 255 || day.green != 255 || day.blue != 255) continue; // the date line
                // White moved toward black by the fade: 255 (1 - p / 100), rounded.
                const double lo = 255 * (1 - nightPercent(ele - slack) / 100) - 0.5;
                const double hi = 255 * (1 - nightPercent(ele + slack) / 100) + 0.5;
                ASSERT_GE(px.green, std::floor(lo)) << x << "," << y << " elevation " << ele;
                ASSERT_LE(px.green, std::ceil(hi)) << x << "," << y << " elevation " << ele;
                allDay = allDay && ele > 0;
                allNight = allNight && ele < 0;
            }
            polarDay += allDay;
            polarNight += allNight;
        }
    }
    EXPECT_GT(maps, 20);
    // Rows whose every place had the sun up, or down, all day long at that instant.
    EXPECT_GT(polarDay, 50);
    EXPECT_GT(polarNight, 50);
}

} // namespace
