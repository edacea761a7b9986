#pragma once
// Rectangular grids of values addressed by (col, row), row 0 first: Tdepth8 of 8-byte cells with
// a set flag per cell, the box of the cells in use and a running minimum and maximum; Tdepth2 of
// 16-bit values with an empty value and a small file format (the time-zone grid's).
// The item operations do not check positions: callers test with inView or know them inside.
#include "classes.h"
#include "largemem.h"
#include "types.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- Tdepth8 ----
class Tdepth8 : public TObject {
    KX_CLASS(Tdepth8, r_depthBase)
  public:
    // The value of an unset cell, as a Double or as both integers of a point.
    static constexpr int emptyValue = 2147483647;

    // Sides of 0 or less give an empty grid.
    void setSize(int cols, int rows);
    // Flags off, box and minimum and maximum reset; the cells keep their contents.
    void clear();
    [[nodiscard]] bool inView(int col, int row) const {
        return col >= 0 && col < fcols && row >= 0 && row < frows;
    }
    [[nodiscard]] double getitem(int col, int row) const;
    void setitem(int col, int row, double value);
    [[nodiscard]] TPoint getitemxy(int col, int row) const;
    void setitemxy(int col, int row, const TPoint& value);
    // The cell as a point, set or not.
    [[nodiscard]] TPoint itemXYdirect(int col, int row) const;
    void getMinMax(double& min, double& max) const;
    // Copies the inclusive box of source to (leftx, topy) on, growing this grid first when it is
    // smaller than the box.
    void copyFrom(const Tdepth8& source, const TRect& sourceBox, int leftx, int topy);

    [[nodiscard]] int cols() const { return fcols; }
    [[nodiscard]] int rows() const { return frows; }
    [[nodiscard]] double min() const { return fmin; }
    [[nodiscard]] double max() const { return fmax; }
    [[nodiscard]] const TRect& used() const { return fused; }

  private:
    int fcols = 0;
    int frows = 0;
    std::vector<uint8_t> b;
    std::vector<double> a;
    TRect fused;
    double fmin = emptyValue;
    double fmax = 0;
    bool fany = false; // a cell has been set since the last clear
    [[nodiscard]] size_t index(int col, int row) const {
        return static_cast<size_t>(col) + static_cast<size_t>(row) * fcols;
    }
    void widen(int col, int row);
};

// ---- Tdepth2 ----
class Tdepth2 : public TObject {
    KX_CLASS(Tdepth2, r_depthBase)
  public:
    static constexpr uint16_t emptyCell = 0xFFFF;

    void setSize(int cols, int rows);
    void clear();     // every cell empty
    void clearZero(); // every cell 0
    [[nodiscard]] bool inView(int col, int row) const {
        return col >= 0 && col < fcols && row >= 0 && row < frows;
    }
    // 0..65534, or -1 for an empty cell.
    [[nodiscard]] int getitem(int col, int row) const;
    // A negative value empties the cell; others keep their low 16 bits.
    void setitem(int col, int row, int value);
    // Over all cells (empty ones as -1); an empty grid leaves min and max as they are.
    void getMinMax(int& min, int& max) const;
    // The grid file: tag 16, cols, rows, 0 (16-bit words), then the cells. False when the file
    // cannot be written, the grid has more than 65535 columns or rows, or its cells take more
    // than 2147483647 bytes (nothing is written then).
    bool savetofile(const std::string& filename) const;
    // False (the grid unchanged) unless the tag is 16, both sides are above 0 and the file holds
    // every cell.
    bool loadfromfile(const std::string& filename);

    [[nodiscard]] int cols() const { return fcols; }
    [[nodiscard]] int rows() const { return frows; }

  private:
    int fcols = 0;
    int frows = 0;
    std::vector<uint16_t, TlargeAllocator<uint16_t>> a;
};
