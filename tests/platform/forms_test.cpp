/*
 * Drives the timers, pixel row conversion, controls, forms and window calls of the layer and
 * checks what handlers, message logs and painted pixels show. A typical test shows a form, sends
 * input by Perform, PostMessage or a Simulate call, lets Application process messages for a short
 * while, then reads counters filled by lambdas or by overridden WndProc and Paint methods.
 * Application and Screen are shared by the tests, so handlers, cursors and modes set on them are
 * put back before a test ends. Controls made with new belong to an owner or a parent, which frees
 * them.
 */
#include "forms.h"
#include "screen.h"
#include "stdctrls.h"
#include "winapi.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Timer, FiresAndCanFreeItselfInItsHandler) {
    int fired = 0;
    auto* t = new TTimer(nullptr);
    t->setInterval(10);
    // The handler lives inside the timer it deletes, so the delete comes last: afterwards neither
    // the timer nor the captured references may be touched.
    t->OnTimer = [&](TObject*) {
        ++fired;
        delete t;
    };
    // The wait is ten intervals long, so a timer that outlived its first shot would raise the
    // count above one.
    Application->ProcessMessagesFor(100);
    EXPECT_EQ(fired, 1);
}

TEST(Timer, DisabledTimerDoesNotFire) {
    int fired = 0;
    TTimer t(nullptr);
    // Disabled before the interval and the handler are set, so that setting either must not start
    // it. The wait of 40 would hold eight intervals of 5.
    t.setEnabled(false);
    t.setInterval(5);
    t.OnTimer = [&](TObject*) { ++fired; };
    Application->ProcessMessagesFor(40);
    EXPECT_EQ(fired, 0);
}

// Every row length, short ones and those whose last pixels end the fast way: each pixel's own
// bytes, an opaque alpha, nothing read past the row nor written past its pixels.
TEST(WindowPicture, Bgr24ToRgb32ConvertsEveryLengthExactly) {
    for (int n = 0; n <= 37; ++n) {
        // The source holds exactly 3 * n bytes, with no slack that would hide a read past its end
        // from a memory checker.
        std::vector<uint8_t> src(size_t(3 * n));
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + n * 11 + 5);
        // One more pixel than the row acts as a guard. Its top byte is 0x12, which no converted
        // pixel can have, since their alpha is 0xFF.
        std::vector<uint32_t> dst(size_t(n) + 1, 0x12345678u);
        Bgr24ToRgb32(src.data(), dst.data(), n);
        for (int i = 0; i < n; ++i) {
            // The first source byte lands in the lowest eight bits. For n = 1 the bytes are 16, 53
            // and 90 (0x10, 0x35, 0x5A), which gives 0xFF5A3510.
            const uint32_t want = 0xFF000000u | uint32_t(src[size_t(3 * i)]) |
                                  uint32_t(src[size_t(3 * i + 1)]) << 8 | uint32_t(src[size_t(3 * i + 2)]) << 16;
            ASSERT_EQ(dst[size_t(i)], want) << "row of " << n << ", pixel " << i;
        }
        EXPECT_EQ(dst[size_t(n)], 0x12345678u) << "row of " << n;
    }
}

// Blocks of rows as the window's store takes them: every start within a 32-byte line and widths
// around the eight-pixel steps; the pixels between the rows and after the last stay untouched.
TEST(WindowPicture, Bgr24ToRgb32RowsConvertsEachRowOfTheBlock) {
    // A source row is 136 bytes, one more than its 45 pixels need, so rows cannot be read as one
    // run. A target row of 53 pixels holds the largest start plus the largest width, 7 + 45 = 52,
    // with one pixel left over; as 53 is no multiple of 8, each row also begins elsewhere in a
    // 32-byte line.
    constexpr int rows = 3, srcStride = 3 * 45 + 1, dstStride = 53; // in bytes and in pixels
    std::vector<uint8_t> src(size_t(srcStride) * rows);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 29 + 3);
    for (int start = 0; start < 8; ++start)
        for (int n : {0, 1, 7, 8, 9, 10, 17, 18, 26, 45}) {
            std::vector<uint32_t> dst(size_t(dstStride) * rows + 8, 0x12345678u);
            // Both strides are passed in bytes, hence 4 * 53 = 212 for the target.
            Bgr24ToRgb32Rows(src.data(), srcStride, dst.data() + start, 4 * dstStride, n, rows);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < dstStride; ++x) {
                    const uint8_t* p = src.data() + size_t(y) * srcStride + 3 * (x - start);
                    // x counts from the row's beginning, not from start. With start 3 and width 9,
                    // pixels 3 to 11 must be converted, while 0 to 2 and 12 to 52 keep the fill
                    // value.
                    const uint32_t want = x >= start && x < start + n
                                              ? 0xFF000000u | uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                                    uint32_t(p[2]) << 16
                                              : 0x12345678u;
                    ASSERT_EQ(dst[size_t(y) * dstStride + size_t(x)], want)
                        << "start " << start << ", width " << n << ", row " << y << ", pixel " << x;
                }
        }
}

