#pragma once
// Shared by the test mains: every test program runs with a home folder of its own, so that the
// user's real Documents and data folders are never touched, and removes it at the end. A death
// test's child (this program started again by the test framework, ending without destructors)
// works in its parent's home, which the parent removes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

class TestHome {
  public:
    TestHome() {
        const char* home = std::getenv("HOME");
        if (deathTestChild() && home && std::filesystem::is_directory(home)) {
            path = home;
        } else {
            char tmpl[] = "/tmp/kxtest-XXXXXX";
            const char* made = ::mkdtemp(tmpl);
            path = made ? made : "/tmp";
            owned = made != nullptr;
            ::setenv("HOME", path.c_str(), 1);
        }
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::filesystem::create_directories(path + "/Documents");
    }
    ~TestHome() {
        std::error_code ec;
        if (owned) std::filesystem::remove_all(path, ec);
    }
    std::string path;
    bool owned = false;

  private:
    static bool deathTestChild() {
        std::ifstream f("/proc/self/cmdline", std::ios::binary);
        const std::string args((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return args.find("--gtest_internal_run_death_test") != std::string::npos;
    }
};

// The bytes of a cursor file (Xcursor format, every number 32-bit little-endian): one image per
// entry, of side x side pixels of the premultiplied ARGB value pixel (with cover, only the top-left
// cover x cover pixels; the others are transparent), with its nominal size and hot spot.
struct XcursorImage {
    uint32_t nominal = 32;
    uint32_t side = 32;
    uint32_t pixel = 0xFF0000FF;
    uint32_t hotX = 0, hotY = 0;
    uint32_t cover = 0;
};

inline std::string xcursorBytes(const std::vector<XcursorImage>& images) {
    std::string b;
    auto put = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b = "Xcur";
    put(16);                                   // header length
    put(0x10000);                              // version
    put(static_cast<uint32_t>(images.size())); // table entries
    uint32_t pos = 16 + 12 * static_cast<uint32_t>(images.size());
    for (const XcursorImage& im : images) {
        put(0xFFFD0002); // an image
        put(im.nominal);
        put(pos);
        pos += 36 + 4 * im.side * im.side;
    }
    for (const XcursorImage& im : images) {
        for (uint32_t v : {36u, 0xFFFD0002u, im.nominal, 1u, im.side, im.side, im.hotX, im.hotY, 50u}) put(v);
        const uint32_t cover = im.cover ? im.cover : im.side;
        for (uint32_t y = 0; y < im.side; ++y)
            for (uint32_t x = 0; x < im.side; ++x) put(x < cover && y < cover ? im.pixel : 0);
    }
    return b;
}

// Whether the program runs on an X display through Qt's xcb platform, as the test suites named
// Xvfb* run (under xvfb-run); the others run offscreen.
inline bool onTheDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return display && *display && platform && std::string(platform) == "xcb";
}

// The start of a test that needs a display: without one it skips, except where the environment
// variable CI is set (not empty), where it fails, so that a run meant to make its pictures cannot
// pass without them. A macro, as skipping and failing return from the test body.
#define KX_NEEDS_DISPLAY()                                                                                   \
    do {                                                                                                     \
        if (!onTheDisplay()) {                                                                               \
            const char* ci = std::getenv("CI");                                                              \
            if (ci && *ci)                                                                                   \
                FAIL() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb), and CI is set";           \
            GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";                        \
        }                                                                                                    \
    } while (false)

// Sets an environment variable for a scope and puts back what it was.
struct EnvVar {
    EnvVar(const char* n, const std::string& value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        ::setenv(n, value.c_str(), 1);
    }
    ~EnvVar() {
        if (had)
            ::setenv(name, old.c_str(), 1);
        else
            ::unsetenv(name);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;
    const char* name;
    bool had = false;
    std::string old;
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
