/*
 * Exercises the library's file work through the shared object os: names, listings, copying, text
 * and blob formats, file-type codes, path tokens, temporary folders, shortcuts and running
 * programs. Tests that need files build them in a folder from freshDir, then check both the
 * returned value and what is left on disk. Many are tables whose rows run in order, and some rows
 * rely on what an earlier one left. The current folder, environment variables and file size limit
 * belong to the whole process, so a test that changes them must put them back. PermissionsProbe
 * does its work only when another test starts it in a child process.
 */
#include "coretest.h"

#include "icons.h"
#include "process.h"
#include "sysutils.h"
#include "testsupport.h"
#include "testpaths.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A plain vector lets one EXPECT_EQ compare count, order and text together, and print both lists
// when they differ.
std::vector<std::string> linesOf(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
    return out;
}

using Names = std::vector<std::string>;

} // namespace

using FilesTest = OsTest;

// The last slash or backslash ends the path, and only a dot after it starts an extension, so the
// dot in c:\my.folder\readme counts for nothing. The extension loses its dot and becomes lower
// case, while file name and prefix keep their case: Photo.JPG gives "Photo" and "jpg".
TEST_F(FilesTest, PartsOfNames) {
    struct Case {
        const char* name;
        const char* in;
        const char* path;
        const char* file;
        const char* prefix;
        const char* ext;
    };
    // A name without a separator comes back whole as its own path, not as an empty one, so joining
    // path and file name would double it.
    const Case cases[] = {
        {"bare name", "readme.txt", "readme.txt", "readme.txt", "readme", "txt"},
        {"backslashes", "c:\\a\\b.txt", "c:\\a\\", "b.txt", "b", "txt"},
        {"slashes", "/a/b.txt", "/a/", "b.txt", "b", "txt"},
        {"upper-case extension", "/maps/Photo.JPG", "/maps/", "Photo.JPG", "Photo", "jpg"},
        {"two dots", "c:\\a\\b.tar.gz", "c:\\a\\", "b.tar.gz", "b.tar", "gz"},
        {"dot only in a folder", "c:\\my.folder\\readme", "c:\\my.folder\\", "readme", "readme", ""},
        {"dot-folder", "/home/u/.config/app", "/home/u/.config/", "app", "app", ""},
        {"no extension", "readme", "readme", "readme", "readme", ""},
        {"folder", "/tmp/", "/tmp/", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os->ExtractFilePath(c.in), c.path);
        EXPECT_EQ(os->ExtractFileName(c.in), c.file);
        EXPECT_EQ(os->ExtractFilePrefix(c.in), c.prefix);
        EXPECT_EQ(os->ExtractFileExt(c.in), c.ext);
    }
    // Either kind of separator at the end is enough, so repeated calls add nothing. An empty text
    // stays empty, since adding a slash would turn "no folder" into the root folder.
    std::string dir = "/a";
    os->appendBackslash(dir);
    EXPECT_EQ(dir, "/a/");
    os->appendBackslash(dir);
    EXPECT_EQ(dir, "/a/");
    dir = "c:\\a\\";
    os->appendBackslash(dir);
    EXPECT_EQ(dir, "c:\\a\\");
    dir.clear();
    os->appendBackslash(dir);
    EXPECT_EQ(dir, "");
}

// The method is stricter than the free function of the same name: it wants a full path. A
// separator at the end makes no difference, and a plain file does not count as a folder.
TEST_F(FilesTest, DirectoryExistsNeedsAnAbsoluteFolder) {
    const std::string dir = freshDir("direxists");
    WriteFileBytes(dir + "f.txt", "x");
    EXPECT_TRUE(os->DirectoryExists(dir));
    EXPECT_TRUE(os->DirectoryExists(dir.substr(0, dir.size() - 1)));
    EXPECT_TRUE(os->DirectoryExists("/"));
    EXPECT_FALSE(os->DirectoryExists(dir + "f.txt"));
    EXPECT_FALSE(os->DirectoryExists(dir + "none"));
    EXPECT_FALSE(os->DirectoryExists(""));
    // A relative path fails the drive test even where the folder exists.
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir + "..");
    // From the parent folder the bare name does exist, which the free function confirms, so the
    // false below can only come from the path being relative.
    EXPECT_TRUE(::DirectoryExists("direxists"));
    EXPECT_FALSE(os->DirectoryExists("direxists"));
    // The current folder is shared by the whole process; left changed, it would move the relative
    // paths of later tests.
    std::filesystem::current_path(cwd);
}

// True does not prove that a folder was made: an existing folder, an empty name and a bare name
// all give true, and for the bare name nothing appears on disk.
TEST_F(FilesTest, MakeDirectoryCreatesParentsAndLeavesBareNames) {
    const std::string dir = freshDir("makedir");
    EXPECT_TRUE(os->MakeDirectory(dir + "a/b/c"));
    EXPECT_TRUE(::DirectoryExists(dir + "a/b/c"));
    EXPECT_TRUE(os->MakeDirectory(dir + "a/b/c/"));
    EXPECT_TRUE(os->MakeDirectory(""));
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    EXPECT_TRUE(os->MakeDirectory("bare"));
    EXPECT_FALSE(::DirectoryExists(dir + "bare"));
    std::filesystem::current_path(cwd);
    // A plain file where a parent folder is needed makes the creation fail whatever the user's
    // rights are, so this also works for root.
    WriteFileBytes(dir + "file", "x");
    EXPECT_FALSE(os->MakeDirectory(dir + "file/sub"));
    // The loop accepts the message at any place in the log, so other lines around it do not
    // matter.
    bool logged = false;
    for (const std::string& l : logLines())
        logged = logged || logText(l) == "r_base.Tos.?? make directory failed: " + dir + "file/sub";
    EXPECT_TRUE(logged);
}

