/*
 * Exercises the SQLite binding (TsqlBase2), the connections that run on it (TliteDb2) and the
 * query helpers for places, zones and words, mostly against real database files in folders from
 * sqlDir. The binding is the shared global q, which the first connection makes and in which
 * connections are registered. A connection is given its file by setDatabase; reads then go through
 * start, getnext and finish, and writes through ExecSQL or setColumnValue, alone or between
 * beginUpdate and endUpdate. Failures show in return values, in errorText and in calls of onError,
 * so many tests count or compare the reports. Where SQLite's own view of a file matters, the
 * python3 and sqlite3 programs write or check it from outside.
 */
#include "sqlitetest.h"

#include "core/filefaults.h"

#include "classes.h"
#include "sysutils.h"
#include "tn_sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using tn_sqlite::q;

namespace {

// Gives the tests of the binding a q to work on, whatever test runs first. The temporary
// connection is destroyed at the end of the inner block, while the binding it made stays behind in
// q.
TsqlBase2& binding() {
    if (!q) {
        TliteDb2 make; // the first connection makes the binding
    }
    return *q;
}

// The length is passed explicitly, so zero bytes in the stream reach the string instead of ending
// it.
std::string bytesOf(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

} // namespace

// ---- binding: quoting, types and error texts ----

TEST(SqlBinding, QuotingDoublesApostrophes) {
    struct Case {
        const char* name;
        const char* in;
        const char* q;
        const char* k;
    };
    // q encloses the text in apostrophes and doubles those inside, k only doubles them. Two
    // apostrophes therefore give four from k and six from q, and the empty text gives '' from q
    // but stays empty from k.
    const Case cases[] = {
        {"empty", "", "''", ""},
        {"plain", "Paris", "'Paris'", "Paris"},
        {"one apostrophe", "Côte d'Ivoire", "'Côte d''Ivoire'", "Côte d''Ivoire"},
        {"only apostrophes", "''", "''''''", "''''"},
    };
    TsqlBase2& b = binding();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b.q(c.in), c.q);
        EXPECT_EQ(b.k(c.in), c.k);
        // dequote is checked as the inverse of k, whose result has no enclosing apostrophes.
        EXPECT_EQ(b.dequote(b.k(c.in)), c.in);
    }
    // Each doubled pair shrinks to one: the pair after a gives one apostrophe, the four after b
    // give two.
    EXPECT_EQ(b.dequote("a''b''''c"), "a'b''c");
    // Names use backticks instead of apostrophes, with the same doubling inside.
    EXPECT_EQ(b.bq("odd`name"), "`odd``name`");
}

// TypeName and TypeCode are not inverses of each other. Code 14 gives the autoincrement name, but
// that name gives 25; code 11 gives DATETIME, but DATETIME gives 1 and only datetimetext gives 11.
// A code sent through both may come back changed.
TEST(SqlBinding, TypeNamesAndCodes) {
    TsqlBase2& b = binding();
    struct Name {
        int code;
        const char* name;
    };
    // Several codes share a name, and codes without one of their own, such as 99 and -1, give
    // TEXT.
    const Name names[] = {{1, "TEXT"},       {2, "INTEGER"},
                          {7, "INTEGER"},    {5, "BOOLTEXT"},
                          {11, "DATETIME"},  {14, "INTEGER PRIMARY KEY AUTOINCREMENT"},
                          {62, "IMAGEBLOB"}, {25, "INTEGER PRIMARY KEY"},
                          {68, "GMTTEXT"},   {99, "TEXT"},
                          {-1, "TEXT"}};
    for (const Name& n : names) EXPECT_EQ(b.TypeName(n.code), n.name) << n.code;

    struct Code {
        const char* name;
        int code;
    };
    // Case does not matter, as BlOb and the lower-case names show. The empty name gives 1, the
    // code of TEXT.
    const Code codes[] = {{"integer primary key autoincrement", 25},
                          {"BlOb", 15},
                          {" TEXT", 1},
                          {"DATETIME", 1},
                          {"datetimetext", 11},
                          {"IMAGEBLOB", 17},
                          {"multipolygon", 15},
                          {"INTEGER", 3},
                          {"", 1}};
    for (const Code& c : codes) EXPECT_EQ(b.TypeCode(c.name), c.code) << c.name;

    // genericType folds the codes into four classes: 3 for integers, 6 for reals, 15 for blobs and
    // 1 for the rest. Codes 14, 25 and 62 land in the rest, although TypeName calls them integer
    // keys and an image blob.
    const int ints[] = {2, 3, 4, 7, 52};
    const int reals[] = {6, 26, 27, 28};
    const int blobs[] = {15, 17, 29, 54, 61, 67};
    for (int t : ints) EXPECT_EQ(b.genericType(t), 3) << t;
    for (int t : reals) EXPECT_EQ(b.genericType(t), 6) << t;
    for (int t : blobs) EXPECT_EQ(b.genericType(t), 15) << t;
    for (int t : {1, 5, 14, 25, 62, 0}) EXPECT_EQ(b.genericType(t), 1) << t;
}

// The texts are compared whole, so a change of wording shows here. A number without a text, such
// as 27 between the known 26 and 101, or a negative one, gives a message that quotes the number.
TEST(SqlBinding, ErrorTexts) {
    TsqlBase2& b = binding();
    EXPECT_EQ(b.errorMessage(0), "Successful result");
    EXPECT_EQ(b.errorMessage(19), "Abort due to contraint violation");
    EXPECT_EQ(b.errorMessage(26), "File opened that is not a database file");
    EXPECT_EQ(b.errorMessage(101), "sqlite3_step() has finished executing");
    EXPECT_EQ(b.errorMessage(27), "Unknown SQLite Error Code \"27\"");
    EXPECT_EQ(b.errorMessage(-3), "Unknown SQLite Error Code \"-3\"");
}

