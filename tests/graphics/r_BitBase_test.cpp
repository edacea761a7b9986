// Image files without pixels: types by name, sizes from BMP, PNG, JPEG and TIFF headers (short and
// broken files included), national grid tiles, world files, GeoTIFF tags and the calibration
// trailer.
#include "r_BitBase.h"
#include "graphicsdata.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string testDir() {
    const std::string d = std::string(std::getenv("HOME")) + "/bitbase/";
    std::filesystem::create_directories(d);
    return d;
}

void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& name) {
    std::string s;
    EXPECT_TRUE(ReadFileBytes(name, s)) << name;
    return s;
}

void putLE(std::string& b, size_t at, uint64_t v, int n) {
    if (b.size() < at + n) b.resize(at + n, '\0');
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putBE(std::string& b, size_t at, uint64_t v, int n) {
    if (b.size() < at + n) b.resize(at + n, '\0');
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>((v >> (8 * (n - 1 - i))) & 0xFF);
}

// A BMP header: width at 18, height at 22, bits per pixel at 28.
std::string bmpHeader(int w, int h, int bpp) {
    std::string b = "BM";
    putLE(b, 18, static_cast<uint32_t>(w), 4);
    putLE(b, 22, static_cast<uint32_t>(h), 4);
    putLE(b, 28, static_cast<uint32_t>(bpp), 2);
    putLE(b, 53, 0, 1); // up to the end of the headers
    return b;
}

std::string pngHeader(uint32_t w, uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n", 8);
    putBE(b, 8, 13, 4);
    b += "IHDR";
    putBE(b, 16, w, 4);
    putBE(b, 20, h, 4);
    putBE(b, 24, 0x08020000, 4);
    return b;
}

// SOI, an APP0 segment, a restart marker, then a baseline frame header of h x w.
std::string jpegBytes(int w, int h) {
    std::string b("\xFF\xD8", 2);
    b += std::string("\xFF\xE0\x00\x06"
                     "JFIF",
                     8);
    b += std::string("\xFF\xC0\x00\x11\x08", 5);
    putBE(b, b.size(), static_cast<uint32_t>(h), 2);
    putBE(b, b.size(), static_cast<uint32_t>(w), 2);
    b += std::string(20, '\0');
    return b;
}

struct TiffTag {
    uint16_t tag, type;
    uint32_t count, value;
};

// A TIFF file whose first directory sits at byte 8; extra bytes are appended after it.
std::string tiffBytes(bool bigEndian, const std::vector<TiffTag>& tags, const std::string& extra = {}) {
    auto put = [&](std::string& b, size_t at, uint64_t v, int n) {
        bigEndian ? putBE(b, at, v, n) : putLE(b, at, v, n);
    };
    std::string b = bigEndian ? "MM" : "II";
    put(b, 2, 42, 2);
    put(b, 4, 8, 4);
    put(b, 8, tags.size(), 2);
    size_t at = 10;
    for (const TiffTag& t : tags) {
        put(b, at, t.tag, 2);
        put(b, at + 2, t.type, 2);
        put(b, at + 4, t.count, 4);
        if (t.type == 3 && t.count == 1)
            put(b, at + 8, t.value, 2); // a SHORT sits at the start of the field
        else
            put(b, at + 8, t.value, 4);
        at += 12;
    }
    put(b, at, 0, 4);
    return b + extra;
}

// Offset of the first byte after the directory of n entries.
uint32_t afterDir(size_t n) {
    return static_cast<uint32_t>(8 + 2 + 12 * n + 4);
}

std::string real48(double v) {
    std::string b(6, '\0');
    if (v == 0) return b;
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e); // v = m * 2^e, m in [0.5, 1)
    const uint64_t frac = static_cast<uint64_t>(std::ldexp(m * 2 - 1, 39));
    b[0] = static_cast<char>(e - 1 + 129);
    for (int i = 0; i < 5; ++i) b[1 + i] = static_cast<char>((frac >> (8 * i)) & 0xFF);
    if (v < 0) b[5] = static_cast<char>(b[5] | 0x80);
    return b;
}

} // namespace

