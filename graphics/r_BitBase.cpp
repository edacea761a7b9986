/*
 * Finds an image's pixel size in its header bytes, and its place on the ground from a world file,
 * a tile name, TIFF tags or a trailer at the end of the file. The header parsers share one
 * bounds-checked reader that works at absolute positions, so where the stream stands beforehand
 * does not matter to them. doGetCalibration joins the parts: it tries the sources in a fixed order
 * and, where a source gives one corner and a pixel size, derives the other two edges from the
 * header's width and height. MakeWorldFile goes the other way and writes the six lines that
 * getWorldFile reads.
 */
#include "r_BitBase.h"

#include "r_fileBase.h"
#include "sysutils.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Reads at absolute positions of a stream and never past its end: a read that the stream cannot
// serve whole fails and leaves the buffer as it was.
class THeaderReader {
  public:
    // The size is taken once, here, and each later bounds check relies on it, so the stream must
    // not change length while a reader is in use.
    explicit THeaderReader(TStream& s) : fs(s), fsize(s.Size()) {}
    [[nodiscard]] int64_t size() const { return fsize; }
    bool at(int64_t pos, void* buffer, int64_t count) {
        // The test pos > fsize comes before the subtraction, so fsize - pos cannot be negative;
        // comparing count with it, rather than pos + count with fsize, cannot overflow.
        if (pos < 0 || count < 0 || pos > fsize || count > fsize - pos) return false;
        if (fs.Seek(pos, soFromBeginning) != pos) return false;
        return fs.Read(buffer, count) == count;
    }
    bool u8(int64_t pos, uint8_t& v) { return at(pos, &v, 1); }
    bool u16(int64_t pos, bool bigEndian, uint16_t& v) {
        uint8_t b[2];
        if (!at(pos, b, 2)) return false;
        v = bigEndian ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
        return true;
    }
    bool u32(int64_t pos, bool bigEndian, uint32_t& v) {
        uint8_t b[4];
        if (!at(pos, b, 4)) return false;
        v = bigEndian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                      : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
        return true;
    }
    bool dbl(int64_t pos, bool bigEndian, double& v) {
        uint8_t b[8];
        if (!at(pos, b, 8)) return false;
        // The bytes are brought into little-endian order and then copied as they lie, so the
        // result relies on a little-endian host.
        if (bigEndian)
            for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
        std::memcpy(&v, b, 8);
        return true;
    }

  private:
    TStream& fs;
    int64_t fsize;
};

// The file opened for reading, or null when it cannot be opened (the raw routines' way: no error).
std::unique_ptr<TFileStream> openQuietly(const std::string& name) {
    try {
        return std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone);
    } catch (const EFOpenError&) {
        // Only the file-open error becomes null; any other exception passes on to the caller.
        return nullptr;
    }
}

bool endsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && SameText(std::string_view(s).substr(s.size() - tail.size()), tail);
}

// One directory entry of a TIFF file as the walk reads it.
struct TtiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;   // the value itself, or the offset of the values
    uint32_t first16 = 0; // the first 16-bit value of the value field
};

constexpr uint16_t tiffLong = 4;

// Walks the first directory: onEntry gets each entry that lies whole inside the file and returns
// false to stop. False when the header or the entry count cannot be read.
template <class F> bool walkTiff(THeaderReader& r, bool& bigEndian, F onEntry) {
    uint8_t order = 0;
    uint32_t dirOffset = 0;
    uint16_t n = 0;
    if (!r.u8(0, order) || r.size() < 8) return false;
    // The first byte alone decides: 'M' means big endian, anything else is read as little endian.
    bigEndian = order == 'M';
    if (!r.u32(4, bigEndian, dirOffset) || !r.u16(dirOffset, bigEndian, n)) return false;
    for (int i = 0; i < n; ++i) {
        // The directory is a 16-bit count followed by 12-byte entries. With the directory at 8,
        // entry 2 starts at 8 + 2 + 24 = 34. The sum is done in 64 bits because dirOffset can be
        // near the top of the 32-bit range.
        const int64_t pos = int64_t{dirOffset} + 2 + int64_t{i} * 12;
        TtiffEntry e;
        uint16_t v16 = 0;
        // An entry cut off by the end of the file ends the walk but not the result: walkTiff still
        // returns true, and the entries already handed over count.
        if (!r.u16(pos, bigEndian, e.tag) || !r.u16(pos + 2, bigEndian, e.type) ||
            !r.u32(pos + 4, bigEndian, e.count) || !r.u32(pos + 8, bigEndian, e.value) ||
            !r.u16(pos + 8, bigEndian, v16))
            break;
        // A value that fits the field sits in it; a LONG is taken whole (its first 16 bits are its
        // high half in a big-endian file).
        e.first16 = v16;
        // The type code times the count stands in for the byte length. One SHORT (3 x 1 = 3) or
        // one LONG (4 x 1 = 4) lies in the field; three SHORTs (9) lie at an offset. A big-endian
        // SHORT 256 is stored as 01 00 00 00, which reads as 0x01000000 in 32 bits, so the 16-bit
        // read is the one that gives 256.
        if (uint64_t{e.type} * e.count < 5) e.value = e.type == tiffLong ? e.value : v16;
        if (!onEntry(e)) break;
    }
    return true;
}

