#pragma once
// Simulated write failures for the tests of files that are replaced whole: a disk that fills up
// after a few bytes (works for root as well), and the files a folder holds.
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

// While it lives, no file of this process may grow past limit bytes: writes beyond fail with
// EFBIG, as on a full disk.
class FullDisk {
  public:
    explicit FullDisk(rlim_t limit) {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit l = old;
        l.rlim_cur = limit;
        active = setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    ~FullDisk() {
        if (active) setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool active = false;

  private:
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
};

inline std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// Whether a folder without write permission stops this process (not so for root).
inline bool permissionsApply() {
    return geteuid() != 0;
}
