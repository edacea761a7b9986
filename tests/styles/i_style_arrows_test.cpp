// Pointer arrows (heads, the shaft's gap round the tip, curved shafts, paths too short for a head)
// and hierarchy lines, and the manager's line drawers.
#include "linetest.h"

#include "r_Geom.h"

#include <cmath>
#include <memory>

namespace {

// A picture of an arrow of the head type, 2 mm heads and a shaft of the width (mm), drawn along
// the points.
std::unique_ptr<Picture> arrowPicture(int tipType, const Tpoints& a, double linewidth = 0.2,
                                      bool curved = false) {
    TarrowDraw d;
    d.tipType = tipType;
    d.size = 2;
    d.linewidth = linewidth;
    d.curved = curved;
    auto p = std::make_unique<Picture>();
    d.Draw(p->canvas(), a);
    return p;
}

TEST_F(StyleTest, ArrowHeadsAndTheShaftsGap) {
    theManager();
    const Tpoints a{{20, 30}, {80, 30}};
    // No head and a simple one: the plain line, its first pixel on the tip.
    for (const int tip : {ahNone, ahSimple}) {
        const auto p = arrowPicture(tip, a);
        EXPECT_EQ(p->inkBox(), (TRect{20, 30, 80, 31})) << tip;
    }
    // A bubble: the shaft stops half the head's size (4 pixels) short of the tip.
    const auto bubble = arrowPicture(ahBubble, a);
    EXPECT_EQ(bubble->inkBox(), (TRect{25, 30, 80, 31}));
    // A sharp arrow of 2 mm: 8 pixels long and wide (the tip's own pixel stays white: the point
    // of the head covers no pixel's centre), notched 4 pixels behind the tip where the plain
    // arrow is filled.
    const auto sharp = arrowPicture(ahSharpArrow, a);
    EXPECT_EQ(sharp->inkBox(), (TRect{21, 26, 80, 34}));
    EXPECT_EQ(sharp->row(28, 20, 28), "...kkk...") << "the barb, then the notch";
    EXPECT_EQ(sharp->row(32, 20, 28), ".....kk..");
    EXPECT_EQ(sharp->column(27, 25, 34), ".k...k..k.") << "the barbs' ends about the shaft";
    const auto plain = arrowPicture(ahArrow, a);
    EXPECT_EQ(plain->inkBox(), (TRect{21, 26, 80, 34}));
    EXPECT_EQ(plain->row(28, 20, 28), "...kkkk..");
    // The shaft is cut out within 2 pixels of the tip: a wide shaft's round end does not show
    // behind the tip, and shows again beyond the gap.
    const auto wide = arrowPicture(ahSharpArrow, a, 0.75);
    const auto open = arrowPicture(ahSimple, a, 0.75);
    EXPECT_EQ(open->at(19, 30), black);
    EXPECT_EQ(wide->at(19, 30), white);
    EXPECT_EQ(wide->at(18, 30), white);
    EXPECT_EQ(wide->at(40, 29), black);
    // A blob and a ring 8 pixels across about the tip; the shaft stops half the size short.
    const auto blob = arrowPicture(ahBlob, a);
    EXPECT_EQ(blob->inkBox(), (TRect{16, 26, 80, 34}));
    EXPECT_EQ(blob->row(30, 14, 27), "..kkkkkkkk.kkk");
    const auto ring = arrowPicture(ahRing, a);
    EXPECT_EQ(ring->inkBox(), (TRect{16, 26, 80, 34}));
    EXPECT_EQ(ring->row(30, 14, 27), "..k......k.kkk") << "a ring as thick as the shaft";
}

TEST_F(StyleTest, CurvedArrowsAndShortPaths) {
    theManager();
    // Two points are straight, curved or not.
    const Tpoints two{{20, 30}, {80, 60}};
    const auto straight = arrowPicture(ahSharpArrow, two);
    const auto curvedTwo = arrowPicture(ahSharpArrow, two, 0.2, true);
    EXPECT_TRUE(straight->same(*curvedTwo));
    // Three points: the 51 points of the smooth curve, the head along its first step.
    const Tpoints three{{20, 20}, {100, 80}, {180, 20}};
    if (!lineman) lineman = new TlineMan();
    lineman->curve->setXYi(three);
    Tpoints curve;
    for (int i = 0; i <= 50; ++i) {
        double x = 0, y = 0;
        lineman->curve->getXY(x, y, i / 50.0);
        curve.push_back({static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y))});
    }
    const auto curved = arrowPicture(ahSharpArrow, three, 0.2, true);
    EXPECT_TRUE(curved->same(*arrowPicture(ahSharpArrow, curve)));
    EXPECT_FALSE(curved->same(*arrowPicture(ahSharpArrow, three)));
    EXPECT_EQ(curved->at(100, 80), black) << "through the middle point";

    // Fewer than two points: nothing. A shaft whose first points lie on the tip takes the head's
    // direction from the first point off it; one that never leaves the tip has no head.
    EXPECT_EQ(arrowPicture(ahSharpArrow, {{20, 30}})->inked(), 0);
    EXPECT_EQ(arrowPicture(ahSharpArrow, {})->inked(), 0);
    const Tpoints a{{20, 30}, {80, 30}};
    const auto repeated = arrowPicture(ahSharpArrow, {{20, 30}, {20, 30}, {80, 30}});
    EXPECT_TRUE(repeated->same(*arrowPicture(ahSharpArrow, a)));
    const auto still = arrowPicture(ahSharpArrow, {{20, 30}, {20, 30}, {20, 30}}, 0.75);
    EXPECT_LE(still->inked(), 0) << "the tip's gap takes the shaft's dot";
    const auto stillOpen = arrowPicture(ahSimple, {{20, 30}, {20, 30}}, 0.75);
    EXPECT_EQ(stillOpen->inkBox(), (TRect{19, 29, 22, 32})) << "a wide shaft of no length is a dot";
    // The head alone, from a point on the tip: nothing.
    TarrowDraw d;
    Picture none;
    d.arrowHead(none.canvas(), 20, 30, 20, 30);
    EXPECT_EQ(none.inked(), 0);
}

