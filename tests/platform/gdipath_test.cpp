// Paths read back as points and types, text outlines in paths, and regions as rectangle lists.
#include "gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A 24-bit section with its own context, filled black.
struct Canvas24 {
    Canvas24(int w, int h) : width(w) {
        BITMAPINFO bi;
        bi.bmiHeader.biSize = 40;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &mem);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
    }
    ~Canvas24() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // One row as '#' (not black) and '.' (black).
    std::string row(int y) const {
        std::string s;
        for (int x = 0; x < width; ++x) s += GetPixel(dc, x, y) == RGB(0, 0, 0) ? '.' : '#';
        return s;
    }
    int width;
    void* mem = nullptr;
    HBITMAP bm = nullptr, old = nullptr;
    HDC dc = nullptr;
};

struct PathPoints {
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
};

PathPoints readPath(HDC dc) {
    PathPoints p;
    const int n = GetPath(dc, nullptr, nullptr, 0);
    if (n <= 0) return p;
    p.pts.resize(n);
    p.types.resize(n);
    EXPECT_EQ(GetPath(dc, p.pts.data(), p.types.data(), n), n);
    return p;
}

// The box of the points of a path: left, top, right, bottom (inclusive).
TRect boxOf(const PathPoints& p) {
    TRect b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const TPoint& q : p.pts) {
        b.Left = std::min(b.Left, q.X);
        b.Top = std::min(b.Top, q.Y);
        b.Right = std::max(b.Right, q.X);
        b.Bottom = std::max(b.Bottom, q.Y);
    }
    return b;
}

// Region data of rectangles, sized as callers size it (36 + 16 a rectangle).
std::vector<char> regionData(const std::vector<TRect>& rects) {
    std::vector<char> buf(36 + 16 * rects.size());
    auto* d = reinterpret_cast<RGNDATA*>(buf.data());
    d->rdh = RGNDATAHEADER{};
    d->rdh.nCount = static_cast<uint32_t>(rects.size());
    d->rdh.nRgnSize = static_cast<uint32_t>(16 * rects.size());
    for (size_t i = 0; i < rects.size(); ++i) d->rects()[i] = rects[i];
    return buf;
}

HRGN regionOf(const std::vector<TRect>& rects) {
    const std::vector<char> buf = regionData(rects);
    return ExtCreateRegion(nullptr, static_cast<uint32_t>(buf.size()),
                           reinterpret_cast<const RGNDATA*>(buf.data()));
}

} // namespace

TEST(GdiPath, FiguresComeBackWithMoveLineAndCloseTypes) {
    Canvas24 c(60, 40);
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), -1); // no path yet
    ASSERT_TRUE(BeginPath(c.dc));
    const TPoint tri[] = {{10, 10}, {30, 10}, {20, 25}};
    Polygon(c.dc, tri, 3);
    const TPoint line[] = {{40, 5}, {50, 5}, {50, 30}};
    Polyline(c.dc, line, 3);
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), -1); // still open
    ASSERT_TRUE(EndPath(c.dc));
    const PathPoints p = readPath(c.dc);
    const std::vector<TPoint> pts = {{10, 10}, {30, 10}, {20, 25}, {40, 5}, {50, 5}, {50, 30}};
    const std::vector<uint8_t> types = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE,
                                        PT_MOVETO, PT_LINETO, PT_LINETO};
    EXPECT_EQ(p.pts, pts);
    EXPECT_EQ(p.types, types);
    TPoint few[2];
    uint8_t fewTypes[2];
    EXPECT_EQ(GetPath(c.dc, few, fewTypes, 2), -1);
    // Reading leaves the path for a region.
    HRGN r = PathToRegion(c.dc);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PtInRegion(r, 20, 15));
    DeleteObject(r);
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), -1); // used up
}

TEST(GdiPath, PointsAreLogicalUnderTheWorldTransform) {
    Canvas24 c(60, 40);
    SetGraphicsMode(c.dc, GM_ADVANCED);
    XFORM shift;
    shift.eDx = 7;
    shift.eDy = 3;
    SetWorldTransform(c.dc, &shift);
    BeginPath(c.dc);
    const TPoint tri[] = {{1, 1}, {11, 1}, {6, 9}};
    Polygon(c.dc, tri, 3);
    EndPath(c.dc);
    EXPECT_EQ(readPath(c.dc).pts, std::vector<TPoint>(std::begin(tri), std::end(tri)));
    // With the transform gone the same path reads in device coordinates.
    ModifyWorldTransform(c.dc, nullptr, MWT_IDENTITY);
    EXPECT_EQ(readPath(c.dc).pts[0], (TPoint{8, 4}));
}