TEST(Controls, ParentFreesChildrenAndPerformDeliversClicks) {
    auto* parent = new TCustomControl(nullptr);
    parent->SetBounds(0, 0, 50, 40);
    // Neither control has an owner, so setParent alone makes the parent responsible for freeing
    // the child.
    auto* child = new TCustomControl(nullptr);
    child->setParent(parent);
    int clicks = 0, downs = 0;
    child->OnClick = [&](TObject*) { ++clicks; };
    child->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b == mbLeft && x == 3 && y == 4) ++downs;
    };
    // The position is packed with x in the low word and y in the high one: 3 | (4 << 16) is
    // 0x00040003. Perform delivers at once, so the counts are read without running the message
    // loop.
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
            // The clip must be cut before the fill: it keeps the corner from 0 to 4 free of red,
            // which the pixel (2, 2) checks.
            Canvas()->ExcludeClipRect(Rect(0, 0, 5, 5));
            Canvas()->FillRect(ClientRect());
        }
    };
    Filled c(nullptr);
    c.SetBounds(0, 0, 20, 10);
    c.PaintTo();
    EXPECT_EQ(c.PaintedPixel(10, 8), clRed);
    EXPECT_NE(c.PaintedPixel(2, 2), clRed);
    // A position outside the 20 by 10 picture answers clNone instead of a colour.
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
    // Posting only queues the message; WndProc has not run yet. The list being empty also shows
    // that making the window sent nothing through WndProc.
    EXPECT_TRUE(r.got.empty());
    Application->ProcessMessages();
    EXPECT_EQ(r.got, std::vector<uint32_t>{0x8001});
    EXPECT_TRUE(InvalidateRect(wnd, nullptr, false));
    auto* gone = new Receiver(nullptr);
    EXPECT_TRUE(PostMessage(gone->Handle(), 0x8001, 0, 0));
    // Deleted while its message is still in the queue, so the next pump meets a message whose
    // receiver is gone.
    delete gone;
    Application->ProcessMessages(); // the message to the freed control is dropped
    EXPECT_FALSE(PostMessage(nullptr, 0x8001, 0, 0));
    TStringGrid grid(nullptr);
    EXPECT_EQ(grid.ClassName(), "TStringGrid");
}

TEST(Controls, FontTakesOverAFontObject) {
    LOGFONT lf;
    lf.lfHeight = -40;
    // Angles are in tenths of a degree, so -450 is an eighth of a turn clockwise.
    lf.lfEscapement = lf.lfOrientation = -450;
    lf.lfWeight = FW_BOLD;
    lf.lfFaceName = "Liberation Serif";
    TFont f;
    // The test never deletes the created font, because setHandle passes it to f, which also reads
    // its own settings from it.
    f.setHandle(CreateFontIndirect(&lf));
    EXPECT_EQ(f.Name, "Liberation Serif");
    EXPECT_EQ(f.Height(), -40);
    EXPECT_EQ(f.Orientation, -450);
    EXPECT_TRUE(f.Bold());
    LOGFONT back;
    ASSERT_EQ(GetObject(f.Handle(), sizeof(LOGFONT), &back), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(back.lfEscapement, -450);
    // GetObject returns the number of bytes it filled in; a pen has no LOGFONT to give, so the
    // answer is 0.
    EXPECT_EQ(GetObject(GetStockObject(BLACK_PEN), sizeof(LOGFONT), &back), 0);
    // A null handle leaves the settings as they were.
    f.setHandle(nullptr);
    EXPECT_EQ(f.Name, "Liberation Serif");
}

} // namespace

