// Value grids: the 8-byte grid's flags, box and range; the 16-bit grid's empty value and its file.
#include "r_depthBase.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The returned path ends in a slash, so callers append a bare file name. An existing directory is
// no error, so each test can call this without regard to order.
std::string gridDir() {
    const std::string d = std::string(std::getenv("HOME")) + "/grids/";
    std::filesystem::create_directories(d);
    return d;
}

TEST(Depth8, EmptyCellsBoxAndRange) {
    Tdepth8 g;
    g.setSize(10, 10);
    EXPECT_EQ(g.getitem(3, 4), 2147483647.0);
    EXPECT_EQ(g.getitemxy(3, 4), Point(2147483647, 2147483647));
    g.setitem(3, 4, -7);
    g.setitem(8, 1, 2);
    // Both corners of the box are cells in use: (3, 4) and (8, 1) give columns 3 to 8 and rows 1
    // to 4.
    EXPECT_EQ(g.used(), Rect(3, 1, 8, 4));
    EXPECT_EQ(g.min(), -7);
    EXPECT_EQ(g.max(), 2);
    double mn = 0, mx = 0;
    g.getMinMax(mn, mx);
    EXPECT_EQ(mn, -7);
    EXPECT_EQ(mx, 2);
    g.clear();
    EXPECT_EQ(g.getitem(3, 4), 2147483647.0);
    EXPECT_EQ(g.used(), TRect{});
    g.getMinMax(mn, mx);
    // With no cell set, the minimum is above the maximum, which tells a cleared grid from one
    // holding values.
    EXPECT_EQ(mn, 2147483647.0);
    EXPECT_EQ(mx, 0);
    EXPECT_TRUE(g.inView(9, 0));
    EXPECT_FALSE(g.inView(10, 0));
    EXPECT_FALSE(g.inView(0, -1));
}

TEST(Depth8, TheBoxGrowsWhateverTheValues) {
    // Values at or above the empty value are values like any other for the box of used cells.
    for (const double first : {7.0, 2147483647.0, 3e9}) {
        SCOPED_TRACE(first);
        Tdepth8 g;
        g.setSize(10, 10);
        g.setitem(2, 6, first);
        g.setitem(5, 1, first);
        g.setitem(7, 4, 1);
        EXPECT_EQ(g.used(), Rect(2, 1, 7, 6));
        EXPECT_EQ(g.min(), 1);
        g.clear();
        g.setitem(9, 9, first);
        EXPECT_EQ(g.used(), Rect(9, 9, 9, 9));
    }
}

TEST(Depth8, PointsInCells) {
    Tdepth8 g;
    g.setSize(4, 3);
    g.setitemxy(2, 1, Point(-180000000, 90000000));
    // Storing a point adds its cell to the box but leaves the minimum at 0, even though this x is
    // negative.
    EXPECT_EQ(g.min(), 0);
    EXPECT_EQ(g.getitemxy(2, 1), Point(-180000000, 90000000));
    g.setitemxy(0, 2, Point(1, 2));
    EXPECT_EQ(g.used(), Rect(0, 1, 2, 2));
    g.clear();
    EXPECT_EQ(g.itemXYdirect(2, 1), Point(-180000000, 90000000)); // contents stay
    // The checked read goes by the cell's flag, which clear() reset, so it reports empty although
    // the old point is still stored.
    EXPECT_EQ(g.getitemxy(2, 1), Point(2147483647, 2147483647));
}

TEST(Depth8, CopyFromGrowsASmallTarget) {
    Tdepth8 src;
    src.setSize(8, 8);
    src.setitem(2, 2, 5);
    src.setitem(5, 5, 9);
    Tdepth8 dst;
    dst.setSize(3, 3);
    // The offsets are added to source positions: (2, 2) lands on (0, 0) and (5, 5) on (3, 3), so
    // the 3 x 3 target has to grow to 4 x 4.
    dst.copyFrom(src, Rect(2, 2, 5, 5), -2, -2);
    EXPECT_EQ(dst.cols(), 4);
    EXPECT_EQ(dst.rows(), 4);
    EXPECT_EQ(dst.getitem(0, 0), 5);
    EXPECT_EQ(dst.getitem(3, 3), 9);
    EXPECT_EQ(dst.getitem(1, 1), 2147483647.0); // unset source cells arrive set, holding the empty value
    // A box reaching beyond the source reads empty there instead of past the source's cells.
    Tdepth8 big;
    big.setSize(20, 20);
    big.copyFrom(src, Rect(6, 6, 12, 12), 0, 0);
    EXPECT_EQ(big.getitem(12, 12), 2147483647.0);
    Tdepth8 none;
    none.setSize(-1, 5);
    EXPECT_EQ(none.cols(), 0);
    EXPECT_FALSE(none.inView(0, 0));
}

