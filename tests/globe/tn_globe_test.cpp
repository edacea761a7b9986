// The orthographic globe: forward and inverse projection, the cached grid and the pixel walk.
#include "r_bitmapRaw.h"
#include "testsupport.h"
#include "tn_globe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

namespace {

struct Visit {
    bool valid;
    int xi, yi;
    double lng, lat;
};

// Walks the globe through a plain lambda and records what each pixel was handed.
std::vector<Visit> walk(Tglobe& gb, int x, int y, int radius) {
    std::vector<Visit> out;
    gb.Draw(x, y, radius, [&](TObject* sender) {
        auto* g = static_cast<Tglobe*>(sender);
        out.push_back({g->validPixel, g->pendingXi, g->pendingYi, g->pendingLong, g->pendingLat});
    });
    return out;
}

double wrapped(double lng) {
    while (lng < -180) lng += 360;
    while (lng > 180) lng -= 360;
    return lng;
}

TEST(Globe, CentreAndRimOfTheDisc) {
    struct Case {
        const char* name;
        double tilt, centre, x, y;
        double lng, lat;
    };
    const Case cases[] = {
        {"centre, no tilt", 0, 0, 0, 0, 0, 0},
        {"centre, tilt 30", 30, 0, 0, 0, 0, 30},
        {"centre, tilt 30, turned", 30, -122.5, 0, 0, -122.5, 30},
        {"right rim", 0, 0, 250, 0, 90, 0},
        {"right rim wraps past 180", 0, 150, 250, 0, -120, 0},
        {"left rim wraps past -180", 0, -150, -250, 0, 120, 0},
        {"north pole: depth 0 reads as 90 east", 0, 10, 0, -250, 100, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tglobe gb;
        gb.setTilt(c.tilt);
        gb.setCentreLong(c.centre);
        double lng = 999, lat = 999;
        ASSERT_TRUE(gb.getLL(c.x, c.y, lng, lat));
        EXPECT_NEAR(lng, c.lng, 1e-9);
        EXPECT_NEAR(lat, c.lat, 1e-9);
    }
}

TEST(Globe, OffTheDiscLeavesTheOutputs) {
    Tglobe gb;
    gb.setTilt(30);
    gb.setRot(17);
    const double r = gb.radius;
    const double offsets[][2] = {{r + 1, 0}, {0, -r - 0.001}, {r * 0.75, r * 0.75}, {-r, 1}};
    for (const auto& p : offsets) {
        double lng = 12.5, lat = -7.25;
        EXPECT_FALSE(gb.getLL(p[0], p[1], lng, lat));
        EXPECT_EQ(lng, 12.5);
        EXPECT_EQ(lat, -7.25);
    }
}

TEST(Globe, ForwardUndoesInverseAcrossTheDisc) {
    Tglobe gb;
    gb.setTilt(30);
    gb.setRot(17);
    gb.setCentreLong(100);
    const int r = gb.radius;
    int checked = 0;
    for (int y = -r; y <= r; y += 7) {
        for (int x = -r; x <= r; x += 7) {
            double lng, lat;
            if (!gb.getLL(x, y, lng, lat)) continue;
            double fx, fy, fz;
            EXPECT_TRUE(gb.getXYZ(fx, fy, fz, lng, lat, 1));
            EXPECT_NEAR(fx, x, 1e-6);
            EXPECT_NEAR(fy, y, 1e-6);
            EXPECT_GE(fz, -1e-6);
            ++checked;
        }
    }
    EXPECT_GT(checked, 4000);
}

TEST(Globe, PolesUnderTilt) {
    Tglobe gb;
    gb.setTilt(30);
    const double r = gb.radius;
    double x, y, z;
    EXPECT_TRUE(gb.getXYZ(x, y, z, 0, 90, 1));
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, -r * std::cos(30 * std::numbers::pi / 180), 1e-9);
    EXPECT_FALSE(gb.getXYZ(x, y, z, 0, -90, 1));
    EXPECT_NEAR(y, r * std::cos(30 * std::numbers::pi / 180), 1e-9);
    // A label outside the disc: the multiplier scales the offset, not the visibility.
    EXPECT_TRUE(gb.getXY(x, y, 0, 90, 1.2));
    EXPECT_NEAR(y, -1.2 * r * std::cos(30 * std::numbers::pi / 180), 1e-9);
}

TEST(Globe, CentreLongitudeStaysWithinOneTurn) {
    struct Case {
        const char* name;
        double value, expect;
    };
    const Case cases[] = {
        {"inside", 12.5, 12.5},        {"-180 kept", -180, -180},
        {"180 is -180", 180, -180},    {"one turn on", 540.5, -179.5},
        {"far west", -1000.25, 79.75}, {"tiny below -180", -180.0000001, 179.9999999},
        {"NaN", std::nan(""), 0},      {"infinity", INFINITY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tglobe gb;
        gb.setCentreLong(c.value);
        EXPECT_NEAR(gb.centreLong(), c.expect, 1e-7);
        EXPECT_GE(gb.centreLong(), -180);
        EXPECT_LT(gb.centreLong(), 180);
    }
    // Days of turning by half a degree per frame never leave the range.
    Tglobe gb;
    for (int i = 0; i < 1000003; ++i) gb.setCentreLong(gb.centreLong() + 0.5);
    EXPECT_NEAR(gb.centreLong(), std::fmod(1000003 * 0.5 + 180, 360) - 180, 1e-6);
}

TEST(Globe, GridKeepsSixDecimals) {
    Tglobe gb;
    gb.setTilt(30);
    gb.setRot(17);
    gb.initGenericGlobe(120);
    gb.setCentreLong(33.3);
    Tglobe exact;
    exact.setTilt(30);
    exact.setRot(17);
    exact.radius = 120;
    for (int y = -120; y <= 120; y += 11) {
        for (int x = -120; x <= 120; x += 13) {
            double lng = 0, lat = 0, glng = 0, glat = 0;
            const bool on = exact.getLL(x, y, lng, lat);
            ASSERT_EQ(gb.getGenericLL(x, y, glng, glat), on);
            if (!on) continue;
            EXPECT_EQ(glat, std::nearbyint(lat * 1e6) / 1e6);
            EXPECT_NEAR(glng, wrapped(std::nearbyint(lng * 1e6) / 1e6 + 33.3), 1e-9);
        }
    }
    double lng = 0, lat = 0;
    EXPECT_FALSE(gb.getGenericLL(121, 0, lng, lat));     // outside the grid
    EXPECT_FALSE(gb.getGenericLL(-120, -120, lng, lat)); // corner off the sphere
}

TEST(Globe, EveryGridCellIsTheRoundedProjection) {
    // Without rotation half the grid is mirrored: every cell must still be exactly what the
    // inverse projection gives.
    struct Case {
        const char* name;
        double tilt, rot;
        int radius;
    };
    const Case cases[] = {
        {"tilt 30", 30, 0, 173}, {"no tilt", 0, 0, 64},   {"negative tilt", -23.5, 0, 91},
        {"on edge", 90, 0, 40},  {"rotated", 30, 17, 57}, {"radius 1", 30, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tglobe gb;
        gb.setTilt(c.tilt);
        gb.setRot(c.rot);
        gb.setCentreLong(77); // set aside while the grid is built
        gb.initGenericGlobe(c.radius);
        ASSERT_EQ(gb.gridSide(), 2 * c.radius + 1);
        ASSERT_EQ(gb.centreLong(), 77);
        Tglobe ref;
        ref.setTilt(c.tilt);
        ref.setRot(c.rot);
        ref.radius = c.radius;
        int mismatches = 0;
        for (int j = 0; j < gb.gridSide(); ++j) {
            for (int i = 0; i < gb.gridSide(); ++i) {
                const TglobeCell cell = gb.grid()[static_cast<size_t>(j) * gb.gridSide() + i];
                double lng, lat;
                TglobeCell want{globeOffSphere, globeOffSphere};
                if (ref.getLL(i - c.radius, j - c.radius, lng, lat))
                    want = {static_cast<int32_t>(std::nearbyint(lng * 1e6)),
                            static_cast<int32_t>(std::nearbyint(lat * 1e6))};
                mismatches += cell.lng != want.lng || cell.lat != want.lat;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Globe, TurningShiftsTheGridWithoutRebuild) {
    Tglobe gb;
    gb.setTilt(30);
    gb.setCentreLong(170);
    const std::vector<Visit> first = walk(gb, 40, 50, 30);
    const TglobeCell* storage = gb.grid().data();
    const TglobeGrid cells = gb.grid();
    gb.setCentreLong(gb.centreLong() + 25.5); // 195.5 wraps to -164.5
    const std::vector<Visit> second = walk(gb, 40, 50, 30);
    EXPECT_EQ(gb.grid().data(), storage);
    ASSERT_EQ(gb.grid().size(), cells.size());
    EXPECT_EQ(std::memcmp(gb.grid().data(), cells.data(), cells.size() * sizeof(TglobeCell)), 0);
    ASSERT_EQ(first.size(), 61u * 61u);
    ASSERT_EQ(second.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k) {
        ASSERT_EQ(first[k].valid, second[k].valid);
        if (!first[k].valid) continue;
        EXPECT_NEAR(second[k].lng, wrapped(first[k].lng + 25.5), 1e-9);
        EXPECT_EQ(second[k].lat, first[k].lat);
    }
    // A new tilt is noticed by the next walk.
    gb.setTilt(0);
    const std::vector<Visit> flat = walk(gb, 40, 50, 30);
    EXPECT_EQ(gb.lastTilt, 0);
    EXPECT_NEAR(flat[30 * 61 + 30].lat, 0, 1e-9);
}

TEST(Globe, WalkHandsOverEveryPixelOfTheSquare) {
    Tglobe gb;
    gb.setTilt(30);
    const std::vector<Visit> v = walk(gb, 100, 60, 10);
    ASSERT_EQ(v.size(), 21u * 21u);
    EXPECT_EQ(v.front().xi, 90);
    EXPECT_EQ(v.front().yi, 50);
    EXPECT_EQ(v[1].xi, 91); // rows outside, columns inside
    EXPECT_EQ(v.back().xi, 110);
    EXPECT_EQ(v.back().yi, 70);
    EXPECT_FALSE(v.front().valid);
    const Visit& centre = v[10 * 21 + 10];
    EXPECT_TRUE(centre.valid);
    EXPECT_EQ(centre.xi, 100);
    EXPECT_EQ(centre.yi, 60);
    EXPECT_NEAR(centre.lat, 30, 1e-6);
    // Off the sphere the last valid position stays: the first pixel of row 11 follows the last
    // valid pixel of row 10.
    const Visit& lastOnRow = v[10 * 21 + 20];
    const Visit& nextOff = v[11 * 21 + 0];
    ASSERT_TRUE(lastOnRow.valid);
    ASSERT_FALSE(nextOff.valid);
    EXPECT_EQ(nextOff.lng, lastOnRow.lng);
    EXPECT_EQ(nextOff.lat, lastOnRow.lat);
}

TEST(Globe, RadiusLimits) {
    Tglobe gb;
    gb.setTilt(30);
    gb.setCentreLong(-45);
    // The first walk builds even though the radius equals the one at creation's record.
    const std::vector<Visit> v = walk(gb, 5, 6, 0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].valid);
    EXPECT_EQ(v[0].xi, 5);
    EXPECT_EQ(v[0].yi, 6);
    EXPECT_NEAR(v[0].lng, -45, 1e-9);
    EXPECT_NEAR(v[0].lat, 30, 1e-9);
    EXPECT_TRUE(walk(gb, 5, 6, -1).empty());
    // Beyond the largest radius nothing is built or walked.
    EXPECT_TRUE(walk(gb, 5, 6, globeMaxRadius + 1).empty());
    gb.initGenericGlobe(globeMaxRadius + 1);
    EXPECT_EQ(gb.gridSide(), 0);
    double lng = 0, lat = 0;
    EXPECT_FALSE(gb.getGenericLL(0, 0, lng, lat));
}

TEST(Globe, ClippedWalkVisitsOnlyTheFrame) {
    Tglobe gb;
    gb.setTilt(30);
    std::vector<Visit> full = walk(gb, 10, 20, 25);
    const TRect clip{0, 0, 30, 16};
    std::vector<Visit> part;
    gb.Draw(10, 20, 25, clip, [&](TObject* sender) {
        auto* g = static_cast<Tglobe*>(sender);
        part.push_back({g->validPixel, g->pendingXi, g->pendingYi, g->pendingLong, g->pendingLat});
    });
    std::vector<Visit> expected;
    for (const Visit& v : full)
        if (v.xi >= clip.Left && v.xi < clip.Right && v.yi >= clip.Top && v.yi < clip.Bottom)
            expected.push_back(v);
    ASSERT_EQ(part.size(), expected.size());
    ASSERT_EQ(part.size(), 30u * 16u);
    for (size_t k = 0; k < part.size(); ++k) {
        EXPECT_EQ(part[k].xi, expected[k].xi);
        EXPECT_EQ(part[k].yi, expected[k].yi);
        ASSERT_EQ(part[k].valid, expected[k].valid);
        if (part[k].valid) {
            EXPECT_EQ(part[k].lng, expected[k].lng);
            EXPECT_EQ(part[k].lat, expected[k].lat);
        }
    }
    int calls = 0;
    gb.Draw(10, 20, 25, TRect{100, 100, 200, 200}, [&](TObject*) { ++calls; });
    gb.Draw(10, 20, 25, TRect{0, 0, 0, 0}, [&](TObject*) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(Globe, NotifyEventCallback) {
    Tglobe gb;
    TNotifyEvent none;
    gb.Draw(0, 0, 3, none); // not assigned: nothing happens
    int valid = 0;
    TObject* seen = nullptr;
    TNotifyEvent count = [&](TObject* sender) {
        seen = sender;
        valid += static_cast<Tglobe*>(sender)->validPixel;
    };
    gb.Draw(0, 0, 3, count);
    EXPECT_EQ(seen, &gb);
    EXPECT_EQ(valid, 29); // the pixel centres within 3 of the middle
}

} // namespace

// ---- the renderer's frame pass ----

namespace {

// A map whose every pixel is distinct, so that a sample taken from a neighbouring pixel shows.
void fillDistinct(TrawBitmap24& map, int w, int h) {
    map.setsize(w, h);
    for (int r = 0; r < h; ++r) {
        uint8_t* p = map.rowPt(r);
        for (int c = 0; c < w; ++c) {
            p[3 * c] = static_cast<uint8_t>(c);
            p[3 * c + 1] = static_cast<uint8_t>(r);
            p[3 * c + 2] = static_cast<uint8_t>((c >> 8) | (r >> 8) << 4);
        }
    }
}

// The renderer's per-pixel callback, word for word: exact quotients, rounding half to even,
// positions clamped into the map, pixels outside the frame skipped.
void drawByCallback(Tglobe& gb, TrawBitmap24& frame, int radius, TrawBitmap24& map, const Tbgr& back) {
    gb.Draw(frame.width() / 2, frame.height() / 2, radius, [&](TObject* sender) {
        auto* g = static_cast<Tglobe*>(sender);
        Tbgr colour = back;
        if (g->validPixel) {
            const int col = static_cast<int>(std::nearbyint(map.width() * (g->pendingLong + 180) / 360));
            const int row = static_cast<int>(std::nearbyint(map.height() * (90 - g->pendingLat) / 180));
            map.getPixel(col, row, colour);
        }
        if (g->pendingXi < 0 || g->pendingYi < 0 || g->pendingXi >= frame.width() ||
            g->pendingYi >= frame.height())
            return;
        std::memcpy(frame.rowPt(g->pendingYi) + 3 * g->pendingXi, &colour, 3);
    });
}

bool sameFrame(TrawBitmap24& a, TrawBitmap24& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int r = 0; r < a.height(); ++r)
        if (std::memcmp(a.rowPt(r), b.rowPt(r), static_cast<size_t>(a.width()) * 3) != 0) return false;
    return true;
}

} // namespace

TEST(GlobeFrame, SamplesExactlyLikeThePerPixelCallback) {
    struct Case {
        const char* name;
        int mapW, mapH;
        double tilt, rot, radiusF;
    };
    // Map widths of 1920 and 3840 put exact rounding ties under centre longitudes in half degrees.
    const Case cases[] = {
        {"1920 map", 1920, 960, 30, 0, 0.83},
        {"3840 map, zoomed", 3840, 1920, 30, 0, 1.6},
        {"rotated", 1920, 960, 30, 17, 0.83},
        {"odd small map", 37, 19, 0, 0, 0.83},
        {"360 map", 360, 180, -10, 0, 1.2},
        // The map's last pixel, read by the south pole on the antimeridian, ends its memory.
        {"south pole, rows unpadded", 64, 32, -90, 0, 0.83},
    };
    const Tbgr back{10, 20, 30};
    // The vector copy where the processor has it, and the plain loop.
    const bool vectorHere = Tglobe().vectorLoop;
    for (const Case& c : cases)
        for (const bool vector : {false, true}) {
            if (vector && !vectorHere) continue;
            SCOPED_TRACE(std::string(c.name) + (vector ? ", vector copy" : ", plain loop"));
            TrawBitmap24 map, fast, slow;
            fillDistinct(map, c.mapW, c.mapH);
            fast.setsize(301, 200);
            slow.setsize(301, 200);
            Tglobe gb;
            gb.vectorLoop = vector;
            gb.setTilt(c.tilt);
            gb.setRot(c.rot);
            const int radius = static_cast<int>(std::nearbyint(100 * c.radiusF));
            double centre = -180;
            for (int frameNo = 0; frameNo < 40; ++frameNo) {
                gb.setCentreLong(centre);
                fast.fillAll(Tbgr{1, 2, 3});
                slow.fillAll(Tbgr{1, 2, 3});
                gb.DrawMap(fast, 150, 100, radius, map, back);
                drawByCallback(gb, slow, radius, map, back);
                ASSERT_TRUE(sameFrame(fast, slow)) << "centre " << centre;
                // Half degrees most of the time, now and then an awkward fraction.
                centre += frameNo % 5 == 4 ? 9.123456789 : 9.5;
            }
        }
}

TEST(GlobeFrame, AGridMadeAheadOnAWorkerDrawsTheSamePixels) {
    TrawBitmap24 map, ahead, own;
    fillDistinct(map, 1920, 960);
    ahead.setsize(301, 200);
    own.setsize(301, 200);
    const Tbgr back{10, 20, 30};
    Tglobe gb, made, drawn;
    gb.setTilt(30);
    made.setTilt(30);
    drawn.setTilt(30);
    std::thread worker([&] { made.prepare(83, 1920, 960); });
    worker.join();
    EXPECT_TRUE(made.readyFor(83, 1920, 960));
    EXPECT_FALSE(made.readyFor(83, 3840, 1920));
    EXPECT_FALSE(made.readyFor(84, 1920, 960));
    // Made at another tilt, the grid is refused and stays where it is.
    gb.setTilt(20);
    EXPECT_FALSE(gb.takeFrom(made));
    EXPECT_EQ(made.gridSide(), 167);
    gb.setTilt(30);
    ASSERT_TRUE(gb.takeFrom(made));
    EXPECT_EQ(made.gridSide(), 0);
    EXPECT_TRUE(gb.readyFor(83, 1920, 960));
    for (const double centre : {-180.0, 12.5, 179.75}) {
        gb.setCentreLong(centre);
        drawn.setCentreLong(centre);
        gb.DrawMap(ahead, 150, 100, 83, map, back);
        drawn.DrawMap(own, 150, 100, 83, map, back);
        EXPECT_TRUE(sameFrame(ahead, own)) << "centre " << centre;
    }
    // Once the tilt changes the grid is made again.
    gb.setTilt(31);
    EXPECT_FALSE(gb.readyFor(83, 1920, 960));
}

TEST(GlobeFrame, WithoutRoomForTheRowCacheThePixelsAreTheSame) {
    // A grid of 6001 x 6001 cells: its row cache takes 72 MB, more than the memory left.
    if (!MemoryLimit::supported) GTEST_SKIP() << "no memory limit can be set here";
    constexpr int radius = 3000;
    Tglobe gb;
    gb.setTilt(30);
    gb.setCentreLong(40.5);
    gb.initGenericGlobe(radius);
    ASSERT_EQ(gb.gridSide(), 2 * radius + 1);
    TrawBitmap24 map, tight, roomy;
    fillDistinct(map, 1920, 960);
    tight.setsize(300, 200);
    roomy.setsize(300, 200);
    tight.fillAll(Tbgr{1, 2, 3});
    roomy.fillAll(Tbgr{1, 2, 3});
    const Tbgr back{10, 20, 30};
    {
        MemoryLimit limit(16 << 20);
        if (!limit.usable) GTEST_SKIP() << "no memory limit can be set here";
        // The frame's left side lies on the sphere near its rim, its right side beyond it.
        gb.DrawMap(tight, 150 - 2900, 100, radius, map, back);
    }
    gb.DrawMap(roomy, 150 - 2900, 100, radius, map, back);
    EXPECT_TRUE(sameFrame(tight, roomy));
    Tbgr p;
    tight.getPixel(0, 0, p);
    EXPECT_NE(p, back);
    tight.getPixel(249, 0, p);
    EXPECT_EQ(p, back);
}

TEST(GlobeFrame, EdgesOfThePass) {
    Tglobe gb;
    TrawBitmap24 frame, map, empty;
    fillDistinct(map, 64, 32);
    frame.setsize(20, 10);
    frame.fillAll(Tbgr{1, 2, 3});
    // A globe wholly outside the frame and a negative radius touch nothing.
    gb.DrawMap(frame, 100, 100, 20, map, Tbgr{9, 9, 9});
    gb.DrawMap(frame, 10, 5, -1, map, Tbgr{9, 9, 9});
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 20; ++c) {
            Tbgr p;
            frame.getPixel(c, r, p);
            ASSERT_EQ(p, (Tbgr{1, 2, 3}));
        }
    // Without a map the sphere is white, the rest the background.
    gb.DrawMap(frame, 10, 5, 4, empty, Tbgr{9, 9, 9});
    Tbgr p;
    frame.getPixel(10, 5, p);
    EXPECT_EQ(p, (Tbgr{255, 255, 255}));
    frame.getPixel(6, 1, p);
    EXPECT_EQ(p, (Tbgr{9, 9, 9}));
    frame.getPixel(0, 0, p);
    EXPECT_EQ(p, (Tbgr{1, 2, 3}));
    // An empty frame is left alone.
    gb.DrawMap(empty, 0, 0, 5, map, Tbgr{9, 9, 9});
    EXPECT_TRUE(empty.isEmpty());
}
