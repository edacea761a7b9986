// The device-context layer: the system's pixel conventions that results depend on (last pixel of a
// line, rectangle coverage, odd-even fills, halftone averaging, constant-alpha blending), clipping,
// saved states, world transforms, paths, one-bit pictures, handle rules and threads.
#include "gdi.h"
#include "graphics.h"
#include "unicode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), red = RGB(255, 0, 0);

// A 24-bit section with its own context, filled white.
struct Picture {
    Picture(int w, int h, int bits = 24) : width(w), height(h) {
        BITMAPINFO bi;
        bi.bmiHeader.biSize = 40;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = static_cast<uint16_t>(bits);
        bi.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &mem);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
        const TRect all = Rect(0, 0, w, h);
        FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    }
    ~Picture() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // The pixel through the context (its transform and clip), and straight from memory.
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    COLORREF raw(int x, int y) const {
        const auto* p = static_cast<const uint8_t*>(mem) + y * (((width * 3) + 3) / 4 * 4) + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
    // The pixels of one row as 'X' (not white) and '.' (white).
    std::string row(int y) const {
        std::string s;
        for (int x = 0; x < width; ++x) s += raw(x, y) == white ? '.' : 'X';
        return s;
    }
    int width, height;
    void* mem = nullptr;
    HBITMAP bm = nullptr, old = nullptr;
    HDC dc = nullptr;
};

TEST(Gdi, SectionsAreTopDownAndZeroed) {
    Picture p(5, 3);
    ASSERT_NE(p.mem, nullptr);
    int w = 0, h = 0, bpp = 0, rowL = 0;
    void* bits = nullptr;
    ASSERT_TRUE(GetBitmapInfo(p.bm, w, h, bpp, rowL, bits));
    EXPECT_EQ(rowL, 16);
    EXPECT_EQ(bits, p.mem);
    SetPixel(p.dc, 1, 0, RGB(1, 2, 3));
    const auto* b = static_cast<const uint8_t*>(p.mem);
    EXPECT_EQ(b[3], 3); // blue, green, red of pixel (1, 0) in the first row
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(b[15], 0); // padding untouched
    BITMAPINFO bad;
    bad.bmiHeader.biWidth = 0;
    bad.bmiHeader.biHeight = 4;
    bad.bmiHeader.biBitCount = 24;
    void* none = &bad;
    EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &none), nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST(Gdi, LinesLeaveOutTheirLastPixel) {
    Picture p(8, 8);
    SelectObject(p.dc, GetStockObject(BLACK_PEN));
    MoveToEx(p.dc, 1, 1, nullptr);
    LineTo(p.dc, 5, 1);
    EXPECT_EQ(p.row(1), ".XXXX...");
    LineTo(p.dc, 5, 4); // on from the current position, which LineTo moved
    EXPECT_EQ(p.at(5, 1), black);
    EXPECT_EQ(p.at(5, 3), black);
    EXPECT_EQ(p.at(5, 4), white);
    TPoint pos;
    GetCurrentPositionEx(p.dc, &pos);
    EXPECT_EQ(pos, Point(5, 4));
    MoveToEx(p.dc, 0, 7, nullptr);
    LineTo(p.dc, 3, 4);
    EXPECT_EQ(p.at(0, 7), black);
    EXPECT_EQ(p.at(2, 5), black);
    EXPECT_EQ(p.at(3, 4), white);
}

