#include "r_depthBase.h"
#include "r_fileBase.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {
// Cells of a grid, 0 for sides of 0 or less.
size_t cellCount(int cols, int rows) {
    return cols > 0 && rows > 0 ? static_cast<size_t>(cols) * static_cast<size_t>(rows) : 0;
}
} // namespace

// ---- Tdepth8 ----

void Tdepth8::setSize(int cols, int rows) {
    const size_t n = cellCount(cols, rows);
    try {
        a.resize(n);
        b.resize(n);
        fcols = n ? cols : 0;
        frows = n ? rows : 0;
    } catch (const std::exception&) {
        a.clear();
        b.clear();
        fcols = frows = 0;
    }
    clear();
}

void Tdepth8::clear() {
    std::fill(b.begin(), b.end(), uint8_t(0));
    fmin = emptyValue;
    fmax = 0;
    fused = TRect{};
    fany = false;
}

double Tdepth8::getitem(int col, int row) const {
    const size_t i = index(col, row);
    return b[i] ? a[i] : emptyValue;
}

void Tdepth8::widen(int col, int row) {
    // Any value may be stored, the empty value and larger ones included: the first cell set is
    // known by the flag, not by the minimum.
    if (!fany) {
        fany = true;
        fused = Rect(col, row, col, row);
        return;
    }
    fused.Left = std::min(fused.Left, col);
    fused.Right = std::max(fused.Right, col);
    fused.Top = std::min(fused.Top, row);
    fused.Bottom = std::max(fused.Bottom, row);
}

void Tdepth8::setitem(int col, int row, double value) {
    const size_t i = index(col, row);
    a[i] = value;
    b[i] = 1;
    widen(col, row);
    if (fmin > value) fmin = value;
    if (value > fmax) fmax = value;
}

TPoint Tdepth8::getitemxy(int col, int row) const {
    if (!b[index(col, row)]) return Point(emptyValue, emptyValue);
    return itemXYdirect(col, row);
}

void Tdepth8::setitemxy(int col, int row, const TPoint& value) {
    const size_t i = index(col, row);
    // X in the first four bytes, Y in the next.
    const int32_t xy[2] = {value.X, value.Y};
    std::memcpy(&a[i], xy, 8);
    b[i] = 1;
    widen(col, row);
    fmin = 0;
}

TPoint Tdepth8::itemXYdirect(int col, int row) const {
    int32_t xy[2];
    std::memcpy(xy, &a[index(col, row)], 8);
    return Point(xy[0], xy[1]);
}

void Tdepth8::getMinMax(double& min, double& max) const {
    min = emptyValue;
    max = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!b[i]) continue;
        if (min > a[i]) min = a[i];
        if (a[i] > max) max = a[i];
    }
}

void Tdepth8::copyFrom(const Tdepth8& source, const TRect& sourceBox, int leftx, int topy) {
    const int w = sourceBox.Right - sourceBox.Left + 1, h = sourceBox.Bottom - sourceBox.Top + 1;
    if (fcols < w || frows < h) setSize(w, h);
    for (int r = sourceBox.Top; r <= sourceBox.Bottom; ++r)
        for (int c = sourceBox.Left; c <= sourceBox.Right; ++c) {
            // Cells beyond the source read as empty, as unset ones do.
            const double v = source.inView(c, r) ? source.getitem(c, r) : emptyValue;
            if (inView(c + leftx, r + topy)) setitem(c + leftx, r + topy, v);
        }
}

// ---- Tdepth2 ----

void Tdepth2::setSize(int cols, int rows) {
    const size_t n = cellCount(cols, rows);
    try {
        a.resize(n);
        fcols = n ? cols : 0;
        frows = n ? rows : 0;
    } catch (const std::exception&) {
        a.clear();
        fcols = frows = 0;
    }
    clear();
}

void Tdepth2::clear() {
    std::fill(a.begin(), a.end(), emptyCell);
}

void Tdepth2::clearZero() {
    std::fill(a.begin(), a.end(), uint16_t(0));
}

int Tdepth2::getitem(int col, int row) const {
    const uint16_t v = a[static_cast<size_t>(col) + static_cast<size_t>(row) * fcols];
    return v == emptyCell ? -1 : v;
}

void Tdepth2::setitem(int col, int row, int value) {
    a[static_cast<size_t>(col) + static_cast<size_t>(row) * fcols] =
        value < 0 ? emptyCell : static_cast<uint16_t>(value & 0xFFFF);
}

void Tdepth2::getMinMax(int& min, int& max) const {
    for (size_t i = 0; i < a.size(); ++i) {
        const int v = a[i] == emptyCell ? -1 : a[i];
        if (i == 0) {
            min = max = v;
            continue;
        }
        min = std::min(min, v);
        max = std::max(max, v);
    }
}

bool Tdepth2::savetofile(const std::string& filename) const {
    if (fcols > 0xFFFF || frows > 0xFFFF) return false;
    // Cells beyond what one write (and loadfromfile's read) takes are refused, not cut short.
    if (a.size() > static_cast<size_t>(INT32_MAX) / 2) return false;
    int f = -1;
    if (!r_fileBase::fileCreate(f, filename)) return false;
    const uint16_t head[4] = {16, static_cast<uint16_t>(fcols), static_cast<uint16_t>(frows), 0};
    bool ok = r_fileBase::FileWrite(f, head, sizeof head);
    if (ok && !a.empty()) ok = r_fileBase::FileWrite(f, a.data(), static_cast<uint32_t>(a.size() * 2));
    r_fileBase::FileClose(f);
    return ok;
}

bool Tdepth2::loadfromfile(const std::string& filename) {
    int f = -1;
    if (!r_fileBase::fileOpen(f, filename)) return false;
    uint16_t head[4] = {};
    const int64_t size = r_fileBase::filesize(f);
    bool ok = r_fileBase::FileRead(f, head, sizeof head) == static_cast<int>(sizeof head) && head[0] == 16 &&
              head[1] > 0 && head[2] > 0;
    const int64_t bytes = static_cast<int64_t>(head[1]) * head[2] * 2;
    ok = ok && 8 + bytes <= size;
    if (ok) {
        std::vector<uint16_t, TlargeAllocator<uint16_t>> cells;
        try {
            cells.resize(static_cast<size_t>(bytes / 2));
        } catch (const std::exception&) {
            ok = false;
        }
        ok = ok && r_fileBase::FileRead(f, cells.data(), static_cast<uint32_t>(bytes)) == bytes;
        if (ok) {
            fcols = head[1];
            frows = head[2];
            a = std::move(cells);
        }
    }
    r_fileBase::FileClose(f);
    return ok;
}
