// Sampling between pixels, lines, colour effects, whole-bitmap blends and drawing one raw bitmap
// into another at integer and real positions.
#include "r_bitmapRaw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

Tbgr px(TrawBitmap24& b, int c, int r) {
    Tbgr p;
    b.getPixel(c, r, p);
    return p;
}

// The columns and rows of target that differ from its fill colour.
TRect touched(TrawBitmap24& t, const Tbgr& fill) {
    // Starts inside out, so a bitmap with no changed pixel returns (width, height, -1, -1), the
    // value tests compare with for "nothing drawn". Right and Bottom are the last changed column
    // and row, not one past them.
    TRect box = Rect(t.width(), t.height(), -1, -1);
    for (int r = 0; r < t.height(); ++r)
        for (int c = 0; c < t.width(); ++c)
            if (!(px(t, c, r) == fill))
                box = Rect(std::min(box.Left, c), std::min(box.Top, r), std::max(box.Right, c),
                           std::max(box.Bottom, r));
    return box;
}

TEST(RawBitmapSampling, CentreBasedSample) {
    TrawBitmap24 b;
    b.setsize(3, 2);
    b.fillAll(bgr(0, 0, 0));
    b.setPixel(0, 0, bgr(10, 101, 200));
    b.setPixel(1, 0, bgr(20, 102, 0));
    Tbgr c;
    b.getPixelD(0.5, 0.5, c);
    EXPECT_EQ(c, bgr(10, 101, 200));
    // Pixel centres lie at .5 here, so 1.0 is midway between columns 0 and 1: (10 + 20) / 2 = 15,
    // 101.5 and 100. Positions outside are pulled to the nearest edge pixel.
    b.getPixelD(1.0, 0.5, c);
    EXPECT_EQ(c, bgr(15, 102, 100)); // 101.5 rounds to the even 102
    b.getPixelD(-3, -3, c);
    EXPECT_EQ(c, bgr(10, 101, 200));
    b.getPixelD(99, 0.5, c);
    EXPECT_EQ(c, bgr(0, 0, 0));
}

TEST(RawBitmapSampling, EdgeAwareSampleCounts) {
    TrawBitmap24 b;
    b.setsize(6, 6);
    b.fillAll(bgr(100, 100, 100));
    struct Case {
        const char* name;
        double col, row;
        int count;
    };
    // In this overload whole numbers name pixels directly, without the half-pixel centre. dCnt
    // tells how many pixels went into the sample: one, two for a fraction in one direction, four
    // for both. DrawD's opacity depends on it.
    for (const Case c :
         {Case{"whole", 2.0, 3.0, 1}, Case{"one fraction", 2.5, 3.0, 2}, Case{"both", 2.5, 3.5, 4}}) {
        SCOPED_TRACE(c.name);
        uint8_t r = 0, g = 0, bl = 0;
        b.getPixelD(c.col, c.row, r, g, bl);
        EXPECT_EQ(b.dCnt, c.count);
        EXPECT_EQ(r, 100);
    }
    uint8_t r = 7, g = 8, bl = 9;
    // Marker values: a position wholly outside must leave both the colour and dCnt as they were,
    // so dCnt can still hold the count of an earlier sample.
    b.dCnt = 42;
    b.getPixelD(-1.5, 0, r, g, bl);
    EXPECT_EQ(b.dCnt, 42);
    EXPECT_EQ(r, 7);
    // Half outside to the right: half of the initial value.
    r = g = bl = 200;
    // Column 5.5 lies between the last column and the outside. With the final argument true the
    // outside counts as the colour passed in: 100 / 2 + 200 / 2 = 150.
    b.getPixelD(5.5, 2.0, r, g, bl, true);
    EXPECT_EQ(r, 150);
    // Half outside below softens as much.
    r = g = bl = 200;
    b.getPixelD(2.0, 5.5, r, g, bl, true);
    EXPECT_EQ(r, 150);
    // Without initial values the outside reads black.
    b.getPixelD(-0.5, 2.0, r, g, bl);
    EXPECT_EQ(r, 50);
}

