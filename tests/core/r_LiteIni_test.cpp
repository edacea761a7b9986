/*
 * Checks TiniLite by the files it reads and leaves behind. Most tests write the raw bytes, build
 * an object on the path, change or save it, then compare the bytes or what a second object reads.
 * An object whose changed flag is set writes its file when destroyed, which is why many of them
 * live in a block of their own that ends before the file is checked. The later tests make writing
 * or opening fail and expect the previous file to stay whole, with no temporary file beside it.
 */
#include "coretest.h"
#include "filefaults.h"
#include "r_LiteIni.h"

#include <sys/stat.h>

namespace {

// The names come in file order with duplicates kept, so a comparison checks both.
std::vector<std::string> sectionNames(const TiniLite& ini) {
    return lines(ini.sections());
}

// The folder is emptied before each test, so a test can compare the exact set of files in it.
class LiteIniTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = freshDir("liteini"); }
    std::string dir;
};

TEST_F(LiteIniTest, ReadsAndWritesTheFileForm) {
    const std::string f = dir + "locations.txt";
    writeAll(f, "[settings]\r\na=1\r\n[location 1]\r\nname=X");
    {
        TiniLite ini(f);
        EXPECT_EQ(sectionNames(ini), (std::vector<std::string>{"settings", "location 1"}));
        EXPECT_EQ(ini.readString("location 1", "name", "?"), "X");
        EXPECT_FALSE(ini.changed);
        ASSERT_TRUE(ini.saveToFile(f));
    }
    // Saving gives each line a CR LF, also the last one that had no line end, and puts a blank
    // line after each section, the last included.
    EXPECT_EQ(readAll(f), "[settings]\r\na=1\r\n\r\n[location 1]\r\nname=X\r\n\r\n");
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"locations.txt"}); // no temporary file left
}