namespace {

// A form that records the messages the layer tells it of its own accord.
class RecordingForm : public TForm {
  public:
    using TForm::TForm;
    std::vector<std::pair<uint32_t, uintptr_t>> told;
    void WndProc(TMessage& msg) override {
        // Recorded before the base class handles the message, and limited to these four so that
        // ordinary traffic does not fill the list.
        if (msg.Msg == WM_NCACTIVATE || msg.Msg == WM_SIZE || msg.Msg == WM_DISPLAYCHANGE || msg.Msg == WM_FONTCHANGE)
            told.emplace_back(msg.Msg, msg.WParam);
        TForm::WndProc(msg);
    }
    // Both the message and its WParam must match, so activation and deactivation, or the kinds of
    // WM_SIZE, are counted apart.
    int count(uint32_t m, uintptr_t w) const {
        return static_cast<int>(std::count(told.begin(), told.end(), std::make_pair(m, w)));
    }
};

} // namespace

TEST(WindowSystem, ActivationMinimiseRestoreAndBroadcast) {
    RecordingForm f(nullptr);
    f.SetBounds(10, 10, 300, 200);
    f.Show();
    EXPECT_TRUE(f.HandleAllocated()) << "a shown form has its window";
    f.SetFocus();
    Application->ProcessMessagesFor(50);
    // Showing and focusing the form together may announce the activation only once.
    EXPECT_EQ(f.count(WM_NCACTIVATE, 1), 1);
    EXPECT_FALSE(IsIconic(f.Handle()));
    f.Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(IsIconic(f.Handle()));
    EXPECT_EQ(f.count(WM_SIZE, SIZE_MINIMIZED), 1);
    f.Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    Application->ProcessMessagesFor(20);
    EXPECT_FALSE(IsIconic(f.Handle()));
    // The list is never cleared, so the counts run from the start of the test: a single
    // SIZE_RESTORED here means that showing the form did not send one.
    EXPECT_EQ(f.count(WM_SIZE, SIZE_RESTORED), 1);
    EXPECT_EQ(f.Width(), 300) << "a restore keeps the size";
    f.Perform(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(IsZoomed(f.Handle()));
    EXPECT_EQ(f.count(WM_SIZE, SIZE_MAXIMIZED), 1);
    f.Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    Application->ProcessMessagesFor(20);

    // Preset to something other than the expected 0, so that the check proves the call wrote its
    // result.
    uintptr_t result = 7;
    EXPECT_TRUE(SendMessageTimeout(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result));
    EXPECT_EQ(result, 0u);
    // Read without a pump in between: the broadcast has reached the form by the time the call
    // returns.
    EXPECT_EQ(f.count(WM_FONTCHANGE, 0), 1);
    f.Hide();
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(f.count(WM_NCACTIVATE, 0), 1) << "hidden, it is no longer the active window";
}

// (A closed main form ends the message loop for good: the world clock's screenshot run shows it.)
TEST(WindowSystem, CloseAsksOnClose) {
    RecordingForm f(nullptr);
    f.Show();
    int asked = 0;
    // The first request is refused by caNone; the second leaves the action as it came, which hides
    // the form.
    f.OnClose = [&](TObject*, TCloseAction& a) {
        if (++asked == 1) a = caNone;
    };
    PostMessage(f.Handle(), WM_CLOSE, 0, 0);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f.Visible()) << "caNone keeps the form";
    // Unlike the posted WM_CLOSE, Close asks before it returns, so no pump is needed.
    f.Close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(f.Visible());
    EXPECT_FALSE(Application->Terminated()) << "not the main form";
}

