// Styled text: heights, tiny text, vertical placement, several lines, translucency, halos kept
// to their box, curved text (its start, its spaces, a chain of no length) and no canvas. Pixels
// on white 24-bit pictures at 4 pixels a millimetre.
#include "linetest.h"

#include "r_Data.h"
#include "r_Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

// The darkest grey level among the pixels.
int darkest(Picture& p) {
    int d = 255;
    for (int y = 0; y < p.bm.Height(); ++y)
        for (int x = 0; x < p.bm.Width(); ++x) {
            const TColor c = p.at(x, y);
            d = std::min({d, static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                          static_cast<int>((c >> 16) & 0xFF)});
        }
    return d;
}

struct Text {
    Text() { d.load(nullptr); }
    bool draw(Picture& p, int x, int y, int height, const std::string& s, int hj = 0, int vj = 0) {
        return d.Draw(p.canvas(), Tpoints{{x, y}}, height, hj, vj, 0, s, nullptr, nullptr, 0, nullptr, false);
    }
    TtextDraw d;
};

TEST_F(StyleTest, TextHeightsAndPlaces) {
    theManager();
    Text t;
    // Capitals 2.5 mm (10 pixels) high.
    Picture p;
    EXPECT_TRUE(t.draw(p, 100, 50, 10, "HEH"));
    const TRect ink = p.inkBox();
    EXPECT_NEAR(ink.Bottom - ink.Top, 10, 1);
    EXPECT_NEAR((ink.Left + ink.Right) / 2, 100, 1); // centred on the anchor
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2, 50, 1);
    // The box of the visible glyphs, to the antialiased pixel.
    const TRect box = t.d.extent();
    EXPECT_NEAR(box.Left, ink.Left, 1);
    EXPECT_NEAR(box.Top, ink.Top, 1);
    EXPECT_NEAR(box.Right, ink.Right, 1);
    EXPECT_NEAR(box.Bottom, ink.Bottom, 1);
    // vjustify 100: standing on the anchor; 200: one block height lower.
    Picture on, below;
    t.draw(on, 100, 50, 10, "HEH", 0, 100);
    t.draw(below, 100, 50, 10, "HEH", 0, 200);
    EXPECT_NEAR(on.inkBox().Bottom, 50, 1);
    EXPECT_NEAR(below.inkBox().Bottom, 60, 1);
    // Starting and ending at the anchor.
    Picture starts, ends;
    t.draw(starts, 100, 50, 10, "HEH", 1);
    t.draw(ends, 100, 50, 10, "HEH", 2);
    EXPECT_NEAR(starts.inkBox().Left, 100, 2);
    EXPECT_NEAR(ends.inkBox().Right, 100, 2);
    // Tiny text: a line of its length in the text colour, and false.
    t.d.colour = red;
    Picture tiny;
    EXPECT_FALSE(t.draw(tiny, 100, 50, 3, "HEHEHE"));
    EXPECT_EQ(tiny.inkBox().Bottom - tiny.inkBox().Top, 1);
    EXPECT_GT(tiny.count(red), 3);
    EXPECT_EQ(tiny.inked(), tiny.count(red));
    // No canvas.
    EXPECT_FALSE(t.d.Draw(nullptr, 1, 1, 10, "H", nullptr));
    // Turned by the chain's first segment: a quarter turn down makes the text tall.
    Picture turned;
    t.d.colour = 0;
    t.d.Draw(turned.canvas(), Tpoints{{100, 50}, {100, 90}}, 10, 0, 0, 0, "HEHEH", nullptr, nullptr, 0, nullptr, false);
    EXPECT_GT(turned.inkBox().Bottom - turned.inkBox().Top, turned.inkBox().Right - turned.inkBox().Left);
}

TEST_F(StyleTest, TextOfSeveralLines) {
    theManager();
    Text t;
    TStringList lines;
    lines.Add("HHHHHHHH");
    lines.Add("HH");
    t.d.list = &lines;
    Picture p(200, 100);
    t.draw(p, 100, 50, 10, "");
    // Left-aligned in a block centred on the anchor: both lines start together.
    int firstTop = -1, secondTop = -1;
    for (int y = 0; y < 100 && secondTop < 0; ++y)
        if (p.inked(0, y, 199, y) > 0) {
            if (firstTop < 0)
                firstTop = y;
            else if (y > firstTop + 11 && secondTop < 0)
                secondTop = y;
        }
    ASSERT_GE(secondTop, 0);
    EXPECT_NEAR(secondTop - firstTop, 14, 1); // 1.4 line heights apart
    auto leftOf = [&p](int y1, int y2) {
        for (int x = 0; x < 200; ++x)
            if (p.inked(x, y1, x, y2) > 0) return x;
        return -1;
    };
    EXPECT_NEAR(leftOf(firstTop, firstTop + 9), leftOf(secondTop, secondTop + 9), 1);
    EXPECT_NEAR((p.inkBox().Left + p.inkBox().Right) / 2, 100, 2);
    EXPECT_NEAR((p.inkBox().Top + p.inkBox().Bottom) / 2, 50, 2);
    t.d.list = nullptr;
}

