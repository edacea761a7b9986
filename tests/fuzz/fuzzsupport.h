#pragma once
// What every fuzz target shares: the program's setting made once per process (a home folder of its
// own, the application object, no box that waits, core's units started and the environment
// object made), seeds written by the system's own writers, and the check that stops a run.
//
// Seeds: when KX_FUZZ_SEEDS names a folder, the target's seeds are written there as the process
// starts (libFuzzer reads its corpus folders after that), each under the name of its bytes' hash.
#include "forms.h"
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "sysutils.h"
#include "units.h"
#include "winapi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unistd.h>

// A broken promise of a reader: reported like a crash, with the input kept by libFuzzer.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The target's home: in memory where the system offers a memory file system, since the readers'
// writers flush every file they replace, and a flush to a disk costs more than a whole run.
class FuzzHome {
  public:
    FuzzHome() {
        const bool shm = ::access("/dev/shm", W_OK) == 0;
        std::string tmpl = std::string(shm ? "/dev/shm" : "/tmp") + "/kxfuzz-XXXXXX";
        const char* made = ::mkdtemp(tmpl.data());
        path = made ? made : "/tmp";
        ::setenv("HOME", path.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::unsetenv("XDG_CACHE_HOME");
        ::setenv("TMPDIR", path.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::filesystem::create_directories(path + "/Documents");
    }
    ~FuzzHome() {
        std::error_code ec;
        if (path != "/tmp") std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

inline void startFuzzTarget(std::initializer_list<TUnitParts> more = {}) {
    static FuzzHome home;
    // Qt gets no command line of its own: libFuzzer's flags are not for it.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static TApplication app(argc, argv);
    setNonInteractive(true);
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
    });
    initializeUnits(more);
    os = new Tos();
}

// A folder of the target's home, made empty.
inline std::string fuzzDir(const std::string& name) {
    const std::string dir = std::string(std::getenv("HOME")) + "/" + name + "/";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Writes an input as a database file, with no journal or other side file of an earlier input
// left beside it.
inline void writeDatabaseInput(const std::string& file, const std::string& bytes) {
    std::error_code ec;
    for (const char* extra : {"", "-journal", "-wal", "-shm", "-new"}) std::filesystem::remove(file + extra, ec);
    WriteFileBytes(file, bytes);
}

inline std::string fuzzBytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Writes seeds when KX_FUZZ_SEEDS names a folder: make calls add with each seed's bytes.
inline void writeSeeds(const std::function<void(const std::function<void(const std::string&)>&)>& make) {
    const char* dir = std::getenv("KX_FUZZ_SEEDS");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    make([dir](const std::string& bytes) {
        const std::string file = std::string(dir) + "/seed-" + std::to_string(std::hash<std::string>{}(bytes));
        if (!FileExists(file)) WriteFileBytes(file, bytes);
    });
}