TEST(WindowSystem, DoubleClickPreviewKeysWheelAndChildWindows) {
    TForm f(nullptr);
    f.SetBounds(0, 0, 300, 200);
    f.Show();
    // A control joining a parent on screen gets its window.
    auto* child = new TCustomControl(&f);
    child->SetBounds(10, 10, 100, 100);
    child->setParent(&f);
    EXPECT_TRUE(child->HandleAllocated());
    std::vector<std::string> seen;
    child->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { seen.push_back("down"); };
    child->OnDblClick = [&](TObject*) { seen.push_back("double"); };
    SimulateMouse(child->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    SimulateMouse(child->Handle(), WM_LBUTTONUP, 5, 5);
    // The second press arrives as a double-click message in place of a button-down. It still calls
    // OnMouseDown, and before OnDblClick, hence "down", "down", "double".
    SimulateMouse(child->Handle(), WM_LBUTTONDBLCLK, 5, 5, MK_LBUTTON);
    SimulateMouse(child->Handle(), WM_LBUTTONUP, 5, 5);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "down", "double"}));
    // The middle button is no left press.
    seen.clear();
    // The child's OnMouseDown takes note of whichever button it is told of, so an empty list means
    // it was not called at all.
    SimulateMouse(child->Handle(), WM_MBUTTONDOWN, 5, 5, MK_MBUTTON);
    SimulateMouse(child->Handle(), WM_MBUTTONUP, 5, 5);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(seen.empty());

    // Keys: the form previews them and can swallow them.
    seen.clear();
    f.KeyPreview = true;
    // The key is passed by reference: setting it to 0 keeps it from the child. VK_ADD (107)
    // therefore shows up twice, VK_ESCAPE (27) only at the form.
    f.OnKeyUp = [&](TObject* s, uint16_t& key, TShiftState) {
        seen.push_back(s == &f ? "form " + std::to_string(key) : "?");
        if (key == VK_ESCAPE) key = 0;
    };
    child->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) { seen.push_back("child " + std::to_string(key)); };
    for (int vk : {VK_ADD, VK_ESCAPE}) {
        SimulateKey(child->Handle(), vk, true);
        SimulateKey(child->Handle(), vk, false);
    }
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(seen, (std::vector<std::string>{"form 107", "child 107", "form 27"}));

    // The wheel: a turn the child leaves reaches the form.
    int formTurns = 0;
    f.OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        formTurns += delta;
        handled = true;
    };
    // The child has no wheel handler yet, so the turn of 120 goes on to the form; once the child
    // has one that sets handled, the form's sum stays at 120.
    SimulateWheel(child->Handle(), 120, 5, 5);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(formTurns, 120);
    child->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool& handled) { handled = true; };
    SimulateWheel(child->Handle(), 120, 5, 5);
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(formTurns, 120) << "handled by the child";
    f.Hide();
}

TEST(WindowSystem, ScreenCursorAndTheProgramsCursors) {
    EXPECT_EQ(Screen->Cursor(), crDefault);
    Screen->setCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    Screen->setCursor(crDefault);
    EXPECT_EQ(Screen->Cursors(5), nullptr);
    // No real cursor: the value is only stored and compared. The slot is emptied again below so
    // that nothing later picks it up.
    auto* c = reinterpret_cast<HCURSOR>(0x1234);
    Screen->setCursors(5, c);
    EXPECT_EQ(Screen->Cursors(5), c);
    Screen->setCursors(5, nullptr);
    EXPECT_EQ(Screen->Cursors(5), nullptr);
}

namespace {
// A control counting its paints; with a picture set, the window shows that picture instead.
class CountingControl : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    int painted = 0, shownDirect = 0;
    // Set and freed by the test; the control only lends it out.
    HDC picture = nullptr;

  protected:
    void Paint() override { ++painted; }
    HDC DirectPicture(TPoint& origin, TColor& rest) override {
        // Without a picture the window falls back to Paint.
        if (!picture) return nullptr;
        ++shownDirect;
        origin = Point(0, 0);
        rest = clBlack;
        return picture;
    }
};
} // namespace

