// The drawing object: typing and data ids, attributes by code and by name with their text forms,
// the attribute list, style overrides, bounds, area with ring orientation, length, justification,
// reset and copying.
#include "r_Data.h"
#include "r_Dra.h"
#include "vectortest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// Exercises a single drawing object, mostly inside a collection, because the collection supplies
// the columns, the counter for data ids and the changed flag that setters raise. Values go in by
// code or by name and are read back as text: codes from 0 up address the object's attribute list,
// negative ones its built-in properties. Area and length are kept once computed, so tests that
// alter coordinates directly must call updateBounds before reading them again. The attribute list
// is also run on its own against a plain string list through a long random sequence of operations.
class GobTest : public VectorTest {};

TEST_F(GobTest, TypingDrawsDataIdsForPointsLinesAndPolygonsOnly) {
    TgobArray c;
    // The id drawn is the counter plus one, so the line gets 8 and the counter stays at 8
    // afterwards: the text draws none, and the line typed again keeps its own.
    c.highestDataId = 7;
    Tgob* line = c.getItem(c.add());
    line->setType(2);
    EXPECT_EQ(line->dataid, 8u);
    EXPECT_EQ(line->tipx, 50);
    EXPECT_EQ(line->symbolMultiply, 0);
    Tgob* text = c.getItem(c.add());
    text->setType(20);
    EXPECT_EQ(text->dataid, 0u);
    line->setType(6); // typed again: it has its id
    EXPECT_EQ(line->dataid, 8u);
    EXPECT_EQ(c.highestDataId, 8u);
    // An object outside a collection has no counter to draw from and keeps data id 0, even as a
    // point.
    Tgob alone;
    alone.setType(1);
    EXPECT_EQ(alone.dataid, 0u);
    EXPECT_EQ(alone.symbolMultiply, 100);
}

