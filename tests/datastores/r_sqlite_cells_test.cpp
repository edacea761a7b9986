// Cell and row operations: aggregates, values by filter, lists, writing cells, key/value stores,
// rows, unique names and CSV export, each checked with Python's sqlite3 (and its csv module).
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <string>

TEST(LiteCells, AggregatesAndValuesByFilter) {
    const std::string dir = liteDir("aggregates");
    TestDb db(dir + "a.db");
    db.exec({"CREATE TABLE t (n INTEGER, x DOUBLE, s TEXT, b BLOB)", "CREATE TABLE empty (n INTEGER)",
             "INSERT INTO t VALUES (3, 1.5, '2,5', x'0102030405060708')",
             "INSERT INTO t VALUES (-4, 2.25, 'it''s', NULL)"});
    EXPECT_EQ(db->getMaxI("t", "n"), 3);
    EXPECT_EQ(db->getMinI("t", "n"), -4);
    EXPECT_EQ(db->getMaxI("t", "n", "n < 0"), -4);
    EXPECT_EQ(db->getMaxI("empty", "n"), 0);
    EXPECT_DOUBLE_EQ(db->getMaxD("t", "x"), 2.25);
    EXPECT_DOUBLE_EQ(db->getMinD("t", "x"), 1.5);
    EXPECT_DOUBLE_EQ(db->getTotal("t", "x"), 3.75);
    EXPECT_DOUBLE_EQ(db->getFunction("avg", "t", "n"), -0.5);
    EXPECT_DOUBLE_EQ(db->getFunction("max", "t", "b"), 0); // a blob
    EXPECT_DOUBLE_EQ(db->getFunction("max", "empty", "n"), 0);
    EXPECT_EQ(db->state(), 0);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    EXPECT_EQ(db->getI("t", "n", "s = 'it''s'"), -4);
    EXPECT_DOUBLE_EQ(db->getD("t", "x", "n = 3"), 1.5);
    EXPECT_EQ(db->getS("t", "s", "n = 3"), "2,5");
    EXPECT_EQ(db->getS("t", "b", "n = 3"), "data");
    EXPECT_EQ(db->getS("t", "b", "n = -4"), "");
    EXPECT_EQ(db->getColumnValue("t", "b", "n = 3"), "8");
    EXPECT_EQ(db->getColumnValue("t", "s", "n = -4"), "it's");
    EXPECT_EQ(db->getColumnValue("t", "s", "n = 99"), "");
    EXPECT_EQ(db->getRowID("t", "n = -4"), 2);
    EXPECT_EQ(db->getRowID("t", "n = 99"), -1);
    EXPECT_EQ(db->getI("t", "n", "n = 99"), -1);

    // What no row or no table gives.
    EXPECT_EQ(db->getMaxI("nosuch", "n"), -1);
    EXPECT_DOUBLE_EQ(db->getMaxD("nosuch", "n"), -1.0);
    EXPECT_EQ(db->GetRowCount("nosuch"), 0);
    EXPECT_EQ(db->GetRowCount("t"), 2);
    EXPECT_EQ(db->GetRowCount("t", "n > 0"), 1);
}

TEST(LiteCells, BlobCellsAndTheirFormats) {
    const std::string dir = liteDir("blobcells");
    TestDb db(dir + "b.db");
    db.exec({"CREATE TABLE t (id INTEGER, b IMAGEBLOB, s TEXT)"});
    TMemoryStream jpeg;
    setBytes(jpeg, std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 20) +
                       std::string(3000, 'j'));
    ASSERT_TRUE(db->addnewRow("t", "1, ?, ''", &jpeg));
    ASSERT_TRUE(db->addnewRow("t", "2, NULL, NULL"));
    EXPECT_EQ(db->getColumnValue("t", "b", "id = 1"), "jpg");
    EXPECT_EQ(db->getColumnValue("t", "b", "id = 2"), "0");

    TMemoryStream back;
    EXPECT_TRUE(db->getColumnBlob("t", "b", "id = 1", &back));
    EXPECT_EQ(bytesOf(back), bytesOf(jpeg));
    EXPECT_FALSE(db->getColumnBlob("t", "s", "id = 1", &back)); // not a blob column

    struct Case {
        const char* col;
        const char* where;
        bool null;
    };
    const Case cases[] = {{"b", "id = 1", false}, {"b", "id = 2", true}, {"s", "id = 1", true},
                          {"s", "id = 2", true},  {"b", "id = 9", true}, {"nosuch", "1", true}};
    for (const Case& c : cases)
        EXPECT_EQ(db->isColumnNull("t", c.col, c.where), c.null) << c.col << " " << c.where;

    EXPECT_TRUE(db->setColumnNull("t", "b", "id = 1"));
    EXPECT_TRUE(db->setColumnBlob("t", "b", "id = 2", &jpeg));
    EXPECT_EQ(pyQuery(dir + "b.db", "SELECT id, typeof(b), length(b) FROM t ORDER BY id"),
              "1|null|None\n2|blob|3020");
}

