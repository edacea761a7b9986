#include "tn_globe.h"

#include "r_bitmapRaw.h"
#include "r_geomBase.h"
#include "tn_rowBands.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KX_GLOBE_AVX2 1
#endif

namespace {

constexpr double pi = std::numbers::pi;

// -asin(v) in degrees with v clamped to -1..1; NaN counts as 1, as the geometry's arcsine takes it.
double minusArcSinDeg(double v) {
    if (!(v <= 1)) v = 1;
    if (v < -1) v = -1;
    return -std::asin(v) * 180 / pi;
}

} // namespace

// ---- Tglobe ----

void Tglobe::setTilt(double value) {
    if (!std::isfinite(value)) return;
    ftilt = value;
    ftiltR = value * pi / 180;
    sinCos(-ftiltR, sinTilt, cosTilt);
    sinCos(ftiltR, sinTiltMinus, cosTiltMinus);
}

void Tglobe::setRot(double value) {
    if (!std::isfinite(value)) return;
    frot = value;
    frotR = value * pi / 180;
    sinCos(frotR, sinRot, cosRot);
    sinCos(-frotR, sinRotMinus, cosRotMinus);
}

void Tglobe::setCentreLong(double value) {
    if (!std::isfinite(value)) value = 0;
    if (value < -180 || value >= 180) {
        value = std::fmod(value + 180, 360);
        if (value < 0) value += 360;
        value -= 180;
        // A remainder just below 0 lifted by 360 can round up to a whole turn.
        if (value >= 180) value -= 360;
    }
    fcentreLong = value;
}

bool Tglobe::getXYZ(double& x, double& y, double& z, double lng, double lat, double multiply) const {
    const double lambda = (lng - fcentreLong) * pi / 180;
    const double phi = lat * pi / 180;
    double sinL, cosL, sinP, cosP;
    sinCos(lambda, sinL, cosL);
    sinCos(phi, sinP, cosP);
    const double rm = radius * multiply;
    double ny = -rm * sinP;
    const double c = rm * cosP;
    double nx = c * sinL;
    double nz = c * cosL;
    if (ftilt != 0) rotate(nz, ny, nz, ny, sinTiltMinus, cosTiltMinus);
    const bool visible = nz >= 0;
    if (frot != 0) rotate(nx, ny, nx, ny, sinRotMinus, cosRotMinus);
    x = nx;
    y = ny;
    z = nz;
    return visible;
}

bool Tglobe::getXY(double& x, double& y, double lng, double lat, double multiply) const {
    double z;
    return getXYZ(x, y, z, lng, lat, multiply);
}

bool Tglobe::getXY(double& x, double& y, double lng, double lat) const {
    return getXY(x, y, lng, lat, 1);
}

bool Tglobe::getLL(double x, double y, double& lng, double& lat) const {
    const double r = radius;
    if (std::fabs(x) > r) return false;
    if (frot != 0) {
        rotate(x, y, x, y, sinRot, cosRot);
        if (std::fabs(x) > r) return false;
    }
    const double g = std::sqrt(r * r - x * x);
    if (std::fabs(y) > g) return false;
    // A disc of radius 0 is the one point at the view's centre: it is taken on the unit sphere,
    // where the depth and the division below are defined.
    double z = r > 0 ? std::sqrt(g * g - y * y) : 1.0;
    if (ftilt != 0) rotate(z, y, z, y, sinTilt, cosTilt);
    double result = ArcTan(x, z) * 180 / pi + fcentreLong;
    // The centre longitude stays within one turn, so one step brings the sum into range.
    if (result > 180) result -= 360;
    if (result < -180) result += 360;
    lng = result;
    lat = minusArcSinDeg(y / (r > 0 ? r : 1.0));
    return true;
}

