// The environment object's text and number rules against models written apart from the library
// (tests/data/reference): Python's str and ICU for characters, case and lengths, Python's decimal
// arithmetic for the rounding of fixed decimals, on fixed and on seeded random inputs.
#include "coretest.h"
#include "reference.h"

#include "unicode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

class ReferenceTest : public OsTest {
  protected:
    std::string out = freshDir("reference") + "cases.txt";
};

double fromBits(const std::string& hex) {
    return std::bit_cast<double>(static_cast<uint64_t>(std::stoull(hex, nullptr, 16)));
}

std::string bitsOf(double d) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(d)));
    return buf;
}

// The library's side of one case of textmodel.py.
std::string textResult(Tos& o, const std::string& op, const std::vector<std::string>& a) {
    if (op == "tokens") {
        std::string s = a[0];
        std::string result;
        for (bool first = true; !s.empty(); first = false) {
            size_t k = 0;
            const std::string token = o.GetnextEx(s, utf8Next(a[1], k));
            result += (first ? "" : "\x1f") + token;
        }
        return result;
    }
    if (op == "getLast") {
        std::string s = a[0];
        const std::string t = o.getLast(s, U',');
        return t + "\x1f" + s;
    }
    if (op == "Trim") return o.Trim(a[0]);
    if (op == "Bartext") return o.Bartext(a[0]);
    if (op == "encodeToHTML") return o.encodeToHTML(a[0]);
    if (op == "IsWideString") return o.IsWideString(a[0]) ? "1" : "0";
    if (op == "length") return std::to_string(utf8Length(a[0]));
    if (op == "decodeFromHTML") return o.decodeFromHTML(a[0]);
    if (op == "StrEqual") return o.StrEqual(a[0], a[1]) ? "1" : "0";
    if (op == "hexToStr") return o.hexToStr(a[0]);
    if (op == "UniqueName") {
        TStringList list;
        if (!a[0].empty()) list.setText(a[0]);
        return o.UniqueName(&list, a[1], std::stoi(a[2]));
    }
    return "unknown operation " + op;
}

TEST_F(ReferenceTest, TextRulesAsThePythonModelHasThem) {
    const auto cases = referenceCases("textmodel.py", "7102 400", out);
    ASSERT_GT(cases.size(), 1000u) << (cases.empty() ? "" : cases[0][0]);
    int failures = 0;
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (size_t k = 1; k + 1 < c.size(); ++k) args.push_back(unhex(c[k]));
        const std::string expected = unhex(c.back());
        const std::string got = textResult(*os, c[0], args);
        if (got != expected && ++failures <= 20)
            ADD_FAILURE() << c[0] << "(" << shown(args.empty() ? "" : args[0])
                          << (args.size() > 1 ? ", " + shown(args[1]) : "") << "): " << shown(got)
                          << ", the model " << shown(expected);
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(ReferenceTest, NumberTextsAsPythonsDecimalsHaveThem) {
    const auto cases = referenceCases("numbermodel.py", "7102 600", out);
    ASSERT_GT(cases.size(), 1000u) << (cases.empty() ? "" : cases[0][0]);
    int failures = 0;
    for (const auto& c : cases) {
        std::string got, expected = c.back(), what;
        if (c[0] == "DoubleToStrUK") {
            got = os->DoubleToStrUK(fromBits(c[1]), std::stoi(c[2]));
            what = c[0] + "(" + bitsOf(fromBits(c[1])) + ", " + c[2] + ")";
        } else if (c[0] == "getdecplaces") {
            got = std::to_string(os->getdecplaces(fromBits(c[1]), std::stoi(c[2])));
            what = c[0] + "(" + c[1] + ", " + c[2] + ")";
        } else if (c[0] == "StrToDouble") {
            size_t k = 0;
            os->decimalseparator = utf8Next(unhex(c[2]), k);
            k = 0;
            os->thousandseparator = utf8Next(unhex(c[3]), k);
            double d = 0;
            got = os->StrToDouble(unhex(c[1]), d) ? bitsOf(d) : "-";
            what = c[0] + "(" + shown(unhex(c[1])) + " with " + shown(unhex(c[2])) + shown(unhex(c[3])) + ")";
        } else {
            got = "unknown operation " + c[0];
        }
        if (got != expected && ++failures <= 20)
            ADD_FAILURE() << what << ": " << got << ", the model " << expected;
    }
    EXPECT_EQ(failures, 0);
}

} // namespace

// ---- the file system, as coreutils and find see it ----

