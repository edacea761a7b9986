// The day/night map: frame files refused, the month blend, the date line, the shade table and the
// map itself, on small frame files made here.
#include "r_ColourBase.h"
#include "r_bitmapRaw.h"
#include "r_date.h"
#include "tn_sun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int W = 128, H = 64;

TDateTime ut(int y, int mo, int d, int h, int mi) {
    return getDateman()->EncodeDateTime(y, mo, d, h, mi, 0);
}

// Pixel colours of the synthetic frames: day images that differ per month and per pixel, and a
// night image.
Tbgr frameColour(int frame, int x, int y) {
    if (frame == 12) return Tbgr{90, static_cast<uint8_t>(10 + x % 5), 30};
    return Tbgr{static_cast<uint8_t>(20 * frame + x % 7), static_cast<uint8_t>(240 - 15 * frame),
                static_cast<uint8_t>((3 * y + frame) % 256)};
}

std::string testFolder() {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/";
}

// A frame file: six 32-bit integers (width, height, depth, row length, frame size, count), then the
// frames with their rows bottom-up.
std::string writeFrameFile(const std::string& name, int w, int h, int count,
                           const std::function<Tbgr(int, int, int)>& colour = frameColour) {
    const std::string path = testFolder() + name;
    const int rowL = (w * 3 + 3) & ~3;
    const int32_t head[6] = {w, h, 24, rowL, rowL * h, count};
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(head), sizeof head);
    std::vector<char> row(rowL, 0);
    for (int k = 0; k < count; ++k)
        for (int fileRow = 0; fileRow < h; ++fileRow) {
            const int y = h - 1 - fileRow;
            for (int x = 0; x < w; ++x) {
                const Tbgr c = colour(k, x, y);
                row[3 * x] = static_cast<char>(c.blue);
                row[3 * x + 1] = static_cast<char>(c.green);
                row[3 * x + 2] = static_cast<char>(c.red);
            }
            f.write(row.data(), rowL);
        }
    return path;
}

Tbgr pixel(TrawBitmap24& b, int x, int y) {
    Tbgr c;
    b.getPixel(x, y, c);
    return c;
}

Tbgr faded(const Tbgr& a, const Tbgr& b, double percent) {
    Tbgr r;
    FadeColour(a, b, percent, r);
    return r;
}

constexpr Tbgr dateLineColour{128, 0, 155};

