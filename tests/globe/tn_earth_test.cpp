// The globe renderer with a clock the test sets: its timer's rate, the odd and even minute maps,
// the queue of map jobs, frame-file changes and the globe's size rules.
#include "earthtest.h"
#include "pngtest.h"
#include "forms.h"
#include "r_bitmapRaw.h"
#include "tn_globe.h"
#include "tn_sun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using earthtest::TestClock;
using earthtest::waitForMaps;

namespace {

struct Renderer {
    TestClock clock;
    std::unique_ptr<TearthGlobe> eg;
    int frames = 0;
    explicit Renderer(const std::string& bin = earthtest::smallFrameFile()) {
        eg = std::make_unique<TearthGlobe>(bin);
        eg->clock = [this] { return clock.t; };
        eg->onPaint = [this](TObject*) { ++frames; };
    }
};

bool sameMap(TrawBitmap24& a, TrawBitmap24& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.rowPt(y), b.rowPt(y), static_cast<size_t>(3 * a.width())) != 0) return false;
    return true;
}

// The map that a builder of its own makes for an instant.
std::unique_ptr<TrawBitmap24> mapAt(const std::string& bin, TDateTime t) {
    TsunBase2 sb;
    sb.setDate(t);
    TsunEle2 se(bin);
    auto out = std::make_unique<TrawBitmap24>();
    out->setsize(se.mapWidth(), se.mapHeight());
    se.generateMap(&sb, out.get());
    return out;
}

} // namespace

TEST(EarthGlobe, TimerRunsOnTheSystemTick) {
    Renderer r;
    TTimer& t = *r.eg->timer;
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 1u);
    r.clock.set(10, 7, 30);
    r.eg->setSize(200, 100);
    ASSERT_TRUE(t.Enabled());
    // The 1 ms frame timer is scheduled on the 1/64 s clock; longer intervals keep their length.
    EXPECT_EQ(t.ScheduledPeriodUs(), 15625u);
    t.setInterval(100);
    EXPECT_EQ(t.ScheduledPeriodUs(), 100000u);
    t.setInterval(15);
    EXPECT_EQ(t.ScheduledPeriodUs(), 15625u);
    t.setInterval(16);
    EXPECT_EQ(t.ScheduledPeriodUs(), 16000u);
    ASSERT_TRUE(waitForMaps(*r.eg));
}

TEST(EarthGlobe, OddMinuteShowsOddMapAndMakesTheEvenOneForTheNextMinute) {
    const std::string bin = earthtest::smallFrameFile();
    Renderer r(bin);
    r.clock.set(10, 7, 30);
    r.eg->setSize(200, 100);
    EXPECT_EQ(r.eg->lastminute, 7);
    EXPECT_EQ(r.eg->currentbm, r.eg->oddBm);
    EXPECT_TRUE(r.eg->hasJob(r.eg->oddBm));
    EXPECT_TRUE(r.eg->hasJob(r.eg->evenBm.get()));
    // The current map first, the next minute's behind it.
    EXPECT_TRUE(r.eg->jobRunning());
    EXPECT_EQ(r.eg->jobCount(), 2);

    // A tick whose map still has a job draws nothing.
    r.eg->doTimer(nullptr);
    EXPECT_EQ(r.frames, 0);
    ASSERT_TRUE(waitForMaps(*r.eg));
    EXPECT_TRUE(sameMap(*r.eg->oddBm, *mapAt(bin, r.clock.t)));
    EXPECT_TRUE(sameMap(*r.eg->evenBm, *mapAt(bin, r.clock.t + 1.0 / 1440)));

    r.clock.set(10, 7, 40);
    const double centre = r.eg->gb->centreLong();
    r.eg->doTimer(nullptr);
    EXPECT_EQ(r.frames, 1);
    EXPECT_DOUBLE_EQ(r.eg->gb->centreLong(), centre + 0.5);

    // At the even minute the even map is shown at once and the odd one is made for the next.
    r.clock.set(10, 8, 0);
    r.eg->doTimer(nullptr);
    EXPECT_EQ(r.eg->currentbm, r.eg->evenBm.get());
    EXPECT_EQ(r.frames, 2);
    EXPECT_TRUE(r.eg->hasJob(r.eg->oddBm));
    EXPECT_FALSE(r.eg->hasJob(r.eg->evenBm.get()));
    EXPECT_DOUBLE_EQ(r.eg->sb->gmtDt(), r.clock.t + 1.0 / 1440);
    EXPECT_TRUE(r.eg->timer->Enabled());
    ASSERT_TRUE(waitForMaps(*r.eg));
}

