// The frame form and the tabbed frame: the saved window box, maximise and restore, the caption
// bar's mouse codes, edge resizing, the status line, and the tabs with their pages and events.
#include "r_baseForm.h"
#include "../globe/screensprobe.h"
#include "r_Font.h"
#include "r_log.h"
#include "process.h"
#include "screen.h"
#include "screenshots.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        os = new Tos();
        os->discardchanges = true;
        setSaved("", "");
    }
    void TearDown() override {
        setSaved("", "");
        delete os;
        os = nullptr;
    }
    static void setSaved(const std::string& box, const std::string& monitor) {
        os->settings()->writestring("settings", "last box", box);
        os->settings()->writestring("settings", "monitor", monitor);
    }
    static std::string saved() { return os->settings()->readString("settings", "last box", ""); }
    static TRect wa() { return os->workarea(); }
};

// A frame sized before it starts, as a derived form's design would.
std::unique_ptr<TbaseForm> frame(int w = 900, int h = 500) {
    auto f = std::make_unique<TbaseForm>(nullptr);
    f->SetBounds(0, 0, w, h);
    f->start();
    return f;
}

TEST_F(FrameTest, WithoutASavedBoxTheDesignedSizeIsCentredFor1280x720) {
    auto f = frame();
    EXPECT_EQ(baseform, f.get());
    EXPECT_EQ(f->BorderStyle, bsNone);
    EXPECT_EQ(f->Left(), (wa().Width() - 1280) / 2);
    EXPECT_EQ(f->Top(), (wa().Height() - 720) / 2);
    EXPECT_EQ(f->Width(), 900);
    EXPECT_EQ(f->Height(), 500);
    EXPECT_EQ(f->fcapH, os->gp(22));
    EXPECT_EQ(f->colour, os->FadeColour(0xEAC8AC, 0, 5));
    EXPECT_EQ(f->fTitle, "CORVATH");
    ASSERT_TRUE(f->iconbm);
    EXPECT_EQ(f->iconbm->Width(), 32);
    f.reset();
    EXPECT_EQ(baseform, nullptr);
}

TEST_F(FrameTest, SavedBoxesComeBack) {
    const TRect w = wa();
    const int l = w.Left + 10, t = w.Top + 20;
    setSaved("no," + std::to_string(l) + "," + std::to_string(t) + ",400,300", "");
    auto f = frame();
    EXPECT_EQ(f->BoundsRect(), Rect(l, t, l + 400, t + 300));
    f->closedown();
    EXPECT_EQ(saved(), "no," + std::to_string(l) + "," + std::to_string(t) + ",400,300");
    EXPECT_EQ(os->settings()->readString("settings", "changed", ""), "yes");

    // Saved while maximised: the restored box is relative to the work area.
    setSaved("yes,30,40,530,440", "");
    auto g = frame();
    EXPECT_EQ(g->lastBox, Rect(30, 40, 530, 440));
    g->setMaximized(true);
    g->closedown();
    EXPECT_EQ(saved(), "yes,30,40,530,440");
    g->setMaximized(false);
    EXPECT_EQ(g->BoundsRect(), Rect(w.Left + 30, w.Top + 40, w.Left + 530, w.Top + 440));
}

// A restored box that meets a work area opens exactly as saved, partly off the screen or larger
// than the work area.
TEST_F(FrameTest, ABoxMeetingAWorkAreaOpensAsSaved) {
    const TRect w = wa();
    const TRect boxes[] = {
        Rect(w.Left - 100, w.Top + 50, w.Left + 700, w.Top + 650),
        Rect(w.Right - 50, w.Bottom - 40, w.Right + 550, w.Bottom + 360),
        Rect(w.Left - 10, w.Top - 10, w.Right + 400, w.Bottom + 300),
    };
    for (const TRect& b : boxes) {
        const std::string box = "no," + std::to_string(b.Left) + "," + std::to_string(b.Top) + "," +
                                std::to_string(b.Width()) + "," + std::to_string(b.Height());
        SCOPED_TRACE(box);
        setSaved(box, "");
        auto f = frame();
        EXPECT_EQ(f->BoundsRect(), b);
        f->closedown();
        EXPECT_EQ(saved(), box);
    }
}