bool tiffSize(TStream& stream, int& width, int& height, int& depth, bool stopWhenKnown) {
    THeaderReader r(stream);
    bool bigEndian = false;
    int w = -1, h = -1, spp = 1, bps = 1;
    bool haveSpp = false, haveBps = false;
    const bool ok = walkTiff(r, bigEndian, [&](const TtiffEntry& e) {
        switch (e.tag) {
        case 256:
            w = static_cast<int>(e.value);
            break;
        case 257:
            h = static_cast<int>(e.value);
            break;
        case 258:
            // An RGB file has one bit count per sample, for example 8, 8, 8, too long for the
            // field, so the first is fetched from the offset and taken for all samples. If that
            // offset lies outside the file, bps stays 1.
            if (uint64_t{e.type} * e.count >= 5) {
                uint16_t v = 0;
                if (r.u16(e.value, bigEndian, v)) bps = v;
            } else {
                bps = static_cast<int>(e.first16);
            }
            haveBps = true;
            break;
        case 277:
            spp = static_cast<int>(e.first16);
            haveSpp = true;
            break;
        default:
            break;
        }
        // Stopping early needs all four tags; a file that lacks one of them is walked to the end
        // of its directory.
        return !(stopWhenKnown && w >= 0 && h >= 0 && haveSpp && haveBps);
    });
    if (!ok) return false;
    width = w;
    height = h;
    // Three samples of 8 bits give a depth of 24.
    depth = spp * bps;
    return true;
}

// The image's size by its type (BMP, TIFF or JPEG); 0 x 0 when the header gives none.
void headerSize(const std::string& filename, int& width, int& height) {
    width = 0;
    height = 0;
    switch (getfiletype(filename)) {
    case 3:
        GetBmpSize(filename, width, height);
        // A negative height marks rows stored top down; the picture is as tall either way.
        if (height < 0 && height != INT32_MIN) height = -height;
        break;
    case 4:
        GetTifSize(filename, width, height);
        break;
    case 5:
        // The JPEG reader raises when the file cannot be opened, while the BMP and TIFF ones stay
        // quiet. Catching the error here gives all three types the same result, 0 x 0.
        try {
            GetJPGSize(filename, width, height);
        } catch (const EFOpenError&) {
        }
        break;
    default:
        break;
    }
}

double readNumber(const std::string& line) {
    double v = 0;
    return TryStrToFloatDot(Trim(line), v) ? v : 0.0;
}

// Turbo Pascal's 6-byte real: exponent byte (0 for zero), 39-bit fraction from the least significant
// byte, sign in the top bit of the last byte.
double real48(const uint8_t* b) {
    if (b[0] == 0) return 0;
    uint64_t frac = 0;
    // Going from byte 5 down to byte 1 puts the sign bit at bit 39, where the mask below removes
    // it. Example: exponent byte 130, last byte 0x40 and the rest 0 give a fraction of 2^38 / 2^39
    // = 0.5, so the value is 1.5 x 2^(130 - 129) = 3.
    for (int i = 5; i >= 1; --i) frac = frac << 8 | b[i];
    frac &= (uint64_t{1} << 39) - 1;
    const double v = std::ldexp(1.0 + static_cast<double>(frac) / std::ldexp(1.0, 39), b[0] - 129);
    return (b[5] & 0x80) ? -v : v;
}

std::string worldFileExt(int type) {
    switch (type) {
    case 3:
        return "bpw";
    case 4:
        return "tfw";
    case 5:
        return "jgw";
    default:
        return "";
    }
}

