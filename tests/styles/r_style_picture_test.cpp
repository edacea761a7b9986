// The pictures of the manager's drawing that a person looks at, written beside the test program: a
// map of styled polygons, lines, points, text objects and captions with the selection and vertex
// modes (styles_map.png); legend patches of every kind of style, strips of colour and style
// ranges, and numeric, text and terrain legends (styles_legends.png).
#include "maptest.h"

#include "r_wic.h"

#include <cmath>

namespace {

void heading(TCanvas* c, int x, int y, const std::string& text) {
    pictureText(c, x, y, text, 14, fsBold, 0x000000);
}

void note(TCanvas* c, int x, int y, const std::string& text) {
    pictureText(c, x, y, text, 11, 0, 0x404040);
}

// A host's symbols: a disc in the symbol's colour with a dark rim.
void discSymbol(TObject* sender) {
    // The cast is unchecked, so this handler may only be assigned where the sender is a
    // TsymbolDraw. It draws on the canvas which that object carries and leaves the pen and brush
    // there changed, so code drawing afterwards must set its own.
    auto* s = static_cast<TsymbolDraw*>(sender);
    TCanvas* c = s->canvas;
    c->Pen.Color = 0x202020;
    c->Pen.Width = 1;
    c->Brush.Style = bsSolid;
    c->Brush.Color = s->colour;
    // The radius is half the size but at least 2 pixels, so a tiny symbol still shows: a size of 1
    // halves and truncates to 0, which is lifted to 2, rather than giving an empty ellipse.
    const int r = std::max(2, static_cast<int>(s->size / 2));
    c->Ellipse(s->xi - r, s->yi - r, s->xi + r, s->yi + r);
}

// A ragged ring of n points round (cx, cy).
Tpoints blob(int cx, int cy, int radius, int n, double wobble) {
    Tpoints a;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        // The two waves push the radius off its nominal value by at most 1.5 times wobble. With a
        // radius of 55 and a wobble of 0.12 it stays between about 45 and 65 pixels; a wobble of 0
        // gives a plain circle.
        const double r = radius * (1 + wobble * std::sin(3 * t) + wobble / 2 * std::cos(5 * t));
        a.push_back(TPoint{cx + static_cast<int>(std::lround(r * std::cos(t))),
                           cy + static_cast<int>(std::lround(r * std::sin(t)))});
    }
    // The first point is repeated to close the ring, so the result holds n + 1 points. n must be
    // at least 1, because an empty list has no front to repeat.
    a.push_back(a.front());
    return a;
}

Tpoints wave(int x, int y, int length, int amplitude) {
    Tpoints a;
    // Thirteen points cover 7.2 radians, a little more than one period. Y grows downwards, so a
    // positive sine lies lower in the picture: point 3 (1.8 radians) is in the trough and point 8
    // (4.8 radians) on the crest. The map picture places its captions by these indices, so a
    // change to the step or the count moves them off the bends.
    for (int i = 0; i <= 12; ++i)
        a.push_back(TPoint{x + length * i / 12, y + static_cast<int>(std::lround(amplitude * std::sin(i * 0.6)))});
    return a;
}

// Rebuilds a definition from nothing, so that no property of the previous picture cell leaks into
// the next. The style set is read before clear() and put back after it, which keeps the definition
// tied to its set. Whatever is assigned directly to the definition, such as a caption, has to
// follow this call.
void style(Tstyledef& sd, int obType, std::initializer_list<std::pair<const char*, const char*>> props) {
    const Tstylesetrec* keep = sd.ssr;
    sd.clear();
    sd.ssr = const_cast<Tstylesetrec*>(keep);
    sd.obType = obType;
    for (const auto& [key, value] : props) sd.setProperty(key, value);
}

