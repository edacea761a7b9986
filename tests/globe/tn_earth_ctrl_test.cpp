// The globe control with mouse events as the message hook hands them over and a tick count the
// test sets: grabbing and turning the globe, the fling, the wall-clock form, and the zone hint
// from a small zone grid and places database.
#include "earthtest.h"
#include "forms.h"
#include "pngtest.h"
#include "r_depthBase.h"
#include "sqlitetest.h"
#include "tn_globe.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Ctrl {
    earthtest::TestClock clock;
    uint32_t tick = 1000;
    std::unique_ptr<TearthCtrl> c;
    Ctrl() {
        c = std::make_unique<TearthCtrl>(nullptr, earthtest::smallFrameFile("ctrl.bin"));
        c->ticks = [this] { return tick; };
        c->eg->clock = [this] { return clock.t; };
        clock.set(15, 7, 0);
        c->SetBounds(0, 0, 400, 300);
        EXPECT_TRUE(earthtest::waitForMaps(*c->eg));
        c->eg->gb->setTilt(0);
        c->eg->redraw(); // sets the disc's radius
    }
    // One mouse notification at a client position (1 move, 2 left down, 3 left up).
    void mouse(int code, int x, int y) {
        c->mouseEvent = code;
        c->mousex = x;
        c->mousey = y;
        c->doMouseEvent(c.get());
    }
    double longAt(int x, int y) {
        double lng = 0, lat = 0;
        EXPECT_TRUE(c->eg->gb->getLL(x - 200, y - 150, lng, lat));
        return lng;
    }
    double latAt(int x, int y) {
        double lng = 0, lat = 0;
        EXPECT_TRUE(c->eg->gb->getLL(x - 200, y - 150, lng, lat));
        return lat;
    }
};

} // namespace

TEST(EarthCtrl, ResizeSetsUpTheRenderer) {
    Ctrl t;
    EXPECT_EQ(t.c->eg->bm->width(), 400);
    EXPECT_EQ(t.c->eg->centrex, 200);
    // The first size's map on show is made: the globe turns on every tick.
    EXPECT_EQ(t.c->eg->timer->Interval(), 1u);
    EXPECT_EQ(t.c->eg->gb->radius, 124); // 150 x 0.83 = 124.5, rounded to even
    // An odd width loses a column; a control narrower than 100 pixels is ignored.
    t.c->SetBounds(0, 0, 301, 200);
    EXPECT_EQ(t.c->eg->bm->width(), 300);
    // A new size: its maps are made again, and the first tick comes half a second later at the
    // latest.
    EXPECT_EQ(t.c->eg->timer->Interval(), 500u);
    EXPECT_EQ(t.c->eg->timer->Tag, 1);
    t.c->SetBounds(0, 0, 99, 200);
    EXPECT_EQ(t.c->eg->bm->width(), 300);
    EXPECT_TRUE(earthtest::waitForMaps(*t.c->eg));
}

TEST(EarthCtrl, TakesARendererMadeBeforeIt) {
    const std::string bin = earthtest::smallFrameFile("ctrl.bin");
    earthtest::TestClock clock;
    clock.set(15, 7, 0);
    auto early = std::make_unique<TearthGlobe>(bin);
    early->clock = [&clock] { return clock.t; };
    early->startMaps();
    ASSERT_TRUE(earthtest::waitForMaps(*early));
    TearthGlobe* made = early.get();
    TearthCtrl c(nullptr, bin, std::move(early));
    EXPECT_EQ(c.eg.get(), made);
    // Its maps are made already: the first tick after the first size comes at once.
    c.SetBounds(0, 0, 400, 300);
    EXPECT_EQ(c.eg->jobCount(), 0);
    EXPECT_EQ(c.eg->timer->Interval(), 1u);
    EXPECT_EQ(c.eg->timer->Tag, 0);
    EXPECT_TRUE(c.eg->timer->Enabled());
    c.eg->pause();

    // One made for another frame file is not taken.
    TearthCtrl other(nullptr, bin, std::make_unique<TearthGlobe>(bin + ".other"));
    EXPECT_EQ(other.eg->binfile(), bin);
}