// The name up to and including its last '.', followed by ext; empty without a '.'.
std::string sideFile(const std::string& filename, const std::string& ext) {
    const auto dot = filename.rfind('.');
    if (dot == std::string::npos || ext.empty()) return "";
    return filename.substr(0, dot + 1) + ext;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
int digit(char c) {
    return c - '0';
}

// Quadrant letters: "N" or "S", then "E" or "W".
bool quadrant(char ns, char ew, double& dx, double& dy, double half) {
    if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return false;
    // Offsets count from the south-west corner, so only N and E add anything: with half 5000, "NE"
    // gives (5000, 5000) and "SW" gives (0, 0).
    dy = ns == 'N' ? half : 0;
    dx = ew == 'E' ? half : 0;
    return true;
}

} // namespace

// ---- raw file access ----

namespace r_BitBase {
bool fileOpen(int& f, const std::string& name) {
    return r_fileBase::fileOpen(f, name);
}
bool FileClose(int f) {
    return r_fileBase::FileClose(f);
}
int FileRead(int f, void* buffer, uint32_t size) {
    return r_fileBase::FileRead(f, buffer, size);
}
int filesize(int f) {
    return r_fileBase::filesize(f);
}
bool FileSeek(int f, int offset) {
    return r_fileBase::FileSeek(f, offset);
}
int FilePosition(int f) {
    return r_fileBase::FilePosition(f);
}
} // namespace r_BitBase

// ---- types and header sizes ----

int getfiletype(const std::string& filename) {
    // This needs its own test because the last three letters would be "peg". "tiff" needs none:
    // its last three letters are "iff".
    if (endsWithNoCase(filename, "jpeg")) return 5;
    if (filename.size() < 3) return 0;
    const std::string ext = LowerCase(std::string_view(filename).substr(filename.size() - 3));
    if (ext == "tif" || ext == "iff") return 4;
    if (ext == "jpg") return 5;
    if (ext == "bmp") return 3;
    if (ext == "jp2") return 100;
    if (ext == "j2k") return 210;
    if (ext == "ecw") return 14;
    if (ext == "les") return 215;
    return 0;
}

void GetBmpSize(const std::string& filename, int& width, int& height) {
    int depth = 0;
    GetBmpSize(filename, width, height, depth);
}

void GetBmpSize(const std::string& filename, int& width, int& height, int& depth) {
    const auto f = openQuietly(filename);
    if (f) GetBmpSize(*f, width, height, depth);
}

void GetBmpSize(TStream& stream, int& width, int& height, int& depth) {
    THeaderReader r(stream);
    uint32_t w = 0, h = 0;
    uint16_t d = 0;
    // All three fields are read before any output is set, so a short header changes nothing.
    if (!r.u32(18, false, w) || !r.u32(22, false, h) || !r.u16(28, false, d)) return;
    // The cast keeps the sign; a negative height reaches the caller as it is, and headerSize turns
    // it positive.
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    depth = d == 0 ? 24 : d;
}

void GetPNGSize(const std::string& filename, int& width, int& height) {
    TFileStream f(filename, fmOpenRead | fmShareDenyNone);
    GetPNGSize(f, width, height);
}