TEST(LiteCells, Lists) {
    const std::string dir = liteDir("lists");
    TestDb db(dir + "l.db");
    db.exec({"CREATE TABLE t (name TEXT, b BLOB)", "INSERT INTO t VALUES ('beta', x'01')",
             "INSERT INTO t VALUES ('Alpha', NULL)", "INSERT INTO t VALUES ('alpha', x'0203')",
             "INSERT INTO t VALUES ('beta', x'')"});
    std::vector<int64_t> ids = {99};
    db->getRowIDs("t", "name LIKE 'a%'", ids);
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 3}));
    TStringList list;
    list.Add("stale");
    db->getColumnValues("t", "name", "", &list);
    EXPECT_EQ(list.CommaText(), "beta,Alpha,alpha,beta");
    db->getColumnValues("t", "b", "", &list);
    EXPECT_EQ(list.CommaText(), "1,0,2,0");
    db->UniqueValuesList("t", "name", "", &list);
    EXPECT_EQ(list.CommaText(), "Alpha,beta");
    EXPECT_TRUE(db->exists("t", "name = 'beta'"));
    EXPECT_FALSE(db->exists("t", "name = 'gamma'"));
    EXPECT_FALSE(db->exists("nosuch", "1"));
}

TEST(LiteCells, WritingCells) {
    const std::string dir = liteDir("write");
    TestDb db(dir + "w.db");
    db.exec({"CREATE TABLE t (k TEXT, v TEXT, n INTEGER)", "INSERT INTO t VALUES ('a', 'old', 1)"});
    EXPECT_TRUE(db->setColumnValue("t", "v", "k = 'a'", "it's"));
    EXPECT_EQ(pyQuery(dir + "w.db", "SELECT v FROM t WHERE k = 'a'"), "it's");

    // Keyed on one column: an update answers false, an insert true.
    EXPECT_FALSE(db->setColumnValue("t", "v", "new", "k", "a"));
    EXPECT_TRUE(db->setColumnValue("t", "v", "inserted", "k", "b's"));
    EXPECT_EQ(pyQuery(dir + "w.db", "SELECT k, v FROM t ORDER BY rowid"), "a|new\nb's|inserted");

    EXPECT_TRUE(db->setColumnValues("t", "n = n + 10", "k = 'a'"));
    EXPECT_TRUE(db->setColumns("t", "v = 'all'"));
    EXPECT_TRUE(db->addNewValue("t", "k", "c"));
    EXPECT_EQ(pyQuery(dir + "w.db", "SELECT k, v, quote(n) FROM t ORDER BY rowid"),
              "a|all|11\nb's|all|NULL\nc|None|NULL");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
    EXPECT_FALSE(db->setColumnValue("t", "nosuch", "", "x"));
}

TEST(LiteCells, KeyValueStores) {
    const std::string dir = liteDir("keyvalue");
    TestDb db(dir + "k.db");
    db.exec({"CREATE TABLE kv (`group` TEXT, `key` TEXT, `value` TEXT)"});
    db->writeString("kv", "view", "zoom", "2");
    db->writeString("kv", "view", "zoom", "3");
    db->writeString("kv", "size", "10");
    EXPECT_EQ(pyQuery(dir + "k.db", "SELECT * FROM kv ORDER BY rowid"), "view|zoom|3\ngeneral|size|10");
    EXPECT_EQ(db->readString("kv", "view", "zoom", "1"), "3");
    EXPECT_EQ(db->readString("kv", "size", "0"), "10");
    EXPECT_EQ(db->readString("kv", "view", "pan", "none"), "none");

    // Without a table "settings" the settings are not kept.
    db->writeSetting("colour", "red");
    EXPECT_EQ(db->readSetting("colour", "blue"), "blue");
    EXPECT_FALSE(db->tableExists("settings"));
}

