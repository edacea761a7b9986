// The clock panel, the logo panel and the globe page offscreen, with clocks the tests set: the
// clock's texts and hands, its one worker at a time, the logo's layout and clock box, the page's
// layout for the window's shape, zoom and the choice of imagery, the wall clock's click, and a
// picture of the whole page from the real data.
#include "datadir.h"
#include "earthtest.h"
#include "forms.h"
#include "imaging.h"
#include "pngtest.h"
#include "process.h"
#include "r_Font.h"
#include "r_LiteIni.h"
#include "sqlitetest.h"
#include "tn_globe.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <numbers>
#include <vector>

namespace {

TDateTime at(int year, int month, int day, int hour, int minute, int second) {
    return getDateman()->EncodeDateTime(year, month, day, hour, minute, second);
}

// Runs the handed calls until the clock panel's worker is done; false after ten seconds.
bool waitForClock(TclockCtrl& c) {
    for (int i = 0; i < 2000 && c.workerRunning(); ++i) {
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !c.workerRunning();
}

// A picture file of w x h pixels in the given codec's format ("bmp", "png", "jpeg", "tiff").
std::string pictureFile(const std::string& dir, const std::string& name, const std::string& fmt, int w, int h,
                        TColor colour) {
    TBitmap b;
    b.setPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Canvas()->Brush.Color = colour;
    b.Canvas()->FillRect(TRect{0, 0, w, h});
    TWICImage img;
    img.Assign(&b);
    const std::string path = dir + name;
    EXPECT_TRUE(img.SaveToFile(path, fmt)) << img.err;
    return path;
}

bool near(const Tbgr& c, TColor colour, int tolerance = 40) {
    return std::abs(c.red - int(colour & 0xFF)) <= tolerance &&
           std::abs(c.green - int((colour >> 8) & 0xFF)) <= tolerance &&
           std::abs(c.blue - int((colour >> 16) & 0xFF)) <= tolerance;
}

// Pixels of about that colour within the box of the bitmap.
int countColour(TrawBitmap24& b, const TRect& box, TColor colour, int tolerance = 40) {
    int n = 0;
    for (int y = std::max(0, box.Top); y < std::min(b.height(), box.Bottom); ++y)
        for (int x = std::max(0, box.Left); x < std::min(b.width(), box.Right); ++x) {
            Tbgr c;
            b.getPixel(x, y, c);
            n += near(c, colour, tolerance);
        }
    return n;
}

int countColour(TBitmap& b, const TRect& box, TColor colour, int tolerance = 40) {
    int n = 0;
    for (int y = std::max(0, box.Top); y < std::min(b.Height(), box.Bottom); ++y) {
        const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
        for (int x = std::max(0, box.Left); x < std::min(b.Width(), box.Right); ++x)
            n += near(Tbgr{row[3 * x], row[3 * x + 1], row[3 * x + 2]}, colour, tolerance);
    }
    return n;
}

} // namespace

// ---- clock panel ----

TEST(ClockPanel, Texts) {
    struct Case {
        const char* name;
        bool use24;
        int hour, minute, sec;
        const char* full;
        const char* shortText;
    };
    const Case cases[] = {
        {"just after midnight", false, 0, 0, 5, "12:00:05 a.m.", "12:00"},
        {"afternoon", false, 13, 7, 9, "1:07:09 p.m.", "1:07"},
        {"noon", false, 12, 0, 0, "12:00:00 p.m.", "12:00"},
        {"24-hour midnight", true, 0, 0, 5, "0:00:05", "0:00"},
        {"24-hour afternoon", true, 13, 7, 9, "13:07:09", "13:07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TclockThread::fullText(c.use24, c.hour, c.minute, c.sec), c.full);
        EXPECT_EQ(TclockThread::shortText(c.use24, c.hour, c.minute), c.shortText);
    }
}

TEST(ClockPanel, HandsAtThreeOClockAndTheTwoColoursOfTheTime) {
    // A black face: what is drawn is the hands and the text.
    TrawBitmap24 face, frame;
    face.setsize(200, 250);
    face.fillBlack();
    frame.setsize(200, 250);
    frame.fillBlack();
    HFONT font = fontman->anglefont(200 / 8, 0, false, false, "Calibri");
    SelectObject(frame.dc(), font);
    SetBkColor(frame.dc(), clBlack);
    SetBkMode(frame.dc(), OPAQUE);
    TclockThread t;
    t.topbm = &frame;
    t.bm = &face;
    t.hour = 3;
    t.draw();
    // The hour hand runs right from the centre (100, 100), the minute hand straight up; the second
    // hand's red is up too, and nothing is drawn to the left or below.
    const TColor hand = 0x008C8080;
    EXPECT_GT(countColour(frame, TRect{120, 99, 155, 102}, hand, 10), 60);
    EXPECT_GT(countColour(frame, TRect{98, 35, 102, 80}, hand, 10) + countColour(frame, TRect{98, 35, 102, 80}, 0xFF, 10),
              40);
    EXPECT_EQ(countColour(frame, TRect{30, 90, 85, 110}, hand, 10), 0);
    EXPECT_EQ(countColour(frame, TRect{90, 125, 110, 170}, hand, 10), 0);
    EXPECT_EQ(TclockThread::handPoint(100, std::numbers::pi / 2, 0.6).X, 160);
    EXPECT_EQ(TclockThread::handPoint(100, std::numbers::pi / 2, 0.6).Y, 100);
    // "3:00:00 a.m.": hours and minutes yellow, the seconds and suffix olive, below the dial.
    const TRect text{0, 200, 200, 250};
    EXPECT_GT(countColour(frame, text, 0x0000FFFF, 30), 20);
    EXPECT_GT(countColour(frame, text, 0x00006464, 20), 20);
    DeleteObject(font);
}

TEST(ClockPanel, OneWorkerASecondAndTheHourEvent) {
    earthtest::TestClock clock;
    clock.set(10, 59, 58);
    auto c = std::make_unique<TclockCtrl>(nullptr);
    c->clock = [&] { return clock.t; };
    int hours = 0;
    c->onHour = [&](TObject*) { ++hours; };
    c->setBack(realDataDir() + "clockface2.bmp");
    c->SetBounds(0, 0, 240, 300);
    EXPECT_TRUE(c->timer->Enabled());
    // Its 10 ms fire on the system's 1/64 s tick.
    EXPECT_EQ(c->timer->ScheduledPeriodUs(), 15625u);
    ASSERT_TRUE(waitForClock(*c));
    // The first tick draws its second and reports the hour.
    c->doTimer(nullptr);
    EXPECT_EQ(hours, 1);
    EXPECT_EQ(c->lastsec, 58);
    EXPECT_TRUE(c->workerRunning() || c->topbm->width() == 240);
    // While the worker runs the same second does not start another; done, the frame is shown.
    c->doTimer(nullptr);
    ASSERT_TRUE(waitForClock(*c));
    const TRect text{0, 240, 240, 300};
    EXPECT_GT(countColour(*c->topbm, text, 0x0000FFFF, 30), 20);
    // A new hour reports again; within it, no more.
    clock.set(11, 0, 0);
    c->doTimer(nullptr);
    EXPECT_EQ(hours, 2);
    c->doTimer(nullptr);
    EXPECT_EQ(hours, 2);
    ASSERT_TRUE(waitForClock(*c));
    c->PaintTo();
    EXPECT_NE(c->PaintedPixel(120, 120), clNone);
    savePng(*c->topbm, besideTheProgram("clock_panel.png"));
    // Resume within the same second draws it again.
    c->pause();
    EXPECT_FALSE(c->timer->Enabled());
    c->resume();
    EXPECT_EQ(c->lastsec, -1);
    c->doTimer(nullptr);
    EXPECT_EQ(c->lastsec, 0);
    // Freed while its worker may still draw: it waits for it.
    c.reset();
}

TEST(ClockPanel, PortraitDrawsTheTimeAloneAndNarrowPanelsNothing) {
    earthtest::TestClock clock;
    clock.set(13, 7, 9);
    TclockCtrl c(nullptr);
    c.clock = [&] { return clock.t; };
    c.isPortrait = true;
    c.SetBounds(0, 0, 400, 80);
    c.doTimer(nullptr);
    ASSERT_TRUE(waitForClock(c));
    EXPECT_GT(countColour(*c.topbm, TRect{0, 0, 400, 80}, 0x0000FFFF, 30), 20);
    // Too narrow a panel draws nothing.
    c.SetBounds(0, 0, 99, 80);
    ASSERT_TRUE(waitForClock(c));
    c.PaintTo();
    EXPECT_NE(c.PaintedPixel(10, 10), 0x0000FFFF);
}

TEST(ClockPanel, AFaceThatCannotBeReadKeepsTheDigitalTime) {
    const std::string dir = sqlDir("noface");
    ASSERT_TRUE(WriteFileBytes(dir + "damaged.bmp", "BM not a bitmap"));
    const std::string faces[] = {dir + "missing.bmp", dir + "damaged.bmp"};
    for (const std::string& face : faces) {
        SCOPED_TRACE(face);
        earthtest::TestClock clock;
        clock.set(13, 7, 9);
        TclockCtrl c(nullptr);
        c.clock = [&] { return clock.t; };
        c.setBack(face);
        // The panel takes the shape of the face that ships, the dial with the time below it, as
        // the page lays it out: 240 wide, 240 / aspect high.
        EXPECT_DOUBLE_EQ(c.aspect, 0.8);
        c.SetBounds(0, 0, 240, static_cast<int>(240 / c.aspect));
        c.doTimer(nullptr);
        ASSERT_TRUE(waitForClock(c));
        EXPECT_GT(countColour(*c.topbm, TRect{0, 240, 240, 300}, 0x0000FFFF, 30), 20) << "the digital time";
        EXPECT_GT(countColour(*c.topbm, TRect{0, 0, 240, 240}, 0x000000FF, 30), 3) << "the second hand";
    }
    EXPECT_NE(earthtest::logText().find("the clock face " + dir + "missing.bmp is missing"), std::string::npos);
}

// ---- logo panel ----

TEST(LogoPanel, Layout) {
    struct Case {
        const char* name;
        int w, h;
        double aspect;
        bool clock, clockLeft;
        TRect box, boxC;
    };
    const Case cases[] = {
        {"square logo, no clock", 1000, 500, 1, false, false, {280, 30, 720, 470}, {}},
        // g = 30; room 940; f = 1760 > room: f = 940, e = 235, g = 132.
        {"very wide logo", 1000, 500, 4, false, false, {30, 132, 970, 367}, {}},
        // clockW 350, clockH 175; g 30; room 560; e 440, f 440; gap (1000 - 440 - 350) / 3 = 70.
        {"clock right", 1000, 500, 1, true, false, {70, 30, 510, 470}, {580, 162, 930, 337}},
        {"clock left", 1000, 500, 1, true, true, {490, 30, 930, 470}, {70, 162, 420, 337}},
        // clockW 325, clockH 162 (162.5 to even); g 30; f 440, e 440; gap (1000 - 440 - 162) / 3 = 132.
        {"portrait with clock", 500, 1000, 1, true, false, {30, 132, 470, 572}, {87, 704, 412, 866}},
        {"portrait without clock", 500, 1000, 2, false, false, {30, 390, 470, 610}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiniLite ini("");
        if (c.clock) ini.writeString("settings", "show clock", "yes");
        if (c.clockLeft) ini.writeString("settings", "left clock", "yes");
        TlogoControl lc(nullptr, &ini);
        lc.aspect = c.aspect;
        lc.SetBounds(0, 0, c.w, c.h);
        lc.doResize(&lc);
        EXPECT_EQ(lc.box, c.box);
        if (c.clock) {
            EXPECT_EQ(lc.boxC, c.boxC);
        }
    }
    // The margin is a setting of 0 to 100; what a settings file holds beyond that is taken as its
    // nearest end, not multiplied past the range of a pixel position.
    struct Margin {
        const char* margin;
        int w, h;
        bool clock;
        TRect box, boxC;
    };
    // Margin 100: g = 0.3 of the shorter side.
    const Margin margins[] = {
        {"100", 1000, 500, false, {400, 150, 600, 350}, {}},
        {"2000000000", 1000, 500, false, {400, 150, 600, 350}, {}},
        {"0", 1000, 500, false, {250, 0, 750, 500}, {}},
        {"-2000000000", 1000, 500, false, {250, 0, 750, 500}, {}},
        // room 200, e = f = 200, gap (1000 - 200 - 350) / 3 = 150.
        {"2000000000", 1000, 500, true, {150, 150, 350, 350}, {500, 162, 850, 337}},
        // f = e = 200, gap (1000 - 200 - 162) / 3 = 212.
        {"2000000000", 500, 1000, true, {150, 212, 350, 412}, {87, 624, 412, 786}},
    };
    for (const Margin& c : margins) {
        SCOPED_TRACE(std::string("margin ") + c.margin);
        TiniLite ini("");
        ini.writeString("settings", "margin", c.margin);
        if (c.clock) ini.writeString("settings", "show clock", "yes");
        TlogoControl lc(nullptr, &ini);
        lc.aspect = 1;
        lc.SetBounds(0, 0, c.w, c.h);
        lc.doResize(&lc);
        EXPECT_EQ(lc.box, c.box);
        if (c.clock) {
            EXPECT_EQ(lc.boxC, c.boxC);
        }
    }
    // Narrow panels never get boxes of negative size.
    for (const int w : {1, 7, 30}) {
        SCOPED_TRACE(w);
        TiniLite ini("");
        ini.writeString("settings", "show clock", "yes");
        TlogoControl lc(nullptr, &ini);
        lc.SetBounds(0, 0, w, 500);
        lc.SetBounds(0, 0, 500, w);
        for (const TRect& r : {lc.box, lc.boxC}) {
            EXPECT_GE(r.Right, r.Left);
            EXPECT_GE(r.Bottom, r.Top);
        }
    }
}

TEST(LogoPanel, ClockTexts) {
    EXPECT_EQ(TlogoControl::mainText(false, 0, 30), "12:30");
    EXPECT_EQ(TlogoControl::secondsText(false, 0, 15), ":15 a.m.");
    EXPECT_EQ(TlogoControl::secondsText(false, 12, 15), ":15 p.m.");
    EXPECT_EQ(TlogoControl::mainText(true, 0, 30), "0:30");
    EXPECT_EQ(TlogoControl::secondsText(true, 0, 15), ":15");
}

// The computer's zone under the clock: its daylight name only while it keeps daylight time and
// that is in force. A zone without daylight time (India, Nepal, UTC) keeps its standard name all
// year: its record, as Windows' own, has a daylight bias that its empty daylight date never
// brings in.
TEST(LogoPanel, ZoneNameUnderTheClock) {
    struct Case {
        const char* zone;
        const char* daylight;
        int year, month, day, hour;
        const char* shown;
    };
    const Case cases[] = {
        {"Pacific Standard Time", "Pacific Daylight Time", 2024, 7, 1, 12, "Pacific Daylight Time"},
        {"Pacific Standard Time", "Pacific Daylight Time", 2024, 12, 17, 12, "Pacific Standard Time"},
        {"GMT Standard Time", "British Summer Time", 2024, 7, 1, 12, "British Summer Time"},
        {"Lord Howe Standard Time", "Lord Howe Daylight Time", 2024, 12, 17, 12, "Lord Howe Daylight Time"},
        {"India Standard Time", "India Daylight Time", 2024, 12, 17, 8, "India Standard Time"},
        {"India Standard Time", "India Daylight Time", 2024, 7, 1, 8, "India Standard Time"},
        {"Nepal Standard Time", "Nepal Daylight Time", 2024, 12, 17, 8, "Nepal Standard Time"},
        {"UTC", "Coordinated Universal Time", 2024, 7, 1, 8, "UTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month));
        SYSTEMTIME gmt{};
        gmt.wYear = static_cast<uint16_t>(c.year);
        gmt.wMonth = static_cast<uint16_t>(c.month);
        gmt.wDay = static_cast<uint16_t>(c.day);
        gmt.wHour = static_cast<uint16_t>(c.hour);
        EXPECT_EQ(TlogoControl::zoneName(c.zone, c.daylight, gmt), c.shown);
    }
}

TEST(LogoPanel, PicturesOfEveryKind) {
    const std::string dir = sqlDir("logos");
    struct Case {
        const char* name;
        std::string path;
        bool loads;
        double aspect;
    };
    std::ofstream(dir + "broken.jpg") << "not a picture";
    const Case cases[] = {
        {"bmp", pictureFile(dir, "logo.bmp", "bmp", 200, 100, 0x0000FF), true, 2},
        {"png", pictureFile(dir, "logo.png", "png", 100, 200, 0x00FF00), true, 0.5},
        {"jpeg", pictureFile(dir, "logo.jpg", "jpeg", 300, 100, 0xFF0000), true, 3},
        {"tiff", pictureFile(dir, "logo.tif", "tiff", 120, 80, 0xFFFFFF), true, 1.5},
        {"missing", dir + "none.png", false, 1},
        {"unreadable", dir + "broken.jpg", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiniLite ini("");
        ini.writeString("settings", "logo file", c.path);
        TlogoControl lc(nullptr, &ini);
        EXPECT_EQ(lc.bm != nullptr, c.loads);
        EXPECT_DOUBLE_EQ(lc.aspect, c.aspect);
        EXPECT_EQ(lc.logofile(), c.path);
    }
}

namespace {
// A PNG of w x h pixels with opacity: the left half opaque green, the right half transparent.
bool halfTransparentPng(const std::string& path, int w, int h) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < w; ++x) {
            const bool opaque = x < w / 2;
            raw.insert(raw.end(), {0, 255, 0, static_cast<uint8_t>(opaque ? 255 : 0)});
        }
    }
    return writePng(path, w, h, 6, raw);
}
} // namespace

TEST(LogoPanel, PngComposedOnTheBackColourAndRecomposedAfterAChange) {
    const std::string dir = sqlDir("logopng");
    const std::string path = dir + "logo.png";
    ASSERT_TRUE(halfTransparentPng(path, 40, 20));
    TiniLite ini("");
    ini.writeString("settings", "logo file", path);
    ini.writeString("settings", "back colour", "255"); // red
    TlogoControl lc(nullptr, &ini);
    ASSERT_NE(lc.bm, nullptr);
    ASSERT_NE(lc.png, nullptr);
    EXPECT_DOUBLE_EQ(lc.aspect, 2);
    EXPECT_EQ(countColour(*lc.bm, TRect{0, 0, 20, 20}, 0x00FF00, 0), 400);
    EXPECT_EQ(countColour(*lc.bm, TRect{20, 0, 40, 20}, 0x0000FF, 0), 400);
    const TBitmap* before = lc.bm.get();
    lc.redraw(); // same colour: the picture stays
    EXPECT_EQ(lc.bm.get(), before);
    backcolour = 0xFF0000; // blue
    lc.redraw();
    EXPECT_EQ(lc.lastBackColour, 0xFF0000);
    ASSERT_NE(lc.bm, nullptr);
    EXPECT_EQ(countColour(*lc.bm, TRect{20, 0, 40, 20}, 0xFF0000, 0), 400);
    EXPECT_EQ(countColour(*lc.bm, TRect{0, 0, 20, 20}, 0x00FF00, 0), 400);
    backcolour = 0;
}

TEST(LogoPanel, ClockBoxDrawsTimeDateAndZone) {
    TiniLite ini("");
    ini.writeString("settings", "show clock", "yes");
    TlogoControl lc(nullptr, &ini);
    earthtest::TestClock clock;
    clock.t = at(2024, 2, 5, 0, 30, 15);
    lc.clock = [&] { return clock.t; };
    lc.SetBounds(0, 0, 1000, 500);
    ASSERT_NE(lc.timer, nullptr);
    lc.doTimer(nullptr);
    EXPECT_EQ(lc.lastSec, 15);
    ASSERT_NE(lc.clockBm, nullptr);
    TBitmap& b = *lc.clockBm;
    EXPECT_EQ(b.Width(), 350);
    EXPECT_EQ(b.Height(), 175);
    // The digits in the clock colour (yellow), the seconds halfway to the black ground.
    const int h = b.Height();
    EXPECT_GT(countColour(b, TRect{0, 0, b.Width(), h / 3}, 0x0000FFFF, 10), 50);
    EXPECT_GT(countColour(b, TRect{0, 0, b.Width(), h / 3}, 0x00008080, 10), 20);
    lc.PaintTo();
    EXPECT_EQ(lc.PaintedPixel(5, 5), clBlack);
    // The date line in the seconds' colour, and the zone line only in English: its place stays
    // empty in French.
    const TRect dateLine{0, 79, b.Width(), 111}, zoneLine{0, 111, b.Width(), h};
    EXPECT_GT(countColour(b, dateLine, 0x00008080, 10), 20);
    EXPECT_FALSE(TlogoControl::TZname().empty());
    const int zonePixels = b.Width() * (h - 111) - countColour(b, zoneLine, clBlack, 0);
    EXPECT_GT(zonePixels, 20);
    TmapLocations french;
    french.language = "French";
    lc.mapLocations = &french;
    lc.redraw();
    EXPECT_EQ(countColour(b, zoneLine, clBlack, 0), b.Width() * (h - 111));
    EXPECT_GT(countColour(b, dateLine, 0x00008080, 10), 20);
    lc.mapLocations = nullptr;
}

// ---- the date line ----

TEST(GlobePage, DateTextInTheLabelsLanguage) {
    EXPECT_EQ(dateText(nullptr, at(2024, 2, 5, 0, 30, 15), 2024, 2, 5), "Monday, 5 February 2024");
    const std::string dir = sqlDir("words");
    makeDb(dir + "words.db", {"CREATE TABLE words (language TEXT, english TEXT, word TEXT)",
                              "INSERT INTO words VALUES ('French', 'Monday', 'lundi')",
                              "INSERT INTO words VALUES ('French', 'February', 'février')"});
    auto db = std::make_unique<TliteDb2>();
    db->setDatabase(dir + "words.db");
    TmapLocations ml(std::move(db));
    ml.language = "French";
    EXPECT_EQ(dateText(&ml, at(2024, 2, 5, 0, 30, 15), 2024, 2, 5), "lundi, 5 février 2024");
    // Names without a word in that language stay English.
    EXPECT_EQ(dateText(&ml, at(2024, 3, 5, 0, 30, 15), 2024, 3, 5), "Tuesday, 5 March 2024");
}

// ---- globe page ----

namespace {

// A folder with small frame files under both imagery names and a clock face 80 x 100 (aspect 0.8).
struct PageDir {
    std::string dir;
    PageDir() {
        dir = sqlDir("page");
        const std::string frames = earthtest::smallFrameFile("page.bin");
        std::filesystem::copy_file(frames, dir + "1920.bin");
        std::filesystem::copy_file(frames, dir + "3840.bin");
        TrawBitmap24 face;
        face.setsize(80, 100);
        face.fillAll(Tbgr{90, 90, 90});
        EXPECT_TRUE(face.savetofile(dir + "clockface2.bmp"));
    }
};

// The monitor the page is made on, for the life of the object.
struct Monitor {
    explicit Monitor(int width) {
        TglobePage::monitorWidth = [width] { return width; };
    }
    ~Monitor() { TglobePage::monitorWidth = nullptr; }
};

TRect bounds(const TControl* c) {
    return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A window that records the messages that reach it.
class Parent : public TWinControl {
  public:
    Parent() : TWinControl(nullptr) {}
    std::vector<uint32_t> got;
    void WndProc(TMessage& m) override {
        got.push_back(m.Msg);
        TWinControl::WndProc(m);
    }
};

} // namespace

TEST(GlobePage, LayoutForTheWindowsShape) {
    PageDir d;
    Monitor m(1920);
    TiniLite ini("");
    ini.writeString("settings", "show clock", "yes");
    auto page = std::make_unique<TglobePage>(static_cast<TComponent*>(nullptr), d.dir, &ini);
    EXPECT_EQ(fileName(page->ec->eg->binfile()), "1920.bin");
    EXPECT_FALSE(page->ec->eg->zoomed());
    EXPECT_EQ(page->ec->Parent(), page.get());

    page->SetBounds(0, 0, 1600, 900);
    EXPECT_FALSE(page->isPortrait);
    EXPECT_EQ(bounds(page->ec), (TRect{0, 0, 1120, 900}));
    ASSERT_NE(page->cc, nullptr);
    EXPECT_DOUBLE_EQ(page->cc->aspect, 0.8);
    // b = 96; h = round(288 / 0.8) = 360.
    EXPECT_EQ(bounds(page->cc), (TRect{1168, 270, 1168 + 288, 270 + 360}));
    EXPECT_TRUE(page->cc->Visible());
    EXPECT_FALSE(page->cc->isPortrait);
    EXPECT_EQ(page->bm->width(), 481);
    EXPECT_EQ(page->bm->height(), 900);
    EXPECT_EQ(page->lc, nullptr);

    page->SetBounds(0, 0, 900, 1600);
    EXPECT_TRUE(page->isPortrait);
    EXPECT_EQ(bounds(page->ec), (TRect{0, 0, 900, 1120}));
    EXPECT_EQ(bounds(page->cc), (TRect{0, 1120, 900, 1300}));
    EXPECT_TRUE(page->cc->isPortrait);

    // Without the clock the globe takes the whole page and the clock is hidden.
    ini.writeString("settings", "show clock", "no");
    page->SetBounds(0, 0, 1600, 900);
    EXPECT_EQ(bounds(page->ec), (TRect{0, 0, 1600, 900}));
    EXPECT_FALSE(page->cc->Visible());
    EXPECT_FALSE(page->cc->timer->Enabled());
}

TEST(GlobePage, TakesTheRendererWhoseMapsWereStartedBeforeIt) {
    PageDir d;
    Monitor m(1920);
    TiniLite ini("");
    auto early = std::make_unique<TearthGlobe>(TglobePage::frameFile(d.dir, &ini));
    early->startMaps();
    EXPECT_GT(early->jobCount(), 0);
    TearthGlobe* made = early.get();
    auto page = std::make_unique<TglobePage>(static_cast<TComponent*>(nullptr), d.dir, &ini, std::move(early));
    EXPECT_EQ(page->ec->eg.get(), made);
    page->SetBounds(0, 0, 1600, 900);
    EXPECT_EQ(page->ec->eg->bm->width(), 1600);
    EXPECT_TRUE(earthtest::waitForMaps(*page->ec->eg));
    EXPECT_NE(page->ec->eg->currentbm, nullptr);
}

TEST(GlobePage, ZoomAndTheChoiceOfImagery) {
    PageDir d;
    struct Case {
        const char* name;
        int monitor;
        const char* zoomedSetting;
        bool startsZoomed;
        const char* afterZoomOut;
    };
    const Case cases[] = {
        {"normal screen", 1920, "no", false, "1920.bin"},
        {"zoomed setting", 1920, "yes", true, "1920.bin"},
        {"wide screen", 2560, "no", true, "3840.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monitor m(c.monitor);
        TiniLite ini("");
        ini.writeString("settings", "show clock", "yes");
        ini.writeString("settings", "zoomed", c.zoomedSetting);
        EXPECT_EQ(fileName(TglobePage::frameFile(d.dir, &ini)), c.startsZoomed ? "3840.bin" : "1920.bin");
        auto page = std::make_unique<TglobePage>(static_cast<TComponent*>(nullptr), d.dir, &ini);
        page->SetBounds(0, 0, 1600, 900);
        EXPECT_EQ(page->ec->eg->zoomed(), c.startsZoomed);
        EXPECT_EQ(fileName(page->ec->eg->binfile()), c.startsZoomed ? "3840.bin" : "1920.bin");
        if (c.startsZoomed) {
            // Zoomed: the globe alone, whatever the clock setting says.
            EXPECT_EQ(bounds(page->ec), (TRect{0, 0, 1600, 900}));
            EXPECT_TRUE(page->cc == nullptr || !page->cc->Visible());
        }
        page->zoom(false);
        EXPECT_FALSE(page->ec->eg->zoomed());
        EXPECT_EQ(fileName(page->ec->eg->binfile()), c.afterZoomOut);
        EXPECT_EQ(ini.readString("settings", "zoomed", ""), "no");
        EXPECT_EQ(bounds(page->ec), (TRect{0, 0, 1120, 900}));
        ASSERT_NE(page->cc, nullptr);
        EXPECT_TRUE(page->cc->Visible());
        page->zoom(true);
        EXPECT_TRUE(page->ec->eg->zoomed());
        EXPECT_EQ(fileName(page->ec->eg->binfile()), "3840.bin");
        EXPECT_EQ(ini.readString("settings", "zoomed", ""), "yes");
        EXPECT_EQ(bounds(page->ec), (TRect{0, 0, 1600, 900}));
        EXPECT_FALSE(page->cc->Visible());
        // The new imagery's maps are made although the globe kept its size.
        EXPECT_TRUE(earthtest::waitForMaps(*page->ec->eg));
        EXPECT_NE(page->ec->eg->currentbm, nullptr);
    }
}

// Zooming a page without a side panel keeps the globe's size, so the control gets no resize; the
// new imagery's maps are made all the same and the globe goes on turning.
TEST(GlobePage, ZoomWithoutASidePanel) {
    PageDir d;
    Monitor m(1920);
    TiniLite ini("");
    auto page = std::make_unique<TglobePage>(static_cast<TComponent*>(nullptr), d.dir, &ini);
    page->SetBounds(0, 0, 1600, 900);
    ASSERT_TRUE(earthtest::waitForMaps(*page->ec->eg));
    for (const bool in : {true, false}) {
        SCOPED_TRACE(in ? "in" : "out");
        page->zoom(in);
        EXPECT_EQ(bounds(page->ec), (TRect{0, 0, 1600, 900}));
        EXPECT_EQ(fileName(page->ec->eg->binfile()), in ? "3840.bin" : "1920.bin");
        ASSERT_TRUE(earthtest::waitForMaps(*page->ec->eg));
        EXPECT_NE(page->ec->eg->currentbm, nullptr);
        EXPECT_TRUE(page->ec->eg->timer->Enabled());
    }
}

TEST(GlobePage, LogoPanelTakesTheClockAndTheBackColour) {
    PageDir d;
    Monitor m(1920);
    TiniLite ini("");
    ini.writeString("settings", "show clock", "yes");
    ini.writeString("settings", "back colour", "255");
    ini.writeString("settings", "logo file", pictureFile(d.dir, "logo.bmp", "bmp", 200, 100, 0x00FF00));
    auto page = std::make_unique<TglobePage>(static_cast<TComponent*>(nullptr), d.dir, &ini);
    page->SetBounds(0, 0, 1600, 900);
    EXPECT_EQ(page->cc, nullptr);
    ASSERT_NE(page->lc, nullptr);
    EXPECT_TRUE(page->lc->Visible());
    EXPECT_TRUE(page->lc->withclock());
    EXPECT_EQ(page->lc->mapLocations, page->ec->eg->locations.get());
    EXPECT_EQ(bounds(page->lc), (TRect{1120, 0, 1600, 900}));
    page->reenter();
    EXPECT_EQ(backcolour, 255);
    page->SetBounds(0, 0, 900, 1600);
    EXPECT_EQ(bounds(page->lc), (TRect{0, 1120, 900, 1600}));
    // Without a logo the ground is black whatever "back colour" says.
    ini.writeString("settings", "logo file", "");
    page->reenter();
    EXPECT_EQ(backcolour, 0);
    EXPECT_FALSE(page->lc->Visible());
    ASSERT_NE(page->cc, nullptr);
    EXPECT_TRUE(page->cc->Visible());
}

TEST(GlobePage, DateUnderTheClockOnEachNewHour) {
    PageDir d;
    Monitor m(1920);
    TiniLite ini("");
    ini.writeString("settings", "show clock", "yes");
    auto page = std::make_unique<TglobePage>(static_cast<TComponent*>(nullptr), d.dir, &ini);
    page->SetBounds(0, 0, 1600, 900);
    ASSERT_NE(page->cc, nullptr);
    earthtest::TestClock clock;
    clock.set(9, 15, 0);
    page->cc->clock = [&] { return clock.t; };
    page->bm->fillWhite();
    page->cc->doTimer(nullptr); // the first tick is a new hour: the date is drawn
    const TRect under{0, 630, page->bm->width(), 900};
    EXPECT_GT(countColour(*page->bm, under, 0x00007878, 20), 30);
    EXPECT_EQ(countColour(*page->bm, TRect{0, 0, page->bm->width(), 600}, clBlack, 0), page->bm->width() * 600);
    page->PaintTo();
    EXPECT_EQ(page->PaintedPixel(10, 10), clBlack);
    page->closedown();
    EXPECT_FALSE(page->cc->timer->Enabled());
    EXPECT_FALSE(page->ec->eg->timer->Enabled());
}

TEST(GlobePage, WallClockClosesItsParentOnAClick) {
    PageDir d;
    Monitor m(1920);
    TiniLite ini("");
    ini.writeString("settings", "show clock", "yes");
    Parent parent;
    parent.SetBounds(0, 0, 800, 450);
    auto* page = new TglobePage(parent.Handle(), d.dir, &ini);
    EXPECT_EQ(page->Parent(), &parent);
    EXPECT_TRUE(page->ec->asWallClock);
    page->SetBounds(0, 0, 800, 450);
    ASSERT_NE(page->cc, nullptr);
    struct Case {
        const char* name;
        TWinControl* target;
    };
    const Case cases[] = {{"page", page}, {"globe", page->ec}, {"clock", page->cc}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.got.clear();
        SimulateMouse(c.target->Handle(), WM_LBUTTONDOWN, 3, 3);
        SimulateMouse(c.target->Handle(), WM_LBUTTONUP, 3, 3);
        Application->ProcessMessages();
        EXPECT_EQ(std::count(parent.got.begin(), parent.got.end(), WM_CLOSE), 1);
    }
    // Moves over the globe reach the saver window.
    page->ec->saverWnd = parent.Handle();
    parent.got.clear();
    SimulateMouse(page->ec->Handle(), WM_MOUSEMOVE, 30, 40);
    Application->ProcessMessages();
    EXPECT_EQ(std::count(parent.got.begin(), parent.got.end(), WM_MOUSEMOVE), 1);
}

namespace {
// Copies what the control painted into the picture at (x0, y0).
void paintInto(TCustomControl& c, TrawBitmap24& shot, int x0, int y0) {
    c.PaintTo();
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const TColor colour = c.PaintedPixel(x, y);
            if (colour != clNone) shot.setPixel(x0 + x, y0 + y, static_cast<int>(colour));
        }
}
} // namespace

// The whole page from the real data: the globe with the locations' labels, the clock and the date.
// Offscreen the controls' paintings are put together; on a display (xvfb-run with
// QT_QPA_PLATFORM=xcb) the screen is taken as well.
TEST(GlobePage, ScreenshotWithRealData) {
    const std::string data = realDataDir();
    for (const char* f : {"1920.bin", "tz.bin", "places.db", "words.db", "clockface2.bmp", "locations.txt"})
        if (!FileExists(data + f)) GTEST_SKIP() << "no data file " << data << f;
    const std::string dir = sqlDir("shot");
    std::filesystem::copy_file(data + "locations.txt", dir + "locations.txt");
    Monitor m(1920);
    TiniLite ini(dir + "locations.txt");
    ini.writeString("settings", "show clock", "yes");
    TForm form(nullptr);
    form.BorderStyle = bsNone;
    form.SetBounds(0, 0, 1600, 900);
    auto* page = new TglobePage(&form, data, &ini);
    page->SetBounds(0, 0, 1600, 900);
    ASSERT_NE(page->cc, nullptr);
    ASSERT_NE(page->ec->zoneGrid(), nullptr);
    ASSERT_NE(page->ec->db2, nullptr);
    const TDateTime utc = at(2024, 3, 20, 14, 0, 0);
    page->ec->eg->clock = [&] { return utc; };
    page->cc->clock = [&] { return at(2024, 3, 20, 14, 25, 37); };
    form.setVisible(true);
    Application->ProcessMessages();
    ASSERT_TRUE(earthtest::waitForMaps(*page->ec->eg));
    // The page's timer may have turned the globe while the maps were made: the picture is the
    // same however long that took.
    page->ec->eg->gb->setCentreLong(-20);
    page->ec->eg->doTimer(nullptr);
    page->cc->doTimer(nullptr);
    ASSERT_TRUE(waitForClock(*page->cc));

    Tbm24 shot;
    shot.setsize(1600, 900);
    shot.fillBlack();
    paintInto(*page, shot, 0, 0);
    paintInto(*page->ec, shot, page->ec->Left(), page->ec->Top());
    paintInto(*page->cc, shot, page->cc->Left(), page->cc->Top());
    const std::string png = besideTheProgram("globe_page.png");
    ASSERT_TRUE(savePng(shot, png));
    std::cout << "globe page written to " << png << "\n";
    // The lit globe, the clock's yellow digits and the olive date under the clock.
    const TRect globe{300, 200, 800, 700};
    EXPECT_LT(countColour(shot, globe, clBlack, 10), 500 * 500 / 4);
    const TRect clockBox = bounds(page->cc);
    EXPECT_GT(countColour(shot, clockBox, 0x0000FFFF, 30), 100);
    const TRect date{1120, clockBox.Bottom, 1600, 900};
    EXPECT_GT(countColour(shot, date, 0x00007878, 20), 100);

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (std::getenv("DISPLAY") && platform && std::string(platform) == "xcb") {
        page->ec->eg->pause();
        page->cc->pause();
        Application->ProcessMessagesFor(500);
        const std::string screen = besideTheProgram("globe_page_xvfb.png");
        std::filesystem::remove(screen);
        int exitCode = -1;
        RunAndWait("import", {"-window", "root", screen}, exitCode, 20000);
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(std::filesystem::exists(screen));
    }
}

// The page with a logo and its digital clock, from the real data.
TEST(GlobePage, ScreenshotWithALogo) {
    const std::string data = realDataDir();
    for (const char* f : {"1920.bin", "locations.txt"})
        if (!FileExists(data + f)) GTEST_SKIP() << "no data file " << data << f;
    const std::string dir = sqlDir("shotlogo");
    std::filesystem::copy_file(data + "locations.txt", dir + "locations.txt");
    ASSERT_TRUE(halfTransparentPng(dir + "logo.png", 300, 200));
    Monitor m(1920);
    TiniLite ini(dir + "locations.txt");
    ini.writeString("settings", "show clock", "yes");
    ini.writeString("settings", "logo file", dir + "logo.png");
    ini.writeString("settings", "back colour", "4210752"); // dark grey 0x404040
    auto page = std::make_unique<TglobePage>(static_cast<TComponent*>(nullptr), data, &ini);
    page->reenter();
    page->SetBounds(0, 0, 900, 1400);
    ASSERT_NE(page->lc, nullptr);
    page->ec->eg->clock = [] { return at(2024, 6, 21, 6, 0, 0); };
    page->lc->clock = [] { return at(2024, 6, 21, 7, 5, 9); };
    ASSERT_TRUE(earthtest::waitForMaps(*page->ec->eg));
    page->ec->eg->gb->setCentreLong(-20);
    page->ec->eg->doTimer(nullptr);
    page->lc->doTimer(nullptr);
    Tbm24 shot;
    shot.setsize(900, 1400);
    shot.fillBlack();
    paintInto(*page, shot, 0, 0);
    paintInto(*page->ec, shot, page->ec->Left(), page->ec->Top());
    paintInto(*page->lc, shot, page->lc->Left(), page->lc->Top());
    const std::string png = besideTheProgram("globe_page_logo.png");
    ASSERT_TRUE(savePng(shot, png));
    std::cout << "globe page with a logo written to " << png << "\n";
    // The logo's opaque half green, its transparent half and the panel on the back colour.
    const TRect logo = page->lc->box;
    const int top = page->lc->Top();
    EXPECT_GT(countColour(shot, TRect{logo.Left, top + logo.Top, (logo.Left + logo.Right) / 2, top + logo.Bottom}, 0x00FF00, 8),
              (logo.Right - logo.Left) * (logo.Bottom - logo.Top) / 3);
    EXPECT_GT(countColour(shot, TRect{(logo.Left + logo.Right) / 2 + 2, top + logo.Top, logo.Right, top + logo.Bottom}, 0x404040, 8),
              (logo.Right - logo.Left) * (logo.Bottom - logo.Top) / 3);
    const TRect clockBox = page->lc->boxC;
    EXPECT_GT(countColour(shot, TRect{clockBox.Left, top + clockBox.Top, clockBox.Right, top + clockBox.Bottom}, 0x0000FFFF, 30),
              100);
    backcolour = 0;
}