TEST(WindowSystem, MarkedPartsPaintAtOnceAndAPictureIsShownWithoutPaint) {
    TForm f(nullptr);
    f.SetBounds(0, 0, 300, 200);
    f.Show();
    auto* c = new CountingControl(&f);
    c->SetBounds(10, 10, 200, 150);
    c->setParent(&f);
    auto* child = new CountingControl(&f);
    child->SetBounds(5, 5, 20, 20);
    child->setParent(c);
    child->setVisible(false);
    // Lets the paints caused by showing and placing the controls finish, so that the counter
    // starts from 0 with none pending.
    Application->ProcessMessagesFor(50);
    ASSERT_TRUE(c->HandleAllocated());
    c->painted = 0;
    // Hiding a hidden child again asks its parent for no repaint.
    for (int i = 0; i < 3; ++i) child->setVisible(false);
    Application->ProcessMessagesFor(30);
    EXPECT_EQ(c->painted, 0);
    // A marked part is painted by UpdateWindow itself, before it returns.
    const TRect part = Rect(20, 20, 60, 40);
    EXPECT_TRUE(InvalidateRect(c->Handle(), &part, false));
    EXPECT_TRUE(UpdateWindow(c->Handle()));
    EXPECT_EQ(c->painted, 1);
    EXPECT_FALSE(UpdateWindow(nullptr));
    // With a picture of its own, the window shows it and Paint is not called.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = 100;
    bi.bmiHeader.biHeight = 100;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits);
    ASSERT_NE(bm, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, bm);
    c->picture = dc;
    // Repaint also works before it returns: one direct showing is counted at once and the paint
    // count stays at 1.
    c->Repaint();
    EXPECT_EQ(c->shownDirect, 1);
    EXPECT_EQ(c->painted, 1);
    // The control lives until the form goes, so it must forget the context before that is deleted.
    c->picture = nullptr;
    // The bitmap has to leave the context first, as one that is still selected cannot be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
}

namespace {
// Records the mouse messages a control gets, with their positions.
class MouseLog : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    std::vector<std::pair<uint32_t, TPoint>> got;
    int captureLost = 0;
    void WndProc(TMessage& m) override {
        // The two halves of LParam are signed 16-bit values: under capture the mouse may lie left
        // of or above the control, and -5 arrives as 0xFFFB.
        if (m.Msg == WM_MOUSEMOVE || m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONUP)
            got.emplace_back(m.Msg, Point(static_cast<int16_t>(m.LParam & 0xFFFF), static_cast<int16_t>(m.LParam >> 16)));
        if (m.Msg == WM_CAPTURECHANGED) ++captureLost;
        TCustomControl::WndProc(m);
    }
};
} // namespace

