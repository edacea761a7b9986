// User symbols: the symbol line written and read back for every kind of element (bitmaps byte for
// byte, also those an independent image program wrote), broken lines, key-value properties, and
// the collection's codes, lookups, copies and its text and ini files.
#include "graphics.h"
#include "r_Dra.h"
#include "vectortest.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// These tests build symbols in code or from text, write them out, read them back and compare the
// two. TsymbolElements turns one symbol into a line and back through getdef and setdef, and
// TcustomSymbols keeps a collection of such symbols beside a list of lines and a list of codes,
// which must stay in step by index. The helpers below make bitmaps whose pixels can be predicted
// and a sample symbol for the round trips. The tests go from single records and damaged lines to
// whole collections and the files they load and save. The file tests rely on a collection writing
// itself when it goes out of scope, so their inner blocks mark the moment of saving.
class SymbolsTest : public VectorTest {};

namespace {

// A bitmap of the depth with a pattern that tells every pixel apart.
std::unique_ptr<TBitmap> patternBitmap(TPixelFormat depth, int w, int h) {
    // The bytes written to a row are the packed pixels without any padding: 13 pixels take 2 bytes
    // at one bit, 39 at 24 bits and 52 at 32 bits.
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(depth);
    bm->SetSize(w, h);
    const int bytes = depth == pf1bit ? (w + 7) / 8 : w * (depth == pf32bit ? 4 : 3);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(bm->ScanLine(y));
        for (int i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(i * 37 + y * 11 + 5);
        // The bits past the last pixel of a one-bit row are no picture.
        if (depth == pf1bit && w % 8) row[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
    }
    return bm;
}

// The length is passed explicitly because BMP data holds zero bytes, which would end a plain C
// string. A save that fails marks the test as failed but still returns what the stream holds.
std::string bmpBytes(TBitmap* bm) {
    TMemoryStream mem;
    EXPECT_TRUE(bm->SaveToStream(mem));
    return std::string(static_cast<const char*>(mem.Memory()), static_cast<size_t>(mem.Size()));
}

std::string hexOf(const std::string& bytes) {
    TMemoryStream mem;
    mem.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return os->hexFromMem(&mem);
}

// An 8-bit run-length compressed BMP of grey rows (row y of level y) as hexadecimal text; with
// rows false its picture holds only the end mark, whatever size it claims.
std::string rle8Hex(int w, int h, bool rows) {
    std::string data;
    for (int y = 0; rows && y < h; ++y) {
        // A run is a count byte and a level byte, and a count cannot exceed 255, so a wider row
        // needs several runs: 300 pixels become 255 and then 45. The level is one byte too, so
        // rows stay distinct up to a height of 256.
        for (int x = 0; x < w; x += 255)
            data += {static_cast<char>(std::min(255, w - x)), static_cast<char>(y)};
        // The pair 0, 0 ends a row and the pair 0, 1 below ends the picture. Both are built with a
        // length of 2, since the leading zero would otherwise make the string empty.
        data += std::string("\0\0", 2);
    }
    data += std::string("\0\1", 2);
    std::string b;
    // Appends the low bytes of v with the lowest first, the order BMP files use: 1078 put in four
    // bytes becomes 36 04 00 00.
    auto put = [&b](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b += static_cast<char>(v >> (8 * k) & 0xFF);
    };
    // The pixels start after the 14-byte file header, the 40-byte picture header and a palette of
    // 256 entries of 4 bytes, so at byte 1078. The palette loop must write exactly that many
    // entries, or the offset no longer fits.
    const uint32_t off = 14 + 40 + 1024;
    b = "BM";
    put(off + static_cast<uint32_t>(data.size()), 4);
    put(0, 4);
    put(off, 4);
    for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) put(v, 4);
    put(1, 2); // planes
    put(8, 2); // bits a pixel
    put(1, 4); // run-length compressed, 8 bits
    put(static_cast<uint32_t>(data.size()), 4);
    for (uint32_t v : {2835u, 2835u, 256u, 0u}) put(v, 4);
    // Multiplying by 0x010101 repeats the level in blue, green and red and leaves the fourth byte
    // 0, so entry 3 is 03 03 03 00 and a pixel's level can be read from any of its colours.
    for (uint32_t i = 0; i < 256; ++i) put(i * 0x010101, 4);
    return hexOf(b + data);
}

// One symbol with an element of every kind.
std::unique_ptr<TsymbolElements> everyKind() {
    auto sy = std::make_unique<TsymbolElements>();
    sy->code = 1234567;
    sy->name = "every, kind";
    sy->insertx = 1.5;
    sy->inserty = -2;
    // Adds an element and gives it the colours and line width the expected records share. The
    // callers below finish with one reference before they add the next element, so nothing here
    // depends on a reference outliving a later add.
    auto add = [&sy](int type) -> TelementRec& {
        TelementRec& e = *sy->getitem(sy->add());
        e.obType = type;
        e.colour = 255;
        e.fillColour = 65280;
        e.linewidth = 1.25;
        return e;
    };
    // The order matters to the test that uses this symbol: it looks for the text at index 3, after
    // the symbol, the line and the polygon. An element put in before the text would shift it.
    TelementRec& symbol = add(1);
    symbol.symbol = 1000042;
    symbol.cx = 3;
    symbol.radius = 20;
    add(2).xy = {{0, 0}, {10, 10}, {-5.5, 3}};
    TelementRec& polygon = add(6);
    polygon.xy = {{0, 0}, {10, 0}, {10, 10}};
    polygon.transparent = true;
    TelementRec& text = add(20);
    text.textstr = "a, b=c ";
    text.fontname = "Liberation Sans";
    text.italic = true;
    TelementRec& circle = add(24);
    circle.cx = -1;
    circle.radius = 7.5;
    // The rectangle is given by centre and size, while its record holds two corners: centre 10, 20
    // with width 4 and height 2 is written as 8, 19 to 12, 21.
    TelementRec& rect = add(25);
    rect.cx = 10;
    rect.cy = 20;
    rect.width = 4;
    rect.height = 2;
    TelementRec& ellipse = add(27);
    ellipse.width = 9;
    ellipse.height = 3;
    ellipse.transparent = true;
    // One bitmap for each depth, since each has its own row layout. The width of 13 is not a
    // multiple of 8, so the one-bit bitmap also has a partly used last byte.
    for (TPixelFormat depth : {pf1bit, pf24bit, pf32bit}) {
        TelementRec& bitmap = add(70);
        bitmap.cx = 2;
        bitmap.radius = 50;
        bitmap.bm = patternBitmap(depth, 13, 5);
    }
    TelementRec& emf = add(71);
    emf.radius = 30;
    emf.emfDef = "0100000084";
    return sy;
}

} // namespace

