/*
 * Turns pictures into Windows regions and regions back into outlines. Polygons are painted white
 * on a black one-bit work bitmap; that bitmap, or one the caller passes, is scanned row by row
 * into horizontal runs, and the runs become the rectangles of one region. The region is held in r
 * until the next scan or the destructor deletes it, so a returned handle is only borrowed. The
 * runs stay for replaying pixel by pixel, and the work bitmap stays for point tests. The way back
 * frames a region in a second bitmap and walks each border into a closed ring, in pixels or in
 * world coordinates.
 */
#include "r_RgnMake.h"

#include "graphics.h"
#include "r_Geom.h"
#include "r_bitmapRaw.h"

#include <algorithm>
#include <cstring>

namespace {

// Numbered clockwise with y growing downwards, so (d + 1) % 4 is a right turn and (d + 3) % 4 a
// left turn. RgnToXY's walk relies on this order, and stepX and stepY are indexed by it.
enum Direction { east = 0, south = 1, west = 2, north = 3 };
constexpr int stepX[4] = {1, 0, -1, 0};
constexpr int stepY[4] = {0, 1, 0, -1};

// The rings' point counts are not negative and lie within the points given.
bool ringsWithin(const Tpoints& a, const TiList& polys) {
    // Summed in 64 bits so that large counts cannot wrap round and pass the test.
    int64_t sum = 0;
    for (const int n : polys) {
        if (n < 0) return false;
        sum += n;
    }
    return sum <= static_cast<int64_t>(a.size());
}

} // namespace

// yxx and rd are both sized by limit and must grow together, as addRun does, since finishScan
// writes one rectangle into rd for each run in yxx.
TrgnMake::TrgnMake() {
    yxx.resize(static_cast<size_t>(limit));
    allocRd();
    bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf1bit);
    mBm = std::make_unique<TbitmapMono>();
}

// Deletes the last region made, so its handle ends with this object. A caller who needs it longer
// takes a copy with CopyRgn.
TrgnMake::~TrgnMake() {
    if (os) {
        os->unassign(mBm);
        os->unassign(bm);
    }
    if (r) DeleteObject(r);
}

// Room for a header and limit rectangles, 36 + 16 x limit bytes as callers of the region data
// size it, in words so that the header is aligned.
void TrgnMake::allocRd() {
    // The + 3 rounds up to whole words: with limit 500 and a 36-byte header, 8036 bytes become
    // 2009 words. The old contents are lost, which is harmless while runs are still being
    // gathered, as rd is filled only in finishScan.
    rd.assign((sizeof(RGNDATA) + sizeof(TRect) * static_cast<size_t>(limit) + 3) / 4, 0);
}

// A bitmap already of this size is kept with its pixels; any other size gives a new bitmap, and
// the polygon that ptInRgn would have tested is gone.
void TrgnMake::refreshBm(int width, int height) {
    if (bm && bm->Width() == width && bm->Height() == height) return;
    if (os)
        os->unassign(bm);
    else
        bm.reset();
    bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf1bit);
    bm->SetSize(width, height);
}

uint8_t* TrgnMake::linePt(TBitmap* b, int y) {
    return b ? static_cast<uint8_t*>(b->ScanLine(y)) : nullptr;
}

// ---- polygons ----

HRGN TrgnMake::PolyRgn(int width, int height, const Tpoints& a, const TiList& polys) {
    return PolyRgn(0, 0, width - 1, height - 1, a, polys, nullptr, 0, 0);
}

HRGN TrgnMake::PolyRgn(int minx, int miny, int maxx, int maxy, const Tpoints& a, const TiList& polys) {
    return PolyRgn(minx, miny, maxx, maxy, a, polys, nullptr, 0, 0);
}

