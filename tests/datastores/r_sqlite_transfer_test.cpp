// Table transfer: copies within a database, imports, exports, appends and merges between files,
// checked with Python's sqlite3; a missing file or table, or a damaged one that sqlite3 wrote,
// never costs a local table, and values move as they are stored.
#include "importtest.h"
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Another database file with a table "t" (key, text, number) of two rows and a table "u".
void otherFile(const std::string& file) {
    TestDb o(file);
    o.exec({"CREATE TABLE t (k TEXT, v TEXT, n INTEGER)", "INSERT INTO t VALUES ('a', 'there a', 1)",
            "INSERT INTO t VALUES ('o''k', 'there o''k', 2)", "CREATE TABLE u (w TEXT)",
            "INSERT INTO u VALUES ('u1')"});
}

// The databases of the connection: "main", "temp" and any attached.
std::string attachedAliases(TestDb& db) {
    return db->getstr("SELECT group_concat(name) FROM pragma_database_list");
}

} // namespace

TEST(LiteTransfer, CopyTableWithinTheDatabase) {
    const std::string dir = liteDir("transfer-copy");
    const std::string file = dir + "c.db";
    TestDb db(file);
    db.exec({"CREATE TABLE t (a TEXT, b INTEGER, c REAL)", "INSERT INTO t VALUES ('x', 1, 0.5)",
             "INSERT INTO t VALUES ('y', 2, 1.5)"});
    EXPECT_TRUE(db->copyTable("t", "all"));
    EXPECT_TRUE(db->copyTable("t", "some", "b > 1"));
    TStringList wanted;
    wanted.setCommaText("c,a,nosuch");
    EXPECT_TRUE(db->copyTable("t", "cut", "", &wanted));
    EXPECT_EQ(pyQuery(file, "SELECT count(*) FROM \"all\""), "2");
    EXPECT_EQ(pyQuery(file, "SELECT a FROM some"), "y");
    EXPECT_EQ(pyQuery(file, "SELECT * FROM cut ORDER BY a"), "0.5|x\n1.5|y");
    for (const char* name : {"all", "some", "cut"}) EXPECT_GE(db->tables()->IndexOf(name), 0) << name;
    EXPECT_FALSE(db->copyTable("nosuch", "none"));
    EXPECT_LT(db->tables()->IndexOf("none"), 0);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteTransfer, ImportsReplaceOnlyWhatTheOtherFileHolds) {
    const std::string dir = liteDir("transfer-import");
    const std::string file = dir + "i.db";
    const std::string other = dir + "it's other.db";
    otherFile(other);
    TestDb db(file);
    db.exec({"CREATE TABLE t (old TEXT)", "INSERT INTO t VALUES ('here')", "CREATE TABLE keep (v TEXT)",
             "INSERT INTO keep VALUES ('kept')"});

    // The same name: through "x-t", ending under its own name, listed once.
    ASSERT_TRUE(db->ImportTable("T", other, "t"));
    EXPECT_EQ(pyQuery(file,
                      "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                      "ORDER BY name)"),
              "keep,t");
    EXPECT_EQ(pyQuery(file, "SELECT v FROM t ORDER BY k"), "there a\nthere o'k");
    int listed = 0;
    for (int i = 0; i < db->tables()->Count(); ++i) listed += SameText(db->tables()->Strings(i), "t") ? 1 : 0;
    EXPECT_EQ(listed, 1);
    // Another name, a filter and some columns.
    TStringList wanted;
    wanted.setCommaText("n,k");
    ASSERT_TRUE(db->ImportTable("mine", other, "t", "n = 2", &wanted));
    EXPECT_EQ(pyQuery(file, "SELECT * FROM mine"), "2|o'k");
    EXPECT_GE(db->tables()->IndexOf("mine"), 0);

    // A missing table or file costs nothing, and no file is made.
    EXPECT_FALSE(db->ImportTable("keep", other, "nosuch"));
    EXPECT_FALSE(db->ImportTable("keep", dir + "missing.db", "t"));
    TStringList tables;
    tables.setCommaText("keep");
    EXPECT_FALSE(db->ImportTables(dir + "missing.db", &tables));
    EXPECT_FALSE(db->ImportTables(other, &tables));
    EXPECT_FALSE(FileExists(dir + "missing.db"));
    EXPECT_EQ(pyQuery(file, "SELECT v FROM keep"), "kept");

    // ImportTables replaces the listed tables, and "newdb" is free after it.
    tables.setCommaText("t,u");
    db.exec({"CREATE TABLE u (stale TEXT)"});
    ASSERT_TRUE(db->ImportTables(other, &tables));
    EXPECT_EQ(pyQuery(file, "SELECT w FROM u"), "u1");
    EXPECT_EQ(attachedAliases(db).find("newdb"), std::string::npos);
    ASSERT_TRUE(db->ExecSQL("ATTACH DATABASE " + binding().q(other) + " AS newdb", memArray{}, false));
    ASSERT_TRUE(db->ExecSQL("DETACH newdb", memArray{}, false));
    EXPECT_EQ(pyIntegrity(file), "ok");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteTransfer, ReplaceMakesACopyOfAnotherFile) {
    const std::string dir = liteDir("transfer-replace");
    const std::string file = dir + "r.db";
    const std::string other = dir + "o.db";
    otherFile(other);
    TestDb db(file);
    db.exec({"CREATE TABLE t (old TEXT)", "CREATE TABLE gone (v TEXT)", "INSERT INTO gone VALUES ('x')"});
    // No database there: nothing is deleted.
    WriteFileBytes(dir + "text.db", "not a database at all");
    EXPECT_FALSE(db->Replace(dir + "text.db"));
    EXPECT_FALSE(db->Replace(dir + "missing.db"));
    EXPECT_FALSE(db->Replace(file));
    EXPECT_EQ(pyQuery(file, "SELECT v FROM gone"), "x");
    db.reports.clear();

    ASSERT_TRUE(db->Replace(other));
    EXPECT_EQ(pyQuery(file,
                      "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                      "ORDER BY name)"),
              "t,u");
    EXPECT_EQ(pyQuery(file, "SELECT count(*) FROM t"), "2");
    EXPECT_EQ(db->tables()->CommaText(), "t,u");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteTransfer, ExportToAnotherFile) {
    const std::string dir = liteDir("transfer-export");
    const std::string file = dir + "e.db";
    const std::string other = dir + "o.db";
    otherFile(other);
    TestDb db(file);
    db.exec({"CREATE TABLE t (k TEXT, v TEXT, n INTEGER)", "INSERT INTO t VALUES ('z', 'here z', 9)",
             "INSERT INTO t VALUES ('y', 'here y', 8)"});
    // The same name replaces the other file's table, once the copy is whole.
    ASSERT_TRUE(db->ExportTable("t", other, "t"));
    EXPECT_EQ(pyQuery(other, "SELECT group_concat(k) FROM t"), "z,y");
    EXPECT_EQ(pyQuery(other, "SELECT count(*) FROM sqlite_master WHERE name = 'x-t'"), "0");
    // Another name, with a filter; a new file is made for it.
    ASSERT_TRUE(db->ExportTable("t", dir + "new.db", "copied", "n = 8"));
    EXPECT_EQ(pyQuery(dir + "new.db", "SELECT v FROM copied"), "here y");
    TStringList wanted;
    wanted.setCommaText("v");
    ASSERT_TRUE(db->ExportTable("t", &wanted, other, "some", "n = 9"));
    EXPECT_EQ(pyQuery(other, "SELECT * FROM some"), "here z");
    EXPECT_FALSE(db->ExportTable("nosuch", other, "x"));
    EXPECT_EQ(attachedAliases(db).find("newdb"), std::string::npos);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

// Files that sqlite3, GDAL and Python write hold their text in UTF-8, and a database attaches only
// files of its own encoding: a file made here takes their tables and gives them its own. A file
// in UTF-16 (made by an earlier version) cannot: that is said, and its table stays as it was.
TEST(LiteTransfer, FilesOtherToolsWroteGiveAndTakeTables) {
    const std::string dir = liteDir("transfer-encoding");
    const std::string theirs = dir + "python.db";
    ASSERT_EQ(pyQuery(theirs, "CREATE TABLE cities (name TEXT, pop INTEGER)"), "");
    ASSERT_EQ(pyQuery(theirs, "INSERT INTO cities VALUES ('Zürich', 421878), ('Genève', 203856)"), "");
    TestDb db(dir + "made.db");
    db.exec({"CREATE TABLE here (name TEXT)", "INSERT INTO here VALUES ('Bâle')"});
    EXPECT_EQ(db->encoding, "UTF-8");
    ASSERT_TRUE(db->ImportTable("cities", theirs, "cities")) << db.lastReport();
    EXPECT_EQ(db->getColumnValue("cities", "name", "pop = 421878"), "Zürich");
    ASSERT_TRUE(db->ExportTable("here", theirs, "here")) << db.lastReport();
    EXPECT_EQ(pyQuery(theirs, "SELECT name FROM here"), "Bâle");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    ASSERT_EQ(std::system(("sqlite3 " + shellQuoted(dir + "utf16.db") +
                           " \"PRAGMA encoding = 'UTF-16le'\" 'CREATE TABLE cities (name TEXT)'"
                           " \"INSERT INTO cities VALUES ('Lugano')\"")
                              .c_str()),
              0);
    TestDb legacy(dir + "utf16.db");
    EXPECT_EQ(legacy->encoding, "UTF-16le");
    EXPECT_FALSE(legacy->ImportTable("cities", theirs, "cities"));
    EXPECT_TRUE(legacy.reported("same text encoding")) << legacy.lastReport();
    EXPECT_EQ(legacy->getColumnValue("cities", "name", "1"), "Lugano");
}

TEST(LiteTransfer, AppendAndMergeRows) {
    const std::string dir = liteDir("transfer-append");
    const std::string file = dir + "a.db";
    const std::string other = dir + "o.db";
    otherFile(other);
    TestDb db(file);
    db.exec({"CREATE TABLE t (k TEXT, v TEXT, n INTEGER)", "INSERT INTO t VALUES ('a', 'here a', 10)",
             "CREATE TABLE local (k TEXT, v TEXT, n INTEGER)", "INSERT INTO local VALUES ('l', 'local', 0)"});

    // Plain appends from the other file and from this one.
    ASSERT_TRUE(db->AppendRecords("t", other, "t", "n = 2"));
    ASSERT_TRUE(db->AppendRecords("t", "local", "n = 0"));
    EXPECT_EQ(pyQuery(file, "SELECT group_concat(k) FROM t"), "a,o'k,l");
    EXPECT_FALSE(db->AppendRecords("t", dir + "missing.db", "t", "1"));
    EXPECT_FALSE(FileExists(dir + "missing.db"));

    // By key: without overwriting, a key already here keeps its rows; with it, they are replaced.
    db.exec({"DELETE FROM t WHERE k <> 'a'"});
    EXPECT_TRUE(db->AppendRecords("t", other, "t", "k", "", false));
    EXPECT_EQ(pyQuery(file, "SELECT group_concat(v, '|') FROM t"), "here a|there o'k");
    EXPECT_FALSE(db->AppendRecords("t", other, "t", "k", "", false)); // nothing new
    EXPECT_TRUE(db->AppendRecords("t", other, "t", "k", "k = 'a'", true));
    EXPECT_EQ(pyQuery(file, "SELECT group_concat(v, '|') FROM (SELECT v FROM t ORDER BY k)"),
              "there a|there o'k");

    // Merging: rows with the key are updated, others inserted; columns missing here are added.
    {
        TestDb o(other);
        o.exec({"ALTER TABLE t ADD COLUMN extra TEXT", "UPDATE t SET v = 'merged', extra = 'e'",
                "INSERT INTO t VALUES ('new', 'brand new', NULL, NULL)"});
    }
    TStringList keys;
    keys.Add("k");
    ASSERT_TRUE(db->mergeTables("t", other, "t", &keys));
    EXPECT_EQ(pyQuery(file, "SELECT k, v, quote(n), quote(extra) FROM t ORDER BY k"),
              "a|merged|1|'e'\nnew|brand new|NULL|NULL\no'k|merged|2|'e'");
    EXPECT_FALSE(db->mergeTables("t", other, "nosuch", &keys));
    EXPECT_FALSE(db->mergeTables("nosuch", other, "t", &keys));
    EXPECT_EQ(attachedAliases(db).find("newdb"), std::string::npos);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
    EXPECT_EQ(pyIntegrity(file), "ok");
}

namespace {

// Every cell of a table as Python's sqlite3 reads it, whatever the file's text encoding: its
// storage class and the value's repr (every character of a text, every byte of a blob, a real
// exactly), the rows in the order of their keys.
std::string storedCells(const std::string& file, const std::string& table) {
    return pyScript(
        "storedcells",
        "import sqlite3, sys\n"
        "con = sqlite3.connect(sys.argv[1])\n"
        "con.text_factory = lambda b: b.decode('utf-8', 'surrogateescape')\n"
        "cols = ['k', 'd', 'dt', 'b', 'num', 'i', 'r', 't', 'bl']\n"
        "sql = 'SELECT ' + ', '.join('typeof(%s), %s' % (c, c) for c in cols) + ' FROM ' + sys.argv[2]\n"
        "rows = [repr(r) for r in con.execute(sql)]\n"
        "print('\\n'.join(sorted(rows)))\n",
        file, {table});
}

// A copy of one of tools/importdata.sh's databases in dir.
std::string importedDb(const std::string& dir, const std::string& name) {
    const std::string copy = dir + std::filesystem::path(name).filename().string();
    std::filesystem::copy_file(importDataDir() + name, copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

const char* const typedTable = "CREATE TABLE typed (k TEXT, d DATETIME, dt DATE, b BOOLEAN, num NUMERIC, "
                               "i INTEGER, r REAL, t TEXT, bl BLOB)";

} // namespace

TEST(LiteTransfer, MergeAndKeyedAppendKeepEveryValueAsStored) {
    // sqlite3's table of text in number columns, integers past 2^53, empty blobs, a NUL inside a
    // text and a NULL key: merged, every cell kept its storage class and bytes (the merge made
    // '2020-01-01 12:34:56' 2020, 'yes' 0 and empty blobs NULL, and refused the NUL).
    KX_NEEDS_IMPORT_DATA();
    const std::string dir = liteDir("transfer-values");
    const std::string other = importedDb(dir, "sqlite/transfer.db");
    const std::string file = dir + "local.db";
    TestDb db(file);
    db.exec({typedTable});
    TStringList keys;
    keys.Add("k");
    ASSERT_TRUE(db->mergeTables("typed", other, "typed", &keys)) << db.lastReport();
    const std::string theirs = storedCells(other, "typed");
    ASSERT_EQ(std::count(theirs.begin(), theirs.end(), '\n'), 6) << theirs;
    EXPECT_EQ(storedCells(file, "typed"), theirs);
    // Merged again by the key: every row, the NULL-keyed one too, is found and updated.
    ASSERT_TRUE(db->mergeTables("typed", other, "typed", &keys)) << db.lastReport();
    EXPECT_EQ(storedCells(file, "typed"), theirs);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    // The keyed append brings the row whose key is NULL, and the one whose key holds a NUL. An
    // attached file must have the text encoding of the database it is attached to: this one is
    // made in sqlite3's.
    const std::string utf8 = dir + "utf8.db";
    TestDb app(utf8);
    app.exec({"PRAGMA encoding = 'UTF-8'", typedTable});
    ASSERT_TRUE(app->AppendRecords("typed", other, "typed", "k", "", false)) << app.lastReport();
    EXPECT_EQ(storedCells(utf8, "typed"), theirs);
    EXPECT_FALSE(app->AppendRecords("typed", other, "typed", "k", "", false)); // every key is here
    ASSERT_TRUE(app->AppendRecords("typed", other, "typed", "k", "k IS NULL", true));
    EXPECT_EQ(storedCells(utf8, "typed"), theirs);
    EXPECT_TRUE(app.reports.empty()) << app.lastReport();
}

TEST(LiteTransfer, RowsThatCannotBeReadAreToldAndCostNoLocalTable) {
    // A copy of sqlite3's table of 3,000 rows with a leaf page in the middle damaged: an import
    // dropped the local table before the rows failed (leaving it empty), and a merge stopped at
    // the page and said it had succeeded.
    KX_NEEDS_IMPORT_DATA();
    const std::string dir = liteDir("transfer-damaged");
    const std::string damaged = importedDb(dir, "damaged/transfer.db");
    std::string rows;
    ReadFileBytes(importDataDir() + "damaged/transfer.db.rows", rows);
    const int before = std::atoi(rows.c_str());
    ASSERT_GT(before, 100);
    const std::string file = dir + "local.db";
    TestDb db(file);
    // In sqlite3's text encoding, which an attached file must share.
    db.exec({"PRAGMA encoding = 'UTF-8'",
             "CREATE TABLE many (id INTEGER PRIMARY KEY, name TEXT, value REAL, data BLOB)",
             "INSERT INTO many VALUES (1, 'kept', 0, NULL)", "CREATE TABLE mine (v TEXT)",
             "INSERT INTO mine VALUES ('mine kept')"});
    auto untouched = [&] {
        EXPECT_EQ(pyQuery(file, "SELECT group_concat(name) FROM many"), "kept");
        EXPECT_EQ(pyQuery(file, "SELECT v FROM mine"), "mine kept");
        EXPECT_EQ(pyQuery(file, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'x-%'"), "0");
        for (int i = 0; i < db->tables()->Count(); ++i)
            EXPECT_NE(db->tables()->Strings(i).rfind("x-", 0), 0u) << db->tables()->Strings(i);
    };
    TStringList tables;
    tables.Add("many");
    struct Case {
        const char* name;
        std::function<bool()> transfer;
    };
    const std::vector<Case> cases = {
        {"ImportTable, same name", [&] { return db->ImportTable("many", damaged, "many"); }},
        {"ImportTable, another name", [&] { return db->ImportTable("mine", damaged, "many"); }},
        {"ImportTables", [&] { return db->ImportTables(damaged, &tables); }},
        {"Replace", [&] { return db->Replace(damaged); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.reports.clear();
        EXPECT_FALSE(c.transfer());
        EXPECT_TRUE(db.reported("malformed")) << db.lastReport();
        untouched();
    }
    EXPECT_EQ(pyIntegrity(file), "ok");

    // The merge keeps what it merged before the damaged page, and says so.
    db.reports.clear();
    TStringList keys;
    keys.Add("id");
    EXPECT_FALSE(db->mergeTables("many", damaged, "many", &keys));
    EXPECT_TRUE(db.reported("malformed")) << db.lastReport();
    EXPECT_TRUE(db.reported(std::to_string(before) + " rows were merged")) << db.lastReport();
    EXPECT_EQ(pyQuery(file, "SELECT count(*) FROM many"), std::to_string(before));
    db.reports.clear();
    EXPECT_FALSE(db->AppendRecords("mine", damaged, "many", "id", "", false));
    EXPECT_TRUE(db.reported("malformed")) << db.lastReport();
    EXPECT_EQ(pyQuery(file, "SELECT v FROM mine"), "mine kept");
}
