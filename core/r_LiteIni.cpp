#include "r_LiteIni.h"

#include "sysutils.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reals are stored in fixed notation with six decimals and '.', independent of the locale; a
// value that rounds to zero is written without a sign.
std::string fixed6(double d) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// A real with '.' as decimal point: blanks around it, an optional sign, digits with an optional
// fraction and an optional exponent. Infinities, NaN and overflow are not numbers.
bool readReal(const std::string& text, double& d) {
    const std::string t = Trim(text);
    size_t i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t start = i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != t.size()) return false;
    // Too large for a double is no number; too small reads as that double or 0.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const double v = strtod_l(t.c_str() + start, nullptr, cLocale);
    if (std::isinf(v)) return false;
    d = negative ? -v : v;
    return true;
}

} // namespace

// ---- TiniLite ----

TiniLite::TiniLite(const std::string& filename)
    : fname(filename), flist(std::make_unique<TStringList>(true)) {
    if (fname.empty() || !FileExists(fname)) return;
    TStringList lines;
    if (!lines.LoadFromFile(fname)) throw EFOpenError("Cannot open file \"" + fname + "\"");
    fencoding = lines.Encoding;
    std::string name;
    auto current = std::make_unique<TStringList>();
    // A section joins the list only with a name and at least one line; otherwise the lines
    // gathered so far go on into the next named section.
    auto finishGroup = [&] {
        if (name.empty() || current->Count() == 0) return;
        flist->AddObject(name, current.release());
        current = std::make_unique<TStringList>();
    };
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = Trim(lines.Strings(i));
        if (line.empty()) continue;
        if (line[0] == '[') {
            finishGroup();
            // Without its first and its last character, whatever that is (a whole UTF-8 one).
            const int n = utf8Length(line);
            name = n > 2 ? utf8Copy(line, 1, n - 2) : std::string();
        } else {
            current->Add(line);
        }
    }
    finishGroup();
}

TiniLite::~TiniLite() {
    try {
        if (changed) UpdateFile();
    } catch (...) {
        // Writing at destruction is best effort; the file is either whole old or whole new.
    }
}

bool TiniLite::UpdateFile() {
    return !fname.empty() && saveToFile(fname);
}

bool TiniLite::saveToFile(const std::string& filename) const {
    if (filename.empty()) return false;
    std::string text;
    for (int i = 0; i < flist->Count(); ++i) {
        const TStringList* sec = getSection(i);
        if (sec->Count() == 0) continue;
        text += "[" + flist->Strings(i) + "]" + sLineBreak;
        for (int k = 0; k < sec->Count(); ++k) text += sec->Strings(k) + sLineBreak;
        text += sLineBreak;
    }
    // A file read as Windows-1252 is written as UTF-8, so no character is lost.
    const TTextEncoding enc = fencoding == teWindows1252 ? teUtf8 : fencoding;
    return r_LiteIni::replaceFile(filename, encodeTextBytes(text, enc));
}

TStringList* TiniLite::getSection(int index) const {
    return static_cast<TStringList*>(flist->Objects(index));
}

TStringList* TiniLite::getSec(const std::string& group) const {
    const int i = flist->IndexOf(group);
    return i < 0 ? nullptr : getSection(i);
}

TStringList* TiniLite::findOrAddSection(const std::string& group) {
    if (TStringList* sec = getSec(group)) return sec;
    auto sec = std::make_unique<TStringList>();
    TStringList* result = sec.get();
    flist->AddObject(group, sec.release());
    return result;
}

void TiniLite::ReadSectionWithValues(const std::string& section, TStringList* list) const {
    const TStringList* sec = getSec(section);
    if (!sec || !list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < sec->Count(); ++i) list->Add(sec->Strings(i));
    list->EndUpdate();
}

std::string TiniLite::readString(const std::string& group, const std::string& key,
                                 const std::string& def) const {
    const TStringList* sec = getSec(group);
    if (!sec) return def;
    const int i = sec->IndexOfName(key);
    return i < 0 ? def : sec->ValueFromIndex(i);
}

int TiniLite::readInteger(const std::string& group, const std::string& key, int def) const {
    const std::string s = readString(group, key, "");
    return s.empty() ? def : StrToIntDef(s, def);
}

double TiniLite::readFloatUK(const std::string& group, const std::string& key, double def) const {
    const std::string defText = fixed6(def);
    double d = 0;
    if (readReal(readString(group, key, defText), d)) return d;
    return readReal(defText, d) ? d : def;
}

