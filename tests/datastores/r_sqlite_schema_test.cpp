// Schema editing: creating and deleting tables, column definitions and their defaults, and the
// rebuilds that add, reorder, rename and delete columns, each checked with Python's sqlite3.
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The codes travel as the ids of the list's strings, which is where createTable looks for them.
// The list stays with the caller, who passes get(), so a test can use it again after the call.
std::unique_ptr<TStringList> fieldList(std::initializer_list<std::pair<const char*, int>> fields) {
    auto list = std::make_unique<TStringList>();
    for (const auto& [name, code] : fields) list->AddId(name, code);
    return list;
}

// A name with a comma or a space in it needs double quotes inside the text, as "odd, name" has in
// the splitting test; otherwise it would count as several names.
std::unique_ptr<TStringList> nameList(const std::string& commaText) {
    auto list = std::make_unique<TStringList>();
    list->setCommaText(commaText);
    return list;
}

// Rows of a table as Python reads them, with each value's storage class.
std::string pyRows(const std::string& file, const std::string& table, const std::string& columns) {
    std::string select;
    std::string rest = columns;
    // Splits at plain commas and writes the names into the SQL unquoted, so it takes simple column
    // names only. For "a,b" and a row of 'x' and 1 each column gives two fields, its storage class
    // and its value, and the row reads text|'x'|integer|1.
    for (size_t at = 0; !rest.empty();) {
        at = rest.find(',');
        const std::string c = rest.substr(0, at);
        // Reals as Python's shortest exact text, the rest as SQL literals.
        select += (select.empty() ? "" : ", ") + std::string("typeof(") + c + "), CASE typeof(" + c +
                  ") WHEN 'real' THEN " + c + " ELSE quote(" + c + ") END";
        // With no comma left, at is npos and at + 1 wraps round to 0: substr would hand back the
        // same rest and the loop would not end, hence the case of its own.
        rest = at == std::string::npos ? "" : rest.substr(at + 1);
    }
    // The rowid order makes the text comparable: without it SQLite promises no order of rows.
    return pyQuery(file, "SELECT " + select + " FROM " + table + " ORDER BY rowid");
}

} // namespace

