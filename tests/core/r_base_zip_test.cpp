#include "coretest.h"
#include "filefaults.h"
#include "zipcraft.h"
#include "../vector/shapedata.h"

#include "sysutils.h"
#include "testpaths.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A file whose every byte tells its position, so that any misplaced byte shows.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

constexpr uint16_t unixMadeBy = (3 << 8) | 30;
constexpr uint32_t unixLink = 0120777u << 16;

// Every folder and file under dir by its path relative to dir: "/" after a folder, a file's bytes.
std::map<std::string, std::string> treeOf(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string rel = std::filesystem::relative(f.path(), dir).string();
        if (f.is_directory())
            tree[rel + "/"] = "";
        else
            tree[rel] = readAll(f.path().string());
    }
    return tree;
}

// The paths where two trees differ, for a failure message that does not print the bytes.
std::string treeDifference(const std::map<std::string, std::string>& a,
                           const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [path, bytes] : a)
        if (!b.count(path))
            out += " only first: " + path;
        else if (b.at(path) != bytes)
            out += " differ: " + path + " (" + std::to_string(bytes.size()) + " and " +
                   std::to_string(b.at(path).size()) + " bytes)";
    for (const auto& [path, bytes] : b)
        if (!a.count(path)) out += " only second: " + path;
    return out;
}

const std::string python = "/usr/bin/python3";

std::string zipref() {
    return std::string(KX_TEST_DATA) + "/../../tools/zipref.py";
}

// Python's zipfile extracts each archive into out + its file name + "/", or writes why it cannot
// into out + its file name + ".refused"; what Python said, "" when all went well.
std::string pythonExtract(const std::vector<std::string>& zips, const std::string& out) {
    std::string command = python + " " + zipref() + " extract '" + out + "'";
    for (const std::string& zip : zips) command += " '" + zip + "'";
    return run(command + " 2>&1");
}

// Files of every kind an archive holds: text, nothing, binary in a deep folder, names beyond ASCII
// and an empty folder.
void writeSourceTree(const std::string& src) {
    std::filesystem::create_directories(src + "sub/deep");
    std::filesystem::create_directories(src + "empty folder");
    std::string text;
    for (int i = 0; text.size() < 6000; ++i) text += "line " + std::to_string(i) + " of the text\n";
    WriteFileBytes(src + "a.txt", text);
    WriteFileBytes(src + "empty.txt", "");
    WriteFileBytes(src + "sub/deep/b.bin", pattern(300000));
    WriteFileBytes(src + "Zürich-ä.txt", "grüezi");
}

// An archive of two stored entries with every size and offset in zip64 fields: "big.bin", size
// zeros left as a hole in the file, and "far.txt" after it, its local header past 4 GB.
void writeSparseArchive(const std::string& path, uint64_t size) {
    const std::string block(1 << 20, '\0');
    uLong piece = crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    uLong crc = 0;
    z_off_t pieceLen = static_cast<z_off_t>(block.size());
    for (uint64_t k = size / block.size(); k > 0; k >>= 1) { // the CRC of size zeros, by doubling
        if (k & 1) crc = crc32_combine(crc, piece, pieceLen);
        piece = crc32_combine(piece, piece, pieceLen);
        pieceLen *= 2;
    }
    const std::string text = makeZip({{"big.bin", "", 20, 0, 0, 0, true, static_cast<int64_t>(crc),
                                       static_cast<int64_t>(size), static_cast<int64_t>(size), -1, size},
                                      {"far.txt", "beyond 4 GB", 20, 0, 0, 0, true}},
                                     {true});
    const size_t split = 30 + 7 + 20; // big.bin's local header: fixed part, name, zip64 field
    const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::pwrite(f, text.data(), split, 0), static_cast<ssize_t>(split));
    ASSERT_EQ(::pwrite(f, text.data() + split, text.size() - split, static_cast<off_t>(split + size)),
              static_cast<ssize_t>(text.size() - split));
    ::close(f);
}

} // namespace

using ZipTest = OsTest;

TEST_F(ZipTest, ArchiveWrittenAndReadBack) {
    const std::string dir = freshDir("zipround");
    std::filesystem::create_directories(dir + "in/sub");
    WriteFileBytes(dir + "in/x.txt", "alpha");
    WriteFileBytes(dir + "in/sub/b.bin", pattern(300000));
    WriteFileBytes(dir + "in/Zürich.txt", "grüezi");
    Tzip z;
    z.add(dir + "in/x.txt", "docs\\x.txt");
    z.add(dir + "in/sub/b.bin");
    z.add("\"" + dir + "in/Zürich.txt\"| städte/Zürich.txt");
    z.zip(dir + "a.zip");
    EXPECT_EQ(z.list->Count(), 0);
    EXPECT_EQ(z.z, nullptr);

    std::filesystem::create_directories(dir + "out");
    ASSERT_TRUE(z.unzip(dir + "a.zip", dir + "out")) << z.err;
    EXPECT_EQ(readAll(dir + "out/docs/x.txt"), "alpha");
    EXPECT_EQ(readAll(dir + "out/b.bin"), pattern(300000));
    EXPECT_EQ(readAll(dir + "out/städte/Zürich.txt"), "grüezi");
    // The archive keeps the files' times.
    EXPECT_NEAR(os->FileLastModified(dir + "out/b.bin"), os->FileLastModified(dir + "in/sub/b.bin"),
                3.0 / 86400);

    // One file under its own name; extracting again replaces what is there.
    WriteFileBytes(dir + "out/b.bin", "old");
    z.zipFile(dir + "in/sub/b.bin", dir + "one.zip");
    ASSERT_TRUE(z.unzip(dir + "one.zip", dir + "out/"));
    EXPECT_EQ(readAll(dir + "out/b.bin"), pattern(300000));

    // Archived through temporary copies, which stay in the temporary folder.
    ::setenv("TMPDIR", (dir + "tmp").c_str(), 1);
    z.useTempfiles = true;
    z.add(dir + "in/x.txt", "copy.txt");
    z.zip(dir + "copied.zip");
    ::unsetenv("TMPDIR");
    std::filesystem::create_directories(dir + "out2");
    ASSERT_TRUE(z.unzip(dir + "copied.zip", dir + "out2"));
    EXPECT_EQ(readAll(dir + "out2/copy.txt"), "alpha");
    EXPECT_EQ(os->FileCountWithSubdirs(os->getTempDir(), "txt"), 1);
}

