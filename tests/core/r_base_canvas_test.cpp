// The environment object's canvas helpers: hit tests, pictures fitted into boxes, hatching, the
// mini scale bar, text helpers, smoothed ellipses and translucent polygons.
#include "coretest.h"
#include "graphicsdata.h"
#include "pictures.h"
#include "r_Font.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class CanvasTest : public OsTest {};

TEST_F(CanvasTest, HitTests) {
    // The result is a set of bits: 1 for a point inside, 2 for near the left edge, and 8 and 16
    // together for a point past the right and bottom corner. At x = 10 the point is both inside
    // and near the left edge, so 1 | 2 gives 3. At x = 5 it is beyond the margin and gives 0.
    const TRect box{10, 10, 40, 30};
    EXPECT_EQ(os->boxHit(box, 8, 20), 2) << "2 pixels left, within the margin";
    EXPECT_EQ(os->boxHit(box, 25, 20), 1);
    EXPECT_EQ(os->boxHit(box, 5, 20), 0);
    EXPECT_EQ(os->boxHit(box, 10, 20), 3) << "just inside the left edge";
    EXPECT_EQ(os->boxHit(box, 41, 31), 8 | 16);
    // The left and top edges belong to the box, the right and bottom edges do not. So x = 40 and y
    // = 30 are already outside, although boxHit still reports points slightly beyond them.
    EXPECT_TRUE(os->PtInRect(box, 10, 10));
    EXPECT_FALSE(os->PtInRect(box, 40, 20));
    EXPECT_FALSE(os->PtInRect(box, 20, 30));
}

TEST_F(CanvasTest, BitmapIntoBox) {
    auto target = picture(120, 120, 0xFFFFFF);
    target->Canvas()->Brush.Color = 0x00FF00;
    auto bm = picture(100, 50, 0x0000FF);
    TRect used;
    // The box is 100 by 100 and the picture 100 by 50, so it fills the width at its own size. The
    // spare height of 50 is split into 25 above and 25 below, which puts the picture from y = 35
    // to y = 85. The canvas's brush paints the two bands, and nothing outside the box is touched.
    os->BitmapToBox(target->Canvas(), bm.get(), TRect{10, 10, 110, 110}, used);
    EXPECT_EQ(used, (TRect{10, 35, 110, 85}));
    EXPECT_EQ(px(target.get(), 50, 20), 0x00FF00) << "band above";
    EXPECT_EQ(px(target.get(), 50, 100), 0x00FF00) << "band below";
    EXPECT_EQ(px(target.get(), 50, 60), 0x0000FF);
    EXPECT_EQ(px(target.get(), 5, 5), 0xFFFFFF);

    // Pictures and boxes without size draw nothing.
    auto empty = std::make_unique<TBitmap>();
    auto fresh = picture(20, 20, 0xFFFFFF);
    // A black brush on white paper makes a band painted by mistake visible at the pixel tested
    // below.
    fresh->Canvas()->Brush.Color = 0;
    os->BitmapToBox(fresh->Canvas(), empty.get(), TRect{0, 0, 20, 20}, used);
    EXPECT_EQ(used, (TRect{0, 0, 0, 0}));
    // A box of no width comes next, then the form that takes two more numbers, both zero here.
    // Neither may leave a mark on the white bitmap.
    os->BitmapToBox(fresh->Canvas(), bm.get(), TRect{0, 0, 0, 20}, used);
    os->BitmapToBox(fresh->Canvas(), bm.get(), TRect{0, 0, 20, 20}, 0, 0);
    EXPECT_EQ(px(fresh.get(), 10, 10), 0xFFFFFF);

    // Transparent and graphic forms: no margins, the picture fitted and centred.
    auto t2 = picture(100, 100, 0xFFFFFF);
    os->BitmapToBox(t2->Canvas(), bm.get(), TRect{0, 0, 100, 100}, true);
    EXPECT_EQ(px(t2.get(), 50, 10), 0xFFFFFF);
    EXPECT_EQ(px(t2.get(), 50, 50), 0x0000FF);
    auto t3 = picture(100, 100, 0xFFFFFF);
    // The green brush shows that GraphicToBox fills the bands beside the picture, here 25 pixels
    // above and below it.
    t3->Canvas()->Brush.Color = 0x00FF00;
    os->GraphicToBox(t3->Canvas(), bm.get(), TRect{0, 0, 100, 100});
    EXPECT_EQ(px(t3.get(), 50, 10), 0x00FF00);
    EXPECT_EQ(px(t3.get(), 50, 50), 0x0000FF);
    TMetafile emf;
    emf.MMWidth = 200;
    emf.MMHeight = 100;
    // Only the proportion of the millimetre sizes matters: 200 by 100 is two to one, so a box 100
    // wide gets a height of 50, starting at 25. The returned rectangle is the place used.
    EXPECT_EQ(os->MetafileToBox(t3->Canvas(), &emf, TRect{0, 0, 100, 100}), (TRect{0, 25, 100, 75}));
    EXPECT_EQ(os->OLEtoBmp("x.doc", 4), nullptr);
    EXPECT_EQ(os->OLEtoMetafile("x.doc"), nullptr);
}

