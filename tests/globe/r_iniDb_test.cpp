#include "sqlitetest.h"

#include "core/filefaults.h"

#include "r_LiteIni.h"
#include "r_base.h"
#include "r_iniDb.h"
#include "r_log.h"
#include "sysutils.h"
#include "tn_sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The settings database splits lines with the environment object's token reader.
class IniDbTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!os) {
            os = new Tos();
            made = true;
        }
    }
    static void TearDownTestSuite() {
        if (!made) return;
        os->discardchanges = true;
        delete os;
        os = nullptr;
        delete r_log::log;
        r_log::log = nullptr;
        made = false;
    }
    static inline bool made = false;
};

std::string sectionText(TiniLite& ini) {
    std::string s;
    for (int i = 0; i < ini.sections()->Count(); ++i) {
        s += "[" + ini.sections()->Strings(i) + "]";
        const TStringList* lines = ini.getSection(i);
        for (int j = 0; j < lines->Count(); ++j) s += lines->Strings(j) + ";";
    }
    return s;
}

std::string tableList(const std::string& file) {
    TliteDb2 db;
    db.mustExist = true;
    db.setDatabase(file);
    return db.tables()->CommaText();
}

std::string hexOf(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (const char c : s) {
        h += digits[static_cast<unsigned char>(c) >> 4];
        h += digits[static_cast<unsigned char>(c) & 15];
    }
    return h.empty() ? "-" : h;
}

// A table of a settings database as Python's sqlite3 reads it: the database's encoding, then a
// line a row in stored order with the key and the value as the hex of their UTF-8 bytes ("-" for
// none) and the storage classes of the three columns.
std::string pyRows(const std::string& file, const std::string& table) {
    const std::string dir = std::string(std::getenv("HOME")) + "/sql/";
    const std::string script = dir + "rows.py", out = dir + "rows.out";
    std::ofstream(script)
        << "import sqlite3, sys\n"
           "con = sqlite3.connect(sys.argv[1])\n"
           "print(con.execute('PRAGMA encoding').fetchone()[0])\n"
           "t = '\"' + sys.argv[2].replace('\"', '\"\"') + '\"'\n"
           "for k, v, tk, tv, tb in con.execute('SELECT key, value, typeof(key), typeof(value), '\n"
           "        'typeof(blob) FROM ' + t + ' ORDER BY rowid'):\n"
           "    print(k.encode().hex() or '-', v.encode().hex() or '-', tk, tv, tb)\n";
    auto quoted = [](const std::string& s) { return "'" + s + "'"; }; // the test's own names
    const std::string cmd = "/usr/bin/python3 " + quoted(script) + " " + quoted(file) + " " + quoted(table) +
                            " > " + quoted(out) + " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::string text;
    ReadFileBytes(out, text);
    return rc == 0 ? text : "python failed: " + text;
}

} // namespace

TEST_F(IniDbTest, ANewFileHoldsTheEmptyTableSettings) {
    const std::string dir = sqlDir("inidb-new");
    {
        TiniDb idb(dir + "locations.db");
        EXPECT_TRUE(idb.db->valid());
        EXPECT_EQ(idb.sections->CommaText(), "settings");
        std::unique_ptr<TiniLite> ini;
        idb.getAsIni(ini);
        ASSERT_TRUE(ini);
        EXPECT_EQ(ini->sections()->Count(), 0);
        EXPECT_EQ(idb.readstring("settings", "zoomed", "no"), "no");
        EXPECT_EQ(idb.readstring("nosuch", "zoomed", "def"), "def");
    }
    EXPECT_EQ(tableList(dir + "locations.db"), "settings");

    // A folder that does not exist: nothing is made, reads give their defaults.
    TiniDb none(dir + "missing/locations.db");
    EXPECT_FALSE(none.db->valid());
    EXPECT_EQ(none.sections->Count(), 0);
    EXPECT_FALSE(none.writestring("settings", "a", "b"));
    EXPECT_EQ(none.readInteger("settings", "a", 7), 7);
    EXPECT_FALSE(std::filesystem::exists(dir + "missing"));
}

