// Legend patches of styles, strips of colour ranges, band patches and legends of ranges, and the
// preview pictures of a set's styles.
#include "maptest.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST_F(StyleTest, PointAndLinePatches) {
    TstyleMan& m = theManager();
    SymbolLog log;
    log.attach(m);
    Tstylesetrec set("");
    Tstyledef sd;
    sd.ssr = &set;
    sd.obType = 1;
    sd.setProperty("symbol.size", "3");
    sd.setProperty("symbol.colour", "red");
    m.setStyleDef(&sd);
    Picture p;
    EXPECT_TRUE(m.Patch(p.canvas(), TRect{10, 10, 30, 30}, 4));
    EXPECT_TRUE(m.Patch(p.canvas(), TRect{40, 10, 60, 30}, 4, true, false));
    m.actualSizePointsInPatch = true;
    EXPECT_TRUE(m.Patch(p.canvas(), TRect{70, 10, 90, 30}, 4));
    m.actualSizePointsInPatch = false;
    EXPECT_EQ(log.sizes, (std::vector<int>{16, 16, 12}));
    EXPECT_EQ(log.colours, (std::vector<int>{0x0000FF, 0x555555, 0x0000FF}));
    EXPECT_EQ(sd.Symbol->size, 3) << "the style keeps its own size";
    m.onSymbolDraw = nullptr;

    // A disabled red line is grey; an enabled one red.
    Tstyledef line;
    lineStyle(line, {{"colour", "red"}, {"width", "0.5"}});
    m.setStyleDef(&line);
    Picture off, on;
    EXPECT_TRUE(m.Patch(off.canvas(), TRect{10, 10, 190, 90}, 4, true, false));
    EXPECT_TRUE(m.Patch(on.canvas(), TRect{10, 10, 190, 90}, 4, true, true));
    EXPECT_GT(off.count(0x555555), 100);
    EXPECT_EQ(off.count(red), 0);
    EXPECT_GT(on.count(red), 100);
    // The wave runs a quarter of the box's height either side of its middle.
    const TRect ink = on.inkBox();
    EXPECT_NEAR(ink.Top, 30, 2);
    EXPECT_NEAR(ink.Bottom, 70, 2);
    line.straightPreview = true;
    Picture straight;
    m.Patch(straight.canvas(), TRect{10, 10, 190, 90}, 4);
    EXPECT_GE(straight.inkBox().Top, 48);
    EXPECT_LE(straight.inkBox().Bottom, 52);
    m.setStyleDef(nullptr);
}

TEST_F(StyleTest, PolygonPatches) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    sd.obType = 6;
    sd.setProperty("fill.colour", "blue");
    sd.setProperty("fill.opacity", "100");
    sd.setProperty("line.colour", "red");
    sd.setProperty("line.width", "0.25");
    m.setStyleDef(&sd);
    Picture p;
    ASSERT_TRUE(m.Patch(p.canvas(), TRect{10, 10, 50, 50}, 4));
    EXPECT_EQ(p.at(30, 30), blue);
    EXPECT_EQ(p.row(30, 8, 12), "..rbb");
    EXPECT_EQ(p.row(30, 47, 51), "bbr..") << "the border one pixel inside the right edge";
    EXPECT_EQ(p.column(30, 47, 51), "bbr..");
    EXPECT_EQ(p.inkBox(), (TRect{10, 10, 50, 50}));

    // No current style: false, and nothing drawn.
    m.fstyleDef = nullptr;
    Picture untouched;
    EXPECT_FALSE(m.Patch(untouched.canvas(), TRect{10, 10, 50, 50}, 4));
    EXPECT_EQ(untouched.inked(), 0);
    m.setStyleDef(nullptr);

    // A hatched fill with a wide inner edge and a caption symbol: drawn limited, the style's own
    // values kept.
    Tstylesetrec set("");
    Tstyledef hatched;
    hatched.ssr = &set;
    hatched.obType = 6;
    hatched.setProperty("fill.type", "cross hatch");
    hatched.setProperty("fill.edge width", "6");
    hatched.setProperty("fill.edge opacity", "100");
    hatched.setProperty("fill.edge colour", "green");
    hatched.storeValues = true;
    hatched.setProperty("caption.symbol.type", "solid circle");
    hatched.setProperty("caption.symbol.size", "12");
    m.setStyleDef(&hatched);
    SymbolLog log;
    log.attach(m);
    Picture h(120, 120);
    ASSERT_TRUE(m.Patch(h.canvas(), TRect{10, 10, 110, 110}, 4));
    EXPECT_EQ(hatched.Fill->edgewidth, 6);
    EXPECT_EQ(hatched.cap->symbol->size, 12);
    ASSERT_EQ(log.sizes.size(), 1u);
    EXPECT_EQ(log.sizes[0], 32) << "a caption symbol is at most 8 mm";
    // The edge band is at most 4 mm (16 pixels): the middle of the patch shows the hatch only.
    EXPECT_NE(h.at(12, 60), white);
    m.onSymbolDraw = nullptr;
    m.setStyleDef(nullptr);
}

