// The drawers' own drawing into a canvas's pixels held to the layer's: one-pixel lines of every
// step up to 70 pixels either way and long lines cut by the picture and a clip, wide lines of
// random chains and of roads, a styled map of areas and lines drawn both ways; and the canvases it
// does not take.
#include "maptest.h"

#include "i_style_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace i_style_internal;

namespace {

// Whether two pictures of one size and depth have the same pixels.
bool samePixels(Picture& a, Picture& b) {
    const auto row = static_cast<size_t>(a.bm.Width()) * (a.bm.PixelFormat() == pf32bit ? 4 : 3);
    for (int y = 0; y < a.bm.Height(); ++y)
        if (std::memcmp(a.bm.ScanLine(y), b.bm.ScanLine(y), row) != 0) return false;
    return true;
}

// The points of a chain, for a failure's message.
std::string pointsOf(const Tpoints& a) {
    std::string s;
    for (const TPoint& p : a) s += "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
    return s;
}

void layerPolyline(TCanvas* c, const Tpoints& a, HPEN pen) {
    const HDC dc = c->Handle();
    const HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, a.data(), static_cast<int>(a.size()));
    SelectObject(dc, old);
}

// The longest test of the styles (a minute under the sanitizers, where the rest of StyleTest takes
// as long): a suite of its own, so that the two run side by side.
class StyleStepsTest : public StyleTest {};

TEST_F(StyleStepsTest, OneBitLinesAsTheLayerDrawsThem) {
    theManager();
    const HPEN pen = CreatePen(PS_SOLID, 1, 0);
    // Every step up to 70 pixels either way, a row of steps to a picture.
    for (int dy = -70; dy <= 70; ++dy) {
        Picture layer(141 * 150, 150), mine(141 * 150, 150);
        TcanvasPixels px;
        ASSERT_TRUE(px.take(mine.canvas()));
        for (int dx = -70; dx <= 70; ++dx) {
            const int x = 75 + (dx + 70) * 150;
            layerPolyline(layer.canvas(), Tpoints{{x, 75}, {x + dx, 75 + dy}}, pen);
            cosmeticLine(px, x, 75, x + dx, 75 + dy, 0);
        }
        EXPECT_TRUE(samePixels(layer, mine)) << "steps down " << dy;
    }
    // Long lines reaching far past the picture, with no clip, a rectangle's and a polygon's.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> far(-3000, 3200), near(-20, 220);
    for (int k = 0; k < 600; ++k) {
        const int x1 = k % 2 ? far(rng) : near(rng), y1 = far(rng), x2 = far(rng),
                  y2 = k % 3 ? far(rng) : near(rng);
        Picture layer(200, 150), mine(200, 150);
        HRGN clip = nullptr;
        if (k % 3 == 1) clip = CreateRectRgn(30, 20, 170, 120);
        if (k % 3 == 2) {
            const TPoint ring[5] = {{40, 10}, {190, 60}, {120, 140}, {20, 120}, {60, 70}};
            clip = CreatePolygonRgn(ring, 5, ALTERNATE);
        }
        for (Picture* pic : {&layer, &mine}) SelectClipRgn(pic->canvas()->Handle(), clip);
        layerPolyline(layer.canvas(), Tpoints{{x1, y1}, {x2, y2}}, pen);
        TcanvasPixels px;
        if (px.take(mine.canvas())) cosmeticLine(px, x1, y1, x2, y2, 0);
        for (Picture* pic : {&layer, &mine}) SelectClipRgn(pic->canvas()->Handle(), nullptr);
        if (clip) DeleteObject(clip);
        EXPECT_TRUE(samePixels(layer, mine)) << pointsOf(Tpoints{{x1, y1}, {x2, y2}}) << " clip " << k % 3;
    }
    DeleteObject(pen);
}

// Wide lines of 2 to 5 pixels with flat and with round ends, of random chains (with sharp turns)
// and of roads: each one drawn directly is the layer's line; most are drawn directly.
TEST_F(StyleTest, WideLinesAsTheLayerDrawsThem) {
    theManager();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> at(20, 180), count(2, 6), w(2, 5);
    std::uniform_real_distribution<double> turn(-1.2, 1.2), length(4, 40), heading(0, 2 * M_PI);
    int taken = 0, roads = 0, roadsTaken = 0;
    for (int k = 0; k < 1600; ++k) {
        Tpoints a;
        const bool road = k % 4 != 0;
        const int n = count(rng) + (road ? 4 : 0);
        if (!road) {
            while (static_cast<int>(a.size()) < n) {
                const TPoint p{at(rng), at(rng)};
                if (a.empty() || !(a.back() == p)) a.push_back(p);
            }
        } else {
            // Steps of 4 to 40 pixels, the heading turning up to 70 degrees at each point.
            double x = at(rng), y = at(rng), h = heading(rng);
            a.push_back(TPoint{static_cast<int>(x), static_cast<int>(y)});
            while (static_cast<int>(a.size()) < n) {
                h += turn(rng);
                const double l = length(rng);
                x = std::clamp(x + l * std::cos(h), 10.0, 190.0);
                y = std::clamp(y + l * std::sin(h), 10.0, 190.0);
                const TPoint p{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
                if (!(a.back() == p)) a.push_back(p);
            }
        }
        const int width = w(rng);
        const bool round = k % 2 != 0;
        Picture layer(200, 200), mine(200, 200);
        LOGBRUSH lb{BS_SOLID, 0, 0};
        const HPEN pen = round ? CreatePen(PS_SOLID, width, 0)
                               : ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_ROUND,
                                              static_cast<uint32_t>(width), &lb, 0, nullptr);
        layerPolyline(layer.canvas(), a, pen);
        DeleteObject(pen);
        TcanvasPixels px;
        ASSERT_TRUE(px.take(mine.canvas()));
        roads += road;
        if (!wideLine(px, a, width, round, 0)) continue;
        ++taken;
        roadsTaken += road;
        EXPECT_TRUE(samePixels(layer, mine))
            << "width " << width << (round ? " round " : " flat ") << pointsOf(a);
    }
    EXPECT_GT(taken, 600);
    EXPECT_GT(roadsTaken, roads / 2);
}

