// The binding: result texts, quoting, the file header test, finding and loading the library, the
// registry of connections and copying a database file under open connections.
#include "litetest.h"

#include "r_base.h"
#include "r_sqlite.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The full path of the SQLite library this process has loaded (the system's).
std::string loadedLibraryPath() {
    binding(); // loads it
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t at = line.find('/');
        if (at != std::string::npos && line.find("libsqlite3.so") != std::string::npos)
            return line.substr(at);
    }
    return {};
}

// Sets the environment's configuration folder for a scope.
struct ConfigFolder {
    explicit ConfigFolder(const std::string& dir) : saved(os->fconfig) { os->fconfig = dir; }
    ~ConfigFolder() { os->fconfig = saved; }
    std::string saved;
};

} // namespace

TEST(LiteBinding, TextsAndQuoting) {
    TsqlBase& b = binding();
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "Successful result"},
        {19, "Abort due to contraint violation"},
        {26, "File opened that is not a database file"},
        {27, "Unknown SQLite Error Code \"27\""},
        {100, "sqlite3_step() has another row ready"},
        {101, "sqlite3_step() has finished executing"},
        {-1, "Unknown SQLite Error Code \"-1\""},
    };
    for (const Case& c : cases) EXPECT_EQ(b.errorMessage(c.code), c.text) << c.code;

    EXPECT_EQ(b.q("it's"), "'it''s'");
    EXPECT_EQ(b.q(""), "''");
    EXPECT_EQ(b.k("it's"), "it''s");
    EXPECT_EQ(b.dequote("it''s ''x''"), "it's 'x'");
    EXPECT_EQ(b.bq("a`b"), "`a``b`");
}

TEST(LiteBinding, IsSQLiteReadsTheFirstSixBytes) {
    const std::string dir = liteDir("header");
    struct Case {
        const char* name;
        std::string bytes;
        bool sqlite;
    };
    const Case cases[] = {
        {"real header", std::string("SQLite format 3\0", 16), true},
        {"exactly six bytes", "SQLite", true},
        {"lower case", "sqlite format 3", false},
        {"five bytes", "SQLit", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir + "f.db", c.bytes));
        EXPECT_EQ(binding().isSQLite(dir + "f.db"), c.sqlite);
    }
    EXPECT_FALSE(binding().isSQLite(dir + "missing.db"));
    EXPECT_FALSE(binding().isSQLite(dir));
}

// ---- finding and loading the library ----

TEST(LiteBinding, LooksInTheFolderThenTheConfigurationFolderThenTheSystem) {
    const std::string system = loadedLibraryPath();
    ASSERT_FALSE(system.empty());
    const std::string empty = liteDir("load-empty");
    const std::string withLib = liteDir("load-lib");
    std::filesystem::copy_file(system, withLib + r_sqlApi::libraryFile);

    {
        SCOPED_TRACE("neither folder holds it: the system's");
        ConfigFolder config(empty);
        TsqlBase b(empty);
        EXPECT_EQ(b.dllname, r_sqlApi::libraryFile);
        EXPECT_TRUE(b.loaded());
        EXPECT_NE(b.pOpen16, nullptr);
        EXPECT_EQ(b.pFree, b.pFree16);
        EXPECT_EQ(std::string(b.SQLite3_Version()).substr(0, 2), "3.");
    }
    {
        SCOPED_TRACE("the given folder, without a trailing separator");
        ConfigFolder config(empty);
        TsqlBase b(ExcludeTrailingPathDelimiter(withLib));
        EXPECT_EQ(b.dllname, withLib + r_sqlApi::libraryFile);
        ASSERT_TRUE(b.loaded());
        EXPECT_NE(b.pblobRead, nullptr);
        // A library already loaded under that path is the same module.
        TsqlBase again(withLib);
        EXPECT_EQ(again.h, b.h);
    }
    {
        SCOPED_TRACE("no folder given: the base folder, then the configuration folder");
        ConfigFolder config(withLib);
        const std::string base = os->fbasedir;
        os->fbasedir = empty;
        TsqlBase b("");
        os->fbasedir = base;
        EXPECT_EQ(b.dllname, withLib + r_sqlApi::libraryFile);
        EXPECT_TRUE(b.loaded());
    }
}

