// The manager's style lookups: properties of a definition in order of precedence, styles found by
// name, uid and number, renames, edits, deletions, lists, and the based-on checks that keep chains
// free of cycles, also where a chain runs in a circle of its own.
#include "settest.h"

namespace {

// Roads: 10000 Road (id 100100), 10001 Lane based on Road, 10002 Track based on Lane; a polygon.
void fillRoads(Tstylesetrec& s) {
    s.setProperty("10000.name", "Road");
    s.setProperty("10000.line.width", "2");
    s.setProperty("10000.priority", "4");
    s.setProperty("10001.name", "Lane");
    s.setProperty("10001.based on", "100100");
    s.setProperty("10002.name", "Track");
    s.setProperty("10002.based on", "100101");
    s.setProperty("0.name", "Road");
    s.getrec(0)->globalUid = 100100;
    s.getrec(1)->globalUid = 100101;
    s.getrec(2)->globalUid = 100102;
}

std::string listText(const TStrings& l) {
    std::string out;
    for (int i = 0; i < l.Count(); ++i) out += l.Strings(i) + " ";
    return out;
}

TEST_F(StyleTest, PropertyPrecedence) {
    TstyleMan& m = theManager();
    Tstyledef sd;
    sd.basedondef->Add("line.width=3");
    EXPECT_EQ(m.getProperty(&sd, "line.width"), "3");
    sd.thisdef->Add("line.width=2");
    EXPECT_EQ(m.getProperty(&sd, "LINE.WIDTH"), "2");
    sd.modifiers->Add("line.width=1");
    EXPECT_EQ(m.getProperty(&sd, "line.width"), "1");
    EXPECT_EQ(m.getProperty(&sd, "fill.opacity"), "60") << "the catalogue's default";
}

TEST_F(StyleTest, StylesFoundByNameUidAndNumber) {
    TstyleMan& m = theManager();
    Tstylesetrec s("");
    fillRoads(s);
    Tstyledef sd;
    EXPECT_TRUE(m.styleExists(&s, 2, "10001"));
    EXPECT_FALSE(m.styleExists(&s, 6, "10001"));
    EXPECT_TRUE(m.getStyle(&s, "Road", 6, &sd));
    EXPECT_EQ(sd.uid, "0");
    ASSERT_TRUE(m.getStyle(&s, "Track", 2, &sd));
    EXPECT_EQ(sd.Line->base->width, 2) << "through Lane from Road";
    ASSERT_TRUE(m.getStyle(&s, std::string("10001"), &sd)) << "by uid, whatever its name";
    EXPECT_EQ(sd.name, "Lane");
    EXPECT_FALSE(m.getStyle(&s, std::string("10009"), &sd));
    TStringList mods;
    mods.Add("line.width=9");
    ASSERT_TRUE(m.getStyle(&s, "Lane", 2, &sd, &mods));
    EXPECT_EQ(sd.Line->base->width, 9);
    ASSERT_TRUE(m.getStyle(&s, "Lane", &sd, &mods, 2, false));
    EXPECT_EQ(sd.Line->base->width, 9);
    ASSERT_TRUE(m.getStyle(&s, "Nowhere", 2, &sd, &mods, false)) << "always allows a new one";
    EXPECT_EQ(sd.name, "Nowhere");
    m.quickGetStyle(&s, 10002, &sd);
    EXPECT_EQ(sd.name, "Track");
    m.quickGetStyle(&s, 99, &sd);
    EXPECT_EQ(sd.name, "Road") << "the first style";
    Tstylesetrec empty("");
    m.quickGetStyle(&empty, 1, &sd);
    EXPECT_EQ(sd.name, "");
    EXPECT_EQ(m.GetPriority(&s, "Track", 2), 4);
    EXPECT_EQ(m.GetPriority(&s, "Nowhere", 2), 0);
    m.getDefaultStyle(1, &sd);
    EXPECT_EQ(sd.obType, 1);
    EXPECT_TRUE(sd.Symbol);
    EXPECT_EQ(sd.thisdef->Count(), 0);
}

TEST_F(StyleTest, StylesRenamedEditedAndDeleted) {
    TstyleMan& m = theManager();
    Tstylesetrec s("");
    fillRoads(s);
    s.setProperty("10003.name", "Path");
    s.setProperty("10003.based on", "Road");
    EXPECT_FALSE(m.RenameStyle(&s, 2, "Lane", "Track")) << "the name is taken";
    EXPECT_FALSE(m.RenameStyle(&s, 2, "Nowhere", "B"));
    EXPECT_TRUE(m.RenameStyle(&s, 2, "Road", "Main road"));
    EXPECT_EQ(s.getname(s.IndexOfUid("10000")), "unclassified line");
    EXPECT_EQ(s.getrec(s.IndexOfUid("10000"))->a->Values("name"), "Main road");
    EXPECT_EQ(s.getrec(s.IndexOfUid("10003"))->a->Values("based on"), "Main road");
    EXPECT_EQ(s.getrec(s.IndexOfUid("0"))->a->Values("name"), "Road") << "another type keeps its name";
    m.setProperty(&s, "10001", "line.colour", "blue");
    m.setProperty(&s, 2, "Track", "line.colour", "green");
    m.setProperty(&s, "10009", "line.colour", "red");
    EXPECT_EQ(s.getrec(s.IndexOfUid("10001"))->a->Values("line.colour"), "blue");
    EXPECT_EQ(s.getrec(s.IndexOfUid("10002"))->a->Values("line.colour"), "green");
    EXPECT_EQ(s.count(), 5);
    m.deleteStyle(&s, 2, "Nowhere");
    EXPECT_EQ(s.count(), 5);
    m.deleteStyle(&s, 2, "Track");
    EXPECT_EQ(s.count(), 4);
    EXPECT_EQ(s.IndexOfUid("10002"), -1);
}

// A description keeps its line breaks through a style-set file, set on a style or recorded by a
// definition: as "|" on its line, which it reads back as a break (the file would keep a raw break
// only as a blank); no break ends up as a line of its own.
TEST_F(StyleTest, DescriptionsKeepTheirLineBreaksInTheFile) {
    TstyleMan& m = theManager();
    const std::string file = styleDir("descriptionlines") + "roads.KXstyles";
    {
        Tstylesetrec s("");
        fillRoads(s);
        m.setProperty(&s, "10001", "description", "two\r\n10000.name=Taken");
        m.setProperty(&s, 2, "Track", "description", "a\nb");
        Tstyledef sd;
        sd.storeValues = true;
        sd.setProperty("description", "one\r\n10000.based on=100102");
        EXPECT_EQ(sd.thisdef->Values("description"), "one|10000.based on=100102");
        EXPECT_EQ(sd.description, "one\r\n10000.based on=100102");
        s.getrec(s.IndexOfUid("0"))->a->AddStrings(*sd.thisdef);
        ASSERT_TRUE(s.savetofile(file));
    }
    Tstylesetrec back(file);
    ASSERT_EQ(back.count(), 4);
    const TStrings& road = *back.getrec(back.IndexOfUid("10000"))->a;
    EXPECT_EQ(road.Values("name"), "Road");
    EXPECT_EQ(road.Values("based on"), "");
    EXPECT_EQ(back.getrec(back.IndexOfUid("10001"))->a->Values("description"), "two|10000.name=Taken");
    EXPECT_EQ(back.getrec(back.IndexOfUid("10002"))->a->Values("description"), "a|b");
    EXPECT_EQ(back.getrec(back.IndexOfUid("0"))->a->Values("description"), "one|10000.based on=100102");
    Tstyledef sd;
    ASSERT_TRUE(back.getStyleDef(&sd, back.IndexOfUid("10001"), nullptr));
    EXPECT_EQ(sd.description, "two\r10000.name=Taken");
}

TEST_F(StyleTest, StyleLists) {
    TstyleMan& m = theManager();
    Tstylesetrec s("");
    fillRoads(s);
    TStringList list;
    m.getStyleList(&s, &list, "ignored");
    EXPECT_EQ(listText(list), "Road Lane Track Road ");
    EXPECT_EQ(list.Ids(3), 6);
    m.getTypeList(2, &s, &list);
    EXPECT_EQ(listText(list), "10000 10001 10002 ");
    EXPECT_EQ(list.Objects(0), s.getrec(0));
    bSet types;
    types.set(6);
    m.getTypeList(types, &s, &list);
    EXPECT_EQ(listText(list), "0 ");
    m.getTypeList(300, &s, &list);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(StyleTest, BasedOnChecksKeepChainsFreeOfCycles) {
    TstyleMan& m = theManager();
    Tstylesetrec one("");
    one.setProperty("10000.name", "Only");
    TStringList list;
    m.getAllowableBasedOn(&one, "10000", &list);
    EXPECT_EQ(list.Count(), 0);

    Tstylesetrec s("");
    fillRoads(s);
    // Loop: two styles based on each other, which no chain through Road reaches.
    s.setProperty("10005.name", "LoopA");
    s.setProperty("10005.based on", "100106");
    s.setProperty("10006.name", "LoopB");
    s.setProperty("10006.based on", "100105");
    s.setProperty("10007.name", "Missing base");
    s.setProperty("10007.based on", "999999");
    s.getrec(4)->globalUid = 100105;
    s.getrec(5)->globalUid = 100106;
    m.getAllowableBasedOn(&s, "10000", &list);
    EXPECT_EQ(listText(list), "10007 ") << "Lane and Track lead back to Road; the loop never ends";
    m.getAllowableBasedOn(&s, "10002", &list);
    EXPECT_EQ(listText(list), "10000 10001 10007 ");
    m.getAllowableBasedOn(&s, "nowhere", &list);
    EXPECT_EQ(list.Count(), 0);

    struct Case {
        const char* name;
        const char* listId;
        const char* basedon;
        bool can;
    };
    const Case cases[] = {
        {"on a style without a base", "10002", "100100", true},
        {"on itself", "10000", "10000", false},
        {"on its own global id", "10000", "100100", false},
        {"on a style based on it", "10000", "100102", false},
        {"on a missing style", "10000", "999999", false},
        {"on a chain ending in a missing style", "10000", "100107", false},
        {"on a loop it is not in", "10000", "100105", false},
        {"on nothing", "10000", "", true},
        {"on none", "10000", "none", true},
        {"a style not in the set", "nowhere", "100100", false},
    };
    s.getrec(6)->globalUid = 100107;
    for (const Case& c : cases) EXPECT_EQ(m.CanBeBasedOn(&s, 2, c.listId, c.basedon), c.can) << c.name;
}

} // namespace