// The kept steps are let go between lines, never while a line holds them: a line whose steps
// carry the kept ones past their most is drawn whole.
TEST_F(StyleTest, KeptStepsLetGoBetweenLines) {
    theManager();
    Picture scratch(300, 300);
    TcanvasPixels px;
    ASSERT_TRUE(px.take(scratch.canvas()));
    int kept = 0;
    for (int dy = -64; dy < 64 && kept < 16380; ++dy)
        for (int dx = -64; dx < 64 && kept < 16380; ++dx)
            if ((dx != 0 || dy != 0) && wideLine(px, Tpoints{{150, 150}, {150 + dx, 150 + dy}}, 3, false, 0))
                ++kept;
    const Tpoints road{{20, 20}, {90, 31}, {160, 47}, {230, 50}, {280, 77}, {250, 150}, {270, 240}};
    Picture layer(300, 300), mine(300, 300);
    LOGBRUSH lb{BS_SOLID, 0, 0};
    const HPEN pen =
        ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_ROUND, 3, &lb, 0, nullptr);
    layerPolyline(layer.canvas(), road, pen);
    DeleteObject(pen);
    ASSERT_TRUE(px.take(mine.canvas()));
    ASSERT_TRUE(wideLine(px, road, 3, false, 0));
    EXPECT_TRUE(samePixels(layer, mine));
}

// A styled map drawn through the manager with the drawers setting the canvas's pixels themselves
// is the map the layer draws: areas with tints and hatches, and lines of every stroke over them.
TEST_F(StyleTest, AStyledMapAsTheLayerDrawsIt) {
    TstyleMan& m = theManager();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cx(-20, 420), cy(-20, 320), radius(8, 60), sides(4, 16);
    std::uniform_real_distribution<double> wobble(-0.3, 0.3);
    std::vector<Tpoints> rings(60);
    for (Tpoints& a : rings) {
        const int x = cx(rng), y = cy(rng), r = radius(rng), n = sides(rng);
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * i / n, d = r * (1 + wobble(rng));
            a.push_back(TPoint{x + static_cast<int>(std::lround(d * std::cos(t))),
                               y + static_cast<int>(std::lround(d * std::sin(t)))});
        }
        a.push_back(a.front());
    }
    const char* fills[][3] = {
        {"left hatch", "light green", "60"},  {"right hatch", "-1", "60"}, {"diamond hatch", "orange", "35"},
        {"cross hatch", "light blue", "100"}, {"solid", "red", "45"},      {"left hatch", "yellow", "0"}};
    const char* strokes[][6] = {{"solid", "0.5", "dark blue", "no", "", ""},
                                {"dashed", "0.3", "red", "yes", "light yellow", "0.6"},
                                {"solid", "1", "yellow", "yes", "black", "0.5"},
                                {"dots", "0.6", "dark green", "no", "", ""},
                                {"dot dash", "0.75", "blue", "no", "", ""},
                                {"dashed", "0.25", "black", "no", "", ""},
                                {"dot dot dash", "0.3", "purple", "yes", "white", "1"},
                                {"solid", "0.2", "dark red", "no", "", ""}};
    Tstyledef sd;
    const auto draw = [&](MapView& v) {
        for (size_t i = 0; i < rings.size(); ++i) {
            const auto* f = fills[i % std::size(fills)];
            sd.clear();
            sd.obType = 6;
            sd.setProperty("fill.type", f[0]);
            sd.setProperty("fill.colour", f[1]);
            sd.setProperty("fill.opacity", f[2]);
            sd.setProperty("fill.hatch.spacing", i % 2 ? "1.5" : "2.5");
            sd.setProperty("fill.hatch.colour", "dark green");
            sd.setProperty("line.width", "0.3");
            sd.setProperty("line.colour", "dark blue");
            m.setStyleDef(&sd);
            m.Polygon(&v.view, rings[i], TiList{});
        }
        // Areas with holes, one of them over the picture's edge.
        m.setStyleDef(&sd);
        for (const int x : {150, 370}) {
            const Tpoints holed{{x, 20},      {x + 90, 35},  {x + 70, 140}, {x - 15, 120}, {x, 20},
                                {x + 20, 50}, {x + 30, 110}, {x + 60, 60},  {x + 20, 50}};
            m.Polygon(&v.view, holed, TiList{5, 4});
        }
        std::mt19937 lineRng(12);
        std::uniform_int_distribution<int> lx(-30, 430), ly(-30, 330), step(-40, 40), points(2, 9);
        for (int i = 0; i < 400; ++i) {
            const auto* k = strokes[i % std::size(strokes)];
            sd.clear();
            sd.obType = 2;
            sd.setProperty("line.type", k[0]);
            sd.setProperty("line.width", k[1]);
            sd.setProperty("line.colour", k[2]);
            sd.setProperty("line.dot colour", i % 3 ? "red" : k[2]);
            sd.setProperty("line.back line", k[3]);
            if (k[4][0]) sd.setProperty("line.back colour", k[4]);
            if (k[5][0]) sd.setProperty("line.back extra width", k[5]);
            m.setStyleDef(&sd);
            Tpoints chain{{lx(lineRng), ly(lineRng)}};
            const int n = points(lineRng);
            while (static_cast<int>(chain.size()) < n)
                chain.push_back(TPoint{chain.back().X + step(lineRng), chain.back().Y + step(lineRng)});
            m.Polyline(&v.view, chain);
        }
        m.setStyleDef(nullptr);
    };
    // On 24- and 32-bit pictures, whose pixels the drawers set each in their own way.
    for (const TPixelFormat depth : {pf24bit, pf32bit}) {
        MapView layer(400, 300), mine(400, 300);
        for (MapView* v : {&layer, &mine}) {
            v->p.bm.setPixelFormat(depth);
            v->p.canvas()->Brush.Color = white;
            v->p.canvas()->FillRect(TRect{0, 0, 400, 300});
        }
        SetDirectPixels(false);
        draw(layer);
        SetDirectPixels(true);
        draw(mine);
        EXPECT_GT(mine.p.inked(), 40000) << (depth == pf32bit ? 32 : 24) << " bits";
        EXPECT_TRUE(samePixels(layer.p, mine.p)) << (depth == pf32bit ? 32 : 24) << " bits";
    }
}

