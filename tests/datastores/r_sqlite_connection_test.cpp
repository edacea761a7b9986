// The connection: opening, the PRAGMAs, transactions, statements and their errors, values of the
// current row, and the database's tables and columns.
#include "litetest.h"

#include "r_Data.h"
#include "r_sqlite.h"
#include "sysutils.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// ---- opening ----

TEST(LiteConnection, AnEmptyNameLeavesItClosed) {
    TestDb db("");
    EXPECT_FALSE(db->valid());
    EXPECT_EQ(db->db(), nullptr);
    EXPECT_EQ(db->database(), "");
    EXPECT_EQ(db->tables()->Count(), 0);
}

TEST(LiteConnection, OpensAndMakesAMissingFile) {
    const std::string dir = liteDir("open");
    TestDb db(dir + "new.db");
    ASSERT_TRUE(db->valid());
    EXPECT_FALSE(db->FailedToOpen());
    EXPECT_EQ(db->database(), dir + "new.db");
    EXPECT_TRUE(std::filesystem::exists(dir + "new.db"));
    EXPECT_FALSE(db->inTrans);
    db.exec({"CREATE TABLE zeta (a)", "CREATE TABLE Alpha (a)", "CREATE TABLE beta (a)"});
    db->gettables();
    EXPECT_EQ(db->tables()->CommaText(), "Alpha,beta,zeta");
    db->close();
    EXPECT_EQ(db->db(), nullptr);
    EXPECT_EQ(db->tables()->Count(), 0);
    EXPECT_EQ(db->database(), dir + "new.db"); // close keeps the name
    db->reload();
    EXPECT_TRUE(db->valid());
    EXPECT_EQ(db->tables()->Count(), 3);
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    // A folder that does not exist: SQLite's open fails.
    TestDb none(dir + "no/such/folder.db");
    EXPECT_TRUE(none->FailedToOpen());
    EXPECT_FALSE(none->valid());
    EXPECT_EQ(none->database(), "");
}

TEST(LiteConnection, AFileThatIsNoDatabaseStaysUntouchedAndIsNotOpened) {
    const std::string dir = liteDir("notadb");
    const std::string text = "This is a plain text file, long enough to hold a database header and more: " +
                             std::string(200, 'x') + "\n";
    ASSERT_TRUE(WriteFileBytes(dir + "text.db", text));
    TDateTime before = 0, after = 0, created = 0;
    ASSERT_TRUE(FileGetTimes(dir + "text.db", created, before));
    // The caller that takes the errors (onError) is told, and no notice box is shown over it.
    std::vector<std::string> boxes;
    setMessageLogger([&](const std::string& line) { boxes.push_back(line); });
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "for writing" : "for reading");
        TestDb db(dir + "text.db", writing);
        EXPECT_FALSE(db->valid());
        EXPECT_FALSE(db->FailedToOpen());
        EXPECT_EQ(db->db(), nullptr);
        EXPECT_EQ(db->database(), "");
        EXPECT_TRUE(db.reported("File opened that is not a database file")) << db.lastReport();
        EXPECT_TRUE(db.reported("prepare " + dir + "text.db")) << db.lastReport();
    }
    setMessageLogger(nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir + "text.db", bytes));
    EXPECT_EQ(bytes, text);
    ASSERT_TRUE(FileGetTimes(dir + "text.db", created, after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);
}

