// The manager's styled drawing of map objects and captions on a view, checked pixel by pixel on
// white 24-bit pictures at 4 pixels a millimetre.
#include "maptest.h"

#include "r_RgnMake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include <unistd.h>

namespace {

constexpr TColor yellow = 0x00FFFF;

// A 60 x 60 square from (20, 20), closed.
const Tpoints square{{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}};

// A polygon style: a fill part of the given type and opacity in blue, a red 1-pixel boundary.
void polygonStyle(Tstyledef& sd, const char* type, const char* opacity) {
    sd.clear();
    sd.obType = 6;
    sd.setProperty("fill.type", type);
    sd.setProperty("fill.colour", "blue");
    sd.setProperty("fill.opacity", opacity);
    sd.setProperty("line.colour", "red");
    sd.setProperty("line.width", "0.25");
}

TEST_F(StyleTest, PolygonsOfFewerThanFourPointsAndInvisiblePolygons) {
    TstyleMan& m = theManager();
    MapView v;
    m.Polygon(&v.view, Tpoints{{30, 40}, {60, 40}, {45, 70}}, TiList{});
    EXPECT_EQ(v.p.at(30, 40), black);
    EXPECT_EQ(v.p.inked(), 1);
    MapView empty;
    m.Polygon(&empty.view, Tpoints{}, TiList{});
    EXPECT_EQ(empty.p.inked(), 0);
    MapView hidden;
    m.invisible = true;
    m.Polygon(&hidden.view, square, TiList{});
    EXPECT_EQ(hidden.p.inked(), 0);
    m.invisible = false;
    EXPECT_EQ(m.ppmm, 4);
}

TEST_F(StyleTest, PolygonFillsBoundariesAndTheSelectedSwitch) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    // A plain fill of opacity 0: the boundary alone.
    polygonStyle(sd, "solid", "0");
    m.setStyleDef(&sd);
    MapView clear;
    m.Polygon(&clear.view, square, TiList{});
    EXPECT_EQ(clear.p.at(50, 50), white);
    EXPECT_EQ(clear.p.at(20, 50), red);
    EXPECT_EQ(clear.p.at(50, 20), red);
    EXPECT_EQ(clear.p.count(blue), 0);

    // Opaque and without boundaries: the fill alone, in the fill colour.
    polygonStyle(sd, "solid", "100");
    m.setStyleDef(&sd);
    m.supressBoundaries = true;
    m.selected = true;
    MapView opaque;
    m.Polygon(&opaque.view, square, TiList{});
    EXPECT_EQ(opaque.p.at(50, 50), blue);
    EXPECT_EQ(opaque.p.count(red), 0);
    EXPECT_FALSE(m.selected) << "a styled polygon clears the selection";

    // A translucent fill with its boundary: the tint inside, the boundary on the outline.
    polygonStyle(sd, "solid", "50");
    m.setStyleDef(&sd);
    m.supressBoundaries = false;
    MapView tinted;
    m.Polygon(&tinted.view, square, TiList{});
    const TColor tint = tinted.p.at(50, 50);
    EXPECT_NE(tint, white);
    EXPECT_NE(tint, blue);
    EXPECT_EQ(tinted.p.at(20, 50), red);
    EXPECT_EQ(tinted.p.at(10, 50), white);
    EXPECT_EQ(m.rm->r, nullptr) << "the polygon's region is freed after the drawing";

    // Quick drawing keeps the selection.
    m.quickpolys = true;
    m.selected = true;
    MapView quick;
    m.Polygon(&quick.view, square, TiList{});
    EXPECT_TRUE(m.selected);
    EXPECT_GT(quick.p.inked(), 0);
    m.quickpolys = false;
    m.selected = false;
}

TEST_F(StyleTest, SelectedPolygonShowsYellowInsideItsOutlineOnly) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    polygonStyle(sd, "left hatch", "60");
    m.setStyleDef(&sd);
    m.supressBoundaries = true;
    m.selected = true;
    MapView v;
    m.Polygon(&v.view, square, TiList{});
    m.supressBoundaries = false;
    // Half the 8-pixel pen shows, inside.
    for (int x = 20; x <= 23; ++x) EXPECT_EQ(v.p.at(x, 50), yellow) << x;
    for (int x = 25; x <= 30; ++x) EXPECT_NE(v.p.at(x, 50), yellow) << x;
    for (int x = 12; x <= 19; ++x) EXPECT_EQ(v.p.at(x, 50), white) << x;
    for (int y = 12; y <= 19; ++y) EXPECT_EQ(v.p.at(50, y), white) << y;
    EXPECT_EQ(v.p.at(50, 21), yellow);
}