// Stretches of every length from 1 to 24 pixels, from every place in a word, in colours of three
// unlike bytes (a colour kept for two rows, then another), are the layer's FillRect on 24- and
// 32-bit pictures, and leave the pixels either side as they were.
TEST_F(StyleTest, StretchesOfEveryLengthAreTheLayersFill) {
    theManager();
    for (const TPixelFormat depth : {pf24bit, pf32bit}) {
        Picture layer(40, 24 * 8), mine(40, 24 * 8);
        for (Picture* pic : {&layer, &mine}) {
            pic->bm.setPixelFormat(depth);
            pic->canvas()->Brush.Color = 0x5A3C1E;
            pic->canvas()->FillRect(TRect{0, 0, 40, 24 * 8});
        }
        TcanvasPixels px;
        ASSERT_TRUE(px.take(mine.canvas()));
        for (int y = 0; y < 24 * 8; ++y) {
            const int length = y / 8 + 1, x1 = 1 + y % 8;
            const uint32_t colour = 0x123456u + static_cast<uint32_t>(y / 2) * 0x0A0B07u;
            layer.canvas()->Brush.Color = static_cast<TColor>(colour);
            layer.canvas()->FillRect(TRect{x1, y, x1 + length, y + 1});
            px.fill(y, x1, x1 + length, colour);
        }
        EXPECT_TRUE(samePixels(layer, mine)) << (depth == pf32bit ? 32 : 24) << " bits";
    }
}

// Canvases drawn on through the layer: another depth, a world transform, another mix, drawing
// turned off.
TEST_F(StyleTest, CanvasesNotTakenForDirectPixels) {
    theManager();
    TcanvasPixels px;
    Picture plain(20, 20);
    EXPECT_TRUE(px.take(plain.canvas()));
    TBitmap mono;
    mono.setPixelFormat(pf1bit);
    mono.SetSize(20, 20);
    EXPECT_FALSE(px.take(mono.Canvas()));
    Picture turned(20, 20);
    Ttrans t;
    t.move(turned.canvas(), 5, 5, 0.5);
    EXPECT_FALSE(px.take(turned.canvas()));
    t.clear();
    EXPECT_TRUE(px.take(turned.canvas()));
    Picture xor_(20, 20);
    SetROP2(xor_.canvas()->Handle(), R2_XORPEN);
    EXPECT_FALSE(px.take(xor_.canvas()));
    const HRGN nothing = CreateRectRgn(0, 0, 0, 0);
    SelectClipRgn(plain.canvas()->Handle(), nothing);
    DeleteObject(nothing);
    EXPECT_FALSE(px.take(plain.canvas())) << "nothing visible";
    SelectClipRgn(plain.canvas()->Handle(), nullptr);
    SetDirectPixels(false);
    EXPECT_FALSE(px.take(plain.canvas()));
    SetDirectPixels(true);
}

} // namespace
