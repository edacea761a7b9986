// Zip archives (Tzip, ShellUnzip and the environment object's unzip), gzip files, and the
// pointer, read and write streams.
#include "r_base.h"
#include "r_base_internal.h"
#include "r_fileBase.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

using namespace r_base_internal;

// ---- zip archives and streams ----

bool Tos::unzip(const std::string& source, const std::string& targetdir) {
    std::string err;
    return ShellUnzip(source, targetdir, "", err);
}

std::string Tos::UnzipGZ(const std::string& source, const std::string& ext) {
    const std::string target = source.substr(0, source.size() >= 2 ? source.size() - 2 : 0) + ext;
    std::string packed;
    if (!ReadFileBytes(source, packed)) throw EFOpenError("Cannot open file \"" + source + "\"");
    // A gzip file may hold several members one after another (as concatenated files and parallel
    // compressors write them), each its own stream, and zero bytes after the last as padding; the
    // text is all members together. Anything else after a member is no gzip data.
    std::string bytes;
    size_t at = 0;
    char chunk[65536];
    do {
        z_stream zs{};
        if (inflateInit2(&zs, 31) != Z_OK) throw EReadError("Cannot decompress \"" + source + "\"");
        zs.next_in = reinterpret_cast<Bytef*>(packed.data() + at);
        zs.avail_in = static_cast<uInt>(packed.size() - at);
        int rc = Z_OK;
        while (rc == Z_OK) {
            zs.next_out = reinterpret_cast<Bytef*>(chunk);
            zs.avail_out = sizeof chunk;
            rc = inflate(&zs, Z_NO_FLUSH);
            bytes.append(chunk, sizeof chunk - zs.avail_out);
            if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
        }
        at = packed.size() - zs.avail_in;
        inflateEnd(&zs);
        if (rc != Z_STREAM_END) throw EReadError("\"" + source + "\" is not whole gzip data");
        while (at < packed.size() && packed[at] == '\0') ++at;
    } while (at < packed.size());
    TTextEncoding encoding = teNone;
    const std::string text = decodeTextBytes(bytes, encoding);
    TStringList lines;
    lines.setText(text);
    lines.Encoding = encoding;
    if (!lines.SaveToFile(target)) throw EFCreateError("Cannot create file \"" + target + "\"");
    return target;
}

// ==== zip archives and streams ====

namespace {

// Names inside an archive use '/' and never begin with one.
std::string entryName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    const size_t first = name.find_first_not_of('/');
    return first == std::string::npos ? std::string() : name.substr(first);
}

constexpr uLong zipMadeByUnix = (3u << 8) | 30u; // host Unix, format 3.0
constexpr uLong zipUtf8Names = 0x800;            // general purpose flag: names are UTF-8

