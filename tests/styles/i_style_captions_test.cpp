// Captions: the symbol alone, placement by location and offset, turned text kept upright, a tip
// at the anchor, measuring, and the manager's drawers reset with the style.
#include "linetest.h"

#include <numbers>

namespace {

struct Caption {
    explicit Caption(std::initializer_list<std::pair<const char*, const char*>> props) {
        for (const auto& [key, value] : props) sd.setProperty(std::string("caption.") + key, value);
        d.load(sd.cap.get());
    }
    Tstyledef sd;
    TcaptionDraw d;
};

TEST_F(StyleTest, CaptionsSymbolAlone) {
    TstyleMan& m = theManager();
    int symbols = 0;
    m.onSymbolDraw = [&symbols](TObject*) { ++symbols; };
    Caption c({{"location", "horizontal label"}});
    c.d.symbol->symbolType = "solid circle";
    for (const char* text : {"", "just_symbol"}) {
        SCOPED_TRACE(text);
        symbols = 0;
        c.d.setcaption(text);
        EXPECT_TRUE(c.d.justSymbol);
        Picture p;
        c.d.draw(p.canvas(), 100, 50);
        EXPECT_EQ(symbols, 1);
        EXPECT_EQ(p.inked(), 0); // the handler draws nothing: no text either
    }
    // With text, the symbol above it and the text below its centre.
    symbols = 0;
    c.d.setcaption("HEH");
    EXPECT_FALSE(c.d.justSymbol);
    Picture p;
    const TRect box = c.d.draw(p.canvas(), 100, 50);
    EXPECT_EQ(symbols, 1);
    EXPECT_GT(box.Top, 50);
    m.onSymbolDraw = nullptr;
}

TEST_F(StyleTest, CaptionsPlacedAndTurned) {
    theManager();
    // Measured by its text's box even without a panel, leader or offset.
    Caption plain({{"location", "horizontal label"}, {"panel.type", "none"}});
    plain.d.setcaption("HEH");
    Picture p;
    const TRect measured = plain.d.measure(p.canvas(), 100, 50, noTip, 0, 0, 0, 0);
    EXPECT_EQ(p.inked(), 0);
    const TRect drawn = plain.d.draw(p.canvas(), 100, 50);
    // (Drawn centred in its box, the text may land a pixel aside.)
    EXPECT_NEAR(measured.Left, drawn.Left, 1);
    EXPECT_NEAR(measured.Top, drawn.Top, 1);
    EXPECT_NEAR(measured.Right, drawn.Right, 1);
    EXPECT_NEAR(measured.Bottom, drawn.Bottom, 1);
    EXPECT_NEAR(p.inkBox().Bottom - p.inkBox().Top, drawn.Bottom - drawn.Top, 1);
    // "label above" with an offset of 5 pixels: the box 5 pixels up.
    Caption above({{"location", "label above"}, {"panel.type", "none"}});
    above.d.setcaption("HEH");
    Picture q;
    const TRect up = above.d.draw(q.canvas(), 100, 50, noTip, 0, 0, 5, 0);
    EXPECT_NEAR(up.Top, drawn.Top - 5, 1);
    EXPECT_NEAR(up.Left, drawn.Left, 1);
    EXPECT_EQ(above.d.measure(q.canvas(), 100, 50, noTip, 0, 0, 5, 0).Top, measured.Top - 5);
    // Turned by 3 radians: drawn as 3 - pi, upright.
    Picture turned, upright;
    plain.d.draw(turned.canvas(), 100, 50, noTip, 0, 3, 0, 0);
    plain.d.draw(upright.canvas(), 100, 50, noTip, 0, 3 - std::numbers::pi, 0, 0);
    EXPECT_TRUE(turned.same(upright));
    // Location 0: nothing.
    Caption none({{"location", "no label"}});
    none.d.setcaption("HEH");
    Picture n;
    none.d.draw(n.canvas(), 100, 50);
    EXPECT_EQ(n.inked(), 0);
}

TEST_F(StyleTest, CaptionsWithPanelsAndTips) {
    theManager();
    Caption c({{"panel.colour", "yellow"},
               {"panel.opacity", "100"},
               {"panel.border.colour", "blue"}});
    c.d.panel->arrowType = ahSimple;
    c.d.panel->arrowPath = 0;
    c.d.setcaption("HEH");
    // A tip at the anchor: the panel without a tip.
    Picture at, none;
    const TRect b1 = c.d.draw(at.canvas(), 100, 50, 100, 50);
    const TRect b2 = c.d.draw(none.canvas(), 100, 50);
    EXPECT_EQ(b1, b2);
    EXPECT_TRUE(at.same(none));
    // The panel box: the text's box with the margins, one pixel more right and down.
    EXPECT_EQ(none.inkBox(), b2);
    EXPECT_EQ(none.at((b2.Left + b2.Right) / 2, b2.Top + 1), 0x00FFFF);
    // A tip away from the panel: a leader to it.
    Picture led;
    c.d.draw(led.canvas(), 100, 30, 100, 95);
    EXPECT_EQ(led.at(100, 90), blue);
    // Tiny text: nothing at all, panel included.
    c.sd.setProperty("caption.height", "0.5");
    c.d.load(c.sd.cap.get());
    Picture tiny;
    c.d.draw(tiny.canvas(), 100, 50);
    EXPECT_EQ(tiny.inked(), 0);
}

TEST_F(StyleTest, TheManagersDrawersResetWithTheStyle) {
    TstyleMan& m = theManager();
    ASSERT_TRUE(m.caption && m.text && m.fill && m.line && m.LineHierarchy);
    EXPECT_TRUE(m.text->isTextObject);
    EXPECT_EQ(m.LineHierarchy->line, m.line.get());
    m.text->colour = red;
    m.caption->location = lcAbove;
    m.fill->filltype = ftCrossHatch;
    m.setStyleDef(nullptr);
    EXPECT_EQ(m.styleDef(), m.defStyleDef.get());
    EXPECT_EQ(m.text->colour, 0);
    EXPECT_EQ(m.caption->location, lcHorizontal);
    EXPECT_EQ(m.fill->filltype, ftSolid);
}

} // namespace
