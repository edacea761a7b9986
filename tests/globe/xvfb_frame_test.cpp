// The globe control's frames as the X display shows them (the suites named "Xvfb...", run as
// "globe_xvfb"): a frame repaints only the disc and the cells its places and the last frame's
// places touch, so only the window's own picture on the display, never an offscreen painting,
// shows a part left unpainted. After labels move, places are added and places are removed the
// display must hold what a full repaint gives. The pictures are written as
// "globe_frame_xvfb_<step>.png" beside the test program.
#include "earthtest.h"
#include "forms.h"
#include "gdi.h"
#include "pngtest.h"
#include "r_date.h"
#include "testsupport.h"
#include "tn_globe.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>

namespace {

// What the display shows of the control now.
void grab(TearthCtrl& c, Tbm24& into) {
    into.setsize(c.Width(), c.Height());
    const TPoint at = c.ClientToScreen(Point(0, 0));
    HDC screen = GetDC(nullptr);
    BitBlt(into.getBMdc(), 0, 0, c.Width(), c.Height(), screen, at.X, at.Y, SRCCOPY);
    ReleaseDC(nullptr, screen);
}

// The pixels in which two pictures of one size differ.
int differing(TrawBitmap24& a, TrawBitmap24& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            Tbgr p, q;
            a.getPixel(x, y, p);
            b.getPixel(x, y, q);
            n += p != q;
        }
    return n;
}

void addPlaces(TmapLocations& ml, int n, uint32_t seed) {
    uint32_t s = seed;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / static_cast<double>(1 << 24);
    };
    for (int i = 0; i < n; ++i) {
        Tcity& c = *ml.getItem(ml.add("Place " + std::to_string(ml.getcount())));
        c.lat = std::asin(2 * next() - 1) * 180 / M_PI;
        c.Long = 360 * next() - 180;
        c.hjustify = i % 3 == 0 ? hjCentre : i % 3 == 1 ? hjRight : 0;
        c.vjustify = i % 4 == 0 ? vjCentre : i % 4 == 1 ? vjBottom : 0;
    }
}

} // namespace

TEST(XvfbEarthFrame, TheDisplayHoldsTheFullFrameAfterLabelsMovePlacesComeAndGo) {
    KX_NEEDS_DISPLAY();
    earthtest::TestClock clock;
    clock.set(15, 7, 0);
    TForm form(nullptr);
    form.BorderStyle = bsNone;
    form.SetBounds(40, 30, 640, 480);
    form.Show(); // first: a control joins a parent's window only once the parent has one
    auto* c = new TearthCtrl(&form, earthtest::smallFrameFile("xvfbframe.bin"));
    c->setParent(&form);
    c->eg->clock = [&clock] { return clock.t; };
    c->SetBounds(0, 0, 640, 480);
    Application->ProcessMessagesFor(200);
    ASSERT_TRUE(earthtest::waitForMaps(*c->eg));
    c->eg->pause();
    TmapLocations& ml = *c->eg->locations;
    addPlaces(ml, 150, 12345);
    ml.refreshLabels();

    // Frames are drawn one at a time here; each is shown as the control shows it on a tick.
    auto frame = [&](double centre) {
        c->eg->gb->setCentreLong(centre);
        c->eg->redraw();
        Application->ProcessMessagesFor(30);
    };
    Tbm24 shown, whole;
    // What the display shows once it holds still: the paints reach it in order, a moment later.
    auto settle = [&](Tbm24& into) {
        Tbm24 before;
        grab(*c, before);
        for (int i = 0; i < 50; ++i) {
            Application->ProcessMessagesFor(20);
            grab(*c, into);
            if (differing(before, into) == 0) return;
            grab(*c, before);
        }
    };
    // The display once it has taken the marked parts, against what a full repaint puts there.
    auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        settle(shown);
        c->Repaint();
        settle(whole);
        const int left = differing(shown, whole);
        savePng(shown, besideTheProgram("globe_frame_xvfb_" + step + ".png"));
        EXPECT_EQ(left, 0) << "pixels the frame's repaint left as they were";
        // The display shows the renderer's frame itself.
        const TPoint origin = Point(c->eg->centrex - c->eg->bm->width() / 2, c->eg->centrey - c->eg->bm->height() / 2);
        int off = 0;
        for (int y = 0; y < c->eg->bm->height(); ++y)
            for (int x = 0; x < c->eg->bm->width(); ++x) {
                Tbgr p, q;
                c->eg->bm->getPixel(x, y, p);
                shown.getPixel(x + origin.X, y + origin.Y, q);
                off += p != q;
            }
        EXPECT_EQ(off, 0);
    };
    // The first frame is painted whole; then the globe turns a little on each frame, as a fling.
    frame(0);
    frame(0);
    for (int i = 1; i <= 6; ++i) frame(i * 1.5);
    check("turned");
    for (int i = 1; i <= 4; ++i) frame(9 + i * 11.0);
    check("turned_far");
    addPlaces(ml, 60, 777);
    ml.refreshLabels();
    frame(53);
    frame(54);
    check("added");
    for (int i = 0; i < 90; ++i) ml.Delete(0);
    frame(55);
    check("removed");
    ml.clear();
    frame(56);
    check("none");
    std::cout << "pictures of the display written as " << besideTheProgram("globe_frame_xvfb_*.png") << "\n";
}