TEST_F(ZipTest, WritingFailuresRaiseAndLeaveNoArchive) {
    const std::string dir = freshDir("zipfail");
    WriteFileBytes(dir + "x.txt", "x");
    Tzip z;
    z.add(dir + "x.txt");
    z.add(dir + "missing.txt");
    EXPECT_THROW(z.zip(dir + "a.zip"), EFOpenError);
    EXPECT_FALSE(FileExists(dir + "a.zip"));
    EXPECT_EQ(z.list->Count(), 2);
    EXPECT_THROW(z.zipFile(dir + "x.txt", dir + "none/a.zip"), EFCreateError);
    EXPECT_THROW(z.zipFile(dir, dir + "b.zip"), EFOpenError);
    EXPECT_FALSE(FileExists(dir + "b.zip"));
}

// The archive is written under another name and put in place at the end: a failure leaves an
// existing archive as it was, and an archive can hold the file it replaces.
TEST_F(ZipTest, ExistingArchiveKeptUntilTheNewOneIsWhole) {
    const std::string dir = freshDir("zipkeep");
    WriteFileBytes(dir + "x.txt", "x");
    Tzip z;
    z.zipFile(dir + "x.txt", dir + "old.zip");
    const std::string old = readAll(dir + "old.zip");
    ASSERT_FALSE(old.empty());
    EXPECT_THROW(z.zipFile(dir + "missing.txt", dir + "old.zip"), EFOpenError);
    EXPECT_EQ(readAll(dir + "old.zip"), old);

    z.zipFile(dir + "old.zip", dir + "old.zip");
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"old.zip", "x.txt"})); // no temporary left
    const std::string out = freshDir("zipkeep/out");
    ASSERT_TRUE(z.unzip(dir + "old.zip", out)) << z.err;
    EXPECT_EQ(readAll(out + "old.zip"), old);
}