TEST(EarthCtrl, PaintShowsTheFrame) {
    Ctrl t;
    t.clock.set(15, 7, 1);
    t.c->eg->doTimer(nullptr);
    t.c->PaintTo();
    Tbgr c;
    t.c->eg->bm->getPixel(200, 150, c);
    EXPECT_NE(c, Tbgr{});
    EXPECT_EQ(t.c->PaintedPixel(200, 150), colouri(c));
    EXPECT_EQ(t.c->PaintedPixel(5, 5), clBlack);
}

TEST(EarthCtrl, DragKeepsTheGrabbedPointUnderTheCursor) {
    Ctrl t;
    t.c->eg->deltaR = -0.5;
    const double grabbed = t.longAt(200, 150);
    t.mouse(2, 200, 150);
    ASSERT_TRUE(t.c->dragging);
    EXPECT_EQ(t.c->eg->deltaR, 0); // a press stops the turning
    for (int x : {230, 260, 180}) {
        SCOPED_TRACE(x);
        t.mouse(1, x, 150);
        EXPECT_NEAR(t.longAt(x, 150), grabbed, 1e-9);
        EXPECT_NEAR(t.c->eg->gb->tilt(), 0, 1e-9);
    }

    // Ten degrees of latitude dragged tilt the globe ten degrees.
    const int y = 150 - static_cast<int>(std::nearbyint(125 * std::sin(10 * M_PI / 180)));
    const double lat = t.latAt(180, y);
    t.mouse(1, 180, y);
    EXPECT_NEAR(t.c->eg->gb->tilt(), -lat, 1e-9);
    EXPECT_NEAR(lat, 10, 0.5);
}