TEST(LiteSchema, CreateTableTypesOnlyThreeCodes) {
    const std::string dir = liteDir("create");
    TestDb db(dir + "c.db");
    // Only 3, 6 and 15 get a type of their own here, and 2, 26 and 1 all end as TEXT. addField is
    // finer: it makes 26 a LINEARDOUBLE.
    auto fields = fieldList({{"a", 2}, {"b", 26}, {"c", 3}, {"d", 6}, {"e", 15}, {"f", 1}});
    EXPECT_TRUE(db->createTable("t", fields.get()));
    EXPECT_EQ(pySchema(dir + "c.db", "t"),
              "CREATE TABLE `t` (`a` TEXT, `b` TEXT, `c` INTEGER, `d` REAL, `e` BLOB, `f` TEXT)");
    EXPECT_GE(db->tables()->IndexOf("t"), 0);

    TStringList none;
    // SQLite has no table without columns, so an empty list is refused and nothing is made under
    // the name.
    EXPECT_FALSE(db->createTable("u", &none));
    EXPECT_FALSE(db->tableExists("u"));

    // A table the list holds is made anew.
    db.exec({"INSERT INTO t (c) VALUES (1)"});
    auto other = fieldList({{"x", 3}});
    EXPECT_TRUE(db->createTable("t", other.get()));
    EXPECT_EQ(pySchema(dir + "c.db", "t"), "CREATE TABLE `t` (`x` INTEGER)");
    // The row inserted above is gone, which shows that the old table was dropped and not merely
    // altered.
    EXPECT_EQ(pyQuery(dir + "c.db", "SELECT count(*) FROM t"), "0");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteSchema, ColumnDefinitionsAndDefaults) {
    struct Case {
        const char* name;
        int code;
        // Written with a capital because default is a C++ keyword. An empty text means that no
        // default was given, so the type's own one applies, if it has one.
        const char* Default;
        const char* definition;
        int queued; // the code the queued definition carries
    };
    // The word null depends on the type: it takes the default 0 away from an INTEGER, becomes an
    // empty text for TEXT, and is kept as the literal text 'null' for MEMOTEXT and GMTTEXT. A
    // default already in single quotes is taken as it is, while it's gets its quotes and the
    // doubled apostrophe.
    const Case cases[] = {
        {"dt", 11, "", "'dt' DATETIME DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))", 11},
        {"dt2", 11, "2024-01-01", "'dt2' DATETIME DEFAULT '2024-01-01'", 11},
        {"colour", 51, "", "'colour' COLOURTEXT DEFAULT 'black:40'", 51},
        {"flag", 5, "", "'flag' BOOLTEXT DEFAULT 'no'", 5},
        {"flag2", 5, "yes", "'flag2' BOOLTEXT DEFAULT 'yes'", 5},
        {"area", 27, "", "'area' AREADOUBLE", 27},
        {"n", 3, "null", "'n' INTEGER", 3},
        {"n2", 3, "", "'n2' INTEGER DEFAULT 0", 3},
        {"len", 26, "2.5", "'len' LINEARDOUBLE DEFAULT 2.5", 26},
        {"s", 1, "null", "'s' TEXT DEFAULT ''", 1},
        {"s2", 1, "empty", "'s2' TEXT DEFAULT ''", 1},
        {"s3", 1, "it's", "'s3' TEXT DEFAULT 'it''s'", 1},
        {"s4", 1, "'as is'", "'s4' TEXT DEFAULT 'as is'", 1},
        {"s5", 1, "", "'s5' TEXT", 1},
        {"memo", 16, "null", "'memo' MEMOTEXT DEFAULT 'null'", 16},
        {"tz", 68, "null", "'tz' GMTTEXT DEFAULT 'null'", 68},
        {"id", 25, "", "'id' INTEGER PRIMARY KEY", 3},
        {"it's", 1, "", "'it''s' TEXT", 1},
    };
    const std::string dir = liteDir("defaults");
    TestDb db(dir + "d.db");
    db->startTable("t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a table name addField only queues a definition in newfields for the table
        // startTable named; finishTable or Addcolumns carries the queue out. The form that takes a
        // table name first changes that table at once.
        db->addField(c.name, c.code, c.Default);
        EXPECT_EQ(db->newfields->Strings(db->newfields->Count() - 1), c.definition);
        EXPECT_EQ(db->newfields->Ids(db->newfields->Count() - 1), c.queued);
    }
    // Runs all the queued definitions as one CREATE TABLE, so they must also be valid side by
    // side. It empties the queue, which the checks of NewTableStr and finishTable at the end of
    // this test rely on.
    EXPECT_GE(db->finishTable(), 0);
    EXPECT_EQ(db->newfields->Count(), 0);
    EXPECT_TRUE(db->addnewRow("t"));
    // The row was added without values, so each cell shows its default. For dt only the storage
    // class is compared, since the time differs from run to run. The gap between the two bars is
    // the empty text of s, and the null after it is memo's four-letter text, not an SQL NULL.
    EXPECT_EQ(pyQuery(dir + "d.db", "SELECT colour, flag, quote(area), n2, s, memo, typeof(dt) FROM t"),
              "black:40|no|NULL|0||null|text");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
    EXPECT_EQ(db->NewTableStr("x"), "");
    EXPECT_EQ(db->finishTable(), -1);
}

TEST(LiteSchema, SettingsTableIsMadeOnce) {
    const std::string dir = liteDir("settings");
    TestDb db(dir + "s.db");
    db->createSettingsTable();
    EXPECT_EQ(pySchema(dir + "s.db", "settings"),
              "CREATE TABLE `settings` ('group' TEXT, 'key' TEXT, 'value' TEXT, 'blob' BLOB)");
    db->writeSetting("colour", "red");
    // Were the table made anew here, the setting just written would be lost and readSetting would
    // return its fallback, "none".
    db->createSettingsTable();
    EXPECT_EQ(db->readSetting("colour", "none"), "red");
}