TEST_F(StyleTest, PolygonWithHolesAndOuterEdgeBand) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    polygonStyle(sd, "solid", "60");
    sd.setProperty("fill.edge width", "2");
    sd.setProperty("fill.edge colour", "green");
    sd.setProperty("fill.edge opacity", "100");
    sd.setProperty("fill.edge out", "yes");
    m.setStyleDef(&sd);
    MapView v;
    TpolyPoints rings{square, Tpoints{{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}}};
    m.Polygon(&v.view, rings);
    EXPECT_EQ(v.p.at(50, 50), white) << "the hole stays empty";
    EXPECT_NE(v.p.at(30, 50), white);
    EXPECT_NE(v.p.at(16, 50), white) << "the edge band lies outside";
    EXPECT_EQ(v.p.at(5, 50), white);
}

// A view whose box is far larger than its canvas (a map zoomed in, 16,000 pixels square, on a 200
// pixel picture): the polygon's tint and outer band cost what the canvas shows, no memory is
// kept for the rest of the box, and the pixels are those of a view of the canvas's size.
TEST_F(StyleTest, PolygonOnAViewFarLargerThanItsCanvas) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    polygonStyle(sd, "solid", "60");
    sd.setProperty("fill.edge width", "2");
    sd.setProperty("fill.edge colour", "green");
    sd.setProperty("fill.edge opacity", "100");
    sd.setProperty("fill.edge out", "yes");
    m.setStyleDef(&sd);
    const TpolyPoints rings{Tpoints{{-9000, 30}, {15900, 10}, {140, 15900}, {-9000, 30}},
                            Tpoints{{60, 60}, {120, 70}, {90, 130}, {60, 60}}};
    const auto resident = [] {
        unsigned long size = 0, pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lu %lu", &size, &pages) != 2) pages = 0;
            std::fclose(f);
        }
        return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
    };
    MapView canvasSized(200, 200), large(200, 200);
    large.view.box = large.view.xyBox = TRect{0, 0, 16000, 16000};
    // The world where it was: the canvas at the box's top-left corner.
    large.view.centrex = 8000;
    large.view.centrey = 200 - 8000;
    m.Polygon(&canvasSized.view, rings);
    const double before = resident();
    m.Polygon(&large.view, rings);
    EXPECT_LT(resident() - before, 64e6) << "bytes kept";
    m.setStyleDef(nullptr);
    EXPECT_GT(large.p.inked(), 4000);
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(std::memcmp(large.p.bm.ScanLine(y), canvasSized.p.bm.ScanLine(y), 600), 0) << "row " << y;
}

