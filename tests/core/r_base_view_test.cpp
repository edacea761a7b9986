// Map views (world and pixel positions, history, zooming) and the canvas transform stack.
#include "coretest.h"
#include "r_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Each test builds its own Tview, so history, rotation and handlers do not carry over, while the
// shared `units` object is the one that views refer to.
class ViewTest : public OsTest {
  protected:
    // Box (0,0)-(100,50), centre (1000, 2000), 2 metres a pixel.
    void setUpView(Tview& v) {
        v.box = TRect{0, 0, 100, 50};
        v.centrex = 1000;
        v.centrey = 2000;
        v.setmp(2);
    }
};

TEST_F(ViewTest, NewViewAndScaleChanges) {
    Tview v;
    const double ppmm = v.ppmm();
    EXPECT_GT(ppmm, 0);
    EXPECT_TRUE(v.isScreen());
    EXPECT_EQ(v.scale(), 10000);
    // A pixel is 1 / (ppmm × 1000) metres wide on the device, and the scale enlarges that to
    // metres on the ground. The snap distance is three such pixels.
    EXPECT_DOUBLE_EQ(v.mp(), 10000 / (ppmm * 1000));
    EXPECT_DOUBLE_EQ(v.snap(), 3 * v.mp());
    EXPECT_EQ(v.units, units);
    // Scales that are not positive and finite become 0.001, the lowest neat scale, so metres per
    // pixel stay above zero and can be divided by.
    for (double bad : {0.0, -4.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        v.setscale(bad);
        EXPECT_EQ(v.scale(), 0.001);
    }
    v.neatScale = true;
    v.setscale(12345);
    EXPECT_EQ(v.scale(), units->NeatScale(12345));
    // A separate vertical resolution lasts only until the next change of scale, which sets it back
    // to 0. At 0 the vertical uses mp as well.
    v.mpy = 5;
    v.setscale(1000);
    EXPECT_EQ(v.mpy, 0);
    // Setting the pixel density by hand makes the view something other than a screen. With 10
    // pixels a millimetre the divisor becomes 10 × 1000.
    v.setppmm(10);
    EXPECT_FALSE(v.isScreen());
    EXPECT_DOUBLE_EQ(v.mp(), v.scale() / 10000);
}

TEST_F(ViewTest, WorldAndPixelPositions) {
    Tview v;
    setUpView(v);
    // Half the box is 50 by 25 pixels, at 2 metres each 100 by 50 metres around the centre. World
    // y grows upwards, so the top is the larger value.
    EXPECT_EQ(v.leftx(), 900);
    EXPECT_EQ(v.rightx(), 1100);
    EXPECT_EQ(v.topy(), 2050);
    EXPECT_EQ(v.bottomy(), 1950);
    double xd = -1, yd = -1;
    v.screenXYd(900, 2050, xd, yd);
    EXPECT_DOUBLE_EQ(xd, 0);
    EXPECT_DOUBLE_EQ(yd, 0);
    double x = 0, y = 0;
    // Take care with the argument order: worldXY has its results first and the pixel last, the
    // reverse of screenXYd.
    v.worldXY(x, y, 100, 50);
    EXPECT_DOUBLE_EQ(x, 1100);
    EXPECT_DOUBLE_EQ(y, 1950);
    // mpy twice mp halves vertical pixel distances.
    v.mpy = 4;
    v.screenXYd(1000, 2010, xd, yd);
    // The point lies 10 metres north of the centre, at 4 metres a pixel 2.5 pixels above row 25.
    EXPECT_DOUBLE_EQ(yd, 25 - 2.5);
    v.mpy = 0;
    // Halves go to the even pixel; reals beyond the layer's range or not numbers stay in range.
    int xi = 0, yi = 0;
    // Both coordinates fall on pixel 0.5, one metre inside the corner at 2 metres a pixel, and go
    // to 0.
    v.screenXY(901, 2049, xi, yi);
    EXPECT_EQ(xi, 0);
    EXPECT_EQ(yi, 0);
    v.screenXY(1e300, -1e300, xi, yi);
    // The limit is 2^30 - 1. World y is far negative here, but pixel y grows downwards, so it
    // meets the positive limit too.
    EXPECT_EQ(xi, 1073741823);
    EXPECT_EQ(yi, 1073741823);
    v.screenXY(std::nan(""), 2000, xi, yi);
    EXPECT_EQ(xi, 0);
}

TEST_F(ViewTest, Rotation) {
    Tview v;
    setUpView(v);
    v.rotation = 90;
    double xd = 0, yd = 0;
    // At 90 degrees north points to the right of the screen, so 10 metres north is 5 pixels right
    // of the centre and on its row.
    v.screenXYd(1000, 2010, xd, yd);
    EXPECT_NEAR(xd, 50 + 10 / 2.0, 1e-9);
    EXPECT_NEAR(yd, 25, 1e-9);
    double x = 0, y = 0;
    v.worldXY(x, y, xd, yd);
    EXPECT_NEAR(x, 1000, 1e-9);
    EXPECT_NEAR(y, 2010, 1e-9);
    double x1, y1, x2, y2;
    // A quarter turn swaps the sides: the window of 200 by 100 metres covers 100 by 200 in the
    // world.
    v.RotatedExtent(x1, y1, x2, y2);
    EXPECT_NEAR(x2 - x1, 100, 1e-9);
    EXPECT_NEAR(y2 - y1, 200, 1e-9);
    v.bounds(x1, y1, x2, y2);
    EXPECT_NEAR(x2 - x1, 100, 1e-9);
    EXPECT_NEAR(y2 - y1, 200, 1e-9);
}

TEST_F(ViewTest, ChainsAndRingsToPixels) {
    Tview v;
    v.box = TRect{0, 0, 100, 100};
    v.setmp(1);
    Tpoints a;
    // The world origin falls on pixel (50, 50). The second point lands on the same pixel and is
    // dropped, so three points become two.
    EXPECT_TRUE(v.screenXY(Txyvalues{{0, 0}, {0.1, 0.1}, {10, 10}}, a));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], (TPoint{50, 50}));
    EXPECT_EQ(a[1], (TPoint{60, 40}));
    EXPECT_EQ(v.xyBox, (TRect{50, 40, 60, 50}));
    // When all points share one pixel the result is false, but that single point is still left in
    // the array.
    EXPECT_FALSE(v.screenXY(Txyvalues{{0, 0}, {0.2, 0.2}}, a));
    EXPECT_EQ(a.size(), 1u);
    v.screenXY(Txyvalues{{-100, 0}, {0, 0}}, a);
    // The raw box keeps the true position of -50, while xyBox is cut to the window and starts at
    // 0.
    EXPECT_EQ(v.rawXYbox.Left, -50);
    EXPECT_EQ(v.xyBox.Left, 0);

    // Ring 1 has 3 points and is skipped; ring 2 collapses to one pixel and is taken back.
    const Txyvalues outer{{0, 0}, {20, 0}, {20, 20}, {0, 0}};
    const Txyvalues tiny{{1, 1}, {2, 2}, {1, 1}};
    const Txyvalues collapsed{{5, 5}, {5.1, 5.1}, {5.2, 5.2}, {5, 5}, {5.1, 5}};
    const Txyvalues hole{{2, 2}, {8, 2}, {8, 8}, {2, 2}};
    TiList polys;
    EXPECT_TRUE(v.screenXY(TpolyXyValues{outer, tiny, collapsed, hole}, a, polys));
    // The list holds points per ring, not offsets. Its sum, 4 + 4, must equal the number of points
    // in the array, or later rings would be read from the wrong place.
    EXPECT_EQ(polys, (TiList{4, 4}));
    EXPECT_EQ(a.size(), 8u);
    // A null entry is passed over like a ring that is too short. The casts are needed because the
    // list holds pointers to non-const values.
    TPpolyXYvalues refs{const_cast<Txyvalues*>(&outer), nullptr, const_cast<Txyvalues*>(&hole)};
    EXPECT_TRUE(v.screenXY(refs, a, polys));
    EXPECT_EQ(polys, (TiList{4, 4}));
    // The counted form grows its arrays only.
    Tpoints big(20);
    TiList bigPolys(5);
    int aCnt = 0, pCnt = 0;
    // The arrays stay larger than their content here, so a caller must go by the two counts and
    // not by size().
    EXPECT_TRUE(v.screenXY(TpolyXyValues{outer}, big, bigPolys, aCnt, pCnt));
    EXPECT_EQ(big.size(), 20u);
    EXPECT_EQ(aCnt, 4);
    EXPECT_EQ(pCnt, 1);
    int xi = -1, yi = -1;
    // With nothing to convert the outputs are left untouched, so the return value has to be looked
    // at first.
    EXPECT_FALSE(v.screenXY(TpolyXyValues{}, xi, yi));
    EXPECT_EQ(xi, -1);
    EXPECT_TRUE(v.screenXY(TpolyXyValues{outer}, xi, yi));
    EXPECT_EQ(xi, 50);
}