void Tglobe::initGenericGlobe(int aradius) {
    lastRadius = aradius;
    lastRot = frot;
    lastTilt = ftilt;
    rowCacheH = -1;
    colCacheW = -1;
    buf.clear();
    fside = 0;
    if (aradius < 0 || aradius > globeMaxRadius) return;
    const int side = 2 * aradius + 1;
    try {
        buf.assign(static_cast<size_t>(side) * side, TglobeCell{globeOffSphere, globeOffSphere});
    } catch (const std::bad_alloc&) {
        buf = {};
        return;
    }
    fside = side;
    const double saved = fcentreLong;
    fcentreLong = 0;
    radius = aradius;
    // Without rotation the picture is symmetric about the vertical axis: the pixel at -x has the
    // latitude of the pixel at x and the opposite longitude, bit for bit (the depth depends on x
    // only through x squared, the arctangent is odd, and rounding ties to even is symmetric), so
    // the left half is mirrored from the right instead of being projected again.
    const bool mirror = frot == 0;
    const int firstCol = mirror ? aradius : 0;
    // Rows in bands on several threads: each cell is the projection of its own pixel, so the grid
    // is the same whatever the bands.
    TglobeCell* const cells = buf.data();
    inRowBands(side, [this, cells, side, aradius, firstCol, mirror](int first, int last) {
        for (int j = first; j < last; ++j) {
            TglobeCell* row = cells + static_cast<size_t>(j) * side;
            for (int i = firstCol; i < side; ++i) {
                double lng, lat;
                if (!getLL(i - aradius, j - aradius, lng, lat)) continue;
                // rint rounds halves to even in the default rounding mode, like nearbyint, and is
                // expanded inline.
                row[i].lng = static_cast<int32_t>(std::rint(lng * 1e6));
                row[i].lat = static_cast<int32_t>(std::rint(lat * 1e6));
                if (mirror && i > aradius) row[2 * aradius - i] = TglobeCell{-row[i].lng, row[i].lat};
            }
        }
    });
    // What the last cell walked gave.
    validPixel = cells[static_cast<size_t>(side) * side - 1].lng != globeOffSphere;
    fcentreLong = saved;
}

bool Tglobe::getGenericLL(int x, int y, double& lng, double& lat) const {
    const int64_t half = (fside - 1) / 2;
    const int64_t col = half + x, row = half + y;
    if (col < 0 || row < 0 || col >= fside || row >= fside) return false;
    const TglobeCell c = buf[static_cast<size_t>(row) * fside + static_cast<size_t>(col)];
    if (c.lng == globeOffSphere) return false;
    lng = shiftedLong(c.lng);
    lat = c.lat / 1e6;
    return true;
}

