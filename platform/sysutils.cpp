/*
 * Implements the portable helpers declared in the header on top of POSIX calls, std::filesystem
 * and Qt. Text conversions build on Trim and the strict integer parser, while path helpers split
 * at the last delimiter of either kind. File functions report failure through return values; the
 * atomic write chains link resolution, checks, a flushed temporary file, an optional kept copy and
 * a rename, in that order. Date-times are doubles counting days, with the time of day as the
 * fraction, and Unix seconds are the bridge to the system clock and zone. The locale separators
 * are one shared, changeable object.
 */
#include "sysutils.h"
#include "civilimpl.h"
#include "unicode.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// ---- text ----

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
    // The cast to unsigned char in the loop matters where char is signed: bytes of a UTF-8
    // sequence (0x80 and up) would otherwise be negative, compare as <= ' ' and be cut off.
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    // Works backwards from the end; a text of blanks alone brings n to 0 and gives an empty
    // string.
    size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
    return std::string(s.substr(0, n));
}

std::string UpperCase(std::string_view s) { return utf8Upper(s); }
std::string LowerCase(std::string_view s) { return utf8Lower(s); }
int CompareText(std::string_view a, std::string_view b) { return utf8CompareText(a, b); }
bool SameText(std::string_view a, std::string_view b) { return utf8CompareText(a, b) == 0; }

std::string IntToStr(int64_t v) { return std::to_string(v); }

// digits is a minimum width and never shortens the result: IntToHex(255, 4) gives "00FF",
// IntToHex(4096, 2) gives "1000".
std::string IntToHex(uint64_t v, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    std::string result;
    // The test comes after the first digit, so 0 still yields "0" even when digits is 0.
    do {
        result.insert(result.begin(), hex[v & 15]);
        v >>= 4;
    } while (v != 0);
    while (static_cast<int>(result.size()) < digits) result.insert(result.begin(), '0');
    return result;
}

bool TryStrToInt64(const std::string& text, int64_t& v) {
    // The class library's rules: blanks around the number, an optional sign, then decimal digits
    // or a hexadecimal number after '$', "0x" or "x".
    const std::string s = Trim(text);
    size_t i = 0;
    bool negative = false;
    // One sign at most, and it stands before the hexadecimal prefix: "-$10" is -16, while "$-10"
    // fails at the digit loop. Blanks between sign and digits fail there too, as Trim removes just
    // the outer ones.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    }
    // Catches texts with nothing to convert: an empty one, a lone sign, or a bare prefix such as
    // "$" or "0x".
    if (i >= s.size()) return false;
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
        int d;
        const char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // Tests before multiplying, since unsigned arithmetic would wrap silently. In base 10 with
        // d = 6 the largest value let through is 1844674407370955160; one more would give
        // 18446744073709551616, which is 2^64.
        if (value > (UINT64_MAX - d) / base) return false;
        value = value * base + d;
    }
    if (base == 16) { // hexadecimal texts give the bit pattern
        if (value > UINT64_MAX) return false;
        v = static_cast<int64_t>(value);
        if (negative) v = -v;
        return true;
    }
    // The negative range reaches one further than the positive one. A magnitude of
    // 9223372036854775808 is accepted here and mapped to INT64_MIN directly, because it does not
    // fit in int64_t to be negated.
    if (negative) {
        if (value > uint64_t(INT64_MAX) + 1) return false;
        v = value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(value);
    } else {
        if (value > uint64_t(INT64_MAX)) return false;
        v = static_cast<int64_t>(value);
    }
    return true;
}

// Checks the whole text against the accepted grammar first and converts afterwards, because strtod
// by itself would also take "inf", "nan", hexadecimal floats and a valid start followed by other
// characters. d is assigned only on success.
bool TryStrToFloatDot(const std::string& t, double& d) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    const size_t start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "+"
    // do not.
    size_t mantissa = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissa;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissa;
    }
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++expDigits;
        // An exponent letter needs digits after it: "1e5" passes, "1e" and "1e+" are refused.
        if (expDigits == 0) return false;
    }
    // Anything left over fails the text, trailing blanks included; only leading spaces are
    // skipped.
    if (i != t.size()) return false;
    // The locale object is made once and kept for the life of the process. It ties the conversion
    // to '.', whatever locale the program has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    errno = 0;
    const double v = strtod_l(t.c_str() + start, nullptr, cLocale);
    // The grammar lets no infinity through by name, so one here means overflow, as with "1e999".
    if (std::isinf(v)) return false;
    d = v;
    return true;
}