// Adds one file to an open archive, deflated; raises the stream errors of the class library.
void addToArchive(::zipFile z, const std::string& file, const std::string& name) {
    struct stat st {};
    int f = -1;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !r_fileBase::fileOpen(f, file))
        throw EFOpenError("Cannot open file \"" + file + "\"");
    zip_fileinfo info{};
    const time_t written = st.st_mtime;
    struct tm local {};
    localtime_r(&written, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.external_fa = static_cast<uLong>(st.st_mode & 0xFFFF) << 16;
    const int zip64 = st.st_size >= 0xFFFFFFFFLL ? 1 : 0;
    if (zipOpenNewFileInZip4_64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                zipMadeByUnix, zipUtf8Names, zip64) != ZIP_OK) {
        r_fileBase::FileClose(f);
        throw EWriteError("Cannot add \"" + name + "\" to the archive");
    }
    std::vector<char> chunk(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(f, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (zipWriteInFileInZip(z, chunk.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    r_fileBase::FileClose(f);
    if (zipCloseFileInZip(z) != ZIP_OK || !ok)
        throw EWriteError("Cannot write \"" + name + "\" to the archive");
}

struct TunzEntry {
    unz64_file_pos pos{};
    std::string name; // relative to the target folder, '/' between folders
    bool folder = false;
    bool link = false;
    std::string linkTarget;
    TDateTime written = 0;
};

// The folders and name of an entry, without "." and empty parts; false when the entry would land
// outside the target folder.
bool safeParts(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    if (name.empty() || isDelim(name[0])) return false;
    if (name.size() >= 2 && name[1] == ':') return false; // a drive
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return !parts.empty();
}

// A link's target, read from its folder inside the archive, must stay inside the archive's tree.
bool linkStaysInside(const std::vector<std::string>& parts, const std::string& target) {
    if (target.empty() || isDelim(target[0])) return false;
    int depth = static_cast<int>(parts.size()) - 1;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find_first_of("/\\", start);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

// Whether the canonical path real is the folder root (canonical, with a trailing '/') or lies in it.
bool within(const std::string& root, const std::string& real) {
    return real + "/" == root || real.compare(0, root.size(), root) == 0;
}

// Makes the folders of rel ('/' between names) under root one at a time, each only once the
// folder holding it proved to lie inside root, so that no link met on the way (made by the
// archive or there before) can have a folder made outside. The real, canonical folder reached;
// empty when a name on the way leads outside root, is not a folder or cannot be made.
std::string makeFoldersInside(const std::string& root, const std::string& rel) {
    std::string real = root.size() > 1 ? root.substr(0, root.size() - 1) : root;
    size_t start = 0;
    while (start < rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        const std::string next = (real == "/" ? real : real + "/") + rel.substr(start, end - start);
        start = end + 1;
        if (::mkdir(next.c_str(), 0777) == 0) {
            real = next; // new, in a real folder inside root
            continue;
        }
        if (errno != EEXIST) return {};
        std::error_code ec;
        real = std::filesystem::canonical(next, ec).string();
        if (ec || !within(root, real) || !std::filesystem::is_directory(real, ec)) return {};
    }
    return real;
}

// Whether the link text target, read in the real folder folder, leads to a place inside root,
// following the links that exist now.
bool linkLandsInside(const std::string& root, const std::string& folder, const std::string& target) {
    std::error_code ec;
    const std::string lands = std::filesystem::weakly_canonical(std::filesystem::path(folder) / target, ec).string();
    return !ec && !target.empty() && !isDelim(target[0]) && within(root, lands);
}

// Reads the current entry's bytes whole; for links, whose text is short.
bool readCurrentEntry(unzFile u, std::string& data, size_t limit) {
    data.clear();
    if (unzOpenCurrentFile(u) != UNZ_OK) return false;
    char chunk[4096];
    int n = 0;
    while ((n = unzReadCurrentFile(u, chunk, sizeof chunk)) > 0 && data.size() <= limit)
        data.append(chunk, n);
    return unzCloseCurrentFile(u) == UNZ_OK && n == 0 && data.size() <= limit;
}

bool extractFile(unzFile u, const std::string& path, std::string& err) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            err = "a folder is in the way of \"" + path + "\"";
            return false;
        }
        ::unlink(path.c_str()); // a link in the way is replaced, never written through
    }
    if (unzOpenCurrentFile(u) != UNZ_OK) {
        err = "cannot read the archive's entry for \"" + path + "\"";
        return false;
    }
    const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = f >= 0;
    if (!ok) err = "cannot create \"" + path + "\"";
    std::vector<char> chunk(1 << 20);
    int n = 0;
    while (ok && (n = unzReadCurrentFile(u, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        if (!writeAll(f, chunk.data(), static_cast<size_t>(n))) {
            ok = false;
            err = "cannot write \"" + path + "\"";
        }
    if (ok && n < 0) {
        ok = false;
        err = "the archive's data for \"" + path + "\" is damaged";
    }
    if (unzCloseCurrentFile(u) != UNZ_OK && ok) {
        ok = false;
        err = "the archive's data for \"" + path + "\" is damaged";
    }
    if (f >= 0 && ::close(f) != 0 && ok) {
        ok = false;
        err = "cannot write \"" + path + "\"";
    }
    return ok;
}

} // namespace

// ---- Tzip ----

Tzip::Tzip() : list(std::make_unique<TStringList>()) {}

Tzip::~Tzip() {
    if (z) zipClose(static_cast<::zipFile>(z), nullptr);
    z = nullptr;
}

void Tzip::add(const std::string& filename) {
    list->Add(filename);
}

void Tzip::add(const std::string& filename, const std::string& newName) {
    list->Add(filename + "|" + newName);
}

void Tzip::zip(const std::string& target) {
    zipList(list.get(), target);
    list->Clear();
}

void Tzip::zipList(TStringList* source, const std::string& target) {
    if (z) zipClose(static_cast<::zipFile>(z), nullptr);
    z = nullptr;
    // Written under a new name in the same folder and renamed over the target when whole, so that
    // a failure leaves an existing archive as it was and the old archive can be one of the sources.
    std::string dest = target;
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        const std::string real = std::filesystem::canonical(target, ec).string();
        if (!ec) dest = real;
    }
    static std::atomic<unsigned> counter{0};
    const std::string prefix =
        ExtractFilePath(dest) + "." + ExtractFileName(dest) + ".~" + std::to_string(::getpid()) + "-";
    std::string temp;
    int made = -1;
    for (int attempt = 0; attempt < 20 && made < 0; ++attempt) {
        temp = prefix + std::to_string(counter++) + ".tmp";
        made = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0 && errno != EEXIST) break;
    }
    if (made < 0) throw EFCreateError("Cannot create file \"" + target + "\"");
    ::close(made);
    z = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
    if (!z) {
        ::unlink(temp.c_str());
        throw EFCreateError("Cannot create file \"" + target + "\"");
    }
    try {
        for (int i = 0; source && i < source->Count(); ++i) {
            std::string line = source->Strings(i);
            std::string file;
            if (os) {
                file = os->GetnextEx(line, '|', true);
            } else {
                const size_t bar = line.find('|');
                file = Trim(line.substr(0, bar));
                line = bar == std::string::npos ? std::string() : line.substr(bar + 1);
            }
            std::string name = entryName(Trim(line));
            if (useTempfiles && os) {
                const std::string copy = os->tempfilename(os->ExtractFileExt(file));
                if (!os->copyfile(file, copy)) throw EFOpenError("Cannot open file \"" + file + "\"");
                file = copy;
            }
            if (name.empty()) name = entryName(ExtractFileName(file));
            addToArchive(static_cast<::zipFile>(z), file, name);
        }
    } catch (...) {
        zipClose(static_cast<::zipFile>(z), nullptr);
        z = nullptr;
        ::unlink(temp.c_str());
        throw;
    }
    const int closed = zipClose(static_cast<::zipFile>(z), nullptr);
    z = nullptr;
    struct stat st {};
    if (closed == ZIP_OK && ::stat(dest.c_str(), &st) == 0) {
        [[maybe_unused]] const int mode = ::chmod(temp.c_str(), st.st_mode & 07777); // the old access
    }
    if (closed != ZIP_OK || ::rename(temp.c_str(), dest.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw EWriteError("Cannot write file \"" + target + "\"");
    }
}

void Tzip::zipFile(const std::string& source, const std::string& target) {
    TStringList one;
    one.Add(source);
    zipList(&one, target);
}

bool Tzip::unzip(const std::string& source, const std::string& targetdir) {
    err.clear();
    try {
        return ShellUnzip(source, targetdir, "", err);
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

bool ShellUnzip(const std::string& source, const std::string& targetdir, const std::string& filter,
                std::string& err) {
    namespace fs = std::filesystem;
    err.clear();
    std::error_code ec;
    const fs::path rootPath = fs::canonical(targetdir.empty() ? std::string("?") : targetdir, ec);
    if (ec || !fs::is_directory(rootPath, ec)) {
        err = "the folder \"" + targetdir + "\" does not exist";
        return false;
    }
    std::string root = rootPath.string();
    if (root.back() != '/') root += '/';
    struct Closer {
        unzFile u;
        ~Closer() {
            if (u) unzClose(u);
        }
    } archive{unzOpen64(source.c_str())};
    unzFile u = archive.u;
    if (!u) {
        err = "\"" + source + "\" is not a zip archive that can be read";
        return false;
    }

    // First every entry is checked, so that an unsafe archive leaves nothing behind.
    std::vector<TunzEntry> entries;
    for (int rc = unzGoToFirstFile(u); rc == UNZ_OK; rc = unzGoToNextFile(u)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(u, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        std::string raw(info.size_filename, '\0');
        unzGetCurrentFileInfo64(u, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0);
        if (raw.find('\0') != std::string::npos) {
            err = "unsafe entry name refused: \"" + raw.substr(0, raw.find('\0')) + "\"";
            return false;
        }
        std::vector<std::string> parts;
        if (!safeParts(raw, parts)) {
            if (raw == "/" || raw == "./") continue; // the archive's root itself
            err = "entry outside the target folder refused: \"" + raw + "\"";
            return false;
        }
        if (!filter.empty() && !maskMatches(parts.front(), filter)) continue;
        TunzEntry e;
        unzGetFilePos64(u, &e.pos);
        for (const std::string& p : parts) e.name += (e.name.empty() ? "" : "/") + p;
        e.folder = isDelim(raw.back());
        const uint32_t mode = static_cast<uint32_t>(info.external_fa >> 16);
        e.link = (info.version >> 8) == 3 && S_ISLNK(mode);
        if ((info.flag & 1) != 0) {
            err = "encrypted entry cannot be extracted: \"" + raw + "\"";
            return false;
        }
        if (e.link) {
            if (!readCurrentEntry(u, e.linkTarget, 4096) || !linkStaysInside(parts, e.linkTarget)) {
                err = "link leading out of the target folder refused: \"" + raw + "\"";
                return false;
            }
        }
        TDateTime date = 0, time = 0;
        if (TryEncodeDate(static_cast<int>(info.tmu_date.tm_year), static_cast<int>(info.tmu_date.tm_mon) + 1,
                          static_cast<int>(info.tmu_date.tm_mday), date) &&
            TryEncodeTime(static_cast<int>(info.tmu_date.tm_hour), static_cast<int>(info.tmu_date.tm_min),
                          static_cast<int>(info.tmu_date.tm_sec), 0, time))
            e.written = LocalToUtc(date + time);
        entries.push_back(std::move(e));
    }

    bool result = true;
    auto failed = [&](const std::string& why) {
        if (result) err = why;
        result = false;
    };
    // Links are checked where they really land, as earlier entries may have made links on the way;
    // the places of the links made are kept, as later entries may still turn them outward.
    std::vector<std::string> linksMade;
    for (const TunzEntry& e : entries) {
        const size_t slash = e.name.rfind('/');
        const std::string folders = e.folder ? e.name : slash == std::string::npos ? "" : e.name.substr(0, slash);
        const std::string folder = makeFoldersInside(root, folders);
        if (folder.empty()) {
            failed("\"" + e.name + "\" would land outside the target folder");
            continue;
        }
        if (e.folder) continue;
        const std::string path = (folder == "/" ? folder : folder + "/") + e.name.substr(slash + 1);
        if (e.link) {
            if (!linkLandsInside(root, folder, e.linkTarget)) {
                failed("link leading out of the target folder refused: \"" + e.name + "\"");
                continue;
            }
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
            if (::symlink(e.linkTarget.c_str(), path.c_str()) != 0)
                failed("cannot make the link \"" + path + "\"");
            else
                linksMade.push_back(path);
            continue;
        }
        std::string why;
        if (unzGoToFilePos64(u, &e.pos) != UNZ_OK || !extractFile(u, path, why)) {
            failed(why.empty() ? "cannot read the archive's entry \"" + e.name + "\"" : why);
            continue;
        }
        if (e.written > 0) FileSetLastWrite(path, e.written);
    }
    for (const std::string& path : linksMade) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) continue; // replaced by a later entry
        const fs::path target = fs::read_symlink(path, ec);
        const std::string folder = ec ? std::string() : fs::canonical(fs::path(path).parent_path(), ec).string();
        if (ec || !linkLandsInside(root, folder, target.string())) {
            ::unlink(path.c_str());
            failed("link leading out of the target folder removed: \"" + path + "\"");
        }
    }
    return result;
}

// ---- TPtrStream ----

void TPtrStream::SetPointer(const void* Ptr, int Size) {
    fmemory = static_cast<const uint8_t*>(Ptr);
    fsize = Ptr ? std::max(0, Size) : 0;
    fposition = 0;
}

void TPtrStream::read(void* Buffer, uint32_t count, uint32_t offset) {
    Seek(offset, soFromBeginning);
    ReadBuffer(Buffer, count);
}

int64_t TPtrStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || fposition >= fsize) return 0;
    const int64_t n = std::min(count, fsize - fposition);
    std::memcpy(buffer, fmemory + fposition, static_cast<size_t>(n));
    fposition += n;
    return n;
}

int64_t TPtrStream::Write(const void*, int64_t) {
    return 0;
}

int64_t TPtrStream::Seek(int64_t offset, int origin) {
    const int64_t base = origin == soFromCurrent ? fposition : origin == soFromEnd ? fsize : 0;
    int64_t p = 0;
    if (__builtin_add_overflow(base, offset, &p)) p = offset < 0 ? 0 : INT64_MAX; // saturates
    fposition = std::max<int64_t>(0, p);
    return fposition;
}

void TPtrStream::setSize(int64_t) {
    throw EStreamError("The size of a pointer stream cannot be changed");
}

// ---- Treadstream ----

Treadstream::Treadstream(const std::string& filename) : fname(filename) {
    open();
}

Treadstream::~Treadstream() = default;

void Treadstream::open() {
    mem = std::make_unique<TFileStream>(fname, fmOpenRead);
    const int64_t length = mem->Size();
    fsize = static_cast<uint32_t>(std::clamp<int64_t>(length, 0, UINT32_MAX));
    fBufSize = std::min<uint32_t>(1000000, fsize);
    buf.assign(fBufSize, 0);
    buf.shrink_to_fit();
    fposition = 0;
    bufPosition = 0;
    lastSize = 0;
    loadedBlock = -1;
}

void Treadstream::loadBlock(int64_t block) {
    lastSize = 0;
    loadedBlock = -1;
    if (!mem || fBufSize == 0) return;
    mem->Seek(block * fBufSize, soFromBeginning);
    lastSize = static_cast<uint32_t>(std::max<int64_t>(0, mem->Read(buf.data(), fBufSize)));
    loadedBlock = block;
}

void Treadstream::setPos(uint32_t Value) {
    fposition = Value;
    if (fBufSize == 0) { // an empty file, or no block size: every read goes to the file
        bufPosition = 0;
        return;
    }
    bufPosition = Value % fBufSize;
    const int64_t block = Value / fBufSize;
    if (block != loadedBlock) loadBlock(block);
}

uint32_t Treadstream::read(void* v, uint32_t size) {
    if (!mem || size == 0) return 0;
    const uint32_t next = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(fposition) + size, UINT32_MAX));
    if (fBufSize > 0 && loadedBlock != fposition / fBufSize) setPos(fposition);
    if (fBufSize == 0 || uint64_t(bufPosition) + size > lastSize) {
        const uint32_t n = directread(fposition, v, size);
        setPos(next);
        return n;
    }
    std::memcpy(v, buf.data() + bufPosition, size);
    setPos(next);
    return size;
}