namespace {

// How far from a rounding boundary a quickly computed sample position must lie to be trusted: its
// error against the exact computation stays below 1e-11 pixels for maps up to 8192 wide.
constexpr double sampleMargin = 1e-7;

// Fixed-point map columns of the frame loop: 2^-18 of a pixel, so that a whole turn of a map up
// to 4096 wide, plus the centre's shift, stays within 32 bits. A column within colMargin units of a
// rounding boundary (the error of the two roundings into units is at most one unit) or of the
// antimeridian is worked out again exactly as the callback would.
constexpr int colShift = 18;
constexpr int32_t colHalf = int32_t(1) << (colShift - 1);
constexpr int32_t colFracMask = (int32_t(1) << colShift) - 1;
constexpr int32_t colMargin = 4;
constexpr int32_t colOffSphere = INT32_MIN;
constexpr int colMaxMapW = 4096;

// The map row of a latitude in micro-degrees, as the per-pixel callback rounds it, clamped.
int mapRowOf(int32_t lat, int mh, double rowBase, double rowStep) {
    const double rowF = rowBase - lat * rowStep;
    double row = std::rint(rowF);
    if (std::fabs(rowF - row) > 0.5 - sampleMargin) row = std::rint(mh * (90 - lat / 1e6) / 180);
    const int r = static_cast<int>(row);
    return r < 0 ? 0 : (r >= mh ? mh - 1 : r);
}

#ifdef KX_GLOBE_AVX2
// What the vector copy of a run of cells on the sphere needs: the row's column and row caches, the
// map's first byte, row length and last offset where four bytes can be read, and the frame's turn.
struct TrunArgs {
    const int32_t* cols;
    const uint16_t* rows;
    const uint8_t* map;
    int rowL, mw;
    int32_t lastSafe;
    int32_t shift, turn;
    bool below; // the shift is under half a turn: a sum can only fall below 0
    // With a grid that is its own mirror image about the centre column, the cell of the centre
    // column (centre) and the columns left of it are read from their mirror images on the right,
    // with the longitude's sign turned: the frame reads only half of the caches.
    bool mirrored;
    int centre;
};

// The first pass of the vector copy, over the groups of eight cells of a run from a while a group
// fits before b: each group's eight map offsets, worked out as the scalar loop works out the
// columns, and whether a cell of the group needs its column worked out exactly or a read would pass
// the map's end (then the offsets are not used). The map lines of each group are asked for at once,
// to be read by the second pass a row later. Returns the number of groups.
__attribute__((target("avx2"))) int planRunAvx2(const TrunArgs& r, int a, int b, int32_t* offsets,
                                                uint8_t* exactGroup) {
    const __m256i shift = _mm256_set1_epi32(r.shift);
    const __m256i wrap = _mm256_set1_epi32(r.below ? r.turn : -r.turn);
    const __m256i nearHalf = _mm256_set1_epi32(colHalf + colMargin);
    const __m256i fracMask = _mm256_set1_epi32(colFracMask);
    const __m256i marginTwice = _mm256_set1_epi32(2 * colMargin + 1);
    const __m256i margin = _mm256_set1_epi32(colMargin);
    const __m256i turnEnd = _mm256_set1_epi32(r.turn - colMargin);
    const __m256i half = _mm256_set1_epi32(colHalf);
    const __m256i lastCol = _mm256_set1_epi32(r.mw - 1);
    const __m256i rowL = _mm256_set1_epi32(r.rowL);
    const __m256i lastSafe = _mm256_set1_epi32(r.lastSafe);
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    // Plain locals: the stores below may alias anything in memory.
    const char* const map = reinterpret_cast<const char*>(r.map);
    const int32_t* const cols = r.cols;
    const uint16_t* const rows = r.rows;
    // Group g from its cells' columns (sign turned) and map rows.
    auto group = [&](int g, __m256i c, __m256i row) __attribute__((target("avx2"), always_inline)) {
        __m256i v = _mm256_add_epi32(c, shift);
        // Into the turn: below 0 the sum plus a turn is the smaller as an unsigned number, at or
        // past the turn the sum less a turn.
        v = _mm256_min_epu32(v, _mm256_add_epi32(v, wrap));
        __m256i exact =
            _mm256_cmpgt_epi32(marginTwice, _mm256_and_si256(_mm256_add_epi32(v, nearHalf), fracMask));
        exact = _mm256_or_si256(exact, _mm256_cmpgt_epi32(margin, v));
        exact = _mm256_or_si256(exact, _mm256_cmpgt_epi32(v, turnEnd));
        const __m256i col = _mm256_min_epi32(_mm256_srli_epi32(_mm256_add_epi32(v, half), colShift), lastCol);
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(row, rowL),
                                                _mm256_add_epi32(col, _mm256_add_epi32(col, col)));
        exact = _mm256_or_si256(exact, _mm256_cmpgt_epi32(offset, lastSafe));
        exactGroup[g] = !_mm256_testz_si256(exact, exact);
        int32_t* const stored = offsets + 8 * g;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(stored), offset);
        // Four of the group's map lines asked for, read back from the offsets just stored (fewer
        // instructions than taking them out of the vector). A group that goes the exact way asks
        // for lines it may not read, which does no harm.
        asm volatile("" ::: "memory");
        _mm_prefetch(map + stored[0], _MM_HINT_T0);
        _mm_prefetch(map + stored[2], _MM_HINT_T0);
        _mm_prefetch(map + stored[5], _MM_HINT_T0);
        _mm_prefetch(map + stored[7], _MM_HINT_T0);
    };
    // The groups left of the centre column from the centre outwards, so that their mirror images
    // on the right are read in ascending order, as the caches' lines come from memory; then the
    // rest from left to right.
    const int left =
        r.mirrored && r.centre - 7 >= a && b - 8 >= a ? std::min(r.centre - 7 - a, b - 8 - a) / 8 + 1 : 0;
    for (int g = left - 1; g >= 0; --g) {
        // The mirror images of the group's last cell down to its first.
        const int m = 2 * r.centre - (a + 8 * g) - 7;
        const __m256i c = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + m)), reverse);
        group(
            g, _mm256_sub_epi32(_mm256_setzero_si256(), c),
            _mm256_permutevar8x32_epi32(
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + m))), reverse));
    }
    int groups = left;
    for (int i = a + 8 * left; i + 8 <= b; i += 8, ++groups)
        group(groups, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i)),
              _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + i))));
    // The run's last cells, fewer than a group, are copied one by one: their map lines are asked
    // for here too (at the column the rounding gives but for the cells worked out exactly).
    for (int i = a + 8 * groups; i < b; ++i) {
        int32_t v = cols[i] + r.shift;
        if (r.below ? v < 0 : v >= r.turn) v += r.below ? r.turn : -r.turn;
        const int col = std::min((v + colHalf) >> colShift, r.mw - 1);
        const int64_t offset =
            static_cast<int64_t>(rows[i]) * r.rowL + 3 * static_cast<int64_t>(std::max(col, 0));
        _mm_prefetch(map + std::min<int64_t>(offset, r.lastSafe), _MM_HINT_T0);
    }
    return groups;
}

