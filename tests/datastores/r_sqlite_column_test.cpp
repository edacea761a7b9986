// The column value of the cursor: values read on first request by type, values held and written
// once, the column's minimum and maximum, and files and databases kept in a blob; what is written
// is checked with Python's sqlite3.
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(LiteColumn, ValuesReadByTypeOnFirstRequest) {
    const std::string dir = liteDir("column-read");
    TestDb db(dir + "c.db");
    db.exec({"CREATE TABLE t (s TEXT, n INTEGER, x REAL, b BLOB)",
             "INSERT INTO t VALUES (NULL, 42, 1.23456789, x'01020304')",
             // An apostrophe as older files kept it: doubled.
             "INSERT INTO t VALUES ('it''''s', NULL, NULL, x'')",
             "INSERT INTO t VALUES ('', 5000000000, -2.5, NULL)"});
    TliteRead lr(&db.db, "t");
    ASSERT_TRUE(lr.tableexists);
    ASSERT_TRUE(lr.StartRead("", "ROWID"));

    ASSERT_TRUE(lr.nextRow());
    TLiteColumn* s = lr.namedItem("s");
    TLiteColumn* n = lr.namedItem("n");
    TLiteColumn* x = lr.namedItem("x");
    TLiteColumn* b = lr.namedItem("b");
    EXPECT_EQ(s->s(), "");
    EXPECT_TRUE(s->null());
    EXPECT_FALSE(s->used); // an absent value is asked of the row again
    EXPECT_EQ(n->i(), 42);
    EXPECT_EQ(n->s(), "42");
    EXPECT_FALSE(n->null());
    EXPECT_EQ(x->s(), "1.234568");
    x->decplaces = 2;
    x->used = false;
    EXPECT_EQ(x->s(), "1.23");
    EXPECT_EQ(b->s(), "xxxx");
    ASSERT_NE(b->mem(), nullptr);
    EXPECT_EQ(bytesOf(*b->mem()), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(b->memDirect()->Size(), 4);

    ASSERT_TRUE(lr.nextRow());
    EXPECT_EQ(s->s(), "it's");
    EXPECT_TRUE(n->null());
    EXPECT_EQ(n->i(), 0);
    EXPECT_EQ(b->mem(), nullptr); // a blob of no bytes
    EXPECT_TRUE(b->null());
    EXPECT_EQ(b->s(), "");

    ASSERT_TRUE(lr.nextRow());
    EXPECT_TRUE(s->null()); // empty text counts as absent
    EXPECT_EQ(n->s(), "5000000000");
    EXPECT_EQ(n->i(), 705032704); // cut to 32 bits, as the connection's integers are
    EXPECT_DOUBLE_EQ(x->d(), -2.5);
    // A NULL blob: an empty stream, never the previous row's bytes.
    EXPECT_EQ(b->memDirect()->Size(), 0);

    EXPECT_FALSE(lr.nextRow());
    EXPECT_TRUE(lr.validRead);
    // No row any more: every value is absent.
    n->used = false;
    EXPECT_TRUE(n->null());
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteColumn, RealsShowTheDecimalsTheyNeed) {
    const std::string dir = liteDir("column-reals");
    TestDb db(dir + "r.db");
    db.exec({"CREATE TABLE t (x REAL)"});
    for (const char* v : {"0.1", "1.0", "1e20", "-1e-7", "2.0000001", "1.2349999999", "123.456789012", "-0.5",
                          "0.0000005", "999999.9999996", "0.125", "9e999", "-9e999"})
        db.exec({std::string("INSERT INTO t VALUES (") + v + ")"});
    TliteRead lr(&db.db, "t");
    ASSERT_TRUE(lr.StartRead());
    int rows = 0;
    while (lr.nextRow()) {
        TLiteColumn* x = lr.item(0);
        for (const int decimals : {0, 1, 2, 3, 6, 10}) {
            x->decplaces = decimals;
            x->used = false;
            EXPECT_EQ(x->s(), os->DoubleToString(x->d(), decimals > 0 ? decimals : 6))
                << x->d() << " " << decimals;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 13);
}

TEST(LiteColumn, MaximumAndMinimumOverTheTable) {
    const std::string dir = liteDir("column-max");
    TestDb db(dir + "m.db");
    db.exec({"CREATE TABLE t (s TEXT, n INTEGER, x REAL, b BLOB)",
             "INSERT INTO t VALUES ('10', 3, 0.5, x'01')", "INSERT INTO t VALUES ('9', -7, 2.75, x'02')"});
    TliteRead lr(&db.db, "t");
    EXPECT_DOUBLE_EQ(lr.namedItem("s")->max(), 9); // the text maximum, read as a number
    EXPECT_DOUBLE_EQ(lr.namedItem("s")->min(), 10);
    EXPECT_DOUBLE_EQ(lr.namedItem("n")->max(), 3);
    EXPECT_DOUBLE_EQ(lr.namedItem("n")->min(), -7);
    EXPECT_DOUBLE_EQ(lr.namedItem("x")->max(), 2.75);
    EXPECT_DOUBLE_EQ(lr.namedItem("b")->max(), 0);
    EXPECT_DOUBLE_EQ(lr.namedItem("nosuch")->max(), 0);
    EXPECT_EQ(db->state(), 0);
}

TEST(LiteColumn, HeldValuesAreWrittenOnceAndExactly) {
    const std::string dir = liteDir("column-write");
    const std::string file = dir + "w.db";
    TestDb db(file);
    db.exec({"CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, n INTEGER, x REAL, big INTEGER, b BLOB)",
             "INSERT INTO t VALUES (1, NULL, 1, 0.1, 5000000000, x'AABB')"});
    TliteRead lr(&db.db, "t");
    // Every value read, then some changed: the others are written back as they were.
    ASSERT_TRUE(lr.getRow("id = 1", true));
    TLiteColumn* s = lr.namedItem("s");
    EXPECT_TRUE(s->null());
    s->sets("it's");
    EXPECT_FALSE(s->null()); // a value set is present, and stays held
    EXPECT_EQ(s->s(), "it's");
    lr.namedItem("n")->setd(2.5);
    lr.namedItem("x")->setd(1e-7);
    lr.namedItem("b")->sets("text"); // nothing stored in a blob column, the blob kept
    ASSERT_TRUE(lr.update("id = 1"));
    EXPECT_EQ(pyQuery(file, "SELECT s, n, typeof(x), x, big, hex(b) FROM t"),
              "it's|2|real|1e-07|5000000000|AABB");

    // Rounding of reals to integers: halves to the even neighbour.
    struct Case {
        double value;
        const char* stored;
    };
    for (const Case c : {Case{2.5, "2"}, Case{3.5, "4"}, Case{-2.5, "-2"}, Case{2.4999, "2"}}) {
        lr.namedItem("n")->setd(c.value);
        ASSERT_TRUE(lr.update("id = 1"));
        EXPECT_EQ(pyQuery(file, "SELECT n FROM t"), c.stored) << c.value;
    }

    // NULL, a stream and XY points.
    TMemoryStream blob;
    setBytes(blob, "bytes");
    lr.namedItem("s")->setNull(true);
    EXPECT_TRUE(lr.namedItem("s")->null());
    lr.namedItem("b")->setmem(&blob);
    EXPECT_FALSE(lr.namedItem("b")->null());
    ASSERT_TRUE(lr.update("id = 1"));
    EXPECT_EQ(pyQuery(file, "SELECT typeof(s), b FROM t"), "null|b'bytes'");
    const TpolyXyValues rings = {{{0, 0}, {1.5, 2}, {0, 0}}};
    lr.namedItem("b")->setxy(rings);
    ASSERT_TRUE(lr.update("id = 1"));
    ASSERT_TRUE(lr.getRow("id = 1", true));
    TpolyXyValues back;
    EXPECT_TRUE(lr.namedItem("b")->getXY(back));
    EXPECT_EQ(back, rings);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteColumn, AssignKeepsTheSourceRowAsItIs) {
    const std::string dir = liteDir("column-assign");
    TestDb db(dir + "a.db");
    db.exec({"CREATE TABLE src (s TEXT, n INTEGER, b BLOB)", "CREATE TABLE dst (s TEXT, n INTEGER, b BLOB)",
             "INSERT INTO src VALUES ('a''''b', NULL, x'0102')", "INSERT INTO dst VALUES ('old', 5, NULL)"});
    TliteRead from(&db.db, "src");
    TliteRead to(&db.db, "dst");
    ASSERT_TRUE(from.StartRead());
    ASSERT_TRUE(from.nextRow());
    for (int i = 0; i < 3; ++i) to.item(i)->assign(from.item(i));
    from.finishRead();
    ASSERT_TRUE(to.update("ROWID = 1"));
    // The text without folding, a NULL number still NULL, the blob copied.
    EXPECT_EQ(pyQuery(dir + "a.db", "SELECT s, typeof(n), hex(b) FROM dst"), "a''b|null|0102");
}

TEST(LiteColumn, FilesAndDatabasesKeptInABlob) {
    const std::string dir = liteDir("column-files");
    const std::string file = dir + "f.db";
    TestDb db(file);
    db.exec({"CREATE TABLE t (id INTEGER PRIMARY KEY, b BLOB, s TEXT)",
             "INSERT INTO t VALUES (1, x'00FF10', 'x')", "INSERT INTO t VALUES (2, NULL, 'y')"});
    TliteRead lr(&db.db, "t");
    ASSERT_TRUE(lr.getRow("id = 1", true));
    TLiteColumn* b = lr.namedItem("b");

    // Out into files: a named one, and temporary ones that are each new.
    ASSERT_TRUE(b->openFile(dir + "out.bin"));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir + "out.bin", bytes));
    EXPECT_EQ(bytes, std::string("\x00\xFF\x10", 3));
    std::string first, second, odd;
    ASSERT_TRUE(b->openFile(first, "bin"));
    ASSERT_TRUE(b->openFile(second, "bin"));
    EXPECT_NE(first, second);
    EXPECT_EQ(ExtractFileExt(first), ".bin");
    ASSERT_TRUE(b->openFile(odd, "../../x")); // an extension that is no extension
    EXPECT_EQ(ExtractFileExt(odd), ".tmp");
    EXPECT_EQ(ExtractFilePath(odd), ExtractFilePath(first));
    EXPECT_FALSE(lr.namedItem("s")->openFile(dir + "text.bin")); // not a blob column
    for (const std::string& f : {first, second, odd}) std::filesystem::remove(f);

    // In from files: one that cannot be read leaves the blob, and is not deleted.
    EXPECT_FALSE(b->storeFile(dir + "missing.bin"));
    EXPECT_FALSE(b->closeFile(dir + "missing.bin"));
    WriteFileBytes(dir + "in.bin", "new bytes");
    ASSERT_TRUE(b->closeFile(dir + "in.bin"));
    EXPECT_FALSE(FileExists(dir + "in.bin"));
    ASSERT_TRUE(lr.update("id = 1"));
    EXPECT_EQ(pyQuery(file, "SELECT b FROM t WHERE id = 1"), "b'new bytes'");

    // A database in a blob: none in an empty blob; one made, closed back into the blob and read
    // by Python from there.
    ASSERT_TRUE(lr.getRow("id = 2", true));
    std::unique_ptr<TliteDB> inner;
    EXPECT_FALSE(b->openDB(inner));
    EXPECT_EQ(inner, nullptr);
    b->closeDB(inner); // nothing to close
    {
        TliteDB made;
        made.setfile(dir + "inner.db");
        made.ExecSQL("CREATE TABLE kept (v TEXT)");
        made.ExecSQL("INSERT INTO kept VALUES ('first')");
    }
    ASSERT_TRUE(b->closeFile(dir + "inner.db"));
    ASSERT_TRUE(lr.update("id = 2"));
    ASSERT_TRUE(lr.getRow("id = 2", true));
    ASSERT_TRUE(b->openDB(inner));
    ASSERT_NE(inner, nullptr);
    const std::string innerFile = inner->database();
    EXPECT_EQ(inner->getColumnValue("kept", "v", "1"), "first");
    inner->ExecSQL("INSERT INTO kept VALUES ('second')");
    b->closeDB(inner);
    EXPECT_EQ(inner, nullptr);
    EXPECT_FALSE(FileExists(innerFile));
    ASSERT_TRUE(lr.update("id = 2"));
    std::string blob;
    {
        TMemoryStream m;
        ASSERT_TRUE(db->getColumnBlob("t", "b", "id = 2", &m));
        blob = bytesOf(m);
    }
    WriteFileBytes(dir + "fromblob.db", blob);
    EXPECT_EQ(pyQuery(dir + "fromblob.db", "SELECT v FROM kept ORDER BY v"), "first\nsecond");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}