// A box saved for a monitor that is gone, or broken, opens inside the nearest work area.
TEST_F(FrameTest, ABoxThatFitsNoMonitorIsBroughtOnScreen) {
    const TRect w = wa();
    struct Case {
        const char* name;
        std::string box;
    } cases[] = {
        {"zeros", "no,0,0,0,0"},
        {"far left", "no,-50000,-50000,300,200"},
        {"far right", "no,50000,50000,300,200"},
        {"not numbers", "no,x,y,w,h"},
        {"maximised far away", "yes,90000,90000,90300,90200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSaved(c.box, "9 gone  (1 x 1)");
        auto f = frame();
        TRect r = f->BoundsRect();
        if (c.box[0] == 'y') r = Rect(f->lastBox.Left + w.Left, f->lastBox.Top + w.Top, f->lastBox.Right + w.Left,
                                      f->lastBox.Bottom + w.Top);
        EXPECT_GE(r.Width(), 1);
        EXPECT_GE(r.Height(), 1);
        EXPECT_GE(r.Left, w.Left);
        EXPECT_GE(r.Top, w.Top);
        EXPECT_LE(r.Right, w.Right);
        EXPECT_LE(r.Bottom, w.Bottom);
    }
}

TEST_F(FrameTest, BoundsKeepTheMinimumAndOnePixel) {
    auto f = frame();
    f->minwidth = 300;
    f->minheight = 200;
    f->setBounds(5, 6, 100, 50);
    EXPECT_EQ(f->BoundsRect(), Rect(5, 6, 305, 206));
    f->minwidth = f->minheight = 0;
    f->setBounds(5, 6, -40, -1);
    EXPECT_EQ(f->Width(), 1);
    EXPECT_EQ(f->Height(), 1);
}

TEST_F(FrameTest, MaximiseFillsTheWorkAreaAndRestoreGoesBack) {
    auto f = frame();
    f->setBounds(wa().Left + 50, wa().Top + 60, 700, 400);
    int resized = 0, maximised = 0;
    f->onSizeChanged = [&](TObject*) { ++resized; };
    f->onMaximized = [&](TObject* s) { maximised += s == nullptr; };
    f->setMaximized(true);
    EXPECT_TRUE(f->fmaximized);
    EXPECT_EQ(f->sizeStatus, 1);
    const TRect w = wa();
    if (Screen->MonitorCount() == 1) {
        // No docked bar: the window leaves the screen's last 3 rows free, so a bar that hides
        // itself at the bottom edge can still be reached.
        const int expect = Screen->Height() == w.Height() ? w.Height() - 3 : w.Height();
        EXPECT_EQ(f->BoundsRect(), Rect(w.Left, w.Top, w.Right, w.Top + expect));
        EXPECT_EQ(maximised, 1);
    }
    EXPECT_EQ(f->fclient, Rect(0, f->fcapH, f->Width(), f->Height()));
    EXPECT_EQ(resized, 1) << "the resize handler runs once, after the change";

    // The same state again only clears sizeStatus.
    const TRect box = f->BoundsRect();
    f->setMaximized(true);
    EXPECT_EQ(f->sizeStatus, 0);
    EXPECT_EQ(f->BoundsRect(), box);
    EXPECT_EQ(resized, 1);

    f->setMaximized(false);
    EXPECT_EQ(f->sizeStatus, 2);
    EXPECT_EQ(f->BoundsRect(), Rect(w.Left + 50, w.Top + 60, w.Left + 750, w.Top + 460));
    EXPECT_EQ(f->fclient, Rect(3, f->fcapH, 697, 397));
}

// The commands of a derived frame: maximise, minimise (as the caption's button does), restore,
// close; others do nothing.
TEST_F(FrameTest, CommandsMaximiseMinimiseRestoreAndClose) {
    auto f = frame(900, 500);
    f->Show();
    Application->ProcessMessagesFor(20);
    f->doCommand(-1);
    EXPECT_TRUE(f->fmaximized);
    f->doCommand(-3);
    EXPECT_FALSE(f->fmaximized);
    const TRect box = f->BoundsRect();
    f->doCommand(7);
    EXPECT_EQ(f->BoundsRect(), box);
    EXPECT_FALSE(IsIconic(f->Handle()));
    f->doCommand(-2);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(IsIconic(f->Handle()));
    f->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    Application->ProcessMessagesFor(20);
    EXPECT_FALSE(IsIconic(f->Handle()));
    // The minimise button the same way.
    const int c = f->fcapH;
    f->doMouseMove(f.get(), 0, 900 - 3 * c + 2, c / 2);
    f->doMouseDown(f.get(), mbLeft, 8, 900 - 3 * c + 2, c / 2);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(IsIconic(f->Handle()));
    f->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    Application->ProcessMessagesFor(20);
    f->doCommand(-4);
    Application->ProcessMessagesFor(20);
    EXPECT_FALSE(f->Visible());
}

TEST_F(FrameTest, SetMonitorCentresTheRestoredWindow) {
    auto f = frame();
    f->setMonitor(99);
    EXPECT_EQ(os->monitors->currentIndex(), 0);
    const TRect b = os->monitors->getBox(0);
    const int w = b.Width() > 1920 ? static_cast<int>(std::nearbyint(2.0 * b.Width() / 3)) : 1280;
    EXPECT_EQ(f->Width(), w);
    EXPECT_EQ(f->Left(), (b.Left + b.Right - w) / 2);
    f->ResetMonitor();
    EXPECT_EQ(f->BoundsRect(), Rect(100, 100, 1100, 820));
}

TEST_F(FrameTest, HitCodesFollowTheMouse) {
    auto f = frame(900, 500);
    const int c = f->fcapH, W = 900;
    struct Case {
        const char* name;
        int x, y, hit;
        TCursor cursor;
    } cases[] = {
        {"caption bar", 300, c / 2, 1, crSizeAll},
        {"minimise", W - 3 * c + 2, c / 2, 2, crHandPoint},
        {"maximise", W - 2 * c + 2, c / 2, 3, crHandPoint},
        {"close", W - c + 2, c / 2, 4, crHandPoint},
        {"help without onHelp is caption", W - 4 * c + 2, c / 2, 1, crSizeAll},
        {"client", 300, 300, 0, crDefault},
        {"right edge", W - 2, 300, 5, crSizeWE},
        {"bottom-right corner", W - 2, 498, 5, crSizeNWSE},
        {"bottom-left corner", 1, 498, 5, crSizeNESW},
        {"bottom edge", 300, 498, 5, crSizeNS},
        {"top edge", 300, 1, 5, crSizeNS},
        {"top-right corner resizes the width", W - 2, 1, 5, crSizeWE},
        {"top-left corner resizes the width", 1, 1, 5, crSizeWE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f->doMouseMove(f.get(), 0, k.x, k.y);
        EXPECT_EQ(f->hit, k.hit);
        EXPECT_EQ(f->Cursor(), k.cursor);
    }
    // With onHelp the fourth button and its hint exist.
    int helped = 0;
    f->onHelp = [&](TObject*) { ++helped; };
    f->helpHint = "Help";
    f->doMouseMove(f.get(), 0, W - 4 * c + 2, c / 2);
    EXPECT_EQ(f->hit, 10);
    EXPECT_TRUE(f->ShowHint);
    EXPECT_EQ(f->Hint, "Help");
    f->doMouseDown(f.get(), mbLeft, 8, W - 4 * c + 2, c / 2);
    EXPECT_EQ(helped, 1);
    f->doMouseMove(f.get(), 0, 300, c / 2);
    EXPECT_FALSE(f->ShowHint);
    EXPECT_EQ(f->Hint, "");
}

TEST_F(FrameTest, EdgesResizeAndTheCaptionMoves) {
    auto f = frame(900, 500);
    f->setBounds(wa().Left + 100, wa().Top + 100, 900, 500);
    const int L = f->Left(), T = f->Top();
    // The top-right corner: only the width follows.
    f->doMouseMove(f.get(), 0, 898, 1);
    f->doMouseDown(f.get(), mbLeft, 8, 898, 1);
    f->doMouseMove(f.get(), 8, 800, 40);
    EXPECT_EQ(f->sizeStatus, 4);
    EXPECT_EQ(f->BoundsRect(), Rect(L, T, L + 800, T + 500));
    f->doMouseUp(f.get(), mbLeft, 0, 700, 40);
    EXPECT_EQ(f->sizeStatus, 5);
    EXPECT_EQ(f->hit, 0);
    EXPECT_EQ(f->BoundsRect(), Rect(L, T, L + 700, T + 500));
    EXPECT_EQ(f->Cursor(), crDefault);

    // Dragging the left edge past the right one leaves the minimum, never a negative width.
    f->minwidth = 200;
    f->doMouseMove(f.get(), 0, 1, 300);
    f->doMouseDown(f.get(), mbLeft, 8, 1, 300);
    f->doMouseUp(f.get(), mbLeft, 0, 2000, 300);
    EXPECT_EQ(f->Width(), 200);
    EXPECT_EQ(f->Left() + f->Width(), L + 700) << "the right edge stays";

    // The caption bar drags the window.
    f->doMouseMove(f.get(), 0, 100, 5);
    f->doMouseDown(f.get(), mbLeft, 8, 100, 5);
    f->doMouseMove(f.get(), 8, 130, 25);
    EXPECT_EQ(f->Left(), L + 500 + 30);
    EXPECT_EQ(f->Top(), T + 20);
}

// Every edge and corner as the cursor names it: the box after a press on the edge and a release
// at (X, Y) in client coordinates.
TEST_F(FrameTest, EachEdgeAndCornerResizesByItsRow) {
    struct Case {
        const char* name;
        int hoverX, hoverY;
        TCursor cursor;
        int X, Y;
        int left, top, width, height; // relative to the box before
    } cases[] = {
        {"right edge", 898, 300, crSizeWE, 850, 200, 0, 0, 850, 500},
        {"left edge", 1, 300, crSizeWE, 50, 200, 50, 0, 850, 500},
        {"bottom-right corner", 898, 498, crSizeNWSE, 800, 450, 0, 0, 800, 450},
        {"top edge", 300, 1, crSizeNS, 200, 30, 0, 30, 900, 470},
        {"bottom edge", 300, 498, crSizeNS, 200, 400, 0, 0, 900, 400},
        {"bottom-left corner", 1, 498, crSizeNESW, 40, 450, 40, 0, 860, 450},
        {"top-left corner: the width only", 1, 1, crSizeWE, 30, 30, 30, 0, 870, 500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto f = frame(900, 500);
        f->setBounds(wa().Left + 100, wa().Top + 100, 900, 500);
        const int L = f->Left(), T = f->Top();
        f->doMouseMove(f.get(), 0, k.hoverX, k.hoverY);
        ASSERT_EQ(f->hit, 5);
        EXPECT_EQ(f->Cursor(), k.cursor);
        f->doMouseDown(f.get(), mbLeft, 8, k.hoverX, k.hoverY);
        f->doMouseUp(f.get(), mbLeft, 0, k.X, k.Y);
        EXPECT_EQ(f->BoundsRect(), Rect(L + k.left, T + k.top, L + k.left + k.width, T + k.top + k.height));
        EXPECT_EQ(f->sizeStatus, 5);
    }
}

TEST_F(FrameTest, DoubleClickTogglesOnlyOnThePlainCaptionBar) {
    auto f = frame(900, 500);
    const int c = f->fcapH;
    f->doMouseMove(f.get(), 0, 300, 300);
    f->doDblClick(f.get());
    EXPECT_FALSE(f->fmaximized);
    f->doMouseMove(f.get(), 0, 900 - c + 2, c / 2); // the close button
    f->doDblClick(f.get());
    EXPECT_FALSE(f->fmaximized);
    // Through the window system's double click on the caption bar.
    f->Show();
    Application->ProcessMessagesFor(50);
    SimulateMouse(f->Handle(), WM_MOUSEMOVE, 300, c / 2);
    SimulateMouse(f->Handle(), WM_LBUTTONDOWN, 300, c / 2, 1);
    SimulateMouse(f->Handle(), WM_LBUTTONUP, 300, c / 2);
    SimulateMouse(f->Handle(), WM_MOUSEMOVE, 300, c / 2);
    SimulateMouse(f->Handle(), WM_LBUTTONDBLCLK, 300, c / 2, 1);
    SimulateMouse(f->Handle(), WM_LBUTTONUP, 300, c / 2);
    Application->ProcessMessagesFor(50);
    EXPECT_TRUE(f->fmaximized);
    EXPECT_EQ(f->hit, 0);
    f->Hide();
}

TEST_F(FrameTest, StatusIsKeptOnlyWhenTheLineHasRoom) {
    auto f = frame(900, 500);
    f->setStatus("first");
    EXPECT_EQ(f->fstatus, "first");
    f->statusBm->SetSize(60, f->statusBm->Height());
    f->setStatus("second");
    EXPECT_EQ(f->fstatus, "first") << "a line under 100 pixels keeps nothing";
    f->doResize(f.get());
    EXPECT_EQ(f->fstatus, "first");
    f->setRStatus("right");
    EXPECT_EQ(f->frStatus, "right");
    f->setFname("/home/user/maps/london.png");
    EXPECT_EQ(f->fstatus, "/home/user/maps/london.png");
    EXPECT_TRUE(fontman->charAtt.empty()) << "the attribute list is used once";
}

// The name part of a file name shows in white, whether its folders are separated by '/' or '\'.
TEST_F(FrameTest, TheStatusMarksTheFileName) {
    auto f = frame(900, 500);
    f->active = false;
    auto whites = [&] {
        int n = 0;
        for (int y = 0; y < f->statusBm->Height(); ++y)
            for (int x = 0; x < f->statusBm->Width(); ++x) {
                // Lighter than the inactive caption's grey in every channel: white ink.
                const TColor p = f->statusBm->Canvas()->Pixels(x, y);
                n += (p & 0xFF) > 0xE8 && ((p >> 8) & 0xFF) > 0xE8 && ((p >> 16) & 0xFF) > 0xE8;
            }
        return n;
    };
    f->setStatus("/home/user/london.png");
    EXPECT_EQ(whites(), 0) << "a plain status marks nothing";
    for (const char* name : {"/home/user/london.png", "C:\\maps\\london.png", "/home/user/london", "london.png"}) {
        SCOPED_TRACE(name);
        f->setFname(name);
        EXPECT_GT(whites(), 20);
    }
    f->setFname("/home/user/.png");
    EXPECT_EQ(whites(), 0) << "an empty name part marks nothing";
}

TEST_F(FrameTest, ExceptionsGoToTheErrorHandler) {
    auto f = frame();
    int errors = 0;
    f->onError = [&](TObject* s) { errors += s == f.get(); };
    ASSERT_TRUE(Application->OnException);
    Application->OnException(f.get(), std::runtime_error("broken"));
    EXPECT_EQ(errors, 1);
}

// ---- tabbed frame ----

class TabTest : public FrameTest {
  protected:
    std::vector<std::string> events;
    std::unique_ptr<TtabForm> make(int tabs = 2) {
        auto f = std::make_unique<TtabForm>(nullptr);
        f->SetBounds(0, 0, 900, 500);
        f->start();
        for (int i = 0; i < tabs; ++i) f->add(i == 0 ? "Globe" : "Settings", i + 1);
        f->onNeedpage = [this](TObject* s) {
            auto* t = static_cast<TformTab*>(s);
            events.push_back("need " + t->fname);
            auto* p = new TWinControl(t->form);
            p->setParent(t->form);
            t->page = p;
        };
        f->onSelect = [this](TObject* s) { events.push_back("select " + static_cast<TformTab*>(s)->fname); };
        f->onLeaveTab = [this](TObject* s) { events.push_back("leave " + static_cast<TformTab*>(s)->fname); };
        return f;
    }
};

TEST_F(TabTest, FirstActivationMakesThePageOfTheFirstTab) {
    auto f = make();
    EXPECT_EQ(f->fsel, nullptr);
    EXPECT_EQ(f->getTab(0)->page, nullptr);
    EXPECT_EQ(f->fx, 200);
    int activations = 0, frameActivations = 0;
    f->onActivateForm = [&](TObject*) { ++activations; };
    f->onActivate = [&](TObject*) { ++frameActivations; };
    f->Show();
    f->Perform(WM_NCACTIVATE, 1, 0); // the window's own activation draws it active, no more
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(frameActivations, 1);
    // The application becomes active (the layer tells it on the application's state change).
    ASSERT_TRUE(Application->OnActivate);
    Application->OnActivate(Application);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"need Globe", "select Globe"}));
    ASSERT_NE(f->getTab(0)->page, nullptr);
    EXPECT_TRUE(f->getTab(0)->page->HandleAllocated()) << "a page shown in a frame on screen has its window";
    Application->OnDeactivate(Application);
    EXPECT_FALSE(f->active);
    EXPECT_EQ(activations, 2);
    f->Hide();
    EXPECT_EQ(f->fsel, f->getTab(0));
    ASSERT_NE(f->getTab(0)->page, nullptr);
    EXPECT_EQ(f->getTab(0)->page->BoundsRect(), f->fclient);
    EXPECT_EQ(f->getTab(0)->Parent(), f.get());
    EXPECT_EQ(f->getTab(0)->Left(), os->gp(204));
    EXPECT_EQ(f->getTab(0)->Top(), f->fcapH - f->getTab(0)->Height());
    EXPECT_EQ(f->Cursor(), crDefault);
}