TEST_F(StyleTest, RoundPatchesAndTextPatches) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    sd.obType = 6;
    sd.setProperty("fill.type", "left hatch");
    sd.setProperty("fill.colour", "blue");
    sd.rectangularPreview = false;
    m.setStyleDef(&sd);
    Picture p;
    ASSERT_TRUE(m.Patch(p.canvas(), TRect{10, 10, 90, 90}, 4));
    EXPECT_EQ(p.at(12, 12), white) << "a round patch leaves the corners";
    EXPECT_NE(p.at(50, 50), white);

    Tstyledef text;
    text.obType = 20;
    text.caption = "Abc";
    m.setStyleDef(&text);
    Picture t;
    ASSERT_TRUE(m.Patch(t.canvas(), TRect{10, 10, 190, 90}, 4));
    const TRect ink = t.inkBox();
    EXPECT_NEAR((ink.Left + ink.Right) / 2, 100, 4);
    EXPECT_NEAR(ink.Height(), 40, 6);

    Tstyledef other;
    other.obType = 16;
    m.setStyleDef(&other);
    EXPECT_FALSE(m.Patch(t.canvas(), TRect{10, 10, 190, 90}, 4));
    m.setStyleDef(nullptr);
}

// A "colour" range of four solid bands: red, green, blue and black.
void fourBands(TcolourRange& r) {
    r.setdef("type=range\r\nband 0=mincolour=red,maxcolour=red\r\nband 1=mincolour=65280,maxcolour=65280,min=10\r\n"
             "band 2=mincolour=blue,maxcolour=blue,min=20\r\nband 3=mincolour=black,maxcolour=black,min=30");
}

TEST_F(StyleTest, RangePatchOfColourBands) {
    TstyleMan& m = theManager();
    TcolourRange r;
    fourBands(r);
    ASSERT_EQ(r.getCount(), 4);
    Picture p(120, 40);
    m.RangePatch(p.canvas(), TRect{0, 0, 100, 20}, nullptr, &r, 4);
    // Each band after the first starts one pixel left of its place; grey dotted lines divide them.
    EXPECT_EQ(p.row(10, 0, 1), "rr");
    EXPECT_EQ(p.row(10, 22, 24), "rrg");
    EXPECT_EQ(p.row(10, 47, 49), "ggb");
    EXPECT_EQ(p.row(10, 72, 74), "bbk");
    EXPECT_EQ(p.at(98, 10), black);
    EXPECT_GT(p.count(0x808080), 10);
    // Disabled: greys.
    Picture off(120, 40);
    m.RangePatch(off.canvas(), TRect{0, 0, 100, 20}, nullptr, &r, 4, false);
    EXPECT_EQ(off.at(10, 10), static_cast<TColor>(0x555555));
    // Graded bands run from left to right.
    r.setdef("type=range\r\nband 0=mincolour=red,maxcolour=blue,mode=use max");
    Picture g(120, 40);
    m.RangePatch(g.canvas(), TRect{0, 0, 100, 20}, nullptr, &r, 4);
    EXPECT_GT(g.at(2, 10) & 0xFF, 0xE0);
    EXPECT_GT((g.at(97, 10) >> 16) & 0xFF, 0xE0);
}