TEST_F(ZipTest, UnsafeArchivesAreRefusedWhole) {
    const std::string dir = freshDir("zipslip");
    struct Case {
        const char* name;
        RawEntry evil;
    };
    const Case cases[] = {
        {"parent folder", {"../evil.txt", "x"}},
        {"parent folder deeper", {"a/../../evil.txt", "x"}},
        {"backslash parent", {"a\\..\\..\\evil.txt", "x"}},
        {"absolute name", {"/tmp/evil.txt", "x"}},
        {"drive", {"c:/evil.txt", "x"}},
        {"link out", {"ln", "../../outside", unixMadeBy, unixLink}},
        {"absolute link", {"ln", "/etc", unixMadeBy, unixLink}},
        {"link out from a folder", {"a/b/ln", "../../..", unixMadeBy, unixLink}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = freshDir("zipslip/t");
        WriteFileBytes(dir + "evil.zip", makeZip({{"ok.txt", "fine"}, c.evil}));
        Tzip z;
        EXPECT_FALSE(z.unzip(dir + "evil.zip", target));
        EXPECT_FALSE(z.err.empty());
        EXPECT_TRUE(std::filesystem::is_empty(target)); // not even the good entry
        EXPECT_FALSE(FileExists(dir + "evil.txt"));
    }
}

TEST_F(ZipTest, LinksInsideTheFolderAreMade) {
    const std::string dir = freshDir("ziplinks");
    const std::string target = freshDir("ziplinks/t");
    WriteFileBytes(dir + "l.zip", makeZip({{"sub/f.txt", "data"},
                                           {"sub/ln", "f.txt", unixMadeBy, unixLink},
                                           {"up", "sub/../sub", unixMadeBy, unixLink}}));
    Tzip z;
    ASSERT_TRUE(z.unzip(dir + "l.zip", target)) << z.err;
    EXPECT_TRUE(std::filesystem::is_symlink(target + "sub/ln"));
    EXPECT_EQ(readAll(target + "sub/ln"), "data");
    EXPECT_EQ(readAll(target + "up/f.txt"), "data");
}

// Links that chain through links made earlier: each name and link text stays inside when read
// by itself, but where they really land is outside.
TEST_F(ZipTest, ChainedLinksLeadingOutAreRefused) {
    namespace fs = std::filesystem;
    const std::string outside = std::string(std::getenv("HOME")) + "/zipchainout/";
    const std::string up6 = "../../../../../.."; // from the target folder, up to the root
    const RawEntry toParent{"a/b", "..", unixMadeBy, unixLink}; // a/b is the target folder
    struct Case {
        const char* name;
        std::vector<RawEntry> entries;
    };
    const Case cases[] = {
        {"link through a link", {toParent, {"a/b/a/b/a/b/pw", up6 + "/etc/passwd", unixMadeBy, unixLink}}},
        {"folder link through a link",
         {toParent, {"a/b/a/b/a/b/up", up6 + outside, unixMadeBy, unixLink}, {"ok.txt", "fine"}}},
        {"folder made through the link",
         {toParent, {"a/b/a/b/a/b/up", up6 + outside, unixMadeBy, unixLink}, {"up/created_outside/", ""}}},
        {"file written through the link",
         {toParent, {"a/b/a/b/a/b/up", up6 + outside, unixMadeBy, unixLink}, {"up/x.txt", "x"}}},
        // t leads to w/.., harmless while w does not exist; w made later turns it outward.
        {"link turned outward later", {{"t", "w/..", unixMadeBy, unixLink}, {"w", ".", unixMadeBy, unixLink}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = freshDir("zipchain/t");
        freshDir("zipchainout");
        WriteFileBytes(outside + "../chain.zip", makeZip(c.entries));
        Tzip z;
        EXPECT_FALSE(z.unzip(outside + "../chain.zip", target));
        EXPECT_FALSE(z.err.empty());
        EXPECT_TRUE(fs::is_empty(outside));
        // Every link left behind lands inside the target folder.
        const std::string root = fs::canonical(target).string() + "/";
        for (const auto& f : fs::recursive_directory_iterator(target)) {
            if (!f.is_symlink()) continue;
            const std::string lands =
                fs::weakly_canonical(fs::canonical(f.path().parent_path()) / fs::read_symlink(f.path())).string();
            EXPECT_TRUE((lands + "/").compare(0, root.size(), root) == 0) << f.path() << " -> " << lands;
        }
    }
}

TEST_F(ZipTest, ExtractionNeverWritesThroughALinkLeadingOut) {
    const std::string outside = freshDir("zipout");
    const std::string target = freshDir("zipin");
    std::filesystem::create_directory_symlink(outside, target + "out");
    std::filesystem::create_symlink(outside + "file.txt", target + "file.txt");
    WriteFileBytes(outside + "file.txt", "keep");
    const std::string zip = freshDir("zipsrc") + "a.zip";
    WriteFileBytes(zip, makeZip({{"out/x.txt", "x"}, {"file.txt", "new"}}));
    Tzip z;
    EXPECT_FALSE(z.unzip(zip, target));
    EXPECT_FALSE(z.err.empty());
    EXPECT_FALSE(FileExists(outside + "x.txt"));
    // The link in the way of a file is replaced by the file; what it pointed to is untouched.
    EXPECT_EQ(readAll(outside + "file.txt"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(target + "file.txt"));
    EXPECT_EQ(readAll(target + "file.txt"), "new");
}

TEST_F(ZipTest, UnzipFailuresAndFilter) {
    const std::string dir = freshDir("zipbad");
    WriteFileBytes(dir + "a.zip",
                   makeZip({{"a.txt", "a"}, {"b.csv", "b"}, {"docs/c.txt", "c"}, {"txt/d.csv", "d"}}));
    WriteFileBytes(dir + "junk.zip", "PK this is not an archive");
    Tzip z;
    EXPECT_FALSE(z.unzip(dir + "a.zip", dir + "none"));
    EXPECT_FALSE(z.err.empty());
    EXPECT_FALSE(z.unzip(dir + "missing.zip", dir));
    EXPECT_FALSE(z.unzip(dir + "junk.zip", dir));
    EXPECT_FALSE(z.unzip(dir + "a.zip", ""));

    // A filter picks entries by their first name: a file at the top, or a whole folder.
    const std::string target = freshDir("zipbad/t");
    std::string err;
    ASSERT_TRUE(ShellUnzip(dir + "a.zip", target, "*.txt", err)) << err;
    EXPECT_TRUE(FileExists(target + "a.txt"));
    EXPECT_FALSE(FileExists(target + "b.csv"));
    EXPECT_FALSE(FileExists(target + "docs/c.txt"));
    ASSERT_TRUE(ShellUnzip(dir + "a.zip", target, "TXT", err));
    EXPECT_EQ(readAll(target + "txt/d.csv"), "d");
}

// Archives written by Python's zipfile (each method it writes, data descriptors, zip64 fields,
// comments, a program before the archive), by Info-ZIP's zip and by 7-Zip, and made here (code
// page 437 names, every field zip64): the unit extracts each as Python does, byte for byte, or
// refuses it whole, leaving the folder as it was.
TEST_F(ZipTest, ForeignArchivesExtractAsPythonDoes) {
    KX_NEEDS(haveTool(python + " -c 'import zipfile, bz2, lzma'") && haveTool("zip -v") && haveTool("7z i"),
             "python3, zip and 7z (tools/deps.sh installs them)");
    const std::string dir = freshDir("zipforeign");
    const std::string src = dir + "src/", arch = dir + "arch/";
    writeSourceTree(src);
    std::filesystem::create_directories(arch);
    ASSERT_EQ(run(python + " " + zipref() + " make '" + arch + "' '" + src + "' 2>&1"), "");
    // The tools side by side: 7-Zip takes a while to start.
    std::string tools = "cd '" + src +
                        "' && { zip -q -r ../arch/zip-deflated.zip . &"
                        " zip -q -r -0 ../arch/zip-stored.zip . &"
                        " zip -q -r -Z bzip2 ../arch/zip-bzip2.zip . &"
                        " zip -q -r -fz ../arch/zip-zip64.zip . &"
                        " zip -q -r - . > ../arch/zip-stream.zip &";
    for (const char* method : {"Deflate", "BZip2", "Deflate64", "PPMd"})
        tools += std::string(" 7z a -tzip -mm=") + method + " ../arch/7z-" + LowerCase(method) +
                 ".zip . >/dev/null &";
    ASSERT_EQ(std::system((tools + " wait; } 2>&1").c_str()), 0);
    WriteFileBytes(arch + "made-cp437.zip", makeZip({{"Z\x81rich-\x84.txt", "grüezi"},
                                                     {"ordner/\x94l.txt", pattern(5000), 20, 0, 8},
                                                     {"caf\xC3\xA9.txt", "UTF-8 flagged", 20, 0, 0, 0x800}}));
    WriteFileBytes(arch + "made-zip64.zip",
                   makeZip({{"stored.bin", pattern(70000), 20, 0, 0, 0, true},
                            {"deep/deflated.bin", pattern(70000), 20, 0, 8, 0, true},
                            {"deep/bzip2.txt", std::string(9000, 'z'), 20, 0, 12, 0, true}},
                           {true, "#!/bin/sh\nexit 0\n", "comment"}));

    std::vector<std::string> zips;
    for (const auto& f : std::filesystem::directory_iterator(arch)) zips.push_back(f.path().string());
    EXPECT_EQ(zips.size(), 8u + 9u + 2u);
    const std::string py = dir + "py/";
    ASSERT_EQ(pythonExtract(zips, py), "");

    // What the unit refuses that Python extracts, and what both refuse.
    const std::map<std::string, std::string> unitRefuses = {{"py-lzma.zip", "LZMA (method 14)"},
                                                            {"7z-deflate64.zip", "Deflate64 (method 9)"},
                                                            {"7z-ppmd.zip", "PPMd (method 98)"}};
    for (const std::string& zip : zips) {
        const std::string name = ExtractFileName(zip);
        SCOPED_TRACE(name);
        // A file the archives hold too, to be replaced, or kept when the archive is refused.
        const std::string unit = freshDir("zipforeign/unit");
        WriteFileBytes(unit + "a.txt", "old");
        Tzip z;
        const bool ok = z.unzip(zip, unit);
        const bool pythonRefused = FileExists(py + name + ".refused");
        if (unitRefuses.count(name)) {
            EXPECT_FALSE(ok);
            EXPECT_NE(z.err.find(unitRefuses.at(name)), std::string::npos) << z.err;
            EXPECT_EQ(treeOf(unit), (std::map<std::string, std::string>{{"a.txt", "old"}}));
            EXPECT_EQ(pythonRefused, name.find("lzma") == std::string::npos);
            continue;
        }
        ASSERT_FALSE(pythonRefused) << readAll(py + name + ".refused");
        EXPECT_TRUE(ok) << z.err;
        auto expected = treeOf(py + name);
        expected.try_emplace("a.txt", "old"); // kept where the archive holds no a.txt
        const auto got = treeOf(unit);
        EXPECT_TRUE(got == expected) << treeDifference(got, expected);
        EXPECT_GE(expected.size(), 4u);
    }
}

// Stored, deflated and bzip2 entries are decoded; an entry in any other method has the whole
// archive refused before anything is written, with the method named.
TEST_F(ZipTest, MethodsDecodedOrRefusedWhole) {
    const std::string dir = freshDir("zipmethods");
    const std::string text = "Zürich " + std::string(6000, 'z') + pattern(3000);
    for (const uint16_t method : {0, 8, 12}) {
        SCOPED_TRACE(method);
        const std::string target = freshDir("zipmethods/t");
        WriteFileBytes(target + "b.txt", "old");
        WriteFileBytes(dir + "m.zip", makeZip({{"b.txt", text, 20, 0, method}}));
        Tzip z;
        ASSERT_TRUE(z.unzip(dir + "m.zip", target)) << z.err;
        EXPECT_EQ(readAll(target + "b.txt"), text);
    }
    struct Case {
        uint16_t method;
        const char* said;
    };
    const Case refused[] = {{14, "LZMA (method 14)"},
                            {9, "Deflate64 (method 9)"},
                            {98, "PPMd (method 98)"},
                            {77, "an unknown method (method 77)"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.said);
        const std::string target = freshDir("zipmethods/t");
        WriteFileBytes(target + "b.txt", "old");
        WriteFileBytes(dir + "m.zip", makeZip({{"first.txt", "fine"}, {"b.txt", text, 20, 0, c.method}}));
        Tzip z;
        EXPECT_FALSE(z.unzip(dir + "m.zip", target));
        EXPECT_NE(z.err.find(c.said), std::string::npos) << z.err;
        EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{{"b.txt", "old"}}));
    }
}

// An entry whose bytes fail their check (CRC, declared size, data cut short) is not written: the
// file of its name stays as it was and nothing is left beside it; the good entries are extracted.
TEST_F(ZipTest, DamagedEntriesReplaceNothing) {
    const std::string dir = freshDir("zipdamaged");
    const std::string text = "new bytes " + pattern(20000);
    struct Case {
        const char* name;
        RawEntry bad;
    };
    const Case cases[] = {
        {"stored, wrong CRC", {"f.txt", text, 20, 0, 0, 0, false, 1234}},
        {"deflated, wrong CRC", {"f.txt", text, 20, 0, 8, 0, false, 1234}},
        {"bzip2, wrong CRC", {"f.txt", text, 20, 0, 12, 0, false, 1234}},
        {"deflated, declared shorter", {"f.txt", text, 20, 0, 8, 0, false, -1, 100}},
        {"deflated, declared longer", {"f.txt", text, 20, 0, 8, 0, false, -1, 30000}},
        {"bzip2, declared shorter", {"f.txt", text, 20, 0, 12, 0, false, -1, 100}},
        {"stored, declared longer", {"f.txt", text, 20, 0, 0, 0, false, -1, 30000}},
        {"deflated, cut short", {"f.txt", text, 20, 0, 8, 0, false, -1, -1, -1, 40}},
        {"bzip2, cut short", {"f.txt", text, 20, 0, 12, 0, false, -1, -1, -1, 40}},
        {"packed size past the archive", {"f.txt", text, 20, 0, 8, 0, true, -1, -1, 1ll << 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = freshDir("zipdamaged/t");
        WriteFileBytes(target + "f.txt", "old");
        WriteFileBytes(dir + "d.zip", makeZip({{"g.txt", "good"}, c.bad, {"h.txt", "good too", 20, 0, 8}}));
        Tzip z;
        EXPECT_FALSE(z.unzip(dir + "d.zip", target));
        EXPECT_NE(z.err.find("damaged"), std::string::npos) << z.err;
        EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{
                                      {"f.txt", "old"}, {"g.txt", "good"}, {"h.txt", "good too"}}));
    }
}

// Entries that would fill the disk are refused before anything is written: one larger than the
// free space, several that together are, and those that would take a good part of it (an eighth)
// from a thousandth of that, alone or together.
TEST_F(ZipTest, ArchivesThatWouldFillTheDiskAreRefused) {
    const std::string dir = freshDir("zipbomb");
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir.c_str(), &fs), 0);
    const int64_t avail = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    const std::string zeros(1 << 20, '\0');
    struct Case {
        const char* name;
        std::vector<RawEntry> entries;
        const char* said;
    };
    const Case cases[] = {
        {"a quarter of the free space from a kilobyte",
         {{"zeros.bin", zeros, 20, 0, 8, 0, true, -1, avail / 4}},
         "zip bomb"},
        {"together a quarter of the free space from kilobytes",
         {{"one.bin", zeros, 20, 0, 8, 0, true, -1, avail / 12},
          {"two.bin", zeros, 20, 0, 8, 0, true, -1, avail / 12},
          {"three.bin", zeros, 20, 0, 8, 0, true, -1, avail / 12}},
         "zip bomb"},
        {"larger than the free space",
         {{"huge.bin", "x", 20, 0, 0, 0, true, -1, avail + (1ll << 30), avail / 4}},
         "free"},
        {"together larger than the free space",
         {{"one.bin", "x", 20, 0, 0, 0, true, -1, avail / 5 * 2, avail / 40},
          {"two.bin", "x", 20, 0, 0, 0, true, -1, avail / 5 * 2, avail / 40},
          {"three.bin", "x", 20, 0, 0, 0, true, -1, avail / 5 * 2, avail / 40}},
         "free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = freshDir("zipbomb/t");
        WriteFileBytes(target + "zeros.bin", "old");
        std::vector<RawEntry> entries = {{"first.txt", "fine"}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        WriteFileBytes(dir + "bomb.zip", makeZip(entries));
        Tzip z;
        EXPECT_FALSE(z.unzip(dir + "bomb.zip", target));
        EXPECT_NE(z.err.find(c.said), std::string::npos) << z.err;
        EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{{"zeros.bin", "old"}}));
    }
    // Data inflating past the size they declare stop there, and nothing of them stays.
    const std::string target = freshDir("zipbomb/t");
    WriteFileBytes(dir + "more.zip", makeZip({{"zeros.bin", zeros, 20, 0, 8, 0, false, -1, 1000}}));
    Tzip z;
    EXPECT_FALSE(z.unzip(dir + "more.zip", target));
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

// Names without the UTF-8 flag are code page 437 unless their bytes are UTF-8 (as Info-ZIP's zip
// on Unix writes them); every name lands on disk as UTF-8.
TEST_F(ZipTest, NamesLandAsUtf8) {
    const std::string dir = freshDir("zipnames");
    const std::string target = freshDir("zipnames/t");
    WriteFileBytes(dir + "n.zip", makeZip({{"Z\x81rich-\x84.txt", "code page 437"},
                                           {"\x8E\x99\x9A/\xE1.txt", "folder in code page 437"},
                                           {"caf\xC3\xA9.txt", "flagged", 20, 0, 0, 0x800},
                                           {"na\xC3\xAFve.txt", "UTF-8 without the flag"}}));
    Tzip z;
    ASSERT_TRUE(z.unzip(dir + "n.zip", target)) << z.err;
    EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{{"Zürich-ä.txt", "code page 437"},
                                                                  {"ÄÖÜ/", ""},
                                                                  {"ÄÖÜ/ß.txt", "folder in code page 437"},
                                                                  {"café.txt", "flagged"},
                                                                  {"naïve.txt", "UTF-8 without the flag"}}));
}

