// Data-type names, files opened for the user (link files, pictures, documents), gzip files,
// the desktop's program for a kind of file and the library's icons for its own kinds.
#include "coretest.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything goes below HOME, which must be set, because a null getenv result cannot become a
// std::string. The result ends in a slash, so callers append names directly.
std::string desktopDir() {
    const std::string d = std::string(std::getenv("HOME")) + "/desktop/";
    std::filesystem::create_directories(d);
    return d;
}

// Compresses the whole text in one deflate call, so the buffer must hold the full result at once;
// the 64 spare bytes cover the header and trailer, which make an empty or tiny text longer than
// its input.
std::string gzipBytes(const std::string& text) {
    z_stream zs{};
    // Window bits 31 are 15 for the largest window plus 16, which makes zlib write a gzip header
    // and trailer instead of its own wrapper.
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(text.size() + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // The unused zero bytes must go: left in, they would stand between two members that a test
    // joins, and no longer be a clean end of the data.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Points the data home at a fresh folder for one test.
class DesktopTest : public OsTest {
  protected:
    // The base set-up runs first because the steps below use os. The folder carries the test's
    // name, so tests do not see each other's files, and XDG_DATA_DIRS names a folder that is not
    // created, which keeps the system's own associations out.
    void SetUp() override {
        OsTest::SetUp();
        dataHome = desktopDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(dataHome);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dataHome + "none").c_str(), 1);
        // Collects, in call order, the targets that reach the hook, so a test can compare the
        // whole list.
        os->onShellOpen = [this](const std::string& t) {
            opened.push_back(t);
            return true;
        };
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        OsTest::TearDown();
    }
    std::string dataHome;
    std::vector<std::string> opened;
};

} // namespace

// Lookup by name minds the case: "integer" gives 3, while "Integer" falls back to 1, as the empty
// name does. In the other direction 8 gives an empty text.
TEST_F(OsTest, DataTypeNames) {
    EXPECT_EQ(os->dataTypeStr(24), "string");
    EXPECT_EQ(os->dataTypeStr(1), "string");
    EXPECT_EQ(os->dataTypeStr(8), "");
    EXPECT_EQ(os->dataTypeStr(69), "filepath");
    const struct {
        const char* s;
        int code;
    } names[] = {{"integer", 3}, {"Integer", 1}, {"", 1}, {"multi-line string", 19}, {"datetime", 11}};
    for (const auto& n : names) EXPECT_EQ(os->dataTypeFromStr(n.s), n.code) << n.s;
    const int generic[][2] = {{52, 3}, {7, 3}, {54, 15}, {67, 15}, {19, 1}, {28, 6}, {0, 1}};
    for (const auto& g : generic) EXPECT_EQ(os->genericType(g[0]), g[1]) << g[0];
}

// A name with an extension no row knows is looked at for the orthoquad header only when it is a
// plain file: a named pipe would keep the caller waiting for a writer.
TEST_F(DesktopTest, FileTypeOfANamedPipeDoesNotWait) {
    const std::string pipe = dataHome + "feed.unknownext";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The call gets a thread of its own, so that a blocking open shows as a missed time limit
    // instead of hanging the whole run.
    auto type = std::async(std::launch::async, [&] { return os->getFileTypeEx(pipe, 0); });
    const bool answered = type.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Without a writer a stuck reader would also block type.get() below. O_NONBLOCK makes this
    // open fail at once if no reader is there.
    if (!answered) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)); // lets the reader go
    EXPECT_TRUE(answered);
    EXPECT_EQ(type.get(), 0);
    // The counterpart: the same unknown extension on a plain file does reach the header test and
    // gives 13.
    writeAll(dataHome + "quad.unknownext", "BEGIN_USGS_DOQ_HEADER and more");
    EXPECT_EQ(os->getFileTypeEx(dataHome + "quad.unknownext", 0), 13);
}

// The result does not tell whether something was opened: the picture reaches the hook and still
// gives false, while the text file behind a link gives true. The last check compares both targets
// in order.
TEST_F(DesktopTest, ViewFileFollowsLinksAndKeepsPicturesAndWebAddresses) {
    const std::string d = dataHome;
    writeAll(d + "web.kxlink", "https://example.org/x\r\n");
    EXPECT_FALSE(os->ViewFile(d + "web.kxlink"));
    const std::vector<std::string> log = logLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(
        logText(log.back()),
        "r_base.Tos.gotoWeb https://example.org/x"); // handed to the browser (logged when nothing may open)

    writeAll(d + "doc.txt", "hello");
    writeAll(d + "doc.kxlink", d + "doc.txt\n");
    EXPECT_TRUE(os->ViewFile(d + "doc.kxlink"));
    writeAll(d + "pic.png", "not really");
    EXPECT_FALSE(os->ViewFile(d + "pic.png"));
    writeAll(d + "empty.kxlink", "");
    EXPECT_FALSE(os->ViewFile(d + "empty.kxlink"));
    EXPECT_FALSE(os->ViewFile(d + "missing.txt"));
    EXPECT_EQ(opened, (std::vector<std::string>{d + "doc.txt", d + "pic.png"}));
}