TEST(EarthCtrl, Fling) {
    struct Case {
        const char* name;
        int moveAfter;    // ms after the press; -1: no movement
        int releaseAfter; // ms after the press
        int releaseX;
        bool flings;
    };
    const Case cases[] = {
        {"throw", 50, 100, 230, true},
        {"click without movement", -1, 0, 200, false},
        {"release long after the last move", 50, 260, 230, false},
        {"release off the disc", 50, 100, 390, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Ctrl t;
        t.tick = 5000;
        t.mouse(2, 200, 150);
        if (k.moveAfter >= 0) {
            t.tick = 5000 + k.moveAfter;
            t.mouse(1, 230, 150);
        }
        const double dragged = t.c->eg->gb->centreLong() - t.c->startCentreLong;
        t.tick = 5000 + k.releaseAfter;
        t.mouse(3, k.releaseX, 150);
        EXPECT_FALSE(t.c->dragging);
        if (k.flings) {
            EXPECT_NE(dragged, 0);
            EXPECT_DOUBLE_EQ(t.c->eg->deltaR, dragged * -25.0 / k.releaseAfter);
        } else {
            EXPECT_EQ(t.c->eg->deltaR, 0);
        }
    }
}

// The centre longitude is kept within -180..180: a throw that carries it, or the grabbed point,
// across the antimeridian flings at the speed and in the direction of the drag, not at the 360
// degrees of the wrap.
TEST(EarthCtrl, FlingAcrossTheAntimeridian) {
    for (const double centre : {-175.0, 179.0, 10.0}) {
        SCOPED_TRACE(centre);
        Ctrl t;
        t.c->eg->gb->setCentreLong(centre);
        t.c->eg->redraw();
        // 30 pixels right of the centre, on the equator: the grabbed point moves that far east.
        const double step = t.longAt(230, 150) - t.longAt(200, 150);
        const double east = std::remainder(step, 360.0);
        ASSERT_GT(east, 5);
        t.tick = 5000;
        t.mouse(2, 200, 150);
        t.tick = 5050;
        t.mouse(1, 230, 150);
        // The grabbed point is under the cursor, the centre turned west by as much.
        EXPECT_NEAR(std::remainder(t.longAt(230, 150) - centre, 360.0), 0, 1e-6);
        EXPECT_NEAR(std::remainder(t.c->eg->gb->centreLong() - (centre - east), 360.0), 0, 1e-6);
        t.tick = 5100;
        t.mouse(3, 230, 150);
        EXPECT_NEAR(t.c->eg->deltaR, -east * -25.0 / 100, 1e-9);
    }
}

namespace {
// A window that records the messages it is sent.
class Receiver : public TWinControl {
  public:
    Receiver() : TWinControl(nullptr) {}
    std::vector<TMessage> got;
    void WndProc(TMessage& m) override {
        got.push_back(m);
        TWinControl::WndProc(m);
    }
};
} // namespace

TEST(EarthCtrl, WallClockShowsNoHintAndForwardsMoves) {
    Ctrl t;
    Receiver saver;
    t.c->asWallClock = true;
    t.c->saverWnd = saver.Handle();
    t.c->doMouseMove(t.c.get(), 0, 321, 123);
    ASSERT_EQ(saver.got.size(), 1u);
    EXPECT_EQ(saver.got[0].Msg, WM_MOUSEMOVE);
    EXPECT_EQ(saver.got[0].WParam, 0u);
    EXPECT_EQ(saver.got[0].LParam, 321 | 123 << 16);
    t.mouse(1, 200, 150);
    EXPECT_FALSE(t.c->eh->Visible());
    EXPECT_EQ(t.c->lastid, 0u);
    // In the main program there is no saver window and nothing is sent.
    t.c->saverWnd = nullptr;
    t.c->doMouseMove(t.c.get(), 0, 1, 1);
    EXPECT_EQ(saver.got.size(), 1u);
}

TEST(EarthCtrl, ZoneHint) {
    const std::string dir = sqlDir("hint");
    // Zone 7 over a box around London, zone 9 (no row) east of it, the empty marker to the west.
    Tdepth2 grid;
    grid.setSize(3600, 1800);
    grid.clearZero();
    for (int row = 370; row < 400; ++row)
        for (int col = 1790; col < 1810; ++col) grid.setitem(col, row, 7);
    for (int col = 1810; col < 1830; ++col) grid.setitem(col, 385, 9);
    grid.setitem(1780, 385, -1);
    ASSERT_TRUE(grid.savetofile(dir + "tz.bin"));
    makeDb(dir + "places.db", {"CREATE TABLE timezones (id INTEGER, name TEXT, tz TEXT)",
                               "INSERT INTO timezones VALUES (7, 'London zone', 'GMT Standard Time')"});

    Ctrl t;
    t.c->setLLmap(dir + "tz.bin");
    t.c->setPlaces(dir + "places.db");
    ASSERT_TRUE(t.c->zoneGrid() && t.c->db2);
    t.c->eg->gmtDt = getDateman()->EncodeDateTime(2024, 2, 5, 15, 7, 0);

    t.c->showLL(50, 60, true, 0.3, 51.5);
    EXPECT_EQ(t.c->lastid, 7u);
    EXPECT_EQ(t.c->eh->line1, "London zone");
    EXPECT_EQ(t.c->eh->line2, "3:07 p.m.  Monday 5");
    EXPECT_TRUE(t.c->eh->Visible());
    EXPECT_EQ(t.c->eh->Left(), 58);
    EXPECT_EQ(t.c->eh->Top(), 68);
    EXPECT_EQ(t.c->eh->Width(), t.c->eh->bm->width());
    EXPECT_EQ(t.c->hintQueries, 1);

    // Within the zone and the minute: no new query. A new minute asks again.
    t.c->showLL(52, 61, true, 0.5, 51.4);
    EXPECT_EQ(t.c->hintQueries, 1);
    t.c->eg->gmtDt += 1.0 / 1440;
    t.c->showLL(52, 61, true, 0.5, 51.4);
    EXPECT_EQ(t.c->hintQueries, 2);
    EXPECT_EQ(t.c->eh->line2, "3:08 p.m.  Monday 5");

    // The box as painted: black frame, yellow ground, the two lines.
    t.c->eh->PaintTo();
    EXPECT_EQ(t.c->eh->PaintedPixel(0, 0), clBlack);
    EXPECT_EQ(t.c->eh->PaintedPixel(2, t.c->eh->Height() - 2), 0x0000FFFF);
    savePng(*t.c->eh->bm, besideTheProgram("earth_hint.png"));

    // A zone without a row keeps the text; no zone, the empty marker and cells past the grid's
    // edges hide the hint.
    t.c->showLL(52, 61, true, 2, 51.5);
    EXPECT_EQ(t.c->lastid, 9u);
    EXPECT_EQ(t.c->eh->line1, "London zone");
    struct Case {
        const char* name;
        double lng, lat;
    };
    const Case none[] = {
        {"ocean", 50, 0}, {"empty marker", -2, 51.5}, {"longitude 180", 180, 0}, {"south pole", 0, -90}};
    for (const Case& k : none) {
        SCOPED_TRACE(k.name);
        t.c->showLL(10, 10, true, k.lng, k.lat);
        EXPECT_EQ(t.c->lastid, 0u);
        EXPECT_FALSE(t.c->eh->Visible());
    }
    // Off the disc.
    t.c->showLL(10, 10, false, 0.3, 51.5);
    EXPECT_FALSE(t.c->eh->Visible());

    // Missing files disable the hint.
    t.c->setLLmap(dir + "none.bin");
    t.c->showLL(50, 60, true, 0.3, 51.5);
    EXPECT_FALSE(t.c->eh->Visible());

    // A places.db that is missing or is no database leaves no connection, and the log says why.
    WriteFileBytes(dir + "text.db", "[settings]\nnot a database, though long enough for a database's header\n");
    for (const char* name : {"gone.db", "text.db"}) {
        t.c->setPlaces(dir + name);
        EXPECT_EQ(t.c->db2, nullptr);
    }
    const std::string log = earthtest::logText();
    EXPECT_NE(log.find("there is no " + dir + "gone.db: no zone hint and no predefined places"), std::string::npos) << log;
    EXPECT_NE(log.find(dir + "text.db cannot be read as a database"), std::string::npos) << log;
}

TEST(EarthCtrl, HintFollowsTheCursorAndGoesWhenItLeaves) {
    const std::string dir = sqlDir("hint2");
    Tdepth2 grid;
    grid.setSize(3600, 1800);
    grid.clearZero();
    for (int row = 850; row < 950; ++row)
        for (int col = 1750; col < 1850; ++col) grid.setitem(col, row, 3);
    ASSERT_TRUE(grid.savetofile(dir + "tz.bin"));
    makeDb(dir + "places.db", {"CREATE TABLE timezones (id INTEGER, name TEXT, tz TEXT)",
                               "INSERT INTO timezones VALUES (3, 'Gulf zone', 'Greenwich Standard Time')"});
    Ctrl t;
    t.c->setLLmap(dir + "tz.bin");
    t.c->setPlaces(dir + "places.db");
    t.c->eg->gb->setCentreLong(0);
    t.c->eg->deltaR = 0;
    t.c->eg->redraw();
    // Over the disc's centre (0, 0) without a button: the hint comes, and frames keep it there.
    HWND h = t.c->Handle();
    SimulateMouse(h, WM_MOUSEMOVE, 200, 150);
    EXPECT_TRUE(t.c->eh->Visible());
    EXPECT_EQ(t.c->eh->line1, "Gulf zone");
    EXPECT_EQ(t.c->eh->Left(), 208);
    t.c->doMouseEvent(t.c->eg.get());
    EXPECT_TRUE(t.c->eh->Visible());
    // The cursor leaves the control: the hint goes and the next frames do not bring it back.
    SimulateMouse(h, WM_MOUSEMOVE, 500, 150);
    t.mouse(6, 500, 150);
    EXPECT_FALSE(t.c->eh->Visible());
    t.c->doMouseEvent(t.c->eg.get());
    EXPECT_FALSE(t.c->eh->Visible());
    // Back over the disc; a frame places the hint at the cursor as the loop last saw it.
    SimulateMouse(h, WM_MOUSEMOVE, 201, 151);
    EXPECT_TRUE(t.c->eh->Visible());
    t.c->doMouseEvent(t.c->eg.get());
    EXPECT_TRUE(t.c->eh->Visible());
    EXPECT_EQ(t.c->eh->Left(), 209);
    EXPECT_EQ(t.c->eh->Top(), 159);
}

TEST(EarthCtrl, CellRunsHoldEveryBoxAndNoUntouchedCell) {
    const TRect bounds = Rect(0, 0, 300, 200);
    // A few shapes: nothing; one box inside a cell; one across cells and off the bounds; two boxes
    // of one column of cells, merged into one tall run.
    EXPECT_TRUE(cellRuns({}, bounds, 32).empty());
    EXPECT_TRUE(cellRuns({Rect(-50, -50, -1, -1)}, bounds, 32).empty());
    EXPECT_EQ(cellRuns({Rect(3, 4, 10, 12)}, bounds, 32), (std::vector<TRect>{Rect(0, 0, 32, 32)}));
    EXPECT_EQ(cellRuns({Rect(250, 190, 400, 260)}, bounds, 32), (std::vector<TRect>{Rect(224, 160, 300, 200)}));
    EXPECT_EQ(cellRuns({Rect(40, 5, 50, 10), Rect(33, 70, 60, 90)}, bounds, 32),
              (std::vector<TRect>{Rect(32, 0, 64, 32), Rect(32, 64, 64, 96)}));
    EXPECT_EQ(cellRuns({Rect(40, 5, 50, 40)}, bounds, 32), (std::vector<TRect>{Rect(32, 0, 64, 64)}));

    // Many boxes: every pixel of a box is in a run, the runs do not overlap, and every cell of a
    // run is touched by a box.
    uint32_t s = 99;
    auto next = [&s](int n) {
        s = s * 1664525u + 1013904223u;
        return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
    };
    for (const int count : {3, 40, 400}) {
        SCOPED_TRACE(count);
        std::vector<TRect> boxes;
        for (int i = 0; i < count; ++i) {
            const int x = next(340) - 20, y = next(240) - 20;
            boxes.push_back(Rect(x, y, x + 1 + next(60), y + 1 + next(25)));
        }
        const std::vector<TRect> runs = cellRuns(boxes, bounds, 32);
        std::vector<int> inRuns(300 * 200, 0);
        for (const TRect& r : runs)
            for (int y = r.Top; y < r.Bottom; ++y)
                for (int x = r.Left; x < r.Right; ++x) ++inRuns[static_cast<size_t>(y) * 300 + x];
        int missing = 0, twice = 0;
        for (const int k : inRuns) twice += k > 1;
        for (const TRect& b : boxes)
            for (int y = std::max(b.Top, 0); y < std::min(b.Bottom, 200); ++y)
                for (int x = std::max(b.Left, 0); x < std::min(b.Right, 300); ++x)
                    missing += inRuns[static_cast<size_t>(y) * 300 + x] == 0;
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(twice, 0);
        for (const TRect& r : runs)
            for (int cy = r.Top; cy < r.Bottom; cy += 32)
                for (int cx = r.Left; cx < r.Right; cx += 32) {
                    const TRect cellBox = Rect(cx, cy, cx + 32, cy + 32);
                    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const TRect& b) {
                        return b.Left < cellBox.Right && b.Right > cellBox.Left && b.Top < cellBox.Bottom &&
                               b.Bottom > cellBox.Top;
                    })) << "cell at " << cx << "," << cy;
                }
        if (count == 400) {
            EXPECT_LT(runs.size(), 60u);
        }
    }
}