// A file where a folder must go, and a folder where a file must go, are said as such.
TEST_F(ZipTest, SomethingInTheWayIsSaid) {
    const std::string dir = freshDir("zipway");
    struct Case {
        const char* name;
        std::vector<RawEntry> entries;
        const char* said;
    };
    const Case cases[] = {
        {"file before its folder",
         {{"a", "x"}, {"a/b.txt", "y"}},
         "a file is in the way of the folder \"a\""},
        {"file in a deeper folder's way",
         {{"a/b", "x"}, {"a/b/c/d.txt", "y"}},
         "a file is in the way of the folder \"a/b\""},
        {"folder before a file", {{"a/", ""}, {"a", "x"}}, "a folder is in the way of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = freshDir("zipway/t");
        WriteFileBytes(dir + "w.zip", makeZip(c.entries));
        Tzip z;
        EXPECT_FALSE(z.unzip(dir + "w.zip", target));
        EXPECT_NE(z.err.find(c.said), std::string::npos) << z.err;
        EXPECT_EQ(z.err.find("outside"), std::string::npos) << z.err;
    }
}

// The zip64 fields are applied: an entry whose local header lies past 4 GB, in a sparse archive
// of a 4.5 GB stored entry (a hole) and a small one after it.
TEST_F(ZipTest, EntryPastFourGigabytesIsRead) {
    const std::string dir = freshDir("zipfar");
    const uint64_t big = 4500ull << 20;
    const std::string zip = dir + "far.zip";
    writeSparseArchive(zip, big);
    struct stat st {};
    ASSERT_EQ(::stat(zip.c_str(), &st), 0);
    ASSERT_GT(static_cast<uint64_t>(st.st_size), big);
    if (static_cast<uint64_t>(st.st_blocks) * 512 > (64u << 20)) GTEST_SKIP() << "no sparse files here";
    const std::string target = freshDir("zipfar/t");
    std::string err;
    ASSERT_TRUE(ShellUnzip(zip, target, "far.txt", err)) << err;
    EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{{"far.txt", "beyond 4 GB"}}));
    if (haveTool(python + " -c 'import zipfile'")) {
        EXPECT_EQ(run(python +
                      " -c \"import zipfile, sys; z = zipfile.ZipFile(sys.argv[1]); "
                      "print(z.getinfo('big.bin').file_size, z.read('far.txt').decode())\" " +
                      zip),
                  std::to_string(big) + " beyond 4 GB\n");
    }
}