TEST_F(StyleTest, PolylineMarkers) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    lineStyle(sd, {{"colour", "black"}, {"width", "0.25"}});
    m.setStyleDef(&sd);
    m.showLineEnds = true;
    MapView one;
    m.Polyline(&one.view, Tpoints{{50, 50}});
    EXPECT_EQ(one.p.inked(), 0);

    // Direction markers: the blue picture at both ends, the other one between.
    m.showLineEnds = false;
    m.showvertices = 2;
    MapView open(240, 100);
    m.Polyline(&open.view, Tpoints{{30, 50}, {120, 50}, {210, 50}});
    const auto near = [](Picture& p, int x, int y, int colour) {
        int n = 0;
        for (int yy = y - 12; yy <= y + 12; ++yy)
            for (int xx = x - 12; xx <= x + 12; ++xx) {
                const TColor c = p.at(xx, yy);
                n += std::abs((c & 0xFF) - (colour & 0xFF)) <= 24 &&
                     std::abs(((c >> 8) & 0xFF) - ((colour >> 8) & 0xFF)) <= 24 &&
                     std::abs(((c >> 16) & 0xFF) - ((colour >> 16) & 0xFF)) <= 24;
            }
        return n;
    };
    EXPECT_GT(near(open.p, 30, 50, 0xFF0000), 3);
    EXPECT_GT(near(open.p, 210, 50, 0xFF0000), 3);
    EXPECT_GT(near(open.p, 120, 50, 0xEAC8AC), 3);
    EXPECT_EQ(near(open.p, 120, 50, 0xFF0000), 0);
    // The markers point across the line: below it for a line running to the right.
    EXPECT_GT(open.p.inked(110, 52, 130, 62), 3);
    EXPECT_EQ(open.p.inked(110, 38, 130, 48), 0);

    // A closed line has no direction at its first point: a red circle of radius 6 there.
    MapView closed;
    m.Polyline(&closed.view, square, true);
    EXPECT_EQ(closed.p.at(20, 14), red);
    EXPECT_EQ(closed.p.at(14, 20), red);

    // Vertex squares, and the selection mode's dotted line.
    m.showvertices = 1;
    MapView squares;
    m.Polyline(&squares.view, Tpoints{{30, 50}, {120, 50}});
    EXPECT_EQ(squares.p.row(49, 28, 32), ".rrr.");
    m.showvertices = 0;
    m.showLineEnds = true;
    MapView ends;
    m.Polyline(&ends.view, Tpoints{{30, 50}, {120, 50}});
    EXPECT_EQ(ends.p.at(30, 46), red);
    EXPECT_EQ(ends.p.at(30, 48), yellow);
    m.showLineEnds = false;
}

TEST_F(StyleTest, PolylineThroughTheManagerIsTheLineDrawers) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    lineStyle(sd, {{"type", "dashed"}, {"colour", "dark blue"}, {"width", "0.5"}});
    m.setStyleDef(&sd);
    const Tpoints chain{{10, 10}, {90, 80}, {180, 20}};
    MapView viaManager;
    m.Polyline(&viaManager.view, chain);
    Picture direct;
    m.ppmm = 4;
    TlineDraw line;
    line.load(&sd);
    line.Draw(direct.canvas(), chain, false);
    EXPECT_TRUE(viaManager.p.same(direct));
    EXPECT_GT(direct.inked(), 100);
}

TEST_F(StyleTest, PointsAndTextObjects) {
    TstyleMan& m = theManager();
    SymbolLog log;
    log.attach(m);
    Tstylesetrec set("");
    Tstyledef sd;
    sd.ssr = &set;
    sd.obType = 1;
    sd.setProperty("symbol.size", "3");
    m.selected = true;
    MapView v;
    m.Point(&v.view, 50, 50, &sd);
    ASSERT_EQ(log.sizes.size(), 1u);
    EXPECT_EQ(log.places[0], (TPoint{50, 50}));
    EXPECT_EQ(log.sizes[0], 12);
    EXPECT_EQ(v.p.at(50, 40), yellow) << "the selection ring";
    m.selected = false;
    m.onSymbolDraw = nullptr;

    // A text object of one point is unrotated; along two points it turns with them.
    Tstyledef text;
    text.obType = 20;
    text.caption = "Meridian";
    text.setProperty("text.height", "16");
    MapView flat(200, 200);
    m.TextObject(&flat.view, Txyvalues{{100, 100}}, &text);
    const TRect a = flat.p.inkBox();
    EXPECT_GT(a.Width(), 2 * a.Height());
    MapView turned(200, 200);
    m.TextObject(&turned.view, Txyvalues{{100, 100}, {100, 150}}, &text);
    const TRect b = turned.p.inkBox();
    EXPECT_GT(b.Height(), 2 * b.Width());
    EXPECT_EQ(m.styleDef(), &text);
    m.setStyleDef(nullptr);
}

