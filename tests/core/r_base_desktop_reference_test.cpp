// The file-type table and the gzip reader against other tools (tools/refdata.sh): files of known
// kinds written by Pillow, Python's modules, openpyxl and pyshp, named as those tools name them,
// with libmagic's verdict on their bytes and the shared MIME database's on extensions; gzip
// files, single and of several members, whole and damaged, with Python's gzip module's reading.
#include "coretest.h"
#include "refdata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class DesktopReference : public OsTest {};

namespace {

std::vector<std::string> splitOn(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);) out.push_back(part);
    return out;
}

} // namespace

// The table's code for a file's name gives an extension that libmagic knows for the file's bytes
// (where libmagic knows extensions), and the MIME database gives that extension the MIME type that
// libmagic finds in the bytes (or one it stands for).
TEST_F(DesktopReference, FileTypesAgreeWithLibmagicAndTheMimeDatabase) {
    KX_NEEDS_REF("desktop/index.tsv");
    std::map<std::string, std::string> globs, aliases;
    std::vector<std::vector<std::string>> files;
    for (const auto& r : refRows("desktop/index.tsv")) {
        if (r[0] == "glob") globs[r[1]] = r[2];
        if (r[0] == "alias") aliases.emplace(r[1], r[2]);
        if (r[0] == "file") files.push_back(r);
    }
    auto canonical = [&](std::string mime) {
        for (int i = 0; i < 4 && aliases.count(mime); ++i) mime = aliases[mime];
        return mime;
    };
    int known = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f[1]);
        const int code = os->getFileType(refDataDir() + "desktop/files/" + f[1]);
        const std::string ext = LowerCase(os->getEXT(code));
        if (code == 0) continue; // a kind the table has no row for (the shapefile's index)
        if (f[3] != "???") {
            const std::vector<std::string> exts = splitOn(f[3], '/');
            EXPECT_NE(std::find(exts.begin(), exts.end(), ext), exts.end())
                << "the table's extension " << ext;
            ++known;
        }
        if (globs.count(ext) && f[2] != "application/octet-stream" && f[2] != "text/plain") {
            EXPECT_EQ(canonical(globs[ext]), canonical(f[2]))
                << "the MIME database gives ." << ext << " " << globs[ext] << ", libmagic finds " << f[2];
        }
        // Raster pictures are of the bitmap class (the table keeps GIF, code 161, apart).
        if (f[2] == "image/png" || f[2] == "image/jpeg" || f[2] == "image/bmp" || f[2] == "image/tiff") {
            EXPECT_EQ(os->FileClass(code), file_class_bitmap);
        }
    }
    EXPECT_GT(known, 10);
}

// Python's gzip module reads every member of a file and refuses what is not gzip data, a cut
// member, a wrong check sum and bytes after the last member that are not padding; the reader
// gives the same lines or raises.
TEST_F(DesktopReference, GzipFilesReadAsPythonReadsThem) {
    KX_NEEDS_REF("desktop/index.tsv");
    const std::string dir = freshDir("gzipref");
    int read = 0, refused = 0;
    for (const auto& r : refRows("desktop/index.tsv")) {
        if (r[0] != "gzip") continue;
        SCOPED_TRACE(r[1]);
        const std::string name = dir + r[1];
        writeAll(name, readAll(refDataDir() + "desktop/gzip/" + r[1]));
        if (r[2] != "ok") {
            ++refused;
            EXPECT_ANY_THROW(os->UnzipGZ(name, "txt"));
            continue;
        }
        ++read;
        std::string out;
        ASSERT_NO_THROW(out = os->UnzipGZ(name, "txt"));
        TStringList got;
        ASSERT_TRUE(got.LoadFromFile(out));
        std::ifstream expected(refDataDir() + "desktop/gzip/" + r[1].substr(0, r[1].size() - 3) + ".lines");
        std::vector<std::string> want;
        for (std::string line; std::getline(expected, line);) want.push_back(line);
        EXPECT_EQ(lines(&got), want);
    }
    EXPECT_GT(read, 5);
    EXPECT_GT(refused, 2);
}

// The program that opens each file type, against GLib's Gio on a desktop made by tools/refdata.sh
// (its own desktop entries, application lists and the MIME cache of update-desktop-database, the
// system's MIME database): every extension whose type the desktop names, and a few of those each
// program gets through a parent type or none gets, by the name "file." + extension.
// Also names its MIME type where a case-sensitive pattern and one that ignores case compete.
TEST_F(DesktopReference, AssociationsAsGioFindsThem) {
    KX_NEEDS_REF("assoc.tsv");
    const std::string root = refDataDir() + "assoc";
    struct Env {
        std::vector<std::pair<std::string, std::string>> kept;
        void set(const char* name, const std::string& value) {
            const char* old = std::getenv(name);
            kept.emplace_back(name, old ? std::string(1, '=') + old : "");
            setenv(name, value.c_str(), 1);
        }
        ~Env() {
            for (const auto& [name, old] : kept)
                if (old.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), old.c_str() + 1, 1);
        }
    } env;
    env.set("PATH", "/usr/bin:/bin");
    env.set("XDG_DATA_HOME", root + "/home");
    env.set("XDG_DATA_DIRS", root + "/data:" + root + "/share");
    env.set("XDG_CONFIG_HOME", root + "/config");
    env.set("XDG_CONFIG_DIRS", root + "/etc");
    // Extensions are matched without regard to case, as on the system these programs were made for:
    // a name in capitals is looked up as its small letters are, where Gio would honour the case
    // of a case-sensitive pattern (*.C for C++ sources).
    const auto table = refRows("assoc.tsv");
    std::map<std::string, std::string> bySmallLetters;
    for (const auto& r : table)
        if (r[0] == LowerCase(r[0])) bySmallLetters[r[0]] = r[2];
    int found = 0, rows = 0;
    for (const auto& r : table) {
        // The extension is what follows the last dot (data.csv.gz is gzip data), where the desktop
        // matches whole patterns such as *.tar.gz.
        if (r[0].find('.') != std::string::npos) continue;
        ++rows;
        std::string want = bySmallLetters.count(LowerCase(r[0])) ? bySmallLetters[LowerCase(r[0])] : r[2];
        if (want == "-") want.clear();
        if (want.compare(0, 2, "@/") == 0) want = root + want.substr(1);
        found += !want.empty();
        EXPECT_EQ(os->GetAssociation("file." + r[0]), want) << r[0] << " (" << r[1] << ")";
    }
    EXPECT_GT(rows, 50);
    EXPECT_GT(found, 40);
}