namespace {

using Names = std::vector<std::string>;

Names sorted(Names v) {
    std::sort(v.begin(), v.end());
    return v;
}

Names linesOf(const TStrings& l) {
    Names out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l.Strings(i));
    return out;
}

// Names as messages show them.
std::string shownAll(const Names& v) {
    std::string out;
    for (const std::string& n : v) out += "[" + shown(n) + "] ";
    return out;
}

// A folder of awkward names: blanks, a character beyond ASCII, a byte that is not UTF-8, a name of
// 255 bytes, a hidden file and folder, a pipe, links to a file, to nothing, to a sibling folder,
// back to the folder itself and to its parent, and a chain of 40 folders.
std::string awkwardTree(const std::string& top) {
    namespace fs = std::filesystem;
    const std::string root = top + "root/";
    fs::create_directories(root + "sub dir");
    fs::create_directories(root + ".hidden dir");
    std::string deep = root + "sub dir/";
    for (int i = 0; i < 40; ++i) {
        deep += "level " + std::to_string(i) + "/";
        fs::create_directories(deep);
        WriteFileBytes(deep + "f" + std::to_string(i) + ".txt", std::string(static_cast<size_t>(i), 'd'));
    }
    const std::string n255 = std::string(251, 'n') + ".txt";
    const std::pair<std::string, size_t> files[] = {
        {"a file.txt", 10},
        {"B.TXT", 20},
        {"c.csv", 3},
        {"noext", 4},
        {".hidden.txt", 5},
        {"caf\xc3\xa9.txt", 6},
        {"bad\xff.txt", 7},
        {n255, 8},
        {"sub dir/inner.txt", 9},
        {".hidden dir/h.txt", 1},
        {"x.tar.gz", 11},
    };
    for (const auto& [name, size] : files) WriteFileBytes(root + name, std::string(size, 'x'));
    ::mkfifo((root + "pipe.txt").c_str(), 0600);
    fs::create_symlink("a file.txt", root + "link to file.txt");
    fs::create_symlink("nowhere", root + "dangling.txt");
    fs::create_directory_symlink("sub dir", root + "linked dir");
    fs::create_directory_symlink(".", root + "loop");
    fs::create_directory_symlink("..", root + "sub dir/up");
    return root;
}

} // namespace