TEST(BitBaseTypes, ByNameEnding) {
    const struct {
        const char* name;
        int code;
    } cases[] = {{"a.TIF", 4},  {"a.tiff", 4},    {"a.jpg", 5}, {"a.jpeg", 5},  {"A.JPEG", 5},
                 {"a.png", 0},  {"a.gif", 0},     {"a.bmp", 3}, {"a.jp2", 100}, {"a.j2k", 210},
                 {"a.ecw", 14}, {"x.tiles", 215}, {"", 0},      {"p", 0}};
    for (const auto& c : cases) EXPECT_EQ(getfiletype(c.name), c.code) << c.name;
}

TEST(BitBaseSizes, BmpPngJpegFromFilesAndStreams) {
    const std::string d = testDir();
    writeFile(d + "zero.bmp", bmpHeader(30, -20, 0));
    int w = 0, h = 0, depth = 0;
    GetBmpSize(d + "zero.bmp", w, h, depth);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, -20); // signed: a top-down BMP
    EXPECT_EQ(depth, 24);

    writeFile(d + "wide.png", pngHeader(70000, 300));
    GetPNGSize(d + "wide.png", w, h);
    EXPECT_EQ(w, 4464); // only the low 16 bits of 70000
    EXPECT_EQ(h, 300);

    TMemoryStream mem;
    const std::string jpg = jpegBytes(640, 480);
    mem.Write(jpg.data(), static_cast<int64_t>(jpg.size()));
    ASSERT_TRUE(GetJPGSize(mem, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_THROW(GetJPGSize(d + "missing.jpg", w, h), EFOpenError);
}

// Broken headers: every reader leaves its outputs as they were and reads nothing past the data.
TEST(BitBaseSizes, BrokenHeadersLeaveOutputs) {
    const std::string d = testDir();
    std::string noSoi = jpegBytes(10, 10);
    noSoi[1] = '\xD9';
    std::string pngBadSig = pngHeader(10, 10);
    pngBadSig[1] = 'p';
    std::string zeroLength = jpegBytes(10, 10);
    zeroLength[4] = 0;
    zeroLength[5] = 0; // an APP0 length of 0 would walk backwards
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"short.bmp", bmpHeader(5, 5, 8).substr(0, 29)},
                 {"short.png", pngHeader(5, 5).substr(0, 22)},
                 {"badsig.png", pngBadSig},
                 {"nosoi.jpg", noSoi},
                 {"cut.jpg", jpegBytes(5, 5).substr(0, 16)},
                 {"zerolen.jpg", zeroLength},
                 {"short.tif", tiffBytes(false, {{256, 3, 1, 5}}).substr(0, 9)},
                 {"diroff.tif", std::string("II*\0\xff\xff\0\0", 8)},
                 {"empty.bmp", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = d + c.name;
        writeFile(name, c.bytes);
        int w = 77, h = 88, depth = 99;
        switch (getfiletype(name)) {
        case 3:
            GetBmpSize(name, w, h, depth);
            break;
        case 4:
            GetTifSize(name, w, h, depth);
            break;
        case 5:
            EXPECT_FALSE(GetJPGSize(name, w, h));
            break;
        default:
            GetPNGSize(name, w, h);
            break;
        }
        EXPECT_EQ(w, 77);
        EXPECT_EQ(h, 88);
        EXPECT_EQ(depth, 99);
    }
    int w = 77, h = 88, depth = 99;
    GetBmpSize(d + "none.bmp", w, h, depth); // a missing file: no error, nothing changed
    EXPECT_EQ(w, 77);
}