// The box is inclusive on all four sides. A linewidth of 0 or less fills the polygons; a larger
// one draws their lines with that width. When other is given, it is combined with the clipping by
// mode, so it limits what is painted. It may be the region returned last, because r is deleted
// only when the scan starts, after the drawing is done.
HRGN TrgnMake::PolyRgn(int minx, int miny, int maxx, int maxy, const Tpoints& a, const TiList& polys,
                       HRGN other, int mode, int linewidth) {
    if (!bm) refreshBm(0, 0);
    // The work bitmap grows to hold the box and never shrinks here; one that cannot be made that
    // large stays as it is and the box is cut to it.
    const int64_t needW = std::max<int64_t>(bm->Width(), int64_t{maxx} + 1);
    const int64_t needH = std::max<int64_t>(bm->Height(), int64_t{maxy} + 1);
    if (needW != bm->Width() || needH != bm->Height())
        if (needW <= INT32_MAX && needH <= INT32_MAX)
            bm->SetSize(static_cast<int>(needW), static_cast<int>(needH));
    // Kept for ptInRgn, as an inclusive box, while FillRect leaves out the right and bottom edges
    // and so gets maxx + 1 and maxy + 1 below.
    fbox = Rect(minx, miny, maxx, maxy);
    TCanvas* cv = bm->Canvas();
    HDC dc = bm->dc();
    const TRect box = Rect(minx, miny, static_cast<int>(std::min<int64_t>(int64_t{maxx} + 1, INT32_MAX)),
                           static_cast<int>(std::min<int64_t>(int64_t{maxy} + 1, INT32_MAX)));
    // Cleared before the clip region is selected; otherwise old pixels outside the clip would
    // survive and be scanned into the result.
    FillRect(dc, &box, GetStockObject(BLACK_BRUSH));
    if (other) ExtSelectClipRgn(dc, other, mode);
    if (linewidth <= 0) {
        cv->Pen.Style = psClear;
        cv->Brush.Color = clWhite;
        cv->Brush.Style = bsSolid;
        if (os) {
            os->polygon(cv, a, polys);
        } else if (ringsWithin(a, polys) && !a.empty()) {
            // Without the environment object, the same calls straight on the context.
            if (polys.size() > 1)
                PolyPolygon(cv->RequiredState(), a.data(), polys.data(), static_cast<int>(polys.size()));
            else
                cv->Polygon(a);
        }
    } else {
        cv->Pen.Style = psSolid;
        cv->Pen.Color = clWhite;
        cv->Pen.Width = linewidth;
        cv->Brush.Style = bsClear;
        if (polys.empty()) {
            cv->Polyline(a);
        } else {
            if (ringsWithin(a, polys)) {
                // PolyPolyline takes unsigned counts; ringsWithin has already refused negative
                // ones. It does not join a ring's last point to its first, so a closed outline
                // must repeat the first point.
                const std::vector<uint32_t> counts(polys.begin(), polys.end());
                PolyPolyline(cv->RequiredState(), a.data(), counts.data(), static_cast<int>(counts.size()));
            }
        }
    }
    // The work bitmap's context is used again, so a clip left in place would cut the next polygon
    // too.
    if (other) SelectClipRgn(dc, nullptr);
    return MonoToRgn(minx, miny, maxx, maxy, bm.get());
}

// Reads the work bitmap, not r, so it answers for the last polygon drawn even after another bitmap
// has been scanned. The second test is needed because fbox may reach beyond a bitmap that could
// not grow.
bool TrgnMake::ptInRgn(int x, int y) {
    if (x < fbox.Left || x > fbox.Right || y < fbox.Top || y > fbox.Bottom) return false;
    if (!bm || x < 0 || y < 0 || x >= bm->Width() || y >= bm->Height()) return false;
    const uint8_t* row = linePt(bm.get(), y);
    // The leftmost pixel is the high bit of its byte: x = 10 is byte 1, mask 0x20.
    return row && (row[x / 8] & (0x80 >> (x % 8)));
}

// ---- bitmaps ----

void TrgnMake::startScan() {
    // Each scan starts by deleting the previous region, so a handle returned earlier must no
    // longer be used. r stays null if no run is found.
    setproc("doMonotoRgn");
    seterr("a");
    if (r) DeleteObject(r);
    r = nullptr;
    cnt = 0;
    seterr("b");
}

// Both x1 and x2 belong to the run. The bounds are gathered here so that finishScan need not go
// through the runs again for them.
void TrgnMake::addRun(int x1, int x2, int y) {
    if (cnt == limit) {
        limit += 500;
        yxx.resize(static_cast<size_t>(limit));
        allocRd();
    }
    yxx[static_cast<size_t>(cnt)] = yxxRec{x1, x2, y};
    if (cnt == 0) {
        minRunX = x1;
        maxRunX = x2;
        minRunY = maxRunY = y;
    } else {
        minRunX = std::min(minRunX, x1);
        maxRunX = std::max(maxRunX, x2);
        minRunY = std::min(minRunY, y);
        maxRunY = std::max(maxRunY, y);
    }
    ++cnt;
}

// Needs minx of at least 0 and a row that reaches maxx; both MonoToRgn forms cut the box first.
// With minx 0 and maxx 7, the byte 0x3C gives one run from 2 to 5, recorded when the clear bit at
// 6 is met. whiteAsBlack inverts each byte, so the clear bits form the runs instead.
void TrgnMake::scanRow(const uint8_t* row, int minx, int maxx, int y) {
    const uint8_t flip = whiteAsBlack ? 0xFF : 0x00;
    bool inRun = false;
    int start = minx;
    int x = minx;
    while (x <= maxx) {
        const uint8_t byte = row[x / 8] ^ flip;
        // Whole bytes that change nothing are passed at once.
        if (x % 8 == 0 && x + 7 <= maxx && byte == (inRun ? 0xFF : 0x00)) {
            // inRun and start stay as they are, so a run may span many skipped bytes. A last byte
            // that reaches beyond maxx is read bit by bit, keeping its padding out.
            x += 8;
            continue;
        }
        const bool set = byte & (0x80 >> (x % 8));
        if (set && !inRun) {
            inRun = true;
            start = x;
        } else if (!set && inRun) {
            inRun = false;
            addRun(start, x - 1, y);
        }
        ++x;
    }
    // A run touching the right edge has no clear bit after it to end it.
    if (inRun) addRun(start, maxx, y);
}