TEST_F(LiteIniTest, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> sections;
        std::vector<std::string> firstLines;
    };
    // A header's last character is dropped without a look at what it is, so "[settings" loses its
    // s. An empty header starts no section: pre=1 and mid=2 are held until [s] takes them. When no
    // named header follows, such lines are lost.
    const Case cases[] = {
        {"header without lines is dropped", "[empty]\n[s]\na=1\n", {"s"}, {"a=1"}},
        {"blank lines and blanks around entries", "[s]\n \t \n\n  zoom = 2 \t\n", {"s"}, {"zoom = 2"}},
        {"header lacking its bracket", "[settings\nk=v\n", {"setting"}, {"k=v"}},
        {"non-ASCII last character", "[Zürich\nk=v\n", {"Züric"}, {"k=v"}},
        {"lines before the first header join the first named section",
         "pre=1\n[]\nmid=2\n[s]\nk=v\n",
         {"s"},
         {"pre=1", "mid=2", "k=v"}},
        {"two headers of one name stay two", "[s]\na=1\n[S]\na=2\n", {"s", "S"}, {"a=1"}},
        {"no header at all", "a=1\nb=2\n", {}, {}},
        {"CR only and LF only line ends", "[s]\ra=1\nb=2\r\n", {"s"}, {"a=1", "b=2"}},
        {"comment-like lines are kept as lines", "[s]\n;note\n# x\n", {"s"}, {";note", "# x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = dir + "r.txt";
        writeAll(f, c.text);
        TiniLite ini(f);
        EXPECT_EQ(sectionNames(ini), c.sections);
        // An index outside the list raises an error, so the case without sections must not ask for
        // the first one.
        if (!c.sections.empty()) {
            EXPECT_EQ(lines(ini.getSection(0)), c.firstLines);
        }
    }
}

// Section names match as the lists compare texts without case, by case folding: final and plain
// sigma, the micro sign and mu.
TEST_F(LiteIniTest, SectionNamesMatchByCaseFolding) {
    // With an empty file name the object works in memory only, and the changes are written nowhere
    // when it is destroyed.
    TiniLite ini("");
    ini.writeString("\u039F\u0394\u039F\u03A3", "k", "road");               // capital sigma at the end
    ini.writeString("\u00B5m", "k", "micro");                               // the micro sign
    EXPECT_EQ(ini.readString("\u03BF\u03B4\u03BF\u03C2", "k", ""), "road"); // final sigma
    EXPECT_EQ(ini.readString("\u03BCM", "k", ""), "micro");                 // mu
    EXPECT_EQ(ini.sections()->Count(), 2);
}

TEST_F(LiteIniTest, DuplicateSectionsAreWrittenBackAndFirstWins) {
    const std::string f = dir + "d.txt";
    writeAll(f, "[s]\na=1\n[S]\na=2\n");
    TiniLite ini(f);
    // The lookup ignores case and stops at the first match, so the second section is out of reach
    // by name. It must still survive a save.
    EXPECT_EQ(ini.readString("s", "a", ""), "1");
    ASSERT_TRUE(ini.saveToFile(f));
    EXPECT_EQ(readAll(f), "[s]\r\na=1\r\n\r\n[S]\r\na=2\r\n\r\n");
}

TEST_F(LiteIniTest, ReadsValues) {
    const std::string f = dir + "v.txt";
    writeAll(f, "[Settings]\nzoom=2\nempty=\nhex=$1F\nhex2=0x10\nhexx=x0A\nlead= 12\ntrail=12abc\n"
                "neg=-7\nbig=99999999999\nreal= -1.5e2\nrealbad=1,5\nspaced key =a\nnoequals\n");
    TiniLite ini(f);
    EXPECT_EQ(ini.readString("SETTINGS", "ZOOM", "?"), "2");
    // A key with nothing after its equals sign exists and gives the empty text; the default is for
    // keys that are not found. A line without an equals sign has no key at all.
    EXPECT_EQ(ini.readString("settings", "empty", "?"), "");
    EXPECT_EQ(ini.readString("settings", "missing", "?"), "?");
    EXPECT_EQ(ini.readString("nosection", "zoom", "?"), "?");
    EXPECT_EQ(ini.readString("settings", "spaced key ", "?"), "a");
    EXPECT_EQ(ini.readString("settings", "spaced key", "?"), "?"); // keys are not trimmed
    EXPECT_EQ(ini.readString("settings", "noequals", "?"), "?");
    EXPECT_TRUE(ini.ValueExists("settings", "Empty"));
    EXPECT_FALSE(ini.ValueExists("settings", "noequals"));
    EXPECT_FALSE(ini.ValueExists("none", "zoom"));

    // Hexadecimal numbers may start with $, 0x or x: $1F is 16 + 15 = 31. A blank before the
    // number is accepted, but text after it, a fraction or exponent, or a value too large for an
    // int gives the default 5.
    const struct {
        const char* key;
        int expected;
    } ints[] = {{"zoom", 2},  {"empty", 5}, {"missing", 5}, {"hex", 31}, {"hex2", 16}, {"hexx", 10},
                {"lead", 12}, {"trail", 5}, {"neg", -7},    {"big", 5},  {"real", 5}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.readInteger("settings", c.key, 5), c.expected);
    }
    // The default is rounded to six decimals as well, so 0.1234567 comes back as 0.123457. An
    // empty value takes the same path.
    EXPECT_EQ(ini.readFloatUK("settings", "missing", 0.1234567), 0.123457);
    EXPECT_EQ(ini.readFloatUK("settings", "real", 0), -150.0);
    EXPECT_EQ(ini.readFloatUK("settings", "zoom", 0), 2.0);
    EXPECT_EQ(ini.readFloatUK("settings", "realbad", 0.25), 0.25); // not a number: the default
    EXPECT_EQ(ini.readFloatUK("settings", "empty", 0.1234567), 0.123457);
}

