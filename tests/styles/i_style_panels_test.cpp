// Caption panels: fills and borders, round corners, translucency, shadows, turning, bubbles and
// leaders, boxes inside out or far larger than the canvas. Pixels on white 24-bit pictures at 4
// pixels a millimetre.
#include "linetest.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

bool near(TColor c, TColor want, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > by)
            return false;
    return true;
}

// A panel of the part's properties (keys under "caption.panel.").
struct Panel {
    explicit Panel(std::initializer_list<std::pair<const char*, const char*>> props) : part(nullptr) {
        for (const auto& [key, value] : props) part.setProperty(key, value);
        d.load(&part);
    }
    TpanelData part;
    TrectPanel d;
};

TEST_F(StyleTest, PanelsFillAndBorder) {
    theManager();
    // The part's defaults: margins 1.5 and 0.8 mm.
    Panel plain({{"colour", "red"}, {"opacity", "100"}});
    EXPECT_EQ(plain.d.hmargin, 6);
    EXPECT_EQ(plain.d.vmargin, 3);
    EXPECT_EQ(plain.d.colour, 0x0000FF);
    Picture p;
    plain.d.Draw(p.canvas(), TRect{50, 30, 150, 70}, 0);
    EXPECT_EQ(plain.d.outline, (Tpoints{{50, 30}, {150, 30}, {150, 70}, {50, 70}, {50, 30}}));
    EXPECT_EQ(p.at(100, 50), red);
    EXPECT_EQ(p.at(51, 31), red);
    EXPECT_EQ(p.at(100, 30), black); // the border, 0.2 mm black
    EXPECT_EQ(p.at(150, 50), black);
    EXPECT_EQ(p.at(100, 75), white);
    EXPECT_EQ(p.inkBox(), (TRect{50, 30, 151, 71}));

    // Round corners: a 10-pixel-high box with hmargin 8 takes the radius 5.
    Panel round({{"type", "round cornered panel"}, {"opacity", "100"}});
    round.d.hmargin = 8;
    Picture r;
    round.d.Draw(r.canvas(), TRect{50, 30, 150, 40}, 0);
    EXPECT_EQ(round.d.outline.front(), (TPoint{55, 30}));
    EXPECT_EQ(round.d.outline.back(), (TPoint{55, 30}));
    EXPECT_EQ(r.at(50, 30), white); // the corner is cut
    EXPECT_EQ(r.at(100, 30), black);

    // At 0 %: the border alone, nothing copied.
    Panel clear({{"colour", "red"}, {"opacity", "0"}});
    Picture c;
    clear.d.Draw(c.canvas(), TRect{50, 30, 150, 70}, 0);
    EXPECT_EQ(c.count(red), 0);
    EXPECT_EQ(c.at(100, 30), black);
    EXPECT_EQ(clear.d.bm->Width(), 0);

    // White at 60 % over black: the black shows through at 40 %.
    Panel white60({{"colour", "white"}, {"opacity", "60"}});
    Picture dark(200, 100, black);
    white60.d.Draw(dark.canvas(), TRect{50, 30, 150, 70}, 0);
    EXPECT_TRUE(near(dark.at(100, 50), 0x999999, 1)) << std::hex << dark.at(100, 50);
    EXPECT_EQ(dark.at(20, 50), black);

    // A shadow: the shape darkened, moved right and down.
    Panel shadowed({{"colour", "white"}, {"opacity", "100"}, {"shadow", "1"}});
    Picture s;
    shadowed.d.Draw(s.canvas(), TRect{50, 30, 150, 70}, 0);
    EXPECT_TRUE(near(s.at(152, 72), 0x999999, 1)) << std::hex << s.at(152, 72);
    EXPECT_EQ(s.at(100, 50), white);
    EXPECT_EQ(s.at(156, 76), white);
}