TEST(WindowSystem, TheCaptureTakesTheMouseOfEveryWindow) {
    TForm f(nullptr);
    // Without a frame the client area begins at the form's corner, which keeps the sums below
    // simple.
    f.BorderStyle = bsNone;
    f.SetBounds(0, 0, 300, 200);
    f.Show();
    auto* a = new MouseLog(&f);
    a->SetBounds(10, 10, 50, 50);
    a->setParent(&f);
    auto* b = new MouseLog(&f);
    b->SetBounds(100, 10, 50, 50);
    b->setParent(&f);
    EXPECT_EQ(SetCapture(a->Handle()), nullptr);
    EXPECT_EQ(GetCapture(), a->Handle());
    // (5, 6) in b is (105, 16) in the form and, less a's corner at (10, 10), (95, 6) in a. The
    // form's (20, 20) becomes (10, 10) likewise.
    SimulateMouse(b->Handle(), WM_MOUSEMOVE, 5, 6);
    SimulateMouse(f.Handle(), WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    EXPECT_TRUE(b->got.empty()) << "b's own move went to a";
    ASSERT_EQ(a->got.size(), 2u);
    EXPECT_EQ(a->got[0].second, Point(95, 6)) << "in a's client coordinates";
    EXPECT_EQ(a->got[1].first, WM_LBUTTONDOWN);
    EXPECT_EQ(a->got[1].second, Point(10, 10));
    SimulateMouse(f.Handle(), WM_LBUTTONUP, 20, 20);
    // SetCapture returns the former holder, so this also shows that releasing the button did not
    // end a's capture.
    EXPECT_EQ(SetCapture(b->Handle()), a->Handle());
    EXPECT_EQ(a->captureLost, 1);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(b->captureLost, 1);
    EXPECT_EQ(GetCapture(), nullptr);
    b->got.clear();
    SimulateMouse(b->Handle(), WM_MOUSEMOVE, 5, 6);
    EXPECT_EQ(b->got.size(), 1u) << "released: each window gets its own again";
    // A window that goes loses the capture.
    SetCapture(b->Handle());
    // Both the form and the capture must forget b here, or the form would free it a second time at
    // the end of the test.
    delete b;
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(WindowSystem, FramedFormsPlacementAndMapping) {
    TForm framed(nullptr);
    framed.BorderStyle = bsSingle;
    framed.SetBounds(100, 80, 400, 300);
    const int edge = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_GT(caption, 0);
    EXPECT_EQ(framed.ClientWidth(), 400 - 2 * edge);
    EXPECT_EQ(framed.ClientHeight(), 300 - caption - 2 * GetSystemMetrics(SM_CYFRAME));
    EXPECT_EQ(framed.ClientRect(), Rect(0, 0, framed.ClientWidth(), framed.ClientHeight()));
    // Setting the client width keeps the frame and changes the outer width, so both edges are
    // added on top of the 200.
    framed.setClientWidth(200);
    EXPECT_EQ(framed.Width(), 200 + 2 * edge);
    framed.Show();
    TPoint origin = Point(0, 0);
    ClientToScreen(framed.Handle(), origin);
    EXPECT_EQ(origin, Point(100 + edge, 80 + caption + GetSystemMetrics(SM_CYFRAME)));
    TForm plain(nullptr);
    plain.BorderStyle = bsNone;
    plain.SetBounds(100, 80, 400, 300);
    EXPECT_EQ(plain.ClientWidth(), 400) << "no frame";
    plain.Show();
    auto* child = new TCustomControl(&plain);
    child->SetBounds(30, 40, 10, 10);
    child->setParent(&plain);
    TPoint pts[2] = {Point(1, 2), Point(3, 4)};
    // The child's corner on the screen is (100 + 30, 80 + 40) = (130, 120), so (1, 2) becomes
    // (131, 122). The low word of the result is the horizontal shift, 130.
    const int shift = MapWindowPoints(child->Handle(), nullptr, pts, 2);
    EXPECT_EQ(pts[0], Point(131, 122));
    EXPECT_EQ(pts[1], Point(133, 124));
    EXPECT_EQ(shift & 0xFFFF, 130);
    MapWindowPoints(nullptr, child->Handle(), pts, 2);
    EXPECT_EQ(pts[0], Point(1, 2)) << "and back";
    // SetWindowPos moves, sizes and keeps a window above the others.
    EXPECT_TRUE(SetWindowPos(plain.Handle(), HWND_TOPMOST, 50, 60, 0, 0, SWP_NOSIZE));
    EXPECT_EQ(plain.BoundsRect(), Rect(50, 60, 450, 360));
    EXPECT_TRUE(plain.topmost);
    EXPECT_TRUE(SetWindowPos(plain.Handle(), HWND_NOTOPMOST, 0, 0, 10, 20, SWP_NOMOVE));
    EXPECT_EQ(plain.BoundsRect(), Rect(50, 60, 60, 80));
    EXPECT_FALSE(plain.topmost);
    EXPECT_FALSE(SetWindowPos(nullptr, HWND_TOP, 0, 0, 0, 0, 0));
}

TEST(WindowSystem, ActivationOfTheApplicationAndTheActiveForm) {
    // These switches outlast the test, so both are put back once the active form has been checked.
    setNonInteractive(false);
    setOffscreenInteractive(true);
    RecordingForm f(nullptr);
    std::vector<uintptr_t> told;
    f.BorderStyle = bsNone;
    f.Show();
    Application->ProcessMessagesFor(30);
    EXPECT_EQ(Screen->ActiveForm(), &f);
    TForm other(nullptr);
    other.Show();
    Application->ProcessMessagesFor(30);
    EXPECT_EQ(Screen->ActiveForm(), &other);
    other.Hide();
    f.Hide();
    Application->ProcessMessagesFor(30);
    EXPECT_EQ(Screen->ActiveForm(), nullptr);
    setOffscreenInteractive(false);
    setNonInteractive(true);

    struct Told : TForm {
        using TForm::TForm;
        std::vector<uintptr_t> app;
        void WndProc(TMessage& m) override {
            if (m.Msg == WM_ACTIVATEAPP) app.push_back(m.WParam);
            TForm::WndProc(m);
        }
    } t(nullptr);
    // Makes the window without showing it: a hidden form is told of the application's activation
    // too.
    t.HandleNeeded();
    int activated = 0, deactivated = 0;
    Application->OnActivate = [&](TObject*) { ++activated; };
    Application->OnDeactivate = [&](TObject*) { ++deactivated; };
    // Switching away from the current state and back works from either one and leaves it as found.
    // Starting inactive, the form hears 1, then 0; starting active, 0, then 1.
    const bool was = Application->Active();
    SimulateAppActivation(!was);
    SimulateAppActivation(was);
    EXPECT_EQ(t.app, (std::vector<uintptr_t>{was ? 0u : 1u, was ? 1u : 0u}));
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(deactivated, 1);
    // The handlers refer to local counters and Application outlives them, so they must not stay
    // set.
    Application->OnActivate = nullptr;
    Application->OnDeactivate = nullptr;
}

TEST(WindowSystem, PeekMessageTakesPostedMessagesFromTheQueue) {
    struct Counter : TCustomControl {
        using TCustomControl::TCustomControl;
        std::vector<uint32_t> got;
        void WndProc(TMessage& m) override {
            if (m.Msg >= WM_USER) got.push_back(m.Msg);
            TCustomControl::WndProc(m);
        }
    } c(nullptr);
    c.HandleNeeded();
    PostMessage(c.Handle(), WM_USER + 1, 7, 8);
    PostMessage(c.Handle(), WM_USER + 2, 0, 0);
    PostMessage(c.Handle(), WM_USER + 3, 0, 0);
    tagMSG m;
    // Equal bounds pick out a single message number, and PM_NOREMOVE leaves it queued, so the pump
    // below still delivers it.
    ASSERT_TRUE(PeekMessage(m, c.Handle(), WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, 8);
    // A null window matches those of the program's windows, and the second message can be taken
    // while the first still waits ahead of it.
    EXPECT_TRUE(PeekMessage(m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(m, c.Handle(), WM_USER + 2, WM_USER + 2, PM_NOREMOVE)) << "taken";
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(c.got, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 3}));
    // With both bounds 0 nothing is filtered out, so this shows that the queue is empty.
    EXPECT_FALSE(PeekMessage(m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST(Controls, AControlTakenFromItsParentLosesItsWindow) {
    TForm f(nullptr);
    f.BorderStyle = bsNone;
    f.Show();
    auto* outer = new TCustomControl(&f);
    outer->setParent(&f);
    auto* inner = new TCustomControl(outer);
    inner->setParent(outer);
    ASSERT_TRUE(inner->HandleAllocated());
    const HWND old = outer->Handle();
    // Only the windows go; both objects live on, since their owners are unchanged, and get windows
    // again with the next parent.
    outer->setParent(nullptr);
    EXPECT_FALSE(outer->HandleAllocated());
    EXPECT_FALSE(inner->HandleAllocated()) << "its child windows go with it";
    EXPECT_FALSE(IsWindow(old));
    outer->setParent(&f);
    EXPECT_TRUE(outer->HandleAllocated()) << "back on a parent on screen, it has a window again";
    EXPECT_TRUE(inner->HandleAllocated());
    // A handle kept from before a change of parent is therefore stale and has to be asked for
    // again.
    EXPECT_NE(outer->Handle(), old) << "a new one";
}

TEST(SystemMetrics, FrameEdgeScrollBarAndColours) {
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_GT(GetSystemMetrics(SM_CYCAPTION), 0);
    EXPECT_GT(GetSystemMetrics(SM_CXFRAME), 0);
    EXPECT_GE(GetSystemMetrics(SM_CXEDGE), 1);
    EXPECT_GT(GetSystemMetrics(SM_CYHSCROLL), 5);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), Screen->Width());
    // An index the function does not know gives 0.
    EXPECT_EQ(GetSystemMetrics(12345), 0);
    EXPECT_NE(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
    // A colour uses the low 24 bits only; the top byte must be clear.
    EXPECT_EQ(GetSysColor(COLOR_MENU) & ~0xFFFFFF, 0);
}
