// The 24-bit raw bitmap: sizes and row lengths, top-down memory, BMP files byte for byte, refused
// files, pixels and fills; and the frame file with its offsets, extracts and refused headers.
#include "r_bitmapRaw.h"
#include "graphicsdata.h"
#include "sysutils.h"
#include "testsupport.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string testDir() {
    const std::string d = std::string(std::getenv("HOME")) + "/raw/";
    std::filesystem::create_directories(d);
    return d;
}

std::string fileBytes(const std::string& name) {
    std::string s;
    EXPECT_TRUE(ReadFileBytes(name, s)) << name;
    return s;
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

uint16_t le16(const std::string& s, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// A picture where every pixel tells its position.
Tbgr patternAt(int col, int row) {
    return bgr(static_cast<uint8_t>(col * 7 + 1), static_cast<uint8_t>(row * 11 + 2), 99);
}

void fillPattern(TrawBitmap24& b) {
    for (int r = 0; r < b.height(); ++r)
        for (int c = 0; c < b.width(); ++c) b.setPixel(c, r, patternAt(c, r));
}

bool hasPattern(TrawBitmap24& b) {
    for (int r = 0; r < b.height(); ++r)
        for (int c = 0; c < b.width(); ++c) {
            Tbgr p;
            b.getPixel(c, r, p);
            if (!(p == patternAt(c, r))) return false;
        }
    return true;
}

Tbgr pixel(TrawBitmap24& b, int c, int r) {
    Tbgr p;
    b.getPixel(c, r, p);
    return p;
}

TEST(RawBitmap24, RowLengthsAndBoxes) {
    struct Case {
        int width, rowL;
    };
    for (const Case c : {Case{1, 4}, Case{2, 8}, Case{4, 12}, Case{5, 16}, Case{3, 12}}) {
        SCOPED_TRACE(c.width);
        TrawBitmap24 b;
        b.setsize(c.width, 3);
        EXPECT_EQ(b.rowLength(), c.rowL);
        EXPECT_EQ(b.imageSize(), c.rowL * 3);
        EXPECT_EQ(b.clientrect(), Rect(0, 0, c.width - 1, 2));
        EXPECT_EQ(b.clientrectPlus(), Rect(0, 0, c.width, 3));
    }
}

TEST(RawBitmap24, MemoryIsTopDownAndMadeOnDemand) {
    TrawBitmap24 b;
    b.setsize(5, 4);
    int changes = 0;
    b.onChangeSize = [&](TObject* s) {
        EXPECT_EQ(s, &b);
        ++changes;
    };
    b.setWid(6);
    b.setHei(3);
    EXPECT_EQ(changes, 2);
    auto* base = static_cast<uint8_t*>(b.imageData());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(b.rowPt(0), base);
    EXPECT_EQ(b.rowPt(2), base + 2 * b.rowLength());
    b.setPixel(1, 0, bgr(1, 2, 3));
    EXPECT_EQ(base[3], 1); // blue first
    EXPECT_EQ(base[5], 3);
    EXPECT_NE(b.dc(), nullptr);
}

TEST(RawBitmap24, SmallestFileIsByteExact) {
    TrawBitmap24 b;
    b.setsize(3, 2);
    EXPECT_EQ(b.rowLength(), 12);
    b.fillAll(bgr(0, 0, 0));
    b.setPixel(0, 0, bgr(10, 20, 30)); // top-left
    b.setPixel(2, 1, bgr(40, 50, 60)); // bottom-right
    const std::string name = testDir() + "three.bmp";
    ASSERT_TRUE(b.savetofile(name));
    const std::string f = fileBytes(name);
    ASSERT_EQ(f.size(), 78u);
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(le32(f, 2), 78u);  // file size
    EXPECT_EQ(le32(f, 6), 0u);   // reserved words
    EXPECT_EQ(le32(f, 10), 54u); // pixel data offset
    EXPECT_EQ(le32(f, 14), 40u); // info header size
    EXPECT_EQ(le32(f, 18), 3u);  // width
    EXPECT_EQ(le32(f, 22), 2u);  // height, positive: bottom-up
    EXPECT_EQ(le16(f, 26), 1);   // planes
    EXPECT_EQ(le16(f, 28), 24);  // bits per pixel
    EXPECT_EQ(le32(f, 30), 0u);  // no compression
    EXPECT_EQ(le32(f, 34), 24u); // image size
    for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(le32(f, at), 0u) << at;
    // The first stored row is the bottom one: its last pixel is bottom-right, then 3 padding bytes.
    EXPECT_EQ(f.substr(54 + 6, 3), std::string("\x28\x32\x3c", 3));
    EXPECT_EQ(f.substr(54 + 9, 3), std::string(3, '\0'));
    EXPECT_EQ(f.substr(66, 3), std::string("\x0a\x14\x1e", 3));
}

TEST(RawBitmap24, SaveThenLoadKeepsPixelsAndTop) {
    TrawBitmap24 a;
    a.setsize(7, 5);
    fillPattern(a);
    const std::string name = testDir() + "pattern.bmp";
    ASSERT_TRUE(a.savetofile(name));

    TrawBitmap24 b;
    int loads = 0, changes = 0;
    b.onLoad = [&](TObject*) { ++loads; };
    b.onChangeSize = [&](TObject*) { ++changes; };
    ASSERT_TRUE(b.loadfromFile(name));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(b.width(), 7);
    EXPECT_EQ(b.height(), 5);
    EXPECT_TRUE(hasPattern(b));

    TMemoryStream m;
    ASSERT_TRUE(b.saveToMem(m));
    EXPECT_EQ(m.Position(), m.Size());
    EXPECT_EQ(fileBytes(name), std::string(static_cast<const char*>(m.Memory()), m.Size()));
    TrawBitmap24 c;
    ASSERT_TRUE(c.loadfromMem(m));
    EXPECT_TRUE(hasPattern(c));
}

TEST(RawBitmap24, SavingNeedsFolderAndPixels) {
    TrawBitmap24 b;
    b.setsize(4, 4);
    EXPECT_FALSE(b.savetofile(testDir() + "unmade.bmp")); // sized, but no pixel memory yet
    b.fillAll(bgr(1, 1, 1));
    EXPECT_FALSE(b.savetofile(testDir() + "no/such/folder/x.bmp"));
    EXPECT_FALSE(FileExists(testDir() + "unmade.bmp"));
    TMemoryStream m;
    TrawBitmap24 empty;
    EXPECT_FALSE(empty.saveToMem(m));
}

// An image program that shares no code with ours: ImageMagick when it is installed, else Debian's
// Python with Pillow (the "python3" first on the path may be another Python without it).
struct IndependentReader {
    std::string name;
    // Commands that convert a BMP to a binary PPM, and that write a 6 x 4 24-bit BMP of
    // rgb(10,20,30) with rgb(200,100,50) at column 5 of the top row.
    std::string toPpm, writeBmp;
};

std::string quoted(const std::string& s) {
    std::string result = "'";
    for (const char ch : s) result += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return result + "'";
}

std::optional<IndependentReader> findIndependentReader(const std::string& dir) {
    // The version text tells a real ImageMagick from a stand-in of the same name.
    if (std::system("convert -version 2>/dev/null | grep -q 'Version: ImageMagick'") == 0)
        return IndependentReader{"ImageMagick", "convert %in -depth 8 ppm:%out",
                                 "convert -size 6x4 xc:'rgb(10,20,30)' -fill 'rgb(200,100,50)' "
                                 "-draw 'point 5,0' -type TrueColor BMP3:%out"};
    if (std::system("/usr/bin/python3 -c 'import PIL' > /dev/null 2>&1") == 0) {
        const std::string script = dir + "pillow.py";
        std::ofstream(script)
            << "import sys\n"
               "from PIL import Image\n"
               "if sys.argv[1] == 'ppm':\n"
               "    with Image.open(sys.argv[2]) as im:\n"
               "        assert im.format == 'BMP' and im.mode == 'RGB', (im.format, im.mode)\n"
               "        im.save(sys.argv[3], format='PPM')\n"
               "else:\n"
               "    im = Image.new('RGB', (6, 4), (10, 20, 30))\n"
               "    im.putpixel((5, 0), (200, 100, 50))\n"
               "    im.save(sys.argv[2], format='BMP')\n";
        const std::string py = "/usr/bin/python3 " + quoted(script);
        return IndependentReader{"Python's Pillow", py + " ppm %in %out", py + " bmp %out"};
    }
    return std::nullopt;
}

int run(std::string command, const std::string& in, const std::string& out) {
    for (const auto& [key, value] : {std::pair{std::string("%in"), in}, std::pair{std::string("%out"), out}})
        if (const size_t at = command.find(key); at != std::string::npos)
            command.replace(at, key.size(), quoted(value));
    return std::system((command + " > /dev/null").c_str());
}

// A binary PPM's size and its pixels as r, g, b bytes, top row first; false when it is none.
bool readPpm(const std::string& bytes, int& width, int& height, std::string& rgb) {
    size_t at = 0;
    auto token = [&]() -> std::string {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        const size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return bytes.substr(start, at - start);
    };
    if (token() != "P6") return false;
    width = std::atoi(token().c_str());
    height = std::atoi(token().c_str());
    if (token() != "255" || width <= 0 || height <= 0) return false;
    ++at; // the one blank before the pixels
    rgb = bytes.substr(std::min(at, bytes.size()));
    return rgb.size() == static_cast<size_t>(width) * height * 3;
}

TEST(RawBitmap24, WrittenFilesOpenInAnIndependentReader) {
    const std::string dir = testDir();
    const std::optional<IndependentReader> reader = findIndependentReader(dir);
    if (!reader) GTEST_SKIP() << "neither ImageMagick nor Debian's Python with Pillow is installed";
    SCOPED_TRACE(reader->name);

    // Ours, 5 wide so that rows carry padding, read back pixel for pixel with row 0 at the top.
    TrawBitmap24 b;
    b.setsize(5, 3);
    fillPattern(b);
    const std::string ours = dir + "ours.bmp", ppm = dir + "ours.ppm";
    std::remove(ppm.c_str());
    ASSERT_TRUE(b.savetofile(ours));
    ASSERT_EQ(run(reader->toPpm, ours, ppm), 0);
    int w = 0, h = 0;
    std::string rgb;
    ASSERT_TRUE(readPpm(fileBytes(ppm), w, h, rgb));
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 3);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const Tbgr p = patternAt(c, r);
            const auto* q = reinterpret_cast<const uint8_t*>(rgb.data() + 3 * (r * w + c));
            EXPECT_EQ(bgr(q[2], q[1], q[0]), p) << "pixel " << c << "," << r;
        }

    // A plain 24-bit BMP written by the reader loads with its top row first.
    const std::string theirs = dir + "theirs.bmp";
    std::remove(theirs.c_str());
    ASSERT_EQ(run(reader->writeBmp, "", theirs), 0);
    TrawBitmap24 c;
    ASSERT_TRUE(c.loadfromFile(theirs));
    EXPECT_EQ(c.width(), 6);
    EXPECT_EQ(c.height(), 4);
    EXPECT_EQ(pixel(c, 5, 0), bgr(50, 100, 200));
    EXPECT_EQ(pixel(c, 0, 3), bgr(30, 20, 10));
    EXPECT_EQ(pixel(c, 5, 3), bgr(30, 20, 10));
}