TEST_F(TabTest, ClicksLeaveMakeAndSelectAndBringBackTheStatus) {
    auto f = make();
    f->doActivate(f.get());
    f->setStatus("globe status");
    events.clear();
    f->selectTab(1);
    EXPECT_EQ(events, (std::vector<std::string>{"leave Globe", "need Settings", "select Settings"}));
    EXPECT_EQ(f->getTab(0)->currentStatusStr, "globe status");
    EXPECT_FALSE(f->getTab(0)->page->Visible());
    EXPECT_TRUE(f->getTab(1)->page->Visible());
    EXPECT_EQ(f->fstatus, "");
    events.clear();
    // A real click on the tab.
    f->Show();
    Application->ProcessMessagesFor(50);
    SimulateMouse(f->getTab(0)->Handle(), WM_LBUTTONDOWN, 5, 5, 1);
    SimulateMouse(f->getTab(0)->Handle(), WM_LBUTTONUP, 5, 5);
    Application->ProcessMessagesFor(50);
    EXPECT_EQ(events, (std::vector<std::string>{"leave Settings", "select Globe"}));
    EXPECT_EQ(f->fstatus, "globe status");
    EXPECT_EQ(f->priorTab, f->getTab(0));
    f->Hide();

    // A disabled tab changes nothing; out-of-range indexes are ignored.
    events.clear();
    f->getTab(1)->setEnabled(false);
    f->selectTab(1);
    f->selectTab(-1);
    f->selectTab(f->getCount());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(f->fsel, f->getTab(0));
    EXPECT_EQ(f->Cursor(), crDefault);
}

