// Colour fading of the environment object, bilinear colour samples of bitmaps, single 24-bit
// pixels and the library's pens.
#include "coretest.h"
#include "graphicsdata.h"
#include "pictures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

class ColoursTest : public OsTest {};

TEST_F(ColoursTest, FadeColour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int original, target;
        double percent;
        int expect;
    };
    // Each channel moves on its own, and halves go to the even number: half of 255 is 127.5, which
    // becomes 128, or 0x80. A colour of -1 means none: as the target it is returned, as the
    // original it counts as white. A percentage that is not a number leaves the original
    // unchanged.
    const Case cases[] = {
        {"half of white rounds to even", 0x000000, 0xFFFFFF, 50, 0x808080},
        {"above 100", 0x000000, 0xFFFFFF, 150, 0xFFFFFF},
        {"below 0", 0x000000, 0xFFFFFF, -10, 0x000000},
        {"not a number", 0x123456, 0xFFFFFF, nan, 0x123456},
        {"no target", 0x0000FF, -1, 50, -1},
        {"no original reads white", -1, 0x000000, 0, 0xFFFFFF},
        {"per channel", 0x0000FF, 0xFF0000, 25, 0x4000BF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os->FadeColour(c.original, c.target, c.percent), c.expect);
    }
    uint8_t r = 0, g = 0, b = 0;
    // The form with three output bytes gives the same result: red falls by 63.75 to 191.25 and is
    // stored as 191, blue rises to 63.75 and is stored as 64.
    os->FadeColour(0x0000FF, 0xFF0000, 25, r, g, b);
    EXPECT_EQ(r, 191);
    EXPECT_EQ(b, 64);
    // Half of 253 is 126.5, which goes to the even 126 where rounding up would give 127. The next
    // two overshoot, to 365 and to -10, and must stop at 255 and 0 instead of wrapping round in a
    // byte.
    EXPECT_EQ(os->fadeByte(0, 253, 50), 126);
    EXPECT_EQ(os->fadeByte(200, 255, 300), 255);
    EXPECT_EQ(os->fadeByte(10, 0, 200), 0);
    os->basecolour = 0x804020;
    os->baseColourHigh = 0xF0F0F0;
    // Level 0 gives baseColourHigh and level 40 has arrived at basecolour.
    EXPECT_EQ(os->levelcolour(0), 0xF0F0F0);
    EXPECT_EQ(os->levelcolour(40), 0x804020);
}

TEST_F(ColoursTest, SmoothenColour) {
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(3, 1);
    os->setPixel24(&bm, 0, 0, 0, 0, 0);
    os->setPixel24(&bm, 1, 0, 255, 255, 255);
    os->setPixel24(&bm, 2, 0, 100, 100, 100);
    // Half way between columns 0 and 1 the sample is the mean of 0 and 255, 127.5, rounded to 128.
    // A position left of the bitmap, or no bitmap, reads as white.
    EXPECT_EQ(os->SmoothenColour(&bm, 0.5, 0, false), 0x808080);
    EXPECT_EQ(os->SmoothenColour(&bm, -0.1, 0, false), 0xFFFFFF);
    EXPECT_EQ(os->SmoothenColour(nullptr, 0, 0, false), 0xFFFFFF);
    EXPECT_EQ(os->SmoothenColour(&bm, 2.5, 0, false), 0x646464); // the last column with itself
    EXPECT_EQ(os->SmoothenColour(&bm, 2.5, 0, true), 0x323232);  // with the first column
}

TEST_F(ColoursTest, SinglePixels) {
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(4, 3);
    os->setPixel24(&bm, 1, 2, 0, 200, 0);
    // The sixth number blends over the pixel already there: at 50 percent, red 200 over green 200
    // leaves 100 of each.
    os->setPixel24(&bm, 1, 2, 200, 0, 0, 50);
    EXPECT_EQ(bm.Canvas()->Pixels(1, 2), 0x006464); // red 100, green 100, blue 0
    // Column 4 is one past the end and row -1 is above the top. Both must be ignored, since a
    // write there would land outside the row meant.
    os->setPixel24(&bm, 4, 0, 1, 2, 3);
    os->setPixel24(&bm, 0, -1, 1, 2, 3, 50);
    EXPECT_EQ(bm.Canvas()->Pixels(3, 0), clWhite);
    // This form takes the address of the top row and the bytes from one row to the next, which
    // saves looking up the row for each pixel. Four pixels of three bytes make 12, already a
    // multiple of four, so the row has no padding.
    os->setPixel24(&bm, bm.ScanLine(0), 12, 2, 1, 0, 0, 255, 100);
    EXPECT_EQ(bm.Canvas()->Pixels(2, 1), 0xFF0000);
    os->setPixel24(&bm, bm.ScanLine(0), 12, 9, 1, 0, 0, 255, 100); // outside: nothing
}

// The pixels of row y as 'X' (drawn) and '.' (white).
std::string inkRow(TBitmap& bm, int y, int n) {
    std::string s;
    for (int x = 0; x < n; ++x) s += bm.Canvas()->Pixels(x, y) == clWhite ? '.' : 'X';
    return s;
}