// A valid 2 x 2 BMP image, to be broken field by field.
std::string goodBmp() {
    TrawBitmap24 b;
    b.setsize(2, 2);
    b.fillAll(bgr(5, 6, 7));
    TMemoryStream m;
    b.saveToMem(m);
    return std::string(static_cast<const char*>(m.Memory()), m.Size());
}

template <class T> std::string with(std::string s, size_t at, T v) {
    std::memcpy(s.data() + at, &v, sizeof v);
    return s;
}

TEST(RawBitmap24, RefusedFilesLeaveTheBitmapAsItWas) {
    const std::string good = goodBmp();
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason; // err after the refusal
    };
    const Case cases[] = {
        {"empty", "", "not a BMP file: fewer than 54 bytes"},
        {"header cut short", good.substr(0, 40), "not a BMP file: fewer than 54 bytes"},
        {"pixels cut short", good.substr(0, good.size() - 1), "BMP pixel data cut short"},
        {"not BM", with(good, 0, uint16_t(0x4D43)), "not a BMP file: no \"BM\" at its start"},
        {"8 bits per pixel", with(good, 28, uint16_t(8)), "8-bit BMP not supported"},
        {"32 bits per pixel", with(good, 28, uint16_t(32)), "32-bit BMP not supported"},
        {"compressed", with(good, 30, uint32_t(1)), "compressed BMP not supported (compression 1)"},
        {"core header of the oldest version", with(good, 14, uint32_t(12)),
         "BMP info header of 12 bytes not supported"},
        {"info header longer than the file", with(good, 14, uint32_t(108)),
         "BMP info header of 108 bytes not supported"},
        {"zero width", with(good, 18, int32_t(0)), "BMP of 0 x 2 pixels not supported"},
        {"negative width", with(good, 18, int32_t(-2)), "BMP of -2 x 2 pixels not supported"},
        {"zero height", with(good, 22, int32_t(0)), "BMP of 2 x 0 pixels not supported"},
        {"most negative height", with(good, 22, INT32_MIN), "BMP of 2 x -2147483648 pixels not supported"},
        {"height beyond the data", with(good, 22, int32_t(3)), "BMP pixel data cut short"},
        {"top-down height beyond the data", with(good, 22, int32_t(-3)), "BMP pixel data cut short"},
        {"huge width", with(good, 18, int32_t(0x7FFFFFFF)), "BMP of 2147483647 x 2 pixels too large"},
        {"data offset inside the header", with(good, 10, uint32_t(20)),
         "BMP pixel data at byte 20 overlaps its headers"},
        {"data offset past the end", with(good, 10, uint32_t(60)), "BMP pixel data cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrawBitmap24 b;
        b.setsize(3, 2);
        fillPattern(b);
        TMemoryStream before;
        ASSERT_TRUE(b.saveToMem(before));
        int loads = 0;
        b.onLoad = [&](TObject*) { ++loads; };
        TMemoryStream in;
        in.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        EXPECT_FALSE(b.loadfromMem(in));
        EXPECT_EQ(b.err, c.reason);
        const std::string file = testDir() + "bad.bmp";
        ASSERT_TRUE(WriteFileBytes(file, c.bytes));
        b.err.clear();
        EXPECT_FALSE(b.loadfromFile(file));
        EXPECT_EQ(b.err, c.reason);
        EXPECT_EQ(loads, 0);
        TMemoryStream after;
        ASSERT_TRUE(b.saveToMem(after));
        EXPECT_EQ(std::string(static_cast<const char*>(after.Memory()), after.Size()),
                  std::string(static_cast<const char*>(before.Memory()), before.Size()));
    }
    TrawBitmap24 b;
    EXPECT_FALSE(b.loadfromFile(testDir() + "missing.bmp"));
    EXPECT_EQ(b.err, "cannot open " + testDir() + "missing.bmp");
    EXPECT_FALSE(b.loadFromResource("no such resource"));
}

