// Area fills: tints and what turns them off, hatches on the pitch grid and with a view, second
// hatches and second fills, dots and symbols on their lattice (pitches, repeats, spilling out),
// what is out of sight, and edge bands. Pixels are read on white 24-bit pictures at 4 pixels a
// millimetre.
#include "linetest.h"

#include "random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A fill drawer loaded from a style definition of fill properties.
struct Fill {
    explicit Fill(std::initializer_list<std::pair<const char*, const char*>> props) {
        sd.obType = 0;
        for (const auto& [key, value] : props) sd.setProperty(std::string("fill.") + key, value);
        d.load(&sd);
    }
    // The symbol part's fields (a symbol's properties are read only among a set's styles).
    Fill& symbol(double size, double spacing, int colour = 0, bool second = false) {
        TSymbolData& s = sd.needFill().needSymbol(second ? sd.Fill->symbol2 : sd.Fill->symbol);
        s.size = size;
        s.spacing = spacing;
        s.colour = colour;
        d.load(&sd);
        return *this;
    }
    Tstyledef sd;
    TfillDraw d;
};

// The canvas clipped to the rectangle, as the manager clips it to an area.
void clipTo(TCanvas* c, const TRect& r) {
    const HRGN rgn = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
    SelectClipRgn(c->Handle(), rgn);
    DeleteObject(rgn);
}

// The pixels of a row as '.' for paper and 'x' for anything else.
std::string inkRow(Picture& p, int y, int x1, int x2) {
    std::string s;
    for (int x = x1; x <= x2; ++x) s += p.at(x, y) == white ? '.' : 'x';
    return s;
}
std::string inkColumn(Picture& p, int x, int y1, int y2) {
    std::string s;
    for (int y = y1; y <= y2; ++y) s += p.at(x, y) == white ? '.' : 'x';
    return s;
}

// The clip taken off again (pixels outside the clip cannot be read).
void unclip(TCanvas* c) {
    SelectClipRgn(c->Handle(), nullptr);
}

bool near(TColor c, TColor want, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > by)
            return false;
    return true;
}

TEST_F(StyleTest, FillTints) {
    theManager();
    {
        Fill f({{"type", "solid"}, {"colour", "red"}, {"opacity", "60"}});
        Picture p;
        clipTo(p.canvas(), TRect{20, 20, 80, 60});
        f.d.Draw(p.canvas(), TRect{0, 0, 200, 100});
        unclip(p.canvas());
        EXPECT_TRUE(near(p.at(50, 40), 0x6666FF, 1)) << std::hex << p.at(50, 40);
        EXPECT_TRUE(near(p.at(20, 20), 0x6666FF, 1));
        EXPECT_EQ(p.at(19, 40), white);
        EXPECT_EQ(p.at(80, 40), white);
        EXPECT_EQ(p.inked(), 60 * 40);
    }
    // No colour or no opacity: no tint, while the hatch is still drawn.
    for (auto props : {std::initializer_list<std::pair<const char*, const char*>>{
                           {"type", "vertical hatch"}, {"colour", "-1"}, {"hatch.colour", "blue"}},
                       std::initializer_list<std::pair<const char*, const char*>>{
                           {"type", "vertical hatch"}, {"opacity", "0"}, {"hatch.colour", "blue"}}}) {
        Fill f(props);
        Picture p;
        f.d.Draw(p.canvas(), TRect{0, 0, 200, 100});
        EXPECT_GT(p.count(blue), 0);
        EXPECT_EQ(p.inked(), p.count(blue));
    }
    // "empty" draws nothing of its own; its second fill still draws.
    Fill empty({{"type", "empty"}, {"colour", "red"}});
    Picture none;
    empty.d.Draw(none.canvas(), TRect{0, 0, 200, 100});
    EXPECT_EQ(none.inked(), 0);
    empty.sd.Fill->secondSD = std::make_unique<Tstyledef>();
    empty.sd.Fill->secondSD->setProperty("fill.type", "horizontal hatch");
    empty.sd.Fill->secondSD->setProperty("fill.colour", "-1");
    empty.sd.Fill->secondSD->setProperty("fill.hatch.colour", "blue");
    empty.d.load(&empty.sd);
    ASSERT_TRUE(empty.d.secondFd);
    Picture second;
    empty.d.Draw(second.canvas(), TRect{0, 0, 200, 100});
    EXPECT_GT(second.count(blue), 0);
    EXPECT_EQ(second.inked(), second.count(blue));
    // The landscape types draw their tint alone.
    Fill sand({{"type", "sand"}, {"colour", "red"}, {"opacity", "100"}});
    Picture s;
    sand.d.Draw(s.canvas(), TRect{10, 10, 30, 30});
    EXPECT_EQ(s.count(red), 20 * 20);
}