TEST(EarthGlobe, JobsRunOneAfterAnotherInOrder) {
    Renderer r;
    r.clock.set(10, 8, 10);
    r.eg->setSize(200, 100);
    EXPECT_EQ(r.eg->currentbm, r.eg->evenBm.get());
    // The even map is being made for now; the odd one waits for the next minute's instant.
    EXPECT_DOUBLE_EQ(r.eg->sb->gmtDt(), r.clock.t);
    EXPECT_EQ(r.eg->jobCount(), 2);
    ASSERT_TRUE(waitForMaps(*r.eg));
    EXPECT_DOUBLE_EQ(r.eg->sb->gmtDt(), r.clock.t + 1.0 / 1440);
}

TEST(EarthGlobe, MapsStartedBeforeTheFirstSize) {
    const std::string bin = earthtest::smallFrameFile();
    Renderer r(bin);
    r.clock.set(10, 7, 30);
    const TDateTime started = r.clock.t;
    r.eg->startMaps();
    // The current minute's map first, the next minute's behind it; nothing is drawn and the
    // timer waits for a size.
    EXPECT_EQ(r.eg->lastminute, 7);
    EXPECT_EQ(r.eg->currentbm, r.eg->oddBm);
    EXPECT_EQ(r.eg->jobCount(), 2);
    EXPECT_FALSE(r.eg->timer->Enabled());
    EXPECT_TRUE(r.eg->bm->isEmpty());
    ASSERT_TRUE(waitForMaps(*r.eg));
    EXPECT_EQ(r.frames, 0);

    // The first size in the same minute takes the maps made, and the first tick draws at once.
    r.clock.set(10, 7, 45);
    r.eg->setSize(200, 100);
    EXPECT_EQ(r.eg->jobCount(), 0);
    EXPECT_TRUE(r.eg->timer->Enabled());
    EXPECT_TRUE(sameMap(*r.eg->oddBm, *mapAt(bin, started)));
    EXPECT_TRUE(sameMap(*r.eg->evenBm, *mapAt(bin, started + 1.0 / 1440)));
    r.eg->doTimer(nullptr);
    EXPECT_EQ(r.frames, 1);
    // Later sizes make the minute's maps again, as before.
    r.eg->setSize(300, 200);
    EXPECT_EQ(r.eg->jobCount(), 2);
    ASSERT_TRUE(waitForMaps(*r.eg));

    // A first size in another minute asks for that minute's maps; a second start does nothing.
    Renderer late(bin);
    late.clock.set(10, 7, 59);
    late.eg->startMaps();
    late.clock.set(10, 8, 1);
    late.eg->setSize(200, 100);
    EXPECT_EQ(late.eg->lastminute, 8);
    EXPECT_EQ(late.eg->currentbm, late.eg->evenBm.get());
    EXPECT_TRUE(late.eg->hasJob(late.eg->evenBm.get()));
    const int jobs = late.eg->jobCount();
    late.eg->startMaps();
    EXPECT_EQ(late.eg->jobCount(), jobs);
    ASSERT_TRUE(waitForMaps(*late.eg));
    EXPECT_TRUE(sameMap(*late.eg->evenBm, *mapAt(bin, late.clock.t)));

    // Without a frame file no map is started and the first size reports as before.
    Renderer none("/nonexistent/1920.bin");
    none.eg->startMaps();
    EXPECT_EQ(none.eg->jobCount(), 0);
    none.eg->setSize(200, 100);
    EXPECT_NE(none.eg->err().find("1920.bin"), std::string::npos) << none.eg->err();
}

