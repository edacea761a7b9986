// Styled text: heights, tiny text, vertical placement, several lines, translucency, halos kept
// to their box, curved text (its start, its spaces, a chain of no length) and no canvas. Pixels
// on white 24-bit pictures at 4 pixels a millimetre.
#include "linetest.h"

#include "r_Data.h"

#include <cstdlib>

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

} // namespace