TEST_F(CanvasTest, Hatching) {
    auto bm = picture(40, 20, 0xFFFFFF);
    TCanvas* c = bm->Canvas();
    c->Pen.Color = 0;
    // The lines stand at multiples of the gap counted from the canvas's origin, not from the box's
    // left edge. With the box starting at 3 they fall on 10, 20 and 30, not on 13, 23 and 33, so
    // hatches in neighbouring boxes line up.
    os->drawHatch(c, TRect{3, 0, 35, 20}, 5, 10);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(px(bm.get(), x, 10) == 0, x == 10 || x == 20 || x == 30) << x;
    auto other = picture(40, 20, 0xFFFFFF);
    // A gap of zero or less draws nothing, and neither does style 9 with a usable gap.
    for (int gap : {0, -3}) os->drawHatch(other->Canvas(), TRect{0, 0, 40, 20}, 7, gap);
    os->drawHatch(other->Canvas(), TRect{0, 0, 40, 20}, 9, 5);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(px(other.get(), x, 10), 0xFFFFFF);
}

TEST_F(CanvasTest, MiniScaleBar) {
    auto bm = picture(300, 40, 0xFFFFFF);
    TCanvas* c = bm->Canvas();
    c->Pen.Color = 0;
    // Pixels per millimetre of the screen, with 96 dots per inch (about 3.78) as the fallback when
    // the environment object has no positive value.
    const double p = os->fppmm > 0 ? os->fppmm : 96 / 25.4;
    const int len = os->DrawMiniScaleBar(c, 10, 30, 200, 100000);
    int subdivs = 0;
    const double step = units->appropriateGrid(100000, 200 / p, subdivs);
    // The bar is as long as one grid step, turned from metres into pixels. At 1:100000 and 3.78
    // pixels per millimetre a pixel covers about 26.46 m, so a step of 5000 m would give 189
    // pixels, within the 200 allowed.
    EXPECT_EQ(len, static_cast<int>(std::nearbyint(step / (100000 / (p * 1000)))));
    EXPECT_GT(len, 0);
    EXPECT_LE(len, 200);
    EXPECT_EQ(px(bm.get(), 10 + len / 2, 30), 0);
    // NaN is tried as well because each ordered comparison with it is false, so a plain test for
    // "zero or less" would let it through.
    for (double bad : {0.0, -5.0, std::nan("")}) EXPECT_EQ(os->DrawMiniScaleBar(c, 10, 30, 200, bad), 0);
    EXPECT_EQ(os->DrawMiniScaleBar(c, 10, 30, 0, 1000), 0);
}

TEST_F(CanvasTest, TextHelpers) {
    auto bm = picture(200, 60, 0xFFFFFF);
    TCanvas* c = bm->Canvas();
    c->Font.Name = "Arial";
    os->setTextHeight(c, 10);
    TEXTMETRIC tm;
    GetTextMetrics(c->RequiredState(), &tm);
    // What comes out near the wanted height is the ascent without its internal leading, not the
    // full line height. The tolerance leaves room for the font that stands in for Arial and for
    // whole-pixel sizes.
    EXPECT_NEAR(tm.tmAscent - tm.tmInternalLeading, 11, 1.5);
    // With an empty second text the brackets and the two spaces before them are left out too, so
    // the width is that of the first text alone.
    EXPECT_EQ(os->TextWidthBracket(c, "ab", ""), c->TextWidth("ab"));
    EXPECT_EQ(os->TextWidthBracket(c, "ab", "cd"), c->TextWidth("ab") + c->TextWidth("  [cd]"));
    os->TextOutBracket(c, 2, 2, "ab", "cd");
    os->textOutMultiline(c, 0, 0, "one|two");
    os->CharOut(c, 5, 5, 0x41);
    // The text helpers above must leave the caller's font name as they found it.
    EXPECT_EQ(c->Font.Name, "Arial");
    os->tick(c, 5, 5);
    const TRect cross = os->drawCloseCross(c, TRect{0, 0, 40, 20});
    // The square at the right end of a box 40 wide and 20 high runs from 20 to 40, so its centre
    // is 30. Comparing the sum of the edges with 60 checks the centre without fixing the size of
    // the cross.
    EXPECT_EQ(cross.Left + cross.Right, 2 * 30) << "centred on the square at the right end";
    EXPECT_EQ(os->drawRightArrow(c, TRect{0, 0, 100, 20}, true).Right, 100);
}

