// Regions from polygons and one-bit pictures, and region outlines back to rings and polygons.
#include "r_RgnMake.h"

#include "gdi.h"
#include "graphics.h"
#include "r_Geom.h"
#include "r_base.h"
#include "graphicsdata.h"
#include "r_bitmapRaw.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The environment object draws the polygons; the geometry unit lends its line manager.
class RgnMakeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        r_Geom_initialization();
        ownOs = os == nullptr;
        if (ownOs) {
            os = new Tos();
            os->discardchanges = true;
        }
    }
    static void TearDownTestSuite() {
        r_Geom_finalization();
        if (ownOs) {
            delete os;
            os = nullptr;
        }
    }
    static inline bool ownOs = false;
    TrgnMake rm;
};

int rectCount(HRGN r) {
    return GetRegionRects(r, nullptr, 0);
}

int pixelCount(HRGN r) {
    std::vector<TRect> rects(static_cast<size_t>(rectCount(r)));
    GetRegionRects(r, rects.data(), static_cast<int>(rects.size()));
    int n = 0;
    for (const TRect& q : rects) n += q.Width() * q.Height();
    return n;
}

// Signed area as the line manager takes it: outer rings positive (clockwise, y upwards).
double ringArea(const Txyvalues& ring) {
    return lineman->area(ring);
}

// A view in which pixel (x, y) is the world point (x, -y).
struct PixelView {
    PixelView() {
        view.box = Rect(0, 0, 0, 0);
        view.setmp(1);
        view.centrex = 0;
        view.centrey = 0;
    }
    Tview view;
};

// A square of side 80 at (10, 10) with a square hole of side 40 in its middle.
const Tpoints squareWithHole = {{10, 10}, {90, 10}, {90, 90}, {10, 90},
                                {30, 30}, {70, 30}, {70, 70}, {30, 70}};
const TiList twoRings = {4, 4};
const Tpoints square = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};

} // namespace

TEST_F(RgnMakeTest, APolygonWithAHoleBecomesOneRegion) {
    HRGN r = rm.PolyRgn(100, 100, squareWithHole, twoRings);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rm.fbox, Rect(0, 0, 99, 99));
    struct Probe {
        int x, y;
        bool in;
    };
    for (const Probe& p :
         {Probe{20, 20, true}, Probe{80, 50, true}, Probe{50, 50, false}, Probe{35, 65, false},
          Probe{5, 5, false}, Probe{95, 50, false}, Probe{50, 95, false}}) {
        EXPECT_EQ(PtInRegion(r, p.x, p.y), p.in) << p.x << "," << p.y;
        EXPECT_EQ(rm.ptInRgn(p.x, p.y), p.in) << p.x << "," << p.y;
    }
    // 80 x 80 less 40 x 40, give or take the edge pixels the rasterisation takes.
    EXPECT_NEAR(pixelCount(r), 6400 - 1600, 2 * (320 + 160));
    EXPECT_FALSE(rm.ptInRgn(150, 20)); // outside the box and the work bitmap
    // Without the environment object the rings are drawn by the same calls.
    TrgnMake plain;
    Tos* saved = std::exchange(os, nullptr);
    HRGN same = plain.PolyRgn(100, 100, squareWithHole, twoRings);
    os = saved;
    EXPECT_TRUE(EqualRgn(same, r));
    // The region belongs to the converter; a copy is the caller's and outlives the next conversion.
    HRGN copy = rm.CopyRgn(r);
    EXPECT_TRUE(EqualRgn(copy, r));
    EXPECT_NE(rm.PolyRgn(100, 100, {{1, 1}, {4, 1}, {4, 4}}, {}), nullptr);
    TRect box;
    EXPECT_EQ(GetRgnBox(r, &box), ERROR); // deleted by the conversion
    EXPECT_EQ(GetRgnBox(copy, &box), COMPLEXREGION);
    EXPECT_EQ(rm.CopyRgn(nullptr), nullptr);
    DeleteObject(copy);
}