TEST_F(IniDbTest, TwelveLocationsRoundTripInOrder) {
    const std::string dir = sqlDir("inidb-round");
    TiniLite ini("");
    ini.writeString("settings", "language", "English");
    ini.writeString("settings", "logo file", "/home/o'brien/logo=1.png");
    for (int i = 1; i <= 12; ++i) {
        const std::string sec = "location " + std::to_string(i);
        ini.writeString(sec, "name", i == 3 ? "Côte d'Ivoire" : "city " + std::to_string(i));
        ini.writeFloatUK(sec, "lat", i * 1.5);
    }
    // A repeated key: the later line wins.
    TStringList lines;
    lines.Add("name=first");
    lines.Add("name=second");
    lines.Add("  ");
    lines.Add(" spaced \"key\" = spaced value ");
    ini.writeSection("extra", &lines);

    {
        TiniDb idb(dir + "locations.db");
        ASSERT_TRUE(idb.setIni(&ini));
        EXPECT_EQ(idb.sections->Count(), 14);
    }
    EXPECT_FALSE(FileExists(dir + "locations.db-new"));

    TiniDb idb(dir + "locations.db");
    std::unique_ptr<TiniLite> back;
    idb.getAsIni(back);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->sections()->Count(), 14);
    EXPECT_EQ(back->sections()->Strings(0), "extra");
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(back->sections()->Strings(i), "location " + std::to_string(i));
    EXPECT_EQ(back->sections()->Strings(13), "settings");
    EXPECT_EQ(back->readString("settings", "logo file", ""), "/home/o'brien/logo=1.png");
    EXPECT_EQ(back->readString("location 3", "name", ""), "Côte d'Ivoire");
    EXPECT_DOUBLE_EQ(back->readFloatUK("location 12", "lat", 0), 18);
    EXPECT_EQ(back->readString("extra", "name", ""), "second");
    EXPECT_EQ(back->readString("extra", "spaced key", ""), "spaced value"); // quotes dropped from keys

    // The ini read through the property stays the database object's and is built once.
    TiniLite* own = idb.ini();
    EXPECT_EQ(own, idb.ini());
    EXPECT_EQ(sectionText(*own), sectionText(*back));
}

TEST_F(IniDbTest, EmptySectionsMakeNoTable) {
    const std::string dir = sqlDir("inidb-empty");
    TiniLite ini("");
    TStringList none;
    ini.writeSection("settings", &none);
    ini.writeSection("location 1", &none);
    TiniDb idb(dir + "locations.db");
    ASSERT_TRUE(idb.setIni(&ini));
    EXPECT_EQ(idb.sections->Count(), 0);
    EXPECT_EQ(tableList(dir + "locations.db"), "");
    EXPECT_TRUE(idb.setIni(nullptr));
}

TEST_F(IniDbTest, AFailedSaveLeavesTheOldDatabaseWhole) {
    const std::string dir = sqlDir("inidb-fail");
    const std::string file = dir + "locations.db";
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    ini.writeString("location 1", "name", "Oslo");
    {
        TiniDb idb(file);
        ASSERT_TRUE(idb.setIni(&ini));
    }
    std::string before;
    ASSERT_TRUE(ReadFileBytes(file, before));
    TiniLite larger("");
    for (int i = 1; i <= 40; ++i) larger.writeString("location " + std::to_string(i), "name", std::string(200, 'x'));
    {
        // The disk fills up while the new database is written: the save fails and says why, and
        // the old file stays as it was, without a temporary file beside it.
        TiniDb idb(file);
        FullDisk full(before.size() + 4096);
        ASSERT_TRUE(full.active);
        EXPECT_FALSE(idb.setIni(&larger));
        EXPECT_FALSE(idb.lastError.empty());
        EXPECT_EQ(idb.readstring("location 1", "name", ""), "Oslo") << "the old file, open again";
        std::string error;
        EXPECT_FALSE(TiniDb::saveIni(file, &larger, error));
        EXPECT_NE(error, "");
    }
    std::string after;
    ASSERT_TRUE(ReadFileBytes(file, after));
    EXPECT_TRUE(after == before) << "the file was changed";
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"locations.db"});
}

