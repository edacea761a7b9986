// Point symbols: elements read and written as definition lines, turned, measured and fitted; symbols
// with their elements, their own lines and copies; damaged symbol texts.
#include "styletest.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Radians in one degree: multiply to get radians, divide to get degrees.
constexpr double deg = std::numbers::pi / 180;

// The element of index 0 of a symbol read from the lines.
const Telement& readElement(Tsymbol& s, const std::string& lines) {
    // The count line is what creates the element; without it the element lines would be dropped.
    // The reference returned belongs to s, so s has to outlive it and must not be read or cleared
    // in between.
    s.setdef("count=1\r\n" + lines);
    return *s.elements.at(0);
}

TEST_F(StyleTest, PolygonWithTwoRingsRoundTrips) {
    Tsymbol s;
    // The pair "999 999" is no point but the mark between two rings: four points before it and
    // three after it give rings of 4 and 3.
    s.setdef("name=frame\r\ncount=1\r\nelement.0.type=polygon\r\n"
             "element.0.xy=-100 -100,100 -100,100 100,-100 -100,999 999,-50 -50,50 -50,0 50\r\n"
             "element.0.fill colour=red:40");
    ASSERT_EQ(s.getcount(), 1);
    const Telement& e = *s.elements[0];
    ASSERT_EQ(e.xy.size(), 2u);
    EXPECT_EQ(e.xy[0].size(), 4u);
    EXPECT_EQ(e.xy[1].size(), 3u);
    // Colours are held with red in the lowest byte, so red is 0x0000FF. The percentage after the
    // colon is kept apart from it in fillt.
    EXPECT_EQ(e.fillc, 0x0000FF);
    EXPECT_EQ(e.fillt, 40);
    // Fading mixes with white: at 40 percent green and blue rise to 255 * 0.6 = 153, which is
    // 0x99, while red stays at 255.
    EXPECT_EQ(e.fillcolour, 0x9999FF) << "red faded to 40 percent";
    const std::string def = s.getdef();
    // The writer has its own form: the colour name becomes a number, coordinates get two decimals,
    // and the ring mark is written with decimals too.
    EXPECT_EQ(def, "name=frame\r\ncount=1\r\nelement.0.type=polygon\r\nelement.0.fill colour=255:40\r\n"
                   "element.0.xy=-100.00 -100.00,100.00 -100.00,100.00 100.00,-100.00 -100.00,999.00 999.00,"
                   "-50.00 -50.00,50.00 -50.00,0.00 50.00");
    Tsymbol back;
    back.setdef(def);
    EXPECT_EQ(back.elements.at(0)->xy, e.xy);
    // Once in the writer's form, a definition no longer changes when it is read and written again.
    EXPECT_EQ(back.getdef(), def);
}

