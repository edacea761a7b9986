#pragma once
// Shared by the test mains: every test program runs with a home folder of its own, so that the
// user's real Documents and data folders are never touched, and removes it at the end.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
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

// While it lives, the process may map only extra bytes more than it has mapped now: larger
// allocations fail as on a machine whose memory has run out. AddressSanitizer's allocator reports
// an allocation that fails instead of returning nothing, so under it there is no limit and
// usable is false: the tests that need one skip. The C library may still serve requests of up to
// 64 MB from the heaps of other threads, which are mapped already: a request meant to fail must
// be larger.
class MemoryLimit {
  public:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool supported = false;
#else
    static constexpr bool supported = true;
#endif
    explicit MemoryLimit(size_t extra) {
#if defined(__SANITIZE_ADDRESS__)
        (void)extra;
#else
        unsigned long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        if (pages == 0 || getrlimit(RLIMIT_AS, &old) != 0) return;
        rlimit l = old;
        l.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
        if (old.rlim_max != RLIM_INFINITY && l.rlim_cur > old.rlim_max) return;
        usable = setrlimit(RLIMIT_AS, &l) == 0;
#endif
    }
    ~MemoryLimit() {
        if (usable) setrlimit(RLIMIT_AS, &old);
    }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;
    bool usable = false;

  private:
    rlimit old{};
};
