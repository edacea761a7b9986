#pragma once
// The orthographic globe: longitude and latitude to a pixel offset from the disc centre and back,
// and the walk over the disc's pixels through a cached grid of the inverse projection.
#include "classes.h"
#include "largemem.h"
#include "types.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// One cell of the cached grid: longitude and latitude in micro-degrees for a centre longitude of
// 0; a longitude of globeOffSphere marks a pixel off the sphere.
struct TglobeCell {
    int32_t lng;
    int32_t lat;
};

inline constexpr int32_t globeOffSphere = 2147483647;
// The grid's cells, row by row (large: 9 MB for a full HD window's globe).
using TglobeGrid = std::vector<TglobeCell, TlargeAllocator<TglobeCell>>;
// The largest radius a grid is built for (its grid holds 16385 x 16385 cells); beyond it, and
// below 0, the grid stays empty and nothing is walked.
inline constexpr int globeMaxRadius = 8192;

class TrawBitmap24;
struct Tbgr;

// ---- Tglobe ----
// Pixel offsets are measured from the disc centre, x to the right and y downwards; z points
// towards the viewer. Angles are degrees unless a name ends in R.
class Tglobe : public TObject {
    KX_CLASS(Tglobe, tn_globe)
  public:
    Tglobe();

    double lastTilt = 0;
    double lastRot = 0;
    int lastRadius = 0;
    double ftilt = 0, ftiltR = 0;
    double frot = 0, frotR = 0;
    double sinTilt = 0, cosTilt = 1;           // of minus the tilt
    double sinTiltMinus = 0, cosTiltMinus = 1; // of plus the tilt
    double sinRot = 0, cosRot = 1;             // of plus the rotation
    double sinRotMinus = 0, cosRotMinus = 1;   // of minus the rotation
    int radius = 250;
    // What the walk hands to its callback for the current pixel.
    bool validPixel = false;
    int pendingXi = 0, pendingYi = 0;
    double pendingLong = 0, pendingLat = 0;

    double tilt() const { return ftilt; }
    // Values that are not finite are ignored.
    void setTilt(double value);
    double rotation() const { return frot; }
    void setRot(double value);

    // The longitude at the disc centre. It is kept in -180..180 (180 itself excluded) however
    // far the users turn it, so that adding it to a grid longitude needs at most one wrap; a
    // value that is not finite counts as 0.
    double centreLong() const { return fcentreLong; }
    void setCentreLong(double value);

    // Forward projection; x, y are scaled by multiply, z is the depth. True when the point lies on
    // the visible hemisphere.
    bool getXYZ(double& x, double& y, double& z, double lng, double lat, double multiply) const;
    bool getXY(double& x, double& y, double lng, double lat, double multiply) const;
    bool getXY(double& x, double& y, double lng, double lat) const;
    // Inverse projection of a pixel offset; false, with the outputs untouched, off the disc.
    bool getLL(double x, double y, double& lng, double& lat) const;

    // Builds the grid for the radius at the current tilt and rotation; a radius outside
    // 0..globeMaxRadius, or memory refused, leaves an empty grid.
    void initGenericGlobe(int aradius);
    // Grid lookup for a pixel offset, with the centre longitude added.
    bool getGenericLL(int x, int y, double& lng, double& lat) const;

    // Walks the bounding square of the disc of that radius centred on the absolute pixel (x, y),
    // row by row, and calls onPixel(this) once per pixel; the callback reads validPixel,
    // pendingXi, pendingYi, pendingLong and pendingLat. Off the sphere validPixel is false and the
    // longitude and latitude of the last valid pixel stay. A template, so that the callback of
    // the frame loop is inlined; an empty TNotifyEvent walks nothing.
    template <class F> void Draw(int x, int y, int aradius, F&& onPixel);
    // The same, limited to the pixels inside clip (right and bottom edges excluded): pixels that
    // cannot land in the frame are never visited.
    template <class F> void Draw(int x, int y, int aradius, const TRect& clip, F&& onPixel);

    // The renderer's frame in one pass: each pixel of the disc's square that lies in frame gets the
    // pixel of map (W x H) at column round(W (long + 180) / 360) and row round(H (90 - lat) / 180),
    // both clamped into the map (white for an empty map), and each pixel off the sphere gets back.
    // The same pixels as Draw with that per-pixel callback: the sample positions come from
    // multiplications, and a pixel whose position falls within a hair of a rounding boundary or of
    // the antimeridian is worked out again exactly as the callback would.
    // With backInPlace the frame's pixels of the square that lie off the sphere hold back already,
    // and the rows' runs on the sphere are written alone.
    void DrawMap(TrawBitmap24& frame, int x, int y, int aradius, TrawBitmap24& map, const Tbgr& back,
                 bool backInPlace = false);

