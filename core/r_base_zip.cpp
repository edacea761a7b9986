// Zip archives (Tzip, ShellUnzip and the environment object's unzip), gzip files, and the
// pointer, read and write streams.
#include "r_base.h"
#include "r_base_internal.h"
#include "r_codePage.h"
#include "r_fileBase.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#include <bzlib.h>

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

// ---- reading archives ----

// The archive is read from its central folder, as other readers do: the names, sizes, offsets and
// CRCs there are the archive's own word, the zip64 extra field and end records extend them past
// 4 GB, and a local header only tells where its data begin. Every entry's bytes are checked
// against its declared size and CRC before they may replace anything.

constexpr uint32_t sigLocal = 0x04034b50;
constexpr uint32_t sigCentral = 0x02014b50;
constexpr uint32_t sigEnd = 0x06054b50;
constexpr uint32_t sigEnd64 = 0x06064b50;
constexpr uint32_t sigLocator64 = 0x07064b50;
constexpr size_t endSize = 22, end64Size = 56, locator64Size = 20, centralSize = 46, localSize = 30;

uint16_t get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t get32(const unsigned char* p) {
    return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16;
}
uint64_t get64(const unsigned char* p) {
    return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32;
}

// One entry of the central folder.
struct TzipItem {
    std::string raw;  // the name's bytes as stored
    std::string name; // in UTF-8
    uint16_t madeBy = 0, flags = 0, method = 0, dosTime = 0, dosDate = 0;
    uint32_t crc = 0, external = 0;
    uint64_t packed = 0, size = 0, offset = 0;
};

// Names are UTF-8 when they say so (flag bit 11) and when their bytes are UTF-8 anyway (Info-ZIP's
// zip on Unix stores them so without the flag); anything else is code page 437, the format's own.
std::string itemName(const std::string& raw) {
    return isValidUtf8(raw) ? raw : oemToUtf8(raw, 437);
}

// The methods an entry may be stored with here; a name for the others, so that the refusal says
// what the archive needs.
bool methodKnown(uint16_t method) {
    return method == 0 || method == 8 || method == 12;
}
std::string methodName(uint16_t method) {
    switch (method) {
    case 1:
        return "Shrink";
    case 6:
        return "Implode";
    case 9:
        return "Deflate64";
    case 14:
        return "LZMA";
    case 93:
        return "Zstandard";
    case 95:
        return "XZ";
    case 98:
        return "PPMd";
    case 99:
        return "AES encryption";
    default:
        return "an unknown method";
    }
}

class TzipIn {
  public:
    TzipIn() = default;
    TzipIn(const TzipIn&) = delete;
    TzipIn& operator=(const TzipIn&) = delete;
    ~TzipIn() {
        if (fd >= 0) ::close(fd);
    }
    // Reads the central folder; false with err telling why.
    bool open(const std::string& file, std::string& err);
    // Hands the entry's bytes to sink in pieces, checking them against the declared size and CRC
    // as they come; false with why when the data are damaged, not what was declared, in a method
    // that cannot be read, or when sink refuses (its own why then stays).
    bool decode(const TzipItem& item, const std::function<bool(const char*, size_t)>& sink,
                std::string& why) const;

    [[nodiscard]] uint64_t fileSize() const { return fsize; }

    std::vector<TzipItem> items;

  private:
    int fd = -1;
    uint64_t fsize = 0;
    int64_t concat = 0; // bytes before the archive proper (a self-extracting stub)
    bool readAt(uint64_t pos, void* buf, size_t n) const;
    bool readCentral(const std::string& cd, std::string& err);
};