uint32_t Treadstream::directread(uint32_t position, void* v, uint32_t size) {
    if (!mem || size == 0) return 0;
    mem->Seek(position, soFromBeginning);
    return static_cast<uint32_t>(std::max<int64_t>(0, mem->Read(v, size)));
}

void Treadstream::setBufSize(uint32_t Value) {
    if (Value == fBufSize) return;
    fBufSize = Value;
    buf.assign(Value, 0);
    buf.shrink_to_fit();
    // The old block's sizes and offset mean nothing in blocks of the new size: load the block of
    // the current position afresh.
    loadedBlock = -1;
    lastSize = 0;
    setPos(fposition);
}

void Treadstream::setrest(bool Value) {
    if (Value == fresting) return;
    if (Value) {
        mem.reset();
        loadedBlock = -1;
        lastSize = 0;
        fresting = true;
    } else {
        open();
        fresting = false;
        setPos(0);
    }
}

// ---- TwriteStream ----

TwriteStream::TwriteStream(const std::string& filename) : fname(filename) {
    if (!r_fileBase::fileCreate(f, filename)) fail("cannot create");
}

TwriteStream::~TwriteStream() {
    commit();
    if (f >= 0 && !r_fileBase::FileClose(f)) fail("cannot close");
    f = -1;
}