bool TryStrToInt(const std::string& s, int& v) {
    int64_t w;
    if (!TryStrToInt64(s, w)) return false;
    const std::string t = Trim(s);
    // The text has already parsed, so a '$' or 'x' found in it can only be its prefix; decimal
    // texts hold nothing but a sign and digits.
    const bool hex = t.find_first_of("$xX") != std::string::npos;
    if (hex) {
        // a hexadecimal text fills the 32 bits: $FFFFFFFF is -1
        if (w > int64_t(UINT32_MAX) || w < -int64_t(UINT32_MAX)) return false;
        v = static_cast<int32_t>(static_cast<uint32_t>(w));
        return true;
    }
    // Decimal texts get the signed range instead of the 32-bit pattern: "4294967295" fails here
    // although "$FFFFFFFF" is accepted above.
    if (w < INT32_MIN || w > INT32_MAX) return false;
    v = static_cast<int>(w);
    return true;
}

int StrToInt(const std::string& s) {
    int v;
    if (!TryStrToInt(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

int StrToIntDef(const std::string& s, int def) {
    int v;
    return TryStrToInt(s, v) ? v : def;
}

// ---- paths and files ----

bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

std::string IncludeTrailingPathDelimiter(std::string_view s) {
    std::string result(s);
    // An empty path becomes "/", and a path already ending in either delimiter keeps the one it
    // has.
    if (result.empty() || !IsPathDelimiter(result.back())) result += PathDelim;
    return result;
}

// Strips every trailing delimiter but leaves the last character standing, so "/a//" gives "/a" and
// "//" gives "/", not an empty path.
std::string ExcludeTrailingPathDelimiter(std::string_view s) {
    std::string result(s);
    while (result.size() > 1 && IsPathDelimiter(result.back())) result.pop_back();
    return result;
}

namespace {
// Counts down with i one past the character looked at, since an unsigned index could not go below
// 0 to end the loop. npos means the name has no folder part.
size_t lastDelimiter(std::string_view name) {
    for (size_t i = name.size(); i > 0; --i)
        if (IsPathDelimiter(name[i - 1])) return i - 1;
    return std::string_view::npos;
}
} // namespace

std::string ExtractFilePath(std::string_view name) {
    const size_t p = lastDelimiter(name);
    return p == std::string_view::npos ? std::string() : std::string(name.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view name) {
    const size_t p = lastDelimiter(name);
    if (p == std::string_view::npos) return {};
    // A delimiter at position 0 is the root itself, so "/x" gives "/" where cutting it off would
    // leave nothing.
    return p == 0 ? std::string(1, PathDelim) : std::string(name.substr(0, p));
}

std::string ExtractFileName(std::string_view name) {
    const size_t p = lastDelimiter(name);
    return std::string(p == std::string_view::npos ? name : name.substr(p + 1));
}

std::string ExtractFileExt(std::string_view name) {
    // Searching the file name part alone keeps a dot in a folder name from counting: "a.b/c" has
    // no extension. The last dot decides, so "x.tar.gz" gives ".gz" and ".profile" is an extension
    // as a whole.
    const std::string file = ExtractFileName(name);
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

// ext brings its own dot: "a/x.txt" with ".bak" gives "a/x.bak", and an empty ext just removes the
// old one. A name without an extension gets ext appended.
std::string ChangeFileExt(std::string_view name, std::string_view ext) {
    const std::string e = ExtractFileExt(name);
    return std::string(name.substr(0, name.size() - e.size())) + std::string(ext);
}

// Resolves against the current folder and folds "." and ".." purely as text, so the file need not
// exist and links are not looked up. When the current folder cannot be determined the name comes
// back unchanged.
std::string ExpandFileName(std::string_view name) {
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(std::string(name)), ec);
    return ec ? std::string(name) : p.lexically_normal().string();
}

bool FileExists(const std::string& name) {
    if (name.empty()) return false;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& name) {
    if (name.empty()) return false;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    fs::create_directories(fs::path(ExcludeTrailingPathDelimiter(dir)), ec);
    // The answer comes from looking at the result, not from ec, so a folder that was there already
    // counts as success.
    return DirectoryExists(ExcludeTrailingPathDelimiter(dir));
}

bool CreateDir(const std::string& dir) { return ::mkdir(dir.c_str(), 0777) == 0; }
bool RemoveDir(const std::string& dir) { return ::rmdir(ExcludeTrailingPathDelimiter(dir).c_str()) == 0; }
// FileExists follows links, so a folder, a link to a folder and a broken link are all refused; for
// a link to a file it is the link that gets removed.
bool DeleteFile(const std::string& name) { return FileExists(name) && ::unlink(name.c_str()) == 0; }
// Unlike MoveFile, this replaces an existing file of the new name, as POSIX rename does, and it
// fails across file systems.
bool RenameFile(const std::string& oldName, const std::string& newName) {
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

namespace {
// All the bytes written, through interruptions; false when the file takes no more.
bool writeAll(int fd, std::string_view bytes) {
    // write may accept fewer bytes than asked for, so done tracks the progress and the rest is
    // offered again.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A copy of the file to a new name that must not exist yet; the partial copy goes on a failure.
bool copyToNew(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL makes the existence check and the creation one step, so a file that appears meanwhile
    // is not overwritten. The permission bits come from the source, reduced by the process's
    // umask.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (!writeAll(out, std::string_view(buf, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
    }
    // MoveFile deletes the original after this copy, so the data must reach the disk first. A
    // failed flush or close counts as a failed copy because write errors may surface only there.
    if (::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    ::close(in);
    if (!ok) ::unlink(to.c_str());
    return ok;
}
} // namespace

bool MoveFile(const std::string& oldName, const std::string& newName) {
    if (oldName.empty() || newName.empty()) return false;
    struct stat st {};
    // lstat looks at the name itself: a link is moved as a link, even a broken one, and does not
    // count as a regular file in the fallbacks below.
    if (::lstat(oldName.c_str(), &st) != 0) return false;
    // The kernel checks for the new name and renames in one step, which leaves no gap in which
    // another process could create it.
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) return true;
    const int err = errno;
    if (err == EEXIST) return false;
    if (err == EXDEV) {
        // Between file systems only regular files are carried over, by copying; folders, links and
        // special files are left where they are.
        if (!S_ISREG(st.st_mode)) return false;
        if (!copyToNew(oldName, newName)) return false;
        return ::unlink(oldName.c_str()) == 0;
    }
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace move: a file is linked (which never replaces) and
        // then unlinked; a folder is renamed when nothing has the name.
        if (S_ISREG(st.st_mode)) {
            // link fails when the new name exists, which gives the same no-replace guarantee.
            // Until the unlink, the file has both names, so its content is reachable throughout.
            if (::link(oldName.c_str(), newName.c_str()) != 0) return false;
            return ::unlink(oldName.c_str()) == 0;
        }
        struct stat there {};
        if (::lstat(newName.c_str(), &there) == 0) return false;
        return ::rename(oldName.c_str(), newName.c_str()) == 0;
    }
    return false;
}

bool FileIsReadOnly(const std::string& name) {
    struct stat st {};
    // Looks at the owner's write bit, not at what this process may do; a missing file counts as
    // not read-only.
    return ::stat(name.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool FileSetReadOnly(const std::string& name, bool readOnly) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return false;
    // Setting removes write permission for everybody, clearing gives it back to the owner alone,
    // so the round trip can lose bits: 0666 becomes 0444 and then 0644.
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    return ::chmod(name.c_str(), mode) == 0;
}

int64_t FileSizeByName(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return st.st_size;
}

namespace {
TDateTime timespecToDateTime(const struct timespec& ts) {
    // Nanoseconds become a fraction of a day: half a second adds 0.5 / 86400.
    return UnixToDateTime(ts.tv_sec) + ts.tv_nsec / 1e9 / 86400.0;
}
} // namespace

bool FileGetTimes(const std::string& name, TDateTime& creationUtc, TDateTime& lastWriteUtc) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return false;
    lastWriteUtc = timespecToDateTime(st.st_mtim);
    // Linux keeps no creation time in stat; the earlier of the change and write times stands for it.
    creationUtc = std::min(timespecToDateTime(st.st_ctim), lastWriteUtc);
    return true;
}

bool FileSetLastWrite(const std::string& name, TDateTime lastWriteUtc) {
    struct utimbuf times {};
    // utime stores whole seconds, so the value is rounded to the nearest one. The call sets both
    // times, which is why the access time changes as well.
    times.modtime = static_cast<time_t>(DateTimeToUnix(lastWriteUtc));
    times.actime = times.modtime;
    return ::utime(name.c_str(), &times) == 0;
}

bool ReadFileBytes(const std::string& name, std::string& bytes) {
    // Cleared before any check, so a failed call does not leave the caller with earlier content.
    bytes.clear();
    if (!FileExists(name)) return false;
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    // Read in blocks into room made for the size the file says it has: a character at a time, a
    // 20 MB settings file took ~150 ms. A file whose size says nothing (those of /proc say 0) is
    // read to its end all the same.
    if (const int64_t size = FileSizeByName(name); size > 0) bytes.reserve(static_cast<size_t>(size));
    std::array<char, 1 << 16> block;
    // The last block is usually short: read then reports failure, yet gcount holds the bytes it
    // got. The following read gets 0 and ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        bytes.append(block.data(), static_cast<size_t>(in.gcount()));
    // Reaching the end sets the eof and fail bits but not bad, so only a real read error gives
    // false.
    return !in.bad();
}

namespace {
std::string failure(const std::string& what, const std::string& name) {
    // Reads errno, so it has to be called straight after the failing call, before a close or
    // unlink can change it.
    return what + " " + name + ": " + std::strerror(errno);
}

// A new file (never an existing one) holding bytes, flushed to the disk; removed again when
// anything fails. taken tells that the name was in use.
bool writeNewFile(const std::string& name, std::string_view bytes, const struct stat* like,
                  std::string& error, bool& taken) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Lets the caller tell a name collision, where another name may work, from errors such as a
    // missing folder, where retrying is pointless.
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        error = failure("cannot create", name);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (!ok) error = failure("cannot write", name);
    if (ok && like) {
        // Owner and permissions of the file replaced, as far as this process may set them.
        [[maybe_unused]] const int owner = ::fchown(fd, like->st_uid, like->st_gid);
        // The mode follows the owner because changing the owner can clear the set-user and
        // set-group bits.
        [[maybe_unused]] const int mode = ::fchmod(fd, like->st_mode & 07777);
    }
    // The flush has to come before the caller's rename; otherwise a crash could leave the final
    // name pointing at content that was not yet on disk.
    if (ok && ::fsync(fd) != 0) {
        error = failure("cannot flush", name);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = failure("cannot close", name);
        ok = false;
    }
    if (!ok) ::unlink(name.c_str());
    return ok;
}

void syncFolder(const std::string& file) {
    const std::string dir = ExtractFileDir(file);
    // A name without a folder part lies in the current folder, hence ".". Failure is ignored, as
    // the file is already in place by then.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

bool WriteFileBytes(const std::string& name, std::string_view bytes) {
    // O_TRUNC empties the file before the first byte is written, so a failure midway loses the old
    // content. WriteFileAtomic is the variant that keeps it.
    const int f = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (f < 0) return false;
    const bool ok = writeAll(f, bytes);
    // close stands first in the condition so that it runs even after a failed write.
    return ::close(f) == 0 && ok;
}

bool WriteFileAtomic(const std::string& name, std::string_view bytes, const std::string& keepAs,
                     std::string& error) {
    error.clear();
    if (name.empty()) {
        error = "no file name";
        return false;
    }
    // Links are followed one by one, since a broken one has no canonical name to resolve.
    std::string target = name;
    std::error_code ec;
    fs::path p = name;
    for (int hops = 0; fs::is_symlink(p, ec); ++hops) {
        // At most 40 links are followed, so links that point at each other in a circle end in an
        // error instead of an endless loop.
        const fs::path to = hops < 40 ? fs::read_symlink(p, ec) : fs::path();
        if (hops == 40 || ec) {
            error = "cannot follow the link " + name;
            return false;
        }
        // A relative link target counts from the folder of the link, not from the current folder:
        // "/a/l" pointing to "b/f" leads to "/a/b/f".
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    if (p != fs::path(name)) {
        // The weak form is needed because the end of the path may not exist yet, as with a broken
        // link whose file is about to be created.
        const fs::path real = fs::weakly_canonical(p, ec);
        if (ec) {
            error = "cannot follow the link " + name;
            return false;
        }
        target = real.string();
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = target + " is not a file";
        return false;
    }
    // Renaming needs write permission on the folder only, so without this test a read-only file
    // would be replaced without complaint.
    if (exists && ((st.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        error = target + " is read-only";
        return false;
    }
    static std::atomic<unsigned> counter{0};
    // The temporary file sits beside the target because rename cannot cross file systems. For
    // "/d/a.ini" in process 42 the first name is "/d/.a.ini.~42-0.tmp"; the process id and the
    // shared counter keep concurrent writers apart.
    const std::string prefix =
        ExtractFilePath(target) + "." + ExtractFileName(target) + ".~" + std::to_string(::getpid()) + "-";
    std::string temp;
    bool made = false;
    bool taken = true;
    // Another round is made only when the name was in use, for instance by a leftover of an
    // earlier process with the same id; other errors end the loop at once.
    for (int attempt = 0; attempt < 20 && !made && taken; ++attempt) {
        temp = prefix + std::to_string(counter++) + ".tmp";
        made = writeNewFile(temp, bytes, exists ? &st : nullptr, error, taken);
    }
    if (!made) return false;
    bool kept = false;
    // Runs before the rename, while target still names the old file. A hard link shares that
    // file's content, and the rename then points target at the new file, leaving keepAs with the
    // old one.
    if (exists && !keepAs.empty()) {
        // A hard link keeps the old file without copying it; where links are not possible its
        // bytes are copied.
        kept = ::link(target.c_str(), keepAs.c_str()) == 0;
        // errno still belongs to the link call here. EEXIST means keepAs is in use, which must
        // stop the replacement, so the copy is tried for other errors only.
        if (!kept && errno != EEXIST) {
            std::string old;
            if (ReadFileBytes(target, old))
                kept = writeNewFile(keepAs, old, &st, error, taken);
            else
                error = "cannot read " + target + " to keep it";
        } else if (!kept) {
            error = failure("cannot keep the previous file as", keepAs);
        }
        if (!kept) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    // The switch itself: rename replaces the name in one step, so a reader opening it gets either
    // the old file or the new one.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = failure("cannot rename the new file to", target);
        ::unlink(temp.c_str());
        // kept is true only when this call created keepAs, so undoing it cannot remove somebody
        // else's file.
        if (kept) ::unlink(keepAs.c_str());
        return false;
    }
    // The rename is a change to the folder, which needs a flush of its own to outlast a power
    // loss.
    syncFolder(target);
    return true;
}

bool WriteFileAtomic(const std::string& name, std::string_view bytes) {
    std::string error;
    return WriteFileAtomic(name, bytes, {}, error);
}

int FileOpen(const std::string& name, int mode) {
    int flags = O_RDONLY;
    // Only the two lowest mode bits choose the access; higher bits are ignored, and 3 falls back
    // to reading.
    if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
    if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
    // Opening a folder for reading succeeds on Linux, so folders have to be refused explicitly.
    if (DirectoryExists(name)) return -1;
    return ::open(name.c_str(), flags | O_CLOEXEC);
}

int FileCreate(const std::string& name) { return ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

int FileRead(int handle, void* buffer, uint32_t count) {
    if (handle < 0) return -1;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // Bytes that arrived before an error are reported as a short read; -1 is returned only
        // when there were none.
        if (n < 0) return done > 0 ? static_cast<int>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

int FileWrite(int handle, const void* buffer, uint32_t count) {
    if (handle < 0) return -1;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // An error gives -1 even if part of the buffer has gone out, so the caller cannot tell how
        // much was written.
        if (n < 0) return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

int64_t FileSeek(int handle, int64_t offset, int origin) {
    if (handle < 0) return -1;
    // Origin 1 counts from the current position and 2 from the end; other values count from the
    // start.
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return ::lseek(handle, offset, whence);
}

void FileClose(int handle) {
    if (handle >= 0) ::close(handle);
}

// ---- dates and times ----

namespace {
constexpr int64_t unixEpochDays = 25569; // 1970-01-01 as a date-time

TDateTime fromSystemClock(bool local) {
    const auto now = std::chrono::system_clock::now();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    time_t secs = static_cast<time_t>(us / 1000000);
    int64_t micro = us % 1000000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. For us = -1
    // this turns 0 s and -1 µs into -1 s and 999999 µs.
    if (micro < 0) {
        micro += 1000000;
        --secs;
    }
    int64_t offset = 0;
    if (local) {
        struct tm tmv {};
        localtime_r(&secs, &tmv);
        // The zone's offset at this very moment, daylight saving included, in seconds east of UTC.
        offset = tmv.tm_gmtoff;
    }
    return UnixToDateTime(secs + offset) + micro / 1e6 / 86400.0;
}
} // namespace

TDateTime Now() { return fromSystemClock(true); }
TDateTime NowUTC() { return fromSystemClock(false); }
TDateTime Date() { return std::floor(Now()); }

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& dt) {
    // The month is tested before DaysInAMonth is asked, and dt stays untouched on failure.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    // daysFromCivil counts from 1970-01-01, so the sum moves the origin: 1970-01-02 gives 25570.
    dt = static_cast<double>(daysFromCivil(year, month, day) + unixEpochDays);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime dt;
    if (!TryEncodeDate(year, month, day, dt)) throw EConvertError("Invalid argument to date encode");
    return dt;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& dt) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // The result is a fraction of a day, 0.75 for 18:00, meant to be added to a date. Leap seconds
    // (sec = 60) are refused above.
    dt = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime dt;
    if (!TryEncodeTime(hour, min, sec, msec, dt)) throw EConvertError("Invalid argument to time encode");
    return dt;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    int64_t y = 0, m = 0, d = 0;
    // Truncation goes toward zero, to match DecodeTime: -1.25 is day -1, 1899-12-29, at 06:00.
    civilFromDays(static_cast<int64_t>(std::trunc(dt)) - unixEpochDays, y, m, d);
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    // The time of day is the fraction's magnitude, also for dates before 1899-12-30.
    double frac = std::fabs(dt - std::trunc(dt));
    // Rounding makes up for fractions a double cannot hold exactly. It can reach a full day, which
    // the next line holds at 23:59:59.999, since the date is decoded separately and would not
    // advance.
    int64_t ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
    if (ms >= 86400000) ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime dt) {
    // In the formula below, adding 7 lifts the negative remainder of earlier days and 6 sets the
    // origin: day 0 gives 13 % 7 + 1 = 7, and day 25569 gives (5 + 13) % 7 + 1 = 5, a Thursday.
    const int64_t days = static_cast<int64_t>(std::floor(dt));
    // 1899-12-30 was a Saturday (7)
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime UnixToDateTime(int64_t seconds) {
    return static_cast<double>(unixEpochDays) + static_cast<double>(seconds) / 86400.0;
}

int64_t DateTimeToUnix(TDateTime dt) {
    // Rounded, not truncated, because a second stored as a day fraction may come back slightly too
    // small.
    return static_cast<int64_t>(std::llround((dt - unixEpochDays) * 86400.0));
}

TDateTime UtcToLocal(TDateTime utc) {
    const time_t secs = static_cast<time_t>(DateTimeToUnix(utc));
    struct tm tmv {};
    localtime_r(&secs, &tmv);
    return utc + tmv.tm_gmtoff / 86400.0;
}

TDateTime LocalToUtc(TDateTime local) {
    // Two passes settle the offset also next to a change of the zone's offset.
    TDateTime utc = local;
    // The first pass looks up the offset as if local were UTC, the second at the corrected time.
    // In a zone two hours ahead, 12:00 is looked up at 12:00 and then at 10:00, which matters if
    // the offset changed in between.
    for (int pass = 0; pass < 2; ++pass) utc = local - (UtcToLocal(utc) - utc);
    return utc;
}

// ---- process and system ----

uint32_t GetTickCount() {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, which wrap after about 49.7 days. Unsigned subtraction of
    // two readings stays right across one wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ParamStr0() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string GetUserName() {
    // Goes by the effective user id, so the environment matters only when the user database has no
    // entry.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    const std::string user = GetEnvironmentVariable("USER");
    return user.empty() ? std::string("user") : user;
}

std::string GetComputerName() {
    char name[256] = {};
    // The array starts zeroed and its last byte is withheld from the call, so a name cut to fit is
    // still terminated.
    if (::gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

std::string GetEnvironmentVariable(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

TFormatSettings& FormatSettings() {
    // Filled once, on first use, and handed out by reference: a change made by one caller is seen
    // by the others, GetLocaleInfoString included. Nothing here locks it against changes from
    // several threads.
    static TFormatSettings settings = [] {
        TFormatSettings s;
        const QLocale locale = QLocale::system();
        const QString dec = locale.decimalPoint();
        const QString group = locale.groupSeparator();
        // Only the first code point is kept; an empty text from the locale leaves the default in
        // place.
        if (!dec.isEmpty()) s.DecimalSeparator = dec.toUcs4().value(0, U'.');
        if (!group.isEmpty()) s.ThousandSeparator = group.toUcs4().value(0, U',');
        return s;
    }();
    return settings;
}

// ---- locale values and shortened file names ----

std::string GetLocaleInfoString(int lctype) {
    switch (lctype) {
    case LOCALE_SDECIMAL: {
        std::string s;
        utf8Append(s, FormatSettings().DecimalSeparator);
        return s;
    }
    case LOCALE_STHOUSAND: {
        std::string s;
        utf8Append(s, FormatSettings().ThousandSeparator);
        return s;
    }
    case LOCALE_SENGCOUNTRY: {
        const QLocale locale = QLocale::system();
        // The C locale names no country.
        if (locale.territory() == QLocale::AnyTerritory) return {};
        return QLocale::territoryToString(locale.territory()).toStdString();
    }
    default:
        return {};
    }
}

int FontTextWidth(const std::string& fontName, int sizePt, bool bold, bool italic, const std::string& text) {
    // Qt needs its GUI application object to exist before fonts are used, so this cannot be called
    // earlier. A size of 0 or less is measured as 9 points.
    QFont f(QString::fromStdString(fontName));
    f.setPointSize(sizePt > 0 ? sizePt : 9);
    f.setBold(bold);
    f.setItalic(italic);
    return QFontMetrics(f).horizontalAdvance(QString::fromStdString(text));
}

namespace {
// Drops the first folder name of dir in favour of "...": "/a/b/" gives "/.../b/", "/.../b/" gives
// "/.../", and a folder list without a delimiter goes altogether.
void cutFirstDirectory(std::string& dir) {
    if (dir.size() == 1 && IsPathDelimiter(dir[0])) {
        dir.clear();
        return;
    }
    const bool root = !dir.empty() && IsPathDelimiter(dir[0]);
    // A rooted path keeps its own kind of delimiter, so a stored path with '\\' gets '\\' around
    // the dots too.
    const char delim = root ? dir[0] : PathDelim;
    if (root) dir.erase(0, 1);
    // Takes away the "..." and delimiter left by an earlier cut, so that the next real folder name
    // is the one to go and the dots do not pile up.
    if (!dir.empty() && dir[0] == '.') dir.erase(0, std::min<size_t>(4, dir.size()));
    size_t p = std::string::npos;
    for (size_t i = 0; i < dir.size(); ++i)
        if (IsPathDelimiter(dir[i])) {
            p = i;
            break;
        }
    dir = p == std::string::npos ? std::string() : "..." + std::string(1, delim) + dir.substr(p + 1);
    if (root) dir.insert(dir.begin(), delim);
}
} // namespace

std::string MinimizeName(const std::string& filename, int maxLen,
                         const std::function<int(const std::string&)>& textWidth) {
    std::string result = filename;
    std::string dir = ExtractFilePath(result);
    const std::string name = ExtractFileName(result);
    // Each round shortens the folder part and measures again. "/a/b/c.txt" goes through
    // "/.../b/c.txt", "/.../c.txt" and ".../c.txt" to "c.txt", stopping at the first that fits.
    // The bare name is returned even if it is still too wide.
    while (!dir.empty() && textWidth(result) > maxLen) {
        if (dir.size() == 5 && IsPathDelimiter(dir[0]) && dir.compare(1, 3, "...") == 0 &&
            IsPathDelimiter(dir[4]))
            dir = dir.substr(1);
        else
            cutFirstDirectory(dir);
        result = dir + name;
    }
    return result;
}