uint16_t ReadMWord(TStream& stream) {
    // Reads at the stream's current position, unlike the header readers; bytes the stream cannot
    // supply count as 0.
    uint8_t b[2] = {0, 0};
    stream.Read(b, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

void GetPNGSize(TStream& stream, int& width, int& height) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    THeaderReader r(stream);
    uint8_t head[8];
    uint16_t w = 0, h = 0;
    if (!r.at(0, head, 8) || std::memcmp(head, signature, 8) != 0) return;
    // Width and height are big-endian 32-bit values at 16 and 20, so their low halves start at 18
    // and 22. A width of 1024 is stored as 00 00 04 00, and the bytes at 18 give 0x0400.
    if (!r.u16(18, true, w) || !r.u16(22, true, h)) return;
    width = w;
    height = h;
}

bool GetJPGSize(const std::string& filename, int& width, int& height) {
    TFileStream f(filename, fmOpenRead | fmShareDenyNone);
    return GetJPGSize(f, width, height);
}

bool GetJPGSize(TStream& stream, int& width, int& height) {
    THeaderReader r(stream);
    const int64_t n = r.size() - 8;
    bool found = false;
    uint16_t w = 0, h = 0;
    int64_t pos = 0;
    uint8_t soi[2];
    uint8_t b = 0;
    if (n > 0 && r.at(0, soi, 2) && soi[0] == 0xFF && soi[1] == 0xD8 && r.u8(2, b)) {
        // On each pass b holds the byte that should be the 0xFF opening a marker, and pos points
        // just behind it, at the marker code. Each branch that goes on must restore both.
        pos = 3;
        while (pos < n && b == 0xFF) {
            uint8_t m = 0;
            if (!r.u8(pos++, m)) break;
            if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
                ++pos; // the walk skips one byte after a marker without a length
                if (!r.u8(pos++, b)) break;
            } else if (m == 0xFF) {
                if (!r.u8(pos++, b)) break;
            } else if (m >= 0xC0 && m <= 0xC3) {
                // Here pos is at the segment's length field: two bytes of length and one of sample
                // precision come first, then height at pos + 3 and width at pos + 5.
                found = r.u16(pos + 3, true, h) && r.u16(pos + 5, true, w);
                break;
            } else {
                uint16_t len = 0;
                // A length below 2 would walk backwards for ever: no frame header then.
                if (!r.u16(pos, true, len) || len < 2) break;
                // The length counts its own two bytes, so adding it lands on the next marker. A
                // first segment with its length field at 4 and length 16 leads to 20; b is read
                // there and pos becomes 21.
                pos += len;
                if (!r.u8(pos++, b)) break;
            }
        }
    }
    if (!found) {
        // The rewind lets the caller try the stream as something else. After a success the
        // position is left wherever the last read ended.
        stream.Seek(0, soFromBeginning);
        return false;
    }
    width = w;
    height = h;
    return true;
}

void GetTifSize(const std::string& filename, int& width, int& height) {
    int depth = 0;
    GetTifSize(filename, width, height, depth);
}

void GetTifSize(const std::string& filename, int& width, int& height, int& depth) {
    const auto f = openQuietly(filename);
    if (f) tiffSize(*f, width, height, depth, false);
}

void GetTifSize(TStream& stream, int& width, int& height, int& depth) {
    tiffSize(stream, width, height, depth, true);
}

int getTiffDepth(const std::string& filename) {
    // Depth stays 0 when the file cannot be opened or its directory cannot be read.
    int width = 0, height = 0, depth = 0;
    GetTifSize(filename, width, height, depth);
    return depth;
}

// ---- georeferencing ----

bool getWorldFile(const std::string& filename, double& x, double& y, double& mp) {
    if (!FileExists(filename)) return false;
    TStringList lines;
    if (!lines.LoadFromFile(filename) || lines.Count() < 6) return false;
    double p = readNumber(lines.Strings(0));
    // Written as a negated test so that NaN is caught too; a first line that is not a number
    // arrives as 0 and also becomes 1.
    if (!(p > 0)) p = 1;
    double wx = readNumber(lines.Strings(4));
    double wy = readNumber(lines.Strings(5));
    // The last three letters are exchanged whatever they are, so "map.tfw" leads to "map.prj".
    const std::string prj = filename.size() >= 3 ? filename.substr(0, filename.size() - 3) + "prj" : "";
    if (!prj.empty() && FileExists(prj)) {
        TStringList text;
        if (text.LoadFromFile(prj)) {
            const std::string s = text.Text();
            // US survey feet first, then international feet; each test applies on its own.
            if (s.find("UNIT[\"Feet_US\"") != std::string::npos) {
                p *= 0.304800609;
                wx *= 0.304800609;
                wy *= 0.304800609;
            }
            // The quote after Feet is part of the search text; without it "Feet_US" would match
            // here as well and be converted twice.
            if (s.find("UNIT[\"Feet\"") != std::string::npos) {
                p *= 0.3048;
                wx *= 0.3048;
                wy *= 0.3048;
            }
        }
    }
    x = wx;
    y = wy;
    mp = p;
    return true;
}

