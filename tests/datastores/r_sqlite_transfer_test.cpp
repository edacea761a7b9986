// Table transfer: copies within a database, imports, exports, appends and merges between files,
// checked with Python's sqlite3; a missing file or table never costs a local table.
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <string>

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
