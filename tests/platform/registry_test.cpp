// The registry stand-in: values the user's programs write under HKEY_CURRENT_USER, kept in the
// user's file, and the keys that stay read-only.
#include "core/filefaults.h"

#include "registry.h"
#include "sysutils.h"
#include "testsupport.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
const char* const desktop = "\\Control Panel\\Desktop";
}

TEST(RegistryWrites, UserValuesRoundTripThroughTheUsersFile) {
    const std::string file = GetEnvironmentVariable("HOME") + "/.config/Corvath/registry.txt";
    const std::string awkward = "a\tb\\c\nd\r=e";
    {
        TRegistry reg(KEY_WRITE);
        reg.setRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(desktop, false));
        reg.WriteString("Wallpaper", awkward);
        reg.WriteString("SCRNSAVE.EXE", "/usr/bin/first");
        reg.WriteString("scrnsave.exe", "/usr/bin/second"); // names ignore case
    }
    EXPECT_TRUE(FileExists(file));
    TRegistry reader;
    reader.setRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reader.OpenKeyReadOnly(desktop));
    EXPECT_EQ(reader.ReadString("wallpaper"), awkward);
    EXPECT_EQ(reader.ReadString("SCRNSAVE.EXE"), "/usr/bin/second");
    // The built keys are still there beside the written values.
    EXPECT_TRUE(reader.KeyExists("\\Control Panel\\Desktop\\WindowMetrics"));

    // Another program's change is seen when a key is opened again.
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, bytes));
    const size_t at = bytes.find("/usr/bin/second");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 15, "/usr/bin/third");
    ASSERT_TRUE(WriteFileAtomic(file, bytes + "a broken line\n"));
    ASSERT_TRUE(reader.OpenKeyReadOnly(desktop));
    EXPECT_EQ(reader.ReadString("SCRNSAVE.EXE"), "/usr/bin/third");

    TRegistry writer(KEY_WRITE);
    writer.setRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(writer.OpenKey(desktop, false));
    EXPECT_TRUE(writer.DeleteValue("SCRNSAVE.EXE"));
    EXPECT_FALSE(writer.DeleteValue("SCRNSAVE.EXE"));
    ASSERT_TRUE(reader.OpenKeyReadOnly(desktop));
    EXPECT_FALSE(reader.ValueExists("SCRNSAVE.EXE"));
    EXPECT_EQ(reader.ReadString("Wallpaper"), awkward);
}

TEST(RegistryWrites, WhatIsNotWritable) {
    TRegistry machine(KEY_WRITE);
    machine.setRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.OpenKey("\\SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation", false));
    TRegistry user(KEY_WRITE);
    user.setRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(user.OpenKey("\\Software\\Nobody", false));
    EXPECT_TRUE(user.OpenKey("\\Software\\Somebody", true));
    // A key opened for reading takes no writes, and a built value cannot be removed.
    TRegistry reader;
    reader.setRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\Control Panel\\Desktop\\WindowMetrics"));
    EXPECT_THROW(reader.WriteString("AppliedDPI", "1"), ERegistryException);
    TRegistry writer(KEY_WRITE);
    writer.setRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(writer.OpenKey("\\Control Panel\\Desktop\\WindowMetrics", false));
    EXPECT_FALSE(writer.DeleteValue("AppliedDPI"));
    EXPECT_NO_THROW(static_cast<void>(reader.ReadInteger("AppliedDPI")));
}

TEST(RegistryWrites, LinesThatHoldNoValueAndAFileThatCannotBeReadAreKept) {
    const std::string file = GetEnvironmentVariable("HOME") + "/.config/Corvath/registry.txt";
    std::vector<std::string> logged;
    setMessageLogger([&](const std::string& line) { logged.push_back(line); });
    const std::string others = "# the user's note\nSoftware\\Other\tonly two fields\n";
    // Key paths are written with their backslashes doubled.
    const std::string wallpaper = "Control Panel\\\\Desktop\tWallpaper\t/w.png\n";
    ASSERT_TRUE(WriteFileAtomic(file, wallpaper + others));
    TRegistry writer(KEY_WRITE);
    writer.setRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(writer.OpenKey(desktop, false));
    writer.WriteString("SCRNSAVE.EXE", "/usr/bin/saver");
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, bytes));
    EXPECT_EQ(bytes, wallpaper + others + "Control Panel\\\\Desktop\tSCRNSAVE.EXE\t/usr/bin/saver\n");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], file + ": 2 lines hold no value and are kept as written");

    // A file this program may not read is not written over (with every value it holds lost).
    std::filesystem::permissions(file, std::filesystem::perms::none);
    {
        const WithoutFilePowers asAUser;
        EXPECT_THROW(writer.WriteString("SCRNSAVE.EXE", "/usr/bin/other"), ERegistryException);
        EXPECT_FALSE(writer.DeleteValue("Wallpaper"));
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string after;
    ASSERT_TRUE(ReadFileBytes(file, after));
    EXPECT_EQ(after, bytes);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[1], file + " cannot be read: it is left as it is, and \"SCRNSAVE.EXE\" is not stored");
    setMessageLogger(nullptr);
}
