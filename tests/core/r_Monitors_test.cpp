// The monitor list: boxes with their minimum size, full names found again after renumbering, the
// physical size of the current monitor and of the screen (96 dots per inch when a screen reports
// no size), and the raw dots per inch.
#include "r_Monitors.h"
#include "r_dpi.h"

#include "screen.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::unique_ptr<TmyMonitor> monitor(const std::string& name, TRect box, intptr_t handle = 0) {
    auto m = std::make_unique<TmyMonitor>();
    m->name = name;
    m->box = box;
    m->handle = handle;
    return m;
}

TEST(Monitors, ListsTheDesktopsMonitors) {
    TmyMonitors list;
    ASSERT_EQ(list.count(), Screen->MonitorCount());
    TMonitor* real = Screen->Monitors(0);
    const TmyMonitor* m = list.getItem(0);
    EXPECT_EQ(m->box, real->BoundsRect);
    EXPECT_EQ(m->primary, real->Primary);
    EXPECT_FALSE(m->name.empty());
    EXPECT_EQ(m->rawwidth, real->Width());
    EXPECT_DOUBLE_EQ(m->scalefactor, 1);
    EXPECT_EQ(m->dpi, getdPI(real));
    EXPECT_EQ(list.widthPx(), real->Width());
    EXPECT_EQ(list.screenInfo()->fmagnify, 1);
    EXPECT_EQ(list.screenInfo()->wid, real->Width());
    bool primary = false;
    EXPECT_FALSE(GetMonitorName(real->Handle, primary).empty());
    EXPECT_EQ(primary, real->Primary);
    primary = true;
    EXPECT_EQ(GetMonitorName(nullptr, primary), "");
    EXPECT_TRUE(primary);
}

TEST(Monitors, RawDpiIsPixelsOverMillimetres) {
    TMonitor* real = Screen->Monitors(0);
    const int expected =
        real->mmWidth > 0 ? static_cast<int>(std::lround(real->Width() * 25.4 / real->mmWidth)) : 96;
    EXPECT_EQ(getdPI(real->Handle), expected);
    EXPECT_EQ(getdPI(static_cast<TMonitor*>(nullptr)), 96);
    EXPECT_EQ(getdPI(static_cast<HMONITOR>(nullptr)), 96);
}

TEST(Monitors, BoxesHaveAMinimumSize) {
    TmyMonitors list;
    list.a.clear();
    list.a.push_back(monitor("small", Rect(10, 20, 410, 320)));
    EXPECT_EQ(list.getBox(0), Rect(10, 20, 510, 420));
    EXPECT_EQ(list.getBox(7), Rect(10, 20, 510, 420));
    EXPECT_EQ(list.getName(-1), "small");
    list.a.clear();
    EXPECT_EQ(list.getBox(0), Rect(0, 0, 1920, 960));
    EXPECT_EQ(list.getwidth(), 1920);
    TRect r;
    getMonitorRect(0, r);
    EXPECT_EQ(r, TmyMonitors().getBox(0));
}