// Only the first six bytes decide, and their case counts: a file holding just SQLite passes, while
// five bytes or lower case do not. A missing file and a folder answer false instead of raising an
// error.
TEST(SqlBinding, IsSQLiteReadsTheHeader) {
    const std::string dir = sqlDir("header");
    makeDb(dir + "real.db", {"CREATE TABLE t (a TEXT)"});
    WriteFileBytes(dir + "lower.db", "sqlite format 3");
    WriteFileBytes(dir + "short.db", "SQLit");
    WriteFileBytes(dir + "exact.db", "SQLite");
    TsqlBase2& b = binding();
    EXPECT_TRUE(b.isSQLite(dir + "real.db"));
    EXPECT_TRUE(b.isSQLite(dir + "exact.db"));
    EXPECT_FALSE(b.isSQLite(dir + "lower.db"));
    EXPECT_FALSE(b.isSQLite(dir + "short.db"));
    EXPECT_FALSE(b.isSQLite(dir + "missing.db"));
    EXPECT_FALSE(b.isSQLite(dir));
}

// ---- binding: loading ----

TEST(SqlBinding, LoadsTheSystemLibraryWhenTheFolderHasNone) {
    const std::string dir = sqlDir("nolib");
    TsqlBase2 b(ExcludeTrailingPathDelimiter(dir));
    // With no library in the folder, dllname stays the bare name without a path, which leaves the
    // search to the system's loader.
    EXPECT_EQ(b.dllname, tn_sqlite::libraryName);
    ASSERT_TRUE(b.loaded());
    EXPECT_NE(b.pOpen16, nullptr);
    EXPECT_NE(b.pblobRead, nullptr);
    // Texts of both widths are released by one and the same function.
    EXPECT_EQ(b.pFree, b.pFree16);
    // Only the major version is compared, so the test holds with whatever 3.x library the system
    // has.
    EXPECT_EQ(b.SQLite3_Version().substr(0, 2), "3.");
}

