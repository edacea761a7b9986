#pragma once
// Zip archives made byte by byte, for the zip reader's tests and fuzz seeds: entries stored,
// deflated or compressed with bzip2, names as given (any bytes, any flags), sizes and offsets in
// the zip64 extra field when asked, and declared sizes and CRCs that may lie.
#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct RawEntry {
    std::string name;
    std::string data;
    uint16_t madeBy = 20;    // host 0 (DOS), format 2.0; Unix is 3 << 8
    uint32_t external = 0;   // Unix mode in the high 16 bits
    uint16_t method = 0;     // 8 deflated, 12 bzip2; any other keeps the data as they are
    uint16_t flags = 0;      // bit 11: the name is UTF-8
    bool zip64 = false;      // sizes and offset in the zip64 extra field of both headers
    int64_t crc = -1;        // the CRC declared; -1: the data's
    int64_t size = -1;       // the size declared; -1: the data's
    int64_t packedSize = -1; // the packed size declared; -1: the packed data's
    int64_t cut = -1;        // packed bytes kept, the rest cut off; -1: all
    uint64_t hole = 0;       // bytes after the data that offsets count but the text leaves out: the
                             // caller writes the text with a hole there (a sparse file)
};

struct ZipShape {
    bool zip64End = false; // the zip64 end record and its locator, the plain end record full of 0xFF
    std::string stub{};    // bytes before the archive, as a self-extracting program has them
    std::string comment{};
};

inline void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}
inline void put64(std::string& s, uint64_t v) {
    put32(s, static_cast<uint32_t>(v));
    put32(s, static_cast<uint32_t>(v >> 32));
}

// The data as the method packs them.
inline std::string packed(const std::string& data, uint16_t method) {
    if (method == 8) {
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&zs, data.size()), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zs.avail_in = static_cast<uInt>(data.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, Z_FINISH);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    }
    if (method == 12) {
        std::string out(data.size() + data.size() / 100 + 600, '\0');
        unsigned n = static_cast<unsigned>(out.size());
        BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char*>(data.data()),
                                 static_cast<unsigned>(data.size()), 9, 0, 0);
        out.resize(n);
        return out;
    }
    return data;
}

inline std::string makeZip(const std::vector<RawEntry>& entries, const ZipShape& shape = {}) {
    std::string out = shape.stub, central;
    const uint64_t base = shape.stub.size(); // offsets count from the archive's start
    uint64_t holes = 0;
    for (const RawEntry& e : entries) {
        std::string data = packed(e.data, e.method);
        if (e.cut >= 0 && static_cast<uint64_t>(e.cut) < data.size()) data.resize(static_cast<size_t>(e.cut));
        const uint64_t packedSize = e.packedSize >= 0 ? static_cast<uint64_t>(e.packedSize) : data.size();
        const uint32_t crc =
            e.crc >= 0 ? static_cast<uint32_t>(e.crc)
                       : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                     static_cast<uInt>(e.data.size())));
        const uint64_t size = e.size >= 0 ? static_cast<uint64_t>(e.size) : e.data.size();
        const uint64_t offset = out.size() - base + holes;
        const uint32_t size32 = e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
        const uint32_t packed32 = e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(packedSize);
        std::string localExtra, centralExtra;
        if (e.zip64) {
            put16(localExtra, 1);
            put16(localExtra, 16);
            put64(localExtra, size);
            put64(localExtra, packedSize);
            put16(centralExtra, 1);
            put16(centralExtra, 24);
            put64(centralExtra, size);
            put64(centralExtra, packedSize);
            put64(centralExtra, offset);
        }
        const uint16_t needed = e.zip64 ? 45 : e.method == 12 ? 46 : 20;
        put32(out, 0x04034b50);
        put16(out, needed);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, 0);      // time
        put16(out, 0x5421); // date 2022-01-01
        put32(out, crc);
        put32(out, packed32);
        put32(out, size32);
        put16(out, static_cast<uint16_t>(e.name.size()));
        put16(out, static_cast<uint16_t>(localExtra.size()));
        out += e.name + localExtra + data;
        holes += e.hole;

        put32(central, 0x02014b50);
        put16(central, e.madeBy);
        put16(central, needed);
        put16(central, e.flags);
        put16(central, e.method);
        put16(central, 0);
        put16(central, 0x5421);
        put32(central, crc);
        put32(central, packed32);
        put32(central, size32);
        put16(central, static_cast<uint16_t>(e.name.size()));
        put16(central, static_cast<uint16_t>(centralExtra.size()));
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, e.external);
        put32(central, e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(offset));
        central += e.name + centralExtra;
    }
    const uint64_t cdOffset = out.size() - base + holes;
    out += central;
    if (shape.zip64End) {
        const uint64_t end64 = out.size() - base + holes;
        put32(out, 0x06064b50);
        put64(out, 44); // the record's size after this field
        put16(out, 45);
        put16(out, 45);
        put32(out, 0); // this disk
        put32(out, 0); // the central folder's disk
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, central.size());
        put64(out, cdOffset);
        put32(out, 0x07064b50);
        put32(out, 0); // the zip64 end record's disk
        put64(out, end64);
        put32(out, 1); // disks
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, shape.zip64End ? 0xFFFF : static_cast<uint16_t>(entries.size()));
    put16(out, shape.zip64End ? 0xFFFF : static_cast<uint16_t>(entries.size()));
    put32(out, shape.zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(central.size()));
    put32(out, shape.zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(cdOffset));
    put16(out, static_cast<uint16_t>(shape.comment.size()));
    out += shape.comment;
    return out;
}