TEST(Monitors, SavedFullNamesAreFoundAfterRenumbering) {
    TmyMonitors list;
    list.a.clear();
    list.a.push_back(monitor("Maker A", Rect(0, 0, 1920, 1080)));
    list.a.push_back(monitor("Maker B", Rect(1920, 0, 3200, 1024)));
    EXPECT_EQ(list.getFullName(1), "2 Maker B  (1280 x 1024)");
    struct Case {
        const char* saved;
        int expected;
    } cases[] = {
        {"2 Maker B  (1280 x 1024)", 1},
        {"1 Maker B  (1280 x 1024)", 1}, // renumbered
        {"2 Maker B  (1024 x 768)", 0},  // its size changed
        {"Maker", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(list.findFromFullName(c.saved), c.expected);
    }
}

// The X screens of one display share a name and are told apart by "#n"; names saved while they
// bore the shared name alone still find their screen, by number where the sizes are the same.
TEST(Monitors, NamesSavedBeforeSharedNamesWereToldApartFindTheirScreen) {
    TmyMonitors list;
    list.a.clear();
    list.a.push_back(monitor("screen#1", Rect(0, 0, 1920, 1080)));
    list.a.push_back(monitor("screen#2", Rect(1920, 0, 3200, 1024)));
    list.a.push_back(monitor("screen#3", Rect(3200, 0, 4480, 1024)));
    list.a.push_back(monitor("Maker#A", Rect(4480, 0, 5760, 1024)));
    EXPECT_EQ(list.getFullName(1), "2 screen#2  (1280 x 1024)");
    struct Case {
        const char* saved;
        int expected;
    } cases[] = {
        {"2 screen#2  (1280 x 1024)", 1},
        {"3 screen#3  (1280 x 1024)", 2},
        {"2 screen  (1280 x 1024)", 1},
        {"3 screen  (1280 x 1024)", 2},
        {"1 screen  (1920 x 1080)", 0},
        {"5 screen  (1280 x 1024)", 1}, // renumbered: the first of that size
        {"4 Maker  (1280 x 1024)", 0},  // "#A" tells no screens apart
        {"2 screen  (1024 x 768)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(list.findFromFullName(c.saved), c.expected);
    }
}

TEST(Monitors, SelectingAMonitorUpdatesItsScreenInfo) {
    TmyMonitors list;
    int changes = 0;
    list.onChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changes;
    };
    // A monitor that tells no physical size is taken at 96 dots per inch, not infinitely many.
    list.a.push_back(monitor("no size", Rect(0, 0, 960, 540), 12345));
    list.setIndex(list.count() - 1);
    EXPECT_EQ(changes, 1);
    const TscreenInfo* si = list.screenInfo();
    EXPECT_DOUBLE_EQ(si->fppmm, 96 / 25.4);
    EXPECT_DOUBLE_EQ(si->fmmw, 960 / (96 / 25.4));
    EXPECT_EQ(si->px(25.4), 96);
    list.setIndex(0);
    TMonitor* real = Screen->Monitors(0);
    if (real->mmWidth > 0) {
        EXPECT_DOUBLE_EQ(list.screenInfo()->fppmm, real->Width() / real->mmWidth);
        EXPECT_DOUBLE_EQ(list.screenInfo()->fmmw, real->mmWidth);
    }
    list.setIndex(99); // out of range: the info stays
    EXPECT_EQ(list.currentIndex(), 99);
    list.refresh();
    EXPECT_EQ(list.currentIndex(), 0);
}

TEST(Monitors, ScreenInfoOfTheScreen) {
    TscreenInfo2 si;
    EXPECT_EQ(si.pixwidth, Screen->Width());
    EXPECT_GT(si.ppmm, 0);
    EXPECT_TRUE(std::isfinite(si.ppmm));
    EXPECT_NEAR(si.mmwidth * si.ppmm, si.pixwidth, 1e-6 * si.pixwidth + 1);
    EXPECT_EQ(si.px(0.0001), 1);
    EXPECT_EQ(si.px(0), 0);
    si.ppmm = 4;
    si.magnify = 2;
    EXPECT_EQ(si.px(10), 80);
}

} // namespace

// ---- two screens of a virtual display, as xrandr lists them ----