TEST_F(StyleTest, TranslucentAndHaloedText) {
    theManager();
    Text t;
    t.d.isTextObject = true;
    t.d.opacity = 50;
    Picture p;
    t.draw(p, 100, 50, 20, "HEH");
    EXPECT_NEAR(darkest(p), 0x80, 2);
    // A drawer that is not a text object draws opaque.
    Text opaque;
    opaque.d.opacity = 50;
    Picture q;
    opaque.draw(q, 100, 50, 20, "HEH");
    EXPECT_EQ(darkest(q), 0);
    EXPECT_EQ(opaque.d.opacity, 100);
    // A pbox that misses the text: translucent or haloed text is not drawn.
    const TRect away{0, 0, 10, 10};
    for (int effect : {txNone, txHalo, txHardHalo}) {
        SCOPED_TRACE(effect);
        Text s;
        s.d.isTextObject = true;
        s.d.opacity = effect == txNone ? 50 : 100;
        s.d.effect = effect;
        Picture r;
        EXPECT_TRUE(s.d.Draw(r.canvas(), Tpoints{{100, 50}}, 20, 0, 0, 0, "HEH", nullptr, &away, 0, nullptr, false));
        EXPECT_EQ(r.inked(), 0);
    }
    // A black hard halo on red text: black round the letters, beyond their box.
    Text halo;
    halo.d.effect = txBlackHardHalo;
    halo.d.colour = red;
    Picture h;
    halo.draw(h, 100, 50, 20, "HEH");
    const TRect glyphs = halo.d.extent();
    EXPECT_GT(h.count(red), 50);
    EXPECT_GT(h.count(black), 50);
    EXPECT_LT(h.inkBox().Left, glyphs.Left);
    // A soft halo on black text over a dark ground: lighter round the letters.
    Text soft;
    soft.d.effect = txHalo;
    Picture dark(200, 100, 0x404040);
    soft.draw(dark, 100, 50, 20, "HEH");
    const TRect g = soft.d.extent();
    EXPECT_GT(dark.at(g.Left - 2, (g.Top + g.Bottom) / 2) & 0xFF, 0x40);
    EXPECT_EQ(dark.at(5, 5), 0x404040u);
}

// A soft halo drawn the long way, as strokes of the layer along the letters' outlines: single-line
// text starting at (x, y) and centred on it vertically, turned by r.
void strokedHalo(Picture& p, const TtextDraw& d, int x, int y, int height, double r, const std::string& s) {
    TCanvas* c = p.canvas();
    const HDC dc = c->Handle();
    TfontMan fonts;
    c->Font.Name = d.font;
    c->Font.Style = 0;
    c->Font.Orientation = 0;
    c->Font.setHeight(fonts.fontHeight(c, height));
    const int F = std::abs(c->Font.Height());
    c->Font.Orientation = r != 0 ? -static_cast<int>(std::nearbyint(r * 1800 / std::numbers::pi)) : 0;
    const int o = -(height / 2);
    const int rx = x + static_cast<int>(std::nearbyint(o * std::sin(r)));
    const int ry = y - static_cast<int>(std::nearbyint(o * std::cos(r)));
    const int e = static_cast<int>(std::nearbyint(0.8 * F));
    const int k = std::clamp(e / 3, 3, 10);
    const int q = static_cast<int>(std::nearbyint(10 - (k - 3) * 6.0 / 7));
    const int final = d.effect == txHalo ? 15 : d.effect == txGrayHalo ? 50 : 75;
    const int colour = d.effect == txHalo ? 0xFFFFFF : d.effect == txGrayHalo ? 0xC0C0C0 : 0;
    TBitmap ground;
    ground.setPixelFormat(pf24bit);
    ground.SetSize(p.bm.Width(), p.bm.Height());
    BitBlt(ground.dc(), 0, 0, p.bm.Width(), p.bm.Height(), dc, 0, 0, SRCCOPY);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    c->Brush.Style = bsClear;
    for (int j = 1; j <= k; ++j) {
        BeginPath(dc);
        c->TextOut(rx, ry, s);
        EndPath(dc);
        const HPEN pen =
            CreatePen(PS_SOLID, std::max(1, static_cast<int>(std::nearbyint(e * (k + 1.0 - j) / k))),
                      static_cast<COLORREF>(colour));
        const HGDIOBJ old = SelectObject(dc, pen);
        StrokePath(dc);
        SelectObject(dc, old);
        DeleteObject(pen);
        theManager().blend->PercentBlend(c, &ground, 0, 0, q);
    }
    theManager().blend->PercentBlend(c, &ground, 0, 0, final);
    c->Font.Color = d.colour;
    c->TextOut(rx, ry, s);
    c->Brush.Style = bsSolid;
}

