// The registry stand-in: values the user's programs write under HKEY_CURRENT_USER, kept in the
// user's file, and the keys that stay read-only.
#include "registry.h"
#include "sysutils.h"
#include "testsupport.h"

#include <gtest/gtest.h>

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