TEST(LiteCells, AddingAndReplacingRows) {
    const std::string dir = liteDir("rows");
    TestDb db(dir + "r.db");
    db.exec({"CREATE TABLE t (a TEXT, b TEXT DEFAULT 'd')"});
    EXPECT_TRUE(db->addnewRow("t"));
    EXPECT_TRUE(db->addnewRow("t", ""));
    EXPECT_TRUE(db->addnewRow("t", "'x', 'y'"));
    TStringList columns, values;
    columns.setCommaText("a,b");
    values.setCommaText("1,2,3,4,5");
    EXPECT_TRUE(db->addnewRows("t", &columns, &values));
    EXPECT_EQ(pyQuery(dir + "r.db", "SELECT quote(a), b FROM t ORDER BY rowid"),
              "NULL|d\nNULL|d\n'x'|y\n'1'|2\n'3'|4");
    TStringList none;
    EXPECT_FALSE(db->addnewRows("t", &none, &values));

    // setTable replaces every row at once; an insert that fails keeps the old rows.
    values.setCommaText("p,q");
    EXPECT_TRUE(db->setTable("t", &values));
    EXPECT_EQ(pyQuery(dir + "r.db", "SELECT a, b FROM t"), "p|q");
    db.exec({"CREATE TABLE u (a TEXT UNIQUE)", "INSERT INTO u VALUES ('keep')"});
    values.setCommaText("same,same");
    EXPECT_FALSE(db->setTable("u", &values));
    EXPECT_EQ(pyQuery(dir + "r.db", "SELECT a FROM u"), "keep");

    EXPECT_TRUE(db->Delete("t", "a = 'p'"));
    EXPECT_EQ(pyQuery(dir + "r.db", "SELECT count(*) FROM t"), "0");
    ASSERT_TRUE(db->beginUpdate());
    EXPECT_FALSE(db->Delete("u", ""));
    db->endUpdate();
    EXPECT_EQ(pyQuery(dir + "r.db", "SELECT count(*) FROM u"), "1");
}

TEST(LiteCells, SwapAndCopyRowsKeepEveryValueExactly) {
    const std::string dir = liteDir("swap");
    TestDb db(dir + "s.db");
    db.exec({"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, x REAL, b BLOB, shape XYBLOB)",
             "INSERT INTO t VALUES (1, 'one', NULL, 0.30000000000000004, x'00ff', NULL)",
             "INSERT INTO t VALUES (2, 'two''s ?', 2, -1e-300, NULL, x'')",
             "INSERT INTO t VALUES (3, 'three', 3, 3.5, x'03', x'0303')"});
    // Reals as Python's shortest exact text.
    const std::string columns =
        "SELECT id, quote(name), quote(n), x, quote(b), quote(shape), typeof(x) FROM t";
    EXPECT_TRUE(db->swapRows("t", 1, 2));
    EXPECT_EQ(pyQuery(dir + "s.db", columns + " WHERE id = 1"), "1|'two''s ?'|2|-1e-300|NULL|X''|real");
    EXPECT_EQ(pyQuery(dir + "s.db", columns + " WHERE id = 2"),
              "2|'one'|NULL|0.30000000000000004|X'00FF'|NULL|real");

    EXPECT_TRUE(db->copyRow("t", 3, 1));
    EXPECT_EQ(pyQuery(dir + "s.db", columns + " WHERE id = 1"), "1|'three'|3|3.5|X'03'|X'0303'|real");
    EXPECT_EQ(pyQuery(dir + "s.db", columns + " WHERE id = 3"), "3|'three'|3|3.5|X'03'|X'0303'|real");
    EXPECT_FALSE(db->copyRow("t", 3, 9));
    EXPECT_FALSE(db->swapRows("t", 9, 1));
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    db.exec({"CREATE TABLE r (v TEXT)", "INSERT INTO r VALUES ('a')", "INSERT INTO r VALUES ('b')"});
    EXPECT_TRUE(db->swapRowids("r", 1, 2));
    EXPECT_EQ(pyQuery(dir + "s.db", "SELECT rowid, v FROM r ORDER BY rowid"), "1|b\n2|a");
    EXPECT_EQ(pyIntegrity(dir + "s.db"), "ok");
}