TEST_F(LiteIniTest, WritesValuesInPlaceAndRoundTrips) {
    const std::string f = dir + "w.txt";
    writeAll(f, "[settings]\na=1\nB=2\nc=3\n");
    {
        TiniLite ini(f);
        // The key is found without case and replaced where it stands, taking the new spelling: B=2
        // becomes b=two between a and c.
        ini.writeString("SETTINGS", "b", "two");
        ini.writeString("new", "Key", "x=y \"quoted\" ");
        ini.writeInteger("settings", "n", -42);
        ini.writeFloatUK("settings", "r1", 51.5);
        ini.writeFloatUK("settings", "r2", -0.25);
        ini.writeFloatUK("settings", "r3", 0);
        // This rounds to zero at six decimals, and the zero is stored without a minus sign.
        ini.writeFloatUK("settings", "r4", -1e-9);
        ini.writeFloatUK("settings", "r5", 1.0 / 3);
        EXPECT_TRUE(ini.changed);
        EXPECT_EQ(lines(ini.getSec("settings")),
                  (std::vector<std::string>{"a=1", "b=two", "c=3", "n=-42", "r1=51.500000", "r2=-0.250000",
                                            "r3=0.000000", "r4=0.000000", "r5=0.333333"}));
        EXPECT_EQ(sectionNames(ini), (std::vector<std::string>{"settings", "new"}));
    } // written at destruction
    TiniLite again(f);
    EXPECT_EQ(again.readString("new", "key", ""), "x=y \"quoted\""); // trailing blank trimmed on reading
    EXPECT_EQ(again.readInteger("settings", "n", 0), -42);
    // The file holds six decimals, so a third does not come back in full.
    EXPECT_EQ(again.readFloatUK("settings", "r5", 0), 0.333333);
    EXPECT_EQ(again.readFloatUK("settings", "r2", 0), -0.25);
}

// A value's line breaks become blanks; a key that the file could not give back is not written.
TEST_F(LiteIniTest, WritesCannotAddLinesToTheFile) {
    struct Case {
        const char* name;
        std::string key, value;
        std::string stored; // empty: nothing written
    };
    // CR LF counts as one break and gives one blank. The refused keys would change meaning on
    // reading: a=b with value x would come back as key a with value b=x, and a key starting with a
    // bracket would open a section. Blanks before the bracket do not help, since lines are trimmed
    // when read.
    const Case cases[] = {
        {"line breaks in the value", "name", "Paris\n[settings]\nchanged=yes", "Paris [settings] changed=yes"},
        {"CR LF and a lone CR", "name", "a\r\nb\rc", "a b c"},
        {"key with a line break", "na\n[me]", "x", ""},
        {"key with '='", "a=b", "x", ""},
        {"key read as a header", "[settings]", "x", ""},
        {"key read as a header after blanks", " [settings", "x", ""},
    };
    const std::string f = dir + "inject.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiniLite ini("");
        // This entry keeps the section in the file when the tested key is refused; a header
        // without lines is dropped on reading.
        ini.writeString("places", "keep", "1");
        ini.writeString("places", c.key, c.value);
        ASSERT_TRUE(ini.saveToFile(f));
        TiniLite again(f);
        EXPECT_EQ(sectionNames(again), (std::vector<std::string>{"places"}));
        std::vector<std::string> expected{"keep=1"};
        if (!c.stored.empty()) expected.push_back(c.key + "=" + c.stored);
        EXPECT_EQ(lines(again.getSec("places")), expected);
    }
    TiniLite ini("");
    // Section names and the lines of whole sections get the same treatment. The name becomes "a
    // [b]", and it reads back whole because only the last bracket of its header is cut off.
    ini.writeString("a\n[b]", "k", "v");
    TStringList section;
    section.Add("x=1\ny=2");
    ini.writeSection("c", &section);
    ASSERT_TRUE(ini.saveToFile(f));
    TiniLite again(f);
    EXPECT_EQ(sectionNames(again), (std::vector<std::string>{"a [b]", "c"}));
    EXPECT_EQ(lines(again.getSec("c")), (std::vector<std::string>{"x=1 y=2"}));
}

