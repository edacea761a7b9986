/*
 * Exercises the helpers for paths, files, numbers, dates, Unicode text, system calls and moving
 * files against fixed results. Many tests walk a table of cases, with the case's name traced so
 * that a failure tells which one broke. The file tests work on real files in the folder that HOME
 * names or in the temporary folder, so HOME must be set to a writable folder. One test takes HOME
 * away for a moment and puts it back before it checks the results.
 */
#include "sysutils.h"
#include "unicode.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <pwd.h>
#include <unistd.h>

namespace {

// The folder part keeps its last delimiter, so folder and name together give back the path. The
// extension starts with its dot.
TEST(Paths, SplitAndJoin) {
    struct Case {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
    } cases[] = {
        {"plain", "/data/a.txt", "/data/", "a.txt", ".txt"},
        {"no folder", "a.txt", "", "a.txt", ".txt"},
        {"dot folder, no extension", "/home/u/.config/settings", "/home/u/.config/", "settings", ""},
        {"backslash of a stored path", "C:\\maps\\b.tif", "C:\\maps\\", "b.tif", ".tif"},
        {"dot file", "/x/.hidden", "/x/", ".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.path), c.dir);
        EXPECT_EQ(ExtractFileName(c.path), c.file);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    }
    // The dot in the folder name b.c starts no extension, so .ini is added to d and nothing is
    // replaced.
    EXPECT_EQ(ChangeFileExt("/a/b.c/d", ".ini"), "/a/b.c/d.ini");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
}

TEST(Files, ExistenceFoldersAndBytes) {
    const std::string home = GetEnvironmentVariable("HOME");
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(home)); // a folder is not a file
    EXPECT_TRUE(DirectoryExists(home));
    const std::string deep = home + "/x/y/z/";
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    // The length is given because a string made from the literal alone would end at the zero byte
    // and hold only "a".
    ASSERT_TRUE(WriteFileBytes(deep + "f.bin", std::string("a\0b", 3)));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(deep + "f.bin", bytes));
    EXPECT_EQ(bytes.size(), 3u);
    EXPECT_EQ(FileSizeByName(deep + "f.bin"), 3);
    EXPECT_TRUE(DeleteFile(deep + "f.bin"));
    EXPECT_FALSE(DeleteFile(deep + "f.bin"));
    EXPECT_FALSE(WriteFileBytes(home + "/no/such/folder/f", "x"));
}

TEST(Files, ReadsWholeFilesOfEverySize) {
    // Sizes round the read's block of 64 KiB, and bytes of every value, zeros included.
    const std::string name = GetEnvironmentVariable("HOME") + "/sizes.bin";
    for (const size_t size :
         {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200003}}) {
        SCOPED_TRACE(size);
        std::string written(size, '\0');
        // i * 7 runs through the 256 byte values and then repeats, so by itself it would make
        // every 64 KiB block look the same. The i / 251 term shifts the pattern: byte 0 is 0 and
        // byte 65536 is 261 & 0xff = 5, so a block lost, doubled or out of place shows.
        for (size_t i = 0; i < size; ++i) written[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        ASSERT_TRUE(WriteFileBytes(name, written));
        // Reading must replace what the string held, also for size 0, where it must end up empty.
        std::string bytes = "left from before";
        ASSERT_TRUE(ReadFileBytes(name, bytes));
        EXPECT_EQ(bytes, written);
    }
    // A file whose size says 0 while it holds text is read to its end.
    std::string status;
    ASSERT_TRUE(ReadFileBytes("/proc/self/status", status));
    EXPECT_NE(status.find("Name:"), std::string::npos);
}

