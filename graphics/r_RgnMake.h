#pragma once
// Window regions made from polygons and one-bit pictures, and region outlines turned back into
// pixel rings and world polygons with holes.
//
// A polygon is drawn white on black into a one-bit work bitmap with the ordinary polygon and
// polyline calls; the white pixels are collected row by row as runs, and one region is built from
// all runs in a single ExtCreateRegion call. The other way, the region's border is framed into a
// second one-bit bitmap and followed pixel by pixel into closed rings.
//
// The region a conversion returns is the converter's own: it stays valid until the next conversion
// or the converter's destruction. Select it as a clip (the context copies it) but never delete
// it; CopyRgn gives a copy the caller owns.
#include "gdi.h"
#include "r_base.h"

#include <cstdint>
#include <memory>
#include <vector>

class TBitmap;
class TbitmapMono;
class Tview;

// One run of set pixels: columns x1..x2 (inclusive) of row y.
struct yxxRec {
    int x1 = 0;
    int x2 = 0;
    int y = 0;
};

class TrgnMake : public TkxObject {
    KX_CLASS(TrgnMake, r_RgnMake)
  public:
    TrgnMake();
    ~TrgnMake() override;

    // Points of all rings follow one another in a, polys holds the points of each ring; an empty
    // polys makes all of a one ring.
    HRGN PolyRgn(int width, int height, const Tpoints& a, const TiList& polys);
    HRGN PolyRgn(int minx, int miny, int maxx, int maxy, const Tpoints& a, const TiList& polys);
    // The filled rings (linewidth <= 0) or their outlines linewidth pixels wide, within the box
    // minx..maxx x miny..maxy (its last column and row included), drawn through other combined
    // with mode (a RGN_ code) when other is set. 0 when no pixel is set.
    HRGN PolyRgn(int minx, int miny, int maxx, int maxy, const Tpoints& a, const TiList& polys, HRGN other,
                 int mode, int linewidth);
    // The white pixels of the box (the whole picture without one); black ones with whiteAsBlack.
    HRGN MonoToRgn(TbitmapMono* mono);
    HRGN MonoToRgn(int minx, int miny, int maxx, int maxy, TbitmapMono* mono);
    // The set bits of a one-bit bitmap; a bitmap of another depth gives 0.
    HRGN MonoToRgn(TBitmap* mono);
    HRGN MonoToRgn(int minx, int miny, int maxx, int maxy, TBitmap* mono);
    // Whether pixel (x, y) was set by the last PolyRgn, read from the work bitmap.
    bool ptInRgn(int x, int y);
    // An independent copy of any region, owned by the caller; 0 for no region.
    HRGN CopyRgn(HRGN source);
    // onPixel once for every pixel of the last conversion's runs, at (pendingX, pendingY).
    void ProcessRgn(const TNotifyEvent& onPixel);
    // The region's outline as closed rings of pixel positions (the first point repeated last);
    // false when r is no region.
    bool RgnToXY(HRGN r, TpolyPoints& xy);
    // The region's outline as world polygons with holes through the view; false (polys untouched)
    // when r is no region.
    bool RgnToXY(Tview* view, HRGN r, TpolyPolyXYvalues& polys);
    // A new empty work bitmap of that size unless it has exactly that size already.
    void refreshBm(int width, int height);
    // Row y of bm's pixel memory (rows are top-down here).
    uint8_t* linePt(TBitmap* bm, int y);

    std::vector<yxxRec> yxx; // the runs; its length is limit, the first cnt are valid
    TRect fbox;              // the last PolyRgn box: Left/Top minx/miny, Right/Bottom maxx/maxy
    uint8_t* pt = nullptr;   // row 0 of the bitmap scanned last
    int cnt = 0;
    int limit = 2000;
    int rowL = 0; // bytes per row of the bitmap scanned last
    double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    std::unique_ptr<TBitmap> bm;
    std::unique_ptr<TbitmapMono> mBm;
    HRGN r = nullptr;
    std::vector<uint32_t> rd; // region data: a header and room for limit rectangles
    int pendingX = 0;
    int pendingY = 0;
    bool whiteAsBlack = false;

  private:
    int minRunX = 0, minRunY = 0, maxRunX = 0, maxRunY = 0;
    void allocRd();
    RGNDATA* rgnData() { return reinterpret_cast<RGNDATA*>(rd.data()); }
    void startScan();
    void addRun(int x1, int x2, int y);
    // Runs of one row: bit 7 - (x mod 8) of byte x div 8 of row is pixel x.
    void scanRow(const uint8_t* row, int minx, int maxx, int y);
    HRGN finishScan();
};
