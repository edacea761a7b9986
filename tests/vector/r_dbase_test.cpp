// dBase III tables: the builder's header, cells in their stored forms (OEM and ANSI text, numbers
// with '.', dates, logicals), rows, headers that cannot be trusted, read-only tables, column
// editing that rebuilds beside the table, extracts and text exports; and our tables as GDAL's
// ogrinfo and Python's dbfread read them.
#include "r_Data.h"
#include "r_codePage.h"
#include "r_dbase.h"
#include "shapedata.h"
#include "vectortest.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Field {
    std::string name;
    char letter;
    int width;
    int decimals;
};

class DbaseTest : public VectorTest {
  protected:
    void SetUp() override {
        VectorTest::SetUp();
        dir = freshDir("dbase");
        savedCodePage = dbfCodePage;
        dbfCodePage = 850;
        os->useOEM = true;
    }
    void TearDown() override {
        dbfCodePage = savedCodePage;
        os->useOEM = true;
        VectorTest::TearDown();
    }
    // A new empty table of the fields.
    std::string table(const std::string& name, const std::vector<Field>& fields) {
        const std::string path = dir + name;
        TdbfMake make;
        for (const Field& f : fields) EXPECT_GE(make.add(f.name, f.letter, f.width, f.decimals), 0) << f.name;
        EXPECT_TRUE(make.save(path)) << make.err();
        return path;
    }
    // A table of one 10-wide text field holding the values, one row each.
    std::string rows(const std::string& name, const std::vector<std::string>& values) {
        const std::string path = table(name, {{"V", 'C', 10, 0}});
        Tdbf t;
        t.setfname(path);
        for (const std::string& v : values) EXPECT_TRUE(t.setStringValue(0, t.addrow(), v));
        return path;
    }
    static std::vector<std::string> column(Tdbf& t, int col) {
        std::vector<std::string> out;
        for (int r = 0; r < t.records(); ++r) out.push_back(t.getString(col, r));
        return out;
    }
    // The stored bytes of a cell.
    static std::string cellBytes(const std::string& path, int row, int col) {
        Tdbf t;
        t.readonly = true;
        t.setfname(path);
        const std::string bytes = readAll(path);
        return bytes.substr(static_cast<size_t>(t.headersize) + static_cast<size_t>(row) * t.recordsize +
                                static_cast<size_t>(t.position[static_cast<size_t>(col)]),
                            static_cast<size_t>(t.ColumnWidth(col)));
    }
    static uint32_t u32(const std::string& b, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static uint16_t u16(const std::string& b, size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    }
    // The names of the folder's files.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string dir;
    int savedCodePage = 0;
};

} // namespace

