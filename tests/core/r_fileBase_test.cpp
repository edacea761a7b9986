#include "coretest.h"

#include "r_fileBase.h"
#include "sysutils.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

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
    // No extension: the files without one ("*."), not names ending in a dot.
    WriteFileBytes(dir + "noext", "x");
    WriteFileBytes(dir + "dot.", "x");
    EXPECT_TRUE(FileList(dir, "", none));
    EXPECT_EQ(none.Text(), dir + "noext\r\n");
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

// A folder, a pipe or a device is no file: it is not taken for one, and opening it for reading
// fails at once (a pipe with no writer would otherwise hold the reader for ever).
TEST(FileBase, OnlyRegularFilesAreFilesToOpen) {
    const std::string dir = freshDir("nonregular");
    ASSERT_EQ(::mkfifo((dir + "pipe.bmp").c_str(), 0600), 0);
    WriteFileBytes(dir + "plain.bmp", "BM");
    struct Case {
        const char* name;
        std::string path;
        bool file;
    };
    const Case cases[] = {
        {"a regular file", dir + "plain.bmp", true},
        {"a folder", dir, false},
        {"a pipe", dir + "pipe.bmp", false},
        {"a device", "/dev/zero", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(c.path), c.file);
        int f = 7;
        EXPECT_EQ(fileOpen(f, c.path), c.file);
        EXPECT_EQ(f >= 0, c.file);
        if (f >= 0) FileClose(f);
        EXPECT_EQ(openError(c.path).empty(), c.file);
    }
    TStringList files;
    FileList(dir, "bmp", files);
    EXPECT_EQ(files.Text(), dir + "plain.bmp\r\n");
}

// A copy that cannot be finished (here a limit on the size of files written stands for a full
// disk) fails and leaves the old target as it was, with no partial copy beside it.
TEST(FileBase, AFailedCopyLeavesTheOldTarget) {
    const std::string dir = freshDir("copyfull");
    WriteFileBytes(dir + "big", std::string(300000, 'b'));
    WriteFileBytes(dir + "target", "the good old target");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = copyFile(dir + "big", dir + "target");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    std::string bytes;
    ReadFileBytes(dir + "target", bytes);
    EXPECT_EQ(bytes, "the good old target");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              2);
    // A file is not copied onto itself (which would empty it), nor from what is no file.
    EXPECT_FALSE(copyFile(dir + "target", dir + "target"));
    EXPECT_FALSE(copyFile(dir, dir + "x"));
    ReadFileBytes(dir + "target", bytes);
    EXPECT_EQ(bytes, "the good old target");
}

TEST(FileBase, SpecialFoldersEndInASeparator) {
    const std::string docs = LocationOf(CSIDL_PERSONAL);
    EXPECT_EQ(docs, std::string(std::getenv("HOME")) + "/Documents/");
    EXPECT_EQ(LocationOfProgramData().back(), '/');
    delay(0);
}

} // namespace r_fileBase
