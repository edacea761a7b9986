// The point-symbol drawer: loading a symbol part (types, sizes in pixels, colours with tints, the
// part's symbol), the silver disc drawn without a host handler (pixels checked), the handler that
// draws in its place, and turned drawing.
#include "settest.h"

#include "i_style.h"

namespace {

struct Picture {
    Picture() {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(40, 40);
        bm.Canvas()->Brush.Color = 0xFFFFFF;
        bm.Canvas()->FillRect(TRect{0, 0, 40, 40});
    }
    [[nodiscard]] TColor at(int x, int y) { return bm.Canvas()->Pixels(x, y); }
    // The row through y as letters: '.' white, 's' silver, 'o' the rim colour, '?' anything else.
    std::string row(int y, int from, int to, TColor rim) {
        std::string s;
        for (int x = from; x <= to; ++x) {
            const TColor c = at(x, y);
            s += c == 0xFFFFFF ? '.' : c == 0xC0C0C0 ? 's' : c == rim ? 'o' : '?';
        }
        return s;
    }
    TBitmap bm;
};

TEST_F(StyleTest, SymbolDrawerLoadsItsPart) {
    TstyleMan& m = theManager();
    Tstylesetrec s("");
    fillSample(s);
    Tstyledef sd;
    ASSERT_TRUE(s.getStyleDef(&sd, 1, "Church"));
    TSymbolData& part = *sd.Symbol;
    part.setProperty("colour", "red:50");
    part.setProperty("rotation", "30");
    part.symbolset = "basic";
    part.bold = true;
    part.ch = "A";
    m.ppmm = 3;
    part.setProperty("size", "0.5");
    part.setProperty("spacing", "0.1");
    TsymbolDraw d;
    EXPECT_EQ(d.symbolType, "solid circle");
    EXPECT_EQ(d.size, 12) << "4 mm at 3 pixels a millimetre";
    d.load(&part);
    EXPECT_EQ(d.size, 4) << "0.5 mm is 1.5 pixels, raised to 4";
    EXPECT_EQ(d.spacing, 2);
    EXPECT_EQ(d.colour, 0x8080FF);
    EXPECT_EQ(d.rotation, 30);
    EXPECT_EQ(d.setname, "basic");
    EXPECT_EQ(d.symbolType, "1000006");
    EXPECT_EQ(d.fsd, &sd);
    ASSERT_EQ(d.symb, part.symb.get());
    EXPECT_EQ(d.symb->fname, "tree");
    EXPECT_TRUE(d.symb->bold);
    EXPECT_EQ(d.symb->ch, "A");

    part.setProperty("type", "none");
    part.setProperty("size", "3");
    d.load(&part);
    EXPECT_EQ(d.symbolType, "solid circle") << "a part that names no symbol still shows a point";
    Picture p;
    d.Draw(p.bm.Canvas(), 20, 20);
    EXPECT_EQ(p.at(20, 20), 0xC0C0C0);
    part.size = 0;
    d.load(&part);
    EXPECT_EQ(d.size, 0);
    d.Draw(p.bm.Canvas(), 20, 20);
    EXPECT_EQ(d.extent, (TRect{20, 20, 20, 20}));

    d.load(nullptr);
    EXPECT_EQ(d.symbolType, "solid circle");
    EXPECT_EQ(d.size, 12) << "the manager's default symbol part";
    d.clear();
    EXPECT_EQ(d.symb, nullptr);
    // Choosing a definition starts the drawer from the defaults.
    d.symbolType = "x";
    m.setStyleDef(&sd);
    EXPECT_EQ(m.symbol->symbolType, "solid circle");
    m.setStyleDef(nullptr);
}

// Choosing a definition starts the manager's text drawer from the default font part whole: a halo
// of the text last drawn does not stay on.
TEST_F(StyleTest, ChoosingADefinitionStartsTheTextDrawerFromTheDefaultFont) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    sd.setProperty("text.effect", "halo");
    sd.setProperty("text.bold", "yes");
    ASSERT_TRUE(sd.Text);
    m.text->load(sd.Text.get());
    ASSERT_NE(m.text->effect, m.defFont->effect);
    m.setStyleDef(&sd);
    EXPECT_EQ(m.text->effect, m.defFont->effect);
    EXPECT_EQ(m.text->bold, m.defFont->bold);
    m.setStyleDef(nullptr);
}