TEST(EarthGlobe, ResizesInARowLeaveAtMostTwoJobs) {
    Renderer r;
    r.clock.set(10, 7, 30);
    for (int i = 0; i < 10; ++i) {
        r.eg->setSize(200 + i, 100 + i);
        EXPECT_LE(r.eg->jobCount(), 2) << "after resize " << i;
    }
    // A resize in the next second asks for other instants: the waiting job takes them over.
    r.clock.set(10, 7, 31);
    r.eg->setSize(300, 200);
    EXPECT_LE(r.eg->jobCount(), 3);
    ASSERT_TRUE(waitForMaps(*r.eg));
    EXPECT_EQ(r.eg->bm->width(), 300);
}

// Back after whole hours, in the same minute of the hour: a new minute all the same. The maps on
// hand are an hour old, and so are the labels' local times.
TEST(EarthGlobe, ResumeWholeHoursLaterMakesTheMapsAnew) {
    Renderer r;
    r.clock.set(10, 7, 30);
    r.eg->setSize(200, 100);
    ASSERT_TRUE(waitForMaps(*r.eg));
    r.eg->pause();
    r.clock.t += 1.0 / 24; // 11:07:30
    r.eg->resume();
    EXPECT_EQ(r.eg->jobCount(), 2);
    EXPECT_EQ(r.eg->timer->Tag, 1);
    ASSERT_TRUE(waitForMaps(*r.eg));
    // The sun object was last set for the next minute's map: 11:08:30.
    EXPECT_NEAR(r.eg->sb->gmtDt(), r.clock.t + 60.0 / 86400, 1e-6);
    // The first tick takes the minute as new: the next map is asked for again.
    r.eg->doTimer(nullptr);
    EXPECT_EQ(r.eg->jobCount(), 1);
    ASSERT_TRUE(waitForMaps(*r.eg));
    r.eg->pause();
}

TEST(EarthGlobe, ResumeInANewMinuteQueuesNoDuplicate) {
    Renderer r;
    r.clock.set(10, 7, 30);
    r.eg->setSize(200, 100);
    ASSERT_TRUE(waitForMaps(*r.eg));
    r.eg->pause();

    // Back within the same minute: no map work, and turning goes on at once.
    r.clock.set(10, 7, 50);
    r.eg->resume();
    EXPECT_EQ(r.eg->jobCount(), 0);
    EXPECT_EQ(r.eg->timer->Interval(), 1u);
    r.eg->pause();

    // Back two minutes later: the current map first, the first tick half a second later at the
    // latest.
    r.clock.set(10, 9, 5);
    r.eg->resume();
    EXPECT_EQ(r.eg->currentbm, r.eg->oddBm);
    EXPECT_EQ(r.eg->timer->Interval(), 500u);
    EXPECT_EQ(r.eg->timer->Tag, 1);
    EXPECT_EQ(r.eg->jobCount(), 2);
    // Once the map on show is made the globe turns from the clock's next tick on, while the next
    // minute's map is made.
    for (int i = 0; i < 2000 && r.eg->hasJob(r.eg->currentbm); ++i) {
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(r.eg->hasJob(r.eg->currentbm));
    EXPECT_TRUE(r.eg->timer->Enabled());
    EXPECT_EQ(r.eg->timer->Interval(), 1u);
    EXPECT_EQ(r.eg->timer->Tag, 0);
    // The first tick finds the new minute and asks for the next map again: it replaces the one
    // waiting.
    r.eg->doTimer(nullptr);
    EXPECT_LE(r.eg->jobCount(), 2);
    EXPECT_EQ(r.eg->timer->Interval(), 1u);
    EXPECT_EQ(r.eg->timer->Tag, 0);
    EXPECT_EQ(r.eg->lastminute, 9);
    ASSERT_TRUE(waitForMaps(*r.eg));
    // Paused, the timer stays as it is when a map comes.
    r.eg->pause();
    r.clock.set(10, 11, 5);
    r.eg->resume();
    r.eg->pause();
    ASSERT_TRUE(waitForMaps(*r.eg));
    EXPECT_FALSE(r.eg->timer->Enabled());
    EXPECT_EQ(r.eg->timer->Tag, 1);
}

TEST(EarthGlobe, TheDiscsBandsHoldEveryPixelOnTheSphere) {
    for (const int radius : {0, 1, 7, 124, 436}) {
        SCOPED_TRACE(radius);
        Tglobe gb;
        gb.setTilt(30);
        gb.initGenericGlobe(radius);
        const int x = 300, y = 200, side = 2 * radius + 1;
        const std::vector<TRect> bands = discBands(x, y, radius);
        int64_t area = 0;
        for (const TRect& b : bands) area += int64_t(b.Right - b.Left) * (b.Bottom - b.Top);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                if (gb.grid()[static_cast<size_t>(j) * side + i].lng == globeOffSphere) continue;
                const int px = x - radius + i, py = y - radius + j;
                const bool inBand = std::any_of(bands.begin(), bands.end(), [&](const TRect& b) {
                    return px >= b.Left && px < b.Right && py >= b.Top && py < b.Bottom;
                });
                ASSERT_TRUE(inBand) << "pixel " << i << ", " << j;
            }
        // Less than the square with a pixel to spare round it, once the disc is large.
        if (radius > 100) {
            EXPECT_LT(area, int64_t(side + 2) * (side + 2) * 17 / 20);
        }
    }
}