TEST(Depth2, ValuesAndEmptyCells) {
    Tdepth2 g;
    g.setSize(5, 4);
    struct Case {
        const char* name;
        int value, expect;
    };
    // Cells hold 16 bits and 65535 marks an empty one, read back as -1. Negative input is stored
    // as empty, and 70000 keeps 70000 - 65536 = 4464.
    for (const Case c :
         {Case{"negative", -5, -1}, Case{"the empty value itself", 65535, -1},
          Case{"low 16 bits", 70000, 4464}, Case{"zero", 0, 0}, Case{"largest", 65534, 65534}}) {
        SCOPED_TRACE(c.name);
        g.setitem(2, 3, c.value);
        EXPECT_EQ(g.getitem(2, 3), c.expect);
    }
    g.clear();
    int mn = 99, mx = 99;
    g.getMinMax(mn, mx);
    EXPECT_EQ(mn, -1);
    EXPECT_EQ(mx, -1);
    // Unlike clear(), this fills the grid with real zeros, so the untouched cells count and the
    // minimum becomes 0.
    g.clearZero();
    g.setitem(4, 3, 12);
    g.getMinMax(mn, mx);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 12);
    // A grid that was never sized leaves the caller's variables untouched, hence the 7 set
    // beforehand.
    Tdepth2 e;
    mn = mx = 7;
    e.getMinMax(mn, mx);
    EXPECT_EQ(mn, 7);
}

TEST(Depth2, WholeWorldGridFile) {
    Tdepth2 g;
    g.setSize(3600, 1800);
    g.setitem(0, 0, 1);
    g.setitem(3599, 1799, 400);
    const std::string name = gridDir() + "tz.bin";
    ASSERT_TRUE(g.savetofile(name));
    // 3600 x 1800 cells of 2 bytes are 12960000 bytes, and the header adds 8.
    EXPECT_EQ(FileSizeByName(name), 12960008);
    Tdepth2 h;
    ASSERT_TRUE(h.loadfromfile(name));
    EXPECT_EQ(h.cols(), 3600);
    EXPECT_EQ(h.rows(), 1800);
    EXPECT_EQ(h.getitem(3599, 1799), 400);
    EXPECT_EQ(h.getitem(1, 0), -1);
}

TEST(Depth2, AGridTooLargeForOneWriteIsNotSaved) {
    // 65535 x 16385 cells take 2147581950 bytes: just beyond what one write and the loader take.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a grid of 2 GB is too slow to fill under the sanitizers";
#endif
    Tdepth2 g;
    // 65535 columns still fit a 16-bit header field, so the refusal below can only come from the
    // total size.
    g.setSize(65535, 16385);
    if (g.cols() == 0) GTEST_SKIP() << "no memory for a grid of 2 GB";
    const std::string name = gridDir() + "huge.bin";
    EXPECT_FALSE(g.savetofile(name));
    EXPECT_FALSE(FileExists(name));
}

TEST(Depth2, RefusedFilesLeaveTheGridAsItWas) {
    Tdepth2 small;
    small.setSize(3, 2);
    small.clearZero();
    small.setitem(1, 1, 5);
    const std::string good = gridDir() + "small.bin";
    ASSERT_TRUE(small.savetofile(good));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(good, bytes));
    // Returns a copy of the good file with one 16-bit header field replaced: the tag at byte 0,
    // the columns at 2 or the rows at 4. Each case therefore spoils a single thing.
    auto with = [&](size_t at, uint16_t v) {
        std::string s = bytes;
        std::memcpy(s.data() + at, &v, 2);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The good file has 8 header bytes and 3 x 2 x 2 = 12 cell bytes. Claiming 3 rows would need
    // 18, so that header must be refused too.
    const Case cases[] = {
        {"empty", ""},
        {"header cut short", bytes.substr(0, 6)},
        {"cells cut short", bytes.substr(0, bytes.size() - 1)},
        {"tag 8", with(0, 8)},
        {"no columns", with(2, 0)},
        {"no rows", with(4, 0)},
        {"more rows than cells", with(4, 3)},
    };
    // This grid is shared by all the cases; its size and the 42 show that a refused load changed
    // nothing.
    Tdepth2 g;
    g.setSize(2, 2);
    g.setitem(0, 0, 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = gridDir() + "bad.bin";
        ASSERT_TRUE(WriteFileBytes(bad, c.bytes));
        EXPECT_FALSE(g.loadfromfile(bad));
        EXPECT_EQ(g.cols(), 2);
        EXPECT_EQ(g.getitem(0, 0), 42);
    }
    EXPECT_FALSE(g.loadfromfile(gridDir() + "missing.bin"));
    // Bytes after the last cell are ignored.
    ASSERT_TRUE(WriteFileBytes(gridDir() + "long.bin", bytes + "xyz"));
    ASSERT_TRUE(g.loadfromfile(gridDir() + "long.bin"));
    EXPECT_EQ(g.getitem(1, 1), 5);
    Tdepth2 wide;
    // 70000 columns exceed the 65535 a 16-bit header field can hold, so saving is refused although
    // the cells take only 140000 bytes.
    wide.setSize(70000, 1);
    EXPECT_FALSE(wide.savetofile(gridDir() + "wide.bin"));
}

} // namespace
