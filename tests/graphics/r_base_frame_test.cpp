// The frame bitmap: canvas drawing and raw pixel work on one pixel memory, the canvas following the
// bitmap through resizes and loads, and two threads drawing into their own frames at once.
#include "r_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

int inked(Tbm24& b, const Tbgr& background) {
    int n = 0;
    for (int r = 0; r < b.height(); ++r) {
        const auto* row = reinterpret_cast<const Tbgr*>(b.rowPt(r));
        for (int c = 0; c < b.width(); ++c) n += !(row[c] == background);
    }
    return n;
}

TEST(FrameBitmap, CanvasFollowsResizes) {
    Tbm24 b;
    EXPECT_EQ(b.raw(), &b);
    b.setsize(40, 20);
    TCanvas* cv = b.canvas();
    cv->Font.setHeight(-14);
    cv->Brush.Style = bsClear;
    b.fillAll(bgr(255, 255, 255));
    cv->TextOut(2, 2, "Hg");
    EXPECT_GT(inked(b, bgr(255, 255, 255)), 10);
    b.setsize(60, 30);
    EXPECT_EQ(b.canvas(), cv);
    b.fillAll(bgr(255, 255, 255));
    cv->TextOut(30, 10, "Hg");
    // The text lands in the new memory, with the font set before the resize.
    int right = 0;
    for (int r = 0; r < 30; ++r)
        for (int c = 30; c < 60; ++c) {
            Tbgr p;
            b.getPixel(c, r, p);
            right += !(p == bgr(255, 255, 255));
        }
    EXPECT_GT(right, 10);
    EXPECT_EQ(cv->Font.Height(), -14);
    // Canvas and raw writes meet in the same pixels.
    cv->Pen.Color = clRed;
    cv->MoveTo(0, 0);
    cv->LineTo(5, 0);
    Tbgr p;
    b.getPixel(4, 0, p);
    EXPECT_EQ(p, bgr(0, 0, 255));
    b.setPixel(1, 1, bgr(0, 255, 0));
    EXPECT_EQ(cv->Pixels(1, 1), clLime);
}

TEST(FrameBitmap, CanvasFollowsLoadsAndCopiesToOtherCanvases) {
    const std::string dir = std::string(std::getenv("HOME")) + "/frame/";
    std::filesystem::create_directories(dir);
    {
        TrawBitmap24 src;
        src.setsize(8, 4);
        src.fillAll(bgr(10, 20, 30));
        ASSERT_TRUE(src.savetofile(dir + "f.bmp"));
    }
    Tbm24 b;
    b.setsize(8, 4);
    TCanvas* cv = b.canvas();
    ASSERT_TRUE(b.loadfromFile(dir + "f.bmp")); // same size: the device context is made anew all the same
    EXPECT_EQ(cv->Pixels(3, 3), 0x0A141E);
    cv->setPixels(3, 3, clWhite);
    Tbgr p;
    b.getPixel(3, 3, p);
    EXPECT_EQ(p, bgr(255, 255, 255));

    Tbm24 target;
    target.setsize(12, 8);
    target.fillAll(bgr(0, 0, 0));
    b.Draw(target.canvas(), 2, 2);
    target.getPixel(2, 2, p);
    EXPECT_EQ(p, bgr(10, 20, 30));
    target.getPixel(1, 1, p);
    EXPECT_EQ(p, bgr(0, 0, 0));
    b.DrawExtract(target.canvas(), Rect(0, 0, 8, 4), Rect(0, 0, 4, 2));
    target.getPixel(0, 0, p);
    EXPECT_EQ(p, bgr(10, 20, 30));
}

// What a clock or map worker draws: text, lines and shapes through the canvas, then pixel work.
void drawScene(Tbm24& b, int seed) {
    b.setsize(120, 80);
    b.fillAll(bgr(static_cast<uint8_t>(seed), 40, 80));
    TCanvas* cv = b.canvas();
    cv->Font.Name = "Arial";
    cv->Font.setHeight(-16);
    cv->Font.Color = clWhite;
    cv->Brush.Style = bsClear;
    cv->TextOut(5, 5, "12:34 " + std::to_string(seed));
    cv->Pen.Color = clYellow;
    cv->Pen.Width = 3;
    cv->MoveTo(60, 40);
    cv->LineTo(100, 70);
    cv->Brush.Style = bsSolid;
    cv->Brush.Color = clNavy;
    cv->Ellipse(10, 40, 50, 75);
    b.fillRect(Rect(0, 0, 30, 30), bgr(255, 0, 0), 40);
    Tbm24 label;
    label.setsize(30, 12);
    label.fillAll(bgr(250, 250, 250));
    label.DrawD(b, 70.5, 10.25, 80, -1);
}

TEST(FrameBitmap, TwoThreadsDrawIntoTheirOwnFrames) {
    Tbm24 expectA, expectB;
    drawScene(expectA, 1);
    drawScene(expectB, 2);
    for (int round = 0; round < 5; ++round) {
        Tbm24 a, b;
        std::thread worker([&a] {
            for (int i = 0; i < 10; ++i) drawScene(a, 1);
        });
        for (int i = 0; i < 10; ++i) drawScene(b, 2);
        worker.join();
        for (int r = 0; r < 80; ++r) {
            ASSERT_EQ(std::memcmp(a.rowPt(r), expectA.rowPt(r), 360), 0) << "row " << r;
            ASSERT_EQ(std::memcmp(b.rowPt(r), expectB.rowPt(r), 360), 0) << "row " << r;
        }
    }
}

} // namespace
