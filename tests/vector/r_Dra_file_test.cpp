// Drawing files: the 6-byte real, the writer's records byte for byte, saves that fail without
// harm, the fast reader on written and damaged files, real shapefiles through a drawing file and
// back, the companion table as GDAL and dbfread read it, and the picker's reader.
#include "r_Data.h"
#include "r_codePage.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_dbase.h"
#include "r_readers.h"
#include "r_shp.h"
#include "shapedata.h"
#include "unicode.h"
#include "vectortest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One record of a drawing file: at is where it starts, and length counts its own 24-byte header,
// so at + length is the next record. In geometry records word leads from the end of the header to
// the first point.
struct Record {
    int at = 0;
    int type = 0;
    int length = 0;
    int word = 0; // bytes 22-23
};

uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    // Little-endian, read from the top byte down; the cast keeps a byte such as E9 from being
    // widened as a negative char. E9 03 00 00 gives 3 * 256 + 233 = 1001.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

// The records of a drawing file up to its trailer.
std::vector<Record> records(const std::string& b) {
    std::vector<Record> out;
    size_t at = 0;
    while (at + 24 <= b.size()) {
        Record r;
        r.at = static_cast<int>(at);
        r.type = static_cast<uint8_t>(b[at + 1]);
        r.length = static_cast<int>(le32(b, at + 2));
        r.word = static_cast<uint8_t>(b[at + 22]) | static_cast<uint8_t>(b[at + 23]) << 8;
        out.push_back(r);
        // A length below 24 cannot be stepped over, and 0 would loop without end. Such a record is
        // still listed, as the last one.
        if (r.length < 24) break;
        at += static_cast<size_t>(r.length);
    }
    return out;
}

std::vector<int> types(const std::vector<Record>& rs) {
    std::vector<int> t;
    for (const Record& r : rs) t.push_back(r.type);
    return t;
}

std::string hex(const std::string& b, size_t at, size_t n) {
    std::string s;
    char c[4];
    for (size_t i = 0; i < n; ++i) {
        // Where char is signed, a byte above 7F would print as eight digits without the cast and
        // be cut by the small buffer.
        std::snprintf(c, sizeof c, "%02X", static_cast<uint8_t>(b[at + i]));
        s += (i ? " " : "") + std::string(c);
    }
    return s;
}

std::string real48(double v) {
    uint8_t six[6];
    EXPECT_TRUE(toReal48(v, six));
    return hex(std::string(reinterpret_cast<char*>(six), 6), 0, 6);
}

std::string saved(TgobArray& g, const std::string& name) {
    const std::string file = freshDir("dra") + name;
    TwriteDra w;
    EXPECT_TRUE(w.write(&g, file));
    return readAll(file);
}

std::vector<std::pair<int, TpolyXyValues>> readBack(const std::string& file) {
    std::vector<std::pair<int, TpolyXyValues>> out;
    TveryFastDra r(file);
    while (r.getnext()) out.emplace_back(r.obType, r.xy);
    // After the last record, and for a file that cannot be read, obType is -1; each use of this
    // helper checks it.
    EXPECT_EQ(r.obType, -1);
    return out;
}

class DraTest : public VectorTest {};

} // namespace

TEST_F(DraTest, SixByteRealsRoundToNearestAndRefuseWhatIsTooLarge) {
    // The first byte is the exponent plus 129; the last holds the sign in its top bit and the
    // highest bits of the fraction. 1.0 is 1 * 2^0, so 81 and zeros; -2.5 is -1.25 * 2^1, so 82,
    // and A0 is the sign, 80, with the quarter, 20.
    EXPECT_EQ(real48(1.0), "81 00 00 00 00 00");
    EXPECT_EQ(real48(-2.5), "82 00 00 00 00 A0");
    EXPECT_EQ(real48(0), "00 00 00 00 00 00");
    EXPECT_EQ(real48(1e-40), "00 00 00 00 00 00"); // below 2^-128: 0
    uint8_t six[6];
    // The largest value lies just under 2^127, about 1.7e38: 1e39 and NaN are refused by returning
    // false, while 1e38 still fits.
    EXPECT_FALSE(toReal48(1e39, six));
    EXPECT_FALSE(toReal48(std::nan(""), six));
    EXPECT_TRUE(toReal48(1e38, six));
    // 39 bits after the point: 1 + 3 * 2^-41 rounds up to 1 + 2^-39, 1 + 2^-41 down to 1.
    ASSERT_TRUE(toReal48(1 + 3 * std::ldexp(1.0, -41), six));
    EXPECT_EQ(fromReal48(six), 1 + std::ldexp(1.0, -39));
    ASSERT_TRUE(toReal48(1 + std::ldexp(1.0, -41), six));
    EXPECT_EQ(fromReal48(six), 1.0);
    // A mantissa that rounds over carries into the exponent.
    ASSERT_TRUE(toReal48(2 - std::ldexp(1.0, -45), six));
    EXPECT_EQ(fromReal48(six), 2.0);
    for (double v : {123456.789, -0.001, 6378137.0, -9.87654321e20, 3.0e-30}) {
        ASSERT_TRUE(toReal48(v, six));
        // Rounding to nearest with 39 bits errs by at most half the last bit, which is 2^-40 of
        // the value.
        EXPECT_LE(std::fabs(fromReal48(six) - v), std::fabs(v) * std::ldexp(1.0, -40)) << v;
    }
}