// The arrow and the scale bar's labels are centred on their points through the font manager, and
// the canvas's alignment comes back after the arrow.
TEST_F(CanvasTest, SymbolsAreCentredOnTheirPoints) {
    auto bm = picture(100, 40, 0xFFFFFF);
    TCanvas* c = bm->Canvas();
    c->Font.Color = 0;
    // Text alignment is state of the device context, so a change left behind would shift whatever
    // text is drawn next.
    const uint32_t before = GetTextAlign(c->RequiredState());
    const TRect r = os->drawRightArrow(c, TRect{0, 0, 100, 40}, false);
    EXPECT_EQ(r.Left, 100 - os->gp(16));
    EXPECT_EQ(GetTextAlign(c->RequiredState()), before);
    // The returned rectangle is gp(16) wide at the right end of the box, and the arrow's centre
    // lies half of that in from the edge.
    const int cx = 100 - os->gp(8);
    // The bounds start inside out, so a picture with no ink leaves right below left and the
    // assertion after the loop stops the test before a centre is worked out.
    int left = 100, right = -1, top = 40, bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (px(bm.get(), x, y) != 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "the arrow is drawn";
    EXPECT_NEAR((left + right) / 2.0, cx, 1.5) << "centred on its point";
    EXPECT_NEAR((top + bottom) / 2.0, 20, 2) << "capitals centred on the box's middle";
}

TEST_F(CanvasTest, EllipsesAndPolygons) {
    auto bm = picture(60, 60, 0xFFFFFF);
    TCanvas* c = bm->Canvas();
    c->Brush.Color = 0xFF0000;
    c->Pen.Color = 0xFF0000;
    // The corners are given in reverse order on purpose: the ellipse must come out the same. Pixel
    // (11, 11) is inside the bounding box but about 20 pixels from the centre, beyond the radius
    // of 15, so it stays white.
    os->Ellipse(c, 40, 40, 10, 10);
    EXPECT_EQ(px(bm.get(), 25, 25), 0xFF0000);
    EXPECT_EQ(px(bm.get(), 11, 11), 0xFFFFFF);
    // Far beyond the canvas: drawn plainly, no work bitmap of twice its size.
    os->Ellipse(c, -1000000, -1000000, 1000000, 1000000);
    EXPECT_TRUE(!os->ebm || os->ebm->Width() < 1000);

    auto poly = picture(60, 60, 0xFFFFFF);
    TCanvas* pc = poly->Canvas();
    pc->Brush.Color = 0x000000;
    pc->Pen.Color = 0x0000FF;
    // The ring repeats its first point to close itself, and the count in the list includes that
    // point: four corners make 5.
    const Tpoints square{{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}};
    // The last argument is the strength in percent. Black at 50 over white leaves 127.5 per
    // channel, which is cut to 127, or 0x7F. The outline is drawn in the pen's full colour.
    os->polygon(pc, square, TiList{5}, 50);
    EXPECT_EQ(px(poly.get(), 30, 30), 0x7F7F7F) << "tinted half way toward the brush";
    EXPECT_EQ(px(poly.get(), 30, 10), 0x0000FF) << "outlined with the pen";
    EXPECT_EQ(px(poly.get(), 5, 5), 0xFFFFFF);
    auto solid = picture(60, 60, 0xFFFFFF);
    solid->Canvas()->Brush.Color = 0;
    os->polygon(solid->Canvas(), square, TiList{5}, 100);
    EXPECT_EQ(px(solid.get(), 30, 30), 0);
    auto bad = picture(60, 60, 0xFFFFFF);
    bad->Canvas()->Brush.Color = 0;
    // The counts must fit the points given. Here 3 + 9 and 7 ask for more than the five points,
    // and -2 is no count at all. Such lists must not lead to reading past the end of the points,
    // and the middle of the picture stays white.
    os->polygon(bad->Canvas(), square, TiList{3, 9}, 100);
    os->polyline(bad->Canvas(), square, TiList{-2});
    os->polygon(bad->Canvas(), square, TiList{7}, 50);
    EXPECT_EQ(px(bad.get(), 30, 30), 0xFFFFFF);
}

TEST_F(CanvasTest, PartialDrawIsThrottled) {
    Tview v;
    auto bm = picture(4, 4, 0);
    int calls = 0;
    os->onPartialDraw = [&](TObject* sender) {
        EXPECT_EQ(sender, bm.get());
        ++calls;
    };
    os->partialDraw(&v);
    EXPECT_EQ(calls, 0) << "no bitmap";
    v.setbm(bm.get());
    // Moves the last drawing back by a second, so the first call below is due and the second,
    // following at once, is held back.
    os->drawCnt = GetTickCount() - 1000;
    os->partialDraw(&v);
    os->partialDraw(&v);
    EXPECT_EQ(calls, 1);
}

} // namespace

