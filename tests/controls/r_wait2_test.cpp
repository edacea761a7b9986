/*
 * Exercises the wait window from both ends: the free functions that create, size, place and hide
 * it, and the painter that draws its frames. Calls to wait() share the window in the global ww,
 * while ownerWin, hostwin and the application's main form decide where it goes, so tests reset or
 * restore these globals. Drawing tests construct a TwaitThread over a plain control and call its
 * steps directly, in the order prepare, takeFrameState, drawFrame, then read pixels from the
 * frame. The last two tests work as a pair: one runs the other in a child process with two screens
 * and checks the coordinates it writes.
 */
#include "controlstest.h"
#include "r_wait2.h"

#include "../globe/screensprobe.h"
#include "screen.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace r_wait2;

namespace {

class WaitTest : public FormTest {
  protected:
    // The globals are cleared before the form goes, so none carries over into the next test. The
    // final check needs the base teardown to have run: freeing the form frees the window, which
    // must also reset ww.
    void TearDown() override {
        ownerWin = nullptr;
        hostwin = nullptr;
        forceShowPercent = false;
        FormTest::TearDown(); // the form frees the wait window it owns
        EXPECT_EQ(ww, nullptr);
    }
};

// The bytes of one pixel of the painter's frame as 0x00BBGGRR.
int framePixel(TwaitThread& p, int x, int y) {
    Tbgr c;
    p.rb->getPixel(x, y, c);
    return c.blue << 16 | c.green << 8 | c.red;
}

// Blue is the high byte, so the background is red 60, green 80, blue 120. The bar colour has red
// 172, below the 200 that the text search asks of every channel, so the bar can't pass for white
// text.
constexpr int background = 0x78503C;
constexpr int barColour = 0xEAC8AC;

} // namespace

// With neither a main form nor an owner, each overload must return without creating anything, and
// waitHide() must cope with a null ww.
TEST_F(OsTest, WaitWithoutMainFormOrOwnerMakesNoWindow) {
    ASSERT_EQ(Application->MainForm, nullptr);
    ownerWin = nullptr;
    EXPECT_TRUE(supressWait());
    wait("Loading");
    wait("Loading", "places");
    wait("Loading", 50.0);
    waitHide();
    EXPECT_EQ(ww, nullptr);
}

// One window is reused and resized throughout: 40 high for a caption, 48 with a second line, 90
// with the bar. Widths are tested as minimums. An empty caption hides the window and stops its
// painter.
TEST_F(WaitTest, SizesFollowTheTextsAndTheBar) {
    wait("Loading");
    ASSERT_NE(ww, nullptr);
    EXPECT_TRUE(ww->Visible());
    EXPECT_EQ(ww->Height(), 40);
    EXPECT_GE(ww->Width(), 200);
    wait("Loading", "the places of Europe");
    EXPECT_EQ(ww->Height(), 48);
    EXPECT_EQ(ww->wt->getCaption2(), "the places of Europe");
    wait("Loading", 40.0);
    EXPECT_EQ(ww->Height(), 90);
    EXPECT_GE(ww->Width(), 400);
    EXPECT_TRUE(ww->showPercent());
    // Centred across the screen, a third of the way down.
    const TPoint at = ww->ClientToScreen(Point(0, 0));
    EXPECT_EQ(at.X, (Screen->Width() - ww->Width()) / 2);
    EXPECT_EQ(at.Y, (Screen->Height() - ww->Height()) / 3);
    wait("");
    EXPECT_FALSE(ww->Visible());
    EXPECT_FALSE(ww->running());
}

TEST_F(WaitTest, AWaitOverAHostIsCentredOnIt) {
    TKXcontrol host(form.get());
    host.SetBounds(100, 200, 300, 300);
    hostwin = &host;
    wait("Reading");
    const TPoint at = ww->ClientToScreen(Point(0, 0)), h = host.ClientToScreen(Point(0, 0));
    EXPECT_EQ(at.X - h.X, (300 - ww->Width()) / 2);
    EXPECT_EQ(at.Y - h.Y, (300 - 40) / 2);
    // The host is a local that dies before TearDown runs, so the global pointer to it is dropped
    // and the window deleted here.
    hostwin = nullptr;
    delete ww;
}