// ImageMagick writes its default BMP with the 124-byte info header of the latest version (pixels
// at byte 138). The fixture is a 19 x 15 picture made from a PPM whose pixel (x, y) has red
// 13x, green 17y and blue 7x + 11y (each mod 256), by `convert g.ppm g.png; convert g.png face.bmp`.
TEST(RawBitmap24, LoadsTheNewerHeaderVersionsOfImageMagick) {
    const std::string file = std::string(KX_TEST_DATA) + "/bmp/imagemagick-24bit-v5.bmp";
    ASSERT_EQ(le32(fileBytes(file), 14), 124u);
    TrawBitmap24 b;
    b.err = "stale";
    ASSERT_TRUE(b.loadfromFile(file)) << b.err;
    EXPECT_EQ(b.err, "");
    ASSERT_EQ(b.width(), 19);
    ASSERT_EQ(b.height(), 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 19; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const Tbgr expected = bgr(static_cast<uint8_t>((x * 7 + y * 11) % 256), static_cast<uint8_t>(y * 17 % 256),
                                      static_cast<uint8_t>(x * 13 % 256));
            ASSERT_EQ(pixel(b, x, y), expected);
        }
    // Written again as our own plain file: the 40-byte header and the pixels at byte 54.
    TMemoryStream out;
    ASSERT_TRUE(b.saveToMem(out));
    const std::string written(static_cast<const char*>(out.Memory()), out.Size());
    EXPECT_EQ(le32(written, 10), 54u);
    EXPECT_EQ(le32(written, 14), 40u);
}