TEST(EarthGlobe, NothingBeforeTheFirstSize) {
    Renderer r;
    r.clock.set(10, 7, 30);
    r.eg->locations->add("Somewhere");
    r.eg->resume();
    r.eg->locations->refreshTimes(r.clock.t);
    EXPECT_EQ(r.eg->locations->getItem(0)->dt, 0);
    r.eg->doTimer(nullptr);
    EXPECT_EQ(r.eg->jobCount(), 0);
    EXPECT_EQ(r.frames, 0);
    EXPECT_FALSE(r.eg->timer->Enabled() && r.eg->currentbm);
}

TEST(EarthGlobe, FrameFileChanges) {
    const std::string a = earthtest::smallFrameFile("a.bin"), b = earthtest::smallFrameFile("b.bin");
    Renderer r(a);
    r.clock.set(10, 7, 30);
    r.eg->setSize(200, 100);
    ASSERT_TRUE(waitForMaps(*r.eg));
    const TsunEle2* builder = r.eg->se.get();

    // The same file changes nothing and does not pause the globe.
    r.eg->setBinFile(a);
    EXPECT_EQ(r.eg->se.get(), builder);
    EXPECT_TRUE(r.eg->timer->Enabled());
    EXPECT_EQ(r.eg->jobCount(), 0);

    // Another file while a map is being made: the work stops and both maps are made anew.
    r.clock.set(10, 8, 0);
    r.eg->doTimer(nullptr);
    ASSERT_TRUE(r.eg->jobRunning());
    TrawBitmap24 lastFrame;
    lastFrame.setsize(r.eg->bm->width(), r.eg->bm->height());
    for (int y = 0; y < lastFrame.height(); ++y)
        std::memcpy(lastFrame.rowPt(y), r.eg->bm->rowPt(y), static_cast<size_t>(3 * lastFrame.width()));
    r.eg->setBinFile(b);
    EXPECT_EQ(r.eg->binfile(), b);
    EXPECT_EQ(r.eg->lastminute, 8);
    EXPECT_EQ(r.eg->currentbm, r.eg->evenBm.get());
    EXPECT_TRUE(r.eg->hasJob(r.eg->evenBm.get()));
    EXPECT_TRUE(r.eg->timer->Enabled());
    // Meanwhile the timer draws no frame of its own (the globe stands still on its last frame),
    // while a frame asked for, as a zoom's redraw asks, is drawn from the old file's map: the
    // last frame again. That map is let go once the new file's first map is made, and the timer's
    // frames come again.
    ASSERT_NE(r.eg->oldMap, nullptr);
    const int before = r.frames;
    r.eg->doTimer(nullptr);
    EXPECT_EQ(r.frames, before);
    r.eg->redraw();
    EXPECT_EQ(r.frames, before + 1);
    EXPECT_TRUE(sameMap(*r.eg->bm, lastFrame));
    ASSERT_TRUE(waitForMaps(*r.eg));
    EXPECT_EQ(r.eg->oldMap, nullptr);
    EXPECT_EQ(r.eg->oldSe, nullptr);
    r.eg->doTimer(nullptr);
    EXPECT_EQ(r.frames, before + 2);
}