TEST_F(TabTest, TheCursorComesBackWhenAHandlerRaises) {
    auto f = make();
    f->onNeedpage = [](TObject*) { throw std::runtime_error("no page"); };
    EXPECT_THROW(f->selectTab(0), std::runtime_error);
    EXPECT_EQ(f->Cursor(), crDefault);
}

TEST_F(TabTest, FindSetxAndLeftStatus) {
    auto f = make();
    TformTab* again = f->add("Again", 1);
    EXPECT_EQ(f->find(1), again);
    EXPECT_EQ(f->find(7), nullptr);
    for (const auto& [in, out] : std::vector<std::pair<int, int>>{{100, 200}, {300, 300}, {500, 400}}) {
        f->setx(in);
        EXPECT_EQ(f->fx, out);
    }
    EXPECT_TRUE(f->xBox.Right <= f->xBox.Left) << "no divider box without onXdivide";
    f->onXdivide = [](TObject*) {};
    f->setx(250);
    EXPECT_EQ(f->xBox, Rect(248, 1, 252, f->fcapH - 1));

    f->active = false;
    f->setLeftStatus("left");
    EXPECT_EQ(f->fleft, "");
    f->active = true;
    f->setLeftStatus("left");
    EXPECT_EQ(f->fleft, "left");
}