TEST_F(StyleTest, ElementRotationSnapsToQuarterTurns) {
    struct Case {
        const char* name;
        double degrees;
        double stored;
    };
    // The cases fence in how near a quarter turn has to be: 0.9 degrees away still snaps (180.9 to
    // 180), 1 degree does not (91). 358.5 is 1.5 degrees short of a full turn and stays. Angles
    // outside the range are first brought in by full turns: -90 + 360 = 270 and 450 - 360 = 90.
    const Case cases[] = {
        {"just below a quarter", 89.5, 90},
        {"a quarter turn back", -90, 270},
        {"just above none", 0.5, 0},
        {"just below a full turn stays", 358.5, 358.5},
        {"one and a quarter turns", 450, 90},
        {"between quarters", 45, 45},
        {"just above a half turn", 180.9, 180},
        {"a degree off is not near", 91, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Telement e;
        e.setRotation(c.degrees * deg);
        EXPECT_NEAR(e.frotation / deg, c.stored, 1e-9);
        EXPECT_GE(e.frotation, 0);
        // The range is half open: a full turn is stored as 0, not as 2 pi.
        EXPECT_LT(e.frotation, 2 * std::numbers::pi);
    }
    // A snapped angle is exact.
    Telement e;
    e.setRotation(89.5 * deg);
    // Compared without a tolerance on purpose, since other code may test for a quarter turn by
    // equality.
    EXPECT_EQ(e.frotation, 90 * deg);
    // Angles no number of turns brings into range end, and end finite.
    for (double a : {1e308, -1e308, std::numeric_limits<double>::infinity(), std::nan("")}) {
        // Taking one turn off 1e308 leaves it as it is, because the step is lost in rounding; a
        // loop that subtracts turns would never end. Infinity and NaN have no remainder either.
        // What value is stored does not matter here, as long as it lies in the range.
        e.setRotation(a);
        EXPECT_TRUE(std::isfinite(e.frotation) && e.frotation >= 0 && e.frotation < 2 * std::numbers::pi)
            << a;
    }
}

TEST_F(StyleTest, ElementTurnsAboutItsMeasuredBox) {
    Telement e;
    e.setproperty("type", "line");
    e.setproperty("xy", "-100 0,100 0");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Besides returning the corners, the call stores the measured width, height and position in
    // the element, and rotate takes its centre from there.
    e.getboundingbox(x1, y1, x2, y2);
    EXPECT_EQ(x1, -100);
    EXPECT_EQ(x2, 100);
    EXPECT_EQ(e.width, 200);
    EXPECT_EQ(e.height, 0);
    // The measured box is centred on (0, 0), so a quarter turn takes (x, y) to (y, -x): (-100, 0)
    // becomes (0, 100) and (100, 0) becomes (0, -100).
    e.rotate(std::numbers::pi / 2);
    ASSERT_EQ(e.xy.size(), 1u);
    ASSERT_EQ(e.xy[0].size(), 2u);
    EXPECT_NEAR(e.xy[0][0].x, 0, 1e-9);
    EXPECT_NEAR(e.xy[0][0].y, 100, 1e-9);
    EXPECT_NEAR(e.xy[0][1].x, 0, 1e-9);
    EXPECT_NEAR(e.xy[0][1].y, -100, 1e-9);
    EXPECT_NEAR(e.height, 200, 1e-9) << "the box is measured again";
    // For a line cy is the box's lower edge, not its middle: the turned line runs from -100 to
    // 100.
    EXPECT_NEAR(e.cy, -100, 1e-9);

    // Unmeasured, a freshly read line turns about the stored box's middle (100, 100).
    Telement f;
    f.setproperty("type", "line");
    f.setproperty("xy", "100 0");
    // No getboundingbox call comes before this one, which is the point of the case. A half turn
    // about (100, 100) takes (100, 0) to (100, 200).
    f.rotate(std::numbers::pi);
    EXPECT_NEAR(f.xy[0][0].x, 100, 1e-9);
    EXPECT_NEAR(f.xy[0][0].y, 200, 1e-9);

    // A circle does not turn; other shapes change their rotation.
    Telement c;
    c.setproperty("type", "circle");
    c.rotate(1);
    EXPECT_EQ(c.frotation, 0);
    Telement r;
    r.setproperty("type", "rectangle");
    r.rotate(std::numbers::pi / 2);
    // A shape keeps its geometry and has its angle changed, with the exact quarter value that
    // setRotation gives.
    EXPECT_EQ(r.frotation, 90 * deg);
}

TEST_F(StyleTest, ElementFitsToABox) {
    Telement line;
    line.setproperty("type", "polygon");
    line.setproperty("xy", "0 0,10 0,10 20");
    double a = 0, b = 0, c = 0, d = 0;
    // Measures the points, 10 wide and 20 high, before the fit.
    line.getboundingbox(a, b, c, d);
    // From 10 by 20 to 20 by 10 the x values double and the y values halve, so the third point
    // (10, 20) ends at (20, 10).
    line.setboundingbox(0, 0, 20, 10);
    EXPECT_EQ(line.xy[0][2].x, 20);
    EXPECT_EQ(line.xy[0][2].y, 10);
    EXPECT_EQ(line.width, 20);
    EXPECT_EQ(line.height, 10);

    Telement text;
    text.setproperty("type", "text");
    // The font size takes the box's exact height, 70.4 - 10 = 60.4, while the height itself is a
    // whole number. cx is the middle of the box, (-50 + 50) / 2 = 0, but cy is its lower edge, 10.
    text.setboundingbox(-50, 10, 50, 70.4);
    EXPECT_EQ(text.width, 100);
    EXPECT_NEAR(text.fontsize, 60.4, 1e-9);
    EXPECT_EQ(text.height, 60);
    EXPECT_EQ(text.cx, 0);
    EXPECT_EQ(text.cy, 10);
    EXPECT_TRUE(text.changed);

    Telement sym;
    sym.setproperty("type", "symbol");
    // A symbol stays square, so the longer side decides: 100 by 50 gives 100 by 100, and the
    // multiplier is 100 / 200 = 0.5. Unlike for a text, both cx and cy are the middle here.
    sym.setboundingbox(0, 0, 100, 50);
    EXPECT_EQ(sym.width, 100);
    EXPECT_EQ(sym.height, 100);
    EXPECT_EQ(sym.size, 0.5);
    EXPECT_EQ(sym.cx, 50);
    EXPECT_EQ(sym.cy, 25);
    sym.getboundingbox(a, b, c, d);
    EXPECT_EQ(a, 0);
    // The square reaches beyond the box asked for: with the middle at 25 and half a side of 50 the
    // upper edge is 75, not 50.
    EXPECT_EQ(d, 75);
}

TEST_F(StyleTest, ElementKeysOfItsType) {
    Tsymbol s1;
    const Telement& text =
        readElement(s1, "element.0.type=text\r\nelement.0.font height=190\r\nelement.0.height=100\r\n"
                        "element.0.text=\"Ab\"\r\nelement.0.bold=false\r\nelement.0.colour=0,0,255:50");
    EXPECT_EQ(text.fontsize, 190);
    // The height of 100 comes after the font height of 190 and is still raised to it.
    EXPECT_EQ(text.height, 190) << "never lower than the text";
    EXPECT_EQ(text.text, "Ab");
    EXPECT_TRUE(text.bold) << "any value but no";
    // Three numbers are red, green and blue in that order, so 255 in the last place is blue, held
    // in the highest byte. The 50 behind the colon goes to fontt.
    EXPECT_EQ(text.fontc, 0xFF0000);
    EXPECT_EQ(text.fontt, 50);
    EXPECT_TRUE(text.changed);
    ASSERT_EQ(text.xy.size(), 1u);
    // A text carries a ring of frame points around its middle; 95 is half the height of 190.
    EXPECT_EQ(text.xy[0][1].y, 95);

    Tsymbol s2;
    const Telement& circle =
        readElement(s2, "element.0.type=circle\r\nelement.0.transparent=no\r\nelement.0.radius=40");
    EXPECT_FALSE(circle.transparent);
    // The definition gives a radius but the element stores the diameter: 2 * 40 = 80.
    EXPECT_EQ(circle.width, 80);
    Tsymbol s3;
    EXPECT_TRUE(readElement(s3, "element.0.type=circle\r\nelement.0.transparent=false").transparent)
        << "\"false\" is not \"no\"";

    Tsymbol s4;
    const Telement& line = readElement(s4, "element.0.type=line\r\nelement.0.line colour=blue\r\n"
                                           "element.0.fixed line colour=false");
    // Two values are kept for a colour: linec is the one given, linecolour the one in effect, with
    // -1 standing for the symbol's. The given blue must survive so that it can be written:
    // 0xFF0000 is 16711680, and the percentage is 100 when none was read.
    EXPECT_EQ(line.linecolour, -1) << "the symbol's colour is taken";
    EXPECT_EQ(line.linec, 0xFF0000);
    EXPECT_NE(s4.getdef().find("element.0.line colour=16711680:100"), std::string::npos) << s4.getdef();
    Tsymbol s5;
    EXPECT_EQ(readElement(s5, "element.0.type=line\r\nelement.0.line colour=blue\r\n"
                              "element.0.fixed line colour=yes")
                  .linecolour,
              0xFF0000);

    // The rotation stays as read and is written back so.
    Tsymbol s6;
    const Telement& turned = readElement(s6, "element.0.type=ellipse\r\nelement.0.rotation=450");
    // Reading does not go through the range and snapping of setRotation: 450 degrees stay 450 * pi
    // / 180 = 7.854 radians, more than a full turn.
    EXPECT_NEAR(turned.frotation, 7.853981634, 1e-9);
    EXPECT_TRUE(s6.getdef().ends_with("element.0.rotation=450")) << s6.getdef();

    // Keys of the type come after the type: earlier ones are not the type's.
    Tsymbol s7;
    // The width of 50 stands before the type and is lost, leaving the 200 a rectangle starts with.
    EXPECT_EQ(readElement(s7, "element.0.width=50\r\nelement.0.type=rectangle").width, 200);
    Tsymbol s8;
    const Telement& sym =
        readElement(s8, "element.0.type=symbol\r\nelement.0.multiply=0.5\r\nelement.0.symbol=tree");
    // The box follows the multiplier: 0.5 * 200 = 100.
    EXPECT_EQ(sym.width, 100);
    EXPECT_EQ(sym.symbolName, "tree");
}

TEST_F(StyleTest, SymbolElementAtMultiplyOneKeepsItThroughSaves) {
    // Multiply 1 is not written; read back, the element is still at 1 and its box 200 wide.
    Tsymbol first;
    readElement(first, "element.0.type=symbol\r\nelement.0.symbol=tree\r\nelement.0.multiply=1");
    // Saved once and read once; the missing key has to mean 1 to the reader, or the element would
    // change its size with the save.
    const std::string saved = first.getdef();
    EXPECT_EQ(saved.find("multiply"), std::string::npos) << saved;
    Tsymbol second;
    second.setdef(saved);
    const Telement& e = *second.elements.at(0);
    EXPECT_EQ(e.size, 1);
    EXPECT_EQ(e.width, 200);
    EXPECT_EQ(e.height, 200);
    EXPECT_EQ(second.getdef(), saved);
    // The type given again keeps the multiplier read before it.
    Tsymbol again;
    // Setting the type must not put the multiplier back to its starting value when the element
    // already is a symbol.
    EXPECT_EQ(
        readElement(again, "element.0.type=symbol\r\nelement.0.multiply=3\r\nelement.0.type=symbol").size, 3);
}

TEST_F(StyleTest, ElementReadsOnlyItsOwnLines) {
    Telement e;
    // The index picks the lines. The dot after the number belongs to the match, otherwise
    // "element.20." would count as a line of element 2 and turn it into a text.
    e.index = 2;
    e.setdef("element.1.type=circle\r\nelement.2.type=line\r\nelement.2.xy=1 2\r\nelement.20.type=text");
    EXPECT_EQ(e.obType, etLine);
    ASSERT_EQ(e.xy.size(), 1u);
    EXPECT_EQ(e.xy[0][0].y, 2);
    Telement other;
    other.index = 3;
    other.setdef("element.2.type=line");
    // The one line given belongs to element 2, so this element is left without a type.
    EXPECT_EQ(other.obType, etNone);
    EXPECT_EQ(other.getdef(), "") << "no type, no rotation, one repeat: nothing to write";
}

TEST_F(StyleTest, ElementWritesEveryKeyItReads) {
    // Each definition reads back into the same lines.
    const char* defs[] = {
        "element.0.type=text\r\nelement.0.font=Tahoma\r\nelement.0.text=\"\"quoted\"\"\r\nelement.0.font "
        "height=50\r\n"
        "element.0.colour=255:100\r\nelement.0.cx=1.5\r\nelement.0.cy=-3\r\nelement.0.width=80\r\n"
        "element.0.height=60\r\nelement.0.bold=yes\r\nelement.0.italic=yes\r\nelement.0.underline=yes\r\n"
        "element.0.outline=yes\r\nelement.0.outline width=2\r\nelement.0.rotation=30\r\nelement.0.repeats=3",
        "element.0.type=image\r\nelement.0.line width=2\r\nelement.0.line colour=0:100\r\n"
        "element.0.fill colour=65280:20\r\nelement.0.transparent=yes\r\nelement.0.width=150\r\n"
        "element.0.height=120\r\nelement.0.transparent colour=16777215:100\r\nelement.0.halftones=no\r\n"
        "element.0.bitmap file=tree.bmp",
        "element.0.type=circle\r\nelement.0.cx=10\r\nelement.0.radius=50",
        ("element.0.type=symbol\r\nelement.0.symbol=star\r\nelement.0.colour=255:60\r\n"
         "element.0.multiply=0.25"),
        "element.0.type=symbol\r\nelement.0.symbol=star\r\nelement.0.cx=5",
        "element.0.type=line\r\nelement.0.line width=35\r\nelement.0.xy=-90.00 90.00,90.00 -90.00",
        "element.0.type=polygon\r\nelement.0.transparent=yes\r\nelement.0.xy=0.00 0.00,1.00 1.00",
    };
    // The definitions stand in the writer's order and number format, since the whole text is
    // compared. A key added to the writer has to be put into them at the place where it is
    // written. In ""quoted"" the outer quotes delimit the value and the inner ones are part of the
    // text.
    for (const char* def : defs) {
        SCOPED_TRACE(def);
        Tsymbol s;
        s.setdef(std::string("name=x\r\ncount=1\r\n") + def);
        EXPECT_EQ(s.getdef(), std::string("name=x\r\ncount=1\r\n") + def);
    }
}

// What an element holds after it is read is what it holds after a save and a second read: the keys
// a rectangle reads beside an image's, the colours an element takes from its symbol ("fixed ...
// colour=no"), and texts with line breaks, which must not break the definition's lines.
TEST_F(StyleTest, SavedSymbolsReadBackAsTheyWere) {
    struct Case {
        const char* what;
        std::string def;
    };
    const Case cases[] = {
        {"rectangle with a picture's keys",
         "element.0.type=rectangle\r\nelement.0.transparent colour=255:50\r\nelement.0.halftones=no\r\n"
         "element.0.bitmap file=a.bmp"},
        {"polygon taking both colours from the symbol",
         "element.0.type=polygon\r\nelement.0.line colour=255:100\r\nelement.0.fill colour=65280:40\r\n"
         "element.0.fixed line colour=no\r\nelement.0.fixed fill colour=no\r\nelement.0.xy=0 0,10 10,10 0"},
        {"line", "element.0.type=line\r\nelement.0.line colour=255:100\r\nelement.0.fixed line colour=false"},
        {"text", "element.0.type=text\r\nelement.0.colour=255:100\r\nelement.0.fixed font colour=no"},
        {"circle",
         "element.0.type=circle\r\nelement.0.fill colour=255:100\r\nelement.0.fixed fill colour=no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tsymbol s;
        s.setdef("name=x\r\ncount=1\r\n" + c.def);
        Tsymbol back;
        back.setdef(s.getdef());
        // Asserted rather than expected, because the next line takes element 0.
        ASSERT_EQ(back.getcount(), 1);
        const Telement &a = *s.elements[0], &b = *back.elements[0];
        EXPECT_EQ(b.obType, a.obType);
        // The colours and percentages as given in the definition.
        EXPECT_EQ(std::vector({b.linec, b.fillc, b.fontc, b.tranc, b.linet, b.fillt, b.fontt, b.trant}),
                  std::vector({a.linec, a.fillc, a.fontc, a.tranc, a.linet, a.fillt, a.fontt, a.trant}));
        // The colours in effect. With "fixed ... colour=no" these differ from the given ones, so a
        // save that loses the fixed key would pass the check above and fail here.
        EXPECT_EQ(std::vector({b.linecolour, b.fillcolour, b.fontcolour, b.transparentColour}),
                  std::vector({a.linecolour, a.fillcolour, a.fontcolour, a.transparentColour}));
        EXPECT_EQ(b.HalfTones, a.HalfTones);
        EXPECT_EQ(b.bitmapfile, a.bitmapfile);
        EXPECT_EQ(back.getdef(), s.getdef());
    }

    // A text of two lines, and a name with a line break, stay within their lines: the symbol
    // keeps its two elements as they were.
    Tsymbol s;
    s.setdef("name=x\r\ncount=2\r\nelement.0.type=polygon\r\nelement.1.type=text");
    // Set directly, since a line break cannot come in through a definition line. Written as it is,
    // this name would add a "count=0" line to the definition.
    s.fname = "two\r\ncount=0";
    // Unchanged, the second line of this text would be read as a type for element 0 and make the
    // polygon a circle.
    s.elements[1]->text = "first\r\nelement.0.type=circle";
    s.elements[1]->fontname = "Arial\nBold";
    Tsymbol back;
    back.setdef(s.getdef());
    ASSERT_EQ(back.getcount(), 2);
    EXPECT_EQ(back.elements[0]->obType, etPolygon);
    // Each break character becomes one space: CR and LF leave two, the lone LF in the font name
    // leaves one.
    EXPECT_EQ(back.elements[1]->text, "first  element.0.type=circle");
    EXPECT_EQ(back.elements[1]->fontname, "Arial Bold");
    EXPECT_EQ(back.fname, "two  count=0");
}

TEST_F(StyleTest, SymbolReadsItsCountFirst) {
    Tsymbol s;
    // The count comes after the element lines, so it has to be looked up before they are read: the
    // elements it creates are where those lines go.
    s.setdef(
        "element.1.type=circle\r\nelement.0.type=line\r\nelement.0.xy=1 1,2 2\r\nname=late\r\ncount=2\r\n"
        "anchored=no");
    ASSERT_EQ(s.getcount(), 2);
    EXPECT_EQ(s.elements[0]->obType, etLine);
    EXPECT_EQ(s.elements[1]->obType, etCircle);
    EXPECT_EQ(s.elements[1]->index, 1);
    // Elements point back to the symbol that owns them, so the pointer has to be set for elements
    // made by reading as well.
    EXPECT_EQ(s.elements[1]->parent, &s);
    EXPECT_EQ(s.fname, "late");
}

TEST_F(StyleTest, SymbolOwnLines) {
    Tsymbol s;
    s.fname = "mark";
    // A definition line cannot hold the break, so it is written as "|" and turned back into CR LF
    // when read.
    s.description = "first line\r\nsecond line";
    s.bold = true;
    s.colourc = 255;
    s.colourt = 50;
    // An element without a type shows up in the definition through the count alone.
    s.add();
    std::string def = s.getdef();
    EXPECT_EQ(def, "name=mark\r\ncolour=255:50\r\nbold=yes\r\ndescription=first line|second line\r\ncount=1")
        << "no anchor lines at (0, 0), an element without type writes nothing";
    Tsymbol back;
    back.setdef(def);
    EXPECT_EQ(back.description, "first line\r\nsecond line");
    EXPECT_TRUE(back.bold);
    EXPECT_EQ(back.colourc, 255);
    EXPECT_EQ(back.colourt, 50);

    s.anchorx = 12.5;
    s.anchory = 0.001; // writes as 0.00, which would read back as no anchor: not written
    // Read back, this would come out with CR LF, as "|" does not record which kind of break it
    // replaced.
    s.description = "a\nb";
    def = s.getdef();
    EXPECT_NE(def.find("cx=12.50\r\n"), std::string::npos) << def;
    EXPECT_EQ(def.find("cy="), std::string::npos) << def;
    EXPECT_NE(def.find("description=a|b"), std::string::npos) << "a line break of any kind";
}

TEST_F(StyleTest, SymbolElementsAndCopies) {
    Tsymbol s;
    s.uid = 15;
    s.fname = "font mark";
    s.fontname = "Tahoma";
    s.ch = "A";
    s.colourc = 255;
    s.description = "kept out";
    const int a = s.add();
    s.elements[a]->setproperty("type", "symbol");
    s.elements[a]->setproperty("symbol", "a");
    // duplicate appends a copy and returns its index. The symbol name of the copy is changed next,
    // and the references below show that the original keeps "a".
    const int b = s.duplicate(*s.elements[a]);
    s.elements[b]->setproperty("symbol", "b");
    // The element has no type; the file name alone is enough for containsBitmaps.
    s.elements[s.add()]->bitmapfile = "p.bmp";
    EXPECT_EQ(s.getcount(), 3);
    EXPECT_EQ(s.elements[b]->parent, &s);
    EXPECT_TRUE(s.containsSymbols());
    EXPECT_TRUE(s.containsBitmaps());
    // The names come in element order with a CR between them, and an element without a symbol name
    // adds nothing.
    EXPECT_EQ(s.symbolRefs(), "a\rb");
    EXPECT_EQ(s.indexof(s.elements[1].get()), 1);
    EXPECT_EQ(s.indexof(nullptr), -1);

    Tsymbol copy;
    // The elements are copied, not shared: the copy has objects of its own whose parent is the
    // copy. Parents still pointing to s would dangle once s is gone.
    copy.assign(s);
    EXPECT_EQ(copy.fname, "font mark");
    EXPECT_EQ(copy.fontname, "Tahoma");
    EXPECT_EQ(copy.ch, "A");
    EXPECT_EQ(copy.colourc, -1) << "the given colour is not copied";
    EXPECT_EQ(copy.description, "");
    ASSERT_EQ(copy.getcount(), 3);
    EXPECT_NE(copy.elements[0].get(), s.elements[0].get());
    EXPECT_EQ(copy.elements[0]->parent, &copy);
    EXPECT_EQ(copy.symbolRefs(), "a\rb");

    s.Swap(0, 1);
    EXPECT_EQ(s.symbolRefs(), "b\ra");
    s.Swap(0, 7); // out of range: nothing
    // After the swap "b" is at index 0 and goes; "a" and the bitmap element remain. The two calls
    // below are out of range and must change nothing.
    s.Delete(0);
    s.Delete(-1);
    s.Delete(5);
    EXPECT_EQ(s.getcount(), 2);
    EXPECT_EQ(s.symbolRefs(), "a");
    s.clear();
    EXPECT_EQ(s.getcount(), 0);
    EXPECT_FALSE(s.containsBitmaps());
    EXPECT_EQ(s.fname, "font mark") << "the name stays";
    EXPECT_TRUE(s.transparent);
}

// Damaged symbol texts keep what they can and never grow without bound.
TEST_F(StyleTest, DamagedSymbolTexts) {
    struct Case {
        const char* name;
        const char* text;
        int count;
    };
    // 2000000000 fits 32 bits and is cut to the bound, whereas 99999999999 does not read as a
    // number and counts as 0. In the last case the one element exists but is named by neither
    // line, so it stays without a type.
    const Case cases[] = {
        {"count beyond the bound", "count=2000000000\r\nelement.0.type=circle\r\nelement.1.type=line", 10000},
        {"count past 32 bits", "count=99999999999\r\nelement.0.type=circle", 0},
        {"negative count", "count=-3\r\nelement.0.type=circle", 0},
        {"no count", "element.0.type=circle", 0},
        {"count not a number", "count=many", 0},
        {"lines without =", "count\r\nelement\r\nname", 0},
        {"index out of range", "count=1\r\nelement.1.type=circle\r\nelement.-1.type=line", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tsymbol s;
        s.setdef(c.text);
        EXPECT_EQ(s.getcount(), c.count);
        // Holds for the elements no line mentions, too.
        for (const auto& e : s.elements) EXPECT_EQ(e->parent, &s);
    }
    Tsymbol big;
    big.setdef("count=2000000000\r\nelement.0.type=circle\r\nelement.1.type=line\r\nelement.1.xy=1 2,3 4");
    // The bound is asserted first, as the last element is taken by its index below.
    ASSERT_EQ(big.getcount(), Tsymbol::maxElements);
    EXPECT_EQ(big.elements[0]->obType, etCircle);
    EXPECT_EQ(big.elements[1]->xy.at(0).size(), 2u);
    EXPECT_EQ(big.elements[9999]->index, 9999);

    // Numbers that do not read are 0; numbers beyond the frame's bound are held at it.
    Tsymbol s;
    s.setdef("cx=1e308\r\ncy=junk\r\ncount=1\r\nelement.0.type=circle\r\nelement.0.radius=1e308\r\n"
             "element.0.rotation=-1e308");
    // Too large a value is held at the bound, not dropped like the text in cy, which becomes 0.
    EXPECT_EQ(s.anchorx, Telement::maxFrameValue);
    EXPECT_EQ(s.anchory, 0);
    const Telement& e = *s.elements[0];
    // The radius is held at the bound before it is doubled, so the width may be twice the bound.
    EXPECT_EQ(e.width, 2 * Telement::maxFrameValue);
    EXPECT_TRUE(std::isfinite(e.frotation));
    const std::string def = s.getdef();
    Tsymbol back;
    back.setdef(def);
    // After the first save the held values have to read back as they are, or a damaged symbol
    // would drift further with each save.
    EXPECT_EQ(back.getdef(), def);
}

} // namespace
