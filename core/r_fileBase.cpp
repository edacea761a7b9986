#include "r_fileBase.h"

#include "sysutils.h"
#include "winapi.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace r_fileBase {

// A date-time value rounded down to what a DOS file date can hold: even seconds, years 1980-2107.
TDateTime dosResolution(TDateTime dt) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    if (y < 1980) return EncodeDate(1980, 1, 1);
    if (y > 2107) return EncodeDate(2107, 12, 31) + EncodeTime(23, 59, 58, 0);
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s - s % 2, 0);
}

namespace {

bool isHandle(int f) { return f >= 0; }

} // namespace

std::string LocationOf(int csidl) {
    std::string path = SpecialFolderPath(csidl);
    if (!path.empty() && path.back() != PathDelim) path += PathDelim;
    return path;
}

std::string LocationOfProgramData() { return LocationOf(CSIDL_COMMON_APPDATA); }

bool FileExists(const std::string& name) {
    // Only a regular file: a pipe or a device is no file to read (a pipe would hold its reader
    // until someone writes, a device may never end).
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExtractFilePath(const std::string& name) {
    const size_t p = name.find_last_of("\\/");
    return p == std::string::npos ? name : name.substr(0, p + 1);
}

bool fileOpen(int& f, const std::string& name) {
    // Opened without waiting, so that a pipe does not hold the caller until someone writes to it;
    // anything but a regular file is refused, as a folder is by the system the layer was made for.
    f = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!isHandle(f)) return false;
    struct stat st {};
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(f);
        f = -1;
        errno = why;
        return false;
    }
    ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK);
    return true;
}

std::string openError(const std::string& name) {
    // As fileOpen has it: without waiting on a pipe, and anything but a regular file refused.
    int f = -1;
    if (fileOpen(f, name)) {
        FileClose(f);
        return {};
    }
    return std::strerror(errno);
}

namespace {

std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return S_ISREG(mode) ? std::string() : "not a plain file";
}

std::string megabytes(int64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

} // namespace

std::string notAFile(const std::string& name) {
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0) return {};
    return kindOf(st.st_mode);
}

bool readPlainFile(const std::string& name, std::string& bytes, int64_t maxBytes, std::string& why) {
    bytes.clear();
    why.clear();
    const int f = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!isHandle(f)) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(f, &st) != 0) {
        why = std::strerror(errno);
    } else if (const std::string kind = kindOf(st.st_mode); !kind.empty()) {
        why = "it is " + kind + ", not a file";
    } else if (st.st_size > maxBytes) {
        why = "it holds " + megabytes(st.st_size) + ", more than the " + megabytes(maxBytes) + " it may hold";
    } else {
        bytes.reserve(static_cast<size_t>(st.st_size));
        char block[1 << 16];
        for (;;) {
            const ssize_t n = ::read(f, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            bytes.append(block, static_cast<size_t>(n));
            // A file that grows while it is read is held to the limit all the same.
            if (static_cast<int64_t>(bytes.size()) > maxBytes) {
                why = "it holds more than the " + megabytes(maxBytes) + " it may hold";
                break;
            }
        }
    }
    FileClose(f);
    if (!why.empty()) bytes.clear();
    return why.empty();
}

bool fileCreate(int& f, const std::string& name) {
    f = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return isHandle(f);
}