TEST(LiteCells, UniqueNames) {
    const std::string dir = liteDir("unique");
    TestDb db(dir + "u.db");
    db.exec({"CREATE TABLE layers (name TEXT, kind TEXT)", "INSERT INTO layers VALUES ('Layer', 'a')",
             "INSERT INTO layers VALUES ('Layer (1)', 'b')"});
    EXPECT_EQ(db->uniqueName("layers", "name", "Layer"), "Layer (2)");
    EXPECT_EQ(db->uniqueName("layers", "name", "Other"), "Other");
    EXPECT_EQ(db->uniqueName("layers", "name", "kind = 'a'", "Layer"), "Layer (1)");
    EXPECT_EQ(db->uniqueName("layers", "name", "", "Layer"), "Layer (2)");
}

TEST(LiteCells, SaveAsCSV) {
    const std::string dir = liteDir("csv");
    TestDb db(dir + "c.db");
    db.exec({"CREATE TABLE t (n INTEGER, s TEXT, b BLOB, x DOUBLE, \"q\"\"name\" TEXT)",
             "INSERT INTO t VALUES (NULL, 'say \"hi\", twice', x'01', 1.5, NULL)",
             "INSERT INTO t VALUES (2, '', NULL, NULL, 'z')",
             "INSERT INTO t VALUES (3, 'three', NULL, 3, 'w')"});
    EXPECT_TRUE(db->SaveAsCSV(dir + "all.csv", "t", "", {}));
    std::string text;
    ASSERT_TRUE(ReadFileBytes(dir + "all.csv", text));
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), "\"n\",\"s\",\"x\",\"q\"\"name\"\r\n");
    EXPECT_EQ(text.substr(text.find("\r\n") + 2, 1), ","); // a NULL integer is an empty field
    EXPECT_EQ(pyCsv(dir + "all.csv"),
              "['n', 's', 'x', 'q\"name']\n['', 'say \"hi\", twice', '1.5', '']\n['2', '', '', 'z']\n"
              "['3', 'three', '3.0', 'w']\n");

    EXPECT_TRUE(db->SaveAsCSV(dir + "some.csv", "t", "n > 1", {3, 7}));
    EXPECT_EQ(pyCsv(dir + "some.csv"), "['n', 's', 'x', 'q\"name']\n['3', 'three', '3.0', 'w']\n");
    // Text in a column not declared as text (no type, a number's, a date's) is quoted where it
    // needs it: written bare, its comma split the row and its line break the line.
    db.exec({"CREATE TABLE u (a, b INTEGER, c DATETIME)", "INSERT INTO u VALUES ('x,y', 'p\"q', 'line\none')",
             "INSERT INTO u VALUES (1, 2.5, NULL)"});
    EXPECT_TRUE(db->SaveAsCSV(dir + "u.csv", "u", "", {}));
    EXPECT_EQ(pyCsv(dir + "u.csv"), "['a', 'b', 'c']\n['x,y', 'p\"q', 'line\\none']\n['1', '2.5', '']\n");
    // A table that cannot be read writes no file (an empty one took the place of what was there).
    WriteFileBytes(dir + "none.csv", "kept");
    EXPECT_FALSE(db->SaveAsCSV(dir + "none.csv", "nosuch", "", {}));
    ASSERT_TRUE(ReadFileBytes(dir + "none.csv", text));
    EXPECT_EQ(text, "kept");
}

// The recent-file list keeps its entries as rows of a table "files" through three calls: exists,
// then setColumnValue of the time, or addnewRow of the whole entry.
TEST(LiteCells, TheRecentFileListsThreeCalls) {
    const std::string dir = liteDir("recent");
    TestDb db(dir + "recent.db");
    db.exec({"CREATE TABLE files (name TEXT, `table` TEXT, type INTEGER, datetime REAL)"});
    TsqlBase& b = binding();
    auto add = [&](const std::string& name, const std::string& table, const std::string& time) {
        const std::string where = "`name` = " + b.q(name) + " AND `table` = " + b.q(table);
        if (db->exists("files", where))
            db->setColumnValue("files", "datetime", where, time);
        else
            db->addnewRow("files", b.q(name) + "," + b.q(table) + ",15," + time);
    };
    add("/data/o'brien.dbf", "", "45000.250000");
    add("/data/o'brien.dbf", "", "45001.500000");
    add("/data/map.gpkg", "roads", "45002.000000");
    add("/data/map.gpkg", "rivers", "45003.000000");
    EXPECT_EQ(
        pyQuery(dir + "recent.db", "SELECT name, `table`, type, datetime FROM files ORDER BY rowid"),
        "/data/o'brien.dbf||15|45001.5\n/data/map.gpkg|roads|15|45002.0\n/data/map.gpkg|rivers|15|45003.0");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}