TEST(RawBitmapEffects, Lines) {
    TrawBitmap24 b;
    b.setsize(5, 5);
    const Tbgr w = bgr(255, 255, 255), k = bgr(0, 0, 0);
    b.fillAll(w);
    // Three steps in x for one in y give rows 0, 0.33, 0.67 and 1, rounded to 0, 0, 1, 1, hence
    // two pixels in each row.
    b.setLine(0, 0, 3, 1, k);
    std::string got;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) got += px(b, c, r) == k ? 'X' : '.';
    EXPECT_EQ(got, "XX.....XX.");
    b.fillAll(w);
    b.setLine(2, 4, 2, 4, k); // both ends equal: that one pixel
    EXPECT_EQ(touched(b, w), Rect(2, 4, 2, 4));
    b.fillAll(w);
    b.setLine(4, 4, 3, -10, k);                 // steps in y, upwards, and leaves the picture
    EXPECT_EQ(touched(b, w), Rect(4, 0, 4, 4)); // x stays above 3.5 inside it
}

TEST(RawBitmapEffects, LinesWithFarEndsDrawOnlyTheirPixelsInside) {
    constexpr int lo = INT32_MIN, hi = INT32_MAX;
    const Tbgr w = bgr(255, 255, 255), k = bgr(0, 0, 0);
    TrawBitmap24 b;
    b.setsize(20, 10);
    // The pixels of a walk over every step of the longer axis, as documented, kept where they
    // fall inside the picture.
    auto walked = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        std::string s(200, '.');
        const int64_t dx = x2 - x1, dy = y2 - y1;
        // Steps go along the longer axis so that the line has no gaps; equal lengths step along x.
        const bool alongY = std::abs(dx) < std::abs(dy);
        const int64_t n = alongY ? std::abs(dy) : std::abs(dx);
        // Includes both ends, so a line has one pixel more than its longer distance.
        for (int64_t i = 0; i <= n; ++i) {
            int64_t x, y;
            if (alongY) {
                y = y1 + (dy > 0 ? i : -i);
                x = static_cast<int64_t>(std::nearbyint(x1 + static_cast<double>(dx) * (y - y1) / dy));
            } else {
                x = x1 + (dx > 0 ? i : -i);
                y = static_cast<int64_t>(std::nearbyint(y1 + static_cast<double>(dy) * (x - x1) / dx));
            }
            if (x >= 0 && x < 20 && y >= 0 && y < 10) s[static_cast<size_t>(y * 20 + x)] = 'X';
        }
        return s;
    };
    // Same row-by-row layout as walked, so a single string comparison covers the whole picture,
    // stray pixels included.
    auto drawn = [&] {
        std::string s;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 20; ++c) s += px(b, c, r) == k ? 'X' : '.';
        return s;
    };
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        std::string expect; // empty: the walk's pixels
    };
    // Lines from lo to hi carry their expected pixels, as walking them would take over four
    // billion steps. The others are short enough to walk, a few thousand steps each, and leave
    // expect empty. Row 5 starts at character 5 * 20 = 100.
    const Case cases[] = {
        {"across a row", lo, 5, hi, 5, std::string(100, '.') + std::string(20, 'X') + std::string(80, '.')},
        {"down a column from below", 3, hi, 3, lo,
         [] {
             std::string s(200, '.');
             for (int r = 0; r < 10; ++r) s[static_cast<size_t>(r * 20 + 3)] = 'X';
             return s;
         }()},
        {"passing above", lo, -1, hi, -1, std::string(200, '.')},
        {"steep, both ends outside", -3000, 2500, 4100, -1700, ""},
        {"shallow, both ends outside", 2500, -900, -4100, 1200, ""},
        {"from inside to far outside", 7, 4, -1900, 1000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.fillAll(w);
        b.setLine(c.x1, c.y1, c.x2, c.y2, k);
        EXPECT_EQ(drawn(), c.expect.empty() ? walked(c.x1, c.y1, c.x2, c.y2) : c.expect);
    }
}