TEST(LiteConnection, PragmasOfReadingAndWriting) {
    const std::string dir = liteDir("pragmas");
    struct Case {
        bool writing;
        const char* synchronous;
        const char* journal;
        const char* tempStore;
        const char* cache;
    };
    const Case cases[] = {{false, "0", "delete", "0", "-2000"}, {true, "0", "memory", "2", "100000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writing ? "createForWriting" : "create");
        std::unique_ptr<TliteDB> db = c.writing ? TliteDB::createForWriting() : std::make_unique<TliteDB>();
        EXPECT_EQ(db->forWriting, c.writing);
        db->setfile(dir + (c.writing ? "w.db" : "r.db"));
        ASSERT_TRUE(db->valid());
        EXPECT_EQ(db->getstr("PRAGMA synchronous"), c.synchronous);
        EXPECT_EQ(db->getstr("PRAGMA journal_mode"), c.journal);
        EXPECT_EQ(db->getstr("PRAGMA temp_store"), c.tempStore);
        EXPECT_EQ(db->getstr("PRAGMA cache_size"), c.cache);
    }
}

TEST(LiteConnection, EncodingOfNewAndForeignFiles) {
    const std::string dir = liteDir("encoding");
    TestDb made(dir + "made.db");
    EXPECT_EQ(made->encoding, "UTF-8"); // as other tools make theirs, though opened as UTF-16
    EXPECT_TRUE(made->is8bit());
    ASSERT_EQ(pyQuery(dir + "python.db", "CREATE TABLE t (a TEXT)"), "");
    ASSERT_EQ(pyQuery(dir + "python.db", "INSERT INTO t VALUES ('Zürich') RETURNING a"), "Zürich");
    TestDb foreign(dir + "python.db");
    EXPECT_EQ(foreign->encoding, "UTF-8");
    EXPECT_TRUE(foreign->is8bit());
    EXPECT_EQ(foreign->getColumnValue("t", "a", "1"), "Zürich");
}

// ---- transactions and statements ----

TEST(LiteConnection, TransactionsDoNotNest) {
    const std::string dir = liteDir("trans");
    TestDb db(dir + "t.db");
    db.exec({"CREATE TABLE t (a)"});
    EXPECT_TRUE(db->beginUpdate());
    EXPECT_EQ(db->state(), 1);
    EXPECT_FALSE(db->beginUpdate());
    ASSERT_EQ(db.reports.size(), 1u);
    EXPECT_EQ(db.sqls[0], "Last query: CREATE TABLE t (a)");
    EXPECT_EQ(db.reports[0], "Error raised: Transaction already open: \rLast query: CREATE TABLE t (a)");
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)")); // joins the open transaction
    EXPECT_TRUE(db->endUpdate());
    EXPECT_FALSE(db->inTrans);
    EXPECT_EQ(db->state(), 0);
    EXPECT_GT(db->lastUpdate, 0);
    EXPECT_EQ(pyQuery(dir + "t.db", "SELECT count(*) FROM t"), "1");
    EXPECT_TRUE(db->endUpdate()); // nothing open: nothing to do
}

TEST(LiteConnection, ExecSQLReportsWhatFails) {
    const std::string dir = liteDir("exec");
    TestDb db(dir + "e.db");
    db.exec({"CREATE TABLE t (a INTEGER, b BLOB)"});

    EXPECT_FALSE(db->ExecSQL("SELECT 1"));
    EXPECT_TRUE(db.reported("Error executing SQL statement\rError: sqlite3_step() has another row ready\r"));
    EXPECT_FALSE(db->inTrans);

    db.reports.clear();
    EXPECT_EQ(db->start("SELEKT 1"), nullptr);
    EXPECT_TRUE(
        db.reported("Error starting SQL\rError: SQL error or missing database\rFile: " + dir + "e.db"));
    EXPECT_EQ(db.sqls.back(), "SELEKT 1");
    EXPECT_EQ(db->start("  -- nothing"), nullptr);
    EXPECT_TRUE(db.reported("Could not prepare SQL statement"));

    // Blobs without a parameter: reported, and the statement still runs.
    db.reports.clear();
    TMemoryStream blob;
    setBytes(blob, "\x01\x02");
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1, NULL)", &blob));
    ASSERT_EQ(db.reports.size(), 1u);
    EXPECT_EQ(db.reports[0].rfind("Error raised: SQL must include a ? parameter\rFile: ", 0), 0u);
    // An empty stream binds NULL; a stream with bytes a blob.
    TMemoryStream empty;
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (2, ?)", &empty));
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (3, ?)", &blob));
    EXPECT_EQ(pyQuery(dir + "e.db", "SELECT a, typeof(b), quote(b) FROM t ORDER BY a"),
              "1|null|NULL\n2|null|NULL\n3|blob|X'0102'");

    // The handler sees the failing SQL; suppressed reports reach nobody.
    db.reports.clear();
    EXPECT_FALSE(db->ExecSQL("INSERT INTO nosuch VALUES (1)"));
    EXPECT_EQ(db.sqls.back(), "INSERT INTO nosuch VALUES (1)");
    EXPECT_NE(db.lastReport().find("no such table: nosuch"), std::string::npos) << db.lastReport();
    db->suppressErrorMessages = true;
    EXPECT_FALSE(db->ExecSQL("INSERT INTO nosuch VALUES (1)"));
    EXPECT_EQ(db.reports.size(), 1u);
}