TEST(BitBaseSizes, TiffDirectoryWalk) {
    const std::string d = testDir();
    const struct {
        const char* name;
        std::string bytes;
        int w, h, depth;
    } cases[] = {
        {"le.tif", tiffBytes(false, {{256, 3, 1, 300}, {257, 3, 1, 200}, {258, 3, 1, 8}, {277, 3, 1, 3}}),
         300, 200, 24},
        // Bits per sample as three values stored after the directory.
        {"rgb.tif",
         tiffBytes(false, {{256, 3, 1, 10}, {257, 3, 1, 20}, {258, 3, 3, afterDir(4)}, {277, 3, 1, 3}},
                   std::string("\x08\0\x08\0\x08\0", 6)),
         10, 20, 24},
        // Big-endian LONG sizes above 65535 are read whole.
        {"be.tif", tiffBytes(true, {{256, 4, 1, 70000}, {257, 4, 1, 3}}), 70000, 3, 1},
        {"bare.tif", tiffBytes(false, {{256, 3, 1, 4}}), 4, -1, 1},
        // An offset beyond the file is ignored.
        {"far.tif", tiffBytes(false, {{256, 3, 1, 7}, {257, 3, 1, 9}, {258, 3, 3, 90000}}), 7, 9, 1},
        // A directory cut short: the entries that are whole count.
        {"cut.tif", tiffBytes(false, {{256, 3, 1, 5}, {257, 3, 1, 6}, {258, 3, 1, 8}}).substr(0, 34), 5, 6,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(d + c.name, c.bytes);
        int w = 0, h = 0, depth = 0;
        GetTifSize(d + c.name, w, h, depth);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(getTiffDepth(d + c.name), c.depth);
        TMemoryStream mem;
        mem.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        int sw = 0, sh = 0, sd = 0;
        GetTifSize(mem, sw, sh, sd);
        EXPECT_EQ(sw, c.w);
        EXPECT_EQ(sd, c.depth);
    }
}

TEST(BitBaseGeo, TileNames) {
    const struct {
        const char* name;
        bool ok;
        double x, y, size;
    } cases[] = {{"TQ", true, 500000, 100000, 100000},
                 {"TQ38", true, 530000, 180000, 10000},
                 {"TQ3080", true, 530000, 180000, 1000},
                 {"tqne", true, 550000, 150000, 50000},
                 {"TQ38NE", true, 535000, 185000, 5000},
                 {"TQ30801", true, 530500, 180000, 500},
                 {"TQ308012", true, 530250, 180500, 250},
                 {"TQ3080NE", true, 530500, 180500, 500},
                 {"52301850", true, 523000, 185000, 1000},
                 {"HP", true, 400000, 1200000, 100000},
                 {"OV12", false, 0, 0, 0},
                 {"TQ3", false, 0, 0, 0},
                 {"TQ3X", false, 0, 0, 0},
                 {"5230185", false, 0, 0, 0},
                 {"TQ308012345", true, 530000, 180000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double x1 = -1, y1 = -1, x2 = -1, y2 = -1;
        ASSERT_EQ(getTileBox(c.name, x1, y1, x2, y2), c.ok);
        if (!c.ok) {
            EXPECT_EQ(x1, -1);
            continue;
        }
        EXPECT_EQ(x1, c.x);
        EXPECT_EQ(y1, c.y);
        EXPECT_EQ(x2 - x1, c.size);
        EXPECT_EQ(y2 - y1, c.size);
    }
}

TEST(BitBaseGeo, WorldFilesReadWrittenAndInFeet) {
    const std::string d = testDir();
    writeFile(d + "w.bmp", bmpHeader(100, 50, 24));
    writeFile(d + "w.bpw", "10\r\n0\r\n0\r\n-10\r\n1000\r\n5000\r\n");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(getCalibration(d + "w.bmp", x1, y1, x2, y2, mp));
    EXPECT_EQ(x1, 1000);
    EXPECT_EQ(y2, 5000);
    EXPECT_EQ(mp, 10);
    EXPECT_EQ(x2, 2000);
    EXPECT_EQ(y1, 4500);

    writeFile(d + "w.prj", "PROJCS[\"x\",UNIT[\"Feet\",0.3048]]");
    double x = 0, y = 0;
    ASSERT_TRUE(getWorldFile(d + "w.bpw", x, y, mp));
    EXPECT_DOUBLE_EQ(mp, 10 * 0.3048);
    EXPECT_DOUBLE_EQ(x, 1000 * 0.3048);
    EXPECT_DOUBLE_EQ(y, 5000 * 0.3048);

    writeFile(d + "z.bpw", "0\n0\n0\n0\n7\n8\n");
    ASSERT_TRUE(getWorldFile(d + "z.bpw", x, y, mp));
    EXPECT_EQ(mp, 1); // no pixel size above 0
    // Fewer than six lines: no world file, nothing changed.
    writeFile(d + "s.bpw", "10\n0\n0\n-10\n1000\n");
    x = y = mp = -3;
    EXPECT_FALSE(getWorldFile(d + "s.bpw", x, y, mp));
    EXPECT_EQ(mp, -3);
    EXPECT_FALSE(getWorldFile(d + "nothere.bpw", x, y, mp));

    ASSERT_TRUE(MakeWorldFile(d + "x.tif", 100, 50, 1000, 4500, 10));
    EXPECT_EQ(readFile(d + "x.tfw"),
              "         10.00000000\r\n          0.00000000\r\n          0.00000000\r\n"
              "        -10.00000000\r\n       1000.00000000\r\n       5000.00000000\r\n");
    EXPECT_FALSE(MakeWorldFile(d + "x.png", 100, 50, 1000, 4500, 10));
    EXPECT_FALSE(MakeWorldFile(d + "no/such/folder/x.tif", 100, 50, 1000, 4500, 10));
}

TEST(BitBaseGeo, TileNamedFileAndPlainImage) {
    const std::string d = testDir();
    writeFile(d + "TQ38.bmp", bmpHeader(200, 200, 24));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int w = 0, h = 0;
    ASSERT_TRUE(doGetCalibration(d + "TQ38.bmp", x1, y1, x2, y2, mp, w, h, true));
    EXPECT_EQ(x1, 530000);
    EXPECT_EQ(mp, 50);
    EXPECT_EQ(w, 200);

    writeFile(d + "plain.bmp", bmpHeader(64, 32, 8));
    EXPECT_FALSE(doGetCalibration(d + "plain.bmp", x1, y1, x2, y2, mp, w, h, true));
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(x2, 64);
    EXPECT_EQ(y2, 32);
    EXPECT_EQ(mp, 1);
}

TEST(BitBaseGeo, GeoTiffTags) {
    const std::string d = testDir();
    const uint32_t base = afterDir(5);
    std::string extra;
    for (double v : {2.5, 2.5, 0.0}) putLE(extra, extra.size(), std::bit_cast<uint64_t>(v), 8);
    for (double v : {0.0, 0.0, 0.0, 400000.0, 200000.0, 0.0})
        putLE(extra, extra.size(), std::bit_cast<uint64_t>(v), 8);
    extra += std::string("map one\0", 8);
    const std::string bytes = tiffBytes(false,
                                        {{256, 3, 1, 100},
                                         {257, 3, 1, 40},
                                         {270, 2, 8, base + 72},
                                         {33550, 12, 3, base},
                                         {33922, 12, 6, base + 24}},
                                        extra);
    writeFile(d + "geo.tif", bytes);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int w = 0, h = 0;
    std::string description;
    ASSERT_TRUE(GetGeoTiff(d + "geo.tif", x1, y1, x2, y2, mp, w, h, description));
    EXPECT_EQ(description, "map one");
    EXPECT_EQ(x1, 400000);
    EXPECT_EQ(y2, 200000);
    EXPECT_EQ(x2, 400250);
    EXPECT_EQ(y1, 199900);
    ASSERT_TRUE(getCalibration(d + "geo.tif", x1, y1, x2, y2, mp));
    EXPECT_EQ(mp, 2.5);
}

TEST(BitBaseGeo, CalibrationTrailer) {
    const std::string d = testDir();
    // Version 3: west edge, south edge, scale and dpi; the north edge adds the image's height.
    std::string v3 = bmpHeader(100, 40, 24);
    v3 += real48(1000) + real48(2000) + real48(25000);
    putLE(v3, v3.size(), 254, 2);
    v3 += std::string("\x03\xED", 2);
    writeFile(d + "v3.bmp", v3);
    double x = 0, y = 0, mp = 0;
    ASSERT_TRUE(getKXcalibration(d + "v3.bmp", x, y, mp));
    EXPECT_DOUBLE_EQ(mp, 2.5);
    EXPECT_DOUBLE_EQ(x, 1000);
    EXPECT_DOUBLE_EQ(y, 2000 + 40 * 2.5);

    // Version 4 after an earlier trailer: only the last counts; y is the north edge.
    std::string v4 = v3 + real48(-500.5) + real48(900) + real48(10000);
    putLE(v4, v4.size(), 100, 2);
    v4 += std::string("\0\0\x04\xED", 4);
    writeFile(d + "v4.bmp", v4);
    ASSERT_TRUE(getKXcalibration(d + "v4.bmp", x, y, mp));
    EXPECT_DOUBLE_EQ(x, -500.5);
    EXPECT_DOUBLE_EQ(y, 900);
    EXPECT_DOUBLE_EQ(mp, 2.54);

    std::string v2 = v3;
    v2[v2.size() - 2] = 2;
    std::string dpi0 = v3;
    dpi0[dpi0.size() - 4] = 0;
    dpi0[dpi0.size() - 3] = 0;
    for (const auto& [name, bytes] :
         {std::pair{"v2.bmp", v2}, {"dpi0.bmp", dpi0}, {"tiny.bmp", std::string("\x03\xED")}}) {
        SCOPED_TRACE(name);
        writeFile(d + name, bytes);
        x = y = mp = -7;
        EXPECT_FALSE(getKXcalibration(d + name, x, y, mp));
        EXPECT_EQ(mp, -7);
    }
}

// Every prefix of a good header is read without going past its end (the sanitizers watch), and a
// prefix either gives the full answer or leaves the outputs as they were.
TEST(BitBaseSizes, EveryTruncation) {
    const std::string tiff =
        tiffBytes(true, {{256, 4, 1, 300}, {257, 3, 1, 200}, {258, 3, 3, afterDir(4)}, {277, 3, 1, 3}},
                  std::string("\0\x08\0\x08\0\x08", 6));
    const std::string jpg = jpegBytes(640, 480);
    const std::string png = pngHeader(20, 30);
    const std::string bmp = bmpHeader(20, 30, 24);
    for (size_t n = 0; n <= tiff.size(); ++n) {
        SCOPED_TRACE(n);
        auto read = [n](const std::string& bytes, int which, int& w, int& h, int& d) {
            TMemoryStream mem;
            const std::string cut = bytes.substr(0, std::min(n, bytes.size()));
            mem.Write(cut.data(), static_cast<int64_t>(cut.size()));
            switch (which) {
            case 0:
                GetTifSize(mem, w, h, d);
                break;
            case 1:
                GetJPGSize(mem, w, h);
                break;
            case 2:
                GetPNGSize(mem, w, h);
                break;
            default:
                GetBmpSize(mem, w, h, d);
                break;
            }
        };
        const std::string* all[] = {&tiff, &jpg, &png, &bmp};
        const int wholeWidth[] = {300, 640, 20, 20};
        const int wholeHeight[] = {200, 480, 30, 30};
        for (int which = 0; which < 4; ++which) {
            int w = 77, h = 88, d = 99;
            read(*all[which], which, w, h, d);
            if (n >= all[which]->size()) {
                EXPECT_EQ(w, wholeWidth[which]) << which;
                EXPECT_EQ(h, wholeHeight[which]) << which;
            } else if (which == 0) {
                // A TIFF cut inside its directory gives what its whole entries say.
                EXPECT_TRUE(w == 77 || w == 300 || w == -1) << w;
            } else {
                EXPECT_TRUE((w == 77 && h == 88) || (w == wholeWidth[which] && h == wholeHeight[which]))
                    << which;
            }
        }
    }
}

// ---- against Pillow and GDAL ----

// The headers give the sizes that Pillow decodes, for every BMP, PNG, JPEG and TIFF it (or GDAL)
// wrote: the plain and the version 5 BMP, palettes, progressive and grey JPEGs, TIFFs compressed
// and in big-endian order.
TEST(BitBaseReference, HeaderSizesAreThoseOfPillow) {
    KX_NEEDS_GRAPHICS_DATA("images/index.tsv");
    const std::string dir = graphicsDataDir() + "images/";
    int checked = 0;
    for (const auto& row : graphicsTable(dir + "index.tsv")) {
        SCOPED_TRACE(row[1]);
        const std::string file = dir + row[1];
        const int w = StrToInt(row[3]), h = StrToInt(row[4]);
        int width = -7, height = -7, depth = -7;
        if (row[2] == "BMP") {
            GetBmpSize(file, width, height, depth);
            height = std::abs(height); // a version 5 file stores its rows top down
        } else if (row[2] == "PNG") {
            GetPNGSize(file, width, height);
        } else if (row[2] == "JPEG") {
            EXPECT_TRUE(GetJPGSize(file, width, height));
        } else if (row[2] == "TIFF") {
            GetTifSize(file, width, height, depth);
            EXPECT_EQ(depth, 24);
        } else {
            continue;
        }
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        ++checked;
    }
    EXPECT_GE(checked, 14);
}

// Where GDAL places its pictures. A GeoTIFF's tags give GDAL's corner and pixel size exactly. A
// world file holds, by the format's convention that GDAL follows, the centre of the top-left pixel;
// the library reads and writes that line as the pixel's outer corner (its own files and the ones
// its users hold rely on that), so every picture placed by a world file of another program lies
// half a pixel east and north of GDAL's place, and nowhere else.
TEST(BitBaseReference, PlacesAreThoseOfGdal) {
    KX_NEEDS_GRAPHICS_DATA("geo/index.tsv");
    const std::string dir = graphicsDataDir() + "geo/";
    const auto rows = graphicsTable(dir + "index.tsv");
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        ASSERT_EQ(row.size(), 9u);
        const std::string file = dir + row[0];
        const int w = StrToInt(row[1]), h = StrToInt(row[2]);
        double gt[6];
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(TryStrToFloatDot(row[3 + i], gt[i]));
        const std::string ext = LowerCase(ExtractFileExt(file));
        const std::string world = ChangeFileExt(file, ext == ".tif"   ? ".tfw"
                                                      : ext == ".jpg" ? ".jgw"
                                                                      : ".bpw");
        const double shift = FileExists(world) ? gt[1] / 2 : 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
        int width = 0, height = 0;
        ASSERT_TRUE(doGetCalibration(file, x1, y1, x2, y2, mp, width, height, true));
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_DOUBLE_EQ(mp, gt[1]);
        EXPECT_DOUBLE_EQ(-mp, gt[5]);
        EXPECT_NEAR(x1, gt[0] + shift, 1e-6);
        EXPECT_NEAR(y2, gt[3] - shift, 1e-6);
        EXPECT_NEAR(x2, gt[0] + w * gt[1] + shift, 1e-6);
        EXPECT_NEAR(y1, gt[3] + h * gt[5] - shift, 1e-6);
        if (ext == ".tif") {
            double gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0, gmp = 0;
            int gw = 0, gh = 0;
            std::string description;
            ASSERT_TRUE(GetGeoTiff(file, gx1, gy1, gx2, gy2, gmp, gw, gh, description));
            EXPECT_DOUBLE_EQ(gx1, gt[0]);
            EXPECT_DOUBLE_EQ(gy2, gt[3]);
            EXPECT_DOUBLE_EQ(gmp, gt[1]);
            EXPECT_EQ(gw, w);
            EXPECT_EQ(gh, h);
        }
    }
}

// A BMP whose rows are stored top down (a negative height) placed by its world file covers as many
// rows of the ground as it holds, southwards from the world file's corner, as GDAL places it.
TEST(BitBaseReference, TopDownBmpIsPlacedAsTallAsItsRows) {
    const std::string d = testDir();
    writeFile(d + "topdown.bmp", bmpHeader(30, -20, 0));
    writeFile(d + "topdown.bpw", "10\n0\n0\n-10\n1000\n5000\n");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int width = 0, height = 0;
    ASSERT_TRUE(doGetCalibration(d + "topdown.bmp", x1, y1, x2, y2, mp, width, height, true));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    EXPECT_DOUBLE_EQ(x2 - x1, 300);
    EXPECT_DOUBLE_EQ(y2 - y1, 200);
    EXPECT_LT(y1, y2);
}