TEST(EarthGlobe, RadiusRules) {
    struct Case {
        const char* name;
        int w, h;
        int zoom; // -1 never written, 0 false, 1 true
        double radiusF;
    };
    const Case cases[] = {
        {"new renderer, tall frame", 100, 200, -1, 0.83},
        {"zoomed", 200, 100, 1, 1.6},
        {"wide frame", 200, 100, 0, 0.83},
        {"tall frame", 100, 200, 0, 0.7},
        {"square frame", 150, 150, 0, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearthGlobe eg(earthtest::smallFrameFile());
        eg.bm->setsize(c.w, c.h);
        if (c.zoom >= 0) eg.setZoomed(c.zoom == 1);
        EXPECT_DOUBLE_EQ(eg.radiusF, c.radiusF);
    }
}

TEST(EarthGlobe, ZoomedGlobeLargerThanTheFrame) {
    Renderer r;
    r.clock.set(10, 7, 30);
    r.eg->setSize(100, 100);
    r.eg->setZoomed(true);
    ASSERT_TRUE(waitForMaps(*r.eg));
    r.eg->redraw();
    EXPECT_EQ(r.eg->gb->radius, 80);
    // The disc reaches past the corners: every pixel of the frame is on it, none keeps the
    // background, and the parts beyond the frame are left out.
    int background = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            Tbgr c;
            r.eg->bm->getPixel(x, y, c);
            background += c == Tbgr{};
        }
    EXPECT_EQ(background, 0);
}

TEST(EarthGlobe, FrameEqualsThePerPixelCallback) {
    Renderer r;
    r.clock.set(10, 7, 30);
    backcolour = 0x00402010;
    r.eg->setSize(160, 120);
    ASSERT_TRUE(waitForMaps(*r.eg));
    r.eg->gb->setCentreLong(37.25);
    r.eg->redraw();
    TrawBitmap24 fast;
    fast.setsize(160, 120);
    for (int y = 0; y < 120; ++y) std::memcpy(fast.rowPt(y), r.eg->bm->rowPt(y), 3 * 160);
    r.eg->bm->fillAll(r.eg->backBgr);
    r.eg->gb->Draw(80, 60, r.eg->gb->radius, [&](TObject* s) { r.eg->doPixel(s); });
    EXPECT_TRUE(sameMap(fast, *r.eg->bm));
    EXPECT_EQ(r.eg->backBgr, (Tbgr{0x40, 0x20, 0x10}));
    backcolour = 0;
}