    // Whether DrawMap copies eight pixels at a time with the processor's vector instructions (x86-64
    // with AVX2); true where the processor has them. The pixels are the same either way.
    bool vectorLoop = false;

    // The grid for the radius and the frame loop's caches for maps mapW x mapH, made ahead of the
    // first frame: DrawMap with that radius and such a map then finds them. It reads and writes
    // nothing but this globe, so a worker may make them on a globe of its own.
    void prepare(int aradius, int mapW, int mapH);
    // Whether the grid and caches are those that prepare makes for the radius and map size at the
    // current tilt and rotation.
    [[nodiscard]] bool readyFor(int aradius, int mapW, int mapH) const;
    // Takes over other's grid and caches when other made them at this globe's tilt and rotation
    // (false otherwise, nothing changed); other is left without a grid.
    bool takeFrom(Tglobe& other);

    // The grid: (2 radius + 1) cells square, row by row; empty before the first build.
    const TglobeGrid& grid() const { return buf; }
    int gridSide() const { return fside; }

  private:
    // Makes the grid for the radius when the radius, rotation or tilt has changed since the last
    // build, and takes the radius on; false when there is no grid of that radius to walk.
    bool gridFor(int aradius);
    // Makes the row cache for maps mh high and the column cache and each row's run on the sphere
    // for maps mw wide, unless they are made; tells which of them the frame can use.
    void makeCaches(int mw, int mh, bool& cachedRows, bool& fixedCols);

    TglobeGrid buf;
    int fside = 0;
    // Work space of DrawMap: the map's row addresses, each cell's map row for a map of rowCacheH
    // rows (-1: none made), and the source pixel of each pixel of a frame row.
    std::vector<const uint8_t*> mapRows;
    std::vector<uint16_t, TlargeAllocator<uint16_t>> rowCache;
    int rowCacheH = -1;
    // Each cell's map column for a centre longitude of 0 and a map colCacheW wide, in 2^-18 of a
    // pixel (-1: none made).
    std::vector<int32_t, TlargeAllocator<int32_t>> colCache;
    int colCacheW = -1;
    // Per row of the grid, the run of cells on the sphere (first, past the last), made with
    // colCache; -1, -1 for a row that is not one run.
    std::vector<int> sphereRuns;
    std::vector<const uint8_t*> sources;
    // The vector copy's map offsets of two rows' groups of eight, and which groups need the exact
    // computation.
    std::vector<int32_t> planOffsets;
    std::vector<uint8_t> planExact;
    // A row of the square in the background colour.
    std::vector<uint8_t> backPixels;
    double fcentreLong = 0;

    // The longitude of a grid cell moved by the centre longitude.
    double shiftedLong(int32_t cellLng) const {
        double lng = cellLng / 1e6 + fcentreLong;
        if (lng < -180) lng += 360;
        if (lng > 180) lng -= 360;
        return lng;
    }
};

// ---- Tglobe: the walk ----

template <class F> void Tglobe::Draw(int x, int y, int aradius, F&& onPixel) {
    Draw(x, y, aradius, TRect{x - aradius, y - aradius, x + aradius + 1, y + aradius + 1},
         std::forward<F>(onPixel));
}

template <class F> void Tglobe::Draw(int x, int y, int aradius, const TRect& clip, F&& onPixel) {
    if constexpr (std::is_same_v<std::remove_cvref_t<F>, TNotifyEvent>) {
        if (!onPixel) return;
    }
    if (!gridFor(aradius)) return;
    const int side = fside;
    // The square's rows and columns that fall inside clip, in 64 bits so that no sum overflows.
    const int64_t left = int64_t(x) - aradius, top = int64_t(y) - aradius;
    const int i0 = static_cast<int>(std::max<int64_t>(0, clip.Left - left));
    const int i1 = static_cast<int>(std::min<int64_t>(side, clip.Right - left));
    const int j0 = static_cast<int>(std::max<int64_t>(0, clip.Top - top));
    const int j1 = static_cast<int>(std::min<int64_t>(side, clip.Bottom - top));
    if (i0 >= i1 || j0 >= j1) return;
    for (int j = j0; j < j1; ++j) {
        const TglobeCell* row = buf.data() + static_cast<size_t>(j) * side;
        pendingYi = static_cast<int>(top + j);
        for (int i = i0; i < i1; ++i) {
            const TglobeCell c = row[i];
            validPixel = c.lng != globeOffSphere;
            if (validPixel) {
                pendingLong = shiftedLong(c.lng);
                pendingLat = c.lat / 1e6;
            }
            pendingXi = static_cast<int>(left + i);
            onPixel(this);
        }
    }
}