TEST(LiteConnection, ABusyDatabaseIsGivenUpAfterABoundedWait) {
    const std::string dir = liteDir("busy");
    TestDb writer(dir + "b.db");
    writer.exec({"CREATE TABLE t (a)", "INSERT INTO t VALUES (1)"});
    TestDb reader(dir + "b.db");
    sqlite3_stmt* stmt = reader->start("SELECT a FROM t");
    ASSERT_NE(stmt, nullptr);
    writer->RawExecSQL("BEGIN EXCLUSIVE");
    const uint32_t start = GetTickCount();
    EXPECT_FALSE(reader->getnext(stmt));
    EXPECT_EQ(reader->lastGetNext, 5);
    EXPECT_LT(GetTickCount() - start, 5000u);
    writer->RawExecSQL("COMMIT");
    reader->reset(stmt);
    EXPECT_TRUE(reader->getnext(stmt));
    reader->finish(stmt);
}

TEST(LiteConnection, ACommitThatFailsIsRolledBackAndReported) {
    const std::string dir = liteDir("commit");
    TestDb writer(dir + "c.db");
    writer.exec({"CREATE TABLE t (a)", "INSERT INTO t VALUES (1)"});
    TestDb reader(dir + "c.db");
    // A reader in the middle of a SELECT keeps the writer from committing.
    sqlite3_stmt* stmt = reader->start("SELECT a FROM t");
    ASSERT_TRUE(reader->getnext(stmt));
    EXPECT_FALSE(writer->ExecSQL("INSERT INTO t VALUES (2)"));
    EXPECT_TRUE(writer.reported("Error committing the transaction\rError: The database file is locked"));
    EXPECT_FALSE(writer->inTrans);
    reader->finish(stmt);
    EXPECT_TRUE(writer->ExecSQL("INSERT INTO t VALUES (3)"));
    EXPECT_EQ(pyQuery(dir + "c.db", "SELECT group_concat(a) FROM t"), "1,3");
}

TEST(LiteConnection, CloseWithAStatementLeftOpenLosesNoHandle) {
    const std::string dir = liteDir("close");
    TestDb db(dir + "c.db");
    db.exec({"CREATE TABLE t (a)", "INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"});
    sqlite3_stmt* forgotten = db->start("SELECT a FROM t");
    sqlite3_stmt* last = db->start("SELECT a FROM t");
    db->finish(last); // the connection only knows the last one started
    ASSERT_TRUE(db->getnext(forgotten));
    db->close(); // twenty tries, then the handle closes with the statement
    EXPECT_EQ(db->db(), nullptr);
    EXPECT_TRUE(db->getnext(forgotten));
    EXPECT_EQ(db->getint(forgotten, 0), 2);
    binding().SQLite3_Finalize(forgotten); // the sanitizer's leak check sees the rest
}

// ---- values of the current row ----