TEST_F(DraTest, AnEmptyCollectionIsHeaderVersionIniAndTrailer) {
    TgobArray g;
    const std::string b = saved(g, "empty.dra");
    const auto rs = records(b);
    // 8 is the file header, 69 (hex 45) the version record, 65 the ini record and 68 (hex 44) the
    // trailer. The header and the version take 24 bytes each, so the ini record starts at 48.
    ASSERT_EQ(types(rs), (std::vector<int>{8, 69, 65, 68}));
    EXPECT_EQ(hex(b, 0, 24), "F0 08 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(b, 24, 24), "F0 45 18 00 00 00 18 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // The trailer, the file's last 24 bytes, points at the ini record.
    const size_t t = b.size() - 24;
    // The walk from record to record ends exactly where the file's last 24 bytes begin, so the
    // lengths add up without a gap.
    EXPECT_EQ(rs[3].at, static_cast<int>(t));
    EXPECT_EQ(le32(b, t + 6), 48u);
    EXPECT_EQ(hex(b, t + 10, 14), "00 00 00 00 00 00 00 00 00 00 F0 44 F0 44");
    EXPECT_EQ(le32(b, 48 + 24), 0u); // the ini record's empty name
    // The ini text starts after the 24-byte record header and the 4-byte length of the empty name,
    // hence 28.
    const std::string ini = b.substr(48 + 28, static_cast<size_t>(rs[2].length - 28));
    EXPECT_NE(ini.find("[settings]"), std::string::npos);
    EXPECT_NE(ini.find("version=3"), std::string::npos);
    EXPECT_NE(ini.find("highest id=0"), std::string::npos);
    const std::string file = freshDir("draempty") + "empty.dra";
    writeAll(file, b);
    TveryFastDra r(file);
    ASSERT_NE(r.f, nullptr);
    EXPECT_EQ(r.x2, 0);
    EXPECT_FALSE(r.getnext());
}

TEST_F(DraTest, ObjectsThatDoNotFitTheirTypeStayWithState64) {
    TgobArray g;
    g.addColumn("name", "", ft_string);
    g.add(1, TpolyXyValues{{{0, 0}, {1, 1}}});                      // a point of two points
    g.add(2, TpolyXyValues{{{0, 0}}});                              // a line of one
    g.add(6, TpolyXyValues{{{0, 0}, {1, 0}, {0, 0}}});              // a ring of 3 points
    g.add(10, TpolyXyValues{{{0, 0}, {1, 1}}});                     // a multipoint
    const int good = g.add(6, TpolyXyValues{squareCW(0, 0, 10)});
    g.add();                                                        // no parts: no record, a row
    for (Tgob* ob : g.a) ob->setcol(0, "n" + std::to_string(ob->index));
    const std::string dir = freshDir("dra64"), file = dir + "t.dra";
    TwriteDra w;
    w.wantDBF = true;
    EXPECT_TRUE(w.write(&g, file));
    ASSERT_EQ(g.getcount(), 6);
    // An object that cannot be written does not fail the save: write returns true, the object
    // stays in the collection, and state 64 marks it for the caller.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.getItem(i)->state, 64) << i;
    EXPECT_EQ(g.getItem(good)->state, 0);
    EXPECT_EQ(g.getItem(5)->state, 0);
    // There is one geometry record, 2, with its attribute record, 54, for the good polygon. The
    // object without parts has a row in the table but no record here, so rows and geometry records
    // do not pair up by position; the key column holds the index, 4 and 5.
    EXPECT_EQ(types(records(readAll(file))), (std::vector<int>{8, 69, 2, 54, 65, 68}));
    Tdbf t;
    t.setfname(dir + "t.dbf");
    ASSERT_EQ(t.records(), 2);
    // Tdbf takes the column first, then the row.
    EXPECT_EQ(t.getInteger(0, 0), 4);
    EXPECT_EQ(t.getString(1, 0), "n4");
    EXPECT_EQ(t.getInteger(0, 1), 5);
}

TEST_F(DraTest, GeometryRecordsAreLaidOutByteForByte) {
    TgobArray g;
    // Two rings of 5 points: each ring's ends marked, the first one's last with "more parts".
    const int poly = g.add(6, TpolyXyValues{squareCW(0, 0, 10), squareCCW(2, 2, 2)});
    g.getItem(poly)->fid = "lake";
    g.getItem(poly)->styleNumber = 123456;
    // Captions of 235 and 236 characters: short and long form; no id: named by the uid.
    const int shortCap = g.add(2, TpolyXyValues{{{0, 0}, {5, 5}}});
    g.getItem(shortCap)->fcaption = std::string(235, 'a');
    const int longCap = g.add(2, TpolyXyValues{{{0, 0}, {5, 5}}});
    g.getItem(longCap)->fcaption = std::string(236, 'b');
    g.getItem(longCap)->uid = 4711;
    const int point = g.addPoint(1.0, -2.5);
    g.getItem(point)->fid = "p";
    g.getItem(point)->labelx = -1.5;
    g.getItem(point)->labelRotation = 12.34;
    const std::string b = saved(g, "layout.dra");
    const auto rs = records(b);
    ASSERT_EQ(types(rs), (std::vector<int>{8, 69, 2, 54, 1, 54, 1, 54, 3, 54, 65, 68}));

    const Record& p = rs[2];
    const size_t c = 18, n = 4; // empty caption; "lake"
    // Each point takes 13 bytes: two 6-byte reals and a flag byte. The 50 is the 24-byte header,
    // 13 bytes more before the points and the 13-byte label block: 18 + 4 + 130 + 50 = 202.
    EXPECT_EQ(p.length, static_cast<int>(c + n + 13 * 10 + 50));
    EXPECT_EQ(p.word, static_cast<int>(c + n + 13));
    EXPECT_EQ(le32(b, static_cast<size_t>(p.at) + 26), 3456u); // style number mod 10000
    std::string flags;
    const size_t first = static_cast<size_t>(p.at) + 24 + static_cast<size_t>(p.word);
    for (int i = 0; i < 10; ++i) flags += hex(b, first + 13 * static_cast<size_t>(i) + 12, 1) + " ";
    // 10 marks the first and last point of a ring, and 80 is added on a last point that another
    // ring follows, hence 90 on point 4 and plain 10 on point 9.
    EXPECT_EQ(flags, "10 00 00 00 90 10 00 00 00 10 ");
    EXPECT_EQ(hex(b, first + 130 + 12, 1), "40"); // the label block ends the record
    // The box in hundredths, x1, y1, x2, y2; the far sides are 10 * 100 + 1 = 1001, hex 3E9.
    EXPECT_EQ(hex(b, static_cast<size_t>(p.at) + 6, 16), "00 00 00 00 00 00 00 00 E9 03 00 00 E9 03 00 00");

    // The 18 bytes counted for an empty caption plus 235 characters make 253, which one byte holds
    // as it is. From 254 on that byte is the mark FE and the size follows in two bytes, FE 00; a
    // caption of 236 characters is the first to need it.
    const Record& s = rs[4];
    EXPECT_EQ(hex(b, static_cast<size_t>(s.at) + 34, 2), "FD FE"); // C = 253, short form
    const Record& l = rs[6];
    EXPECT_EQ(hex(b, static_cast<size_t>(l.at) + 34, 3), "FE FE 00"); // C = 254, long form
    const size_t name = static_cast<size_t>(l.at) + 35 + 254;
    // The name has its length in front and a zero byte after it. This object has no id, so its uid
    // takes the place.
    EXPECT_EQ(b.substr(name, 6), std::string("\x04") + "4711" + std::string(1, '\0'));
    EXPECT_EQ(l.length, 254 + 4 + 13 * 2 + 50);
    EXPECT_EQ(s.length + 1 + 3, l.length); // a character more and names "2" and "4711"
    // A point: P = 1, x and y as 6-byte reals, the label block rounded.
    const Record& pt = rs[8];
    // A point has one byte more before its coordinates than a line, 14 instead of 13: 24 + (18 + 1
    // + 14) + 13 + 13 = 83.
    EXPECT_EQ(pt.length, 18 + 1 + 64);
    EXPECT_EQ(pt.word, 18 + 1 + 14);
    const size_t e = static_cast<size_t>(pt.at) + 24 + static_cast<size_t>(pt.word);
    EXPECT_EQ(hex(b, e, 13), "81 00 00 00 00 00 82 00 00 00 00 A0 10");
    // labelx -1.5 is held in hundredths; the rotation below is stored with its sign turned, 12.34
    // as -123 tenths.
    EXPECT_EQ(static_cast<int32_t>(le32(b, e + 13)), -150);
    EXPECT_EQ(hex(b, e + 13 + 8, 2), "85 FF");                      // -123 tenths
    // The file header: the extent and the count.
    EXPECT_EQ(le32(b, 14), 1000u);
    EXPECT_EQ(static_cast<int32_t>(le32(b, 10)), -250);
    EXPECT_EQ(hex(b, 22, 2), "04 00");
}

TEST_F(DraTest, BoxesKeepTheLow32BitsOfTheirHundredths) {
    TgobArray g;
    // In hundredths 30000000 is 3,000,000,000 and -25000000.5 is -2,500,000,050, both outside a
    // signed 32-bit integer, which ends at 2,147,483,647. The save must not fail on them: the
    // upper bits of the box are dropped, while the points go out as 6-byte reals.
    g.add(2, TpolyXyValues{{{-0.019, -25000000.5}, {30000000, 1}}});
    const std::string b = saved(g, "box.dra");
    const auto rs = records(b);
    ASSERT_EQ(rs[2].type, 1);
    const size_t at = static_cast<size_t>(rs[2].at);
    EXPECT_EQ(static_cast<int32_t>(le32(b, at + 6)), -1);                       // -1.9 truncated
    EXPECT_EQ(le32(b, at + 10), static_cast<uint32_t>(-2500000050LL));          // low 32 bits
    EXPECT_EQ(le32(b, at + 14), static_cast<uint32_t>(3000000000LL + 1));       // plus 1
    EXPECT_EQ(static_cast<int32_t>(le32(b, at + 18)), 101);
    EXPECT_EQ(le32(b, 14), static_cast<uint32_t>(3000000000LL));                // the header: no plus 1
}

TEST_F(DraTest, AttributeRecordsCountEveryValueWritten) {
    TgobArray g;
    g.addColumn("name", "", ft_string);
    const int a = g.addPoint(1, 1);
    const int b = g.addPoint(2, 2);
    g.getItem(a)->setcol(0, "Oak");
    g.getItem(b)->setcol(0, "Oak");
    g.getItem(b)->notes = "notes";
    const std::string bytes = saved(g, "attrs.dra");
    const auto rs = records(bytes);
    ASSERT_EQ(types(rs), (std::vector<int>{8, 69, 3, 54, 3, 54, 65, 68}));
    // The second object has the same value and differs in its notes: two bytes for each of the 5
    // characters and 8 bytes more.
    EXPECT_EQ(rs[5].length - rs[3].length, 4 + 4 + 2 * 5);
    // Attached files: an object's after its attribute record, the drawing's before the ini record,
    // each with the name it was attached under and the whole content.
    const std::string dir = freshDir("draattach");
    writeAll(dir + "note.txt", "hello");
    // The length is given because a string made from the literal alone would end at its first zero
    // byte.
    writeAll(dir + "map.bin", std::string("\0\1\2", 3));
    g.FindOrAddFile(b, dir + "note.txt", false);
    g.FindOrAddFile(-1, dir + "map.bin", false);
    const std::string withFiles = saved(g, "attach.dra");
    const auto fs = records(withFiles);
    // 67 holds the object's file and 66 the drawing's, which was attached with index -1.
    ASSERT_EQ(types(fs), (std::vector<int>{8, 69, 3, 54, 3, 54, 67, 66, 65, 68}));
    const std::u16string name = utf8ToU16(dir + "note.txt");
    EXPECT_EQ(fs[6].length, static_cast<int>(24 + 4 + 2 * name.size() + 5));
    EXPECT_EQ(withFiles.substr(static_cast<size_t>(fs[6].at + fs[6].length - 5), 5), "hello");
    // The name's length is counted in UTF-16 units, not in bytes.
    EXPECT_EQ(le32(withFiles, static_cast<size_t>(fs[6].at) + 24), name.size());
    EXPECT_EQ(withFiles.substr(static_cast<size_t>(fs[7].at + fs[7].length - 3), 3), std::string("\0\1\2", 3));
    // The values as UTF-16 lines: "Oak\r\n".
    const std::string oak = std::string("O\0a\0k\0\r\0\n\0", 10);
    EXPECT_NE(bytes.substr(static_cast<size_t>(rs[3].at), static_cast<size_t>(rs[3].length)).find(oak), std::string::npos);
}

TEST_F(DraTest, SaveToMemWritesStateZeroOnly) {
    TgobArray g;
    g.addPoint(1, 1);
    g.getItem(g.addPoint(2, 2))->state = 4;
    TwriteDra w;
    TMemoryStream mem;
    // In memory the second object is left out because of its state; the ordinary save of the same
    // collection, below, writes both.
    w.saveToMem(&g, &mem);
    const std::string b(static_cast<const char*>(mem.Memory()), static_cast<size_t>(mem.Size()));
    EXPECT_EQ(types(records(b)), (std::vector<int>{8, 69, 3, 54, 65, 68}));
    EXPECT_EQ(types(records(saved(g, "all.dra"))), (std::vector<int>{8, 69, 3, 54, 3, 54, 65, 68}));
}

TEST_F(DraTest, AFailedSaveLeavesTheOldFilesWhole) {
    TgobArray g;
    g.addColumn("name", "", ft_string);
    g.getItem(g.addPoint(1, 1))->setcol(0, "one");
    const std::string dir = freshDir("draabort");
    TwriteDra w;
    w.wantDBF = true;
    ASSERT_TRUE(w.write(&g, dir + "t.dra"));
    // Kept to compare byte for byte: the failing save must not touch either file.
    const std::string dra = readAll(dir + "t.dra"), dbf = readAll(dir + "t.dbf");
    // A coordinate too large for the file.
    g.addPoint(1e40, 0);
    // 1e40 is past the 1.7e38 or so that a 6-byte real can hold. This fails the whole save, unlike
    // an object that does not fit its type, which is marked and passed over.
    EXPECT_FALSE(w.write(&g, dir + "t.dra"));
    EXPECT_EQ(readAll(dir + "t.dra"), dra);
    EXPECT_EQ(readAll(dir + "t.dbf"), dbf);
    EXPECT_NE(logText("TwriteDra error"), "");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
    // The two files saved before and nothing else: a half-written file left behind would be
    // counted here.
    EXPECT_EQ(files, 2);
    // A folder that does not exist.
    EXPECT_FALSE(w.write(&g, dir + "none/t.dra"));
    EXPECT_FALSE(FileExists(dir + "none/t.dra"));
}

TEST_F(DraTest, TheKeyFieldIsAsWideAsTheLargestIndexAndNamesAreCut) {
    TgobArray g;
    for (int i = 0; i <= 12345; ++i) g.add();
    Tgob* ob = g.getItem(12345);
    ob->setType(1);
    ob->xy = {{{3, 4}}};
    ob->fid = std::string(300, 'n');
    const std::string dir = freshDir("drakey");
    TwriteDra w;
    w.wantDBF = true;
    const TiList only = {12345};
    ASSERT_TRUE(w.writeState(&g, dir + "k.dra", 0, &only));
    Tdbf t;
    t.setfname(dir + "k.dbf");
    ASSERT_EQ(t.records(), 1);
    // The index 12345 needs five digits; a drawing of three points, as in the ogrinfo test below,
    // has a field of 4.
    EXPECT_EQ(t.ColumnWidth(0), 5);
    EXPECT_EQ(t.getInteger(0, 0), 12345);
    const std::string b = readAll(dir + "k.dra");
    const auto rs = records(b);
    ASSERT_EQ(types(rs), (std::vector<int>{8, 69, 3, 54, 65, 68}));
    // The name's length is one byte, so 300 characters are cut to 255.
    EXPECT_EQ(static_cast<uint8_t>(b[static_cast<size_t>(rs[2].at) + 36 + 18]), 255);
    EXPECT_EQ(rs[2].length, 18 + 255 + 64);

    // A caption too long for the 16-bit point offset is cut in the geometry record only.
    TgobArray c;
    const int line = c.add(2, TpolyXyValues{{{0, 0}, {1, 1}}});
    c.getItem(line)->fcaption = std::string(70000, 'c');
    const std::string cb = saved(c, "caption.dra");
    const auto cr = records(cb);
    ASSERT_EQ(types(cr), (std::vector<int>{8, 69, 1, 54, 65, 68}));
    // The offset to the points counts the caption and has 16 bits, so the caption is cut until the
    // offset is 65535. The attribute record has no such limit and keeps all 70000 characters at
    // two bytes each, hence more than 140000. Reading the line back shows that the points are
    // still found.
    EXPECT_EQ(cr[2].word, 65535);
    EXPECT_GT(cr[3].length, 2 * 70000);
    const std::string file = freshDir("dracap") + "c.dra";
    writeAll(file, cb);
    const auto back = readBack(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].second, (TpolyXyValues{{{0, 0}, {1, 1}}}));
}

