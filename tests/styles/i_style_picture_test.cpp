// The picture of the line drawers that a person looks at: every line type with and without
// casing, every line end at both ends, every effect on both sides and every arrow head straight
// and curved, written beside the test program as styles_lines.png.
#include "linetest.h"

#include "r_wic.h"

#include <cmath>

namespace {

// A gentle wave from x to x + length at height y.
Tpoints wave(int x, int y, int length, int amplitude) {
    Tpoints a;
    for (int i = 0; i <= 10; ++i)
        a.push_back(
            TPoint{x + length * i / 10, y + static_cast<int>(std::lround(amplitude * std::sin(i * 0.7)))});
    return a;
}

void label(TCanvas* c, int x, int y, const std::string& text) {
    c->Font.Name = "Arial";
    c->Font.setHeight(-12);
    c->Font.Style = 0;
    c->Font.Color = 0x303030;
    c->Brush.Style = bsClear;
    c->TextOut(x, y, text);
    c->Brush.Style = bsSolid;
}

void title(TCanvas* c, int x, int y, const std::string& text) {
    c->Font.Name = "Arial";
    c->Font.setHeight(-15);
    c->Font.Style = fsBold;
    c->Font.Color = 0x000000;
    c->Brush.Style = bsClear;
    c->TextOut(x, y, text);
    c->Brush.Style = bsSolid;
}

// Symbols along lines: a small navy square turned with the line.
void squareSymbol(TObject* sender) {
    auto* s = static_cast<TsymbolDraw*>(sender);
    TCanvas* c = s->canvas;
    c->Pen.Color = 0x800000;
    c->Brush.Color = 0x800000;
    const int a = static_cast<int>(s->size / 2);
    c->Polygon(
        {{s->xi - a, s->yi - a}, {s->xi + a, s->yi - a}, {s->xi + a, s->yi + a}, {s->xi - a, s->yi + a}});
}

TEST_F(StyleTest, PictureOfTheLineDrawers) {
    TstyleMan& m = theManager();
    m.onSymbolDraw = squareSymbol;
    Picture p(1480, 1160);
    TCanvas* c = p.canvas();
    TlineDraw line;
    Tstylesetrec set(""); // symbol parts read their sizes in a set
    Tstyledef sd;
    sd.ssr = &set;

    // Line types, without and with casing.
    title(c, 10, 8, "Line types (left plain, right with casing; dot colour red)");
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
            if (cased) {
                sd.setProperty("line.back line", "yes");
                sd.setProperty("line.back colour", "255,170,0");
                sd.setProperty("line.back extra width", "1");
            }
            line.load(&sd);
            const int x = 110 + cased * 360, y = 45 + i * 34;
            line.Draw(c, wave(x, y, 300, 6), false);
            if (!cased) label(c, 10, y - 8, types[i]);
        }
    }

    // Line ends at both ends: a 1 mm line with casing, a red right stroke and a blue left stroke.
    title(c, 800, 8, "Line ends at both ends (right stroke red, left blue)");
    const char* ends[] = {"none",          "blob",         "ring",       "arrow",
                          "squat arrow",   "medium arrow", "fine arrow", "junction",
                          "road junction", "roundabout",   "hammerhead", "tail"};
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
    const char* heads[] = {"none", "simple", "bubble", "arrow", "sharp arrow", "blob", "ring"};
    TarrowDraw arrow;
    for (int i = 0; i < 7; ++i) {
        arrow.tipType = i;
        arrow.colour = 0x000080;
        arrow.linewidth = 0.4;
        arrow.size = 4;
        const int y = 585 + i * 70;
        arrow.curved = false;
        arrow.Draw(c, Tpoints{{930, y}, {1100, y + 20}});
        arrow.curved = true;
        arrow.Draw(c, Tpoints{{1180, y}, {1260, y + 30}, {1420, y + 10}});
        label(c, 800, y - 8, heads[i]);
    }
    m.onSymbolDraw = nullptr;

    // A picture, not a blank: every section has ink.
    EXPECT_GT(p.inked(100, 30, 780, 280), 10000);
    EXPECT_GT(p.inked(900, 30, 1470, 520), 10000);
    EXPECT_GT(p.inked(100, 300, 780, 900), 10000);
    EXPECT_GT(p.inked(900, 560, 1470, 1100), 3000);

    const std::string png = besideTheProgram("styles_lines.png");
    Twic wic(&p.bm);
    ASSERT_TRUE(wic.SaveAs(png)) << wic.err();
    Twic back(png);
    EXPECT_EQ(back.width(), p.bm.Width());
    EXPECT_EQ(back.height(), p.bm.Height());
}

} // namespace
