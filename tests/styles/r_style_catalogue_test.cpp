// The catalogue of style properties: the type of every key by its last part, the defaults of the
// part groups and their nested prefixes, and defaults taken from a based-on style.
#include "styletest.h"

#include <string>

namespace {

TEST_F(StyleTest, PropertyTypes) {
    struct Case {
        const char* key;
        int type;
    };
    const Case cases[] = {
        {"caption.panel.colour", 51},
        {"line.start.type", 1},
        {"fill.edge opacity", 3},
        {"text.bold", 5},
        {"xyz", 6},
        {"line.width", 6},
        {"fill.dotcolour", 51},
        {"text.outline colour", 51},
        {"text.outline", 5},
        {"text.outline width", 6},
        {"line.symbol orientation", 1},
        {"based on", 6},
        {"priority", 3},
        {"style number", 6},
        {"show in legend", 5},
        {"line.back line", 5},
        {"fill.has second hatch", 5},
        {"fill.symbols spill out", 5},
        {"line.curved", 5},
        {"rectangular preview", 5},
        {"text.arrow path", 1},
        {"text.location", 1},
        {"text.effect", 1},
        {"text.font", 1},
        {"data.attribute", 1},
        {"text.opacity", 3},
        {"symbol.transparent", 5},
        {"line.finish colour", 1}, // "finish" comes after "colour"
        {"fill.type colour", 1},   // "type" comes after "colour"
        {"", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(TstyleMan::PropertyType(c.key), c.type) << c.key;
}

TEST_F(StyleTest, CatalogueDefaults) {
    TstyleMan m;
    struct Case {
        int obtype;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {1, "text.offset y", "-8"},
        {6, "text.offset y", "0"},
        {2, "rectangular preview", "no"},
        {6, "rectangular preview", "yes"},
        {20, "rectangular preview", ""},
        {6, "line.type", "solid"},
        {6, "line.right.type", "none"},
        {6, "line.left.centre.type", "none"},
        {6, "line.right.effect.width", "6.000000"},
        {6, "line.effect.type", "none"},
        {6, "line.start.type", "none"},
        {6, "line.symbol2.size", "4.000000"},
        {6, "fill.hatch.width", "0.200000"},
        {6, "fill.hatch2.type", "solid"},
        {6, "fill.symbol.type", "solid circle"},
        {6, "fill.colour", "14483455"},
        {6, "fill.opacity", "60"},
        {6, "fill.dotcolour", "black:100"},
        {6, "line.dash", "2.000000"},
        {6, "symbol.size", "4.000000"},
        {6, "text.font", "Arial"},
        {6, "text.height", "2.000000"},
        {6, "caption.height", "2.000000"},
        {6, "caption.panel.type", "rectangular panel"},
        {6, "caption.panel.border.type", "solid"},
        {6, "caption.panel.border.width", "0.200000"},
        {6, "based on", "none"},
        {6, "type", "polygon"},
        {6, "preview scale", "10000"},
        {6, "caption", ""},
        {6, "bogus.width", ""},
        {6, "line.xyz", ""},
        {6, "line.bogus.width", ""},
        {6, "text.panel.type", ""}, // panels belong to captions
        {6, "symbol.symbol.type", ""},
        {6, "fill", ""},
        {6, "fill.", ""},
        {6, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(m.defProp(c.obtype, c.key), c.value) << c.obtype << " " << c.key;
    EXPECT_EQ(m.defProp("line.right.type"), "none");
    EXPECT_EQ(m.defProp("rectangular preview"), "yes");
    // Defaults that come from the manager follow it.
    m.defLineWidth = 0.35;
    m.defaultColour = 0x0000FF;
    m.defFontName = "Tahoma";
    EXPECT_EQ(m.defProp("fill.hatch.width"), "0.350000");
    EXPECT_EQ(m.defProp("fill.colour"), "255");
    EXPECT_EQ(m.defProp("caption.font"), "Tahoma");
    EXPECT_EQ(m.defPropI("fill.opacity"), 60);
    EXPECT_EQ(m.defPropI("line.width"), 0);
    EXPECT_EQ(m.defPropD("line.width"), 0.35);
    EXPECT_EQ(m.defPropD("fill.dot size"), 0.3);
}

TEST_F(StyleTest, DefaultsFromTheBasedOnStyle) {
    TstyleMan m;
    TStringList based;
    based.Add("line.width=0.5");
    based.Add("fill.colour=red");
    EXPECT_EQ(m.defProp(6, "line.width", &based), "0.5") << "the first line counts too";
    EXPECT_EQ(m.defProp(6, "FILL.colour", &based), "red");
    EXPECT_EQ(m.defProp(6, "line.dash", &based), "2.000000");
    EXPECT_EQ(m.defProp(1, "text.offset y", &based), "-8");
    EXPECT_EQ(m.defProp(6, "line.dash", nullptr), "2.000000");
}

} // namespace