TEST(RawBitmapEffects, FarPositionsStayDefined) {
    constexpr int lo = INT32_MIN, hi = INT32_MAX;
    TrawBitmap24 a, s;
    a.setsize(3, 2);
    s.setsize(3, 2);
    s.fillAll(bgr(200, 100, 50));
    // Blends and copies placed at the ends of the integers land nowhere.
    for (const TPoint at : {Point(hi, 0), Point(0, hi), Point(hi, hi), Point(lo, lo)}) {
        SCOPED_TRACE(at.X);
        a.fillAll(bgr(0, 0, 0));
        a.blend(s, 100, -1, at.X, at.Y);
        s.Draw(a, at.X, at.Y, 100);
        EXPECT_EQ(touched(a, bgr(0, 0, 0)), Rect(3, 2, -1, -1));
    }
    // A box from one end of the integers to the other is scaled like any other: one source pixel
    // covers the whole target.
    TrawBitmap24 one;
    one.setsize(1, 1);
    one.fillAll(bgr(7, 8, 9));
    a.fillAll(bgr(0, 0, 0));
    // The width of this box, 4294967295, doesn't fit an int, so scaling has to work it out in a
    // wider type.
    one.Draw(a, Rect(lo, lo, hi, hi), 100);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(px(a, c, r), bgr(7, 8, 9));
    // Just left of (above) the first column (row) the colour is shared with the pixel outside.
    struct Case {
        double col, row;
        int c, r, value;
    };
    // The value is 200 times the share that falls on the pixel inside: column -0.5 leaves half,
    // 100; row -0.25 leaves three quarters, 150; half in both directions leaves a quarter, 50.
    // Truncating -0.5 to 0 instead of rounding down would give the wrong shares.
    for (const Case c : {Case{-0.5, 0, 0, 0, 100}, Case{1, -0.25, 1, 0, 150}, Case{-0.5, -0.5, 0, 0, 50},
                         Case{0.5, 0, 0, 0, 100}}) {
        SCOPED_TRACE(c.col);
        a.fillAll(bgr(0, 0, 0));
        a.setPixel(c.col, c.row, 100.0, 200, 200, 200);
        EXPECT_EQ(px(a, c.c, c.r), bgr(static_cast<uint8_t>(c.value), static_cast<uint8_t>(c.value),
                                       static_cast<uint8_t>(c.value)));
    }
}

TEST(RawBitmapEffects, GreyLightDarkAndMonochrome) {
    TrawBitmap24 b;
    b.setsize(2, 1);
    b.setPixel(0, 0, bgr(30, 60, 91));
    b.setPixel(1, 0, bgr(255, 255, 255));
    // The grey is the plain mean of the three channels: 181 / 3 rounds to 60. A negative
    // percentage further down changes nothing, and lighten moves by a share of the distance to
    // 255, here 10 percent of 225.
    b.makeGrey(0, 0);
    EXPECT_EQ(px(b, 0, 0), bgr(60, 60, 60));
    b.darken(0, 0, 50);
    EXPECT_EQ(px(b, 0, 0), bgr(30, 30, 30));
    b.darken(0, 0, -10);
    EXPECT_EQ(px(b, 0, 0), bgr(30, 30, 30));
    b.lighten(0, 0, 10);
    EXPECT_EQ(px(b, 0, 0), bgr(52, 52, 52)); // 30 + 22.5 to the even 52
    b.lighten(100);
    EXPECT_EQ(px(b, 0, 0), bgr(255, 255, 255));
    b.darken(100);
    EXPECT_EQ(px(b, 1, 0), bgr(0, 0, 0));

    // The whole-bitmap darken left both pixels black, so one is made white again to have both ends
    // of the scale. Black takes the given colour and white stays white; with colour 0 the result
    // is plain grey, (10 + 20 + 90) / 3 = 40.
    b.setPixel(1, 0, bgr(255, 255, 255));
    b.makeMonochrome(0x0000FF); // red
    EXPECT_EQ(px(b, 0, 0), bgr(0, 0, 255));
    EXPECT_EQ(px(b, 1, 0), bgr(255, 255, 255));
    b.setPixel(0, 0, bgr(10, 20, 90));
    b.makeMonochrome(0);
    EXPECT_EQ(px(b, 0, 0), bgr(40, 40, 40));
}