TEST_F(RgnMakeTest, OutlinesAndOtherRegionsLimitWhatIsDrawn) {
    // Outlines three pixels wide: the ring's line is in, the middle is not.
    HRGN r = rm.PolyRgn(0, 0, 99, 99, {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}}, {}, nullptr, 0, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PtInRegion(r, 50, 10));
    EXPECT_TRUE(PtInRegion(r, 10, 50));
    EXPECT_FALSE(PtInRegion(r, 50, 50));
    // With PolyPolyline's counts the rings stay apart and open.
    r = rm.PolyRgn(0, 0, 99, 99, {{10, 10}, {90, 10}, {90, 90}, {5, 50}, {5, 95}}, {3, 2}, nullptr, 0, 1);
    EXPECT_TRUE(PtInRegion(r, 90, 50));
    EXPECT_TRUE(PtInRegion(r, 5, 70));
    EXPECT_FALSE(PtInRegion(r, 50, 50)); // the first line is not closed back
    // Rings beyond the points given draw nothing.
    EXPECT_EQ(rm.PolyRgn(0, 0, 99, 99, {{10, 10}, {90, 10}}, {3}, nullptr, 0, 1), nullptr);
    // Another region limits the fill: only the left half of the square remains.
    HRGN left = CreateRectRgn(0, 0, 50, 100);
    r = rm.PolyRgn(0, 0, 99, 99, square, {}, left, RGN_AND, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PtInRegion(r, 20, 50));
    EXPECT_FALSE(PtInRegion(r, 60, 50));
    TRect box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box.Right, 50);
    // The clip is gone again for the next conversion.
    r = rm.PolyRgn(100, 100, square, {});
    EXPECT_TRUE(PtInRegion(r, 60, 50));
    DeleteObject(left);
}

TEST_F(RgnMakeTest, BoxesAreClearedAndCut) {
    // A full box, then a smaller one: nothing of the first shows in the second, its last column
    // and row included.
    const Tpoints full = {{-5, -5}, {120, -5}, {120, 120}, {-5, 120}};
    HRGN r = rm.PolyRgn(0, 0, 99, 99, full, {});
    EXPECT_EQ(pixelCount(r), 100 * 100);
    r = rm.PolyRgn(0, 0, 49, 49, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, {});
    ASSERT_NE(r, nullptr);
    TRect box;
    GetRgnBox(r, &box);
    EXPECT_LE(box.Right, 21);
    EXPECT_LE(box.Bottom, 21);
    EXPECT_FALSE(rm.ptInRgn(49, 49));
    EXPECT_FALSE(rm.ptInRgn(60, 60)); // beyond the box though still white in the work bitmap
    // Work bitmap larger than asked: it only grows.
    EXPECT_EQ(rm.bm->Width(), 100);
    // A box without any set pixel gives no region, and the one before is gone.
    HRGN before = rm.PolyRgn(0, 0, 49, 49, full, {});
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(rm.PolyRgn(0, 0, 49, 49, {{200, 200}, {210, 200}, {210, 210}}, {}), nullptr);
    EXPECT_EQ(rm.r, nullptr);
    EXPECT_EQ(GetRgnBox(before, &box), ERROR);
    // An empty column range adds no runs.
    TbitmapMono mono;
    mono.setSize(16, 4);
    mono.fillWhite();
    EXPECT_EQ(rm.MonoToRgn(5, 0, 4, 3, &mono), nullptr);
    EXPECT_EQ(rm.cnt, 0);
    // A box beyond the picture is cut to it.
    r = rm.MonoToRgn(-10, -10, 100, 100, &mono);
    GetRgnBox(r, &box);
    EXPECT_EQ(box, Rect(0, 0, 16, 4));
}