TEST_F(StyleTest, StyleRangesDrawTheirBandStyles) {
    TstyleMan& m = theManager();
    Tstylesetrec set("");
    fillSample(set);
    SymbolLog log;
    log.attach(m);
    TcolourRange r;
    r.setdef("type=range\r\nrange type=point\r\nband 0=mincolour=red,maxcolour=red,style=\"Church\"\r\n"
             "band 1=mincolour=blue,minsize=2,maxcolour=blue,maxsize=4,style=\"Church\",min=50");
    ASSERT_EQ(r.getCount(), 2);
    Picture p(220, 60);
    Tstyledef* before = m.styleDef();
    m.RangePatch(p.canvas(), TRect{0, 0, 200, 50}, &set, &r, 4);
    EXPECT_EQ(m.styleDef(), before) << "the temporary styles are not left current";
    // The first band once in its size; the second split in two, its start and its end.
    ASSERT_EQ(log.sizes.size(), 3u);
    EXPECT_EQ(log.colours[0], 0x0000FF);
    EXPECT_EQ(log.colours[1], 0xFF0000);
    EXPECT_LT(log.sizes[1], log.sizes[2]);
    EXPECT_TRUE(m.actualSizePointsInPatch);

    // Point patches afterwards keep their own sizes.
    Tstyledef sd;
    sd.ssr = &set;
    sd.obType = 1;
    sd.setProperty("symbol.size", "3");
    m.setStyleDef(&sd);
    log.sizes.clear();
    m.Patch(p.canvas(), TRect{0, 0, 20, 20}, 4);
    EXPECT_EQ(log.sizes, std::vector<int>{12});
    m.actualSizePointsInPatch = false;

    // A band of a fill range as a legend band: the style's fill in the band's box, a frame round it.
    TcolourRange fills;
    fills.ssr = &set;
    fills.setdef("type=range\r\nrange type=fill\r\nband 0=mincolour=red,maxcolour=red,style=\"Sea\"");
    Picture b(100, 100);
    fills.DrawBand(b.canvas(), 0, TRect{20, 20, 80, 80}, 4);
    EXPECT_NE(b.at(50, 50), white);
    EXPECT_EQ((b.at(50, 50) >> 16) & 0xFF, 0xFF) << "the sea's blue";
    EXPECT_EQ(b.at(19, 50), black);
    EXPECT_EQ(b.at(10, 50), white);
    EXPECT_FALSE(m.actualSizePointsInPatch);
    EXPECT_EQ(m.styleDef(), &sd);
    // An unknown style draws nothing.
    fills.setdef("type=range\r\nrange type=fill\r\nband 0=style=\"Nowhere\"");
    Picture none(100, 100);
    fills.DrawBand(none.canvas(), 0, TRect{20, 20, 80, 80}, 4);
    EXPECT_EQ(none.inked(), 0);
    m.onSymbolDraw = nullptr;
    m.setStyleDef(nullptr);
}

TEST_F(StyleTest, LegendBoxAndBar) {
    TstyleMan& m = theManager();
    (void)m;
    TcolourRange r;
    fourBands(r);
    r.topvalue = 40;
    r.Legbackcolour = "yellow";
    r.legTitle = "Depth";
    Picture p(400, 400);
    r.DrawLegend(p.canvas(), 30, 40, 4);
    const TColor yellow = 0x00FFFF;
    EXPECT_EQ(p.at(30, 40), yellow);
    EXPECT_EQ(p.at(349, 359), yellow);
    EXPECT_EQ(p.at(350, 200), white);
    EXPECT_EQ(p.at(200, 360), white);
    EXPECT_EQ(p.at(29, 200), white);
    // The bar from 176 to 296, framed; its bands from the bottom (red) to the top (black).
    const int barBottom = 40 + 320 - 24;
    EXPECT_EQ(p.at(30 + 176, 300), black);
    EXPECT_EQ(p.at(30 + 175, 300), yellow);
    EXPECT_EQ(p.at(30 + 296, 300), yellow);
    EXPECT_EQ(p.at(30 + 236, barBottom - 5), red);
    EXPECT_EQ(p.at(30 + 236, barBottom - 100), green);
    EXPECT_EQ(p.at(30 + 296 - 5, 40 + 24 + 40 + 5), black);
    // The title at the margin; each band's values right-aligned 3 mm left of the bar, in the
    // middle of its band (the bar from below the title, 2.4 title heights down, to the margin).
    LegendCaptions title(p, 4, yellow, 4);
    EXPECT_TRUE(title.showsFromTop("Depth", 30 + 24, 40 + 24));
    const int barTop = 40 + 24 + 38;
    const double scale = (barBottom - barTop) / 40.0;
    const auto yOf = [&](double v) { return barBottom - static_cast<int>(std::lround(v * scale)); };
    LegendCaptions captions(p, 4, yellow);
    const char* values[] = {"0...9", "10...19", "20...29", "30...39"};
    for (int i = 0; i < 4; ++i) {
        const int top = i < 3 ? yOf(10 * (i + 1)) : barTop;
        EXPECT_TRUE(captions.shows(values[i], 30 + 176 - 12, (top + yOf(10 * i)) / 2, true)) << values[i];
    }
    // Nothing outside the box.
    EXPECT_EQ(p.inked(0, 0, 399, 39), 0);
    EXPECT_EQ(p.inked(351, 0, 399, 399), 0);
}