TEST_F(DbaseTest, BuilderWritesTheHeaderItDescribes) {
    const std::string path = table("abc.dbf", {{"A", 'C', 10, 0}, {"B", 'N', 8, 2}, {"C", 'L', 4, 0}});
    const std::string b = readAll(path);
    ASSERT_EQ(b.size(), 129u);
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    EXPECT_EQ(b[0], 0x03);
    EXPECT_EQ(static_cast<uint8_t>(b[1]), year - 1900);
    EXPECT_EQ(b[2], month);
    EXPECT_EQ(b[3], day);
    EXPECT_EQ(u32(b, 4), 0u);
    EXPECT_EQ(u16(b, 8), 129);
    EXPECT_EQ(u16(b, 10), 23);
    EXPECT_EQ(b.substr(32, 11), std::string("A\0\0\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(b[32 + 11], 'C');
    EXPECT_EQ(b[64 + 11], 'N');
    EXPECT_EQ(b[64 + 16], 8);
    EXPECT_EQ(b[64 + 17], 2);
    EXPECT_EQ(b[96 + 16], 4);
    EXPECT_EQ(b[128], 0x0D);
    Tdbf t;
    t.setfname(path);
    ASSERT_EQ(t.getcols(), 3);
    EXPECT_EQ(t.records(), 0);
    EXPECT_EQ(t.ColumnType(0), ft_string);
    EXPECT_EQ(t.ColumnType(1), ft_double);
    EXPECT_EQ(t.ColumnType(2), ft_boolean);
    EXPECT_EQ(t.ColumnDecPlaces(1), 2);
    EXPECT_EQ(t.ColumnFromName("b"), 1);
}

TEST_F(DbaseTest, BuilderCleansNamesAndRefusesWhatCannotBeStored) {
    struct Case {
        const char* name;
        std::string field;
        char letter;
        int width, decimals;
        bool lower;
        const char* stored; // null: refused
    };
    const Case cases[] = {
        {"long name with blanks", "my field name long", 'C', 10, 0, false, "MY_FIELD_NA"},
        {"non-ASCII upper-cased", "größe", 'N', 5, 0, false, "GRÖßE"},
        {"case kept when asked", "Größe", 'C', 5, 0, true, "Größe"},
        {"comma", "a,b", 'C', 5, 0, false, nullptr},
        {"line break", "a\rb", 'C', 5, 0, false, nullptr},
        {"width 0", "W", 'C', 0, 0, false, nullptr},
        {"width 256", "W", 'C', 256, 0, false, nullptr},
        {"decimals 256", "W", 'N', 10, 256, false, nullptr},
        {"decimals below 0", "W", 'N', 10, -1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdbfMake make;
        make.allowLowerCase = c.lower;
        const int index = make.add(c.field, c.letter, c.width, c.decimals);
        if (!c.stored) {
            EXPECT_EQ(index, -1);
            EXPECT_FALSE(make.err().empty());
            EXPECT_FALSE(make.save(dir + "refused.dbf"));
            EXPECT_FALSE(FileExists(dir + "refused.dbf"));
            continue;
        }
        ASSERT_EQ(index, 0);
        ASSERT_TRUE(make.save(dir + "named.dbf"));
        Tdbf t;
        t.setfname(dir + "named.dbf");
        EXPECT_EQ(t.ColumnName(0), c.stored);
    }

    // One save per builder: a second one leaves the first table as it was.
    TdbfMake make;
    make.add("A", 'C', 3, 0);
    ASSERT_TRUE(make.save(dir + "once.dbf"));
    const std::string first = readAll(dir + "once.dbf");
    EXPECT_EQ(make.add("B", 'C', 3, 0), -1);
    EXPECT_FALSE(make.save(dir + "once.dbf"));
    EXPECT_EQ(readAll(dir + "once.dbf"), first);
    // No folder to write into, and records too long for their 16 bits.
    TdbfMake nowhere;
    nowhere.add("A", 'C', 3, 0);
    EXPECT_FALSE(nowhere.save(dir + "missing/x.dbf"));
    EXPECT_FALSE(nowhere.err().empty());
    TdbfMake wide;
    for (int i = 0; i < 300; ++i) wide.add("F" + std::to_string(i), 'C', 255, 0);
    EXPECT_FALSE(wide.save(dir + "wide.dbf"));
    EXPECT_FALSE(FileExists(dir + "wide.dbf"));
}

TEST_F(DbaseTest, BuilderGivesColumnsTheirDefaultWidths) {
    Tcolumns cols;
    cols.Add(ft_string, "text");
    Tcolumn* custom = cols.Add(ft_string, "code");
    custom->customWidth = true;
    custom->dbfwidth = 12;
    cols.Add(ft_integer, "count");
    cols.Add(ft_boolean, "flag");
    cols.Add(ft_double, "value");
    cols.Add(ft_date, "day");
    cols.Add(ft_datetime, "stamp");
    TdbfMake make;
    make.add(&cols);
    ASSERT_TRUE(make.save(dir + "cols.dbf"));
    Tdbf t;
    t.setfname(dir + "cols.dbf");
    const std::vector<std::tuple<int, int, int>> expected = {
        {ft_string, 40, 0}, {ft_string, 12, 0}, {ft_integer, 10, 0}, {ft_boolean, 4, 0},
        {ft_double, 16, 2}, {ft_date, 8, 0},    {ft_date, 8, 0}};
    ASSERT_EQ(t.getcols(), 7);
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(t.ColumnType(c), std::get<0>(expected[static_cast<size_t>(c)]));
        EXPECT_EQ(t.ColumnWidth(c), std::get<1>(expected[static_cast<size_t>(c)]));
        EXPECT_EQ(t.ColumnDecPlaces(c), std::get<2>(expected[static_cast<size_t>(c)]));
    }
    // One column: its field index in its tag.
    TdbfMake one;
    Tcolumn* c = cols.getitem(3);
    one.add(c);
    EXPECT_EQ(c->tag, 0);
}

TEST_F(DbaseTest, CellsKeepTheirStoredForms) {
    const std::string path =
        table("cells.dbf",
              {{"S", 'C', 12, 0}, {"I", 'N', 4, 0}, {"F", 'N', 8, 2}, {"L", 'L', 1, 0}, {"D", 'D', 8, 0}});
    Tdbf t;
    t.setfname(path);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t.addrow(), r);
    EXPECT_EQ(t.addrow(), 3);
    EXPECT_EQ(u32(readAll(path), 4), 4u);
    EXPECT_EQ(t.records(), 4);

    // Text: OEM while the environment asks for it, ANSI otherwise.
    EXPECT_TRUE(t.setStringValue(0, 0, "Zürich"));
    EXPECT_EQ(cellBytes(path, 0, 0), "Z\x81rich      ");
    EXPECT_EQ(t.getString(0, 0), "Zürich");
    t.supressOEM = true;
    EXPECT_TRUE(t.setStringValue(0, 1, "Zürich"));
    EXPECT_EQ(cellBytes(path, 1, 0), "Z\xFCrich      ");
    EXPECT_EQ(t.getString(0, 1), "Zürich");
    t.supressOEM = false;
    EXPECT_TRUE(t.setStringValue(0, 2, "a text longer than twelve"));
    EXPECT_EQ(t.getString(0, 2), "a text longe");

    // Numbers right-aligned with '.', whatever the locale; one wider than its field is refused.
    os->decimalseparator = ',';
    EXPECT_FALSE(t.setIntegerValue(1, 0, 12345));
    EXPECT_EQ(cellBytes(path, 0, 1), std::string(4, '\0'));
    EXPECT_TRUE(t.setIntegerValue(1, 0, 1234));
    EXPECT_EQ(t.getInteger(1, 0), 1234);
    EXPECT_TRUE(t.setDoubleValue(2, 0, 1.5));
    EXPECT_EQ(cellBytes(path, 0, 2), "    1.50");
    EXPECT_EQ(t.getDouble(2, 0), 1.5);
    EXPECT_TRUE(t.setStringValue(2, 1, "1,50"));
    EXPECT_EQ(t.getDouble(2, 1), 1.5);
    EXPECT_TRUE(t.validValue);
    EXPECT_TRUE(t.setStringValue(2, 2, "abc"));
    EXPECT_EQ(t.getDouble(2, 2), 0);
    EXPECT_FALSE(t.validValue);
    EXPECT_FALSE(t.setDoubleValue(2, 0, 123456.5));
    // Empty numbers show 0 with their decimals in the locale's form.
    EXPECT_EQ(t.getString(1, 3), "0");
    EXPECT_EQ(t.getString(2, 3), "0,00");

    // Dates: three text forms stored as eight digits, shown with the month's name.
    EXPECT_TRUE(t.setStringValue(4, 0, "2024-03-05"));
    EXPECT_TRUE(t.setStringValue(4, 1, "2024 March 05"));
    EXPECT_TRUE(t.setStringValue(4, 2, "20240305"));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(cellBytes(path, r, 4), "20240305");
    EXPECT_FALSE(t.setStringValue(4, 3, "2024-13-05"));
    EXPECT_EQ(t.getString(4, 0), "2024 March 05");
    EXPECT_EQ(t.getDate(4, 1), EncodeDate(2024, 3, 5));
    EXPECT_TRUE(t.validValue);
    EXPECT_EQ(t.getRow(2)->Strings(4), "2024 March 05");
    t.wantRawDate = true;
    EXPECT_EQ(t.getString(4, 2), "20240305");
    t.wantRawDate = false;

    // Logicals: "T" is true everywhere it is read.
    EXPECT_TRUE(t.setStringValue(3, 0, "T"));
    EXPECT_TRUE(t.getBoolean(3, 0));
    EXPECT_EQ(t.getString(3, 0), "T");
    EXPECT_EQ(t.getRow(0)->Strings(3), "yes");
    EXPECT_FALSE(t.getBoolean(3, 3));
    EXPECT_TRUE(t.validValue);
    EXPECT_EQ(t.getRow(3)->Strings(3), "no");

    // Nothing outside the table.
    EXPECT_FALSE(t.setStringValue(0, 4, "x"));
    EXPECT_FALSE(t.setStringValue(5, 0, "x"));
    EXPECT_EQ(t.getString(0, -1), "");
    EXPECT_EQ(t.getString(9, 0), "");
}

TEST_F(DbaseTest, RowsMoveInsertAndGo) {
    const std::string path = rows("rows.dbf", {"a", "b", "c", "d"});
    Tdbf t;
    t.setfname(path);
    EXPECT_FALSE(t.MoveRowUp(0));
    EXPECT_FALSE(t.MoveRowDown(3));
    EXPECT_TRUE(t.MoveRowUp(1));
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_TRUE(t.insertRow(1));
    EXPECT_TRUE(t.insertRowAsCopy(0));
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"b", "b", "", "a", "c", "d"}));
    EXPECT_EQ(u32(readAll(path), 4), 6u);
    EXPECT_FALSE(t.insertRow(6));
    const size_t before = readAll(path).size();
    EXPECT_TRUE(t.deleteRow(2));
    EXPECT_EQ(readAll(path).size(), before - static_cast<size_t>(t.recordsize));
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"b", "b", "a", "c", "d"}));
    EXPECT_EQ(u32(readAll(path), 4), 5u);
    EXPECT_FALSE(t.deleteRow(5));
    EXPECT_FALSE(t.Swaprows(0, 5));
    EXPECT_EQ(t.findRowFromValue(0, "C"), 3);
    EXPECT_EQ(t.findRowFromValue(0, "z"), -1);
    // The current row is where the file stands: a deleted row's place, a new row.
    EXPECT_TRUE(t.deleteRow(1));
    EXPECT_EQ(t.currentRow(), 1);
    EXPECT_EQ(t.getString(0, -3), "a");
    EXPECT_EQ(t.addrow(), 4);
    EXPECT_EQ(t.currentRow(), 4);
    EXPECT_TRUE(t.deleteRow(0));
    EXPECT_EQ(t.GoToNextRow(), 1);
    EXPECT_EQ(t.getString(0, -3), "c");
}

