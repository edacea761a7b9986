// Popup menus as the layer's own windows, driven with synthetic input while their loop runs.
#include "forms.h"
#include "menus.h"
#include "process.h"
#include "screenshots.h"
#include "testsupport.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The owner of a menu: records the loop's messages and measures and draws the owner-drawn items.
class MenuOwner : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    std::vector<uint32_t> told;
    std::vector<uintptr_t> selects; // WM_MENUSELECT's wParam
    std::vector<uint16_t> commands;
    int measured = 0;
    int drawn = 0;
    int drawnSelected = 0;
    void WndProc(TMessage& m) override {
        switch (m.Msg) {
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
        case WM_INITMENUPOPUP: told.push_back(m.Msg); break;
        case WM_MENUSELECT:
            told.push_back(m.Msg);
            selects.push_back(m.WParam);
            break;
        case WM_COMMAND: commands.push_back(static_cast<uint16_t>(m.WParam)); break;
        case WM_MEASUREITEM: {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
            mis->itemWidth = 90;
            mis->itemHeight = mis->itemData == 99 ? 6 : 20;
            ++measured;
            m.Result = 1;
            return;
        }
        case WM_DRAWITEM: {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
            ++drawn;
            if (dis->itemState & ODS_SELECTED) ++drawnSelected;
            return;
        }
        default: break;
        }
        TCustomControl::WndProc(m);
    }
};

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setNonInteractive(false);
        setOffscreenInteractive(true);
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(0, 0, 400, 300);
        form->Show();
        owner = new MenuOwner(form.get());
        owner->SetBounds(10, 10, 50, 50);
        owner->setParent(form.get());
        menu = CreatePopupMenu();
        sub = CreatePopupMenu();
        AppendMenu(sub, MF_STRING, 21, "Twenty-one");
        AppendMenu(sub, MF_STRING, 22, "Twenty-two");
        AppendMenu(menu, MF_STRING, 1, "&One");
        AppendMenu(menu, MF_SEPARATOR, 0, std::string());
        AppendMenu(menu, MF_STRING | MF_GRAYED, 3, "Three");
        AppendMenu(menu, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "More");
        AppendMenu(menu, MF_STRING, 5, "Five");
    }
    void TearDown() override {
        DestroyMenu(menu);
        steps.reset();
        form.reset();
        setOffscreenInteractive(false);
        setNonInteractive(true);
    }
    // Runs the steps 20 ms apart while the menu is on show; a menu left open closes after 5 s.
    void during(std::vector<std::function<void()>> list) {
        pending = std::move(list);
        next = 0;
        steps = std::make_unique<TTimer>(nullptr);
        steps->setInterval(20);
        steps->OnTimer = [this](TObject*) {
            if (next < pending.size()) pending[next++]();
            else if (++idle > 250) EndMenu();
        };
    }
    void key(int vk) {
        SimulateKey(form->Handle(), vk, true);
        SimulateKey(form->Handle(), vk, false);
    }
    // The centre of an item on show, in the client coordinates of its menu's window.
    static TPoint itemCentre(HMENU m, int pos) {
        TRect r;
        EXPECT_TRUE(GetMenuItemRect(nullptr, m, static_cast<uint32_t>(pos), &r));
        TPoint p = Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        ScreenToClient(GetMenuWindow(m), p);
        return p;
    }
    static void click(HMENU m, int pos) {
        const TPoint p = itemCentre(m, pos);
        SimulateMouse(GetMenuWindow(m), WM_MOUSEMOVE, p.X, p.Y);
        SimulateMouse(GetMenuWindow(m), WM_LBUTTONDOWN, p.X, p.Y);
        SimulateMouse(GetMenuWindow(m), WM_LBUTTONUP, p.X, p.Y);
    }
    std::unique_ptr<TForm> form;
    MenuOwner* owner = nullptr;
    HMENU menu = nullptr;
    HMENU sub = nullptr;
    std::unique_ptr<TTimer> steps;
    std::vector<std::function<void()>> pending;
    size_t next = 0;
    int idle = 0;
};

} // namespace