TEST_F(DraTest, TheCompanionTableKeepsEveryColumn) {
    // Column names that come from workbooks: one holding a comma (no dBase field may), two that
    // meet once cut to dBase's 11 characters. Each keeps its field and its values.
    TgobArray g;
    g.addColumn("Hello, World", "", ft_string);
    g.addColumn("population 2020", "", ft_string);
    g.addColumn("population 2021", "", ft_string);
    g.addColumn("kx id", "", ft_string);
    const int ob = g.add(1, TpolyXyValues{{{1, 2}}});
    for (int c = 0; c < 4; ++c) g.getItem(ob)->setcol(c, "v" + std::to_string(c));
    const std::string dir = freshDir("dracomma");
    TwriteDra w;
    w.wantDBF = true;
    ASSERT_TRUE(w.write(&g, dir + "c.dra"));
    Tdbf t;
    t.setfname(dir + "c.dbf");
    ASSERT_EQ(t.getcols(), 5);
    std::vector<std::string> names, values;
    for (int c = 0; c < 5; ++c) {
        names.push_back(t.ColumnName(c));
        values.push_back(t.getString(c, 0));
    }
    // The key comes first, then the columns in order. Comma and space become underscores, and
    // names are cut to 11 characters, as "POPULATION_". The next name would come out the same, so
    // it gives up its end for a number, "POPULATIO_2", still 11 long. "kx id" turns into the key's
    // own name and gets a number too.
    EXPECT_EQ(names,
              (std::vector<std::string>{"KX_ID", "HELLO__WORL", "POPULATION_", "POPULATIO_2", "KX_ID_2"}));
    EXPECT_EQ(values, (std::vector<std::string>{"0", "v0", "v1", "v2", "v3"}));
}

