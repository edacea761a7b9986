#include "controlstest.h"
#include "r_recent2.h"

#include <cstdlib>

namespace {

// Records what the list hands to the connection; the rows it "holds" are the conditions of the
// inserts made so far.
class RecordingRows : public TrecentRows {
  public:
    bool exists(const std::string& table, const std::string& wherestr) override {
        calls.push_back("exists " + table + " " + wherestr);
        for (const std::string& w : inserted)
            if (w == wherestr) return true;
        return false;
    }
    void addnewRow(const std::string& table, const std::string& values) override {
        calls.push_back("insert " + table + " " + values);
        inserted.push_back(lastWhere());
    }
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& wherestr,
                        const std::string& value) override {
        calls.push_back("set " + table + " " + colName + " " + wherestr + " " + value);
        return true;
    }
    std::string lastWhere() const { return calls[calls.size() - 2].substr(std::string("exists files ").size()); }
    std::vector<std::string> calls;
    std::vector<std::string> inserted;
};

} // namespace

TEST_F(OsTest, RecentRowsAreFoundByNameAndTable) {
    auto rows = std::make_unique<RecordingRows>();
    RecordingRows* seen = rows.get();
    Trecent2 r(std::move(rows));
    r.add("it's.dra");
    ASSERT_EQ(seen->calls.size(), 2U);
    EXPECT_EQ(seen->calls[0], "exists files `name` = 'it''s.dra' AND `table` = ''");
    // Name, table, the file-type code and the time as days since 1899-12-30 with six decimals.
    const std::string insert = seen->calls[1];
    ASSERT_EQ(insert.rfind("insert files 'it''s.dra','',1,", 0), 0U) << insert;
    const std::string time = insert.substr(insert.rfind(',') + 1);
    EXPECT_NEAR(os->StrToDoubleUK(time), Now(), 1.0 / 1440);
    EXPECT_EQ(time.size() - time.find('.') - 1, 6U);
    // The same file again renews its row; another table of it is another row.
    r.add("it's.dra");
    EXPECT_EQ(seen->calls[3].rfind("set files datetime `name` = 'it''s.dra' AND `table` = '' ", 0), 0U);
    r.add("it's.dra", "roads");
    EXPECT_EQ(seen->calls[5].rfind("insert files 'it''s.dra','roads',1,", 0), 0U);
    EXPECT_EQ(sqlQuoted("a''b"), "'a''''b'");
}

namespace {

// The rows of a real database, each statement run by the sqlite3 shell: the conditions and values
// the list hands over, put into the statements the library's SQLite connection makes of them.
class ShellRows : public TrecentRows {
  public:
    explicit ShellRows(std::string dir) : folder(std::move(dir)), db(folder + "recent.db") {}
    bool exists(const std::string& table, const std::string& wherestr) override {
        std::string out;
        return run("SELECT ROWID FROM `" + table + "` WHERE " + wherestr + ";", out) && !out.empty();
    }
    void addnewRow(const std::string& table, const std::string& values) override {
        std::string out;
        EXPECT_TRUE(run("INSERT INTO `" + table + "` VALUES (" + values + ");", out)) << out;
    }
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& wherestr,
                        const std::string& value) override {
        std::string out;
        return run("UPDATE `" + table + "` SET `" + colName + "` = " + sqlQuoted(value) + " WHERE " +
                       wherestr + ";",
                   out);
    }
    // The statement's output; whether the shell ran it without an error.
    bool run(const std::string& sql, std::string& out) const {
        writeAll(folder + "statement.sql", sql);
        const int rc = std::system(
            ("sqlite3 -bail '" + db + "' < '" + folder + "statement.sql' > '" + folder + "out.txt' 2>&1")
                .c_str());
        out = readAll(folder + "out.txt");
        return rc == 0;
    }
    std::string folder, db;
};

} // namespace

// Against SQLite itself: names that SQL would misread (quotes, backquotes, a comment, a line break,
// bytes that are not UTF-8) are stored byte for byte and found again, a second use renews the one
// row's time as a number, and another table of the file is a row of its own.
TEST_F(OsTest, RecentRowsInARealDatabase) {
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 shell";
    auto rows = std::make_unique<ShellRows>(freshDir("recent2"));
    ShellRows* shell = rows.get();
    std::string out;
    ASSERT_TRUE(shell->run("CREATE TABLE files (name TEXT, `table` TEXT, type INTEGER, datetime REAL);", out))
        << out;
    Trecent2 r(std::move(rows));
    const std::vector<std::string> names = {"it's.dra", "a`b\"c; -- d.shp", "two\nlines.gpkg", "caf\xE9.dra"};
    for (const std::string& n : names) r.add(n);
    // Every time set back, so that the second use shows.
    ASSERT_TRUE(shell->run("UPDATE files SET datetime = 0;", out)) << out;
    for (const std::string& n : names) r.add(n);
    r.add(names[0], "roads");
    ASSERT_TRUE(shell->run(
        "SELECT hex(name), hex(`table`), type, typeof(datetime), datetime FROM files ORDER BY ROWID;", out))
        << out;
    std::vector<std::string> got;
    for (std::string rest = out; !rest.empty();) got.push_back(os->GetnextEx(rest, U'\n'));
    ASSERT_EQ(got.size(), names.size() + 1) << out;
    const auto hex = [](const std::string& s) {
        std::string h;
        for (unsigned char c : s) h += "0123456789ABCDEF"[c >> 4], h += "0123456789ABCDEF"[c & 15];
        return h;
    };
    for (size_t i = 0; i <= names.size(); ++i) {
        const std::string& n = names[i < names.size() ? i : 0];
        SCOPED_TRACE(n);
        std::string rest = got[i];
        EXPECT_EQ(os->GetnextEx(rest, U'|'), hex(n));
        EXPECT_EQ(os->GetnextEx(rest, U'|'), i < names.size() ? "" : hex("roads"));
        EXPECT_EQ(os->GetnextEx(rest, U'|'), std::to_string(os->getFileType(n)));
        EXPECT_EQ(os->GetnextEx(rest, U'|'), "real");
        EXPECT_NEAR(os->StrToDoubleUK(rest), Now(), 1.0 / 1440) << "renewed by the second use";
    }
}
