// Declared column types and the XY blob codec.
#include "litetest.h"

#include "r_sqlite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Little-endian 32-bit integers and doubles of a hand-made blob.
std::string i32(int64_t v) {
    std::string s(4, '\0');
    const auto u = static_cast<uint32_t>(v);
    std::memcpy(s.data(), &u, 4);
    return s;
}

std::string f64(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

// The same doubles, bit for bit (so -0.0 and 0.0 differ).
bool sameBits(const TpolyXyValues& a, const TpolyXyValues& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size() ||
            (!a[i].empty() && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(xyrec)) != 0))
            return false;
    return true;
}

const TpolyXyValues sentinel = {{{1234.5, -1234.5}}};

} // namespace

TEST(LiteTypes, WordsAndCodes) {
    TsqlBase& b = binding();
    struct Trip {
        int code;
        const char* word;
        int generic;
        int back; // TypeCode of the word
    };
    const Trip trips[] = {
        {1, "TEXT", 1, 1},
        {2, "INTEGER", 3, 3},
        {7, "INTEGER", 3, 3},
        {5, "BOOLTEXT", 1, 5},
        {6, "DOUBLE", 6, 6},
        {11, "DATETIME", 1, 1},
        {14, "INTEGER PRIMARY KEY AUTOINCREMENT", 1, 25},
        {20, "TINYINT", 1, 1},
        {25, "INTEGER PRIMARY KEY", 1, 25},
        {27, "AREADOUBLE", 6, 27},
        {29, "NOTEBLOB", 15, 29},
        {52, "PERCENTINT", 3, 52},
        {61, "XYBLOB", 15, 61},
        {62, "IMAGEBLOB", 1, 17},
        {67, "POLYXYBLOB", 15, 67},
        {69, "FILETEXT", 1, 69},
        {0, "TEXT", 1, 1},
        {99, "TEXT", 1, 1},
        {-3, "TEXT", 1, 1},
    };
    for (const Trip& t : trips) {
        SCOPED_TRACE(t.code);
        EXPECT_EQ(b.TypeName(t.code), t.word);
        EXPECT_EQ(b.genericType(t.code), t.generic);
        EXPECT_EQ(b.TypeCode(t.word), t.back);
    }
    EXPECT_EQ(b.TypeCode("xyblob"), 61);
    EXPECT_EQ(b.TypeCode("XYBLOB "), 1);
    EXPECT_EQ(b.TypeCode("POINT"), 15);
    EXPECT_EQ(b.genericType(b.TypeCode("IMAGEBLOB")), 15);
}