TEST_F(IniDbTest, ASaveKeepsOnlyTablesOfItsOwnMaking) {
    const std::string dir = sqlDir("inidb-foreign");
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    ini.writeString("location 1", "name", "Oslo");
    auto schema = [](const std::string& file) {
        TliteDb2 db;
        db.setDatabase(file);
        std::string out;
        sqlite3_stmt* stmt = db.start("SELECT type, name, sql FROM sqlite_master ORDER BY name");
        while (stmt && db.getnext(stmt)) out += db.getstr(stmt, 0) + " " + db.getstr(stmt, 2) + ";";
        db.finish(stmt);
        return out;
    };
    const std::string own =
        "table CREATE TABLE `location 1` (key TEXT NOT NULL,value TEXT, blob BLOB);"
        "table CREATE TABLE `settings` (key TEXT NOT NULL,value TEXT, blob BLOB);";
    struct Case {
        const char* name;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {"columns in another order", {"CREATE TABLE settings (value TEXT, key TEXT NOT NULL, blob BLOB)"}},
        {"a trigger", {"CREATE TABLE `settings` (key TEXT NOT NULL,value TEXT, blob BLOB)",
                       "CREATE TRIGGER t AFTER INSERT ON settings BEGIN DELETE FROM settings; END"}},
        {"an index and a view", {"CREATE TABLE `location 1` (key TEXT NOT NULL,value TEXT, blob BLOB)",
                                 "CREATE INDEX i ON `location 1`(key)", "CREATE VIEW v AS SELECT 1"}},
        {"tables of its own", {"CREATE TABLE `location 1` (key TEXT NOT NULL,value TEXT, blob BLOB)",
                               "CREATE TABLE `location 2` (key TEXT NOT NULL,value TEXT, blob BLOB)",
                               "INSERT INTO `location 2` VALUES ('name','gone',NULL)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "locations.db";
        std::filesystem::remove(file);
        makeDb(file, {});
        for (const std::string& st : c.statements) makeDb(file, {st});
        std::string error;
        ASSERT_TRUE(TiniDb::saveIni(file, &ini, error)) << error;
        EXPECT_EQ(schema(file), own);
        std::unique_ptr<TiniLite> back;
        ASSERT_EQ(TiniDb::readSettings(file, back, error), dsGood) << error;
        EXPECT_EQ(sectionText(*back), "[location 1]name=Oslo;[settings]zoomed=yes;");
    }
}

TEST_F(IniDbTest, TwoProgramsSavingAtOnceLeaveOneWholeDatabase) {
    const std::string dir = sqlDir("inidb-race");
    const std::string file = dir + "locations.db";
    // Two processes save different settings over one file as fast as they can.
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        if (children[c] == 0) {
            TiniLite mine("");
            mine.writeString("settings", "saved by", std::to_string(c));
            for (int i = 1; i <= 30; ++i) mine.writeString("location " + std::to_string(i), "name", "place " + std::to_string(c));
            bool ok = true;
            std::string error;
            for (int k = 0; k < 25; ++k) ok = TiniDb::saveIni(file, &mine, error) && ok;
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save succeeded";
    }
    std::unique_ptr<TiniLite> back;
    std::string reason;
    ASSERT_EQ(TiniDb::readSettings(file, back, reason), dsGood) << reason;
    const std::string by = back->readString("settings", "saved by", "");
    ASSERT_TRUE(by == "0" || by == "1");
    EXPECT_EQ(back->sections()->Count(), 31);
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(back->readString("location " + std::to_string(i), "name", ""), "place " + by);
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"locations.db"}) << "no temporary left";
}

TEST_F(IniDbTest, ASaveWaitsForAnotherProgramsWriteAndLeavesTheFileToItPastTheWait) {
    const std::string dir = sqlDir("inidb-held");
    const std::string file = dir + "locations.db", ready = dir + "ready";
    auto named = [](const std::string& name) {
        auto ini = std::make_unique<TiniLite>("");
        ini->writeString("settings", "zoomed", "yes");
        ini->writeString("location 1", "name", name);
        return ini;
    };
    struct Case {
        const char* name;
        int holdMs;       // how long the other program's write transaction lasts
        bool saved;       // the save replaced the file after the other program's commit
    };
    const Case cases[] = {{"committed within the wait", 150, true}, {"held past the wait", 2500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        std::filesystem::remove(ready);
        std::string error;
        ASSERT_TRUE(TiniDb::saveIni(file, named("Oslo").get(), error)) << error;
        const TiniDb::TlockWait wait(800);
        // The other program writes a row inside a transaction that it holds for a while.
        const pid_t other = fork();
        if (other == 0) {
            TliteDb2 db;
            db.setDatabase(file);
            db.RawExecSQL("BEGIN IMMEDIATE");
            db.RawExecSQL("INSERT INTO settings VALUES ('written by','the other program',NULL)");
            WriteFileBytes(ready, "1");
            usleep(static_cast<useconds_t>(c.holdMs) * 1000);
            db.RawExecSQL("COMMIT");
            db.close();
            _exit(0);
        }
        for (int i = 0; i < 2000 && !FileExists(ready); ++i) usleep(1000);
        EXPECT_EQ(TiniDb::saveIni(file, named("Bergen").get(), error), c.saved) << error;
        EXPECT_EQ(error, c.saved ? "" : "another program holds it locked");
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, 0), other);
        std::unique_ptr<TiniLite> back;
        ASSERT_EQ(TiniDb::readSettings(file, back, error), dsGood) << error;
        // Either way the file at the name holds what was written last: this save, or the other
        // program's commit, not lost in a file that is gone.
        EXPECT_EQ(back->readString("location 1", "name", ""), c.saved ? "Bergen" : "Oslo");
        EXPECT_EQ(back->readString("settings", "written by", ""), c.saved ? "" : "the other program");
        EXPECT_EQ(filesIn(dir), (std::set<std::string>{"locations.db", "ready"})) << "no temporary left";
    }
}