TEST_F(TabTest, StatusLineIsOneButtonWiderWithoutHelp) {
    auto f = make();
    f->doActivate(f.get());
    const int without = f->statusBm->Width();
    f->onHelp = [](TObject*) {};
    f->redrawtabs();
    EXPECT_EQ(without - f->statusBm->Width(), f->fcapH);
    EXPECT_EQ(f->fstatusRect, Rect(f->statusx, 0, f->statusx + f->statusBm->Width(), f->fcapH));
}

// Before a monitor was selected its factor is 0: the magnification is left alone.
TEST_F(TabTest, RedrawBeforeAMonitorWasSelectedKeepsTheMagnification) {
    auto f = make();
    ASSERT_TRUE(os->monitors && os->monitors->si);
    const double before = os->fffontMagnification;
    const double factor = os->monitors->si->fmagnify;
    os->monitors->si->fmagnify = 0;
    f->doActivate(f.get());
    EXPECT_EQ(os->fffontMagnification, before);
    EXPECT_EQ(f->fcapH, os->gp(22));
    os->monitors->si->fmagnify = factor;
}

TEST_F(TabTest, FrozenLayoutAndDelayedRelayout) {
    auto f = make();
    f->doActivate(f.get());
    TWinControl* page = f->getTab(0)->page;
    f->sizeStatus = 7;
    events.clear();
    f->setBounds(f->Left(), f->Top(), 700, 400);
    f->redrawtabs();
    EXPECT_TRUE(events.empty());
    EXPECT_NE(page->Width(), f->Width() - 6) << "the page was not laid out";

    // Maximise: the page goes out of sight, and 20 ms later comes back into the new client area.
    f->sizeStatus = 0;
    f->setMaximized(true);
    EXPECT_EQ(page->Left(), f->fclient.Right + 20);
    Application->ProcessMessagesFor(120);
    EXPECT_EQ(page->BoundsRect(), f->fclient);
    EXPECT_EQ(f->sizeStatus, 0);
    EXPECT_EQ(events.back(), "select Globe");

    // A re-layout still pending when the form goes does nothing.
    f->setMaximized(false);
    f.reset();
    Application->ProcessMessagesFor(80);
}