bool getKXcalibration(const std::string& filename, double& x, double& y, double& mp) {
    const auto f = openQuietly(filename);
    if (!f) return false;
    THeaderReader r(*f);
    const int64_t S = r.size();
    std::array<uint8_t, 24> t{};
    // Version 3 needs the last 22 bytes and version 4 the last 24. The bytes are set flush with
    // the end of t, so the marker is at t[23] and the version at t[22] even when the file has only
    // 22 bytes; the front of t then stays 0.
    if (S < 22) return false;
    const int64_t n = std::min<int64_t>(S, 24);
    if (!r.at(S - n, t.data() + (24 - n), n)) return false;
    // t[k] is the byte at S - 24 + k.
    if (t[23] != 0xED) return false;
    const int version = t[22];
    double wx = 0, wy = 0, scale = 0;
    int dpi = 0;
    if (version == 3) {
        wx = real48(&t[2]);
        wy = real48(&t[8]);
        scale = real48(&t[14]);
        dpi = t[20] | t[21] << 8;
    } else if (version == 4 && S >= 24) {
        wx = real48(&t[0]);
        wy = real48(&t[6]);
        scale = real48(&t[12]);
        dpi = t[18] | t[19] << 8;
    } else {
        return false;
    }
    // A trailer without a resolution or scale gives no pixel size: no georeferencing.
    if (dpi == 0) return false;
    // The scale is the map's denominator and 25.4 the millimetres in an inch. At 1:25000 and 254
    // dpi a pixel covers 25000 / 1000 x 25.4 / 254 = 2.5 metres.
    const double p = scale / 1000 * 25.4 / dpi;
    if (!(p > 0)) return false;
    // Version 3 stores the south edge, so the image's height on the ground is added to reach the
    // north edge the caller expects: 4000 rows of 2.5 metres add 10000. Version 4 needs no such
    // step.
    if (version == 3) {
        int width = 0, height = 0;
        headerSize(filename, width, height);
        wy += height * p;
    }
    x = wx;
    y = wy;
    mp = p;
    return true;
}

bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                int& width, int& height, std::string& description) {
    TFileStream f(filename, fmOpenRead | fmShareDenyNone);
    THeaderReader r(f);
    bool bigEndian = false;
    int w = -1, h = -1;
    double p = 0;
    walkTiff(r, bigEndian, [&](const TtiffEntry& e) {
        switch (e.tag) {
        case 256:
            w = static_cast<int>(e.value);
            break;
        case 257:
            h = static_cast<int>(e.value);
            break;
        case 270:
            // The text lies at the offset (a text of up to four bytes would sit in the field).
            if (e.count > 4) {
                // The count includes the closing zero byte, hence the - 1; c_str() then ends the
                // description at the first zero inside the text.
                std::string s(e.count - 1, '\0');
                if (r.at(e.value, s.data(), e.count - 1)) description = s.c_str();
            }
            break;
        case 33550: {
            double v = 0;
            // The tag's first double is the pixel width, and it serves for both directions.
            if (r.dbl(e.value, bigEndian, v)) p = v;
            break;
        }
        case 33922: {
            double a = 0, b = 0;
            // A tie point is six doubles: three for the raster position, then three for the
            // ground. Ground x is therefore at 3 x 8 = 24 and ground y at 32; both must be
            // readable before either is used.
            if (r.dbl(int64_t{e.value} + 24, bigEndian, a) && r.dbl(int64_t{e.value} + 32, bigEndian, b)) {
                x1 = a;
                y2 = b;
            }
            break;
        }
        default:
            break;
        }
        return true;
    });
    width = w;
    height = h;
    // Without a tie point x1 and y2 still hold the caller's values, and the other two edges are
    // built on those. With x1 = 400000, 2000 columns and 0.5 metres per pixel, x2 is 401000.
    if (p > 0) {
        mp = p;
        x2 = x1 + width * mp;
        y1 = y2 - height * mp;
        return true;
    }
    x2 = width;
    y2 = height;
    mp = 1;
    return false;
}

