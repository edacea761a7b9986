// The pictures of the drawers that a person looks at, written beside the test program: every line
// type with and without casing, every line end at both ends, every effect on both sides and every
// arrow head straight and curved (styles_lines.png); every fill type, edge bands inwards and
// outwards and second fills (styles_fills.png); straight, turned, curved and several-line text,
// halos, each panel type, shadows, tips and path types (styles_captions.png).
#include "linetest.h"

#include "r_wic.h"

#include <cmath>

namespace {

// A gentle wave from x to x + length at height y.
Tpoints wave(int x, int y, int length, int amplitude) {
    // The product is divided last, so the end points land on x and x + length without rounding
    // drift. The phase runs to 7 radians, a little over one full period, so each line shows both a
    // crest and a trough. With (110, 45, 300, 6) the points stand 30 apart, and point 2 is at
    // (170, 51), since 6 * sin(1.4) rounds to 6.
    Tpoints a;
    for (int i = 0; i <= 10; ++i)
        a.push_back(
            TPoint{x + length * i / 10, y + static_cast<int>(std::lround(amplitude * std::sin(i * 0.7)))});
    return a;
}

// Dark grey small text, kept lighter than the bold black titles so that names and headings read
// apart.
void label(TCanvas* c, int x, int y, const std::string& text) {
    pictureText(c, x, y, text, 12, 0, 0x303030);
}

void title(TCanvas* c, int x, int y, const std::string& text) {
    pictureText(c, x, y, text, 15, fsBold, 0x000000);
}

// Symbols along lines: a small navy square turned with the line.
void squareSymbol(TObject* sender) {
    // The cast is unchecked: the handler may be installed only where the sender is a TsymbolDraw.
    auto* s = static_cast<TsymbolDraw*>(sender);
    TCanvas* c = s->canvas;
    // Colours are held blue first, so 0x800000 is navy. The pen takes the brush's colour so that
    // the square has no contrasting rim.
    c->Pen.Color = 0x800000;
    c->Brush.Color = 0x800000;
    // Half the size, cut to whole pixels: a size of 7 gives 3, so the corners lie 3 pixels either
    // side of the centre.
    const int a = static_cast<int>(s->size / 2);
    c->Polygon(
        {{s->xi - a, s->yi - a}, {s->xi + a, s->yi - a}, {s->xi + a, s->yi + a}, {s->xi - a, s->yi + a}});
}

// Four sections share one canvas: line types top left, line ends top right, effects bottom left,
// arrow heads bottom right. Each row sets properties, loads the drawer from them and draws; the
// positions must stay inside the rectangles counted at the end.
TEST_F(StyleTest, PictureOfTheLineDrawers) {
    TstyleMan& m = theManager();
    // The handler is set on the manager that theManager() hands out by reference, so it has to be
    // taken off again before the test ends.
    m.onSymbolDraw = squareSymbol;
    Picture p(1480, 1160);
    TCanvas* c = p.canvas();
    TlineDraw line;
    // Declared before sd, which holds its address, so that it is destroyed after sd.
    Tstylesetrec set(""); // symbol parts read their sizes in a set
    Tstyledef sd;
    sd.ssr = &set;

    // Line types, without and with casing.
    title(c, 10, 8, "Line types (left plain, right with casing; dot colour red)");
    // The strings serve both as property values and as row labels, so a changed spelling changes
    // what is asked of the style.
    const char* types[] = {"solid", "dashed", "dots", "dot dash", "dot dot dash", "symbol", "zig-zag"};
    for (int i = 0; i < 7; ++i) {
        for (int cased = 0; cased < 2; ++cased) {
            lineStyle(sd, {{"type", types[i]},
                           {"width", "0.6"},
                           {"colour", "dark blue"},
                           {"dot colour", "red"},
                           {"spacing", "4"},
                           {"symbol.size", "1.5"},
                           {"symbol orientation", "vertical axis follows line"}});
            // Casing is laid over the same base properties, so the two columns differ in the back
            // line alone.
            if (cased) {
                sd.setProperty("line.back line", "yes");
                sd.setProperty("line.back colour", "255,170,0");
                sd.setProperty("line.back extra width", "1");
            }
            // The drawer takes its settings from the style here, so this must follow the last
            // setProperty and precede Draw.
            line.load(&sd);
            // The plain column runs from 110 to 410 and the cased one from 470 to 770. The last
            // row is at 45 + 6 * 34 = 249, which keeps the section above the effects title at 290.
            const int x = 110 + cased * 360, y = 45 + i * 34;
            line.Draw(c, wave(x, y, 300, 6), false);
            if (!cased) label(c, 10, y - 8, types[i]);
        }
    }

    // Line ends at both ends: a 1 mm line with casing, a red right stroke and a blue left stroke.
    title(c, 800, 8, "Line ends at both ends (right stroke red, left blue)");
    // Each name is used for both the start and the finish, so a row shows the end drawn in both
    // directions.
    const char* ends[] = {"none",          "blob",         "ring",       "arrow",
                          "squat arrow",   "medium arrow", "fine arrow", "junction",
                          "road junction", "roundabout",   "hammerhead", "tail"};
    // The side strokes have different colours so that a swap of right and left, or a stroke
    // running through an end shape, can be seen. The last row is at 48 + 11 * 40 = 488, above the
    // arrow heads' title at 540.
    for (int i = 0; i < 12; ++i) {
        lineStyle(sd, {{"width", "1"},
                       {"colour", "dark green"},
                       {"back line", "yes"},
                       {"back colour", "black"},
                       {"back extra width", "0.5"},
                       {"right.type", "solid"},
                       {"right.colour", "red"},
                       {"left.type", "solid"},
                       {"left.colour", "blue"},
                       {"start.type", ends[i]},
                       {"start.size", "4"},
                       {"finish.type", ends[i]},
                       {"finish.size", "4"}});
        line.load(&sd);
        const int y = 48 + i * 40;
        line.Draw(c, wave(930, y, 480, 7), false);
        label(c, 800, y - 8, ends[i]);
    }

    // Effects on both sides: red on the right, blue on the left.
    title(c, 10, 290, "Effects (right red, left blue)");
    const char* effects[] = {"zigzag",     "diamonds",   "beads", "crosses",      "diagonal crosses", "hedge",
                             "arrow head", "embankment", "lines", "sloped lines", "footsteps"};
    // Both sides get the same effect and sizes, leaving colour as the only difference, so a
    // mirrored or misplaced side stands out. Rows are 52 apart, wider than elsewhere, because the
    // wave swings by 10 and carries effects on both sides; the last is at 845.
    for (int i = 0; i < 11; ++i) {
        lineStyle(sd, {{"width", "0.5"},
                       {"right.effect.type", effects[i]},
                       {"right.effect.colour", "red"},
                       {"right.effect.width", "2"},
                       {"right.effect.spacing", "3"},
                       {"left.effect.type", effects[i]},
                       {"left.effect.colour", "blue"},
                       {"left.effect.width", "2"},
                       {"left.effect.spacing", "3"}});
        line.load(&sd);
        const int y = 325 + i * 52;
        line.Draw(c, wave(130, y, 600, 10), false);
        label(c, 10, y - 8, effects[i]);
    }

    // Arrow heads, straight and curved.
    title(c, 800, 540, "Arrow heads (straight, then curved)");
    // The index into this list is also the tip number given to the arrow, so the order must follow
    // the numbering of the tip types. Inserting a name in the middle would mislabel the rows after
    // it.
    const char* heads[] = {"none", "simple", "bubble", "arrow", "sharp arrow", "blob", "ring"};
    TarrowDraw arrow;
    for (int i = 0; i < 7; ++i) {
        arrow.tipType = i;
        arrow.colour = 0x000080;
        arrow.linewidth = 0.4;
        arrow.size = 4;
        const int y = 585 + i * 70;
        // One TarrowDraw serves all rows, so curved is set before both draws; otherwise the second
        // row's straight arrow would inherit the curve from the first. The curved arrow gets a
        // third, middle point to bend through.
        arrow.curved = false;
        arrow.Draw(c, Tpoints{{930, y}, {1100, y + 20}});
        arrow.curved = true;
        arrow.Draw(c, Tpoints{{1180, y}, {1260, y + 30}, {1420, y + 10}});
        label(c, 800, y - 8, heads[i]);
    }
    // Cleared ahead of the ASSERT below, which can leave the test early, so that no later drawing
    // calls this file's handler.
    m.onSymbolDraw = nullptr;

    // A picture, not a blank: every section has ink.
    EXPECT_GT(p.inked(100, 30, 780, 280), 10000);
    // Counting starts at x = 900, between the labels' start at 800 and the lines' start at 930,
    // and at y = 30, below the title, so that the drawings rather than the lettering make up the
    // count.
    EXPECT_GT(p.inked(900, 30, 1470, 520), 10000);
    EXPECT_GT(p.inked(100, 300, 780, 900), 10000);
    // The floor is lower here because each row holds just two short strokes without casing or side
    // strokes.
    EXPECT_GT(p.inked(900, 560, 1470, 1100), 3000);

    // The file is opened again from disk to show that it decodes as a picture of the same size;
    // the pixels themselves are not compared. The save is an ASSERT because reading back makes no
    // sense without the file.
    const std::string png = besideTheProgram("styles_lines.png");
    Twic wic(&p.bm);
    ASSERT_TRUE(wic.SaveAs(png)) << wic.err();
    Twic back(png);
    EXPECT_EQ(back.width(), p.bm.Width());
    EXPECT_EQ(back.height(), p.bm.Height());
}

// A small round symbol in the symbol's colour, drawn by the host.
void dotSymbol(TObject* sender) {
    // Unlike squareSymbol, this takes the colour from the symbol, so the colours set for the first
    // and second symbol of a fill can be told apart.
    auto* s = static_cast<TsymbolDraw*>(sender);
    TCanvas* c = s->canvas;
    c->Pen.Color = s->colour;
    c->Brush.Color = s->colour;
    const int a = static_cast<int>(s->size / 2);
    c->Ellipse(s->xi - a, s->yi - a, s->xi + a, s->yi + a);
}

// Each sample gets a fresh style, which is loaded into one shared TfillDraw and drawn through a
// clip region made from the area. Outline and caption follow once the clip is off. The closing
// loop then checks the finished picture cell by cell.
TEST_F(StyleTest, PictureOfTheFills) {
    TstyleMan& m = theManager();
    m.onSymbolDraw = dotSymbol;
    Picture p(1000, 760);
    TCanvas* c = p.canvas();
    Tstylesetrec set("");
    // The keys are written without their "fill." prefix, which is added when they are applied.
    struct Sample {
        const char* caption;
        std::vector<std::pair<const char*, const char*>> props;
    };
    // The last entry is special: its second fill is not in the properties but is attached in the
    // loop by position. New samples must go before it. The 18 entries fill five rows of four, and
    // the fifth row's cells end at 630 + 130 = 760, the full height of the picture, so a sixth row
    // needs a taller one.
    const std::vector<Sample> samples = {
        {"solid 60 %", {{"type", "solid"}, {"colour", "red"}, {"opacity", "60"}}},
        {"left hatch", {{"type", "left hatch"}, {"colour", "light yellow"}, {"hatch.spacing", "2"}}},
        {"right hatch",
         {{"type", "right hatch"}, {"colour", "-1"}, {"hatch.spacing", "2"}, {"hatch.colour", "blue"}}},
        {"diamond hatch", {{"type", "diamond hatch"}, {"colour", "-1"}, {"hatch.spacing", "3"}}},
        {"vertical hatch", {{"type", "vertical hatch"}, {"colour", "-1"}, {"hatch.spacing", "2"}}},
        {"horizontal hatch", {{"type", "horizontal hatch"}, {"colour", "-1"}, {"hatch.spacing", "2"}}},
        {"cross hatch", {{"type", "cross hatch"}, {"colour", "light blue"}, {"hatch.spacing", "3"}}},
        {"offset hatch (dashed)",
         {{"type", "offset horizontal hatch"},
          {"colour", "-1"},
          {"hatch.type", "dashed"},
          {"hatch.spacing", "2"}}},
        {"two hatches",
         {{"type", "vertical hatch"},
          {"colour", "-1"},
          {"has second hatch", "yes"},
          {"hatch.colour", "red"},
          {"hatch.width", "0.5"},
          {"hatch2.colour", "blue"}}},
        {"symbols",
         {{"type", "symbols"},
          {"colour", "-1"},
          {"symbol.size", "2"},
          {"symbol.spacing", "5"},
          {"symbol.colour", "dark green"}}},
        {"two symbols, random",
         {{"type", "symbols"},
          {"colour", "-1"},
          {"randomness", "40"},
          {"has second symbol", "yes"},
          {"symbol.size", "2"},
          {"symbol.spacing", "5"},
          {"symbol.colour", "red"},
          {"symbol2.size", "3"},
          {"symbol2.colour", "blue"}}},
        {"symbols spilling out",
         {{"type", "symbols"},
          {"colour", "yellow"},
          {"opacity", "30"},
          {"symbols spill out", "yes"},
          {"symbol.size", "4"},
          {"symbol.spacing", "8"},
          {"symbol.colour", "dark blue"}}},
        {"dots", {{"type", "dots"}, {"colour", "-1"}, {"dot spacing", "1.5"}, {"dot size", "0.5"}}},
        {"dots, random",
         {{"type", "dots"},
          {"colour", "light yellow"},
          {"dot spacing", "2"},
          {"dot size", "0.75"},
          {"dot colour", "dark red"},
          {"dot size randomness", "50"},
          {"dot space randomness", "60"}}},
        {"edge band in",
         {{"type", "solid"},
          {"colour", "light green"},
          {"edge width", "4"},
          {"edge colour", "dark green"},
          {"edge opacity", "80"}}},
        {"edge band in, graded",
         {{"type", "solid"},
          {"colour", "light blue"},
          {"opacity", "40"},
          {"edge width", "5"},
          {"edge colour", "blue"},
          {"edge opacity", "90"},
          {"edge graded", "yes"}}},
        {"edge band out",
         {{"type", "empty"},
          {"edge width", "4"},
          {"edge colour", "red"},
          {"edge opacity", "70"},
          {"edge out", "yes"}}},
        {"second fill: hatch over tint", {{"type", "solid"}, {"colour", "orange"}, {"opacity", "50"}}},
    };
    TfillDraw fill;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Cells fill left to right, then down. Sample 17 is in column 1, row 4, so its corner is
        // (265, 630).
        const int col = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
        const int x = 20 + col * 245, y = 50 + row * 145;
        Tstyledef sd;
        sd.ssr = &set;
        sd.obType = 0;
        for (const auto& [key, value] : samples[i].props) sd.setProperty(std::string("fill.") + key, value);
        // The second fill is a whole style of its own, owned by the first fill. It is attached
        // before load so that the drawer sees it, and its keys carry the full prefix because they
        // bypass the loop above.
        if (i + 1 == samples.size()) {
            sd.Fill->secondSD = std::make_unique<Tstyledef>();
            sd.Fill->secondSD->setProperty("fill.type", "cross hatch");
            sd.Fill->secondSD->setProperty("fill.colour", "-1");
            sd.Fill->secondSD->setProperty("fill.hatch.colour", "dark red");
            sd.Fill->secondSD->setProperty("fill.hatch.spacing", "2.5");
        }
        fill.load(&sd);
        // An area of five corners with a notch.
        const Tpoints ring{{x + 10, y + 20}, {x + 200, y + 10}, {x + 220, y + 90}, {x + 110, y + 60},
                           {x + 40, y + 110}};
        // The extent of the ring's corners, 210 by 100 pixels; it has to be changed along with
        // them.
        const TRect box{x + 10, y + 10, x + 220, y + 110};
        // As the manager fills an area: a band outwards is drawn with the area cut out of the
        // clip; then the fill clipped to the area, with a band inwards as the tint's edge.
        const HRGN rgn = CreatePolygonRgn(ring.data(), static_cast<int>(ring.size()), ALTERNATE);
        if (fill.edgewidth > 0 && fill.edgeOut) {
            // The cell's rectangle less the area is what remains for the band, so it can neither
            // cover the area nor spread into the next column, which starts 245 pixels on.
            // CombineRgn needs an existing region as its target, and the target may also be a
            // source.
            const HRGN all = CreateRectRgn(x, y, x + 240, y + 130);
            CombineRgn(all, all, rgn, RGN_DIFF);
            SelectClipRgn(c->Handle(), all);
            // SelectClipRgn works with a copy, so the region can be deleted while the clip is in
            // force.
            DeleteObject(all);
            fill.DrawPerimeter(c, ring, box);
        }
        // This replaces the outward clip, if there was one; without it the fill would be confined
        // to everything but the area.
        SelectClipRgn(c->Handle(), rgn);
        if (fill.edgewidth > 0 && !fill.edgeOut) {
            // The band inwards is drawn by Draw itself, which needs the outline: pa holds the
            // corners and pp the number of corners in each ring, here the single entry 5. Both are
            // set after load and before Draw.
            fill.pa = ring;
            fill.pp = TiList{static_cast<int>(ring.size())};
        }
        fill.Draw(c, box);
        // The clip comes off before the outline and the caption, which lies wholly above the area
        // and would otherwise be cut away.
        SelectClipRgn(c->Handle(), nullptr);
        DeleteObject(rgn);
        c->Pen.Color = 0x808080;
        c->Pen.Width = 1;
        c->Brush.Style = bsClear;
        // Polyline does not join the last point to the first, so the first corner is repeated at
        // the end of a copy. The ring itself stays open, as the region and the fill were given it.
        Tpoints closed = ring;
        closed.push_back(ring.front());
        c->Polyline(closed);
        c->Brush.Style = bsSolid;
        label(c, x + 10, y - 22, samples[i].caption);
    }
    title(c, 20, 6, "Fills (grey outline: the area)");
    m.onSymbolDraw = nullptr;
    // A picture, not a blank: every area has ink of its own beside its outline and caption.
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        // The same grid arithmetic as in the drawing loop; the two must change together.
        const int x = 20 + (i % 4) * 245, y = 50 + (i / 4) * 145;
        // The grey outline alone comes to about 540 pixels (190 + 80 + 110 + 70 + 90, the longer
        // step of each side), so it cannot reach 1000 without a fill.
        EXPECT_GT(p.inked(x, y + 5, x + 239, y + 129), 1000) << samples[static_cast<size_t>(i)].caption;
    }
    const std::string png = besideTheProgram("styles_fills.png");
    Twic wic(&p.bm);
    ASSERT_TRUE(wic.SaveAs(png)) << wic.err();
}

