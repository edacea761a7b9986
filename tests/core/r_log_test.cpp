#include "coretest.h"

#include "r_fileBase.h"
#include "sysutils.h"

#include <filesystem>

namespace {

// A log kept only in memory, made fresh per test: a log that an earlier test of the program left
// behind goes first.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        delete r_log::log;
        r_log::log = nullptr;
    }
    void TearDown() override {
        delete r_log::log;
        r_log::log = nullptr;
    }
};

} // namespace

TEST_F(LogTest, FirstLinesBeforeTheEnvironmentObjectExists) {
    ASSERT_EQ(os, nullptr);
    ::log("early");
    ASSERT_NE(r_log::log, nullptr);
    // With no configuration folder yet, the log lives in "Corvath/" of the Documents folder.
    const std::string file = std::string(std::getenv("HOME")) + "/Documents/Corvath/log.txt";
    EXPECT_TRUE(FileExists(file));
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind(GetUserName() + " " + ParamStr0() + "  ", 0), 0u);
    EXPECT_EQ(lines[0].find(':'), std::string::npos); // the start stamp holds no colon
    EXPECT_NE(logText(lines[1]).find(ParamStr0() + "  compiled:"), std::string::npos);
    EXPECT_EQ(logText(lines[2]), "early");
    // Every line after the first begins with the milliseconds since the log was opened.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string ms = lines[i].substr(0, lines[i].find(' '));
        ASSERT_FALSE(ms.empty());
        EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos);
    }
    EXPECT_EQ(readAll(file), TStringList().Text() + lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
}

TEST_F(LogTest, MissingFolderIsMade) {
    const std::string dir = freshDir("logs") + "deep/er/";
    Tlog l(dir);
    l.log("x");
    l.save();
    EXPECT_TRUE(FileExists(dir + "log.txt"));
}

TEST_F(LogTest, PurgeKeepsTheHeadAndTheNewestLines) {
    Tlog l(freshDir("purge"));
    l.log("line 2");
    for (int i = 3; i <= 1000; ++i) l.log("line " + std::to_string(i));
    EXPECT_EQ(l.lines()->Count(), 1000);
    l.log("line 1001");
    ASSERT_EQ(l.lines()->Count(), 204);
    EXPECT_EQ(logText(l.lines()->Strings(1)), "line 2");
    EXPECT_EQ(l.lines()->Strings(2), "purged");
    EXPECT_EQ(logText(l.lines()->Strings(3)), "line 801");
    EXPECT_EQ(logText(l.lines()->Strings(203)), "line 1001");

    // The second purge drops the earlier "purged" line with the rest of the middle.
    for (int i = 1002; i <= 1798; ++i) l.log("line " + std::to_string(i));
    ASSERT_EQ(l.lines()->Count(), 204);
    EXPECT_EQ(l.lines()->Strings(2), "purged");
    EXPECT_EQ(logText(l.lines()->Strings(3)), "line 1598");
    int purged = 0;
    for (int i = 0; i < l.lines()->Count(); ++i) purged += l.lines()->Strings(i) == "purged";
    EXPECT_EQ(purged, 1);
}

// Saving after every line appends it; the files hold what a whole save writes at every step,
// through a purge, a file changed or removed behind the log's back, and a user folder set late.
TEST_F(LogTest, SavingEachLineLeavesTheBytesOfAWholeSave) {
    const std::string dir = freshDir("eachline");
    const std::string archive = freshDir("eachline-archive");
    Tlog l(dir);
    l.saveEachTime = true;
    const std::string file = dir + "log.txt";
    auto same = [&](const std::string& name) { return readAll(name) == l.lines()->Text(); };
    l.log("first");
    EXPECT_TRUE(same(file));
    l.log("Größe, a line with\nan inner break");
    EXPECT_TRUE(same(file));
    writeAll(file, "changed by someone else");
    l.log("after the change");
    EXPECT_TRUE(same(file));
    std::filesystem::remove(file);
    l.log("after the removal");
    EXPECT_TRUE(same(file));
    l.setUserDir(archive);
    l.log("with a user folder");
    const std::string userFile = archive + l.userName + " " + l.startTime + ".txt";
    EXPECT_TRUE(same(file));
    EXPECT_TRUE(same(userFile));
    for (int i = 0; i < 1200; ++i) {
        l.log("line " + std::to_string(i));
        if (i % 97 == 0 || i > 990) {
            // Right after a purge the files still hold the long list, until the next line.
            if (l.lines()->Count() == 204) continue;
            ASSERT_TRUE(same(file)) << i;
            ASSERT_TRUE(same(userFile)) << i;
        }
    }
    EXPECT_LT(l.lines()->Count(), 1001);
}

TEST_F(LogTest, AppendModeWritesLinesWithACarriageReturn) {
    const std::string dir = freshDir("append");
    {
        Tlog l(dir);
        l.log("kept");
        l.setName(dir + "app.log");
        EXPECT_EQ(l.lines(), nullptr);
        l.log("one");
        l.save(); // writes nothing in append mode
        EXPECT_FALSE(FileExists(dir + "log.txt"));
    }
    const std::string text = readAll(dir + "app.log");
    EXPECT_NE(text.find(" kept\r\n"), std::string::npos); // the list written on entering append mode
    EXPECT_NE(text.find(" one\r"), std::string::npos);
    EXPECT_EQ(text.find(" one\r\n"), std::string::npos);
    EXPECT_NE(text.find(" finishing log\r"), std::string::npos);
    EXPECT_EQ(readAll(dir + "log.txt"), text); // copied over on destruction
}

TEST_F(LogTest, UserFolderKeepsThirtyDaysAndACopyOfTheLog) {
    const std::string dir = freshDir("archive");
    struct Case {
        const char* name;
        int ageDays;
        bool kept;
    };
    const Case cases[] = {{"31 days", 31, false}, {"29 days", 29, true}, {"new", 0, true}};
    for (const Case& c : cases) {
        const std::string f = dir + c.name + ".txt";
        WriteFileBytes(f, "old");
        FileSetLastWrite(f, NowUTC() - c.ageDays);
    }
    Tlog l(freshDir("archivelog"));
    l.setUserDir(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(dir + c.name + ".txt"), c.kept);
    }
    l.log("x");
    l.save();
    EXPECT_TRUE(FileExists(dir + l.userName + " " + l.startTime + ".txt"));
}

// An empty user folder switches the copy off: nothing is deleted or written in the root folder.
TEST_F(LogTest, AnEmptyUserFolderMeansNoCopy) {
    const std::string dir = freshDir("nocopy");
    Tlog l(dir);
    l.setUserDir("");
    EXPECT_EQ(l.userDir(), "");
    l.log("x");
    l.save();
    const std::string inRoot = "/" + l.userName + " " + l.startTime + ".txt";
    const bool written = FileExists(inRoot);
    if (written) std::filesystem::remove(inRoot);
    EXPECT_FALSE(written);
    EXPECT_TRUE(FileExists(dir + "log.txt"));
}

TEST(LogRoutines, TimestampIsFileNameSafe) {
    const std::string s = r_log::SQLtimestamp();
    ASSERT_EQ(s.size(), 19u);
    EXPECT_EQ(s[4], '-');
    EXPECT_EQ(s[10], ' ');
    EXPECT_EQ(s[13], '-');
    EXPECT_EQ(s.find(':'), std::string::npos);
    EXPECT_EQ(r_log::str2(7), "07");
    EXPECT_EQ(r_log::str2(12), "12");
}
