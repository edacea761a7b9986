#include "coretest.h"

#include "r_fileBase.h"
#include "sysutils.h"

#include <filesystem>

// Inside the unit's namespace its routines hide the class library's ones of the same name.
namespace r_fileBase {

TEST(FileBase, ExtractFilePathKeepsNamesWithoutFolder) {
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"bare name", "a.txt", "a.txt"},
        {"slashes", "C:/data/a.txt", "C:/data/"},
        {"backslashes", "C:\\data\\a.txt", "C:\\data\\"},
        {"folder only", "/tmp/", "/tmp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r_fileBase::ExtractFilePath(c.in), c.out);
    }
}

TEST(FileBase, FileExistsIsForFilesOnly) {
    const std::string dir = freshDir("exists");
    WriteFileBytes(dir + "f", "x");
    EXPECT_TRUE(r_fileBase::FileExists(dir + "f"));
    EXPECT_FALSE(r_fileBase::FileExists(dir));
    EXPECT_FALSE(r_fileBase::FileExists(""));
}

TEST(FileBase, AmendOpensReadOnlyAndMissingFilesAtTheStart) {
    const std::string dir = freshDir("amend");
    WriteFileBytes(dir + "ro", "hello");
    FileSetReadOnly(dir + "ro", true);
    for (const std::string& name : {dir + "ro", dir + "missing"}) {
        SCOPED_TRACE(name);
        int f = -1;
        ASSERT_TRUE(Fileamend(f, name));
        EXPECT_EQ(FilePosition(f), 0);
        EXPECT_TRUE(FileWrite(f, "HE", 2));
        EXPECT_TRUE(FileClose(f));
    }
    std::string bytes;
    ReadFileBytes(dir + "ro", bytes);
    EXPECT_EQ(bytes, "HEllo");
    EXPECT_TRUE(FileExists(dir + "missing"));
}

TEST(FileBase, HandleReadsSeeksAndSizes) {
    const std::string dir = freshDir("handles");
    int f = -1;
    ASSERT_TRUE(fileCreate(f, dir + "h.bin"));
    ASSERT_TRUE(FileWrite(f, "0123456789", 10));
    FileClose(f);
    ASSERT_TRUE(fileOpen(f, dir + "h.bin"));
    ASSERT_TRUE(FileSeek(f, 3));
    EXPECT_EQ(filesize(f), 10);
    EXPECT_EQ(FilePosition(f), 3); // the size query leaves the position
    char buf[16] = {};
    EXPECT_EQ(FileRead(f, buf, 16), 7);
    EXPECT_STREQ(buf, "3456789");
    EXPECT_FALSE(FileSeek(f, -1));
    FileClose(f);
    EXPECT_EQ(FileRead(-1, buf, 4), 0);
    EXPECT_FALSE(fileOpen(f, dir + "none"));
    EXPECT_EQ(f, -1);
}

TEST(FileBase, FileListGivesFullSortedNamesOfVisibleFiles) {
    const std::string dir = freshDir("list");
    for (const char* n : {"b.txt", "A.TXT", ".hidden.txt", "c.dat"}) WriteFileBytes(dir + n, "x");
    std::filesystem::create_directories(dir + "sub.txt");
    TStringList with, without;
    EXPECT_TRUE(FileList(dir, "txt", with));
    EXPECT_TRUE(FileList(dir.substr(0, dir.size() - 1), "txt", without));
    ASSERT_EQ(with.Count(), 2);
    EXPECT_EQ(with.Strings(0), dir + "A.TXT");
    EXPECT_EQ(with.Strings(1), dir + "b.txt");
    EXPECT_EQ(with.Text(), without.Text());
    TStringList none;
    none.Add("stale");
    EXPECT_FALSE(FileList(dir, "bmp", none));
    EXPECT_EQ(none.Count(), 0);
}

TEST(FileBase, FileTimesHaveTwoSecondResolution) {
    const std::string dir = freshDir("times");
    WriteFileBytes(dir + "t", "x");
    const TDateTime written = EncodeDate(2021, 6, 1) + EncodeTime(10, 0, 1, 0);
    ASSERT_TRUE(FileSetLastWrite(dir + "t", written));
    const TDateTime expected = EncodeDate(2021, 6, 1) + EncodeTime(10, 0, 0, 0);
    EXPECT_NEAR(FileLastModified(dir + "t"), expected, 1e-9);
    EXPECT_NEAR(FileDateTime(dir + "t"), expected, 1e-9);
    EXPECT_EQ(FileDateTime(dir + "none"), 0);
}

TEST(FileBase, CopyReplacesTheTarget) {
    const std::string dir = freshDir("copy");
    WriteFileBytes(dir + "s", "new");
    WriteFileBytes(dir + "t", "old and longer");
    EXPECT_TRUE(copyFile(dir + "s", dir + "t"));
    std::string bytes;
    ReadFileBytes(dir + "t", bytes);
    EXPECT_EQ(bytes, "new");
    EXPECT_FALSE(copyFile(dir + "none", dir + "u"));
}

TEST(FileBase, SpecialFoldersEndInASeparator) {
    const std::string docs = LocationOf(CSIDL_PERSONAL);
    EXPECT_EQ(docs, std::string(std::getenv("HOME")) + "/Documents/");
    EXPECT_EQ(LocationOfProgramData().back(), '/');
    delay(0);
}

} // namespace r_fileBase