TEST(LiteConnection, ValuesOfTheCurrentRow) {
    const std::string dir = liteDir("values");
    TestDb db(dir + "v.db");
    db.exec({"CREATE TABLE t (i INTEGER, d DOUBLE, s TEXT, e TEXT, b BLOB, n INTEGER)",
             "INSERT INTO t VALUES (4294967301, 1.23456789, 'l''été', '', x'00ff10', NULL)"});
    sqlite3_stmt* stmt = db->start("SELECT * FROM t");
    ASSERT_TRUE(db->getnext(stmt));
    EXPECT_EQ(db->ColumnCount(stmt), 6);
    EXPECT_EQ(db->ColumnName(stmt, 2), "s");
    EXPECT_EQ(db->getint(stmt, 0), 5); // the low 32 bits
    EXPECT_DOUBLE_EQ(db->getdouble(stmt, 1), 1.23456789);
    EXPECT_EQ(db->getstr(stmt, 2), "l'été");
    EXPECT_EQ(db->getstr(stmt, 5), "");
    struct Case {
        int col;
        int ftType;
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        // The text of an integer is the whole 64-bit value: cut to 32 bits it showed 5.
        {0, 3, "4294967301", true}, {1, 6, "1.234568", true}, {2, 1, "l'été", true}, {3, 1, "", false},
        {4, 15, "xxxx", true},      {5, 15, "", false},       {5, 3, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        EXPECT_EQ(db->getAsStr(stmt, c.ftType, c.col), c.text);
        EXPECT_EQ(db->getvalid(stmt, c.col), c.valid);
    }
    TMemoryStream mem;
    EXPECT_TRUE(db->getBlob(stmt, 4, &mem));
    EXPECT_EQ(bytesOf(mem), std::string("\x00\xff\x10", 3));
    EXPECT_EQ(mem.Position(), 0);
    const void* p = nullptr;
    int size = 0;
    EXPECT_TRUE(db->getBlob(stmt, 4, p, size));
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(db->getBlob(stmt, 5, &mem));
    EXPECT_EQ(mem.Size(), 0);
    EXPECT_FALSE(db->getnext(stmt));
    EXPECT_EQ(db->lastGetNext, 101);
    db->finish(stmt);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(db->lastReadStmt, nullptr);
}

// ---- tables and columns ----

TEST(LiteConnection, TableExistsComparesWholeNames) {
    const std::string dir = liteDir("exists");
    TestDb db(dir + "x.db");
    db.exec({"CREATE TABLE a_c (v)", "CREATE TABLE `it's` (v)", "CREATE TABLE `back``tick` (v)"});
    db->tables()->Clear();
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {{"a_c", true},  {"A_C", true},  {"abc", false},      {"a%", false},
                          {"it's", true}, {"its", false}, {"back`tick", true}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(db->tableExists(c.name), c.found) << c.name;
    EXPECT_EQ(db->tables()->CommaText(), "a_c,it's,back`tick"); // found names join the list
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();
}

// A damaged catalog that names a table by bytes instead of text: no name could reach that table,
// so it is not listed, and every table listed is found by its name.
TEST(LiteConnection, ATableNamedByBytesIsNotListed) {
    const std::string dir = liteDir("bytename");
    {
        TestDb db(dir + "x.db");
        db.exec({"CREATE TABLE kept (v)", "CREATE TABLE hurt (v)", "PRAGMA writable_schema = ON",
                 "UPDATE sqlite_master SET tbl_name = CAST(tbl_name AS BLOB) WHERE name = 'hurt'"});
    }
    TestDb db(dir + "x.db");
    ASSERT_TRUE(db->valid()) << db.lastReport();
    EXPECT_EQ(db->tables()->CommaText(), "kept");
    for (int i = 0; i < db->tables()->Count(); ++i) EXPECT_TRUE(db->tableExists(db->tables()->Strings(i)));
}

TEST(LiteConnection, ColumnsAndPrimaryKeys) {
    const std::string dir = liteDir("columns");
    TestDb db(dir + "c.db");
    db.exec({"CREATE TABLE keyed (id INTEGER PRIMARY KEY, name VARCHAR(10), shape XYBLOB, untyped)",
             "CREATE TABLE pair (a TEXT, b TEXT, c REAL, PRIMARY KEY (b, a))",
             "CREATE TABLE plain (a TEXT)"});
    const TStringList* names = db->columnNames("keyed");
    ASSERT_EQ(names->Count(), 4);
    EXPECT_EQ(names->CommaText(), "id,name,shape,untyped");
    EXPECT_EQ(names->Ids(0), 3);
    EXPECT_EQ(names->Ids(1), 1);
    EXPECT_EQ(names->Ids(2), 61);
    EXPECT_EQ(names->Ids(3), 6);

    EXPECT_TRUE(db->columnExists("keyed", "UNTYPED")); // a column without a type is a column
    EXPECT_FALSE(db->columnExists("keyed", "nosuch"));
    EXPECT_FALSE(db->columnExists("nosuch", "id"));
    EXPECT_EQ(db->ColumnType("keyed", "shape"), 61);
    EXPECT_TRUE(db->isBlob("keyed", "shape"));
    EXPECT_FALSE(db->isBlob("keyed", "name"));

    EXPECT_EQ(db->getPrimaryCol("keyed"), "id");
    EXPECT_EQ(db->getPrimaryCol("pair"), "b");
    EXPECT_EQ(db->getPrimaryCol("plain"), "");
    EXPECT_TRUE(db->isPrimary("pair", "A"));
    EXPECT_FALSE(db->isPrimary("pair", "c"));
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    // Probes of what is not there are reported and give nothing.
    EXPECT_EQ(db->ColumnType("keyed", "nosuch"), 0);
    EXPECT_EQ(db->columnNames("nosuch")->Count(), 0);
    EXPECT_FALSE(db.reports.empty());

    Tcolumns columns;
    columns.Add(1, "stale");
    db->getColumns("keyed", &columns);
    ASSERT_EQ(columns.getcount(), 4);
    EXPECT_EQ(columns.getName(2), "shape");
    EXPECT_EQ(columns.getitem(2)->fttype, 61);
}

// ---- damaged and locked files ----

namespace {

// A table of 2,000 rows of 200 bytes written by Python's sqlite3 (about a hundred pages of 4 KB).
std::string bigTable(const std::string& dir) {
    const std::string file = dir + "big.db";
    std::filesystem::remove(file);
    const std::string made = pyScript("maketable",
                                      "import sqlite3, sys\n"
                                      "con = sqlite3.connect(sys.argv[1])\n"
                                      "con.execute('CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)')\n"
                                      "con.executemany('INSERT INTO t (v) VALUES (?)',\n"
                                      "    (('%04d' % i + 'x' * 196,) for i in range(2000)))\n"
                                      "con.commit()\n",
                                      file);
    EXPECT_EQ(made, "");
    return file;
}

} // namespace

TEST(LiteConnection, ADamagedPageEndsNoReadAsIfItWereTheEnd) {
    // A page in the middle of the table overwritten: a read that stopped there read as a whole
    // table; the exports wrote the rows before it over the file and answered true.
    const std::string dir = liteDir("damaged");
    const std::string file = bigTable(dir);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, bytes));
    ASSERT_GT(bytes.size(), 60u * 4096);
    std::fill(bytes.begin() + 50 * 4096, bytes.begin() + 51 * 4096, '\xAB');
    WriteFileBytes(file, bytes);
    EXPECT_EQ(pyQuery(file, "SELECT count(v) FROM t"), "error: database disk image is malformed");

    TestDb db(file);
    ASSERT_TRUE(db->valid());
    for (const bool cursor : {false, true}) {
        SCOPED_TRACE(cursor);
        const std::string csv = dir + "out.csv";
        WriteFileBytes(csv, "kept\r\n");
        db.reports.clear();
        TliteRead lr(&db.db, "t");
        EXPECT_FALSE(cursor ? lr.SaveAsCSV(csv, "") : db->SaveAsCSV(csv, "t", "", {}));
        std::string text;
        ReadFileBytes(csv, text);
        EXPECT_EQ(text, "kept\r\n");
        EXPECT_TRUE(db.reported("The database disk image is malformed")) << db.lastReport();
    }
    db.reports.clear();
    TliteRead lr(&db.db, "t");
    ASSERT_TRUE(lr.StartRead());
    int rows = 0;
    while (lr.nextRow()) ++rows;
    EXPECT_LT(rows, 2000);
    EXPECT_FALSE(lr.validRead);
    EXPECT_TRUE(db.reported("The database disk image is malformed")) << db.lastReport();
}