bool TzipIn::readAt(uint64_t pos, void* buf, size_t n) const {
    auto* p = static_cast<char*>(buf);
    if (pos > fsize || n > fsize - pos) return false;
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        pos += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool TzipIn::open(const std::string& file, std::string& err) {
    const std::string notZip = "\"" + file + "\" is not a zip archive that can be read";
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = notZip;
        return false;
    }
    fsize = static_cast<uint64_t>(st.st_size);
    // The end record is the last one in the final 64 KiB and its own 22 bytes (a comment follows it).
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fsize, endSize + 0xFFFF));
    std::string tail(tailSize, '\0');
    if (tailSize < endSize || !readAt(fsize - tailSize, tail.data(), tailSize)) {
        err = notZip;
        return false;
    }
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    size_t at = tailSize - endSize + 1;
    do {
        --at;
    } while (at > 0 && get32(t + at) != sigEnd);
    if (get32(t + at) != sigEnd) {
        err = notZip;
        return false;
    }
    const uint64_t endPos = fsize - tailSize + at;
    uint64_t cdSize = get32(t + at + 12), cdOffset = get32(t + at + 16);
    uint64_t cdEnd = endPos; // where the central folder ends: at the end record or the zip64 one
    const auto otherDisk = [](uint16_t disk) { return disk != 0 && disk != 0xFFFF; }; // 0xFFFF: see zip64
    if (otherDisk(get16(t + at + 4)) || otherDisk(get16(t + at + 6))) {
        err = "\"" + file + "\" is one part of an archive spread over several files";
        return false;
    }
    // zip64: a locator right before the end record, and the zip64 end record right before it.
    unsigned char loc[locator64Size], end64[end64Size];
    if (endPos >= locator64Size + end64Size && readAt(endPos - locator64Size, loc, sizeof loc) &&
        get32(loc) == sigLocator64) {
        if (get32(loc + 4) != 0 || get32(loc + 16) > 1) {
            err = "\"" + file + "\" is one part of an archive spread over several files";
            return false;
        }
        const uint64_t pos = endPos - locator64Size - end64Size;
        if (readAt(pos, end64, sizeof end64) && get32(end64) == sigEnd64) {
            cdSize = get64(end64 + 40);
            cdOffset = get64(end64 + 48);
            cdEnd = pos;
        }
    }
    if (cdSize > cdEnd || cdOffset > cdEnd - cdSize) {
        err = "the central folder of \"" + file + "\" is damaged";
        return false;
    }
    concat = static_cast<int64_t>(cdEnd - cdSize - cdOffset);
    std::string cd;
    try {
        cd.resize(static_cast<size_t>(cdSize));
    } catch (const std::bad_alloc&) {
        err = "the central folder of \"" + file + "\" is too large";
        return false;
    }
    if (!readAt(cdEnd - cdSize, cd.data(), cd.size()) || !readCentral(cd, err)) {
        if (err.empty()) err = "the central folder of \"" + file + "\" is damaged";
        return false;
    }
    return true;
}

bool TzipIn::readCentral(const std::string& cd, std::string& err) {
    const auto* c = reinterpret_cast<const unsigned char*>(cd.data());
    size_t at = 0;
    while (at < cd.size()) {
        if (cd.size() - at < centralSize || get32(c + at) != sigCentral) return false;
        const unsigned char* h = c + at;
        TzipItem it;
        it.madeBy = get16(h + 4);
        it.flags = get16(h + 8);
        it.method = get16(h + 10);
        it.dosTime = get16(h + 12);
        it.dosDate = get16(h + 14);
        it.crc = get32(h + 16);
        it.packed = get32(h + 20);
        it.size = get32(h + 24);
        const size_t nameLen = get16(h + 28), extraLen = get16(h + 30), commentLen = get16(h + 32);
        it.external = get32(h + 38);
        it.offset = get32(h + 42);
        if (cd.size() - at - centralSize < nameLen + extraLen + commentLen) return false;
        it.raw.assign(cd, at + centralSize, nameLen);
        const unsigned char* x = h + centralSize + nameLen;
        const unsigned char* xEnd = x + extraLen;
        while (xEnd - x >= 4) {
            const uint16_t id = get16(x), len = get16(x + 2);
            if (xEnd - x - 4 < len) return false;
            if (id == 0x0001) { // zip64: the fields that overflowed, in this order
                const unsigned char* f = x + 4;
                const unsigned char* fEnd = f + len;
                for (uint64_t* field : {&it.size, &it.packed, &it.offset}) {
                    if (*field != 0xFFFFFFFFu) continue;
                    if (fEnd - f < 8) {
                        err = "the zip64 field of \"" + itemName(it.raw) + "\" is damaged";
                        return false;
                    }
                    *field = get64(f);
                    f += 8;
                }
            }
            x += 4 + len;
        }
        it.name = itemName(it.raw);
        items.push_back(std::move(it));
        at += centralSize + nameLen + extraLen + commentLen;
    }
    return true;
}