namespace {

// Runs only as the child of MonitorsOnTwoScreens.MatchXrandr, on a virtual display of two screens:
// writes, per monitor, the list's box, physical millimetres, dots per inch and full name, then the
// screen information's pixel and millimetre size, and what xrandr lists for each screen.
TEST(MonitorsProbe, OnTwoScreens) {
    const char* out = std::getenv("KX_PROBE_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of MonitorsOnTwoScreens.MatchXrandr";
    std::ofstream f(out);
    TmyMonitors list;
    f << "count " << list.count() << "\n";
    for (int i = 0; i < list.count(); ++i) {
        list.setIndex(i);
        const TmyMonitor* m = list.getItem(i);
        const TscreenInfo* si = list.screenInfo();
        f << "monitor " << i << " " << m->box.Left << " " << m->box.Top << " " << m->box.Right - m->box.Left
          << " " << m->box.Bottom - m->box.Top << " " << std::lround(si->fmmw) << " " << std::lround(si->fmmh)
          << " " << m->dpi << " " << (m->primary ? 1 : 0) << " " << m->rawwidth << "x" << m->rawheight
          << "\n";
    }
    TscreenInfo2 s2;
    f << "screen " << s2.pixwidth << " " << s2.pixheight << " " << std::lround(s2.mmwidth) << " "
      << std::lround(s2.mmheight) << "\n";
    f.close();
    const std::string cmd =
        "for s in 0 1; do xrandr --screen $s --listmonitors | sed -n 's/^ *0: +*[^ ]* //p' | "
        "sed 's/^/xrandr /'; done >> '" +
        std::string(out) + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

} // namespace

// The monitor list on a virtual display of two screens (1920 x 1080 and 1280 x 1024) against what
// xrandr lists: each screen's pixel box and physical size, its dots per inch from them, and the
// first as the primary one.
TEST(MonitorsOnTwoScreens, MatchXrandr) {
    if (std::system("command -v xvfb-run >/dev/null && command -v xrandr >/dev/null") != 0)
        GTEST_SKIP() << "no xvfb-run or xrandr";
    const std::string dir = std::string(std::getenv("HOME")) + "/twoscreens/";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "out.txt", log = dir + "child.log";
    // libxkbcommon-x11, which Qt's X11 platform loads, hands strndup atom names that no NUL ends:
    // AddressSanitizer's strict string checks report that though strndup stops at its length, so
    // the child runs without them (as the suites run under Xvfb do).
    const std::string cmd =
        "KX_PROBE_OUT='" + out +
        "' ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "
        "'-screen 0 1920x1080x24 "
        "-screen 1 1280x1024x24' '" +
        ParamStr0() + "' --gtest_filter=MonitorsProbe.OnTwoScreens > '" + log + "' 2>&1";
    int rc = -1;
    for (int attempt = 0; attempt < 3 && rc != 0; ++attempt) rc = std::system(cmd.c_str());
    std::string childLog;
    ReadFileBytes(log, childLog);
    ASSERT_EQ(rc, 0) << childLog;
    std::ifstream f(out);
    std::vector<std::string> monitors, xrandr;
    std::string line, screen;
    int count = 0;
    while (std::getline(f, line)) {
        if (line.rfind("count ", 0) == 0) count = std::stoi(line.substr(6));
        if (line.rfind("monitor ", 0) == 0) monitors.push_back(line);
        if (line.rfind("xrandr ", 0) == 0) xrandr.push_back(line.substr(7));
        if (line.rfind("screen ", 0) == 0) screen = line;
    }
    ASSERT_EQ(count, 2) << childLog;
    ASSERT_EQ(xrandr.size(), 2u) << childLog;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // xrandr: WIDTH/MMxHEIGHT/MM+X+Y
        int w = 0, mmw = 0, h = 0, mmh = 0, x = 0, y = 0;
        ASSERT_EQ(std::sscanf(xrandr[i].c_str(), "%d/%dx%d/%d+%d+%d", &w, &mmw, &h, &mmh, &x, &y), 6)
            << xrandr[i];
        std::istringstream m(monitors[i]);
        std::string word;
        int index = 0, left = 0, top = 0, width = 0, height = 0, mw = 0, mh = 0, dpi = 0, primary = 0;
        std::string raw;
        m >> word >> index >> left >> top >> width >> height >> mw >> mh >> dpi >> primary >> raw;
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_EQ(left, x);
        EXPECT_EQ(top, y);
        EXPECT_NEAR(mw, mmw, 1) << monitors[i] << " | xrandr " << xrandr[i];
        EXPECT_NEAR(mh, mmh, 1) << monitors[i] << " | xrandr " << xrandr[i];
        EXPECT_EQ(dpi, std::lround(w * 25.4 / mmw)) << monitors[i];
        EXPECT_EQ(primary, i == 0 ? 1 : 0);
        EXPECT_EQ(raw, std::to_string(w) + "x" + std::to_string(h));
    }
    // The screen information is the primary screen's.
    int pw = 0, ph = 0, smw = 0, smh = 0;
    ASSERT_EQ(std::sscanf(screen.c_str(), "screen %d %d %d %d", &pw, &ph, &smw, &smh), 4) << screen;
    EXPECT_EQ(pw, 1920);
    EXPECT_EQ(ph, 1080);
    int w0 = 0, mmw0 = 0;
    std::sscanf(xrandr[0].c_str(), "%d/%d", &w0, &mmw0);
    EXPECT_NEAR(smw, mmw0, 1) << screen << " | xrandr " << xrandr[0];
}