// The largest channel difference of two colours.
int apart(TColor a, TColor b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d,
                     std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

TEST_F(StyleTest, SoftHalosFollowTheStrokes) {
    theManager();
    struct Case {
        int effect, height;
        double r;
        const char* s;
    };
    const Case cases[] = {
        {txHalo, 10, 0, "Abcdef 123"}, {txGrayHalo, 16, 0, "Halo gQ@"},    {txBlackHalo, 10, 0, "Rings 0&%"},
        {txHalo, 40, 0, "Big"},        {txGrayHalo, 14, 0.5, "Turned 45"}, {txHalo, 12, -2.0, "Upside"},
        {txHalo, 5, 0, "Tiny"},        {txHalo, 80, 0, "Wider text"}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.s);
        // A striped ground: the halo blends with what lies under it.
        auto ground = [](Picture& p) {
            for (int x = 0; x < p.bm.Width(); x += 10) {
                p.canvas()->Brush.Color = 0x3060A0;
                p.canvas()->FillRect(TRect{x, 0, x + 5, p.bm.Height()});
            }
        };
        Picture drawn(300, 200, 0xD0E0E0), stroked(300, 200, 0xD0E0E0);
        ground(drawn);
        ground(stroked);
        Text t;
        t.d.effect = cs.effect;
        t.d.colour = cs.effect == txBlackHalo ? 0xFFFFFF : 0x800000;
        const int x = 150 - static_cast<int>(60 * std::cos(cs.r)),
                  y = 100 - static_cast<int>(60 * std::sin(cs.r));
        Tpoints a{{x, y}};
        if (cs.r != 0)
            a.push_back(TPoint{x + static_cast<int>(std::nearbyint(1000 * std::cos(cs.r))),
                               y + static_cast<int>(std::nearbyint(1000 * std::sin(cs.r)))});
        ASSERT_TRUE(
            t.d.Draw(drawn.canvas(), a, cs.height, 1, 0, 0, cs.s, nullptr, nullptr, 0, nullptr, false));
        strokedHalo(stroked, t.d, x, y, cs.height, cs.r, cs.s);
        // The same pixels but along the rings' edges, where the engine's curves and the outline's
        // flattened ones part by a fraction of a pixel: there a pixel takes the next ring's value,
        // one that the strokes drew within a pixel of it.
        int halo = 0, differ = 0, astray = 0;
        for (int py = 0; py < 200; ++py)
            for (int px = 0; px < 300; ++px) {
                const TColor v = drawn.at(px, py), want = stroked.at(px, py);
                halo += apart(want, px % 10 < 5 ? 0x3060A0 : 0xD0E0E0) > 1;
                if (apart(v, want) <= 1) continue;
                ++differ;
                // Within what the strokes drew a pixel round it, channel by channel.
                bool near = true;
                for (int shift : {0, 8, 16}) {
                    int lo = 255, hi = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int qx = std::clamp(px + dx, 0, 299), qy = std::clamp(py + dy, 0, 199);
                            const int w = static_cast<int>((stroked.at(qx, qy) >> shift) & 0xFF);
                            lo = std::min(lo, w);
                            hi = std::max(hi, w);
                        }
                    const int got = static_cast<int>((v >> shift) & 0xFF);
                    near = near && got >= lo - 1 && got <= hi + 1;
                }
                astray += !near;
            }
        EXPECT_GT(halo, 50);
        EXPECT_LE(differ, halo / 20) << differ << " of " << halo;
        EXPECT_LE(astray, halo / 500) << astray << " of " << halo;
    }
}