// The second pass: copies the groups of eight pixels from group g on, each pixel read as four bytes
// with the fourth dropped, and stops before a group whose cells need the exact computation;
// returns the group it stopped at. The eight reads are plain loads put together in a vector: a
// vector gather of the same bytes costs far more on many processors (AMD's, and Intel's with the
// gather data sampling fix).
__attribute__((target("avx2"))) int copyPlannedAvx2(const uint8_t* mapBytes, const int32_t* offsets,
                                                    const uint8_t* exactGroup, int g, int groups,
                                                    uint8_t* out) {
    // Blue, green and red of each pixel to the low twelve bytes of each half, then the halves' bytes
    // side by side.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                          5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    for (; g < groups && !exactGroup[g]; ++g, out += 24) {
        const int32_t* const o = offsets + 8 * g;
        auto at = [mapBytes](int32_t k) __attribute__((always_inline)) {
            int v;
            std::memcpy(&v, mapBytes + k, 4);
            return v;
        };
        __m256i px =
            _mm256_setr_epi32(at(o[0]), at(o[1]), at(o[2]), at(o[3]), at(o[4]), at(o[5]), at(o[6]), at(o[7]));
        px = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(px, pack), join);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(px));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(px, 1));
    }
    return g;
}
#endif

} // namespace

Tglobe::Tglobe() {
    setTilt(0);
    setRot(0);
#ifdef KX_GLOBE_AVX2
    vectorLoop = __builtin_cpu_supports("avx2");
#endif
}

bool Tglobe::gridFor(int aradius) {
    if (aradius < 0 || aradius > globeMaxRadius) return false;
    const int side = 2 * aradius + 1;
    if (aradius != lastRadius || frot != lastRot || ftilt != lastTilt || fside != side)
        initGenericGlobe(aradius);
    if (fside != side) return false;
    radius = aradius;
    return true;
}

