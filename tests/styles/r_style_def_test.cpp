// The style definition: recording what differs from the defaults, its own keys, the parts its
// dotted keys make, the resolved list and the property list; bad properties.
#include "styletest.h"

#include <functional>
#include <set>
#include <string>

namespace {

std::string lines(const TStringList* list) {
    std::string result;
    for (int i = 0; i < list->Count(); ++i) result += list->Strings(i) + "\n";
    return result;
}

TEST_F(StyleTest, DefinitionRecordsWhatDiffersFromTheDefaults) {
    Tstyledef sd;
    sd.storeValues = true;
    sd.setProperty("line.width", "0.2");
    EXPECT_EQ(sd.thisdef->Count(), 0) << "the default leaves no line";
    sd.setProperty("line.width", "0.3");
    EXPECT_EQ(lines(sd.thisdef.get()), "line.width=0.300000\n");
    ASSERT_TRUE(sd.Line && sd.Line->base);
    EXPECT_EQ(sd.Line->base->width, 0.3);
    sd.setProperty("line.width", "0.2");
    EXPECT_EQ(sd.thisdef->Count(), 0);
    sd.setProperty("LINE.WIDTH", "0.5"); // names compare without case
    sd.setProperty("line.width", "0.25");
    EXPECT_EQ(lines(sd.thisdef.get()), "line.width=0.250000\n");

    sd.storeModifiedValues = true;
    sd.setProperty("fill.colour", "red");
    EXPECT_EQ(sd.modifiers->Values("fill.colour"), "red");
    EXPECT_EQ(sd.thisdef->Values("fill.colour"), "red");
    sd.revert("fill.colour");
    EXPECT_EQ(sd.modifiers->IndexOfName("fill.colour"), -1);
    EXPECT_EQ(sd.thisdef->IndexOfName("fill.colour"), -1);
    EXPECT_EQ(sd.Fill->colour, 0x0000FF) << "the part keeps its value";
}

// Only the values that a part reads as a number are written with six decimals.
TEST_F(StyleTest, DefinitionRecordsOtherValuesAsGiven) {
    struct Case {
        const char* key;
        const char* value;
        const char* recorded;
        std::function<bool(const Tstyledef&)> applied;
    };
    const Case cases[] = {
        {"hidden", "yes", "yes", [](const Tstyledef& d) { return d.hidden; }},
        {"text.percent size", "150", "150", [](const Tstyledef& d) { return d.Text->percentSize == 150; }},
        {"text.percent size", "100", "100", [](const Tstyledef& d) { return d.Text->percentSize == 100; }},
        {"fill.edge tint", "40", "40", [](const Tstyledef& d) { return d.Fill->edgetint == 40; }},
        {"line.right.effect.random width", "3", "3",
         [](const Tstyledef& d) { return d.Line->righteffect->randomwidth == 3; }},
        {"line.centre.effect.random spacing", "2", "2",
         [](const Tstyledef& d) { return d.Line->centreeffect->randomspacing == 2; }},
        {"category", "roads", "roads", [](const Tstyledef& d) { return d.category == "roads"; }},
        {"hide in legends", "yes", "yes", [](const Tstyledef&) { return true; }},
        {"data.height", "12", "12", [](const Tstyledef&) { return true; }},
        {"priority", "7", "7", [](const Tstyledef& d) { return d.priority == 7; }},
        {"text.offset y", "-8", "-8",
         [](const Tstyledef& d) { return d.Text != nullptr; }}, // no text reads it
        {"caption.offset y", "2.5", "2.500000",
         [](const Tstyledef& d) { return d.cap->labelOffsetY == 2.5; }},
        {"caption.panel.border.width", "1", "1.000000",
         [](const Tstyledef& d) { return d.cap->panel->linedata->width == 1; }},
        {"line.start.size", "4", "4.000000", [](const Tstyledef& d) { return d.Line->startEnd->size == 4; }},
        {"style number", "3", "3.000000", [](const Tstyledef& d) { return d.styleNum == 3; }},
        {"line.width", "1e-7", "0.000000", [](const Tstyledef& d) { return d.Line->base->width == 0.1; }},
        {"line.dash", "abc", "abc", [](const Tstyledef& d) { return d.Line->base->dash == 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Tstyledef sd;
        sd.storeValues = true;
        sd.setProperty(c.key, c.value);
        EXPECT_EQ(lines(sd.thisdef.get()), std::string(c.key) + "=" + c.recorded + "\n");
        EXPECT_TRUE(c.applied(sd));
    }
    // The catalogue keeps its answers.
    EXPECT_EQ(TstyleMan::PropertyType("hidden"), 6);
    EXPECT_EQ(TstyleMan::PropertyType("text.percent size"), 6);
}

TEST_F(StyleTest, DefinitionOwnKeys) {
    Tstyledef sd;
    sd.storeValues = true;
    int fired = 0;
    std::string last;
    sd.onChanged = [&](TObject* sender) {
        ++fired;
        last = static_cast<Tstyledef*>(sender)->modifiedKey;
    };
    sd.setProperty("preview", "anything");
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(sd.thisdef->Count(), 0);
    sd.setProperty("based on", "12");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(last, "based on");
    EXPECT_EQ(sd.thisdef->Values("based on"), "12");
    EXPECT_EQ(sd.basedon, "");
    sd.setProperty("description", "one|two|three");
    EXPECT_EQ(sd.description, "one\rtwo\rthree");
    sd.setProperty("rectangular preview", "no");
    EXPECT_FALSE(sd.rectangularPreview);
    EXPECT_FALSE(sd.straightPreview);
    sd.setProperty("straight preview", "yes");
    EXPECT_TRUE(sd.straightPreview);
    sd.setProperty("style number", "4.5");
    sd.setProperty("style number", "four");
    EXPECT_EQ(sd.styleNum, 4.5) << "a style number that does not read is kept";
    EXPECT_EQ(sd.thisdef->Values("style number"), "four");
    sd.setProperty("preview scale", "large");
    EXPECT_EQ(sd.previewscale, 0);
    sd.setProperty("size on ground", "t");
    sd.setProperty("show in legend", "no");
    sd.setProperty("caption", "Road");
    EXPECT_TRUE(sd.sizeOnTheGround);
    EXPECT_FALSE(sd.showInLegend);
    EXPECT_EQ(sd.caption, "Road");
    sd.setProperty("nothing.width", "2");
    EXPECT_EQ(last, "nothing.width");
    EXPECT_FALSE(sd.Fill || sd.Line || sd.Symbol || sd.cap || sd.Text);
    sd.setProperty("type", "line");
    EXPECT_FALSE(sd.Symbol);
    sd.setProperty("type", "point");
    EXPECT_EQ(sd.obType, 1);
    EXPECT_TRUE(sd.Symbol);
    EXPECT_EQ(fired, 13);

    sd.refresh(); // no set: says so, and the handler stays
    sd.setProperty("priority", "1");
    EXPECT_EQ(fired, 14);

    sd.clear();
    EXPECT_EQ(sd.obType, 6);
    EXPECT_EQ(sd.caption, "Abc");
    EXPECT_EQ(sd.thisdef->Count(), 0);
    EXPECT_TRUE(sd.rectangularPreview);
    EXPECT_FALSE(sd.Symbol);
    EXPECT_TRUE(sd.storeValues) << "the recording flags stay";
}

TEST_F(StyleTest, DefinitionReadsTextAndSlides) {
    Tstyledef sd;
    sd.storeValues = true;
    sd.setProperties("  line.width = 0.4 \r\n\"fill.type\"=dots\nfill.dot size=0.5\rtext.bold=yes");
    EXPECT_EQ(sd.Line->base->width, 0.4);
    EXPECT_EQ(sd.Fill->filltype, 10);
    EXPECT_EQ(sd.Fill->dotsize, 0.5);
    EXPECT_TRUE(sd.Text->bold);
    EXPECT_EQ(lines(sd.thisdef.get()),
              "line.width=0.400000\nfill.type=dots\nfill.dot size=0.500000\ntext.bold=yes\n");
    // Its own lines read back into themselves.
    Tstyledef again;
    again.storeValues = true;
    again.setProperties(sd.thisdef.get());
    EXPECT_EQ(lines(again.thisdef.get()), lines(sd.thisdef.get()));
    sd.setProperties(sd.thisdef.get());
    EXPECT_EQ(lines(sd.thisdef.get()), lines(again.thisdef.get()));
    sd.setProperties(static_cast<const TStrings*>(nullptr));
    // A quoted key loses the blanks that its quotes held, as its recorded line would read back.
    sd.setProperties("\"\tfill.colour \"=red");
    EXPECT_EQ(sd.thisdef->Strings(sd.thisdef->Count() - 1), "fill.colour=red");
    EXPECT_EQ(sd.Fill->colour, 0x0000FF);

    sd.slideProperty("line.width", 0.8, 50);
    EXPECT_NEAR(sd.Line->base->width, 0.6, 1e-12);
    sd.slideProperty("caption.panel.colour", 0, 100);
    EXPECT_EQ(sd.cap->panel->colour, 0);
    sd.slideProperty("width", 5, 100); // keys without a dot do not slide
    sd.slideProperty("nothing.width", 5, 100);
    EXPECT_NEAR(sd.Line->base->width, 0.6, 1e-12);
}

TEST_F(StyleTest, DefinitionResolvesItsLists) {
    Tstyledef sd;
    sd.modifiers->Add("line.width=1");
    sd.thisdef->Add("line.width=2");
    sd.thisdef->Add("fill.colour=red");
    sd.basedondef->Add("LINE.WIDTH=3");
    sd.basedondef->Add("fill.opacity=20");
    sd.basedondef->Add("fill.colour=blue");
    EXPECT_EQ(lines(sd.getResolved()), "type=polygon\nline.width=1\nfill.colour=red\nfill.opacity=20\n");
    sd.setProperty("type", "line");
    EXPECT_EQ(sd.getResolved()->Strings(0), "type=line");
    EXPECT_EQ(sd.resList->Count(), 4);

    // A based-on line is the default that recording compares with.
    sd.storeValues = true;
    sd.setProperty("fill.opacity", "20");
    EXPECT_EQ(sd.thisdef->IndexOfName("fill.opacity"), -1);
    sd.setProperty("fill.opacity", "60");
    EXPECT_EQ(sd.thisdef->Values("fill.opacity"), "60");
}

TEST_F(StyleTest, DefinitionListsDistinctIds) {
    Tstyledef sd;
    TStringList list;
    sd.properties(&list);
    EXPECT_EQ(list.Strings(0), "type=polygon (polygon, line, point, text)");
    EXPECT_EQ(list.Ids(0), 120001);
    EXPECT_EQ(list.Strings(1), "caption=Abc");
    EXPECT_EQ(list.Strings(9), "straight preview=no (yes, no)");
    EXPECT_TRUE(sd.Fill && sd.Line && sd.Symbol && sd.cap && sd.Text);
    std::set<intptr_t> ids;
    for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(ids.insert(list.Ids(i)).second) << list.Strings(i);
    EXPECT_EQ(list.Count(), 10 + 57 + 83 + 9 + 54 + 14);
    EXPECT_GE(list.IndexOfName("line.right.effect.random spacing"), 0);
    EXPECT_GE(list.IndexOfName("caption.panel.border.dot colour"), 0);
    EXPECT_GE(list.IndexOfName("text.percent size"), 0);
}

// Keys, segments and words that name nothing take the defaults and change nothing else.
TEST_F(StyleTest, DefinitionBadProperties) {
    struct Case {
        const char* key;
        const char* value;
        std::function<bool(const Tstyledef&)> check;
    };
    const Case cases[] = {
        {"bogus", "1",
         [](const Tstyledef& d) { return !d.Fill && !d.Line && !d.Text && !d.cap && !d.Symbol; }},
        {"zzz.width", "1", [](const Tstyledef& d) { return !d.Fill && !d.Line; }},
        {"Line.width", "1", [](const Tstyledef& d) { return !d.Line; }},
        {"type", "Polygonal", [](const Tstyledef& d) { return d.obType == 6; }},
        {"priority", "high", [](const Tstyledef& d) { return d.priority == 0; }},
        {"line.type", "Solid", [](const Tstyledef& d) { return d.Line->base->linetype == 19; }},
        {"line.width", "wide", [](const Tstyledef& d) { return d.Line->base->width == 0.1; }},
        {"line.bogus", "1", [](const Tstyledef& d) { return d.Line->base->width == 0.2; }},
        {"line.sideways.width", "1", [](const Tstyledef& d) { return !d.Line->base && !d.Line->right; }},
        {"line.start.type", "spear", [](const Tstyledef& d) { return d.Line->startEnd->endType == 0; }},
        {"line.right.effect.type", "waves",
         [](const Tstyledef& d) { return d.Line->righteffect->effectType == 0; }},
        {"line.symbol orientation", "sideways",
         [](const Tstyledef& d) { return d.Line->symbolOrientation == 0; }},
        {"fill.type", "stripes", [](const Tstyledef& d) { return d.Fill->filltype == 0; }},
        {"fill.colour", "sky", [](const Tstyledef& d) { return d.Fill->colour == 0xDCDCDC; }},
        {"fill.hatch3.width", "1", [](const Tstyledef& d) { return !d.Fill->hatch && !d.Fill->hatch2; }},
        {"text.hjustify", "middle", [](const Tstyledef& d) { return d.Text->hJustify == 1; }},
        {"text.effect", "glow", [](const Tstyledef& d) { return d.Text->effect == 0; }},
        {"text.opacity", "half", [](const Tstyledef& d) { return d.Text->opacity == 0; }},
        {"caption.location", "under", [](const Tstyledef& d) { return d.cap->location == 1; }},
        {"caption.arrow.type", "spear", [](const Tstyledef& d) { return d.cap->arrow->tipType == 0; }},
        {"caption.panel.type", "oval", [](const Tstyledef& d) { return d.cap->panel->backType == 0; }},
        {"caption.panel.frame.width", "1",
         [](const Tstyledef& d) { return d.cap->panel->linedata->width == 0.2; }},
        {"symbol.size", "3", [](const Tstyledef& d) { return d.Symbol->size == 4; }},
        {"", "", [](const Tstyledef& d) { return !d.Fill && d.thisdef->Count() == 0; }},
        {"a=b", "c", [](const Tstyledef& d) { return d.thisdef->Count() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Tstyledef sd;
        sd.storeValues = true;
        sd.setProperty(c.key, c.value);
        EXPECT_TRUE(c.check(sd));
        for (int i = 0; i < sd.thisdef->Count(); ++i)
            EXPECT_EQ(sd.thisdef->Names(i), c.key) << "only the key's own line";
    }
}

} // namespace