TEST_F(DraTest, TheFastReaderGivesGeometryRecordsOnly) {
    TgobArray g;
    const int text = g.add(20, TpolyXyValues{{{5, 5}}});
    g.getItem(text)->fcaption = "label";
    g.add(6, TpolyXyValues{squareCW(0, 0, 10), squareCCW(2, 2, 2)});
    g.add(11, TpolyXyValues{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}, {4, 2}}});
    g.addPoint(-7.25, 8.5);
    const std::string file = freshDir("drafast") + "f.dra";
    TwriteDra w;
    ASSERT_TRUE(w.write(&g, file));
    const auto objects = readBack(file);
    ASSERT_EQ(objects.size(), 3u); // the text record is passed over
    EXPECT_EQ(objects[0].first, 6);
    EXPECT_EQ(objects[0].second, (TpolyXyValues{squareCW(0, 0, 10), squareCCW(2, 2, 2)}));
    EXPECT_EQ(objects[1].first, 11);
    EXPECT_EQ(objects[1].second.size(), 2u);
    EXPECT_EQ(objects[2].first, 1);
    EXPECT_EQ(objects[2].second, (TpolyXyValues{{{-7.25, 8.5}}}));
    TveryFastDra r(file);
    // x1 and y2 are the extent of the whole file, known before the first getnext; ox2 and oy1
    // belong to the record just read.
    EXPECT_EQ(r.x1, -7.25);
    EXPECT_EQ(r.y2, 10);
    ASSERT_TRUE(r.getnext());
    // The record stores its far side as 1001 hundredths; the reader gives 10, without the extra 1.
    EXPECT_EQ(r.ox2, 10);
    EXPECT_EQ(r.oy1, 0);
}