TEST_F(WaitTest, OnlyAWholeNumberChangeRestarts) {
    wait("Work", 10.2);
    ASSERT_NE(ww, nullptr);
    EXPECT_DOUBLE_EQ(ww->wt->getPercent(), 10.2);
    ww->pause();
    wait("Work", 10.9);
    EXPECT_FALSE(ww->running()); // nothing restarted it
    EXPECT_DOUBLE_EQ(ww->wt->getPercent(), 10.2);
    wait("Work", 11.0);
    EXPECT_TRUE(ww->running());
    EXPECT_DOUBLE_EQ(ww->wt->getPercent(), 11.0);
    EXPECT_EQ(TwaitThread::percentText(ww->wt->getPercent()), "11%");
    // A negative percentage is only stored.
    ww->setpercent(-1);
    EXPECT_DOUBLE_EQ(ww->wt->getPercent(), 11.0);
}

TEST_F(WaitTest, AfterWaitHideAPercentageShowsTheBarAgain) {
    wait("First", 30.0);
    waitHide();
    EXPECT_FALSE(ww->Visible());
    EXPECT_FALSE(forceShowPercent);
    // Switching the bar off by hand proves that the next percentage turns it on again, rather than
    // finding it still on.
    ww->setShowPercent(false);
    wait("Second", 60.0);
    EXPECT_TRUE(ww->Visible());
    EXPECT_TRUE(ww->showPercent());
    EXPECT_EQ(ww->Height(), 90);
    EXPECT_EQ(ww->wt->getCaption(), "Second");
}

TEST_F(WaitTest, APercentageReportedThroughTheNotifierShowsProcessing) {
    wait("Loading");
    // The notifier is checked after a first wait(), and deleting the window empties it again.
    ASSERT_TRUE(waitNotify);
    TkxObject job;
    job.onPercent = waitNotify;
    job.setpercent(37);
    EXPECT_TRUE(ww->showPercent());
    EXPECT_DOUBLE_EQ(ww->percent(), 37);
    EXPECT_EQ(ww->wt->getCaption(), "Processing");
}