// A line of no length draws a wide pen's end: a round dot the pen's width across with round ends
// (the default of a wide pen), a square with square ends; nothing with flat ends or a thin pen.
TEST(Gdi, LinesOfNoLengthDrawTheWidePensEnd) {
    struct Case {
        const char* name;
        uint32_t style;
        int width;
        const char* middleRow;
        const char* cornerRow;
    } cases[] = {
        {"round ends", PS_GEOMETRIC | PS_ENDCAP_ROUND, 4, ".XXXX...", "..XX...."},
        {"square ends", PS_GEOMETRIC | PS_ENDCAP_SQUARE, 4, ".XXXX...", ".XXXX..."},
        {"flat ends", PS_GEOMETRIC | PS_ENDCAP_FLAT, 4, "........", "........"},
        {"one-pixel pen", PS_COSMETIC, 1, "........", "........"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
        HPEN pen = ExtCreatePen(c.style, static_cast<uint32_t>(c.width), &lb, 0, nullptr);
        for (const bool poly : {false, true}) {
            Picture p(8, 8);
            HGDIOBJ old = SelectObject(p.dc, pen);
            if (poly) {
                const TPoint pts[3] = {Point(3, 3), Point(3, 3), Point(3, 3)};
                Polyline(p.dc, pts, 3);
            } else {
                MoveToEx(p.dc, 3, 3, nullptr);
                LineTo(p.dc, 3, 3);
            }
            EXPECT_EQ(p.row(2), c.middleRow) << "poly " << poly;
            EXPECT_EQ(p.row(1), c.cornerRow) << "poly " << poly;
            EXPECT_EQ(p.row(6), "........");
            SelectObject(p.dc, old);
        }
        DeleteObject(pen);
    }
    Picture p(8, 8);
    HPEN simple = CreatePen(PS_SOLID, 4, RGB(0, 0, 0)); // wide simple pens end round
    SelectObject(p.dc, simple);
    MoveToEx(p.dc, 3, 3, nullptr);
    LineTo(p.dc, 3, 3);
    EXPECT_EQ(p.row(2), ".XXXX...");
    SelectObject(p.dc, GetStockObject(BLACK_PEN));
    DeleteObject(simple);
}

// Small ellipses and lines are stamped from the engine's drawing of the same shape elsewhere:
// every pixel as the engine draws it in place, through pictures' edges, clip regions, pens and
// brushes of every kind it takes, and those it leaves to the engine.
TEST(Gdi, StampedShapesMatchTheEngine) {
    std::mt19937 rnd(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    const COLORREF blue = RGB(0, 0, 255);
    std::vector<HPEN> pens = {CreatePen(PS_SOLID, 1, red),
                              CreatePen(PS_SOLID, 0, blue),
                              static_cast<HPEN>(GetStockObject(NULL_PEN)),
                              static_cast<HPEN>(GetStockObject(DC_PEN)),
                              CreatePen(PS_DOT, 1, red),
                              CreatePen(PS_SOLID, 3, blue)};
    LOGBRUSH lb{BS_SOLID, RGB(0, 128, 0), 0};
    for (uint32_t cap : {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT})
        pens.push_back(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | cap | PS_JOIN_BEVEL, 1, &lb, 0, nullptr));
    std::vector<HBRUSH> brushes = {
        CreateSolidBrush(RGB(200, 100, 0)), static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)),
        static_cast<HBRUSH>(GetStockObject(DC_BRUSH)), CreateHatchBrush(HS_CROSS, blue)};
    // Wide enough for lines longer than the longest stamped (127 pixels either way).
    const int W = 300, H = 200;
    for (int bits : {24, 32}) {
        Picture stamped(W, H, bits), engine(W, H, bits);
        for (int i = 0; i < 3000; ++i) {
            const int pi = pick(0, static_cast<int>(pens.size()) - 1),
                      bi = pick(0, static_cast<int>(brushes.size()) - 1);
            const HPEN pen = pens[static_cast<size_t>(pi)];
            const HBRUSH brush = brushes[static_cast<size_t>(bi)];
            HRGN clip = nullptr;
            const int ck = pick(0, 3);
            switch (ck) {
            case 1:
                clip = CreateRectRgn(pick(-5, 200), pick(-5, 140), pick(10, 305), pick(10, 205));
                break;
            case 2:
                clip = CreateEllipticRgn(pick(-20, 140), pick(-20, 90), pick(30, 320), pick(30, 220));
                break;
            case 3: {
                clip = CreateRectRgn(0, 0, W, H);
                HRGN hole = CreateEllipticRgn(pick(0, 140), pick(0, 90), pick(30, 300), pick(30, 200));
                CombineRgn(clip, clip, hole, RGN_DIFF);
                DeleteObject(hole);
                break;
            }
            default:
                break;
            }
            // Most shapes within the picture (the others are left to the engine); lines of every
            // length up to a little past the longest stamped, from (x, y) by (w, h).
            const bool far = pick(0, 4) == 0, line = pick(0, 1) == 1;
            int x, y, w, h;
            if (line) {
                w = pick(-150, 150);
                h = pick(-150, 150);
                x = far ? pick(-70, W + 70) : pick(std::max(0, -w), W - 1 - std::max(0, w));
                y = far ? pick(-70, H + 70) : pick(std::max(0, -h), H - 1 - std::max(0, h));
            } else {
                x = far ? pick(-70, W) : pick(0, W - 40);
                y = far ? pick(-70, H) : pick(0, H - 40);
                w = far ? pick(-3, 70) : pick(-3, 30);
                h = far ? pick(-3, 70) : pick(-3, 30);
            }
            for (Picture* p : {&stamped, &engine}) {
                SetShapeStamps(p == &stamped);
                SelectObject(p->dc, pen);
                SelectObject(p->dc, brush);
                SetDCPenColor(p->dc, RGB(10, 20, 30));
                SetDCBrushColor(p->dc, RGB(40, 50, 60));
                SelectClipRgn(p->dc, clip);
                if (line) {
                    MoveToEx(p->dc, x, y, nullptr);
                    LineTo(p->dc, x + w, y + h);
                } else {
                    Ellipse(p->dc, x, y, x + w, y + h);
                }
            }
            if (clip) DeleteObject(clip);
            if (std::memcmp(stamped.mem, engine.mem, static_cast<size_t>(((W * bits / 8) + 3) / 4 * 4 * H)) !=
                0) {
                ADD_FAILURE() << bits << "-bit, shape " << i + 1 << (line ? " line" : " ellipse") << " at "
                              << x << "," << y << " by " << w << "," << h << " pen " << pi << " brush " << bi
                              << " clip " << ck;
                for (int yy = 0; yy < H; ++yy)
                    for (int xx = 0; xx < W; ++xx)
                        if (stamped.at(xx, yy) != engine.at(xx, yy))
                            ADD_FAILURE() << xx << "," << yy << " " << std::hex << stamped.at(xx, yy)
                                          << " vs " << engine.at(xx, yy) << std::dec;
                break;
            }
        }
        SetShapeStamps(true);
        for (Picture* p : {&stamped, &engine}) {
            SelectObject(p->dc, GetStockObject(BLACK_PEN));
            SelectObject(p->dc, GetStockObject(WHITE_BRUSH));
        }
    }
    for (HPEN p : pens) DeleteObject(p);
    for (HBRUSH b : brushes) DeleteObject(b);
}