TEST(Menus, HandlesItemsAndSubmenus) {
    HMENU m = CreatePopupMenu();
    HMENU s = CreatePopupMenu();
    EXPECT_TRUE(AppendMenu(s, MF_STRING, 7, "seven"));
    EXPECT_TRUE(AppendMenu(m, MF_POPUP, reinterpret_cast<uintptr_t>(s), "sub"));
    EXPECT_TRUE(AppendMenu(m, MF_OWNERDRAW, 8, uintptr_t{1234}));
    EXPECT_EQ(GetMenuItemCount(m), 2);
    EXPECT_EQ(GetSubMenu(m, 0), s);
    EXPECT_EQ(GetMenuItemID(m, 0), 0xFFFFFFFFu) << "a submenu has no id";
    EXPECT_EQ(GetMenuItemID(m, 1), 8u);
    EXPECT_FALSE(AppendMenu(m, MF_POPUP, 12345, "no such submenu"));
    EXPECT_EQ(GetMenuWindow(m), nullptr) << "not on show";
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(s)) << "the submenu goes with its menu";
    EXPECT_EQ(GetMenuItemCount(m), -1);
}

TEST(Menus, NonInteractiveGivesNothingAtOnce) {
    TForm f(nullptr);
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 1, "one");
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, f.Handle()), 0);
    DestroyMenu(m);
}

TEST_F(MenuTest, KeysWalkPastTheSeparatorOpenSubmenusAndChoose) {
    during({[&] { key(VK_DOWN); }, [&] { key(VK_DOWN); }, [&] { key(VK_DOWN); }, [&] { key(VK_RIGHT); },
            [&] {
                EXPECT_NE(GetMenuWindow(sub), nullptr) << "the submenu is open";
                key(VK_DOWN);
            },
            [&] { key(VK_RETURN); }});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner->Handle()), 22);
    EXPECT_EQ(GetMenuWindow(menu), nullptr) << "closed";
    // Down lands on One, skips the separator to the disabled Three, then More.
    ASSERT_GE(owner->selects.size(), 3u);
    EXPECT_EQ(owner->selects[0] & 0xFFFF, 1u);
    EXPECT_EQ(owner->selects[1] & 0xFFFF, 3u);
    EXPECT_EQ(owner->selects[1] >> 16 & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(owner->selects[2] >> 16 & MF_POPUP, MF_POPUP);
    // The loop's messages in order: enter, the menus' set-up, selections, the close, exit.
    ASSERT_GE(owner->told.size(), 4u);
    EXPECT_EQ(owner->told.front(), WM_ENTERMENULOOP);
    EXPECT_EQ(owner->told[1], WM_INITMENUPOPUP);
    EXPECT_EQ(owner->told.back(), WM_EXITMENULOOP);
    EXPECT_EQ(owner->told[owner->told.size() - 2], WM_MENUSELECT);
    EXPECT_EQ(owner->selects.back(), 0xFFFF0000u) << "closed: flags 0xFFFF, no item";
}

TEST_F(MenuTest, EscapeClosesTheSubmenuFirstThenTheMenu) {
    // Down lands on One, Up wraps round to Five and goes on to More, whose submenu Right opens.
    during({[&] { key(VK_DOWN); }, [&] { key(VK_UP); }, [&] { key(VK_UP); }, [&] { key(VK_RIGHT); },
            [&] {
                EXPECT_NE(GetMenuWindow(sub), nullptr);
                key(VK_ESCAPE);
            },
            [&] {
                EXPECT_EQ(GetMenuWindow(sub), nullptr);
                EXPECT_NE(GetMenuWindow(menu), nullptr);
                key(VK_ESCAPE);
            }});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner->Handle()), 0);
}

TEST_F(MenuTest, TheMouseChoosesEnabledItemsOnly) {
    during({[&] { click(menu, 2); },
            [&] {
                EXPECT_NE(GetMenuWindow(menu), nullptr) << "a disabled item does nothing";
                click(menu, 3);
            },
            [&] {
                ASSERT_NE(GetMenuWindow(sub), nullptr) << "a press opens the submenu at once";
                click(sub, 0);
            }});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner->Handle()), 21);
}