void Tglobe::makeCaches(int mw, int mh, bool& cachedRows, bool& fixedCols) {
    const int side = fside;
    // A cell's map row depends on its latitude only: kept per cell until the grid or the map's
    // height changes.
    const double rowBase = 90 * (mh / 180.0), rowStep = mh / 180.0 * 1e-6;
    cachedRows = mh <= 65536;
    if (cachedRows && rowCacheH != mh) {
        try {
            rowCache.resize(buf.size());
        } catch (const std::bad_alloc&) {
            // Without room for the cache each cell's row is worked out as it is drawn.
            rowCache = {};
            rowCacheH = -1;
            cachedRows = false;
        }
    }
    if (cachedRows && rowCacheH != mh) {
        const TglobeCell* const cells = buf.data();
        uint16_t* const rowOf = rowCache.data();
        inRowBands(side, [=](int first, int last) {
            for (size_t k = static_cast<size_t>(first) * side; k < static_cast<size_t>(last) * side; ++k)
                if (cells[k].lng != globeOffSphere)
                    rowOf[k] = static_cast<uint16_t>(mapRowOf(cells[k].lat, mh, rowBase, rowStep));
        });
        rowCacheH = mh;
    }
    // A cell's column for a centre longitude of 0, in fixed point: kept per cell until the grid or
    // the map's width changes, so that a frame reads 6 bytes a cell and adds one whole number.
    fixedCols = cachedRows && mw <= colMaxMapW;
    if (fixedCols && colCacheW != mw) {
        try {
            colCache.resize(buf.size());
            sphereRuns.resize(2 * static_cast<size_t>(side));
        } catch (const std::bad_alloc&) {
            colCache = {};
            colCacheW = -1;
            fixedCols = false;
        }
    }
    if (fixedCols && colCacheW != mw) {
        const double unitsPerMicro = mw / 360.0 * 1e-6 * (1 << colShift);
        for (size_t k = 0; k < buf.size(); ++k)
            colCache[k] = buf[k].lng == globeOffSphere
                              ? colOffSphere
                              : static_cast<int32_t>(std::llrint(buf[k].lng * unitsPerMicro));
        // Each row's cells on the sphere, first and past the last, when they lie in one run
        // (a disc's row does); -1 for a row whose cells are checked one by one.
        for (int r = 0; r < side; ++r) {
            const int32_t* row = colCache.data() + static_cast<size_t>(r) * side;
            int first = 0, last = side;
            while (first < side && row[first] == colOffSphere) ++first;
            while (last > first && row[last - 1] == colOffSphere) --last;
            const bool oneRun = std::find(row + first, row + last, colOffSphere) == row + last;
            sphereRuns[2 * r] = oneRun ? first : -1;
            sphereRuns[2 * r + 1] = oneRun ? last : -1;
        }
        colCacheW = mw;
    }
}

void Tglobe::prepare(int aradius, int mapW, int mapH) {
    if (!gridFor(aradius) || mapW <= 0 || mapH <= 0) return;
    bool cachedRows = false, fixedCols = false;
    makeCaches(mapW, mapH, cachedRows, fixedCols);
}

bool Tglobe::readyFor(int aradius, int mapW, int mapH) const {
    return aradius >= 0 && aradius <= globeMaxRadius && aradius == lastRadius && frot == lastRot &&
           ftilt == lastTilt && fside == 2 * aradius + 1 && rowCacheH == mapH &&
           (mapW > colMaxMapW || colCacheW == mapW);
}

bool Tglobe::takeFrom(Tglobe& other) {
    if (&other == this || other.frot != frot || other.ftilt != ftilt || other.fside == 0 ||
        other.lastRot != frot || other.lastTilt != ftilt)
        return false;
    buf = std::move(other.buf);
    fside = other.fside;
    lastRadius = other.lastRadius;
    lastRot = other.lastRot;
    lastTilt = other.lastTilt;
    rowCache = std::move(other.rowCache);
    rowCacheH = other.rowCacheH;
    colCache = std::move(other.colCache);
    colCacheW = other.colCacheW;
    sphereRuns = std::move(other.sphereRuns);
    other.buf.clear();
    other.fside = 0;
    other.rowCacheH = -1;
    other.colCacheW = -1;
    return true;
}