TEST(Gdi, RectanglesAndEllipsesCoverLeftTopToRightBottomExclusive) {
    Picture p(8, 6);
    HBRUSH brush = CreateSolidBrush(red);
    SelectObject(p.dc, brush);
    SelectObject(p.dc, GetStockObject(BLACK_PEN));
    Rectangle(p.dc, 1, 1, 6, 5);
    EXPECT_EQ(p.row(0), "........");
    EXPECT_EQ(p.row(1), ".XXXXX..");
    EXPECT_EQ(p.row(4), ".XXXXX..");
    EXPECT_EQ(p.row(5), "........");
    EXPECT_EQ(p.at(1, 2), black);
    EXPECT_EQ(p.at(5, 2), black);
    EXPECT_EQ(p.at(3, 2), red);

    Picture q(8, 6);
    SelectObject(q.dc, brush);
    SelectObject(q.dc, GetStockObject(NULL_PEN));
    Rectangle(q.dc, 1, 1, 6, 5); // without a pen one pixel less right and below
    EXPECT_EQ(q.row(1), ".XXXX...");
    EXPECT_EQ(q.row(3), ".XXXX...");
    EXPECT_EQ(q.row(4), "........");

    Picture e(10, 10);
    SelectObject(e.dc, GetStockObject(BLACK_PEN));
    Ellipse(e.dc, 2, 2, 8, 8);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (x < 2 || x >= 8 || y < 2 || y >= 8) {
                EXPECT_EQ(e.at(x, y), white) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(e.at(2, 5), black);
    EXPECT_EQ(e.at(7, 4), black);
    SelectObject(p.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(q.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(Gdi, AlternateFillsOddEvenAndWindingFillsAll) {
    // A five-pointed star: its middle is wound twice.
    const std::vector<TPoint> star = {Point(10, 0), Point(16, 19), Point(0, 7), Point(20, 7), Point(4, 19)};
    for (const int mode : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(mode);
        Picture p(21, 21);
        SelectObject(p.dc, GetStockObject(NULL_PEN));
        SelectObject(p.dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(p.dc, mode);
        Polygon(p.dc, star.data(), 5);
        EXPECT_EQ(p.at(10, 10), mode == ALTERNATE ? white : black);
        EXPECT_EQ(p.at(10, 4), black); // a tip is inside either way
    }
}

TEST(Gdi, RingCountsAreCheckedBeforeThePointsAreWalked) {
    // Two squares of four points; counts that do not fit must not walk the array.
    const std::vector<TPoint> pts = {Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4),
                                     Point(5, 5), Point(8, 5), Point(8, 8), Point(5, 8)};
    struct Case {
        const char* name;
        std::vector<int> counts;
        bool made;
    } regions[] = {
        {"both rings", {4, 4}, true},        {"negative first", {-1, 4}, false},
        {"negative second", {4, -4}, false}, {"a single point", {1, 4}, false},
        {"an empty ring", {0, 4}, false},    {"sum beyond an int", {INT_MAX, INT_MAX}, false},
    };
    for (const Case& c : regions) {
        SCOPED_TRACE(c.name);
        HRGN r = CreatePolyPolygonRgn(pts.data(), c.counts.data(), 2, ALTERNATE);
        EXPECT_EQ(r != nullptr, c.made);
        if (r) {
            EXPECT_TRUE(PtInRegion(r, 1, 1));
            EXPECT_TRUE(PtInRegion(r, 6, 6));
        }
        DeleteObject(r);
    }
    const int twoThenFour[2] = {2, 4}; // a two-point ring encloses nothing
    HRGN r = CreatePolyPolygonRgn(pts.data() + 2, twoThenFour, 2, ALTERNATE);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(PtInRegion(r, 2, 4));
    EXPECT_TRUE(PtInRegion(r, 6, 6));
    DeleteObject(r);
    const struct {
        const char* name;
        std::vector<uint32_t> counts;
    } lines[] = {
        {"beyond an int", {0x80000000u, 4}},
        {"the largest count", {0xFFFFFFFFu, 4}},
        {"sum beyond an int", {4, 0x7FFFFFFFu}},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.name);
        Picture p(10, 10);
        EXPECT_FALSE(PolyPolyline(p.dc, pts.data(), c.counts.data(), 2));
        for (int y = 0; y < 10; ++y) EXPECT_EQ(p.row(y), "..........");
    }
    Picture p(10, 10);
    const uint32_t fit[2] = {4, 4};
    EXPECT_TRUE(PolyPolyline(p.dc, pts.data(), fit, 2));
    EXPECT_EQ(p.row(5), ".....XXXX.");
}

TEST(Gdi, HalftoneAveragesAndOtherModesPick) {
    Picture src(4, 2), dst(2, 1);
    // Columns of 0 and 200 in pairs: each target pixel averages one pair.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) SetPixel(src.dc, x, y, x % 2 ? RGB(200, 200, 200) : black);
    SetStretchBltMode(dst.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), RGB(100, 100, 100));
    // At a ratio of 3 to 2 each target pixel takes one and a half source pixels.
    Picture three(3, 1), two(2, 1);
    SetPixel(three.dc, 0, 0, black);
    SetPixel(three.dc, 1, 0, RGB(90, 90, 90));
    SetPixel(three.dc, 2, 0, RGB(180, 180, 180));
    SetStretchBltMode(two.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(two.dc, 0, 0, 2, 1, three.dc, 0, 0, 3, 1, SRCCOPY));
    EXPECT_EQ(two.at(0, 0), RGB(30, 30, 30));
    EXPECT_EQ(two.at(1, 0), RGB(150, 150, 150));
    // An enlargement interpolates between the nearest centres, holding the outer ones.
    Picture wide(4, 1);
    SetPixel(two.dc, 1, 0, RGB(200, 200, 200));
    SetStretchBltMode(wide.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(wide.dc, 0, 0, 4, 1, two.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(wide.row(0), "XXXX");
    EXPECT_EQ(wide.raw(0, 0), RGB(30, 30, 30));
    EXPECT_EQ(wide.raw(1, 0), RGB(72, 72, 72));
    EXPECT_EQ(wide.raw(2, 0), RGB(158, 158, 158));
    EXPECT_EQ(wide.raw(3, 0), RGB(200, 200, 200));
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
    const int v = GetRValue(dst.at(1, 0));
    EXPECT_TRUE(v == 0 || v == 200) << v;
}

// Fills a picture with colours that differ from pixel to pixel (and are never white).
void pattern(Picture& p) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            SetPixel(p.dc, x, y, RGB(x * 37 % 250, y * 53 % 250, (x * 11 + y * 29) % 250));
}

TEST(Gdi, AStretchCutByThePictureAndTheClipMatchesTheWhole) {
    Picture src(7, 5);
    pattern(src);
    struct Case {
        const char* name;
        int mode, x, y, w, h, sx, sy, sw, sh;
    } cases[] = {
        {"reduction, picking", COLORONCOLOR, 3, 4, 5, 4, 0, 0, 7, 5},
        {"enlargement, picking", COLORONCOLOR, 2, 3, 23, 17, 0, 0, 7, 5},
        {"reduction, averaging", HALFTONE, 3, 4, 5, 4, 0, 0, 7, 5},
        {"enlargement, averaging", HALFTONE, 2, 3, 23, 17, 0, 0, 7, 5},
        {"wider and shorter, averaging", HALFTONE, 2, 5, 23, 3, 0, 0, 7, 5},
        {"mirrored across, averaging", HALFTONE, 25, 3, -23, 17, 0, 0, 7, 5},
        {"mirrored up, picking", COLORONCOLOR, 2, 20, 23, -17, 0, 0, 7, 5},
        {"source beyond its picture, averaging", HALFTONE, 2, 3, 23, 17, -2, -1, 10, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same stretch whole, and cut by a smaller picture and a clip from (6, 7).
        Picture whole(30, 24), cut(14, 12);
        IntersectClipRect(cut.dc, 6, 7, 14, 12);
        for (Picture* p : {&whole, &cut}) {
            SetStretchBltMode(p->dc, c.mode);
            ASSERT_TRUE(StretchBlt(p->dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        }
        EXPECT_NE(cut.raw(6, 7), white);
        for (int y = 0; y < cut.height; ++y)
            for (int x = 0; x < cut.width; ++x)
                ASSERT_EQ(cut.raw(x, y), x >= 6 && y >= 7 ? whole.raw(x, y) : white) << x << "," << y;
    }
}

TEST(Gdi, StretchesIntoHugeBoxesDrawWhatShows) {
    // Each source pixel covers half a billion target pixels: the picture shows one of them.
    Picture src(2, 2);
    pattern(src);
    SetPixel(src.dc, 0, 0, red);
    constexpr int huge = 1000000000;
    BLENDFUNCTION opaque;
    const struct {
        const char* name;
        std::function<bool(HDC)> blit;
    } cases[] = {
        {"picking", [&](HDC dc) { return StretchBlt(dc, 0, 0, huge, huge, src.dc, 0, 0, 2, 2, SRCCOPY); }},
        {"averaging",
         [&](HDC dc) {
             SetStretchBltMode(dc, HALFTONE);
             return StretchBlt(dc, 0, 0, huge, huge, src.dc, 0, 0, 2, 2, SRCCOPY);
         }},
        {"mirrored",
         [&](HDC dc) { return StretchBlt(dc, 10, 10, -huge, -huge, src.dc, 0, 0, 2, 2, SRCCOPY); }},
        {"transparent",
         [&](HDC dc) { return TransparentBlt(dc, 0, 0, huge, huge, src.dc, 0, 0, 2, 2, white); }},
        {"alpha", [&](HDC dc) { return AlphaBlend(dc, 0, 0, huge, huge, src.dc, 0, 0, 2, 2, opaque); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(10, 10);
        EXPECT_TRUE(c.blit(p.dc));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(p.raw(x, y), red) << x << "," << y;
    }
    // Shrunk by the world transform the box still covers a hundred thousand pixels each way
    // in logical units: too large a picture to make, which is a failure.
    Picture p(10, 10);
    SetGraphicsMode(p.dc, GM_ADVANCED);
    XFORM shrink;
    shrink.eM11 = shrink.eM22 = 1e-4f;
    ASSERT_TRUE(SetWorldTransform(p.dc, &shrink));
    EXPECT_FALSE(StretchBlt(p.dc, 0, 0, huge, huge, src.dc, 0, 0, 2, 2, SRCCOPY));
}

TEST(Gdi, ExtremeCoordinatesNeitherOverflowNorMisdraw) {
    // Each call on a white 10 x 10 picture: its result, and whether it leaves the picture white
    // or covers it all. Sums of these coordinates overflow an int.
    Picture src(4, 4);
    pattern(src);
    enum Effect { untouched, covered };
    const TRect everything = Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    HBRUSH blackBrush = GetStockObject(BLACK_BRUSH);
    const struct {
        const char* name;
        std::function<bool(HDC)> call;
        bool result;
        Effect effect;
    } cases[] = {
        {"PatBlt beyond the last coordinate",
         [](HDC dc) { return PatBlt(dc, INT_MAX - 5, 0, 100, 10, BLACKNESS); }, true, untouched},
        {"PatBlt before the first coordinate",
         [](HDC dc) { return PatBlt(dc, INT_MIN + 5, 0, -100, 10, BLACKNESS); }, true, untouched},
        {"PatBlt over every coordinate",
         [](HDC dc) { return PatBlt(dc, INT_MAX, INT_MAX, INT_MIN, INT_MIN, BLACKNESS); }, true, covered},
        {"FillRect over every coordinate", [&](HDC dc) { return FillRect(dc, &everything, blackBrush) != 0; },
         true, covered},
        {"Rectangle over every coordinate",
         [&](HDC dc) {
             SelectObject(dc, GetStockObject(NULL_PEN));
             SelectObject(dc, blackBrush);
             return Rectangle(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
         },
         true, covered},
        {"clip over every coordinate",
         [&](HDC dc) {
             return IntersectClipRect(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX) == SIMPLEREGION &&
                    FillRect(dc, &everything, blackBrush) != 0;
         },
         true, covered},
        {"BitBlt from far before the source",
         [&](HDC dc) { return BitBlt(dc, INT_MAX - 5, 0, 10, 10, src.dc, INT_MIN, 0, SRCCOPY); }, true,
         untouched},
        {"BitBlt onto the last coordinates",
         [&](HDC dc) { return BitBlt(dc, INT_MAX - 2, INT_MAX - 2, 4, 4, src.dc, 0, 0, SRCCOPY); }, true,
         untouched},
        {"StretchBlt of the largest sizes, mirrored",
         [&](HDC dc) {
             return StretchBlt(dc, INT_MAX, INT_MAX, INT_MIN, INT_MIN, src.dc, 0, 0, 4, 4, SRCCOPY);
         },
         true, covered},
        {"StretchBlt from beyond the last source coordinate",
         [&](HDC dc) { return StretchBlt(dc, 0, 0, 10, 10, src.dc, INT_MAX - 1, 0, 100, 4, SRCCOPY); }, true,
         covered},
        {"Ellipse at the first coordinates",
         [](HDC dc) { return Ellipse(dc, INT_MIN, INT_MIN, INT_MIN + 6, INT_MIN + 6); }, true, untouched},
        {"LineTo between the first and the last coordinates",
         [](HDC dc) { return MoveToEx(dc, INT_MIN, INT_MIN, nullptr) && LineTo(dc, INT_MIN + 5, INT_MAX); },
         true, untouched},
        {"AlphaBlend from beyond the last source coordinate",
         [&](HDC dc) { return AlphaBlend(dc, 0, 0, 10, 10, src.dc, INT_MAX - 1, 0, 4, 4, BLENDFUNCTION{}); },
         false, untouched},
        {"TransparentBlt from beyond the last source coordinate",
         [&](HDC dc) { return TransparentBlt(dc, 0, 0, 10, 10, src.dc, INT_MAX - 1, 0, 4, 4, white); }, true,
         covered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(10, 10);
        EXPECT_EQ(c.call(p.dc), c.result);
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(p.row(y), c.effect == covered ? "XXXXXXXXXX" : "..........") << y;
        SelectObject(p.dc, GetStockObject(WHITE_BRUSH));
        SelectObject(p.dc, GetStockObject(BLACK_PEN));
    }
}

TEST(Gdi, ExtremeRegionsStayInRange) {
    HRGN all = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_TRUE(PtInRegion(all, 0, 0));
    EXPECT_TRUE(PtInRegion(all, -1000000, 1000000));
    TRect box;
    EXPECT_EQ(GetRgnBox(all, &box), SIMPLEREGION);
    EXPECT_LT(box.Left, -1000000);
    EXPECT_GT(box.Right, 1000000);
    EXPECT_EQ(GetRegionRects(all, &box, 1), 1);
    EXPECT_GT(box.Bottom, 1000000);
    // An offset that would carry a region past the last coordinate fails and leaves it.
    HRGN small = CreateRectRgn(0, 0, 10, 10);
    EXPECT_EQ(OffsetRgn(small, INT_MAX, 0), ERROR);
    EXPECT_EQ(OffsetRgn(small, 0, INT_MIN), ERROR);
    EXPECT_TRUE(PtInRegion(small, 5, 5));
    EXPECT_EQ(OffsetRgn(small, 100, -100), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(small, 105, -95));
    // Shapes too tall for a region are refused; the largest that fit are made.
    EXPECT_EQ(CreateEllipticRgn(-100000, -100000, 100000, 100000), nullptr);
    EXPECT_EQ(CreateEllipticRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX), nullptr);
    const TPoint tall[3] = {Point(0, INT_MIN), Point(10, INT_MAX), Point(0, INT_MAX)};
    EXPECT_EQ(CreatePolygonRgn(tall, 3, ALTERNATE), nullptr);
    const int three = 3;
    EXPECT_EQ(CreatePolyPolygonRgn(tall, &three, 1, ALTERNATE), nullptr);
    HRGN ellipse = CreateEllipticRgn(0, 0, 20, 100000);
    ASSERT_NE(ellipse, nullptr);
    EXPECT_TRUE(PtInRegion(ellipse, 10, 50000));
    EXPECT_FALSE(PtInRegion(ellipse, 0, 0));
    DeleteObject(ellipse);
    DeleteObject(all);
    DeleteObject(small);
}

TEST(Gdi, BlitsWithRasterOperationsAndConstantAlpha) {
    Picture src(3, 3), dst(4, 4);
    SetPixel(src.dc, 0, 0, RGB(0xF0, 0x0F, 0x55));
    const TRect all = Rect(0, 0, 4, 4);
    HBRUSH grey = CreateSolidBrush(RGB(0x3C, 0x3C, 0x3C));
    FillRect(dst.dc, &all, grey);
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 3, 3, src.dc, 0, 0, SRCAND));
    EXPECT_EQ(dst.at(1, 1), RGB(0x30, 0x0C, 0x14));
    EXPECT_EQ(dst.at(0, 0), RGB(0x3C, 0x3C, 0x3C));
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 1, 1, src.dc, 0, 0, SRCINVERT));
    EXPECT_EQ(dst.at(1, 1), RGB(0xC0, 0x03, 0x41));
    // A source rectangle reaching beyond the source copies what there is.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, -1, 0, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), RGB(0x3C, 0x3C, 0x3C));
    EXPECT_EQ(dst.at(1, 0), RGB(0xF0, 0x0F, 0x55));

    FillRect(dst.dc, &all, GetStockObject(BLACK_BRUSH));
    BLENDFUNCTION bf;
    bf.SourceConstantAlpha = 128;
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 1, 1, 2, 2, bf));
    EXPECT_EQ(dst.at(0, 0), RGB(128, 128, 128));
    EXPECT_EQ(dst.at(2, 2), black);
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 2, 2, 2, 2, bf)); // source beyond its picture
    DeleteObject(grey);
}

TEST(Gdi, ClippingAndSavedStates) {
    Picture p(6, 1);
    const TRect all = Rect(0, 0, 6, 1);
    ExcludeClipRect(p.dc, 1, 0, 3, 1);
    const int saved = SaveDC(p.dc);
    IntersectClipRect(p.dc, 0, 0, 5, 1);
    HBRUSH brush = CreateSolidBrush(black);
    FillRect(p.dc, &all, brush);
    EXPECT_EQ(p.row(0), "X..XX.");
    EXPECT_FALSE(PtVisible(p.dc, 5, 0));
    ASSERT_TRUE(RestoreDC(p.dc, saved));
    EXPECT_TRUE(PtVisible(p.dc, 5, 0));
    EXPECT_FALSE(PtVisible(p.dc, 2, 0));
    TRect box;
    GetClipBox(p.dc, &box);
    EXPECT_EQ(box, Rect(0, 0, 6, 1));
    SelectClipRgn(p.dc, nullptr);
    FillRect(p.dc, &all, brush);
    EXPECT_EQ(p.row(0), "XXXXXX");
    EXPECT_FALSE(RestoreDC(p.dc, saved)); // that level is gone
    HRGN r = CreateRectRgn(0, 0, 2, 1);
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(p.dc, got), 0);
    SelectClipRgn(p.dc, r);
    EXPECT_EQ(GetClipRgn(p.dc, got), 1);
    EXPECT_TRUE(EqualRgn(r, got));
    DeleteObject(r);
    DeleteObject(got);
    DeleteObject(brush);
}

