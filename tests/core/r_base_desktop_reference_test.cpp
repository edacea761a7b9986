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