// Rows stored from the top (a negative height) load the right way up, behind any header version.
TEST(RawBitmap24, LoadsTopDownFiles) {
    TrawBitmap24 src;
    src.setsize(3, 4);
    fillPattern(src);
    TMemoryStream m;
    ASSERT_TRUE(src.saveToMem(m));
    const std::string bottomUp(static_cast<const char*>(m.Memory()), m.Size());
    const int rowL = src.rowLength();
    for (const uint32_t header : {40u, 108u, 124u}) {
        SCOPED_TRACE(header);
        std::string s = bottomUp.substr(0, 54) + std::string(header - 40, '\0');
        s = with(s, 10, uint32_t(14 + header));
        s = with(s, 14, header);
        s = with(s, 22, int32_t(-4));
        for (int row = 0; row < 4; ++row)
            s += bottomUp.substr(54 + static_cast<size_t>(rowL) * (3 - row), rowL); // the top row first
        TMemoryStream in;
        in.Write(s.data(), static_cast<int64_t>(s.size()));
        TrawBitmap24 b;
        ASSERT_TRUE(b.loadfromMem(in)) << b.err;
        EXPECT_EQ(b.height(), 4);
        EXPECT_TRUE(hasPattern(b));
    }
}

TEST(RawBitmap24, LoaderReadsAtTheDataOffsetAndIgnoresTheSizeField) {
    // Two gap bytes before the pixels, and a size field that claims more than the file holds.
    std::string s = goodBmp();
    s.insert(54, "\x01\x02", 2);
    s = with(s, 10, uint32_t(56));
    s = with(s, 2, uint32_t(5000));
    TMemoryStream in;
    in.Write(s.data(), static_cast<int64_t>(s.size()));
    TrawBitmap24 b;
    ASSERT_TRUE(b.loadfromMem(in));
    EXPECT_EQ(pixel(b, 1, 1), bgr(5, 6, 7));
    EXPECT_EQ(b.imageSize(), 16);
    TMemoryStream out;
    ASSERT_TRUE(b.saveToMem(out));
    EXPECT_EQ(out.Size(), 70); // our own header again: pixels at 54
}