TEST_F(IniDbTest, ReadingTheSettingsTellsWhatTheFileIs) {
    const std::string dir = sqlDir("inidb-read");
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    for (int i = 1; i <= 12; ++i) ini.writeString("location " + std::to_string(i), "name", "city " + std::to_string(i));
    std::string error;
    ASSERT_TRUE(TiniDb::saveIni(dir + "good.db", &ini, error)) << error;
    std::string good;
    ASSERT_TRUE(ReadFileBytes(dir + "good.db", good));
    ASSERT_GT(good.size(), 8 * 4096u);
    TiniLite noSettings("");
    noSettings.writeString("location 1", "name", "x");
    ASSERT_TRUE(TiniDb::saveIni(dir + "nosettings.db", &noSettings, error));
    { TiniDb made(dir + "emptysettings.db"); } // a new file: the empty table settings
    std::string garbled = good;
    for (size_t i = 3 * 4096; i < 5 * 4096; ++i) garbled[i] = static_cast<char>(i * 7);
    WriteFileBytes(dir + "empty.db", "");
    WriteFileBytes(dir + "text.db", "[settings]\r\nzoomed=yes\r\n");
    WriteFileBytes(dir + "short.db", good.substr(0, 3 * 4096));
    WriteFileBytes(dir + "garbled.db", garbled);
    struct Case {
        const char* name;
        const char* file;
        TiniDbState state;
        const char* reason;
    };
    const Case cases[] = {
        {"good", "good.db", dsGood, ""},
        {"missing", "none.db", dsMissing, "there is no file"},
        {"empty file", "empty.db", dsNoSettings, "it has no table settings"},
        {"text, not a database", "text.db", dsDamaged, "not a database"},
        {"cut short", "short.db", dsDamaged, ""},
        {"pages garbled", "garbled.db", dsDamaged, ""},
        {"no table settings", "nosettings.db", dsNoSettings, "it has no table settings"},
        {"empty table settings", "emptysettings.db", dsNoSettings, "its table settings is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string before;
        ReadFileBytes(dir + c.file, before);
        std::unique_ptr<TiniLite> back;
        std::string reason;
        EXPECT_EQ(TiniDb::readSettings(dir + c.file, back, reason), c.state) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(back != nullptr, c.state == dsGood);
        if (c.state != dsGood) {
            EXPECT_FALSE(reason.empty());
        }
        std::string after;
        ReadFileBytes(dir + c.file, after);
        EXPECT_EQ(after, before) << "the file is only read";
    }
    std::unique_ptr<TiniLite> back;
    ASSERT_EQ(TiniDb::readSettings(dir + "good.db", back, error), dsGood);
    EXPECT_EQ(back->sections()->Count(), 13);
    EXPECT_EQ(back->readString("location 12", "name", ""), "city 12");
    EXPECT_EQ(back->sections()->Strings(12), "settings") << "the order getAsIni gives";
}

TEST_F(IniDbTest, ALockedFileIsWaitedForThenReportedLocked) {
    const std::string dir = sqlDir("inidb-lock");
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    std::string error;
    ASSERT_TRUE(TiniDb::saveIni(dir + "locations.db", &ini, error));
    // Another connection holds the file in a write transaction of its own.
    TliteDb2 other;
    other.setDatabase(dir + "locations.db");
    ASSERT_TRUE(other.valid());
    other.RawExecSQL("BEGIN EXCLUSIVE");
    other.RawExecSQL("INSERT INTO settings VALUES ('k','v',NULL)");
    std::unique_ptr<TiniLite> back;
    std::string reason;
    const uint32_t t0 = GetTickCount();
    EXPECT_EQ(TiniDb::readSettings(dir + "locations.db", back, reason, 300), dsLocked) << reason;
    EXPECT_GE(GetTickCount() - t0, 250u) << "waited";
    EXPECT_NE(reason.find("locked"), std::string::npos);
    other.RawExecSQL("ROLLBACK");
    EXPECT_EQ(TiniDb::readSettings(dir + "locations.db", back, reason, 300), dsGood) << reason;
    EXPECT_EQ(back->readString("settings", "zoomed", ""), "yes");
}

TEST_F(IniDbTest, TemporariesOfKilledSavesAreRemoved) {
    const std::string dir = sqlDir("inidb-leftovers");
    const std::string file = dir + "locations.db";
    WriteFileBytes(file, "kept");
    // 4194304 is past the largest process id the system hands out.
    const std::string dead = "." + std::string("locations.db.~4194304-3.tmp");
    const std::string alive = ".locations.db.~" + std::to_string(getpid()) + "-0.tmp";
    for (const std::string& name : {dead, alive, std::string(".locations.db.~x-1.tmp"), std::string(".other.db.~4194304-1.tmp")})
        WriteFileBytes(dir + name, "half");
    EXPECT_EQ(r_LiteIni::removeLeftovers(file), std::vector<std::string>{dir + dead});
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"locations.db", alive, ".locations.db.~x-1.tmp", ".other.db.~4194304-1.tmp"}));
    const std::string name = r_LiteIni::temporaryName(file);
    EXPECT_EQ(name.rfind(dir + ".locations.db.~" + std::to_string(getpid()) + "-", 0), 0u) << name;
    EXPECT_NE(name, r_LiteIni::temporaryName(file));
}