// The unit's archives read in Python's zipfile: names, the folders in them, every byte.
TEST_F(ZipTest, OurArchivesReadInPython) {
    KX_NEEDS(haveTool(python + " -c 'import zipfile'"), "python3 (tools/deps.sh installs it)");
    const std::string dir = freshDir("zippy");
    const std::string src = dir + "src/";
    writeSourceTree(src);
    Tzip z;
    z.add(src + "a.txt");
    z.add(src + "empty.txt", "folder\\empty.txt");
    z.add(src + "sub/deep/b.bin", "sub/deep/b.bin");
    z.add(src + "Zürich-ä.txt", "städte/Zürich-ä.txt");
    z.zip(dir + "ours.zip");
    ASSERT_EQ(pythonExtract({dir + "ours.zip"}, dir + "py/"), "");
    ASSERT_FALSE(FileExists(dir + "py/ours.zip.refused")) << readAll(dir + "py/ours.zip.refused");
    EXPECT_EQ(treeOf(dir + "py/ours.zip"),
              (std::map<std::string, std::string>{{"a.txt", readAll(src + "a.txt")},
                                                  {"folder/", ""},
                                                  {"folder/empty.txt", ""},
                                                  {"sub/", ""},
                                                  {"sub/deep/", ""},
                                                  {"sub/deep/b.bin", pattern(300000)},
                                                  {"städte/", ""},
                                                  {"städte/Zürich-ä.txt", "grüezi"}}));
}