// A map-like ground: stripes under the text show translucency and halos.
void striped(TCanvas* c) {
    // Bands of 12 pixels alternate with 12 of the untouched background. The limits 1200 and 820
    // are the captions picture's size and must follow it.
    for (int x = 0; x < 1200; x += 24) {
        c->Brush.Color = 0xC8DCC8;
        c->FillRect(TRect{x, 0, x + 12, 820});
    }
}

// The upper part drives one TtextDraw directly, changing and restoring its fields between calls.
// The lower part draws whole captions, each with its own style and drawer, and these are checked
// against a second picture that holds the bare stripes.
TEST_F(StyleTest, PictureOfTheCaptions) {
    TstyleMan& m = theManager();
    Picture p(1200, 820, 0xF0F0F0);
    TCanvas* c = p.canvas();
    striped(c);
    title(c, 20, 6, "Text");
    TtextDraw t;
    t.load(nullptr);
    t.isTextObject = true;
    auto line = [&](int x, int y, const char* caption) { label(c, x, y - 30, caption); };
    // Straight, turned and several lines.
    t.Draw(c, Tpoints{{120, 70}}, 16, 0, 0, 0, "Straight text", nullptr, nullptr, 0, nullptr, false);
    line(40, 70, "straight");
    // Two points are passed instead of one: the second lies 90 pixels right of the first and 50
    // above it, a rise of about 29 degrees.
    t.Draw(c, Tpoints{{330, 90}, {420, 40}}, 14, 0, 0, 0, "Turned text", nullptr, nullptr, 0, nullptr, false);
    line(280, 70, "turned");
    TStringList several;
    several.Add("Several lines");
    several.Add("left-aligned");
    several.Add("in a block");
    // The lines come from the list, so the text argument is empty. The pointer is reset after the
    // call because the later calls pass their text as a string.
    t.list = &several;
    t.Draw(c, Tpoints{{560, 80}}, 12, 0, 0, 0, "", nullptr, nullptr, 0, nullptr, false);
    t.list = nullptr;
    line(500, 70, "several lines");
    // Curved text along a chain.
    const Tpoints chain{{680, 110}, {760, 50}, {860, 40}, {960, 90}, {1040, 110}};
    // The chain is drawn first, in grey, so that the text lies over it and its fit to the curve
    // can be judged.
    c->Pen.Color = 0xA0A0A0;
    c->Polyline(chain);
    t.Draw(c, chain, 14, hjCurved, 0, 0, "Text along a curve", nullptr, nullptr, 0, nullptr, false);
    line(680, 70, "curved");
    // Effects and translucency.
    const char* effects[] = {"none", "halo", "gray halo", "black halo", "hard halo", "gray hard halo", "black hard halo"};
    // The loop number is both the effect and the index of its label, so the list must keep the
    // order of the effect numbers.
    for (int e = 0; e <= 6; ++e) {
        const int x = 90 + e * 160, y = 190;
        t.effect = e;
        // Black halos get white letters, since dark ones would be lost in them; the others get
        // navy.
        t.colour = e == txBlackHalo || e == txBlackHardHalo ? 0xFFFFFF : 0x800000;
        t.Draw(c, Tpoints{{x, y}}, 16, 0, 0, 0, "Halo", nullptr, nullptr, 0, nullptr, false);
        label(c, x - 40, y - 45, effects[e]);
    }
    t.effect = txNone;
    t.colour = 0;
    t.opacity = 40;
    t.Draw(c, Tpoints{{140, 260}}, 20, 0, 0, 0, "Opacity 40 %", nullptr, nullptr, 0, nullptr, false);
    // Opacity is put back so that the outlined and tiny samples are drawn solid.
    t.opacity = 100;
    t.outlinePixelwidth = 1;
    t.outlinecolour = 0x0000C0;
    t.colour = 0xFFFFFF;
    t.Draw(c, Tpoints{{420, 260}}, 20, 0, 0, 0, "Outlined", nullptr, nullptr, 0, nullptr, false);
    t.colour = 0;
    label(c, 600, 255, "tiny text:");
    t.Draw(c, Tpoints{{720, 262}}, 3, 0, 0, 0, "Tiny text", nullptr, nullptr, 0, nullptr, false);

    title(c, 20, 300, "Panels and captions");
    // The tip is measured from the cell's corner, not from the caption, and an X of -1000 marks a
    // sample without one.
    struct Sample {
        const char* caption;
        const char* type;
        const char* opacity;
        const char* shadow;
        int arrowType;
        int path;
        double rotation;
        TPoint tip;
    };
    // The symbol sample must stay last, as the loop switches its symbol on by position. The path
    // numbers run from 0 to 5 over the samples with leaders, so each path type appears at least
    // once.
    const Sample samples[] = {
        {"rectangle", "rectangular panel", "100", "0", ahNone, 0, 0, {-1000, 0}},
        {"round corners", "round cornered panel", "100", "0", ahNone, 0, 0, {-1000, 0}},
        {"60 %, shadow", "rectangular panel", "60", "1", ahNone, 0, 0, {-1000, 0}},
        {"turned", "round cornered panel", "100", "1", ahNone, 0, 0.4, {-1000, 0}},
        {"bubble", "round cornered panel", "100", "0", ahBubble, 0, 0, {90, 95}},
        {"simple, straight", "rectangular panel", "100", "0", ahSimple, 0, 0, {150, 100}},
        {"sharp arrow, across", "rectangular panel", "100", "0", ahSharpArrow, 1, 0, {150, 100}},
        {"blob, along", "rectangular panel", "100", "0", ahBlob, 2, 0, {150, 100}},
        {"ring, curve", "rectangular panel", "100", "0", ahRing, 3, 0, {160, 100}},
        {"sharp, curve up", "round cornered panel", "100", "1", ahSharpArrow, 4, 0, {170, 100}},
        {"no panel, leader", "none", "100", "0", ahSimple, 5, 0, {160, 95}},
        {"symbol above", "rectangular panel", "100", "0", ahNone, 0, 0, {-1000, 0}},
    };
    m.onSymbolDraw = [](TObject* sender) {
        auto* s = static_cast<TsymbolDraw*>(sender);
        s->canvas->Brush.Color = 0x0080FF;
        s->canvas->Pen.Color = 0;
        const int a = static_cast<int>(s->size / 2);
        s->canvas->Ellipse(s->xi - a, s->yi - a, s->xi + a, s->yi + a);
    };
    // Style and drawer are made anew for each sample, so no panel setting carries over. The
    // twelfth sample is in column 3, row 2, with its corner at (905, 660).
    for (size_t i = 0; i < std::size(samples); ++i) {
        const Sample& sm = samples[i];
        const int x = 20 + static_cast<int>(i % 4) * 295, y = 340 + static_cast<int>(i / 4) * 160;
        Tstyledef sd;
        sd.setProperty("caption.height", "3");
        sd.setProperty("caption.panel.type", sm.type);
        sd.setProperty("caption.panel.colour", "light yellow");
        sd.setProperty("caption.panel.opacity", sm.opacity);
        sd.setProperty("caption.panel.shadow", sm.shadow);
        sd.setProperty("caption.panel.border.colour", "dark blue");
        TcaptionDraw cap;
        // The drawer is given a bare pointer into sd, which is declared first and so outlives it.
        cap.load(sd.cap.get());
        // The arrow settings go straight into the loaded panel; set before load, they could be
        // overwritten by it.
        cap.panel->arrowType = sm.arrowType;
        cap.panel->arrowPath = sm.path;
        if (i + 1 == std::size(samples)) cap.symbol->symbolType = "solid circle";
        cap.setcaption("Caption");
        // The marker is tested on the sample's own X before the cell's offset is added. For the
        // bubble, in the cell at (20, 500), the tip (90, 95) becomes (110, 595).
        const int tipx = sm.tip.X == -1000 ? noTip : x + sm.tip.X, tipy = y + sm.tip.Y;
        cap.draw(c, x + 80, y + 40, tipx, tipy, sm.rotation, 0, 0);
        if (tipx != noTip) {
            // A small red ring marks the point asked for, so the eye can check that the leader
            // ends there. Ellipse leaves out its right and bottom edges, hence -2 and +3 for a
            // ring of 5 pixels centred on the tip. The clear brush keeps the leader's end visible
            // inside.
            c->Pen.Color = 0x0000FF;
            c->Brush.Style = bsClear;
            c->Ellipse(tipx - 2, tipy - 2, tipx + 3, tipy + 3);
            c->Brush.Style = bsSolid;
        }
        label(c, x + 10, y + 120, sm.caption);
    }
    m.onSymbolDraw = nullptr;
    // A picture, not a blank: every caption's cell differs from its own striped ground.
    Picture ground(1200, 820, 0xF0F0F0);
    // The bare ground must have the same size, background and stripes as the picture; any
    // difference would count as caption ink.
    striped(ground.canvas());
    for (size_t i = 0; i < std::size(samples); ++i) {
        const int x = 20 + static_cast<int>(i % 4) * 295, y = 340 + static_cast<int>(i / 4) * 160;
        int changed = 0;
        // The window is centred on the caption's anchor (x + 80, y + 40) and holds 101 * 41 = 4141
        // pixels, of which more than 300 must differ. Differences are counted because the ground
        // is not white, so a plain ink count would pass even with no caption drawn.
        for (int yy = y + 20; yy <= y + 60; ++yy)
            for (int xx = x + 30; xx <= x + 130; ++xx) changed += p.at(xx, yy) != ground.at(xx, yy);
        EXPECT_GT(changed, 300) << samples[i].caption;
    }
    // Saved after the checks, which are EXPECTs and do not stop the test, so the picture is still
    // written for inspection when one of them fails.
    const std::string png = besideTheProgram("styles_captions.png");
    Twic wic(&p.bm);
    ASSERT_TRUE(wic.SaveAs(png)) << wic.err();
}

} // namespace