TEST(Files, AtomicWritesReplaceWholeAndTellWhyNot) {
    // The entries are counted at the end, so the folder must start out empty. Six stay: a.txt,
    // a.old, made.txt, broken, loop1 and loop2.
    const std::string dir = GetEnvironmentVariable("HOME") + "/atomic/";
    ASSERT_TRUE(ForceDirectories(dir));
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir + "a.txt", "first", {}, error)) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_TRUE(WriteFileAtomic(dir + "a.txt", "second", dir + "a.old", error)) << error;
    std::string bytes;
    ReadFileBytes(dir + "a.txt", bytes);
    EXPECT_EQ(bytes, "second");
    ReadFileBytes(dir + "a.old", bytes);
    EXPECT_EQ(bytes, "first");

    // A broken link gets its file made and stays a link.
    std::filesystem::create_symlink(dir + "made.txt", dir + "broken");
    ASSERT_TRUE(WriteFileAtomic(dir + "broken", "through"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "broken"));
    ReadFileBytes(dir + "made.txt", bytes);
    EXPECT_EQ(bytes, "through");

    // loop1 leads to loop2 and back; the bare name in the second link is resolved from the link's
    // own folder.
    std::filesystem::create_symlink(dir + "loop2", dir + "loop1");
    std::filesystem::create_symlink("loop1", dir + "loop2");
    struct Case {
        const char* name;
        std::string file;
        std::string keepAs;
        const char* says;
    } cases[] = {
        {"a loop of links", dir + "loop1", "", "cannot follow the link"},
        {"no name", "", "", "no file name"},
        {"a folder", dir, "", "is not a file"},
        {"a missing folder", dir + "none/a.txt", "", "cannot create"},
        {"a backup name in use", dir + "a.txt", dir + "a.old", "cannot keep the previous file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(WriteFileAtomic(c.file, "lost", c.keepAs, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The last case cannot make its backup, and a.txt must still hold "second": a refused backup
    // stops the write before the file is replaced.
    ReadFileBytes(dir + "a.txt", bytes);
    EXPECT_EQ(bytes, "second");
    // No temporary file is left beside the files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 6);
}

// Hexadecimal may use the full 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is one past
// INT32_MAX and fails.
TEST(Numbers, IntegerTexts) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"decimal", "42", true, 42},       {"blanks", "  -7 ", true, -7},   {"plus", "+3", true, 3},
        {"dollar hex", "$FF", true, 255},  {"0x hex", "0x10", true, 16},    {"hex fills 32 bits", "$FFFFFFFF", true, -1},
        {"min", "-2147483648", true, INT32_MIN}, {"overflow", "2147483648", false, 0},
        {"empty", "", false, 0},           {"letters", "12a", false, 0},    {"only sign", "-", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    EXPECT_THROW(StrToInt("x"), EConvertError);
    EXPECT_EQ(StrToIntDef("x", 9), 9);
    EXPECT_EQ(IntToHex(255, 4), "00FF");
}

TEST(Dates, EncodeDecodeAndWeekday) {
    // A date is a count of days from this one; 1970 begins at 25569, which ties it to Unix time.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(2010, 12, 1), 40513);
    EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), 25569);
    int y, m, d;
    DecodeDate(40513.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20101201);
    int h, n, s, ms;
    // One millisecond before 23:59:59: a fraction rounded the wrong way would show as 59 seconds
    // or as 998.
    DecodeTime(EncodeTime(23, 59, 58, 999), h, n, s, ms);
    EXPECT_EQ(h * 10000 + n * 100 + s, 235958);
    EXPECT_EQ(ms, 999);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 5, 1)), 4); // a Wednesday
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
    const TDateTime now = NowUTC();
    EXPECT_NEAR(LocalToUtc(UtcToLocal(now)), now, 1e-9);
}

TEST(Unicode, CountsAndCasesCharacters) {
    EXPECT_EQ(utf8Length("Zürich"), 6);
    EXPECT_EQ(utf8Copy("Zürich", 1, 3), "üri");
    // A start before the text uses up part of the count: positions -1 and 0 leave just "a".
    EXPECT_EQ(utf8Copy("abc", -1, 2), "a");
    EXPECT_EQ(UpperCase("straße ǆ é"), "STRAßE Ǆ É");
    EXPECT_EQ(LowerCase("ÅNGSTRÖM"), "ångström");
    EXPECT_TRUE(SameText("Ärger", "äRGER"));
    // As bytes "B" comes before "a"; compared without case, apple comes first.
    EXPECT_LT(CompareText("apple", "Banana"), 0);
    EXPECT_FALSE(isValidUtf8("\xC3"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF")); // overlong
    EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD"));
    EXPECT_EQ(windows1252ToUtf8("\x80\x9F\xE9"), "€Ÿé");
    EXPECT_EQ(utf8ToWindows1252("€é中"), "\x80\xE9?");
}

// Texts compare without case as their characters' case foldings do (ICU's simple folding), not
// as their lower cases.
TEST(Unicode, ComparingWithoutCaseFoldsCase) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"final and plain sigma", "ΟΔΟΣ", "οδος", true},
        {"micro sign and mu", "µm", "ΜM", true},
        {"long s", "ſun", "SUN", true},
        {"Kelvin sign", "\u212A", "k", true},
        {"capital sharp s", "STRAẞE", "straße", true},
        {"theta symbol", "ϑ", "Θ", true},
        {"title-case digraph", "ǅ", "ǆ", true},
        {"Cherokee", "Ꭰ", "ꭰ", true},
        {"dotted capital I is not i", "İ", "i", false},
        {"dotless i is not i", "ı", "I", false},
        {"different letters", "σ", "ο", false},
        {"a longer text", "Σa", "σ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SameText(c.a, c.b), c.same);
        // Both functions must agree: CompareText gives 0 exactly when SameText is true.
        EXPECT_EQ(CompareText(c.a, c.b) == 0, c.same);
    }
    EXPECT_LT(CompareText("σ", "τ"), 0);
    // Case folding decides the order too: capital tau has a lower code than small sigma, but
    // folded it comes after.
    EXPECT_GT(CompareText("ΤΑ", "σω"), 0);
}