TEST(RawBitmap24, LoadsWithoutMemoryForThePixelsLeaveThePictureAsItWas) {
    // Files of 81 MB of pixels, loaded where there is room for the loader's copy of the file's
    // pixels but not for the picture's memory too. (The size is above what the C library serves
    // from the heaps of other threads without mapping more.)
    if (!MemoryLimit::supported) GTEST_SKIP() << "no memory limit can be set here";
    constexpr int64_t pixelBytes = 81'000'000;
    TMemoryStream big24, bigMono;
    {
        TrawBitmap24 b;
        b.setsize(5000, 5400);
        b.fillAll(bgr(1, 2, 3));
        ASSERT_TRUE(b.saveToMem(big24));
        TbitmapMono m;
        m.setSize(24000, 27000);
        m.fillBlack();
        ASSERT_TRUE(m.saveToMem(bigMono));
    }
    TrawBitmap24 b;
    b.setsize(3, 2);
    fillPattern(b);
    TbitmapMono m;
    m.setSize(9, 2);
    m.fillBlack();
    m.setPixel(8, 1, true);
    bool loaded24 = true, loadedMono = true;
    {
        MemoryLimit limit(pixelBytes * 3 / 2);
        if (!limit.usable) GTEST_SKIP() << "no memory limit can be set here";
        loaded24 = b.loadfromMem(big24);
    }
    {
        MemoryLimit limit(pixelBytes * 3 / 2);
        loadedMono = m.LoadFromMem(bigMono);
    }
    EXPECT_FALSE(loaded24);
    EXPECT_EQ(b.width(), 3);
    EXPECT_TRUE(hasPattern(b));
    EXPECT_FALSE(loadedMono);
    EXPECT_EQ(m.width(), 9);
    EXPECT_TRUE(m.isWhite(8, 1));
    EXPECT_FALSE(m.isWhite(7, 1));
    // With the memory there they load.
    EXPECT_TRUE(b.loadfromMem(big24));
    EXPECT_EQ(b.width(), 5000);
    EXPECT_TRUE(m.LoadFromMem(bigMono));
    EXPECT_EQ(m.width(), 24000);
}

TEST(RawBitmap24, PixelReadsClampAndEmptyIsWhite) {
    TrawBitmap24 b;
    b.setsize(10, 10);
    fillPattern(b);
    EXPECT_EQ(pixel(b, -5, 0), patternAt(0, 0));
    EXPECT_EQ(pixel(b, 10, 10), patternAt(9, 9));
    EXPECT_EQ(pixel(b, 3, -1), patternAt(3, 0));
    int colour = 0;
    b.getPixel(2, 3, colour);
    EXPECT_EQ(colour, colouri(patternAt(2, 3)));
    uint8_t r = 0, g = 0, bl = 0;
    b.getPixel(2, 3, r, g, bl);
    EXPECT_EQ(bgr(bl, g, r), patternAt(2, 3));

    b.setPixel(10, 0, bgr(0, 0, 0)); // outside: nothing
    b.setPixel(0, -1, 0);
    EXPECT_TRUE(hasPattern(b));
    b.setPixelR(1, 1, 200);
    EXPECT_EQ(pixel(b, 1, 1).red, 200);

    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 10}, std::pair{-3, 5}, std::pair{4, -1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TrawBitmap24 e;
        e.setsize(w, h);
        EXPECT_EQ(pixel(e, 0, 0), bgr(255, 255, 255));
        EXPECT_EQ(e.imageData(), nullptr);
        EXPECT_EQ(e.rowPt(0), nullptr);
        EXPECT_EQ(e.imageSize(), 0);
        e.fillAll(bgr(1, 2, 3));
        e.fillWhite();
        e.setPixel(0, 0, 5);
        e.fillRect(Rect(0, 0, 5, 5), bgr(1, 1, 1), 50);
        EXPECT_FALSE(e.savetofile(testDir() + "empty.bmp"));
    }
}

TEST(RawBitmap24, BlendingRoundsHalvesToEven) {
    TrawBitmap24 b;
    b.setsize(4, 1);
    b.fillAll(bgr(0, 0, 0));
    b.setPixel(0, 0, 50.0, 255, 253, 1);
    EXPECT_EQ(pixel(b, 0, 0), bgr(0, 126, 128)); // 127.5 -> 128, 126.5 -> 126, 0.5 -> 0
    b.setPixel(1, 0, bgr(9, 9, 9), 0);
    EXPECT_EQ(pixel(b, 1, 0), bgr(0, 0, 0));
    b.setPixel(1, 0, bgr(9, 9, 9), 100);
    EXPECT_EQ(pixel(b, 1, 0), bgr(9, 9, 9));
    // Spread over two columns at a quarter: three quarters left, one quarter right.
    b.fillAll(bgr(0, 0, 0));
    b.setPixel(1.25, 0.0, 100.0, 200, 200, 200);
    EXPECT_EQ(pixel(b, 1, 0).red, 150);
    EXPECT_EQ(pixel(b, 2, 0).red, 50);
    EXPECT_EQ(pixel(b, 0, 0).red, 0);
}