namespace {

TEST_F(CanvasTest, HelperObjectsLiveWithTheEnvironmentObject) {
    EXPECT_EQ(dlgColour, 0xF9EEE6);
    EXPECT_EQ(os->basecolour, 0xC40000);
    EXPECT_EQ(os->baseColourHigh, 0xFFFFFF);
    EXPECT_EQ(os->selColour, 0x80503C);
    ASSERT_TRUE(os->blend);
    ASSERT_TRUE(os->refbm);
    EXPECT_EQ(os->refbm->Width(), 1);
    EXPECT_NE(units, nullptr);
    EXPECT_NE(util, nullptr);
    EXPECT_NE(trig, nullptr);
    EXPECT_DOUBLE_EQ(os->fppmm, os->fRawPpmm); // the screen's own scaling, read at creation
    EXPECT_GT(os->fppmm, 0);
    os->discardchanges = true;
    // Deleting the object also clears the globals units, util and trig. The pointer os is reset by
    // hand, since delete leaves its value alone.
    delete os;
    os = nullptr;
    EXPECT_EQ(units, nullptr);
    EXPECT_EQ(util, nullptr);
    EXPECT_EQ(trig, nullptr);
    os = new Tos();
    EXPECT_NE(units, nullptr);
    ASSERT_NE(fontman, nullptr);
    EXPECT_EQ(os->defFontName(), fontman->SansSerif());
    EXPECT_FALSE(os->fontname().empty()) << "the user-interface font is chosen at creation";
    ASSERT_NE(os->screenInfo(), nullptr);
    ASSERT_TRUE(os->monitors);
    EXPECT_EQ(os->toolCursor(1), nullptr) << "no cursor files beside the test program";
    ASSERT_TRUE(Application->HintWindowClass);
    // HintWindowClass is called like a function and makes a new window, which the smart pointer
    // then owns.
    std::unique_ptr<THintWindow> hint(Application->HintWindowClass());
    EXPECT_NE(dynamic_cast<TKXhintWindow*>(hint.get()), nullptr);
    EXPECT_TRUE(Application->OnMessage);
}

// Records the font-change messages a top-level window gets.
class FontChangeWindow : public TWinControl {
  public:
    using TWinControl::TWinControl;
    int fontChanges = 0;
    // Counts the message and still passes it on, so the window goes on behaving like any other.
    void WndProc(TMessage& msg) override {
        if (msg.Msg == 0x001D) ++fontChanges;
        TWinControl::WndProc(msg);
    }
};

TEST_F(CanvasTest, ProgramFontsAreAddedOnceAndTheWindowsTold) {
    const std::string src = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
    if (!FileExists(src)) GTEST_SKIP() << "no Open Sans on this machine";
    const std::string dir = freshDir("programfonts");
    ASSERT_TRUE(os->copyfile(src, dir + "OpenSans-Regular.ttf"));
    FontChangeWindow w(nullptr);
    // A window can only be sent messages once it has a handle, so the handle is made before the
    // fonts are installed.
    w.HandleNeeded();
    TWinControl* oldMain = Application->MainForm;
    // The window lives on this test's stack, so the old main form must be put back before the test
    // ends. The checks in between are EXPECTs, which carry on after a failure and so reach the
    // line that restores it.
    Application->MainForm = &w;
    os->resourcedir = dir;
    os->installProgramFonts();
    EXPECT_EQ(w.fontChanges, 1);
    EXPECT_GE(Screen->Fonts()->IndexOf("Open Sans"), 0);
    EXPECT_EQ(os->defFontName(), "Open Sans");
    os->installProgramFonts();
    EXPECT_EQ(w.fontChanges, 1) << "a font added before is not added again, and nobody is told";
    EXPECT_FALSE(os->loadFont("Open Sans (TrueType)", dir + "OpenSans-Regular.ttf"));
    EXPECT_FALSE(os->loadFont("Missing (TrueType)", dir + "missing.ttf"));
    EXPECT_EQ(w.fontChanges, 1) << "loadFont tells nobody";
    Application->MainForm = oldMain;
}

} // namespace

