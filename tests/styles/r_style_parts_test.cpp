// The style parts: their limits, slides, property lists, the sub-parts that dotted keys make, and
// the parts that read nothing without a style set.
#include "styletest.h"

#include <cmath>
#include <set>
#include <string>

namespace {

// Drives the style parts directly: each test builds a part, gives it text through setProperty,
// moves numbers with slideProperty and reads the public fields back. A dotted key passes through
// the composite parts (line, caption, fill) to a sub-part, which may be made on the way, so the
// tests check both its values and whether it exists. The listing calls write "prefix.key=value"
// lines whose ids are offsets from the base passed in. Statements within a test build on one
// another's state, so their order matters.
TEST_F(StyleTest, StrokeLimits) {
    struct Case {
        const char* key;
        const char* value;
        double TLineData::*field;
        double expected;
    };
    // Each row gives a text and the number it must end as. Too small or unreadable values become a
    // limit of that field, which need not be its default: a dash of 0 becomes 3, while an
    // untouched part has 2. Only "back extra width" may be negative here.
    const Case cases[] = {
        {"width", "0", &TLineData::width, 0.1},
        {"width", "-2", &TLineData::width, 0.1},
        {"width", "x", &TLineData::width, 0.1},
        {"width", "1,5", &TLineData::width, 15}, // commas are thousands
        {"dot", "0.05", &TLineData::dot, 0.1},
        {"dot", "0.1", &TLineData::dot, 0.1},
        {"dash", "0", &TLineData::dash, 3},
        {"gap", "0", &TLineData::gap, 1.5},
        {"spacing", "0", &TLineData::spacing, 2},
        {"back extra width", "-1", &TLineData::backextrawidth, -1},
        {"gap", "2.5", &TLineData::gap, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // A new part for each row, so that no value carries over from the row before.
        TLineData l(nullptr);
        l.setProperty(c.key, c.value);
        EXPECT_EQ(l.*c.field, c.expected);
    }
    TLineData l(nullptr);
    EXPECT_EQ(l.width, 0.2) << "the manager's defaults";
    EXPECT_EQ(l.dash, 2.0);
    EXPECT_EQ(l.linetype, 20);
    l.setProperty("type", "dot dash");
    l.setProperty("back line", "Yes");
    l.setProperty("colour", "blue:30");
    // Stroke types are numbered from 19 in the order of their listed names: none 19, solid 20,
    // dashed 21, dots 22, dot dash 23.
    EXPECT_EQ(l.linetype, 23);
    EXPECT_TRUE(l.withBackLine);
    // Blue is the high byte of a colour. The number after the colon is kept apart as the tint and
    // does not change the colour itself.
    EXPECT_EQ(l.colour, 0xFF0000);
    EXPECT_EQ(l.tint, 30);
    l.setProperty("Width", "5"); // keys compare exactly
    EXPECT_EQ(l.width, 0.2);
}

TEST_F(StyleTest, StrokeSlides) {
    TLineData l(nullptr);
    l.setProperty("width", "2");
    // A slide adds the percentage of the distance to the target: 2 + (4 - 2) * 50 / 100 = 3. At
    // 150 the same sum gives 5, beyond the target.
    l.slideProperty("width", 4, 50);
    EXPECT_EQ(l.width, 3);
    // The slide wrote its result into the field, so the start value is set again.
    l.setProperty("width", "2");
    l.slideProperty("width", 4, 150);
    EXPECT_EQ(l.width, 5) << "not clamped";
    l.slideProperty("back colour", 255, 50);
    // Red is the low byte: half of 255 is 127.5, which comes out as 0x80. The other two colours
    // must stay as they were, -1 being no colour.
    EXPECT_EQ(l.backcolour, 0x000080);
    EXPECT_EQ(l.colour, 0);
    EXPECT_EQ(l.dotcolour, -1);
    l.slideProperty("dot colour", 0xFFFFFF, 100);
    EXPECT_EQ(l.dotcolour, 0xFFFFFF);
    l.slideProperty("colour", -1, 10);
    // With -1 as the target there is nothing to mix, so the colour goes at once, even at 10
    // percent.
    EXPECT_EQ(l.colour, -1);
    l.slideProperty("colour", std::nan(""), 10);
    EXPECT_EQ(l.colour, -1) << "no colour value is no colour";
    l.slideProperty("back line", 1, 100); // does not slide
    EXPECT_FALSE(l.withBackLine);
}

TEST_F(StyleTest, StrokeListsItsProperties) {
    TStringList list;
    TLineData::properties("line.right", &list, 500);
    // One line for each stroke property, with ids counting up from the base: 500 to 509.
    ASSERT_EQ(list.Count(), 10);
    EXPECT_EQ(list.Strings(0), "line.right.type=none (none, solid, dashed, dots, dot dash, dot dot dash)");
    EXPECT_EQ(list.Ids(0), 500);
    EXPECT_EQ(list.Strings(1), "line.right.width=0.2");
    EXPECT_EQ(list.Strings(9), "line.right.dot colour=-1");
    EXPECT_EQ(list.Ids(9), 509);
    list.Clear();
    TLineData::properties("line", &list, 0);
    // A main line is listed as solid and offers three types more than the side stroke above.
    EXPECT_EQ(list.Strings(0), "line.type=solid (none, solid, dashed, dots, dot dash, dot dot dash, symbol, "
                               "zig-zag, wavy)");
    list.Clear();
    TLineData::properties("", &list, 0);
    // With an empty prefix the joining dot goes too.
    EXPECT_EQ(list.Strings(2), "dash=2");
}

TEST_F(StyleTest, CompositeLineMakesItsSubParts) {
    TFancyLineData f(nullptr);
    EXPECT_FALSE(f.base);
    f.setProperty("width", "0.5");
    ASSERT_TRUE(f.base);
    EXPECT_EQ(f.base->linetype, 20);
    EXPECT_EQ(f.base->width, 0.5);
    EXPECT_FALSE(f.symbol);
    f.setProperty("type", "symbol");
    EXPECT_TRUE(f.symbol) << "a line of symbols has its symbol";

    TFancyLineData g(nullptr);
    g.setProperty("right.width", "1");
    ASSERT_TRUE(g.right);
    // A side stroke starts as none (19), unlike the base stroke's solid (20), so setting its width
    // does not change its type.
    EXPECT_EQ(g.right->linetype, 19);
    EXPECT_EQ(g.right->width, 1);
    g.setProperty("left.effect.width", "4");
    ASSERT_TRUE(g.lefteffect);
    EXPECT_EQ(g.lefteffect->width, 4);
    // The key "left.effect" makes the effect alone, not the left stroke beside it.
    EXPECT_FALSE(g.left);
    g.setProperty("start.type", "arrow");
    g.setProperty("finish.size", "7");
    ASSERT_TRUE(g.startEnd && g.finishEnd);
    EXPECT_EQ(g.startEnd->endType, 3);
    EXPECT_EQ(g.finishEnd->size, 7);
    g.setProperty("symbol orientation", "vertical axis follows line");
    g.setProperty("max gap", "4");
    g.setProperty("curved", "y");
    EXPECT_EQ(g.symbolOrientation, 1);
    EXPECT_EQ(g.maxgap, 4);
    EXPECT_TRUE(g.curved);
    // This has to stand before the slides below, since sliding "max gap" makes the base stroke.
    EXPECT_FALSE(g.base) << "the line's own keys are not the stroke's";

    g.slideProperty("start.size", 100, 100); // line ends do not slide
    // Only the type of this end was set, so 3 is its default size; a full slide would have made it
    // 100.
    EXPECT_EQ(g.startEnd->size, 3);
    g.slideProperty("centre.width", 1, 100);
    ASSERT_TRUE(g.centre);
    EXPECT_EQ(g.centre->linetype, 19);
    g.slideProperty("max gap", 1, 100); // slides the base stroke, which has no such key
    EXPECT_EQ(g.maxgap, 4);
    EXPECT_TRUE(g.base);

    // Clearing drops the sub-parts and puts the line's own fields back, the gap from 4 to 10.
    g.clear();
    EXPECT_FALSE(g.right || g.lefteffect || g.startEnd || g.base || g.centre);
    EXPECT_EQ(g.maxgap, 10);
}

TEST_F(StyleTest, CaptionPointerAndEffect) {
    TarrowData a(nullptr);
    a.setProperty("curved", "Yes");
    EXPECT_FALSE(a.curved) << "only \"yes\" itself";
    a.setProperty("curved", "yes");
    EXPECT_TRUE(a.curved);
    a.setProperty("colour", "red:50");
    // Half way from red to white: red stays 0xFF, green and blue rise to 0x80. A stroke would keep
    // pure red and a tint of 50.
    EXPECT_EQ(a.colour, 0x8080FF) << "the colour faded by its tint";
    a.setProperty("type", "ring");
    TStringList list;
    a.properties("arrow", &list, 1000);
    EXPECT_EQ(list.Strings(0), "arrow.type=ring");
    EXPECT_EQ(list.Ids(0), 1401);

    TeffectData e(nullptr);
    e.setProperty("colour", "red:40");
    // The effect keeps the colour as the text it was given.
    EXPECT_EQ(e.colourStr, "red:40");
    e.setProperty("type", "hedge");
    e.setProperty("random width", "3");
    EXPECT_EQ(e.effectType, 7);
    EXPECT_EQ(e.randomwidth, 3);
    TeffectData copy(nullptr);
    copy.assign(&e);
    EXPECT_EQ(copy.colourStr, "red:40");
    EXPECT_EQ(copy.randomwidth, 3);
    // Assigning null resets the part rather than leaving the copied values, so type 7 becomes 0.
    copy.assign(nullptr);
    EXPECT_EQ(copy.effectType, 0);
}

TEST_F(StyleTest, SymbolPartNeedsAStyleSet) {
    Tstyledef sd;
    TSymbolData alone(&sd);
    alone.setProperty("size", "3");
    EXPECT_EQ(alone.size, 4) << "the manager's default size";
    EXPECT_EQ(alone.symbolType, "");

    Tstylesetrec set("");
    // The set is attached before the second symbol is built, because the symbol has it as soon as
    // it is constructed.
    sd.ssr = &set;
    TSymbolData s(&sd);
    EXPECT_EQ(s.ssr, &set);
    EXPECT_EQ(s.symbolType, "solid circle") << "clearing sets the default type";
    for (const char* v : {"0", "-1", "abc"}) {
        s.setProperty("size", v);
        EXPECT_EQ(s.size, 4) << v;
    }
    s.setProperty("size", "2.5");
    EXPECT_EQ(s.size, 2.5);
    s.setProperty("filename", "missing.bmp");
    EXPECT_EQ(s.filename, "missing.bmp");
    // A file that cannot be loaded still leaves its name in the part, but no bitmap.
    EXPECT_EQ(s.bm, nullptr);
    s.setProperty("type", "star");
    EXPECT_EQ(s.symbolType, "star");
    s.slideProperty("rotation", 90, 50);
    EXPECT_EQ(s.rotation, 45);

    TStringList list;
    TSymbolData::properties("symbol", &list, 0);
    ASSERT_EQ(list.Count(), 9);
    EXPECT_TRUE(
        list.Strings(0).starts_with("symbol.type=solid circle ({custom symbol name}, solid circle, "));
    EXPECT_TRUE(list.Strings(0).ends_with(", flow direction)"));
    EXPECT_EQ(list.Strings(1), "symbol.size=4");
}

TEST_F(StyleTest, CaptionRoutesItsKeys) {
    Tstyledef point;
    // The type decides whether "offset y" also sets the point label's offset: it does for a point,
    // not for a line or without a style, as the end of this test shows.
    point.setProperty("type", "point");
    TcaptionData c(&point);
    c.setProperty("height", "3");
    EXPECT_EQ(c.font->height, 3);
    c.setProperty("font.height", "4"); // a segment that names no part is dropped
    EXPECT_EQ(c.font->height, 4);
    c.setProperty("offset y", "5");
    EXPECT_EQ(c.labelOffsetY, 5);
    EXPECT_EQ(c.pointLabelOffsetY, 5);
    c.setProperty("arrow x", "9"); // listed, not kept: the font ignores it
    c.setProperty("panel.colour", "red");
    EXPECT_EQ(c.panel->colour, 0x0000FF);
    EXPECT_EQ(c.panel->opacity, 60);
    c.setProperty("panel.border.width", "0.7");
    EXPECT_EQ(c.panel->linedata->width, 0.7);
    c.setProperty("panel.frame.width", "0.9");
    // Unlike "font.height" above, an unknown segment inside the panel does not let the rest of the
    // key through: the border keeps 0.7.
    EXPECT_EQ(c.panel->linedata->width, 0.7);
    c.setProperty("symbol.size", "2");
    ASSERT_TRUE(c.symbol);
    EXPECT_EQ(c.symbol->symbolType, "none");
    c.setProperty("arrow.size", "6");
    ASSERT_TRUE(c.arrow);
    EXPECT_EQ(c.arrow->size, 6);
    c.setProperty("location", "label above");
    // Locations count from 0 in the listed order, so "label above" is 3.
    EXPECT_EQ(c.location, 3);
    c.slideProperty("panel.colour", 0xFFFFFF, 100);
    EXPECT_EQ(c.panel->colour, 0xFFFFFF);
    c.slideProperty("symbol.height", 8, 50); // every other key slides the font
    // The font's height was 4, and half way to 8 is 6; the symbol is not touched.
    EXPECT_EQ(c.font->height, 6);

    // Opacity is already 60, so it is changed first to make the reset visible.
    c.panel->opacity = 100;
    c.clear();
    EXPECT_EQ(c.panel->opacity, 60);
    EXPECT_EQ(c.panel->colour, 0xFFFFFF);
    EXPECT_EQ(c.pointLabelOffsetY, -8);
    EXPECT_EQ(c.font->height, 2);

    Tstyledef line;
    line.setProperty("type", "line");
    TcaptionData d(&line);
    d.setProperty("offset y", "5");
    EXPECT_EQ(d.labelOffsetY, 5);
    EXPECT_EQ(d.pointLabelOffsetY, -8);
    TcaptionData none(nullptr);
    none.setProperty("offset y", "5");
    EXPECT_EQ(none.pointLabelOffsetY, -8);
}

TEST_F(StyleTest, FillMakesItsSubParts) {
    TFillData f(nullptr);
    EXPECT_EQ(f.colour, 0xDCFFFF);
    EXPECT_EQ(f.opacity, 60);
    f.setProperty("type", "symbols");
    // Fill types count from 0 in the listed order: empty 0, solid 1, up to symbols 9.
    EXPECT_EQ(f.filltype, 9);
    EXPECT_TRUE(f.symbol);
    f.setProperty("hatch.width", "0.4");
    ASSERT_TRUE(f.hatch);
    EXPECT_EQ(f.hatch->linetype, 20);
    EXPECT_EQ(f.hatch->width, 0.4);
    f.setProperty("edge tint", "30");
    f.setProperty("edge colour", "blue:70");
    EXPECT_EQ(f.edgecolour, 0xFF0000);
    // An edge colour always writes the tint as well, so the order of the two keys matters: 30
    // becomes 70 here, and a colour without a tint makes it 100.
    EXPECT_EQ(f.edgetint, 70) << "the colour text's tint";
    f.setProperty("edge colour", "blue");
    EXPECT_EQ(f.edgetint, 100);
    f.setProperty("tile.width", "1"); // no such sub-part
    f.setProperty("second fill", "17");
    EXPECT_EQ(f.secondfill, "17");
    f.slideProperty("hatch2.width", 1, 100);
    ASSERT_TRUE(f.hatch2);
    EXPECT_EQ(f.hatch2->width, 1);
    f.clear();
    EXPECT_FALSE(f.hatch || f.hatch2 || f.symbol);
    EXPECT_EQ(f.secondfill, "");

    TStringList list;
    f.properties("fill", &list, 0);
    // Listing is not free of side effects: the fill was just cleared, and the call makes a hatch
    // and a symbol. The second hatch and symbol are listed too but stay null.
    EXPECT_TRUE(f.hatch && f.symbol);
    EXPECT_FALSE(f.hatch2 || f.symbol2);
    EXPECT_EQ(list.Strings(0),
              "fill.type=solid (empty, solid, left hatch, right hatch, diamond hatch, vertical "
              "hatch, horizontal hatch, cross hatch, offset horizontal hatch, symbols, dots)");
    EXPECT_EQ(list.Strings(1), "fill.opacity=60");
    // The fill's own 19 lines, two strokes of 10 and two symbols of 9, 57 in all.
    EXPECT_EQ(list.Count(), 19 + 10 + 10 + 9 + 9);
}

TEST_F(StyleTest, PartsListTheirFixedTexts) {
    TStringList list;
    TcaptionData c(nullptr);
    c.properties("caption", &list, 0);
    EXPECT_EQ(list.Strings(1),
              "caption.location=horizontal label (no label, horizontal label, label centred on "
              "line, label above, label below)");
    EXPECT_EQ(list.Strings(8), "caption.arrow=none (none, bubble, simple, sharp arrow, blob, ring");
    EXPECT_EQ(list.Strings(9),
              "caption.arrow path=curved line (straight line, curved line, orthogonal line)");
    EXPECT_EQ(list.Strings(10), "caption.font=Arial");
    EXPECT_EQ(list.Ids(10), 1201);
    EXPECT_TRUE(c.symbol && c.arrow);
    EXPECT_EQ(c.symbol->symbolType, "none");
    // Looked up by name, as its position depends on how many lines the parts before it write; the
    // assertion keeps -1 from being used as an index.
    const int panel = list.IndexOfName("caption.panel.type");
    ASSERT_GE(panel, 0);
    EXPECT_EQ(list.Strings(panel),
              "caption.panel.type=rectangular panel (none, rectangular panel, round cornered "
              "panel)");
    EXPECT_EQ(list.Ids(list.IndexOfName("caption.panel.border.width")), 1021);

    list.Clear();
    TFancyLineData f(nullptr);
    f.properties("", &list, 0);
    EXPECT_TRUE(f.base && f.startEnd && f.righteffect && f.symbol);
    // These parts stay null although their keys may be listed, as "finish.type" is below.
    EXPECT_FALSE(f.finishEnd || f.right || f.lefteffect || f.symbol2);
    // The base stroke's ten lines take indexes 0 to 9, so the line's own keys begin here, with ids
    // from 801.
    EXPECT_EQ(list.Strings(10),
              "symbol orientation=upright (upright, vertical axis follows line, horizontal axis "
              "follows line)");
    EXPECT_EQ(list.Ids(10), 801);
    EXPECT_TRUE(list.Strings(list.IndexOfName("right.effect.type"))
                    .starts_with("right.effect.type=none (none, "
                                 "zigzag, diamonds,"));
    EXPECT_EQ(list.Ids(list.IndexOfName("finish.type")), 12201);
}

} // namespace