TEST_F(RgnMakeTest, RunsAreCollectedRowByRowInBothBitmapKinds) {
    // Row 0: .XX.....X (x = 1..2 and 8 at the right edge of the box 0..8); row 1: X..XXXX.. from minx.
    const char* rows[] = {".XX.....X..", "X..XXXX..XX"};
    TbitmapMono mono;
    mono.setSize(11, 2);
    mono.fillBlack();
    TBitmap bm;
    bm.setPixelFormat(pf1bit);
    bm.SetSize(11, 2);
    const TRect all = Rect(0, 0, 11, 2);
    FillRect(bm.dc(), &all, GetStockObject(BLACK_BRUSH));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 11; ++x)
            if (rows[y][x] == 'X') {
                mono.setPixel(x, y, true);
                static_cast<uint8_t*>(bm.ScanLine(y))[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
    const std::vector<std::vector<int>> expected = {{1, 2, 0}, {8, 8, 0}, {0, 0, 1}, {3, 6, 1}};
    auto runs = [&] {
        std::vector<std::vector<int>> got;
        for (int i = 0; i < rm.cnt; ++i) got.push_back({rm.yxx[i].x1, rm.yxx[i].x2, rm.yxx[i].y});
        return got;
    };
    ASSERT_NE(rm.MonoToRgn(0, 0, 8, 1, &mono), nullptr);
    EXPECT_EQ(runs(), expected);
    ASSERT_NE(rm.MonoToRgn(0, 0, 8, 1, &bm), nullptr);
    EXPECT_EQ(runs(), expected);
    EXPECT_EQ(rm.rowL, 4);
    EXPECT_EQ(rm.pt, rm.linePt(&bm, 0));
    EXPECT_EQ(rm.linePt(&bm, 1), static_cast<uint8_t*>(bm.ScanLine(1)));
    EXPECT_TRUE(PtInRegion(rm.r, 8, 0));
    EXPECT_FALSE(PtInRegion(rm.r, 9, 1)); // beyond the box
    // Handing every pixel over: 2 + 1 + 1 + 4 pixels in run order.
    std::vector<TPoint> seen;
    rm.ProcessRgn([&](TObject* sender) {
        EXPECT_EQ(sender, &rm);
        seen.push_back(Point(rm.pendingX, rm.pendingY));
    });
    const std::vector<TPoint> pixels = {{1, 0}, {2, 0}, {8, 0}, {0, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
    EXPECT_EQ(seen, pixels);
    // Black taken as set: an all-black picture is one run a row over the whole box.
    TbitmapMono black;
    black.setSize(20, 3);
    black.fillBlack();
    rm.whiteAsBlack = true;
    HRGN r = rm.MonoToRgn(2, 0, 17, 2, &black);
    rm.whiteAsBlack = false;
    ASSERT_EQ(rm.cnt, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((std::vector<int>{rm.yxx[i].x1, rm.yxx[i].x2, rm.yxx[i].y}), (std::vector<int>{2, 17, i}));
    TRect box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box, Rect(2, 0, 18, 3));
    // A bitmap of another depth is not read as bits.
    TBitmap colour;
    colour.setPixelFormat(pf24bit);
    colour.SetSize(8, 8);
    EXPECT_EQ(rm.MonoToRgn(&colour), nullptr);
}

TEST_F(RgnMakeTest, TheRunTableGrowsBy500) {
    // A checkerboard of 100 x 41: 50 runs a row, 2050 in all.
    TbitmapMono mono;
    mono.setSize(100, 41);
    mono.fillBlack();
    for (int y = 0; y < 41; ++y)
        for (int x = y % 2; x < 100; x += 2) mono.setPixel(x, y, true);
    HRGN r = rm.MonoToRgn(&mono);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rm.cnt, 2050);
    EXPECT_EQ(rm.limit, 2500);
    EXPECT_EQ(rm.yxx.size(), 2500u);
    for (int i = 0; i < 2050; ++i) {
        const int y = i / 50, x = (i % 50) * 2 + y % 2;
        ASSERT_EQ(rm.yxx[i].y, y);
        ASSERT_EQ(rm.yxx[i].x1, x);
        ASSERT_EQ(rm.yxx[i].x2, x);
    }
    EXPECT_EQ(rectCount(r), 2050);
    EXPECT_TRUE(PtInRegion(r, 1, 40) == false && PtInRegion(r, 0, 40) && PtInRegion(r, 99, 39));
}

TEST_F(RgnMakeTest, OutlinesAreFollowedIntoPixelRings) {
    TpolyPoints xy = {{{7, 7}}};
    HRGN rect = CreateRectRgn(0, 0, 5, 3);
    ASSERT_TRUE(rm.RgnToXY(rect, xy));
    const Tpoints ring = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2},
                          {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
    ASSERT_EQ(xy.size(), 1u);
    EXPECT_EQ(xy[0], ring);
    // One pixel and two neighbouring pixels make no ring.
    for (const TRect& box : {Rect(3, 3, 4, 4), Rect(3, 3, 5, 4), Rect(3, 3, 4, 5)}) {
        HRGN small = CreateRectRgnIndirect(&box);
        EXPECT_TRUE(rm.RgnToXY(small, xy));
        EXPECT_TRUE(xy.empty());
        DeleteObject(small);
    }
    EXPECT_FALSE(rm.RgnToXY(nullptr, xy));
    // A square with a hole: the outer ring and the hole's ring.
    HRGN holed = CreateRectRgn(10, 10, 30, 30);
    HRGN hole = CreateRectRgn(15, 15, 25, 25);
    CombineRgn(holed, holed, hole, RGN_DIFF);
    ASSERT_TRUE(rm.RgnToXY(holed, xy));
    ASSERT_EQ(xy.size(), 2u);
    EXPECT_EQ(xy[0].front(), Point(10, 10));
    EXPECT_EQ(xy[0].size(), 4u * 19 + 1);
    EXPECT_EQ(xy[1].front(), Point(14, 14));
    EXPECT_EQ(xy[1].size(), 4u * 11 + 1);
    for (HRGN r : {rect, holed, hole}) DeleteObject(r);
}

TEST_F(RgnMakeTest, PolygonsComeBackAsWorldPolygonsWithHoles) {
    PixelView pv;
    HRGN r = rm.PolyRgn(100, 100, squareWithHole, twoRings);
    TpolyPolyXYvalues polys;
    ASSERT_TRUE(rm.RgnToXY(&pv.view, r, polys));
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].size(), 2u);
    EXPECT_GT(ringArea(polys[0][0]), 0); // outer ring positive
    EXPECT_LT(ringArea(polys[0][1]), 0); // the hole negative
    // The area within one pixel per unit of perimeter (320 outside, 160 around the hole).
    const double area = ringArea(polys[0][0]) + ringArea(polys[0][1]);
    EXPECT_NEAR(area, 6400 - 1600, 480);
    EXPECT_NEAR(rm.fx1, 10, 1);
    EXPECT_NEAR(rm.fx2, 90, 1);
    EXPECT_NEAR(rm.fy1, -90, 1);
    EXPECT_NEAR(rm.fy2, -10, 1);
    // A line one pixel wide is traced out and back: one polygon whose only ring is empty.
    HRGN line = CreateRectRgn(5, 5, 12, 6);
    ASSERT_TRUE(rm.RgnToXY(&pv.view, line, polys));
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].size(), 1u);
    EXPECT_TRUE(polys[0][0].empty());
    // No region: false, and the polygons stay as they were.
    EXPECT_FALSE(rm.RgnToXY(&pv.view, nullptr, polys));
    EXPECT_EQ(polys.size(), 1u);
    DeleteObject(line);
}