void TwriteStream::fail(const std::string& what) {
    if (failed) return;
    failed = true;
    err = "TwriteStream: " + what + " \"" + fname + "\": " + std::strerror(errno);
    ::log(err);
}

bool TwriteStream::write(const void* buffer, uint32_t size) {
    if (failed) return false;
    // bufsize is public: the buffer is made, or made anew, at the size set now, after the bytes
    // waiting in the old one went out. No buffer (0) writes through a one-byte one.
    const uint32_t wanted = std::max<uint32_t>(bufsize, 1);
    if (!pt || fcapacity != wanted) {
        if (!commit()) return false;
        pt.reset();
        fcapacity = 0;
        try {
            pt = std::make_unique_for_overwrite<uint8_t[]>(wanted);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            fail("no memory for the buffer of");
            return false;
        }
        fcapacity = wanted;
    }
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        const uint32_t n = std::min(size, fcapacity - cnt);
        std::memcpy(pt.get() + cnt, p, n);
        cnt += n;
        p += n;
        size -= n;
        if (cnt == fcapacity && !commit()) return false;
    }
    return true;
}

bool TwriteStream::commit() {
    if (failed) {
        cnt = 0;
        return false;
    }
    if (cnt > 0 && !r_fileBase::FileWrite(f, pt.get(), cnt)) fail("cannot write to");
    cnt = 0;
    return !failed;
}

int64_t TwriteStream::getPos() const {
    const int64_t at = f >= 0 ? ::FileSeek(f, 0, soFromCurrent) : 0;
    return std::max<int64_t>(0, at) + cnt;
}

bool TwriteStream::setPos(int64_t Value) {
    if (!commit()) return false;
    if (::FileSeek(f, Value, soFromBeginning) != Value) {
        fail("cannot move in");
        return false;
    }
    return true;
}

// ==== end of zip archives and streams ====