TEST_F(TabTest, LeftButtons) {
    auto f = make();
    int clicked = 0;
    f->onButton = [&](TObject* s) { clicked += static_cast<TformButton*>(s)->id; };
    TformButton* plus = f->addLeftButton("", 5);
    plus->setType(1);
    EXPECT_EQ(plus->Width(), os->gp(16));
    TformButton* named = f->addLeftButton("Zoom", 6);
    named->setType(3);
    EXPECT_EQ(named->Width(), named->bm->Canvas()->TextWidth("Zoom") + os->gp(8) + os->gp(12));
    f->doActivate(f.get());
    EXPECT_EQ(plus->Left() + plus->Width(), os->gp(196));
    EXPECT_EQ(named->Left() + named->Width(), plus->Left() - os->gp(2));
    f->doClick(named);
    EXPECT_EQ(clicked, 6);
    named->setProhibit(true);
    EXPECT_FALSE(named->Enabled());
}

// The pictures of a tab and of a left button, pixel by pixel where the drawing says: the tab's
// rounded top corners in the caption's colour and its pen, the bottom line, the fill for each state;
// the button's fill, plus sign and the hatching of a barred button.
TEST_F(TabTest, TabAndButtonPicturesPixelByPixel) {
    auto f = make(2);
    f->doActivate(f.get());
    TformTab* sel = f->getTab(0);
    TformTab* other = f->getTab(1);
    ASSERT_EQ(f->fsel, sel);
    sel->backcolour = 0x123456;
    other->backcolour = 0x123456;
    struct Case {
        const char* name;
        TformTab* tab;
        bool active;
        int fill, pen, corner;
    } cases[] = {
        {"selected, active", sel, true, static_cast<int>(sel->selcolour), 0, 0x123456},
        {"other, active", other, true, 0xFFFFF5, 0, 0x123456},
        {"selected, inactive", sel, false, 0x808080, os->FadeColour(0x808080, 0, 50),
         os->FadeColour(0x808080, 0, 25)},
        {"other, inactive", other, false, 0xFFFFFF, os->FadeColour(0xFFFFFF, 0, 50),
         os->FadeColour(0xFFFFFF, 0, 25)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f->active = k.active;
        k.tab->redraw();
        TCanvas* cv = k.tab->bm->Canvas();
        const int W = k.tab->bm->Width(), H = k.tab->bm->Height();
        for (const TPoint p :
             {Point(0, 0), Point(1, 0), Point(0, 1), Point(W - 1, 0), Point(W - 2, 0), Point(W - 1, 1)})
            EXPECT_EQ(cv->Pixels(p.X, p.Y), k.corner) << p.X << "," << p.Y;
        EXPECT_EQ(cv->Pixels(1, 1), k.pen);
        EXPECT_EQ(cv->Pixels(W - 2, 1), k.pen);
        EXPECT_EQ(cv->Pixels(W / 2, 0), k.pen) << "the top of the frame";
        EXPECT_EQ(cv->Pixels(W - 3, H / 2), k.fill) << "right of the caption";
        EXPECT_EQ(cv->Pixels(W / 2, H - 1), 0) << "the bottom line is black in every state";
    }
    // A short tab is drawn with a grey pen while active.
    f->active = true;
    other->setshort(true);
    other->redraw();
    EXPECT_EQ(other->bm->Height(), os->gp(16));
    EXPECT_EQ(other->bm->Canvas()->Pixels(1, 1), 0x808080);

    TformButton* plus = f->addLeftButton("", 5);
    plus->setType(1);
    plus->active = true;
    plus->redraw();
    {
        TCanvas* cv = plus->bm->Canvas();
        const int W = plus->bm->Width(), H = plus->bm->Height();
        const int m = os->gp(14), q = H / 4 - 1, cx = W - m + q, cy = H / 2;
        EXPECT_EQ(cv->Pixels(cx, cy), 0xFF0000) << "the plus sign's middle, blue while the form is active";
        EXPECT_EQ(cv->Pixels(cx, cy - q), 0xFF0000) << "its upright";
        EXPECT_EQ(cv->Pixels(cx - q, cy), 0xFF0000) << "its bar";
        EXPECT_EQ(cv->Pixels(1, 2), os->FadeColour(plus->colour, 0xFFFFFF, 25)) << "the face";
        plus->setProhibit(true);
        plus->redraw();
        EXPECT_EQ(cv->Pixels(0, 0), 0xA0A0FF) << "the hatching of a barred button";
        EXPECT_EQ(cv->Pixels(3, H - 1), 0xA0A0FF);
        EXPECT_EQ(cv->Pixels(cx, cy), 0xC0C0C0) << "a barred button's glyph takes the ink";
        plus->active = false;
        plus->setProhibit(false);
        plus->redraw();
        EXPECT_EQ(cv->Pixels(1, 2), 0xDCDCDC) << "an inactive face";
    }
}

// A page that fills itself with its colour and writes its caption.
class Page : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;

  protected:
    void Paint() override {
        Canvas()->Brush.Color = Color();
        Canvas()->FillRect(ClientRect());
        Canvas()->Font.Color = (Color() & 0xFF) > 0x80 ? 0x404040 : 0xFFFFFF;
        Canvas()->Font.setHeight(-24);
        Canvas()->TextOut(40, 40, Caption());
    }
};