bool TzipIn::decode(const TzipItem& item, const std::function<bool(const char*, size_t)>& sink,
                    std::string& why) const {
    const std::string damaged = "the archive's data for \"" + item.name + "\" are damaged";
    if ((item.flags & 1) != 0) {
        why = "\"" + item.name + "\" is encrypted and cannot be extracted";
        return false;
    }
    if (!methodKnown(item.method)) {
        why = "\"" + item.name + "\" is compressed with " + methodName(item.method) + " (method " +
              std::to_string(item.method) + "), which cannot be extracted";
        return false;
    }
    unsigned char lh[localSize];
    const int64_t local = concat + static_cast<int64_t>(std::min<uint64_t>(item.offset, INT64_MAX / 2));
    if (local < 0 || !readAt(static_cast<uint64_t>(local), lh, sizeof lh) || get32(lh) != sigLocal) {
        why = damaged;
        return false;
    }
    const size_t nameLen = get16(lh + 26), extraLen = get16(lh + 28);
    std::string localName(nameLen, '\0');
    const uint64_t start = static_cast<uint64_t>(local) + localSize + nameLen + extraLen;
    if (!readAt(static_cast<uint64_t>(local) + localSize, localName.data(), nameLen) ||
        localName != item.raw || start > fsize || item.packed > fsize - start) {
        why = damaged;
        return false;
    }
    if (item.method == 0 && item.packed != item.size) {
        why = damaged;
        return false;
    }

    std::vector<char> in(std::min<uint64_t>(item.packed, 1 << 18) + 1), out(1 << 18);
    uint64_t pos = start, left = item.packed, written = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool sinkFailed = false;
    // Delivers decoded bytes; never more than the declared size, whatever the data say.
    auto deliver = [&](const char* p, size_t n) {
        if (n == 0) return true;
        if (n > item.size - written) return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n));
        written += n;
        if (!sink(p, n)) {
            sinkFailed = true;
            return false;
        }
        return true;
    };
    // The next packed bytes into in; the count read, 0 at the end of the entry's data.
    auto fill = [&]() -> size_t {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
        if (n == 0 || !readAt(pos, in.data(), n)) return 0;
        pos += n;
        left -= n;
        return n;
    };

    bool ended = false;
    if (item.method == 0) {
        for (size_t n = 0; (n = fill()) > 0;)
            if (!deliver(in.data(), n)) break;
        ended = left == 0;
    } else if (item.method == 8) {
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
            why = "no memory to extract \"" + item.name + "\"";
            return false;
        }
        for (;;) {
            if (zs.avail_in == 0) {
                zs.avail_in = static_cast<uInt>(fill());
                zs.next_in = reinterpret_cast<Bytef*>(in.data());
            }
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if ((rc != Z_OK && rc != Z_STREAM_END) || !deliver(out.data(), out.size() - zs.avail_out)) break;
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
        }
        inflateEnd(&zs);
    } else {
        bz_stream bs{};
        if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK) {
            why = "no memory to extract \"" + item.name + "\"";
            return false;
        }
        for (;;) {
            if (bs.avail_in == 0) {
                bs.avail_in = static_cast<unsigned>(fill());
                bs.next_in = in.data();
            }
            bs.next_out = out.data();
            bs.avail_out = static_cast<unsigned>(out.size());
            const unsigned inBefore = bs.avail_in;
            const int rc = BZ2_bzDecompress(&bs);
            const size_t n = out.size() - bs.avail_out;
            if ((rc != BZ_OK && rc != BZ_STREAM_END) || !deliver(out.data(), n)) break;
            if (rc == BZ_STREAM_END) {
                ended = true;
                break;
            }
            if (n == 0 && bs.avail_in == inBefore) break; // the data end before the stream does
        }
        BZ2_bzDecompressEnd(&bs);
    }
    if (sinkFailed) return false;
    if (!ended || written != item.size || static_cast<uint32_t>(crc) != item.crc) {
        why = damaged;
        return false;
    }
    return true;
}