TEST(GdiPath, FlatteningTurnsCurvesIntoLinesOnTheCurve) {
    Canvas24 c(120, 120);
    EXPECT_FALSE(FlattenPath(c.dc)); // no path
    BeginPath(c.dc);
    Ellipse(c.dc, 10, 20, 110, 80); // centre (60, 50), radii 50 and 30
    EndPath(c.dc);
    const PathPoints curved = readPath(c.dc);
    EXPECT_NE(std::find(curved.types.begin(), curved.types.end(), PT_BEZIERTO), curved.types.end());
    ASSERT_TRUE(FlattenPath(c.dc));
    const PathPoints flat = readPath(c.dc);
    ASSERT_GT(flat.pts.size(), 16u);
    EXPECT_EQ(flat.types.front(), PT_MOVETO);
    EXPECT_EQ(flat.types.back(), PT_LINETO | PT_CLOSEFIGURE);
    for (size_t i = 1; i + 1 < flat.types.size(); ++i) EXPECT_EQ(flat.types[i], PT_LINETO) << i;
    for (const TPoint& q : flat.pts) {
        // Radial distance from the ellipse, in pixels (points are rounded to whole pixels).
        const double u = (q.X - 60) / 50.0, v = (q.Y - 50) / 30.0;
        EXPECT_NEAR(std::hypot(u, v), 1.0, 1.5 / 30) << q.X << "," << q.Y;
    }
}

TEST(GdiPath, TextOutlinesFollowSpacingAndAlignment) {
    Canvas24 c(300, 100);
    LOGFONT lf;
    lf.lfFaceName = "DejaVu Sans";
    lf.lfHeight = -40;
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(c.dc, f);
    SetTextAlign(c.dc, TA_BASELINE | TA_LEFT);
    auto textBox = [&](int x, int y, const char* text) {
        BeginPath(c.dc);
        TextOut(c.dc, x, y, text);
        EndPath(c.dc);
        FlattenPath(c.dc);
        const PathPoints p = readPath(c.dc);
        AbortPath(c.dc);
        EXPECT_FALSE(p.pts.empty());
        for (uint8_t t : p.types) EXPECT_TRUE(t == PT_MOVETO || t == PT_LINETO || t == 3) << int(t);
        return boxOf(p);
    };
    const TRect plain = textBox(20, 60, "HHH");
    EXPECT_EQ(c.row(50), std::string(300, '.')); // nothing drawn
    // A capital stands on the baseline and rises about three quarters of the height.
    EXPECT_NEAR(plain.Bottom, 60, 1);
    EXPECT_NEAR(60 - plain.Top, 29, 4);
    EXPECT_NEAR(plain.Left, 20, 5);
    SetTextCharacterExtra(c.dc, 10);
    const TRect spaced = textBox(20, 60, "HHH");
    EXPECT_NEAR(spaced.Width() - plain.Width(), 20, 1); // two gaps between three glyphs
    SetTextCharacterExtra(c.dc, 0);
    // Blanks give no outline: the path holds no points at all, not a stray move.
    BeginPath(c.dc);
    TextOut(c.dc, 20, 60, "   ");
    EndPath(c.dc);
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), 0);
    AbortPath(c.dc);
    SetTextAlign(c.dc, TA_TOP | TA_CENTER);
    const TRect centred = textBox(150, 10, "HHH");
    EXPECT_NEAR((centred.Left + centred.Right) / 2.0, 150, 2);
    EXPECT_GT(centred.Top, 10);
    EXPECT_LT(centred.Top, 25);
    SelectObject(c.dc, oldFont);
    DeleteObject(f);
}