TEST(LiteConnection, ALockOfAnotherProcessIsWaitedForAndThenReported) {
    const std::string dir = liteDir("locked");
    const std::string file = bigTable(dir);
    TestDb db(file);
    ASSERT_TRUE(db->valid());
    // Python holds an exclusive lock until it finds the file "release" (or a minute has passed).
    const std::string script = dir + "hold.py";
    WriteFileBytes(script, "import sqlite3, sys, os, time\n"
                           "con = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "con.execute('BEGIN EXCLUSIVE')\n"
                           "open(sys.argv[2] + 'held', 'w').close()\n"
                           "end = time.time() + 60\n"
                           "while not os.path.exists(sys.argv[2] + 'release') and time.time() < end:\n"
                           "    time.sleep(0.02)\n"
                           "con.execute('ROLLBACK')\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + shellQuoted(script) + " " + shellQuoted(file) + " " +
                           shellQuoted(dir) + " &")
                              .c_str()),
              0);
    const uint32_t start = GetTickCount();
    while (!FileExists(dir + "held") && GetTickCount() - start < 60000) Sleep(20);
    ASSERT_TRUE(FileExists(dir + "held"));

    WriteFileBytes(dir + "out.csv", "kept\r\n");
    EXPECT_FALSE(db->SaveAsCSV(dir + "out.csv", "t", "", {}));
    std::string text;
    ReadFileBytes(dir + "out.csv", text);
    EXPECT_EQ(text, "kept\r\n");
    EXPECT_TRUE(db.reported("The database file is locked")) << db.lastReport();
    db.reports.clear();
    EXPECT_FALSE(db->ExecSQL("INSERT INTO t (v) VALUES ('late')"));
    EXPECT_TRUE(db.reported("The database file is locked")) << db.lastReport();
    WriteFileBytes(dir + "release", "");
    // Once the lock is let go everything reads and writes.
    const uint32_t wait = GetTickCount();
    bool written = false;
    db.db.suppressErrorMessages = true;
    while (!(written = db->ExecSQL("INSERT INTO t (v) VALUES ('late')")) && GetTickCount() - wait < 60000)
        Sleep(20);
    EXPECT_TRUE(written);
    db.db.suppressErrorMessages = false;
    EXPECT_TRUE(db->SaveAsCSV(dir + "out.csv", "t", "", {}));
    EXPECT_EQ(pyQuery(file, "SELECT count(*) FROM t"), "2001");
}