bool getTileSW(const std::string& ref, double& x, double& y, double& size) {
    const std::string s = UpperCase(ref);
    const int len = static_cast<int>(s.size());
    if (len == 0) return false;
    if (isDigit(s[0])) {
        if (len != 8) return false;
        for (char c : s)
            if (!isDigit(c)) return false;
        // Each half counts in units of 100 metres: "45123456" gives x = 451200 and y = 345600.
        x = std::stoi(s.substr(0, 4)) * 100.0;
        y = std::stoi(s.substr(4, 4)) * 100.0;
        size = 1000;
        return true;
    }
    double tx = 0, ty = 0, side = 0;
    // The first letter picks a 500 km square by its south-west corner.
    switch (s[0]) {
    case 'H':
        ty = 1000000;
        break;
    case 'N':
        ty = 500000;
        break;
    case 'S':
        break;
    case 'T':
        tx = 500000;
        break;
    default:
        return false;
    }
    if (len >= 2) {
        // The second letter picks a 100 km square in a 5 x 5 block, lettered from the north-west
        // in rows without I. For "SU", U has index 19: column 19 % 5 = 4 adds 400000 and row 4 -
        // 19 / 5 = 1 adds 100000.
        static const std::string letters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
        const auto i = letters.find(s[1]);
        if (i != std::string::npos) {
            tx += static_cast<double>(i % 5) * 100000;
            ty += static_cast<double>(4 - i / 5) * 100000;
        }
    }
    double dx = 0, dy = 0;
    switch (len) {
    case 2:
        side = 100000;
        break;
    case 4:
        // Two digits name a 10 km square, so "SU42" is (440000, 120000); two quadrant letters
        // split the 100 km square, so "SUNE" is (450000, 150000) with a side of 50 km.
        if (isDigit(s[2]) && isDigit(s[3])) {
            tx += digit(s[2]) * 10000;
            ty += digit(s[3]) * 10000;
            side = 10000;
        } else if (quadrant(s[2], s[3], dx, dy, 50000)) {
            tx += dx;
            ty += dy;
            side = 50000;
        } else {
            return false;
        }
        break;
    case 6:
        if (!isDigit(s[2]) || !isDigit(s[3])) return false;
        // The digits group differently in the two forms. In "SU4512" the pairs 45 and 12 give
        // (445000, 112000) at 1 km; in "SU42NE" one digit each plus the quadrant gives (445000,
        // 125000) at 5 km.
        if (isDigit(s[4]) && isDigit(s[5])) {
            tx += digit(s[2]) * 10000 + digit(s[3]) * 1000;
            ty += digit(s[4]) * 10000 + digit(s[5]) * 1000;
            side = 1000;
        } else if (quadrant(s[4], s[5], dx, dy, 5000)) {
            tx += digit(s[2]) * 10000 + dx;
            ty += digit(s[3]) * 10000 + dy;
            side = 5000;
        } else {
            return false;
        }
        break;
    case 8:
        for (int i = 2; i < 6; ++i)
            if (!isDigit(s[i])) return false;
        // A quarter of a 1 km square: "SU4512NE" is (445500, 112500) with a side of 500.
        if (!quadrant(s[6], s[7], dx, dy, 500)) return false;
        tx += digit(s[2]) * 10000 + digit(s[3]) * 1000 + dx;
        ty += digit(s[4]) * 10000 + digit(s[5]) * 1000 + dy;
        side = 500;
        break;
    default:
        return false;
    }
    x = tx;
    y = ty;
    size = side;
    return true;
}

bool getTileBox(const std::string& name, double& x1, double& y1, double& x2, double& y2) {
    const std::string s = UpperCase(name);
    const int len = static_cast<int>(s.size());
    double x = 0, y = 0, size = 0;
    if (len > 0 && isDigit(s[0])) {
        // References that getTileSW knows go to it whole. An 8-character name is ambiguous, and
        // its seventh character decides: 0 to 3 marks the 250 m form, anything else the quadrant
        // form.
        if (!getTileSW(s, x, y, size)) return false;
    } else if (len <= 6 || (len == 8 && !(s[6] >= '0' && s[6] <= '3'))) {
        if (!getTileSW(s, x, y, size)) return false;
    } else {
        // From here the first six characters give the base square and the rest refines it. A name
        // longer than eight characters gets no refinement and stands for the square of its first
        // six.
        if (!getTileSW(s.substr(0, 6), x, y, size)) return false;
        if (len == 7) {
            const char c = s[6];
            // 1 steps east, 2 north and 3 both: "SU45123" is (445500, 112500) with a side of 500.
            if (c == '1' || c == '3') x += 500;
            if (c == '2' || c == '3') y += 500;
            size = 500;
        } else if (len == 8) {
            if (!isDigit(s[7])) return false;
            // Columns and rows of 250 metres: "SU451231" adds 750 east and 250 north, giving
            // (445750, 112250).
            x += digit(s[6]) * 250;
            y += digit(s[7]) * 250;
            size = 250;
        }
    }
    x1 = x;
    y1 = y;
    x2 = x + size;
    y2 = y + size;
    return true;
}

namespace {
std::string tileNameOf(const std::string& filename) {
    // Takes off the dot and a three-letter extension; a name with nothing before them becomes
    // empty, which getTileBox refuses.
    const std::string name = ExtractFileName(filename);
    return name.size() > 4 ? name.substr(0, name.size() - 4) : "";
}
} // namespace

