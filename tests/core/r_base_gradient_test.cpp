// Gradients: rectangles shaded between their edge colours, the flat middle colour when no
// GradientFill is bound, fans and triangles blended from their corners, and the empty cases.
#include "coretest.h"

#include "graphics.h"

#include <cstdint>
#include <vector>

namespace {

struct Picture {
    Picture(int w, int h) {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(w, h);
        bm.Canvas()->Brush.Color = clWhite;
        bm.Canvas()->FillRect(Rect(0, 0, w, h));
    }
    TCanvas* cv() { return bm.Canvas(); }
    TColor at(int x, int y) { return bm.Canvas()->Pixels(x, y); }
    bool allWhite() {
        for (int y = 0; y < bm.Height(); ++y)
            for (int x = 0; x < bm.Width(); ++x)
                if (at(x, y) != clWhite) return false;
        return true;
    }
    TBitmap bm;
};

int red(TColor c) {
    return c & 0xFF;
}
int blue(TColor c) {
    return (c >> 16) & 0xFF;
}

using GradientTest = OsTest;

TEST_F(GradientTest, BindsGradientFillByName) {
    Tgradient g;
    EXPECT_NE(g.h, nullptr);
    EXPECT_NE(g.pt, nullptr);
    EXPECT_EQ(g.dll, nullptr);
}

TEST_F(GradientTest, BoxesShadeFromEdgeToEdge) {
    Tgradient g;
    Picture p(60, 60);
    g.gradBox(p.cv(), Rect(0, 0, 60, 50), clRed, clBlue);
    EXPECT_GE(red(p.at(30, 0)), 250);
    EXPECT_GE(blue(p.at(30, 49)), 250);
    EXPECT_NEAR(red(p.at(30, 25)), 125, 4);
    EXPECT_EQ(p.at(30, 50), clWhite);
    g.gradBoxH(p.cv(), Rect(0, 0, 60, 20), clRed, clBlue);
    EXPECT_GE(red(p.at(0, 10)), 250);
    EXPECT_GE(blue(p.at(59, 10)), 250);
}

TEST_F(GradientTest, EmptyBoxesDrawNothing) {
    for (bool bound : {true, false}) {
        SCOPED_TRACE(bound);
        Tgradient g;
        if (!bound) g.pt = nullptr;
        Picture p(40, 40);
        g.gradBox(p.cv(), Rect(5, 20, 30, 20), clRed, clBlue);
        g.gradBox(p.cv(), Rect(5, 20, 30, 10), clRed, clBlue);
        g.gradBoxH(p.cv(), Rect(5, 5, 5, 30), clRed, clBlue);
        EXPECT_TRUE(p.allWhite());
    }
}

TEST_F(GradientTest, WithoutGradientFillBoxesTakeTheMiddleColour) {
    Tgradient g;
    g.pt = nullptr;
    Picture p(40, 40);
    p.cv()->Brush.Color = clLime;
    g.gradBox(p.cv(), Rect(0, 0, 40, 20), clRed, clBlue);
    const TColor middle = os->FadeColour(0x0000FF, 0xFF0000, 50);
    EXPECT_EQ(p.at(0, 0), middle);
    EXPECT_EQ(p.at(39, 19), middle);
    EXPECT_EQ(p.at(0, 20), clWhite);
    EXPECT_EQ(p.cv()->Brush.Color, clLime);
    g.gradBoxH(p.cv(), Rect(0, 20, 40, 40), clBlack, clWhite);
    EXPECT_EQ(p.at(20, 30), os->FadeColour(clBlack, clWhite, 50));
    const std::vector<int32_t> square = {0, 0, 39, 0, 39, 39, 0, 39, 0, 0};
    Picture q(40, 40);
    g.gradepoly(q.cv(), square.data(), 5, 20, 20, clRed, clBlue);
    g.GradientTriangle(q.cv(), 0, 0, clRed, 39, 0, clRed, 0, 39, clRed);
    EXPECT_TRUE(q.allWhite());
}

TEST_F(GradientTest, FansAndTriangles) {
    Tgradient g;
    const std::vector<int32_t> square = {0, 0, 40, 0, 40, 40, 0, 40, 0, 0};
    Picture p(40, 40);
    g.gradepoly(p.cv(), square.data(), 5, 20, 20, clRed, clBlue);
    EXPECT_GE(blue(p.at(20, 20)), 240);
    EXPECT_GE(red(p.at(20, 1)), 200);
    EXPECT_GE(red(p.at(1, 20)), 200); // the closing segment makes the fourth triangle
    EXPECT_TRUE(g.corners.empty());
    EXPECT_TRUE(g.tri.empty());
    for (uint16_t n : {uint16_t{0}, uint16_t{1}}) {
        SCOPED_TRACE(n);
        Picture q(40, 40);
        g.gradepoly(q.cv(), square.data(), n, 20, 20, clRed, clBlue);
        EXPECT_TRUE(q.allWhite());
    }
    Picture t(40, 40);
    g.GradientTriangle(t.cv(), 0, 0, clRed, 40, 0, clBlue, 0, 40, clLime);
    EXPECT_GE(red(t.at(0, 0)), 240);
    EXPECT_GE(blue(t.at(39, 0)), 220);
    EXPECT_EQ(t.at(39, 39), clWhite);
}

} // namespace
