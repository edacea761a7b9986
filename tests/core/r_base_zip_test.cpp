#include "coretest.h"
#include "filefaults.h"

#include "sysutils.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A file whose every byte tells its position, so that any misplaced byte shows.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// ---- zip archives made by hand ----

struct RawEntry {
    std::string name;
    std::string data;
    uint16_t madeBy = 20;  // host 0 (DOS), format 2.0; Unix is 3 << 8
    uint32_t external = 0; // Unix mode in the high 16 bits
};

void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// A zip archive of stored entries: local headers with the data, the central folder, its end.
std::string makeZip(const std::vector<RawEntry>& entries) {
    std::string out, central;
    for (const RawEntry& e : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t size = static_cast<uint32_t>(e.data.size());
        put32(out, 0x04034b50);
        put16(out, 20);     // version needed
        put16(out, 0);      // flags
        put16(out, 0);      // stored
        put16(out, 0);      // time
        put16(out, 0x5421); // date 2022-01-01
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<uint16_t>(e.name.size()));
        put16(out, 0); // extra length
        out += e.name + e.data;

        put32(central, 0x02014b50);
        put16(central, e.madeBy);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x5421);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<uint16_t>(e.name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, e.external);
        put32(central, offset);
        central += e.name;
    }
    const uint32_t cdOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint16_t>(entries.size()));
    put16(out, static_cast<uint16_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

constexpr uint16_t unixMadeBy = (3 << 8) | 30;
constexpr uint32_t unixLink = 0120777u << 16;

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