// Each cell of the picture follows the same order: fill a definition, hand it to the manager,
// switch on a drawing mode, draw, then label. The modes are members of the manager and not of the
// style, so each one stays in force for later cells until it is switched off again.
TEST_F(StyleTest, PictureOfAStyledMap) {
    TstyleMan& m = theManager();
    m.onSymbolDraw = discSymbol;
    MapView v(1200, 820);
    TCanvas* c = v.p.canvas();
    Tstylesetrec set("");
    Tstyledef sd;
    sd.ssr = &set;

    heading(c, 10, 6, "Polygons: tint, hatches, dots, edge bands in and out, a hole, opaque");
    const char* fills[][4] = {
        {"solid", "light blue", "60", "tint 60 %"},
        {"left hatch", "green:40", "60", "2 mm hatch on a tint"},
        {"cross hatch", "-1", "60", "cross hatch"},
        {"dots", "255,220,180", "60", "dots"},
        {"solid", "yellow", "100", "opaque"},
    };
    // Each row of the table gives the fill type, colour, opacity and label. The hatch settings are
    // passed for every row, including the solid ones. Centres run from x = 90 to 690 in steps of
    // 150, and a blob reaches at most about 65 pixels from its centre, so neighbours stay apart.
    for (int i = 0; i < 5; ++i) {
        style(sd, 6, {{"fill.type", fills[i][0]},
                      {"fill.colour", fills[i][1]},
                      {"fill.opacity", fills[i][2]},
                      {"fill.hatch.spacing", "2"},
                      {"fill.hatch.colour", "dark green"},
                      {"line.width", "0.3"},
                      {"line.colour", "dark blue"}});
        m.setStyleDef(&sd);
        m.Polygon(&v.view, blob(90 + i * 150, 110, 55, 20, 0.12), TiList{});
        note(c, 40 + i * 150, 180, fills[i][3]);
    }
    style(sd, 6, {{"fill.type", "solid"},
                  {"fill.colour", "orange"},
                  {"fill.opacity", "40"},
                  {"fill.edge width", "3"},
                  {"fill.edge colour", "red"},
                  {"fill.edge opacity", "70"},
                  {"fill.edge graded", "yes"},
                  {"line.colour", "red"}});
    m.setStyleDef(&sd);
    // Two rings about the same centre form one polygon: the wobbly outer ring of radius 60 and a
    // plain circle of radius 22, which is the hole.
    m.Polygon(&v.view, TpolyPoints{blob(850, 110, 60, 20, 0.1), blob(850, 110, 22, 12, 0)});
    note(c, 800, 180, "graded edge inside, hole");
    // Only the side and the colour of the band change here. The width of 3, the opacity of 70 and
    // the grading set for the previous polygon are still in the definition.
    sd.setProperty("fill.edge out", "yes");
    sd.setProperty("fill.edge colour", "blue");
    m.Polygon(&v.view, blob(1050, 110, 50, 20, 0.1), TiList{});
    note(c, 1000, 180, "edge band outside");

    heading(c, 10, 206, "Selection, quick, ghost and translucent quick drawing");
    style(sd, 6, {{"fill.type", "right hatch"}, {"fill.colour", "light green"}, {"line.colour", "dark green"}, {"line.width", "0.4"}});
    m.setStyleDef(&sd);
    // This stays on until after the translucent polygon, so the quick, ghost and translucent cells
    // are drawn with the selection on as well.
    m.selected = true;
    m.Polygon(&v.view, blob(90, 300, 55, 20, 0.12), TiList{});
    note(c, 50, 370, "selected");
    // The quick cells get their colours from the canvas here and not from a style property. The
    // numbers are in blue, green, red order: 0x800000 is a dark blue pen and 0xC0E0FF a pale
    // orange brush.
    c->Pen.Color = 0x800000;
    c->Brush.Color = 0xC0E0FF;
    m.quickpolys = true;
    m.Polygon(&v.view, blob(240, 300, 55, 20, 0.12), TiList{});
    note(c, 210, 370, "quick");
    m.quickpolys = false;
    m.ghost = true;
    m.Polygon(&v.view, blob(390, 300, 55, 20, 0.12), TiList{});
    note(c, 360, 370, "ghost");
    m.ghost = false;
    m.quicktransparent = true;
    m.quickpolys = true;
    c->Brush.Color = 0x0080FF;
    m.Polygon(&v.view, blob(540, 300, 55, 20, 0.12), TiList{});
    note(c, 480, 370, "quick, translucent");
    m.quicktransparent = false;
    m.quickpolys = false;
    m.selected = false;
    m.selectedShowVertices = true;
    // With 12 points in place of 20, the vertices lie about 29 pixels apart along the ring instead
    // of about 17.
    m.Polygon(&v.view, blob(690, 300, 55, 12, 0.12), TiList{});
    note(c, 640, 370, "vertices of the selection");
    m.selectedShowVertices = false;

    heading(c, 10, 396, "Lines: plain, cased dashes, road; vertex modes 1, 2, 3; line ends; selected");
    // Restyles the shared definition and draws one wave from x = 30 to 360. The definition is left
    // as the last call made it, so later drawing must restyle it first.
    const auto line = [&](int y, std::initializer_list<std::pair<const char*, const char*>> props) {
        style(sd, 2, props);
        m.setStyleDef(&sd);
        m.Polyline(&v.view, wave(30, y, 330, 14));
    };
    line(440, {{"line.colour", "dark blue"}, {"line.width", "0.5"}});
    line(490, {{"line.type", "dashed"}, {"line.colour", "red"}, {"line.back line", "yes"}, {"line.back colour", "light yellow"}, {"line.back extra width", "0.6"}});
    line(540, {{"line.width", "1"}, {"line.colour", "yellow"}, {"line.back line", "yes"}, {"line.back colour", "black"}, {"line.back extra width", "0.5"}, {"line.finish.type", "arrow"}, {"line.finish.size", "3"}});
    // The rows at 440, 490 and 540 stand level with the three styled lines to their left. The gray
    // style of the last pass remains current for the closed ring and the selected line that
    // follow.
    for (int mode = 1; mode <= 3; ++mode) {
        m.showvertices = mode;
        style(sd, 2, {{"line.colour", "gray"}, {"line.width", "0.3"}});
        m.setStyleDef(&sd);
        m.Polyline(&v.view, wave(420, 440 + (mode - 1) * 50, 330, 14));
        note(c, 760, 432 + (mode - 1) * 50, "vertices " + std::to_string(mode));
    }
    m.showvertices = 2;
    m.Polyline(&v.view, blob(880, 500, 45, 9, 0.1), true);
    note(c, 850, 556, "closed, mode 2");
    m.showvertices = 0;
    m.showLineEnds = true;
    m.selected = true;
    m.Polyline(&v.view, wave(960, 470, 200, 14));
    note(c, 990, 500, "selected, line ends");
    m.selected = false;
    m.showLineEnds = false;

    heading(c, 10, 586, "Points, text objects and captions");
    style(sd, 1, {{"symbol.size", "4"}, {"symbol.colour", "red"}});
    // The selection is switched on for the fourth point only, and has to be cleared after the loop
    // because the last pass leaves it on.
    for (int i = 0; i < 4; ++i) {
        m.selected = i == 3;
        m.Point(&v.view, 50 + i * 50, 640, &sd);
    }
    m.selected = false;
    note(c, 40, 670, "points (the last selected)");
    Tstyledef text;
    style(text, 20, {{"text.height", "22"}, {"text.colour", "dark blue"}, {"text.font", "Arial"}});
    text.caption = "Vantorel";
    // Text objects take map coordinates with y growing upwards, so a pixel row is written as 820
    // minus the row. A single point gives flat text. The pair below runs from pixel (470, 690) to
    // (560, 610), a rise of 80 over 90, so that text is turned by about 42 degrees.
    m.TextObject(&v.view, Txyvalues{{300, 820 - 640}}, &text);
    m.TextObject(&v.view, Txyvalues{{470, 820 - 690}, {560, 820 - 610}}, &text);
    note(c, 300, 700, "text objects: flat and turned");
    Tstyledef cap;
    cap.ssr = &set;
    style(cap, 2, {{"line.colour", "dark yellow"}, {"line.width", "0.5"}, {"caption.height", "2.5"}, {"caption.location", "label above"}});
    m.setStyleDef(&cap);
    const Tpoints road = wave(640, 650, 300, 20);
    m.Polyline(&v.view, road);
    // A caption knows the line by a point and a direction only: above the road at its crest and
    // below it in its trough (written from right to left), the road curves away from either. None
    // of the road's pixels under a caption's whole box may be covered.
    MapView roadAlone(1200, 820);
    // The same road in the same style on an empty view serves as the reference: whatever is not
    // white there is road. It must be drawn while the style is still the one used for the road in
    // the main view.
    m.Polyline(&roadAlone.view, road);
    // Clips the box to the canvas, then compares the two views at each road pixel. A pixel counts
    // as covered if its colour differs at all, and the first such pixel is kept for the message.
    // The number of road pixels under the box is reported but not tested.
    auto roadShows = [&](const TRect& box, const char* which) {
        SCOPED_TRACE(which);
        int covered = 0, under = 0;
        TPoint first{-1, -1};
        for (int y = std::max(box.Top, 0); y < std::min(box.Bottom, 820); ++y)
            for (int x = std::max(box.Left, 0); x < std::min(box.Right, 1200); ++x)
                if (roadAlone.p.at(x, y) != white) {
                    ++under;
                    if (v.p.at(x, y) != roadAlone.p.at(x, y) && covered++ == 0) first = TPoint{x, y};
                }
        EXPECT_EQ(covered, 0) << "of " << under
                              << " pixels of the road under the caption's box, the first at " << first.X
                              << ", " << first.Y;
    };
    // The direction is taken from the points on either side of the crest, 7 and 9, which gives
    // (50, 2), almost level. The box must be checked before the next caption is drawn, since it
    // describes the last one.
    m.DrawLineCaption(&v.view, road[8].X, road[8].Y, road[9].X - road[7].X, road[9].Y - road[7].Y, "above");
    roadShows(m.LastCaptionBox, "above");
    cap.setProperty("caption.location", "label below");
    m.setStyleDef(&cap);
    // The neighbours are subtracted the other way round, point 2 minus point 4, so the direction
    // is (-50, 5) and the text runs from right to left.
    m.DrawLineCaption(&v.view, road[3].X, road[3].Y, road[2].X - road[4].X, road[2].Y - road[4].Y, "below");
    roadShows(m.LastCaptionBox, "above");
    cap.setProperty("caption.location", "label centred on line");
    m.setStyleDef(&cap);
    // No check of the road follows, because a caption centred on the line is meant to lie over it.
    m.DrawLineCaption(&v.view, road[6].X, road[6].Y, road[7].X - road[6].X, road[7].Y - road[6].Y, "along");
    // A leader is the caller's choice: no style part turns it on.
    m.caption->panel->arrowType = ahSimple;
    m.DrawCaption(&v.view, 1050, 640, 1010, 700, "Pointer\xC2\xA7");
    note(c, 640, 700, "captions above, along and below a line; a caption given a tip");
    // The manager is used beyond this test, while the style definitions and their set are locals.
    // Both links are cut here, ahead of the ASSERT below that can leave the function early, so the
    // manager is not left pointing at destroyed objects.
    m.onSymbolDraw = nullptr;
    m.setStyleDef(nullptr);

    // A picture, not a blank: every band of it has ink.
    EXPECT_GT(v.p.inked(20, 40, 1180, 200), 20000);
    // The counted areas begin 24 pixels below the y of their headings (206 to 230, 396 to 420, 586
    // to 610). The limits are rough lower bounds on ink and say nothing about its shape or colour.
    EXPECT_GT(v.p.inked(20, 230, 760, 380), 10000);
    EXPECT_GT(v.p.inked(20, 420, 1180, 580), 5000);
    EXPECT_GT(v.p.inked(20, 610, 1180, 720), 2000);

    const std::string png = besideTheProgram("styles_map.png");
    Twic wic(&v.p.bm);
    ASSERT_TRUE(wic.SaveAs(png)) << wic.err();
    // Reading the file back shows that it decodes to a picture of the same size; its pixels are
    // not compared.
    Twic back(png);
    EXPECT_EQ(back.width(), v.p.bm.Width());
    EXPECT_EQ(back.height(), v.p.bm.Height());
}