TEST(WaitPainter, TheBarIsAtMost400WideAndCentred) {
    struct Case {
        const char* name;
        int width;
        int left, right;
    };
    // The margin is at least 10 pixels a side: 200 wide leaves a bar of 180. At 500 the cap of 400
    // applies and leaves 50 a side; at 420 both rules give the same bar. Right is exclusive, so
    // the last bar column of the 500 case is 449.
    const Case cases[] = {
        {"wide window", 500, 50, 450},
        {"narrow window", 200, 10, 190},
        {"exactly 420", 420, 10, 410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRect bar = TwaitThread::barRect(Rect(0, 0, c.width, 90));
        EXPECT_EQ(bar.Left, c.left);
        EXPECT_EQ(bar.Right, c.right);
        EXPECT_EQ(bar.Top, 50);
        EXPECT_EQ(bar.Bottom, 64);
    }
}

TEST_F(WaitTest, FramesShowTheBarTheFigureAndTheCaption) {
    TKXcontrol box(form.get());
    box.SetBounds(0, 0, 500, 90);
    struct Case {
        const char* name;
        double percent;
        // Half of 400 columns is 200, hence 50 to 249. With -1 no column is filled, and the black
        // check starts at column 50.
        int filledTo; // the last column of the bar colour
    };
    const Case cases[] = {
        {"half", 50, 249},
        {"above 100 fills the bar", 150, 449},
        {"nothing yet", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwaitThread p(box.Handle(), nullptr, true, os->fontname());
        p.setCaption("Loading");
        p.setPercent(c.percent);
        p.prepare();
        ASSERT_TRUE(p.takeFrameState());
        p.drawFrame();
        EXPECT_EQ(framePixel(p, 5, 5), background);
        EXPECT_EQ(framePixel(p, 49, 57), background);
        if (c.filledTo >= 50) {
            EXPECT_EQ(framePixel(p, 50, 57), barColour);
            EXPECT_EQ(framePixel(p, c.filledTo, 57), barColour);
        }
        if (c.filledTo < 449) {
            EXPECT_EQ(framePixel(p, std::max(50, c.filledTo + 1), 57), 0); // the rest of the bar is black
        }
        EXPECT_EQ(framePixel(p, 450, 57), background);
        // White text (smoothed at its edges) under the bar (the figure) and at the top (the caption).
        auto whiteIn = [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = 200; x < 300; ++x) {
                    const int px = framePixel(p, x, y);
                    if ((px & 0xFF) > 200 && (px >> 8 & 0xFF) > 200 && (px >> 16) > 200) return true;
                }
            return false;
        };
        const bool figure = whiteIn(66, 88), caption = whiteIn(6, 20);
        EXPECT_TRUE(figure);
        EXPECT_TRUE(caption);
    }
    EXPECT_EQ(TwaitThread::percentText(150), "100%");
    EXPECT_EQ(TwaitThread::percentText(49.5), "50%"); // halves to even, as every rounding here
    EXPECT_EQ(TwaitThread::percentText(50.5), "50%");
}

TEST_F(WaitTest, ANegativePercentageShowsNoBar) {
    TKXcontrol box(form.get());
    box.SetBounds(0, 0, 500, 90);
    TwaitThread p(box.Handle(), nullptr, true, os->fontname());
    p.setCaption("Loading");
    p.setPercent(-1);
    p.prepare();
    ASSERT_TRUE(p.takeFrameState());
    p.drawFrame();
    // Column 100, row 57 lies within the bar's area, so a bar would show there as either its
    // colour or black.
    EXPECT_EQ(framePixel(p, 100, 57), background);
}

TEST_F(WaitTest, FreeingTheWindowWhileItsPainterRunsOrPauses) {
    for (const bool pauseFirst : {false, true}) {
        SCOPED_TRACE(pauseFirst ? "paused" : "running");
        wait("Busy", 20.0);
        ASSERT_NE(ww, nullptr);
        // Two frames prove the painter is really at work before the window is deleted. Messages
        // are processed meanwhile, and the five-second limit keeps a stalled painter from hanging
        // the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ww->wt->frames() < 2 && std::chrono::steady_clock::now() < until) Application->ProcessMessagesFor(50);
        EXPECT_GE(ww->wt->frames(), 2);
        if (pauseFirst) ww->pause();
        delete ww;
        EXPECT_EQ(ww, nullptr);
        EXPECT_FALSE(waitNotify);
        Application->ProcessMessagesFor(50); // the calls the painter handed over find nothing
    }
}

TEST_F(WaitTest, AWindowFreedByItsOwnerIsMadeAgain) {
    auto owner = std::make_unique<TForm>(nullptr);
    owner->SetBounds(0, 0, 400, 300);
    owner->Show();
    Application->MainForm = nullptr;
    ownerWin = owner.get();
    wait("One");
    ASSERT_NE(ww, nullptr);
    // Without a main form the window sits 40 pixels down, centred on its owner.
    EXPECT_EQ(ww->Left(), (400 - ww->Width()) / 2);
    EXPECT_EQ(ww->Top(), 40);
    owner.reset();
    EXPECT_EQ(ww, nullptr);
    // The first owner is gone, so the global must name a live form before the next wait().
    ownerWin = form.get();
    wait("Two");
    EXPECT_NE(ww, nullptr);
    Application->MainForm = form.get();
}

TEST_F(WaitTest, APictureWalksAlongTheBar) {
    // Five pictures of 4 x 14 red pixels in the base folder.
    const std::string dir = freshDir("base");
    for (int i = 1; i <= 5; ++i) {
        TrawBitmap24 pic;
        pic.setsize(4, 14);
        pic.fillAll(Tbgr{0, 0, 255});
        ASSERT_TRUE(pic.savetofile(dir + "mini" + std::to_string(i) + ".bmp"));
    }
    const std::string oldBase = os->basedir();
    os->setBaseDir(dir);
    TKXcontrol box(form.get());
    box.SetBounds(0, 0, 500, 90);
    TwaitThread p(box.Handle(), nullptr, true, os->fontname());
    p.loadPictures();
    // The base folder is needed only while the pictures load, so it is restored at once.
    os->setBaseDir(oldBase);
    ASSERT_NE(p.rat5, nullptr);
    p.setPercent(50);
    p.prepare();
    ASSERT_TRUE(p.takeFrameState());
    p.drawFrame();
    // The span is the bar and one picture: 404 pixels, half of it 202; the picture ends there.
    for (int x = 248; x <= 251; ++x) EXPECT_EQ(framePixel(p, x, 57), 0x0000FF) << x;
    // Left of the picture the bar is black even at 50 percent: with pictures loaded, the walking
    // figure takes the place of the fill.
    EXPECT_EQ(framePixel(p, 247, 57), 0);
    EXPECT_EQ(framePixel(p, 252, 57), 0);
    EXPECT_EQ(framePixel(p, 250, 64), background); // 14 rows from the bar's top
}

// Runs only as the child of TheBoxShowsOverAMainFormOnTheSecondMonitor, on two screens: the main
// form on the second one, the box asked for, where each lies written out.
TEST_F(WaitTest, ProbeOnTheSecondMonitor) {
    const char* out = std::getenv("KX_PROBE_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of TheBoxShowsOverAMainFormOnTheSecondMonitor";
    ASSERT_EQ(Screen->MonitorCount(), 2);
    const TRect second = Screen->Monitors(1)->BoundsRect;
    form->SetBounds(second.Left + 100, second.Top + 50, 1000, 700);
    Application->ProcessMessagesFor(50);
    wait("Importing locations", 40.0);
    ASSERT_NE(ww, nullptr);
    const TPoint box = ww->ClientToScreen(Point(0, 0)), client = form->ClientToScreen(Point(0, 0));
    std::ofstream f(out);
    // Twelve numbers, four to a line: the box, the form's client area, the monitor. The parent
    // test reads them in this order.
    f << box.X << " " << box.Y << " " << ww->Width() << " " << ww->Height() << "\n"
      << client.X << " " << client.Y << " " << form->ClientWidth() << " " << form->ClientHeight() << "\n"
      << second.Left << " " << second.Top << " " << second.Width() << " " << second.Height() << "\n";
    waitHide();
}

// The box is a child of the main form: on the second monitor it is centred across that monitor,
// a third of the way down, inside the form, as on the first.
TEST(WaitOnScreens, TheBoxShowsOverAMainFormOnTheSecondMonitor) {
    const std::string dir = freshDir("waitTwoScreens");
    const int rc = runProbeOnScreens(dir, {{"Left", 0, 0, 1600, 900}, {"Right", 1600, 0, 1280, 1024}},
                                     "WaitTest.ProbeOnTheSecondMonitor");
    ASSERT_EQ(rc, 0) << readAll(dir + "child.log");
    std::ifstream f(dir + "out.txt");
    int bx = 0, by = 0, bw = 0, bh = 0, cx = 0, cy = 0, cw = 0, ch = 0, mx = 0, my = 0, mw = 0, mh = 0;
    f >> bx >> by >> bw >> bh >> cx >> cy >> cw >> ch >> mx >> my >> mw >> mh;
    // The stream fails if any of the twelve numbers is missing, which catches a child that skipped
    // or stopped early.
    ASSERT_TRUE(f) << readAll(dir + "child.log");
    EXPECT_EQ(mx, 1600);
    EXPECT_EQ(bx, mx + (mw - bw) / 2);
    // With a box 90 high on this monitor, (1024 - 90) / 3 gives 311, measured from the monitor's
    // top and not the form's.
    EXPECT_EQ(by, my + (mh - bh) / 3);
    EXPECT_GE(bx, cx);
    EXPECT_GE(by, cy);
    EXPECT_LE(bx + bw, cx + cw) << "inside the form, where it shows";
    EXPECT_LE(by + bh, cy + ch);
}