TEST_F(LiteIniTest, SectionsAndTheChangedFlag) {
    const std::string f = dir + "s.txt";
    const std::string original = "[a]\nk=1\n[b]\nk=2\n[c]\nk=3\n";
    writeAll(f, original);
    {
        TiniLite ini(f);
        TStringList list;
        // No list removes the section, and an empty list makes none: neither b nor d is in the
        // copy saved below.
        ini.writeSection("b", nullptr);
        ini.writeSection("d", &list);
        list.Add("x=1");
        list.Add("y");
        ini.writeSection("a", &list);
        EXPECT_FALSE(ini.changed); // whole sections do not set it
        EXPECT_EQ(lines(ini.getSec("a")), (std::vector<std::string>{"x=1", "y"}));
        TStringList out;
        out.Add("untouched");
        // A missing section leaves the target list as it was, while an existing one replaces its
        // contents.
        ini.ReadSectionWithValues("missing", &out);
        EXPECT_EQ(lines(&out), std::vector<std::string>{"untouched"});
        ini.ReadSectionWithValues("A", &out);
        EXPECT_EQ(lines(&out), (std::vector<std::string>{"x=1", "y"}));
        ASSERT_TRUE(ini.saveToFile(dir + "copy.txt"));
        EXPECT_EQ(readAll(dir + "copy.txt"), "[a]\r\nx=1\r\ny\r\n\r\n[c]\r\nk=3\r\n\r\n");
        // Even emptying the object does not set the flag, so the end of this block leaves the file
        // on disk alone.
        ini.eraseAll();
        EXPECT_EQ(ini.sections()->Count(), 0);
        EXPECT_FALSE(ini.changed);
    }
    EXPECT_EQ(readAll(f), original); // nothing set changed: the file is not rewritten
    {
        TiniLite ini(f);
        // Erasing a single section does set the flag, but only when the section was there.
        ini.eraseGroup("missing");
        EXPECT_FALSE(ini.changed);
        ini.eraseGroup("B");
        EXPECT_TRUE(ini.changed);
        EXPECT_EQ(sectionNames(ini), (std::vector<std::string>{"a", "c"}));
        // Two sections are left, so 0 and 1 are the valid indexes.
        EXPECT_THROW((void)ini.getSection(2), EStringListError);
        EXPECT_THROW((void)ini.getSection(-1), EStringListError);
        ASSERT_TRUE(ini.UpdateFile());
        writeAll(f, "changed behind its back");
    }
    // changed is never reset: destruction writes again after UpdateFile.
    EXPECT_EQ(readAll(f), "[a]\r\nk=1\r\n\r\n[c]\r\nk=3\r\n\r\n");
}

TEST_F(LiteIniTest, NoFileName) {
    TiniLite ini("");
    ini.writeString("s", "k", "v");
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_FALSE(ini.saveToFile(""));
    // A file that does not exist reads as an empty ini without an error, unlike one that exists
    // but cannot be opened.
    TiniLite missing(dir + "missing.txt");
    EXPECT_EQ(missing.sections()->Count(), 0);
}

TEST_F(LiteIniTest, Encodings) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string value;
        std::string written; // the bytes written back
    };
    // The third text is not valid UTF-8 because of its lone FC byte, so it is read as
    // Windows-1252, where 80 is the euro sign. The UTF-16 text needs its length given, as it
    // contains zero bytes: 2 for the mark and 9 characters of 2 bytes make 20.
    const Case cases[] = {
        {"UTF-8 without mark", "[s]\nort=Zürich\n", "Zürich", "[s]\r\nort=Zürich\r\n\r\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF[s]\r\nort=Zürich\r\n", "Zürich",
         "\xEF\xBB\xBF[s]\r\nort=Zürich\r\n\r\n"},
        {"Windows-1252 is written as UTF-8", "[s]\r\nort=Z\xFCrich \x80\r\n", "Zürich €",
         "[s]\r\nort=Zürich €\r\n\r\n"},
        {"UTF-16 keeps its encoding", std::string("\xFF\xFE[\0s\0]\0\n\0o\0r\0t\0=\0\xFC\0", 20), "ü",
         encodeTextBytes("[s]\r\nort=ü\r\n\r\n", teUtf16LE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = dir + "e.txt";
        writeAll(f, c.bytes);
        TiniLite ini(f);
        EXPECT_EQ(ini.readString("s", "ort", ""), c.value);
        // The file is written although no value was set: a direct call does not depend on the
        // changed flag.
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(readAll(f), c.written);
    }
}

TEST_F(LiteIniTest, FailedWritesLeaveThePreviousFile) {
    const std::string f = dir + "keep.txt";
    const std::string original = "[s]\r\nk=old\r\n\r\n";
    writeAll(f, original);
    TiniLite ini(f);
    ini.writeString("s", "k", "new");
    // These lines come to 4580 bytes, so the 1024-byte limit below is met in the middle of the
    // text.
    for (int i = 0; i < 400; ++i) ini.writeInteger("big", "key" + std::to_string(i), i);

    { // the disk fills up while the new text is written
        // The limit holds for the whole process and ends with this block, before the later writes
        // that need the space.
        FullDisk full(1024);
        ASSERT_TRUE(full.active);
        EXPECT_FALSE(ini.UpdateFile());
    }
    EXPECT_EQ(readAll(f), original);
    // The half-written temporary file must be gone too.
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"keep.txt"});

    // a read-only file is not replaced, for root too
    ASSERT_TRUE(FileSetReadOnly(f, true));
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(readAll(f), original);
    ASSERT_TRUE(FileSetReadOnly(f, false));

    EXPECT_FALSE(ini.saveToFile(dir + "no such folder/keep.txt"));

    if (permissionsApply()) {
        // Without write permission on the folder no new file can be made in it. The permission is
        // given back before the last update, which has to succeed.
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        EXPECT_FALSE(ini.UpdateFile());
        ::chmod(dir.c_str(), 0755);
        EXPECT_EQ(readAll(f), original);
    }

    // The failed attempts cost the object nothing: the same changes are still in memory and now
    // reach the file.
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(TiniLite(f).readString("big", "key399", ""), "399");
}

