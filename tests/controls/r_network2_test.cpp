/*
 * Checks the access functions, the drive list of TnetMan and the folder browser against real
 * files, folders and mounts. The file tests work in a folder from freshDir and change its modes to
 * see the answers change. The drive list is compared with what findmnt reports, where that tool
 * can be run. Browser answers are queued before selectDir is called, and a callback copies the
 * view it receives for the checks that follow.
 */
#include "controlstest.h"
#include "r_browse.h"
#include "r_network2.h"

#include "dialogs.h"
#include "security.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

TEST_F(OsTest, AccessToFilesAndFolders) {
    const std::string dir = freshDir("access");
    writeAll(dir + "a.txt", "x");
    EXPECT_FALSE(WriteAccess(dir + "missing.txt"));
    EXPECT_FALSE(ReadAccess(dir + "missing.txt"));
    EXPECT_TRUE(WriteAccess(std::getenv("HOME")));
    EXPECT_TRUE(ReadAccess(dir + "a.txt"));
    // The result must equal the whole mask asked for, so a grant of just one of the two rights
    // fails.
    EXPECT_EQ(CheckFileAccess(dir + "a.txt", FILE_GENERIC_READ | FILE_GENERIC_WRITE),
              FILE_GENERIC_READ | FILE_GENERIC_WRITE);
    // Permissions bind everyone but the superuser, who may read and write anything.
    if (::geteuid() == 0) return;
    ::chmod((dir + "a.txt").c_str(), 0400);
    EXPECT_TRUE(ReadAccess(dir + "a.txt"));
    EXPECT_FALSE(WriteAccess(dir + "a.txt"));
    // A folder that cannot be searched can be neither read nor written.
    ::chmod(dir.c_str(), 0600);
    // Mode 0600 still has the owner's read and write bits, so the refusal has to come from the
    // missing search bit.
    EXPECT_FALSE(ReadAccess(dir));
    EXPECT_FALSE(WriteAccess(dir));
    ::chmod(dir.c_str(), 0700);
}

TEST_F(FormTest, DrivesAreTheMountedFileSystems) {
    TnetMan net(form.get());
    EXPECT_FALSE(net.Visible());
    EXPECT_EQ(net.name, ComputerName());
    EXPECT_FALSE(net.name.empty());
    EXPECT_EQ(net.computers->Count(), 0);
    EXPECT_EQ(net.shares->Count(), 0);
    ASSERT_GT(net.drives->Count(), 0);
    EXPECT_EQ(net.drives->Strings(0), "/");
    for (int i = 0; i < net.drives->Count(); ++i) {
        SCOPED_TRACE(net.drives->Strings(i));
        EXPECT_EQ(net.drives->Strings(i).back(), '/');
        EXPECT_TRUE(DirectoryExists(net.drives->Strings(i)));
    }
    // util-linux's reading of the mount table: "/" first, then each mount point of a device-backed
    // file system that is a folder, once, in the order mounted.
    if (std::system("findmnt --version > /dev/null 2>&1") != 0) return;
    const std::string dir = freshDir("mounts");
    ASSERT_EQ(std::system(("findmnt -rn -o SOURCE,TARGET > '" + dir + "mounts.txt'").c_str()), 0);
    std::vector<std::string> expected = {"/"};
    std::string table = readAll(dir + "mounts.txt");
    // Raw findmnt output writes a blank in a path as \x20, so "my\x20disk" becomes "my disk".
    // Adding 3 to i, with the loop's own step, passes all four characters.
    const auto unescaped = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
                out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    for (std::string line; !table.empty();) {
        line = os->GetnextEx(table, U'\n');
        // Split before unescaping, or a blank inside a path would look like the separator. What
        // remains in line is the target.
        const std::string source = unescaped(os->GetnextEx(line, U' '));
        const std::string target = unescaped(line);
        if (source.rfind("/dev/", 0) != 0 || target == "/" || !std::filesystem::is_directory(target))
            continue;
        if (std::find(expected.begin(), expected.end(), target + "/") == expected.end())
            expected.push_back(target + "/");
    }
    EXPECT_EQ(lines(net.drives.get()), expected);
}

TEST_F(OsTest, AFolderChosenOrNot) {
    const std::string dir = freshDir("browse");
    std::string folder = "/kept";
    // Nothing queued: the browser is cancelled without being shown.
    EXPECT_FALSE(selectDir("Choose a folder", dir, folder));
    EXPECT_EQ(folder, "/kept");
    TFileDialogView seen;
    QueueFileDialogAnswer({false, {}, 0, [&](const TFileDialogView& v) { seen = v; }});
    EXPECT_FALSE(selectDir("Choose a folder", dir, folder, true));
    EXPECT_EQ(folder, "/kept");
    EXPECT_EQ(seen.kind, fdkFolder);
    EXPECT_EQ(seen.title, "Choose a folder");
    EXPECT_EQ(seen.folder, dir);
    EXPECT_FALSE(seen.readOnly);
    EXPECT_EQ(lg_StartFolder, dir);
    // The chosen folder comes back without its trailing slash, and an empty start folder is passed
    // on as empty.
    QueueFileDialogAnswer({true, {dir + "maps/"}, 0, [&](const TFileDialogView& v) { seen = v; }});
    EXPECT_TRUE(selectDir("Choose a folder", "", folder));
    EXPECT_EQ(folder, dir + "maps");
    EXPECT_TRUE(seen.readOnly); // no new folders
    EXPECT_TRUE(seen.folder.empty());
    // Both queued answers were used up, so none is left for a later test.
    EXPECT_EQ(QueuedFileDialogAnswers(), 0);
}