TEST_F(SymbolsTest, EveryKindOfElementWritesAndReadsBackTheSameLine) {
    auto sy = everyKind();
    const std::string def = sy->getdef();
    // The comma in the name is written as it stands, because the name runs up to the first
    // semicolon. The insertion point follows as a record of its own, ahead of the elements.
    EXPECT_EQ(def.substr(0, def.find(";symbol")), "1234567=every, kind;insert,1.50,-2.00");
    EXPECT_NE(def.find(";line,1.25,255,3,0.00,0.00,10.00,10.00,-5.50,3.00;"), std::string::npos);
    EXPECT_NE(def.find(";polygon,255:65280,3,0.00,0.00,10.00,0.00,10.00,10.00,yes,1.25;"), std::string::npos);
    // The third number is the text height, which is kept in linewidth, and the last two fields are
    // bold and italic. The blank after c must survive inside the quotes.
    EXPECT_NE(def.find(";text,0.00,0.00,1.25,255:65280,\"a, b=c \",\"Liberation Sans\",no,yes;"),
              std::string::npos);
    EXPECT_NE(def.find(";rectangle,255:65280,8.00,19.00,12.00,21.00,1.25;"), std::string::npos);
    EXPECT_NE(def.find(";metafile,0.00,0.00,30.00,0100000084"), std::string::npos);
    TsymbolElements back;
    ASSERT_TRUE(back.setdef(def)) << back.err;
    // Comparing the rewritten line covers the numbers of all kinds at once, but only to the two
    // decimals that are written. The loop below checks what deserves a look on its own.
    EXPECT_EQ(back.getdef(), def);
    EXPECT_EQ(back.code, 1234567);
    EXPECT_EQ(back.name, "every, kind");
    ASSERT_EQ(back.getcount(), sy->getcount());
    for (int i = 0; i < back.getcount(); ++i) {
        const TelementRec& a = *sy->getitem(i);
        const TelementRec& b = *back.getitem(i);
        SCOPED_TRACE(a.obType);
        EXPECT_EQ(b.obType, a.obType);
        EXPECT_EQ(b.transparent, a.transparent);
        if (a.obType == 70) {
            ASSERT_TRUE(b.bm);
            EXPECT_EQ(b.bm->PixelFormat(), a.bm->PixelFormat());
            // Saved files are compared rather than pixels, so a changed size, depth or palette
            // shows as well as a changed pixel.
            EXPECT_EQ(bmpBytes(b.bm.get()), bmpBytes(a.bm.get()));
        }
    }
    EXPECT_EQ(back.getitem(3)->textstr, "a, b=c ");
    EXPECT_TRUE(back.getitem(3)->italic);
    EXPECT_TRUE(back.getHasLines());
}

