// Text outlines laid into a path: straight at an anchor, or letter by letter along a curve, and
// the world bounds measured from them.
#include "geomtest.h"
#include "gdi.h"
#include "graphics.h"

#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
const std::string font = "Liberation Sans";

using TextPathTest = GeomTest;

struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

Box bounds(TlineMan* lm, const std::string& text, double height, int h, int v, const Txyvalues& at,
           double maxgap = 0, double rotation = 0) {
    Box b;
    EXPECT_TRUE(lm->GetTextBounds(font, height, h, v, rotation, text, maxgap, at, b.x1, b.y1, b.x2, b.y2))
        << text;
    return b;
}

TEST_F(TextPathTest, VerticalJustificationMovesTheBaseline) {
    // "H" sits on its baseline: its bottom is the baseline, within a pixel (height / 100).
    const double H = 20, px = H / 100;
    const Txyvalues at = {{1000, 500}};
    const Box onAnchor = bounds(lm, "H", H, 1, 100, at);
    EXPECT_NEAR(onAnchor.y1, 500, 1.5 * px);
    const Box up = bounds(lm, "H", H, 1, 200, at);
    EXPECT_NEAR(up.y1, 500 + H, 1.5 * px);
    const Box down = bounds(lm, "H", H, 1, 500, at);
    EXPECT_NEAR(down.y1, 500 - H, 1.5 * px);
    // Halfway codes, and 0: half a height below the anchor.
    EXPECT_NEAR(bounds(lm, "H", H, 1, 150, at).y1, 500 + H / 2, 1.5 * px);
    EXPECT_NEAR(bounds(lm, "H", H, 1, 0, at).y1, 500 - H / 2, 1.5 * px);
    // The capital reaches most of the height above its baseline, never more.
    EXPECT_GT(onAnchor.y2 - onAnchor.y1, 0.6 * H);
    EXPECT_LT(onAnchor.y2 - onAnchor.y1, 1.0 * H + px);
    // Every justification keeps the size.
    EXPECT_NEAR(up.y2 - up.y1, onAnchor.y2 - onAnchor.y1, 2 * px);
    EXPECT_NEAR(down.x2 - down.x1, onAnchor.x2 - onAnchor.x1, 2 * px);
}

TEST_F(TextPathTest, HorizontalJustificationAndSpacing) {
    const double H = 10, px = H / 100;
    const Txyvalues at = {{0, 0}};
    const Box left = bounds(lm, "HIH", H, 1, 100, at);
    const Box centre = bounds(lm, "HIH", H, 0, 100, at);
    const Box right = bounds(lm, "HIH", H, 2, 100, at);
    const double w = left.x2 - left.x1;
    EXPECT_GT(left.x1, -px);
    EXPECT_LT(left.x1, 0.2 * H);
    EXPECT_LT(right.x2, px);
    EXPECT_GT(right.x2, -0.2 * H);
    EXPECT_NEAR(centre.x1 + centre.x2, 0, 0.2 * H);
    EXPECT_NEAR(centre.x2 - centre.x1, w, 2 * px);
    // maxgap: a percentage of the height between characters (two gaps here).
    const Box spaced = bounds(lm, "HIH", H, 1, 100, at, 50);
    EXPECT_NEAR(spaced.x2 - spaced.x1, w + 2 * 0.5 * H, 3 * px);
}

TEST_F(TextPathTest, StraightTextFollowsItsChain) {
    // A chain running north: the text runs up the page, tall and narrow, starting at the anchor.
    const double H = 10;
    const Box north = bounds(lm, "HHHH", H, 1, 100, {{0, 0}, {0, 100}});
    EXPECT_GT(north.y2 - north.y1, 2 * (north.x2 - north.x1));
    EXPECT_GT(north.y1, -0.2 * H);
    // Its baseline on the chain: the letters stand to the chain's left (west).
    EXPECT_LT(north.x1, -0.5 * H);
    EXPECT_LT(north.x2, 0.2 * H);
    // Without a chain the rotation given turns it (screen angle, y down: -pi/2 runs up too).
    const Box turned = bounds(lm, "HHHH", H, 1, 100, {{0, 0}}, 0, -pi / 2);
    EXPECT_NEAR(turned.y2 - turned.y1, north.y2 - north.y1, 0.05 * H);
}