TEST(RawBitmapEffects, WholeBitmapBlends) {
    TrawBitmap24 a, s, other;
    a.setsize(3, 2);
    a.fillAll(bgr(0, 0, 0));
    s.setsize(3, 2);
    s.fillAll(bgr(200, 100, 255));
    s.setPixel(2, 1, bgr(255, 255, 255));
    other.setsize(2, 2);
    other.fillAll(bgr(9, 9, 9));
    // The sizes differ, 2 x 2 against 3 x 2, and the blend without a position then leaves the
    // target alone.
    a.blend(other, 100);
    EXPECT_EQ(px(a, 0, 0), bgr(0, 0, 0));
    a.blend(s, 50);
    EXPECT_EQ(px(a, 0, 0), bgr(100, 50, 128));
    a.fillAll(bgr(0, 0, 0));
    // Shifted one column right, source column 1 lands on target column 2 and target column 0
    // receives nothing.
    a.blend(s, 100, true, 1, 0);
    EXPECT_EQ(px(a, 0, 0), bgr(0, 0, 0));
    EXPECT_EQ(px(a, 1, 1), bgr(200, 100, 255));
    EXPECT_EQ(px(a, 2, 1), bgr(200, 100, 255)); // the white source pixel would land beyond
    a.fillAll(bgr(0, 0, 0));
    // The main colour of s is now the transparent one, so only its single white pixel reaches the
    // target.
    a.blend(s, 100, colouri(bgr(200, 100, 255)), 0, 0);
    EXPECT_EQ(px(a, 0, 0), bgr(0, 0, 0));
    EXPECT_EQ(px(a, 2, 1), bgr(255, 255, 255));
}

TEST(RawBitmapDrawing, IntegerPositionsWithTransparencyAndClip) {
    TrawBitmap24 src, t;
    src.setsize(3, 1);
    src.setPixel(0, 0, bgr(200, 200, 200));
    src.setPixel(1, 0, bgr(1, 2, 3));
    src.setPixel(2, 0, bgr(200, 200, 200));
    t.setsize(5, 2);
    t.fillAll(bgr(0, 0, 0));
    // Half opacity over black turns 200 into 100. The middle pixel has to stay exactly black;
    // blended, it would have left green at 1.
    src.Draw(t, 1, 1, 50, colouri(bgr(1, 2, 3)));
    EXPECT_EQ(px(t, 1, 1), bgr(100, 100, 100));
    EXPECT_EQ(px(t, 2, 1), bgr(0, 0, 0)); // transparent colour skipped
    EXPECT_EQ(px(t, 3, 1), bgr(100, 100, 100));
    // The target's clip region keeps pixels out.
    t.fillAll(bgr(0, 0, 0));
    // Excludes columns 0 and 1. At x = -1 the source's last two pixels land exactly there, so
    // nothing shows; at x = 0 its third pixel lands on column 2, which is still open.
    ExcludeClipRect(t.dc(), 0, 0, 2, 2);
    src.Draw(t, -1, 0, 100);
    EXPECT_EQ(px(t, 0, 0), bgr(0, 0, 0));
    EXPECT_EQ(px(t, 1, 0), bgr(0, 0, 0));
    t.fillAll(bgr(0, 0, 0));
    src.Draw(t, 0, 0, 100);
    EXPECT_EQ(px(t, 2, 0), bgr(200, 200, 200));
}

TEST(RawBitmapDrawing, ScaledIntoABox) {
    TrawBitmap24 src, t;
    src.setsize(2, 2);
    src.fillAll(bgr(0, 0, 0));
    src.setPixel(1, 1, bgr(240, 240, 240));
    t.setsize(8, 8);
    t.fillAll(bgr(9, 9, 9));
    // A box with no width or no height draws nothing.
    src.Draw(t, Rect(0, 0, 0, 8), 100);
    src.Draw(t, Rect(0, 0, 8, 0), 100);
    EXPECT_EQ(touched(t, bgr(9, 9, 9)), Rect(8, 8, -1, -1));
    // The box's right and bottom edges are exclusive, so columns 2 to 5 change. Each target pixel
    // advances half a source pixel: the fourth samples at 3 * 2 / 4 = 1.5, the centre of source
    // pixel 1, and gets its full 240.
    src.Draw(t, Rect(2, 2, 6, 6), 100);
    EXPECT_EQ(touched(t, bgr(9, 9, 9)), Rect(2, 2, 5, 5));
    EXPECT_EQ(px(t, 2, 2), bgr(0, 0, 0));
    EXPECT_EQ(px(t, 5, 5), bgr(240, 240, 240));
    src.Draw(t, Rect(-4, -4, 12, 12), 50); // beyond the target on every side
    // (7, 7) samples at 1.375: 240 x 0.875 x 0.875 = 183.75 -> 184, half-way from 9: 96.5 -> 96.
    EXPECT_EQ(px(t, 7, 7), bgr(96, 96, 96));
    EXPECT_EQ(touched(t, bgr(9, 9, 9)).Right, 7);
}

