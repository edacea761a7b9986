#pragma once
// What the parts of r_sqlite share: the binding, UTF-16 texts, the declared-type rule of a
// statement's column and the XY blob reader over any source of bytes.
#include "r_sqlite.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace r_sqlite_internal {

static_assert(std::endian::native == std::endian::little,
              "XY blobs are read and written as they lie in memory");

inline TsqlBase& lib() {
    return *r_sqlite::q;
}

// A UTF-16 text of the library (bytes long) as UTF-8.
inline std::string fromU16(const void* p, int bytes) {
    if (!p || bytes <= 0) return {};
    return u16ToUtf8(std::u16string_view(static_cast<const char16_t*>(p), static_cast<size_t>(bytes) / 2));
}

// A zero-ended UTF-16 text of the library as UTF-8.
inline std::string fromU16z(const void* p) {
    if (!p) return {};
    return u16ToUtf8(std::u16string_view(static_cast<const char16_t*>(p)));
}

// A table name as SQL: a table of an attached file (alias.'name') as it stands, any other name
// between backquotes.
inline std::string tableInSQL(const std::string& name) {
    return name.find(".'") != std::string::npos ? name : lib().bq(name);
}

// A real as SQL that reads back as the same double: the shortest such text, always with a point
// or an exponent so that it stays a real; infinities as out-of-range literals, NaN as NULL.
inline std::string realLiteral(double d) {
    if (std::isnan(d)) return "NULL";
    if (std::isinf(d)) return d > 0 ? "9e999" : "-9e999";
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;
    std::string text(buf, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// A CSV field between double quotes, a double quote inside doubled.
inline std::string csvQuoted(const std::string& s) {
    return csvField(s, true);
}

// Writes size bytes to a new file of the program's temporary folder with the extension ext
// (ASCII letters and digits only, at most 16 of them; "tmp" for any other text, so that a name
// taken from a database cannot lead out of the folder). The file is created exclusively, so no
// other file, and no other process's file, is ever overwritten or shared. Its name; empty when it
// could not be written (nothing is left behind then).
[[nodiscard]] std::string writeTempFile(const std::string& ext, const void* data, size_t size);

// Text read as an integer the way the user writes one (Tos.StrToInt), or else as a 64-bit
// decimal; false when it is neither.
[[nodiscard]] bool readInteger64(const std::string& s, int64_t& v);

// The field-type code of a statement column's declared type (upper-cased first): the rule of the
// connection's ColumnType.
[[nodiscard]] int declaredTypeCode(const std::string& declared);
// The blob-name rule on a declared type word.
[[nodiscard]] bool isBlobWord(const std::string& word);

// Reads an XY blob of size bytes through read(offset, buffer, count), which gives false for a
// range it cannot read. False when the blob is refused: fewer than 8 bytes, a point size below
// 16, or counts that run past its end. Otherwise xy holds its rings and ringCount their number.
// Nothing is read outside 0 .. size, and nothing is allocated beyond what the blob's length can
// hold.
template <class Reader> bool readXYblob(int64_t size, Reader read, TpolyXyValues& xy, uint32_t& ringCount) {
    constexpr int64_t pointSize = sizeof(xyrec);
    static_assert(pointSize == 16);
    int32_t stored = 0;
    uint32_t rings = 0;
    if (size < 8 || !read(0, &stored, 4) || !read(4, &rings, 4)) return false;
    if (stored < pointSize) return false;
    // Each ring takes at least its 4-byte count.
    if (static_cast<int64_t>(rings) > (size - 8) / 4) return false;
    TpolyXyValues result(rings);
    int64_t pos = 8;
    for (Txyvalues& ring : result) {
        int32_t n = 0;
        if (pos + 4 > size || !read(pos, &n, 4)) return false;
        pos += 4;
        if (n < 0 || n > (size - pos) / stored) return false;
        ring.resize(static_cast<size_t>(n));
        if (stored == pointSize) {
            if (n > 0 && !read(pos, ring.data(), n * pointSize)) return false;
        } else {
            for (int i = 0; i < n; ++i)
                if (!read(pos + i * int64_t(stored), &ring[static_cast<size_t>(i)], pointSize)) return false;
        }
        pos += n * int64_t(stored);
    }
    xy = std::move(result);
    ringCount = rings;
    return true;
}

// readXYblob over bytes in memory.
inline bool readXYbytes(const void* data, int64_t size, TpolyXyValues& xy, uint32_t& ringCount) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return readXYblob(
        size,
        [bytes, size](int64_t offset, void* buffer, int64_t count) {
            if (!bytes || offset < 0 || count < 0 || offset + count > size) return false;
            std::memcpy(buffer, bytes + offset, static_cast<size_t>(count));
            return true;
        },
        xy, ringCount);
}

} // namespace r_sqlite_internal
