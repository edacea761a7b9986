// The pointer moved by the program, and the screen's context: offscreen, and as a person's screen
// under a virtual X display (the suites named "Xvfb...", run as "platform_xvfb").
#include "forms.h"
#include "gdi.h"
#include "stdctrls.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {
bool onXDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return std::getenv("DISPLAY") && platform && std::string(platform) == "xcb";
}

// The screen's pixel at (x, y) as a blit from the screen's context copies it; -1 when it cannot.
long copiedPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, 4, 4);
    HGDIOBJ old = SelectObject(mem, bm);
    long result = -1;
    if (BitBlt(mem, 0, 0, 4, 4, screen, x, y, SRCCOPY)) result = static_cast<long>(GetPixel(mem, 1, 1));
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return result;
}
} // namespace

TEST(ScreenContext, DrawingIntoTheScreenGoesNowhereAndThePointerMoves) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HBRUSH red = CreateSolidBrush(0x0000FF);
    const TRect r = Rect(0, 0, 50, 50);
    FillRect(screen, &r, red);
    DeleteObject(red);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_TRUE(SetCursorPos(123, 45));
    EXPECT_EQ(GetCursorPos().X, 123);
    EXPECT_EQ(GetCursorPos().Y, 45);
}

// First of the suite: no input has reached the program yet, so the pointer is asked of the display.
// A move by another program shows within a moment: an answer is kept a short while, never for good.
TEST(XvfbScreenContext, BeforeAnyInputThePointerIsWhereTheDisplayHasIt) {
    if (!onXDisplay()) GTEST_SKIP() << "needs an X display";
    auto reaches = [](int x, int y) {
        const std::string move = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
        if (std::system(move.c_str()) != 0) return false;
        for (int i = 0; i < 100; ++i) {
            if (GetCursorPos() == Point(x, y)) return true;
            Application->ProcessMessagesFor(20);
        }
        return false;
    };
    EXPECT_TRUE(reaches(101, 77));
    EXPECT_TRUE(reaches(640, 480));
}

TEST(XvfbScreenContext, ABlitFromTheScreenCopiesWhatItShows) {
    if (!onXDisplay()) GTEST_SKIP() << "needs an X display";
    auto form = std::make_unique<TForm>(nullptr);
    form->BorderStyle = bsNone;
    form->SetBounds(300, 200, 120, 90);
    form->setColor(0x3366CC);
    form->Show();
    Application->ProcessMessagesFor(400);
    const TPoint at = form->ClientToScreen(Point(40, 40));
    EXPECT_EQ(copiedPixel(at.X, at.Y), 0x3366CCL);
    form->setColor(0x20A040);
    form->Invalidate();
    Application->ProcessMessagesFor(300);
    EXPECT_EQ(copiedPixel(at.X, at.Y), 0x20A040L) << "taken anew at each GetDC";
    // Drawing into the screen's context changes nothing on the screen.
    HDC screen = GetDC(nullptr);
    HBRUSH red = CreateSolidBrush(0x0000FF);
    const TRect r = Rect(at.X - 10, at.Y - 10, at.X + 10, at.Y + 10);
    FillRect(screen, &r, red);
    DeleteObject(red);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(copiedPixel(at.X, at.Y), 0x20A040L);
    // The program moves the pointer on X11.
    ASSERT_TRUE(SetCursorPos(at.X, at.Y));
    Application->ProcessMessagesFor(100);
    EXPECT_EQ(GetCursorPos().X, at.X);
    EXPECT_EQ(GetCursorPos().Y, at.Y);
}

namespace {
// A tool window kept on top, counting its paints.
class ToolWindow : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    int paints = 0;

  protected:
    void CreateParams(TCreateParams& Params) override {
        Params.Style = WS_POPUP;
        Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    }
    void Paint() override {
        ++paints;
        Canvas()->Brush.Color = 0x00FF00;
        Canvas()->FillRect(ClientRect());
    }
};
} // namespace

TEST(ScreenContext, AToolWindowOnTopPaintsAtOnceOnUpdateWindow) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(10, 10, 200, 100);
    form->Show();
    form->SetFocus();
    Application->ProcessMessages();
    ToolWindow tool(nullptr);
    tool.SetBounds(400, 300, 60, 40);
    tool.Show(); // made and shown
    Application->ProcessMessages();
    EXPECT_FALSE(tool.Focused()) << "a tool window takes no focus";
    const int before = tool.paints;
    tool.Invalidate();
    ASSERT_TRUE(UpdateWindow(tool.Handle()));
    EXPECT_GT(tool.paints, before) << "painted within the call";
    EXPECT_FALSE(UpdateWindow(nullptr));
}