TEST_F(DbaseTest, ARowFilledWithItsCellsHeldWritesTheSameBytes) {
    // Each step runs on a table written cell by cell and on one holding its new rows' cells; the
    // row operations meet a held row whose cells are not yet in the file.
    const std::vector<Field> fields = {{"S", 'C', 6, 0}, {"N", 'N', 5, 1}, {"D", 'D', 8, 0}};
    const std::string direct = table("direct.dbf", fields), held = table("held.dbf", fields);
    auto fill = [](Tdbf& t, const std::string& text, double value) {
        const int r = t.addrow();
        EXPECT_TRUE(t.setStringValue(0, r, text));
        EXPECT_TRUE(t.setDoubleValue(1, r, value));
        EXPECT_TRUE(t.setStringValue(2, r, "2024-03-05"));
        return r;
    };
    const std::vector<std::function<void(Tdbf&)>> steps = {
        [&](Tdbf& t) { fill(t, "one", 1.5); },
        [&](Tdbf& t) {
            const int r = fill(t, "Zürich", 2);
            EXPECT_EQ(t.getString(0, r), "Zürich");
            EXPECT_TRUE(t.setStringValue(0, r, "Bern"));
        },
        [&](Tdbf& t) {
            fill(t, "three", 3);
            EXPECT_TRUE(t.insertRow(1));
            EXPECT_TRUE(t.setStringValue(0, 3, "moved"));
        },
        [&](Tdbf& t) {
            const int r = fill(t, "four", 4);
            EXPECT_TRUE(t.Swaprows(0, r));
            EXPECT_TRUE(t.setStringValue(1, r, "9"));
        },
        [&](Tdbf& t) { EXPECT_TRUE(t.deleteRow(fill(t, "gone", 5))); },
        [&](Tdbf& t) {
            fill(t, "six", 6);
            EXPECT_TRUE(t.deleteRow(0));
        },
        [&](Tdbf& t) { fill(t, "last", 7); },
    };
    {
        Tdbf a, b;
        a.setfname(direct);
        b.setfname(held);
        b.holdNewRow = true;
        for (size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(k);
            steps[k](a);
            steps[k](b);
            // The size and the record count are current; the last row's cells wait.
            const std::string bytesA = readAll(direct), bytesB = readAll(held);
            ASSERT_EQ(bytesB.size(), bytesA.size());
            EXPECT_EQ(u32(bytesB, 4), u32(bytesA, 4));
            EXPECT_EQ(bytesB.substr(0, bytesB.size() - static_cast<size_t>(b.recordsize)),
                      bytesA.substr(0, bytesA.size() - static_cast<size_t>(a.recordsize)));
            ASSERT_EQ(b.records(), a.records());
            for (int r = 0; r < a.records(); ++r)
                EXPECT_EQ(b.getRow(r)->Text(), a.getRow(r)->Text()) << r;
            // Reading wrote what was held.
            EXPECT_EQ(readAll(held), readAll(direct));
        }
        EXPECT_EQ(a.getString(0, a.records() - 1), "last");
        // The last row reached the file with the reads above; a row filled now waits for flush.
        fill(a, "more", 8);
        fill(b, "more", 8);
        EXPECT_EQ(cellBytes(held, b.records() - 1, 0), std::string(6, '\0'));
        EXPECT_TRUE(b.flush());
        EXPECT_EQ(readAll(held), readAll(direct));
        // And one filled last reaches it when the table closes.
        fill(a, "closed", 9);
        fill(b, "closed", 9);
    }
    EXPECT_EQ(readAll(held), readAll(direct));
    Tdbf t;
    t.setfname(held);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"", "Bern", "moved", "one", "six", "last", "more", "closed"}));
}