TEST_F(StyleTest, ArrowsLoadTheirPart) {
    TstyleMan& m = theManager();
    TarrowDraw d;
    EXPECT_EQ(d.tipType, ahSharpArrow);
    EXPECT_EQ(d.linewidth, 0.3);
    EXPECT_EQ(d.size, 2.0);
    EXPECT_FALSE(d.trans) << "made on first use";
    d.clear();
    EXPECT_EQ(d.linewidth, m.defArrow->linewidth);
    EXPECT_EQ(d.size, m.defArrow->size);
    TarrowData part(nullptr);
    part.setProperty("type", "ring");
    part.setProperty("colour", "red:50");
    part.setProperty("curved", "yes");
    part.setProperty("size", "4");
    d.load(&part);
    EXPECT_EQ(d.tipType, ahRing);
    EXPECT_EQ(d.colour, 0x8080FF);
    EXPECT_TRUE(d.curved);
    EXPECT_EQ(d.size, 4);
    Picture p;
    d.Draw(p.canvas(), 20, 30, 80, 30);
    EXPECT_EQ(p.at(50, 30), static_cast<TColor>(0x8080FF));
    EXPECT_TRUE(d.trans);
}

// A view of 200 x 100 pixels at 4 pixels a millimetre whose world coordinates are its pixels,
// y upwards.
struct View {
    View() {
        v.box = TRect{0, 0, 200, 100};
        v.setmp(1);
        v.centrex = 100;
        v.centrey = 50;
        v.fppmm = 4;
        v.canvas = p.canvas();
    }
    Picture p;
    Tview v;
};

