#pragma once
// What the parts of r_sqlite share: the binding, UTF-16 texts, the declared-type rule of a
// statement's column and the XY blob reader over any source of bytes.
#include "r_sqlite.h"

#include <bit>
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