TEST_F(GobTest, JustificationKeepsItsExplicitFlags) {
    // Bit 1 of the flags records a horizontal value set on purpose, bit 2 a vertical one. Setting
    // 6 horizontally stores the default value yet raises the bit, so the flags, not the value,
    // tell a choice from a default. 99 restores the default horizontally but is a value of its own
    // vertically.
    const struct {
        const char* name;
        bool horizontal;
        int value, stored, flags;
    } cases[] = {
        {"h 99 restores", true, 99, 6, 0}, {"h -1 restores", true, -1, 6, 0},
        {"h 3 is set", true, 3, 3, 1},     {"h 6 is set", true, 6, 6, 1},
        {"v 99 is set", false, 99, 99, 2}, {"v -1 restores", false, -1, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tgob g;
        g.justifyFlags = 0;
        if (c.horizontal) {
            g.setHjustify(c.value);
            EXPECT_EQ(g.fHjustify, c.stored);
        } else {
            g.setVjustify(c.value);
            EXPECT_EQ(g.fVjustify, c.stored);
        }
        EXPECT_EQ(g.justifyFlags, c.flags);
    }
}

TEST_F(GobTest, DataCodesPadTheListAndQuoteCommas) {
    TgobArray c;
    Tgob* g = c.getItem(c.add());
    c.setChanged(false);
    // Writing code 3 into an empty list first adds three empty entries, so that the position in
    // the list equals the code. The comma makes the stored text quoted, and getcol takes the
    // quotes off again.
    g->setcol(3, "a,b");
    EXPECT_EQ(lines(g->getDataList()), (std::vector<std::string>{"", "", "", "\"a,b\""}));
    EXPECT_EQ(g->getcol(3), "a,b");
    EXPECT_TRUE(c.fchanged);
    EXPECT_EQ(g->getcol(7), "");
    g->setcol(1000, "x"); // past the codes an attribute list answers to
    // The value for code 1000 is dropped. Padding up to it would have left a list of 1001 entries
    // instead of 4.
    EXPECT_EQ(g->getDataList()->Count(), 4);
    EXPECT_EQ(g->getcol(1000), "");
    g->setcol(0, "\"q\"");
    EXPECT_EQ(g->getcol(0), "q");
}

// A real column shows its stored '.' value with the column's decimals in the locale's form.
TEST_F(GobTest, RealColumnsShowTheirDecimalsInTheLocalesForm) {
    TgobArray c;
    c.addColumn("r", "", ft_double, 3);
    c.addColumn("t", "", ft_string);
    Tgob* g = c.getItem(c.add());
    // Nothing has been stored yet, and a real column still shows zero with its three decimals, not
    // an empty text.
    EXPECT_EQ(g->getcol(0), "0.000");
    g->setcol(0, "1.5");
    g->setcol(1, "1.5");
    EXPECT_EQ(g->getcol(0), "1.500");
    // Only the text shown changes with the separator. The string column holds the same characters
    // and keeps its point, so the column's type decides whether a value is formatted.
    os->decimalseparator = ',';
    EXPECT_EQ(g->getcol(0), "1,500");
    EXPECT_EQ(g->getcol(1), "1.5");
}

TEST_F(GobTest, BuiltInAttributesSetAndShowByCode) {
    // Real values come back with two decimals, so -1.234 shows as -1.23. Text that does not parse
    // gives zero, and 2.5 for the whole-number code -2 gives 0 rather than 2. Codes -26 and -27
    // treat 99 as setVjustify and setHjustify do: the first keeps it, the second restores 6.
    const struct {
        int code;
        const char* set;
        const char* shown;
    } cases[] = {
        {-2, "3", "3"},       {-4, "id 1", "id 1"},     {-7, "2.5", "2.50"}, {-10, "a, b", "a, b"},
        {-14, "4", "4.00"},   {-15, "-1.234", "-1.23"}, {-18, "7", "7"},     {-19, "1", "1.00"},
        {-20, "2", "2.00"},   {-21, "3", "3.00"},       {-22, "4", "4.00"},  {-23, "0.5", "0.50"},
        {-24, "2", "2"},      {-25, "150", "150"},      {-26, "99", "99"},   {-27, "99", "6"},
        {-28, "1.5", "1.50"}, {-7, "x", "0.00"},        {-2, "2.5", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Tgob g;
        g.setcol(c.code, c.set);
        EXPECT_EQ(g.getcol(c.code), c.shown);
    }
}

TEST_F(GobTest, CodesThatAddressNothingOnlyMarkTheCollectionChanged) {
    TgobArray c;
    Tgob* g = c.getItem(c.add());
    g->setType(2);
    g->xy = {{{0, 0}, {3, 4}}};
    for (const int code : {-1, -3, -5, -6, -8, -9, -11, -16, -17, -29, -99}) {
        SCOPED_TRACE(code);
        c.setChanged(false);
        // The text is read before the write because some of these codes show computed values, such
        // as length 5 for the line from (0, 0) to (3, 4). The write must leave them as they were,
        // though the collection is still marked changed.
        const std::string before = g->getcol(code);
        g->setcol(code, "12");
        EXPECT_TRUE(c.fchanged);
        EXPECT_EQ(g->getcol(code), before);
    }
    EXPECT_EQ(g->getcol(-3), "line");
    EXPECT_EQ(g->getcol(-6), "5.00");
    EXPECT_EQ(g->getcol(-17), "0");
    EXPECT_EQ(g->getcol(-99), "");
    EXPECT_EQ(g->fcaption, "");
}

TEST_F(GobTest, StyleCodesReadAndWriteAsPairs) {
    Tgob g;
    g.setcol(-13, "5,3 7,1");
    EXPECT_EQ(g.microstyle, (Tpoints{{5, 3}, {7, 1}}));
    EXPECT_EQ(g.getcol(-13), "5,3 7,1");
    // A second write merges instead of replacing: the entry for 7 changes in place, 8 is appended
    // and 5 stays. Extra spaces between the pairs are ignored.
    g.setcol(-13, " 7,9  8,2 ");
    EXPECT_EQ(g.getcol(-13), "5,3 7,9 8,2");
    // The third argument is the default. A value equal to it removes the entry, so styleValue then
    // returns the caller's fallback of -1, while 4 against a default of 2 is stored.
    g.updateStyle(5, 2, 2);
    EXPECT_EQ(g.styleValue(5, -1), -1);
    g.updateStyle(8, 4, 2);
    EXPECT_EQ(g.styleValue(8, -1), 4);
    EXPECT_EQ(g.getcol(-13), "7,9 8,4");
}

TEST_F(GobTest, AnOuterRingRunningTheOtherWayIsTurnedOnce) {
    TgobArray c;
    Tgob* g = c.getItem(c.add(6, TpolyXyValues{squareCCW(0, 0, 10), squareCW(2, 2, 2)}));
    // The expected rings are copied before the first getarea, because that call reverses the
    // object's rings in place.
    const Txyvalues turnedOuter(g->xy[0].rbegin(), g->xy[0].rend());
    const Txyvalues turnedHole(g->xy[1].rbegin(), g->xy[1].rend());
    c.setChanged(false);
    // The outer ring's 100 less the hole's 4. As the outer ring runs the other way, both rings are
    // turned together, which keeps the hole opposite to its outer ring and marks the collection
    // changed. A second call finds nothing to turn and must leave the flag alone.
    EXPECT_DOUBLE_EQ(g->getarea(), 96);
    EXPECT_EQ(g->xy[0], turnedOuter);
    EXPECT_EQ(g->xy[1], turnedHole);
    EXPECT_TRUE(c.fchanged);
    c.setChanged(false);
    EXPECT_DOUBLE_EQ(g->getarea(), 96);
    EXPECT_EQ(g->xy[0], turnedOuter);
    EXPECT_FALSE(c.fchanged);
    EXPECT_EQ(g->getcol(-5), "96.00");
    // The 96 square metres are 0.0096 hectares, rounded to two decimals.
    EXPECT_EQ(g->getcol(-8), "0.01");
}

TEST_F(GobTest, AreasAndLengthsByType) {
    Tgob multi;
    multi.setType(12);
    // The squares of side 2 and 3 run in opposite directions, and their areas still add up, 4 + 9
    // = 13, rather than cancel. The length is the sum of the outlines, 8 + 12 = 20.
    multi.polyxy = {{squareCW(0, 0, 2)}, {squareCCW(10, 10, 3)}};
    EXPECT_DOUBLE_EQ(multi.getarea(), 13);
    EXPECT_DOUBLE_EQ(multi.getlength(), 20);
    Tgob line;
    line.setType(2);
    line.xy = {{{0, 0}, {3, 4}}, {{0, 0}, {0, 1}}};
    EXPECT_DOUBLE_EQ(line.getarea(), 0);
    EXPECT_DOUBLE_EQ(line.getlength(), 6);
    // Moving the end to (6, 8) makes the first part 10 long, but getlength keeps answering 5 + 1 =
    // 6 until updateBounds discards the stored value, and then gives 10 + 1 = 11. Code that edits
    // coordinates directly has to make that call.
    line.xy[0][1] = {6, 8};
    EXPECT_DOUBLE_EQ(line.getlength(), 6); // cached until the bounds are recomputed
    line.updateBounds();
    EXPECT_DOUBLE_EQ(line.getlength(), 11);
    Tgob point;
    point.setType(1);
    point.xy = {{{1, 1}}};
    EXPECT_DOUBLE_EQ(point.getlength(), 0);
}

TEST_F(GobTest, BoundsComeFromEveryPartAndStayWithoutPoints) {
    Tgob g;
    // For type 12 the bounds come from polyxy: the squares reach from -1 to 7 in x and from -3 to
    // 3 in y. The far point in xy would stretch them to 100 if it were counted.
    g.setType(12);
    g.polyxy = {{squareCW(-1, 2, 1)}, {squareCW(5, -3, 2)}};
    g.xy = {{{100, 100}}}; // not the parts of a multipolygon
    g.updateBounds(false);
    EXPECT_EQ((std::vector<double>{g.x1, g.y1, g.x2, g.y2}), (std::vector<double>{-1, -3, 7, 3}));
    Tgob empty;
    empty.x1 = 4;
    empty.y2 = 9;
    empty.farea = 3;
    empty.flength = 2;
    empty.seedx = 1;
    // With no points the old bounds stay, here 4 and 9 beside two zeros, but the stored area,
    // length and seed are still discarded.
    empty.updateBounds();
    EXPECT_EQ((std::vector<double>{empty.x1, empty.y1, empty.x2, empty.y2}),
              (std::vector<double>{4, 0, 0, 9}));
    EXPECT_EQ(empty.farea, 0);
    EXPECT_EQ(empty.flength, 0);
    EXPECT_EQ(empty.seedx, seedNotComputed);
}

TEST_F(GobTest, ClearKeepsIdentityAndPlacement) {
    TgobArray c;
    Tgob* g = c.getItem(c.add(2, Txyvalues{{0, 0}, {1, 1}}));
    g->setcol(0, "v");
    g->fcaption = "c";
    g->parentuid = 4;
    g->labelx = 3;
    g->flags = 9;
    g->notes = "n";
    g->textheight = 2;
    g->setHjustify(1);
    g->updateStyle(1, 2);
    g->clear();
    EXPECT_EQ(g->fobtype, 0);
    EXPECT_TRUE(g->xy.empty());
    EXPECT_EQ(g->getDataList()->Count(), 0);
    EXPECT_EQ(g->fcaption, "");
    EXPECT_EQ(g->textheight, 5);
    EXPECT_EQ(g->fHjustify, 6);
    EXPECT_EQ(g->justifyFlags, 0);
    EXPECT_TRUE(g->microstyle.empty());
    // The data id drawn when the line was added survives, so the emptied object can be filled
    // again under the same identity.
    EXPECT_EQ(g->dataid, 1u);
    EXPECT_EQ(g->parentuid, 4u);
    EXPECT_EQ(g->labelx, 3);
    EXPECT_EQ(g->flags, 9);
    EXPECT_EQ(g->notes, "n");
    // The bounds of the removed line remain as well, so after clear they do not show that the
    // object has no geometry.
    EXPECT_EQ(g->x2, 1);
}

// assign copies geometry, identity and settings, not the links, state or notes, and draws no data
// id of its own from the collection.
TEST_F(GobTest, AssignCopiesWhatAnObjectIsNotWhereItStands) {
    TgobArray c;
    Tgob* src = c.getItem(c.add(6, TpolyXyValues{squareCW(0, 0, 4)}));
    src->uid = 11;
    src->parentuid = 3;
    src->state = 4;
    src->flags = 2;
    src->notes = "n";
    src->fcaption = "c";
    src->setcol(0, "d");
    src->tipx = 20;
    src->labelx = 5;
    src->setVjustify(6);
    src->validTimes = {{1, 2}};
    src->getarea();
    Tgob* copy = c.getItem(c.add());
    // Taken after the new object is added, so a difference afterwards could come from assign
    // alone. The copy shares the source's data id instead of drawing the next one.
    const uint32_t counter = c.highestDataId;
    copy->assign(src);
    EXPECT_EQ(c.highestDataId, counter);
    EXPECT_EQ(copy->dataid, src->dataid);
    EXPECT_EQ(copy->uid, 11u);
    // The index is the copy's own place in the collection; taking over the source's 0 would make
    // two objects claim one place.
    EXPECT_EQ(copy->index, 1u);
    EXPECT_EQ(copy->parentuid, 0u);
    EXPECT_EQ(copy->state, 0);
    EXPECT_EQ(copy->flags, 0);
    EXPECT_EQ(copy->notes, "");
    EXPECT_EQ(copy->fcaption, "c");
    EXPECT_EQ(copy->getcol(0), "d");
    EXPECT_EQ(copy->xy, src->xy);
    EXPECT_EQ(copy->x2, 4);
    EXPECT_EQ(copy->tipx, 20);
    EXPECT_EQ(copy->labelx, 5);
    EXPECT_EQ(copy->justifyFlags, 3); // both justifications copied as set
    EXPECT_EQ(copy->validTimes, src->validTimes);
    // Read as a field, not through getarea, to show that the area of 4 by 4 is present in the copy
    // straight after assign.
    EXPECT_EQ(copy->farea, 16);
    EXPECT_EQ(copy->seedx, seedNotComputed);
    Tgob noData;
    // With false, the attribute list is left out, while properties such as the caption are still
    // taken over.
    noData.inherit(src, false);
    EXPECT_EQ(noData.getDataList()->Count(), 0);
    EXPECT_EQ(noData.fcaption, "c");
}

TEST_F(GobTest, WordsOfTypesAndAttributes) {
    // An unknown type gives an empty text, whereas an attribute code without a word gives its own
    // number as text, as -18, -13 and 4 do below.
    const struct {
        int code;
        const char* word;
    } types[] = {{0, ""},
                 {1, "point"},
                 {2, "line"},
                 {6, "polygon"},
                 {10, "multipoint"},
                 {11, "multiline"},
                 {12, "multipolygon"},
                 {20, "text"},
                 {55, "link"},
                 {56, "node"},
                 {57, "spoke"},
                 {3, ""}};
    for (const auto& t : types) EXPECT_EQ(ObTypeStr(t.code), t.word) << t.code;
    const struct {
        int code;
        const char* word;
    } attributes[] = {{-2, "style number"}, {-3, "object type"},
                      {-4, "id"},           {-5, "area m2"},
                      {-6, "length m"},     {-7, "altitude m"},
                      {-8, "area ha"},      {-10, "caption"},
                      {-14, "text height"}, {-15, "text rotation"},
                      {-17, "serial"},      {-18, "-18"},
                      {-13, "-13"},         {4, "4"}};
    for (const auto& a : attributes) EXPECT_EQ(colTypeStr(a.code), a.word) << a.code;
}

TEST_F(GobTest, NamesFindBuiltInsByExactCaseAndColumnsInAnyCase) {
    TgobArray c;
    // The built-in name is matched in lower case exactly, so "Caption" finds nothing until a
    // column of that name exists. After that "caption" still means the built-in, -10, and the
    // other spellings reach column 1.
    EXPECT_EQ(gobColIndex(&c, "Caption"), noColumn);
    c.addColumn("name", "", 1);
    c.addColumn("Caption", "", 1);
    const struct {
        const char* name;
        int code;
    } cases[] = {{"caption", -10},    {"Caption", 1},
                 {"CAPTION", 1},      {"NAME", 0},
                 {"kx_id", -4},       {"id", -4},
                 {"z", -7},           {"style codes", -13},
                 {"object type", -3}, {"line label mode", -18},
                 {"style", noColumn}, {"", noColumn}};
    for (const auto& k : cases) EXPECT_EQ(gobColIndex(&c, k.name), k.code) << k.name;
    // Without a collection there are no columns to search, but the built-in names still resolve.
    EXPECT_EQ(gobColIndex(nullptr, "name"), noColumn);
    EXPECT_EQ(gobColIndex(nullptr, "z"), -7);
}

TEST_F(GobTest, DataByNameFallsBackToCaptionIdAndStyle) {
    TgobArray c;
    c.addColumn("Height", "", ft_double, 1);
    Tgob* g = c.getItem(c.add());
    g->fcaption = "cap";
    g->fid = "x7";
    g->styleNumber = 12;
    g->setdata("height", "2.25");
    // 2.25 is exact in binary, so this is a true tie at one decimal, and it must go up to 2.3;
    // rounding to even would show 2.2.
    EXPECT_EQ(g->getdata("HEIGHT"), "2.3");
    EXPECT_EQ(g->getdata("default caption"), "cap");
    EXPECT_EQ(g->getdata("id"), "x7");
    // "style" is answered here by getdata, although gobColIndex knows no such name. "Caption" with
    // a capital is neither a column of this collection nor the built-in spelling, and gives an
    // empty text.
    EXPECT_EQ(g->getdata("style"), "12");
    EXPECT_EQ(g->getdata("Caption"), "");
    // A name that matches nothing is dropped without adding an entry. An object outside a
    // collection drops "height" in the same way, having no columns to find it in.
    g->setdata("nothing", "v");
    EXPECT_EQ(g->getDataList()->Count(), 1);
    Tgob alone;
    alone.setdata("height", "1");
    EXPECT_EQ(alone.getDataList()->Count(), 0);
}

// The attribute list holds its values in one block: every operation, against a plain string
// list doing the same, with empty and long values (a block beyond the small room's sizes) and
// values taken from the list itself.
TEST_F(GobTest, TheAttributeListDoesWhatAStringListDoes) {
    // The fixed seed gives the same sequence of operations in each run, so the step number in a
    // failure message is enough to reach the same state again.
    std::mt19937 random(89);
    const std::string longText(1500, 'x');
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto text = [&]() -> std::string {
        switch (pick(5)) {
        case 0: return "";
        case 1: return longText.substr(0, static_cast<size_t>(pick(1500)));
        case 2: return "a,b";
        default: return std::to_string(random());
        }
    };
    TgobDataList list, other;
    TStringList oracle;
    for (int step = 0; step < 4000; ++step) {
        const int n = oracle.Count();
        const int op = pick(10);
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        // An empty list is sent here whatever the operation drawn. The branches below call
        // pick(n), which with n at 0 would divide by zero.
        if (op == 0 || n == 0) {
            const std::string s = text();
            EXPECT_EQ(list.Add(s), oracle.Add(s));
        } else if (op == 1) {
            const int i = pick(n + 1);
            const std::string s = text();
            list.Insert(i, s);
            oracle.Insert(i, s);
        } else if (op == 2) {
            const int i = pick(n);
            list.Delete(i);
            oracle.Delete(i);
        } else if (op == 3) {
            // A value of the list given to itself, at another place.
            const int i = pick(n), j = pick(n);
            // The view points into the list's own storage, which the write may shift or replace,
            // so the list has to cope with a source that moves under it.
            list.setStrings(i, list.view(j));
            oracle.setStrings(i, oracle.Strings(j));
            list.Insert(j, list.view(i));
            oracle.Insert(j, oracle.Strings(i));
        } else if (op == 4) {
            const int i = pick(n), j = pick(n);
            list.Move(i, j);
            oracle.Move(i, j);
            list.Exchange(j, i);
            oracle.Exchange(j, i);
        } else if (op == 5) {
            const int i = pick(n);
            const std::string s = text();
            list.setStrings(i, s);
            oracle.setStrings(i, s);
        } else if (op == 6) {
            // Shrinking drops entries from the end and growing adds empty ones, which the string
            // list imitates one entry at a time.
            const int count = pick(12);
            list.setCount(count);
            while (oracle.Count() > count) oracle.Delete(oracle.Count() - 1);
            while (oracle.Count() < count) oracle.Add("");
        } else if (op == 7) {
            std::vector<std::string> row(static_cast<size_t>(pick(40)));
            for (std::string& s : row) s = text();
            list.setValues(row.data(), row.size());
            oracle.Clear();
            for (const std::string& s : row) oracle.Add(s);
        } else if (op == 8) {
            // The content goes out to a second list and comes back after Clear, which shows that
            // the copy does not depend on the first list's storage. Assigning the list to itself
            // must then change nothing.
            other.Assign(list);
            list.Clear();
            EXPECT_EQ(list.Count(), 0);
            list.Assign(other);
            list.Assign(list);
        } else if (pick(20) == 0) {
            // Reached in about one step of 200, so that the list has time to grow between the
            // clearings.
            list.Clear();
            oracle.Clear();
        }
        // The lists are compared in full after each step, and the test stops at the first
        // difference, since later steps would act on lists that no longer correspond.
        ASSERT_EQ(lines(&list), lines(&oracle));
    }
    // Indexes outside the list, as a string list's.
    list.Clear();
    list.setCount(2);
    // With two entries, -1 and 2 are the nearest indexes outside. Insert accepts 2 as the end and
    // so is tried with 3. The final comparison shows that the refused calls left both entries as
    // they were.
    for (const int i : {-1, 2}) {
        EXPECT_THROW((void)list.view(i), EStringListError);
        EXPECT_THROW(list.setStrings(i, "x"), EStringListError);
        EXPECT_THROW(list.Delete(i), EStringListError);
        EXPECT_THROW(list.Move(0, i), EStringListError);
        EXPECT_THROW(list.Exchange(i, 0), EStringListError);
    }
    EXPECT_THROW(list.Insert(3, "x"), EStringListError);
    EXPECT_EQ(lines(&list), (std::vector<std::string>{"", ""}));
}

// A reader's row goes in at once as setcol would put each value: a text with a comma quoted, and
// a row shorter than the list leaving the entries after it.
TEST_F(GobTest, ARowOfValuesIsStoredAsEachSetcolWould) {
    TgobArray c;
    c.addColumn("a", "", 1);
    c.addColumn("b", "", 1);
    c.addColumn("c", "dc", 1);
    Tgob* ob = c.getItem(c.add());
    Tgob* byCol = c.getItem(c.add());
    // The rows build on each other in the same two objects: "y" replaces the first entry and
    // leaves the two after it, and the last row has four values for three columns, of which the
    // fourth is stored too.
    for (const std::vector<std::string>& row :
         {std::vector<std::string>{"x", "1,5", ""}, std::vector<std::string>{"y"},
          std::vector<std::string>{"p", "q", "r", "s"}}) {
        c.setChanged(false);
        ob->setcols(row);
        for (size_t k = 0; k < row.size(); ++k) byCol->setcol(static_cast<int>(k), row[k]);
        EXPECT_EQ(lines(ob->getDataList()), lines(byCol->getDataList()));
        EXPECT_TRUE(c.fchanged);
    }
    EXPECT_EQ(lines(ob->getDataList()), (std::vector<std::string>{"p", "q", "r", "s"}));
    EXPECT_EQ(ob->getcol(1), "q");
}