TEST_F(SymbolsTest, TextsHoldingQuotesAndSemicolonsComeBackWhole) {
    // A text and its font stand in double quotes in the line, with nothing in them escaped: a
    // quote ended the text early and lost the font, a semicolon cut the record in two.
    const std::string texts[] = {"say \"hi\", twice",    "a;b",      "\"", "\"quoted\"",
                                 "x\";circle,1,2,3,4,5", " blanks ", ""};
    // The text that contains ;circle,1,2,3,4,5 looks just like the end of one record and the start
    // of another. Reading exactly two elements shows that it was not taken for one.
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        TsymbolElements sy;
        sy.code = 1000005;
        TelementRec& e = *sy.getitem(sy.add());
        e.obType = 20;
        e.textstr = t;
        e.fontname = "Font \"X\"; bold";
        e.bold = true;
        // A second record follows the text on purpose: if the text's end is misjudged, this circle
        // is swallowed or the count goes wrong, and either fails the checks below.
        sy.getitem(sy.add())->obType = 24;
        const std::string def = sy.getdef();
        TsymbolElements back;
        ASSERT_TRUE(back.setdef(def)) << back.err << "\n" << def;
        ASSERT_EQ(back.getcount(), 2) << def;
        EXPECT_EQ(back.getitem(0)->textstr, t);
        EXPECT_EQ(back.getitem(0)->fontname, e.fontname);
        EXPECT_TRUE(back.getitem(0)->bold);
        EXPECT_EQ(back.getitem(1)->obType, 24);
        EXPECT_EQ(back.getdef(), def);
    }
    // A line written with a bare quote in its text reads as it always did.
    TsymbolElements old;
    ASSERT_TRUE(old.setdef("5=;text,0,0,20,0,\"say \"hi\", ok\",\"Arial\";circle,1,2,3,0,1"));
    EXPECT_EQ(old.getcount(), 2);
    EXPECT_EQ(old.getitem(1)->obType, 24);
}