// The flag newDir allows the call to create a missing folder, so a check of a name can change the
// disk.
TEST_F(FilesTest, ValidFilename) {
    const std::string dir = freshDir("valid");
    struct Case {
        const char* name;
        std::string file;
        bool newDir;
        bool ok;
    };
    // Order matters for the two rows on dir + "data/": the refusal has to run first, because the
    // row after it creates the folder and from then on the name is valid with either flag.
    const Case cases[] = {
        {"question mark", dir + "a?.txt", false, false},
        {"quote", dir + "a\".txt", false, false},
        {"pipe", dir + "a|b.txt", false, false},
        {"colons", "a:b:c.txt", true, false},
        {"too short", "abcd", true, false},
        {"existing folder with slashes", dir + "x.txt", false, true},
        {"missing folder", dir + "data/x.txt", false, false},
        {"missing folder created", dir + "data/x.txt", true, true},
        {"non-ASCII", dir + "Zürich.txt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os->ValidFilename(c.file, c.newDir), c.ok);
    }
    EXPECT_TRUE(::DirectoryExists(dir + "data"));
}

// Follows one file through create, write, close and reopen. The call fileamend keeps the content
// and starts at position 0, whereas fileCreate leaves an empty file whose start is also its end.
TEST_F(FilesTest, HandlesAndSizes) {
    const std::string dir = freshDir("handles2");
    int f = -1;
    ASSERT_TRUE(os->fileCreate(f, dir + "h.bin"));
    EXPECT_TRUE(os->fileEnd(f));
    EXPECT_TRUE(os->FileWrite(f, "abcdef", 6));
    EXPECT_EQ(os->filePosition(f), 6);
    EXPECT_TRUE(os->FileClose(f));
    ASSERT_TRUE(os->fileamend(f, dir + "h.bin"));
    EXPECT_EQ(os->filePosition(f), 0);
    EXPECT_FALSE(os->fileEnd(f));
    // From position 4 of 6 only two bytes are left, so asking for 8 gives 2. The buffer was zeroed
    // beforehand, which is what ends the text "ef" for the string comparison.
    EXPECT_TRUE(os->FileSeek(f, 4));
    char buf[8] = {};
    EXPECT_EQ(os->FileRead(f, buf, 8), 2u);
    EXPECT_STREQ(buf, "ef");
    EXPECT_TRUE(os->fileEnd(f));
    EXPECT_EQ(os->filesize(f), 6);
    os->FileClose(f);
    // An invalid handle reads as 0 bytes, the same answer as at the end of a file.
    EXPECT_EQ(os->FileRead(-1, buf, 8), 0u);
    EXPECT_EQ(os->getfilesize(dir + "h.bin"), 6u);
    // Size 0 stands for a missing file and for a folder too, so it cannot tell an empty file from
    // no file.
    EXPECT_EQ(os->getfilesize(dir + "none"), 0u);
    EXPECT_EQ(os->getfilesize(dir), 0u);
    EXPECT_FALSE(os->fileOpen(f, dir + "none"));
}

// The unit changes at exactly 1024 and 1048576, before rounding. Hence 1048575 is still divided by
// 1024, giving 1023.999, and prints as "1024.00 Kb". Nothing above Mb is used: the largest 32-bit
// size prints as "4096.00 Mb".
TEST_F(FilesTest, FileSizeTexts) {
    os->decimalseparator = '.';
    struct Case {
        uint32_t size;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 bytes"},          {1023, "1023 bytes"}, {1024, "1.00 Kb"},         {1536, "1.50 Kb"},
        {1048575, "1024.00 Kb"}, {1048576, "1.00 Mb"}, {UINT32_MAX, "4096.00 Mb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(os->getfilesizeStr(c.size), c.text);
    }
    // The separator is looked up at each call, so changing it takes effect at once, also for the
    // variant that takes a file name.
    os->decimalseparator = ',';
    EXPECT_EQ(os->getfilesizeStr(1536u), "1,50 Kb");
    const std::string dir = freshDir("sizestr");
    WriteFileBytes(dir + "f", std::string(2048, 'x'));
    EXPECT_EQ(os->getfilesizeStr(dir + "f"), "2,00 Kb");
    EXPECT_EQ(os->getfilesizeStr(dir + "none"), "0 bytes");
}

// The odd second 7 is chosen on purpose: it has to come back as 6, which shows the two-second
// steps.
TEST_F(FilesTest, FileDates) {
    const std::string dir = freshDir("dates");
    WriteFileBytes(dir + "f", "x");
    const TDateTime local = EncodeDate(2020, 3, 4) + EncodeTime(5, 6, 7, 0);
    ASSERT_TRUE(os->SetDateTime(dir + "f", local, local, local));
    // Set as local time, read back as stored (UTC), at two-second resolution.
    const TDateTime stored = LocalToUtc(EncodeDate(2020, 3, 4) + EncodeTime(5, 6, 6, 0));
    // The tolerance of 1e-8 days is just under a millisecond, so it absorbs floating-point error
    // but not a wrong second.
    EXPECT_NEAR(os->FileLastModified(dir + "f"), stored, 1e-8);
    EXPECT_FALSE(os->SetDateTime(dir + "none", local, local, local));
    // Zero is the answer for a missing file, not an exception; the folder variant at the end does
    // the same.
    EXPECT_EQ(os->FileDateTime(dir + "none"), 0);
    EXPECT_EQ(os->FileLastModified(dir + "none"), 0);

    std::filesystem::create_directories(dir + "sub");
    ASSERT_TRUE(os->SetDateTime(dir + "sub/", local, local, local));
    // Folder dates come back in local time, unlike FileLastModified above, so no conversion to UTC
    // is applied to the expected value.
    EXPECT_NEAR(os->GetDirectoryDate(dir + "sub/"), EncodeDate(2020, 3, 4) + EncodeTime(5, 6, 6, 0), 1e-8);
    EXPECT_EQ(os->GetDirectoryDate(dir + "none/"), 0);
}

// The encoding is found from the bytes. A leading mark decides first and is not part of the text;
// without one, valid UTF-8 is taken as such, and anything else is read as Windows-1252, as with
// the lone E9 in "café". A file of a single byte gives an empty text.
TEST_F(FilesTest, ReadTextFileDecodes) {
    const std::string dir = freshDir("readtext");
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // The UTF-16 row passes its length of 6, because the text holds zero bytes and a string built
    // from the pointer alone would stop at the first of them.
    const Case cases[] = {
        {"one byte", "a", ""},
        {"two bytes", "ab", "ab"},
        {"UTF-8", "Z\xC3\xBCrich", "Zürich"},
        {"UTF-8 with mark", "\xEF\xBB\xBFok", "ok"},
        {"Windows-1252", "caf\xE9", "café"},
        {"UTF-16 with mark", std::string("\xFF\xFEh\0i\0", 6), "hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir + "t.txt", c.bytes);
        EXPECT_EQ(os->ReadTextFile(dir + "t.txt"), c.text);
    }
    // A missing file and a folder both read as empty text, so a caller cannot tell them from an
    // empty file by the result.
    EXPECT_EQ(os->ReadTextFile(dir + "none.txt"), "");
    EXPECT_EQ(os->ReadTextFile(dir), "");
}

TEST_F(FilesTest, WriteTextFileReplacesWhole) {
    const std::string dir = freshDir("writetext");
    const std::string name = dir + "t.txt";
    // The first text is the longer one, so that a write which did not cut the file would leave its
    // tail behind "Zürich".
    EXPECT_TRUE(os->WriteTextFile(name, "first version, the longer one"));
    ::chmod(name.c_str(), 0640);
    EXPECT_TRUE(os->WriteTextFile(name, "Zürich"));
    EXPECT_EQ(readAll(name), "Zürich");
    struct stat st {};
    ::stat(name.c_str(), &st);
    // The replaced file keeps the permissions it had, here 0640, rather than getting those of a
    // newly created one. The mask 0777 leaves out the bits for the file's kind.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Empty text leaves an empty file in place; it does not delete the file.
    EXPECT_TRUE(os->WriteTextFile(name, ""));
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(readAll(name), "");
    // Only the file itself is left in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    // A link keeps pointing at the file it named, which gets the text.
    std::filesystem::create_symlink(name, dir + "link.txt");
    EXPECT_TRUE(os->WriteTextFile(dir + "link.txt", "through the link"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.txt"));
    EXPECT_EQ(readAll(name), "through the link");

    // A read-only file and a folder are not replaced, and the failure is reported.
    FileSetReadOnly(name, true);
    EXPECT_FALSE(os->WriteTextFile(name, "lost"));
    EXPECT_EQ(readAll(name), "through the link");
    // A folder as the target and a missing parent folder fail as well: the parent is not created
    // on the way.
    EXPECT_FALSE(os->WriteTextFile(dir, "x"));
    EXPECT_FALSE(os->WriteTextFile(dir + "none/t.txt", "x"));
}

TEST_F(FilesTest, AppendToTextFile) {
    const std::string dir = freshDir("append");
    // The first call creates the file. Nothing is put between the pieces, so "one" and "two" run
    // together, and a caller that wants lines has to add the line ends itself.
    os->AppendToTextFile(dir + "a.txt", "one");
    os->AppendToTextFile(dir + "a.txt", "two\r\n");
    EXPECT_EQ(readAll(dir + "a.txt"), "onetwo\r\n");
    FileSetReadOnly(dir + "a.txt", true);
    // The call gives nothing back, so only the unchanged content shows that the text was dropped.
    os->AppendToTextFile(dir + "a.txt", "three");
    EXPECT_EQ(readAll(dir + "a.txt"), "onetwo\r\n");
}

TEST_F(FilesTest, AttributesAndUse) {
    const std::string dir = freshDir("attrs");
    WriteFileBytes(dir + "f", "x");
    EXPECT_FALSE(os->readOnlyFile(dir + "f"));
    EXPECT_FALSE(os->FileInUse(dir + "f"));
    // Being read-only is enough to count as in use, even though no process has the file open.
    FileSetReadOnly(dir + "f", true);
    EXPECT_TRUE(os->readOnlyFile(dir + "f"));
    EXPECT_TRUE(os->FileInUse(dir + "f"));
    os->clearReadOnly(dir + "f");
    EXPECT_FALSE(os->readOnlyFile(dir + "f"));
    // A missing file is neither in use nor read-only, so neither answer says that the file exists.
    EXPECT_FALSE(os->FileInUse(dir + "none"));
    EXPECT_FALSE(os->readOnlyFile(dir + "none"));

    // A file that another process holds locked is in use while the lock lasts.
    int ready[2], release[2];
    // Two pipes keep the processes in step: the child writes to the first once it has asked for
    // the lock, then holds on until the parent writes to the second.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // A second process is needed because record locks set with fcntl do not conflict with their
    // own process; a lock taken here would go unnoticed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: otherwise it would go on with the remaining tests or run
    // the exit handlers copied from the parent. Its end also releases the lock.
    if (child == 0) {
        const int f = ::open((dir + "f").c_str(), O_RDWR);
        // Start and length stay zero, which for fcntl means from the beginning to the end of the
        // file, however long it grows.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(f, F_SETLK, &lock);
        char c = 'r';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_TRUE(os->FileInUse(dir + "f"));
    // Appending to the locked file is dropped without a sign; the content is still "x" when it is
    // read back further down.
    os->AppendToTextFile(dir + "f", "more");
    (void)!::write(release[1], &c, 1);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(os->FileInUse(dir + "f"));
    EXPECT_EQ(readAll(dir + "f"), "x");
    for (int p : {ready[0], ready[1], release[0], release[1]}) ::close(p);

    EXPECT_TRUE(os->IsDirectoryWriteable(dir));
    // The writeability test works by creating chk.tmp in the folder, and it has to remove that
    // file again.
    EXPECT_FALSE(FileExists(dir + "chk.tmp"));
    // A file chk.tmp that is already there makes the answer false. The folder is passed without
    // its slash to show that one is added: otherwise the trial name would land beside the folder
    // and the answer would be true.
    WriteFileBytes(dir + "chk.tmp", "");
    EXPECT_FALSE(os->IsDirectoryWriteable(dir.substr(0, dir.size() - 1)));
    EXPECT_FALSE(os->IsDirectoryWriteable(dir + "none"));
}

// A copy replaces the target's whole content and carries over the source's modification time. A
// failed copy must leave no target, and deletefile works on files only: a folder or a missing name
// gives false.
TEST_F(FilesTest, DeleteAndCopy) {
    const std::string dir = freshDir("delcopy");
    WriteFileBytes(dir + "s", "new");
    WriteFileBytes(dir + "t", "old and longer");
    FileSetLastWrite(dir + "s", EncodeDate(2019, 1, 2));
    EXPECT_TRUE(os->copyfile(dir + "s", dir + "t"));
    EXPECT_EQ(readAll(dir + "t"), "new");
    EXPECT_NEAR(os->FileLastModified(dir + "t"), EncodeDate(2019, 1, 2), 1e-8);
    // Copying a file onto itself must not lose it.
    EXPECT_FALSE(os->copyfile(dir + "s", dir + "s"));
    EXPECT_EQ(readAll(dir + "s"), "new");
    EXPECT_FALSE(os->copyfile(dir + "none", dir + "u"));
    EXPECT_FALSE(FileExists(dir + "u"));
    EXPECT_TRUE(os->deletefile(dir + "t"));
    EXPECT_FALSE(FileExists(dir + "t"));
    EXPECT_FALSE(os->deletefile(dir + "t"));
    EXPECT_FALSE(os->deletefile(dir));

    // A copy that cannot be finished (a limit on the size of files written stands for a full
    // disk) leaves the old target whole, through a link too, and no partial copy beside it.
    WriteFileBytes(dir + "big", std::string(300000, 'b'));
    WriteFileBytes(dir + "t", "the good old target");
    // The link is relative, so it leads to the "t" beside it whatever the current folder is.
    std::filesystem::create_symlink("t", dir + "link");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // leaves the write to fail with an error, as a full disk would.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, to a third of the 300000 bytes to copy. The hard limit
    // stays, so the old value can be set again without special rights.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and checked only after the limit is lifted, since output of the test
    // program that goes to a file falls under the same limit.
    const bool copied = os->copyfile(dir + "big", dir + "t");
    const bool copiedThroughLink = os->copyfile(dir + "big", dir + "link");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(copiedThroughLink);
    EXPECT_EQ(readAll(dir + "t"), "the good old target");
    // The four entries are s, t, big and link; a partial copy left behind would be a fifth.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              4);
    // Through a link the file it leads to gets the copy; the link stays.
    EXPECT_TRUE(os->copyfile(dir + "s", dir + "link"));
    EXPECT_EQ(readAll(dir + "t"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "link"));
}

// Hidden files and folders are in none of these lists, folder.txt does not pass for a file, and
// x.txt.bak does not match txt, as only the last extension counts.
TEST_F(FilesTest, ListingsFollowMaskOrderAndSortByName) {
    const std::string dir = freshDir("listing");
    for (const char* n : {"b.csv", "B.txt", "a.txt", "c.CSV", "noext", ".hidden.txt", "abc.dat", "x.txt.bak"})
        WriteFileBytes(dir + n, "x");
    std::filesystem::create_directories(dir + "folder.txt");
    std::filesystem::create_directories(dir + "Sub");
    std::filesystem::create_directories(dir + "sub2");
    std::filesystem::create_directories(dir + ".git");
    TStringList items;
    // The old entry shows that each call clears the list first, including a call that finds
    // nothing.
    items.Add("stale");
    struct Case {
        const char* name;
        const char* prefix;
        const char* ext;
        Names expected;
    };
    // Sorting ignores case and starts again for each mask: "txt,csv" gives a.txt and B.txt before
    // b.csv and c.CSV, while "*" mixes them by name alone. An empty extension asks for names
    // without one, and an empty prefix means any.
    const Case cases[] = {
        {"two masks in mask order", "*", "txt,csv", {"a.txt", "B.txt", "b.csv", "c.CSV"}},
        {"every file", "*", "*", {"a.txt", "abc.dat", "b.csv", "B.txt", "c.CSV", "noext", "x.txt.bak"}},
        {"no extension", "*", "", {"noext"}},
        {"prefix", "a*", "*", {"a.txt", "abc.dat"}},
        {"empty prefix", "", "dat", {"abc.dat"}},
        {"no match", "*", "bmp", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is true only if something was listed, so a folder without matches gives the
        // same answer as a missing folder. The last argument asks for names without their folder.
        EXPECT_EQ(os->FileListEx(dir, c.prefix, c.ext, &items, true), !c.expected.empty());
        EXPECT_EQ(linesOf(items), c.expected);
    }
    // The folder is passed without its slash, yet the full names must come out joined correctly.
    EXPECT_TRUE(os->FileList(dir.substr(0, dir.size() - 1), "dat", &items));
    EXPECT_EQ(linesOf(items), Names{dir + "abc.dat"});
    EXPECT_TRUE(os->ShortFileList(dir, "dat", &items));
    EXPECT_EQ(linesOf(items), Names{"abc.dat"});
    EXPECT_FALSE(os->FileList("", "*", &items));
    EXPECT_FALSE(os->FileList(dir + "none", "*", &items));

    EXPECT_TRUE(os->SubDirListShort(dir, &items));
    EXPECT_EQ(linesOf(items), (Names{"folder.txt", "Sub", "sub2"}));
    EXPECT_TRUE(os->SubDirList(dir, &items));
    EXPECT_EQ(items.Strings(1), dir + "Sub");
    // Sub exists but has no subfolders: false means an empty list here, not an error.
    EXPECT_FALSE(os->SubDirList(dir + "Sub", &items));
    EXPECT_EQ(items.Count(), 0);
}

// The order expected below is that of the walk: a folder's own files come first, then each
// subfolder with all that is in it.
TEST_F(FilesTest, ListingsWithSubfolders) {
    const std::string dir = freshDir("deep");
    std::filesystem::create_directories(dir + "a/b");
    std::filesystem::create_directories(dir + "c");
    for (const char* n : {"1.txt", "a/2.txt", "a/b/3.txt", "a/b/4.dat", "c/5.txt", "c/.6.txt"})
        WriteFileBytes(dir + n, "x");
    // A link back up the tree is walked once, not for ever.
    std::filesystem::create_directory_symlink(dir, dir + "c/loop");
    TStringList items;
    // The hidden c/.6.txt is left out, and through c/loop every file could be reached a second
    // time, so exactly four names prove that the link adds none.
    EXPECT_TRUE(os->FileListWithSubdirs(dir, "", "txt", &items));
    EXPECT_EQ(linesOf(items), (Names{dir + "1.txt", dir + "a/2.txt", dir + "a/b/3.txt", dir + "c/5.txt"}));
    EXPECT_TRUE(os->FileListWithSubdirs(dir, "3*", "txt", &items));
    EXPECT_EQ(linesOf(items), Names{dir + "a/b/3.txt"});
    EXPECT_EQ(os->FileCountWithSubdirs(dir, "txt"), 4);
    // All files are the four texts and 4.dat.
    EXPECT_EQ(os->FileCountWithSubdirs(dir, "*"), 5);
    EXPECT_EQ(os->FileCountWithSubdirs(dir + "none", "*"), 0);

    // The target's last part does not exist yet and has no slash at its end; the copy creates it.
    const std::string copy = freshDir("deepcopy") + "x";
    os->copyDirectory(dir, copy);
    EXPECT_EQ(readAll(copy + "/a/b/4.dat"), "x");
    EXPECT_TRUE(FileExists(copy + "/c/5.txt"));
    EXPECT_FALSE(FileExists(copy + "/c/.6.txt"));
    // The same five as in the source: neither the hidden file nor anything reached through the
    // loop was copied.
    EXPECT_EQ(os->FileCountWithSubdirs(copy, "*"), 5);
}

// A copy into a folder inside the source copies the source's content once, not the copy again.
TEST_F(FilesTest, CopyDirectoryIntoItsOwnSubfolder) {
    const std::string dir = freshDir("selfcopy");
    std::filesystem::create_directories(dir + "a/sub");
    WriteFileBytes(dir + "a/1.txt", "1");
    WriteFileBytes(dir + "a/sub/2.txt", "2");
    // The target a/b lies inside the source and is created during the copy. A walk that listed
    // folders as it went would meet b, copy it into b/b, and go on without end.
    os->copyDirectory(dir + "a", dir + "a/b");
    EXPECT_EQ(readAll(dir + "a/b/1.txt"), "1");
    EXPECT_EQ(readAll(dir + "a/b/sub/2.txt"), "2");
    EXPECT_FALSE(::DirectoryExists(dir + "a/b/b"));
    // Two originals and their two copies; one more would mean that part of the copy was copied
    // again.
    EXPECT_EQ(os->FileCountWithSubdirs(dir + "a", "*"), 4);
}

// The second argument decides whether the folder itself goes after its content. With false, t
// stays and is empty.
TEST_F(FilesTest, ClearDirectory) {
    const std::string dir = freshDir("clear");
    std::filesystem::create_directories(dir + "t/a/b");
    WriteFileBytes(dir + "t/1.txt", "x");
    WriteFileBytes(dir + "t/a/b/2.txt", "x");
    // A linked folder goes as a link: the folder it points to keeps its files.
    const std::string outside = freshDir("clearoutside");
    WriteFileBytes(outside + "keep.txt", "x");
    std::filesystem::create_directory_symlink(outside, dir + "t/a/link");
    EXPECT_TRUE(os->clearDirectory(dir + "t", false));
    EXPECT_TRUE(::DirectoryExists(dir + "t"));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "t"));
    EXPECT_TRUE(FileExists(outside + "keep.txt"));
    EXPECT_TRUE(os->clearDirectory(dir + "t/", true));
    EXPECT_FALSE(::DirectoryExists(dir + "t"));

    // A hidden file is not listed, so it stays and the folder cannot go.
    std::filesystem::create_directories(dir + "h");
    WriteFileBytes(dir + "h/.hidden", "x");
    WriteFileBytes(dir + "h/shown", "x");
    // The failure is not undone: the visible file is gone although the call gives false, so a
    // caller cannot take false for "nothing happened".
    EXPECT_FALSE(os->clearDirectory(dir + "h", true));
    EXPECT_TRUE(FileExists(dir + "h/.hidden"));
    EXPECT_FALSE(FileExists(dir + "h/shown"));
}

// ---- path tokens, temporary and automatic file names ----

class TokensTest : public OsTest {
  protected:
    // The base folder is top/Prog/, which makes "<root>" that folder and "<root parent>" top
    // itself. TMPDIR is set after os exists, so these tests rely on the temporary folder being
    // worked out later than in the constructor.
    void SetUp() override {
        OsTest::SetUp();
        top = freshDir("tokens");
        std::filesystem::create_directories(top + "Prog/maps");
        os->setBaseDir(top + "Prog/");
        docs = os->LocationOf(CSIDL_PERSONAL);
        // The temporary folder goes into the test's own folder.
        ::setenv("TMPDIR", (top + "tmp").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        OsTest::TearDown();
    }
    std::string top;
    // The Documents folder as the library reports it, with its slash at the end, so expected names
    // can be joined to it directly.
    std::string docs;
};

// The name is both input and output: the call rewrites it and tells whether the file exists. The
// two are separate, as a token is replaced even if nothing is found at the result.
TEST_F(TokensTest, CheckpathExpandsTokens) {
    WriteFileBytes(top + "Prog/maps/a.txt", "x");
    WriteFileBytes(top + "Prog/b.txt", "x");
    std::filesystem::create_directories(top + "Proj");
    WriteFileBytes(top + "Proj/a.txt", "x");
    struct Case {
        const char* name;
        std::string ref;
        std::string in;
        std::string out;
        bool exists;
    };
    // What a failed search leaves depends on the form of the name. With a token the expanded name
    // stays; a plain name is looked for in the base folder and emptied if it is not there.
    // "<ROOT>" is no token, so it takes the second way and ends up empty. Without a reference file
    // "<path>" simply falls away.
    const Case cases[] = {
        {"root", "", "<root>maps/a.txt", top + "Prog/maps/a.txt", true},
        {"root parent", "", "<root parent>Prog/b.txt", top + "Prog/b.txt", true},
        {"missing stays expanded", "", "<root>none.txt", top + "Prog/none.txt", false},
        {"documents", "", "<mydocs>x.txt", docs + "x.txt", false},
        {"reference folder", top + "Proj/x.ini", "<path>a.txt", top + "Proj/a.txt", true},
        {"no reference", "", "<path>a.txt", "a.txt", false},
        {"plain name found in the base folder", "", "b.txt", top + "Prog/b.txt", true},
        {"plain name found nowhere", "", "c.txt", "", false},
        {"existing full name", "", top + "Proj/a.txt", top + "Proj/a.txt", true},
        {"token matched with its case", "", "<ROOT>b.txt", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.in;
        EXPECT_EQ(os->checkpath(c.ref, name), c.exists);
        EXPECT_EQ(name, c.out);
    }
    std::string folder = "<root>maps";
    // Only with the third argument true does an existing folder count as found; the same name
    // without it gives false below.
    EXPECT_TRUE(os->checkpath("", folder, true));
    EXPECT_EQ(folder, top + "Prog/maps");
    folder = "<root>maps";
    EXPECT_FALSE(os->checkpath(folder));
}

TEST_F(TokensTest, CheckPathReverseTakesTheFirstFolder) {
    EXPECT_EQ(os->checkPathReverse(top + "Prog/maps/a.txt"), "<root>maps/a.txt");
    EXPECT_EQ(os->checkPathReverse(top + "other/a.txt"), "<root parent>other/a.txt");
    // With a reference file given, its folder is tried before the base folder. Here both are
    // top/Prog/, and "<path>" is chosen over "<root>".
    EXPECT_EQ(os->checkPathReverse(top + "Prog/x.ini", top + "Prog/maps/A.txt"), "<path>maps/A.txt");
    EXPECT_EQ(os->checkPathReverse("/elsewhere/a.txt"), "/elsewhere/a.txt");
    // Names differing in case are other files here.
    EXPECT_EQ(os->checkPathReverse(top + "prog/a.txt"), "<root parent>prog/a.txt");

    // Until "<my data>" has been used, its folder is just a folder of Documents.
    const std::string data = docs + "My Maps/";
    EXPECT_EQ(os->checkPathReverse(data + "m.dra"), "<mydocs>My Maps/m.dra");
    std::string name = "<my data>m.dra";
    // False only says that m.dra is missing. The call still has an effect that lasts: it fills
    // defaultDataDir, and from then on the reverse call prefers "<my data>" to "<mydocs>My Maps/"
    // for the same file.
    EXPECT_FALSE(os->checkpath(name));
    EXPECT_EQ(name, data + "m.dra");
    EXPECT_EQ(os->defaultDataDir, data);
    EXPECT_EQ(os->checkPathReverse(data + "m.dra"), "<my data>m.dra");
}

// These two take the root folder as an argument instead of using the base folder, and undo each
// other: what enToken stores, detoken turns back into the same path.
TEST_F(TokensTest, DetokenAndEnToken) {
    const std::string root = top + "Prog";
    struct Case {
        const char* name;
        std::string path;
        std::string stored;
    };
    const Case cases[] = {
        {"root", root + "/x.dat", "<root>x.dat"},
        {"parent", top + "y.dat", "<root parent>y.dat"},
        {"documents", docs + "z.dat", "<mydocs>z.dat"},
        {"elsewhere", "/elsewhere/x.dat", "/elsewhere/x.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os->enToken(root, c.path), c.stored);
        EXPECT_EQ(os->detoken(root, c.stored), c.path);
        // An empty root switches off the whole replacement, not just "<root>": even the file in
        // Documents stays as it is.
        EXPECT_EQ(os->enToken("", c.path), c.path);
        EXPECT_EQ(os->detoken("", c.stored), c.stored);
    }
    // Another letter case is another folder: the parent matches instead.
    EXPECT_EQ(os->enToken(root, top + "prog/x.dat"), "<root parent>prog/x.dat");
    // A slash at the end of the root makes no difference and is not doubled in the result.
    EXPECT_EQ(os->detoken(root + "/", "<root>x.dat"), root + "/x.dat");
}

// The user's folder in the shared temporary folder is used only when it is a real folder of this
// user that no one else may write to; otherwise the temporary folder moves to the user's runtime
// folder, else to the user's cache folder, and clearing it never reaches what a link leads to.
TEST_F(TokensTest, TemporaryFolderSomeoneElseCouldReachIsRefused) {
    namespace fs = std::filesystem;
    const std::string victim = top + "victim/";
    const std::string victimFile = victim + os->appname() + "/keep.txt"; // where the link would clear
    const std::string shared = top + "tmp/Corvath-" + GetUserName();
    const std::string runtime = top + "run/";
    std::error_code ec;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool refused;
    };
    // Each row prepares the shared folder in one state, and refused tells whether the library must
    // then go elsewhere. The first row prepares nothing, so the library creates the folder itself.
    const Case cases[] = {
        {"made here", [] {}, false},
        {"a link to another folder", [&] { fs::create_directory_symlink(victim, shared); }, true},
        {"writable by others",
         [&] {
             fs::create_directory(shared);
             fs::permissions(shared, fs::perms::all);
         },
         true},
        {"a file in the way", [&] { WriteFileBytes(shared, "x"); }, true},
        {"another owner",
         [&] {
             fs::create_directory(shared, ec);
             fs::permissions(shared, fs::perms::owner_all);
             // Without root's rights the change of owner fails. The folder is then removed again,
             // which the loop below takes as the sign to skip this row.
             if (::chown(shared.c_str(), getuid() + 1, getgid()) != 0) fs::remove(shared);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from nothing. Removing the tree deletes a link left by the row before,
        // not the folder it leads to.
        fs::remove_all(top + "tmp");
        fs::remove_all(runtime);
        fs::create_directories(top + "tmp");
        fs::create_directories(victim + os->appname());
        WriteFileBytes(victimFile, "x");
        fs::create_directory(runtime);
        // The runtime folder gets rights for its owner alone, so that it meets the conditions
        // under test and can serve as the second choice.
        fs::permissions(runtime, fs::perms::owner_all);
        c.prepare();
        const bool otherOwner = std::string(c.name) == "another owner";
        if (otherOwner && !fs::exists(shared)) continue; // only root can give a folder away
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // A new object has to choose its temporary folder afresh under this row's conditions. It
        // takes the place of the old one in os, since the fixture works with that pointer.
        delete os;
        os = new Tos();
        const std::string temp = os->getTempDir();
        // With a refusal the path is run/Corvath-temp/ plus the application's folder, otherwise
        // tmp/Corvath- with the user's name plus the same folder. The rights are checked one level
        // up, on the folder that belongs to the user.
        EXPECT_EQ(temp, (c.refused ? runtime + "Corvath-temp" : shared) + "/" + os->appname() + "/");
        struct stat st {};
        ASSERT_EQ(::lstat(ExtractFilePath(ExcludeTrailingPathDelimiter(temp)).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 077 covers the rights of group and others, so 0700 passes and 0750 would not.
        EXPECT_EQ(st.st_mode & 077, 0u);
        WriteFileBytes(temp + "t.tmp", "x");
        os->clearTempDir();
        EXPECT_FALSE(FileExists(temp + "t.tmp"));
        EXPECT_TRUE(FileExists(victimFile));
    }
    // Without a runtime folder: the user's cache folder.
    fs::remove_all(top + "tmp");
    fs::create_directories(top + "tmp");
    // The first choice is blocked by a link again; with both variables unset below, the folder
    // falls back to .cache in HOME.
    fs::create_directory_symlink(victim, shared);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_CACHE_HOME");
    delete os;
    os = new Tos();
    EXPECT_EQ(os->getTempDir(), std::string(std::getenv("HOME")) + "/.cache/Corvath-temp/" + os->appname() + "/");
}

// With no folder of the user's own to be had, there is no temporary name either, rather than a
// bare name that would land in the current folder.
TEST_F(TokensTest, NoTemporaryFolderGivesNoName) {
    namespace fs = std::filesystem;
    // All three choices are closed off: the shared name is a link, the runtime variable is unset,
    // and the cache path runs through a plain file, so no folder can be created there even by
    // root.
    fs::create_directories(top + "tmp");
    fs::create_directory_symlink(top, top + "tmp/Corvath-" + GetUserName());
    WriteFileBytes(top + "cache", "a file where the cache folder would be");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_CACHE_HOME", (top + "cache/inside").c_str(), 1);
    delete os;
    os = new Tos();
    // The file name is asked for first, so this call has to cope by itself with there being no
    // folder, without an earlier getTempDir.
    const std::string name = os->tempfilename("txt");
    const std::string dir = os->getTempDir();
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(dir, "");
    EXPECT_EQ(name, "");
}

TEST_F(TokensTest, TemporaryAndAutomaticNames) {
    const std::string temp = os->getTempDir();
    EXPECT_TRUE(::DirectoryExists(temp));
    EXPECT_EQ(temp.back(), '/');
    EXPECT_EQ(temp, top + "tmp/Corvath-" + GetUserName() + "/" + os->appname() + "/");
    EXPECT_EQ(os->tempfiledir(), temp);
    const std::string first = os->tempfilename();
    // A name is made of the session number, the lowest free number and the extension, which is tmp
    // if none is given.
    EXPECT_EQ(first, temp + std::to_string(os->sessionID) + "-1.tmp");
    // The call does not reserve the name: until the file exists, the same one is given out again.
    // Once it is written the next is -2, while csv, which has no files yet, starts at 1.
    EXPECT_EQ(os->tempfilename(""), first);
    WriteFileBytes(first, "x");
    EXPECT_EQ(os->tempfilename(), temp + std::to_string(os->sessionID) + "-2.tmp");
    EXPECT_EQ(os->tempfilename("csv"), temp + std::to_string(os->sessionID) + "-1.csv");
    // Clearing removes the files and keeps the folder, so it can be used again at once.
    os->clearTempDir();
    EXPECT_FALSE(FileExists(first));
    EXPECT_TRUE(::DirectoryExists(temp));

    const std::string dir = top + "auto/";
    // An empty prefix leaves just the number, without the hyphen, and the missing folder is
    // created on the way.
    EXPECT_EQ(os->autofilename(dir, "", ""), dir + "1.tmp");
    EXPECT_TRUE(::DirectoryExists(dir));
    WriteFileBytes(dir + "shot-1.png", "x");
    // A folder takes up a number just as a file does: 1 is a file and 2 is a folder, so the next
    // name is 3.
    std::filesystem::create_directories(dir + "shot-2.png");
    EXPECT_EQ(os->autofilename(dir, "shot", "png"), dir + "shot-3.png");
    EXPECT_EQ(os->autofilename(dir, "png"), dir + "1.png");
}

// ---- file-type table ----

TEST_F(FilesTest, FileTypeCodesOfNames) {
    struct Case {
        const char* name;
        std::string file;
        int deflt;
        int code;
    };
    const Case cases[] = {
        {"upper-case extension", "C:\\maps\\Photo.JPG", 0, file_jpeg},
        {"second key", "photo.jpeg", 0, 5},
        {"folder with backslash", "C:\\maps\\", 0, file_directory},
        {"folder with slash", "/home/u/maps/", 0, 254},
        {"empty", "", 0, 0},
        {"empty with default", "", 7, 0},
        {"whole-word key", "arcinfo", 0, file_arc},
        {"asterisk", "*", 0, file_any},
        {"unknown word", "readme", 0, 0},
        {"web address", "http://example.org/a.php", 0, file_htm},
        {"web address without dot", "http://localhost", 0, 0},
        {"asc", "/data/dem.asc", 0, file_asc},
        {"db", "/data/places.db", 0, file_db},
        {"db3", "/data/places.db3", 0, file_sqlite},
        {"unknown extension with default", "a.xyzzy", 27, 27},
        {"known extension with default", "a.dra", 27, file_dra},
        {"two codes, one value", "scan.tiff", 0, file_tif},
        {"locations", "my.locations", 0, file_locations},
        {"gz", "data.csv.gz", 0, file_gz},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os->getFileTypeEx(c.file, c.deflt), c.code);
        // Without a default both methods have to agree.
        if (c.deflt == 0) {
            EXPECT_EQ(os->getFileType(c.file), c.code);
        }
    }
}

TEST_F(FilesTest, OrthoquadHeaderTest) {
    const std::string dir = freshDir("doq");
    WriteFileBytes(dir + "scan.qqq", "BEGIN_USGS_DOQ_HEADER and more");
    WriteFileBytes(dir + "short.qqq", "BEGIN_USGS_DOQ");
    EXPECT_EQ(os->getFileType(dir + "scan.qqq"), file_doq);
    // A default other than 0 is returned as it stands, although the header is there. The file is
    // looked into only when the answer would otherwise be 0.
    EXPECT_EQ(os->getFileTypeEx(dir + "scan.qqq", 2), 2);
    // A beginning of the header is not enough, and a missing file gives 0 without an error.
    EXPECT_EQ(os->getFileType(dir + "short.qqq"), 0);
    EXPECT_EQ(os->getFileType(dir + "none.qqq"), 0);
}

TEST_F(FilesTest, FileTypeExtensionsDescriptionsAndClasses) {
    struct Case {
        int code;
        const char* ext;
        const char* description;
        int cls;
    };
    // Missing pieces are filled in. A code with an extension but no text of its own is described
    // by that extension in capitals, as in "WPT file"; a code without either gives "*" and "* file
    // (*.*)". Codes outside the table, such as 300 and -1, are treated the same way and must not
    // read past it.
    const Case cases[] = {
        {0, "*", "Any file (*.*)", 0},
        {file_dra, "dra", "Corvath Drawing file (*.dra)", file_class_vector},
        {file_bmp, "bmp", "Windows bitmap (*.bmp)", file_class_bitmap},
        {4, "tif", "Tagged Image File Format (*.tif)", 2},
        {file_htm, "htm", "Web page (*.htm)", file_class_resource},
        {file_mpk, "*", "* file (*.*)", 0},
        {file_ntf_LL, "ntf", "Ordnance Survey Land-Line (*.ntf)", 1},
        {file_wpt, "wpt", "WPT file (*.wpt)", 0},
        {file_exe, "exe", "EXE file (*.exe)", 0},
        {file_dem, "*", "USGS DEM (*.*)", file_class_dem},
        {file_edx, "asc", "EDX DEM (*.asc)", 0},
        {file_kxdra, "KXdra", "Corvath 4 Drawing file (*.KXdra)", 1},
        {134, "*", "* file (*.*)", 0},
        {151, "*", "* file (*.*)", 0},
        {file_sqlite, "db", "SQLite database (*.db)", file_class_data},
        {file_KXweb, "KXweb", "Web-based file (*.KXweb)", file_class_remote},
        {file_gpkg, "gpkg", "GeoPackage (*.gpkg)", 1},
        {file_draDb, "dradb", "Corvath Drawing 2 (*.draDb)", 0},
        {240, "*", "* file (*.*)", 0},
        {file_directory, "", "directory", 0},
        {file_any, "*", "Any file (*.*)", 0},
        {300, "*", "* file (*.*)", 0},
        {-1, "*", "* file (*.*)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(os->getEXT(c.code), c.ext);
        EXPECT_EQ(os->fileDescription(c.code), c.description);
        EXPECT_EQ(os->FileClass(c.code), c.cls);
    }
    // Every row's own key gives back its code, and every code's extension is the one its files get.
    for (int code = 1; code <= 225; ++code) {
        const std::string ext = os->getEXT(code);
        // Codes without an extension cannot be looked up by one. The code file_edx is left out
        // because its extension asc leads to file_asc.
        if (ext == "*" || code == file_edx) continue;
        const int back = os->getFileType("a." + ext);
        SCOPED_TRACE(code);
        // The extension is compared, not the code, since codes can share one: file_sqlite has the
        // extension db, but a file named .db gives file_db.
        EXPECT_EQ(os->getEXT(back), ext);
        EXPECT_FALSE(os->fileDescription(code).empty());
    }
    EXPECT_EQ(os->fileclassName(1), "vector");
    EXPECT_EQ(os->fileclassName(2), "bitmap");
    EXPECT_EQ(os->fileclassName(4), "terrain");
    EXPECT_EQ(os->fileclassName(3), "");

    // Descriptions go through the translation.
    os->onLingua = [](TObject*) {
        // The hook gets its input and gives its answer through os itself: it reads the group and
        // the term, and replaces the term in place. A term it does not know stays as it was.
        if (os->linguaGroup == "file types" && os->linguaTerm == "Windows bitmap (*.bmp)")
            os->linguaTerm = "Bitmap de Windows (*.bmp)";
    };
    EXPECT_EQ(os->fileDescription(file_bmp), "Bitmap de Windows (*.bmp)");
    // The hook must not stay set, or descriptions asked for later would pass through it too.
    os->onLingua = nullptr;
}

// ---- shell, shortcuts and blob formats ----

TEST_F(FilesTest, SpecialFolders) {
    // Every folder found comes with a slash at its end, while an unknown number gives an empty
    // text rather than a default folder.
    EXPECT_EQ(os->LocationOf(CSIDL_PERSONAL), std::string(std::getenv("HOME")) + "/Documents/");
    EXPECT_EQ(os->LocationOf(28).back(), '/');
    EXPECT_EQ(os->LocationOf(37), "/usr/bin/");
    EXPECT_EQ(os->LocationOf(38), "/opt/");
    EXPECT_EQ(os->LocationOf(12345), "");
    EXPECT_FALSE(os->RegisterOCX("/usr/lib/x86_64-linux-gnu/libz.so.1"));
}

TEST_F(FilesTest, BlobFormatsByTheirFirstBytes) {
    // Builds the wrapper: the six letters KXBLOB, a four-byte length counted in UTF-16 units, the
    // name, then the content. The length is passed separately from the name, so that rows can
    // state a false one.
    auto kxblob = [](const std::u16string& name, int32_t n, const std::string& rest) {
        std::string b = "KXBLOB";
        b.append(reinterpret_cast<const char*>(&n), 4);
        b.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
        return b + rest;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        std::string stored;
    };
    // Content without a known beginning counts as JPEG, so that code is also the answer for
    // damaged data. In a wrapper the stored name decides, not the content: "report.pdf" has 10
    // units, or 20 bytes after the first 10. A length that is negative or goes beyond the blob
    // gives no name, while an unknown extension still gives the name.
    const Case cases[] = {
        {"PNG", "\x89PNG\r\n\x1a\n", file_png, ""},
        {"bitmap", "BM6\x01\0\0", file_bmp, ""},
        {"JPEG", "\xFF\xD8\xFF\xE0", file_jpeg, ""},
        {"PDF", "%PDF-1.4", file_pdf, ""},
        {"notes", "KXNOTE and more", file_kxnotes, ""},
        {"zeros", std::string(16, '\0'), file_jpeg, ""},
        {"one byte", "B", file_jpeg, ""},
        {"cut PDF", "%PD", file_jpeg, ""},
        {"wrapped PDF", kxblob(u"report.pdf", 10, "%PDF"), file_pdf, "report.pdf"},
        {"wrapped non-ASCII name", kxblob(u"Zürich.png", 10, ""), file_png, "Zürich.png"},
        {"wrapped unknown type", kxblob(u"notes.xyzzy", 11, "data"), file_jpeg, "notes.xyzzy"},
        {"name longer than the blob", kxblob(u"a.pdf", 1000, ""), file_jpeg, ""},
        {"negative name length", kxblob(u"a.pdf", -5, ""), file_jpeg, ""},
        {"huge name length", kxblob(u"a.pdf", INT32_MAX, ""), file_jpeg, ""},
        {"no room for the length", "KXBLOB\x05", file_jpeg, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact copy, so that a read past the blob's end shows under the address sanitizer.
        const std::vector<uint8_t> blob(c.bytes.begin(), c.bytes.end());
        // The old value shows that the name is cleared when the blob holds none.
        std::string name = "stale";
        EXPECT_EQ(os->blobFormat(blob.data(), static_cast<int64_t>(blob.size()), name), c.code);
        EXPECT_EQ(name, c.stored);
        EXPECT_EQ(os->blobFormat(blob.data(), static_cast<int64_t>(blob.size())), c.code);
    }
    // Only the bytes within the size count.
    EXPECT_EQ(os->blobFormat("BM", 1), file_jpeg);
    // No data at all, by null pointer or by size 0, gives 0 and not the JPEG code that a single
    // byte gets.
    EXPECT_EQ(os->blobFormat(nullptr, 10), 0);
    EXPECT_EQ(os->blobFormat("BM", 0), 0);
}

// The comparison covers the whole content wherever the streams stand, and puts both positions
// back. Here they stand at 1 and 2 and must still do so afterwards.
TEST_F(FilesTest, BlobsAndMemoryCompare) {
    TMemoryStream a, b, c;
    a.Write("abc", 3);
    b.Write("abc", 3);
    c.Write("abcd", 4);
    a.setPosition(1);
    b.setPosition(2);
    EXPECT_TRUE(os->BlobsEqual(&a, &b));
    EXPECT_EQ(a.Position(), 1);
    EXPECT_EQ(b.Position(), 2);
    EXPECT_FALSE(os->BlobsEqual(&a, &c));
    b.setPosition(1);
    // Written at position 1, this makes "aXc": the same length, so only the content can tell the
    // streams apart.
    b.Write("X", 1);
    EXPECT_FALSE(os->BlobsEqual(&a, &b));
    TMemoryStream e1, e2;
    EXPECT_TRUE(os->BlobsEqual(&e1, &e2));
    EXPECT_FALSE(os->BlobsEqual(&a, nullptr));
    EXPECT_TRUE(os->isEqual("abc", "abd", 2));
    EXPECT_FALSE(os->isEqual("abc", "abd", 3));
    // A length of 0 is equal without looking at either pointer, so null is allowed there.
    EXPECT_TRUE(os->isEqual(nullptr, "x", 0));
}

TEST_F(FilesTest, SaveBitmapWritesABitmapFileFromTheStart) {
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(5, 3);
    bm.Canvas()->setPixels(0, 0, clBlue);
    TMemoryStream mem;
    mem.Write(std::string(1000, 'x').data(), 1000); // an older and longer content
    mem.setPosition(500);
    os->SaveBitmap(&bm, &mem);
    // Five pixels of 3 bytes make 15, filled up to 16 for each row; three rows and 54 bytes of
    // headers give 102, far less than the 1000 bytes written before.
    ASSERT_EQ(mem.Size(), 16 * 3 + 54); // rows of 16 bytes, nothing of the old content
    EXPECT_EQ(os->blobFormat(mem.Memory(), mem.Size()), file_bmp);
    const std::string file = freshDir("savebitmap") + "b.bmp";
    ASSERT_TRUE(mem.SaveToFile(file));
    TBitmap back;
    ASSERT_TRUE(back.LoadFromFile(file));
    // Reading the file back checks the layout: the blue corner would move if rows were written in
    // the wrong order, and turn red if the colour bytes were swapped.
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Canvas()->Pixels(0, 0), clBlue);
    EXPECT_EQ(back.Canvas()->Pixels(4, 2), clWhite);

    // A 1-bit bitmap's file is longer than its rows and headers by the palette: the stream grows.
    bm.setPixelFormat(pf1bit);
    bm.SetSize(10, 2);
    os->SaveBitmap(&bm, &mem);
    // Ten pixels of one bit take 2 bytes, filled up to 4 per row. Two rows make 8, the headers 54
    // and the two palette colours 8, so the file has 70 bytes.
    EXPECT_EQ(mem.Size(), 4 * 2 + 54 + 8);
    TBitmap empty;
    os->SaveBitmap(&empty, &mem);
    // A bitmap without pixels empties the stream instead of leaving the previous file in it.
    EXPECT_EQ(mem.Size(), 0);
    // Null on either side must simply be accepted; coming back without a crash is all that is
    // asked here.
    os->SaveBitmap(nullptr, &mem);
    os->SaveBitmap(&bm, nullptr);
}

TEST_F(FilesTest, IconsOfFileTypesAndCursorBitmaps) {
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "small" : "large");
        for (const int code : {file_pdf, file_locations, file_any}) {
            // Each icon belongs to the caller, who has to destroy it; the check on DestroyIcon
            // shows that a real handle was given.
            HICON icon = os->getIcon(code, small);
            ASSERT_NE(icon, nullptr) << code;
            int w = 0, h = 0;
            TPoint hot;
            ASSERT_TRUE(GetIconSize(icon, w, h, hot));
            EXPECT_EQ(w, small ? 16 : 32);
            EXPECT_TRUE(DestroyIcon(icon));
        }
    }

    const std::string dir = freshDir("cursor themes");
    std::filesystem::create_directories(dir + "kxcore/cursors");
    // A theme made up for the test takes the place of the installed ones, so the pixels do not
    // depend on the machine.
    WriteFileBytes(dir + "kxcore/cursors/left_ptr", xcursorBytes({{32, 32, 0xFF000000, 0, 0, 16}}));
    EnvVar path("XCURSOR_PATH", dir);
    auto isRed = [](std::unique_ptr<TBitmap>& bm, int x, int y) {
        return bm->Canvas()->Pixels(x, y) == clRed;
    };
    {
        EnvVar theme("XCURSOR_THEME", "kxcore");
        std::unique_ptr<TBitmap> bm = os->CursorToBitmap(crDefault);
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(bm->PixelFormat(), pf24bit);
        EXPECT_EQ(bm->Width(), 32);
        EXPECT_EQ(bm->Height(), 32);
        // The black picture covers the upper left 16 by 16 pixels and the rest shows the red
        // ground: 15 is the last position inside and 16 the first outside.
        EXPECT_EQ(bm->Canvas()->Pixels(0, 0), clBlack);
        EXPECT_EQ(bm->Canvas()->Pixels(15, 15), clBlack);
        EXPECT_TRUE(isRed(bm, 16, 16));
        EXPECT_TRUE(isRed(bm, 31, 0));
    }
    // No cursor picture (no such theme, or an id without a cursor): the red square alone.
    EnvVar theme("XCURSOR_THEME", "none here");
    for (const int id : {crDefault, crNone, 4711}) {
        std::unique_ptr<TBitmap> bm = os->CursorToBitmap(id);
        ASSERT_EQ(bm->Width(), 32);
        // Counting all 1024 pixels, rather than a few, would also catch a small leftover of a
        // cursor.
        int red = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) red += isRed(bm, x, y);
        EXPECT_EQ(red, 32 * 32) << id;
    }
}

TEST_F(FilesTest, ExecAndWait) {
    const std::string dir = freshDir("exec");
    // A program that cannot be started gives false, which is the only failure reported: the shell
    // below ends with code 3 and still gives true.
    EXPECT_FALSE(os->ExecAndWait(dir + "none", ""));
    // The program has finished when the call returns; its exit code does not matter.
    EXPECT_TRUE(os->ExecAndWait("\"/bin/sh\"", "-c \"sleep 0.2; echo done > '" + dir + "out.txt'; exit 3\""));
    EXPECT_EQ(readAll(dir + "out.txt"), "done\n");

    // The application's messages are handled during the wait: a timer fires.
    int ticks = 0;
    TTimer timer(nullptr);
    // At 10 ms the timer could fire about thirty times in the 0.3 seconds. Only more than zero is
    // asked for, as the exact count depends on the machine's load.
    timer.setInterval(10);
    timer.OnTimer = [&ticks](TObject*) { ++ticks; };
    timer.setEnabled(true);
    EXPECT_TRUE(os->ExecAndWait("/bin/sh", "-c \"sleep 0.3\""));
    timer.setEnabled(false);
    EXPECT_GT(ticks, 0);
}

// An exception from a message handled during the wait goes to the application's exception
// handler, as every handler's does; the call goes on waiting for the program.
TEST_F(FilesTest, ExecAndWaitReportsAHandlersException) {
    const std::string dir = freshDir("execthrow");
    TTimer timer(nullptr);
    timer.setInterval(10);
    timer.OnTimer = [&timer](TObject*) {
        // The timer stops itself before throwing, so the exception is raised once and not again
        // every 10 ms.
        timer.setEnabled(false);
        throw std::runtime_error("from a handler");
    };
    std::string reported;
    TObject* reportedSender = nullptr;
    Application->OnException = [&](TObject* sender, const std::exception& e) {
        reported = e.what();
        reportedSender = sender;
    };
    timer.setEnabled(true);
    // The file is written only after the sleep, so finding it later shows that the exception did
    // not end the wait early.
    EXPECT_TRUE(os->ExecAndWait("/bin/sh", "-c \"sleep 0.3; echo done > '" + dir + "out.txt'\""));
    // The handler refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    Application->OnException = nullptr;
    EXPECT_EQ(reported, "from a handler");
    EXPECT_EQ(reportedSender, &timer);
    EXPECT_EQ(readAll(dir + "out.txt"), "done\n");
}

// Once the application is terminating, no more messages are handled: the call waits for the
// program. In a child process, as the application cannot be brought back from terminating.
TEST_F(FilesTest, ExecAndWaitHandlesNoMessagesWhenTerminating) {
    // In this style the child runs the test program anew up to this point, instead of going on
    // from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child folds both conditions into its exit code: 0 only if the program ran and the timer
    // never fired. It ends with _Exit, so no shutdown code can change that result.
    EXPECT_EXIT(
        {
            Application->Terminate();
            int ticks = 0;
            TTimer timer(nullptr);
            timer.setInterval(5);
            timer.OnTimer = [&ticks](TObject*) { ++ticks; };
            timer.setEnabled(true);
            const bool ok = os->ExecAndWait("/bin/sh", "-c \"sleep 0.2\"");
            std::_Exit(ok && ticks == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FilesTest, ShortcutsWrittenAndRead) {
    const std::string dir = freshDir("shortcuts folder");
    // Blanks, a dollar sign and a percent sign all have a meaning in an Exec line, so the name
    // comes back unchanged only if each is escaped in writing and undone in reading.
    const std::string program = dir + "my tool $1 100%.sh";
    WriteFileBytes(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const std::string document = dir + "report 50%.pdf";
    WriteFileBytes(document, "%PDF");

    // Asked for tool.lnk, the call writes tool.desktop. The reader makes the same change, so a
    // caller may keep using the old name.
    ASSERT_TRUE(os->MakeShortcut(dir + "tool.lnk", program, "--fast \"a b\""));
    EXPECT_TRUE(FileExists(dir + "tool.desktop"));
    EXPECT_EQ(os->GetShortcutTarget(dir + "tool.lnk"), program);
    EXPECT_EQ(os->GetShortcutTarget(dir + "tool.desktop"), program);
    const std::string entry = readAll(dir + "tool.desktop");
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos);
    // Each argument is quoted by itself, and "a b" stays one argument.
    EXPECT_NE(entry.find(" \"--fast\" \"a b\""), std::string::npos);
    EXPECT_NE(entry.find("Path=" + dir + "\n"), std::string::npos);

    // The file is not executable, so the entry is a link to it and not a program entry.
    ASSERT_TRUE(os->MakeShortcut(dir + "report.desktop", document, ""));
    EXPECT_NE(readAll(dir + "report.desktop").find("Type=Link\n"), std::string::npos);
    EXPECT_EQ(os->GetShortcutTarget(dir + "report.desktop"), document);
    ASSERT_TRUE(os->MakeShortcut(dir + "web.desktop", "https://example.org/a?b=c", ""));
    EXPECT_EQ(os->GetShortcutTarget(dir + "web.desktop"), "https://example.org/a?b=c");

    // A symbolic link is read as a shortcut too.
    std::filesystem::create_directories(dir + "links");
    std::filesystem::create_symlink("../report 50%.pdf", dir + "links/rel");
    std::filesystem::create_symlink(document, dir + "links/abs");
    // A relative link is resolved from its own folder, and the ".." is worked out of the result,
    // which has to equal the plain path.
    EXPECT_EQ(os->GetShortcutTarget(dir + "links/rel"), document);
    EXPECT_EQ(os->GetShortcutTarget(dir + "links/abs"), document);

    // Files that are no shortcut give no target.
    WriteFileBytes(dir + "plain.desktop", "[Other]\nType=Link\nURL=file:///etc/passwd\n");
    // An entry counts only in the right group: the link under [Other] is ignored, even though its
    // lines look correct.
    EXPECT_EQ(os->GetShortcutTarget(dir + "plain.desktop"), "");
    EXPECT_EQ(os->GetShortcutTarget(document), "");
    EXPECT_EQ(os->GetShortcutTarget(dir + "none.lnk"), "");
    EXPECT_FALSE(os->MakeShortcut(dir + "none/x.desktop", document, ""));
}

// Shortcuts to programs and files of awkward names, with awkward arguments, are desktop entries
// that desktop-file-validate accepts and that GLib (GNOME's key file and application parsers)
// reads back to the same program, arguments and file; our own reader finds the same target.
TEST_F(FilesTest, ShortcutsAreValidDesktopEntries) {
    // Without the validating tool the whole test is skipped, including the parts that do not use
    // it.
    if (!FileExists("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "no desktop-file-validate";
    const std::string dir = freshDir("entries");
    struct Case {
        const char* name;
        std::string target; // under dir
        bool program;
        std::string params;
        std::vector<std::string> args; // what the entry's Exec line passes the program
        std::string linkName = "";     // the shortcut's own name, when not "entry N"
    };
    // The args column is what params must become after splitting at blanks outside quotes: "a b"
    // c\d gives two arguments, and the backslash stays. Signs such as $HOME or *?# must reach the
    // program literally, with no shell working on them, and %f is text here, not a place for a
    // file name.
    const Case cases[] = {
        {"blanks", "my prog", true, "", {}},
        {"reserved characters in the arguments",
         "tool",
         true,
         "a&b; c|d <in >out $HOME `x` *?#()~ 'q'",
         {"a&b;", "c|d", "<in", ">out", "$HOME", "`x`", "*?#()~", "'q'"}},
        {"quotes and a backslash", "q\"uote\\d", true, "\"a b\" c\\d", {"a b", "c\\d"}},
        {"percent", "50% off", true, "%f 100%", {"%f", "100%"}},
        {"beyond ASCII", "caf\xc3\xa9 \xce\xb1", true, "\xc3\xa9t\xc3\xa9", {"\xc3\xa9t\xc3\xa9"}},
        {"tab and line feed", "t\tn\nx", true, "\"a\tb\"", {"a\tb"}},
        {"a file with reserved characters", "r&d; 50%.pdf", false, "", {}},
        {"a file that is not UTF-8", "x\xfe.pdf", false, "", {}},
        {"a file with a control character", "bell\x07.pdf", false, "", {}},
        {"a shortcut named in Latin-1", "my prog", true, "", {}, "caf\xe9 \x1b.lnk"},
    };
    std::vector<std::string> links;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir + c.target;
        WriteFileBytes(target, c.program ? "#!/bin/sh\n" : "%PDF");
        ::chmod(target.c_str(), c.program ? 0755 : 0644);
        // The tools get the entry under a name in ASCII (a link to it where its own is not).
        const std::string link = dir + "entry " + std::to_string(++n) + ".desktop";
        links.push_back(link);
        if (c.linkName.empty()) {
            ASSERT_TRUE(os->MakeShortcut(link, target, c.params));
            EXPECT_EQ(os->GetShortcutTarget(link), target);
        } else {
            ASSERT_TRUE(os->MakeShortcut(dir + c.linkName, target, c.params));
            // Four characters are cut off for ".lnk", as the shortcut is written with .desktop
            // instead.
            const std::string made = dir + c.linkName.substr(0, c.linkName.size() - 4) + ".desktop";
            EXPECT_EQ(os->GetShortcutTarget(made), target);
            std::filesystem::create_symlink(made, link);
        }
        // The names go to the tool as arguments of the shell, never as part of its command.
        const std::string report = dir + "validate.txt";
        int code = -1;
        ASSERT_TRUE(RunAndWait(
            "/bin/sh", {"-c", "/usr/bin/desktop-file-validate \"$1\" > \"$2\" 2>&1", "sh", link, report},
            code, 20000));
        const std::string output = readAll(report);
        // The exit code and the text are both checked, and the output is added to the message so
        // that a failure explains itself.
        EXPECT_EQ(code, 0) << output;
        EXPECT_EQ(output.find("error:"), std::string::npos) << output;
    }
    // GLib's reading of the same entries.
    std::vector<std::string> args{std::string(KX_TEST_DATA) + "/reference/desktopentry.py"};
    args.insert(args.end(), links.begin(), links.end());
    const std::string glibOut = dir + "glib.txt";
    int code = -1;
    // The shell takes "sh" as its own name and the output file as $1. After the shift, "$@" holds
    // the script and the entries, so names with blanks or line feeds pass through whole.
    std::vector<std::string> argv{"-c", "out=\"$1\"; shift; /usr/bin/python3 \"$@\" > \"$out\" 2>&1", "sh",
                                  glibOut};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(RunAndWait("/bin/sh", argv, code, 60000));
    const std::string glib = readAll(glibOut);
    ASSERT_EQ(code, 0) << glib;
    // Tabs and line feeds occur in the names themselves, so in hex they cannot be confused with
    // the separators of the report: "%f" becomes 2566. The unsigned char keeps bytes above 127
    // from becoming negative indexes.
    auto hex = [](const std::string& s) {
        static const char d[] = "0123456789abcdef";
        std::string h;
        for (const unsigned char c : s) h += std::string{d[c >> 4], d[c & 15]};
        return h;
    };
    std::istringstream lines(glib);
    std::string line;
    // The report has one line per entry, in the order the links were passed, which is the order of
    // the cases; a missing line would shift every row after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::getline(lines, line)) << glib;
        std::string expected = c.program ? "app\t" + hex(dir + c.target) : "link\t" + hex(dir + c.target);
        for (const std::string& a : c.args) expected += "\t" + hex(a);
        EXPECT_EQ(line, expected);
    }
    // A program or argument an entry cannot hold writes nothing: a control character without an
    // escape, text that is not UTF-8 (the desktops would not load the entry at all).
    WriteFileBytes(dir + "bad\xff prog", "#!/bin/sh\n");
    ::chmod((dir + "bad\xff prog").c_str(), 0755);
    EXPECT_FALSE(os->MakeShortcut(dir + "bell.desktop", dir + "my prog", "ring\a"));
    EXPECT_FALSE(os->MakeShortcut(dir + "latin.desktop", dir + "my prog", "caf\xe9"));
    EXPECT_FALSE(os->MakeShortcut(dir + "badprog.desktop", dir + "bad\xff prog", ""));
    // False alone is not enough: no half-written entry may be left behind either.
    EXPECT_FALSE(FileExists(dir + "bell.desktop"));
    EXPECT_FALSE(FileExists(dir + "badprog.desktop"));
}

// Runs only as the child of PermissionsOfAnotherUserAreRespected, as another user, on the folder
// KX_PERM_DIR that the parent prepared: writes the checks that did not hold to its "open/failed.txt".
TEST_F(FilesTest, PermissionsProbe) {
    // In a normal run the variable is not set and the test skips itself, so it does nothing until
    // the parent test starts it.
    const char* top = std::getenv("KX_PERM_DIR");
    if (!top) GTEST_SKIP() << "runs only as the child of PermissionsOfAnotherUserAreRespected";
    const std::string dir = top;
    std::string failed;
    // Failures are collected as text instead of stopping at the first, so the parent can show all
    // of them at once.
    auto check = [&failed](bool holds, const char* what) {
        if (!holds) failed += std::string(what) + "\n";
    };
    TStringList items;
    check(!os->FileList(dir + "private", "txt", &items) && items.Count() == 0, "a folder not to be read lists nothing");
    check(os->DirectoryExists(dir + "private"), "it exists all the same");
    // The four are "mine only.txt", source.txt, shut/keep.txt and open/theirs.txt. This has to run
    // before the last check, which adds open/copy.txt and would make it five.
    check(os->FileCountWithSubdirs(dir, "txt") == 4, "a count leaves it out");
    check(os->ReadTextFile(dir + "mine only.txt").empty(), "a file not to be read reads as nothing");
    check(os->FileInUse(dir + "mine only.txt") && os->getfilesize(dir + "mine only.txt") == 0,
          "it is in use and has no size to this user");
    check(!os->IsDirectoryWriteable(dir + "shut"), "a folder not to be written is not writeable");
    check(!os->MakeDirectory(dir + "shut/new"), "no folder is made in it");
    check(!os->WriteTextFile(dir + "shut/new.txt", "x"), "no file is written in it");
    check(!os->deletefile(dir + "shut/keep.txt"), "nothing is deleted from it");
    check(!os->clearDirectory(dir + "shut", true), "it is not cleared");
    check(!os->copyfile(dir + "source.txt", dir + "shut/copy.txt"), "nothing is copied into it");
    check(!os->copyfile(dir + "source.txt", dir + "open/theirs.txt"),
          "a file not to be written is not replaced, though its folder may be written");
    check(os->copyfile(dir + "source.txt", dir + "open/copy.txt"), "a new file in a folder open to all is");
    // The file is written even if nothing failed: its being there tells the parent that the probe
    // reached its end.
    ASSERT_TRUE(WriteFileBytes(dir + "open/failed.txt", failed));
}

// Files and folders that another user owns and keeps from this one: this test program, run again
// as the user "nobody" (root is stopped by no permission), tries them, each failing as a failure
// and changing nothing. Run by anyone but root, the child runs as that user, whom the files'
// permissions stop all the same.
TEST_F(FilesTest, PermissionsOfAnotherUserAreRespected) {
    namespace fs = std::filesystem;
    // Outside the test's home, whose folder no other user may enter.
    char made[] = "/tmp/kxperm-XXXXXX";
    // The name is a writable array because mkdtemp puts the real name in place of the X
    // characters.
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string dir = std::string(made) + "/";
    const auto rx = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                    fs::perms::others_exec;
    const auto rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    // A folder from mkdtemp is open to its owner alone, so others must be let in before the child
    // can reach anything below it.
    fs::permissions(dir, rx);
    fs::create_directories(dir + "private");
    WriteFileBytes(dir + "private/a.txt", "secret");
    // The rights are taken away only after the file is inside; the other way round, a user who is
    // not root could not write it.
    fs::permissions(dir + "private", fs::perms::none);
    fs::create_directories(dir + "shut");
    WriteFileBytes(dir + "shut/keep.txt", "kept");
    fs::permissions(dir + "shut", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    WriteFileBytes(dir + "mine only.txt", "no one else's");
    fs::permissions(dir + "mine only.txt", fs::perms::none);
    fs::create_directories(dir + "open");
    // Open to everyone, because the child leaves its result file here and tries to copy into it.
    fs::permissions(dir + "open", fs::perms::all);
    WriteFileBytes(dir + "open/theirs.txt", "not to be replaced");
    // Read-only in a folder that anyone may write to: the folder would allow the file to be
    // swapped for a new one, so the copy is stopped only if the file's own rights are respected.
    fs::permissions(dir + "open/theirs.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteFileBytes(dir + "source.txt", "new");
    fs::permissions(dir + "source.txt", rw);
    // Root is not held back by permissions, so the child gives up user, group and extra groups.
    // Anyone else runs it directly and is stopped by the rights just set.
    const std::string runAs = ::getuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const std::string cmd = "KX_PERM_DIR='" + dir + "' " + runAs + "'" + ParamStr0() +
                            "' --gtest_filter=FilesTest.PermissionsProbe > '" + dir + "open/child.log' 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << readAll(dir + "open/child.log");
    // The exit code would also be 0 if the probe had skipped itself or the filter had matched
    // nothing. The result file rules that out, and it must be empty.
    EXPECT_TRUE(FileExists(dir + "open/failed.txt")) << readAll(dir + "open/child.log");
    EXPECT_EQ(readAll(dir + "open/failed.txt"), "");
    EXPECT_EQ(readAll(dir + "open/theirs.txt"), "not to be replaced");
    EXPECT_EQ(readAll(dir + "shut/keep.txt"), "kept");
    EXPECT_FALSE(FileExists(dir + "shut/copy.txt"));
    // The owner needs the rights back before the clean-up, since without them only root could look
    // into these folders and empty them.
    fs::permissions(dir + "private", fs::perms::owner_all);
    fs::permissions(dir + "shut", fs::perms::owner_all);
    std::error_code ec;
    // With an error code the removal does not throw, so trouble in cleaning up does not fail the
    // test.
    fs::remove_all(dir, ec);
}