TEST_F(StyleTest, PictureOfLegends) {
    TstyleMan& m = theManager();
    m.onSymbolDraw = discSymbol;
    Picture p(1300, 980);
    TCanvas* c = p.canvas();
    Tstylesetrec set("");
    // The range strips and the point legend refer to styles by name, such as Church, Sea and Road,
    // and are given this set to find them in.
    fillSample(set);
    Tstyledef sd;
    sd.ssr = &set;

    heading(c, 10, 6, "Patches: point, line, rectangle and round fills, edge, compound, text; enabled and disabled");
    // Draws a pale frame one pixel outside the box and then the patch within it. The brush is
    // clear only for the frame, so that the rectangle is not filled, and is made solid again
    // before the patch is drawn.
    const auto patch = [&](int x, int y, bool enabled) {
        m.setStyleDef(&sd);
        const TRect box{x, y, x + 120, y + 60};
        c->Pen.Color = 0xE0E0E0;
        c->Brush.Style = bsClear;
        c->Rectangle(TRect{box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1});
        c->Brush.Style = bsSolid;
        m.Patch(c, box, 4, true, enabled);
    };
    int x = 20;
    // Draws the enabled patch above the disabled one and moves x on by 140, a patch of 120 and a
    // gap of 20. The eight calls therefore start at 20 to 1000, and their order fixes their
    // places.
    const auto both = [&](const char* what) {
        patch(x, 40, true);
        patch(x, 120, false);
        note(c, x, 185, what);
        x += 140;
    };
    style(sd, 1, {{"symbol.size", "4"}, {"symbol.colour", "red"}});
    both("point");
    style(sd, 2, {{"line.colour", "red"}, {"line.width", "0.6"}, {"line.type", "dashed"}});
    both("line");
    style(sd, 6, {{"fill.type", "cross hatch"}, {"fill.colour", "light blue"}, {"line.colour", "dark blue"}});
    both("rectangular fill");
    style(sd, 6, {{"fill.type", "dots"}, {"fill.colour", "255,220,180"}, {"line.colour", "150,75,0"}});
    sd.rectangularPreview = false;
    both("round fill");
    style(sd, 6, {{"fill.type", "solid"}, {"fill.colour", "yellow"}, {"fill.edge width", "9"}, {"fill.edge colour", "red"}, {"fill.edge opacity", "80"}});
    both("edge (limited to 4 mm)");
    style(sd, 53, {{"fill.type", "left hatch"}, {"fill.colour", "green"}, {"symbol.colour", "blue"}, {"symbol.size", "3"}});
    both("compound");
    style(sd, 20, {{"text.colour", "dark blue"}});
    sd.caption = "Abc";
    both("text");
    style(sd, 6, {{"fill.colour", "orange"}, {"fill.opacity", "100"}, {"line.colour", "black"}});
    both("opaque");

    heading(c, 10, 216, "Range strips: solid, graded, and bands of point, fill and line styles");
    TcolourRange strip;
    strip.setdef("type=range\r\nband 0=mincolour=red,maxcolour=red\r\nband 1=mincolour=orange,maxcolour=orange,min=10\r\n"
                 "band 2=mincolour=green,maxcolour=green,min=20\r\nband 3=mincolour=blue,maxcolour=blue,min=30");
    m.RangePatch(c, TRect{20, 250, 320, 290}, &set, &strip, 4);
    m.RangePatch(c, TRect{20, 300, 320, 340}, &set, &strip, 4, false);
    TcolourRange graded;
    graded.TerrainColours(300);
    m.RangePatch(c, TRect{360, 250, 660, 290}, &set, &graded, 4);
    TcolourRange points;
    points.setdef("type=range\r\nrange type=point\r\n"
                  "band 0=mincolour=red,minsize=2,maxcolour=red,maxsize=2,style=\"Church\"\r\n"
                  "band 1=mincolour=blue,minsize=2,maxcolour=dark blue,maxsize=5,style=\"Church\",min=50");
    m.RangePatch(c, TRect{360, 300, 660, 360}, &set, &points, 4);
    TcolourRange fills;
    fills.setdef("type=range\r\nrange type=fill\r\nband 0=mincolour=red,style=\"Sea\"\r\nband 1=mincolour=red,style=\"Woodland\",min=5");
    m.RangePatch(c, TRect{700, 250, 1000, 300}, &set, &fills, 4);
    TcolourRange lines;
    lines.setdef("type=range\r\nrange type=line\r\nband 0=mincolour=red,style=\"Road\"\r\nband 1=mincolour=red,style=\"Track\",min=5");
    m.RangePatch(c, TRect{700, 310, 1000, 360}, &set, &lines, 4);
    m.actualSizePointsInPatch = false;
    note(c, 20, 365, "colour strips (the second disabled); terrain; point bands with arrows; fill bands; line bands");

    heading(c, 10, 392, "Legends: numeric, graded, text, terrain, point styles");
    TcolourRange numeric;
    // Colours of bands as numbers (0x00BBGGRR): a band's items are separated by commas.
    numeric.setdef("type=range\r\ntop value=40\r\nlegend title=Rainfall\r\nlegend user units=mm\r\nlegend back colour=255,250,235\r\n"
                   "band 0=mincolour=13434879,maxcolour=13434879\r\nband 1=mincolour=11852449,maxcolour=11852449,min=10\r\n"
                   "band 2=mincolour=12891713,maxcolour=12891713,min=20\r\nband 3=mincolour=11034146,maxcolour=11034146,min=30");
    // Each band ends where the next begins, and the last one, from 30, is closed by the top value
    // of 40.
    numeric.DrawLegend(c, 20, 420, 3);
    TcolourRange smooth;
    smooth.setdef("type=range\r\ntop value=30\r\nlegend title=Temperature\r\nlegend back colour=white\r\n"
                  "band 0=mincolour=blue,maxcolour=white,mode=use max\r\nband 1=mincolour=yellow,min=10,caption=mild\r\n"
                  "band 2=mincolour=42495,min=20,maxcolour=red,mode=use max");
    smooth.DrawLegend(c, 270, 420, 3);
    TcolourRange words;
    words.setdef("type=range\r\nas strings=yes\r\nlegend title=Woods\r\nband 0=mincolour=green,string=oak\r\n"
                 "band 1=mincolour=5283840,string=ash\r\nband 2=mincolour=dark yellow,string=beech\r\nall others=other woods");
    words.DrawLegend(c, 520, 420, 3);
    TcolourRange terrain;
    terrain.UKterraincolours();
    terrain.legTitle = "Height";
    terrain.LegTerrain = true;
    terrain.DrawLegend(c, 770, 420, 3);
    TcolourRange pointLegend;
    // DrawLegend takes no style set as an argument, unlike RangePatch, so the range itself has to
    // carry the one that holds Church.
    pointLegend.ssr = &set;
    pointLegend.setdef(
        "type=range\r\nrange type=point\r\ntop value=100\r\nlegend title=Visitors\r\n"
        "band 0=mincolour=red,minsize=2,maxcolour=red,maxsize=2,style=\"Church\"\r\n"
        "band 1=mincolour=blue,minsize=2,maxcolour=dark blue,maxsize=5,style=\"Church\",min=50");
    pointLegend.DrawLegend(c, 1020, 420, 3);

    heading(c, 10, 690, "Legends of many bands, and of bands and values together");
    // Builds count bands, each one unit wide; band 0 has no minimum and the top value closes the
    // last. Blue and green rise by 12 a band while red stays at 0x30, so band 5 is 0x3C3C30. The
    // remainder keeps both bytes at 180 or less, so neither overflows, and the colours repeat from
    // band 16.
    const auto manyBands = [](int count) {
        std::string def = "type=range\r\ntop value=" + std::to_string(count) +
                          "\r\nlegend title=" + std::to_string(count) + " bands";
        for (int i = 0; i < count; ++i)
            def += "\r\nband " + std::to_string(i) +
                   "=mincolour=" + std::to_string(0x0C0C00 * (i % 16) + 0x30) +
                   (i > 0 ? ",min=" + std::to_string(i) : std::string());
        return def;
    };
    TcolourRange twelve;
    twelve.setdef(manyBands(12));
    twelve.legHeight = 40;
    twelve.DrawLegend(c, 20, 720, 3);
    TcolourRange thirty;
    thirty.setdef(manyBands(30));
    thirty.legHeight = 60;
    thirty.DrawLegend(c, 270, 720, 3);
    // The flag picks the title, the column and the width of band 1, so it must be 0 or 1. The band
    // with the long caption runs from 10 to 12, a fifteenth of the scale, or from 10 to 20, a
    // third of it.
    for (const int tall : {0, 1}) {
        TcolourRange mixed;
        mixed.setdef(
            std::string("type=range\r\ntop value=30\r\nlegend title=") + (tall ? "Room" : "No room") +
            " for the caption\r\nband 0=mincolour=red\r\nband 1=mincolour=blue,maxcolour=white,mode=use max,"
            "min=10,caption=a rather long caption of a band\r\nband 2=mincolour=green,min=" +
            (tall ? "20" : "12"));
        mixed.DrawLegend(c, 520 + 250 * tall, 720, 3);
    }
    // The bands are of very unequal width: 5, 2, 2, 11 and 20 units of 40. Captions and plain
    // values thus have to share the crowded low end of the bar.
    TcolourRange values;
    values.setdef(
        "type=range\r\ntop value=40\r\nlegend title=Depth\r\nlegend user units=m\r\n"
        "band 0=mincolour=navy,maxcolour=blue,mode=use max,caption=the deepest water of the lake\r\n"
        "band 1=mincolour=blue,maxcolour=aqua,mode=use max,min=5\r\n"
        "band 2=mincolour=aqua,maxcolour=white,mode=use max,min=7,caption=shallows\r\n"
        "band 3=mincolour=green,min=9\r\nband 4=mincolour=olive,min=20,caption=dry land");
    values.DrawLegend(c, 1020, 720, 3);
    m.onSymbolDraw = nullptr;
    m.setStyleDef(nullptr);

    EXPECT_GT(p.inked(20, 40, 1140, 180), 20000);
    EXPECT_GT(p.inked(20, 250, 1000, 360), 20000);
    EXPECT_GT(p.inked(20, 420, 1260, 660), 40000);
    EXPECT_GT(p.inked(20, 720, 1260, 960), 20000);
    // The legends' captions stand whole where they belong: the rainfall legend's title at its
    // margin, its bands' values in the middles of their bands (the bar from 467 to 642, 140 to
    // 152 right of the margin), the woods' texts beside their entries.
    LegendCaptions rainfall(p, 3, 0xEBFAFF), rainfallTitle(p, 3, 0xEBFAFF, 4);
    // The background passed to the caption reader is the legend's own, 255,250,235, written in
    // blue, green, red order: 235 is EB, 250 is FA and 255 is FF. The two must change together.
    EXPECT_TRUE(rainfallTitle.showsFromTop("Rainfall", 38, 438));
    const double scale = (642 - 467) / 40.0;
    // Maps a value to its pixel row, with 0 at the bottom (642) and 40 at the top (467), at 4.375
    // pixels a unit. A value of 10 gives 642 - 44 = 598.
    const auto yOf = [scale](double v) { return 642 - static_cast<int>(std::lround(v * scale)); };
    const char* rain[] = {"0...9 mm", "10...19 mm", "20...29 mm", "30...39 mm"};
    // The expected row is the middle of the band: (598 + 642) / 2 = 620 for the first and (467 +
    // 511) / 2 = 489 for the last, whose upper edge is the top of the bar. The column, 143, is the
    // legend's left edge of 20 plus 123, the same offset as used for the woods.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rainfall.shows(rain[i], 143, ((i < 3 ? yOf(10 * (i + 1)) : 467) + yOf(10 * i)) / 2, true))
            << rain[i];
    // This legend sets no back colour, so the reader is given none. The entry for all other values
    // is expected in the list along with the three named woods.
    LegendCaptions woods(p, 3);
    for (const char* wood : {"oak", "ash", "beech", "other woods"})
        EXPECT_GE(woods.find(wood, 520 + 123, true, 440, 640), 0) << wood;

    const std::string png = besideTheProgram("styles_legends.png");
    Twic wic(&p.bm);
    ASSERT_TRUE(wic.SaveAs(png)) << wic.err();
    Twic back(png);
    EXPECT_EQ(back.width(), p.bm.Width());
}

} // namespace