// Entries past 4 GB the whole way, both ways: the unit's archive of a 4.5 GB file read by Python,
// and 4.5 GB entries extracted. Minutes and 5 GB of disk, so out of the normal run:
//   core_tests --gtest_also_run_disabled_tests --gtest_filter='*LargeEntries*'
TEST_F(ZipTest, DISABLED_LargeEntriesBothWays) {
    const std::string dir = freshDir("ziplarge");
    const uint64_t size = 4500ull << 20;
    const int f = ::open((dir + "big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::ftruncate(f, static_cast<off_t>(size)), 0);
    ASSERT_EQ(::pwrite(f, "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(f, "tail", 4, static_cast<off_t>(size - 4)), 4);
    ::close(f);
    Tzip z;
    z.zipFile(dir + "big.bin", dir + "big.zip");
    EXPECT_EQ(run(python +
                  " -c \"import zipfile, sys; z = zipfile.ZipFile(sys.argv[1]); "
                  "print(z.testzip(), z.getinfo('big.bin').file_size)\" " +
                  dir + "big.zip"),
              "None " + std::to_string(size) + "\n");
    const std::string target = freshDir("ziplarge/t");
    ASSERT_TRUE(z.unzip(dir + "big.zip", target)) << z.err;
    EXPECT_EQ(run("cmp " + dir + "big.bin " + target + "big.bin && echo same"), "same\n");
    std::filesystem::remove(target + "big.bin");
    writeSparseArchive(dir + "far.zip", size);
    ASSERT_TRUE(z.unzip(dir + "far.zip", target)) << z.err;
    EXPECT_EQ(std::filesystem::file_size(target + "big.bin"), size);
    EXPECT_EQ(readAll(target + "far.txt"), "beyond 4 GB");
    std::filesystem::remove_all(dir);
}

// ---- streams ----

TEST(PtrStream, ReadsBorrowedMemory) {
    const std::string block = "0123456789";
    TPtrStream s;
    s.SetPointer(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Memory(), block.data());
    char buf[8] = {};
    s.read(buf, 3, 2);
    EXPECT_STREQ(buf, "234");
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Read(buf, 8), 5);
    EXPECT_EQ(s.Read(buf, 8), 0);
    EXPECT_THROW(s.read(buf, 4, 8), EReadError);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_THROW(s.setSize(3), EStreamError);
    s.SetPointer(nullptr, 5);
    EXPECT_EQ(s.Size(), 0);
    // Far seeks saturate instead of overflowing, and a read there gives nothing.
    s.SetPointer(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(s.Seek(INT64_MAX - 2, soFromBeginning), INT64_MAX - 2);
    EXPECT_EQ(s.Seek(INT64_MAX, soFromCurrent), INT64_MAX);
    EXPECT_EQ(s.Read(buf, 8), 0);
    EXPECT_EQ(s.Seek(INT64_MIN, soFromEnd), 0);
}

TEST(ReadStream, SmallFileInOrderAndPastItsEnd) {
    const std::string dir = freshDir("rs300");
    WriteFileBytes(dir + "f", pattern(300));
    Treadstream r(dir + "f");
    EXPECT_EQ(r.bufsize(), 300u);
    EXPECT_EQ(r.size(), 300u);
    std::string got(300, '\0');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.read(got.data() + i * 100, 100), 100u);
    EXPECT_EQ(got, pattern(300));
    char more[100];
    EXPECT_EQ(r.read(more, 100), 0u);
    EXPECT_EQ(r.position(), 400u);
    EXPECT_THROW(Treadstream(dir + "none"), EFOpenError);
}

TEST(ReadStream, EmptyFileDeliversNothing) {
    const std::string dir = freshDir("rs0");
    WriteFileBytes(dir + "f", "");
    Treadstream r(dir + "f");
    EXPECT_EQ(r.bufsize(), 0u);
    char buf[10];
    EXPECT_EQ(r.read(buf, 10), 0u);
    EXPECT_EQ(r.position(), 10u);
    r.setPos(3);
    EXPECT_EQ(r.read(buf, 1), 0u);
    EXPECT_EQ(r.directread(0, buf, 10), 0u);
}

TEST(ReadStream, ReadsAcrossBlockBorders) {
    const std::string dir = freshDir("rsbig");
    const std::string data = pattern(2500000);
    WriteFileBytes(dir + "f", data);
    Treadstream r(dir + "f");
    EXPECT_EQ(r.bufsize(), 1000000u);
    std::string got(data.size(), '\0');
    for (size_t at = 0; at < data.size(); at += 4) ASSERT_EQ(r.read(got.data() + at, 4), 4u) << at;
    EXPECT_TRUE(got == data);

    // Odd sizes that straddle both borders, and a read larger than a block.
    r.setPos(0);
    std::string odd(data.size(), '\0');
    size_t at = 0;
    for (uint32_t n : {999999u, 3u, 7u, 1000000u, 500000u, 1u})
        at += r.read(odd.data() + at, std::min<uint32_t>(n, static_cast<uint32_t>(data.size() - at)));
    EXPECT_EQ(at, data.size());
    EXPECT_TRUE(odd == data);

    char buf[10];
    EXPECT_EQ(r.directread(1999998, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), data.substr(1999998, 4));
    EXPECT_EQ(r.position(), 2500000u);
}

TEST(ReadStream, LoadedBlockServesReadsInsideIt) {
    // The file is changed under the stream: bytes still coming from the loaded block show the old
    // content, bytes read from the file the new.
    const std::string dir = freshDir("rsblock");
    const std::string data = pattern(2500000);
    WriteFileBytes(dir + "f", data);
    Treadstream r(dir + "f");
    r.setPos(999990); // loads block 0
    const int f = ::open((dir + "f").c_str(), O_WRONLY);
    ASSERT_GE(f, 0);
    const std::string marks(40, '\xEE');
    ASSERT_EQ(::pwrite(f, marks.data(), marks.size(), 999980), 40);
    ::close(f);
    char buf[10];
    ASSERT_EQ(r.read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), data.substr(999990, 4));
    r.setPos(999996);                // inside the loaded block: the file is not read
    ASSERT_EQ(r.read(buf, 10), 10u); // past the block: straight from the file
    EXPECT_EQ(std::string(buf, 10), marks.substr(0, 10));
    EXPECT_EQ(r.position(), 1000006u);
    ASSERT_EQ(r.read(buf, 4), 4u); // the next block, loaded now
    EXPECT_EQ(std::string(buf, 4), marks.substr(0, 4));
    r.setPos(999992); // back into block 0, loaded again
    ASSERT_EQ(r.read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), marks.substr(0, 2));
}

TEST(ReadStream, BlockSizeChangesAndResting) {
    const std::string dir = freshDir("rsrest");
    const std::string data = pattern(10000);
    WriteFileBytes(dir + "f", data);
    Treadstream r(dir + "f");
    std::string got(data.size(), '\0');
    ASSERT_EQ(r.read(got.data(), 3000), 3000u);
    r.setBufSize(4096);
    EXPECT_EQ(r.bufsize(), 4096u);
    ASSERT_EQ(r.read(got.data() + 3000, 2000), 2000u);
    r.setBufSize(0);
    ASSERT_EQ(r.read(got.data() + 5000, 1000), 1000u);
    r.setBufSize(7);
    for (size_t at = 6000; at < data.size(); at += 5) ASSERT_EQ(r.read(got.data() + at, 5), 5u);
    EXPECT_TRUE(got == data);

    r.setrest(true);
    EXPECT_TRUE(r.resting());
    EXPECT_EQ(r.mem, nullptr);
    char buf[4];
    EXPECT_EQ(r.read(buf, 4), 0u);
    r.setrest(false);
    EXPECT_EQ(r.position(), 0u);
    ASSERT_EQ(r.read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), data.substr(0, 4));
}

