// The column schema: types with their defaults and widths, definition texts written and read back,
// counts, lookups, events, merging, and lists and ini sections.
#include "coretest.h"
#include "r_Data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The base class makes the environment object these cases run with; the last test below uses a
// plain TEST because it needs os to be null.
class ColumnsTest : public OsTest {};

// A definition text holds only what differs from a plain column. Type 3 has width 80, so its text
// gives no width, while type 1 is written as its width of 200 and no type item. An item with a
// blank in it is quoted whole, name and value together.
TEST_F(ColumnsTest, TypesGiveDefaultsWidthsAndDefinitions) {
    Tcolumns cols;
    const struct {
        int type;
        const char* name;
        std::string def;
        int width;
        const char* text;
    } cases[] = {
        {3, "id", "0", 80, "name=id,type=integer,default=0"},
        {1, "name", "", 200, "name=name,width=200"},
        {5, "ok", "", 50, "name=ok,type=boolean,width=50"},
        {19, "a b", "", 80, "\"name=a b\",\"type=multi-line string\""},
        {54, "pic", "", 80, "name=pic,type=filename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tcolumn* col = cols.Add(c.type, c.name);
        EXPECT_EQ(col->default_, c.def);
        EXPECT_EQ(col->width, c.width);
        EXPECT_EQ(cols.columnDef(cols.indexOf(col)), c.text);
    }
    // Only the length can be compared, since the text changes with the day.
    EXPECT_EQ(cols.Add(9)->default_.size(), 10u); // today as an SQL date stamp
}

// Every type a definition text names reads back as itself (file names as paths, 69), the blank in
// a name survives the quotes, and a "type" item resets what came before it.
TEST_F(ColumnsTest, DefinitionsRoundTrip) {
    Tcolumns cols;
    // Type 54 is left out because its text says type=filename, which reads back as 69.
    const int types[] = {1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 15, 16, 17, 19,
                         21, 26, 27, 28, 29, 51, 52, 59, 61, 62, 66, 69, 101};
    for (int t : types) {
        Tcolumn* c = cols.Add(t, "col " + std::to_string(t));
        c->decplaces = 4;
        c->unitname = "m";
        // Commas separate the items of a definition and quotes wrap them, so this text comes back
        // whole only if both are escaped.
        c->fdisplay = "Shown, \"quoted\"";
        c->multiline = true;
        c->pickListName = "list";
    }
    TStringList list;
    cols.savetoList(&list);
    Tcolumns back;
    back.LoadFromList(&list);
    ASSERT_EQ(back.count(), cols.count());
    for (int i = 0; i < cols.count(); ++i) {
        SCOPED_TRACE(list.Strings(i));
        EXPECT_EQ(back.getitem(i)->datatype(), cols.getitem(i)->datatype());
        EXPECT_EQ(back.getName(i), cols.getName(i));
        EXPECT_EQ(back.getitem(i)->fdisplay, "Shown, \"quoted\"");
        EXPECT_EQ(back.getitem(i)->decplaces, 4);
        EXPECT_EQ(back.getitem(i)->unitname, "m");
        EXPECT_TRUE(back.getitem(i)->multiline);
        EXPECT_EQ(back.getitem(i)->pickListName, "list");
    }
    // The type item stands last, so the default 7 and width 3 before it give way to the integer's
    // own 0 and 80.
    Tcolumn* c = back.Add(std::string("name=x,default=7,width=3,type=integer"));
    EXPECT_EQ(c->default_, "0");
    EXPECT_EQ(c->width, 80);
    EXPECT_EQ(back.Add(std::string("name=x,type=filename"))->datatype(), 69);
    // An unknown type name falls back to type 1. The width after it still counts: abc is no number
    // and gives 0, not the 200 that type 1 starts with. Single quotes around the default are taken
    // off.
    EXPECT_EQ(back.Add(std::string("name=y,type=nonsense,width=abc,default='q'"))->datatype(), 1);
    EXPECT_EQ(back.getitem(back.count() - 1)->width, 0);
    EXPECT_EQ(back.getitem(back.count() - 1)->default_, "q");
}

TEST_F(ColumnsTest, CountsLookupsEventsAndMerge) {
    Tcolumns cols;
    cols.setcount(3);
    ASSERT_EQ(cols.count(), 3);
    EXPECT_EQ(cols.getName(2), "new");
    EXPECT_EQ(cols.getitem(2)->width, 10);
    // A count of 251 is not reached, and the three columns go as well. The empty schema is also
    // the start the event checks below rely on.
    cols.setcount(251);
    EXPECT_EQ(cols.count(), 0);

    std::vector<std::string> events;
    // The handlers read changedcolumn while they run, so it must hold the affected index before
    // the event is raised.
    cols.onInsert = [&](TObject*) { events.push_back("insert " + std::to_string(cols.changedcolumn)); };
    cols.onDelete = [&](TObject*) { events.push_back("delete " + std::to_string(cols.changedcolumn)); };
    cols.onSwap = [&](TObject*) { events.push_back("swap"); };
    cols.Add(3, "name");
    cols.Add(1, "b");
    // The order goes from name, b to first, name, b; the swap makes it b, name, first, and the
    // deletion leaves name, first. The lookups below depend on that.
    cols.Insert(0, 6)->name = "first";
    cols.Swap(0, 2);
    cols.Delete(0);
    EXPECT_EQ(events, (std::vector<std::string>{"insert 0", "insert 1", "insert 0", "swap", "delete 0"}));
    EXPECT_EQ(cols.indexOf("NAME"), 0);
    EXPECT_EQ(cols.indexOf("none"), -1);
    EXPECT_EQ(cols.findOrAdd("FIRST", 3), cols.getitem(1));
    TStringList* names = cols.columnNames();
    ASSERT_EQ(names->Count(), 2);
    // Each name in the list carries its column's type code as its id. It is still 6 after
    // findOrAdd asked for type 3, as an existing column keeps its type.
    EXPECT_EQ(names->Ids(1), 6);

    Tcolumns other;
    other.Add(6, "First");
    other.Add(3, "Name");
    // The same two names in another order and spelling are not the same names, yet the merge below
    // matches them without case and adds only the extra column, with its width.
    EXPECT_FALSE(cols.sameNames(&other));
    other.Add(2, "extra")->width = 33;
    cols.Merge(&other);
    ASSERT_EQ(cols.count(), 3);
    EXPECT_EQ(cols.getitem(2)->datatype(), 2);
    EXPECT_EQ(cols.getitem(2)->width, 33);
    Tcolumns copy;
    copy.assign(&cols);
    EXPECT_TRUE(copy.sameNames(&cols));
    // Assigning a schema or a column to itself, or nothing, changes nothing.
    copy.getitem(0)->default_ = "kept";
    copy.getitem(0)->width = 33;
    copy.assign(&copy);
    copy.assign(nullptr);
    copy.getitem(0)->assign(copy.getitem(0));
    ASSERT_EQ(copy.count(), 3);
    EXPECT_EQ(copy.getitem(0)->default_, "kept");
    EXPECT_EQ(copy.getitem(0)->width, 33);
    copy.Merge(&cols);
    EXPECT_EQ(copy.count(), 3);
    EXPECT_EQ(Tcolumns::DBFtype(7), 1);
    EXPECT_EQ(Tcolumns::DBFtype(19), 0);
}

TEST_F(ColumnsTest, IniSections) {
    TKXini ini;
    Tcolumns cols;
    cols.Add(3, "id");
    cols.saveToIni(&ini);
    ASSERT_TRUE(ini.sectionExists("columns"));
    // The key is the column's index and only the first equals sign ends it; the rest is the
    // definition.
    EXPECT_EQ(ini.getSection("columns")->Strings(0), "0=name=id,type=integer,default=0");
    Tcolumns back;
    back.loadFromIni(&ini);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.getitem(0)->datatype(), 3);
    Tcolumns empty;
    // Saving an empty schema removes the section the earlier save made, so old columns cannot come
    // back on the next load.
    empty.saveToIni(&ini);
    EXPECT_FALSE(ini.sectionExists("columns"));
    back.loadFromIni(&ini);
    EXPECT_EQ(back.count(), 0);
    TStringList lines;
    lines.Add("7=name=b");
    lines.Add("2=name=a");
    // The leading numbers are dropped: the order of the lines decides, so 7 comes before 2.
    back.LoadFromList(&lines);
    EXPECT_EQ(back.getName(0), "b");
    EXPECT_EQ(back.getName(1), "a");
}

// A schema can be read before the environment object exists.
TEST(ColumnsWithoutOs, DefinitionRead) {
    // OsTest sets os back to null after each test, so this also holds when the tests above ran
    // first.
    ASSERT_EQ(os, nullptr);
    Tcolumns cols;
    Tcolumn* c = cols.Add(std::string("\"name=a b\",type=double,multiline=yes,width=12"));
    EXPECT_EQ(c->name, "a b");
    EXPECT_EQ(c->datatype(), 6);
    EXPECT_TRUE(c->multiline);
    EXPECT_EQ(c->width, 12);
}