TEST_F(StyleTest, HierarchyLines) {
    TstyleMan& m = theManager();
    ThierarchyLines& h = *m.LineHierarchy;
    EXPECT_EQ(h.line, m.line.get());
    EXPECT_EQ(h.styledef, m.defStyleDef.get());
    const Txyvalues across{{10, 50}, {190, 50}}; // y = 50 at pixel row 50
    // Level 2: dashed, 0.5 mm.
    View two;
    m.ppmm = 1;
    h.DrawHierarchicalLine(&two.v, 2, across);
    EXPECT_EQ(m.ppmm, 4) << "the view's scale";
    EXPECT_EQ(two.p.row(49, 10, 33), "kkkkkkkk....kkkkkkkk....");
    EXPECT_EQ(two.p.column(14, 47, 52), "..kk..");
    // Level 0 and 1 solid and ever wider; 7, and a negative level, gray.
    View zero;
    h.DrawHierarchicalLine(&zero.v, 0, across);
    EXPECT_EQ(zero.p.column(100, 44, 56), "..kkkkkkkk...");
    for (const int level : {7, -1}) {
        View gray;
        h.DrawHierarchicalLine(&gray.v, level, across);
        EXPECT_EQ(gray.p.at(100, 50), static_cast<TColor>(0xC0C0C0)) << level;
    }
    // A level's own text: comma-separated properties.
    TStringList texts;
    texts.Add("line.colour=red,line.width=1");
    texts.Add("line.width=1,line.start.type=blob,line.start.size=5");
    h.loadDefs(&texts);
    View red;
    h.DrawHierarchicalLine(&red.v, 0, across);
    EXPECT_EQ(red.p.column(100, 46, 53), "..rrrr..");
    // Past the texts, the built-in levels.
    View past;
    h.DrawHierarchicalLine(&past.v, 2, across);
    EXPECT_EQ(past.p.row(49, 10, 21), "kkkkkkkk....");
    // A chain that ends where it begins is drawn closed: no ends.
    const Txyvalues ring{{40, 20}, {160, 20}, {160, 80}, {40, 80}, {40, 20}};
    View closed, open;
    h.DrawHierarchicalLine(&closed.v, 1, ring);
    Txyvalues notClosed = ring;
    notClosed.back() = {40, 25};
    h.DrawHierarchicalLine(&open.v, 1, notClosed);
    EXPECT_EQ(closed.p.at(34, 80), white);
    EXPECT_EQ(open.p.at(34, 80), black) << "the blob at the start";
    h.clear();
    EXPECT_EQ(h.flist->Count(), 0);
}

TEST_F(StyleTest, TheManagersLineDrawer) {
    TstyleMan& m = theManager();
    ASSERT_TRUE(m.line);
    EXPECT_TRUE(m.line->start->isStart);
    EXPECT_FALSE(m.line->finish->isStart);
    EXPECT_EQ(m.line->start->line, m.line.get());
    // Choosing a definition starts the line drawer from the defaults.
    m.line->base->settype(ltDashed);
    m.line->right->settype(ltSolid);
    Tstyledef sd;
    m.setStyleDef(&sd);
    EXPECT_EQ(m.line->base->linetype(), ltSolid);
    EXPECT_EQ(m.line->right->linetype(), ltNone);
    m.setStyleDef(nullptr);
    // Symbol parts load only when the style has them.
    Tstylesetrec s("");
    lineStyle(sd, {{"type", "symbol"}, {"symbol.size", "2"}});
    sd.ssr = &s;
    lineStyle(sd, {{"type", "symbol"}, {"symbol.size", "2"}, {"has second symbol", "yes"}});
    m.line->load(&sd);
    EXPECT_EQ(m.line->symbol1->size, 8);
    EXPECT_TRUE(m.line->base->hasSecondSymbol);
    m.line->symbol2->size = 5;
    m.line->load(&sd);
    EXPECT_EQ(m.line->symbol2->size, 5) << "no second symbol part: kept";
    // Symbols along the base, drawn through the host in the three orientations.
    std::vector<TRect> placed;
    m.onSymbolDraw = [&placed](TObject* sender) {
        placed.push_back(static_cast<TsymbolDraw*>(sender)->extent);
    };
    Picture p;
    for (const char* orientation :
         {"upright", "vertical axis follows line", "horizontal axis follows line"}) {
        sd.setProperty("line.symbol orientation", orientation);
        m.line->load(&sd);
        placed.clear();
        m.line->Draw(p.canvas(), {{20, 50}, {180, 50}}, false);
        EXPECT_EQ(placed.size(), 14u) << orientation; // 12 pixels apart from 2 on 160
    }
    EXPECT_EQ(placed[0], (TRect{-4, -4, 4, 4})) << "turned symbols are drawn about the origin";
    m.onSymbolDraw = nullptr;
}

} // namespace
