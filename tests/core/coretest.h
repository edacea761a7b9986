#pragma once
// Helpers shared by the core tests: a fresh environment object per test, folders in the test's
// home, and the program log's lines.
#include "r_base.h"
#include "r_log.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Makes the environment object for one test and frees it (with its log) afterwards.
class OsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        delete r_log::log;
        r_log::log = nullptr;
        os = new Tos();
    }
    // Also after a SetUp that skipped before making the environment object.
    void TearDown() override {
        if (os) os->discardchanges = true;
        delete os;
        os = nullptr;
        delete r_log::log;
        r_log::log = nullptr;
    }
};

// A file's bytes, "" when it cannot be read.
inline std::string readAll(const std::string& name) {
    std::string bytes;
    ReadFileBytes(name, bytes);
    return bytes;
}

inline void writeAll(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(WriteFileBytes(name, bytes));
}

// The lines of a list, none for no list.
inline std::vector<std::string> lines(const TStrings* l) {
    std::vector<std::string> out;
    if (l)
        for (int i = 0; i < l->Count(); ++i) out.push_back(l->Strings(i));
    return out;
}

// A new empty folder under the test home, with a trailing separator.
inline std::string freshDir(const std::string& name) {
    const std::string dir = std::string(std::getenv("HOME")) + "/" + name + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<std::string> logLines() {
    std::vector<std::string> out;
    if (const TStringList* l = r_log::log ? r_log::log->lines() : nullptr)
        for (int i = 0; i < l->Count(); ++i) out.push_back(l->Strings(i));
    return out;
}

// The text of a log line after its millisecond stamp.
inline std::string logText(const std::string& line) {
    const size_t sp = line.find(' ');
    return sp == std::string::npos ? line : line.substr(sp + 1);
}