TEST(RawBitmapDrawing, RealPositionsWithSoftEdges) {
    TrawBitmap24 label;
    label.setsize(10, 10);
    label.fillAll(bgr(200, 200, 200));
    TrawBitmap24 t;
    t.setsize(30, 30);
    const Tbgr fill = bgr(0, 0, 0);
    t.fillAll(fill);
    // Ten pixels placed at 5.5 touch eleven columns, 5 to 15. At column 15 the sample is source
    // column 9.5, half label and half target, which gives 100 over black.
    label.DrawD(t, 5.5, 5.5, 100, -1);
    EXPECT_EQ(touched(t, fill), Rect(5, 5, 15, 15));
    EXPECT_EQ(px(t, 10, 10), bgr(200, 200, 200));
    EXPECT_EQ(px(t, 15, 10), bgr(100, 100, 100)); // the soft right edge
    // At whole positions one sample is taken, and a quarter of the opacity applies.
    t.fillAll(fill);
    label.DrawD(t, 5, 5, 100, -1);
    EXPECT_EQ(touched(t, fill), Rect(5, 5, 14, 14));
    EXPECT_EQ(px(t, 10, 10), bgr(50, 50, 50));
    // The transparent colour keeps the target.
    t.fillAll(fill);
    label.DrawD(t, 5, 5, 100, colouri(bgr(200, 200, 200)));
    EXPECT_EQ(touched(t, fill), Rect(30, 30, -1, -1));
    // Doubled: the output covers twice the size.
    t.fillAll(fill);
    // The type of the fourth argument picks the overload: a double is the scale, followed by the
    // opacity, while an int is the opacity, followed by the transparent colour. Written as 2, this
    // call would mean 2 percent opacity.
    label.DrawD(t, 2.5, 2.5, 2.0, 100);
    EXPECT_EQ(touched(t, fill), Rect(2, 2, 22, 22));
    // Partly and wholly off the target, and nonsense scales.
    t.fillAll(fill);
    label.DrawD(t, -5.5, 25.5, 100, -1);
    EXPECT_EQ(px(t, 0, 29), bgr(200, 200, 200));
    // 1e12 doesn't fit an int, so such a position has to be rejected before any conversion. The
    // scales of 0.0 and -1.0 must draw nothing either; (5, 5) lies where a label placed at 3 would
    // show.
    label.DrawD(t, 1e12, -1e12, 100, -1);
    label.DrawD(t, 3, 3, 0.0, 100);
    label.DrawD(t, 3, 3, -1.0, 100);
    EXPECT_EQ(px(t, 5, 5), fill);
}

} // namespace