TEST_F(StyleTest, LegendsOfGradedTextAndTerrainRanges) {
    theManager();
    TcolourRange graded;
    graded.setdef("type=range\r\nband 0=mincolour=red,maxcolour=white,mode=use max\r\nband 1=mincolour=blue,min=10\r\n"
                  "band 2=mincolour=green,min=20,mode=use next min");
    graded.topvalue = 30;
    Picture p(400, 400);
    graded.DrawLegend(p.canvas(), 0, 0, 4);
    EXPECT_GT(p.inked(176, 30, 296, 290), 20000);
    // Half a caption's height is kept free at both ends of the bar, whose ends are graded: the
    // bar from 30 to 290. The solid band's values right of the middle; a graded band's lower
    // boundary and the top value at the margin, where they lie on the bar.
    const double scale = 260 / 30.0;
    const auto yOf = [scale](double v) { return 290 - static_cast<int>(std::lround(v * scale)); };
    LegendCaptions captions(p, 4);
    EXPECT_TRUE(captions.shows("10...19", 164, (yOf(10) + yOf(20)) / 2, true));
    for (const int v : {0, 20, 30}) EXPECT_TRUE(captions.shows(std::to_string(v), 24, yOf(v), false)) << v;

    // Three entries (two texts and all others) share the bar's height, each captioned with its
    // text.
    TcolourRange text;
    text.setdef("type=range\r\nas strings=yes\r\nband 0=mincolour=red,string=oak\r\nband 1=mincolour=blue,string=ash");
    Picture t(400, 400);
    text.DrawLegend(t.canvas(), 0, 0, 4);
    EXPECT_EQ(t.at(236, 40), red);
    EXPECT_EQ(t.at(236, 290), static_cast<TColor>(os->FadeColour(0xFFFFFF, 0, 30)));
    LegendCaptions words(t, 4);
    EXPECT_TRUE(words.shows("oak", 164, (24 + 115) / 2, true));
    EXPECT_TRUE(words.shows("ash", 164, (115 + 205) / 2, true));
    EXPECT_TRUE(words.shows(os->wd("styles", "Unspecified"), 164, (205 + 296) / 2, true));

    TcolourRange terrain;
    terrain.UKterraincolours();
    terrain.LegTerrain = true;
    Picture h(400, 400);
    terrain.DrawLegend(h.canvas(), 0, 0, 4);
    // The hill: the bar's top-left corner stays empty, its foot is coloured.
    EXPECT_EQ(h.at(180, 30), white);
    EXPECT_NE(h.at(180, 282), white);
}

// A single band, of values that are not whole numbers, is captioned by what it covers.
TEST_F(StyleTest, ASingleBandIsCaptionedFromItsMin) {
    theManager();
    TcolourRange one;
    one.setdef("type=range\r\ntop value=2.5\r\nband 0=mincolour=red,min=0.5");
    Picture o(400, 400);
    one.DrawLegend(o.canvas(), 0, 0, 4);
    LegendCaptions captions(o, 4);
    EXPECT_TRUE(captions.shows(">= 0.5", 164, (24 + 296) / 2, true));
}