TEST(GdiRegion, RectangleListsMakeTheUnionInTheEnginesOwnForm) {
    // A 4 x 3 block given as one run a row equals the rectangle itself.
    HRGN rows = regionOf({Rect(2, 1, 6, 2), Rect(2, 2, 6, 3), Rect(2, 3, 6, 4)});
    HRGN block = CreateRectRgn(2, 1, 6, 4);
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(EqualRgn(rows, block));
    TRect box;
    EXPECT_EQ(GetRgnBox(rows, &box), SIMPLEREGION);
    EXPECT_EQ(box, Rect(2, 1, 6, 4));
    // Overlapping and touching rectangles in any order, empty and inverted ones ignored.
    HRGN mixed = regionOf({Rect(5, 5, 9, 9), Rect(0, 0, 4, 4), Rect(3, 2, 7, 6), Rect(4, 0, 6, 1),
                           Rect(3, 3, 3, 8), Rect(9, 9, 1, 1)});
    HRGN expected = CreateRectRgn(0, 0, 4, 4);
    for (const TRect& r : {Rect(5, 5, 9, 9), Rect(3, 2, 7, 6), Rect(4, 0, 6, 1)}) {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(expected, expected, part, RGN_OR);
        DeleteObject(part);
    }
    ASSERT_NE(mixed, nullptr);
    EXPECT_TRUE(EqualRgn(mixed, expected));
    HRGN none = regionOf({});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GetRgnBox(none, &box), NULLREGION);
    // A transform moves and scales the result.
    XFORM xf;
    xf.eM11 = 2;
    xf.eDx = 10;
    const std::vector<char> buf = regionData({Rect(0, 0, 3, 2)});
    HRGN moved =
        ExtCreateRegion(&xf, static_cast<uint32_t>(buf.size()), reinterpret_cast<const RGNDATA*>(buf.data()));
    EXPECT_EQ(GetRgnBox(moved, &box), SIMPLEREGION);
    EXPECT_EQ(box, Rect(10, 0, 16, 2));
    for (HRGN r : {rows, block, mixed, expected, none, moved}) DeleteObject(r);
}

TEST(GdiRegion, BadRegionDataMakesNoRegion) {
    std::vector<char> buf = regionData({Rect(0, 0, 2, 2), Rect(4, 0, 6, 2)});
    auto* d = reinterpret_cast<RGNDATA*>(buf.data());
    const auto size = static_cast<uint32_t>(buf.size());
    EXPECT_EQ(ExtCreateRegion(nullptr, size, nullptr), nullptr);
    EXPECT_EQ(ExtCreateRegion(nullptr, 20, d), nullptr);      // shorter than a header
    EXPECT_EQ(ExtCreateRegion(nullptr, 32 + 16, d), nullptr); // second rectangle cut off
    d->rdh.nCount = 0x40000000;                               // count beyond the buffer
    EXPECT_EQ(ExtCreateRegion(nullptr, size, d), nullptr);
    d->rdh.nCount = 2;
    d->rdh.iType = 2;
    EXPECT_EQ(ExtCreateRegion(nullptr, size, d), nullptr);
    d->rdh.iType = RDH_RECTANGLES;
    d->rdh.dwSize = 40;
    EXPECT_EQ(ExtCreateRegion(nullptr, size, d), nullptr);
    d->rdh.dwSize = 32;
    HRGN r = ExtCreateRegion(nullptr, size, d);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PtInRegion(r, 5, 1));
    EXPECT_FALSE(PtInRegion(r, 3, 1));
    DeleteObject(r);
}

TEST(GdiRegion, RegionDataCopiesARegion) {
    const TPoint pts[] = {{0, 0}, {40, 5}, {10, 30}};
    HRGN src = CreatePolygonRgn(pts, 3, ALTERNATE);
    const uint32_t size = GetRegionData(src, 0, nullptr);
    const int rects = GetRegionRects(src, nullptr, 0);
    EXPECT_EQ(size, 32u + 16u * static_cast<uint32_t>(rects));
    std::vector<char> buf(size);
    auto* d = reinterpret_cast<RGNDATA*>(buf.data());
    EXPECT_EQ(GetRegionData(src, size - 1, d), 0u);
    EXPECT_EQ(GetRegionData(src, size, d), size);
    EXPECT_EQ(d->rdh.dwSize, 32u);
    EXPECT_EQ(d->rdh.iType, RDH_RECTANGLES);
    EXPECT_EQ(d->rdh.nCount, static_cast<uint32_t>(rects));
    EXPECT_EQ(d->rdh.nRgnSize, 16u * rects);
    TRect box;
    GetRgnBox(src, &box);
    EXPECT_EQ(d->rdh.rcBound, box);
    HRGN copy = ExtCreateRegion(nullptr, size, d);
    EXPECT_TRUE(EqualRgn(src, copy));
    EXPECT_EQ(GetRegionData(nullptr, 0, nullptr), 0u);
    DeleteObject(src);
    DeleteObject(copy);
}