TEST(WriteStream, LargeWriteGoesOutInFullBuffers) {
    const std::string dir = freshDir("ws");
    const std::string data = pattern(25000000);
    {
        TwriteStream w(dir + "f");
        EXPECT_FALSE(w.failed);
        EXPECT_TRUE(w.write(data.data(), static_cast<uint32_t>(data.size())));
        EXPECT_EQ(w.cnt, 5000000u);
        EXPECT_EQ(FileSizeByName(dir + "f"), 20000000);
        EXPECT_EQ(w.getPos(), 25000000);
    }
    EXPECT_TRUE(readAll(dir + "f") == data);

    TwriteStream w(dir + "g");
    EXPECT_TRUE(w.write("hello world", 11));
    EXPECT_TRUE(w.setPos(6));
    EXPECT_TRUE(w.write("WORLD", 5));
    EXPECT_EQ(w.getPos(), 11);
    EXPECT_TRUE(w.commit());
    EXPECT_EQ(readAll(dir + "g"), "hello WORLD");
}

TEST(WriteStream, FailuresAreReported) {
    const std::string dir = freshDir("wsfail");
    TwriteStream missing(dir + "none/f");
    EXPECT_TRUE(missing.failed);
    EXPECT_NE(missing.err.find("cannot create"), std::string::npos);
    EXPECT_FALSE(missing.write("x", 1));
    EXPECT_FALSE(missing.commit());

    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TwriteStream full("/dev/full");
    ASSERT_FALSE(full.failed);
    EXPECT_TRUE(full.write("x", 1)); // still waiting in the buffer
    EXPECT_FALSE(full.commit());
    EXPECT_TRUE(full.failed);
    EXPECT_NE(full.err.find("cannot write"), std::string::npos);
    EXPECT_FALSE(full.write("y", 1));
}

