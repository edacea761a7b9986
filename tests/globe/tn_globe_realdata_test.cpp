// The globe drawn from the real imagery file 1920.bin that tools/makedata.sh writes (skipped when
// it is absent), saved as "globe_real.png" beside the test program for a person to look at.
#include "datadir.h"
#include "pngtest.h"
#include "r_bitmapRaw.h"
#include "r_date.h"
#include "sysutils.h"
#include "tn_globe.h"
#include "tn_sun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>

namespace {

std::string imageryFile() {
    return realDataDir() + "1920.bin";
}

struct Mean {
    double red = 0, green = 0, blue = 0;
    double sum() const { return red + green + blue; }
};

// The mean colour of the 5 x 5 pixels around (x, y), so that a coast line or a city light under
// the one pixel does not decide.
Mean meanAround(TrawBitmap24& b, int x, int y) {
    Mean m;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            Tbgr c;
            b.getPixel(x + dx, y + dy, c);
            m.red += c.red / 25.0;
            m.green += c.green / 25.0;
            m.blue += c.blue / 25.0;
        }
    return m;
}

// The map pixel that the globe samples for a place.
void mapPixel(const TsunEle2& se, double lng, double lat, int& x, int& y) {
    x = static_cast<int>(std::nearbyint(se.mapWidth() * (lng + 180) / 360));
    y = static_cast<int>(std::nearbyint(se.mapHeight() * (90 - lat) / 180));
}

} // namespace

TEST(GlobeRealData, DayNightGlobeFromTheImageryFile) {
    const std::string bin = imageryFile();
    if (!FileExists(bin)) GTEST_SKIP() << "no data file " << bin;

    // The March equinox at 14:00 UT: the Sun over the Atlantic, Europe and Africa in the afternoon,
    // India in the evening.
    TsunBase2 sb;
    sb.setDate(getDateman()->EncodeDateTime(2024, 3, 20, 14, 0, 0));
    TsunEle2 se(bin);
    ASSERT_TRUE(se.ready()) << se.err;
    ASSERT_EQ(se.mapWidth(), 1920);
    ASSERT_EQ(se.mapHeight(), 960);
    ASSERT_TRUE(se.generateMap(&sb)) << se.err;
    TrawBitmap24& map = *se.image();

    constexpr int W = 1920, H = 1080, cx = W / 2, cy = H / 2;
    const int radius = static_cast<int>(std::nearbyint(H / 2 * 0.83));
    Tglobe gb;
    gb.setTilt(20); // the north a little towards the viewer
    gb.setCentreLong(40);
    TrawBitmap24 frame;
    frame.setsize(W, H);
    const Tbgr back{255, 0, 255}; // magenta: no pixel of the Earth has it
    frame.fillAll(back);
    gb.DrawMap(frame, cx, cy, radius, map, back);

    const std::string png = besideTheProgram("globe_real.png");
    EXPECT_TRUE(savePng(frame, png));
    EXPECT_TRUE(savePng(map, besideTheProgram("globe_real_map.png")));
    std::cout << "globe frame and day/night map written to " << png << " and globe_real_map.png\n";

    // Every pixel of the disc is painted and nothing outside it.
    long onSphere = 0;
    for (const TglobeCell& c : gb.grid()) onSphere += c.lng != globeOffSphere;
    long painted = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Tbgr c;
            frame.getPixel(x, y, c);
            painted += !(c == back);
        }
    EXPECT_EQ(painted, onSphere);
    EXPECT_NEAR(static_cast<double>(painted), std::numbers::pi * radius * radius, 0.01 * std::numbers::pi * radius * radius);

    // Known places show the kind of surface that lies there: a picture upside down, mirrored or
    // turned by half a circle puts ocean under the deserts and land under the oceans.
    struct Place {
        const char* name;
        double lng, lat;
        bool land;
    };
    const Place places[] = {
        {"western Sahara", 0, 24, true},    {"Arabian desert", 46, 22, true},  {"Congo basin", 22, -2, true},
        {"India at night", 78, 20, true},   {"mid-Atlantic", -30, 0, false},   {"Gulf of Guinea", 0, -3, false},
        {"Indian Ocean", 75, -20, false},   {"Mediterranean", 18, 34.5, false},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        double x = 0, y = 0;
        ASSERT_TRUE(gb.getXY(x, y, p.lng, p.lat));
        const Mean m =
            meanAround(frame, cx + static_cast<int>(std::nearbyint(x)), cy + static_cast<int>(std::nearbyint(y)));
        if (p.land) {
            EXPECT_GT(m.red, m.blue);
        } else {
            EXPECT_GT(m.blue, 1.5 * m.red);
            EXPECT_GT(m.blue, m.green);
        }
    }

    // The desert in the afternoon Sun is far brighter than the desert in the evening.
    double x = 0, y = 0;
    ASSERT_TRUE(gb.getXY(x, y, 10, 24));
    const Mean lit = meanAround(frame, cx + static_cast<int>(x), cy + static_cast<int>(y));
    ASSERT_TRUE(gb.getXY(x, y, 72, 26)); // the Thar desert, about 19:00 local time
    const Mean dark = meanAround(frame, cx + static_cast<int>(x), cy + static_cast<int>(y));
    EXPECT_GT(lit.sum(), 2 * dark.sum());
    EXPECT_GT(lit.sum(), 300);
}

TEST(GlobeRealData, ThePlaceUnderTheSunIsDarkHalfADayLater) {
    const std::string bin = imageryFile();
    if (!FileExists(bin)) GTEST_SKIP() << "no data file " << bin;
    TsunEle2 se(bin);
    ASSERT_TRUE(se.ready()) << se.err;
    // Instants whose sub-solar points lie on land and on the ocean.
    for (const int hour : {0, 6, 11, 17}) {
        SCOPED_TRACE(hour);
        const TDateTime t = getDateman()->EncodeDateTime(2024, 7, 15, hour, 0, 0);
        TsunBase2 noon, midnight;
        noon.setDate(t);
        midnight.setDate(t + 0.5);
        double lng = 0, lat = 0;
        noon.sunOver(lng, lat);
        int x = 0, y = 0;
        mapPixel(se, lng, lat, x, y);
        ASSERT_TRUE(se.generateMap(&noon)) << se.err;
        const Mean day = meanAround(*se.image(), x, y);
        ASSERT_TRUE(se.generateMap(&midnight)) << se.err;
        const Mean night = meanAround(*se.image(), x, y);
        // The night side keeps at most 30 per cent of the day image, plus the night image's lights.
        EXPECT_GT(day.sum(), 2 * night.sum());
    }
}