// ---- two monitors ----

// Runs only as the child of MaximiseTakesTheMonitorTheWindowIsOn, on two monitors side by side:
// for each monitor, the maximised box, the events called, whether the monitor was remembered,
// and the restored box.
TEST_F(FrameTest, ProbeMaximiseOnEachMonitor) {
    const char* out = std::getenv("KX_PROBE_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of MaximiseTakesTheMonitorTheWindowIsOn";
    ASSERT_EQ(Screen->MonitorCount(), 2);
    std::ofstream o(out);
    for (const int m : {1, 0}) {
        auto f = frame(900, 500);
        f->Show();
        Application->ProcessMessagesFor(20);
        const TRect b = Screen->Monitors(m)->BoundsRect;
        f->setBounds(b.Left + 100, b.Top + 50, 900, 500);
        int events = 0;
        f->onMaximized = [&](TObject*) { ++events; };
        f->onInternalSizeChanged = [&](TObject*) { ++events; };
        f->setMaximized(true);
        const bool remembered =
            os->settings()->readString("settings", "monitor", "") == os->monitors->getFullName(m);
        o << f->Left() << "," << f->Top() << " " << f->Width() << "x" << f->Height() << " events " << events
          << (remembered ? " remembered" : " not remembered") << "\n";
        f->setMaximized(false);
        o << f->Left() << "," << f->Top() << " " << f->Width() << "x" << f->Height() << "\n";
    }
}

// With several monitors the window fills the work area of the monitor its middle lies on, three
// rows short only where that is the first monitor's whole screen; no maximise event is called on
// this path, the monitor is remembered, and restoring brings back the box it had.
TEST(FrameOnScreens, MaximiseTakesTheMonitorTheWindowIsOn) {
    const std::string dir = std::string(std::getenv("HOME")) + "/frameTwoScreens/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const int rc = runProbeOnScreens(dir, {{"Left", 0, 0, 1600, 900}, {"Right", 1600, 0, 1280, 1024}},
                                     "FrameTest.ProbeMaximiseOnEachMonitor");
    std::string log;
    ReadFileBytes(dir + "child.log", log);
    ASSERT_EQ(rc, 0) << log;
    std::ifstream f(dir + "out.txt");
    std::vector<std::string> got;
    for (std::string line; std::getline(f, line);) got.push_back(line);
    const std::vector<std::string> expected = {"1600,0 1280x1024 events 0 remembered", "1700,50 900x500",
                                               "0,0 1600x897 events 0 remembered", "100,50 900x500"};
    EXPECT_EQ(got, expected) << log;
}