// The choice rests on the file being there, not on its loading: a broken library in the folder
// leaves the binding unloaded, with no second try at the system's one.
TEST(SqlBinding, ALibraryInTheFolderWinsEvenWhenItCannotLoad) {
    const std::string dir = sqlDir("badlib");
    WriteFileBytes(dir + tn_sqlite::libraryName, "not a shared library");
    // A folder without a trailing separator gets one.
    auto* b = new TsqlBase2(ExcludeTrailingPathDelimiter(dir));
    EXPECT_EQ(b->dllname, dir + tn_sqlite::libraryName);
    EXPECT_FALSE(b->loaded());
    EXPECT_EQ(b->pOpen16, nullptr);

    // Every wrapper answers without calling anything.
    sqlite3* h = reinterpret_cast<sqlite3*>(1);
    // The handle starts as a non-null dummy, so the null found afterwards proves that the wrapper
    // cleared it. The results are SQLite's own codes, 1 for a general error and 21 for misuse, so
    // callers handle them like answers of the real library.
    EXPECT_EQ(b->SQLite3_Open16(u"x", h), 1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(b->Sqlite3_Step(nullptr), 21);
    EXPECT_EQ(b->Sqlite3_ColumnText16(nullptr, 0), nullptr);
    EXPECT_EQ(b->SQLite3_release_memory(100), 0);
    EXPECT_EQ(b->SQLite3_Version(), "");

    // The swap is declared before the connection, so the connection is destroyed first, while the
    // binding it was opened with is still in place.
    BindingSwap swap(b);
    TliteDb2 db;
    TStringList errors;
    db.onError = [&](TObject*) { errors.Add(db.errorText); };
    db.setDatabase(dir + "new.db");
    EXPECT_FALSE(db.valid());
    EXPECT_TRUE(db.ffailedToOpen);
    EXPECT_EQ(db.database(), "");
    EXPECT_FALSE(FileExists(dir + "new.db"));
    // All calls from here on run on a connection without a handle and must give their empty
    // answers: null, false or an empty text.
    EXPECT_EQ(db.start("SELECT 1"), nullptr);
    EXPECT_FALSE(db.exists("t", "1"));
    EXPECT_EQ(db.getColumnValue("t", "a", "1"), "");
    EXPECT_FALSE(db.ExecSQL("CREATE TABLE t (a)"));
    // Only a lower bound is checked, because several of the calls above may report.
    EXPECT_GE(errors.Count(), 1);
}

// ---- connection: opening and closing ----

TEST(SqlConnection, OpeningCreatesAnEmptyDatabase) {
    const std::string dir = sqlDir("open");
    TliteDb2 db;
    EXPECT_FALSE(db.valid());
    db.setDatabase(dir + "new.db");
    ASSERT_TRUE(db.valid());
    EXPECT_EQ(db.database(), dir + "new.db");
    EXPECT_NE(db.db(), nullptr);
    EXPECT_EQ(db.tables()->Count(), 0);
    // A file made here stores its text as UTF-16, which is why the blob test further down finds
    // two bytes for each character of a text.
    EXPECT_EQ(db.encoding, "UTF-16le");
    EXPECT_FALSE(db.inTrans);
    EXPECT_TRUE(FileExists(dir + "new.db"));

    ASSERT_TRUE(db.ExecSQL("CREATE TABLE zeta (a)"));
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE Alpha (a)"));
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE beta (a)"));
    // ExecSQL does not touch the table list, so it has to be read again after the CREATE
    // statements. It comes back in alphabetical order, not in the order zeta, Alpha, beta in which
    // the tables were made.
    db.gettables();
    EXPECT_EQ(db.tables()->CommaText(), "Alpha,beta,zeta");

    // An empty name closes the connection and clears the handle, the name and the table list
    // together.
    db.setDatabase("");
    EXPECT_FALSE(db.valid());
    EXPECT_EQ(db.database(), "");
    EXPECT_EQ(db.db(), nullptr);
    EXPECT_EQ(db.tables()->Count(), 0);

    // Reopened, an existing file lists its tables and keeps its encoding.
    db.setDatabase(dir + "new.db");
    ASSERT_TRUE(db.valid());
    EXPECT_EQ(db.tables()->CommaText(), "Alpha,beta,zeta");
    EXPECT_GT(db.lastUpdate, 0);
}

TEST(SqlConnection, FailedOpensCreateNothing) {
    const std::string dir = sqlDir("failopen");
    struct Case {
        const char* name;
        std::string file;
        bool mustExist;
    };
    // The two cases fail for different reasons: SQLite creates a missing file but not a missing
    // folder, and mustExist forbids even creating the file.
    const Case cases[] = {
        {"missing folder", dir + "nofolder/x.db", false},
        {"shipped file missing", dir + "places.db", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TliteDb2 db;
        // This has to be set before setDatabase, which opens the file at once and would create it
        // otherwise.
        db.mustExist = c.mustExist;
        db.setDatabase(c.file);
        EXPECT_FALSE(db.valid());
        EXPECT_TRUE(db.ffailedToOpen);
        EXPECT_EQ(db.database(), "");
        EXPECT_EQ(db.start("SELECT 1"), nullptr);
        EXPECT_FALSE(std::filesystem::exists(c.file));
    }
    // The failed open must not have made the folder on the way either.
    EXPECT_FALSE(std::filesystem::exists(dir + "nofolder"));

    // A shipped file that is there opens as usual.
    makeDb(dir + "zones.db", {"CREATE TABLE timezones (code TEXT, tz TEXT)"});
    TliteDb2 db;
    db.mustExist = true;
    db.setDatabase(dir + "zones.db");
    EXPECT_TRUE(db.valid());
    EXPECT_EQ(db.tables()->CommaText(), "timezones");
}

// A failed start hands back null, and the reading calls accept that null: getnext answers false
// with code 21, getstr an empty text, getint 0. A caller may therefore run its read loop without
// checking the statement first.
TEST(SqlConnection, StartOnAClosedConnectionReportsAndReturnsNothing) {
    TliteDb2 db;
    int reports = 0;
    db.onError = [&](TObject* sender) {
        EXPECT_EQ(sender, &db);
        ++reports;
    };
    EXPECT_EQ(db.start("SELECT 1"), nullptr);
    EXPECT_EQ(reports, 1);
    // errorStr holds the SQL that failed, even when it never reached SQLite.
    EXPECT_EQ(db.errorStr, "SELECT 1");
    EXPECT_FALSE(db.getnext(nullptr));
    EXPECT_EQ(db.lastGetNext, 21);
    EXPECT_EQ(db.getstr(nullptr, 0), "");
    EXPECT_EQ(db.getint(nullptr, 0), 0);
    db.close(); // on a closed connection only the table list is emptied
    EXPECT_FALSE(db.valid());

    // The handler is held back while start still returns null, so the count stays at 1 and the
    // return value is the only sign of failure.
    db.suppressErrorMessages = true;
    EXPECT_EQ(db.start("SELECT 1"), nullptr);
    EXPECT_EQ(reports, 1);
}

TEST(SqlConnection, BusyCloseKeepsNoHandle) {
    const std::string dir = sqlDir("busy");
    makeDb(dir + "b.db", {"CREATE TABLE t (a)", "INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"});
    TliteDb2 db;
    db.setDatabase(dir + "b.db");
    sqlite3_stmt* stmt = db.start("SELECT a FROM t");
    ASSERT_NE(stmt, nullptr);
    // This takes the first row, so the read after close has to deliver the second one, value 2.
    ASSERT_TRUE(db.getnext(stmt));
    db.close(); // the open statement keeps the database busy
    EXPECT_EQ(db.db(), nullptr);
    // The statement still works until it is finished, and finishing it lets the handle go (the
    // leak checker of the sanitizer build sees the rest).
    EXPECT_TRUE(db.getnext(stmt));
    EXPECT_EQ(db.getint(stmt, 0), 2);
    // finish takes the variable by reference and sets it to null, and the connection forgets the
    // statement as well, so neither keeps a pointer to freed memory.
    db.finish(stmt);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(db.lastReadStmt, nullptr);
}

// ---- connection: statements, transactions and values ----

TEST(SqlConnection, TransactionsAreNotNested) {
    const std::string dir = sqlDir("trans");
    TliteDb2 db;
    db.setDatabase(dir + "t.db");
    std::vector<std::string> reports;
    db.onError = [&](TObject*) { reports.push_back(db.errorText); };
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (a)"));
    // beginUpdate sets both inTrans and fstate, and endUpdate resets both. The second call is
    // refused and reported, but leaves the first transaction open.
    EXPECT_TRUE(db.beginUpdate());
    EXPECT_EQ(db.fstate, 1);
    EXPECT_FALSE(db.beginUpdate());
    ASSERT_EQ(reports.size(), 1u);
    // The query named is the last one given to ExecSQL; the BEGIN of beginUpdate does not count.
    // Parts of a message are separated by a carriage return.
    EXPECT_EQ(reports[0], "Transaction already open\rLast query: CREATE TABLE t (a)");
    // Writes inside the transaction join it, setColumnValue's own transaction included.
    EXPECT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('x')"));
    // An empty condition puts no limit on the update, so the table's only row turns from x to y.
    EXPECT_TRUE(db.setColumnValue("t", "a", "", "y"));
    EXPECT_TRUE(db.inTrans);
    EXPECT_EQ(reports.size(), 1u);
    db.endUpdate();
    EXPECT_FALSE(db.inTrans);
    EXPECT_EQ(db.fstate, 0);
    EXPECT_EQ(db.getColumnValue("t", "a", "1"), "y");
    db.endUpdate(); // without a transaction only the state is reset
    EXPECT_EQ(reports.size(), 1u);
}

TEST(SqlConnection, TransactionsThatFailAreReportedAndLeaveNoneOpen) {
    const std::string dir = sqlDir("transfail");
    makeDb(dir + "t.db", {"CREATE TABLE t (a)", "INSERT INTO t VALUES (1)"});
    // Two connections share the file so that the lock of one can block the commit of the other.
    TliteDb2 writer, reader;
    writer.setDatabase(dir + "t.db");
    reader.setDatabase(dir + "t.db");
    std::vector<std::string> reports;
    writer.onError = [&](TObject*) { reports.push_back(writer.errorText); };

    // A BEGIN that fails (here: a transaction opened behind the connection's back).
    writer.RawExecSQL("BEGIN");
    // RawExecSQL leaves inTrans unchanged, so beginUpdate does not see the open transaction and
    // sends its own BEGIN, which SQLite refuses because transactions do not nest.
    EXPECT_FALSE(writer.beginUpdate());
    EXPECT_FALSE(writer.inTrans);
    EXPECT_EQ(writer.fstate, 0);
    ASSERT_EQ(reports.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the message is left open.
    EXPECT_EQ(reports[0].rfind("Error starting a transaction\r", 0), 0u) << reports[0];
    // Without this the raw transaction would stay open and spoil the cases below.
    writer.RawExecSQL("ROLLBACK");

    // A reader in the middle of a SELECT keeps the writer from committing: every write that ends
    // its transaction then reports the failure, and its work is rolled back.
    sqlite3_stmt* stmt = reader.start("SELECT a FROM t");
    // The step matters: SQLite takes the read lock when a SELECT first steps, not when it is
    // prepared, and holds it until the statement is finished.
    ASSERT_TRUE(reader.getnext(stmt));
    struct Case {
        const char* name;
        std::function<bool()> write;
    };
    // These are the three ways a commit comes about: ExecSQL with its own transaction,
    // setColumnValue with its own, and an explicit beginUpdate and endUpdate.
    const Case cases[] = {
        {"ExecSQL", [&] { return writer.ExecSQL("INSERT INTO t VALUES (2)"); }},
        {"setColumnValue", [&] { return writer.setColumnValue("t", "a", "", "3"); }},
        {"endUpdate",
         [&] {
             EXPECT_TRUE(writer.beginUpdate());
             // The insert itself succeeds, because inside an open transaction nothing is committed
             // until endUpdate.
             EXPECT_TRUE(writer.ExecSQL("INSERT INTO t VALUES (4)"));
             return writer.endUpdate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a size of 1 below means one report for one failed commit,
        // not two from nested levels.
        reports.clear();
        EXPECT_FALSE(c.write());
        EXPECT_FALSE(writer.inTrans);
        EXPECT_EQ(writer.fstate, 0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].rfind("Error committing the transaction\rError: ", 0), 0u) << reports[0];
        EXPECT_EQ(writer.errorText, reports[0]);
    }
    // Finishing the statement releases the read lock; until then the next write would fail as
    // well.
    reader.finish(stmt);

    // The writer works again, and only what it was told had been written is in the file.
    EXPECT_TRUE(writer.ExecSQL("INSERT INTO t VALUES (5)"));
    writer.close();
    stmt = reader.start("SELECT group_concat(a) FROM t");
    ASSERT_TRUE(reader.getnext(stmt));
    // The rows 2 and 4 were rolled back, and so was the update that would have turned 1 into 3.
    EXPECT_EQ(reader.getstr(stmt, 0), "1,5");
    reader.finish(stmt);
}

TEST(SqlConnection, AFileThatIsNotADatabaseIsNotValid) {
    const std::string dir = sqlDir("notadb");
    const std::string text = "[settings]\nlanguage=English\n";
    ASSERT_TRUE(WriteFileBytes(dir + "settings.db", text));
    TliteDb2 db;
    db.suppressErrorMessages = true;
    // SQLite does not look into a file when it opens it, so a wrong file only shows at the first
    // real read. valid() being false here means that setDatabase goes as far as such a read.
    db.setDatabase(dir + "settings.db");
    EXPECT_FALSE(db.valid());
    EXPECT_EQ(db.db(), nullptr);
    EXPECT_EQ(db.database(), "");
    EXPECT_FALSE(db.inTrans);
    std::string after;
    ASSERT_TRUE(ReadFileBytes(dir + "settings.db", after));
    // The file may belong to something else, so the failed open must leave it byte for byte as it
    // was.
    EXPECT_EQ(after, text);
}

TEST(SqlConnection, ExecAndRead) {
    const std::string dir = sqlDir("exec");
    TliteDb2 db;
    db.setDatabase(dir + "e.db");
    std::vector<std::string> reports;
    db.onError = [&](TObject*) { reports.push_back(db.errorText); };
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (id INTEGER, name TEXT, x DOUBLE, b BLOB)"));
    // The id needs more than 32 bits on purpose: getint below returns 5000000001 - 4294967296 =
    // 705032705.
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES (5000000001, " + q->q("Zürich l'été") + ", 2.5, NULL)"));
    EXPECT_TRUE(reports.empty());

    // A statement that returns a row is no success for ExecSQL.
    EXPECT_FALSE(db.ExecSQL("SELECT * FROM t"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(
        reports[0].rfind("Error executing SQL statement\rError: sqlite3_step() has another row ready\r", 0),
        0u);
    // The transaction that ExecSQL opened for itself has to end on this path too, or the next
    // beginUpdate would be refused.
    EXPECT_FALSE(db.inTrans);

    sqlite3_stmt* stmt = db.start("SELECT id, name, x, b FROM t");
    ASSERT_TRUE(db.getnext(stmt));
    EXPECT_EQ(db.getint(stmt, 0), 705032705); // the low 32 bits of 5000000001
    EXPECT_EQ(db.getstr(stmt, 1), "Zürich l'été");
    EXPECT_DOUBLE_EQ(db.getdouble(stmt, 2), 2.5);
    // NULL, an empty text and a column that does not exist all read as an empty text, so getstr
    // cannot tell them apart.
    EXPECT_EQ(db.getstr(stmt, 3), "");
    EXPECT_EQ(db.getstr(stmt, 9), ""); // no such column
    EXPECT_FALSE(db.getnext(stmt));
    // getnext answers false both at the end of the rows and on an error; lastGetNext tells them
    // apart, with 101 for the end.
    EXPECT_EQ(db.lastGetNext, 101);
    db.finish(stmt);

    EXPECT_TRUE(db.exists("t", "`name` = " + q->q("Zürich l'été")));
    EXPECT_FALSE(db.exists("t", "`name` = 'x'"));
    // A query that fails also answers false, so false from exists does not prove that the table
    // was searched.
    EXPECT_FALSE(db.exists("nosuchtable", "1"));

    // Only the first of several statements is prepared.
    reports.clear();
    // ExecSQL reports success although the DROP never ran. Several statements need several calls.
    EXPECT_TRUE(db.ExecSQL("UPDATE t SET x = 1; DROP TABLE t"));
    EXPECT_TRUE(db.exists("t", "x = 1"));
    // SQLite prepares blank SQL without an error but yields no statement, hence a message of its
    // own instead of the one for a failed start.
    EXPECT_EQ(db.start("   "), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Could not prepare SQL statement\r   ");

    reports.clear();
    EXPECT_EQ(db.start("SELEKT 1"), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Error starting SQL\rError: SQL error or missing database\rFile: " + dir +
                                   "e.db\r \"SELEKT 1\" : ",
                               0),
              0u)
        << reports[0];
    EXPECT_EQ(db.errorStr, "SELEKT 1");

    // RawExecSQL takes no part in the transaction bookkeeping or the checks of ExecSQL; the row is
    // there at once because SQLite commits a lone statement by itself.
    db.RawExecSQL("INSERT INTO t (id) VALUES (7)");
    EXPECT_TRUE(db.exists("t", "id = 7"));
}

TEST(SqlConnection, Blobs) {
    const std::string dir = sqlDir("blobs");
    TliteDb2 db;
    db.setDatabase(dir + "b.db");
    int reports = 0;
    db.onError = [&](TObject*) { ++reports; };
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (k TEXT, b BLOB)"));

    TMemoryStream bytes;
    // The length is given because the literal holds a zero byte. That byte, the 0xFF and the
    // apostrophe would each be at risk in SQL text, but a bound blob carries them unchanged.
    const std::string payload("a\0b\xff'", 5);
    bytes.Write(payload.data(), static_cast<int64_t>(payload.size()));
    TMemoryStream empty;
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('one', ?)", &bytes));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('none', ?)", nullptr));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('empty', ?)", &empty));
    EXPECT_EQ(reports, 0);

    TMemoryStream out;
    // The order by rowid is the order of insertion: one, none, empty. typeof tells a stored NULL
    // from an empty blob, which getBlob alone would not.
    sqlite3_stmt* stmt = db.start("SELECT b, typeof(b) FROM t ORDER BY rowid");
    ASSERT_TRUE(db.getnext(stmt));
    EXPECT_TRUE(db.getBlob(stmt, 0, &out));
    EXPECT_EQ(bytesOf(out), payload);
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(db.getnext(stmt));
        // out still holds the five bytes of the row before, so size 0 shows that getBlob empties
        // the stream even when it returns false.
        EXPECT_FALSE(db.getBlob(stmt, 0, &out));
        EXPECT_EQ(out.Size(), 0);
        EXPECT_EQ(db.getstr(stmt, 1), "null"); // unset and empty streams bind NULL
    }
    db.finish(stmt);

    // A blob read of a text value gives the bytes as stored: UTF-16 in a database made here.
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('text', 'été')"));
    stmt = db.start("SELECT b FROM t WHERE k = 'text'");
    ASSERT_TRUE(db.getnext(stmt));
    EXPECT_TRUE(db.getBlob(stmt, 0, &out));
    // Three characters of two bytes each, low byte first: é is E9 00, t is 74 00, which makes 6
    // bytes.
    EXPECT_EQ(bytesOf(out), std::string("\xE9\0t\0\xE9\0", 6));
    db.finish(stmt);

    // A blob that cannot be bound is reported and the statement does not run: it would store NULL.
    struct BindCase {
        const char* name;
        const char* sql;
        memArray blobs;
    };
    // The first case has a blob but no placeholder, the second has two blobs for one placeholder.
    const BindCase bindCases[] = {
        {"no parameter", "INSERT INTO t VALUES ('noparam', NULL)", {&bytes}},
        {"more blobs than parameters", "INSERT INTO t VALUES ('extra', ?)", {&bytes, &bytes}},
    };
    for (const BindCase& c : bindCases) {
        SCOPED_TRACE(c.name);
        reports = 0;
        EXPECT_FALSE(db.ExecSQL(c.sql, c.blobs));
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(db.inTrans);
    }
    EXPECT_FALSE(db.exists("t", "k = 'noparam' OR k = 'extra'"));

    // Replaces the NULL stored for this row above, with the stream bound as it is in ExecSQL.
    EXPECT_TRUE(db.setColumnBlob("t", "b", "k = 'none'", &bytes));
    stmt = db.start("SELECT b FROM t WHERE k = 'none'");
    ASSERT_TRUE(db.getnext(stmt));
    EXPECT_TRUE(db.getBlob(stmt, 0, &out));
    EXPECT_EQ(bytesOf(out), payload);
    db.finish(stmt);
}

// Callers pass table and column names raw and the class escapes them; SQL written by hand has to
// double the backticks itself. The condition is SQL text too, so its names are quoted by the
// caller.
TEST(SqlConnection, ValuesAreQuotedNamesAreEscaped) {
    const std::string dir = sqlDir("quote");
    TliteDb2 db;
    db.setDatabase(dir + "q.db");
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE `it's ``odd``` (`key` TEXT, `va'l` TEXT)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO `it's ``odd``` VALUES ('k', '')"));
    const std::string value = "a'b=c \"d\" `e`";
    EXPECT_TRUE(db.setColumnValue("it's `odd`", "va'l", "`key` = 'k'", value));
    EXPECT_EQ(db.getColumnValue("it's `odd`", "va'l", "`key` = 'k'"), value);

    // Texts given as parameters are bound whole; the value of setColumnValue is always bound.
    const std::string key("k\0x", 3), bytes("v\0'`w", 5);
    // The texts fill the placeholders in order: the three bytes of key go to the first, first to
    // the second.
    ASSERT_TRUE(db.ExecSQL("INSERT INTO `it's ``odd``` VALUES (?, ?)", memArray{}, true, {key, "first"}));
    EXPECT_TRUE(db.exists("it's `odd`", "`key` = ?", {key}));
    // The two bytes k and zero are a beginning of the stored key and must not match it. Nor may
    // they match the row k, which a comparison that stopped at the zero byte would find.
    EXPECT_FALSE(db.exists("it's `odd`", "`key` = ?", {std::string("k\0", 2)}));
    EXPECT_TRUE(db.setColumnValue("it's `odd`", "va'l", "`key` = ?", bytes, true, {key}));
    EXPECT_EQ(db.getColumnValue("it's `odd`", "va'l", "`key` = ?", {key}), bytes);
    EXPECT_EQ(db.getColumnValue("it's `odd`", "va'l", "`key` = 'k'"), value) << "the row k is another";
    EXPECT_EQ(db.tables()->Count(), 0); // the list is read at opening and by gettables
    db.gettables();
    // CommaText puts quotes around the name because it contains a space.
    EXPECT_EQ(db.tables()->CommaText(), "\"it's `odd`\"");
}

// ---- binding: registry and replacing a file ----

TEST(SqlBinding, RegistryAndCopyFile) {
    const std::string dir = sqlDir("copy");
    makeDb(dir + "source.db", {"CREATE TABLE fresh (a)"});
    makeDb(dir + "target.db", {"CREATE TABLE old (a)"});
    TsqlBase2& b = binding();
    // Counted first and compared relatively, since other connections may be registered already.
    const size_t before = b.a.size();
    {
        TliteDb2 one, two, other;
        one.setDatabase(dir + "target.db");
        two.setDatabase(dir + "target.db");
        other.setDatabase(dir + "source.db");
        EXPECT_EQ(b.a.size(), before + 3);
        // With two connections on one file, find returns the one registered first.
        EXPECT_EQ(b.find(dir + "target.db"), &one);
        EXPECT_TRUE(b.inUse(dir + "source.db"));
        EXPECT_FALSE(b.inUse(dir + "nothing.db"));

        b.copyfile(dir + "target.db", dir + "target.db"); // the same file: nothing happens
        EXPECT_EQ(one.tables()->CommaText(), "old");

        // Both connections on the target must end up open on the new content with their table
        // lists read again, not only the one that find returns.
        b.copyfile(dir + "source.db", dir + "target.db");
        for (TliteDb2* db : {&one, &two}) {
            EXPECT_TRUE(db->valid());
            EXPECT_EQ(db->database(), dir + "target.db");
            EXPECT_EQ(db->tables()->CommaText(), "fresh");
        }
        EXPECT_EQ(other.tables()->CommaText(), "fresh");
        b.remove(&other);
        b.remove(&other); // not registered: nothing changes
        EXPECT_EQ(b.a.size(), before + 2);
        // Registered again, so that the destructors of all three connections find their entry and
        // the count returns to where it began.
        b.add(&other);
    }
    EXPECT_EQ(b.a.size(), before);
}

// ---- queries of the shipped databases ----

// A database in write-ahead mode (made by Python's sqlite3) is read as it is: opening it does not
// switch its journal, which would rewrite the file's header.
TEST(ShippedDatabases, AWriteAheadDatabaseIsReadAndLeftAsItWas) {
    const std::string file = sqlDir("writeahead") + "places.db";
    // Closing the last connection copies the write-ahead log into the file, so the file alone
    // holds the row and can be compared byte by byte.
    const std::string cmd = "/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" + file +
                            "'); c.execute('PRAGMA journal_mode=WAL'); c.execute('CREATE TABLE places (code TEXT, "
                            "name TEXT, lon DOUBLE, lat DOUBLE)'); c.execute(\\\"INSERT INTO places VALUES ('FR', "
                            "'Paris', 2.35, 48.86)\\\"); c.commit(); c.close()\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string before;
    ASSERT_TRUE(ReadFileBytes(file, before));
    ASSERT_GT(before.size(), 20u);
    ASSERT_EQ(before[18], 2) << "the file is in write-ahead mode";
    ASSERT_EQ(before[19], 2);
    {
        // The inner block closes the connection before the file is read again, so that anything
        // written on closing would show in the comparison as well.
        TliteDb2 db;
        db.mustExist = true;
        db.setDatabase(file);
        ASSERT_TRUE(db.valid());
        const std::vector<TplaceRow> rows = readPlaces(db);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, "Paris");
    }
    std::string after;
    ASSERT_TRUE(ReadFileBytes(file, after));
    EXPECT_EQ(after, before);
}

TEST(ShippedDatabases, PlacesZonesAndWords) {
    const std::string dir = sqlDir("shipped");
    // Two tables named timezones exist: the one in places.db is searched by id, the one in
    // zones.db by code.
    makeDb(dir + "places.db", {"CREATE TABLE places (code TEXT, name TEXT, lon DOUBLE, lat DOUBLE)",
                               "INSERT INTO places VALUES ('FR', 'France', 2.35, 48.86)",
                               "INSERT INTO places VALUES ('FR', 'Lyon', 4.84, 45.76)",
                               "INSERT INTO places VALUES ('CI', 'Côte d''Ivoire', -4.03, 5.32)",
                               "CREATE TABLE timezones (id INTEGER, name TEXT, tz TEXT)",
                               "INSERT INTO timezones VALUES (7, 'Europe/Paris', 'Romance Standard Time')"});
    makeDb(dir + "zones.db", {"CREATE TABLE timezones (code TEXT, tz TEXT)",
                              "INSERT INTO timezones VALUES ('FR', 'Romance Standard Time')",
                              "INSERT INTO timezones VALUES ('O''K', 'Greenwich Standard Time')"});
    makeDb(dir + "words.db", {"CREATE TABLE languages (name TEXT)", "INSERT INTO languages VALUES ('German')",
                              "INSERT INTO languages VALUES ('French')",
                              "CREATE TABLE words (language TEXT, english TEXT, word TEXT)",
                              "INSERT INTO words VALUES ('German', 'Thurday', 'Donnerstag')",
                              "INSERT INTO words VALUES ('French', 'August', 'août')"});

    TliteDb2 places, zones, words;
    for (TliteDb2* db : {&places, &zones, &words}) db->mustExist = true;
    places.setDatabase(dir + "places.db");
    zones.setDatabase(dir + "zones.db");
    words.setDatabase(dir + "words.db");

    const std::vector<TplaceRow> rows = readPlaces(places);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].code, "FR");
    EXPECT_EQ(rows[0].name, "France");
    EXPECT_EQ(rows[1].name, "Lyon");
    EXPECT_DOUBLE_EQ(rows[1].lon, 4.84);
    EXPECT_DOUBLE_EQ(rows[1].lat, 45.76);
    EXPECT_EQ(rows[2].name, "Côte d'Ivoire");

    // The outputs start with a marker, which shows that zoneOfId leaves them alone when no row
    // matches.
    std::string name = "kept", tz = "kept";
    EXPECT_FALSE(zoneOfId(places, 8, name, tz));
    EXPECT_EQ(name, "kept");
    EXPECT_TRUE(zoneOfId(places, 7, name, tz));
    EXPECT_EQ(name, "Europe/Paris");
    EXPECT_EQ(tz, "Romance Standard Time");

    EXPECT_EQ(zoneOfCode(zones, "FR"), "Romance Standard Time");
    EXPECT_EQ(zoneOfCode(zones, "O'K"), "Greenwich Standard Time");
    EXPECT_EQ(zoneOfCode(zones, "XX"), "");
    // The texts asked for are compared whole: a zero byte does not cut them to a text that matches.
    EXPECT_EQ(zoneOfCode(zones, std::string("FR\0X", 4)), "");
    // The whole text is one value to compare, so its apostrophes and the OR do not become part of
    // the query.
    EXPECT_EQ(zoneOfCode(zones, "FR' OR '1'='1"), "");

    TStringList langs;
    readLanguages(words, langs);
    EXPECT_EQ(langs.CommaText(), "German,French");
    EXPECT_EQ(translateWord(words, "German", "Thurday"), "Donnerstag");
    EXPECT_EQ(translateWord(words, "French", "August"), "août");
    EXPECT_EQ(translateWord(words, "French", "Thurday"), "");
    EXPECT_EQ(translateWord(words, "Klingon's", "August"), "");
    // The text is 6 + 1 + 6 = 13 bytes long. Cut at the zero byte it would be French, and the
    // answer would be août instead of nothing.
    EXPECT_EQ(translateWord(words, std::string("French\0German", 13), "August"), "");
    EXPECT_EQ(translateWord(words, "French", std::string("August\0", 7)), "");

    // Without the files nothing is created and every query comes back empty.
    const std::string none = sqlDir("shipped-none");
    TliteDb2 missing;
    missing.mustExist = true;
    missing.setDatabase(none + "words.db");
    // langs still holds the two languages from above, so a count of 0 shows that the list is
    // emptied even when the query cannot run.
    readLanguages(missing, langs);
    EXPECT_EQ(langs.Count(), 0);
    EXPECT_EQ(translateWord(missing, "German", "Thurday"), "");
    EXPECT_TRUE(readPlaces(missing).empty());
    EXPECT_FALSE(zoneOfId(missing, 7, name, tz));
    EXPECT_EQ(zoneOfCode(missing, "FR"), "");
    EXPECT_FALSE(FileExists(none + "words.db"));
}

// Files that a writer killed in its transaction leaves, read as sqlite3 reads them: a rollback
// journal whose pages were partly written into the file already (a hot journal) is played back on
// the first read, so the rows are those before the transaction; the committed transactions of a
// write-ahead log that no checkpoint has copied into the file yet are read. Afterwards sqlite3
// finds the file whole with the same rows.
TEST(SqlConnection, WhatAKilledWriterLeavesIsReadAsSQLiteReadsIt) {
    struct Case {
        const char* name;
        const char* writer; // Python, after the table t of 400 rows of 2000 zero bytes was made
        int rows;           // the rows, all still zeros, that the writer leaves to a reader
        const char* leftBeside;
    };
    // A cache of ten pages cannot hold the 800000 bytes of the update, so SQLite writes changed
    // pages into the file before any commit, which leaves the journal hot. In the other case no
    // checkpoint runs by itself, so the deletion stands only in the log: a reader that ignored the
    // log would count 400 rows, not 100.
    const Case cases[] = {
        {"hot journal",
         "c.execute('PRAGMA cache_size=10'); c.execute('BEGIN'); c.execute('UPDATE t SET v = "
         "randomblob(2000)')",
         400, "-journal"},
        {"write-ahead log",
         "c.execute('PRAGMA journal_mode=WAL'); c.execute('PRAGMA wal_autocheckpoint=0'); "
         "c.execute('DELETE FROM t WHERE rowid > 100'); c.execute('BEGIN'); c.execute('UPDATE t SET v = "
         "randomblob(2000)')",
         100, "-wal"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The script's CREATE TABLE fails if the table exists, so the second case depends on
        // getting an empty folder under the same name.
        const std::string dir = sqlDir("killed");
        const std::string file = dir + "data.db";
        const std::string script = dir + "writer.py";
        // isolation_level=None keeps Python from opening transactions itself, so BEGIN and COMMIT
        // happen where the script says. os._exit ends the process without closing the connection,
        // so nothing is rolled back or checkpointed on the way out.
        WriteFileBytes(script,
                       std::string("import os, sqlite3, sys\n"
                                   "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                   "c.execute('CREATE TABLE t (v BLOB)')\n"
                                   "c.execute('BEGIN')\n"
                                   "for i in range(400): c.execute('INSERT INTO t VALUES (zeroblob(2000))')\n"
                                   "c.execute('COMMIT')\n") +
                           k.writer + "\nos._exit(0)\n");
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + file).c_str()), 0);
        // Without the file beside the database there would be nothing to recover, and the test
        // would pass without testing anything.
        ASSERT_TRUE(FileExists(file + k.leftBeside)) << "the writer left no " << k.leftBeside;
        {
            TliteDb2 db;
            db.mustExist = true;
            db.setDatabase(file);
            ASSERT_TRUE(db.valid()) << db.errorText;
            // The sum counts the rows that are still all zeros. Equal to the count, it proves that
            // no random blob of the unfinished update is visible.
            sqlite3_stmt* stmt = db.start("SELECT count(*), sum(v = zeroblob(2000)) FROM t");
            ASSERT_TRUE(db.getnext(stmt)) << db.errorText;
            EXPECT_EQ(db.getint(stmt, 0), k.rows);
            EXPECT_EQ(db.getint(stmt, 1), k.rows);
            db.finish(stmt);
        }
        const std::string out = dir + "check.txt";
        ASSERT_EQ(std::system(
                      ("sqlite3 " + file +
                       " 'PRAGMA integrity_check' 'SELECT count(*), sum(v = zeroblob(2000)) FROM t' > " + out)
                          .c_str()),
                  0);
        std::string text;
        ReadFileBytes(out, text);
        // The first line is the integrity check, the second the two columns separated by a bar,
        // for example 400|400 for the hot journal.
        EXPECT_EQ(text, "ok\n" + std::to_string(k.rows) + "|" + std::to_string(k.rows) + "\n");
    }
}