TEST_F(StyleTest, HatchesLieOnTheirPitchGrid) {
    theManager();
    Fill f({{"type", "vertical hatch"}, {"colour", "-1"}, {"hatch.spacing", "2"}, {"hatch.colour", "black"}});
    // Two boxes side by side, each clipped to itself: the lines fall on every x = 0 (mod 8).
    Picture p;
    for (const TRect& box : {TRect{3, 10, 101, 60}, TRect{101, 10, 197, 60}}) {
        clipTo(p.canvas(), box);
        f.d.Draw(p.canvas(), box);
    }
    unclip(p.canvas());
    std::string want;
    for (int x = 3; x < 197; ++x) want += x % 8 == 0 ? 'k' : '.';
    EXPECT_EQ(p.row(30, 3, 196), want);
    EXPECT_EQ(p.column(8, 10, 59), std::string(50, 'k'));
    EXPECT_EQ(p.inked(), static_cast<int>(std::count(want.begin(), want.end(), 'k')) * 50);

    // The same fill of a shape that does not start on the grid: the hatch still does.
    Fill h({{"type", "horizontal hatch"}, {"colour", "-1"}, {"hatch.spacing", "2"}});
    Picture rows;
    clipTo(rows.canvas(), TRect{0, 13, 200, 70});
    h.d.Draw(rows.canvas(), TRect{0, 13, 200, 70});
    unclip(rows.canvas());
    EXPECT_EQ(rows.column(50, 13, 40), "...k.......k.......k.......k");

    // Two strokes: lines alternate between them, stepping by each one's spacing in turn.
    Fill two({{"type", "vertical hatch"},
              {"colour", "-1"},
              {"has second hatch", "yes"},
              {"hatch.spacing", "2"},
              {"hatch.colour", "red"},
              {"hatch2.spacing", "1"},
              {"hatch2.colour", "blue"}});
    Picture alt;
    two.d.Draw(alt.canvas(), TRect{0, 0, 200, 100});
    EXPECT_EQ(alt.row(50, 0, 27), "r.......b...r.......b...r...");

    // Diagonal hatches: along a row the lines of a 2 mm (8-pixel) spacing lie 8 x sqrt(2) apart,
    // and on the next row every line is a pixel further right (left hatch, running down to the
    // right) or left (right hatch); a diamond hatch has both.
    struct Diagonal {
        const char* type;
        int shift;
    };
    for (const Diagonal& d : {Diagonal{"left hatch", 1}, Diagonal{"right hatch", -1}}) {
        SCOPED_TRACE(d.type);
        Fill f({{"type", d.type}, {"colour", "-1"}, {"hatch.spacing", "2"}});
        Picture q;
        clipTo(q.canvas(), TRect{40, 20, 160, 80});
        f.d.Draw(q.canvas(), TRect{40, 20, 160, 80});
        unclip(q.canvas());
        const auto inkAt = [&q](int y) {
            std::vector<int> xs;
            for (int x = 42; x < 158; ++x)
                if (q.at(x, y) != white) xs.push_back(x);
            return xs;
        };
        for (int y = 24; y < 76; ++y) {
            SCOPED_TRACE(y);
            const std::vector<int> row = inkAt(y), next = inkAt(y + 1);
            ASSERT_GE(row.size(), 9u);
            // Each line's ends are whole pixels: a gap is 8 x sqrt(2) to within a pixel and a half,
            // and a line may step sideways once along its length.
            for (size_t i = 1; i < row.size(); ++i) {
                EXPECT_GE(row[i] - row[i - 1], 10);
                EXPECT_LE(row[i] - row[i - 1], 13);
            }
            EXPECT_NEAR(static_cast<double>(row.back() - row.front()) / (row.size() - 1), 8 * std::sqrt(2.0),
                        0.3);
            size_t shifted = 0, inside = 0;
            for (const int x : row) {
                if (x + d.shift <= 42 || x + d.shift >= 157) continue;
                ++inside;
                shifted += std::find(next.begin(), next.end(), x + d.shift) != next.end();
            }
            EXPECT_GE(shifted + 1, inside);
        }
    }
    Fill diamond({{"type", "diamond hatch"}, {"colour", "-1"}, {"hatch.spacing", "2"}});
    Picture both;
    diamond.d.Draw(both.canvas(), TRect{0, 0, 200, 100});
    int crossings = 0;
    for (int y = 10; y < 90; ++y) {
        const std::string row = both.row(y, 0, 199);
        crossings += 200 - static_cast<int>(std::count(row.begin(), row.end(), '.'));
    }
    // (Where the two meet, their lines share pixels.)
    EXPECT_NEAR(crossings / 80.0, 2 * 200 / (8 * std::sqrt(2.0)), 3);

    // Diagonal, diamond and cross hatches stay within the clip and cover it evenly.
    for (const char* type : {"left hatch", "right hatch", "diamond hatch", "cross hatch", "offset horizontal hatch"}) {
        SCOPED_TRACE(type);
        Fill d({{"type", type}, {"colour", "-1"}, {"hatch.spacing", "2"}});
        Picture q;
        clipTo(q.canvas(), TRect{40, 20, 160, 80});
        d.d.Draw(q.canvas(), TRect{40, 20, 160, 80});
        unclip(q.canvas());
        const TRect ink = q.inkBox();
        EXPECT_TRUE(ink.Left >= 40 && ink.Top >= 20 && ink.Right <= 160 && ink.Bottom <= 80);
        EXPECT_GT(q.inked(40, 20, 99, 49), q.inked() / 6);
        EXPECT_GT(q.inked(100, 50, 159, 79), q.inked() / 6);
    }
}