TEST_F(TextPathTest, BoundsTakeEveryFlattenedPoint) {
    // Bounds against the outline's own points: each figure's closing point counts as much as the
    // others, and no pen position after the text adds a point of its own.
    const double H = 100;
    TBitmap bm;
    bm.SetSize(100, 100);
    Tview view;
    view.setmp(1);
    view.box = TRect{0, 0, 0, 0};
    for (const std::string text : {"V", "A.", "7", "Z", "4", "1"}) {
        lm->GetTextPath(bm.Canvas(), font, {}, 100, 1, 100, 0, text, &view, 0, {});
        const HDC dc = bm.Canvas()->Handle();
        ASSERT_TRUE(FlattenPath(dc));
        const int n = GetPath(dc, nullptr, nullptr, 0);
        ASSERT_GT(n, 0);
        std::vector<TPoint> pts(static_cast<size_t>(n));
        std::vector<uint8_t> types(static_cast<size_t>(n));
        ASSERT_EQ(GetPath(dc, pts.data(), types.data(), n), n);
        int X = pts[0].X, X2 = X, Y = pts[0].Y, Y2 = Y;
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(types[i] == PT_MOVETO || types[i] == PT_LINETO ||
                        types[i] == (PT_LINETO | PT_CLOSEFIGURE))
                << int(types[i]);
            X = std::min(X, pts[i].X);
            X2 = std::max(X2, pts[i].X);
            Y = std::min(Y, pts[i].Y);
            Y2 = std::max(Y2, pts[i].Y);
        }
        const Box b = bounds(lm, text, H, 1, 100, {{0, 0}});
        EXPECT_DOUBLE_EQ(b.x1, X) << text;
        EXPECT_DOUBLE_EQ(b.x2, X2) << text;
        EXPECT_DOUBLE_EQ(b.y1, -Y2) << text;
        EXPECT_DOUBLE_EQ(b.y2, -Y) << text;
    }
}

TEST_F(TextPathTest, CurveTextLiesAlongTheCurve) {
    const double H = 10;
    // Along a straight line east, filling it: from its start to its end, letters upright.
    const Txyvalues east = {{0, 0}, {50, 0}, {100, 0}};
    const Box fill = bounds(lm, "HHHHH", H, 1000, 100, east, 1000);
    EXPECT_NEAR(fill.x1, 0, 0.15 * H);
    EXPECT_NEAR(fill.x2, 100, 0.15 * H);
    EXPECT_NEAR(fill.y1, 0, 0.05 * H);
    EXPECT_LT(fill.y2, H);
    // A hyphen is wide and low: it lies along the curve, not across it.
    const Box dash = bounds(lm, "-", H, 1100, 100, east);
    EXPECT_GT(dash.x2 - dash.x1, 2 * (dash.y2 - dash.y1));
    EXPECT_NEAR((dash.x1 + dash.x2) / 2, 50, 0.1 * H);
    // Spaced by maxgap: start, centre and end of the curve.
    const Box start = bounds(lm, "HHH", H, 1000, 100, east, 20);
    const Box centre = bounds(lm, "HHH", H, 1100, 100, east, 20);
    const Box end = bounds(lm, "HHH", H, 1200, 100, east, 20);
    EXPECT_NEAR(start.x1, 0, 0.15 * H);
    EXPECT_NEAR((centre.x1 + centre.x2) / 2, 50, 0.15 * H);
    EXPECT_NEAR(end.x2, 100, 0.15 * H);
    EXPECT_NEAR(end.x2 - end.x1, start.x2 - start.x1, 0.05 * H);
    // Along a line running north the letters stack upwards.
    const Box north = bounds(lm, "HHHHH", H, 1000, 100, {{0, 0}, {0, 100}}, 1000);
    EXPECT_NEAR(north.y1, 0, 0.15 * H);
    EXPECT_NEAR(north.y2, 100, 0.15 * H);
    EXPECT_LT(north.x2 - north.x1, 1.2 * H);
}