TEST_F(IniDbTest, AnIniAsStoredHoldsEachKeyOnceWithItsLastValue) {
    // A location's few rows and a long section's many are searched in two ways; both keep each
    // key's first place and its last value, and sections of one table go into one.
    TStringList lines;
    lines.Add("[big]");
    for (int i = 1; i <= 20; ++i) lines.Add("k" + std::to_string(i) + "=" + std::to_string(i));
    for (const char* l : {"k3=x", "k18=y", "[Big]", "k1=z", "k21=new", "[loc]", "Name=A", "name=B", "k=1",
                          " k = 2 ", "[empty]", "[loc2]", "k=1", "k=1"})
        lines.Add(l);
    const TKXini source(&lines);
    std::string big = "[big]";
    for (int i = 1; i <= 21; ++i) {
        const std::string v = i == 1    ? "z"
                              : i == 3  ? "x"
                              : i == 18 ? "y"
                              : i == 21 ? "new"
                                        : std::to_string(i);
        big += "k" + std::to_string(i) + "=" + v + ";";
    }
    // The ini's keys match without regard to case: the later of "Name" and "name" takes the line.
    EXPECT_EQ(sectionText(*TiniDb::asStored(source)), big + "[loc]name=B;k=2;[loc2]k=1;");
}

TEST_F(IniDbTest, AnIniAsStoredHoldsItsTablesInTheOrderOfTheirNames) {
    // A list in order but for its settings, one of a few runs in order, and one of many runs:
    // each as a stable sort by name would order it.
    std::vector<std::string> inOrder = {"settings"};
    for (int i = 1; i <= 300; ++i) inOrder.push_back("location " + std::to_string(i));
    std::vector<std::string> fewRuns = inOrder;
    std::rotate(fewRuns.begin() + 40, fewRuns.begin() + 200, fewRuns.end());
    fewRuns.insert(fewRuns.begin() + 7, {"Location 0", "extra", "location 07"});
    std::vector<std::string> manyRuns = inOrder;
    std::mt19937 random(3);
    std::shuffle(manyRuns.begin(), manyRuns.end(), random);
    for (const auto* names : {&inOrder, &fewRuns, &manyRuns}) {
        TStringList lines;
        for (const std::string& name : *names) {
            lines.Add("[" + name + "]");
            lines.Add("k=" + name);
        }
        const TKXini source(&lines);
        std::vector<std::string> expected = *names;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const std::string& a, const std::string& b) { return naturalCompare(a, b) < 0; });
        const std::unique_ptr<TiniLite> stored = TiniDb::asStored(source);
        std::vector<std::string> got;
        for (int i = 0; i < stored->sections()->Count(); ++i) {
            got.push_back(stored->sections()->Strings(i));
            EXPECT_EQ(stored->getSection(i)->Text(), "k=" + got.back() + "\r\n");
        }
        EXPECT_EQ(got, expected);
    }
}