namespace {

// The paste at a real position worked out pixel by pixel through the public sampling and blending
// operations, for comparison with DrawD's own loop.
void drawDByPixel(TrawBitmap24& src, TrawBitmap24& t, double x, double y, double multiply, int percent,
                  int transparent) {
    // Conversion truncates towards zero, so left of the target the fraction is negative: -6.6
    // gives x0 = -6 and fx = -0.6. DrawD has to split positions the same way to match.
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const double fx = x - x0, fy = y - y0;
    const int outW = static_cast<int>(std::nearbyint(src.width() * multiply));
    const int outH = static_cast<int>(std::nearbyint(src.height() * multiply));
    // Runs up to outH and outW inclusive, one more than the scaled size, because a fractional
    // position spills into one extra row and column. The max and min keep the loop inside the
    // target.
    for (int i = std::max(0, -y0); i <= std::min(outH, t.height() - 1 - y0); ++i)
        for (int j = std::max(0, -x0); j <= std::min(outW, t.width() - 1 - x0); ++j) {
            // The sample starts from the target's own colour, so the part of it outside the source
            // fades into what is already there. Wholly outside, the colour comes back unchanged,
            // and a dCnt left from an earlier sample doesn't matter.
            Tbgr c = px(t, x0 + j, y0 + i);
            uint8_t r = c.red, g = c.green, b = c.blue;
            src.getPixelD(j / multiply - fx, i / multiply - fy, r, g, b, true);
            const Tbgr s = bgr(b, g, r);
            // The test is on the blended sample, not on the source pixels, so a mix of the
            // transparent colour with a neighbour is still painted.
            if (transparent >= 0 && colouri(s) == transparent) continue;
            // Opacity grows with the number of pixels sampled: at 75 percent, four give 75 and a
            // single one gives 18.75, rounded to 19.
            t.setPixel(x0 + j, y0 + i, s, static_cast<int>(std::nearbyint(src.dCnt * percent / 4.0)));
        }
}

} // namespace

TEST(RawBitmapDraw, RealPositionPasteMatchesThePixelByPixelWork) {
    struct Case {
        const char* name;
        double x, y, multiply;
        int percent, transparent;
    };
    const Case cases[] = {
        {"label scale", 10.37, 7.71, 0.7, 75, -1},
        {"whole position", 12, 9, 1.0, 100, -1},
        {"enlarged", 3.5, 2.25, 1.5, 40, -1},
        {"off the top left", -6.6, -3.2, 0.7, 75, -1},
        {"over the bottom right", 50.9, 30.1, 2.0, 90, -1},
        {"transparent colour", 4.2, 4.8, 1.0, 100, 0x00000080},
        {"no opacity", 8.5, 8.5, 0.7, 0, -1},
        {"beyond full opacity", 1.1, 2.9, 0.9, 130, -1},
    };
    TrawBitmap24 label;
    label.setsize(37, 19); // a width that is not a multiple of 4
    for (int r = 0; r < label.height(); ++r)
        for (int c = 0; c < label.width(); ++c)
            label.setPixel(c, r,
                           bgr(static_cast<uint8_t>((c * 37 + r * 11) % 256),
                               static_cast<uint8_t>(r * 13 % 256),
                               static_cast<uint8_t>((c * r) % 3 == 0 ? 128 : 0)));
    // Both settings of vectorPaste are held to the same reference, so the two ways of pasting must
    // agree with it to the exact byte.
    for (const bool four : {true, false})
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (four ? ", four at a time" : ", one by one"));
            label.vectorPaste = four;
            TrawBitmap24 fast, slow;
            // Both targets start with the same gradient, so a wrong share shows against a varying
            // background. The factors keep the values within a byte: 60 * 4 and 40 * 6 are both
            // 240.
            for (TrawBitmap24* t : {&fast, &slow}) {
                t->setsize(61, 41);
                for (int r = 0; r < t->height(); ++r)
                    for (int c = 0; c < t->width(); ++c)
                        t->setPixel(c, r, bgr(static_cast<uint8_t>(c * 4), static_cast<uint8_t>(r * 6), 90));
            }
            label.DrawD(fast, k.x, k.y, k.multiply, k.percent);
            if (k.transparent >= 0) {
                // The overload with a transparent colour takes no scale, so this case starts over:
                // the fill wipes the scaled paste just made into fast, and the reference runs at
                // scale 1.0.
                fast.fillAll(bgr(1, 2, 3));
                slow.fillAll(bgr(1, 2, 3));
                label.DrawD(fast, k.x, k.y, k.percent, k.transparent);
                drawDByPixel(label, slow, k.x, k.y, 1.0, k.percent, k.transparent);
            } else {
                drawDByPixel(label, slow, k.x, k.y, k.multiply, k.percent, -1);
            }
            for (int r = 0; r < fast.height(); ++r)
                for (int c = 0; c < fast.width(); ++c)
                    ASSERT_EQ(px(fast, c, r), px(slow, c, r)) << c << "," << r;
        }
}