// On a real display (a suite named Xvfb*, run under xvfb-run with QT_QPA_PLATFORM=xcb): the tabbed
// frame as the screen shows it.
using XvfbTabTest = TabTest;

TEST_F(XvfbTabTest, ScreenshotOnTheDisplay) {
    KX_NEEDS_DISPLAY();
    std::filesystem::create_directories("screenshots");
    const std::string file = std::filesystem::absolute("screenshots/tabbed_frame_xvfb.png").string();
    std::filesystem::remove(file);
    auto f = make();
    f->onHelp = [](TObject*) {};
    f->onNeedpage = [](TObject* s) {
        auto* t = static_cast<TformTab*>(s);
        auto* p = new Page(t->form);
        p->setColor(t->id == 1 ? 0x703010 : 0xF0F0F0);
        p->setCaption(t->fname + " page");
        p->setParent(t->form);
        t->page = p;
    };
    f->setBounds(20, 20, 900, 500);
    f->Show();
    f->doActivate(f.get());
    f->setStatus("locations.txt [3 places]");
    Application->ProcessMessagesFor(400);
    int exitCode = -1;
    RunAndWait("import", {"-window", "root", file}, exitCode, 20000);
    EXPECT_EQ(exitCode, 0);
    // The first page's dark blue in the frame, under the caption bar's colour.
    EXPECT_GT(colourShare(file, 0x703010), 0.2);
    EXPECT_GT(colourShare(file, f->colour), 0.005);

    // Maximised on the screen with the second tab chosen, while "resizing..." waits for the page.
    const std::string file2 = std::filesystem::absolute("screenshots/tabbed_frame_maximised_xvfb.png").string();
    std::filesystem::remove(file2);
    f->selectTab(1);
    const TRect normal = f->fclient;
    f->setMaximized(true);
    // The display server's resize comes when it comes (later on a busy machine): until the client
    // area has changed and the page fills it, and then one more round of painting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto filled = [&] { return !(f->fclient == normal) && f->getTab(1)->page->BoundsRect() == f->fclient; };
    while (!filled() && std::chrono::steady_clock::now() < until) Application->ProcessMessagesFor(50);
    Application->ProcessMessagesFor(400);
    EXPECT_EQ(f->getTab(1)->page->BoundsRect(), f->fclient);
    RunAndWait("import", {"-window", "root", file2}, exitCode, 20000);
    EXPECT_EQ(exitCode, 0);
    // The second page's light grey fills the screen.
    EXPECT_GT(colourShare(file2, 0xF0F0F0), 0.8);
    f->Hide();
}

} // namespace
