#pragma once
// Shared by the test mains: every test program runs with a home folder of its own, so that the
// user's real Documents and data folders are never touched, and removes it at the end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class TestHome {
  public:
    TestHome() {
        char tmpl[] = "/tmp/kxtest-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        path = made ? made : "/tmp";
        ::setenv("HOME", path.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::filesystem::create_directories(path + "/Documents");
    }
    ~TestHome() {
        std::error_code ec;
        if (path != "/tmp") std::filesystem::remove_all(path, ec);
    }
    std::string path;
};