// One region of all runs, one rectangle a run, in a single call.
HRGN TrgnMake::finishScan() {
    // Without runs the result is a null handle, not an empty region.
    if (cnt > 0) {
        RGNDATA* d = rgnData();
        d->rdh = RGNDATAHEADER{};
        d->rdh.nCount = static_cast<uint32_t>(cnt);
        d->rdh.nRgnSize = static_cast<uint32_t>(sizeof(TRect)) * static_cast<uint32_t>(cnt);
        d->rdh.rcBound = Rect(minRunX, minRunY, maxRunX + 1, maxRunY + 1);
        TRect* rects = d->rects();
        for (int i = 0; i < cnt; ++i) {
            const yxxRec& run = yxx[static_cast<size_t>(i)];
            // Region rectangles leave out their right and bottom edges: a run from 2 to 5 on row 7
            // becomes (2, 7, 6, 8).
            rects[i] = Rect(run.x1, run.y, run.x2 + 1, run.y + 1);
        }
        r = ExtCreateRegion(nullptr, static_cast<uint32_t>(sizeof(RGNDATA) + sizeof(TRect) * cnt), d);
    }
    setproc("");
    return r;
}

HRGN TrgnMake::MonoToRgn(TbitmapMono* mono) {
    // A null bitmap gives -1 as the last column and row, so nothing is scanned and the result is
    // null.
    return MonoToRgn(0, 0, (mono ? mono->width() : 0) - 1, (mono ? mono->height() : 0) - 1, mono);
}

HRGN TrgnMake::MonoToRgn(int minx, int miny, int maxx, int maxy, TbitmapMono* mono) {
    startScan();
    if (mono) {
        minx = std::max(minx, 0);
        miny = std::max(miny, 0);
        maxx = std::min(maxx, mono->width() - 1);
        maxy = std::min(maxy, mono->height() - 1);
        seterr("c");
        for (int y = miny; y <= maxy; ++y) {
            const uint8_t* row = mono->getRow(y);
            if (row) scanRow(row, minx, maxx, y);
        }
    }
    return finishScan();
}

HRGN TrgnMake::MonoToRgn(TBitmap* mono) {
    return MonoToRgn(0, 0, (mono ? mono->Width() : 0) - 1, (mono ? mono->Height() : 0) - 1, mono);
}

HRGN TrgnMake::MonoToRgn(int minx, int miny, int maxx, int maxy, TBitmap* mono) {
    startScan();
    // Only one-bit pixel memory is read bit by bit.
    if (mono && mono->PixelFormat() == pf1bit && !mono->Empty()) {
        minx = std::max(minx, 0);
        miny = std::max(miny, 0);
        maxx = std::min(maxx, mono->Width() - 1);
        maxy = std::min(maxy, mono->Height() - 1);
        pt = linePt(mono, 0);
        rowL = mono->Width() / 8 + (mono->Width() % 8 > 0 ? 1 : 0);
        // Scan lines are padded to a multiple of four bytes: a width of 33 needs 5 bytes and takes
        // 8.
        rowL = (rowL + 3) / 4 * 4;
        seterr("c");
        for (int y = miny; y <= maxy; ++y) {
            const uint8_t* row = linePt(mono, y);
            if (row) scanRow(row, minx, maxx, y);
        }
    }
    return finishScan();
}

// The copy belongs to the caller and is not tied to r. The first call asks only for the size; null
// comes back when the region's data cannot be read.
HRGN TrgnMake::CopyRgn(HRGN source) {
    const uint32_t size = GetRegionData(source, 0, nullptr);
    if (size == 0) return nullptr;
    std::vector<uint32_t> buffer((size + 3) / 4);
    auto* d = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(source, size, d) == 0) return nullptr;
    return ExtCreateRegion(nullptr, size, d);
}

void TrgnMake::ProcessRgn(const TNotifyEvent& onPixel) {
    if (!onPixel) return;
    for (int i = 0; i < cnt; ++i) {
        // Copied, so that a handler whose work makes yxx grow does not pull the run away during
        // the loop.
        const yxxRec run = yxx[static_cast<size_t>(i)];
        // The handler receives only this object, so the pixel's position is set before each call.
        pendingY = run.y;
        for (int x = run.x1; x <= run.x2; ++x) {
            pendingX = x;
            onPixel(this);
        }
    }
}