TEST_F(DbaseTest, HeadersThatCannotBeTrustedOpenEmpty) {
    const std::string good = readAll(rows("good.dbf", {"one", "two"}));
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        int columns, rows;
        bool whole; // err empty and every cell read
    };
    auto put16 = [](std::string& b, size_t at, int v) {
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>(v >> 8);
    };
    const Case cases[] = {
        {"whole", [](std::string&) {}, 1, 2, true},
        {"cut inside the header", [](std::string& b) { b.resize(20); }, 0, 0, false},
        {"header size below 33", [&](std::string& b) { put16(b, 8, 32); }, 0, 0, false},
        {"header size 40: no field", [&](std::string& b) { put16(b, 8, 40); }, 0, 0, false},
        {"header size past the file", [&](std::string& b) { put16(b, 8, 5000); }, 0, 0, false},
        {"record size 0", [&](std::string& b) { put16(b, 10, 0); }, 0, 0, false},
        {"record size short of the fields", [&](std::string& b) { put16(b, 10, 5); }, 0, 0, false},
        // The cells would be read one place off: the table opens and says so.
        {"a field of width 0", [](std::string& b) { b[32 + 16] = 0; }, 1, 2, false},
        {"more records claimed than present", [](std::string& b) { b[4] = 10; }, 1, 2, false},
        {"cut inside the last row", [](std::string& b) { b.resize(b.size() - 3); }, 1, 1, false},
        {"an end-of-file byte", [](std::string& b) { b += '\x1A'; }, 1, 2, true},
        // FoxPro keeps 263 bytes after the 0x0D that ends the fields.
        {"bytes after the fields",
         [&](std::string& b) {
             b.insert(65, std::string(263, '\0'));
             put16(b, 8, 65 + 263);
         },
         1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = good;
        c.damage(b);
        writeAll(dir + "bad.dbf", b);
        Tdbf t;
        t.setfname(dir + "bad.dbf");
        EXPECT_EQ(t.getcols(), c.columns);
        EXPECT_EQ(t.records(), c.rows);
        EXPECT_LE(t.numOfRecords, t.records());
        EXPECT_EQ(t.err().empty(), c.whole) << t.err();
        if (c.columns == 0) {
            EXPECT_EQ(t.addrow(), -1);
        }
        if (c.whole) {
            EXPECT_EQ(column(t, 0), (std::vector<std::string>{"one", "two"}));
        }
    }
}

