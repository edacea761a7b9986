// Gradients: rectangles shaded between their edge colours, the flat middle colour when no
// GradientFill is bound, fans and triangles blended from their corners, and the empty cases.
#include "coretest.h"

#include "graphics.h"
#include "graphicsdata.h"

#include <cstdint>
#include <vector>

namespace {

// The bitmap starts out white, so a pixel that is not white was touched by the drawing under test.
// The checks on empty boxes and on pixels just outside a shape rely on this.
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

// Colours keep red in the lowest byte and blue in the third, so clRed is 0x0000FF and clBlue
// 0xFF0000.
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
    // Other tests clear this pointer to reach the flat-colour path. It has to be set on a new
    // object, or the shading tests would not exercise the gradient call.
    EXPECT_NE(g.pt, nullptr);
    EXPECT_EQ(g.dll, nullptr);
}

TEST_F(GradientTest, BoxesShadeFromEdgeToEdge) {
    Tgradient g;
    Picture p(60, 60);
    g.gradBox(p.cv(), Rect(0, 0, 60, 50), clRed, clBlue);
    EXPECT_GE(red(p.at(30, 0)), 250);
    EXPECT_GE(blue(p.at(30, 49)), 250);
    // Row 25 of 50 lies halfway: 255 * 25 / 50 is about 127, or 125 if rows are sampled at their
    // middle. The margin of 4 admits both. Row 50 is outside, as the bottom edge is excluded.
    EXPECT_NEAR(red(p.at(30, 25)), 125, 4);
    EXPECT_EQ(p.at(30, 50), clWhite);
    g.gradBoxH(p.cv(), Rect(0, 0, 60, 20), clRed, clBlue);
    EXPECT_GE(red(p.at(0, 10)), 250);
    EXPECT_GE(blue(p.at(59, 10)), 250);
}

TEST_F(GradientTest, EmptyBoxesDrawNothing) {
    // Shading and flat filling take separate paths, so both must leave the bitmap alone for zero
    // height, for a bottom above the top, and for zero width.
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
    // The flat fill needs a brush colour of its own. Setting an unrelated one first shows that the
    // caller's brush is put back afterwards.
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
    // Unlike boxes, fans and triangles have no flat substitute: without the bound function they
    // draw nothing.
    g.gradepoly(q.cv(), square.data(), 5, 20, 20, clRed, clBlue);
    g.GradientTriangle(q.cv(), 0, 0, clRed, 39, 0, clRed, 0, 39, clRed);
    EXPECT_TRUE(q.allWhite());
}

TEST_F(GradientTest, FansAndTriangles) {
    Tgradient g;
    // The first point is repeated at the end, so five points give four segments, each forming a
    // triangle with the centre. Leaving out the repeat would lose the left side.
    const std::vector<int32_t> square = {0, 0, 40, 0, 40, 40, 0, 40, 0, 0};
    Picture p(40, 40);
    g.gradepoly(p.cv(), square.data(), 5, 20, 20, clRed, clBlue);
    // The first colour belongs to the rim and the second to the centre, hence blue in the middle
    // and mostly red one pixel from the border.
    EXPECT_GE(blue(p.at(20, 20)), 240);
    EXPECT_GE(red(p.at(20, 1)), 200);
    EXPECT_GE(red(p.at(1, 20)), 200); // the closing segment makes the fourth triangle
    // The work lists must be empty again after drawing, or corners of this fan could end up in the
    // next one.
    EXPECT_TRUE(g.corners.empty());
    EXPECT_TRUE(g.tri.empty());
    // No segment can be formed from fewer than two points, so these counts must draw nothing even
    // though the centre is given.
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

// ---- against cairo ----

namespace {

// The channel that differs most between two colours sets the steepest step of a gradient, and so
// how far two renderings may lie apart.
int channelRange(int c1, int c2) {
    return std::max({std::abs((c1 & 0xFF) - (c2 & 0xFF)), std::abs(((c1 >> 8) & 0xFF) - ((c2 >> 8) & 0xFF)),
                     std::abs(((c1 >> 16) & 0xFF) - ((c2 >> 16) & 0xFF))});
}

} // namespace

// Boxes shade as cairo's linear gradients between the box's edges, and a triangle as its Gouraud
// mesh, inside the shape and outside it alike. A rasteriser may sample a row or column at its edge
// or at its middle: half a step of the gradient apart.
TEST_F(GradientTest, ShadesAreThoseOfCairo) {
    KX_NEEDS_GRAPHICS_DATA("cairo/cases.tsv");
    const std::string dir = graphicsDataDir() + "cairo/";
    int cases = 0;
    for (const char* kind : {"gradv", "gradh"})
        for (const auto& c : cairoCases(kind)) {
            SCOPED_TRACE(c[1]);
            const int w = StrToInt(c[2]), h = StrToInt(c[3]);
            const TRect box = Rect(StrToInt(c[4]), StrToInt(c[5]), StrToInt(c[6]), StrToInt(c[7]));
            const int c1 = StrToInt(c[8]), c2 = StrToInt(c[9]);
            Tgradient g;
            Picture p(w, h);
            if (c[0] == "gradv")
                g.gradBox(p.cv(), box, c1, c2);
            else
                g.gradBoxH(p.cv(), box, c1, c2);
            const int span = c[0] == "gradv" ? box.Height() : box.Width();
            // Half a step plus 2 for rounding, in integer arithmetic: a range of 255 over 50 rows
            // gives 5, then 2, then 4 in total. A box in the table must have a positive extent, or
            // this divides by zero.
            const int tolerance = channelRange(c1, c2) / span / 2 + 2;
            std::string where;
            EXPECT_EQ(differingPixels(bitmapRgb(p.bm), graphicsBytes(dir + c[1]), "", w, h, tolerance, where),
                      0)
                << "first at " << where;
            ++cases;
        }
    for (const auto& c : cairoCases("tri")) {
        SCOPED_TRACE(c[1]);
        // Triangle rows name a second data file in column 2, so the size and the corner values
        // start one column later than for boxes.
        const int w = StrToInt(c[3]), h = StrToInt(c[4]);
        // Three values per corner, in the order x, y, colour.
        int v[9];
        for (int i = 0; i < 9; ++i) v[i] = StrToInt(c[5 + i]);
        Tgradient g;
        Picture p(w, h);
        g.GradientTriangle(p.cv(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        std::string where;
        EXPECT_EQ(differingPixels(bitmapRgb(p.bm), graphicsBytes(dir + c[1]), graphicsBytes(dir + c[2]), w, h,
                                  6, where),
                  0)
            << "first at " << where;
        ++cases;
    }
    // A table with rows left out would make the loops above pass without comparing anything, so
    // the number of pictures is fixed. It must be changed together with the table.
    EXPECT_EQ(cases, 6);
}