// The new extension replaces only the last one, so data.csv.gz with "csv" becomes data.csv.csv.
// Single line feeds in the text come out as CR LF. Bad data and a missing source raise different
// exceptions.
TEST_F(DesktopTest, UnzipGZ) {
    const std::string d = dataHome;
    writeAll(d + "data.gz", gzipBytes("a,b\n1,2\n"));
    EXPECT_EQ(os->UnzipGZ(d + "data.gz", "csv"), d + "data.csv");
    EXPECT_EQ(readAll(d + "data.csv"), "a,b\r\n1,2\r\n");
    writeAll(d + "data.csv.gz", gzipBytes("x"));
    EXPECT_EQ(os->UnzipGZ(d + "data.csv.gz", "csv"), d + "data.csv.csv");
    writeAll(d + "plain.gz", "not gzip at all");
    EXPECT_THROW(os->UnzipGZ(d + "plain.gz", "txt"), EReadError);
    std::string cut = gzipBytes(std::string(5000, 'q'));
    cut.resize(cut.size() / 2);
    writeAll(d + "cut.gz", cut);
    EXPECT_THROW(os->UnzipGZ(d + "cut.gz", "txt"), EReadError);
    EXPECT_THROW(os->UnzipGZ(d + "none.gz", "txt"), EFOpenError);
    // Members one after another are one text; zero bytes after the last are padding, other bytes
    // are no gzip data.
    const struct {
        const char* name;
        std::string bytes;
        const char* text; // nullptr: refused
    } members[] = {
        {"two", gzipBytes("a\n") + gzipBytes("b\n"), "a\r\nb\r\n"},
        {"padded", gzipBytes("a\n") + std::string(8, '\0'), "a\r\n"},
        {"empty member", gzipBytes("a\n") + gzipBytes("") + gzipBytes("c\n"), "a\r\nc\r\n"},
        {"trailing bytes", gzipBytes("a\n") + "garbage", nullptr},
        {"cut second member", gzipBytes("a\n") + gzipBytes(std::string(5000, 'q')).substr(0, 20), nullptr},
    };
    // Accepted rows all write m.txt, so each must replace the longer or shorter text left by the
    // row before it.
    for (const auto& c : members) {
        SCOPED_TRACE(c.name);
        writeAll(d + "m.gz", c.bytes);
        if (!c.text) {
            EXPECT_THROW(os->UnzipGZ(d + "m.gz", "txt"), EReadError);
            continue;
        }
        EXPECT_EQ(os->UnzipGZ(d + "m.gz", "txt"), d + "m.txt");
        EXPECT_EQ(readAll(d + "m.txt"), c.text);
    }
}

TEST_F(DesktopTest, AssociationsAndIcons) {
    const std::string d = dataHome;
    std::filesystem::create_directories(d + "mime");
    std::filesystem::create_directories(d + "applications");
    // Both types claim *.kxt; the one with weight 50 has to win over the one with 10, as only
    // text/x-kxtest has a default program below.
    writeAll(d + "mime/globs2", "# globs\n50:text/x-kxtest:*.kxt\n10:text/x-other:*.kxt\n");
    writeAll(d + "applications/mimeapps.list",
             "[Default Applications]\ntext/x-kxtest=gone.desktop;kxtest.desktop;\n");
    writeAll(d + "applications/kxtest.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c true %f\n");
    // The path from name to program is extension, type, default list, desktop entry, first word of
    // Exec. The entry gone.desktop does not exist and is passed over for the next one in the list.
    const std::string program = os->GetAssociation("report.KXT");
    EXPECT_FALSE(program.empty());
    EXPECT_EQ(program.substr(program.size() - 3), "/sh");
    EXPECT_EQ(os->GetAssociation("kxt"), program);
    EXPECT_EQ(os->GetAssociation("a.unknownext"), "");

    writeAll(d + "one.png", "icon one");
    writeAll(d + "two.png", "icon two");
    EXPECT_TRUE(os->AssociateIcon(1, d + "one.png", "Drawing"));
    // The same picture under another description gives false, and the description written first
    // stays; a different picture gives true again.
    EXPECT_FALSE(os->AssociateIcon(1, d + "one.png", "Other"));
    const std::string ext = os->getEXT(1);
    EXPECT_NE(readAll(d + "mime/packages/KX_" + ext + ".xml").find("<comment>Drawing</comment>"),
              std::string::npos);
    EXPECT_TRUE(os->AssociateIcon(1, d + "two.png", "Drawing"));
    EXPECT_FALSE(os->AssociateIcon(1, d + "missing.png", "Drawing"));
}
