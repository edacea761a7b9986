// The one-bit bitmap: row lengths, bit order, top-down rows, pens, GDI drawing mapped to the two
// palette colours, and its BMP form with refused inputs.
#include "r_bitmapRaw.h"
#include "graphicsdata.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Takes the buffer by address and size, so the stream's position neither matters nor moves, and
// zero bytes in the data don't end the string.
std::string streamBytes(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), m.Size());
}

TEST(BitmapMono, RowLengthsAndBits) {
    // Rows are padded to whole 4-byte units: 32 pixels fill 4 bytes exactly, and the 33rd starts a
    // second unit, which makes 8.
    for (auto [w, rowL] : {std::pair{1, 4}, std::pair{32, 4}, std::pair{33, 8}}) {
        SCOPED_TRACE(w);
        TbitmapMono b;
        b.setSize(w, 2);
        EXPECT_EQ(b.rowLength(), rowL);
        EXPECT_EQ(b.imageSize(), rowL * 2);
    }
    TbitmapMono b;
    b.setSize(20, 3);
    b.fillWhite();
    EXPECT_TRUE(b.isWhite(0, 0));
    // The leftmost pixel is the top bit of its byte, so column 9 is mask 0x40 of byte 1, and
    // clearing it turns 0xFF into 0xBF.
    b.setPixel(9, 0, false);
    EXPECT_EQ(b.getRow(0)[1], 0xBF); // bit 6 of byte 1 of the top row
    EXPECT_FALSE(b.isWhite(9, 0));
    b.invert(9, 0);
    EXPECT_TRUE(b.isWhite(9, 0));
    EXPECT_EQ(b.getRow(2), b.getRow(0) + 2 * b.rowLength()); // row 0 first in memory
    EXPECT_EQ(b.getRow(3), nullptr);
    b.fillBlack();
    EXPECT_FALSE(b.isWhite(19, 2));
    EXPECT_FALSE(b.isWhite(20, 0)); // outside reads black and is not written
    b.setPixel(-1, 0, true);
    EXPECT_EQ(b.getRow(0)[0], 0);
}

TEST(BitmapMono, SizesOfZeroLeaveNoRows) {
    TbitmapMono b;
    b.setSize(5, 5);
    b.fillWhite();
    // The bitmap held 5 x 5 white pixels before, so leftovers of the old rows would show. The
    // height is kept as given, yet there is no row, no device context and nothing to save.
    b.setSize(0, 10);
    EXPECT_EQ(b.height(), 10);
    EXPECT_EQ(b.getRow(9), nullptr);
    EXPECT_FALSE(b.isWhite(0, 9));
    EXPECT_EQ(b.dc(), nullptr);
    TMemoryStream m;
    EXPECT_FALSE(b.saveToMem(m));
}

TEST(BitmapMono, PensAndDrawing) {
    TbitmapMono b;
    b.setSize(16, 16);
    b.fillBlack();
    b.solidPen(1, 0xFFFFFF);
    // The pen handles are read from the device context so that their fate can be checked:
    // GetObjectType returns 0 once an object is deleted. The second solidPen and then blackPen
    // must each delete the custom pen they replace, or pen changes would leak GDI objects.
    HPEN first = GetCurrentObject(b.dc(), OBJ_PEN);
    b.solidPen(3, 0xFFFFFF);
    HPEN second = GetCurrentObject(b.dc(), OBJ_PEN);
    EXPECT_EQ(GetObjectType(first), 0); // the first custom pen went
    EXPECT_NE(GetObjectType(second), 0);
    b.blackPen();
    EXPECT_EQ(GetObjectType(second), 0);
    // Shapes drawn with GDI take the nearer palette colour.
    b.whiteBrush();
    // Without an outline only the white brush marks pixels. (4, 4) lies inside the triangle, (12,
    // 12) beyond its slanted side, where column plus row is 15.
    SelectObject(b.dc(), GetStockObject(NULL_PEN));
    const TPoint tri[3] = {Point(2, 2), Point(13, 2), Point(2, 13)};
    Polygon(b.dc(), tri, 3);
    EXPECT_TRUE(b.isWhite(4, 4));
    EXPECT_FALSE(b.isWhite(12, 12));
    // Grey 90 is nearer to 0 than to 255, so it blackens the pixel the polygon had set. FillRect
    // leaves out the right and bottom edges, so it covers 3 to 4 both ways.
    HBRUSH grey = CreateSolidBrush(RGB(90, 90, 90));
    const TRect r = Rect(3, 3, 5, 5);
    FillRect(b.dc(), &r, grey);
    EXPECT_FALSE(b.isWhite(4, 4));
    DeleteObject(grey);
}