TEST(Gdi, WorldTransformsNeedTheAdvancedMode) {
    Picture p(10, 10);
    XFORM shift;
    shift.eDx = 4;
    shift.eDy = 3;
    EXPECT_FALSE(SetWorldTransform(p.dc, &shift));
    SetGraphicsMode(p.dc, GM_ADVANCED);
    ASSERT_TRUE(SetWorldTransform(p.dc, &shift));
    const TRect r = Rect(0, 0, 2, 2);
    FillRect(p.dc, &r, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(p.at(0, 0), black); // read back through the same transform
    EXPECT_EQ(p.raw(4, 3), black);
    EXPECT_EQ(p.row(3), "....XX....");
    XFORM flat;
    flat.eM22 = 0;
    EXPECT_FALSE(SetWorldTransform(p.dc, &flat));
    EXPECT_EQ(SetGraphicsMode(p.dc, GM_COMPATIBLE), 0); // not while a transform is set
    ModifyWorldTransform(p.dc, nullptr, MWT_IDENTITY);
    EXPECT_EQ(SetGraphicsMode(p.dc, GM_COMPATIBLE), GM_ADVANCED);
}

TEST(Gdi, PathsBecomeRegionsAndOutlines) {
    Picture p(40, 30);
    ASSERT_TRUE(BeginPath(p.dc));
    Rectangle(p.dc, 2, 3, 12, 9);
    ASSERT_TRUE(EndPath(p.dc));
    HRGN r = PathToRegion(p.dc);
    ASSERT_NE(r, nullptr);
    TRect box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_EQ(box, Rect(2, 3, 11, 8));
    EXPECT_EQ(p.at(2, 3), white);           // recording draws nothing
    EXPECT_EQ(PathToRegion(p.dc), nullptr); // the path is used up
    DeleteObject(r);

    LOGFONT lf;
    lf.lfFaceName = "Arial";
    lf.lfHeight = -20;
    HFONT f = CreateFontIndirect(&lf);
    SelectObject(p.dc, f);
    BeginPath(p.dc);
    TextOut(p.dc, 2, 2, "H");
    EndPath(p.dc);
    r = PathToRegion(p.dc);
    EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
    EXPECT_GT(box.Height(), 10);
    EXPECT_GE(box.Top, 2);
    DeleteObject(r);
    SelectObject(p.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(Gdi, TextIsPlacedByAlignmentAndBackgroundMode) {
    Picture p(80, 40);
    LOGFONT lf;
    lf.lfFaceName = "Arial";
    lf.lfHeight = -16;
    HFONT f = CreateFontIndirect(&lf);
    SelectObject(p.dc, f);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(p.dc, &tm));
    EXPECT_GE(tm.tmHeight, 16);
    SIZE s;
    ASSERT_TRUE(GetTextExtentPoint32(p.dc, "WWW", &s));
    EXPECT_GT(s.cx, 20);
    EXPECT_EQ(s.cy, tm.tmHeight);
    SetBkMode(p.dc, OPAQUE);
    SetBkColor(p.dc, red);
    TextOut(p.dc, 0, 0, "i");
    EXPECT_EQ(p.at(0, tm.tmHeight - 1), red); // the cell is filled
    EXPECT_EQ(p.at(0, tm.tmHeight + 1), white);
    SetBkMode(p.dc, TRANSPARENT);
    SetTextAlign(p.dc, TA_BASELINE | TA_LEFT);
    TextOut(p.dc, 40, 30, "H");
    // The capital stands on the baseline: ink above it, none below.
    bool above = false, below = false;
    for (int x = 40; x < 52; ++x) {
        above = above || p.at(x, 27) != white;
        below = below || p.at(x, 32) != white;
    }
    EXPECT_TRUE(above);
    EXPECT_FALSE(below);
    SelectObject(p.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

// A text drawn one character at a time lies where the partial extents put each character: they
// add up to the width of the same text drawn whole, where the whole-pixel extents of its
// characters one by one add up wider.
TEST(Gdi, PartialExtentsAddUpAsTheTextIsDrawnWhole) {
    const std::string text = "Donaudampfschifffahrtselektrizit\u00E4tenhauptbetriebswerkbauunterbeamte";
    Picture p(700, 30);
    LOGFONT lf;
    lf.lfFaceName = "Arial";
    lf.lfHeight = -16;
    HFONT f = CreateFontIndirect(&lf);
    SelectObject(p.dc, f);
    std::vector<int> dx;
    SIZE whole{}, all{};
    int fit = -1;
    ASSERT_TRUE(GetTextExtentPoint32(p.dc, text, &whole));
    ASSERT_TRUE(GetTextExtentExPoint(p.dc, text, 100, &fit, &dx, &all));
    ASSERT_EQ(dx.size(), 67u) << "one per character, the umlaut one";
    EXPECT_EQ(all.cy, whole.cy);
    EXPECT_EQ(all.cx, dx.back());
    // Each running extent is the width of the text so far, within a pixel and a little kerning.
    std::string prefix;
    size_t i = 0;
    int oneByOne = 0;
    for (const char32_t c : utf8ToU32(text)) {
        std::string one;
        utf8Append(one, c);
        prefix += one;
        SIZE s{}, o{};
        GetTextExtentPoint32(p.dc, prefix, &s);
        GetTextExtentPoint32(p.dc, one, &o);
        oneByOne += o.cx;
        EXPECT_NEAR(dx[i], s.cx, 2) << i;
        if (i > 0) {
            EXPECT_GE(dx[i], dx[i - 1]);
        }
        ++i;
    }
    EXPECT_GT(oneByOne, whole.cx + 10) << "whole pixels one by one drift wider";
    // The characters within 100 pixels are those whose running extent is not past it.
    ASSERT_GT(fit, 0);
    EXPECT_LE(dx[static_cast<size_t>(fit) - 1], 100);
    EXPECT_GT(dx[static_cast<size_t>(fit)], 100);
    // Drawn whole, the ink ends where the last running extent does.
    TextOut(p.dc, 0, 5, text);
    int ink = -1;
    for (int x = 0; x < 700; ++x)
        for (int y = 0; y < 30; ++y)
            if (p.at(x, y) != RGB(255, 255, 255)) ink = x;
    EXPECT_NEAR(ink + 1, dx.back(), 2);
    // No text, no extents; no context, no answer.
    EXPECT_TRUE(GetTextExtentExPoint(p.dc, "", 10, &fit, &dx, &all));
    EXPECT_TRUE(dx.empty());
    EXPECT_EQ(fit, 0);
    EXPECT_EQ(all.cx, 0);
    EXPECT_FALSE(GetTextExtentExPoint(nullptr, text, 10, &fit, &dx, &all));
    SelectObject(p.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

// Each of CR LF, CR and LF breaks a line of DrawText; with DT_SINGLELINE none does.
TEST(Gdi, DrawTextBreaksLinesAtEachKindOfLineEnd) {
    Picture p(80, 40);
    LOGFONT lf;
    lf.lfFaceName = "Arial";
    lf.lfHeight = -16;
    HFONT f = CreateFontIndirect(&lf);
    SelectObject(p.dc, f);
    auto height = [&p](const std::string& text, uint32_t format) {
        TRect r = Rect(0, 0, 0, 0);
        DrawText(p.dc, text, &r, format | DT_CALCRECT);
        return r.Height();
    };
    const int one = height("p", 0), three = height("p\n1\n2", 0), four = height("p\n1\n2\n3", 0);
    ASSERT_GT(three, 2 * one);
    struct Case {
        const char* name;
        const char* text;
        int height;
    };
    const Case cases[] = {
        {"carriage returns", "p\r1\r2", three},
        {"both", "p\r\n1\r\n2", three},
        {"mixed", "p\r1\n2\r\n3", four},
        {"an empty line", "p\r\r2", three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(height(c.text, 0), c.height);
        EXPECT_EQ(height(c.text, DT_WORDBREAK), c.height);
    }
    EXPECT_EQ(height("p\r1\r2", DT_SINGLELINE), one);
    SelectObject(p.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(Gdi, FontHeightsAreKeptToASaneRange) {
    // Beyond 4096 pixels a height gives the metrics of 4096; none comes back negative.
    HDC dc = CreateCompatibleDC(nullptr);
    auto metrics = [dc](int32_t height) {
        LOGFONT lf;
        lf.lfFaceName = "Arial";
        lf.lfHeight = height;
        HFONT f = CreateFontIndirect(&lf);
        SelectObject(dc, f);
        TEXTMETRIC tm;
        EXPECT_TRUE(GetTextMetrics(dc, &tm));
        SIZE s{};
        EXPECT_TRUE(GetTextExtentPoint32(dc, "Wg", &s));
        EXPECT_EQ(s.cy, tm.tmHeight);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
        return tm;
    };
    const TEXTMETRIC character = metrics(-4096), cell = metrics(4096);
    EXPECT_EQ(cell.tmHeight, 4096);
    for (const int32_t height : {-40000, -46341, -INT_MAX, INT_MIN, 40000, 46341, INT_MAX}) {
        SCOPED_TRACE(height);
        const TEXTMETRIC tm = metrics(height);
        const TEXTMETRIC& capped = height < 0 ? character : cell;
        EXPECT_GT(tm.tmAscent, 0);
        EXPECT_GE(tm.tmDescent, 0);
        EXPECT_EQ(tm.tmHeight, capped.tmHeight);
        EXPECT_EQ(tm.tmAveCharWidth, capped.tmAveCharWidth);
    }
    DeleteDC(dc);
}

TEST(Gdi, OneBitPicturesTakeTheNearerPaletteColour) {
    Picture m(16, 2, 1);
    int w = 0, h = 0, bpp = 0, rowL = 0;
    void* bits = nullptr;
    ASSERT_TRUE(GetBitmapInfo(m.bm, w, h, bpp, rowL, bits));
    EXPECT_EQ(rowL, 4);
    auto* b = static_cast<uint8_t*>(bits);
    EXPECT_EQ(b[0], 0xFF); // filled white: set bits
    HBRUSH light = CreateSolidBrush(RGB(200, 200, 200));
    HBRUSH dark = CreateSolidBrush(RGB(60, 60, 60));
    const TRect left = Rect(0, 0, 8, 1), one = Rect(9, 1, 10, 2);
    FillRect(m.dc, &left, dark);
    FillRect(m.dc, &one, dark);
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[rowL + 1], 0xBF); // bit 6 of the second byte of row 1
    FillRect(m.dc, &left, light);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(SetPixel(m.dc, 1, 0, RGB(90, 40, 60)), RGB(0, 0, 0));
    EXPECT_EQ(b[0], 0xBF);
    EXPECT_EQ(SetPixel(m.dc, 1, 0, RGB(150, 240, 160)), RGB(255, 255, 255));
    EXPECT_EQ(b[0], 0xFF);
    DeleteObject(light);
    DeleteObject(dark);
}

TEST(Gdi, HandleRules) {
    Picture p(2, 2);
    EXPECT_FALSE(DeleteObject(p.bm)); // selected into a context
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, p.bm), nullptr); // in one context at a time
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_NE(GetObjectType(GetStockObject(BLACK_PEN)), 0); // stock objects stay
    HPEN pen = CreatePen(PS_SOLID, 1, red);
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    SelectObject(p.dc, pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0);
    EXPECT_FALSE(DeleteObject(pen));
    MoveToEx(p.dc, 0, 0, nullptr);
    EXPECT_TRUE(LineTo(p.dc, 2, 0)); // the context still draws with it
    EXPECT_EQ(p.at(1, 0), red);
    SelectObject(p.dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other));
    EXPECT_FALSE(BitBlt(other, 0, 0, 1, 1, p.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    const uint32_t userStyle[2] = {3, 1};
    LOGBRUSH lb;
    lb.lbColor = red;
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &lb, 0, nullptr), nullptr);
    HPEN dashed = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 2, &lb, 2, userStyle);
    EXPECT_EQ(GetObjectType(dashed), OBJ_EXTPEN);
    DeleteObject(dashed);
}

TEST(Gdi, ContextsOnManyThreads) {
    // Each thread makes, draws into and frees its own pictures while the others do the same.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 30; ++i) {
                Picture p(40, 20);
                HBRUSH b = CreateSolidBrush(RGB(t * 10, i, 0));
                const TRect r = Rect(0, 0, 40, 20);
                FillRect(p.dc, &r, b);
                SetBkMode(p.dc, TRANSPARENT);
                TextOut(p.dc, 2, 2, "Zone");
                if (GetPixel(p.dc, 39, 19) != RGB(t * 10, i, 0)) ++failures;
                DeleteObject(b);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Canvas, FontSizeAndHeightFollowEachOther) {
    TFont f;
    f.setSize(12);
    EXPECT_EQ(f.Height(), -16);
    f.setHeight(-14);
    EXPECT_EQ(f.Size(), 11); // 10.5 rounds away from zero
    EXPECT_EQ(f.Height(), -14);
    HFONT a = f.Handle();
    EXPECT_EQ(f.Handle(), a); // unchanged settings keep their object
    f.Style = fsBold;
    EXPECT_NE(f.Handle(), nullptr);
    EXPECT_TRUE(f.Bold());
}

TEST(Canvas, DrawsThroughItsHandle) {
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(20, 10);
    TCanvas* c = bm.Canvas();
    EXPECT_EQ(c->Pixels(3, 3), clWhite); // a new bitmap is white
    c->Brush.Color = clRed;
    c->FillRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(c->Pixels(4, 4), clRed);
    EXPECT_EQ(c->Pixels(5, 5), clWhite);
    c->Pen.Color = clBlue;
    c->MoveTo(0, 9);
    c->LineTo(10, 9);
    EXPECT_EQ(c->Pixels(9, 9), clBlue);
    EXPECT_EQ(c->PenPos(), Point(10, 9));
    // Resizing keeps what fits and the canvas goes on drawing into the new picture.
    bm.SetSize(30, 12);
    EXPECT_EQ(c->Pixels(4, 4), clRed);
    EXPECT_EQ(c->Pixels(25, 11), clWhite);
    c->Brush.Style = bsClear;
    c->Font.Color = clBlack;
    c->TextOut(12, 0, "Hi");
    EXPECT_GT(c->PenPos().X, 12);
    auto* row = static_cast<uint8_t*>(bm.ScanLine(4));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[4 * 3 + 2], 255); // red of pixel (4, 4), top-down rows
    EXPECT_EQ(bm.ScanLine(12), nullptr);
    EXPECT_GT(c->TextWidth("WWWW"), c->TextWidth("W"));

    TBitmap copy;
    copy.Assign(&bm);
    EXPECT_EQ(copy.Canvas()->Pixels(4, 4), clRed);
    TBitmap target;
    target.SetSize(30, 12);
    copy.Transparent = true;
    copy.TransparentColor = clWhite;
    target.Canvas()->Brush.Color = clLime;
    target.Canvas()->FillRect(Rect(0, 0, 30, 12));
    target.Canvas()->Draw(0, 0, &copy);
    EXPECT_EQ(target.Canvas()->Pixels(4, 4), clRed);
    EXPECT_EQ(target.Canvas()->Pixels(20, 5), clLime); // white left out
}

TEST(Bitmap, SavesItsOwnDepthAsBmpFile) {
    struct Case {
        const char* name;
        TPixelFormat format;
        int width, height;
        uint16_t bits;
        uint32_t rowL, palette;
    } cases[] = {
        {"24-bit, width not a multiple of 4", pf24bit, 5, 3, 24, 16, 0},
        {"32-bit", pf32bit, 3, 2, 32, 12, 0},
        {"1-bit", pf1bit, 10, 2, 1, 4, 8},
        {"1 x 1", pf24bit, 1, 1, 24, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bm;
        bm.setPixelFormat(c.format);
        bm.SetSize(c.width, c.height);
        bm.Canvas()->setPixels(0, 0, clBlack); // the top-left pixel, in the last row of the file
        TMemoryStream ms;
        const char lead[3] = {'a', 'b', 'c'};
        ms.Write(lead, 3); // written at the stream's position
        ASSERT_TRUE(bm.SaveToStream(ms));
        const uint32_t offset = 54 + c.palette;
        ASSERT_EQ(ms.Size(), 3 + offset + c.rowL * c.height);
        const auto* b = static_cast<const uint8_t*>(ms.Memory()) + 3;
        BITMAPFILEHEADER fh;
        BITMAPINFOHEADER ih;
        std::memcpy(&fh, b, 14);
        std::memcpy(&ih, b + 14, 40);
        // Packed members are read by value: a reference to them would be misaligned.
        const uint16_t type = fh.bfType;
        const uint32_t fileSize = fh.bfSize, offBits = fh.bfOffBits;
        EXPECT_EQ(type, 0x4D42);
        EXPECT_EQ(fileSize, offset + c.rowL * c.height);
        EXPECT_EQ(offBits, offset);
        EXPECT_EQ(ih.biWidth, c.width);
        EXPECT_EQ(ih.biHeight, c.height); // bottom-up
        EXPECT_EQ(ih.biBitCount, c.bits);
        EXPECT_EQ(ih.biSizeImage, c.rowL * c.height);
        const uint8_t* last = b + offset + c.rowL * (c.height - 1);
        if (c.bits == 1) {
            EXPECT_EQ(b[54], 0);      // black first
            EXPECT_EQ(b[58], 255);    // then white
            EXPECT_EQ(last[0], 0x7F); // the first pixel black, the rest white
            EXPECT_EQ(last[1] & 0xC0, 0xC0);
            EXPECT_EQ(last[2], 0); // padding
        } else {
            EXPECT_EQ(last[0], 0);
            if (c.height > 1) {
                EXPECT_EQ(b[offset], 255); // the bottom-left pixel is white
            }
        }
        if (c.bits == 24) {
            for (uint32_t i = c.width * 3; i < c.rowL; ++i) EXPECT_EQ(last[i], 0) << "padding byte " << i;
        }
    }
    TBitmap empty;
    TMemoryStream ms;
    EXPECT_FALSE(empty.SaveToStream(ms));
    EXPECT_EQ(ms.Size(), 0);
}

// A bitmap saved under a picture's name is written in that format, so a ".png" is a PNG that
// reads back with the same pixels; any other name gets BMP bytes, and a format no codec writes is
// refused with a reason.
TEST(Gdi, BitmapSavesTheFormatItsNameAsksFor) {
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(5, 3);
    bm.Canvas()->setPixels(0, 0, clRed);
    bm.Canvas()->setPixels(4, 2, clBlue);
    const std::string dir = std::getenv("HOME");
    struct Case {
        const char* name;
        std::string magic;
        bool lossless;
    } cases[] = {
        {"shot.png", "\x89PNG", true}, {"SHOT.PNG", "\x89PNG", true},
        {"shot.tif", "II*", true},     {"photo.jpg", "\xFF\xD8\xFF", false},
        {"plain.bmp", "BM", true},     {"data.dat", "BM", true},
        {"noext", "BM", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/" + c.name;
        ASSERT_TRUE(bm.SaveToFile(file)) << bm.err;
        TMemoryStream bytes;
        ASSERT_TRUE(bytes.LoadFromFile(file));
        ASSERT_GE(bytes.Size(), static_cast<int64_t>(c.magic.size()));
        EXPECT_EQ(std::string(static_cast<const char*>(bytes.Memory()), c.magic.size()), c.magic);
        if (!c.lossless) continue;
        TBitmap back;
        ASSERT_TRUE(back.LoadFromFile(file));
        ASSERT_EQ(back.Width(), 5);
        ASSERT_EQ(back.Height(), 3);
        EXPECT_EQ(back.Canvas()->Pixels(0, 0), clRed);
        EXPECT_EQ(back.Canvas()->Pixels(4, 2), clBlue);
        EXPECT_EQ(back.Canvas()->Pixels(2, 1), clWhite);
    }
    EXPECT_FALSE(bm.SaveToFile(dir + "/anim.gif"));
    EXPECT_NE(bm.err.find("gif"), std::string::npos) << bm.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/anim.gif"));
    TBitmap empty;
    EXPECT_FALSE(empty.SaveToFile(dir + "/empty.png"));
    EXPECT_FALSE(empty.err.empty());
}

// A BMP read from a stream keeps the depths a bitmap has and its bytes, so a saved bitmap reads
// back byte for byte, and the stream ends after the picture; broken bytes leave the bitmap as it
// was and the stream where it stood.
TEST(Gdi, BitmapReadsTheBmpItWroteFromAStream) {
    for (const TPixelFormat f : {pf1bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(f));
        TBitmap bm;
        bm.setPixelFormat(f);
        bm.SetSize(7, 3);
        bm.Canvas()->setPixels(1, 0, clBlack);
        bm.Canvas()->setPixels(6, 2, f == pf1bit ? clBlack : TColor(0x123456));
        TMemoryStream ms;
        ASSERT_TRUE(bm.SaveToStream(ms));
        ms.Write("tail", 4);
        ms.setPosition(0);
        TBitmap back;
        ASSERT_TRUE(back.LoadFromStream(ms));
        EXPECT_EQ(ms.Position(), ms.Size() - 4);
        EXPECT_EQ(back.PixelFormat(), f);
        TMemoryStream again;
        ASSERT_TRUE(back.SaveToStream(again));
        ASSERT_EQ(again.Size(), ms.Size() - 4);
        EXPECT_EQ(std::memcmp(again.Memory(), ms.Memory(), static_cast<size_t>(again.Size())), 0);
    }
    TBitmap good;
    good.setPixelFormat(pf24bit);
    good.SetSize(4, 4);
    TMemoryStream whole;
    ASSERT_TRUE(good.SaveToStream(whole));
    const std::string bytes(static_cast<const char*>(whole.Memory()), static_cast<size_t>(whole.Size()));
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"not a BMP", "GIF89a" + std::string(80, '\0')},
        {"cut in the header", bytes.substr(0, 20)},
        {"cut in the pixels", bytes.substr(0, bytes.size() - 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream ms;
        ms.Write(c.data.data(), static_cast<int64_t>(c.data.size()));
        ms.setPosition(0);
        TBitmap bm;
        bm.setPixelFormat(pf24bit);
        bm.SetSize(2, 2);
        EXPECT_FALSE(bm.LoadFromStream(ms));
        EXPECT_EQ(bm.Width(), 2);
        EXPECT_EQ(ms.Position(), 0);
    }
    // A depth a bitmap does not keep (8 bits with a palette) is decoded into 24 bits: 2 x 2,
    // bottom row first, palette entry 0 red and 1 blue.
    std::string pal8;
    auto put = [&pal8](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) pal8 += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    pal8 = "BM";
    put(14 + 40 + 1024 + 8, 4);
    put(0, 4);
    put(14 + 40 + 1024, 4);
    for (const uint32_t v : {40u, 2u, 2u}) put(v, 4);
    put(1, 2);
    put(8, 2);
    for (const uint32_t v : {0u, 8u, 0u, 0u, 0u, 0u}) put(v, 4);
    put(0x00FF0000, 4); // blue, green, red, 0: red
    put(0x000000FF, 4); // blue
    pal8 += std::string(254 * 4, '\0');
    pal8 += std::string("\0\1\0\0\1\0\0\0", 8);
    TMemoryStream ms;
    ms.Write(pal8.data(), static_cast<int64_t>(pal8.size()));
    ms.setPosition(0);
    TBitmap decoded;
    ASSERT_TRUE(decoded.LoadFromStream(ms));
    EXPECT_EQ(decoded.PixelFormat(), pf24bit);
    ASSERT_EQ(decoded.Width(), 2);
    ASSERT_EQ(decoded.Height(), 2);
    EXPECT_EQ(decoded.Canvas()->Pixels(0, 0), TColor(0xFF0000));
    EXPECT_EQ(decoded.Canvas()->Pixels(1, 0), TColor(0x0000FF));
    EXPECT_EQ(decoded.Canvas()->Pixels(0, 1), TColor(0x0000FF));
    EXPECT_EQ(decoded.Canvas()->Pixels(1, 1), TColor(0xFF0000));
}

} // namespace

namespace {

// A plain copy from a 24-bit picture onto a 24- or 32-bit one through a clip with a hole: every
// pixel inside the clip is the source's, the rest untouched, up to each row's last pixel.
TEST(Gdi, PlainCopiesReachEveryPixelOfTheClipInBothDepths) {
    Picture src(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            SetPixel(src.dc, x, y, RGB(10 + x * 30, 20 + y * 40, (x * 7 + y * 13) & 0xFF));
    for (const int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        Picture dst(9, 6, bits);
        ASSERT_NE(ExcludeClipRect(dst.dc, 3, 2, 5, 3), ERROR);
        ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 7, 5, src.dc, 0, 0, SRCCOPY));
        SelectClipRgn(dst.dc, nullptr);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool copied = x >= 1 && x < 8 && y >= 1 && y < 6 && !(x >= 3 && x < 5 && y == 2);
                EXPECT_EQ(dst.at(x, y), copied ? src.at(x - 1, y - 1) : white) << x << "," << y;
            }
    }
}

} // namespace