TEST(LiteBinding, ABrokenLibraryLeavesEveryConnectionInvalid) {
    const std::string dir = liteDir("broken");
    ASSERT_TRUE(WriteFileBytes(dir + r_sqlApi::libraryFile, "not a shared library"));
    auto* broken = new TsqlBase(dir);
    EXPECT_EQ(broken->dllname, dir + r_sqlApi::libraryFile);
    EXPECT_FALSE(broken->loaded());
    EXPECT_EQ(broken->pOpen16, nullptr);
    // The forwarding methods answer without calling anything.
    sqlite3* handle = reinterpret_cast<sqlite3*>(1);
    EXPECT_EQ(broken->SQLite3_Open16(u"x", &handle), 1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(broken->Sqlite3_Step(nullptr), 21);
    EXPECT_EQ(broken->Sqlite3_ColumnText16(nullptr, 0), nullptr);
    EXPECT_EQ(broken->SQLite3_release_memory(100), 0);
    EXPECT_EQ(broken->SQLite3_Version(), nullptr);

    BindingSwap swap(broken);
    TestDb db(dir + "new.db");
    EXPECT_FALSE(db->valid());
    EXPECT_TRUE(db->FailedToOpen());
    EXPECT_EQ(db->database(), "");
    EXPECT_FALSE(std::filesystem::exists(dir + "new.db"));
    EXPECT_EQ(db->start("SELECT 1"), nullptr);
    EXPECT_FALSE(db->ExecSQL("CREATE TABLE t (a)"));
    EXPECT_FALSE(db->exists("t", "1"));
    EXPECT_EQ(db->GetRowCount("t"), 0);
    EXPECT_FALSE(db->createTable("t", nullptr));
    EXPECT_FALSE(db->getnext(nullptr));
    EXPECT_TRUE(db.reported("The database is not open"));
}

// ---- registry and copying ----

TEST(LiteBinding, RegistryFindsTheEarliestConnection) {
    const std::string dir = liteDir("registry");
    TsqlBase& b = binding();
    TliteDB first, second, other;
    first.setfile(dir + "a.db");
    second.setfile(dir + "a.db");
    other.setfile(dir + "b.db");
    EXPECT_EQ(b.find(dir + "a.db"), &first);
    EXPECT_TRUE(b.inUse(dir + "b.db"));
    // Letter case tells files apart here.
    EXPECT_EQ(b.find(dir + "A.db"), nullptr);
    {
        TliteDB gone;
        gone.setfile(dir + "c.db");
        EXPECT_EQ(b.find(dir + "c.db"), &gone);
    }
    EXPECT_FALSE(b.inUse(dir + "c.db"));
    b.remove(&other); // removing twice is harmless: the destructor's remove finds nothing
    EXPECT_EQ(b.find(dir + "b.db"), nullptr);
}

TEST(LiteBinding, CopyFileReopensEveryConnectionOnTheTarget) {
    const std::string dir = liteDir("copy");
    TestDb source(dir + "source.db");
    source.exec({"CREATE TABLE t (a TEXT)", "INSERT INTO t VALUES ('new')"});
    TestDb one(dir + "target.db");
    TestDb two(dir + "target.db");
    one.exec({"CREATE TABLE old (a TEXT)"});
    two->gettables();

    binding().copyfile(dir + "source.db", dir + "target.db");
    for (TestDb* db : {&one, &two}) {
        EXPECT_TRUE(db->db.valid());
        EXPECT_EQ(db->db.database(), dir + "target.db");
        EXPECT_EQ(db->db.tables()->CommaText(), "t");
        EXPECT_EQ(db->db.getColumnValue("t", "a", "1"), "new");
    }
    EXPECT_EQ(pyQuery(dir + "target.db", "SELECT a FROM t"), "new");

    // Onto itself nothing happens; from a file that cannot be read the target stays whole.
    binding().copyfile(dir + "target.db", dir + "target.db");
    binding().copyfile(dir + "missing.db", dir + "target.db");
    EXPECT_TRUE(one->valid());
    EXPECT_EQ(pyQuery(dir + "target.db", "SELECT a FROM t"), "new");
    EXPECT_EQ(pyIntegrity(dir + "target.db"), "ok");
}

TEST(LiteBinding, SaveAsCopiesTheFileAndStaysOnItsOwn) {
    const std::string dir = liteDir("saveas");
    TestDb db(dir + "a.db");
    db.exec({"CREATE TABLE t (a INTEGER)", "INSERT INTO t VALUES (7)"});
    EXPECT_TRUE(db->saveAs(dir + "b.db"));
    EXPECT_EQ(db->database(), dir + "a.db");
    EXPECT_FALSE(db->saveAs(dir + "a.db"));
    EXPECT_EQ(pyQuery(dir + "b.db", "SELECT typeof(a), a FROM t"), "integer|7");
    EXPECT_GT(db->lastModified(), 0);
}