TEST_F(StyleTest, SymbolDrawerDrawsASilverDisc) {
    TstyleMan& m = theManager();
    TsymbolDraw d;
    d.size = 9;
    Picture p;
    d.Draw(p.bm.Canvas(), 20, 20);
    EXPECT_EQ(d.extent, (TRect{16, 16, 24, 24}));
    EXPECT_EQ(d.xi, 20);
    EXPECT_EQ(d.canvas, p.bm.Canvas());
    // Across the middle and down the middle: the black rim at xi - 4, silver to xi + 3, the rim
    // again from xi + 4 (smoothed, so its last pixel is gray), nothing beyond.
    EXPECT_EQ(p.row(20, 14, 26, 0), "..osssssss??.");
    for (int y = 14; y <= 26; ++y) {
        const TColor c = p.at(20, y);
        EXPECT_EQ(c == 0 ? 'o' : c == 0xC0C0C0 ? 's' : c == 0xFFFFFF ? '.' : '?', "..osssssss??."[y - 14]) << y;
    }
    // The smoothed rim is dark all round.
    for (int k = 0; k < 2; ++k) {
        const TColor c = p.at(24 + k, 20);
        EXPECT_TRUE((c & 0xFF) < 0xA0 && ((c >> 8) & 0xFF) < 0xA0) << std::hex << c;
    }

    Picture ghost;
    m.ghost = true;
    d.Draw(ghost.bm.Canvas(), 20, 20);
    m.ghost = false;
    EXPECT_EQ(ghost.at(16, 20), 0xDCDCDC) << "the ghost colour's rim";
    EXPECT_EQ(ghost.at(20, 20), 0xC0C0C0);

    Picture none;
    d.symbolType = "none";
    d.Draw(none.bm.Canvas(), 20, 20);
    d.symbolType = "";
    d.Draw(none.bm.Canvas(), 20, 20);
    for (int y = 0; y < 40; ++y) EXPECT_EQ(none.row(y, 0, 39, 0), std::string(40, '.'));
}

TEST_F(StyleTest, SymbolDrawerHandsTheDrawingToTheHost) {
    TstyleMan& m = theManager();
    TsymbolDraw d;
    d.size = 9;
    d.colour = 0x0000FF;
    std::vector<TRect> seen;
    m.onSymbolDraw = [&seen](TObject* sender) {
        auto* s = static_cast<TsymbolDraw*>(sender);
        seen.push_back(s->extent);
        s->canvas->Pen.Color = s->colour;
        s->canvas->MoveTo(s->xi, s->yi);
        s->canvas->LineTo(s->xi + 10, s->yi);
    };
    Picture p;
    d.Draw(p.bm.Canvas(), 15, 20);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (TRect{11, 16, 19, 24}));
    EXPECT_EQ(p.row(20, 14, 26, 0x0000FF), ".oooooooooo..") << "the host's line, no disc";
    EXPECT_EQ(p.at(15, 17), 0xFFFFFF);

    // Turned a quarter: the host draws about the origin, the line runs downwards from (15, 20).
    Picture turned;
    d.Draw(turned.bm.Canvas(), 15, 20, 1, 0);
    EXPECT_EQ(d.xi, 0);
    EXPECT_EQ(seen.back(), (TRect{-4, -4, 4, 4}));
    EXPECT_EQ(turned.at(15, 25), 0x0000FF);
    EXPECT_EQ(turned.at(20, 20), 0xFFFFFF);
    // The transform is gone after the drawing.
    turned.bm.Canvas()->Pen.Color = 0x00FF00;
    turned.bm.Canvas()->MoveTo(30, 5);
    turned.bm.Canvas()->LineTo(35, 5);
    EXPECT_EQ(turned.at(32, 5), 0x00FF00);
    m.onSymbolDraw = nullptr;

    // Without a handler the turned disc stands where asked.
    Picture disc;
    d.Draw(disc.bm.Canvas(), 20, 20, 0.5, 0.8660254);
    EXPECT_EQ(disc.at(20, 20), 0xC0C0C0);
    EXPECT_EQ(disc.at(30, 30), 0xFFFFFF);
}

} // namespace