TEST(BitmapMono, BmpRoundTripKeepsBitsAndPalette) {
    TbitmapMono a;
    a.colours[1] = RGBQUAD{0, 0, 255, 0}; // red for set bits
    a.setSize(10, 3);
    a.fillBlack();
    a.setPixel(0, 0, true);
    a.setPixel(9, 2, true);
    TMemoryStream m;
    ASSERT_TRUE(a.saveToMem(m));
    EXPECT_EQ(m.Position(), 0);
    const std::string bytes = streamBytes(m);
    // 62 is the 14-byte file header, the 40-byte info header and two palette entries of 4 bytes;
    // 12 is three rows of 4. The top row therefore starts at 62 + 2 * 4 = 70.
    ASSERT_EQ(bytes.size(), 62u + 12);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + 10, 4);
    EXPECT_EQ(v, 62u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[60]), 255);  // red of entry 1 (blue, green, red, 0 at 58)
    EXPECT_EQ(static_cast<uint8_t>(bytes[63]), 0x40); // the bottom row comes first: its col 9
    EXPECT_EQ(static_cast<uint8_t>(bytes[70]), 0x80); // the top row last: its col 0
    TbitmapMono b;
    ASSERT_TRUE(b.LoadFromMem(m));
    EXPECT_EQ(b.width(), 10);
    EXPECT_TRUE(b.isWhite(0, 0));
    EXPECT_TRUE(b.isWhite(9, 2));
    EXPECT_FALSE(b.isWhite(1, 0));
    EXPECT_EQ(b.colours[1].rgbRed, 255);
    const std::string name = std::string(std::getenv("HOME")) + "/mono.bmp";
    ASSERT_TRUE(b.savetofile(name));
    std::string file;
    ASSERT_TRUE(ReadFileBytes(name, file));
    EXPECT_EQ(file, bytes);
    TbitmapMono c;
    ASSERT_TRUE(c.loadFromfile(name));
    EXPECT_TRUE(c.isWhite(9, 2));
}