TEST_F(DbaseTest, DeclaredCodePagesAreReadAndWritten) {
    // naturalearth_lowres (geopandas) keeps "Côte d'Ivoire" in ISO 8859-1 and says so in its
    // ".cpg"; the same table declares its code page in its header's language driver byte instead,
    // or not at all, as other writers leave it.
    const std::string real = readAll(shapeFile("naturalearth_lowres.dbf"));
    if (real.empty()) GTEST_SKIP() << "no shapefile data (tools/shapedata.sh)";
    struct Case {
        const char* name;
        uint8_t driver;  // byte 29
        const char* cpg; // the ".cpg" beside it, none when null
        const char* ivoire;
        bool told;
    };
    const Case cases[] = {
        {"ISO 8859-1 in a .cpg", 0, "ISO-8859-1", "Côte d'Ivoire", false},
        {"Windows ANSI by the driver 0x57", 0x57, nullptr, "Côte d'Ivoire", false},
        {"Windows ANSI by the driver 0x03", 0x03, nullptr, "Côte d'Ivoire", false},
        {"a .cpg before the driver", 0x02, "1252", "Côte d'Ivoire", false},
        {"OEM 850 by the driver 0x02", 0x02, nullptr, "C¶te d'Ivoire", false},
        // Stored tables without a declaration are read in the OEM code page, as always.
        {"none declared", 0, nullptr, "C¶te d'Ivoire", false},
        // Any other code page is read as it is declared; one the system cannot convert is told.
        {"Cyrillic by the driver 0xC9", 0xC9, nullptr, "Cфte d'Ivoire", false},
        {"a code page no one has", 0, "99999", "C¶te d'Ivoire", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = real;
        b[29] = static_cast<char>(c.driver);
        const std::string path = dir + "ne.dbf";
        writeAll(path, b);
        std::filesystem::remove(dir + "ne.cpg");
        if (c.cpg) writeAll(dir + "ne.cpg", c.cpg);
        Tdbf t;
        t.setfname(path);
        EXPECT_EQ(!t.err().empty(), c.told) << t.err();
        const int name = t.ColumnFromName("name");
        ASSERT_GE(name, 0);
        bool found = false;
        for (int r = 0; r < t.records() && !found; ++r) found = t.getString(name, r) == c.ivoire;
        EXPECT_TRUE(found);
    }

    // A table declaring Windows ANSI is written in it, and keeps its declaration when rebuilt.
    const std::string path = table("ansi.dbf", {{"NAME", 'C', 20, 0}});
    std::string b = readAll(path);
    b[29] = 0x57;
    writeAll(path, b);
    {
        Tdbf t;
        t.setfname(path);
        ASSERT_TRUE(t.setStringValue(0, t.addrow(), "Côte"));
        t.AddColumn(ft_integer, 4, 0, "N");
        EXPECT_EQ(t.getString(0, 0), "Côte");
    }
    b = readAll(path);
    EXPECT_EQ(static_cast<uint8_t>(b[29]), 0x57);
    EXPECT_NE(b.find("C\xF4te"), std::string::npos);
    // UTF-8 by its ".cpg": a text cut to its field ends at a character's start.
    const std::string utf = table("utf.dbf", {{"NAME", 'C', 4, 0}});
    writeAll(dir + "utf.cpg", "UTF-8");
    {
        Tdbf t;
        t.setfname(utf);
        ASSERT_TRUE(t.setStringValue(0, t.addrow(), "abcé"));
        EXPECT_EQ(t.getString(0, 0), "abc");
        ASSERT_TRUE(t.setStringValue(0, 0, "éé"));
        EXPECT_EQ(t.getString(0, 0), "éé");
    }
}

TEST_F(DbaseTest, ReadOnlyTablesAreLeftAlone) {
    const std::string path = rows("ro.dbf", {"a", "b"});
    const std::string bytes = readAll(path);
    Tdbf reader;
    reader.readonly = true;
    reader.setfname(path);
    EXPECT_FALSE(reader.setStringValue(0, 0, "x"));
    EXPECT_EQ(reader.addrow(), -1);
    EXPECT_FALSE(reader.deleteRow(0));
    EXPECT_EQ(reader.records(), 2);
    reader.AddColumn(ft_integer, 5, 0, "N");
    reader.swapColumns(0, 0);
    EXPECT_EQ(reader.getcols(), 1);
    EXPECT_EQ(readAll(path), bytes);

    // A file the user may not write is worked on as a copy; the file stays as it was.
    ASSERT_TRUE(FileSetReadOnly(path, true));
    Tdbf copy;
    copy.setfname(path);
    EXPECT_NE(copy.workname, path);
    EXPECT_TRUE(copy.setStringValue(0, 0, "x"));
    EXPECT_EQ(copy.addrow(), 2);
    copy.AddColumn(ft_integer, 5, 0, "N");
    EXPECT_EQ(copy.getcols(), 2);
    EXPECT_EQ(copy.getString(0, 0), "x");
    EXPECT_EQ(readAll(path), bytes);
    const std::string work = copy.workname;
    copy.setfname("");
    EXPECT_FALSE(FileExists(work));
    FileSetReadOnly(path, false);
}

TEST_F(DbaseTest, ColumnEditsRebuildBesideTheTable) {
    const std::string path = table("edit.dbf", {{"NAME", 'C', 6, 0}, {"AMOUNT", 'C', 10, 0}});
    Tdbf t;
    t.setfname(path);
    for (const auto& [n, a] :
         std::vector<std::pair<std::string, std::string>>{{"one", "12"}, {"two", "abc"}, {"three", " 7,5"}}) {
        const int r = t.addrow();
        t.setStringValue(0, r, n);
        t.setStringValue(1, r, a);
    }
    const int before = t.recordsize;

    // A logical column after the first: one byte more a record, "N" in every row.
    t.InsertColumn(1, ft_boolean, 0, 0, "flag");
    ASSERT_EQ(t.getcols(), 3);
    EXPECT_EQ(t.recordsize, before + 1);
    EXPECT_EQ(t.ColumnName(1), "FLAG");
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t.getString(1, r), "N");
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"one", "two", "three"}));

    // Text to numbers with two decimals: 14 wide, right-aligned; what is no number is 0.
    t.AmendColumn(2, ft_double, 10, 2, "amount");
    EXPECT_EQ(t.ColumnType(2), ft_double);
    EXPECT_EQ(t.ColumnWidth(2), 14);
    EXPECT_EQ(cellBytes(path, 0, 2), "         12.00");
    EXPECT_EQ(t.getString(2, 1), "0.00");
    EXPECT_EQ(t.getDouble(2, 2), 7.5);
    EXPECT_EQ(u32(readAll(path), 4), 3u);

    // Only a new name: the records stay byte for byte.
    const std::string records = readAll(path).substr(t.headersize);
    t.AmendColumn(0, ft_string, 6, 0, "label");
    EXPECT_EQ(t.ColumnName(0), "LABEL");
    EXPECT_EQ(readAll(path).substr(t.headersize), records);
    t.renameColumn(1, "is set");
    EXPECT_EQ(t.ColumnName(1), "IS_SET");

    // A number that does not fit its new width refuses the whole change.
    t.setStringValue(0, 0, "1e30");
    const std::string whole = readAll(path);
    t.AmendColumn(0, ft_integer, 12, 0, "label");
    EXPECT_EQ(readAll(path), whole);
    EXPECT_EQ(t.ColumnType(0), ft_string);
    EXPECT_FALSE(t.err().empty());
    EXPECT_EQ(files(), (std::vector<std::string>{"edit.dbf"}));

    // Moves, swaps and deletions carry the data with the columns.
    t.MoveColumnLeft(0);
    EXPECT_EQ(readAll(path).substr(t.headersize), whole.substr(t.headersize));
    t.MoveColumnRight(0);
    EXPECT_EQ(t.ColumnName(0), "IS_SET");
    EXPECT_EQ(t.getString(1, 1), "two");
    t.swapColumns(0, 2);
    EXPECT_EQ(t.ColumnName(0), "AMOUNT");
    EXPECT_EQ(t.getString(0, 0), "12.00");
    t.DeleteColumn(1);
    EXPECT_EQ(t.getcols(), 2);
    EXPECT_EQ(t.ColumnName(1), "IS_SET");
    t.DeleteColumns({0, 7});
    EXPECT_EQ(t.getcols(), 1);
    EXPECT_EQ(t.getString(0, 2), "N");
    t.DeleteColumns({0});
    EXPECT_EQ(t.getcols(), 1);
    EXPECT_EQ(files(), (std::vector<std::string>{"edit.dbf"}));

    // Definitions from a file: fields the table lacks, with their defaults.
    writeAll(dir + "more.txt", "IS_SET,1,L,0\r\nQTY,5,N,0\r\nPRICE,8,N,2\r\nWHEN,8,D,0\r\nNOTE,4,C,0\r\n");
    t.appendcolumns(dir + "more.txt");
    ASSERT_EQ(t.getcols(), 5);
    EXPECT_EQ(cellBytes(path, 1, 1), "    0");
    EXPECT_EQ(t.getString(2, 1), "0.00");
    EXPECT_EQ(t.getDate(3, 2), Date());
    EXPECT_EQ(cellBytes(path, 0, 4), "    ");
    EXPECT_EQ(t.getString(0, 0), "N");
}