TEST_F(StyleTest, CaptionsAtPointsAndAlongLines) {
    TstyleMan& m = theManager();
    SymbolLog log;
    log.attach(m);
    Tstylesetrec set("");
    Tstyledef sd;
    sd.ssr = &set;
    sd.obType = 2;
    sd.setProperty("caption.height", "3");
    m.setStyleDef(&sd);

    // Only section signs and no symbol: nothing.
    MapView none;
    m.DrawCaption(&none.view, 100, 50, "\xC2\xA7\xC2\xA7");
    EXPECT_EQ(none.p.inked(), 0);
    MapView some;
    m.DrawCaption(&some.view, 100, 50, "A\xC2\xA7" "b");
    EXPECT_GT(some.p.inked(), 0);
    // The caption drawer's measure may differ from its drawing by a pixel at the far edges.
    const TRect drawn = m.LastCaptionBox;
    const TRect measured = m.MeasureCaption(&some.view, 100, 50, noTip, 0, 0, "Ab");
    EXPECT_EQ(drawn.Left, measured.Left);
    EXPECT_EQ(drawn.Top, measured.Top);
    EXPECT_NEAR(drawn.Right, measured.Right, 1);
    EXPECT_NEAR(drawn.Bottom, measured.Bottom, 1);
    EXPECT_TRUE(m.MeasureCaption(&some.view, 100, 50, noTip, 0, 0, "").IsEmpty());

    // Below a line running right to left: turned twice, so upright, and below the line.
    sd.setProperty("caption.location", "label below");
    m.setStyleDef(&sd);
    MapView below;
    m.DrawLineCaption(&below.view, 100, 50, -1, 0, "Road");
    EXPECT_EQ(m.LastCaptionAngle, 0);
    EXPECT_GE(below.p.inkBox().Top, 50);
    sd.setProperty("caption.location", "label above");
    m.setStyleDef(&sd);
    MapView above2;
    m.DrawLineCaption(&above2.view, 100, 50, -1, 0, "Road");
    EXPECT_LE(above2.p.inkBox().Bottom, 50);
    EXPECT_EQ(m.LastCaptionAngle, 0);
    // Along the line: turned with it.
    sd.setProperty("caption.location", "label centred on line");
    m.setStyleDef(&sd);
    MapView along(200, 200);
    m.DrawLineCaption(&along.view, 100, 100, 0, 1, "Road");
    EXPECT_DOUBLE_EQ(m.LastCaptionAngle, std::numbers::pi / 2);

    // Above and below a sloping line: the caption is moved along the turned normal, so that none
    // of it lies on the line's pixels or beyond them, at any slope and either way along the line.
    for (const char* location : {"label above", "label below"})
        for (const int degrees : {0, 20, 45, 70, -35, -60, 160, 225, 300}) {
            SCOPED_TRACE(std::string(location) + " " + std::to_string(degrees));
            sd.setProperty("caption.location", location);
            m.setStyleDef(&sd);
            const double a = degrees * std::numbers::pi / 180;
            double dx = std::cos(a), dy = std::sin(a);
            const int ex = static_cast<int>(std::lround(140 * dx)),
                      ey = static_cast<int>(std::lround(140 * dy));
            MapView line(300, 300), slope(300, 300);
            m.Polyline(&line.view, Tpoints{{150 - ex, 150 - ey}, {150 + ex, 150 + ey}});
            m.DrawLineCaption(&slope.view, 150, 150, ex, ey, "Road name");
            // The side the caption stands on: above the upright text, or below it.
            if (ex < 0 || (ex == 0 && ey < 0)) {
                dx = -dx;
                dy = -dy;
            }
            const double side = std::string(location) == "label above" ? 1 : -1;
            double nearest = 1e9;
            int ink = 0, onTheLine = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 300; ++x)
                    if (slope.p.at(x, y) != white) {
                        ++ink;
                        onTheLine += line.p.at(x, y) != white;
                        nearest = std::min(nearest, side * ((x - 150) * dy - (y - 150) * dx));
                    }
            EXPECT_GT(ink, 50);
            EXPECT_EQ(onTheLine, 0);
            EXPECT_GT(nearest, -1);
        }

    // An empty value with a caption symbol: the symbol alone at the point, as location 1.
    sd.setProperty("caption.location", "label below");
    sd.setProperty("caption.symbol.type", "solid square");
    m.setStyleDef(&sd);
    log.clear();
    MapView symbolOnly;
    m.DrawLineCaption(&symbolOnly.view, 100, 50, -1, 0, "");
    ASSERT_EQ(log.sizes.size(), 1u);
    EXPECT_EQ(log.places[0].X, 100);
    EXPECT_EQ(log.places[0].Y, 50);
    EXPECT_EQ(m.LastCaptionAngle, 0);
    EXPECT_EQ(m.defSymbol->symbolType, "solid circle");
    m.onSymbolDraw = nullptr;
    m.setStyleDef(nullptr);
}

} // namespace