TEST(LiteSchema, DeleteAndRenameTables) {
    const std::string dir = liteDir("delete");
    TestDb db(dir + "d.db");
    db.exec({"CREATE TABLE a (v)", "CREATE TABLE b (v)", "CREATE TABLE c (v)"});
    db->gettables();
    // The name may come in backquotes, and a table that does not exist counts as deleted: the
    // result tells that the table is not there, not that it was dropped.
    EXPECT_TRUE(db->deleteTable("`a`"));
    EXPECT_TRUE(db->deleteTable("nosuch"));
    EXPECT_EQ(db->tables()->CommaText(), "b,c");

    // Inside an open transaction nothing is dropped.
    ASSERT_TRUE(db->beginUpdate());
    // deleteTable wants a transaction of its own, so within beginUpdate and endUpdate it reports
    // the open one and returns false.
    EXPECT_FALSE(db->deleteTable("b"));
    EXPECT_TRUE(db.reported("Transaction already open"));
    db->endUpdate();
    EXPECT_EQ(pyQuery(dir + "d.db", "SELECT group_concat(name) FROM sqlite_master"), "b,c");

    EXPECT_TRUE(db->renameTable("b", "bee"));
    // SQLite compares table names without regard to case, so BEE is already taken by bee.
    EXPECT_FALSE(db->renameTable("c", "BEE"));
    EXPECT_FALSE(db->renameTable("c", ""));
    EXPECT_FALSE(db->renameTable("nosuch", "x"));
    EXPECT_EQ(db->tables()->CommaText(), "bee,c");
    EXPECT_EQ(pyQuery(dir + "d.db", "SELECT group_concat(name) FROM sqlite_master"), "bee,c");
}

TEST(LiteSchema, StoredDefinitionsOfAttachedDatabases) {
    const std::string dir = liteDir("attached");
    TestDb other(dir + "other.db");
    other.exec({"CREATE TABLE t (far TEXT)"});
    TestDb db(dir + "main.db");
    // Both files hold a table t, and the column names near and far tell which file's definition
    // came back.
    db.exec({"CREATE TABLE t (near TEXT)", "CREATE TABLE `a.b` (dotted TEXT)"});
    db->RawExecSQL("ATTACH DATABASE " + binding().q(dir + "other.db") + " AS newdb");
    EXPECT_EQ(db->TableCreationStr("t"), "CREATE TABLE t (near TEXT)");
    EXPECT_EQ(db->TableCreationStr("newdb.'t'"), "CREATE TABLE t (far TEXT)");
    EXPECT_EQ(db->TableCreationStr("`t`"), "CREATE TABLE t (near TEXT)");
    // No attached database is called a, so the dot belongs to the table's name; in newdb.'t' it
    // parts the database from the table.
    EXPECT_EQ(db->TableCreationStr("a.b"), "CREATE TABLE `a.b` (dotted TEXT)");
    EXPECT_EQ(db->TableCreationStr("nosuch"), "");
    EXPECT_TRUE(db->copyTableStructure("newdb.'t'", "copied"));
    EXPECT_EQ(pySchema(dir + "main.db", "copied"), "CREATE TABLE `copied` (far TEXT)");
}