// The pixel box of the path last laid on the canvas.
TRect pathBox(TCanvas* c) {
    const HDC dc = c->Handle();
    EXPECT_TRUE(FlattenPath(dc));
    const int n = GetPath(dc, nullptr, nullptr, 0);
    std::vector<TPoint> pts(static_cast<size_t>(std::max(n, 1)));
    std::vector<uint8_t> types(pts.size());
    EXPECT_EQ(GetPath(dc, pts.data(), types.data(), n), n);
    TRect r{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
    for (int i = 0; i < n; ++i) {
        r.Left = std::min(r.Left, pts[i].X);
        r.Right = std::max(r.Right, pts[i].X);
        r.Top = std::min(r.Top, pts[i].Y);
        r.Bottom = std::max(r.Bottom, pts[i].Y);
    }
    return r;
}

TEST_F(TextPathTest, PixelOffsetsRoundHalvesToEven) {
    // 25 pixels high: vJustify 102, 106 and 110 raise the baseline by 0.5, 1.5 and 2.5 pixels,
    // rounded to 0, 2 and 2; "H" ends on its baseline.
    TBitmap bm;
    bm.SetSize(100, 100);
    Tview view;
    const Tpoints at = {{50, 50}};
    struct Case {
        int vJustify, bottom;
    } cases[] = {{100, 50}, {102, 50}, {106, 48}, {110, 48}, {114, 46}};
    for (const Case& c : cases) {
        lm->GetTextPath(bm.Canvas(), font, at, 25, 1, c.vJustify, 0, "H", &view, 0, {});
        EXPECT_EQ(pathBox(bm.Canvas()).Bottom, c.bottom) << c.vJustify;
    }
    // Character spacing: 2% and 10% of 25 pixels are 0.5 and 2.5, rounded to 0 and 2.
    lm->GetTextPath(bm.Canvas(), font, at, 25, 1, 100, 0, "HH", &view, 0, {});
    const int plain = pathBox(bm.Canvas()).Right;
    lm->GetTextPath(bm.Canvas(), font, at, 25, 1, 100, 0, "HH", &view, 2, {});
    EXPECT_EQ(pathBox(bm.Canvas()).Right, plain);
    lm->GetTextPath(bm.Canvas(), font, at, 25, 1, 100, 0, "HH", &view, 10, {});
    EXPECT_EQ(pathBox(bm.Canvas()).Right, plain + 2);
    lm->GetTextPath(bm.Canvas(), font, at, 25, 1, 100, 0, "HH", &view, 6, {});
    EXPECT_EQ(pathBox(bm.Canvas()).Right, plain + 2);
}

TEST_F(TextPathTest, CanvasWithoutMetricsLaysNothingAndDoesNotFail) {
    // No device: no metrics, so no ascent to scale the font by; the text height is taken as is.
    TCanvas bare;
    Tview view;
    lm->GetTextPath(&bare, font, {{0, 0}, {10, 0}}, 20, 1, 100, 0, "H", &view, 0, {});
    lm->GetTextPath(&bare, font, {{0, 0}, {10, 0}}, 20, 1000, 100, 0, "HH", &view, 0, {{0, 0}, {10, 0}});
    EXPECT_EQ(bare.Font.Height(), 20);
}

TEST_F(TextPathTest, NothingToLayGivesNoBounds) {
    double x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    EXPECT_FALSE(lm->GetTextBounds(font, 10, 1, 100, 0, "", 0, {{0, 0}}, x1, y1, x2, y2));
    EXPECT_FALSE(lm->GetTextBounds(font, 10, 1, 100, 0, "H", 0, {}, x1, y1, x2, y2));
    EXPECT_FALSE(lm->GetTextBounds(font, 0, 1, 100, 0, "H", 0, {{0, 0}}, x1, y1, x2, y2));
    EXPECT_FALSE(lm->GetTextBounds(font, 10, 1, 100, 0, " ", 0, {{0, 0}}, x1, y1, x2, y2));
    EXPECT_EQ(x1, 7);
    EXPECT_EQ(y2, 7);
}

TEST_F(TextPathTest, TextAlongACurvePicture) {
    // A wave across a 640 × 240 picture, the text laid along it and filled, the curve drawn thin.
    TBitmap bm;
    bm.SetSize(640, 240);
    TCanvas* c = bm.Canvas();
    c->Brush.Color = clWhite;
    c->FillRect(TRect{0, 0, 640, 240});
    Tview view;
    view.setmp(1);
    view.centrex = 320;
    view.centrey = 120;
    view.box = TRect{0, 0, 640, 240};
    Txyvalues wave;
    for (int i = 0; i <= 12; ++i) wave.push_back({40 + i * 560.0 / 12, 120 + 60 * std::sin(i * pi / 6)});
    Tpoints a;
    view.screenXY(wave, a);
    c->Pen.Color = clSilver;
    c->Polyline(std::vector<TPoint>(a.begin(), a.end()));
    lm->GetTextPath(c, font, a, 24, 1000, 100, 0, "Text along a winding path", &view, 1000, wave);
    c->Brush.Color = clNavy;
    c->Pen.Color = clNavy;
    const HDC dc = c->RequiredState();
    ASSERT_TRUE(FillPath(dc));
    // The letters are there: navy pixels near the curve's middle, none far above it.
    int ink = 0, stray = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 640; ++x) {
            const TColor p = bm.Canvas()->Pixels(x, y);
            if (p != clNavy) continue;
            ++ink;
            const double cy = 120 - 60 * std::sin((x - 40) / (560.0 / 12) * pi / 6);
            if (std::fabs(y - cy) > 60) ++stray;
        }
    EXPECT_GT(ink, 2000);
    EXPECT_EQ(stray, 0);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(bm.SaveToFile(std::filesystem::absolute("screenshots/text_along_curve.png").string()));
}

} // namespace