TEST_F(DraTest, TheFastReaderMapsTypesAndEndsOnBrokenRecords) {
    TgobArray g;
    g.add(2, TpolyXyValues{{{0, 0}, {5, 5}}});
    const std::string file = freshDir("drabroken") + "b.dra";
    TwriteDra w;
    ASSERT_TRUE(w.write(&g, file));
    const std::string good = readAll(file);
    const auto rs = records(good);
    const size_t line = static_cast<size_t>(rs[2].at);
    // Each variant starts again from the good file, so the changes do not add up.
    auto variant = [&](const std::function<void(std::string&)>& change) {
        std::string b = good;
        change(b);
        writeAll(file, b);
        return readBack(file);
    };
    for (const auto& [type, expected] : std::vector<std::pair<int, int>>{{20, 1}, {21, 2}, {24, 2}, {3, 1}, {11, 11}}) {
        // The init capture is needed because a lambda cannot capture a structured binding before
        // C++20. Byte 1 of a record is its type.
        const auto o = variant([&, t = type](std::string& b) { b[line + 1] = static_cast<char>(t); });
        ASSERT_EQ(o.size(), 1u);
        EXPECT_EQ(o[0].first, expected) << type;
    }
    // A point region of the label block only: one empty part.
    auto labelOnly = variant([&](std::string& b) {
        // The new offset points at the last 13 bytes, the label block, so no point lies before it.
        const uint32_t offset = static_cast<uint32_t>(rs[2].length - 24 - 13);
        b[line + 22] = static_cast<char>(offset);
        b[line + 23] = static_cast<char>(offset >> 8);
    });
    ASSERT_EQ(labelOnly.size(), 1u);
    EXPECT_EQ(labelOnly[0].second, (TpolyXyValues{{}}));
    // A geometry record directly before the trailer is the last.
    auto last = variant([&](std::string& b) { b = b.substr(0, line + static_cast<size_t>(rs[2].length)) + b.substr(b.size() - 24); });
    EXPECT_EQ(last.size(), 1u);
    // Lengths below 24 or past the file, a point offset past the record: the reading ends.
    for (uint32_t length : {0u, 23u, 1000000u})
        EXPECT_TRUE(variant([&](std::string& b) {
                        for (int i = 0; i < 4; ++i) b[line + 2 + static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
                    }).empty())
            << length;
    EXPECT_TRUE(variant([&](std::string& b) { b[line + 22] = b[line + 23] = static_cast<char>(0xFF); }).empty());
    // Files shorter than a header, or missing.
    writeAll(file, "F0");
    EXPECT_TRUE(readBack(file).empty());
    EXPECT_TRUE(readBack(file + ".none").empty());
}

TEST_F(DraTest, ThePickerPreviewsDrawingFilesWhileTheUnitRuns) {
    ASSERT_TRUE(hasObjectReader(readerDrawing));
    TgobArray g;
    g.add(6, TpolyXyValues{squareCW(100, 200, 50)});
    const std::string file = freshDir("drapick") + "p.dra";
    ASSERT_TRUE(SaveDraFile(&g, file));
    auto r = openObjectReader(readerDrawing, file);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->minx, 100);
    EXPECT_EQ(r->maxy, 250);
    ASSERT_TRUE(r->getnext());
    EXPECT_EQ(r->obType, 6);
    EXPECT_EQ(r->xy, (TpolyXyValues{squareCW(100, 200, 50)}));
    EXPECT_FALSE(r->getnext());
    EXPECT_EQ(openObjectReader(readerDrawing, file + ".none"), nullptr);
    // Ending the unit takes the reader away and starting it brings it back. The start is needed
    // for later tests too, as the registration is shared by the whole program.
    r_Dra_finalization();
    EXPECT_FALSE(hasObjectReader(readerDrawing));
    r_Dra_initialization();
    EXPECT_TRUE(hasObjectReader(readerDrawing));
}

