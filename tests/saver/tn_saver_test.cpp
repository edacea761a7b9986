// The saver's command line, its window and the rules that end it, in this program with a stand-in
// page; the settings it reads and leaves as they were.
#include "saverchild.h"

#include "forms.h"
#include "r_LiteIni.h"
#include "r_base.h"
#include "r_fileBase.h"
#include "r_log.h"
#include "screen.h"
#include "tn_dataFolder.h"
#include "tn_earth.h"
#include "sysutils.h"
#include "wndclass.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tn_saver;

namespace {

intptr_t at(int x, int y) { return static_cast<intptr_t>((x & 0xFFFF) | (y & 0xFFFF) << 16); }

// A saver window made as the program makes it, with the stand-in page; ended and freed as the
// program does after its message loop.
struct SaverWindow {
    HWND wnd = nullptr;
    bool looped = false; // the test ran the message loop to its end
    SaverWindow() {
        if (!os) os = new Tos();
        wallPageFactory = savertest::standInPage;
        wnd = CreateSaverWindow(50, 50, 1300, "Meridane", 800);
    }
    ~SaverWindow() {
        if (alive()) DestroyWindow(wnd);
        if (!looped) RunMessageLoop();
        delete page;
        page = nullptr;
        delete settingsIni;
        settingsIni = nullptr;
        UnregisterClass(className);
        wallPageFactory = nullptr;
        ShowCursor(true); // the program never shows it again; the next test starts with it shown
    }
    bool alive() const { return FindWindow(className) == wnd && wnd; }
    void send(uint32_t msg, uintptr_t w = 0, intptr_t l = 0) const { SendMessage(wnd, msg, w, l); }
};

} // namespace

TEST(SaverCommandLine, PreviewOrFullScreen) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        TsaverMode mode;
    };
    const Case cases[] = {
        {"slash P", {"/P", "5"}, smPreview},    {"dash p", {"-p", "5"}, smPreview},
        {"bare P", {"P"}, smPreview},           {"bare p with handle", {"p", "77"}, smPreview},
        {"preview word", {"Preview"}, smPreview}, {"wall", {"wall"}, smFullScreen},
        {"start", {"/s"}, smFullScreen},        {"configure", {"/c:1234"}, smFullScreen},
        {"none", {}, smFullScreen},             {"other", {"x"}, smFullScreen},
        {"empty first", {""}, smFullScreen},    {"slash Q", {"/Q"}, smFullScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saverMode(c.args), c.mode);
    }
}

TEST(SaverWindow, FramelessFullScreenWithThePageAndNoCursor) {
    SaverWindow s;
    ASSERT_NE(s.wnd, nullptr);
    EXPECT_EQ(GetClassName(s.wnd), "kxsaver");
    EXPECT_TRUE(s.alive());
    EXPECT_EQ(GetWindowLong(s.wnd, GWL_STYLE) & static_cast<intptr_t>(WS_CAPTION), 0);
    TRect client;
    ASSERT_TRUE(GetClientRect(s.wnd, client));
    EXPECT_EQ(client.Width(), Screen->Width());
    EXPECT_EQ(client.Height(), Screen->Height());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Parent(), FindControl(s.wnd));
    EXPECT_EQ(page->BoundsRect(), client);
    // The cursor stays hidden while the saver runs.
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(os->appname(), "Meridane");
    EXPECT_EQ(os->configdir(), tn_dataFolder::dataFolder());
}