TEST_F(DbaseTest, ExtractsAndTextExports) {
    const std::string path = table("keys.dbf", {{"ID", 'C', 4, 0}, {"TEXT", 'C', 12, 0}});
    Tdbf t;
    t.setfname(path);
    const std::vector<std::string> texts = {"plain", "a, b", "say \"hi\"", "two\r\nlines", "last", "x"};
    for (size_t i = 0; i < texts.size(); ++i) {
        const int r = t.addrow();
        t.setStringValue(0, r, "k" + std::to_string(i));
        t.setStringValue(1, r, texts[i]);
    }
    // By keys, in the keys' order; keys that find nothing are passed over.
    TStringList keys;
    for (const char* k : {"K4", "k1", "zz"}) keys.Add(k);
    t.makeExtract(dir + "extract.dbf", &keys, 0);
    Tdbf e;
    e.setfname(dir + "extract.dbf");
    EXPECT_EQ(column(e, 0), (std::vector<std::string>{"k4", "k1"}));
    EXPECT_EQ(u32(readAll(dir + "extract.dbf"), 4), 2u);
    writeAll(dir + "keys.txt", "k2\nk0\n");
    t.makeExtract(dir + "extract.dbf", dir + "keys.txt", 0);
    e.setfname(dir + "extract.dbf");
    EXPECT_EQ(column(e, 0), (std::vector<std::string>{"k2", "k0"}));
    // By row numbers; rows outside the table are passed over.
    t.makeExtractFromRowNumbers(dir + "rows.dbf", {5, 99, -1, 0});
    e.setfname(dir + "rows.dbf");
    EXPECT_EQ(column(e, 0), (std::vector<std::string>{"k5", "k0"}));
    EXPECT_EQ(u32(readAll(dir + "rows.dbf"), 4), 2u);
    // Never over the table itself.
    const std::string own = readAll(path);
    t.makeExtractFromRowNumbers(path, {0});
    EXPECT_EQ(readAll(path), own);

    // Comma-separated text: values that need it in quotes.
    t.saveAsCSV(dir + "all.csv", true, {});
    EXPECT_EQ(readAll(dir + "all.csv"), "ID,TEXT\r\nk0,plain\r\nk1,\"a, b\"\r\nk2,\"say \"\"hi\"\"\"\r\n"
                                        "k3,\"two\r\nlines\"\r\nk4,last\r\nk5,x\r\n");
    t.saveAsCSV(dir + "one.csv", false, {4});
    EXPECT_EQ(readAll(dir + "one.csv"), "k4,last\r\n");
    t.listValues(dir + "keys.txt", 0, dir + "list.csv", "TEXT,nothing,ID");
    EXPECT_EQ(readAll(dir + "list.csv"), "\"say \"\"hi\"\"\",k2\r\nplain,k0\r\n");

    // Values and deletions by key.
    writeAll(dir + "update.txt", "k1,changed\nzz,none\n");
    t.updateData(dir + "update.txt", "TEXT", 0);
    EXPECT_EQ(t.getString(1, 1), "changed");
    writeAll(dir + "delete.txt", "k0\nk5\n");
    t.deleteData(dir + "delete.txt", 0);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"k1", "k2", "k3", "k4"}));
}