TEST_F(ViewTest, InViewClipAndMoves) {
    Tview v;
    setUpView(v);
    EXPECT_TRUE(v.InView(900, 2050, 0));
    EXPECT_FALSE(v.InView(1100, 2000, 0)) << "right edge is outside";
    EXPECT_TRUE(v.InView(1100, 2000, 1));
    EXPECT_FALSE(v.needsClip(950, 1960, 1050, 2040, 0));
    EXPECT_TRUE(v.needsClip(850, 1960, 1050, 2040, 0));
    // The box starts 50 metres, or 25 pixels, left of the window. A margin of 30 covers that,
    // which shows that the margin is in pixels.
    EXPECT_FALSE(v.needsClip(850, 1960, 1050, 2040, 30));
    v.downx = 10;
    v.downy = 10;
    v.cursorx = 13;
    v.cursory = 7;
    // A movement of 3 pixels on both axes still counts as a click, and 4 on either one is a drag.
    EXPECT_FALSE(v.reallyMoved());
    v.cursorx = 14;
    EXPECT_TRUE(v.reallyMoved());
}

TEST_F(ViewTest, HistoryAndSavedViews) {
    Tview v;
    v.box = TRect{0, 0, 100, 50};
    v.recordViews = true;
    int calls = 0;
    v.onScale = [&](TObject*) { ++calls; };
    // The centre is set before the scale because setscale is what records the view, with the
    // centre held at that moment.
    v.centrex = 1;
    v.setscale(5000); // A
    v.centrex = 2;
    v.setscale(8000); // B
    ASSERT_EQ(v.views.size(), 2u);
    v.GoToPriorView();
    EXPECT_EQ(v.centrex, 1);
    EXPECT_DOUBLE_EQ(v.scale(), 5000);
    ASSERT_EQ(v.views.size(), 1u) << "the restored view is recorded again";
    EXPECT_EQ(v.views[0].x, 1);
    // The third call comes from the restore, which goes through the scale change and also records
    // A again after both A and B were taken off.
    EXPECT_EQ(calls, 3);
    // With a single view recorded there is nothing earlier to return to, and the history must not
    // run empty.
    v.GoToPriorView();
    EXPECT_EQ(v.views.size(), 1u);

    ViewRec r;
    v.rotation = 30;
    v.saveView(r);
    EXPECT_TRUE(v.equalView(r));
    Tview w;
    w.restoreView(r);
    EXPECT_TRUE(w.equalView(r));
    w.centrey = 3;
    EXPECT_FALSE(w.equalView(r));
}