TEST(SaverWindow, MouseMovesEndItBeyondTenPixelsFromTheStart) {
    // The window fills the screen from (0, 0): its client places are the screen's.
    struct Case {
        const char* name;
        TPoint start;
        std::vector<TPoint> moves;
        bool ends;
    };
    std::vector<TPoint> creeping;
    for (int i = 1; i <= 100; ++i) creeping.push_back(Point(300 + 4 * i, 300));
    const Case cases[] = {
        {"one move of 300", Point(300, 300), {Point(600, 300)}, true},
        {"10 in x", Point(300, 300), {Point(310, 300)}, false},
        {"11 in x", Point(300, 300), {Point(311, 300)}, true},
        {"11 back in x", Point(300, 300), {Point(289, 300)}, true},
        {"10 in y", Point(300, 300), {Point(300, 290)}, false},
        {"11 in y", Point(300, 300), {Point(300, 311)}, true},
        {"small steps add up", Point(300, 300), {Point(304, 300), Point(308, 300), Point(312, 300)}, true},
        {"100 moves of 4", Point(300, 300), creeping, true},
        {"to and fro within 10", Point(300, 300), {Point(309, 309), Point(291, 291), Point(300, 300)}, false},
        {"along x = 0", Point(0, 300), {Point(0, 305), Point(0, 320)}, true},
        {"along y = 0", Point(300, 0), {Point(330, 0)}, true},
        {"start not known: the first move gives it", noPosition, {Point(300, 300), Point(310, 300)}, false},
        {"start not known, then 11 from the first move", noPosition, {Point(300, 300), Point(300, 311)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaverWindow s;
        startPos = c.start;
        for (const TPoint& p : c.moves)
            if (s.alive()) s.send(WM_MOUSEMOVE, 0, at(p.X, p.Y));
        EXPECT_EQ(!s.alive(), c.ends);
    }
}

TEST(SaverWindow, APointerParkedInTheTopLeftCornerIsWhereItStarts) {
    // (0, 0) is a place like any other: the first move away from the corner ends the saver.
    ASSERT_TRUE(SetCursorPos(0, 0));
    SaverWindow s;
    EXPECT_EQ(startPos, Point(0, 0));
    s.send(WM_MOUSEMOVE, 0, at(0, 400));
    EXPECT_FALSE(s.alive());
}

TEST(SaverWindow, AMoveOverAnyWindowOfTheProgramEndsIt) {
    // A panel beside the globe (the clock's, the logo's) forwards nothing to the window: the
    // program's every mouse move counts, with the pointer's place on the screen.
    SaverWindow s;
    ASSERT_NE(page, nullptr);
    auto* panel = new savertest::TstandInPage(page);
    panel->setParent(page);
    panel->SetBounds(1000, 200, 200, 300);
    Application->ProcessMessagesFor(20);
    startPos = panel->ClientToScreen(Point(100, 100));
    SimulateMouse(panel->Handle(), WM_MOUSEMOVE, 105, 100, 0);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(s.alive()) << "5 pixels";
    SimulateMouse(panel->Handle(), WM_MOUSEMOVE, 100, 150, 0);
    Application->ProcessMessagesFor(20);
    EXPECT_FALSE(s.alive()) << "50 pixels over the panel";
}

TEST(SaverWindow, TheMouseIsTheWallClocksWhereverItIs) {
    // A window elsewhere (another monitor's) takes no click while the wall clock runs: the click
    // ends the wall clock.
    SaverWindow s;
    EXPECT_EQ(GetCapture(), s.wnd);
    TForm other(nullptr);
    other.SetBounds(100, 100, 300, 200);
    other.Show();
    bool otherSawIt = false;
    other.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { otherSawIt = true; };
    SimulateMouse(other.Handle(), WM_LBUTTONDOWN, 40, 40, MK_LBUTTON);
    EXPECT_FALSE(s.alive());
    EXPECT_FALSE(otherSawIt);
    EXPECT_EQ(GetCapture(), nullptr) << "gone with the window";
}

TEST(SaverWindow, EndingMessages) {
    struct Case {
        const char* name;
        uint32_t msg;
        uintptr_t wParam;
        bool ends;
    };
    const Case cases[] = {
        {"command 199", WM_COMMAND, 199, true}, {"command 198", WM_COMMAND, 198, false},
        {"close", WM_CLOSE, 0, true},           {"key", WM_KEYDOWN, 'A', true},
        {"left button", WM_LBUTTONDOWN, MK_LBUTTON, true}, {"right button", WM_RBUTTONDOWN, MK_RBUTTON, false},
        {"key up", WM_KEYUP, 'A', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaverWindow s;
        s.send(c.msg, c.wParam, at(20, 20));
        EXPECT_EQ(!s.alive(), c.ends);
        if (c.ends) {
            // The quit is posted: the message loop ends at once.
            EXPECT_EQ(RunMessageLoop(), 0);
            s.looped = true;
            EXPECT_FALSE(IsWindow(s.wnd) && FindWindow(className));
        }
    }
}

TEST(SaverWindow, InputToThePageEndsIt) {
    // Keys go to the control that has the focus, clicks to the control under the mouse: the page
    // here, not the window. Either way the saver ends, and the page does not see the input.
    for (const bool key : {true, false}) {
        SCOPED_TRACE(key ? "key" : "click");
        SaverWindow s;
        ASSERT_NE(page, nullptr);
        bool pageSawIt = false;
        page->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { pageSawIt = true; };
        page->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { pageSawIt = true; };
        const HWND p = page->Handle();
        if (key) SimulateKey(p, 'Q', true);
        else SimulateMouse(p, WM_LBUTTONDOWN, 40, 40, MK_LBUTTON);
        EXPECT_FALSE(s.alive());
        EXPECT_FALSE(pageSawIt);
        // The page lives on until the program frees it, out of the window.
        EXPECT_EQ(page->Parent(), nullptr);
    }
}

TEST(SaverMain, ASecondStartEndsAtOnce) {
    SaverWindow s;
    ASSERT_TRUE(s.alive());
    TWinControl* first = page;
    EXPECT_EQ(SaverMain({"wall"}), 0);
    EXPECT_TRUE(s.alive());
    EXPECT_EQ(page, first);
}

TEST(SaverMain, AStartThatFindsTheLockHeldEndsAtOnce) {
    if (!os) os = new Tos();
    // Another start holds the lock, between its look for a window and its window's making.
    ForceDirectories(ExtractFilePath(lockFile()));
    int held = -1;
    ASSERT_TRUE(r_fileBase::Fileamend(held, lockFile()));
    ASSERT_TRUE(r_fileBase::FileTryLock(held));
    bool made = false;
    wallPageFactory = [&](HWND wnd, const std::string& dir, TiniLite* ini) {
        made = true;
        return savertest::standInPage(wnd, dir, ini);
    };
    EXPECT_EQ(SaverMain({"wall"}), 0);
    EXPECT_FALSE(made);
    EXPECT_EQ(FindWindow(className), nullptr);
    r_fileBase::FileClose(held);
    // Free again, a start runs; its window gone, the lock is free for the next.
    TTimer closer(nullptr);
    closer.setInterval(50);
    closer.OnTimer = [&](TObject*) {
        int probe = -1;
        EXPECT_TRUE(r_fileBase::Fileamend(probe, lockFile()));
        EXPECT_FALSE(r_fileBase::FileTryLock(probe)) << "held while the window lives";
        r_fileBase::FileClose(probe);
        SendMessage(FindWindow(className), WM_CLOSE, 0, 0);
    };
    closer.setEnabled(true);
    EXPECT_EQ(SaverMain({"wall"}), 0);
    closer.setEnabled(false);
    ShowCursor(true);
    EXPECT_TRUE(made);
    int probe = -1;
    ASSERT_TRUE(r_fileBase::Fileamend(probe, lockFile()));
    EXPECT_TRUE(r_fileBase::FileTryLock(probe));
    r_fileBase::FileClose(probe);
    wallPageFactory = nullptr;
    r_log::logname = "log";
}

TEST(SaverMain, PreviewEndsAtOnce) {
    if (!os) os = new Tos();
    EXPECT_EQ(SaverMain({"/p", "1234"}), 0);
    EXPECT_EQ(FindWindow(className), nullptr);
}

TEST(SaverMain, ReadsTheSettingsAndWritesNothing) {
    if (!os) os = new Tos();
    const std::string d = tn_dataFolder::dataFolder();
    ForceDirectories(d);
    const std::string locations = "[settings]\nbase directory=" + IncludeTrailingPathDelimiter(os->documents) +
                                  "base/\nscreensaver monitor=nowhere\nrotation=3\n[location 1]\nname=Oslo\n";
    ASSERT_TRUE(WriteFileAtomic(d + "locations.txt", locations));
    // The main program's log, as it stands while it runs.
    ASSERT_TRUE(WriteFileAtomic(d + "log.txt", "main program line\n"));
    std::string seenDir;
    wallPageFactory = [&](HWND wnd, const std::string& dir, TiniLite* ini) {
        seenDir = dir;
        // A page may change the ini it is handed: the saver still never saves it.
        ini->writeString("settings", "rotation", "9");
        return savertest::standInPage(wnd, dir, ini);
    };
    TTimer closer(nullptr);
    closer.setInterval(100);
    closer.OnTimer = [](TObject*) { SendMessage(FindWindow(className), WM_CLOSE, 0, 0); };
    EXPECT_EQ(SaverMain({"wall"}), 0);
    ShowCursor(true);
    closer.setEnabled(false);
    wallPageFactory = nullptr;
    EXPECT_EQ(seenDir, IncludeTrailingPathDelimiter(os->documents) + "base/");
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(d + "locations.txt", bytes));
    EXPECT_EQ(bytes, locations);
    ASSERT_TRUE(ReadFileBytes(d + "log.txt", bytes));
    EXPECT_EQ(bytes, "main program line\n");
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(settingsIni, nullptr);
    EXPECT_EQ(FindWindow(className), nullptr);
    r_log::logname = "log";
}

// The move itself is the main program's (tested there); the saver makes it at its start, before
// anything else, also when it ends at once for the preview.
TEST(SaverMain, MovesTheOldDataFolderAtItsStart) {
    if (!os) os = new Tos();
    const std::string old = tn_dataFolder::oldDataFolder();
    ForceDirectories(old);
    ASSERT_TRUE(WriteFileAtomic(old + "old.txt", "old"));
    ASSERT_TRUE(WriteFileAtomic(old + "preview.bmp", "bm"));
    EXPECT_EQ(SaverMain({"/p"}), 0);
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(tn_dataFolder::dataFolder() + "old.txt", bytes));
    EXPECT_EQ(bytes, "old");
    EXPECT_TRUE(FileExists(tn_dataFolder::dataFolder() + "preview.bmp"));
    EXPECT_FALSE(DirectoryExists(old));
    EXPECT_FALSE(DirectoryExists(ExtractFilePath(ExcludeTrailingPathDelimiter(old))));
}

TEST(SaverWindow, HostsTheGlobePagesWallClock) {
    if (!os) os = new Tos();
    ASSERT_FALSE(wallPageFactory);
    const HWND wnd = CreateSaverWindow(50, 50, 1300, "Meridane", 800);
    ASSERT_NE(wnd, nullptr);
    auto* globePage = dynamic_cast<TglobePage*>(page);
    ASSERT_NE(globePage, nullptr);
    EXPECT_EQ(globePage->parentWnd, wnd);
    EXPECT_EQ(globePage->Parent(), FindControl(wnd));
    EXPECT_TRUE(globePage->ec->asWallClock);
    // Mouse moves over the globe reach the window: a large one ends it.
    startPos = Point(300, 300);
    globePage->ec->doMouseMove(nullptr, 0, 305, 300);
    EXPECT_EQ(FindWindow(className), wnd);
    globePage->ec->doMouseMove(nullptr, 0, 340, 300);
    EXPECT_EQ(FindWindow(className), nullptr);
    RunMessageLoop();
    delete page;
    page = nullptr;
    delete settingsIni;
    settingsIni = nullptr;
    EXPECT_TRUE(UnregisterClass(className));
    ShowCursor(true);
}