TEST_F(DraTest, SettingsAndProjectionReachTheIni) {
    TgobArray g;
    g.addColumn("height", "0", ft_double, 1);
    g.HaDecPlaces = 3;
    // The drawing has no projection of its own, so the save takes the default and writes it into
    // the collection as well. The global is cleared right after the save, so that it does not
    // reach other tests.
    defaultProjectionDef = "EPSG:3857";
    const std::string b = saved(g, "ini.dra");
    defaultProjectionDef.clear();
    EXPECT_EQ(g.projectionDef, "EPSG:3857");
    const std::string ini = b.substr(48 + 28);
    for (const char* line : {"projection=EPSG:3857", "hectare dec places=3", "[columns]"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    EXPECT_EQ(ini.find("area dec places"), std::string::npos);
}

TEST_F(DraTest, TheCustomSymbolsUsedReachTheIniAfterTheSave) {
    ASSERT_EQ(customSymbols, nullptr);
    // release() hands the list over to the raw global, so the test itself deletes it at the end
    // and sets the pointer back to null, the state checked for above.
    customSymbols = TcustomSymbols::createEmpty().release();
    customSymbols->add("1000001", "star;2,1,0,0,1,1");
    customSymbols->add("1000002", "unused;2,1,0,0,1,1");
    TgobArray g;
    Tgob* ob = g.getItem(g.add(6, TpolyXyValues{squareCW(0, 0, 10)}));
    ob->microstyle = {{4113, 1000001}, {5113, 1000003}}; // the second names no symbol
    const std::string dir = freshDir("drasymbols");
    TwriteDra w;
    ASSERT_TRUE(w.write(&g, dir + "s.dra"));
    TStringList lines;
    g.getIni()->ReadSectionWithValues("symbols", &lines);
    // Of the two symbols only 1000001 is used by the object; 1000002 is not used, and 1000003 is
    // used but not in the list, so one line remains.
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.Count() > 0 ? lines.Strings(0) : "", "1000001=star;2,1,0,0,1,1");
    delete customSymbols;
    customSymbols = nullptr;
}

// ---- real files through a drawing file and back ----

namespace {

// Reads a shapefile, saves it as a drawing with its table, and walks file and collection in step:
// record k must be object k. This holds only for data in which no object is passed over by the
// save.
void roundTrip(const std::string& shp, int expectedObjects) {
    TgobArray g;
    TReadShp reader(&g);
    reader.Read(&g, shapeFile(shp));
    ASSERT_EQ(g.getcount(), expectedObjects);
    const std::string dir = freshDir("draround");
    TwriteDra w;
    w.wantDBF = true;
    ASSERT_TRUE(w.write(&g, dir + "r.dra"));
    TveryFastDra r(dir + "r.dra");
    int k = 0;
    for (; r.getnext(); ++k) {
        ASSERT_LT(k, g.getcount());
        const Tgob* ob = g.a[static_cast<size_t>(k)];
        ASSERT_EQ(r.obType, ob->fobtype);
        ASSERT_EQ(r.xy.size(), ob->xy.size());
        for (size_t p = 0; p < r.xy.size(); ++p) {
            ASSERT_EQ(r.xy[p].size(), ob->xy[p].size());
            for (size_t i = 0; i < r.xy[p].size(); ++i) {
                const xyrec a = r.xy[p][i], b = ob->xy[p][i];
                // The precision of the 6-byte real; a coordinate of 0 must come back exactly.
                ASSERT_LE(std::fabs(a.x - b.x), std::fabs(b.x) * std::ldexp(1.0, -40)) << k;
                ASSERT_LE(std::fabs(a.y - b.y), std::fabs(b.y) * std::ldexp(1.0, -40)) << k;
            }
        }
    }
    EXPECT_EQ(k, g.getcount());
    // The companion table: KX_ID, then each column 4 wider than its longest value.
    Tdbf t;
    t.setfname(dir + "r.dbf");
    ASSERT_EQ(t.records(), g.getcount());
    ASSERT_EQ(t.getcols(), g.getColumns()->getcount() + 1);
    EXPECT_EQ(t.ColumnName(0), "KX_ID");
    for (int c = 0; c < g.getColumns()->getcount(); ++c) {
        int longest = 0;
        for (Tgob* ob : g.a) {
            std::string v = ob->getDataList()->Strings(c);
            // The list keeps a value with a comma in quotes and the table does not, so they must
            // not count towards the width. The size test stops a lone quote from being taken for
            // both ends.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            // Counted in characters, not in UTF-8 bytes.
            longest = std::max(longest, utf8Length(v));
        }
        EXPECT_EQ(t.ColumnWidth(c + 1), longest + 4) << c;
    }
    if (haveTool("ogrinfo --version") && haveTool("/usr/bin/python3 -c 'import dbfread'")) {
        // The table names no code page and holds its text in the OEM one: so is dbfread told.
        const int oem = dbfOemCodePage();
        const std::string rows = dbfreadRows(dir + "r.dbf", "cp" + std::to_string(oem));
        EXPECT_EQ(rows.rfind("KX_ID|", 0), 0u);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), g.getcount() + 1);
        // ogrinfo prints the cells' bytes as they stand.
        EXPECT_EQ(utf8ToOem(rows, oem), ogrinfoRows(dir + "r.dbf"));
    }
}

} // namespace

