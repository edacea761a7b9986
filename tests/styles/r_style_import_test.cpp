// Moving styles: style tables written and read (also by Python's csv module), styles copied between
// sets with the symbols they use, style-set files of chosen styles, and the default styles.
#include "settest.h"

namespace {

// The path is joined as it stands, so dir has to end with its separator. The path comes back as
// the result so that a call can stand directly as an argument of importStyles, and a second call
// with the same name replaces the table before it.
std::string tableFile(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string file = dir + name;
    WriteFileBytes(file, text);
    return file;
}

TEST_F(StyleTest, StyleTablesRead) {
    TstyleMan& m = theManager();
    const std::string dir = styleDir("tables");
    struct Case {
        const char* name;
        const char* text;
        bool read;
        int styles;
        const char* firstLines; // the first style's lines, CR LF after each
    };
    // In the quoted case the row 7,text,"a ""b"", c " has three items: doubled quotes become one,
    // and the comma and the last blank stay because they are inside the quotes, giving name=a "b",
    // c with its blank. That table also ends its lines with LF alone and has an empty last line,
    // which is no row.
    const Case cases[] = {
        {"type before id", "type,id\r\nline,1\r\n", false, 0, ""},
        {"the header alone is no styles", "id,type\r\n", true, 0, ""},
        {"an empty file", "", false, 0, ""},
        {"empty items are left out", "id,type,colour,width\r\n12,line,,0.5\r\n", true, 1, "type=line\r\nwidth=0.5\r\n"},
        {"a trailing comma is an empty item", "id,type,\r\n3,point,\r\n", true, 1, "type=point\r\n"},
        {"quotes keep commas, quotes and blanks", "id,type,name\n7,text,\"a \"\"b\"\", c \"\n\n", true, 1,
         "type=text\r\nname=a \"b\", c \r\n"},
        {"blanks round unquoted items go", "id, type ,w\r\n 1 , polygon , 2 \r\n", true, 1, "type=polygon\r\nw=2\r\n"},
        {"a line of another length stops", "id,type,w\r\n1,line,2\r\n2,line\r\n3,line,4\r\n", false, 1,
         "type=line\r\nw=2\r\n"},
        {"unknown words are polygons", "id,type\r\n1,lake\r\n", true, 1, "type=lake\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tstylesetrec s("");
        // The result and the count are checked apart, because a failed import keeps the rows read
        // before the bad one: with rows of 3, 2 and 3 items under a header of 3, the call returns
        // false and the set holds one style.
        EXPECT_EQ(m.importStyles(tableFile(dir, "t.csv", c.text), &s), c.read);
        ASSERT_EQ(s.count(), c.styles);
        // Without this test getrec(0) would be asked for in sets that hold no style.
        if (c.styles > 0) {
            EXPECT_EQ(s.getrec(0)->a->Text(), c.firstLines);
        }
        if (!c.read) {
            EXPECT_NE(m.err(), "");
        }
        // The progress figure has to be back at 0 after a failed import as well as after a
        // successful one.
        EXPECT_EQ(m.percent(), 0);
    }
    Tstylesetrec s("");
    // The id is kept as text, and the type word sets obType: line gives 2, while lake is no known
    // word and gives 6, the polygon type. The empty colour of the first row and the empty width of
    // the second add no item.
    ASSERT_TRUE(m.importStyles(tableFile(dir, "t.csv", "id,type,colour,width\r\n12,line,,0.5\r\n1,lake,red,\r\n"), &s));
    EXPECT_EQ(s.getrec(0)->uid, "12");
    EXPECT_EQ(s.getrec(0)->obType, 2);
    EXPECT_EQ(s.getrec(1)->obType, 6);
    EXPECT_FALSE(m.importStyles(dir + "missing.csv", &s));
    EXPECT_NE(m.err().find("missing"), std::string::npos) << m.err();
}

TEST_F(StyleTest, StyleTablesWriteAndReadBack) {
    TstyleMan& m = theManager();
    const std::string dir = styleDir("export");
    Tstylesetrec empty("");
    ASSERT_TRUE(m.ExportStyles(&empty, dir + "empty.csv"));
    // A set without styles still gives a header, which the import accepts as a table of no styles.
    EXPECT_EQ(fileBytes(dir + "empty.csv"), "id,type\r\n");

    Tstylesetrec s("");
    // A key is the style's uid, a dot and the property name, which may have dots of its own. No
    // type is set here; the expected table shows what these uids stand for: 10000 a line, 0 a
    // polygon, 20000 a point.
    s.setProperty("10000.name", "Road, \"main\"");
    s.setProperty("10000.line.width", "0.5");
    s.setProperty("10000.description", " two  blanks ");
    s.setProperty("0.name", "Lake");
    s.setProperty("0.fill.colour", "0,128,255:40");
    s.setProperty("20000.name", "Church");
    ASSERT_TRUE(m.ExportStyles(&s, dir + "all.csv"));
    // After id and type come the property names used by the styles, once each and in alphabetical
    // order, while the rows keep the order of the set. A style without a property leaves its item
    // empty, so the rows have equal length. Quotes go round values with a comma, a quote or blanks
    // at the ends; Lake needs none.
    EXPECT_EQ(fileBytes(dir + "all.csv"),
              "id,type,description,fill.colour,line.width,name\r\n"
              "10000,line,\" two  blanks \",,0.5,\"Road, \"\"main\"\"\"\r\n"
              "0,polygon,,\"0,128,255:40\",,Lake\r\n"
              "20000,point,,,,Church\r\n");
    Tstylesetrec back("");
    ASSERT_TRUE(m.importStyles(dir + "all.csv", &back));
    ASSERT_EQ(back.count(), 3);
    for (int i = 0; i < 3; ++i) {
        const Tstylerec* a = s.getrec(i);
        const Tstylerec* b = back.getrec(i);
        EXPECT_EQ(b->uid, a->uid);
        EXPECT_EQ(b->obType, a->obType);
        // The import stores the type column as an item of the style too, so the two records are
        // compared name by name and not by their whole text.
        EXPECT_EQ(b->a->Values("type"), TstyleMan::ObjectName(a->obType));
        for (int k = 0; k < a->a->Count(); ++k) EXPECT_EQ(b->a->Values(a->a->Names(k)), a->a->ValueFromIndex(k));
    }

    // Python's csv module reads what is written, and writes what is read.
    const std::string script = R"(import csv, sys
with open(sys.argv[1], newline='') as f:
    rows = list(csv.reader(f))
print(rows[1][2] + '|' + rows[1][5] + '|' + rows[2][3])
with open(sys.argv[2], 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['id', 'type', 'name', 'line.width'])
    w.writerow(['10004', 'line', 'A "quoted", name', '0.25'])
    w.writerow(['5', 'polygon', 'Pond', ''])
)";
    // The script prints the description and name of the first style and the fill colour of the
    // second, columns 2, 5 and 3 counted from 0. It also writes py.csv, which the import below
    // needs, so this call has to come first.
    EXPECT_EQ(runPython(dir, script, {dir + "all.csv", dir + "py.csv"}),
              " two  blanks |Road, \"main\"|0,128,255:40\n");
    Tstylesetrec py("");
    ASSERT_TRUE(m.importStyles(dir + "py.csv", &py));
    ASSERT_EQ(py.count(), 2);
    EXPECT_EQ(py.getrec(0)->a->Text(), "type=line\r\nname=A \"quoted\", name\r\nline.width=0.25\r\n");
    EXPECT_EQ(py.getrec(1)->a->Text(), "type=polygon\r\nname=Pond\r\n");

    // The set holds object type numbers, here 1 for points. The columns are gathered from the
    // chosen styles only, so description, fill.colour and line.width are gone from the header.
    bSet points;
    points.set(1);
    ASSERT_TRUE(m.ExportStyles(&s, dir + "points.csv", points));
    EXPECT_EQ(fileBytes(dir + "points.csv"), "id,type,name\r\n20000,point,Church\r\n");
    EXPECT_FALSE(m.ExportStyles(&s, dir + "nofolder/x.csv"));
}

// A table written, read and written again gives the same bytes, and what it reads the second time
// is what it read the first; through a style-set file and back the same.
TEST_F(StyleTest, StyleTablesRoundTrip) {
    TstyleMan& m = theManager();
    const std::string dir = styleDir("roundtrip");
    Tstylesetrec s("");
    s.setProperty("10000.name", "Road, \"main\"");
    s.setProperty("10000.line.width", "0.500000");
    s.setProperty("10000.text.outline colour", "255,128,0:30");
    // Blanks before a value only: the style-set file trims what follows the "=".
    s.setProperty("10000.description", " two  blanks");
    s.setProperty("0.name", "\"quoted\"");
    s.setProperty("0.fill.colour", "0,128,255:40");
    // The value itself contains an equals sign, a semicolon and a tab, so reading the style-set
    // file must split the line at the first equals sign only.
    s.setProperty("0.caption", "a=b;\tc");
    s.setProperty("20000.name", "Church");
    s.setProperty("20000.symbol.type", "cross");
    // A name that is just a comma would become two empty items if it were written without quotes.
    s.setProperty("40000.name", ",");
    ASSERT_TRUE(m.ExportStyles(&s, dir + "1.csv"));
    Tstylesetrec once("");
    ASSERT_TRUE(m.importStyles(dir + "1.csv", &once));
    ASSERT_TRUE(m.ExportStyles(&once, dir + "2.csv"));
    EXPECT_EQ(fileBytes(dir + "2.csv"), fileBytes(dir + "1.csv"));
    Tstylesetrec twice("");
    ASSERT_TRUE(m.importStyles(dir + "2.csv", &twice));
    ASSERT_EQ(twice.count(), once.count());
    // The sets compared were both filled by an import, so both have the type item and their whole
    // texts can be matched.
    for (int i = 0; i < once.count(); ++i) {
        EXPECT_EQ(twice.getrec(i)->uid, once.getrec(i)->uid);
        EXPECT_EQ(twice.getrec(i)->obType, once.getrec(i)->obType);
        EXPECT_EQ(twice.getrec(i)->a->Text(), once.getrec(i)->a->Text());
    }
    const std::string file = dir + "set.KXstyles";
    ASSERT_TRUE(m.importStyles(dir + "1.csv", file));
    Tstylesetrec fromFile(file);
    ASSERT_TRUE(m.ExportStyles(&fromFile, dir + "3.csv"));
    EXPECT_EQ(fileBytes(dir + "3.csv"), fileBytes(dir + "1.csv"));
    fromFile.changed = false;
}

// A row whose id a style set cannot hold is refused as a row of the wrong length is: one that
// repeats an earlier id would merge two styles into one when the set is saved, one with a dot would
// split at the dot when the file is read again, one that begins with "[" would read as a section,
// blanks round one would be trimmed.
TEST_F(StyleTest, StyleTableIdsASetCannotHoldAreRefused) {
    TstyleMan& m = theManager();
    const std::string dir = styleDir("badids");
    struct Case {
        const char* name;
        const char* row;
    };
    // The ids with blanks are in quotes because the import trims blanks round unquoted items;
    // without the quotes the blank would be gone before the id is checked.
    const Case cases[] = {
        {"a repeated id", "1,point,Well"},
        {"an id with a dot", "2.5,point,Well"},
        {"an id that opens a section", "[x],point,Well"},
        {"an id with a blank in front", "\" [x]\",point,Well"},
        {"an id with a blank behind", "\"5 \",point,Well"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = tableFile(
            dir, "t.csv", std::string("id,type,name\r\n1,line,Road\r\n") + c.row + "\r\n3,text,Label\r\n");
        Tstylesetrec s("");
        EXPECT_FALSE(m.importStyles(table, &s));
        EXPECT_NE(m.err().find("line 3"), std::string::npos) << m.err();
        ASSERT_EQ(s.count(), 1) << "the styles before the bad line stay";
        EXPECT_EQ(s.getrec(0)->a->Values("name"), "Road");
        const std::string target = dir + "target.KXstyles";
        WriteFileBytes(target, "[styles]\r\n7.type=line\r\n7.name=Kept\r\n");
        // Importing into a file is all or nothing, unlike importing into a set in memory: Road was
        // read before the bad row, yet the file keeps its bytes.
        EXPECT_FALSE(m.importStyles(table, target));
        EXPECT_EQ(fileBytes(target), "[styles]\r\n7.type=line\r\n7.name=Kept\r\n");
    }
}

TEST_F(StyleTest, StyleTableIntoAStyleFile) {
    TstyleMan& m = theManager();
    const std::string dir = styleDir("tablefile");
    const std::string target = dir + "target.KXstyles";
    WriteFileBytes(target, "[other]\r\nkept=yes\r\n");
    ASSERT_TRUE(m.importStyles(tableFile(dir, "t.csv", "id,type,name\r\n10000,line,Road\r\n"), target));
    Tstylesetrec s(target);
    ASSERT_EQ(s.count(), 1);
    // getname does not return the name item: for uid 10000 it gives this fixed wording, while the
    // item still says Road.
    EXPECT_EQ(s.getname(0), "unclassified line");
    EXPECT_EQ(s.getrec(0)->a->Values("name"), "Road");
    EXPECT_NE(fileBytes(target).find("kept=yes"), std::string::npos);
    const std::string untouched = dir + "untouched.KXstyles";
    // A failed import must not leave a new, empty style file behind.
    EXPECT_FALSE(m.importStyles(tableFile(dir, "bad.csv", "type,id\r\n"), untouched));
    EXPECT_FALSE(FileExists(untouched));
}

TEST_F(StyleTest, CopiedStylesBringTheirSymbolsOnce) {
    TstyleMan& m = theManager();
    const std::string dir = styleDir("copies");
    Tstylesetrec source("");
    source.setProperty("20000.name", "Church");
    source.setProperty("20000.symbol.type", "cross");
    source.setProperty("20001.name", "Mast");
    source.setProperty("20001.symbol.type", "400007");
    // cross uses ring, ring uses cross; mast is referred to by its global id.
    source.setProperty("40000.name", "cross");
    source.setProperty("40000.element.0.symbol", "ring");
    source.setProperty("40001.name", "ring");
    source.setProperty("40001.element.0.symbol", "cross");
    source.setProperty("40002.name", "unused");
    source.setProperty("40003.name", "mast");
    // The global id is a field of the record and not one of its properties, so it is set directly.
    // Mast's symbol.type holds the same number as text.
    source.getrec(source.IndexOfUid("40003"))->globalUid = 400007;

    TKXini ini(dir + "target.KXstyles");
    Tstylesetrec target(&ini);
    TStringList names;
    names.Add("20000");
    names.Add("20001");
    // No style has this uid; it is passed over and does not stop the copying.
    names.Add("99999");
    m.Importstyles(&source, &target, &names, false);
    TStringList copied;
    for (int i = 0; i < target.count(); ++i) copied.Add(target.getrec(i)->a->Values("name"));
    // The named styles come first, then the symbols they use, cross and mast, then ring, which
    // only cross refers to. Ring's way back to cross adds no second copy, and the symbol nobody
    // uses stays behind.
    EXPECT_EQ(copied.Text(), "Church\r\nMast\r\ncross\r\nmast\r\nring\r\n");
    EXPECT_EQ(target.getrec(target.IndexOf(17, "mast"))->globalUid, 400007u) << "symbols keep their ids";
    EXPECT_TRUE(target.changed);

    Tstylesetrec unnamed("");
    m.Importstyles(&source, &unnamed, &names, false);
    EXPECT_EQ(unnamed.count(), 0) << "a set without a file takes nothing";

    // An existing uid is overwritten only when asked.
    TStringList church;
    church.Add("20000");
    Tstylesetrec other(&ini);
    other.setProperty("20000.name", "Chapel");
    m.Importstyles(&source, &other, &church, false);
    EXPECT_EQ(other.getrec(other.IndexOfUid("20000"))->a->Values("name"), "Chapel");
    m.Importstyles(&source, &other, &church, true);
    EXPECT_EQ(other.getrec(other.IndexOfUid("20000"))->a->Values("name"), "Church");
    target.changed = other.changed = false;
}

TEST_F(StyleTest, ChosenStylesAsAStyleFile) {
    TstyleMan& m = theManager();
    const std::string dir = styleDir("chosen");
    Tstylesetrec s("");
    fillSample(s);
    TStringList names;
    // An entry is the type word, a comma and the style's name, not a uid as in Importstyles. The
    // entry that matches nothing is skipped as long as another one matches.
    names.Add("line,Track");
    names.Add("symbol,dot");
    names.Add("line,Nowhere");
    ASSERT_TRUE(m.ExportStyles(&s, &names, dir + "chosen.KXstyles"));
    Tstylesetrec back(dir + "chosen.KXstyles");
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getrec(0)->uid, "10001");
    EXPECT_EQ(back.getrec(1)->uid, "40001");
    EXPECT_EQ(back.bitmaps()->Count(), 1);
    TStringList none;
    none.Add("line,Nowhere");
    // When no entry matches, the export fails and creates no file.
    EXPECT_FALSE(m.ExportStyles(&s, &none, dir + "none.KXstyles"));
    EXPECT_FALSE(FileExists(dir + "none.KXstyles"));
    // A null list means the whole set, in contrast to a list without matches. The cast tells the
    // compiler that the null is a string list.
    EXPECT_TRUE(m.ExportStyles(&s, static_cast<const TStrings*>(nullptr), dir + "all.KXstyles"));
    Tstylesetrec all(dir + "all.KXstyles");
    EXPECT_EQ(all.count(), 8);

    Tstylerec* r = m.addRange("line", &s, "name=Range\r\nline.width=3");
    EXPECT_EQ(r->obType, 2);
    // The lines are taken as given, and no type item is added as an import would do; the type is
    // in obType alone.
    EXPECT_EQ(r->a->Text(), "name=Range\r\nline.width=3\r\n");
}

TEST_F(StyleTest, DefaultStylesWritten) {
    TstyleMan& m = theManager();
    const std::string dir = styleDir("defaults");
    TKXini ini(dir + "app.ini");
    // This entry is in the section before the defaults are saved, and must not show up as a fifth
    // style.
    ini.writestring("styles", "old", "x");
    m.SaveDefaultStyles(&ini);
    Tstylesetrec builtIn(&ini);
    ASSERT_EQ(builtIn.count(), 4);
    EXPECT_EQ(builtIn.getrec(3)->a->Values("name"), "default text");
    EXPECT_EQ(builtIn.textstyle(), "default text");
    EXPECT_EQ(builtIn.getrec(1)->obType, 2);
    builtIn.changed = false;

    // From the manager's default style file when it has one.
    const std::string file = dir + "defaults.KXstyles";
    // The polygon style entry refers to its style by uid, 5, and polystyle() answers with that
    // style's name, Land.
    WriteFileBytes(file, "[styles]\r\npolygon style=5\r\n5.type=polygon\r\n5.name=Land\r\n");
    // While this path is set, the file's styles take the place of the built-in ones: one style is
    // saved and not four.
    m.defaultStylefile = file;
    TKXini other(dir + "other.ini");
    m.SaveDefaultStyles(&other);
    m.defaultStylefile.clear();
    Tstylesetrec fromFile(&other);
    ASSERT_EQ(fromFile.count(), 1);
    EXPECT_EQ(fromFile.polystyle(), "Land");
    fromFile.changed = false;
    other.changed = ini.changed = false;
}

} // namespace
