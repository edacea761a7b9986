// Colours with tint: their values, the colour painted and the text written, the colour-text parse
// of the style manager with its gray switch, and the way the colour controls reach the manager
// through graphics' hook, with the style unit stopped and started again.
#include "r_Font.h"
#include "r_colour.h"
#include "styletest.h"

#include <algorithm>
#include <string>

namespace {

TEST_F(StyleTest, ColourValuesPaintAndWrite) {
    struct Case {
        const char* name;
        int base, tint;
        int painted;
        const char* text;
    };
    const Case cases[] = {
        {"new colour", 0, 100, 0x000000, "0"},
        {"half tint: 127.5 rounds to the even 128", 255, 50, 0x8080FF, "255:50"},
        {"no colour", -1, 30, -1, "none"},
        {"tint 0 is white", 0x000080, 0, 0xFFFFFF, "128:0"},
        {"tint above 100 is clamped when painted", 255, 150, 0x0000FF, "255:150"},
        {"tint below 0 is clamped when painted", 255, -20, 0xFFFFFF, "255:-20"},
        {"other negative bases paint nothing", -5, 100, -1, "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tcolour colour;
        if (c.base != 0 || c.tint != 100) colour.setColour(c.base, c.tint);
        EXPECT_EQ(colour.colour(), c.painted);
        EXPECT_EQ(colour.colourStr(), c.text);
        EXPECT_EQ(colour.faded(colour.tint), c.painted);
    }
    Tcolour red;
    red.setColour(0x0000FF, 40);
    EXPECT_EQ(red.faded(100), 0x0000FF);
    EXPECT_EQ(red.faded(0), 0xFFFFFF);
    Tcolour copy;
    copy.assign(red);
    EXPECT_EQ(copy.getS(), "255:40");
    copy.setcol(0xFF0000);
    EXPECT_EQ(copy.tint, 100);
    EXPECT_EQ(copy.getcol(), 0xFF0000);
    copy.clear();
    EXPECT_EQ(copy.getS(), "0");
}

// Every byte at every tint, and tints past both ends, against the fading worked in whole numbers:
// 255 + (t - 255) x p / 100 with the halves going to the even neighbour. The same colours as text,
// read by the manager as the colour painted, and written and read again.
TEST_F(StyleTest, ColourTintsAgainstWholeNumberFading) {
    auto model = [](int target, int percent) {
        const int p = std::clamp(percent, 0, 100);
        const int hundredths = 25500 - (255 - target) * p; // never negative
        int q = hundredths / 100;
        const int r = hundredths % 100;
        if (r > 50 || (r == 50 && q % 2 == 1)) ++q;
        return q;
    };
    TstyleMan m;
    int wrong = 0;
    for (int t = 0; t <= 255; ++t) {
        const int g = 255 - t, b = (t * 7) & 0xFF;
        const int base = t | g << 8 | b << 16;
        for (int tint = -3; tint <= 103; ++tint) {
            const int expected = model(t, tint) | model(g, tint) << 8 | model(b, tint) << 16;
            Tcolour c;
            c.setColour(base, tint);
            const std::string text = std::to_string(t) + "," + std::to_string(g) + "," + std::to_string(b) + ":" +
                                     std::to_string(tint);
            Tcolour back;
            back.setS(c.getS());
            if (c.getcol() != expected || m.colourFromName(text) != expected || back.base != base ||
                back.tint != tint) {
                if (++wrong <= 5)
                    ADD_FAILURE() << text << ": " << c.getcol() << " " << m.colourFromName(text) << " for " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(StyleTest, ColourTextsReadIntoBaseAndTint) {
    struct Case {
        const char* name;
        const char* text;
        int base, tint;
    };
    const Case cases[] = {
        {"name", "red", 0x0000FF, 100},
        {"name with tint", "red:40", 0x0000FF, 40},
        {"tint 0", "dark red:0", 0x000080, 0},
        {"three values", "255,128,0", 0x0080FF, 100},
        {"fourth value is the tint", "255,128,0,30", 0x0080FF, 30},
        {"tint after a colon", "255,128,0:30", 0x0080FF, 30},
        {"fourth value replaces the colon's tint", "255,128,0,30:80", 0x0080FF, 30},
        {"a fourth item that is no integer leaves the tint", "255,128,0,30,1", 0x0080FF, 100},
        {"components keep their low byte", "256,0,0", 0x000000, 100},
        {"quoted components", "\"255\", 0 ,\"0\"", 0x0000FF, 100},
        {"hexadecimal component", "$FF,0,0", 0x0000FF, 100},
        {"names are case-sensitive", "Red", 0xDCDCDC, 100},
        {"empty text", "", 0xDCDCDC, 100},
        {"none with a tint is a name", "none:50", 0xDCDCDC, 50},
        {"none", "none", -1, 100},
        {"minus one", "-1", -1, 100},
        {"decimal", "255", 0x0000FF, 100},
        {"dollar hexadecimal", "$FF", 0x0000FF, 100},
        {"tint as far as it reads", "red:4x", 0x0000FF, 4},
        {"hexadecimal tint", "red:$32", 0x0000FF, 50},
        {"tint without digits", "red:x", 0x0000FF, 0},
        {"tint past 32 bits keeps its leading digits", "red:99999999999", 0x0000FF, 999999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tcolour colour;
        colour.setS(c.text);
        EXPECT_EQ(colour.base, c.base);
        EXPECT_EQ(colour.tint, c.tint);
        int base = 0, tint = 0;
        EXPECT_TRUE(styleman->colourFromName(c.text, base, tint));
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(tint, c.tint);
        if (c.base == -1) continue; // "none" writes no tint
        Tcolour back;
        back.setS(colour.getS());
        EXPECT_EQ(back.base, c.base);
        EXPECT_EQ(back.tint, c.tint);
    }
    Tcolour white;
    white.setS("dark red:0");
    EXPECT_EQ(white.colour(), 0xFFFFFF);
}

TEST_F(StyleTest, ColourTextsAsTheColourPainted) {
    TstyleMan m;
    EXPECT_EQ(m.colourFromName("red:50"), 0x8080FF);
    EXPECT_EQ(m.colourFromName("red"), 0x0000FF);
    EXPECT_EQ(m.colourFromName("none"), -1);
    EXPECT_EQ(m.colourFromName("-1:50"), -1);
    EXPECT_EQ(m.colourFromName("0,0,255:0"), 0xFFFFFF);
}

TEST_F(StyleTest, GrayModeTurnsParsedColoursGray) {
    TstyleMan m;
    m.grayscale = true;
    struct Case {
        const char* text;
        int base, tint;
    };
    const Case cases[] = {
        {"red", 0x555555, 100},         // 255 div 3
        {"255,128,0,30", 0x7F7F7F, 30}, // 383 div 3
        {"none", -1, 100},
        {"-1", -1, 100}, // no colour stays no colour, never white
        {"white:20", 0xFFFFFF, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int base = 0, tint = 0;
        m.colourFromName(c.text, base, tint);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(tint, c.tint);
    }
    EXPECT_EQ(m.colourFromName("red:50"), 0xAAAAAA);
    m.grayscale = false;
    EXPECT_EQ(m.colourFromName("red"), 0x0000FF);
}

// The colour controls reach the manager only through graphics' hook: while the style unit is
// stopped they parse with the fourth value as tint and no gray, make no manager and read no picked
// colour; started again, a parse makes the manager and follows its gray switch.
TEST_F(StyleTest, HookFollowsTheStyleUnit) {
    styleManCreate();
    ASSERT_NE(styleman, nullptr);
    styleman->grayscale = true;
    r_style_finalization(); // frees the manager and the font manager
    EXPECT_EQ(styleman, nullptr);
    EXPECT_EQ(fontman, nullptr);

    Tcolour colour;
    colour.setS("255,128,0,30");
    EXPECT_EQ(colour.base, 0x0080FF);
    EXPECT_EQ(colour.tint, 30);
    styleManCreate();
    EXPECT_EQ(styleman, nullptr);
    EXPECT_EQ(styleManLastColour(), -1);

    r_style_initialization();
    fontman = new TfontMan(); // the environment's, freed by the stop above
    colour.setS("255,128,0,30");
    ASSERT_NE(styleman, nullptr);
    EXPECT_EQ(colour.base, 0x0080FF);
    EXPECT_EQ(styleManLastColour(), -1);
    styleman->lastcolour = 0x123456;
    EXPECT_EQ(styleManLastColour(), 0x123456);
    styleman->grayscale = true;
    colour.setS("255,128,0,30");
    EXPECT_EQ(colour.base, 0x7F7F7F);
    EXPECT_EQ(colour.tint, 30);
    TstyleMan* made = styleman;
    styleManCreate();
    EXPECT_EQ(styleman, made) << "one manager only";
}

} // namespace