TEST(LiteSchema, DefinitionsSplitAtTopLevelCommasOnly) {
    const std::string dir = liteDir("split");
    TestDb db(dir + "s.db");
    // The commas that separate nothing stand in each place a splitter could trip over: a type's
    // brackets, a default's text, a line comment, a quoted name, a CHECK list and a table
    // constraint.
    db.exec({"CREATE TABLE t (\n  price DECIMAL(10,2),\n  label TEXT DEFAULT 'a,b', -- a note, with a comma\n"
             "  \"odd, name\" TEXT,\n  [sq] INTEGER CHECK (sq IN (1,2,3)),\n  `bq` TEXT,\n  'ap' TEXT,\n"
             "  UNIQUE (price, label)\n)",
             "INSERT INTO t VALUES (9.99, 'x', 'y', 2, 'z', 'w')"});
    auto wanted = nameList("sq,\"odd, name\",label,bq,ap,nosuch");
    // The definitions come in the order of the wanted list and keep their own quoting. The
    // comment, the UNIQUE constraint and the unknown name are left out.
    EXPECT_EQ(
        db->TableCreationStr("t", wanted.get()),
        "CREATE TABLE `t` ([sq] INTEGER CHECK (sq IN (1,2,3)),\r\"odd, name\" TEXT,\rlabel TEXT DEFAULT "
        "'a,b',\r`bq` TEXT,\r'ap' TEXT)");
    // The ids: each wanted column's place among the kept definitions, in the table's order.
    EXPECT_EQ(wanted->Ids(0), 3);
    EXPECT_EQ(wanted->Ids(2), 1);
    EXPECT_EQ(wanted->Ids(5), 0);

    // A column inserted among them keeps every definition whole.
    EXPECT_TRUE(db->insertField("t", "added", 1, 1, "it's, here"));
    EXPECT_EQ(
        pySchema(dir + "s.db", "t"),
        "CREATE TABLE `t` (price DECIMAL(10,2),'added' TEXT DEFAULT 'it''s, here',label TEXT DEFAULT 'a,b',"
        "\"odd, name\" TEXT,[sq] INTEGER CHECK (sq IN (1,2,3)),`bq` TEXT,'ap' TEXT,UNIQUE (price, label))");
    EXPECT_EQ(pyRows(dir + "s.db", "t", "price,added,label,sq"),
              "real|9.99|text|'it''s, here'|text|'x'|integer|2");
    // One appended goes before the table's constraint.
    EXPECT_TRUE(db->insertField("t", "last", 3, 99, ""));
    EXPECT_NE(pySchema(dir + "s.db", "t").find("'last' INTEGER DEFAULT 0,UNIQUE"), std::string::npos);
    EXPECT_EQ(pyIntegrity(dir + "s.db"), "ok");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

TEST(LiteSchema, ReorderingAndDeletingKeepTheOtherValues) {
    const std::string dir = liteDir("reorder");
    TestDb db(dir + "r.db");
    auto fields = fieldList({{"a", 1}, {"b", 3}, {"c", 6}, {"d", 15}});
    ASSERT_TRUE(db->createTable("t", fields.get()));
    // Values that a detour through text could spoil: a blob with a zero byte, a real with no exact
    // binary form, a very large one, and NULLs.
    db.exec(
        {"INSERT INTO t VALUES ('one', 1, 0.1, x'0001')", "INSERT INTO t VALUES (NULL, NULL, 1e300, NULL)"});

    // ReorderColumns also deletes: b is not in the list, so it goes with its values.
    auto wanted = nameList("d,a,c");
    EXPECT_TRUE(db->ReorderColumns("t", wanted.get()));
    EXPECT_EQ(pySchema(dir + "r.db", "t"), "CREATE TABLE `t` (`d` BLOB,\r`a` TEXT,\r`c` REAL)");
    EXPECT_EQ(pyRows(dir + "r.db", "t", "d,a,c"),
              "blob|X'0001'|text|'one'|real|0.1\nnull|NULL|null|NULL|real|1e+300");

    // Column names match without regard to case: C finds c, and d,a,c becomes d,c,a.
    EXPECT_TRUE(db->swapColumns("t", "a", "C"));
    EXPECT_EQ(db->columnNames("t")->CommaText(), "d,c,a");
    EXPECT_FALSE(db->swapColumns("t", "a", "nosuch"));
    EXPECT_FALSE(db->swapColumns("nosuch", "a", "c"));
    EXPECT_EQ(pyQuery(dir + "r.db", "SELECT count(*) FROM sqlite_master WHERE name = 't1_backup'"), "0");
    EXPECT_EQ(pyIntegrity(dir + "r.db"), "ok");
}

TEST(LiteSchema, DeleteColumnsRebuildsOnce) {
    const std::string dir = liteDir("deletecols");
    TestDb db(dir + "d.db");
    db.exec({"CREATE TABLE t (a TEXT, b TEXT, c TEXT, e TEXT)", "INSERT INTO t VALUES ('1', '2', '3', '4')",
             "INSERT INTO t VALUES ('5', '6', '7', '8')"});
    // Each rebuild copies every row twice: once out, once back.
    const int before = binding().SQLite3_TotalChanges(db->db());
    EXPECT_TRUE(db->DeleteColumns("t", "a|b|zz"));
    // Two rows copied out and back make 4 changes. A rebuild for each of the two columns would
    // make 8. The unknown zz is passed over as long as another name is found.
    EXPECT_EQ(binding().SQLite3_TotalChanges(db->db()) - before, 4);
    EXPECT_EQ(pyRows(dir + "d.db", "t", "c,e"), "text|'3'|text|'4'\ntext|'7'|text|'8'");
    // With no name found there is nothing to delete, and the result is false.
    EXPECT_FALSE(db->DeleteColumns("t", "zz|yy"));
    EXPECT_TRUE(db->DeleteColumn("t", "E"));
    EXPECT_FALSE(db->DeleteColumn("t", "e"));
    EXPECT_EQ(pySchema(dir + "d.db", "t"), "CREATE TABLE `t` (c TEXT)");
}

TEST(LiteSchema, AFailedRebuildLeavesTheTableWhole) {
    const std::string dir = liteDir("failedrebuild");
    TestDb db(dir + "f.db");
    // The table t1_backup is there beforehand, so the name is taken when the rebuild starts. The
    // report expected below is still the one about NOT NULL, not one about a clash of names.
    db.exec({"CREATE TABLE t (a TEXT, b INTEGER)", "INSERT INTO t VALUES ('x', 1)",
             "CREATE TABLE t1_backup (leftover)"});
    const std::string schema = pySchema(dir + "f.db", "t");
    // A NOT NULL column without a default cannot take the rows back.
    EXPECT_FALSE(db->insertField("t", "c", 1, -1, "", 3));
    EXPECT_TRUE(db.reported("NOT NULL constraint failed"));
    EXPECT_EQ(pySchema(dir + "f.db", "t"), schema);
    EXPECT_EQ(pyRows(dir + "f.db", "t", "a,b"), "text|'x'|integer|1");
    // A failed rebuild must also end its transaction; left open, it would make later rebuilds and
    // deleteTable refuse.
    EXPECT_FALSE(db->inTrans);
    // A wanted column the table lacks fails before anything is dropped.
    auto wanted = nameList("a,nosuch");
    // Unlike TableCreationStr, which passes over an unknown name, ReorderColumns refuses the whole
    // list.
    EXPECT_FALSE(db->ReorderColumns("t", wanted.get()));
    EXPECT_EQ(pySchema(dir + "f.db", "t"), schema);
    EXPECT_EQ(pyRows(dir + "f.db", "t", "a,b"), "text|'x'|integer|1");
    // A rebuild needs a transaction of its own.
    ASSERT_TRUE(db->beginUpdate());
    EXPECT_FALSE(db->addField("t", "d", 1, ""));
    db->endUpdate();
    EXPECT_EQ(pySchema(dir + "f.db", "t"), schema);
    EXPECT_EQ(pyIntegrity(dir + "f.db"), "ok");
}

TEST(LiteSchema, RenameColumnKeepsEveryValue) {
    const std::string dir = liteDir("renamecol");
    TestDb db(dir + "r.db");
    // The real needs all 17 digits: copied through a shorter text it would come back as 0.3.
    db.exec({"CREATE TABLE t (a TEXT, v BLOB, n REAL)",
             "INSERT INTO t VALUES ('first', x'00ff00', 0.30000000000000004)",
             "INSERT INTO t VALUES ('second', NULL, NULL)", "INSERT INTO t VALUES ('third', '', 2)"});
    EXPECT_TRUE(db->renameColumn("t", "v", "w"));
    EXPECT_TRUE(db->renameColumn("t", "n", "m"));
    EXPECT_EQ(db->columnNames("t")->CommaText(), "a,w,m");
    // NULL and empty cells take the new column's default (0 for a number).
    EXPECT_EQ(pyRows(dir + "r.db", "t", "w,m"),
              "blob|X'00FF00'|real|0.30000000000000004\nnull|NULL|real|0.0\nnull|NULL|real|2.0");
    EXPECT_FALSE(db->renameColumn("t", "a", "w"));
    EXPECT_FALSE(db->renameColumn("t", "nosuch", "x"));
    EXPECT_EQ(pyIntegrity(dir + "r.db"), "ok");
}

TEST(LiteSchema, AddcolumnsAddsAllOrNone) {
    const std::string dir = liteDir("addcolumns");
    TestDb db(dir + "a.db");
    db.exec({"CREATE TABLE t (a TEXT)", "INSERT INTO t VALUES ('x')"});
    EXPECT_FALSE(db->Addcolumns());
    // The same queue as for a new table, but t exists already, and Addcolumns alters it where
    // finishTable would create it.
    db->startTable("t");
    db->addField("b", 3);
    db->addField("c", 51);
    EXPECT_TRUE(db->Addcolumns());
    EXPECT_EQ(pyRows(dir + "a.db", "t", "a,b,c"), "text|'x'|integer|0|text|'black:40'");
    // A column ALTER TABLE cannot add (a default that is not constant) stops the others too.
    db->startTable("t");
    // The column d could be added by itself and is queued first, so its absence below shows that
    // it was taken back when e failed.
    db->addField("d", 1);
    db->addField("e", 11);
    EXPECT_FALSE(db->Addcolumns());
    EXPECT_EQ(db->columnNames("t")->CommaText(), "a,b,c");
    // The queue is emptied on failure too, so the refused definitions do not slip into the next
    // table.
    EXPECT_EQ(db->newfields->Count(), 0);
}

TEST(LiteSchema, CopyTableStructureWithChosenColumns) {
    const std::string dir = liteDir("copystruct");
    TestDb db(dir + "c.db");
    db.exec({"CREATE TABLE t (a TEXT NOT NULL, b INTEGER DEFAULT 5, c BLOB)",
             "INSERT INTO t VALUES ('x', 1, NULL)"});
    auto wanted = nameList("c,a");
    EXPECT_TRUE(db->copyTableStructure("t", "u", wanted.get()));
    // The stored text of each chosen column is taken over whole, NOT NULL included, under the new
    // table's name.
    EXPECT_EQ(pySchema(dir + "c.db", "u"), "CREATE TABLE `u` (c BLOB,\ra TEXT NOT NULL)");
    EXPECT_EQ(pyQuery(dir + "c.db", "SELECT count(*) FROM u"), "0");
    EXPECT_GE(db->tables()->IndexOf("u"), 0);
    EXPECT_FALSE(db->copyTableStructure("t", "t"));
    // The target u exists at this point: a missing source must be noticed before u is replaced, as
    // the unchanged schema below shows.
    EXPECT_FALSE(db->copyTableStructure("nosuch", "u"));
    EXPECT_EQ(pySchema(dir + "c.db", "u"), "CREATE TABLE `u` (c BLOB,\ra TEXT NOT NULL)");
}

TEST(LiteSchema, RebuildsKeepTheTablesIndexesAndTriggers) {
    // Dropping the table for a rebuild dropped its indexes and triggers with it, unsaid: a unique
    // index no longer held its column to single values.
    const std::string dir = liteDir("dependents");
    const std::string file = dir + "d.db";
    TestDb db(file);
    // The trigger fills c, so a look at c tells whether it ran. The index ix on another table is
    // there to show that a rebuild leaves it alone.
    db.exec({"CREATE TABLE t (a TEXT, b INTEGER, c TEXT)", "INSERT INTO t (a, b) VALUES ('p', 1)",
             "CREATE INDEX ia ON t (a)", "CREATE UNIQUE INDEX ub ON t (b)",
             "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET c = 'made' WHERE rowid = NEW.rowid; END",
             "CREATE TABLE other (x)", "CREATE INDEX ix ON other (x)"});
    const std::string kept =
        "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name";
    EXPECT_TRUE(db->addField("t", "d", 1, ""));
    EXPECT_EQ(pyQuery(file, kept), "ia\nix\ntr\nub");
    // The temporary list lives until the end of the full expression, so the pointer from get() is
    // valid throughout the call.
    EXPECT_TRUE(db->ReorderColumns("t", nameList("c,b,a,d").get()));
    EXPECT_EQ(pyQuery(file, kept), "ia\nix\ntr\nub");
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
    // The trigger did not run on the rows copied back; it runs on a new one, and the index holds.
    EXPECT_EQ(pyQuery(file, "SELECT a, b, quote(c) FROM t"), "p|1|NULL");
    // pyQuery hands an SQL error back as text. The refusal shows that ub came back as a unique
    // index, not just under its old name.
    EXPECT_EQ(pyQuery(file, "INSERT INTO t (a, b) VALUES ('q', 1)"), "error: UNIQUE constraint failed: t.b");
    EXPECT_EQ(pyQuery(file, "INSERT INTO t (a, b) VALUES ('q', 2)"), "");
    EXPECT_EQ(pyQuery(file, "SELECT c FROM t WHERE b = 2"), "made");
    // The index of a column deleted goes with it, and says so.
    EXPECT_TRUE(db->DeleteColumn("t", "a"));
    EXPECT_EQ(pyQuery(file, kept), "ix\ntr\nub");
    EXPECT_TRUE(db.reported("no such column: a")) << db.lastReport();
    EXPECT_EQ(pyIntegrity(file), "ok");
}