TEST(RawBitmap24, Fills) {
    TrawBitmap24 b;
    b.setsize(5, 4);
    b.fillWhite();
    EXPECT_EQ(pixel(b, 4, 3), bgr(255, 255, 255));
    b.fillBlack();
    EXPECT_EQ(pixel(b, 2, 2), bgr(0, 0, 0));
    b.fillAll(bgr(1, 2, 3));
    for (int r = 0; r < 4; ++r) EXPECT_EQ(pixel(b, 4, r), bgr(1, 2, 3));
    // The padding bytes after each row stay untouched.
    EXPECT_EQ(b.rowPt(1)[15], 0);

    b.fillRect(b.clientrectPlus(), bgr(0, 0, 200), 100);
    EXPECT_EQ(pixel(b, 3, 2), bgr(0, 0, 200));
    EXPECT_EQ(pixel(b, 4, 0), bgr(1, 2, 3)); // the last column
    EXPECT_EQ(pixel(b, 0, 3), bgr(1, 2, 3)); // and the last row are never reached
    b.fillAll(bgr(0, 0, 0));
    b.fillRect(Rect(1, 1, 3, 3), bgr(255, 255, 255), 50);
    // The constant alpha is 50 x 2.55 rounded: 127 (the product lies just below 127.5).
    EXPECT_EQ(pixel(b, 1, 1), bgr(127, 127, 127));
    EXPECT_EQ(pixel(b, 3, 3), bgr(0, 0, 0));
    b.fillRect(Rect(-5, -5, -1, -1), bgr(255, 255, 255), 100);
    EXPECT_EQ(pixel(b, 0, 0), bgr(0, 0, 0));
}

TEST(RawBitmap24, CopiesToDeviceContexts) {
    TrawBitmap24 src, dst;
    src.setsize(4, 2);
    fillPattern(src);
    dst.setsize(6, 4);
    dst.fillAll(bgr(0, 0, 0));
    src.Draw(dst.dc(), 2, 1);
    EXPECT_EQ(pixel(dst, 2, 1), patternAt(0, 0));
    EXPECT_EQ(pixel(dst, 5, 2), patternAt(3, 1));
    EXPECT_EQ(pixel(dst, 1, 1), bgr(0, 0, 0));
    dst.fillAll(bgr(0, 0, 0));
    // A negative target position cuts the extract's left part.
    src.DrawExtract(dst.dc(), -1, 0, Rect(1, 0, 4, 2));
    EXPECT_EQ(pixel(dst, 0, 0), patternAt(2, 0));
    EXPECT_EQ(pixel(dst, 1, 1), patternAt(3, 1));
    EXPECT_EQ(pixel(dst, 2, 0), bgr(0, 0, 0));
    // Halftone reduction averages the area behind each target pixel.
    TrawBitmap24 four;
    four.setsize(2, 2);
    four.setPixel(0, 0, bgr(0, 0, 0));
    four.setPixel(1, 0, bgr(100, 100, 100));
    four.setPixel(0, 1, bgr(200, 200, 200));
    four.setPixel(1, 1, bgr(100, 100, 100));
    TrawBitmap24 one;
    one.setsize(1, 1);
    four.Draw(one.dc(), Rect(0, 0, 1, 1));
    EXPECT_EQ(pixel(one, 0, 0), bgr(100, 100, 100));
}

// ---- frame files ----

// A frame file of count frames of w x h made by the frame writer from BMP files; frame i has the
// pattern brightened by 20 x i in red.
std::string makeFrames(const std::string& name, int w, int h, int count) {
    TStringList files;
    for (int i = 0; i < count; ++i) {
        TrawBitmap24 b;
        b.setsize(w, h);
        fillPattern(b);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) b.setPixelR(c, r, static_cast<uint8_t>(20 * i));
        const std::string f = testDir() + name + "_" + std::to_string(i) + ".bmp";
        EXPECT_TRUE(b.savetofile(f));
        files.Add(f);
    }
    TbitmapBin bin;
    EXPECT_TRUE(bin.MakeFromFiles(testDir() + name, w, h, 24, files));
    EXPECT_EQ(bin.headersize(), 24);
    return testDir() + name;
}