// The disk fills up while a transaction is committed (the file's size limit of this process
// stands in for it): the write fails and says so, no transaction stays open, and sqlite3 finds the
// file whole with the rows as they were; once there is room the same connection writes again.
TEST(SqlConnection, AFullDiskFailsTheWriteAndLeavesTheFileWhole) {
    const std::string dir = sqlDir("fulldisk");
    const std::string file = dir + "data.db";
    makeDb(file, {"CREATE TABLE t (v BLOB)", "INSERT INTO t VALUES (zeroblob(1000))"});
    // Each round doubles the rows: 1, 2, 4, 8, 16, 32.
    for (int i = 0; i < 5; ++i) makeDb(file, {"INSERT INTO t SELECT v FROM t"}); // 32 rows
    const int64_t size = FileSizeByName(file);
    TliteDb2 db;
    db.setDatabase(file);
    ASSERT_TRUE(db.valid());
    {
        // The limit leaves 4096 bytes of growth. The first update needs about 32 * 3000 = 96000
        // bytes where 32000 were enough before, so it cannot fit.
        FullDisk full(static_cast<rlim_t>(size) + 4096);
        ASSERT_TRUE(full.active);
        EXPECT_FALSE(db.ExecSQL("UPDATE t SET v = randomblob(3000)"));
        EXPECT_NE(db.errorText, "");
        EXPECT_FALSE(db.inTrans);
        ASSERT_TRUE(db.beginUpdate());
        // The update succeeds because SQLite keeps the changed pages in memory until the commit;
        // the lack of room only shows in endUpdate. Callers must therefore check endUpdate, not
        // just the statements before it.
        EXPECT_TRUE(db.ExecSQL("UPDATE t SET v = randomblob(3000) WHERE rowid <= 16"));
        EXPECT_FALSE(db.endUpdate());
        EXPECT_FALSE(db.inTrans);
    }
    // The check runs after the block, because a child process inherits the size limit of its
    // parent.
    const std::string out = dir + "check.txt";
    const std::string check =
        "sqlite3 " + file + " 'PRAGMA integrity_check' 'SELECT count(*), sum(v = zeroblob(1000)) FROM t' > " +
        out;
    ASSERT_EQ(std::system(check.c_str()), 0);
    std::string text;
    ReadFileBytes(out, text);
    EXPECT_EQ(text, "ok\n32|32\n");
    // Row 1 now holds two zero bytes, which do not equal a blob of 1000, so the second number
    // falls from 32 to 31 and shows that the write arrived.
    EXPECT_TRUE(db.ExecSQL("UPDATE t SET v = zeroblob(2) WHERE rowid = 1"));
    ASSERT_EQ(std::system(check.c_str()), 0);
    ReadFileBytes(out, text);
    EXPECT_EQ(text, "ok\n32|31\n");
}