bool OScalibration(const std::string& filename, int width, int height, double& x1, double& y1, double& x2,
                   double& y2, double& mp) {
    if (!getTileBox(tileNameOf(filename), x1, y1, x2, y2)) return false;
    if (width == 0) headerSize(filename, width, height);
    // When no width is known mp is left untouched although the result is true, so a caller that
    // needs mp must preset it, as doGetCalibration does with 0.
    if (width > 0) mp = (x2 - x1) / width;
    return true;
}

bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp) {
    return OScalibration(filename, 0, 0, x1, y1, x2, y2, mp);
}

bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
    // Only the name is looked at; the image is not opened.
    return getTileBox(tileNameOf(filename), x1, y1, x2, y2);
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp) {
    int width = 0, height = 0;
    return doGetCalibration(filename, x1, y1, x2, y2, mp, width, height, true);
}

bool doGetCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                      int& width, int& height, bool withSizes) {
    const int type = getfiletype(filename);
    const std::string world = sideFile(filename, worldFileExt(type));
    // On success the world file sets the north-west corner and mp; on failure it leaves all three
    // alone, so the next source starts clean.
    if (!world.empty() && getWorldFile(world, x1, y2, mp)) {
        headerSize(filename, width, height);
        x2 = x1 + width * mp;
        y1 = y2 - height * mp;
        return true;
    }
    if (!withSizes) {
        // In this mode a tile name sets only the four edges; mp, width and height keep the
        // caller's values.
        if (OScalibration(filename, x1, y1, x2, y2)) return true;
    } else {
        // The tile box goes into temporaries because a tile without a pixel size is passed over
        // and must leave no trace in the outputs.
        double tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0, tmp = 0;
        // A tile whose image gives no width has no pixel size: it does not count.
        if (OScalibration(filename, tx1, ty1, tx2, ty2, tmp) && tmp > 0) {
            x1 = tx1;
            y1 = ty1;
            x2 = tx2;
            y2 = ty2;
            mp = tmp;
            // mp is the tile's side divided by the header's width, so this division returns that
            // width, and rounding removes the floating-point remainder. The box is square, so
            // height equals width here whatever the header says.
            width = static_cast<int>(std::nearbyint((x2 - x1) / mp));
            height = static_cast<int>(std::nearbyint((y2 - y1) / mp));
            return true;
        }
    }
    if (type == 4) {
        std::string description;
        // A failed attempt may already have changed the outputs, but both ways on from here set
        // all of them again. A TIFF that cannot be opened raises the file-open error out of this
        // call.
        if (GetGeoTiff(filename, x1, y1, x2, y2, mp, width, height, description)) return true;
    }
    if (getKXcalibration(filename, x1, y2, mp)) {
        headerSize(filename, width, height);
        x2 = x1 + width * mp;
        y1 = y2 - height * mp;
        return true;
    }
    headerSize(filename, width, height);
    x1 = 0;
    y1 = 0;
    x2 = width;
    y2 = height;
    mp = 1;
    return false;
}

bool MakeWorldFile(const std::string& filename, int width, int height, double x1, double y1, double mp) {
    (void)width;
    const std::string world = sideFile(filename, worldFileExt(getfiletype(filename)));
    if (world.empty()) return false;
    std::string text;
    // The order is fixed by the format: pixel width, two zero rotation terms, negative pixel
    // height, west edge, north edge. The caller passes the south edge, so the image's height on
    // the ground is added.
    for (const double v : {mp, 0.0, 0.0, -mp, x1, y1 + height * mp}) {
        char buf[64];
        // to_chars writes a dot as decimal sign whatever the locale. The test on v turns a
        // negative zero, as -mp is for mp 0, into a plain 0.
        const auto res = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v, std::chars_format::fixed, 8);
        const std::string num(buf, res.ptr);
        text += std::string(num.size() < 20 ? 20 - num.size() : 0, ' ') + num + "\r\n";
    }
    int f = -1;
    if (!r_fileBase::fileCreate(f, world)) return false;
    const bool written = r_fileBase::FileWrite(f, text.data(), static_cast<uint32_t>(text.size()));
    // FileClose stands first so that the handle is closed even after a failed write; the other way
    // round, && would skip it.
    return r_fileBase::FileClose(f) && written;
}