TEST_F(IniDbTest, KeyByKeyValues) {
    const std::string dir = sqlDir("inidb-keys");
    TiniDb idb(dir + "k.db");
    EXPECT_TRUE(idb.writestring("settings", "it's", "a'b"));
    EXPECT_TRUE(idb.writestring("settings", "it's", "c'd")); // the existing row is updated
    EXPECT_EQ(idb.readstring("settings", "it's", ""), "c'd");
    EXPECT_TRUE(idb.writeInteger("numbers", "n", -42));
    EXPECT_EQ(idb.readInteger("numbers", "n", 0), -42);
    EXPECT_EQ(idb.readInteger("numbers", "missing", 9), 9);
    EXPECT_TRUE(idb.writeDouble("numbers", "d", 2.5));
    EXPECT_EQ(idb.readstring("numbers", "d", ""), "2.500000");
    EXPECT_DOUBLE_EQ(idb.readDouble("numbers", "d", 0), 2.5);
    EXPECT_DOUBLE_EQ(idb.readDouble("numbers", "missing", 1.25), 1.25);
    EXPECT_TRUE(idb.writestring("numbers", "text", "abc"));
    EXPECT_DOUBLE_EQ(idb.readDouble("numbers", "text", 3), 0);
    EXPECT_THROW((void)idb.readInteger("numbers", "text", 0), EConvertError);
    EXPECT_TRUE(idb.writestring("odd `name'", "k", "v"));
    EXPECT_EQ(idb.readstring("odd `name'", "k", ""), "v");

    TMemoryStream in, out;
    in.Write("\x01\x02\x00\x03", 4);
    EXPECT_TRUE(idb.writeBlob("blobs", "b", &in));
    EXPECT_EQ(idb.readstring("blobs", "b", ""), "4");
    EXPECT_EQ(idb.readBlob("blobs", "b", &out), 4);
    ASSERT_EQ(out.Size(), 4);
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), 4), std::string("\x01\x02\x00\x03", 4));
    in.Write("\x04", 1);
    EXPECT_TRUE(idb.writeBlob("blobs", "b", &in)); // an existing row gets both columns
    EXPECT_EQ(idb.readBlob("blobs", "b", &out), 5);
    EXPECT_EQ(out.Size(), 5);
    EXPECT_EQ(idb.readBlob("blobs", "none", &out), 0);
    EXPECT_EQ(idb.readBlob("nosuch", "b", &out), 0);

    idb.clearAllButSettings();
    EXPECT_EQ(idb.sections->CommaText(), "settings");
    EXPECT_EQ(tableList(dir + "k.db"), "settings");
    idb.clearAll();
    EXPECT_EQ(idb.sections->Count(), 0);
    EXPECT_EQ(tableList(dir + "k.db"), "");
    EXPECT_EQ(idb.readstring("settings", "it's", "gone"), "gone");
}