TEST(LiteConnection, AWriteAheadLogOfAnotherProcessIsReadAndWritten) {
    // Python keeps the database open in WAL mode with its rows still in the log (no checkpoint),
    // values of every storage class at their limits among them, until the file "release" shows.
    const std::string dir = liteDir("wal");
    const std::string file = dir + "w.db";
    const std::string script = dir + "wal.py";
    WriteFileBytes(
        script,
        "import sqlite3, sys, os, time\n"
        "con = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "con.execute('PRAGMA journal_mode=WAL')\n"
        "con.execute('PRAGMA wal_autocheckpoint=0')\n"
        "con.execute('CREATE TABLE t (a TEXT, b INTEGER, c REAL, d BLOB)')\n"
        "con.execute('INSERT INTO t VALUES (?, ?, ?, ?)', ('a\\x00b', 2**63 - 1, 1e300, b'\\x00\\xff'))\n"
        "con.execute('INSERT INTO t VALUES (?, ?, ?, ?)', ('it\\'s \"q\"', -2**63, -0.5, b''))\n"
        "open(sys.argv[2] + 'held', 'w').close()\n"
        "end = time.time() + 60\n"
        "while not os.path.exists(sys.argv[2] + 'release') and time.time() < end:\n"
        "    time.sleep(0.02)\n"
        "rows = con.execute('SELECT a, b FROM t WHERE rowid > 2').fetchall()\n"
        "with open(sys.argv[2] + 'seen.part', 'w') as f:\n"
        "    f.write(repr(rows))\n"
        "os.rename(sys.argv[2] + 'seen.part', sys.argv[2] + 'seen')\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + shellQuoted(script) + " " + shellQuoted(file) + " " +
                           shellQuoted(dir) + " &")
                              .c_str()),
              0);
    const uint32_t start = GetTickCount();
    while (!FileExists(dir + "held") && GetTickCount() - start < 60000) Sleep(20);
    ASSERT_TRUE(FileExists(dir + "held"));
    ASSERT_TRUE(FileExists(file + "-wal"));

    TestDb db(file);
    ASSERT_TRUE(db->valid());
    TliteRead lr(&db.db, "t");
    ASSERT_TRUE(lr.StartRead("", "ROWID"));
    ASSERT_TRUE(lr.nextRow());
    EXPECT_EQ(lr.namedItem("a")->s(), std::string("a\0b", 3));
    EXPECT_EQ(lr.namedItem("b")->s(), "9223372036854775807");
    EXPECT_EQ(lr.namedItem("c")->d(), 1e300);
    ASSERT_NE(lr.namedItem("d")->mem(), nullptr);
    EXPECT_EQ(bytesOf(*lr.namedItem("d")->mem()), std::string("\0\xff", 2));
    ASSERT_TRUE(lr.nextRow());
    EXPECT_EQ(lr.namedItem("a")->s(), "it's \"q\"");
    EXPECT_EQ(lr.namedItem("b")->s(), "-9223372036854775808");
    EXPECT_EQ(lr.namedItem("c")->d(), -0.5);
    EXPECT_TRUE(lr.namedItem("d")->null());
    EXPECT_FALSE(lr.nextRow());
    EXPECT_TRUE(lr.validRead);
    lr.namedItem("a")->sets("ours");
    lr.namedItem("b")->sets("4611686018427387904");
    EXPECT_TRUE(lr.insertNew());
    EXPECT_TRUE(db.reports.empty()) << db.lastReport();

    WriteFileBytes(dir + "release", "");
    const uint32_t wait = GetTickCount();
    while (!FileExists(dir + "seen") && GetTickCount() - wait < 60000) Sleep(20);
    std::string seen;
    ReadFileBytes(dir + "seen", seen);
    EXPECT_EQ(seen, "[('ours', 4611686018427387904)]");
}
