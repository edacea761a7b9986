// Caption panels: fills and borders, round corners, translucency, shadows, turning, bubbles and
// leaders, boxes inside out or far larger than the canvas. Pixels on white 24-bit pictures at 4
// pixels a millimetre.
#include "linetest.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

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

TEST_F(StyleTest, PanelShadowsOffTheTopAndLeft) {
    theManager();
    // Panels that run off the picture's top or left edge still cast their whole shadow on it.
    Panel top({{"colour", "white"}, {"opacity", "100"}});
    top.d.shadow = 6;
    Picture a;
    top.d.Draw(a.canvas(), TRect{50, -30, 150, -2}, 0);
    for (int y = 0; y <= 3; ++y)
        for (int x : {57, 100, 154}) EXPECT_TRUE(near(a.at(x, y), 0x999999, 1)) << x << ',' << y;
    EXPECT_EQ(a.at(100, 5), white);
    Picture b;
    top.d.Draw(b.canvas(), TRect{-80, 20, -3, 60}, 0);
    for (int x = 0; x <= 2; ++x)
        for (int y : {27, 40, 64}) EXPECT_TRUE(near(b.at(x, y), 0x999999, 1)) << x << ',' << y;
}

// A model of the panel's pixels worked from the shapes alone: the box with round corners as a true
// rounded rectangle (not the code's 10-degree chords), turned about its centre; the bubble's
// triangle from the box centre; the shadow as the same shapes moved right and down and darkened to
// 60 %; translucency as the fill (and the shadow) laid over the background at the opacity. Only
// pixels 3 or more pixels from every edge are compared: the chords, the rounding and the border
// stroke lie within that.
struct PanelModel {
    double cx, cy, hw, hh, rho, c, s; // centre, half sizes, corner radius, turn
    bool bubble;
    double tx, ty;             // the tip
    double b1x, b1y, b2x, b2y; // the triangle's base ends
    // Signed distance to the turned rounded box (negative inside).
    double box(double x, double y) const {
        const double dx = x - cx, dy = y - cy;
        const double u = std::abs(dx * c + dy * s), v = std::abs(-dx * s + dy * c);
        const double qx = u - (hw - rho), qy = v - (hh - rho);
        return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - rho;
    }
    static double seg(double x, double y, double ax, double ay, double bx, double by) {
        const double lx = bx - ax, ly = by - ay, l2 = lx * lx + ly * ly;
        const double t = l2 > 0 ? std::clamp(((x - ax) * lx + (y - ay) * ly) / l2, 0.0, 1.0) : 0;
        return std::hypot(x - ax - t * lx, y - ay - t * ly);
    }
    // Inside the triangle, and the distance to its nearest edge.
    bool tri(double x, double y, double& edge) const {
        const double p[3][2] = {{tx, ty}, {b1x, b1y}, {b2x, b2y}};
        int pos = 0, neg = 0;
        edge = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % 3];
            const double cr = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
            (cr > 0 ? pos : neg)++;
            edge = std::min(edge, seg(x, y, a[0], a[1], b[0], b[1]));
        }
        return pos == 3 || neg == 3;
    }
    // In the shape (0 out, 1 in), or -1 when too near an edge to say.
    int in(double x, double y) const {
        const double d = box(x, y);
        double e = 1e9;
        const bool t = bubble && tri(x, y, e);
        if (std::abs(d) < 3 || (bubble && e < 3)) return -1;
        return d < 0 || t;
    }
};

TColor mix(TColor a, TColor b, double wa) {
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
        const double v = ((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * (1 - wa);
        out |= static_cast<TColor>(std::lround(v)) << shift;
    }
    return out;
}

TEST_F(StyleTest, PanelsBesideTheirModel) {
    theManager();
    std::mt19937 rng(1290);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double turns[] = {0, 0, std::numbers::pi / 2, 0.4, -1.1, 2.7};
    const TColor paper = 0x40A0C0, fill = 0x2050F0;
    int compared = 0;
    for (int n = 0; n < 24; ++n) {
        Panel panel({{"opacity", "100"}});
        TrectPanel& d = panel.d;
        d.colour = fill;
        d.opacity = pick(0, 2) ? 100 : pick(30, 90);
        d.backType = pick(1, 2);
        d.hmargin = pick(0, 10);
        d.shadow = pick(0, 1) ? 0 : pick(2, 8);
        const bool bubble = pick(0, 1);
        d.arrowType = bubble ? ahBubble : ahNone;
        // Some boxes run off the picture's edges.
        const int L = pick(-40, 120), T = pick(-30, 80);
        const TRect box{L, T, L + pick(12, 90), T + pick(8, 50)};
        const double r = turns[pick(0, 5)];
        const TPoint tip{pick(-20, 180), pick(-20, 140)};
        Picture pic(160, 120, paper);
        d.Draw(pic.canvas(), box, r, bubble ? &tip : nullptr);

        PanelModel m{};
        m.cx = (box.Left + box.Right) / 2.0, m.cy = (box.Top + box.Bottom) / 2.0;
        m.hw = (box.Right - box.Left) / 2.0, m.hh = (box.Bottom - box.Top) / 2.0;
        double rho = 0;
        if (d.backType == 2) {
            rho = 2 * d.hmargin;
            while (rho > (box.Bottom - box.Top) / 2) rho -= 1;
        }
        m.rho = rho, m.c = std::cos(r), m.s = std::sin(r);
        m.bubble = bubble, m.tx = tip.X, m.ty = tip.Y;
        const double dx = m.cx - tip.X, dy = m.cy - tip.Y;
        m.b1x = m.cx + dy / 9, m.b1y = m.cy - dx / 9, m.b2x = m.cx - dy / 9, m.b2y = m.cy + dx / 9;
        PanelModel shade = m;
        shade.cx += d.shadow, shade.cy += d.shadow, shade.tx += d.shadow, shade.ty += d.shadow;
        shade.b1x += d.shadow, shade.b1y += d.shadow, shade.b2x += d.shadow, shade.b2y += d.shadow;

        SCOPED_TRACE(testing::Message()
                     << "case " << n << " box " << box.Left << ',' << box.Top << ',' << box.Right << ','
                     << box.Bottom << " type " << d.backType << " hmargin " << d.hmargin << " turn " << r
                     << " shadow " << d.shadow << " opacity " << d.opacity << " bubble " << bubble << " tip "
                     << tip.X << ',' << tip.Y);
        int wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const int inFill = m.in(px, py);
                const int inShade = d.shadow > 0 ? shade.in(px, py) : 0;
                if (inFill < 0 || inShade < 0) continue;
                TColor want = inShade ? mix(0, paper, 0.4) : paper;
                if (inFill) want = fill;
                if (inFill || inShade) want = mix(want, paper, d.opacity / 100.0);
                ++compared;
                if (!near(pic.at(x, y), want, 2) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ',' << y << " is " << std::hex << pic.at(x, y)
                                  << " not " << want << std::dec;
            }
        if (wrong) {
            ADD_FAILURE() << wrong << " pixels differ";
            return;
        }
    }
    EXPECT_GT(compared, 24 * 10000);
}

} // namespace