// ---- extracting ----

struct TunzEntry {
    size_t item = 0;  // in the archive's items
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
// empty, with why, when a name on the way leads outside root, is not a folder or cannot be made.
std::string makeFoldersInside(const std::string& root, const std::string& rel, std::string& why) {
    std::string real = root.size() > 1 ? root.substr(0, root.size() - 1) : root;
    size_t start = 0;
    while (start < rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        const std::string next = (real == "/" ? real : real + "/") + rel.substr(start, end - start);
        const std::string shown = rel.substr(0, end);
        start = end + 1;
        if (::mkdir(next.c_str(), 0777) == 0) {
            real = next; // new, in a real folder inside root
            continue;
        }
        if (errno != EEXIST) {
            why = "cannot make the folder \"" + shown + "\"";
            return {};
        }
        std::error_code ec;
        real = std::filesystem::canonical(next, ec).string();
        if (ec || !within(root, real)) {
            why = "\"" + rel + "\" would land outside the target folder";
            return {};
        }
        if (!std::filesystem::is_directory(real, ec)) {
            why = "a file is in the way of the folder \"" + shown + "\"";
            return {};
        }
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

// Extracts the entry into the real folder folder as name: its bytes go to a new file beside the
// old one, which they replace only once their size and CRC proved right. Whatever fails leaves
// the old file (or link) as it was and no new file behind.
bool extractFile(const TzipIn& archive, const TzipItem& item, const std::string& folder,
                 const std::string& name, std::string& why) {
    const std::string path = (folder == "/" ? folder : folder + "/") + name;
    struct stat old {};
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        why = "a folder is in the way of \"" + path + "\"";
        return false;
    }
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int f = -1;
    for (int attempt = 0; attempt < 20 && f < 0; ++attempt) {
        temp = (folder == "/" ? folder : folder + "/") + ".unzip~" + std::to_string(::getpid()) + "-" +
               std::to_string(counter++) + ".tmp";
        f = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (f < 0 && errno != EEXIST) break;
    }
    if (f < 0) {
        why = "cannot create \"" + path + "\"";
        return false;
    }
    const auto sink = [&](const char* p, size_t n) {
        if (r_fileBase::writeAll(f, p, n)) return true;
        why = "cannot write \"" + path + "\"" + (errno == ENOSPC ? ": the disk is full" : "");
        return false;
    };
    bool ok = archive.decode(item, sink, why);
    if (ok && exists && S_ISREG(old.st_mode)) {
        [[maybe_unused]] const int mode = ::fchmod(f, old.st_mode & 07777); // the old access
    }
    if (::close(f) != 0 && ok) {
        ok = false;
        why = "cannot write \"" + path + "\"";
    }
    // A link in the way is replaced by the file, never written through.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        why = "cannot replace \"" + path + "\"";
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// What extracting the entries may take: all together no more than the free space of the target
// folder's file system; and where an entry, or the archive as a whole, would take more than an
// eighth of that space, no more than 1,000 times its packed bytes. Deflate reaches about 1:1030 on
// a run of one byte only, so an entry declaring more is a lie or bzip2's packing of such a run: a
// bomb, unless the disk has room to spare. Checked on the declared sizes, which decoding never
// lets the data pass.
constexpr uint64_t bombRatio = 1000;

bool roomFor(const TzipIn& archive, const std::vector<TunzEntry>& entries, const std::string& root,
             std::string& err) {
    struct statvfs fs {};
    if (::statvfs(root.c_str(), &fs) != 0) return true; // nothing known to refuse on
    const uint64_t avail = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    const uint64_t large = avail / 8;
    const auto bomb = [&](uint64_t size, uint64_t packed, const std::string& what) {
        if (size <= large || size / bombRatio <= packed) return false;
        err = what + " would inflate to " + std::to_string(size) + " bytes from " + std::to_string(packed) +
              ", more than an eighth of the " + std::to_string(avail) + " bytes free in \"" + root +
              "\": refused as a zip bomb";
        return true;
    };
    uint64_t total = 0;
    for (const TunzEntry& e : entries) {
        if (e.folder || e.link) continue;
        const TzipItem& it = archive.items[e.item];
        if (bomb(it.size, it.packed, "\"" + e.name + "\"")) return false;
        total = it.size > UINT64_MAX - total ? UINT64_MAX : total + it.size;
    }
    if (bomb(total, archive.fileSize(), "the archive")) return false;
    if (total > avail) {
        err = "the archive's files take " + std::to_string(total) + " bytes, more than the " +
              std::to_string(avail) + " bytes free in \"" + root + "\"";
        return false;
    }
    return true;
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
    TzipIn archive;
    if (!archive.open(source, err)) return false;

    // First every entry is checked, so that an unsafe archive, or one that cannot be extracted
    // whole, leaves nothing behind.
    std::vector<TunzEntry> entries;
    for (size_t i = 0; i < archive.items.size(); ++i) {
        const TzipItem& it = archive.items[i];
        const std::string& raw = it.name;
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
        e.item = i;
        for (const std::string& p : parts) e.name += (e.name.empty() ? "" : "/") + p;
        e.folder = isDelim(raw.back());
        const uint32_t mode = it.external >> 16;
        e.link = (it.madeBy >> 8) == 3 && S_ISLNK(mode);
        if ((it.flags & 1) != 0) {
            err = "encrypted entry cannot be extracted: \"" + raw + "\"";
            return false;
        }
        if (!e.folder && !methodKnown(it.method)) {
            err = "\"" + raw + "\" is compressed with " + methodName(it.method) + " (method " +
                  std::to_string(it.method) + "), which cannot be extracted";
            return false;
        }
        if (e.link) {
            std::string why;
            const auto keep = [&](const char* p, size_t n) {
                e.linkTarget.append(p, n);
                return true;
            };
            if (it.size > 4096 || !archive.decode(it, keep, why) || !linkStaysInside(parts, e.linkTarget)) {
                err = "link leading out of the target folder refused: \"" + raw + "\"";
                return false;
            }
        }
        TDateTime date = 0, time = 0;
        if (TryEncodeDate(1980 + (it.dosDate >> 9), (it.dosDate >> 5) & 15, it.dosDate & 31, date) &&
            TryEncodeTime(it.dosTime >> 11, (it.dosTime >> 5) & 63, (it.dosTime & 31) * 2, 0, time))
            e.written = LocalToUtc(date + time);
        entries.push_back(std::move(e));
    }
    if (!roomFor(archive, entries, root, err)) return false;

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
        std::string why;
        const std::string folder = makeFoldersInside(root, folders, why);
        if (folder.empty()) {
            failed(why);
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
        if (!extractFile(archive, archive.items[e.item], folder, e.name.substr(slash + 1), why)) {
            failed(why);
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