TEST_F(DraTest, RealShapefilesComeBackFromADrawingFile) {
    KX_NEEDS(FileExists(shapeFile("countries.ref")),
             "the shapefile data in " + shapeDataDir() + " (tools/shapedata.sh makes it)");
    roundTrip("naturalearth_lowres.shp", 287);
    roundTrip("nc.shp", 108);
    // A failing ASSERT inside roundTrip leaves that function alone; this check keeps the test from
    // going on to the file of 81848 objects.
    if (HasFailure()) return;
#if !defined(__SANITIZE_ADDRESS__)
    roundTrip("countries.shp", 81848);
#endif
}

TEST_F(DraTest, TheCompanionTableReadsInOgrinfoAndDbfread) {
    KX_NEEDS(haveTool("ogrinfo --version") && haveTool("/usr/bin/python3 -c 'import dbfread'"),
             "ogrinfo or dbfread (tools/deps.sh installs them)");
    TgobArray g;
    g.addColumn("name", "none", ft_string);
    g.addColumn("kind", "", ft_string);
    const int a = g.addPoint(1, 1);
    g.getItem(a)->setcol(0, "Oak, old");
    g.getItem(a)->setcol(1, "tree");
    g.addPoint(2, 2);
    g.getItem(g.addPoint(3, 3))->setcol(0, "Ash");
    const std::string dir = freshDir("dracomp");
    TwriteDra w;
    w.wantDBF = true;
    ASSERT_TRUE(w.write(&g, dir + "c.dra"));
    // The second point has no values set, so name gives its default, none, and kind is empty. The
    // comma stays in the cell, without the quotes of the list.
    const std::string expected = "KX_ID|NAME|KIND\n0|Oak, old|tree\n1|none|\n2|Ash|\n";
    EXPECT_EQ(dbfreadRows(dir + "c.dbf"), expected);
    EXPECT_EQ(ogrinfoRows(dir + "c.dbf"), expected);
    Tdbf t;
    t.setfname(dir + "c.dbf");
    EXPECT_EQ(t.ColumnWidth(0), 4);
    EXPECT_EQ(t.ColumnWidth(1), 4 + 8); // "Oak, old"
    EXPECT_EQ(t.ColumnWidth(2), 4 + 4);
}

// ---- caption templates and attribute exports ----

TEST_F(DraTest, CaptionTemplatesReplaceTheFieldsTheyKnow) {
    TgobArray g;
    g.addColumn("name", "", ft_string);
    for (int i = 0; i < 4; ++i) g.addPoint(i, i);
    Tgob* ob = g.getItem(g.add(6, TpolyXyValues{ring({{0, 0}, {0, 250}, {100, 250}, {100, 0}})}));
    ob->setcol(0, "Oak");
    ob->fid = "P1";
    ob->styleNumber = 7;
    // [#] is the index, 4 here after four points, and takes an added or subtracted number: 4 - 6 =
    // -2. The area is 100 * 250 = 25000.00, or 2.50 hectares. An unknown name stays with its
    // brackets, but after # the brackets and the # go. A lone bracket or nested ones stay as
    // written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Plot [#+1] of [#]", "Plot 5 of 4"},
        {"[# - 6]", "-2"},
        {"[name] ([missing])", "Oak ([missing])"},
        {"[#hectares] ha", "2.50 ha"},
        {"[#area]", "25000.00"},
        {"[#other]", "other"},
        {"[id]/[style number]/[caption]", "P1/7/P1/7/"},
        {"a]b [#]", "a]b 4"},
        {"[name][", "Oak["},
        {"[x[name]]", "[x[name]]"},
    };
    for (const auto& [tmpl, expected] : cases) {
        // Set anew for each case, since setCaption overwrites it and [caption] reads the old one.
        ob->fcaption = "P1/7/";
        g.setCaption(ob, tmpl);
        EXPECT_EQ(ob->fcaption, expected) << tmpl;
    }
    os->decimalseparator = ',';
    g.setCaption(ob, "[#hectares]");
    EXPECT_EQ(ob->fcaption, "2,50");
}

namespace {

// The cells of a comma-separated file as Python's csv module reads them, one line per row, "|"
// between cells and line breaks inside cells shown as "\n".
std::string pythonCsv(const std::string& path) {
    // newline='' leaves the line ends to the csv module; error output joins the result, so a
    // failing script shows in the comparison.
    return run("/usr/bin/python3 -c \"import csv, sys\n"
               "for r in csv.reader(open(sys.argv[1], newline='')): print('|'.join(c.replace('\\n', '\\\\n') for c in r))\" " +
               path + " 2>&1");
}

} // namespace