void TiniLite::writeString(const std::string& group, const std::string& key, const std::string& value) {
    TStringList* sec = findOrAddSection(group);
    const std::string line = key + "=" + value;
    const int i = sec->IndexOfName(key);
    if (i < 0)
        sec->Add(line);
    else
        sec->setStrings(i, line);
    changed = true;
}

void TiniLite::writeInteger(const std::string& group, const std::string& key, int value) {
    writeString(group, key, IntToStr(value));
}

void TiniLite::writeFloatUK(const std::string& group, const std::string& key, double value) {
    writeString(group, key, fixed6(value));
}

bool TiniLite::ValueExists(const std::string& group, const std::string& key) const {
    const TStringList* sec = getSec(group);
    return sec && sec->IndexOfName(key) >= 0;
}

void TiniLite::writeSection(const std::string& group, const TStrings* list) {
    TStringList* sec = findOrAddSection(group);
    if (list == sec) return;
    sec->BeginUpdate();
    sec->Clear();
    if (list)
        for (int i = 0; i < list->Count(); ++i) sec->Add(list->Strings(i));
    sec->EndUpdate();
}

void TiniLite::eraseGroup(const std::string& group) {
    const int i = flist->IndexOf(group);
    if (i < 0) return;
    flist->Delete(i);
    changed = true;
}

void TiniLite::eraseAll() {
    flist->Clear();
}

// ---- file replacement ----

namespace r_LiteIni {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string reason(const std::string& what, const std::string& name) {
    return what + " " + name + ": " + std::strerror(errno);
}

// A new file (never an existing one) holding bytes, flushed to the disk; removed again when
// anything fails.
// taken tells that the name was in use.
bool writeNewFile(const std::string& name, std::string_view bytes, const struct stat* like,
                  std::string& error, bool& taken) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        error = reason("cannot create", name);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (!ok) error = reason("cannot write", name);
    if (ok && like) {
        // The replacement keeps the owner and permissions of the file it replaces, as far as
        // this process may set them.
        [[maybe_unused]] const int owner = ::fchown(fd, like->st_uid, like->st_gid);
        [[maybe_unused]] const int mode = ::fchmod(fd, like->st_mode & 07777);
    }
    if (ok && ::fsync(fd) != 0) {
        error = reason("cannot flush", name);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = reason("cannot close", name);
        ok = false;
    }
    if (!ok) ::unlink(name.c_str());
    return ok;
}

void syncFolder(const std::string& file) {
    const std::string dir = ExtractFileDir(file);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool replaceFile(const std::string& name, std::string_view bytes, const std::string& keepAs,
                 std::string& error) {
    error.clear();
    if (name.empty()) {
        error = "no file name";
        return false;
    }
    // A link is followed, so that the link stays and its file gets the new text.
    std::string target = name;
    std::error_code ec;
    if (std::filesystem::is_symlink(name, ec)) {
        const std::filesystem::path p = std::filesystem::weakly_canonical(name, ec);
        if (ec) {
            error = "cannot follow the link " + name;
            return false;
        }
        target = p.string();
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = target + " is not a file";
        return false;
    }
    if (exists && (st.st_mode & S_IWUSR) == 0) {
        error = target + " is read-only";
        return false;
    }
    static std::atomic<unsigned> counter{0};
    std::string temp;
    bool made = false;
    bool taken = true;
    for (int attempt = 0; attempt < 20 && !made && taken; ++attempt) {
        temp = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        made = writeNewFile(temp, bytes, exists ? &st : nullptr, error, taken);
    }
    if (!made) return false;
    bool kept = false;
    if (exists && !keepAs.empty()) {
        // A hard link keeps the previous file without copying it; where links are not possible
        // its bytes are copied.
        kept = ::link(target.c_str(), keepAs.c_str()) == 0;
        if (!kept && errno != EEXIST) {
            std::string old;
            kept = ReadFileBytes(target, old) && writeNewFile(keepAs, old, &st, error, taken);
        } else if (!kept) {
            error = reason("cannot keep the previous file as", keepAs);
        }
        if (!kept) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = reason("cannot rename the new file to", target);
        ::unlink(temp.c_str());
        if (kept) ::unlink(keepAs.c_str());
        return false;
    }
    syncFolder(target);
    return true;
}

bool replaceFile(const std::string& name, std::string_view bytes) {
    std::string error;
    return replaceFile(name, bytes, {}, error);
}

} // namespace r_LiteIni