TEST_F(MenuTest, WithoutReturnCmdTheChoiceIsPostedAsACommand) {
    during({[&] { click(menu, 4); }});
    EXPECT_NE(TrackPopupMenu(menu, 0, 100, 100, 0, owner->Handle()), 0);
    EXPECT_TRUE(owner->commands.empty()) << "posted, not sent";
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(owner->commands, std::vector<uint16_t>{5});
}

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
    HMENU od = CreatePopupMenu();
    AppendMenu(od, MF_OWNERDRAW, 1, uintptr_t{11});
    AppendMenu(od, MF_OWNERDRAW | MF_DISABLED, 2, uintptr_t{99});
    AppendMenu(od, MF_OWNERDRAW, 3, uintptr_t{12});
    TRect first, second;
    during({[&] {
                GetMenuItemRect(nullptr, od, 0, &first);
                GetMenuItemRect(nullptr, od, 1, &second);
                key(VK_DOWN);
            },
            [&] { Application->ProcessMessagesFor(30); }, [&] { key(VK_ESCAPE); }});
    EXPECT_EQ(TrackPopupMenu(od, TPM_RETURNCMD, 100, 100, 0, owner->Handle()), 0);
    EXPECT_EQ(owner->measured, 3);
    EXPECT_EQ(first.Width(), 90) << "the owner's width";
    EXPECT_EQ(first.Height(), 20);
    EXPECT_EQ(second.Height(), 6);
    EXPECT_GE(owner->drawn, 3);
    EXPECT_GE(owner->drawnSelected, 1) << "the highlighted item is drawn selected";
    DestroyMenu(od);
}