// Keys and values are bound to the statements, never put into their text: quotes, a zero byte and
// text of any script reach the file whole, a key never stands for another, and the rows are those
// any write makes.
TEST_F(IniDbTest, KeysAndValuesReachTheDatabaseWhole) {
    const std::string dir = sqlDir("inidb-bound");
    const std::string file = dir + "k.db";
    struct Row {
        std::string key, value;
    };
    const std::vector<Row> cases = {
        {"it's", "l'été"},
        {"`tick` ``", "a`b'c\"d"},
        {std::string("a\0b", 3), std::string("x\0y", 3)},
        {"Zürich 東京 😀", "naïve ☃"},
        {"what?", "?1 ?"},
        {"k','v',NULL); DROP TABLE settings; --", "'); DELETE FROM settings; --"},
        {"empty", ""},
    };
    {
        TiniDb idb(file);
        ASSERT_TRUE(idb.writestring("settings", "a", "first"));
        ASSERT_TRUE(idb.writestring("settings", "plain", "kept"));
        for (const Row& r : cases) EXPECT_TRUE(idb.writestring("settings", r.key, r.value)) << hexOf(r.key);
        // An existing row is updated in place.
        EXPECT_TRUE(idb.writestring("settings", "it's", std::string("new\0'", 5)));
    }
    std::vector<Row> expected = {{"a", "first"}, {"plain", "kept"}};
    expected.insert(expected.end(), cases.begin(), cases.end());
    expected[2].value = std::string("new\0'", 5);

    TiniDb idb(file);
    for (const Row& r : expected)
        EXPECT_EQ(idb.readstring("settings", r.key, "none"), r.value) << hexOf(r.key);
    EXPECT_EQ(idb.readstring("settings", std::string("a\0", 2), "none"), "none");
    EXPECT_EQ(idb.readstring("settings", "it", "none"), "none");
    const std::string blobKey("b'\0`", 4);
    TMemoryStream in, out;
    in.Write("\x00\x01", 2);
    EXPECT_TRUE(idb.writeBlob("blobs", blobKey, &in));
    EXPECT_TRUE(idb.writeBlob("blobs", "b'", &in));
    in.Write("\x02", 1);
    EXPECT_TRUE(idb.writeBlob("blobs", blobKey, &in)); // the existing row, both columns
    EXPECT_EQ(idb.readBlob("blobs", blobKey, &out), 3);
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())),
              std::string("\x00\x01\x02", 3));
    EXPECT_EQ(idb.readBlob("blobs", "b'", &out), 2);

    // Python's sqlite3 finds the exact texts, stored as the whole-ini save stores them.
    std::string rows = "UTF-16le\n";
    for (const Row& r : expected) rows += hexOf(r.key) + " " + hexOf(r.value) + " text text null\n";
    EXPECT_EQ(pyRows(file, "settings"), rows);
    EXPECT_EQ(pyRows(file, "blobs"), "UTF-16le\n" + hexOf(blobKey) + " " + hexOf("3") + " text text blob\n" +
                                         hexOf("b'") + " " + hexOf("2") + " text text blob\n");
    std::unique_ptr<TiniLite> ini;
    idb.getAsIni(ini);
    const std::string saved = dir + "saved.db";
    std::string error;
    ASSERT_TRUE(TiniDb::saveIni(saved, ini.get(), error)) << error;
    EXPECT_EQ(pyRows(saved, "settings"), pyRows(file, "settings"));
}

TEST_F(IniDbTest, LoadFromFile) {
    const std::string dir = sqlDir("inidb-load");
    WriteFileBytes(
        dir + "locations.txt",
        "[settings]\r\nshow clock=yes\r\n\r\n[location 2]\r\nname=B\r\n[location 10]\r\nname=J\r\n");
    WriteFileBytes(dir + "notini.txt", "name=x\r\n[settings]\r\na=b\r\n");
    TiniDb idb(dir + "locations.db");
    ASSERT_TRUE(idb.loadFromFile(dir + "locations.txt"));
    EXPECT_EQ(idb.sections->CommaText(), "\"location 2\",\"location 10\",settings");
    EXPECT_EQ(idb.readstring("location 10", "name", ""), "J");
    EXPECT_EQ(idb.readstring("settings", "show clock", ""), "yes");

    // A file that does not begin with "[" is no ini: the database is left without tables.
    ASSERT_TRUE(idb.loadFromFile(dir + "notini.txt"));
    EXPECT_EQ(idb.sections->Count(), 0);
    EXPECT_EQ(tableList(dir + "locations.db"), "");
    EXPECT_TRUE(FileExists(dir + "notini.txt"));
}

TEST_F(IniDbTest, ASaveKeepsTheFilesLinkOwnerAndPermissions) {
    const std::string dir = sqlDir("inidb-kept");
    std::filesystem::create_directories(dir + "elsewhere");
    const std::string real = dir + "elsewhere/locations.db", link = dir + "locations.db";
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "no");
    std::string error;
    ASSERT_TRUE(TiniDb::saveIni(real, &ini, error)) << error;
    std::filesystem::create_symlink("elsewhere/locations.db", link);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // A group of the file's other than the user's own: "nogroup" for the superuser, else one of the
    // user's further groups, where there is one.
    gid_t group = getegid();
    if (geteuid() == 0) {
        group = 65534;
    } else {
        gid_t groups[64];
        const int n = getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != getegid()) group = groups[i];
    }
    ASSERT_EQ(chown(real.c_str(), static_cast<uid_t>(-1), group), 0);
    ini.writeString("settings", "zoomed", "yes");
    ASSERT_TRUE(TiniDb::saveIni(link, &ini, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(std::filesystem::read_symlink(link), "elsewhere/locations.db");
    std::unique_ptr<TiniLite> back;
    ASSERT_EQ(TiniDb::readSettings(real, back, error), dsGood) << error;
    EXPECT_EQ(back->readString("settings", "zoomed", ""), "yes") << "its file has the new save";
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"elsewhere", "locations.db"}));
    EXPECT_EQ(filesIn(dir + "elsewhere"), std::set<std::string>{"locations.db"}) << "no temporary left";
}