// Listings, sizes and tests of names against find and test; the recursive listings and the copy
// of a tree against find -L, which follows links and leaves out what would loop.
TEST_F(ReferenceTest, FilesAndFoldersAsFindAndTestSeeThem) {
    const std::string top = freshDir("fsref");
    const std::string root = awkwardTree(top);
    const std::string o = top + "out";
    std::string err;
    // The visible entries of root: find's names with -maxdepth 1, hidden ones left out.
    const std::string one = "cd \"$1\" && find -L . -mindepth 1 -maxdepth 1 ! -name '.*' ";
    struct Listing {
        const char* name;
        const char* ext;
        const char* findTest;
    };
    const Listing listings[] = {
        {"every file", "*", "-type f"},
        {"txt", "txt", "-type f -iname '*.txt'"},
        {"txt and csv", "txt,csv", "-type f \\( -iname '*.txt' -o -iname '*.csv' \\)"},
        {"no extension", "", "-type f ! -name '*.*'"},
    };
    TStringList items;
    for (const Listing& l : listings) {
        SCOPED_TRACE(l.name);
        const Names expected = toolItems(one + l.findTest + " -printf '%P\\0'", {root}, o, &err);
        ASSERT_FALSE(expected.empty()) << err;
        os->ShortFileList(root, l.ext, &items);
        EXPECT_EQ(sorted(linesOf(items)), sorted(expected))
            << shownAll(linesOf(items)) << "| find: " << shownAll(expected);
    }
    // Subfolders as the folder lists them: a link to a folder is one, a link back to itself too.
    const Names folders =
        toolItems("cd \"$1\" && find . -mindepth 1 -maxdepth 1 ! -name '.*' \\( -type d -o -xtype d \\) "
                  "-printf '%P\\0'",
                  {root}, o, &err);
    os->SubDirListShort(root, &items);
    EXPECT_EQ(sorted(linesOf(items)), sorted(folders)) << shownAll(linesOf(items));

    // Each entry as find -L sees it: its kind (f a regular file, d a folder, p a pipe, l a link
    // that leads nowhere or round) and size, links followed. Names never pass the shell.
    const Names entries =
        toolItems("cd \"$1\" && find -L . -mindepth 1 -maxdepth 1 -printf '%P\\0%y\\0%s\\0'", {root}, o);
    ASSERT_GE(entries.size(), 45u);
    for (size_t k = 0; k + 2 < entries.size(); k += 3) {
        const std::string& name = entries[k];
        const std::string& kind = entries[k + 1];
        SCOPED_TRACE(shown(name) + " " + kind);
        const std::string path = root + name;
        EXPECT_EQ(os->FileExists(path), kind == "f");
        EXPECT_EQ(os->DirectoryExists(path), kind == "d");
        if (kind == "f") {
            EXPECT_EQ(std::to_string(os->getfilesize(path)), entries[k + 2]);
        }
    }

    // Down the tree: every visible file, through linked folders, loops left out.
    const std::string tree = "cd \"$1\" && find -L . -mindepth 1 \\( -name '.*' -prune \\) -o ";
    const Names txt = toolItems(tree + "-type f -iname '*.txt' -printf '%P\\0'", {root}, o, &err);
    EXPECT_NE(err.find("loop"), std::string::npos) << "find met the loops: " << err;
    os->FileListWithSubdirs(root, "", "txt", &items);
    Names got;
    for (const std::string& n : linesOf(items)) got.push_back(n.substr(root.size()));
    EXPECT_EQ(sorted(got), sorted(txt)) << shownAll(got);
    EXPECT_EQ(os->FileCountWithSubdirs(root, "txt"), static_cast<int>(txt.size()));

    // The copy holds what find -L finds, folders and files with their sizes, and nothing else.
    const std::string copy = top + "copy";
    os->copyDirectory(root, copy);
    const Names source = toolItems(tree + "\\( -type f -o -type d \\) -printf '%y %P %s\\0'", {root}, o);
    const Names copied = toolItems("cd \"$1\" && find . -mindepth 1 -printf '%y %P %s\\0'", {copy}, o);
    auto withoutFolderSizes = [](Names v) {
        for (std::string& s : v)
            if (s[0] == 'd') s = s.substr(0, s.rfind(' '));
        return sorted(v);
    };
    EXPECT_EQ(withoutFolderSizes(copied), withoutFolderSizes(source)) << shownAll(copied);
    EXPECT_TRUE(os->clearDirectory(copy, true));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(std::filesystem::exists(root + "sub dir/inner.txt")) << "the links were not followed";
}

// ---- special folders, as xdg-user-dir names them ----

// The Documents folder (special folder 5) is the one xdg-user-dir names from the user's
// user-dirs.dirs, however it is written there.
TEST_F(ReferenceTest, DocumentsFolderAsXdgUserDirNamesIt) {
    if (!FileExists("/usr/bin/xdg-user-dir")) GTEST_SKIP() << "no xdg-user-dir";
    const std::string config = freshDir("xdgconfig");
    const std::string home = std::getenv("HOME");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    struct Case {
        const char* name;
        std::string line; // the line of user-dirs.dirs
    };
    const Case cases[] = {
        {"under the home folder", "XDG_DOCUMENTS_DIR=\"$HOME/My Docs\""},
        {"beyond ASCII", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente \xc3\xbc\""},
        {"absolute", "XDG_DOCUMENTS_DIR=\"" + config + "abs docs\""},
        {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME/\""},
        {"the last of two lines", "XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\""},
        {"among the others",
         "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Texts\"\nXDG_MUSIC_DIR=\"$HOME/M\""},
        {"an escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\""},
        {"braces", "XDG_DOCUMENTS_DIR=\"${HOME}/braced/./x/..\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(config + "user-dirs.dirs", "# written by the test\n" + c.line + "\n");
        const Names named = toolItems("xdg-user-dir DOCUMENTS | tr '\\n' '\\0'", {}, config + "out");
        ASSERT_EQ(named.size(), 1u);
        std::string expected = named[0];
        if (expected.back() != '/') expected += '/';
        EXPECT_EQ(os->LocationOf(5), expected);
    }
    // A value that names no folder (empty) or none that stands on its own (relative) is taken as
    // no value: the Documents folder under the home folder, where xdg-user-dir would give the home
    // folder itself or the relative name; so is no file at all.
    for (const char* line : {"XDG_DOCUMENTS_DIR=\"\"", "XDG_DOCUMENTS_DIR=\"Docs\""}) {
        SCOPED_TRACE(line);
        WriteFileBytes(config + "user-dirs.dirs", std::string(line) + "\n");
        EXPECT_EQ(os->LocationOf(5), home + "/Documents/");
    }
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(os->LocationOf(5), home + "/Documents/");
}
