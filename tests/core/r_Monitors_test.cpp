// The monitor list: boxes with their minimum size, full names found again after renumbering, the
// physical size of the current monitor and of the screen (96 dots per inch when a screen reports
// no size), and the raw dots per inch.
#include "r_Monitors.h"
#include "r_dpi.h"

#include "screen.h"

#include <gtest/gtest.h>

#include <cmath>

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
