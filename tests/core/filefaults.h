#pragma once
// Simulated write failures for the tests of files that are replaced whole: a disk that fills up
// after a few bytes (works for root as well), and the files a folder holds; and files that cannot
// be opened, for root as well.
#include <csignal>
#include <linux/capability.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// While it lives, this thread opens files as an ordinary user would: the superuser's powers to
// read and write past a file's permissions are set aside (and taken back at the end), so that a
// file of mode 000 cannot be opened. Without those powers to begin with it changes nothing.
class WithoutFilePowers {
  public:
    WithoutFilePowers() {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutFilePowers() {
        if (active) syscall(SYS_capset, &header, saved);
    }
    WithoutFilePowers(const WithoutFilePowers&) = delete;
    WithoutFilePowers& operator=(const WithoutFilePowers&) = delete;
    bool active = false;

  private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
};