TEST(BitmapMono, RefusedFilesLeaveTheBitmapAsItWas) {
    TbitmapMono good;
    good.setSize(9, 2);
    good.fillWhite();
    TMemoryStream m;
    ASSERT_TRUE(good.saveToMem(m));
    const std::string bytes = streamBytes(m);
    // Overwrites one header field in a copy of the good file. The type of v decides how many bytes
    // change, so the casts in the cases matter: the bit count takes 2 bytes, the other fields 4.
    auto with = [&](size_t at, auto v) {
        std::string s = bytes;
        std::memcpy(s.data() + at, &v, sizeof v);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The good file has 62 + 8 bytes. Three rows would need 12 bytes of pixels, and a width of 40
    // needs two rows of 8, so both run past the data.
    const Case cases[] = {
        {"empty", "", "not a BMP file: fewer than 54 bytes"},
        {"palette cut short", bytes.substr(0, 58), "BMP palette cut short"},
        {"pixels cut short", bytes.substr(0, bytes.size() - 1), "BMP pixel data cut short"},
        {"24 bits", with(28, uint16_t(24)), "24-bit BMP not supported"},
        {"compressed", with(30, uint32_t(2)), "compressed BMP not supported (compression 2)"},
        {"zero height", with(22, int32_t(0)), "BMP of 9 x 0 pixels not supported"},
        {"top-down beyond the data", with(22, int32_t(-3)), "BMP pixel data cut short"},
        {"wider than the data", with(18, int32_t(40)), "BMP pixel data cut short"},
        {"data offset in the palette", with(10, uint32_t(58)),
         "BMP pixel data at byte 58 overlaps its headers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TbitmapMono b;
        // A size and pattern unlike the file's, with one white pixel among black ones, so that a
        // partial load shows in the width or in either pixel.
        b.setSize(3, 3);
        b.fillBlack();
        b.setPixel(1, 1, true);
        TMemoryStream in;
        in.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        EXPECT_FALSE(b.LoadFromMem(in));
        EXPECT_EQ(b.err, c.reason);
        EXPECT_EQ(b.width(), 3);
        EXPECT_TRUE(b.isWhite(1, 1));
        EXPECT_FALSE(b.isWhite(0, 0));
    }
}

// Top-down rows and a longer info header (palette after it, wherever it ends) load too.
TEST(BitmapMono, LoadsTopDownFilesAndNewerHeaders) {
    TbitmapMono a;
    a.setSize(9, 2);
    a.fillBlack();
    a.setPixel(8, 0, true); // top row, last column
    TMemoryStream m;
    ASSERT_TRUE(a.saveToMem(m));
    const std::string bytes = streamBytes(m);
    const std::string rowBottom = bytes.substr(62, 4), rowTop = bytes.substr(66, 4);
    // 68 zero bytes stretch the 40-byte info header to 108, so the palette starts at byte 122 and
    // the pixels at 130. The negative height marks rows stored top first, which is why the two
    // saved rows swap places.
    std::string s = bytes.substr(0, 54) + std::string(68, '\0') + bytes.substr(54, 8) + rowTop + rowBottom;
    const uint32_t header = 108, offset = 14 + 108 + 8;
    const int32_t height = -2;
    std::memcpy(s.data() + 10, &offset, 4);
    std::memcpy(s.data() + 14, &header, 4);
    std::memcpy(s.data() + 22, &height, 4);
    TMemoryStream in;
    in.Write(s.data(), static_cast<int64_t>(s.size()));
    TbitmapMono b;
    ASSERT_TRUE(b.LoadFromMem(in)) << b.err;
    EXPECT_EQ(b.height(), 2);
    EXPECT_TRUE(b.isWhite(8, 0));
    EXPECT_FALSE(b.isWhite(8, 1));
    EXPECT_FALSE(b.isWhite(0, 0));
}

} // namespace

// The one-bit BMP Pillow wrote loads to Pillow's black and white pixels, its palette as written.
TEST(BitmapMonoReference, BmpFileLoadsAsPillowDecodesIt) {
    KX_NEEDS_GRAPHICS_DATA("images/mono1.bmp");
    const std::string dir = graphicsDataDir() + "images/";
    TbitmapMono m;
    ASSERT_TRUE(m.loadFromfile(dir + "mono1.bmp")) << m.err;
    ASSERT_EQ(m.width(), 37);
    ASSERT_EQ(m.height(), 23);
    const std::string want = graphicsBytes(dir + "mono1.rgb");
    int white = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const bool set = m.isWhite(x, y);
            // isWhite reports the bit, not the colour, so the comparison goes through the palette
            // and holds whichever entry is the black one.
            const RGBQUAD& c = m.colours[set ? 1 : 0];
            const RgbPixel p = rgbAt(want, 37, x, y);
            ASSERT_EQ(c.rgbRed, p.r) << x << "," << y;
            ASSERT_EQ(c.rgbGreen, p.g);
            ASSERT_EQ(c.rgbBlue, p.b);
            white += p.r == 255;
        }
    // Makes sure the picture contains both colours; with only one, the loop above could not tell a
    // set bit from a clear one.
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 37 * 23);
}