TEST_F(ViewTest, Zooming) {
    Tview v;
    v.box = TRect{0, 0, 100, 50};
    v.rotation = 30;
    // The members are left, top, right and bottom. The width needs 1000 / 100 = 10 metres a pixel,
    // the height only 100 / 50 = 2, and the larger one decides so that the whole extent fits.
    v.extent = boxrec{0, 100, 1000, 0};
    v.ZoomToExtent();
    EXPECT_EQ(v.rotation, 0);
    EXPECT_EQ(v.centrex, 500);
    EXPECT_EQ(v.centrey, 50);
    EXPECT_DOUBLE_EQ(v.mp(), 10);
    v.rotation = 30;
    v.ZoomToExtentPlus();
    EXPECT_EQ(v.rotation, 30);
    // A neat scale is unchanged by NeatScale, so this holds for whichever value was chosen.
    EXPECT_EQ(v.scale(), units->NeatScale(v.scale()));
    EXPECT_GT(v.mp(), 10);
    // An empty box or an inverted extent leave the view as it was.
    const double before = v.scale();
    v.box = TRect{0, 0, 0, 50};
    v.ZoomToExtent();
    v.ZoomToExtentPlus();
    v.box = TRect{0, 0, 100, 50};
    v.extent = boxrec{10, 0, 0, 10};
    v.ZoomToExtent();
    EXPECT_EQ(v.scale(), before);
}

TEST_F(ViewTest, AssignCopiesWithoutEvents) {
    Tview a, b;
    a.box = TRect{0, 0, 10, 10};
    a.centrex = 5;
    a.setscale(2500);
    a.xyValues = {{1, 2}};
    a.getLongTime()->year = 1999;
    bool fired = false;
    // The handler sits on the target, since assign sets the target's scale and must do so without
    // raising its event.
    b.onScale = [&](TObject*) { fired = true; };
    b.assign(&a);
    EXPECT_FALSE(fired);
    EXPECT_EQ(b.scale(), 2500);
    EXPECT_EQ(b.centrex, 5);
    EXPECT_EQ(b.xyValues, a.xyValues);
    ASSERT_TRUE(b.fLongTime);
    EXPECT_EQ(b.fLongTime->year, 1999);
    Tview c;
    // View c has no time of its own, and assigning it has to remove the one b took from a, not
    // keep the old one.
    b.assign(&c);
    EXPECT_FALSE(b.fLongTime);
    b.clear();
    EXPECT_TRUE(b.xyValues.empty());
}

// ---- Ttrans ----

class TransTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        // Three bytes a pixel are what black() relies on when it indexes a row by 3 * x.
        bm.setPixelFormat(pf24bit);
        bm.SetSize(60, 60);
        cv = bm.Canvas();
        // The white background and then a black brush make each drawn pixel stand out, so black()
        // tells where a shape landed.
        cv->Brush.Color = clWhite;
        cv->FillRect(TRect{0, 0, 60, 60});
        cv->Brush.Color = clBlack;
    }
    // Read from the pixel memory: the canvas's own reads go through the world transform.
    bool black(int x, int y) {
        const auto* row = static_cast<const uint8_t*>(bm.ScanLine(y));
        return row[3 * x] == 0 && row[3 * x + 1] == 0 && row[3 * x + 2] == 0;
    }
    TBitmap bm;
    TCanvas* cv = nullptr;
};

TEST_F(TransTest, NestedMovesAndPops) {
    Ttrans t;
    EXPECT_FALSE(t.clear());
    t.unclip();
    // GDI allows world transforms only in the advanced graphics mode, so the first move changes
    // the mode. The last clear has to put this value back.
    const int mode = GetGraphicsMode(cv->Handle());
    t.move(cv, 10, 20, 0.0);
    // The inner move works within the outer one: the origin goes to (15, 25) and sizes double, so
    // the rectangle covers (16, 26).
    t.move(cv, 5, 5, 0, 1, 2);
    cv->Rectangle(0, 0, 2, 2);
    EXPECT_TRUE(black(16, 26)) << "doubled and shifted twice";
    EXPECT_TRUE(t.clear());
    // After one pop only the outer move is left, and the same rectangle appears at (10, 20).
    cv->Rectangle(0, 0, 2, 2);
    EXPECT_TRUE(black(10, 20));
    EXPECT_TRUE(t.clear());
    EXPECT_EQ(GetGraphicsMode(cv->Handle()), mode);
    XFORM x;
    GetWorldTransform(cv->Handle(), &x);
    EXPECT_EQ(x.eDx, 0);
    EXPECT_FALSE(t.clear());
    // Mirrored vertically about the offset point.
    t.move(cv, 40, 40, 0, 1, 1, -1);
    cv->Rectangle(0, 0, 3, 3);
    // Popping everything at once. The mirrored rectangle reaches up from row 40, so (41, 38) is
    // filled and (41, 42) is not.
    t.clearAll();
    EXPECT_TRUE(black(41, 38));
    EXPECT_FALSE(black(41, 42));
}

// With the device's y axis down a positive angle turns drawings clockwise: +x goes to +y.
TEST_F(TransTest, PositiveAngleTurnsClockwise) {
    Ttrans t;
    t.move(cv, 30, 30, M_PI / 2);
    // The rectangle lies 10 to 14 units along +x. After the quarter turn these are rows 40 to 44
    // below the centre, so (30, 41) is hit and the unturned place (41, 30) stays white.
    cv->Rectangle(10, -1, 14, 2);
    t.clear();
    EXPECT_TRUE(black(30, 41));
    EXPECT_FALSE(black(41, 30));
}

TEST_F(TransTest, ClipStack) {
    Ttrans t;
    t.clip(cv, 0, 0, 10, 10);
    t.saveclip(cv);
    // This narrows the clip directly, without the stack. The unclip after it returns to the state
    // kept by saveclip, so (8, 8) can be painted again while (12, 12) cannot.
    IntersectClipRect(cv->Handle(), 0, 0, 5, 5);
    t.unclip();
    cv->FillRect(TRect{0, 0, 20, 20});
    EXPECT_TRUE(black(8, 8));
    EXPECT_FALSE(black(12, 12));
    t.unclip();
    cv->FillRect(TRect{0, 0, 20, 20});
    EXPECT_TRUE(black(12, 12));
    // With the flag set the call succeeds even though no path exists, and it needs its own unclip.
    // Without the flag it fails and leaves nothing on the stack to pop.
    EXPECT_TRUE(t.clipToPath(cv, true));
    t.unclip();
    EXPECT_FALSE(t.clipToPath(cv)) << "no closed path";
    EXPECT_TRUE(t.dcr.empty());
    BeginPath(cv->Handle());
    // Between BeginPath and EndPath GDI records the rectangle and does not draw it, so the black
    // pixels below can come only from the clipped fill.
    Rectangle(cv->Handle(), 30, 30, 40, 40);
    EndPath(cv->Handle());
    EXPECT_TRUE(t.clipToPath(cv));
    cv->FillRect(TRect{25, 25, 50, 50});
    EXPECT_TRUE(black(35, 35));
    EXPECT_FALSE(black(45, 45));
    t.unclip();
}

} // namespace