// ---- outlines ----

bool TrgnMake::RgnToXY(HRGN rgn, TpolyPoints& xy) {
    TRect box;
    // A failure leaves xy untouched, whereas an empty region succeeds with no rings.
    if (GetRgnBox(rgn, &box) == ERROR) return false;
    xy.clear();
    if (box.IsEmpty()) return true;
    if (!mBm) mBm = std::make_unique<TbitmapMono>();
    const int needW = std::max(mBm->width(), box.Right + 1), needH = std::max(mBm->height(), box.Bottom + 1);
    if (needW != mBm->width() || needH != mBm->height()) mBm->setSize(needW, needH);
    mBm->fillBlack();
    // Leaves only a border one pixel wide, including the borders of holes, so each outline can be
    // followed as a path of white pixels.
    FrameRgn(mBm->dc(), rgn, GetStockObject(WHITE_BRUSH), 1, 1);
    // A walk goes round the border once; (pixel, direction) states bound it all the same.
    const int64_t maxSteps = 4 * int64_t{box.Width() + 1} * (box.Height() + 1) + 4;
    auto inside = [&](int x, int y) {
        return x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
    };
    for (int y = box.Top; y < box.Bottom; ++y) {
        const uint8_t* row = mBm->getRow(y);
        if (!row) continue;
        for (int x = std::max(box.Left, 0); x < box.Right; ++x) {
            if (x % 8 == 0 && row[x / 8] == 0) {
                x += 7;
                continue;
            }
            if (!(row[x / 8] & (0x80 >> (x % 8)))) continue;
            Tpoints ring = {Point(x, y)};
            TPoint current = Point(x, y);
            // The scan runs from the top left, so a walk starts at the topmost row of its border.
            // Facing north makes it try north, east, south, then west.
            int direction = north;
            bool aborted = false;
            int64_t steps = 0;
            do {
                bool moved = false;
                for (int k = 0; k < 4 && !moved; ++k) {
                    const int d = (direction + k) % 4;
                    const int nx = current.X + stepX[d], ny = current.Y + stepY[d];
                    if (inside(nx, ny) && mBm->isWhite(nx, ny)) {
                        current = Point(nx, ny);
                        ring.push_back(current);
                        // The next step tries a left turn first, then straight on, right and back,
                        // which keeps the walk on one side of the border. After a step east the
                        // order is north, east, south, west.
                        direction = (d + 3) % 4;
                        moved = true;
                    }
                }
                aborted = !moved || ++steps > maxSteps;
            } while (!aborted && !(current.X == x && current.Y == y));
            // The start point is stored again on return, so rings are closed: a 3 x 3 frame gives
            // 9 points. Two lone pixels give only 3 and are dropped, and a single pixel cannot
            // move at all.
            if (aborted || ring.size() <= 3) continue;
            // Erased so that the scan, still running over the same rows, does not start on this
            // ring again.
            for (const TPoint& p : ring) mBm->setPixel(p.X, p.Y, false);
            xy.push_back(std::move(ring));
        }
    }
    return true;
}

bool TrgnMake::RgnToXY(Tview* view, HRGN rgn, TpolyPolyXYvalues& polys) {
    TpolyPoints pixels;
    if (!view || !RgnToXY(rgn, pixels)) return false;
    TpolyXyValues rings(pixels.size());
    bool first = true;
    for (size_t i = 0; i < pixels.size(); ++i) {
        rings[i].resize(pixels[i].size());
        for (size_t k = 0; k < pixels[i].size(); ++k) {
            xyrec& w = rings[i][k];
            view->worldXY(w.x, w.y, pixels[i][k].X, pixels[i][k].Y);
            // The first point starts the bounds, which cover every traced point, including those
            // removed below. With no rings the earlier bounds remain.
            if (first) {
                fx1 = fx2 = w.x;
                fy1 = fy2 = w.y;
                first = false;
            }
            fx1 = std::min(fx1, w.x);
            fx2 = std::max(fx2, w.x);
            fy1 = std::min(fy1, w.y);
            fy2 = std::max(fy2, w.y);
        }
    }
    if (!lineman) lineman = new TlineMan();
    for (Txyvalues& ring : rings) {
        lineman->eliminateDuplicates(ring);
        lineman->eliminateSpikes(ring);
    }
    // A ring left with points but no extent across (all on one vertical) has nothing inside it and
    // no point to test for its parent: it goes. A ring emptied altogether stays, as the polygon of
    // a line one pixel wide.
    std::erase_if(rings, [](const Txyvalues& ring) {
        return !ring.empty() &&
               std::all_of(ring.begin(), ring.end(), [&](const xyrec& p) { return p.x == ring[0].x; });
    });
    lineman->ParentPolys(rings, polys, false);
    return true;
}
