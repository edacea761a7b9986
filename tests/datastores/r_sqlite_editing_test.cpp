// The table cursor's writing: held values as UPDATE or INSERT, deleting rows, single cells,
// columns, copying, swapping and inserting rows, importing tables and CSV export; what is written
// is checked with Python's sqlite3 and csv modules.
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <string>

TEST(LiteEditing, HeldValuesAsUpdateOrInsert) {
    const std::string dir = liteDir("edit-held");
    const std::string file = dir + "h.db";
    TestDb db(file);
    db.exec({"CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT DEFAULT 'dflt', n INTEGER DEFAULT 7)"});
    TliteRead lr(&db.db, "t");

    // Nothing held: without a filter a row of defaults, with one nothing at all.
    EXPECT_TRUE(lr.insertNew());
    EXPECT_FALSE(lr.update("id = 1"));
    EXPECT_EQ(pyQuery(file, "SELECT id, s, n FROM t"), "1|dflt|7");

    // updateOrAdd: a match is updated, no match inserts the held values; either way they go.
    lr.namedItem("s")->sets("it's");
    EXPECT_TRUE(lr.updateOrAdd("id = 1"));
    EXPECT_FALSE(lr.namedItem("s")->used);
    lr.namedItem("s")->sets("new");
    lr.namedItem("n")->seti(3);
    EXPECT_TRUE(lr.updateOrAdd("id = 9"));
    EXPECT_FALSE(lr.namedItem("n")->used);
    EXPECT_EQ(pyQuery(file, "SELECT id, s, n FROM t ORDER BY id"), "1|it's|7\n2|new|3");

    // Held values stay when asked to.
    lr.namedItem("n")->seti(4);
    ASSERT_TRUE(lr.update("id = 2", false));
    EXPECT_TRUE(lr.namedItem("n")->used);
    ASSERT_TRUE(lr.update("id = 1"));
    EXPECT_EQ(pyQuery(file, "SELECT n FROM t ORDER BY id"), "4\n4");
    lr.addNewRow();
    EXPECT_EQ(pyQuery(file, "SELECT count(*) FROM t"), "3");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteEditing, DeletingRows) {
    const std::string dir = liteDir("edit-delete");
    const std::string file = dir + "d.db";
    TestDb db(file);
    db.exec({"CREATE TABLE t (v INTEGER)"});
    for (int i = 0; i < 10; ++i) db.exec({"INSERT INTO t VALUES (" + IntToStr(i) + ")"});
    TliteRead lr(&db.db, "t");
    lr.refreshIDs();
    lr.Delete(TiList{0, 99}); // one position beyond the rows: nothing
    EXPECT_EQ(lr.count(), 10);
    lr.Delete(TiList{0, 1});
    EXPECT_EQ(pyQuery(file, "SELECT min(v), count(*) FROM t"), "2|8");
    EXPECT_EQ(lr.idList.size(), 8u); // refreshed
    lr.Delete(0);
    lr.Delete(-1);
    lr.Delete(8);
    lr.Delete("v > 7");
    lr.Delete("v = 99");
    EXPECT_EQ(pyQuery(file, "SELECT group_concat(v) FROM t"), "3,4,5,6,7");
    lr.deleteAll();
    EXPECT_EQ(lr.count(), 0);
    TliteRead missing(&db.db, "missing");
    missing.idList = {1};
    missing.Delete("");
    EXPECT_EQ(missing.idList, std::vector<int64_t>{1}); // not even refreshed
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteEditing, SingleCellsAndColumns) {
    const std::string dir = liteDir("edit-cells");
    const std::string file = dir + "s.db";
    TestDb db(file);
    db.exec({"CREATE TABLE t (s TEXT, n INTEGER, x REAL, b BLOB)",
             "INSERT INTO t VALUES ('a', 1, 1.5, x'01')", "INSERT INTO t VALUES ('b', 2, 2.5, NULL)"});
    TliteRead lr(&db.db, "t");

    struct Case {
        const char* name;
        int col;
        const char* value;
        const char* stored; // quote() of the cell in row 0 afterwards
    };
    const Case cases[] = {
        {"apostrophe once", 0, "it's", "'it''s'"},
        {"no integer", 1, "abc", "0"},
        {"integer", 1, "-12", "-12"},
        {"a notation SQL does not read", 1, "$1F", "31"},
        {"64-bit integer", 1, "5000000000", "5000000000"},
        {"real with a point", 2, "0.125", "0.125"},
        {"no real", 2, "1,5x", "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lr.setstr(c.col, 0, c.value);
        const char* column = c.col == 0 ? "s" : c.col == 1 ? "n" : "x";
        EXPECT_EQ(pyQuery(file, std::string("SELECT quote(") + column + ") FROM t WHERE ROWID = 1"),
                  c.stored);
    }
    lr.setstr(0, 5, "beyond"); // beyond the rows: nothing
    lr.setNull(0, 1, true);
    lr.setNull(1, 1, false); // only true writes
    TMemoryStream blob;
    setBytes(blob, "zz");
    lr.setmem(3, 1, &blob);
    EXPECT_EQ(pyQuery(file, "SELECT quote(s), n, hex(b) FROM t WHERE ROWID = 2"), "NULL|2|7A7A");
    lr.setColumnValue("s", "ROWID = 2", "o'k");
    lr.setColumnValue("nosuch", "ROWID = 2", "x");
    EXPECT_EQ(pyQuery(file, "SELECT s FROM t WHERE ROWID = 2"), "o'k");
    lr.setwherestr("n = 2");
    lr.setcolumnValues(0, "only'two");
    EXPECT_EQ(pyQuery(file, "SELECT group_concat(s, '|') FROM t"), "it's|only'two");
    lr.setwherestr("");

    // Columns found or added, and items set through them.
    EXPECT_EQ(lr.FindOrAddCol("N", 3), 1);
    EXPECT_EQ(lr.FindOrAddCol("extra", 6, "1.5"), 4);
    lr.SetItem("label", 1, 0, std::string("first"));
    lr.SetItem("count", 3, 1, 41);
    lr.SetItem("extra", 6, 1, 0.1);
    lr.SetItem("data", 15, 0, &blob);
    EXPECT_EQ(pyQuery(file, "SELECT extra, label, count, hex(data) FROM t ORDER BY ROWID"),
              "1.5|first|0|7A7A\n0.1|None|41|");
    // A column dropped: the later ones keep naming their own columns.
    ASSERT_TRUE(lr.DeleteColumn("x"));
    EXPECT_FALSE(lr.DeleteColumn("x"));
    EXPECT_EQ(lr.namedItem("extra")->colnameIndex, 3);
    EXPECT_DOUBLE_EQ(lr.namedItem("count")->max(), 41);
    EXPECT_EQ(pyQuery(file, "SELECT group_concat(name) FROM pragma_table_info('t')"),
              "s,n,b,extra,label,count,data");

    // Inside an open transaction a column is still added, within it.
    ASSERT_TRUE(db->beginUpdate());
    EXPECT_GE(lr.FindOrAddCol("late", 1), 0);
    ASSERT_TRUE(db->endUpdate());
    EXPECT_NE(pySchema(file, "t").find("late"), std::string::npos);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteEditing, CopySwapAndInsertRows) {
    const std::string dir = liteDir("edit-rows");
    const std::string file = dir + "r.db";
    TestDb db(file);
    db.exec({"CREATE TABLE bracketed ([id] INTEGER PRIMARY KEY, v TEXT, b BLOB)"});
    db->startTable("library");
    db->addPrimaryKeyField("id", 3);
    db->addField("v", 1);
    db->addField("b", 15);
    ASSERT_GE(db->finishTable(), 0);

    for (const char* table : {"bracketed", "library"}) {
        SCOPED_TRACE(table);
        const std::string t = table;
        db.exec({"INSERT INTO " + t + " (v, b) VALUES ('1', x'01')",
                 "INSERT INTO " + t + " (v, b) VALUES ('2', NULL)",
                 "INSERT INTO " + t + " (v, b) VALUES ('3', x'0303')"});
        TliteRead lr(&db.db, table);

        // Copies get new keys; the change applies to the copies only.
        lr.copyRows("v = '1'", "v = v || 'c'");
        EXPECT_EQ(pyQuery(file, "SELECT group_concat(id || v, ',') FROM " + t), "11,22,33,41c");
        db.exec({"DELETE FROM " + t + " WHERE id = 4"});

        // A swap exchanges every cell but the key, blobs too, and leaves no row behind.
        EXPECT_TRUE(lr.swapRows(1, 2));
        EXPECT_EQ(
            pyQuery(file, "SELECT group_concat(id || v || coalesce(nullif(hex(b), ''), '-'), ',') FROM " + t),
            "12-,2101,330303");
        EXPECT_FALSE(lr.swapRows(1, 99)); // a missing row: nothing changes
        EXPECT_EQ(pyQuery(file, "SELECT count(*), group_concat(v, '') FROM " + t), "3|213");
        ASSERT_TRUE(lr.swapRows(1, 2));

        // A new row at the first ROWID: the contents move one row on.
        lr.insertNewRow(1, false);
        EXPECT_EQ(pyQuery(file, "SELECT group_concat(id || ifnull(v, 'new'), ',') FROM " + t),
                  "1new,21,32,43");
        lr.insertNewRow(3, true); // a copy of row 3, in its place
        EXPECT_EQ(pyQuery(file, "SELECT group_concat(ifnull(v, 'new'), ',') FROM " + t), "new,1,2,2,3");
        lr.insertNewRow(99, false); // no such row: the new row stays last
        EXPECT_EQ(pyQuery(file, "SELECT (SELECT count(*) FROM " + t + "), quote(v) FROM " + t +
                                    " ORDER BY id DESC LIMIT 1"),
                  "6|NULL");
    }
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
    EXPECT_EQ(pyIntegrity(file), "ok");
}

TEST(LiteEditing, ImportingTables) {
    const std::string dir = liteDir("edit-import");
    const std::string file = dir + "i.db";
    const std::string other = dir + "other's.db";
    TestDb db(file);
    db.exec({"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, size INTEGER)",
             "INSERT INTO t VALUES (1, 'here', 1)",
             "CREATE TABLE src (id INTEGER, name TEXT, size TEXT, kx_rowid INTEGER, extra REAL)",
             "INSERT INTO src VALUES (1, 'a', 'big', 7, 0.5)",
             "INSERT INTO src VALUES (2, 'b', 'small', 8, 1.5)"});
    TliteRead lr(&db.db, "t");

    // A column of another type goes to "size (1)", the next import to "size (2)".
    EXPECT_TRUE(lr.importtable("src", "id = 1", "name = name || '!'"));
    EXPECT_TRUE(lr.importtable("src", "", ""));
    EXPECT_EQ(
        pyQuery(file, "SELECT id, name, size, \"size (1)\", \"size (2)\", extra FROM t ORDER BY id"),
        "1|here|1|None|None|0.0\n2|a!|None|big|None|0.5\n3|a|None|None|big|0.5\n4|b|None|None|small|1.5");
    EXPECT_EQ(lr.columns()->IndexOf("kx_rowid"), -1);

    // From another file (an apostrophe in its path), attached for the import only.
    {
        TestDb o(other);
        o.exec({"CREATE TABLE far (name TEXT)", "INSERT INTO far VALUES ('far away')"});
    }
    EXPECT_TRUE(lr.importtable(other, "far", "", ""));
    EXPECT_FALSE(lr.importtable(dir + "missing.db", "far", "", ""));
    EXPECT_FALSE(FileExists(dir + "missing.db"));
    EXPECT_FALSE(lr.importtable("nosuch", "", ""));
    EXPECT_EQ(pyQuery(file, "SELECT name FROM t WHERE id = 5"), "far away");
    EXPECT_EQ(pyQuery(file, "PRAGMA database_list").find("newdb"), std::string::npos);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteEditing, CommaSeparatedExport) {
    const std::string dir = liteDir("edit-csv");
    TestDb db(dir + "c.db");
    db.exec({"CREATE TABLE t (n INTEGER, s TEXT, b BLOB, x REAL)",
             "INSERT INTO t VALUES (NULL, 'a,b', x'01', 1.5)",
             "INSERT INTO t VALUES (2, 'say \"hi\"', NULL, NULL)"});
    TliteRead lr(&db.db, "t");
    ASSERT_TRUE(lr.SaveAsCSV(dir + "all.csv", ""));
    EXPECT_EQ(pyCsv(dir + "all.csv"), "['n', 's', 'x']\n['0', 'a,b', '1.5']\n['2', 'say \"hi\"', '0']\n");
    std::string raw;
    ReadFileBytes(dir + "all.csv", raw);
    EXPECT_EQ(raw.substr(0, 13), "\"n\",\"s\",\"x\"\r\n");
    TStringList wanted;
    wanted.Add("s");
    ASSERT_TRUE(lr.SaveAsCSV(dir + "some.csv", "n = 2", &wanted));
    EXPECT_EQ(pyCsv(dir + "some.csv"), "['s']\n['say \"hi\"']\n");
}