TEST_F(IniDbTest, SectionNamesTheDatabaseCannotHoldAsTheyStand) {
    const std::string dir = sqlDir("inidb-nonchars");
    const std::string file = dir + "locations.db";
    // U+FFFF and U+FFFE, which the database's UTF-16 text holds as U+FFFD.
    const std::string ffff = "\xEF\xBF\xBF", fffe = "\xEF\xBF\xBE", fffd = "\xEF\xBF\xBD";
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    ini.writeString("location " + ffff, "name", "A" + ffff);
    ini.writeString("other " + fffe, "key", "value");
    std::string error;
    ASSERT_TRUE(TiniDb::saveIni(file, &ini, error)) << error;
    std::unique_ptr<TiniLite> back;
    ASSERT_EQ(TiniDb::readSettings(file, back, error), dsGood) << error;
    EXPECT_EQ(back->readString("location " + fffd, "name", ""), "A" + ffff)
        << "values are kept as they stand";
    EXPECT_EQ(back->readString("other " + fffd, "key", ""), "value");
    TiniDb idb(file);
    EXPECT_TRUE(idb.writestring("key by key " + ffff, "k", "v"));
    EXPECT_EQ(idb.readstring("key by key " + ffff, "k", ""), "v");
    EXPECT_EQ(idb.readstring("location " + ffff, "name", ""), "A" + ffff);
}

TEST_F(IniDbTest, PipesAndDevicesAreNeitherReadNorWritten) {
    const std::string dir = sqlDir("inidb-pipes");
    const std::string fifo = dir + "pipe.db", zero = dir + "zero.db";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", zero);
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    for (const auto& [file, kind] :
         {std::pair<std::string, std::string>{fifo, "a named pipe (FIFO)"}, {zero, "a device"}}) {
        SCOPED_TRACE(file);
        std::unique_ptr<TiniLite> back;
        std::string reason;
        EXPECT_EQ(TiniDb::readSettings(file, back, reason, 200), dsUnreadable);
        EXPECT_EQ(reason, "it cannot be opened (it is " + kind + ", not a file)");
        std::string value;
        EXPECT_FALSE(TiniDb::readStored(file, "settings", "zoomed", value));
        std::string error;
        EXPECT_FALSE(TiniDb::saveIni(file, &ini, error));
        EXPECT_NE(error.find(kind + ", not a file"), std::string::npos) << error;
    }
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(zero));
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"pipe.db", "zero.db"}));
}

TEST_F(IniDbTest, ASaveThatWouldMakeTablesForHoursLeavesTheFileAsItWas) {
    const std::string dir = sqlDir("inidb-many");
    const std::string file = dir + "locations.db";
    TiniLite ini("");
    ini.writeString("settings", "zoomed", "yes");
    std::string error;
    const int64_t rowsAtFirst = TiniDb::rowsBuilt;
    ASSERT_EQ(TiniDb::save(file, &ini, error), svSaved) << error;
    EXPECT_EQ(TiniDb::rowsBuilt, rowsAtFirst + 1);
    std::string before;
    ASSERT_TRUE(ReadFileBytes(file, before));
    // The library makes each table with a look through all the file's tables: 12,001 new ones
    // would take it a minute, 100,000 hours.
    for (int i = 1; i <= 12000; ++i) ini.writeString("location " + std::to_string(i), "name", "x");
    const int64_t rowsBefore = TiniDb::rowsBuilt;
    EXPECT_EQ(TiniDb::save(file, &ini, error), svTooManyTables);
    EXPECT_EQ(error,
              "it would need 12000 new tables, which the database makes one at a time in many minutes");
    // Told from the tables' names: no row of a section is built for a save that is not made.
    EXPECT_EQ(TiniDb::rowsBuilt, rowsBefore);
    std::string after;
    ASSERT_TRUE(ReadFileBytes(file, after));
    EXPECT_TRUE(after == before) << "the file was changed";
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"locations.db"});
}