TEST(LiteTypes, DeclaredTypesOfStatementColumns) {
    const std::string dir = liteDir("decl");
    TestDb db(dir + "d.db");
    struct Case {
        const char* declared;
        int code;
    };
    const Case cases[] = {
        {"VARCHAR(20)", 1}, {"FLOAT", 6},       {"MULTIPOLYGON", 15}, {"POINT", 3},        {"TINYINT", 3},
        {"PERCENTINT", 52}, {"NUMERIC", 6},     {"LINEARDOUBLE", 26}, {"PAPERDOUBLE", 28}, {"real", 6},
        {"XYBLOB", 61},     {"POLYXYBLOB", 67}, {"imageblob", 17},    {"FILEBLOB", 54},    {"NOTEBLOB", 29},
        {"LINESTRING", 15}, {"BOOLTEXT", 5},    {"DATETIMETEXT", 11}, {"GMTTEXT", 68},     {"WIDETEXT", 1},
        {"MEMOTEXT", 16},   {"COLOURTEXT", 51}, {"CLOB", 1},          {"NCHAR(4)", 1},     {"DATETIME", 6},
        {"DATE", 6},
    };
    std::string columns;
    for (size_t i = 0; i < std::size(cases); ++i)
        columns += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    db.exec({"CREATE TABLE t (" + columns + ", untyped)"});
    sqlite3_stmt* stmt = db->start("SELECT *, 1 + 1 FROM t");
    ASSERT_NE(stmt, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(db->ColumnType(stmt, int(i)), cases[i].code) << cases[i].declared;
    EXPECT_EQ(db->ColumnType(stmt, int(std::size(cases))), 6);     // no declared type
    EXPECT_EQ(db->ColumnType(stmt, int(std::size(cases)) + 1), 6); // an expression
    db->finish(stmt);
}

// ---- the codec ----

TEST(LiteXY, NoRingsIsEightBytesAndReadsAsNothing) {
    TsqlBase& b = binding();
    TMemoryStream mem;
    b.XYtoMem({}, &mem);
    EXPECT_EQ(bytesOf(mem), std::string("\x10\0\0\0\0\0\0\0", 8));
    TpolyXyValues xy = sentinel;
    EXPECT_FALSE(b.MemToXY(&mem, xy));
    EXPECT_EQ(xy, sentinel);
    EXPECT_FALSE(b.MemToXY(static_cast<TMemoryStream*>(nullptr), xy));
    EXPECT_EQ(xy, sentinel);
}

TEST(LiteXY, OneRingRoundTripsBitForBit) {
    TsqlBase& b = binding();
    const TpolyXyValues ring = {
        {{1.0 / 3, -0.0}, {std::numeric_limits<double>::denorm_min(), 1e308}, {-7.25, 4e-320}}};
    TMemoryStream mem;
    b.XYtoMem(ring, &mem);
    ASSERT_EQ(mem.Size(), 60);
    EXPECT_EQ(bytesOf(mem).substr(0, 12), i32(16) + i32(1) + i32(3));
    EXPECT_EQ(bytesOf(mem).substr(12, 8), f64(1.0 / 3));
    TpolyXyValues back;
    EXPECT_TRUE(b.MemToXY(&mem, back));
    EXPECT_TRUE(sameBits(back, ring));
}

TEST(LiteXY, TheThreeReadersOfAStoredBlob) {
    const std::string dir = liteDir("xyreaders");
    TestDb db(dir + "x.db");
    db.exec({"CREATE TABLE t (xy XYBLOB)"});
    TsqlBase& b = binding();
    struct Case {
        const char* name;
        TpolyXyValues xy;
        bool stream, handle, statement;
    };
    const Case cases[] = {
        {"two rings, the second empty", {{{1, 2}, {3, 4}}, {}}, false, true, true},
        {"two rings", {{{1, 2}}, {{5, 6}, {7, 8}}}, true, true, true},
        {"no rings", {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream mem;
        b.XYtoMem(c.xy, &mem);
        ASSERT_TRUE(db->Delete("t", ""));
        ASSERT_TRUE(db->addnewRow("t", "?", &mem));
        ASSERT_EQ(pyQuery(dir + "x.db", "SELECT typeof(xy), length(xy) FROM t"),
                  "blob|" + std::to_string(mem.Size()));

        TpolyXyValues fromStream = sentinel, fromHandle = sentinel, fromStatement = sentinel;
        EXPECT_EQ(b.MemToXY(&mem, fromStream), c.stream);
        if (mem.Size() > 8) {
            EXPECT_TRUE(sameBits(fromStream, c.xy));
        }

        sqlite3_blob* blob = nullptr;
        ASSERT_EQ(b.SQLite3_blob_open(db->db(), "main", "t", "xy", db->getRowID("t", "1"), 0, &blob), 0);
        EXPECT_EQ(b.MemToXY(blob, fromHandle), c.handle);
        EXPECT_TRUE(sameBits(fromHandle, c.xy));
        b.SQLite3_blob_close(blob);

        EXPECT_EQ(db->getColumnXY("t", "xy", "1", fromStatement), c.statement);
        EXPECT_TRUE(sameBits(fromStatement, c.xy));
    }
}

TEST(LiteXY, BrokenBlobsAreRefusedAndReadNothingOutside) {
    TsqlBase& b = binding();
    const std::string point = f64(1) + f64(2);
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
        TpolyXyValues xy; // when accepted
    };
    const Case cases[] = {
        {"point size 8", i32(8) + i32(1) + i32(1) + point, false, {}},
        {"point size 0", i32(0) + i32(1) + i32(0), false, {}},
        {"point size negative", i32(-16) + i32(1) + i32(1) + point, false, {}},
        {"point size 24: the first 16 bytes of each point",
         i32(24) + i32(1) + i32(2) + point + "ABCDEFGH" + f64(3) + f64(4) + "abcdefgh",
         true,
         {{{1, 2}, {3, 4}}}},
        {"ring count past the end", i32(16) + i32(2) + i32(1) + point, false, {}},
        {"ring count 2^32 - 1", i32(16) + i32(0xFFFFFFFF) + i32(0), false, {}},
        {"point count past the end", i32(16) + i32(1) + i32(2) + point, false, {}},
        {"point count negative", i32(16) + i32(1) + i32(-1) + point, false, {}},
        {"ring count cut short", i32(16) + i32(1) + "\x01", false, {}},
        {"bytes after the last ring", i32(16) + i32(1) + i32(1) + point + "tail", true, {{{1, 2}}}},
        {"no rings, more bytes", i32(16) + i32(0) + "tail", true, {}},
    };
    const std::string dir = liteDir("xybroken");
    TestDb db(dir + "x.db");
    db.exec({"CREATE TABLE t (xy XYBLOB)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream mem;
        setBytes(mem, c.bytes);
        TpolyXyValues xy = sentinel;
        const bool result = b.MemToXY(&mem, xy);
        EXPECT_EQ(result, c.accepted && !c.xy.empty() && !c.xy.back().empty());
        EXPECT_TRUE(sameBits(xy, c.accepted ? c.xy : sentinel));

        ASSERT_TRUE(db->Delete("t", ""));
        ASSERT_TRUE(db->addnewRow("t", "?", &mem));
        TpolyXyValues fromHandle = sentinel, fromStatement = sentinel;
        sqlite3_blob* blob = nullptr;
        ASSERT_EQ(b.SQLite3_blob_open(db->db(), "main", "t", "xy", db->getRowID("t", "1"), 0, &blob), 0);
        EXPECT_EQ(b.MemToXY(blob, fromHandle), c.accepted && !c.xy.empty());
        EXPECT_TRUE(sameBits(fromHandle, c.accepted ? c.xy : sentinel));
        b.SQLite3_blob_close(blob);
        EXPECT_EQ(db->getColumnXY("t", "xy", "1", fromStatement), c.accepted && !c.xy.empty());
        EXPECT_TRUE(sameBits(fromStatement, c.accepted ? c.xy : TpolyXyValues{}));
    }
}