using WriteStreamTest = OsTest;

// The buffer follows bufsize as the caller sets it between writes: larger, smaller than the bytes
// waiting, or none at all; the file gets every byte in order.
TEST_F(WriteStreamTest, BufferFollowsItsSize) {
    const std::string dir = freshDir("wssize");
    const std::string big = pattern(15000000);
    {
        TwriteStream w(dir + "f");
        w.bufsize = 16;
        ASSERT_TRUE(w.write("0123456789", 10));
        EXPECT_EQ(FileSizeByName(dir + "f"), 0);
        w.bufsize = 20000000;
        ASSERT_TRUE(w.write(big.data(), static_cast<uint32_t>(big.size())));
        EXPECT_EQ(FileSizeByName(dir + "f"), 10); // the bytes before the change went out first
        w.bufsize = 3;
        ASSERT_TRUE(w.write("abcdef", 6));
        w.bufsize = 0;
        ASSERT_TRUE(w.write("xyz", 3));
        EXPECT_EQ(w.getPos(), static_cast<int64_t>(10 + big.size() + 9));
    }
    EXPECT_TRUE(readAll(dir + "f") == "0123456789" + big + "abcdefxyz");
}

TEST_F(WriteStreamTest, CloseFailureIsLogged) {
    const std::string dir = freshDir("wsclose");
    auto w = std::make_unique<TwriteStream>(dir + "f");
    ASSERT_TRUE(w->write("x", 1));
    ASSERT_TRUE(w->commit());
    ::close(w->f);
    w->f = 1 << 20; // no such handle: closing it fails
    w.reset();
    const std::vector<std::string> lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("cannot close") != std::string::npos; }));
}