TEST(FrameFile, WrittenFramesReadBackFrameByFrame) {
    const std::string name = makeFrames("five.bin", 5, 3, 4);
    const std::string f = fileBytes(name);
    EXPECT_EQ(f.size(), 24u + 4 * 16 * 3);
    EXPECT_EQ(le32(f, 0), 5u);
    EXPECT_EQ(le32(f, 8), 24u);
    EXPECT_EQ(le32(f, 12), 16u); // 15 bytes rounded up
    EXPECT_EQ(le32(f, 16), 48u);
    EXPECT_EQ(le32(f, 20), 4u);

    TbitmapBin bin;
    ASSERT_TRUE(bin.open(name));
    EXPECT_EQ(bin.count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TrawBitmap24 rb, bmp;
        ASSERT_TRUE(bin.extract(rb, i));
        ASSERT_TRUE(bmp.loadfromFile(testDir() + "five.bin_" + std::to_string(i) + ".bmp"));
        ASSERT_EQ(rb.width(), 5);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c) ASSERT_EQ(pixel(rb, c, r), pixel(bmp, c, r));
    }
    // One pixel straight from the file counts rows from the bottom.
    uint8_t r = 1, g = 1, b = 1;
    bin.getcolour24(2, 0, 0, r, g, b);
    EXPECT_EQ(bgr(b, g, r), bgr(patternAt(0, 2).blue, patternAt(0, 2).green, 40));
    r = g = b = 1;
    bin.getcolour24(0, 5, 0, r, g, b); // col = width: unchanged
    bin.getcolour24(4, 0, 0, r, g, b); // index = count
    bin.getcolour24(0, 0, -1, r, g, b);
    EXPECT_EQ(bgr(b, g, r), bgr(1, 1, 1));
    TrawBitmap24 rb;
    EXPECT_FALSE(bin.extract(rb, 4));
    EXPECT_FALSE(bin.extract(rb, -1));
    EXPECT_EQ(rb.width(), 0);
}

TEST(FrameFile, FrameOffsetsOfTheFullSizeFile) {
    // The 1920 x 960 layout, as a sparse file: only the header and one pixel of frame 12 are real.
    const std::string name = testDir() + "1920.bin";
    const int32_t head[6] = {1920, 960, 24, 5760, 5529600, 13};
    {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        out.seekp(66355224);
        out.write("\x0b\x0c\x0d", 3);
    }
    std::filesystem::resize_file(name, 24 + 13LL * 5529600);
    TbitmapBin bin;
    ASSERT_TRUE(bin.open(name));
    EXPECT_EQ(bin.frameSize(), 5529600);
    EXPECT_EQ(bin.headersize() + 12LL * bin.frameSize(), 66355224);
    uint8_t r = 0, g = 0, b = 0;
    bin.getcolour24(12, 0, 0, r, g, b);
    EXPECT_EQ(bgr(b, g, r), bgr(11, 12, 13));
}

TEST(FrameFile, ExtractsAtSmallerWidths) {
    // A frame of 2 x 2 blocks: a halving averages each block to one pixel.
    const std::string name = testDir() + "blocks.bin";
    {
        TrawBitmap24 b;
        b.setsize(8, 5);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 8; ++c)
                b.setPixel(c, r, bgr(static_cast<uint8_t>((c + r) % 2 ? 200 : 0), 50, 0));
        ASSERT_TRUE(b.savetofile(name + ".bmp"));
        TStringList files;
        files.Add(name + ".bmp");
        TbitmapBin w;
        ASSERT_TRUE(w.MakeFromFiles(name, 8, 5, 24, files));
    }
    TbitmapBin bin;
    ASSERT_TRUE(bin.open(name));
    TrawBitmap24 rb;
    ASSERT_TRUE(bin.extract(rb, 0, 4));
    EXPECT_EQ(rb.width(), 4);
    EXPECT_EQ(rb.height(), 2); // 2.5 rounds to the even 2
    EXPECT_EQ(pixel(rb, 1, 0).green, 50);
    EXPECT_NEAR(pixel(rb, 1, 0).blue, 100, 15);
    for (int width : {0, 8, 9}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(bin.extract(rb, 0, width));
        EXPECT_EQ(rb.width(), 8);
        EXPECT_EQ(rb.height(), 5);
    }
    ASSERT_TRUE(bin.extract(rb, 0, 1));
    EXPECT_EQ(rb.height(), 1); // never an empty picture
}

TEST(FrameFile, RefusedHeadersLeaveTheReaderAsItWas) {
    const std::string good = makeFrames("good.bin", 5, 3, 2);
    const std::string f = fileBytes(good);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"header cut short", f.substr(0, 20)},
        {"frames cut short", f.substr(0, f.size() - 1)},
        {"depth 8", with(f, 8, int32_t(8))},
        {"zero width", with(f, 0, int32_t(0))},
        {"negative height", with(f, 4, int32_t(-3))},
        {"row length not of the width", with(f, 12, int32_t(15))},
        {"frame size not row length x height", with(f, 16, int32_t(47))},
        {"count beyond the file", with(f, 20, int32_t(3))},
        {"negative count", with(f, 20, int32_t(-1))},
        {"huge count", with(f, 20, int32_t(0x7FFFFFFF))},
    };
    TbitmapBin bin;
    ASSERT_TRUE(bin.open(good));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = testDir() + "bad.bin";
        ASSERT_TRUE(WriteFileBytes(bad, c.bytes));
        EXPECT_FALSE(bin.open(bad));
        EXPECT_TRUE(bin.isOpen());
        EXPECT_EQ(bin.width(), 5);
        EXPECT_EQ(bin.count(), 2);
        TrawBitmap24 rb;
        EXPECT_TRUE(bin.extract(rb, 1));
    }
    EXPECT_FALSE(bin.open(testDir() + "missing.bin"));
    EXPECT_TRUE(bin.isOpen());
}