TEST_F(DraTest, AttributeExportsReadBackCellForCell) {
    TgobArray g;
    const std::string dir = freshDir("draexport");
    // With neither objects nor columns there is nothing to write: the answer is false and no file
    // appears.
    EXPECT_FALSE(g.SaveAttributes(dir + "t.csv", false));
    EXPECT_FALSE(FileExists(dir + "t.csv"));

    Tgob* poly = g.getItem(g.add(6, TpolyXyValues{ring({{0, 0}, {0, 123.45678}, {100, 123.45678}, {100, 0}})}));
    poly->fcaption = "two\r\nlines";
    poly->fid = "P\"1";
    g.getItem(g.add(10, TpolyXyValues{{{0, 0}}}))->styleNumber = 3;
    ASSERT_TRUE(g.SaveAttributes(dir + "i.csv", true, false));
    const std::string intrinsic = readAll(dir + "i.csv");
    EXPECT_EQ(intrinsic.rfind("object type,caption,id,metres2,hectares,length,style number\r\npolygon,", 0), 0u);
    // The area is 100 * 123.45678 = 12345.678, rounded to two decimals, and 1.23 in hectares; the
    // length checked below is the way round, 446.91.
    EXPECT_NE(intrinsic.find(",12345.68,1.23,"), std::string::npos);
    EXPECT_NE(intrinsic.find("\r\nunknown,\"\",\"\",0,0,0,3\r\n"), std::string::npos);

    KX_NEEDS(haveTool("/usr/bin/python3 -c 'import dbfread'"), "dbfread (tools/deps.sh installs it)");
    // The caption's line break is written as "|", so "two|lines" is one cell, although the helper
    // puts the same character between cells; the row has seven.
    EXPECT_EQ(pythonCsv(dir + "i.csv"), "object type|caption|id|metres2|hectares|length|style number\n"
                                        "polygon|two|lines|P\"1|12345.68|1.23|446.91|0\n"
                                        "unknown|||0|0|0|3\n");

    g.addColumn("name", "", ft_string);
    g.addColumn("count", "0", ft_integer);
    g.getItem(0)->setcol(0, "a,b");
    // A comma in a column that is not text: the list keeps the value in quotes, which the file
    // must not hand on as part of it.
    g.getItem(0)->setcol(1, "1,5");
    g.getItem(1)->setcol(0, "say \"hi\"");
    // Without a third argument just the id, of the object's own fields, goes before the columns;
    // with false, as in the table below, all seven do.
    ASSERT_TRUE(g.SaveAttributes(dir + "c.csv", true));
    EXPECT_EQ(pythonCsv(dir + "c.csv"), "id|name|count\nP\"1|a,b|1,5\n|say \"hi\"|0\n");
    const TiList second = {1};
    ASSERT_TRUE(g.SaveAttributes(dir + "c.dbf", true, false, &second));
    EXPECT_EQ(dbfreadRows(dir + "c.dbf"),
              "OBTYPE|CAPTION|ID|METRES2|HECTARES|LINELENGTH|STYLENUM|NAME|COUNT\n|||0.0|0.0|0.0|3|say \"hi\"|0\n");

    // Chosen codes: -4, -4 and a column named "id" give one ID field.
    g.addColumn("id", "", ft_string);
    // The order of the list is the order of the fields. The first code for a name wins, so ID
    // holds P"1 from the object and not the empty value of the column called id.
    ASSERT_TRUE(g.SaveAttributes(dir + "k.dbf", TiList{-4, -4, 2, -3, 0, -10}));
    EXPECT_EQ(dbfreadRows(dir + "k.dbf"), "ID|OBTYPE|NAME|CAPTION\nP\"1|polygon|a,b|two|lines\n||say \"hi\"|\n");
    ASSERT_TRUE(g.SaveAttributes(dir + "k.csv", TiList{-4, 0, -10}));
    EXPECT_EQ(pythonCsv(dir + "k.csv"), "id|name|caption\nP\"1|a,b|two|lines\n|say \"hi\"|\n");
    // A drawing file of the chosen columns.
    ASSERT_TRUE(g.SaveAttributes(dir + "k.dra", TiList{1, -4}));
    const auto back = readBack(dir + "k.dra");
    EXPECT_EQ(back.size(), 1u); // the multipoint has no record
    // The ending of the name chooses the format; one that is not known gives false.
    EXPECT_FALSE(g.SaveAttributes(dir + "k.txt", TiList{0}));
}

TEST_F(DraTest, RealColumnsReachTheTableAsNumbersWhateverTheLocale) {
    // A real's text form has the locale's decimal separator: written into a numeric field as it
    // stood, 1.5 read back as 1 where the separator is a comma.
    KX_NEEDS(haveTool("ogrinfo --version") && haveTool("/usr/bin/python3 -c 'import dbfread'"),
             "ogrinfo or dbfread (tools/deps.sh installs them)");
    TgobArray g;
    const std::string dir = freshDir("drareal");
    g.addPoint(1, 2);
    g.addPoint(3, 4);
    g.addColumn("ratio", "", ft_double, 2);
    g.getItem(0)->setcol(0, "1.5");
    g.getItem(1)->setcol(0, "-1234.25");
    const char32_t separator = os->decimalseparator;
    os->decimalseparator = U',';
    EXPECT_EQ(g.getItem(0)->getcol(0), "1,50");
    const bool table = g.SaveAttributes(dir + "r.dbf", false);
    const bool chosen = g.SaveAttributes(dir + "k.dbf", TiList{-4, 0});
    // Put back before the ASSERTs, because one that failed would leave the test at once and hand
    // the comma on to others.
    os->decimalseparator = separator;
    ASSERT_TRUE(table);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(ogrinfoRows(dir + "r.dbf"), "RATIO\n1.5\n-1234.25\n");
    EXPECT_EQ(dbfreadRows(dir + "r.dbf"), "RATIO\n1.5\n-1234.25\n");
    EXPECT_EQ(ogrinfoRows(dir + "k.dbf"), "ID|RATIO\n|1.5\n|-1234.25\n");
}