TEST(EarthGlobe, FailingFrameHandlerDoesNotStopTheTicks) {
    Renderer r;
    int calls = 0;
    r.eg->onPaint = [&](TObject*) {
        ++calls;
        throw std::runtime_error("paint failed");
    };
    r.clock.set(10, 7, 30);
    r.eg->setSize(200, 100);
    ASSERT_TRUE(waitForMaps(*r.eg));
    r.eg->doTimer(nullptr);
    r.eg->doTimer(nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(r.eg->timer->Enabled());
}

TEST(EarthGlobe, FreedWhileAMapIsMade) {
    for (int i = 0; i < 3; ++i) {
        Renderer r;
        r.clock.set(10, 7, 30);
        r.eg->setSize(200, 100);
        ASSERT_TRUE(r.eg->jobRunning());
        r.eg.reset();
        // A finished worker's handed call that comes after the renderer has gone does nothing.
        CheckSynchronize();
    }
}

// The frame frees the grid workers that have ended; that must not run the map workers' calls
// handed to this thread in the middle of the frame.
TEST(EarthGlobe, AnEndedGridWorkerIsFreedWithoutRunningHandedCalls) {
    auto grid = std::make_unique<TgridThread>();
    grid->gb = std::make_unique<Tglobe>();
    grid->radius = 20;
    grid->mapW = 64;
    grid->mapH = 32;
    grid->Start();
    grid->waitMade();
    for (int i = 0; i < 2000 && !grid->Finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(grid->Finished());
    bool ran = false;
    std::thread([&ran] { QueueMain([&ran] { ran = true; }); }).join();
    grid.reset();
    EXPECT_FALSE(ran);
    CheckSynchronize();
    EXPECT_TRUE(ran);
}

TEST(EarthGlobe, AFrameFileThatCannotBeReadIsSaidOnTheDisc) {
    const std::string dir = std::string(std::getenv("HOME")) + "/badframes/";
    std::filesystem::create_directories(dir);
    std::string good;
    ASSERT_TRUE(ReadFileBytes(earthtest::smallFrameFile(), good));
    ASSERT_TRUE(WriteFileBytes(dir + "short.bin", good.substr(0, good.size() / 2)));
    ASSERT_TRUE(WriteFileBytes(dir + "text.bin", "[settings]\nnot a frame file\n"));
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", dir + "none.bin", "is missing"},
        {"cut short", dir + "short.bin", "is damaged"},
        {"not a frame file", dir + "text.bin", "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer r(c.file);
        r.clock.set(10, 7, 30);
        r.eg->setSize(400, 300);
        EXPECT_EQ(r.eg->jobCount(), 0);
        const std::string reason = "the frame file " + c.file + " " + c.reason;
        EXPECT_NE(r.eg->frameFailure.find(reason), std::string::npos) << r.eg->frameFailure;
        EXPECT_NE(r.eg->err().find(reason), std::string::npos) << r.eg->err();
        EXPECT_NE(earthtest::logText().find(reason), std::string::npos);
        r.eg->doTimer(nullptr);
        EXPECT_EQ(r.frames, 1);
        // No white disc: a dark one with the reason in white letters.
        Tbm24& bm = *r.eg->bm;
        int white = 0, grey = 0;
        for (int y = 40; y < 260; ++y)
            for (int x = 90; x < 310; ++x) {
                Tbgr p;
                bm.getPixel(x, y, p);
                white += std::min({p.blue, p.green, p.red}) > 180; // smoothed letters
                grey += p == Tbgr{0x40, 0x40, 0x40};
            }
        EXPECT_GT(white, 60) << "letters";
        EXPECT_LT(white, 220 * 220 / 4) << "not a white disc";
        EXPECT_GT(grey, 220 * 220 / 3);
        Tbgr corner;
        bm.getPixel(0, 0, corner);
        EXPECT_EQ(corner, Tbgr{});
        // Places down the disc's middle, where the reason is written: their labels do not cover it.
        std::vector<TPoint> letters;
        for (int y = 0; y < bm.height(); ++y)
            for (int x = 0; x < bm.width(); ++x) {
                Tbgr p;
                bm.getPixel(x, y, p);
                if (std::min({p.blue, p.green, p.red}) > 180) letters.push_back(Point(x, y));
            }
        for (int lat = -80; lat <= 80; lat += 5) {
            Tcity& place = *r.eg->locations->getItem(r.eg->locations->add("A place in the middle of the disc"));
            place.lat = lat;
            place.Long = r.eg->gb->centreLong();
        }
        r.eg->locations->refreshTimes(r.clock.t);
        r.eg->redraw();
        int covered = 0;
        for (const TPoint& pt : letters) {
            Tbgr p;
            bm.getPixel(pt.X, pt.Y, p);
            covered += std::min({p.blue, p.green, p.red}) <= 180;
        }
        EXPECT_EQ(covered, 0) << "of " << letters.size() << " letter pixels";
        savePng(bm, besideTheProgram(std::string("frame_failure_") + (c.name[0] == 'm' ? "missing" : "damaged") + ".png"));
    }
}

TEST(EarthGlobe, TurnsOnTheMessageLoop) {
    // The real timer and the workers' hand-over through the message loop: maps finish, frames
    // follow, each turning the globe by the step.
    Renderer r;
    r.clock.set(10, 7, 30);
    const double centre = r.eg->gb->centreLong();
    r.eg->setSize(200, 100);
    for (int i = 0; i < 100 && r.frames < 3; ++i) Application->ProcessMessagesFor(20);
    r.eg->pause();
    ASSERT_GE(r.frames, 3);
    EXPECT_EQ(r.eg->jobCount(), 0);
    EXPECT_NEAR(r.eg->gb->centreLong(), centre + 0.5 * r.frames, 1e-9);
}