// A polygon's region holds the pixels cairo's even-odd fill covers, the edges left to each
// rasteriser's rule; and tracing the region back gives rings whose pixels all lie on the region.
TEST_F(RgnMakeTest, PolygonRegionsAreCairoFills) {
    KX_NEEDS_GRAPHICS_DATA("cairo/cases.tsv");
    const std::string dir = graphicsDataDir() + "cairo/";
    const auto fills = cairoCases("fill");
    ASSERT_EQ(fills.size(), 3u);
    TrgnMake maker;
    for (const auto& c : fills) {
        SCOPED_TRACE(c[1]);
        const int w = StrToInt(c[3]), h = StrToInt(c[4]);
        Tpoints a;
        TiList polys;
        cairoRings(c[7], a, polys);
        HRGN r = maker.PolyRgn(w, h, a, polys);
        ASSERT_NE(r, nullptr);
        const std::string want = graphicsBytes(dir + c[1]), cover = graphicsBytes(dir + c[2]);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto cv = static_cast<uint8_t>(cover[static_cast<size_t>(y) * w + x]);
                if (cv != 0 && cv != 255) continue;
                const bool filled = rgbAt(want, w, x, y).r != 255;
                wrong += PtInRegion(r, x, y) != filled;
            }
        EXPECT_EQ(wrong, 0);
        TpolyPoints rings;
        ASSERT_TRUE(maker.RgnToXY(r, rings));
        EXPECT_FALSE(rings.empty());
        for (const Tpoints& ring : rings)
            for (const TPoint& p : ring) EXPECT_TRUE(PtInRegion(r, p.X, p.Y)) << p.X << "," << p.Y;
    }
}