TEST(SunMap, MissingOrRefusedFrameFiles) {
    struct Case {
        const char* name;
        std::string path;
    };
    std::ofstream(testFolder() + "short.bin", std::ios::binary) << "not a frame file";
    const Case cases[] = {
        {"missing", testFolder() + "none.bin"},
        {"twelve images", writeFrameFile("twelve.bin", W, H, 12)},
        {"not twice as wide as high", writeFrameFile("square.bin", 64, 64, 13)},
        {"no header", testFolder() + "short.bin"},
        {"one pixel wide", writeFrameFile("thin.bin", 1, 1, 13)},
    };
    TsunBase2 sb;
    sb.setDate(ut(2024, 3, 20, 12, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsunEle2 se(c.path);
        EXPECT_FALSE(se.ready());
        EXPECT_FALSE(se.err.empty());
        ASSERT_NE(se.image(), nullptr);
        EXPECT_TRUE(se.image()->isEmpty());
        TrawBitmap24 target;
        target.setsize(W, H);
        target.fillAll(Tbgr{7, 7, 7});
        EXPECT_FALSE(se.generateMap(&sb, &target));
        EXPECT_FALSE(se.generateMap(&sb));
        EXPECT_EQ(pixel(target, 5, 5), (Tbgr{7, 7, 7}));
        se.setDate(ut(2024, 3, 21, 0, 0)); // nothing to blend, nothing breaks
    }
}

TEST(SunMap, WidthOfTheMap) {
    const std::string path = writeFrameFile("frames.bin", W, H, 13);
    struct Case {
        const char* name;
        int asked, used;
    };
    const Case cases[] = {
        {"file's own", 0, W}, {"wider than the file", 4 * W, W}, {"negative", -5, W}, {"smaller", 64, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = c.asked;
        TsunEle2 se(path, width);
        ASSERT_TRUE(se.ready()) << se.err;
        EXPECT_EQ(width, c.used);
        EXPECT_EQ(se.image()->width(), c.used);
        EXPECT_EQ(se.image()->height(), c.used / 2);
        EXPECT_EQ(se.night->width(), c.used);
    }
}

TEST(SunMap, MonthBlend) {
    const std::string path = writeFrameFile("frames.bin", W, H, 13);
    struct Case {
        const char* name;
        TDateTime when;
        int from, to; // frames
        double percent;
    };
    const Case cases[] = {
        {"first of March is March", ut(2024, 3, 1, 10, 0), 2, 3, 0},
        {"31 January, 30/31 towards February", ut(2024, 1, 31, 23, 59), 0, 1, 30.0 / 31 * 100},
        {"December towards January", ut(2023, 12, 15, 0, 0), 11, 0, 14.0 / 31 * 100},
        {"leap February", ut(2024, 2, 15, 12, 0), 1, 2, 14.0 / 29 * 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsunEle2 se(path);
        ASSERT_TRUE(se.ready()) << se.err;
        se.setDate(c.when);
        // Columns 16-120 lie clear of the date line.
        for (int y = 0; y < H; y += 3)
            for (int x = 16; x <= 120; x += 4) {
                const Tbgr want = c.percent == 0
                                      ? frameColour(c.from, x, y)
                                      : faded(frameColour(c.from, x, y), frameColour(c.to, x, y), c.percent);
                ASSERT_EQ(pixel(*se.bm, x, y), want) << x << "," << y;
            }
    }
}

TEST(SunMap, BlendIsRedoneOnlyWhenTheDayChanges) {
    const std::string path = writeFrameFile("frames.bin", W, H, 13);
    TsunEle2 se(path);
    ASSERT_TRUE(se.ready());
    const Tbgr poke{1, 2, 3};
    se.setDate(ut(2024, 5, 10, 10, 0));
    se.bm->setPixel(50, 30, poke);
    se.setDate(ut(2024, 5, 10, 10, 0));
    EXPECT_EQ(pixel(*se.bm, 50, 30), poke);
    se.setDate(ut(2024, 5, 10, 10, 5)); // a later minute of the same day
    EXPECT_EQ(pixel(*se.bm, 50, 30), poke);
    se.setDate(ut(2024, 5, 11, 0, 0));
    EXPECT_EQ(pixel(*se.bm, 50, 30), faded(frameColour(4, 50, 30), frameColour(5, 50, 30), 10.0 / 31 * 100));
    // The months' day images are read again for each day's blend and not kept after it.
    EXPECT_TRUE(se.bm1->isEmpty());
    EXPECT_TRUE(se.bm2->isEmpty());
    // A month later on the same day of the month, and a year later in the same month: the blend
    // follows the new month and the new month's length.
    se.setDate(ut(2024, 6, 11, 0, 0));
    EXPECT_EQ(pixel(*se.bm, 50, 30), faded(frameColour(5, 50, 30), frameColour(6, 50, 30), 10.0 / 30 * 100));
    se.setDate(ut(2024, 2, 15, 0, 0));
    se.setDate(ut(2025, 2, 15, 0, 0));
    EXPECT_EQ(se.daysInMonth, 28);
    EXPECT_EQ(pixel(*se.bm, 50, 30), faded(frameColour(1, 50, 30), frameColour(2, 50, 30), 14.0 / 28 * 100));
}

TEST(SunMap, DateLine) {
    const std::string path = writeFrameFile("frames.bin", W, H, 13);
    TsunEle2 se(path);
    se.setDate(ut(2024, 7, 1, 0, 0));
    struct Case {
        const char* name;
        int x, y;
        bool onLine;
    };
    const Case cases[] = {
        {"170.05 E, 52.686 N, inside the right edge", 126, 13, true},
        {"the pole, copied to the left edge", 2, 0, true},
        {"on the equator, left copy", 2, 32, true},
        {"159.65 W stretch, left copy", 12, 35, true},
        {"down the antimeridian, left copy", 2, 20, true},
        {"beside it", 1, 20, false},
        {"beside it on the other side", 3, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onLine)
            EXPECT_EQ(pixel(*se.bm, c.x, c.y), dateLineColour);
        else
            EXPECT_EQ(pixel(*se.bm, c.x, c.y), faded(frameColour(6, c.x, c.y), frameColour(7, c.x, c.y), 0));
    }
}

TEST(SunMap, ShadeTable) {
    TsunEle2 se(testFolder() + "none.bin"); // the table needs no images
    se.setSunLat(0);
    EXPECT_NEAR(se.elevation(0, 0), 180, 1e-9);
    EXPECT_NEAR(se.elevation(0, 30), 150, 1e-9);
    EXPECT_NEAR(se.elevation(0, 180), 0, 1e-6);
    se.setSunLat(23.44);
    EXPECT_NEAR(se.elevation(23.44, 0), 180, 1e-6);
    EXPECT_NEAR(se.elevation(-66.56, 0), 90, 1e-9); // on the terminator
    EXPECT_NEAR(se.elevation(90, 77), 90 + 23.44, 1e-9);

    se.setSunLat(0);
    se.eleMap(720); // half a degree per column
    ASSERT_EQ(se.buf.size(), 720u * 360u);
    const auto shadeAt = [&](double lng) { return se.buf[180 * 720 + static_cast<int>((lng + 180) * 2)]; };
    struct Case {
        double lng;
        int shade;
    };
    // 90 minus the longitude is the elevation along the equator with the Sun over longitude 0.
    const Case cases[] = {{0, 255}, {-94, 55}, {94, 55}, {86, 200}, {-86, 200}, {-180, 0}, {120, 38}};
    for (const Case& c : cases) EXPECT_EQ(shadeAt(c.lng), c.shade) << c.lng;
    EXPECT_NEAR(shadeAt(90), 127.5, 0.6);
    // Each row is symmetric about the Sun's meridian.
    for (int j = 1; j < 360; j += 7) EXPECT_EQ(se.buf[100 * 720 + 360 + j], se.buf[100 * 720 + 360 - j]) << j;
}

TEST(SunMap, ShadeTableCellsAreTheirOwnElevations) {
    // Half of each row is mirrored where that is exact: every cell must still be what its own
    // elevation gives.
    const auto shadeOf = [](double v) {
        double e;
        if (v > 94)
            e = (v - 94) / (180 - 94) * 55 + 200;
        else if (v < 86)
            e = v / 86 * 55;
        else
            e = (std::sin(std::numbers::pi * ((v - 86) / (94 - 86) * 2 - 1) / 2) + 1) / 2 * 145 + 55;
        return static_cast<int>(std::nearbyint(e));
    };
    TsunEle2 se(testFolder() + "none.bin");
    for (const double sunLat : {23.44, -7.5, 0.0}) {
        for (const int w : {360, 1000, 1920}) {
            SCOPED_TRACE(std::to_string(w) + " wide, Sun over " + std::to_string(sunLat));
            se.setSunLat(sunLat);
            se.eleMap(w);
            const int h = w / 2;
            int wrong = 0;
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < w; ++j) {
                    const double v = se.elevation(90 - static_cast<double>(i) / h * 180,
                                                  static_cast<double>(j) / w * 360 - 180);
                    wrong += se.buf[static_cast<size_t>(i) * w + j] != shadeOf(v);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(SunMap, MapFollowsTheSun) {
    const std::string path = writeFrameFile("frames.bin", W, H, 13);
    struct Case {
        const char* name;
        TDateTime when;
        double sunLong;
    };
    const Case cases[] = {
        {"equinox, Sun east", ut(2024, 3, 20, 3, 6), 135.36},
        {"equinox evening, Sun west", ut(2024, 3, 20, 18, 0), -88.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsunBase2 sb;
        sb.setDate(c.when);
        TsunEle2 se(path);
        TrawBitmap24 target;
        target.setsize(W, H);
        ASSERT_TRUE(se.generateMap(&sb, &target)) << se.err;
        EXPECT_EQ(se.sunbase(), &sb);
        EXPECT_NEAR(se.fsunLong, c.sunLong, 1.0);
        EXPECT_EQ(se.xoffset, static_cast<int>(std::nearbyint(se.fsunLong * W / 360)));
        const auto wrapCol = [](int x) { return ((x % W) + W) % W; };
        // Every pixel: the day image, moved toward the night image by the shade table read under
        // the sub-solar longitude.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int s = se.buf[y * W + wrapCol(x - se.xoffset)];
                const Tbgr day = pixel(*se.bm, x, y);
                const Tbgr want = s == 255 ? day : faded(day, pixel(*se.night, x, y), (255.0 - s) / 255 * 70);
                ASSERT_EQ(pixel(target, x, y), want) << x << "," << y;
            }
        // The sub-solar pixel keeps the day colour; the anti-solar one is 70 % of the way to night.
        const int subX = wrapCol(W / 2 + se.xoffset), antiX = wrapCol(se.xoffset);
        EXPECT_EQ(se.buf[H / 2 * W + W / 2], 255);
        EXPECT_EQ(pixel(target, subX, H / 2), pixel(*se.bm, subX, H / 2));
        EXPECT_EQ(se.buf[H / 2 * W], 0);
        EXPECT_EQ(pixel(target, antiX, H / 2),
                  faded(pixel(*se.bm, antiX, H / 2), pixel(*se.night, antiX, H / 2), 70));
        double slng = 0, slat = 0;
        sb.sunOver(slng, slat);
        EXPECT_NEAR(se.getNight(slng, slat), 90, 0.01);
        EXPECT_NEAR(se.getNight(slng + 180, -slat), -90, 0.01);
    }
}

TEST(SunMap, TargetMustFit) {
    const std::string path = writeFrameFile("frames.bin", W, H, 13);
    TsunBase2 sb;
    sb.setDate(ut(2024, 3, 20, 12, 0));
    TsunEle2 se(path);
    EXPECT_DOUBLE_EQ(se.getNight(0, 0), 0); // no map yet
    TrawBitmap24 wrong;
    wrong.setsize(W, H + 1);
    wrong.fillAll(Tbgr{7, 7, 7});
    EXPECT_FALSE(se.generateMap(&sb, &wrong));
    EXPECT_FALSE(se.err.empty());
    EXPECT_EQ(pixel(wrong, 0, 0), (Tbgr{7, 7, 7}));
    EXPECT_FALSE(se.generateMap(nullptr));
    EXPECT_FALSE(se.generateMap(&sb, nullptr));
    EXPECT_TRUE(se.generateMap(&sb)); // into its own image
    EXPECT_NE(pixel(*se.image(), W / 2, H / 2), pixel(*se.image(), 0, H / 2));
}

TEST(SunMap, BitmapsWithoutPixelMemoryMakeNoMap) {
    // A size whose pixels would take more than 2 GB gets no pixel memory, as when memory runs out.
    const std::string path = writeFrameFile("frames.bin", W, H, 13);
    TsunBase2 sb;
    sb.setDate(ut(2024, 3, 20, 12, 0));
    struct Case {
        const char* name;
        std::unique_ptr<TrawBitmap24> TsunEle2::*bitmap;
    };
    for (const Case& c : {Case{"today's image", &TsunEle2::bm}, Case{"night image", &TsunEle2::night}}) {
        SCOPED_TRACE(c.name);
        TsunEle2 se(path);
        ASSERT_TRUE(se.ready()) << se.err;
        (se.*c.bitmap)->setsize(40000, 30000);
        TrawBitmap24 target;
        target.setsize(W, H);
        target.fillAll(Tbgr{7, 7, 7});
        EXPECT_FALSE(se.generateMap(&sb, &target));
        EXPECT_FALSE(se.err.empty());
        EXPECT_EQ(pixel(target, 5, 5), (Tbgr{7, 7, 7}));
        // With the memory back the same builder makes the map.
        (se.*c.bitmap)->setsize(W, H);
        if (c.bitmap == &TsunEle2::night) {
            ASSERT_TRUE(se.bb->extract(*se.night, 12, W));
        }
        EXPECT_TRUE(se.generateMap(&sb, &target)) << se.err;
    }
    // A day image asked for directly: nothing is blended, and the next call for the same instant
    // tries again.
    TsunEle2 se(path);
    se.bm->setsize(40000, 30000);
    se.setDate(ut(2024, 3, 20, 12, 0));
    EXPECT_FALSE(se.err.empty());
    se.bm->setsize(W, H);
    se.setDate(ut(2024, 3, 20, 12, 0));
    EXPECT_EQ(se.lastday, 20);
    TsunEle2 fresh(path);
    fresh.setDate(ut(2024, 3, 20, 12, 0));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(pixel(*se.bm, x, y), pixel(*fresh.bm, x, y)) << x << "," << y;
}

TEST(SunMap, SubSolarLongitudesOfAnySize) {
    TsunEle2 se(writeFrameFile("frames.bin", W, H, 13));
    ASSERT_TRUE(se.ready()) << se.err;
    struct Case {
        double lng;
        int xoffset; // -1000: any column of the map
    };
    const Case cases[] = {
        {-88, -31},     {90, 32},        {360e6 + 90, 32}, {-360e6 - 90, -32},
        {1e300, -1000}, {-1e300, -1000}, {1e18, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lng);
        se.setSunLong(c.lng);
        EXPECT_EQ(se.fsunLong, c.lng);
        if (c.xoffset != -1000) {
            EXPECT_EQ(se.xoffset, c.xoffset);
        } else {
            EXPECT_GE(se.xoffset, -W);
            EXPECT_LE(se.xoffset, W);
        }
    }
}

TEST(SunMap, AMapMadeOnAWorkerWhileTheInterfaceReads) {
    const std::string path = writeFrameFile("frames.bin", W, H, 13);
    TsunBase2 sb;
    sb.setDate(ut(2024, 6, 21, 9, 30));
    TsunEle2 here(path);
    TrawBitmap24 expected;
    expected.setsize(W, H);
    ASSERT_TRUE(here.generateMap(&sb, &expected)) << here.err;
    const double night = here.getNight(10, 50);

    // The same map made on a worker, while this thread asks what it may ask meanwhile.
    TsunEle2 se(path);
    TrawBitmap24 target;
    target.setsize(W, H);
    // The worker starts once this thread is reading, so a busy machine cannot finish the map
    // before the first read.
    std::atomic<bool> reading{false}, done{false};
    bool made = false;
    std::thread worker([&] {
        while (!reading) std::this_thread::yield();
        made = se.generateMap(&sb, &target);
        done = true;
    });
    do {
        const double n = se.getNight(10, 50);
        EXPECT_TRUE(n == 0 || n == night);
        EXPECT_TRUE(se.sunbase() == nullptr || se.sunbase() == &sb);
        EXPECT_TRUE(se.ready());
        EXPECT_EQ(se.mapWidth(), W);
        reading = true;
    } while (!done);
    worker.join();
    ASSERT_TRUE(made) << se.err;
    EXPECT_EQ(se.getNight(10, 50), night);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(pixel(target, x, y), pixel(expected, x, y)) << x << "," << y;
}

} // namespace