TEST(FrameFile, OpeningAgainGivesUpTheFirstFile) {
    const std::string a = makeFrames("a.bin", 2, 2, 1);
    auto openFiles = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    TbitmapBin bin;
    ASSERT_TRUE(bin.open(a));
    const int before = openFiles();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(bin.open(a));
    EXPECT_EQ(openFiles(), before);
    bin.close();
    EXPECT_EQ(openFiles(), before - 1);
    TrawBitmap24 rb;
    EXPECT_FALSE(bin.extract(rb, 0));
}

TEST(FrameFile, WriterRefusesBadSources) {
    makeFrames("src.bin", 3, 2, 1);
    const std::string ok = testDir() + "src.bin_0.bmp";
    TrawBitmap24 other;
    other.setsize(4, 2);
    other.fillAll(bgr(1, 1, 1));
    const std::string wrongSize = testDir() + "wrong.bmp";
    ASSERT_TRUE(other.savetofile(wrongSize));
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int depth;
    };
    const Case cases[] = {
        {"missing source", {ok, testDir() + "missing.bmp"}, 24},
        {"source of another size", {ok, wrongSize}, 24},
        {"depth 32", {ok}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList files;
        for (const std::string& s : c.files) files.Add(s);
        TbitmapBin bin;
        const std::string target = testDir() + "made.bin";
        EXPECT_FALSE(bin.MakeFromFiles(target, 3, 2, c.depth, files));
        EXPECT_FALSE(FileExists(target));
    }
}

} // namespace

// ---- against Pillow ----

// The 24-bit BMPs that Pillow wrote (rows bottom up, an odd width) and the version 5 one with its
// rows top down load to Pillow's pixels; the other depths are refused with a reason and leave the
// bitmap as it was.
TEST(RawBitmapReference, BmpFilesLoadAsPillowDecodesThem) {
    KX_NEEDS_GRAPHICS_DATA("images/index.tsv");
    const std::string dir = graphicsDataDir() + "images/";
    int loaded = 0;
    for (const auto& row : graphicsTable(dir + "index.tsv")) {
        if (row[2] != "BMP") continue;
        SCOPED_TRACE(row[1]);
        const int w = StrToInt(row[3]), h = StrToInt(row[4]);
        TrawBitmap24 b;
        b.setsize(2, 2);
        fillPattern(b);
        const bool ok = b.loadfromFile(dir + row[1]);
        if (row[0] == "mono1" || row[0] == "pal8") {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(b.err.empty());
            EXPECT_EQ(b.width(), 2);
            EXPECT_TRUE(hasPattern(b));
            continue;
        }
        ASSERT_TRUE(ok) << b.err;
        ++loaded;
        ASSERT_EQ(b.width(), w);
        ASSERT_EQ(b.height(), h);
        const std::string want = graphicsBytes(dir + row[7]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RgbPixel p = rgbAt(want, w, x, y);
                ASSERT_EQ(pixel(b, x, y), bgr(p.b, p.g, p.r)) << x << "," << y;
            }
    }
    EXPECT_EQ(loaded, 2);
}

// A frame shrunk to a smaller width averages the area behind each pixel: as Pillow's BOX reduction
// does for whole factors of a picture with detail down to the pixel, and as a model of area
// averaging does for other factors of a picture with hard edges (where a pixel that a block's border
// cuts counts by the part it covers), up to rounding.
TEST(RawBitmapReference, FramesShrinkAsPillowReducesThem) {
    KX_NEEDS_GRAPHICS_DATA("scale/index.tsv");
    const std::string dir = graphicsDataDir() + "scale/";
    int cases = 0;
    for (const auto& row : graphicsTable(dir + "index.tsv")) {
        SCOPED_TRACE(row[0]);
        const std::string name = testDir() + row[1] + ".bin";
        TStringList files;
        files.Add(dir + row[1]);
        TbitmapBin w;
        ASSERT_TRUE(w.MakeFromFiles(name, 240, 120, 24, files));
        TbitmapBin bin;
        ASSERT_TRUE(bin.open(name));
        const int width = StrToInt(row[2]), height = StrToInt(row[3]);
        TrawBitmap24 rb;
        ASSERT_TRUE(bin.extract(rb, 0, width));
        ASSERT_EQ(rb.width(), width);
        ASSERT_EQ(rb.height(), height);
        const std::string want = graphicsBytes(dir + row[4]);
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Tbgr p = pixel(rb, x, y);
                worst =
                    std::max(worst, channelDiff(RgbPixel{p.red, p.green, p.blue}, rgbAt(want, width, x, y)));
            }
        EXPECT_LE(worst, 1);
        ++cases;
    }
    EXPECT_EQ(cases, 6);
}
