#include "forms.h"
#include "stdctrls.h"

#include <gtest/gtest.h>

namespace {

TEST(Timer, FiresAndCanFreeItselfInItsHandler) {
    int fired = 0;
    auto* t = new TTimer(nullptr);
    t->setInterval(10);
    t->OnTimer = [&](TObject*) {
        ++fired;
        delete t;
    };
    Application->ProcessMessagesFor(100);
    EXPECT_EQ(fired, 1);
}

TEST(Timer, DisabledTimerDoesNotFire) {
    int fired = 0;
    TTimer t(nullptr);
    t.setEnabled(false);
    t.setInterval(5);
    t.OnTimer = [&](TObject*) { ++fired; };
    Application->ProcessMessagesFor(40);
    EXPECT_EQ(fired, 0);
}

TEST(Controls, ParentFreesChildrenAndPerformDeliversClicks) {
    auto* parent = new TCustomControl(nullptr);
    parent->SetBounds(0, 0, 50, 40);
    auto* child = new TCustomControl(nullptr);
    child->setParent(parent);
    int clicks = 0, downs = 0;
    child->OnClick = [&](TObject*) { ++clicks; };
    child->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b == mbLeft && x == 3 && y == 4) ++downs;
    };
    child->Perform(WM_LBUTTONDOWN, 0, 3 | (4 << 16));
    child->Perform(WM_LBUTTONUP, 0, 3 | (4 << 16));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(parent->ControlCount(), 1);
    delete parent; // frees the child too (a sanitizer build reports a leak or a double free otherwise)
}

TEST(Controls, CustomControlPaintsIntoItsPicture) {
    struct Filled : TCustomControl {
        using TCustomControl::TCustomControl;
        void Paint() override {
            Canvas()->Brush.Color = clRed;
            Canvas()->ExcludeClipRect(Rect(0, 0, 5, 5));
            Canvas()->FillRect(ClientRect());
        }
    };
    Filled c(nullptr);
    c.SetBounds(0, 0, 20, 10);
    c.PaintTo();
    EXPECT_EQ(c.PaintedPixel(10, 8), clRed);
    EXPECT_NE(c.PaintedPixel(2, 2), clRed);
    EXPECT_EQ(c.PaintedPixel(30, 30), clNone);
}

TEST(Controls, PostedMessagesArriveLaterAndOnlyWhileTheControlLives) {
    struct Receiver : TCustomControl {
        using TCustomControl::TCustomControl;
        std::vector<uint32_t> got;
        void WndProc(TMessage& m) override {
            got.push_back(m.Msg);
            TCustomControl::WndProc(m);
        }
    };
    Receiver r(nullptr);
    HWND wnd = r.Handle();
    EXPECT_EQ(FindControl(wnd), &r);
    EXPECT_TRUE(PostMessage(wnd, 0x8001, 0, 0));
    EXPECT_TRUE(r.got.empty());
    Application->ProcessMessages();
    EXPECT_EQ(r.got, std::vector<uint32_t>{0x8001});
    EXPECT_TRUE(InvalidateRect(wnd, nullptr, false));
    auto* gone = new Receiver(nullptr);
    EXPECT_TRUE(PostMessage(gone->Handle(), 0x8001, 0, 0));
    delete gone;
    Application->ProcessMessages(); // the message to the freed control is dropped
    EXPECT_FALSE(PostMessage(nullptr, 0x8001, 0, 0));
    TStringGrid grid(nullptr);
    EXPECT_EQ(grid.ClassName(), "TStringGrid");
}

TEST(Controls, FontTakesOverAFontObject) {
    LOGFONT lf;
    lf.lfHeight = -40;
    lf.lfEscapement = lf.lfOrientation = -450;
    lf.lfWeight = FW_BOLD;
    lf.lfFaceName = "Liberation Serif";
    TFont f;
    f.setHandle(CreateFontIndirect(&lf));
    EXPECT_EQ(f.Name, "Liberation Serif");
    EXPECT_EQ(f.Height(), -40);
    EXPECT_EQ(f.Orientation, -450);
    EXPECT_TRUE(f.Bold());
    LOGFONT back;
    ASSERT_EQ(GetObject(f.Handle(), sizeof(LOGFONT), &back), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(back.lfEscapement, -450);
    EXPECT_EQ(GetObject(GetStockObject(BLACK_PEN), sizeof(LOGFONT), &back), 0);
    f.setHandle(nullptr);
    EXPECT_EQ(f.Name, "Liberation Serif");
}

} // namespace