TEST(System, TicksFoldersAndMessages) {
    const uint32_t t0 = GetTickCount();
    Sleep(20);
    // Unsigned subtraction gives the right time even when the counter wraps between the two reads.
    EXPECT_GE(GetTickCount() - t0, 15u);
    EXPECT_FALSE(ParamStr0().empty());
    EXPECT_FALSE(GetUserName().empty());
    const std::string home = GetEnvironmentVariable("HOME");
    EXPECT_EQ(SpecialFolderPath(CSIDL_PERSONAL), home + "/Documents");
    EXPECT_EQ(SpecialFolderPath(CSIDL_LOCAL_APPDATA), home + "/.local/share");
    EXPECT_EQ(SpecialFolderPath(12345), "");
    const uint32_t id = RegisterWindowMessage("wm_test");
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("WM_TEST"), id);
    std::string logged;
    setMessageLogger([&](const std::string& s) { logged = s; });
    // No one presses a button here, and the result is the default one, which MB_DEFBUTTON2 makes
    // No.
    EXPECT_EQ(MessageBox(nullptr, "sure?", "Corvath", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_NE(logged.find("sure?"), std::string::npos);
    // The logger holds a reference to the local logged, so it must be gone before the test
    // returns.
    setMessageLogger(nullptr);
}

TEST(System, WithoutHomeTheFoldersAreInTheUsersHome) {
    const std::string home = GetEnvironmentVariable("HOME");
    const passwd* pw = getpwuid(geteuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
    // Copied at once, since getpwuid's result lies in static storage that a later lookup may
    // overwrite.
    const std::string own = pw->pw_dir;
    ::unsetenv("HOME");
    // Both answers are taken while HOME is unset and checked only after it is back, so a failed
    // check cannot leave later tests without it.
    const std::string documents = SpecialFolderPath(CSIDL_PERSONAL);
    const std::string set = GetEnvironmentVariable("HOME");
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(set, own);
    EXPECT_EQ(documents.rfind(own + "/", 0), 0u) << documents;
}

} // namespace

TEST(MoveFileTest, NeverOverAnExistingFileOrFolder) {
    // The process id keeps runs at the same time out of each other's folder.
    const std::string dir = ::testing::TempDir() + "/road_move_" + std::to_string(::getpid()) + "/";
    ASSERT_TRUE(ForceDirectories(dir + "folder"));
    ASSERT_TRUE(WriteFileAtomic(dir + "a.txt", "alpha"));
    ASSERT_TRUE(WriteFileAtomic(dir + "b.txt", "beta"));
    EXPECT_FALSE(MoveFile(dir + "a.txt", dir + "b.txt")) << "over a file";
    EXPECT_FALSE(MoveFile(dir + "a.txt", dir + "folder")) << "over a folder";
    EXPECT_TRUE(FileExists(dir + "a.txt"));
    EXPECT_EQ(FileSizeByName(dir + "b.txt"), 4);
    EXPECT_TRUE(MoveFile(dir + "a.txt", dir + "c.txt"));
    EXPECT_FALSE(FileExists(dir + "a.txt"));
    EXPECT_EQ(FileSizeByName(dir + "c.txt"), 5);
    EXPECT_TRUE(MoveFile(dir + "folder", dir + "moved"));
    EXPECT_TRUE(DirectoryExists(dir + "moved"));
    EXPECT_FALSE(MoveFile(dir + "missing", dir + "d.txt"));
    DeleteFile(dir + "b.txt");
    DeleteFile(dir + "c.txt");
    RemoveDir(dir + "moved");
    RemoveDir(dir);
}