TEST_F(StyleTest, PanelsTurnedAndInsideOut) {
    theManager();
    // A quarter turn makes a wide panel tall about the same centre.
    Panel turned({{"colour", "red"}, {"opacity", "100"}});
    Picture p;
    turned.d.Draw(p.canvas(), TRect{60, 40, 140, 60}, std::numbers::pi / 2);
    EXPECT_EQ(p.inkBox(), (TRect{90, 10, 111, 91}));
    // A box given inside out is the same box.
    Picture a, b;
    Panel round({{"type", "round cornered panel"}, {"opacity", "100"}, {"colour", "red"}});
    round.d.Draw(a.canvas(), TRect{150, 70, 50, 30}, 0);
    round.d.Draw(b.canvas(), TRect{50, 30, 150, 70}, 0);
    EXPECT_TRUE(a.same(b));
    EXPECT_GT(a.count(red), 3000);
    // A box far larger than the canvas: the work bitmaps hold the canvas at most.
    Panel huge({{"colour", "red"}, {"opacity", "50"}, {"shadow", "2"}});
    Picture h;
    huge.d.Draw(h.canvas(), TRect{-100000000, -100000000, 100000000, 100000000}, 0);
    EXPECT_LE(huge.d.bm->Width(), 200);
    EXPECT_LE(huge.d.bm->Height(), 100);
    ASSERT_TRUE(huge.d.sbm);
    EXPECT_LE(huge.d.sbm->Width(), 200);
    EXPECT_TRUE(near(h.at(100, 50), 0x8080FF, 1)) << std::hex << h.at(100, 50);
}

TEST_F(StyleTest, PanelTipsAndLeaders) {
    theManager();
    const TRect box{80, 40, 120, 60};
    auto panel = [](int arrowType, int backType = btRectangle) {
        auto p = std::make_unique<Panel>(std::initializer_list<std::pair<const char*, const char*>>{
            {"colour", "white"}, {"opacity", "100"}, {"border.colour", "blue"}});
        p->d.arrowType = arrowType;
        p->d.arrowPath = 0; // straight
        p->d.backType = backType;
        return p;
    };
    // A leader to a tip outside: blue pixels between the panel and the tip.
    for (int type : {ahSimple, ahSharpArrow, ahBlob, ahRing}) {
        SCOPED_TRACE(type);
        auto pn = panel(type);
        Picture p;
        const TPoint tip{180, 50};
        pn->d.Draw(p.canvas(), box, 0, &tip);
        EXPECT_EQ(p.at(150, 50), blue);
        EXPECT_GT(p.inked(170, 40, 190, 60), 0);
        EXPECT_EQ(p.at(100, 50), white); // nothing of the leader over the panel
    }
    // A tip inside the panel's extent grown by 4, or at (0, 0): no leader.
    for (const TPoint tip : {TPoint{122, 50}, TPoint{0, 0}}) {
        auto pn = panel(ahSimple);
        Picture p;
        pn->d.Draw(p.canvas(), box, 0, &tip);
        EXPECT_EQ(p.inkBox(), (TRect{80, 40, 121, 61}));
    }
    // A bubble: the tip triangle joins the panel, framed, inside or outside.
    {
        auto pn = panel(ahBubble);
        Picture p;
        const TPoint tip{100, 95};
        pn->d.Draw(p.canvas(), box, 0, &tip);
        EXPECT_EQ(p.at(100, 94), blue);
        EXPECT_EQ(p.at(100, 80), white); // inside the triangle
        const std::string across = p.row(80, 94, 106);
        EXPECT_NE(across.find('b'), std::string::npos); // its frame
        EXPECT_LT(across.find('b'), 6u);
        EXPECT_GT(across.rfind('b'), 6u);
        EXPECT_EQ(p.at(100, 40), blue);
        Picture q;
        const TPoint in{100, 50};
        pn->d.Draw(q.canvas(), box, 0, &in);
        EXPECT_EQ(q.at(100, 40), blue);
    }
    // No shape: no fill and no border, the leader still kept out of the box (its region leaves out
    // the bottom row, as every polygon's region does).
    {
        auto pn = panel(ahSimple, btNone);
        Picture p(200, 100, red);
        const TPoint tip{100, 95};
        pn->d.Draw(p.canvas(), box, 0, &tip);
        EXPECT_EQ(p.column(100, 40, 70, red), std::string(20, '.') + std::string(11, 'b'));
    }
}

} // namespace