TEST_F(StyleTest, CurvedText) {
    theManager();
    Text t;
    // One letter sits at the start of the chain, its centre half its width along.
    Picture one;
    t.d.Draw(one.canvas(), Tpoints{{40, 50}, {100, 50}, {160, 50}}, 10, hjCurved, 0, 0, "H", nullptr, nullptr, 0,
             nullptr, false);
    const TRect h1 = one.inkBox();
    EXPECT_NEAR(h1.Left, 40, 2);
    EXPECT_NEAR((h1.Top + h1.Bottom) / 2, 50, 1);
    // Letters spread to fill the chain; a space leaves a gap.
    Picture spread;
    t.d.Draw(spread.canvas(), Tpoints{{20, 50}, {100, 50}, {180, 50}}, 10, hjCurved, 0, 0, "HH HH", nullptr, nullptr,
             0, nullptr, false);
    EXPECT_NEAR(spread.inkBox().Left, 20, 3);
    EXPECT_NEAR(spread.inkBox().Right, 180, 3);
    EXPECT_EQ(spread.inked(95, 40, 105, 60), 0);
    EXPECT_GT(spread.inked(20, 40, 60, 60), 0);
    // Along a curve the letters turn with it.
    Picture arc;
    t.d.Draw(arc.canvas(), Tpoints{{20, 80}, {100, 20}, {180, 80}}, 10, hjCurved, 0, 0, "HEHEHEH", nullptr, nullptr, 0,
             nullptr, false);
    EXPECT_GT(arc.inked(20, 50, 60, 90), 0);
    EXPECT_GT(arc.inked(80, 10, 120, 40), 0);
    // A chain of no length: nothing, and no division by it.
    Picture none;
    t.d.Draw(none.canvas(), Tpoints{{50, 50}, {50, 50}}, 10, hjCurved, 0, 0, "HEH", nullptr, nullptr, 0, nullptr,
             false);
    EXPECT_EQ(none.inked(), 0);
}

TEST_F(StyleTest, TheManagersTextDrawer) {
    TstyleMan& m = theManager();
    ASSERT_TRUE(m.text);
    EXPECT_TRUE(m.text->isTextObject);
}

// Curved text laid out beside a model of its spacing: along a straight chain (whose curve runs at an
// even pace) each "I" stands at the distance the rules give, from the letters' own widths; the ink
// of each is a bar whose middle is compared.
TEST_F(StyleTest, CurvedTextSpacingBesideItsModel) {
    theManager();
    struct Case {
        int x0, x1;
        const char* text;
        int hjustify;
        double maxgap;
    } cases[] = {
        {20, 180, "IIII", 1000, 0},   {20, 180, "I I  I", 1000, 0}, {180, 20, "IIIII", 1000, 0},
        {20, 180, "III", 1000, 50},   {20, 180, "IIII", 1000, 20},   {180, 20, "III", 1000, 30},
        {30, 170, "I  II", 1000, 80}, {40, 60, "I", 1000, 0},       {20, 190, "IIIIIIII", 1000, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.x0 << ".." << k.x1 << " '" << k.text << "' " << k.hjustify << " gap " << k.maxgap);
        Text t;
        Picture p;
        const int H = 20;
        t.d.Draw(p.canvas(), Tpoints{{k.x0, 50}, {k.x1, 50}}, H, k.hjustify, 0, 0, k.text, nullptr, nullptr,
                 k.maxgap, nullptr, false);
        // The canvas keeps the letters' font: the widths the model spaces them by.
        TCanvas* c = p.canvas();
        c->Font.Orientation = 0;
        const std::string text = k.text;
        const double L = std::abs(k.x1 - k.x0), W = c->TextWidth(text);
        const size_t n = text.size();
        double g = n < 2 ? 0 : (L - W) / static_cast<double>(n - 1), s = 0;
        if (k.maxgap > 0 && g > k.maxgap / 100 * H) {
            g = k.maxgap / 100 * H;
            s = (L - W) / 2 * (k.hjustify - 1000) / 100.0;
        }
        std::vector<double> want;
        const int dir = k.x1 > k.x0 ? 1 : -1;
        for (size_t i = 0; i < n; ++i)
            if (text[i] != ' ') {
                const double along = std::min(L, s + c->TextWidth(text.substr(0, i)) +
                                                     static_cast<double>(i) * g + c->TextWidth("I") / 2.0);
                want.push_back(k.x0 + dir * along);
            }
        if (dir < 0) std::reverse(want.begin(), want.end());
        // The bars of ink, left to right: their middles, and their rows' middle.
        std::vector<double> got;
        int from = -1, top = 100, bottom = -1;
        for (int x = 0; x <= 200; ++x) {
            bool ink = false;
            for (int y = 0; y < 100 && x < 200; ++y)
                if (p.at(x, y) != white) {
                    ink = true;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            if (ink && from < 0) from = x;
            if (!ink && from >= 0) {
                got.push_back((from + x - 1) / 2.0);
                from = -1;
            }
        }
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1.5) << "letter " << i;
        EXPECT_NEAR((top + bottom) / 2.0, 50, 1.5);
    }
}

} // namespace
