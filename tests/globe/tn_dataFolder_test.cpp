// The one-off move of the old shared data folder into the user's data folder, which the world
// clock and the wall clock both make at their start.
#include "r_base.h"
#include "sysutils.h"
#include "tn_dataFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file holding its text, in a folder made for it.
void writeAll(const std::string& path, const std::string& text) {
    ForceDirectories(ExtractFilePath(path));
    ASSERT_TRUE(WriteFileBytes(path, text)) << path;
}

std::string readAll(const std::string& path) {
    std::string bytes;
    return ReadFileBytes(path, bytes) ? bytes : "(unreadable)";
}

} // namespace

TEST(DataFolder, TheOldSharedFolderMovesOnce) {
    const std::string d = tn_dataFolder::dataFolder();
    const std::string old = tn_dataFolder::oldDataFolder();
    const std::string parent = ExtractFilePath(ExcludeTrailingPathDelimiter(old));
    ASSERT_EQ(ExtractFileName(ExcludeTrailingPathDelimiter(parent)), "Tarnwell");
    ASSERT_EQ(d.substr(d.size() - 23), "Corvath/Tarnwell/Globe/");
    struct Case {
        const char* name;
        std::vector<std::string> oldFiles;   // made in the old folder, each holding its name
        std::vector<std::string> otherPaths; // made besides: folders end in '/'
        std::vector<std::string> moved;      // then in D
        bool oldStays, parentStays, dMade;
    };
    const Case cases[] = {
        {"files move, both folders go",
         {"locations.txt", "notes.txt", "ÄÖ é.txt"},
         {},
         {"locations.txt", "notes.txt", "ÄÖ é.txt"},
         false,
         false,
         true},
        {"an empty old folder goes", {}, {old}, {}, false, false, true},
        {"a file that cannot be copied stays",
         {"locations.txt", "notes.txt"},
         {d + "locations.txt/"},
         {"notes.txt"},
         true,
         true,
         true},
        {"a sub-folder stays with its files",
         {"notes.txt"},
         {old + "sub/inner.txt"},
         {"notes.txt"},
         true,
         true,
         true},
        {"the parent holding more stays",
         {"notes.txt"},
         {parent + "other/"},
         {"notes.txt"},
         false,
         true,
         true},
        // Without the old folder, an empty "Tarnwell" goes all the same and D is not made here.
        {"an empty parent alone goes", {}, {parent}, {}, false, false, false},
        {"nothing there, nothing made", {}, {}, {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::remove_all(parent);
        for (const std::string& f : c.oldFiles) writeAll(old + f, f);
        for (const std::string& p : c.otherPaths)
            if (p.back() == '/')
                fs::create_directories(p);
            else
                writeAll(p, "other");
        tn_dataFolder::moveOldDataFolder();
        for (const std::string& f : c.oldFiles) {
            const bool moved = std::find(c.moved.begin(), c.moved.end(), f) != c.moved.end();
            EXPECT_EQ(fs::exists(old + f), !moved) << f;
            if (moved) {
                EXPECT_EQ(readAll(d + f), f);
            }
        }
        EXPECT_EQ(fs::exists(old), c.oldStays);
        EXPECT_EQ(fs::exists(parent), c.parentStays);
        EXPECT_EQ(fs::exists(d), c.dMade);
    }
    fs::remove_all(d);
    fs::remove_all(parent);
}