// Rows as both programs give them: "|" between values, dates as yyyy-mm-dd, logicals True and
// False, numbers as Python prints them, an empty text empty.
std::string dbfreadRows(const std::string& path, const std::string& encoding) {
    return run("/usr/bin/python3 -c \"import dbfread, sys\n"
               "t = dbfread.DBF(sys.argv[1]" + (encoding.empty() ? "" : ", encoding='" + encoding + "'") + ")\n"
               "print('|'.join(t.field_names))\n"
               "for r in t: print('|'.join('' if v is None else str(v) for v in r.values()))\" " +
               path + " 2>&1");
}

std::string ogrinfoRows(const std::string& path) {
    // One "  NAME (Type) = value" line per field of each feature.
    std::istringstream in(run("ogrinfo -ro -al -q " + path));
    std::string line, out, names, row;
    bool first = true;
    auto flush = [&] {
        if (row.empty()) return;
        if (first) out += names + "\n";
        first = false;
        out += row.substr(1) + "\n";
        row.clear();
        names.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("OGRFeature", 0) == 0) flush();
        const size_t eq = line.find(" = ");
        if (line.rfind("  ", 0) != 0 || eq == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, line.find(" (")));
        std::string value = line.substr(eq + 3);
        if (value == "(null)") value.clear();
        if (line.find("(Date)") != std::string::npos) std::replace(value.begin(), value.end(), '/', '-');
        if (line.find("(Real)") != std::string::npos) {
            // As Python prints a float: the shortest digits, ".0" for a whole number.
            double d = 0;
            EXPECT_TRUE(TryStrToFloatDot(value, d)) << value;
            char buf[32] = {};
            value.assign(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
            if (value.find_first_of(".e") == std::string::npos) value += ".0";
        }
        if (value == "Y" || value == "T") value = "True";
        if (value == "N" || value == "F") value = "False";
        names += (names.empty() ? "" : "|") + name;
        row += "|" + value;
    }
    flush();
    return out;
}

TEST_F(DbaseTest, OurTablesReadTheSameInOgrinfoAndDbfread) {
    KX_NEEDS(haveTool("ogrinfo --version") && haveTool("/usr/bin/python3 -c 'import dbfread'"),
             "ogrinfo or dbfread (tools/deps.sh installs them)");
    const std::string path = table(
        "shared.dbf", {{"NAME", 'C', 12, 0}, {"VALUE", 'N', 8, 2}, {"FLAG", 'L', 1, 0}, {"DAY", 'D', 8, 0}});
    Tdbf t;
    t.setfname(path);
    const std::vector<std::tuple<std::string, double, bool, std::string>> data = {
        {"one", 1.5, true, "2024-03-05"},
        {"two, three", -2.25, false, "1999 December 31"},
        {"", 0, false, "20000229"}};
    for (const auto& [name, value, flag, day] : data) {
        const int r = t.addrow();
        t.setStringValue(0, r, name);
        t.setDoubleValue(1, r, value);
        t.setBooleanValue(2, r, flag);
        t.setStringValue(3, r, day);
    }
    // Rebuilt tables read the same: a column inserted and one amended.
    t.InsertColumn(1, ft_integer, 0, 0, "count");
    t.AmendColumn(0, ft_string, 20, 0, "name");
    const std::string expected = "NAME|COUNT|VALUE|FLAG|DAY\n"
                                 "one|0|1.5|True|2024-03-05\n"
                                 "two, three|0|-2.25|False|1999-12-31\n"
                                 "|0|0.0|False|2000-02-29\n";
    EXPECT_EQ(dbfreadRows(path), expected);
    EXPECT_EQ(ogrinfoRows(path), expected);

    // The builder's own example, logical field 4 wide: 129 bytes, records of 23. (dbfread takes
    // logical fields of width 1 only.)
    const std::string abc = table("abc.dbf", {{"A", 'C', 10, 0}, {"B", 'N', 8, 2}, {"C", 'L', 4, 0}});
    t.setfname(abc);
    const int r = t.addrow();
    t.setStringValue(0, r, "x");
    t.setDoubleValue(1, r, 12.25);
    t.setBooleanValue(2, r, true);
    EXPECT_EQ(readAll(abc).size(), 129u + 23u);
    EXPECT_EQ(ogrinfoRows(abc), "A|B|C\nx|12.25|True\n");
}

TEST(CodePage, TablesAreThoseOfPythonsCodecs) {
    for (const int page : {437, 850}) {
        SCOPED_TRACE(page);
        const std::string python =
            run("/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(bytes(range(256))"
                ".decode('cp" +
                std::to_string(page) + "').encode('utf-8'))\"");
        std::string all;
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
        ASSERT_FALSE(python.empty());
        EXPECT_EQ(oemToUtf8(all, page), python);
        EXPECT_EQ(utf8ToOem(python, page), all);
    }
    EXPECT_EQ(utf8ToOem("€ and ☃", 850), "? and ?");
    EXPECT_EQ(oemCodePageOf("United States"), 437);
    EXPECT_EQ(oemCodePageOf("Germany"), 850);
    EXPECT_EQ(oemCodePageOf(""), 850);
}

TEST_F(DbaseTest, AFieldWithoutWidthTakesNoValue) {
    // Found by the fuzz target: a logical field of width 0 took "Y" and read false.
    writeAll(dir + "zero.dbf", readAll(std::string(KX_TEST_DATA) + "/fuzz/dbase/logical-field-of-width-0"));
    Tdbf t;
    t.setfname(dir + "zero.dbf");
    ASSERT_GE(t.getcols(), 2);
    ASSERT_EQ(t.ColumnWidth(1), 0);
    const int r = t.addrow();
    EXPECT_FALSE(t.setBooleanValue(1, r, true));
    EXPECT_FALSE(t.err().empty());
}