TEST_F(ColoursTest, Pens) {
    TBitmap bm;
    bm.SetSize(20, 8);
    HDC dc = bm.Canvas()->RequiredState();
    struct Case {
        const char* name;
        HPEN pen;
        std::string row;
    };
    // The numbers after the width are run lengths in pixels. For the dash dot pen they are dash 3,
    // dot 1 and gap 2, so the pattern repeats after 3 + 2 + 1 + 2 = 8 pixels.
    const Case cases[] = {
        {"dotted", os->dottedpen(clBlack), "X.X.X.X.X.X."},
        {"dashed", os->dashpen(clBlack, 1, 3, 2), "XXX..XXX..XX"},
        {"dash dot", os->dashDotPen(clBlack, 1, 3, 1, 2), "XXX..X..XXX."},
        {"sparse", os->dottedpensparse(clBlack, 3), "X...X...X..."},
        {"solid", os->solidpen(clBlack), "XXXXXXXXXXXX"},
    };
    int y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.pen, nullptr);
        EXPECT_EQ(GetObjectType(c.pen), OBJ_EXTPEN);
        HGDIOBJ old = SelectObject(dc, c.pen);
        MoveToEx(dc, 0, y, nullptr);
        // LineTo leaves out its end point, so the line covers columns 0 to 11, the 12 that are
        // read back.
        LineTo(dc, 12, y);
        // The old pen goes back first, because a pen still selected into a device context cannot
        // be deleted. The caller owns the pens these functions return and has to delete them.
        SelectObject(dc, old);
        EXPECT_EQ(inkRow(bm, y, 12), c.row);
        DeleteObject(c.pen);
        ++y;
    }
    for (HPEN p : {os->solidpen(clRed, 3), os->solidpenSquare(clRed, 3), os->dottedpen(clRed, 2, 2)}) {
        EXPECT_EQ(GetObjectType(p), OBJ_EXTPEN);
        DeleteObject(p);
    }
}

TEST_F(ColoursTest, DotBoxKeepsTheCanvasPenAndBrush) {
    TBitmap bm;
    bm.SetSize(12, 12);
    TCanvas* cv = bm.Canvas();
    cv->Pen.Color = clRed;
    cv->Brush.Color = clLime;
    os->dotBox(cv, clBlue, Rect(1, 1, 10, 10));
    // Every other pixel of the outline.
    EXPECT_NE(cv->Pixels(1, 1) == clBlue, cv->Pixels(2, 1) == clBlue);
    EXPECT_NE(cv->Pixels(2, 1) == clBlue, cv->Pixels(3, 1) == clBlue);
    // Neither the canvas's red pen nor its lime brush may show in the gaps between the dots.
    EXPECT_EQ(cv->Pixels(1, 1) == clWhite || cv->Pixels(1, 1) == clBlue, true);
    EXPECT_EQ(cv->Pixels(5, 5), clWhite); // not filled
    EXPECT_EQ(cv->Brush.Style, bsSolid);
    // Drawing a line below the box shows that the red pen is really selected again, which reading
    // the pen's properties would not prove.
    cv->MoveTo(0, 11);
    cv->LineTo(5, 11);
    EXPECT_EQ(cv->Pixels(3, 11), clRed);
}

} // namespace

// ---- against cairo ----

// A line drawn with each of the library's dashed and square-ended pens covers the pixels cairo's
// dashed butt-ended stroke covers: the dashes, gaps and the pen's width, both ends included.
TEST_F(ColoursTest, PensDrawAsCairoStrokes) {
    KX_NEEDS_GRAPHICS_DATA("cairo/cases.tsv");
    const std::string dir = graphicsDataDir() + "cairo/";
    const auto cases = cairoCases("pen");
    ASSERT_EQ(cases.size(), 5u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1] + " dashes " + c[7]);
        const int w = StrToInt(c[2]), h = StrToInt(c[3]), colour = StrToInt(c[4]), width = StrToInt(c[5]);
        std::vector<int> d;
        // Splits a list such as "6,2" at its commas into 6 and 2. A lone "-" stands for no dashes
        // and leaves the list empty.
        for (const std::string& s : {c[7]})
            for (size_t at = 0; at < s.size() && s != "-";) {
                const size_t comma = s.find(',', at);
                d.push_back(
                    StrToInt(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
                at = comma == std::string::npos ? s.size() : comma + 1;
            }
        // The list of runs picks the pen: none means the square-ended solid pen, four runs dash
        // dot, 1 and 1 the dotted pen, anything else plain dashes. The runs come as dash, gap,
        // dot, gap, while dashDotPen takes dash, dot and a single gap, so d[1] serves for both
        // gaps and d[3] is not used.
        HPEN pen = nullptr;
        if (d.empty())
            pen = os->solidpenSquare(colour, width);
        else if (d.size() == 4)
            pen = os->dashDotPen(colour, width, d[0], d[2], d[1]); // dash, dot, gap
        else if (d[0] == 1 && d[1] == 1)
            pen = os->dottedpen(colour);
        else
            pen = os->dashpen(colour, width, d[0], d[1]);
        ASSERT_NE(pen, nullptr);
        auto p = picture(w, h, 0xFFFFFF);
        HDC dc = p->Canvas()->Handle();
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, StrToInt(c[8]), StrToInt(c[9]), nullptr);
        LineTo(dc, StrToInt(c[10]), StrToInt(c[11]));
        SelectObject(dc, old);
        DeleteObject(pen);
        std::string where;
        EXPECT_EQ(differingPixels(bitmapRgb(*p), graphicsBytes(dir + c[1]), "", w, h, 0, where), 0)
            << "first at " << where;
    }
}
