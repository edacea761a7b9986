// The recent-file button used as a person uses it, under a virtual X display (run as
// "controls_xvfb"): the real pointer (xdotool) clicks the button, its menu of recent files comes
// up, and an entry is chosen with the pointer, and in a second round with the arrow keys and
// Return; the button then names the file chosen. A third round leaves the menu with Escape. The
// picture of the open menu goes to build/shots/controls_filebutton.png.
#include "controlstest.h"
#include "filebuttontest.h"
#include "r_File.h"
#include "r_fileButton.h"

#include "menus.h"
#include "process.h"

#include "xscreen.h"
#include "testpaths.h"

#include <algorithm>
#include <filesystem>

using namespace r_edit;
using namespace r_fileButton;

namespace {

class XvfbFileButton : public XvfbFormTest {
  protected:
    void TearDown() override {
        if (recent) os->unassign(recent, false);
        XvfbFormTest::TearDown();
    }
    // One xdotool command, run to its end; what it causes is handled by whoever handles messages
    // next (here: the menu's own loop, which runs while the button is clicked).
    static bool xdo(const std::vector<std::string>& args) {
        int exitCode = -1;
        RunAndWait("xdotool", args, exitCode, 20000);
        return exitCode == 0;
    }
    static std::vector<std::string> at(TPoint p) {
        return {"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y)};
    }
    // The button's menu while its window is on show, else none.
    static HMENU shownMenu(TopenFileButton* b) {
        return b->popup && GetMenuWindow(b->popup->menu) ? b->popup->menu : nullptr;
    }
};

} // namespace

TEST_F(XvfbFileButton, ARecentFileChosenByPointerAndByKeys) {
    const std::string dir = freshDir("xvfb_buttons");
    for (const char* name : {"coast.dra", "rivers.dra", "towns.dra"}) writeAll(dir + name, "x");
    auto* b = new TopenFileButton(form.get(), "xvfb", file_dra, bSet().set(file_dra));
    b->SetBounds(20, 20, 120, 24);
    b->setCaption("Open");
    ASSERT_NE(recent, nullptr);
    for (const char* name : {"towns.dra", "rivers.dra", "coast.dra"}) recent->add("xvfb", dir + name);
    int results = 0, aborts = 0;
    b->onResult = [&](TObject*) { ++results; };
    b->onAbort = [&](TObject*) { ++aborts; };
    Application->ProcessMessagesFor(300);
    const TPoint face = b->ClientToScreen(Point(b->Width() / 2, b->Height() / 2));
    // The steps run inside the menu's loop (the click on the button opens it and waits there for a
    // choice); each reads what is on show and moves the real pointer or presses the real keys.
    std::vector<std::string> shown;
    std::string shot;
    TRect entry{};
    // (Each click lands somewhere new on the face: a synchronised move to where the pointer already
    // is waits for nothing that comes.)
    int clicks = 0;
    const auto clickOnButton = [&] {
        ++clicks;
        return xdo({"mousemove", "--sync", std::to_string(face.X - 20 + 8 * clicks), std::to_string(face.Y),
                    "click", "1"});
    };
    std::vector<std::function<bool()>> steps;
    size_t next = 0;
    uint32_t started = 0;
    bool busy = false, stuck = false;
    TTimer timer(nullptr);
    timer.setInterval(50);
    timer.OnTimer = [&](TObject*) {
        if (busy) return;
        // A menu still up 30 s after its round began is stuck: it goes, and the test fails.
        if (GetTickCount() - started > 30000 && EndMenu()) {
            stuck = true;
            next = steps.size();
            return;
        }
        if (next >= steps.size()) return;
        busy = true;
        if (steps[next]()) ++next;
        busy = false;
    };
    const auto run = [&](std::vector<std::function<bool()>> list) {
        steps = std::move(list);
        next = 0;
        started = GetTickCount();
        const int before = results + aborts;
        return messagesUntil([&] { return next >= steps.size() && results + aborts > before; }, 40000) &&
               !stuck;
    };

    // 1. With the pointer: the button clicked, the menu read, "rivers.dra" clicked.
    ASSERT_TRUE(run({clickOnButton,
                     [&] {
                         if (!shownMenu(b)) return false;
                         shown = menuCaptions(b);
                         // Browse, the separator, then the files, the last used first.
                         const auto it = std::find(shown.begin(), shown.end(), dir + "rivers.dra");
                         if (it == shown.end()) return false;
                         const auto pos = static_cast<uint32_t>(it - shown.begin());
                         if (!GetMenuItemRect(nullptr, b->popup->menu, pos, &entry)) return false;
                         // The picture of the menu on show, with the entry under the pointer.
                         if (!xdo(at(Point((entry.Left + entry.Right) / 2, (entry.Top + entry.Bottom) / 2))))
                             return false;
                         return true;
                     },
                     [&] {
                         const HWND w = GetMenuWindow(b->popup->menu);
                         TWinControl* mw = FindControl(w);
                         if (!mw) return false;
                         const TPoint o = b->ClientToScreen(Point(0, 0));
                         const std::string dirShots = KX_SHOTS_DIR;
                         std::filesystem::create_directories(dirShots);
                         shot = dirShots + "/controls_filebutton.png";
                         std::filesystem::remove(shot);
                         const TPoint m = mw->ClientToScreen(Point(0, 0));
                         const int right = std::max(m.X + mw->Width(), o.X + b->Width()) + 10;
                         const int bottom = m.Y + mw->Height() + 10;
                         int code = -1;
                         RunAndWait("import",
                                    {"-window", "root", "-crop",
                                     std::to_string(right - o.X + 20) + "x" +
                                         std::to_string(bottom - o.Y + 20) + "+" + std::to_string(o.X - 20) +
                                         "+" + std::to_string(o.Y - 20),
                                     "+repage", shot},
                                    code, 20000);
                         return xdo({"click", "1"});
                     }}));
    EXPECT_EQ(aborts, 0);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(b->filename(), dir + "rivers.dra");
    EXPECT_EQ(b->resultID(), 2) << "a recent file";
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[1], "-");
    std::vector<std::string> files(shown.begin() + 2, shown.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{dir + "coast.dra", dir + "rivers.dra", dir + "towns.dra"}));
    EXPECT_TRUE(std::filesystem::exists(shot));

    // 2. With the keys: the button clicked, Down four times (to "Browse", to the separator, which
    // the keys stop on as on a disabled entry though it shows no highlight, to the first file and to
    // the second), the second file's row highlighted on the screen, and Return.
    std::string second;
    TRect row{};
    uint32_t plain = 0;
    ASSERT_TRUE(run({clickOnButton,
                     [&] {
                         if (!shownMenu(b)) return false;
                         shown = menuCaptions(b);
                         if (shown.size() < 4 || !GetMenuItemRect(nullptr, b->popup->menu, 3, &row))
                             return false;
                         second = shown[3];
                         plain = screenPixel(row.Left + 3, (row.Top + row.Bottom) / 2);
                         return xdo({"key", "--delay", "60", "Down", "Down", "Down", "Down"});
                     },
                     [&] { return screenPixel(row.Left + 3, (row.Top + row.Bottom) / 2) != plain; },
                     [&] {
                         return xdo({"key", "Return"});
                     }}));
    EXPECT_EQ(aborts, 0);
    EXPECT_EQ(results, 2);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(b->filename(), second);
    EXPECT_EQ(b->resultID(), 2);

    // 3. Escape leaves the menu: the choice is abandoned, the file stays.
    ASSERT_TRUE(run({clickOnButton, [&] { return shownMenu(b) != nullptr; },
                     [&] {
                         return xdo({"key", "Escape"});
                     }}));
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(results, 2);
    EXPECT_EQ(b->filename(), second);
}