// A view of the picture whose world coordinates are its pixels (y upwards), centred on (cx, cy).
struct PannedView {
    PannedView(TCanvas* c, double cx, double cy) {
        v.box = TRect{0, 0, 200, 100};
        v.setmp(1);
        v.centrex = cx;
        v.centrey = cy;
        v.fppmm = 4;
        v.canvas = c;
    }
    Tview v;
};

TEST_F(StyleTest, PatternsMoveWithTheMap) {
    theManager();
    struct Case {
        const char* type;
        int dx, dy; // the pan in pixels: whole pitches of the pattern
    };
    // Lattices step their rows by an irrational pitch: they pan along the rows.
    for (const Case& c : {Case{"left hatch", 32, 48}, Case{"cross hatch", 32, 48}, Case{"dots", 32, 0},
                          Case{"symbols", 32, 0}}) {
        SCOPED_TRACE(c.type);
        Fill f({{"type", c.type},
                {"colour", "-1"},
                {"hatch.spacing", "2"},
                {"dot spacing", "2"},
                {"dot size", "0.5"},
                {"dot space randomness", "30"},
                {"randomness", "20"}});
        f.symbol(2, 4);
        // The map's area at (40..140, 30..70) on the first view, moved by (dx, dy) on the second.
        Picture before, after;
        PannedView v1(before.canvas(), 100, 50), v2(after.canvas(), 100 - c.dx, 50 + c.dy);
        const TRect area{40, 30, 140, 70};
        const TRect moved{area.Left + c.dx, area.Top + c.dy, area.Right + c.dx, area.Bottom + c.dy};
        f.d.view = &v1.v;
        clipTo(before.canvas(), area);
        f.d.Draw(before.canvas(), area);
        f.d.view = &v2.v;
        clipTo(after.canvas(), moved);
        f.d.Draw(after.canvas(), moved);
        f.d.view = nullptr;
        unclip(before.canvas());
        unclip(after.canvas());
        int differ = 0;
        for (int y = moved.Top; y < std::min(moved.Bottom, 100); ++y)
            for (int x = moved.Left; x < std::min(moved.Right, 200); ++x)
                differ += after.at(x, y) != before.at(x - c.dx, y - c.dy);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(after.inked(), 50);
    }
}