TEST(GdiRegion, FramePaintsTheBorderPixelsInside) {
    Canvas24 c(12, 8);
    HBRUSH white = GetStockObject(WHITE_BRUSH);
    // A 5 x 3 rectangle: all but its middle row's inner three pixels.
    HRGN rect = CreateRectRgn(1, 1, 6, 4);
    ASSERT_TRUE(FrameRgn(c.dc, rect, white, 1, 1));
    EXPECT_EQ(c.row(0), "............");
    EXPECT_EQ(c.row(1), ".#####......");
    EXPECT_EQ(c.row(2), ".#...#......");
    EXPECT_EQ(c.row(3), ".#####......");
    EXPECT_EQ(c.row(4), "............");
    DeleteObject(rect);
    // A notch at a corner frames the pixel diagonal to it, so the border stays joined side to side.
    const TRect all = Rect(0, 0, 12, 8);
    FillRect(c.dc, &all, GetStockObject(BLACK_BRUSH));
    HRGN block = regionOf({Rect(1, 1, 4, 2), Rect(5, 1, 9, 2), Rect(1, 2, 9, 6)});
    ASSERT_TRUE(FrameRgn(c.dc, block, white, 1, 1));
    EXPECT_EQ(c.row(1), ".###.####...");
    EXPECT_EQ(c.row(2), ".#.###..#...");
    EXPECT_EQ(c.row(3), ".#......#...");
    EXPECT_EQ(c.row(5), ".########...");
    EXPECT_FALSE(FrameRgn(c.dc, nullptr, white, 1, 1));
    DeleteObject(block);
}

// Polygons of many rings become the regions that a winding count of each pixel's centre gives:
// holes drawn against their outline or with it, overlapping and touching rings, a ring inside a
// ring, under both rules; the rings are grouped and combined apart from one another. (Edges are
// upright or level: where a slanted edge passes a centre the engine's own scan rule decides.)
TEST(GdiRegion, ManyRingsFillAsTheWindingCountOfEachPixelCentre) {
    using Ring = std::vector<TPoint>;
    auto square = [](int x, int y, int s, bool reversed) {
        Ring r{Point(x, y), Point(x + s, y), Point(x + s, y + s), Point(x, y + s)};
        if (reversed) std::reverse(r.begin(), r.end());
        return r;
    };
    std::vector<Ring> rings;
    // Islands in a grid with holes, every second hole drawn the other way round.
    for (int i = 0; i < 24; ++i) {
        const int x = (i % 6) * 13, y = (i / 6) * 13;
        rings.push_back(square(x, y, 11, false));
        rings.push_back(square(x + 3, y + 3, 4, i % 2 == 1));
    }
    rings.push_back(square(70, 0, 20, false)); // overlaps the last islands of the first rows
    rings.push_back(square(90, 0, 6, false));  // touches it
    rings.push_back(square(2, 60, 30, true));  // a large ring the other way round
    rings.push_back(square(8, 66, 8, false));  // a ring inside it
    std::vector<TPoint> pts;
    std::vector<int> counts;
    for (const Ring& r : rings) {
        pts.insert(pts.end(), r.begin(), r.end());
        counts.push_back(static_cast<int>(r.size()));
    }
    // Winding number of a point by the crossings of a ray to the right.
    auto winding = [&](double px, double py) {
        int w = 0;
        for (const Ring& r : rings)
            for (size_t k = 0; k < r.size(); ++k) {
                const TPoint a = r[k], b = r[(k + 1) % r.size()];
                if ((a.Y <= py) == (b.Y <= py)) continue;
                const double x = a.X + (py - a.Y) * (b.X - a.X) / (b.Y - a.Y);
                if (x > px) w += b.Y > a.Y ? 1 : -1;
            }
        return w;
    };
    for (const int mode : {ALTERNATE, WINDING}) {
        HRGN r = CreatePolyPolygonRgn(pts.data(), counts.data(), static_cast<int>(counts.size()), mode);
        ASSERT_NE(r, nullptr);
        int differ = 0;
        for (int y = -2; y < 100; ++y)
            for (int x = -2; x < 100; ++x) {
                const int w = winding(x + 0.5, y + 0.5);
                const bool inside = mode == ALTERNATE ? (w % 2) != 0 : w != 0;
                differ += inside != static_cast<bool>(PtInRegion(r, x, y));
            }
        EXPECT_EQ(differ, 0) << mode;
        DeleteObject(r);
    }
}