TEST_F(DbaseTest, AColumnOfAnotherKindMadeANumberLeavesTheFieldsAfterIt) {
    // A date (or memo) cell made a number kept its old width: every field after it moved by the
    // difference, and their text was cut apart.
    const std::string path = table("kinds.dbf", {{"DAY", 'D', 8, 0}, {"NAME", 'C', 6, 0}});
    Tdbf t;
    t.setfname(path);
    for (const auto& [day, name] :
         std::vector<std::pair<std::string, std::string>>{{"20240305", "one"}, {"19991231", "two"}}) {
        const int r = t.addrow();
        t.setStringValue(0, r, day);
        t.setStringValue(1, r, name);
    }
    t.AmendColumn(0, ft_integer, 0, 0, "day");
    EXPECT_EQ(t.ColumnWidth(0), 12);
    EXPECT_EQ(cellBytes(path, 0, 0), "    20240305");
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"one", "two"}));
    KX_NEEDS(haveTool("/usr/bin/python3 -c 'import dbfread'"), "dbfread (tools/deps.sh installs it)");
    EXPECT_EQ(dbfreadRows(path, ""), "DAY|NAME\n20240305|one\n19991231|two\n");
}

namespace {

// The dBase tables tools/importdata.sh has ogr2ogr write in other code pages, with ogr2ogr's
// reading of each ($KX_IMPORT_DIR, else build/importdata of the source tree).
std::string importDbf(const std::string& name) {
    const char* env = std::getenv("KX_IMPORT_DIR");
    const std::string root =
        env && *env ? IncludeTrailingPathDelimiter(env)
                    : ExpandFileName(std::string(KX_TEST_DATA) + "/../../build/importdata") + "/";
    return root + "dbf/" + name;
}

} // namespace

TEST_F(DbaseTest, CodePagesGdalDeclaresAreReadAsGdalReadsThem) {
    // ogr2ogr's tables in CP866, CP1251 and CP932 (declared in a ".cpg"): CP866 read "Москва" as
    // "î«ß¬óá", the others alike, with only a word that the code page is not read.
    if (!FileExists(importDbf("cp866.dbf"))) GTEST_SKIP() << "no import data (tools/importdata.sh)";
    for (const char* name : {"cp866", "cp1251", "cp932"}) {
        SCOPED_TRACE(name);
        const std::vector<std::vector<std::string>> gdal = readCsv(importDbf(std::string(name) + ".csv"));
        ASSERT_EQ(gdal.size(), 4u);
        // A copy, so that the extract and the rewrite below touch nothing of the data.
        for (const char* ext : {".dbf", ".cpg"})
            std::filesystem::copy_file(importDbf(std::string(name) + ext), dir + name + ext,
                                       std::filesystem::copy_options::overwrite_existing);
        const std::string path = dir + name + ".dbf";
        {
            Tdbf t;
            t.setfname(path);
            EXPECT_EQ(t.err(), "");
            ASSERT_EQ(t.records(), 3);
            const int col = t.ColumnFromName("name");
            ASSERT_GE(col, 0);
            for (int r = 0; r < 3; ++r) EXPECT_EQ(t.getString(col, r), gdal[static_cast<size_t>(r) + 1][1]);
            // Written in the declared code page and read back; a character the page lacks is "?", and
            // a double-byte character is never cut in two.
            ASSERT_TRUE(t.setStringValue(col, 0, gdal[3][1] + gdal[2][1]));
            const std::string back = t.getString(col, 0);
            EXPECT_EQ(back.rfind(gdal[3][1], 0), 0u) << back;
            ASSERT_TRUE(t.setStringValue(col, 1, "€ " + gdal[1][1]));
            EXPECT_EQ(t.getString(col, 1), (std::string(name) == "cp1251" ? "€ " : "? ") + gdal[1][1]);
            // An extract keeps the declaration: its ".cpg" goes with it (the extract read "café"
            // back as "caf├®").
            std::filesystem::remove(dir + "extract.cpg");
            WriteFileBytes(dir + "stale.cpg", "UTF-8");
            std::filesystem::copy_file(dir + "stale.cpg", dir + "extract.cpg");
            t.makeExtractFromRowNumbers(dir + "extract.dbf", {2, 1});
            EXPECT_EQ(t.err(), "");
        }
        Tdbf x;
        x.setfname(dir + "extract.dbf");
        EXPECT_EQ(x.err(), "");
        ASSERT_EQ(x.records(), 2);
        EXPECT_EQ(x.getString(x.ColumnFromName("name"), 0), gdal[3][1]);
        // GDAL reads the extract as it reads the table.
        const std::string gdalExtract = dir + "extract.csv";
        std::filesystem::remove(gdalExtract);
        ASSERT_EQ(std::system(
                      ("ogr2ogr -f CSV '" + gdalExtract + "' '" + dir + "extract.dbf' 2>/dev/null").c_str()),
                  0);
        const std::vector<std::vector<std::string>> again = readCsv(gdalExtract);
        ASSERT_EQ(again.size(), 3u);
        EXPECT_EQ(again[1][1], gdal[3][1]);
    }
    // A table of no bytes says so (its err was empty).
    writeAll(dir + "empty.dbf", "");
    Tdbf empty;
    empty.setfname(dir + "empty.dbf");
    EXPECT_EQ(empty.getcols(), 0);
    EXPECT_NE(empty.err().find("empty"), std::string::npos) << empty.err();
}