#include "globe/pngtest.h"

namespace {

// A picture of the helpers and the blender together, for a person to look at: a page on its desk
// with hatching, a tinted polygon with a graded edge, a feathered ring, a smoothed ellipse, the
// mini scale bar and bracketed text.
TEST_F(CanvasTest, PictureOfTheHelpers) {
    Tbm24 frame;
    frame.setsize(400, 300);
    TCanvas* c = frame.canvas();
    os->drawPage(c, TRect{0, 0, 400, 300}, TRect{20, 20, 360, 260});
    c->Pen.Color = 0xC0C0C0;
    os->drawHatch(c, TRect{30, 30, 150, 120}, 4, 8);
    const Tpoints star{{200, 40}, {230, 110}, {300, 110}, {245, 150}, {265, 220}, {200, 180},
                       {135, 220}, {155, 150}, {100, 110}, {170, 110}, {200, 40}};
    os->blend->Tint(c, TRect{0, 0, 400, 300}, star, TiList{11}, 0xFF8000, 0x0000C0, 12, true, 60);
    const Tpoints ring{{40, 150}, {140, 150}, {140, 240}, {40, 240}, {40, 150}};
    os->blend->FeatherEdge(c, 400, 300, ring, TiList{5}, 0x008000, 8, 80, 4);
    c->Brush.Color = 0x00C0FF;
    c->Pen.Color = 0x004080;
    c->Pen.Width = 2;
    os->Ellipse(c, 290, 170, 350, 240);
    c->Pen.Width = 1;
    c->Pen.Color = 0;
    c->Font.Color = 0;
    // With a clear brush the texts below are drawn without a filled box behind them.
    c->Brush.Style = bsClear;
    os->DrawMiniScaleBar(c, 40, 255, 150, 25000);
    os->TextOutBracket(c, 200, 232, "Scale", units->scalestr(25000));
    os->tick(c, 330, 40);
    os->drawCloseCross(c, TRect{320, 60, 356, 80});
    const std::string png = besideTheProgram("canvas_helpers.png");
    ASSERT_TRUE(savePng(frame, png));
    // Not a blank picture: the page, the tint and the ellipse show their colours.
    const auto pixel = [&](int x, int y) { return colouri(*reinterpret_cast<const Tbgr*>(frame.rowPt(y) + 3 * x)); };
    EXPECT_EQ(pixel(300, 100) & 0xFFFFFF, 0xFFFFFF) << "the white page";
    EXPECT_NE(pixel(200, 130), 0xFFFFFF) << "the tinted star";
    // The middle of the ellipse's box, (290 + 350) / 2 and (170 + 240) / 2, so only the fill is
    // read and not the pen's outline.
    EXPECT_EQ(pixel(320, 205), 0x00C0FF) << "the ellipse's fill";
}

} // namespace

// Rings filled by the environment object's polygon (one ring, or several as one even-odd shape)
// cover what cairo's even-odd fill covers, the edges left to each rasteriser's rule.
TEST_F(CanvasTest, PolygonsFillAsCairoFills) {
    KX_NEEDS_GRAPHICS_DATA("cairo/cases.tsv");
    const std::string dir = graphicsDataDir() + "cairo/";
    const auto fills = cairoCases("fill");
    // Fixes the number of cases, so a table that is empty or cut short fails instead of passing
    // with no comparison made.
    ASSERT_EQ(fills.size(), 3u);
    for (const auto& c : fills) {
        SCOPED_TRACE(c[1]);
        const int w = StrToInt(c[3]), h = StrToInt(c[4]), colour = StrToInt(c[5]);
        Tpoints a;
        TiList polys;
        cairoRings(c[7], a, polys);
        auto target = picture(w, h, 0xFFFFFF);
        TCanvas* cv = target->Canvas();
        cv->Brush.Color = colour;
        // Without an outline the pixels compared come from the fill alone.
        cv->Pen.Style = psClear;
        os->polygon(cv, a, polys);
        std::string where;
        EXPECT_EQ(differingPixels(bitmapRgb(*target), graphicsBytes(dir + c[1]), graphicsBytes(dir + c[2]), w,
                                  h, 0, where),
                  0)
            << "first at " << where;
    }
}
