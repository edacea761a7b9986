// Files and folders of the environment object: names, handles, dates, text files, listings, path
// tokens, temporary and automatic file names.
#include "r_base.h"
#include "r_base_internal.h"
#include "r_fileBase.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace r_base_internal;

namespace r_base_internal {

bool isDelim(char c) {
    return c == '/' || c == '\\';
}

} // namespace r_base_internal

namespace {

size_t lastDelim(const std::string& name) {
    return name.find_last_of("/\\");
}

// Mask matching of a folder search: '*' and '?' match without regard to case, a mask ending in
// ".*" also takes names without a dot, and one ending in a plain '.' takes only names without one.
bool globMatch(const std::u32string& name, size_t n, const std::u32string& mask, size_t m) {
    size_t starN = std::u32string::npos, starM = std::u32string::npos;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == U'*') {
            starM = m++;
            starN = n;
        } else if (starM != std::u32string::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    return m == mask.size();
}

} // namespace

namespace r_base_internal {

bool maskMatches(const std::string& name, const std::string& mask) {
    const std::u32string n = utf8ToU32(utf8Lower(name));
    const std::u32string m = utf8ToU32(utf8Lower(mask));
    if (m.size() >= 2 && m.compare(m.size() - 2, 2, U".*") == 0)
        return globMatch(n, 0, m, 0) || globMatch(n, 0, m.substr(0, m.size() - 2), 0);
    if (!m.empty() && m.back() == U'.')
        return n.find(U'.') == std::u32string::npos && globMatch(n, 0, m.substr(0, m.size() - 1), 0);
    return globMatch(n, 0, m, 0);
}

} // namespace r_base_internal

namespace {

bool nameLess(const std::string& a, const std::string& b) {
    const int c = CompareText(a, b);
    return c != 0 ? c < 0 : a < b;
}

enum TentryKind : uint8_t { ekFile, ekFolder };

// The visible entries of a folder of one kind (links followed), sorted by name without regard to
// case. Dot-files are hidden and so are never listed.
std::vector<std::string> folderEntries(const std::string& dir, TentryKind kind) {
    std::vector<std::string> result;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return result;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        if (::stat((dir + name).c_str(), &st) != 0) continue;
        if (kind == ekFile ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode)) result.push_back(name);
    }
    ::closedir(d);
    std::sort(result.begin(), result.end(), nameLess);
    return result;
}