TEST_F(StyleTest, DotsAndSymbolsOnTheirLattice) {
    TstyleMan& m = theManager();
    // Dots 1 pixel across 0.1 mm apart are drawn 3 pixels apart; rows 3 * sqrt(3) / 2 apart,
    // odd ones half a pitch to the left.
    Fill dots({{"type", "dots"}, {"colour", "-1"}, {"dot spacing", "0.1"}, {"dot size", "0.25"}});
    Picture p;
    dots.d.Draw(p.canvas(), TRect{0, 0, 30, 12});
    // (Odd rows start half a pitch off: their places round half to even.)
    EXPECT_EQ(p.row(3, 0, 11), "k..k..k..k..");
    EXPECT_EQ(p.row(0, 0, 11), "..k.k...k.k.");
    // Dots 1 mm across fill the square from their place, right and bottom edges left out.
    Fill big({{"type", "dots"}, {"colour", "-1"}, {"dot spacing", "3"}, {"dot size", "1"}, {"dot colour", "blue"}});
    Picture q;
    big.d.Draw(q.canvas(), TRect{20, 20, 60, 60});
    EXPECT_EQ(q.row(22, 22, 30), "..bbb....");
    EXPECT_EQ(q.column(25, 19, 25), "..bbb..");
    // Symbols: a pitch below 6 pixels is drawn at 6; symbols 4 pixels across.
    int placed = 0;
    Fill sym({{"type", "symbols"}, {"colour", "-1"}});
    sym.symbol(0.5, 0.5);
    m.onSymbolDraw = [&](TObject* s) {
        ++placed;
        auto* d = static_cast<TsymbolDraw*>(s);
        d->canvas->Brush.Color = 0;
        d->canvas->FillRect(TRect{d->xi - 100, d->yi - 100, d->xi + 100, d->yi + 100});
    };
    Picture r;
    sym.d.Draw(r.canvas(), TRect{0, 0, 60, 6});
    EXPECT_EQ(placed, 1); // rendered once, into the stamp
    EXPECT_EQ(inkRow(r, 0, 0, 13), ".xxxx..xxxx..x");
    m.onSymbolDraw = nullptr;

    // Random places and sizes repeat at every drawing, and the generator is left as after a
    // fill from seed 1.
    Fill jitter({{"type", "dots"},
                 {"colour", "-1"},
                 {"dot spacing", "2"},
                 {"dot size", "0.5"},
                 {"dot size randomness", "50"},
                 {"dot space randomness", "60"}});
    Picture j1, j2;
    RandSeed = 77;
    jitter.d.Draw(j1.canvas(), TRect{0, 0, 200, 100});
    const uint32_t after = RandSeed;
    RandSeed = 12345;
    jitter.d.Draw(j2.canvas(), TRect{0, 0, 200, 100});
    EXPECT_TRUE(j1.same(j2));
    EXPECT_EQ(RandSeed, after);

    // A fill of a small area on a large view draws only within the clip, with the same pixels as
    // the whole fill there.
    Fill sym2({{"type", "symbols"},
               {"colour", "-1"},
               {"randomness", "40"},
               {"has second symbol", "yes"}});
    sym2.symbol(3, 5, red).symbol(3, 5, blue, true);
    for (Fill* f : {&jitter, &sym2}) {
        Picture whole, part;
        f->d.Draw(whole.canvas(), TRect{-2000, -2000, 2200, 2100});
        const TRect box{70, 30, 110, 60};
        clipTo(part.canvas(), box);
        f->d.Draw(part.canvas(), TRect{-2000, -2000, 2200, 2100});
        unclip(part.canvas());
        int differ = 0;
        for (int y = box.Top; y < box.Bottom; ++y)
            for (int x = box.Left; x < box.Right; ++x) differ += whole.at(x, y) != part.at(x, y);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(part.inked(), 0);
        EXPECT_EQ(part.inkBox().Left >= box.Left && part.inkBox().Right <= box.Right, true);
    }
}