TEST_F(SymbolsTest, RecordsReadAsTheirFieldsSay) {
    // The columns show how optional fields are told apart. A single colour sets both colour and
    // fill, as 255 does for the opaque polygon, while 255:65280 sets them separately. A "yes"
    // before the last number means transparent, and without it that number is the line width. A
    // symbol width of 0 reads as 4, and so does 0.004, which two decimals would write as 0.00.
    const struct {
        const char* name;
        const char* record;
        int type, colour, fill;
        bool transparent;
        double linewidth;
        int points;
    } cases[] = {
        {"transparent polygon", "polygon,255:65280,4,0,0,10,0,10,10,0,0,yes,3.00", 6, 255, 65280, true, 3, 4},
        {"opaque polygon", "polygon,255,4,0,0,10,0,10,10,0,0,3.00", 6, 255, 255, false, 3, 4},
        {"three-point polygon", "polygon,1:2,3,0,0,10,0,10,10,2", 6, 1, 2, false, 2, 3},
        {"line", "line,2.50,255,2,0.00,0.00,10.00,10.00", 2, 255, 255, false, 2.5, 2},
        {"symbol of no width", "symbol,1000001,0,0,5,7:8,0", 1, 7, 8, false, 4, 0},
        {"symbol of a width written as 0", "symbol,1000001,0,0,5,7:8,0.004", 1, 7, 8, false, 4, 0},
        {"transparent circle", "circle,1,2,3,-1:-1,yes,0.5", 24, -1, -1, true, 0.5, 0},
        {"rectangle", "rectangle,9,0,0,4,4,2", 25, 9, 9, false, 2, 2},
        {"text", "text,0.00,0.00,20.00,0:255,\"a, b\",\"Arial\"", 20, 0, 255, false, 20, 0},
        {"quoted number", "circle,\"1,5\",0,3,0,1", 24, 0, 0, false, 1, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TsymbolElements sy;
        ASSERT_TRUE(sy.setdef(std::string("5=s;") + k.record)) << sy.err;
        ASSERT_EQ(sy.getcount(), 1);
        const TelementRec& e = *sy.getitem(0);
        EXPECT_EQ(e.obType, k.type);
        EXPECT_EQ(e.colour, k.colour);
        EXPECT_EQ(e.fillColour, k.fill);
        EXPECT_EQ(e.transparent, k.transparent);
        EXPECT_DOUBLE_EQ(e.linewidth, k.linewidth);
        // A rectangle read from a line keeps its two corners as points, hence 2 in its row,
        // whereas circles, texts and symbols leave the point list empty.
        EXPECT_EQ(static_cast<int>(e.xy.size()), k.points);
    }
    TsymbolElements text;
    ASSERT_TRUE(text.setdef("5=;text,0.00,0.00,20.00,0:255,\"a, b\",\"Arial\",yes,no"));
    EXPECT_EQ(text.getitem(0)->textstr, "a, b");
    EXPECT_EQ(text.getitem(0)->fontname, "Arial");
    EXPECT_TRUE(text.getitem(0)->bold);
    TsymbolElements quoted;
    ASSERT_TRUE(quoted.setdef("5=;circle,\"1,5\",0,3,0,1"));
    EXPECT_EQ(quoted.getitem(0)->cx, 15); // commas are dropped from numbers
    TsymbolElements pictures;
    ASSERT_TRUE(pictures.setdef("7=p;metafile,1,2,0,ABC;insert,4,5"));
    // The record gives a size of 0, which is read as 100.
    EXPECT_EQ(pictures.getitem(0)->radius, 100);
    EXPECT_EQ(pictures.getitem(0)->emfDef, "ABC");
    // The insertion point is picked up although it stands after the elements, so its place in the
    // line does not matter, and it adds no element.
    EXPECT_EQ(pictures.insertx, 4);
}

TEST_F(SymbolsTest, BrokenLinesKeepWhatCanBeReadAndSayWhy) {
    const std::string bmp = hexOf(bmpBytes(patternBitmap(pf24bit, 2, 2).get()));
    // Each case gives the damaged line, the number of elements left after reading it and the line
    // then written. A false result does not mean an empty symbol: what could be read stays. The
    // unknown record counts as an element, so that case has 2, but it writes nothing. The line
    // that runs out promises 3 points and has numbers for two and a half. The huge count must be
    // refused by comparing it with the numbers present, and the 4000 by 4000 picture by its mere
    // two bytes of data.
    const struct {
        const char* name;
        std::string text;
        int elements;
        std::string kept;
    } cases[] = {
        {"no code", "tree;circle,0,0,1,0,1", 1, "0=tree;circle,0.00,0.00,1.00,0:0,1.00"},
        {"unknown record", "9=t;blob,1,2;circle,0,0,1,0,1", 2, "9=t;circle,0.00,0.00,1.00,0:0,1.00"},
        {"one-point line", "9=t;line,1,0,1,5,5", 0, "9=t"},
        {"line runs out", "9=t;line,1,0,3,0,0,1,1,2", 0, "9=t"},
        {"huge count", "9=t;line,1,0,2000000000,0,0,1,1", 0, "9=t"},
        {"two-point polygon", "9=t;polygon,0,2,0,0,1,1,1", 0, "9=t"},
        {"bitmap not a picture", "9=t;bitmap,0,0,0,0123ABCD", 0, "9=t"},
        {"bitmap cut short", "9=t;bitmap,0,0,0," + bmp.substr(0, bmp.size() - 8), 0, "9=t"},
        {"bitmap far larger than its bytes", "9=t;bitmap,0,0,0," + rle8Hex(4000, 4000, false), 0, "9=t"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TsymbolElements sy;
        EXPECT_FALSE(sy.setdef(k.text));
        EXPECT_FALSE(sy.err.empty());
        EXPECT_EQ(sy.getcount(), k.elements);
        EXPECT_EQ(sy.getdef(), k.kept);
        TsymbolElements again;
        // What is kept must itself be a sound line, so that saving a damaged symbol and loading it
        // again gives no further error or loss.
        EXPECT_TRUE(again.setdef(k.kept)) << again.err;
        EXPECT_EQ(again.getdef(), k.kept);
    }
    TsymbolElements whole;
    // The same bitmap that fails when four bytes are cut off reads without complaint here, and the
    // empty records after the last semicolons are no error.
    EXPECT_TRUE(whole.setdef("9=t;bitmap,0,0,0," + bmp + ";;"));
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.getitem(0)->bm->Width(), 2);
    // A compressed picture of a size in keeping with its bytes is kept, as 24-bit pixels.
    TsymbolElements compressed;
    ASSERT_TRUE(compressed.setdef("9=t;bitmap,0,0,0," + rle8Hex(300, 4, true))) << compressed.err;
    TBitmap* bm = compressed.getitem(0)->bm.get();
    ASSERT_EQ(bm->Width(), 300);
    EXPECT_EQ(bm->PixelFormat(), pf24bit);
    // The last row in the file is the top of the picture, so row 0 has level 3. Pixel 299 lies in
    // the second run of its row, which shows that runs are joined beyond 255 pixels.
    EXPECT_EQ(static_cast<const uint8_t*>(bm->ScanLine(0))[3 * 299], 3); // rows stored bottom up
}

// The BMP files of an image program that shares no code with ours read as bitmap elements, and
// the elements' bytes read back in that program.
TEST_F(SymbolsTest, BitmapsOfAnIndependentImageProgram) {
    // 19 x 15 pixels, pixel (x, y) red 13x, green 17y, blue 7x + 11y (mod 256), by ImageMagick.
    const std::string fixture = readAll(std::string(KX_TEST_DATA) + "/bmp/imagemagick-24bit-v5.bmp");
    ASSERT_FALSE(fixture.empty());
    TsymbolElements sy;
    ASSERT_TRUE(sy.setdef("8=photo;bitmap,1,2,3," + hexOf(fixture))) << sy.err;
    TBitmap* bm = sy.getitem(0)->bm.get();
    ASSERT_EQ(bm->Width(), 19);
    ASSERT_EQ(bm->Height(), 15);
    for (int y = 0; y < 15; ++y) {
        const auto* row = static_cast<const uint8_t*>(bm->ScanLine(y));
        for (int x = 0; x < 19; ++x) {
            // Rows hold blue, green and red in that order, so the red formula is checked at offset
            // 2. At the far corner, pixel 18, 14, blue is 280 mod 256 = 24, green is 238 and red
            // is 234.
            ASSERT_EQ(row[3 * x], (x * 7 + y * 11) % 256) << x << "," << y;
            ASSERT_EQ(row[3 * x + 1], y * 17 % 256);
            ASSERT_EQ(row[3 * x + 2], x * 13 % 256);
        }
    }
    // The reading half of the test has run by now, so a machine without the Python library skips
    // only the check in the other direction.
    if (std::system("/usr/bin/python3 -c 'import PIL' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Debian's python3-pil is missing (tools/deps.sh installs it)";
    const std::string dir = freshDir("symbolbmp");
    const std::string def = sy.getdef();
    // The symbol has a single element and the hexadecimal digits are its last field, so everything
    // after the last comma is the picture.
    const std::string hex = def.substr(def.rfind(',') + 1);
    TMemoryStream mem;
    os->memFromHex(&mem, hex);
    ASSERT_TRUE(mem.SaveToFile(dir + "element.bmp"));
    const std::string script = dir + "check.py";
    // The stream is a temporary that closes at the end of this statement, which flushes the script
    // to disk before Python is started on it.
    std::ofstream(script) << "import sys\n"
                             "from PIL import Image\n"
                             "im = Image.open(sys.argv[1])\n"
                             "assert im.size == (19, 15), im.size\n"
                             "for y in range(15):\n"
                             "    for x in range(19):\n"
                             "        want = (x * 13 % 256, y * 17 % 256, (x * 7 + y * 11) % 256)\n"
                             "        assert im.getpixel((x, y))[:3] == want, (x, y, im.getpixel((x, y)))\n";
    // A failed assert makes Python exit with a code other than 0, so a wrong size or pixel fails
    // the test here. Pillow gives red first and counts rows from the top.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + dir + "element.bmp").c_str()), 0);
}

TEST_F(SymbolsTest, PropertiesByKey) {
    TelementRec e;
    e.setProperty("type", "ellipse");
    e.setProperty("type", "bitmap"); // no key-value name: the type stays
    EXPECT_EQ(e.obType, 27);
    e.setProperty("xy", "1 2, 3.5 -4");
    EXPECT_EQ(e.xy, (Txyvalues{{1, 2}, {3.5, -4}}));
    // As a property, the number after the colon is a percentage that fades the colour from white,
    // not a fill colour as in a symbol line. At 100 the colour comes through unchanged, as the
    // next property shows.
    e.setProperty("colour", "255:50");
    EXPECT_EQ(e.colour, os->FadeColour(0xFFFFFF, 255, 50));
    e.setProperty("line colour", "255:100");
    EXPECT_EQ(e.colour, 255);
    e.setProperty("fill colour", "65280");
    EXPECT_EQ(e.fillColour, 65280);
    // The font height has no field of its own: it shares linewidth with the width of lines, so
    // setting one replaces the other.
    e.setProperty("font height", "3.5");
    EXPECT_EQ(e.linewidth, 3.5);
    e.setProperty("transparent", "yes");
    e.setProperty("bold", "yes");
    e.setProperty("italic", "no");
    EXPECT_TRUE(e.transparent);
    EXPECT_TRUE(e.bold);
    EXPECT_FALSE(e.italic);
    e.setProperty("text", "hi");
    e.setProperty("font name", "Arial");
    e.setProperty("symbol", "1000003");
    e.setProperty("cx", "2.5");
    e.setProperty("Width", "9"); // keys match exactly
    EXPECT_EQ(e.textstr, "hi");
    EXPECT_EQ(e.fontname, "Arial");
    EXPECT_EQ(e.symbol, 1000003);
    EXPECT_EQ(e.cx, 2.5);
    EXPECT_EQ(e.width, 0);
    e.setProperty("metafile", "");
    EXPECT_EQ(e.obType, 71);
    TelementRec copy;
    // The copy starts with a bitmap that the source lacks. Assigning must drop it, or the copy
    // would keep a picture from its earlier contents.
    copy.bm = std::make_unique<TBitmap>();
    copy.assign(&e);
    EXPECT_EQ(copy.bm, nullptr);
    EXPECT_EQ(copy.xy, e.xy);
    EXPECT_EQ(copy.textstr, "hi");
}

TEST_F(SymbolsTest, CollectionCodesLookupsAndCopies) {
    auto symbols = TcustomSymbols::createEmpty();
    TKXini ini;
    // Code 5 lies below firstSymbolCode, so the collection gives this symbol a new code and
    // rewrites its line with it. 2000000 is high enough to be kept.
    ini.writestring("symbols", "5", "tree;line,2.50,255,2,0.00,0.00,10.00,10.00");
    ini.writestring("symbols", "2000000", "kept;circle,0,0,1,0,1");
    symbols->addfromini(&ini);
    ASSERT_EQ(symbols->getcount(), 2);
    const int code = std::stoi(symbols->names->Strings(0));
    EXPECT_GE(code, firstSymbolCode);
    EXPECT_EQ(symbols->list->Strings(0),
              std::to_string(code) + "=tree;line,2.50,255,2,0.00,0.00,10.00,10.00");
    EXPECT_EQ(symbols->names->Strings(1), "2000000");
    TsymbolElements* tree = symbols->find(code);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->name, "tree");
    // A second lookup must return the same object and not parse the line anew, or changes made
    // through the first pointer would be lost to later callers.
    EXPECT_EQ(symbols->find(code), tree);
    EXPECT_EQ(symbols->indexOf(tree), 0);
    EXPECT_EQ(symbols->getItem(1)->name, "kept");
    // se holds the symbol fetched last, and asking for an index past the end returns null.
    EXPECT_EQ(symbols->se, symbols->getItem(1));
    EXPECT_EQ(symbols->getItem(2), nullptr);

    // The flag is cleared first so that the two calls can be told apart: a lookup that misses must
    // leave it clear, while FindOrAdd creates the symbol and sets it.
    symbols->changed = false;
    EXPECT_EQ(symbols->find(3000000), nullptr);
    EXPECT_FALSE(symbols->changed);
    TsymbolElements* made = symbols->FindOrAdd(3000000);
    EXPECT_TRUE(symbols->changed);
    EXPECT_EQ(made->code, 3000000);
    EXPECT_EQ(made->getcount(), 0);
    EXPECT_TRUE(symbols->exists(3000000));

    const int inserted = symbols->insert(0, "first;circle,0,0,1,0,1");
    EXPECT_GE(inserted, firstSymbolCode);
    EXPECT_EQ(symbols->names->Strings(0), std::to_string(inserted));
    EXPECT_EQ(symbols->find(inserted)->name, "first");
    // A code already in the collection is refused, so a symbol keeps its definition when another
    // is offered under the same code.
    EXPECT_FALSE(symbols->add("2000000", "other"));
    EXPECT_TRUE(symbols->add("12", "small code"));
    const int index = symbols->add("by index");
    EXPECT_EQ(symbols->getItem(index)->name, "by index");

    auto other = TcustomSymbols::createEmpty();
    EXPECT_EQ(other->copy(symbols.get(), 42), -1);
    // A copy keeps the source's code, so drawings that refer to the code still find the symbol,
    // and it returns the new index, or -1 when the source has no such code.
    const int at = other->copy(symbols.get(), code);
    ASSERT_EQ(at, 0);
    EXPECT_EQ(other->list->Strings(0).substr(0, other->list->Strings(0).find('=')), std::to_string(code));
    EXPECT_EQ(other->find(code)->getdef(), tree->getdef());
    // The symbol copied before is not added a second time, which is why both counts agree.
    other->append(symbols.get());
    EXPECT_EQ(other->getcount(), symbols->getcount());

    TKXini replacement;
    // The section "custom symbols" is read as well as "symbols". Loading replaces the whole
    // collection, unlike addfromini, so se is cleared along with the symbols it could point to.
    replacement.writestring("custom symbols", "1000009", "only");
    symbols->loadfromini(&replacement);
    EXPECT_EQ(lines(symbols->list.get()), (std::vector<std::string>{"1000009=only"}));
    EXPECT_EQ(symbols->se, nullptr);
}

TEST_F(SymbolsTest, LinesFollowTheirObjectsOnlyWhenUpdated) {
    auto symbols = TcustomSymbols::createEmpty();
    TsymbolElements* sy = symbols->new_();
    sy->name = "star";
    sy->getitem(sy->add())->obType = 24;
    // The line still holds just the code, although the object already has a name and an element.
    // Whoever edits an object must call update, with the object, its code or nothing for all of
    // them, before relying on the list.
    EXPECT_EQ(symbols->list->Strings(0), std::to_string(sy->code) + "=");
    symbols->update(sy);
    EXPECT_EQ(symbols->list->Strings(0), sy->getdef());
    sy->name = "moon";
    symbols->update(sy->code);
    EXPECT_EQ(symbols->list->Strings(0), sy->getdef());
    // With one argument the whole string is the definition, not a code and a definition, so the
    // name becomes "9=sun" and the symbol gets its own code.
    symbols->add("9=sun");
    symbols->swap(0, 1);
    EXPECT_EQ(symbols->indexOf(sy), 1);
    EXPECT_EQ(symbols->names->Strings(1), std::to_string(sy->code));
    symbols->update();
    EXPECT_EQ(symbols->getItem(0)->name, "9=sun");
    symbols->delete_(1);
    EXPECT_EQ(symbols->getcount(), 1);
    EXPECT_EQ(symbols->names->Count(), 1);
    symbols->delete_(5);
    TsymbolElements copy;
    const int code = copy.code;
    copy.assign(symbols->getItem(0));
    // Assigning copies the contents but leaves the target its code, so two symbols of one
    // collection do not end up sharing one.
    EXPECT_EQ(copy.code, code);
    EXPECT_EQ(copy.name, symbols->getItem(0)->name);
}

// A changed collection writes itself to its file's section "symbols" when it goes: the
// "filename" lines there stay, symbols without a definition are left out, and the file reads back
// each symbol once.
TEST_F(SymbolsTest, AChangedCollectionSavesItselfWhenItGoes) {
    const std::string dir = freshDir("symbols");
    // The configuration folder is shared through os, so the old value is kept and put back at the
    // end for the tests that follow. A collection made without a file name looks for its file
    // there.
    const std::string config = os->fconfig;
    os->setconfig(dir);
    const std::string file = dir + "custom symbols.txt";
    ASSERT_TRUE(os->WriteTextFile(file, "[symbols]\r\n5=five;circle,0,0,1,0,1\r\n\r\n2000000=two\r\n"));
    {
        TcustomSymbols symbols;
        EXPECT_EQ(symbols.fname, file);
        EXPECT_FALSE(symbols.changed);
        ASSERT_EQ(symbols.getcount(), 2); // the header and the empty line are no symbols
        // Code 5 was replaced on loading, yet changed is still false: renumbering alone does not
        // count as an edit.
        EXPECT_GE(std::stoi(symbols.names->Strings(0)), firstSymbolCode);
        EXPECT_EQ(symbols.find(2000000)->name, "two");
        EXPECT_FALSE(symbols.changed);
        symbols.FindOrAdd(3000000); // no definition: left out
        symbols.add("three;circle,1,1,1,0,1");
    }
    TKXini written(file, true);
    // Four symbols were held and three are written: five, two and three. 3000000 never got a
    // definition.
    EXPECT_EQ(written.valueCount("symbols"), 3);
    const std::string saved = readAll(file);
    {
        TcustomSymbols again;
        EXPECT_EQ(again.getcount(), 3);
        EXPECT_FALSE(again.exists(3000000));
        EXPECT_EQ(again.find(2000000)->name, "two"); // a lookup is no change
    }
    EXPECT_EQ(readAll(file), saved);

    // A project file keeps its other sections and its "filename" lines.
    const std::string project = dir + "map.geo";
    ASSERT_TRUE(os->WriteTextFile(project, "[symbols]\r\nfilename=x.txt\r\n1000001=a\r\n[other]\r\nk=v\r\n"));
    {
        TcustomSymbols symbols(project);
        EXPECT_EQ(lines(symbols.list.get()), (std::vector<std::string>{"1000001=a"}));
        // One symbol goes and one comes, so with the "filename" line the section holds two values
        // afterwards.
        symbols.delete_(0);
        symbols.add("b");
    }
    TKXini geo(project, true);
    EXPECT_EQ(geo.readString("other", "k", ""), "v");
    EXPECT_EQ(geo.readString("symbols", "filename", ""), "x.txt");
    EXPECT_EQ(geo.valueCount("symbols"), 2);
    {
        TcustomSymbols symbols(project);
        // The addition is made in memory, but a read-only collection does not write itself on
        // going, so the file still has two values.
        symbols.readonly = true;
        symbols.add("c");
    }
    EXPECT_EQ(TKXini(project, true).valueCount("symbols"), 2);
    os->setconfig(config);
}

TEST_F(SymbolsTest, FilesOfLinesAndBrokenProjectFiles) {
    const std::string dir = freshDir("symbolfiles");
    const std::string text = dir + "mine.txt";
    ASSERT_TRUE(os->WriteTextFile(text, "[header]\r\n12=a\r\n1000005=b\r\nno code\r\n"));
    auto symbols = TcustomSymbols::createEmpty();
    symbols->loadFromTextFile(text);
    // The section header is passed over, while a line without a code becomes a symbol with a new
    // one, and the order of the lines stays.
    ASSERT_EQ(symbols->getcount(), 3);
    EXPECT_EQ(symbols->list->Strings(1), "1000005=b");
    EXPECT_EQ(symbols->list->ValueFromIndex(2), "no code");
    TStringList stored;
    stored.LoadFromFile(text);
    EXPECT_EQ(lines(&stored), lines(symbols->list.get())); // replaced codes written back

    const std::string broken = dir + "broken.symbols";
    ASSERT_TRUE(os->WriteTextFile(broken, "1000001=a\r\n"));
    {
        TcustomSymbols fromBroken(broken);
        // With no section in the file, its line is still read but fname is emptied. The collection
        // then has no file to save to, so the later add cannot overwrite a file it did not fully
        // understand.
        EXPECT_EQ(fromBroken.fname, "");
        EXPECT_EQ(fromBroken.getcount(), 1);
        fromBroken.add("b");
    }
    EXPECT_EQ(readAll(broken), "1000001=a\r\n");

    // A text file that a collection wrote as an ini: its section header is no symbol.
    const std::string written = dir + "written.txt";
    ASSERT_TRUE(os->WriteTextFile(written, "[symbols]\r\n1000001=a\r\n"));
    EXPECT_EQ(lines(TcustomSymbols(written).list.get()), (std::vector<std::string>{"1000001=a"}));

    // Found by fuzzing: a file marked UTF-8 holding a byte that is not UTF-8 was saved as text
    // that read back as Windows-1252, so every non-ASCII character changed ("café" came back as
    // "cafÃ©"). The byte is held as U+FFFD, and what is saved reads back as it was held.
    const std::string marked = dir + "marked.txt";
    writeAll(marked,
             readAll(std::string(KX_TEST_DATA) + "/fuzz/kxini/utf8-mark-then-a-byte-that-is-not-utf8"));
    auto fromMarked = TcustomSymbols::createEmpty();
    fromMarked->loadFromTextFile(marked);
    const std::vector<std::string> held = {"1000001=café;circle,0,0,1,0:0,1", "1000002=x\uFFFD"};
    EXPECT_EQ(lines(fromMarked->list.get()), held);
    fromMarked->saveToFile(dir + "copy.ini");
    auto copy = TcustomSymbols::createEmpty();
    copy->loadFromFile(dir + "copy.ini");
    EXPECT_EQ(lines(copy->list.get()), held);

    const std::string ini = dir + "set.ini";
    symbols->saveToFile(ini);
    auto fromIni = TcustomSymbols::createEmpty();
    fromIni->loadFromFile(ini);
    EXPECT_EQ(lines(fromIni->list.get()), lines(symbols->list.get()));
    // Saving an empty collection over the earlier file must remove the section, or the old symbols
    // would return on the next load.
    symbols->clear();
    symbols->saveToFile(ini);
    EXPECT_FALSE(TKXini(ini, true).sectionExists("symbols"));
}