void Tglobe::DrawMap(TrawBitmap24& frame, int x, int y, int aradius, TrawBitmap24& map, const Tbgr& back,
                     bool backInPlace) {
    if (!gridFor(aradius)) return;
    const int side = fside;
    const int fw = frame.width(), fh = frame.height();
    if (fw <= 0 || fh <= 0 || !frame.rowPt(0)) return;
    const int64_t left = int64_t(x) - aradius, top = int64_t(y) - aradius;
    const int i0 = static_cast<int>(std::max<int64_t>(0, -left));
    const int i1 = static_cast<int>(std::min<int64_t>(side, fw - left));
    const int j0 = static_cast<int>(std::max<int64_t>(0, -top));
    const int j1 = static_cast<int>(std::min<int64_t>(side, fh - top));
    if (i0 >= i1 || j0 >= j1) return;

    const int mw = map.width(), mh = map.height();
    static const uint8_t white[3] = {255, 255, 255};
    uint8_t backBytes[3];
    std::memcpy(backBytes, &back, 3);
    const bool hasMap = mw > 0 && mh > 0 && map.rowPt(0);
    if (hasMap) {
        mapRows.resize(mh);
        for (int r = 0; r < mh; ++r) mapRows[r] = map.rowPt(r);
    }
    const double rowBase = 90 * (mh / 180.0), rowStep = mh / 180.0 * 1e-6;
    bool cachedRows = false, fixedCols = false;
    if (hasMap) makeCaches(mw, mh, cachedRows, fixedCols);
    // Column = round(W (long + 180) / 360) with long = cell / 1e6 + centre, wrapped: worked out as
    // cell times colStep plus colBase, wrapped by adding or taking W.
    const double fullW = mw;
    const double colBase = (fcentreLong + 180) * (mw / 360.0), colStep = mw / 360.0 * 1e-6;
    sources.resize(side);
    // Plain local pointers: the byte stores below may alias anything, members included.
    const uint8_t** const src = sources.data();
    const uint8_t* const* const rowsOfMap = mapRows.data();
    const uint16_t* const rowOfCell = rowCache.data();
    const int32_t* const colOfCell = colCache.data();
    const int32_t turn = fixedCols ? mw << colShift : 0;
    const int32_t shift =
        fixedCols ? static_cast<int32_t>(std::llrint((fcentreLong + 180) * (mw / 360.0) * (1 << colShift)))
                  : 0;
    const TglobeCell* const grid = buf.data();
    // A row of the background, copied whole onto either side of a row's run on the sphere.
    if (backPixels.size() != 3 * static_cast<size_t>(side) ||
        std::memcmp(backPixels.data(), backBytes, 3) != 0) {
        backPixels.resize(3 * static_cast<size_t>(side));
        for (size_t k = 0; k < backPixels.size(); k += 3) std::memcpy(&backPixels[k], backBytes, 3);
    }
    const uint8_t* const backRow = backPixels.data();
    // The vector copy reads the map through offsets from its first byte: its rows must lie one
    // row length apart, and every offset, with the four bytes read there, within 31 bits.
    const uint8_t* const mapBase = hasMap ? mapRows[0] : nullptr;
    const int mapRowL = map.rowLength();
    const int64_t mapBytes = static_cast<int64_t>(mapRowL) * mh;
    const int32_t lastSafe = static_cast<int32_t>(std::min<int64_t>(mapBytes - 4, INT32_MAX));
    bool vector = vectorLoop && fixedCols && mapBytes <= INT32_MAX && mapRowL >= 3 * mw;
    for (int r = 1; vector && r < mh; ++r) vector = mapRows[r] == mapBase + static_cast<int64_t>(r) * mapRowL;
#ifndef KX_GLOBE_AVX2
    vector = false;
#endif
    // The map column of a cell whose fixed-point column, turned, is v (0 <= v < turn).
    auto columnOf = [&](int32_t v, const TglobeCell& cell) {
        int ci;
        // Within colMargin of a half (the fraction moved by a half and the margin lies within
        // twice the margin of a whole column) or of either end of the turn: worked out exactly.
        if (static_cast<uint32_t>((v + colHalf + colMargin) & colFracMask) <= 2 * colMargin ||
            static_cast<uint32_t>(v - colMargin) > static_cast<uint32_t>(turn - 2 * colMargin)) {
            ci = static_cast<int>(std::rint(mw * (shiftedLong(cell.lng) + 180) / 360));
            ci = ci < 0 ? 0 : ci;
        } else {
            // colMargin <= v <= turn - colMargin: 0 <= ci <= mw.
            ci = (v + colHalf) >> colShift;
        }
        return ci >= mw ? mw - 1 : ci;
    };

    // The row's run on the sphere, within the frame's columns.
    auto runOf = [&](int j, int& a, int& b) {
        a = std::clamp(sphereRuns[2 * j], i0, i1);
        b = std::clamp(sphereRuns[2 * j + 1], a, i1);
    };
    const bool below = shift < turn / 2;
#ifdef KX_GLOBE_AVX2
    // The vector copy works three rows ahead: the map offsets of the row three rows on are worked
    // out, and their map lines asked for, before this row's pixels are read, so that the reads of
    // the map (mostly from memory, where the map waits between two frames) overlap instead of each
    // waiting in turn. With a lead of one row, a frame after the caches were flooded still waited
    // on many of its lines.
    constexpr int planAhead = 3, planSlots = 4; // the slots: a power of two above the lead
    static_assert((planSlots & (planSlots - 1)) == 0 && planSlots > planAhead);
    auto slot = [](int j) { return j & (planSlots - 1); };
    int32_t* plannedOffsets = nullptr;
    uint8_t* plannedExact = nullptr;
    int plannedGroups[planSlots] = {};
    const int groupsMax = side / 8 + 1;
    // A grid without rotation is made as its own mirror image, and so are the caches made from it.
    const bool mirroredGrid = lastRot == 0;
    auto plan = [&](int j) {
        if (!vector || j >= j1 || sphereRuns[2 * j] < 0) return;
        int a, b;
        runOf(j, a, b);
        const size_t rowStart = static_cast<size_t>(j) * side;
        const TrunArgs args{
            colOfCell + rowStart, rowOfCell + rowStart, mapBase, mapRowL, mw, lastSafe, shift, turn, below,
            mirroredGrid,         (side - 1) / 2};
        plannedGroups[slot(j)] = planRunAvx2(args, a, b, plannedOffsets + slot(j) * 8 * groupsMax,
                                             plannedExact + slot(j) * groupsMax);
        // The caches' lines of the row planned next: the half that a mirrored row reads lies apart
        // from the last row's, a gap the processor's own prefetching does not bridge.
        if (j + 1 < j1 && sphereRuns[2 * (j + 1)] >= 0) {
            int na, nb;
            runOf(j + 1, na, nb);
            if (mirroredGrid) na = std::max(std::min(na, side - nb), (side - 1) / 2);
            const size_t next = static_cast<size_t>(j + 1) * side;
            for (int k = na; k < nb; k += 16) __builtin_prefetch(colOfCell + next + k);
            for (int k = na; k < nb; k += 32) __builtin_prefetch(rowOfCell + next + k);
        }
    };
    if (vector) {
        planOffsets.resize(planSlots * 8 * static_cast<size_t>(groupsMax));
        planExact.resize(planSlots * static_cast<size_t>(groupsMax));
        plannedOffsets = planOffsets.data();
        plannedExact = planExact.data();
        for (int k = 0; k < planAhead; ++k) plan(j0 + k);
    }
#endif
    for (int j = j0; j < j1; ++j) {
#ifdef KX_GLOBE_AVX2
        plan(j + planAhead);
#endif
        const size_t rowStart = static_cast<size_t>(j) * side;
        const TglobeCell* cells = grid + rowStart;
        if (fixedCols && sphereRuns[2 * j] >= 0) {
            // The row's run on the sphere, each pixel copied as soon as its source is known (no
            // iteration waits on another's read of the map); the pixels on either side are the
            // background.
            int a, b;
            runOf(j, a, b);
            uint8_t* out = frame.rowPt(static_cast<int>(top + j)) + 3 * (left + i0);
            if (!backInPlace) std::memcpy(out, backRow, 3 * static_cast<size_t>(a - i0));
            out += 3 * (a - i0);
            // A cell's column lies within half a turn of 0 and the shift within 0..turn: with a
            // shift under half a turn the sum can only fall below 0, else only reach the turn.
            auto run = [&](auto below) {
                auto pixel = [&](int i) {
                    int32_t v = colOfCell[rowStart + i] + shift;
                    if constexpr (decltype(below)::value) {
                        if (v < 0) v += turn;
                    } else {
                        if (v >= turn) v -= turn;
                    }
                    std::memcpy(out, rowsOfMap[rowOfCell[rowStart + i]] + 3 * columnOf(v, cells[i]), 3);
                    out += 3;
                };
                int i = a;
#ifdef KX_GLOBE_AVX2
                if (vector) {
                    const int32_t* offsets = plannedOffsets + slot(j) * 8 * groupsMax;
                    const uint8_t* exact = plannedExact + slot(j) * groupsMax;
                    const int groups = plannedGroups[slot(j)];
                    for (int g = 0; g < groups;) {
                        const int k = copyPlannedAvx2(mapBase, offsets, exact, g, groups, out);
                        out += 24 * (k - g);
                        i = a + 8 * k;
                        g = k;
                        // A group with a cell whose column is worked out exactly, one by one.
                        if (g < groups) {
                            for (const int stop = i + 8; i < stop; ++i) pixel(i);
                            ++g;
                        }
                    }
                }
#endif
                for (; i < b; ++i) pixel(i);
            };
            if (below)
                run(std::true_type{});
            else
                run(std::false_type{});
            if (!backInPlace) std::memcpy(out, backRow, 3 * static_cast<size_t>(i1 - b));
            continue;
        }
        // First the sources of the row's pixels, then the copies: the reads of the map do not wait
        // on one another.
        if (fixedCols) {
            for (int i = i0; i < i1; ++i) {
                const int32_t q = colOfCell[rowStart + i];
                if (q == colOffSphere) {
                    src[i] = backBytes;
                    continue;
                }
                int32_t v = q + shift;
                if (v < 0)
                    v += turn;
                else if (v >= turn)
                    v -= turn;
                src[i] = rowsOfMap[rowOfCell[rowStart + i]] + 3 * columnOf(v, cells[i]);
                // The map pixel is asked for now and read by the copy below: the reads of a row
                // overlap instead of each waiting for memory in turn.
                __builtin_prefetch(src[i]);
            }
        } else {
            for (int i = i0; i < i1; ++i) {
                const TglobeCell c = cells[i];
                if (c.lng == globeOffSphere) {
                    src[i] = backBytes;
                    continue;
                }
                if (!hasMap) {
                    src[i] = white;
                    continue;
                }
                double colF = c.lng * colStep + colBase;
                if (colF < 0)
                    colF += fullW;
                else if (colF > fullW)
                    colF -= fullW;
                double col = std::rint(colF);
                if (std::fabs(colF - col) > 0.5 - sampleMargin || colF < sampleMargin ||
                    colF > fullW - sampleMargin)
                    col = std::rint(mw * (shiftedLong(c.lng) + 180) / 360); // exactly as the callback
                int ci = static_cast<int>(col);
                ci = ci < 0 ? 0 : (ci >= mw ? mw - 1 : ci);
                const int ri = cachedRows ? rowOfCell[rowStart + i] : mapRowOf(c.lat, mh, rowBase, rowStep);
                src[i] = rowsOfMap[ri] + 3 * ci;
            }
        }
        uint8_t* out = frame.rowPt(static_cast<int>(top + j)) + 3 * (left + i0);
        for (int i = i0; i < i1; ++i, out += 3) {
            // Three bytes as one copy: the map and the frame never overlap.
            std::memcpy(out, src[i], 3);
        }
    }
}