TEST_F(StyleTest, SymbolsSpillOutOfTheArea) {
    TstyleMan& m = theManager();
    m.onSymbolDraw = [](TObject* s) {
        auto* d = static_cast<TsymbolDraw*>(s);
        const int a = static_cast<int>(d->size / 2);
        d->canvas->Brush.Color = 0;
        d->canvas->FillRect(TRect{d->xi - a, d->yi - a, d->xi + a, d->yi + a});
    };
    // Symbols 4 mm (16 pixels) across every 10 mm (40 pixels); the row at y = 35 has its centres
    // at x = 0, 40, 80, 120 and 160. The area, x from 4 to 125, cuts the symbols at 0 and 120.
    for (const bool spill : {false, true}) {
        SCOPED_TRACE(spill);
        Fill f({{"type", "symbols"},
                {"colour", "-1"},
                {"symbols spill out", spill ? "yes" : "no"}});
        f.symbol(4, 10);
        Picture p(200, 100);
        const TRect area{4, 1, 125, 60};
        clipTo(p.canvas(), area);
        f.d.Draw(p.canvas(), area);
        // The area's clip is back afterwards.
        p.canvas()->Brush.Color = 0;
        p.canvas()->FillRect(TRect{150, 70, 160, 80});
        unclip(p.canvas());
        EXPECT_EQ(p.at(155, 75), white);
        // A centre inside: the whole symbol, past the outline when spilling; a centre outside:
        // none when spilling, else its part inside the area.
        EXPECT_EQ(inkRow(p, 35, 112, 129), spill ? "xxxxxxxxxxxxxxxx.." : "xxxxxxxxxxxxx.....");
        EXPECT_EQ(inkRow(p, 35, 0, 9), spill ? ".........." : "....xxxx..");
        EXPECT_EQ(inkColumn(p, 40, 25, 45), "..xxxxxxxxxxxxxxxx...");
        EXPECT_EQ(p.at(160, 35), white);
    }
    m.onSymbolDraw = nullptr;
}

TEST_F(StyleTest, EdgeBands) {
    theManager();
    const Tpoints ring{{40, 20}, {160, 20}, {160, 80}, {40, 80}};
    // Width 0: nothing.
    Fill none({{"type", "empty"}, {"edge width", "0"}, {"edge colour", "blue"}, {"edge opacity", "100"}});
    Picture p0;
    none.d.DrawPerimeter(p0.canvas(), ring, TRect{40, 20, 160, 80});
    EXPECT_EQ(p0.inked(), 0);
    // 2 mm inside: an 8-pixel stroke cut to the area, 4 pixels of blue along the outline inside.
    Fill in({{"type", "empty"}, {"edge width", "2"}, {"edge colour", "blue"}, {"edge opacity", "100"}});
    Picture p1;
    in.d.DrawPerimeter(p1.canvas(), ring, TRect{40, 20, 160, 80});
    EXPECT_EQ(inkRow(p1, 50, 36, 46), "....xxxx...");
    EXPECT_EQ(inkColumn(p1, 100, 16, 26), "....xxxx...");
    EXPECT_TRUE(near(p1.at(41, 50), blue, 1));
    EXPECT_EQ(p1.at(100, 50), white);
    // Outwards: both sides of the outline, the caller's clip decides.
    Fill out({{"type", "empty"},
              {"edge width", "2"},
              {"edge colour", "blue"},
              {"edge opacity", "100"},
              {"edge out", "yes"}});
    Picture p2;
    out.d.DrawPerimeter(p2.canvas(), ring, TRect{40, 20, 160, 80});
    EXPECT_EQ(inkRow(p2, 50, 34, 46), "..xxxxxxxx...");
    // Graded: darkest at the outline, fading inwards.
    Fill graded({{"type", "empty"},
                 {"edge width", "3"},
                 {"edge colour", "blue"},
                 {"edge opacity", "100"},
                 {"edge graded", "yes"}});
    Picture p3;
    graded.d.DrawPerimeter(p3.canvas(), TRect{40, 20, 160, 80});
    const TColor at0 = p3.at(40, 50), at3 = p3.at(43, 50), at6 = p3.at(46, 50);
    EXPECT_LT(at0 & 0xFF, at3 & 0xFF);
    EXPECT_LT(at3 & 0xFF, 0xFF);
    EXPECT_EQ(at6, white);
    // A band of a shape far larger than the canvas works within the canvas.
    Fill huge({{"type", "empty"}, {"edge width", "5"}, {"edge colour", "blue"}, {"edge opacity", "100"}});
    Picture p4;
    huge.d.DrawPerimeter(p4.canvas(), TRect{-100000000, 10, 100000000, 90});
    EXPECT_LE(huge.d.graybm->Width(), 200);
    EXPECT_LE(huge.d.graybm->Height(), 100);
    EXPECT_EQ(inkColumn(p4, 50, 8, 22), "..xxxxxxxxxx...");
    EXPECT_EQ(p4.at(50, 50), white);
}