// Boundaries close together on the bar (the terrain's sea level 10 m above its -10 m on a bar of
// 1,600 m) get captions that clear each other, each written whole.
TEST_F(StyleTest, CaptionsOfBoundariesCloseTogetherClearEachOther) {
    theManager();
    TcolourRange terrain;
    terrain.UKterraincolours();
    terrain.LegTerrain = true;
    Picture h(400, 400);
    terrain.DrawLegend(h.canvas(), 0, 0, 4);
    LegendCaptions captions(h, 4);
    const std::string metres = " " + units->LongUnitName(units->altitudeUnits);
    std::vector<TRect> boxes;
    for (const double v : {-100.0, -10.0, 0.0, 150.0, 300.0, 450.0, 1000.0, 1500.0}) {
        const std::string s =
            v == 0 ? os->wd("surface", "Sea level") : units->altitudeStr(v, 0, false) + metres;
        SCOPED_TRACE(s);
        const int y = captions.find(s, 24, false, 0, 399);
        ASSERT_GE(y, 0);
        boxes.push_back(captions.box(s, 24, y, false));
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(overlap(boxes[i], boxes[j])) << i << " " << j;
}

// A band caption too long for the room left of the bar wraps, inside the legend, beginning with
// its first word.
TEST_F(StyleTest, LongBandCaptionsWrapInsideTheLegend) {
    theManager();
    TcolourRange r;
    r.setdef("type=range\r\ntop value=20\r\nband 0=mincolour=red,caption=very many people live here\r\n"
             "band 1=mincolour=blue,min=10,caption=few");
    const int left = 40;
    Picture p(440, 400);
    r.DrawLegend(p.canvas(), left, 0, 4);
    EXPECT_EQ(p.inked(0, 0, left + 23, 399), 0) << "nothing at the margin or beyond";
    LegendCaptions captions(p, 4);
    std::vector<std::string> words{"very", "many", "people", "live", "here"};
    int from = 0;
    size_t w = 0;
    while (w < words.size()) {
        // The longest run of the words left that stands whole on a line below the last.
        size_t n = words.size() - w;
        int y = -1;
        for (; n > 0; --n) {
            std::string line = words[w];
            for (size_t k = 1; k < n; ++k) line += " " + words[w + k];
            y = captions.find(line, left + 164, true, from, 399);
            if (y >= 0) {
                EXPECT_GE(captions.box(line, left + 164, y, true).Left, left + 24) << line;
                break;
            }
        }
        ASSERT_GT(n, 0u) << "no line begins with " << words[w];
        w += n;
        from = y + 1;
    }
    EXPECT_TRUE(captions.find("few", left + 164, true, 0, 399) >= 0);
}

// More bands than their captions can stand beside: each caption shown stands whole on its own
// band's middle (never beside another band), every n-th of them, and no band's caption is written
// anywhere else. (Stacked from the top, 12 one-unit bands in 40 mm showed 6 captions beside the
// wrong bands, one cut in half, and 0 to 4 not at all.)
TEST_F(StyleTest, LegendsOfManyBandsCaptionEveryNthBandBesideIt) {
    theManager();
    struct Case {
        const char* name;
        int bands;
        double height; // mm
        int leastShown;
    };
    for (const Case& c : {Case{"12 bands in 40 mm", 12, 40, 4}, Case{"30 bands in 60 mm", 30, 60, 8}}) {
        SCOPED_TRACE(c.name);
        TcolourRange r;
        std::string def = "type=range\r\ntop value=" + std::to_string(c.bands);
        for (int i = 0; i < c.bands; ++i)
            def += "\r\nband " + std::to_string(i) +
                   "=mincolour=" + std::to_string(0x101010 * (i % 12) + 0x2040) +
                   (i > 0 ? ",min=" + std::to_string(i) : std::string());
        r.setdef(def);
        r.legHeight = c.height;
        const int H = static_cast<int>(std::lround(c.height * 4));
        Picture p(400, H + 20);
        r.DrawLegend(p.canvas(), 0, 0, 4);
        // The bar from the margin to the margin; its captions 3 mm left of it (x 164).
        const int barTop = 24, barBottom = H - 24;
        const double scale = static_cast<double>(barBottom - barTop) / c.bands;
        const auto yOf = [&](int v) { return barBottom - static_cast<int>(std::lround(v * scale)); };
        LegendCaptions captions(p, 4);
        int shown = 0;
        std::vector<int> shownAt;
        for (int i = 0; i < c.bands; ++i) {
            const std::string text = std::to_string(i) + "..." + std::to_string(i);
            SCOPED_TRACE(text);
            const int mid = (yOf(i + 1) + yOf(i)) / 2;
            if (captions.shows(text, 164, mid, true)) {
                ++shown;
                shownAt.push_back(i);
                continue;
            }
            EXPECT_EQ(captions.find(text, 164, true, 0, H), -1) << "written beside another band";
        }
        EXPECT_GE(shown, c.leastShown);
        // Shown at a stride: every n-th band.
        for (size_t k = 2; k < shownAt.size(); ++k)
            EXPECT_EQ(shownAt[k] - shownAt[k - 1], shownAt[1] - shownAt[0]) << k;
        // Every band keeps its tick, 2 mm long, ending at the bar.
        for (int i = 0; i < c.bands; ++i) EXPECT_EQ(p.at(170, (yOf(i + 1) + yOf(i)) / 2), black) << i;
    }
}

// Band captions and the value captions of graded boundaries share the room left of the bar: a
// band caption stands within its own band clear of the value captions' rows and leaders, moved
// there when its band is taller than it, else left out, so that every caption and leader reads
// whole. (A value's dashed leader ran through a wrapped band caption.)
TEST_F(StyleTest, BandAndValueCaptionsClearEachOther) {
    theManager();
    const std::vector<std::string> words{"a", "rather", "long", "caption", "of", "a", "band"};
    struct Case {
        const char* name;
        const char* top;   // the graded band's upper boundary
        const char* below; // the captions of the solid bands below and above it
        const char* above;
        bool captioned; // whether the graded band's caption has room in its band
    };
    for (const Case& c : {Case{"a thin band", "12", "0...9", "12...29", false},
                          Case{"a band taller than its caption", "20", "0...9", "20...29", true}}) {
        SCOPED_TRACE(c.name);
        TcolourRange r;
        r.setdef(
            std::string("type=range\r\ntop value=30\r\nband 0=mincolour=red\r\n"
                        "band 1=mincolour=blue,maxcolour=white,mode=use max,min=10,caption=a rather long "
                        "caption of a band\r\nband 2=mincolour=green,min=") +
            c.top);
        Picture p(300, 300);
        r.DrawLegend(p.canvas(), 0, 0, 3);
        // At 3 pixels a millimetre the bar runs from 18 to 222, 132 right of the legend's edge; band
        // captions end 3 mm left of it, value captions start at the margin.
        const double scale = (222 - 18) / 30.0;
        const auto yOf = [scale](double v) { return 222 - static_cast<int>(std::lround(v * scale)); };
        const double top = std::stod(c.top);
        LegendCaptions captions(p, 3);
        EXPECT_TRUE(captions.shows(c.below, 123, (yOf(0) + yOf(10)) / 2, true));
        EXPECT_TRUE(captions.shows(c.above, 123, (yOf(top) + yOf(30)) / 2, true));
        // The boundary's value with its leader, level and unbroken by other ink: dashes 2 pixels
        // long every 4, from 2 mm after the text to the bar.
        ASSERT_TRUE(captions.shows("10", 18, yOf(10), false));
        const int from = captions.box("10", 18, yOf(10), false).Right + 6;
        for (int x = from; x < 132; ++x) EXPECT_EQ(p.at(x, yOf(10)), (x - from) % 4 < 2 ? black : white) << x;
        // The band's caption, wrapped, every line whole within the band: each the longest run of
        // the words left that stands whole below the last.
        bool found = true;
        int below = yOf(top);
        for (size_t w = 0; w < words.size() && found;) {
            size_t n = words.size() - w;
            for (; n > 0; --n) {
                std::string line = words[w];
                for (size_t k = 1; k < n; ++k) line += " " + words[w + k];
                const int y = captions.find(line, 123, true, below, yOf(10));
                if (y < 0) continue;
                below = y + 1;
                break;
            }
            found = n > 0;
            w += n;
        }
        EXPECT_EQ(found, c.captioned);
    }
}

TEST_F(StyleTest, PreviewsOfAStyleSet) {
    TstyleMan& m = theManager();
    Tstylesetrec set("");
    fillSample(set);
    Tstyledef mine;
    m.setStyleDef(&mine);
    const int sea = set.IndexOf(6, "Sea");
    const int road = set.IndexOf(2, "Road");
    ASSERT_GE(sea, 0);
    ASSERT_GE(road, 0);
    TBitmap* bm = set.getrec(sea)->getPreview();
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->Width(), 140);
    EXPECT_EQ(bm->Height(), 66);
    const TColor water = bm->Canvas()->Pixels(70, 33);
    EXPECT_EQ((water >> 16) & 0xFF, 0xFF) << "blue at 60 %";
    EXPECT_LT(water & 0xFF, 0x80);
    EXPECT_EQ(bm->Canvas()->Pixels(4, 4), white) << "the margin";
    TBitmap* line = set.getrec(road)->getPreview();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Width(), 140);
    EXPECT_EQ(line->Height(), 50);
    EXPECT_EQ(m.styleDef(), &mine) << "the style current before is current again";
    // A style of another type gets none; refreshing draws again.
    const int tree = set.IndexOf(17, "tree");
    ASSERT_GE(tree, 0);
    EXPECT_EQ(set.getrec(tree)->getPreview(), nullptr);
    m.UpdatePreviews(&set);
    EXPECT_EQ(set.getrec(sea)->getPreview(), bm);
    set.getrec(sea)->a->Add("fill.colour=red");
    set.getrec(sea)->refreshPreview();
    m.setStyleDef(nullptr);
}

} // namespace
