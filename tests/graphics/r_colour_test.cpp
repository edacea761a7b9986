// The named colours, colour texts with tints, the colour-with-percent record and the user's colour
// list, through the colour unit and through the utility object.
#include "r_base.h"
#include "r_colour.h"
#include "graphicsdata.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

TEST(Colour, NamesCodesAndValues) {
    EXPECT_EQ(colourCodeFromName("blue"), 2001);
    EXPECT_EQ(colourCodeFromName("Blue"), 2004);
    EXPECT_EQ(colourCodeFromName("blue "), 2004);
    EXPECT_EQ(colourFromCode(1999), 0xDCDCDC);
    EXPECT_EQ(colourNameFromCode(1999), "light gray");
    EXPECT_EQ(colourFromCode(2023), 0xFD03FE);
    EXPECT_EQ(colourNameFromRGB(0xFFFFDC), "pale blue");
    EXPECT_EQ(colourNameFromRGB(0x123456), "1193046");
    EXPECT_EQ(colourNameFromRGB(-1), "-1");
    EXPECT_EQ(colourCodeFromRGB(0x123456), 2004);
    EXPECT_EQ(colourNameFromRGBP(0x0000FF, 40), "red:40");
    EXPECT_EQ(colourNameFromRGBP(0x0000FF, 100), "red");
}

TEST(Colour, ColourTexts) {
    struct Case {
        const char* name;
        const char* text;
        int colour, tint;       // the colour unit's parse
        int utilTint;           // the utility object's tint where it differs
    };
    const Case cases[] = {
        {"empty", "", 0xDCDCDC, 100, 100},
        {"capitalised", "Blue", 0xDCDCDC, 100, 100},
        {"name", "blue", 0xFF0000, 100, 100},
        {"none", "none", -1, 100, 100},
        {"decimal", "255", 0x0000FF, 100, 100},
        {"minus one", "-1", -1, 100, 100},
        {"dollar hex", "$FF0000", 0xFF0000, 100, 100},
        {"0x hex", "0xFF", 0xFF, 100, 100},
        {"three values", " 255 , 128 , 0 ", 0x0080FF, 100, 100},
        {"low byte only", "300,0,0", 0x00002C, 100, 100},
        {"tint", "red:50", 0x0000FF, 50, 50},
        {"tint as far as it parses", "red:4x", 0x0000FF, 4, 4},
        {"fourth value", "0, 0, 255, 40", 0xFF0000, 40, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int base = 0, tint = 0;
        colourFromName(c.text, base, tint);
        EXPECT_EQ(base, c.colour);
        EXPECT_EQ(tint, c.tint);
        Tutil u;
        int colour = 0, utilTint = 0;
        EXPECT_TRUE(u.colourFromName(c.text, colour, utilTint));
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(utilTint, c.utilTint);
    }
    int base = 0, tint = 0;
    EXPECT_EQ(colourFromName("none", base, tint), -1);
    const int half = colourFromName("red:50", base, tint);
    EXPECT_EQ(half, 0x8080FF) << "127.5 rounds to the even 128";
    Tutil u;
    EXPECT_EQ(u.colourFromName("red:50"), half);
    EXPECT_EQ(u.colourFromName("blue"), 0xFF0000);
}

TEST(Colour, PercentRecords) {
    const Trgbp none = RGBPfromName("none");
    EXPECT_EQ(none.p, 0);
    EXPECT_EQ(colourFromRGBP(none), 0xFFFFFF);
    const Trgbp red = RGBPfromName("red:40");
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.p, 40);
    EXPECT_EQ(colourFromRGBP(red), 0x9999FF);
    const Trgbp rgb = RGBPfromName("1, 2, 3");
    EXPECT_EQ(colourFromRGBP(rgb), 0x030201);
    EXPECT_EQ(rgb.p, 100);
    EXPECT_EQ(colourFromRGBP(RGBPfromName("65535")), 0x00FFFF);
}

TEST(Colour, CMYK) {
    Tutil u;
    EXPECT_EQ(u.colourFromCMYK(0, 100, 100, 0), 0x0000FF);
    EXPECT_EQ(u.colourFromCMYK(30, 60, 90, 100), 0);
    int r = 0, g = 0, b = 0;
    EXPECT_EQ(colourFromCMYK(50, 0, 0, 0, r, g, b), 0xFFFF80);
    EXPECT_EQ(r, 128);
}

TEST(Colour, Library) {
    os = new Tos();
    {
        TKXini ini("", true);
        TcolourLibrary lib;
        lib.ini = &ini;
        EXPECT_EQ(lib.add("sky", 0x0000FF, 40), 0);
        EXPECT_EQ(lib.add("sea", 0xFF0000, 100), 1);
        EXPECT_TRUE(ini.changed);
        TStringList* list = lib.getList();
        EXPECT_EQ(list->Strings(0), "sky=red:40");
        EXPECT_EQ(list->Ids(0), 0x9999FF);
        EXPECT_EQ(lib.colourI(0), 0x9999FF);
        EXPECT_EQ(lib.getcolour(1).b, 255);
        EXPECT_EQ(lib.colourI(1), 0xFF0000);
    }
    os->discardchanges = true;
    delete os;
    os = nullptr;
}

} // namespace

// The vocabulary against X11's rgb.txt and the CSS names: the pure colours that every vocabulary
// shares have X11's values; the library's other names are its own pale and dark shades for fills
// and lines, which the colour texts of its stored files carry, so they keep their values where
// X11 and CSS give the same name another one; and every name reads back from its value.
TEST(ColourReference, VocabularyAgainstX11AndCss) {
    KX_NEEDS_GRAPHICS_DATA("colours/names.tsv");
    std::map<std::string, int> x11, css;
    for (const auto& row : graphicsTable(graphicsDataDir() + "colours/names.tsv")) {
        const int v = StrToInt(row[2]) | StrToInt(row[3]) << 8 | StrToInt(row[4]) << 16;
        (row[0] == "x11" ? x11 : css)[row[1]] = v;
    }
    ASSERT_GT(x11.size(), 500u);
    ASSERT_GT(css.size(), 140u);
    const std::set<std::string> own = {"gray",       "light gray", "dark gray",   "dark blue",
                                       "light cyan", "dark green", "light green", "light yellow",
                                       "light blue", "orange",     "dark red",    "purple"};
    int shared = 0;
    for (int code = 2001; code <= 2023; ++code) {
        const std::string name = colourNameFromCode(code);
        SCOPED_TRACE(name);
        const int value = colourFromCode(code);
        EXPECT_EQ(colourCodeFromName(name), code);
        if (value != 0xFFFFDC) {
            EXPECT_EQ(colourCodeFromRGB(value), code);
        }
        const auto x = x11.find(name);
        if (x == x11.end()) continue;
        if (own.count(name)) {
            EXPECT_NE(value, x->second);
            continue;
        }
        EXPECT_EQ(value, x->second);
        const auto c = css.find(name);
        // CSS's green is X11's dark one.
        if (c != css.end() && name != "green") {
            EXPECT_EQ(value, c->second);
        }
        ++shared;
    }
    EXPECT_EQ(shared, 7);
}