TEST_F(StyleTest, TheManagersFillDrawer) {
    TstyleMan& m = theManager();
    ASSERT_TRUE(m.fill);
    Tstyledef sd;
    sd.setProperty("fill.type", "cross hatch");
    m.fill->load(&sd);
    EXPECT_EQ(m.fill->filltype, ftCrossHatch);
    m.setStyleDef(&sd);
    EXPECT_EQ(m.fill->filltype, ftSolid);
    EXPECT_EQ(m.fill->colour, m.defaultColour);
    m.setStyleDef(nullptr);
    EXPECT_EQ(m.styleDef(), m.defStyleDef.get());
    // Without a fill part: the default fill part.
    Tstyledef bare;
    m.fill->load(&bare);
    EXPECT_EQ(m.fill->filltype, m.defFill->filltype);
    // A second fill of another style is drawn by a drawer of its own.
    sd.Fill->secondSD = std::make_unique<Tstyledef>();
    sd.Fill->secondSD->setProperty("fill.type", "solid");
    m.fill->load(&sd);
    EXPECT_TRUE(m.fill->secondFd);
    // A second fill that is the style itself is not nested: the definition, or its fill part.
    Tstyledef self;
    self.setProperty("fill.type", "vertical hatch");
    self.Fill->secondSD.reset(&self);
    m.fill->load(&self);
    EXPECT_FALSE(m.fill->secondFd);
    (void)self.Fill->secondSD.release();
    // Through a style set, a style whose second fill names itself resolves to one level.
    Tstylesetrec set("");
    set.setProperty("0.name", "Self");
    set.setProperty("0.fill.type", "vertical hatch");
    set.setProperty("0.fill.second fill", "Self");
    Tstyledef resolved;
    ASSERT_TRUE(set.getStyleDef(&resolved, 6, "Self"));
    m.fill->load(&resolved);
    EXPECT_TRUE(!m.fill->secondFd || !m.fill->secondFd->secondFd);
    Picture drawn;
    m.fill->Draw(drawn.canvas(), TRect{0, 0, 200, 100});
    EXPECT_GT(drawn.inked(), 0);
}

// Each of two fill symbols is stamped at its own size: a 2 mm and a 5 mm symbol at 4 pixels a
// millimetre come out about 8 and 20 pixels wide.
TEST_F(StyleTest, TwoFillSymbolsKeepTheirSizes) {
    TstyleMan& m = theManager();
    m.onSymbolDraw = [](TObject* s) {
        auto* d = static_cast<TsymbolDraw*>(s);
        const int a = static_cast<int>(d->size / 2);
        d->canvas->Brush.Color = d->colour;
        d->canvas->FillRect(TRect{d->xi - a, d->yi - a, d->xi + a, d->yi + a});
    };
    Fill f({{"type", "symbols"}, {"colour", "-1"}, {"has second symbol", "yes"}});
    f.symbol(2, 10, red).symbol(5, 10, blue, true);
    Picture p(200, 100);
    f.d.Draw(p.canvas(), TRect{0, 0, 200, 100});
    m.onSymbolDraw = nullptr;
    // The widest run of each colour's pixels along the rows (stamps shrink to near colours).
    const auto widest = [&p](TColor want) {
        int best = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0, run = 0; x < 200; ++x) {
                run = near(p.at(x, y), want, 40) ? run + 1 : 0;
                best = std::max(best, run);
            }
        return best;
    };
    // (The stamp's edges are blends of the symbol and the ground.)
    EXPECT_GE(widest(red), 6);
    EXPECT_LE(widest(red), 9);
    EXPECT_GE(widest(blue), 17);
    EXPECT_LE(widest(blue), 20);
}

} // namespace