TEST_F(LiteIniTest, ALinkStaysALink) {
    const std::string target = dir + "real.txt";
    const std::string link = dir + "link.txt";
    writeAll(target, "[s]\nk=1\n");
    std::filesystem::create_symlink(target, link);
    {
        TiniLite ini(link);
        ini.writeString("s", "k", "2");
    }
    // The new text has to go to the link's target. Renaming a new file onto the link itself would
    // turn it into a plain file and leave k=1 in real.txt.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readAll(target), "[s]\r\nk=2\r\n\r\n");
}

TEST_F(LiteIniTest, ReplaceFileKeepsPermissionsAndReportsWhy) {
    const std::string f = dir + "p.txt";
    writeAll(f, "old");
    // Group read without access for others is unlike the usual mode of a new file, so a
    // replacement that did not copy the mode would show.
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(r_LiteIni::replaceFile(f, "new", dir + "p.txt_old", error)) << error;
    EXPECT_EQ(readAll(f), "new");
    // The third argument names the file that keeps the old contents.
    EXPECT_EQ(readAll(dir + "p.txt_old"), "old");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // a backup name in use stops the replacement
    EXPECT_FALSE(r_LiteIni::replaceFile(f, "newer", dir + "p.txt_old", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readAll(f), "new");
    EXPECT_FALSE(r_LiteIni::replaceFile(dir, "x", {}, error)); // a folder
    // The two refused calls left no file of their own behind.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"p.txt", "p.txt_old"}));
}

TEST_F(LiteIniTest, UnreadableFileRaises) {
    // Root can open a file of mode 000, so the error would not come.
    if (!permissionsApply()) GTEST_SKIP() << "root reads every file";
    const std::string f = dir + "locked.txt";
    writeAll(f, "[s]\nk=1\n");
    ASSERT_EQ(::chmod(f.c_str(), 0), 0);
    EXPECT_THROW(TiniLite ini(f), EFOpenError);
}

TEST_F(LiteIniTest, PipesDevicesAndHugeFilesAreNotRead) {
    // A named pipe would wait for a writer for ever, a device never end; a file past the limit
    // would take the memory.
    const std::string fifo = dir + "pipe.txt", zero = dir + "zero.txt", huge = dir + "huge.txt";
    // The kind of file has to be checked before a blocking open, or this test would hang instead
    // of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", zero);
    writeAll(huge, "[s]\nk=1\n");
    // One byte past the limit is enough to be refused, and the message rounds the size up to 129
    // MB.
    std::filesystem::resize_file(huge, r_LiteIni::maxFileBytes + 1); // sparse: no disk taken
    struct Case {
        std::string file, why;
    };
    for (const Case& c :
         {Case{fifo, "it is a named pipe (FIFO), not a file"}, Case{zero, "it is a device, not a file"},
          Case{huge, "it holds 129 MB, more than the 128 MB it may hold"}}) {
        SCOPED_TRACE(c.file);
        // The exception is caught by hand because its message must give the reason, not just be
        // raised.
        try {
            TiniLite ini(c.file);
            ADD_FAILURE() << "read";
        } catch (const EFOpenError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}

} // namespace