TEST(RawBitmapDraw, LabelSizedPasteMatchesThePixelByPixelWork) {
    // A label of the globe: a plain box with a few darker strokes, larger than the paste's threshold
    // for looking its box colour's blend up, at fractional positions, partly off every side.
    TrawBitmap24 label;
    label.setsize(128, 58);
    label.fillAll(bgr(0, 255, 255));
    for (int r = 10; r < 48; ++r)
        for (int c = 8; c < 120; ++c)
            if ((c / 3 + r / 5) % 4 == 0)
                label.setPixel(c, r, bgr(static_cast<uint8_t>(c), 20, static_cast<uint8_t>(r * 4)));
    label.setPixel(0, 57, bgr(1, 2, 3)); // a corner that is not the box
    const struct {
        double x, y;
        int percent;
    } cases[] = {
        {20.37, 11.71, 75}, {-30.5, -7.25, 75}, {150.9, 90.1, 60}, {40.0, 30.5, 99}, {33.3, 22.2, 0}};
    for (const bool four : {true, false})
        for (const auto& k : cases) {
            SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y) +
                         (four ? ", four at a time" : ", one by one"));
            label.vectorPaste = four;
            TrawBitmap24 fast, slow;
            for (TrawBitmap24* t : {&fast, &slow}) {
                t->setsize(200, 120);
                for (int r = 0; r < t->height(); ++r)
                    for (int c = 0; c < t->width(); ++c)
                        t->setPixel(c, r,
                                    bgr(static_cast<uint8_t>(c * 7), static_cast<uint8_t>(r * 5 + c), 90));
            }
            label.DrawD(fast, k.x, k.y, 0.7, k.percent);
            drawDByPixel(label, slow, k.x, k.y, 0.7, k.percent, -1);
            for (int r = 0; r < fast.height(); ++r)
                for (int c = 0; c < fast.width(); ++c)
                    ASSERT_EQ(px(fast, c, r), px(slow, c, r)) << c << "," << r;
        }
}

TEST(RawBitmapDraw, FourAtATimeMatchesOneByOneOnNoise) {
    // Every byte value against every share: labels and targets of noise, at random positions and
    // shares, pasted both ways.
    std::mt19937 random(20261215);
    auto noise = [&](TrawBitmap24& b, int w, int h) {
        b.setsize(w, h);
        for (int r = 0; r < h; ++r) {
            uint8_t* row = b.rowPt(r);
            // Fills only the 3 * w pixel bytes of each row. Bytes that pad a row are left alone,
            // so the copy and the final comparison also stop at 3 * 90.
            for (int k = 0; k < 3 * w; ++k) row[k] = static_cast<uint8_t>(random());
        }
    };
    TrawBitmap24 label, four, single;
    for (int round = 0; round < 200; ++round) {
        noise(label, 5 + static_cast<int>(random() % 60), 3 + static_cast<int>(random() % 30));
        noise(four, 90, 50);
        single.setsize(90, 50);
        // Both ways must start from identical noise, so the second target is copied and not
        // generated again, which would draw new numbers.
        for (int r = 0; r < 50; ++r) std::memcpy(single.rowPt(r), four.rowPt(r), 3 * 90);
        // The ranges reach past the left and top edges and close to the right and bottom ones, so
        // many pastes are clipped. The percentage runs from 0 to 99; full opacity is covered by
        // the fixed cases above.
        const double x = std::uniform_real_distribution<double>(-10, 80)(random);
        const double y = std::uniform_real_distribution<double>(-10, 45)(random);
        const double multiply = std::uniform_real_distribution<double>(0.3, 2.5)(random);
        const int percent = static_cast<int>(random() % 100);
        SCOPED_TRACE(std::to_string(round));
        label.vectorPaste = true;
        label.DrawD(four, x, y, multiply, percent);
        label.vectorPaste = false;
        label.DrawD(single, x, y, multiply, percent);
        for (int r = 0; r < 50; ++r) ASSERT_EQ(std::memcmp(four.rowPt(r), single.rowPt(r), 3 * 90), 0) << r;
    }
}