namespace {

// A symbol is stamped as if the canvas's square were stretched to the stamp's size, the stamp laid
// over it with white left out and the whole shrunk back by averages: the layer's own blits give
// the same pixels to within a step of rounding.
TEST_F(StyleTest, SymbolStampsBlendWithWhatLiesUnder) {
    TstyleMan& m = theManager();
    m.onSymbolDraw = [](TObject* s) {
        auto* d = static_cast<TsymbolDraw*>(s);
        const int a = static_cast<int>(d->size / 2);
        d->canvas->Brush.Color = 0x2040C0;
        d->canvas->Ellipse(d->xi - a, d->yi - a, d->xi + a, d->yi + a);
    };
    Fill f({{"type", "symbols"}, {"colour", "-1"}});
    f.symbol(5, 20);
    // Stripes under the symbols.
    auto striped = [](Picture& p) {
        for (int x = 0; x < 200; x += 3) {
            p.canvas()->Brush.Color = x % 2 ? 0x00C000 : 0xC00000;
            p.canvas()->FillRect(TRect{x, 0, x + 1, 100});
        }
    };
    Picture got, want;
    striped(got);
    striped(want);
    f.d.Draw(got.canvas(), TRect{0, 0, 200, 100});
    // Symbols 20 pixels across every 80; a row of them at y = 69.28, from x = 0.
    const int k = 10, x = 80, y = 69;
    TBitmap back;
    back.setPixelFormat(pf24bit);
    back.SetSize(222, 222);
    SetStretchBltMode(back.Canvas()->Handle(), COLORONCOLOR);
    StretchBlt(back.Canvas()->Handle(), 0, 0, 222, 222, want.canvas()->Handle(), x - k, y - k, 2 * k, 2 * k, SRCCOPY);
    m.blend->WhiteMaskDraw(back.Canvas(), TRect{0, 0, 222, 222}, f.d.bm1.get());
    os->BitmapToBox(want.canvas(), &back, TRect{x - k, y - k, x + k, y + k});
    int off = 0;
    for (int j = y - k; j < y + k; ++j)
        for (int i = x - k; i < x + k; ++i) off += !near(got.at(i, j), want.at(i, j), 1);
    EXPECT_EQ(off, 0);
    EXPECT_TRUE(near(got.at(x, y), 0x2040C0, 1));
    EXPECT_NE(got.at(x - k + 1, y), got.at(x - k + 1, y - 3 * k));
    m.onSymbolDraw = nullptr;
}

TEST_F(StyleTest, DiagonalHatchesOfASmallAreaOnALargeView) {
    theManager();
    // Lines out of sight are not stroked: the pixels within the clip are those of the whole fill.
    Fill left({{"type", "left hatch"}, {"colour", "-1"}, {"hatch.spacing", "2"}, {"hatch.width", "0.5"}});
    Fill diamond({{"type", "diamond hatch"}, {"colour", "-1"}, {"hatch.spacing", "1.5"}, {"hatch.type", "dashed"}});
    Fill right({{"type", "right hatch"}, {"colour", "green"}, {"hatch.spacing", "3"}, {"hatch.back line", "yes"},
                {"hatch.back colour", "yellow"}, {"hatch.back extra width", "0.5"}});
    for (Fill* f : {&left, &diamond, &right}) {
        Picture whole, part;
        f->d.Draw(whole.canvas(), TRect{-1500, -900, 1700, 1000});
        const TRect box{70, 30, 110, 60};
        clipTo(part.canvas(), box);
        f->d.Draw(part.canvas(), TRect{-1500, -900, 1700, 1000});
        unclip(part.canvas());
        int differ = 0;
        for (int y = box.Top; y < box.Bottom; ++y)
            for (int x = box.Left; x < box.Right; ++x) differ += whole.at(x, y) != part.at(x, y);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(part.inked(), 100);
    }
}

} // namespace