// The identity of a folder, by which walks through linked folders tell loops.
std::pair<dev_t, ino_t> folderId(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

using TfolderIds = std::set<std::pair<dev_t, ino_t>>;

bool isSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(ExcludeTrailingPathDelimiter(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Which folders a walk that follows linked folders enters. A folder is entered under each name
// its parent lists, a link's name included, as the folders' own listings show them (so a linked
// folder is not missed, nor the real folder a link leads to); not entered are a folder already
// on the way down to it (a loop), and a folder that another link led to before, so that links
// cannot multiply the walk beyond one pass per linked folder.
class TfolderPath {
  public:
    // False when the folder, reached as name, is not to be entered; otherwise it is entered.
    bool enter(const std::string& name, const std::pair<dev_t, ino_t>& id) {
        if (onTheWay.count(id) > 0) return false;
        if (isSymlink(name) && !linkedTo.insert(id).second) return false;
        onTheWay.insert(id);
        return true;
    }
    void leave(const std::pair<dev_t, ino_t>& id) { onTheWay.erase(id); }

  private:
    TfolderIds onTheWay;
    TfolderIds linkedTo;
};

struct timespec toTimespec(TDateTime utc) {
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(DateTimeToUnix(utc));
    return ts;
}

} // namespace

bool Tos::FileExists(const std::string& FileName) const {
    return r_fileBase::FileExists(FileName);
}

bool Tos::DirectoryExists(std::string Dir) const {
    if (Dir.empty()) return false;
    if (Dir.size() > 1 && isDelim(Dir.back())) Dir.pop_back();
    // The drive test: here the one root is '/', and a name beginning with '\' is a network path,
    // which does not exist on this system.
    if (Dir[0] == '\\') return ::DirectoryExists(Dir);
    if (Dir[0] != '/') return false;
    struct statvfs vfs {};
    if (::statvfs("/", &vfs) != 0 || vfs.f_blocks == 0) return false;
    return ::DirectoryExists(Dir);
}

std::string Tos::ExtractFilePath(const std::string& FileName) const {
    return r_fileBase::ExtractFilePath(FileName);
}

std::string Tos::ExtractFileName(const std::string& FileName) const {
    const size_t p = lastDelim(FileName);
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

std::string Tos::ExtractFilePrefix(const std::string& FileName) const {
    const std::string name = ExtractFileName(FileName);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Tos::ExtractFileExt(const std::string& FileName) const {
    const std::string name = ExtractFileName(FileName);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : asciiLower(name.substr(dot + 1));
}

void Tos::appendBackslash(std::string& dir) const {
    if (!dir.empty() && !isDelim(dir.back())) dir += PathDelim;
}

bool Tos::MakeDirectory(std::string Dir) {
    bool result = true;
    if (Dir.empty()) return result;
    try {
        if (isDelim(Dir.back())) Dir.pop_back();
        // The root (now empty) and a bare name count as done.
        // Any folder counts as existing here, also one named by a relative path.
        if (!Dir.empty() && !::DirectoryExists(Dir) && ExtractFilePath(Dir) != Dir) {
            result = MakeDirectory(ExtractFilePath(Dir)) && ::CreateDir(Dir);
            if (!result) log("?? make directory failed: " + Dir);
        }
    } catch (...) {
        result = false;
        log("** make directory failed: " + Dir);
    }
    return result;
}

bool Tos::ValidFilename(const std::string& Filename, bool NewDirAllowed) {
    try {
        if (utf8Length(Filename) <= 4) return false;
        for (size_t i = 0; i < Filename.size(); ++i) {
            const char c = Filename[i];
            if (c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|') return false;
            if (c == ':' && i != 1) return false;
        }
        const std::string dir = ExtractFilePath(Filename);
        if (DirectoryExists(dir)) return true;
        return NewDirAllowed && MakeDirectory(dir);
    } catch (...) {
        return false;
    }
}

bool Tos::fileOpen(int& f, const std::string& filename) const {
    return r_fileBase::fileOpen(f, filename);
}

bool Tos::fileamend(int& f, const std::string& filename) const {
    return r_fileBase::Fileamend(f, filename);
}

bool Tos::fileCreate(int& f, const std::string& filename) const {
    return r_fileBase::fileCreate(f, filename);
}

int Tos::filePosition(int f) const {
    return r_fileBase::FilePosition(f);
}

bool Tos::fileEnd(int f) const {
    return filePosition(f) >= filesize(f);
}

int Tos::filesize(int f) const {
    return r_fileBase::filesize(f);
}

bool Tos::FileSeek(int f, int position) const {
    return r_fileBase::FileSeek(f, position);
}

uint32_t Tos::FileRead(int f, void* v, uint32_t size) const {
    return static_cast<uint32_t>(std::max(0, r_fileBase::FileRead(f, v, size)));
}

bool Tos::FileWrite(int f, const void* v, uint32_t size) const {
    return r_fileBase::FileWrite(f, v, size);
}

bool Tos::FileClose(int f) const {
    return r_fileBase::FileClose(f);
}

uint32_t Tos::getfilesize(const std::string& filename) const {
    int f = -1;
    if (!FileExists(filename) || !fileOpen(f, filename)) return 0;
    struct stat st {};
    const bool ok = ::fstat(f, &st) == 0;
    FileClose(f);
    return ok ? static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX)) : 0;
}

std::string Tos::getfilesizeStr(uint32_t size) const {
    if (size < 1024) return std::to_string(size) + " bytes";
    if (size >= 1048576) return DoubleToStr(size / 1048576.0, 2) + " Mb";
    return DoubleToStr(size / 1024.0, 2) + " Kb";
}

std::string Tos::getfilesizeStr(const std::string& filename) const {
    return getfilesizeStr(getfilesize(filename));
}

TDateTime Tos::FileDateTime(const std::string& filename) const {
    return r_fileBase::FileDateTime(filename);
}

TDateTime Tos::FileLastModified(const std::string& filename) const {
    return r_fileBase::FileLastModified(filename);
}

bool Tos::SetDateTime(const std::string& FileName, TDateTime dtCreation, TDateTime dtLastAccessTime,
                      TDateTime dtLastWriteTime) const {
    (void)dtCreation;
    if (FileName.empty()) return false;
    const struct timespec times[2] = {toTimespec(LocalToUtc(r_fileBase::dosResolution(dtLastAccessTime))),
                                      toTimespec(LocalToUtc(r_fileBase::dosResolution(dtLastWriteTime)))};
    return ::utimensat(AT_FDCWD, FileName.c_str(), times, 0) == 0;
}

TDateTime Tos::GetDirectoryDate(std::string Folder) const {
    if (Folder.size() > 1 && isDelim(Folder.back())) Folder.pop_back();
    TDateTime created = 0, written = 0;
    if (Folder.empty() || !FileGetTimes(Folder, created, written)) return 0;
    return r_fileBase::dosResolution(UtcToLocal(written));
}

std::string Tos::ReadTextFile(const std::string& filename) const {
    std::string bytes;
    if (!FileExists(filename) || !ReadFileBytes(filename, bytes) || bytes.size() < 2) return {};
    TTextEncoding encoding = teNone;
    return decodeTextBytes(bytes, encoding);
}

bool Tos::WriteTextFile(const std::string& filename, const std::string& s) const {
    if (filename.empty()) return false;
    try {
        return WriteFileAtomic(filename, s);
    } catch (...) {
        return false;
    }
}

void Tos::AppendToTextFile(const std::string& filename, const std::string& s) const {
    if (filename.empty() || FileInUse(filename)) return;
    const int f = ::open(filename.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (f < 0) return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_END;
    lock.l_len = static_cast<off_t>(s.size());
    const bool locked = !s.empty() && ::fcntl(f, F_SETLKW, &lock) == 0;
    r_fileBase::writeAll(f, s.data(), s.size());
    if (locked) {
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;
        ::fcntl(f, F_SETLK, &lock);
    }
    ::close(f);
}

bool Tos::readOnlyFile(const std::string& filename) const {
    return FileExists(filename) && FileIsReadOnly(filename);
}

void Tos::clearReadOnly(const std::string& filename) const {
    if (FileExists(filename)) FileSetReadOnly(filename, false);
}

bool Tos::FileInUse(const std::string& fName) const {
    if (!FileExists(fName)) return false;
    if (FileIsReadOnly(fName)) return true;
    const int f = ::open(fName.c_str(), O_RDWR | O_CLOEXEC);
    if (f < 0) return true;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = ::fcntl(f, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(f);
    return locked;
}

bool Tos::IsDirectoryWriteable(const std::string& dir) const {
    std::string name = dir;
    appendBackslash(name);
    name += "chk.tmp";
    const int f = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (f < 0) return false;
    ::unlink(name.c_str());
    ::close(f);
    return true;
}

bool Tos::deletefile(const std::string& filename) {
    try {
        return !filename.empty() && ::unlink(filename.c_str()) == 0;
    } catch (...) {
        log("** delete file failed: " + filename);
        return false;
    }
}

bool Tos::copyfile(const std::string& source, const std::string& target) {
    namespace fs = std::filesystem;
    try {
        if (!FileExists(source) || target.empty()) return false;
        // A copy that fails leaves the old target whole (r_fileBase::copyFile).
        if (!r_fileBase::copyFile(source, target)) return false;
        // The copy keeps the original's last-write time, as the system's file copy does.
        std::error_code ec;
        const auto written = fs::last_write_time(source, ec);
        if (!ec) fs::last_write_time(target, written, ec);
        return true;
    } catch (...) {
        log("** copy file failed: " + source + " -> " + target);
        return false;
    }
}

void Tos::copyDirectory(std::string source, std::string target) {
    // Linked folders are followed as the folders they stand for (TfolderPath tells which). The
    // folders made are never copied: a target inside the source is not copied into itself.
    TfolderIds made;
    TfolderPath path;
    std::function<void(std::string, std::string)> copy = [&](std::string from, std::string to) {
        const auto id = folderId(from);
        if (made.count(id) > 0 || !path.enter(from, id)) return;
        MakeDirectory(to);
        made.insert(folderId(to));
        appendBackslash(from);
        appendBackslash(to);
        TStringList items;
        ShortFileList(from, "*", &items);
        for (int i = 0; i < items.Count(); ++i) copyfile(from + items.Strings(i), to + items.Strings(i));
        SubDirListShort(from, &items);
        for (int i = 0; i < items.Count(); ++i) copy(from + items.Strings(i), to + items.Strings(i));
        path.leave(id);
    };
    copy(source, target);
}

bool Tos::clearDirectory(std::string path, bool removeit) {
    appendBackslash(path);
    bool ok = true;
    TStringList items;
    FileList(path, "*", &items);
    for (int i = 0; i < items.Count(); ++i)
        if (!deletefile(items.Strings(i))) ok = false;
    SubDirList(path, &items);
    for (int i = 0; i < items.Count(); ++i) {
        const std::string& sub = items.Strings(i);
        // A linked folder goes as a link; what it points to is not cleared.
        if (isSymlink(sub) ? ::unlink(sub.c_str()) != 0 : !clearDirectory(sub, true)) ok = false;
    }
    if (ok && removeit) return ::RemoveDir(path);
    return ok;
}

bool Tos::FileListEx(std::string dir, std::string prefix, const std::string& ext, TStrings* items,
                     bool shortformat) const {
    if (!items) return false;
    items->Clear();
    if (dir.empty()) return false;
    if (prefix.empty()) prefix = "*";
    appendBackslash(dir);
    const std::vector<std::string> files = folderEntries(dir, ekFile);
    std::string exts = ext;
    bool first = true;
    while (first || !exts.empty()) {
        first = false;
        const size_t comma = exts.find(',');
        const std::string one = Trim(exts.substr(0, comma));
        exts = comma == std::string::npos ? std::string() : exts.substr(comma + 1);
        const std::string mask = prefix + "." + one;
        for (const std::string& name : files)
            if (maskMatches(name, mask)) items->Add(shortformat ? name : dir + name);
    }
    return items->Count() > 0;
}

bool Tos::FileList(const std::string& dir, const std::string& ext, TStrings* items) const {
    return FileListEx(dir, "*", ext, items, false);
}

bool Tos::ShortFileList(const std::string& dir, const std::string& ext, TStrings* items) const {
    return FileListEx(dir, "*", ext, items, true);
}

bool Tos::doSubDir(std::string dir, TStrings* items, bool longname) const {
    if (!items) return false;
    items->Clear();
    if (dir.empty()) return false;
    appendBackslash(dir);
    for (const std::string& name : folderEntries(dir, ekFolder)) items->Add(longname ? dir + name : name);
    return items->Count() > 0;
}

bool Tos::SubDirList(const std::string& dir, TStrings* items) const {
    return doSubDir(dir, items, true);
}

bool Tos::SubDirListShort(const std::string& dir, TStrings* items) const {
    return doSubDir(dir, items, false);
}

bool Tos::FileListWithSubdirs(const std::string& dir, const std::string& prefix, const std::string& ext,
                              TStrings* items) const {
    if (!items) return false;
    items->Clear();
    TfolderPath path;
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        const auto id = folderId(folder);
        if (!path.enter(folder, id)) return;
        TStringList found;
        FileListEx(folder, prefix, ext, &found, false);
        items->AddStrings(found);
        TStringList subs;
        SubDirList(folder, &subs);
        for (int i = 0; i < subs.Count(); ++i) walk(subs.Strings(i));
        path.leave(id);
    };
    walk(dir);
    return items->Count() > 0;
}

int Tos::FileCountWithSubdirs(const std::string& dir, const std::string& ext) const {
    int result = 0;
    TfolderPath path;
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        const auto id = folderId(folder);
        if (!path.enter(folder, id)) return;
        TStringList found;
        FileList(folder, ext, &found);
        result += found.Count();
        SubDirList(folder, &found);
        for (int i = 0; i < found.Count(); ++i) walk(found.Strings(i));
        path.leave(id);
    };
    walk(dir);
    return result;
}

// ---- path tokens, temporary and automatic file names ----

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

// The folder above a folder: the text without its trailing delimiter, cut after the last
// delimiter that remains; empty when none remains.
std::string parentFolder(std::string dir) {
    if (!dir.empty() && isDelim(dir.back())) dir.pop_back();
    const size_t p = lastDelim(dir);
    return p == std::string::npos ? std::string() : dir.substr(0, p + 1);
}

// Any entry of that name, a dangling link included, makes the name taken.
bool nameTaken(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

} // namespace

bool Tos::checkpath(const std::string& refname, std::string& filename, bool asDir) {
    auto exists = [&](const std::string& name) { return asDir ? DirectoryExists(name) : FileExists(name); };
    static const std::string tPath = "<path>", tData = "<my data>", tRoot = "<root>",
                             tParent = "<root parent>", tDocs = "<mydocs>";
    if (startsWith(filename, tPath)) {
        const std::string folder = refname.empty() ? refname : ExtractFilePath(refname);
        filename = folder + filename.substr(tPath.size());
        return exists(filename);
    }
    if (startsWith(filename, tData)) {
        if (defaultDataDir.empty())
            defaultDataDir = LocationOf(CSIDL_PERSONAL) + wd("general", "My Maps") + PathDelim;
        filename = defaultDataDir + filename.substr(tData.size());
        return exists(filename);
    }
    if (startsWith(filename, tRoot)) {
        filename = fbasedir + filename.substr(tRoot.size());
        return exists(filename);
    }
    if (startsWith(filename, tParent)) {
        filename = parentdir + filename.substr(tParent.size());
        return exists(filename);
    }
    if (startsWith(filename, tDocs)) {
        filename = LocationOf(CSIDL_PERSONAL) + filename.substr(tDocs.size());
        return exists(filename);
    }
    if (exists(filename)) return true;
    if (exists(fbasedir + filename)) {
        filename = fbasedir + filename;
        return true;
    }
    filename.clear();
    return false;
}

bool Tos::checkpath(const std::string& refname, std::string& filename) {
    return checkpath(refname, filename, false);
}

bool Tos::checkpath(std::string& filename) {
    return checkpath(std::string(), filename, false);
}

std::string Tos::checkPathReverse(const std::string& refname, const std::string& filename) const {
    const std::pair<std::string, const char*> folders[] = {
        {refname.empty() ? std::string() : ExtractFilePath(refname), "<path>"},
        {defaultDataDir, "<my data>"},
        {fbasedir, "<root>"},
        {parentdir, "<root parent>"},
        {LocationOf(CSIDL_PERSONAL), "<mydocs>"},
    };
    for (const auto& [folder, token] : folders)
        if (startsWith(filename, folder)) return token + filename.substr(folder.size());
    return filename;
}

std::string Tos::checkPathReverse(const std::string& filename) const {
    return checkPathReverse(std::string(), filename);
}

std::string Tos::detoken(const std::string& rootdir, const std::string& path) const {
    static const std::string tRoot = "<root>", tParent = "<root parent>", tDocs = "<mydocs>";
    if (rootdir.empty()) return path;
    if (startsWith(path, tRoot)) {
        std::string root = rootdir;
        appendBackslash(root);
        return root + path.substr(tRoot.size());
    }
    if (startsWith(path, tParent)) return parentFolder(rootdir) + path.substr(tParent.size());
    if (startsWith(path, tDocs)) return LocationOf(CSIDL_PERSONAL) + path.substr(tDocs.size());
    return path;
}

std::string Tos::enToken(std::string rootdir, const std::string& path) const {
    if (rootdir.empty()) return path;
    appendBackslash(rootdir);
    if (startsWith(path, rootdir)) return "<root>" + path.substr(rootdir.size());
    const std::string parent = parentFolder(rootdir);
    if (startsWith(path, parent)) return "<root parent>" + path.substr(parent.size());
    const std::string docs = LocationOf(CSIDL_PERSONAL);
    if (startsWith(path, docs)) return "<mydocs>" + path.substr(docs.size());
    return path;
}

namespace {

// Whether folder (no trailing separator) is, or was just made as, a real folder (not a link) of
// this user that no one else may write to. Anyone can make a name in the shared temporary folder
// first: a link there, or a folder of another user holding links, would have the program's
// temporary files written, and cleared, wherever that user chose.
bool privateFolder(const std::string& folder, bool make = true) {
    if (make) ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string Tos::getTempDir() {
    // The folder chosen is checked again on every call, and chosen anew when it no longer passes.
    if (!ftempfiledir.empty() && !privateFolder(ExcludeTrailingPathDelimiter(ExtractFilePath(
                                     ExcludeTrailingPathDelimiter(ftempfiledir)))))
        ftempfiledir.clear();
    if (ftempfiledir.empty()) {
        // The system's temporary folder is shared by every user, so each user gets a folder of
        // their own in it; when that name is taken by something this user cannot trust, the
        // user's runtime folder, else the user's cache folder, holds the temporary files.
        std::string temp = GetEnvironmentVariable("TMPDIR");
        if (temp.empty()) temp = "/tmp";
        appendBackslash(temp);
        ForceDirectories(temp);
        std::vector<std::string> places{temp + "Corvath-" + GetUserName()};
        const std::string runtime = GetEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.empty() && privateFolder(ExcludeTrailingPathDelimiter(runtime), false))
            places.push_back(IncludeTrailingPathDelimiter(runtime) + "Corvath-temp");
        std::string cache = GetEnvironmentVariable("XDG_CACHE_HOME");
        const std::string home = GetEnvironmentVariable("HOME");
        if (cache.empty() && !home.empty()) cache = IncludeTrailingPathDelimiter(home) + ".cache";
        if (!cache.empty() && ForceDirectories(cache))
            places.push_back(IncludeTrailingPathDelimiter(cache) + "Corvath-temp");
        for (const std::string& place : places)
            if (privateFolder(place)) {
                ftempfiledir = place + "/" + fapp + "/";
                break;
            }
        if (ftempfiledir.empty()) {
            ::log("** no private temporary folder: " + places.front() + " is not this user's own");
            return {};
        }
    }
    MakeDirectory(ftempfiledir);
    return ftempfiledir;
}

std::string Tos::tempfilename(const std::string& ext) {
    const std::string dir = getTempDir();
    // Without a temporary folder (said in the log) there is no name: a bare name would put the
    // file in whatever the current folder is.
    if (dir.empty()) return {};
    const std::string e = ext.empty() ? std::string("tmp") : ext;
    for (int n = 1;; ++n) {
        const std::string name = dir + std::to_string(sessionID) + "-" + std::to_string(n) + "." + e;
        if (!nameTaken(name)) return name;
    }
}

std::string Tos::tempfilename() {
    return tempfilename("tmp");
}

std::string Tos::autofilename(const std::string& dir, const std::string& prefix, const std::string& ext) {
    MakeDirectory(dir);
    const std::string e = ext.empty() ? std::string("tmp") : ext;
    for (int n = 1;; ++n) {
        const std::string name =
            dir + (prefix.empty() ? std::string() : prefix + "-") + std::to_string(n) + "." + e;
        if (!nameTaken(name)) return name;
    }
}

std::string Tos::autofilename(const std::string& dir, const std::string& ext) {
    return autofilename(dir, "", ext);
}

void Tos::clearTempDir() {
    const std::string dir = getTempDir();
    if (!dir.empty()) clearDirectory(dir, false);
}
