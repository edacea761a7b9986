#include "forms.h"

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

} // namespace