TEST_F(MenuTest, APressOutsideClosesAndGoesOnUnlessTaken) {
    auto* below = new TCustomControl(form.get());
    below->SetBounds(200, 150, 100, 100);
    below->setParent(form.get());
    int presses = 0, releases = 0;
    below->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
    below->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++releases; };
    for (bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken" : "goes on");
        presses = releases = 0;
        during({[&] { SimulateMouse(below->Handle(), WM_LBUTTONDOWN, 50, 50, MK_LBUTTON); }});
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 20, 20, 0, owner->Handle()), 0);
        EXPECT_EQ(presses, 0) << "held back until the caller had its turn";
        tagMSG m;
        ASSERT_TRUE(PeekMessage(m, below->Handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
        EXPECT_EQ(m.lParam & 0xFFFF, 50);
        if (taken) {
            EXPECT_TRUE(PeekMessage(m, below->Handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
        }
        Application->ProcessMessagesFor(20);
        SimulateMouse(below->Handle(), WM_LBUTTONUP, 50, 50);
        Application->ProcessMessagesFor(20);
        EXPECT_EQ(presses, taken ? 0 : 1);
        EXPECT_EQ(releases, taken ? 0 : 1) << "a press taken takes its release along";
        EXPECT_FALSE(PeekMessage(m, nullptr, 0, 0, PM_NOREMOVE)) << "nothing waits";
    }
}

TEST_F(MenuTest, AlignedAndKeptOnTheScreen) {
    during({[&] {
                const TPoint a = FindControl(GetMenuWindow(menu))->ClientToScreen(Point(0, 0));
                const int w = FindControl(GetMenuWindow(menu))->Width();
                EXPECT_EQ(a.X + w, 300) << "its right edge at the point";
                EXPECT_EQ(a.Y, 40);
                key(VK_ESCAPE);
            }});
    TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTALIGN, 300, 40, 0, owner->Handle());
}

TEST_F(MenuTest, TheClassLibrarysPopupMenuClicksTheChosenItem) {
    TPopupMenu popup(nullptr);
    int clicked = 0;
    auto* a = new TMenuItem(nullptr);
    a->Caption = "A";
    auto* b = new TMenuItem(nullptr);
    b->Caption = "B";
    b->OnClick = [&](TObject*) { ++clicked; };
    popup.Items()->Add(a);
    popup.Items()->Add(b);
    during({[&] { key(VK_DOWN); }, [&] { key(VK_DOWN); }, [&] { key(VK_RETURN); }});
    popup.Popup(50, 50);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(clicked, 1);
}

// A menu of 10,000 items is held to its monitor and scrolls: only the items on show are drawn,
// moving the highlight draws the two items it leaves and reaches, the keys bring the highlighted
// item into view, the wheel scrolls, and a click chooses the item under it after a scroll.
TEST_F(MenuTest, ALongMenuIsHeldToItsMonitorAndScrolls) {
    constexpr int n = 10000;
    HMENU longMenu = CreatePopupMenu();
    for (int i = 1; i <= n; ++i) AppendMenu(longMenu, MF_OWNERDRAW, static_cast<uintptr_t>(i), uintptr_t{1});
    int height = 0, drawnFirst = 0, drawnForMove = 0, chosenPos = -1;
    TRect window, last, afterWheel;
    auto windowRect = [&] {
        TWinControl* w = FindControl(GetMenuWindow(longMenu));
        const TPoint a = w->ClientToScreen(Point(0, 0));
        return Rect(a.X, a.Y, a.X + w->Width(), a.Y + w->Height());
    };
    during({[&] {
                window = windowRect();
                height = window.Height();
                drawnFirst = owner->drawn;
                owner->drawn = 0;
                key(VK_DOWN);
            },
            [&] { Application->ProcessMessagesFor(30); },
            [&] {
                drawnForMove = owner->drawn;
                key(VK_UP); // from the first item round to the last
            },
            [&] { Application->ProcessMessagesFor(30); },
            [&] {
                EXPECT_TRUE(GetMenuItemRect(nullptr, longMenu, n - 1, &last));
                SimulateWheel(GetMenuWindow(longMenu), 120, 20, height / 2);
            },
            [&] { Application->ProcessMessagesFor(30); },
            [&] {
                EXPECT_TRUE(GetMenuItemRect(nullptr, longMenu, n - 1, &afterWheel));
                // The item now in the middle of the window.
                const int middle = (window.Top + window.Bottom) / 2;
                for (int pos = n - 1; pos >= 0 && chosenPos < 0; --pos) {
                    TRect r;
                    GetMenuItemRect(nullptr, longMenu, static_cast<uint32_t>(pos), &r);
                    if (r.Top <= middle && middle < r.Bottom) chosenPos = pos;
                }
                click(longMenu, chosenPos);
            }});
    const int chosen = TrackPopupMenu(longMenu, TPM_RETURNCMD, 100, 100, 0, owner->Handle());
    EXPECT_GT(height, 100);
    EXPECT_LE(height, 4096) << "held to the monitor, not 200,000 pixels tall";
    EXPECT_GT(drawnFirst, 0);
    EXPECT_LE(drawnFirst, height / 20 + 2) << "only the items on show are drawn";
    EXPECT_LE(drawnForMove, 2) << "the item left and the item reached";
    EXPECT_GE(last.Top, window.Top) << "the last item is brought into view";
    EXPECT_LE(last.Bottom, window.Bottom);
    EXPECT_GT(afterWheel.Top, last.Top) << "the wheel scrolled up";
    EXPECT_GE(chosenPos, 0);
    EXPECT_LT(chosenPos, n - 1);
    EXPECT_EQ(chosen, chosenPos + 1) << "the click chooses the item under it";
    DestroyMenu(longMenu);
}

// On a real display (a suite named Xvfb*, run under xvfb-run): a menu of 10,000 items scrolled to
// its end by the keys, as the screen shows it.
using XvfbMenuTest = MenuTest;

TEST_F(XvfbMenuTest, ALongMenuOnTheDisplay) {
    KX_NEEDS_DISPLAY();
    std::filesystem::create_directories("screenshots");
    const std::string file = std::filesystem::absolute("screenshots/long_menu_xvfb.png").string();
    std::filesystem::remove(file);
    HMENU longMenu = CreatePopupMenu();
    for (int i = 1; i <= 10000; ++i)
        AppendMenu(longMenu, MF_STRING, static_cast<uintptr_t>(i), "Item " + std::to_string(i));
    int exitCode = -1, height = 0;
    during({[&] { key(VK_UP); },
            [&] {
                Application->ProcessMessagesFor(300);
                height = FindControl(GetMenuWindow(longMenu))->Height();
                RunAndWait("import", {"-window", "root", file}, exitCode, 20000);
                key(VK_ESCAPE);
            }});
    TrackPopupMenu(longMenu, TPM_RETURNCMD, 100, 0, 0, owner->Handle());
    DestroyMenu(longMenu);
    EXPECT_EQ(exitCode, 0);
    EXPECT_LE(height, 1024) << "as tall as the screen";
    // The menu's face fills much of the screen's height, the last item highlighted at its foot.
    EXPECT_GT(colourShare(file, GetSysColor(COLOR_MENU)), 0.05);
    EXPECT_GT(colourShare(file, GetSysColor(COLOR_HIGHLIGHT), 8, 2), 0.0005);
}