bool Fileamend(int& f, const std::string& name) {
    f = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (!isHandle(f) && ::FileExists(name)) {
        FileSetReadOnly(name, false);
        f = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    } else if (!isHandle(f)) {
        f = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (!isHandle(f)) return false;
    ::lseek(f, 0, SEEK_SET);
    return true;
}

bool FileClose(int f) { return isHandle(f) && ::close(f) == 0; }

bool FileTryLock(int f) { return isHandle(f) && ::flock(f, LOCK_EX | LOCK_NB) == 0; }

int FileRead(int f, void* buffer, uint32_t size) {
    if (!isHandle(f) || buffer == nullptr) return 0;
    // The handle layer counts in 32-bit signed positions.
    size = std::min<uint32_t>(size, INT32_MAX);
    uint32_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < size) {
        const ssize_t n = ::read(f, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int>(done);
}

bool FileWrite(int f, const void* buffer, uint32_t size) {
    if (!isHandle(f) || (buffer == nullptr && size > 0)) return false;
    uint32_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < size) {
        const ssize_t n = ::write(f, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

bool FileSeek(int f, int offset) {
    if (!isHandle(f) || offset < 0) return false;
    return ::lseek(f, offset, SEEK_SET) >= 0;
}

int FilePosition(int f) {
    if (!isHandle(f)) return -1;
    const off_t p = ::lseek(f, 0, SEEK_CUR);
    return p < 0 ? -1 : static_cast<int>(std::min<off_t>(p, INT32_MAX));
}

int filesize(int f) {
    if (!isHandle(f)) return -1;
    struct stat st {};
    if (::fstat(f, &st) != 0) return -1;
    return static_cast<int>(std::min<off_t>(st.st_size, INT32_MAX));
}

bool FileList(const std::string& dir, const std::string& ext, TStrings& items) {
    items.Clear();
    const std::string folder = IncludeTrailingPathDelimiter(dir);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    const std::string suffix = "." + LowerCase(ext);
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue; // hidden files, "." and ".."
        const std::string full = folder + name;
        if (!FileExists(full)) continue;
        // "*." with no extension is the files without one, as the system's search has it.
        if (ext.empty() ? name.find('.') != std::string::npos
                        : ext != "*" && (name.size() < suffix.size() ||
                                         LowerCase(name.substr(name.size() - suffix.size())) != suffix))
            continue;
        found.push_back(full);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    for (const std::string& n : found) items.Add(n);
    return !found.empty();
}

TDateTime FileDateTime(const std::string& name) {
    TDateTime created = 0, written = 0;
    if (!FileGetTimes(name, created, written)) return 0;
    return dosResolution(created);
}

TDateTime FileLastModified(const std::string& name) {
    TDateTime created = 0, written = 0;
    if (!FileGetTimes(name, created, written)) return 0;
    return dosResolution(written);
}

bool writeAll(int f, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(f, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

namespace {

// The bytes of one open file into another, in blocks; false when a read or a write fails.
bool copyBytes(int in, int out) {
    std::vector<char> block(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !writeAll(out, block.data(), static_cast<size_t>(n))) return false;
    }
}

} // namespace

bool copyFile(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return false;
    int in = -1;
    if (!fileOpen(in, source)) return false;
    struct stat from {};
    struct stat there {};
    bool ok = ::fstat(in, &from) == 0;
    // A file copied onto itself would be emptied by the write. A target that may not be written
    // (read-only, or not this user's to write) is not replaced either, though its folder may let
    // a new file take its name.
    if (ok && ::stat(target.c_str(), &there) == 0 &&
        ((there.st_dev == from.st_dev && there.st_ino == from.st_ino) || (there.st_mode & S_IWUSR) == 0 ||
         ::access(target.c_str(), W_OK) != 0))
        ok = false;
    // Through a link, the file it leads to gets the bytes and the link stays.
    std::string dest = target;
    struct stat ls {};
    if (ok && ::lstat(target.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::weakly_canonical(target, ec);
        if (ec)
            ok = false;
        else
            dest = real.string();
    }
    if (!ok) {
        ::close(in);
        return false;
    }
    // The copy is made beside the target and put in its place only when whole, so that a copy
    // that fails (a full disk) leaves the old target as it was, not a part of the new one. Where
    // no new file can be made beside it (a folder the user may not write), it is written in place
    // and a failure removes what was written.
    static std::atomic<unsigned> counter{0};
    const std::string temp = ExtractFilePath(dest) + "." + ::ExtractFileName(dest) + ".~" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const mode_t mode = from.st_mode & 0777;
    bool inPlace = false;
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        inPlace = true;
        out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    }
    if (out < 0) {
        ::close(in);
        return false;
    }
    ok = copyBytes(in, out);
    ok = ::close(out) == 0 && ok;
    ::close(in);
    const std::string& written = inPlace ? dest : temp;
    if (ok && !inPlace) ok = ::rename(temp.c_str(), dest.c_str()) == 0;
    if (!ok) ::unlink(written.c_str());
    return ok;
}

void delay(uint32_t ms) {
    const uint32_t start = GetTickCount();
    for (;;) {
        const uint32_t gone = GetTickCount() - start; // wraps modulo 2^32
        if (gone >= ms) return;
        Sleep(ms - gone);
    }
}

} // namespace r_fileBase
