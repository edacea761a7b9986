// Window contexts: GetDC of a library window, drawn from another thread.
#include "forms.h"
#include "gdi.h"
#include "picture.h"
#include "threads.h"
#include "wndclass.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

constexpr COLORREF red = RGB(255, 0, 0);


class WindowDcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.SetBounds(0, 0, 400, 300);
        box.setParent(&form);
        box.SetBounds(10, 10, 200, 100);
        form.Show();
    }
    TForm form{nullptr};
    TCustomControl box{nullptr};
};

} // namespace

TEST_F(WindowDcTest, AContextOnlyForAWindowThatExists) {
    HDC screen = GetDC(nullptr);
    EXPECT_NE(screen, nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x4)), nullptr);
    HDC dc = GetDC(box.Handle());
    ASSERT_NE(dc, nullptr);
    // A window's context draws onto its window only.
    Picture pic(4, 4, red);
    HBITMAP other = CreateCompatibleBitmap(nullptr, 4, 4);
    EXPECT_EQ(SelectObject(dc, other), nullptr);
    DeleteObject(other);
    EXPECT_EQ(ReleaseDC(box.Handle(), dc), 1);
}

TEST_F(WindowDcTest, AnotherThreadDrawsOntoTheWindow) {
    const HWND wnd = box.Handle();
    std::promise<void> drawn, read;
    std::future<void> readDone = read.get_future();
    std::thread painter([&] {
        TRect r;
        ASSERT_TRUE(GetClientRect(wnd, r));
        EXPECT_EQ(r, Rect(0, 0, 200, 100));
        HDC dc = GetDC(wnd);
        Picture pic(50, 20, red);
        EXPECT_TRUE(BitBlt(dc, 5, 5, 50, 20, pic.dc, 0, 0, SRCCOPY));
        drawn.set_value();
        readDone.wait();
        ReleaseDC(wnd, dc);
    });
    drawn.get_future().wait();
    // While a context of the window exists, a new one starts as the window shows it.
    HDC dc = GetDC(wnd);
    EXPECT_EQ(GetPixel(dc, 10, 10), red);
    EXPECT_EQ(GetPixel(dc, 100, 50), RGB(0, 0, 0));
    read.set_value();
    painter.join();
    // The repaint it asked for comes with the next turn of the message loop.
    Application->ProcessMessages();
    ReleaseDC(wnd, dc);
}

TEST_F(WindowDcTest, AContextFollowsTheWindowsSize) {
    const HWND wnd = box.Handle();
    HDC dc = GetDC(wnd);
    box.SetBounds(10, 10, 300, 150);
    std::thread painter([&] {
        TRect r;
        ASSERT_TRUE(GetClientRect(wnd, r));
        EXPECT_EQ(r, Rect(0, 0, 300, 150));
        Picture pic(10, 10, red);
        EXPECT_TRUE(BitBlt(dc, 280, 130, 10, 10, pic.dc, 0, 0, SRCCOPY));
        EXPECT_EQ(GetPixel(dc, 285, 135), red);
        EXPECT_EQ(GetPixel(dc, 305, 135), CLR_INVALID); // beyond the window
    });
    painter.join();
    ReleaseDC(wnd, dc);
}
