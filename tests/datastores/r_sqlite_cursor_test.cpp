// The table cursor's reading: its columns and integer key, full and partial reads with filters
// and orders, row positions, rows by key, single cells, values by filter and incremental blobs.
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table of five rows: id 1..5, name e..a, a blob in rows 1 and 2.
void fiveRows(TestDb& db) {
    db.exec({"CREATE TABLE t (id INTEGER, name TEXT, y INTEGER, x INTEGER, b BLOB)",
             "INSERT INTO t VALUES (1, 'e', 2, 1, x'0102')", "INSERT INTO t VALUES (2, 'D', 2, 1, x'03')",
             "INSERT INTO t VALUES (3, 'c', 2, 0, NULL)", "INSERT INTO t VALUES (4, 'B', 1, 1, NULL)",
             "INSERT INTO t VALUES (5, 'a', 2, 1, NULL)"});
}

// The ids the read yields, in order.
std::string ids(TliteRead& lr) {
    std::string result;
    while (lr.nextRow()) result += lr.namedItem("id")->s();
    return result;
}

} // namespace

TEST(LiteCursor, ColumnsAndTheIntegerKey) {
    const std::string dir = liteDir("cursor-columns");
    TestDb db(dir + "k.db");
    db.exec({"CREATE TABLE bracketed ([id] INTEGER PRIMARY KEY, v TEXT)",
             "CREATE TABLE plainkey (id INTEGER PRIMARY KEY, v TEXT)",
             "CREATE TABLE textkey (k TEXT PRIMARY KEY, v TEXT)",
             "CREATE TABLE twokeys (a INTEGER, b INTEGER, PRIMARY KEY (a, b))"});
    db->startTable("library");
    db->addPrimaryKeyField("id", 3);
    db->addField("v", 1);
    ASSERT_GE(db->finishTable(), 0);

    struct Case {
        const char* table;
        const char* key; // the column marked primary, "" for none
    };
    const Case cases[] = {
        {"bracketed", "id"}, {"plainkey", "id"}, {"library", "id"}, {"textkey", ""}, {"twokeys", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        TliteRead lr(&db.db, c.table);
        ASSERT_TRUE(lr.tableexists);
        std::string key;
        for (int i = 0; i < lr.columns()->Count(); ++i)
            if (lr.item(i)->primary) key += lr.columns()->Strings(i);
        EXPECT_EQ(key, c.key);
    }

    // No table: no columns, and every column asked for is the dummy.
    for (const char* name : {"", "nosuch"}) {
        TliteRead lr(&db.db, name);
        EXPECT_FALSE(lr.tableexists);
        EXPECT_EQ(lr.columns()->Count(), 0);
        EXPECT_EQ(lr.item(0), lr.dummycol.get());
        EXPECT_EQ(lr.namedItem("v"), lr.dummycol.get());
    }
    TliteRead none(nullptr, "plainkey");
    EXPECT_FALSE(none.tableexists);
    EXPECT_FALSE(none.StartRead());
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    // Field-type codes and positions; with ROWID first every position moves up by one.
    TliteRead lr(&db.db, "plainkey");
    EXPECT_EQ(lr.item(0)->ftType, 3);
    EXPECT_EQ(lr.item(1)->ftType, 1);
    EXPECT_EQ(lr.item(1)->index, 1);
    lr.setWithRowID(true);
    EXPECT_EQ(lr.item(1)->index, 2);
    lr.setWithRowID(false);
    EXPECT_EQ(lr.item(1)->index, 1);
}

TEST(LiteCursor, ReadsWithFiltersAndOrders) {
    const std::string dir = liteDir("cursor-reads");
    TestDb db(dir + "r.db");
    fiveRows(db);
    TliteRead lr(&db.db, "t");

    ASSERT_TRUE(lr.StartRead());
    EXPECT_EQ(ids(lr), "12345");
    EXPECT_TRUE(lr.validRead);
    EXPECT_FALSE(lr.nextRow()); // finished, and stays so
    EXPECT_EQ(lr.stmt, nullptr);
    EXPECT_EQ(lr.rows(), 5);

    // A standing filter joined with the read's, and an order by name ignoring case, descending.
    lr.setwherestr("y = 2");
    ASSERT_TRUE(lr.StartRead("x = 1", "-name"));
    EXPECT_EQ(ids(lr), "125");
    ASSERT_TRUE(lr.StartRead("x = 1", "name"));
    EXPECT_EQ(ids(lr), "521");
    ASSERT_TRUE(lr.StartRead("", "id DESC")); // an order with its own direction gets no collation
    EXPECT_EQ(ids(lr), "5321");
    // The statement as built, told by a read that fails on an unknown order column.
    EXPECT_FALSE(lr.StartRead("x = 1", "-nosuch"));
    ASSERT_FALSE(db.sqls.empty());
    EXPECT_EQ(db.sqls.back(), "SELECT * FROM `t` WHERE y = 2 AND x = 1 ORDER BY nosuch COLLATE NOCASE DESC");
    lr.setwherestr("");
    db.reports.clear();

    // LIKE of the empty pattern compares with the empty text, outside literals only.
    db.exec(
        {"INSERT INTO t VALUES (6, '', 0, 0, NULL)", "INSERT INTO t VALUES (7, 'x LIKE ''', 0, 0, NULL)"});
    ASSERT_TRUE(lr.StartRead("name like ''"));
    EXPECT_EQ(ids(lr), "6");
    ASSERT_TRUE(lr.StartRead("name = 'x LIKE '''"));
    EXPECT_EQ(ids(lr), "7");
    EXPECT_TRUE(lr.exists("name LIKE ''"));

    // A partial read: the named columns only, the others out of it.
    ASSERT_TRUE(lr.StartPartialRead("`name`, 'id'", "id = 2"));
    ASSERT_TRUE(lr.nextRow());
    EXPECT_EQ(lr.namedItem("name")->startIndex, 0);
    EXPECT_EQ(lr.namedItem("name")->s(), "D");
    EXPECT_EQ(lr.namedItem("id")->i(), 2);
    EXPECT_EQ(lr.namedItem("y")->startIndex, -1);
    EXPECT_TRUE(lr.namedItem("y")->null());
    EXPECT_EQ(lr.rawitem(1)->s(), "2");
    EXPECT_EQ(lr.rawitem(2), lr.dummycol.get());
    lr.finishRead();
    EXPECT_EQ(db->state(), 0);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
    // An unknown column refuses the read (with the error box).
    EXPECT_FALSE(lr.StartPartialRead("name, nosuch", ""));
    EXPECT_EQ(lr.stmt, nullptr);

    // With ROWID first.
    lr.setWithRowID(true);
    ASSERT_TRUE(lr.StartRead("id = 4"));
    ASSERT_TRUE(lr.nextRow());
    EXPECT_EQ(lr.rowid(), 4);
    EXPECT_EQ(lr.namedItem("name")->s(), "B");
    lr.finishRead();

    // The row event fires once per row.
    int seen = 0;
    lr.onNextRow = [&seen](TObject*) { ++seen; };
    ASSERT_TRUE(lr.StartRead("id < 3"));
    while (lr.nextRow()) {
    }
    EXPECT_EQ(seen, 2);
}

TEST(LiteCursor, RowPositionsKeysAndCells) {
    const std::string dir = liteDir("cursor-rows");
    TestDb db(dir + "p.db");
    fiveRows(db);
    db.exec({"CREATE TABLE empty (v TEXT)"});
    TliteRead lr(&db.db, "t");

    // Single cells fill the id list first; beyond it the empty result.
    EXPECT_TRUE(lr.idList.empty());
    EXPECT_EQ(lr.getstr(1, 3), "B");
    EXPECT_EQ(lr.idList, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(lr.getstr(0, 0), "1");
    EXPECT_EQ(lr.getstr(4, 0), "xxxx");
    EXPECT_EQ(lr.getstr(1, 5), "");
    EXPECT_EQ(lr.getstr(9, 0), "");
    ASSERT_NE(lr.getmem(4, 1), nullptr);
    EXPECT_EQ(bytesOf(*lr.getmem(4, 0)), std::string("\x01\x02", 2));
    EXPECT_EQ(lr.getmem(4, 2), nullptr);
    EXPECT_EQ(lr.getmem(4, 5), nullptr);
    EXPECT_FALSE(lr.getNull(4, 0));
    EXPECT_TRUE(lr.getNull(4, 2));
    EXPECT_TRUE(lr.getNull(4, 5));

    lr.refreshIDs("y = 2", "name COLLATE NOCASE");
    EXPECT_EQ(lr.idList, (std::vector<int64_t>{5, 3, 2, 1}));
    EXPECT_EQ(lr.rows(), 4);
    ASSERT_TRUE(lr.gotorow(1));
    EXPECT_EQ(lr.namedItem("name")->s(), "c");
    lr.finishRead();
    EXPECT_FALSE(lr.gotorow(4));
    ASSERT_TRUE(lr.gotoLastRow());
    EXPECT_EQ(lr.namedItem("id")->i(), 5);
    lr.finishRead();
    ASSERT_TRUE(lr.gotoLastRow("x = 1 AND y = 2"));
    EXPECT_EQ(lr.namedItem("id")->i(), 5);
    lr.finishRead();
    // A cell in place: valid until the read is finished.
    lr.refreshIDs();
    const void* cell = lr.gotocolrow(4, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(std::memcmp(cell, "\x01\x02", 2), 0);
    EXPECT_EQ(lr.gotocolrow(4, 2), nullptr);
    EXPECT_EQ(lr.gotocolrow(4, 7), nullptr);
    lr.finishRead();

    // Rows by key and by position.
    ASSERT_TRUE(lr.getRow("name", "c"));
    EXPECT_EQ(lr.namedItem("id")->i(), 3);
    ASSERT_TRUE(lr.getRow("id", "4"));
    EXPECT_EQ(lr.namedItem("name")->s(), "B");
    EXPECT_FALSE(lr.getRow("nosuch", "1"));
    ASSERT_TRUE(lr.getRow(0, false));
    EXPECT_EQ(lr.row(), 0);
    EXPECT_EQ(lr.namedItem("name")->s(), "e");
    EXPECT_TRUE(lr.namedItem("b")->null()); // blobs were left out
    EXPECT_FALSE(lr.getRow(5, true));
    EXPECT_FALSE(lr.getRow("id = 99", true));
    TStringList values;
    values.setCommaText("a,B,zz");
    EXPECT_EQ(lr.getRows("name", &values), 2);
    values.Clear();
    EXPECT_EQ(lr.getRows("name", &values), 0);

    // Values by filter.
    EXPECT_TRUE(lr.exists("id = 2"));
    EXPECT_FALSE(lr.exists("id = 9"));
    EXPECT_EQ(lr.GetRowCount("y = 2"), 4);
    EXPECT_EQ(lr.count(), 5);
    EXPECT_EQ(lr.count("x = 0"), 1);
    EXPECT_EQ(lr.getColumnValue("name", "id = 1"), "e");
    EXPECT_EQ(lr.getColumnValue("nosuch", "id = 1"), "");
    EXPECT_EQ(lr.getRowID("name = 'c'"), 3);
    ASSERT_NE(lr.getColumnMem("b", "id = 2"), nullptr);
    EXPECT_EQ(lr.getColumnMem("b", "id = 3"), nullptr);
    TStringList list;
    list.Add("kept");
    lr.getColumnValues("name", "y = 1", &list);
    EXPECT_EQ(list.CommaText(), "kept,B");
    EXPECT_EQ(lr.getColumnValues(1, "x = 1"), "e\r\nD\r\nB\r\na");
    EXPECT_EQ(lr.getColumnValues(-1, "x = 0"), "3");
    EXPECT_EQ(lr.getLastRowID(), 5);

    // An incremental blob handle.
    sqlite3_blob* blob = lr.BlobPtr("b", 1);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(lr.BlobSize(blob), 2);
    lr.CloseBlobPtr(blob);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(lr.BlobPtr("nosuch", 1), nullptr);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    // An empty table and a missing one.
    TliteRead empty(&db.db, "empty");
    EXPECT_EQ(empty.getLastRowID(), 0);
    EXPECT_EQ(empty.count(), 0);
    TliteRead missing(&db.db, "missing");
    EXPECT_EQ(missing.count(), -1);
    EXPECT_EQ(missing.GetRowCount(""), 0);
    EXPECT_EQ(missing.getLastRowID(), -1);
    EXPECT_FALSE(db.reports.empty());
}

TEST(LiteCursor, AReadEndsWithItsConnection) {
    const std::string dir = liteDir("cursor-close");
    auto db = std::make_unique<TestDb>(dir + "c.db");
    fiveRows(*db);
    TliteRead lr(&db->db, "t");
    ASSERT_TRUE(lr.StartRead());
    ASSERT_TRUE(lr.nextRow());
    // Another statement meanwhile does not end the read.
    EXPECT_DOUBLE_EQ(lr.namedItem("id")->max(), 5);
    ASSERT_TRUE(lr.nextRow());
    EXPECT_EQ(lr.namedItem("id")->i(), 2);
    (*db)->close();
    EXPECT_EQ(lr.stmt, nullptr);
    EXPECT_FALSE(lr.nextRow());
    (*db)->setfile(dir + "c.db");
    ASSERT_TRUE(lr.StartRead());
    db.reset(); // the connection goes before its cursor
    EXPECT_EQ(lr.db, nullptr);
    EXPECT_FALSE(lr.nextRow());
    EXPECT_FALSE(lr.StartRead());
}

TEST(LiteCursor, RowPositionsReachRowidsPast32Bits) {
    // A key of 2^32 + 1 cut to 32 bits is 1: the row of ROWID 1 was read, written and deleted in
    // its place.
    const std::string dir = liteDir("cursor-wide");
    TestDb db(dir + "w.db");
    db.exec({"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n INTEGER)",
             "INSERT INTO t VALUES (1, 'one', 1)", "INSERT INTO t VALUES (4294967297, 'wide', 5000000000)",
             "INSERT INTO t VALUES (9223372036854775807, 'last', -9223372036854775808)"});
    TliteRead lr(&db.db, "t");
    lr.refreshIDs();
    ASSERT_EQ(lr.idList.size(), 3u);
    EXPECT_EQ(lr.getstr(1, 1), "wide");
    EXPECT_EQ(lr.getstr(2, 1), "5000000000");
    EXPECT_EQ(lr.getstr(2, 2), "-9223372036854775808");
    EXPECT_EQ(lr.getColumnValues(-1), "1\r\n4294967297\r\n9223372036854775807");
    ASSERT_TRUE(lr.gotorow(2));
    EXPECT_EQ(lr.namedItem("v")->s(), "last");
    lr.finishRead();
    lr.setWithRowID(true);
    ASSERT_TRUE(lr.getRow(1, true));
    EXPECT_EQ(lr.rowid(), 4294967297);
    EXPECT_EQ(lr.namedItem("v")->s(), "wide");
    lr.setWithRowID(false);

    lr.setstr(1, 1, "changed");
    lr.setNull(2, 1, true);
    lr.Delete(TiList{2});
    EXPECT_EQ(pyQuery(dir + "w.db", "SELECT id, v, quote(n) FROM t ORDER BY id"),
              "1|one|1\n4294967297|changed|NULL");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}
