// The symbol library: the basic symbols with their elements (in the user's country), symbols and
// pictures kept in a style set, symbols found by name or global id, symbol parts resolved against
// their set, and a picture of every basic symbol drawn from its elements.
#include "settest.h"

#include "i_style.h"
#include "r_wic.h"
#include "sysutils.h"

#include <cmath>
#include <fstream>

namespace {

std::string namesOf(const TStrings* l) {
    std::string out;
    for (int i = 0; i < l->Count(); ++i) out += l->Strings(i) + "|";
    return out;
}

TEST_F(StyleTest, BasicSymbolsAndTheirElements) {
    TstyleMan& m = theManager();
    TsymbolMan* lib = m.getSymbolMan();
    EXPECT_EQ(lib, m.symbolMan()) << "made once";
    EXPECT_EQ(lib->basicSymbols->Count(), os->isUK() ? 41 : 40);
    EXPECT_EQ(lib->getbasic("target")->getcount(), 2);
    EXPECT_EQ(lib->symb->uid, 16);
    EXPECT_TRUE(lib->symb->isPredefined);
    for (const char* none : {"none", "bitmap symbol", "font symbol"}) EXPECT_EQ(lib->getbasic(none)->getcount(), 0) << none;
    EXPECT_EQ(lib->getbasic("no such symbol")->getcount(), 0);
    EXPECT_EQ(lib->symb->uid, 0);
    const Tsymbol* q = lib->getbasic("question mark");
    ASSERT_EQ(q->getcount(), 1);
    EXPECT_EQ(q->elements[0]->text, "?");
    EXPECT_TRUE(q->elements[0]->bold);
    const Tsymbol* narrow = lib->getbasic("narrow arrow 50%");
    EXPECT_EQ(narrow->elements[0]->xy[0][1].x, 50);

    // The pictorial symbols: lines of the default width, as many as they should have, inside the frame.
    struct Case {
        const char* name;
        int code;
        int elements;
    };
    const Case cases[] = {{"deciduous tree", 100, 2}, {"coniferous tree", 102, 5}, {"pasture", 104, 9},
                          {"rock", 106, 3},          {"marsh", 108, 10},          {"radio tower", 110, 3},
                          {"lighthouse", 111, 12},   {"wind generator", 112, 7},  {"mound", 113, 24},
                          {"airstrip", 114, 1},      {"airport", 115, 2},         {"heliport", 116, 4},
                          {"lightship", 117, 14},    {"windmill", 118, 6},        {"battle", 119, 2},
                          {"benchmark", 120, 3},     {"flow arrow", 121, 4},      {"cross", 122, 2},
                          {"boundary post", 123, 3}, {"pylon", 124, 3},           {"flow direction", 125, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tsymbol* s = lib->getbasic(c.name);
        EXPECT_EQ(s->uid, c.code);
        ASSERT_EQ(s->getcount(), c.elements);
        for (const auto& e : s->elements) {
            EXPECT_EQ(e->obType, etLine);
            EXPECT_EQ(e->size, 10);
            ASSERT_FALSE(e->xy.empty());
            for (const auto& ring : e->xy)
                for (const xyrec& p : ring) EXPECT_TRUE(std::fabs(p.x) <= 100 && std::fabs(p.y) <= 100) << p.x << " " << p.y;
        }
    }
    EXPECT_EQ(lib->getbasic("airport")->elements[0]->xy[0].size(), 37u);
    EXPECT_EQ(lib->getbasic("boundary post")->elements[2]->xy[0].size(), 37u);

    TStringList def;
    EXPECT_TRUE(lib->GetBasicSymbolDef("solid square", &def));
    EXPECT_EQ(def.Strings(0), "name=solid square");
    EXPECT_FALSE(lib->GetBasicSymbolDef("no such symbol", &def));
    EXPECT_EQ(def.Count(), 0);
}

// Run as a child under a chosen locale: writes the basic symbols' names.
TEST(SymbolLocaleProbe, Report) {
    const char* out = std::getenv("KX_SYMBOLS_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of BasicSymbolsFollowTheCountry";
    std::ofstream(out) << namesOf(theManager().getSymbolMan()->basicSymbols.get());
    os->unassign(styleman);
}

TEST(SymbolLocale, BasicSymbolsFollowTheCountry) {
    struct Case {
        const char* locale;
        int count;
        bool split;
    };
    const Case cases[] = {{"en_US.UTF-8", 40, false}, {"en_GB.UTF-8", 41, true}};
    const std::string out = styleDir("symbollocale") + "names.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        std::filesystem::remove(out);
        const std::string cmd = std::string("LC_ALL=") + c.locale + " LANG=" + c.locale + " KX_SYMBOLS_OUT='" + out +
                                "' '" + ParamStr0() + "' --gtest_filter=SymbolLocaleProbe.Report >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        TStringList names;
        std::string text = fileBytes(out);
        std::replace(text.begin(), text.end(), '|', '\n');
        names.setText(text);
        EXPECT_EQ(names.Count(), c.count);
        EXPECT_EQ(names.Strings(0), "none");
        EXPECT_EQ(names.Strings(names.Count() - 1), "font symbol");
        EXPECT_EQ(names.Strings(names.Count() - 2), "bitmap symbol");
        EXPECT_EQ(names.IndexOf("split circle") == names.Count() - 3, c.split);
        EXPECT_EQ(names.IndexOf("split circle") >= 0, c.split);
    }
}

TEST_F(StyleTest, SymbolsOfASet) {
    TstyleMan& m = theManager();
    TsymbolMan* lib = m.getSymbolMan();
    const std::string dir = styleDir("setsymbols");
    TKXini ini(dir + "symbols.KXstyles");
    Tstylesetrec s(&ini);
    const std::string made = lib->NewSymbol(&s);
    EXPECT_EQ(made, "New");
    EXPECT_EQ(lib->NewSymbol(&s), "New (1)");
    lib->RenameSymbol(&s, "New", "tree");
    lib->RenameSymbol(&s, "New (1)", "tree (1)");
    EXPECT_TRUE(lib->symbolExists(&s, "tree"));
    EXPECT_EQ(lib->DuplicateSymbol(&s, "tree"), "tree (2)");
    const Tstylerec* tree = s.getrec(s.IndexOf(17, "tree"));
    const Tstylerec* copy = s.getrec(s.IndexOf(17, "tree (2)"));
    EXPECT_NE(copy->globalUid, tree->globalUid) << "styles find symbols by their ids";
    EXPECT_EQ(lib->DuplicateSymbol(&s, "nothing"), "");
    EXPECT_EQ(lib->DuplicateSymbol(&s, "target", true), "target");
    EXPECT_EQ(s.getrec(s.IndexOf(17, "target"))->a->Values("count"), "2");

    s.setProperty(tree->uid + ".element.0.symbol", "a");
    s.setProperty(tree->uid + ".element.1.symbol", "b");
    s.setProperty(tree->uid + ".count", "2");
    EXPECT_EQ(lib->SymbolRefs(&s, "tree"), "a~b");
    EXPECT_EQ(lib->SymbolRefs(&s, "nothing"), "");
    lib->setdesc(&s, "tree", "tall|green");
    EXPECT_EQ(lib->getdesc(&s, "tree"), "tall|green");
    EXPECT_EQ(lib->getdesc(&s, "nothing"), "");

    Tstylerec* after = lib->DuplicateSymbol(&s, tree, "");
    EXPECT_EQ(s.IndexOf(after), s.IndexOf(tree) + 1);
    EXPECT_EQ(after->a->Values("name"), "tree");
    Tstylerec* first = lib->DuplicateSymbol(&s, static_cast<const Tstylerec*>(nullptr), "arrow");
    EXPECT_EQ(s.IndexOf(first), 0);
    EXPECT_EQ(first->a->Values("name"), "arrow");

    TStringList list;
    lib->SymbolList(&s, &list);
    EXPECT_EQ(namesOf(&list), "arrow|tree|tree|tree (1)|tree (2)|target|");
    Tstylesetrec unnamed("");
    list.Add("kept");
    lib->SymbolList(&unnamed, &list);
    EXPECT_EQ(list.Count(), 7) << "a set without a file leaves the list";
    lib->DeleteSymbol(&s, "tree (1)");
    EXPECT_FALSE(lib->symbolExists(&s, "tree (1)"));
    s.setProperty("10000.name", "Road");
    lib->DeleteAllSymbols(&s);
    EXPECT_EQ(s.count(), 1);
    s.changed = false;
}

TEST_F(StyleTest, PicturesOfASet) {
    TstyleMan& m = theManager();
    TsymbolMan* lib = m.getSymbolMan();
    const std::string dir = styleDir("setpictures");
    Tstylesetrec s("");
    EXPECT_EQ(lib->getBitmap(&s, dir + "missing.png"), nullptr);
    EXPECT_EQ(s.bitmaps()->Count(), 0);
    std::unique_ptr<TBitmap> sample = samplePicture();
    ASSERT_TRUE(sample->SaveToFile(dir + "pic.png"));
    TBitmap* bm = lib->getBitmap(&s, dir + "pic.png");
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->Width(), 4);
    EXPECT_EQ(bm->Canvas()->Pixels(3, 2), sample->Canvas()->Pixels(3, 2));
    EXPECT_EQ(lib->getBitmap(&s, dir + "pic.png"), bm);

    // A picture replaced in place: what refers to it shows the new one.
    auto bigger = std::make_unique<TBitmap>();
    bigger->setPixelFormat(pf24bit);
    bigger->SetSize(8, 8);
    s.changed = false;
    lib->UpdateBitmap(&s, dir + "pic.png", bigger);
    EXPECT_EQ(bigger, nullptr);
    EXPECT_EQ(bm->Width(), 8);
    EXPECT_TRUE(s.changed);
    auto added = samplePicture();
    lib->UpdateBitmap(&s, "second", added);
    TStringList list;
    EXPECT_TRUE(lib->BitmapList(&s, &list));
    EXPECT_EQ(list.Count(), 2);
    std::unique_ptr<TBitmap> none;
    lib->UpdateBitmap(&s, "second", none);
    EXPECT_EQ(s.bitmaps()->Count(), 1);
    s.bitmapschanged = true;
    lib->PurgeBitmaps(&s);
    EXPECT_EQ(s.bitmaps()->Count(), 0);
    EXPECT_FALSE(s.bitmapschanged);
    EXPECT_FALSE(lib->BitmapList(&s, &list));
}

TEST_F(StyleTest, SymbolsFoundByNameOrId) {
    TstyleMan& m = theManager();
    Tstylesetrec s("");
    fillSample(s);
    Tsymbol* sym = nullptr;
    EXPECT_TRUE(m.getSymbol(&s, "no such symbol", sym));
    EXPECT_EQ(sym->fname, "solid circle");
    EXPECT_EQ(sym->ssr, &s);
    EXPECT_TRUE(m.getSymbol(&s, "1000002", sym)) << "a line style's id is no symbol";
    EXPECT_EQ(sym->fname, "solid circle");
    EXPECT_TRUE(m.getSymbol(&s, "999999", sym));
    EXPECT_EQ(sym->fname, "solid circle");
    EXPECT_TRUE(m.getSymbol(&s, "target", sym));
    EXPECT_EQ(sym->getcount(), 2);
    EXPECT_FALSE(m.getSymbol(&s, "1000006", sym));
    EXPECT_EQ(sym->fname, "tree");
    EXPECT_EQ(sym, m.fsym.get());
    ASSERT_EQ(sym->getcount(), 2);
    EXPECT_EQ(sym->elements[1]->symbolName, "dot");

    // A symbol's anchor and colour do not carry over to the next one.
    s.setProperty("40000.cx", "20.00");
    s.setProperty("40000.colour", "red");
    m.getSymbol(&s, s.getrec(s.IndexOfUid("40000")), sym);
    EXPECT_EQ(sym->anchorx, 20);
    EXPECT_EQ(sym->colourc, 0x0000FF);
    m.getSymbol(&s, s.getrec(s.IndexOfUid("40001")), sym);
    EXPECT_EQ(sym->anchorx, 0);
    EXPECT_EQ(sym->colourc, -1);
    EXPECT_EQ(sym->fname, "dot");

    // A picture element takes the set's picture of its file name.
    s.setProperty("40002.name", "photo");
    s.setProperty("40002.count", "1");
    s.setProperty("40002.element.0.type", "image");
    s.setProperty("40002.element.0.bitmap file", "dot.bmp");
    m.getSymbol(&s, s.getrec(s.IndexOfUid("40002")), sym);
    EXPECT_EQ(sym->elements.at(0)->bm, s.bitmaps()->Objects(0));
}

TEST_F(StyleTest, SymbolPartsResolveInTheirSet) {
    theManager();
    Tstylesetrec s("");
    fillSample(s);
    Tstyledef sd;
    ASSERT_TRUE(s.getStyleDef(&sd, 1, "Church"));
    ASSERT_TRUE(sd.Symbol);
    EXPECT_EQ(sd.Symbol->symbolType, "1000006");
    EXPECT_EQ(sd.Symbol->symb->fname, "tree");
    EXPECT_EQ(sd.Symbol->symb->getcount(), 2);
    sd.setProperty("symbol.type", "pylon");
    EXPECT_EQ(sd.Symbol->symb->uid, 124);
    EXPECT_EQ(sd.Symbol->symb->getcount(), 3);
    sd.setProperty("symbol.filename", "dot.bmp");
    EXPECT_EQ(sd.Symbol->bm, s.bitmaps()->Objects(0));
    sd.setProperty("symbol.filename", "other.bmp");
    EXPECT_EQ(sd.Symbol->bm, s.bitmaps()->Objects(0)) << "a name the set lacks keeps the picture";
}

// ---- the picture of every basic symbol ----

// Draws a symbol from its elements, as a host would: the frame's -100 .. 100 over the symbol's size.
void drawElements(TObject* sender) {
    auto* d = static_cast<TsymbolDraw*>(sender);
    TCanvas* c = d->canvas;
    if (!d->symb || !c) return;
    const double f = d->size / 200;
    auto at = [&](const xyrec& p) {
        return TPoint{d->xi + static_cast<int>(std::lround(p.x * f)), d->yi - static_cast<int>(std::lround(p.y * f))};
    };
    for (const auto& e : d->symb->elements) {
        const int colour = d->colour;
        c->Pen.Color = colour;
        c->Pen.Width = std::max(1, static_cast<int>(std::lround(e->size * f)));
        c->Brush.Color = colour;
        c->Brush.Style = bsSolid;
        switch (e->obType) {
        case etLine:
        case etPolygon:
            for (const auto& ring : e->xy) {
                std::vector<TPoint> pts;
                for (const xyrec& p : ring) pts.push_back(at(p));
                if (pts.size() < 2) continue;
                if (e->obType == etLine)
                    c->Polyline(pts);
                else
                    c->Polygon(pts);
            }
            break;
        case etCircle: {
            const TPoint m = at({e->cx, e->cy});
            const int r = static_cast<int>(std::lround(e->width / 2 * f));
            if (e->transparent) c->Brush.Style = bsClear;
            c->Ellipse(m.X - r, m.Y - r, m.X + r, m.Y + r);
            break;
        }
        case etText: {
            c->Font.Name = e->fontname;
            c->Font.setHeight(-static_cast<int>(std::lround(e->fontsize * f)));
            c->Font.Style = e->bold ? fsBold : 0;
            c->Font.Color = colour;
            c->Brush.Style = bsClear;
            const TPoint foot = at({e->cx, e->cy});
            const int w = c->TextWidth(e->text);
            c->TextOut(foot.X - w / 2, foot.Y - c->TextHeight(e->text), e->text);
            break;
        }
        default:
            break;
        }
    }
}

TEST_F(StyleTest, PictureOfTheBasicSymbols) {
    TstyleMan& m = theManager();
    TsymbolMan* lib = m.getSymbolMan();
    Tstylesetrec s("");
    Tstyledef sd;
    sd.ssr = &s;
    TSymbolData part(&sd);
    part.setProperty("colour", "0,0,128");
    m.ppmm = 20;
    part.setProperty("size", "4.5"); // 90 pixels
    m.onSymbolDraw = drawElements;
    const int columns = 8, cellW = 120, cellH = 132;
    const int n = lib->basicSymbols->Count();
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(columns * cellW, (n + columns - 1) / columns * cellH);
    TCanvas* c = bm.Canvas();
    c->Brush.Color = 0xFFFFFF;
    c->FillRect(TRect{0, 0, bm.Width(), bm.Height()});
    TsymbolDraw draw;
    for (int i = 0; i < n; ++i) {
        const std::string name = lib->basicSymbols->Strings(i);
        part.setProperty("type", name);
        draw.load(&part);
        ASSERT_EQ(draw.size, 90);
        const int x = i % columns * cellW + cellW / 2, y = i / columns * cellH + 55;
        draw.Draw(c, x, y);
        c->Font.Name = "Arial";
        c->Font.setHeight(-11);
        c->Font.Style = 0;
        c->Font.Color = 0x404040;
        c->Brush.Style = bsClear;
        c->TextOut(x - c->TextWidth(name) / 2, y + 56, name);
        // Every symbol with elements shows its colour in its cell.
        int inked = 0;
        for (int py = y - 46; py <= y + 46; ++py)
            for (int px = x - 46; px <= x + 46; ++px)
                if (c->Pixels(px, py) == 0x800000) ++inked;
        if (part.symb->getcount() > 0) EXPECT_GT(inked, 20) << name;
        else EXPECT_EQ(inked, 0) << name;
    }
    m.onSymbolDraw = nullptr;
    const std::string png = besideTheProgram("styles_symbols.png");
    Twic wic(&bm);
    ASSERT_TRUE(wic.SaveAs(png)) << wic.err();
    Twic back(png);
    EXPECT_EQ(back.width(), bm.Width());
    // The solid square fills its cell's middle; the empty one does not.
    const int square = lib->basicSymbols->IndexOf("solid square"), empty = lib->basicSymbols->IndexOf("empty square");
    EXPECT_EQ(c->Pixels(square % columns * cellW + cellW / 2, square / columns * cellH + 55), 0x800000);
    EXPECT_EQ(c->Pixels(empty % columns * cellW + cellW / 2, empty / columns * cellH + 55), 0xFFFFFF);
}

} // namespace
