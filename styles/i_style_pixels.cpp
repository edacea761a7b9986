// Drawing straight into a canvas's pixels: the visible stretches of a context's picture, and
// one-pixel lines, wide lines and constant-alpha tints set there as the layer's own drawing sets
// them; the regions of polygons as the layer fills them.
#include "i_style.h"

#include "i_style_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

namespace i_style_internal {

namespace {
std::atomic<bool> directPixels{true};
} // namespace

void SetDirectPixels(bool on) {
    directPixels.store(on, std::memory_order_relaxed);
}

// ---- TcanvasPixels ----

bool TcanvasPixels::take(TCanvas* canvas) {
    fbits = nullptr;
    if (!canvas || !directPixels.load(std::memory_order_relaxed)) return false;
    const HDC dc = canvas->Handle();
    const auto bm = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    int w = 0, h = 0, depth = 0, rowLength = 0;
    void* bits = nullptr;
    if (!bm || !GetBitmapInfo(bm, w, h, depth, rowLength, bits) || !bits || (depth != 24 && depth != 32))
        return false;
    if (GetROP2(dc) != R2_COPYPEN) return false;
    if (GetGraphicsMode(dc) == GM_ADVANCED) {
        XFORM xf{};
        if (!GetWorldTransform(dc, &xf) || xf.eM11 != 1 || xf.eM12 != 0 || xf.eM21 != 0 || xf.eM22 != 1 ||
            xf.eDx != 0 || xf.eDy != 0)
            return false;
    }
    fbpp = depth / 8;
    fstride = rowLength;
    fwidth = w;
    fheight = h;
    fvisible = TRect{0, 0, w, h};
    fbands.clear();
    fx.clear();
    flastBand = 0;
    const HRGN clip = CreateRectRgn(0, 0, 0, 0);
    fclipped = GetClipRgn(dc, clip) == 1;
    if (fclipped) {
        std::vector<TRect> rects(static_cast<size_t>(std::max(0, GetRegionRects(clip, nullptr, 0))));
        GetRegionRects(clip, rects.data(), static_cast<int>(rects.size()));
        // The region's rectangles come in bands of rows, left to right within a band.
        TRect box{w, h, 0, 0};
        for (const TRect& r0 : rects) {
            const TRect r{std::max(r0.Left, 0), std::max(r0.Top, 0), std::min(r0.Right, w),
                          std::min(r0.Bottom, h)};
            if (r.Right <= r.Left || r.Bottom <= r.Top) continue;
            if (fbands.empty() || fbands.back().top != r.Top || fbands.back().bottom != r.Bottom)
                fbands.push_back(Tband{r.Top, r.Bottom, static_cast<uint32_t>(fx.size() / 2), 0});
            fx.push_back(r.Left);
            fx.push_back(r.Right);
            ++fbands.back().count;
            box = TRect{std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                        std::max(box.Bottom, r.Bottom)};
        }
        fvisible = box;
    }
    DeleteObject(clip);
    if (fvisible.Right <= fvisible.Left || fvisible.Bottom <= fvisible.Top) return false;
    fbits = static_cast<uint8_t*>(bits);
    return true;
}

template <class F> void TcanvasPixels::stretches(int y, int x1, int x2, F&& f) {
    if (y < fvisible.Top || y >= fvisible.Bottom) return;
    x1 = std::max(x1, fvisible.Left);
    x2 = std::min(x2, fvisible.Right);
    if (x1 >= x2) return;
    if (!fclipped) {
        f(x1, x2);
        return;
    }
    // Rows mostly come in order (a line's pixels, a box's rows): the last band and its neighbours
    // are tried first.
    auto band = fbands.begin() + static_cast<std::ptrdiff_t>(flastBand);
    if (y >= band->bottom && band + 1 != fbands.end() && y < band[1].bottom) ++band;
    if (y < band->top && band != fbands.begin() && y >= band[-1].top) --band;
    if (y < band->top || y >= band->bottom) {
        band = std::upper_bound(fbands.begin(), fbands.end(), y,
                                [](int row, const Tband& b) { return row < b.bottom; });
        if (band == fbands.end() || y < band->top) return;
    }
    flastBand = static_cast<size_t>(band - fbands.begin());
    for (uint32_t i = 0; i < band->count; ++i) {
        const int a = std::max(x1, fx[2 * (band->first + i)]),
                  b = std::min(x2, fx[2 * (band->first + i) + 1]);
        if (a < b) f(a, b);
    }
}

void TcanvasPixels::fill(int y, int x1, int x2, uint32_t colour) {
    const uint8_t c[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                          static_cast<uint8_t>(colour), 0xFF};
    uint8_t* row = fbits + y * fstride;
    if (fbpp == 4) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, c, 4);
        stretches(y, x1, x2, [&](int a, int b) {
            uint8_t* p = row + 4 * a;
            for (int x = a; x < b; ++x, p += 4) std::memcpy(p, &pixel, 4);
        });
        return;
    }
    stretches(y, x1, x2, [&](int a, int b) {
        uint8_t* p = row + a * 3;
        for (int x = a; x < b; ++x, p += 3) {
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    });
}

void TcanvasPixels::blend(const TRect& box, uint32_t colour, int alpha) {
    // The layer's blend: each channel (source x alpha + destination x (255 - alpha) + 127) / 255,
    // where no sum passes 255 x 255 + 127, and t / 255 is (t + 1 + t / 256) / 256 for every t up to
    // there. The fourth byte of a 32-bit pixel stays (its factor is 255, its source 0).
    const int keep = 255 - alpha;
    uint16_t times[4], add[4];
    for (int ch = 0; ch < 4; ++ch) {
        times[ch] = static_cast<uint16_t>(ch == 3 ? 255 : keep);
        add[ch] = static_cast<uint16_t>(ch == 3 ? 0 : ((colour >> (16 - 8 * ch)) & 0xFF) * alpha + 127);
    }
    // Sixteen bytes at once, a byte a 16-bit lane: 48 bytes hold whole 24- and 32-bit pixels, so
    // three blocks of sixteen take each channel's factor and source at their places.
    using Tbytes = uint8_t __attribute__((vector_size(16)));
    using Tlanes = uint16_t __attribute__((vector_size(32)));
    constexpr int block = 48;
    Tlanes blockTimes[3], blockAdd[3];
    for (int k = 0; k < block; ++k) {
        blockTimes[k / 16][k % 16] = times[k % fbpp];
        blockAdd[k / 16][k % 16] = add[k % fbpp];
    }
    const int top = std::max(box.Top, fvisible.Top), bottom = std::min(box.Bottom, fvisible.Bottom);
    for (int y = top; y < bottom; ++y)
        stretches(y, box.Left, box.Right, [&](int a, int b) {
            uint8_t* p = fbits + y * fstride + a * fbpp;
            const int n = (b - a) * fbpp;
            int j = 0;
            for (; j + block <= n; j += block)
                for (int k = 0; k < 3; ++k) {
                    Tbytes v;
                    std::memcpy(&v, p + j + 16 * k, 16);
                    const Tlanes t = __builtin_convertvector(v, Tlanes) * blockTimes[k] + blockAdd[k];
                    v = __builtin_convertvector((t + 1 + (t >> 8)) >> 8, Tbytes);
                    std::memcpy(p + j + 16 * k, &v, 16);
                }
            for (; j < n; ++j) {
                const int ch = j % fbpp;
                const int t = p[j] * times[ch] + add[ch];
                p[j] = static_cast<uint8_t>((t + 1 + (t >> 8)) >> 8);
            }
        });
}

// ---- polygons' regions ----

bool polygonRegion(const Tpoints& a, const TiList& polys, const TRect& box, const TRect& view, HRGN& region) {
    region = nullptr;
    if (!directPixels.load(std::memory_order_relaxed) || box.Left < 0 || box.Top < 0 ||
        box.Right >= view.Right || box.Bottom >= view.Bottom)
        return false;
    thread_local std::unique_ptr<TBitmap> work;
    thread_local std::vector<uint32_t> data;
    if (!work) {
        work = std::make_unique<TBitmap>();
        work->setPixelFormat(pf32bit);
    }
    if (work->Width() < view.Right || work->Height() < view.Bottom)
        work->SetSize(std::max(work->Width(), view.Right), std::max(work->Height(), view.Bottom));
    if (work->Width() < view.Right || work->Height() < view.Bottom) return false;
    TCanvas* cv = work->Canvas();
    // Black set here: the layer's rectangle fill takes a call a pixel.
    for (int y = box.Top; y <= box.Bottom; ++y)
        std::memset(static_cast<uint8_t*>(work->ScanLine(y)) + 4 * box.Left, 0,
                    4 * static_cast<size_t>(box.Width() + 1));
    cv->Pen.Style = psClear;
    cv->Brush.Color = clWhite;
    cv->Brush.Style = bsSolid;
    if (os)
        os->polygon(cv, a, polys);
    else if (polys.size() > 1)
        PolyPolygon(cv->RequiredState(), a.data(), polys.data(), static_cast<int>(polys.size()));
    else
        cv->Polygon(a);
    // The header and the rectangles of the runs, one a run, as the region data's words.
    constexpr size_t header = sizeof(RGNDATAHEADER) / 4, rect = sizeof(TRect) / 4;
    data.resize(header);
    TRect bound{box.Right + 1, box.Bottom + 1, box.Left, box.Top};
    const auto set = [](const uint8_t* p) { return (p[0] | p[1] | p[2]) != 0; };
    for (int y = box.Top; y <= box.Bottom; ++y) {
        const auto* row = static_cast<const uint8_t*>(work->ScanLine(y));
        for (int x = box.Left; x <= box.Right;) {
            if (!set(row + 4 * x)) {
                ++x;
                continue;
            }
            const int from = x;
            while (x <= box.Right && set(row + 4 * x)) ++x;
            const TRect r{from, y, x, y + 1};
            data.resize(data.size() + rect);
            std::memcpy(data.data() + data.size() - rect, &r, sizeof r);
            bound = TRect{std::min(bound.Left, from), std::min(bound.Top, y), std::max(bound.Right, x),
                          std::max(bound.Bottom, y + 1)};
        }
    }
    const size_t count = (data.size() - header) / rect;
    if (count == 0) return true;
    RGNDATAHEADER head{};
    head.nCount = static_cast<uint32_t>(count);
    head.nRgnSize = static_cast<uint32_t>(sizeof(TRect) * count);
    head.rcBound = bound;
    std::memcpy(data.data(), &head, sizeof head);
    region = ExtCreateRegion(nullptr, static_cast<uint32_t>(4 * data.size()),
                             reinterpret_cast<const RGNDATA*>(data.data()));
    return true;
}

// ---- one-pixel lines ----

namespace {

// A quotient in 16.16 fixed point, cut towards zero.
int64_t fixedQuotient(int64_t x, int64_t y) {
    return x * 65536 / y;
}

} // namespace

void cosmeticLine(TcanvasPixels& px, int x1, int y1, int x2, int y2, uint32_t colour) {
    // The layer's engine first cuts a line to a pixel around its picture (in reals), then steps
    // along the main axis from pixel centre to pixel centre in 16.16 fixed point, from the end
    // where that axis grows, leaving out the pixel of the other end; its ends are in 1/64 pixel.
    double rx1 = x1, ry1 = y1, rx2 = x2, ry2 = y2;
    const double xmin = -1, ymin = -1, xmax = px.width() + 1, ymax = px.height() + 1;
    if (rx1 < xmin) {
        if (rx2 <= xmin) return;
        ry1 += (ry2 - ry1) / (rx2 - rx1) * (xmin - rx1);
        rx1 = xmin;
    } else if (rx1 > xmax) {
        if (rx2 >= xmax) return;
        ry1 += (ry2 - ry1) / (rx2 - rx1) * (xmax - rx1);
        rx1 = xmax;
    }
    if (rx2 < xmin) {
        ry2 += (ry2 - ry1) / (rx2 - rx1) * (xmin - rx2);
        rx2 = xmin;
    } else if (rx2 > xmax) {
        ry2 += (ry2 - ry1) / (rx2 - rx1) * (xmax - rx2);
        rx2 = xmax;
    }
    if (ry1 < ymin) {
        if (ry2 <= ymin) return;
        rx1 += (rx2 - rx1) / (ry2 - ry1) * (ymin - ry1);
        ry1 = ymin;
    } else if (ry1 > ymax) {
        if (ry2 >= ymax) return;
        rx1 += (rx2 - rx1) / (ry2 - ry1) * (ymax - ry1);
        ry1 = ymax;
    }
    if (ry2 < ymin) {
        rx2 += (rx2 - rx1) / (ry2 - ry1) * (ymin - ry2);
        ry2 = ymin;
    } else if (ry2 > ymax) {
        rx2 += (rx2 - rx1) / (ry2 - ry1) * (ymax - ry2);
        ry2 = ymax;
    }
    int64_t a = static_cast<int64_t>(rx1 * 64), b = static_cast<int64_t>(ry1 * 64);
    int64_t c = static_cast<int64_t>(rx2 * 64), d = static_cast<int64_t>(ry2 * 64);
    if (std::abs(c - a) < std::abs(d - b)) {
        if (b > d) {
            std::swap(a, c);
            std::swap(b, d);
        }
        const int64_t xinc = fixedQuotient(c - a, d - b);
        int64_t x = a * 1024;
        int64_t y = (b + 32) >> 6;
        int64_t ys = (d + 32) >> 6;
        if (y == ys) return;
        x += ((y * 64) + (xinc > 0 ? 32 : 0) - b) * xinc >> 6;
        // Only the visible rows: the steps before them are passed over whole.
        const TRect& v = px.visible();
        if (y < v.Top) {
            x += (v.Top - y) * xinc;
            y = v.Top;
        }
        ys = std::min<int64_t>(ys, v.Bottom);
        for (; y < ys; ++y, x += xinc) px.set(static_cast<int>(x >> 16), static_cast<int>(y), colour);
    } else {
        if (c == a) return;
        if (a > c) {
            std::swap(a, c);
            std::swap(b, d);
        }
        const int64_t yinc = fixedQuotient(d - b, c - a);
        int64_t y = b * 1024;
        int64_t x = (a + 32) >> 6;
        int64_t xs = (c + 32) >> 6;
        if (x == xs) return;
        y += ((x * 64) + (yinc > 0 ? 32 : 0) - a) * yinc >> 6;
        const TRect& v = px.visible();
        if (x < v.Left) {
            y += (v.Left - x) * yinc;
            x = v.Left;
        }
        xs = std::min<int64_t>(xs, v.Right);
        for (; x < xs; ++x, y += yinc) px.set(static_cast<int>(x), static_cast<int>(y >> 16), colour);
    }
}

// ---- wide lines ----

namespace {

// The pixels the layer sets for one straight stroke of a wide pen, by rows relative to its start:
// drawn by the layer once for each shape and kept (a map's lines are made of few different steps).
// The engine's strokes are the same at any whole-pixel place away from the picture's top and left
// edges, where its 64ths of a pixel are cut the other way.
struct TstrokeStamp {
    struct Trun {
        int16_t dy, x1, x2; // row, and the pixels [x1, x2) of it
    };
    std::vector<Trun> runs;
};

constexpr int stampSide = 1000; // the longest step stamped, either way
// The widest pen and the sharpest turn (the cosine of the angle between the steps, negated) whose
// joins are drawn here: the engine's round joins are polygons near the pen's disc, whose corners
// show on wider pens and at sharper turns.
constexpr int widestLine = 5;
constexpr double sharpestTurn = 0.866;

// The stamps of this thread, with the number of their runs: some 3 MB, and one line's more, at
// most. Emptied only between lines (a line holds its steps' stamps while it is drawn).
struct TstampCache {
    std::unordered_map<uint64_t, TstrokeStamp> stamps;
    size_t runs = 0;
};
TstampCache& strokeStamps() {
    thread_local TstampCache cache;
    return cache;
}
constexpr size_t mostStamps = 16384, mostRuns = 500000;

// The engine's stroke of the chain of n points (rel, from the stamp's origin), as a path's figure
// or not, its runs within the box (from the origin) kept under the key.
const TstrokeStamp& strokeStamp(uint64_t key, const TPoint* rel, int n, const TRect& keep, int width,
                                bool roundEnds, bool asPath) {
    TstampCache& cache = strokeStamps();
    std::unordered_map<uint64_t, TstrokeStamp>& stamps = cache.stamps;
    thread_local std::unique_ptr<TBitmap> work;
    if (const auto it = stamps.find(key); it != stamps.end()) return it->second;
    TstrokeStamp& st = stamps[key];
    const int margin = width + 4;
    int left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i < n; ++i) {
        left = std::min(left, rel[i].X);
        top = std::min(top, rel[i].Y);
        right = std::max(right, rel[i].X);
        bottom = std::max(bottom, rel[i].Y);
    }
    const int w = right - left + 2 * margin + 1, h = bottom - top + 2 * margin + 1;
    if (!work) {
        work = std::make_unique<TBitmap>();
        work->setPixelFormat(pf24bit);
    }
    if (work->Width() < w || work->Height() < h)
        work->SetSize(std::max(work->Width(), w), std::max(work->Height(), h));
    TCanvas* c = work->Canvas();
    const HDC dc = c->Handle();
    const TRect all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    LOGBRUSH lb{BS_SOLID, 0, 0};
    const HPEN pen = roundEnds ? CreatePen(PS_SOLID, width, 0)
                               : ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_ROUND,
                                              static_cast<uint32_t>(width), &lb, 0, nullptr);
    const HGDIOBJ old = SelectObject(dc, pen);
    const TPoint at{margin - left, margin - top};
    Tpoints line(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = TPoint{at.X + rel[i].X, at.Y + rel[i].Y};
    if (asPath) {
        BeginPath(dc);
        Polyline(dc, line.data(), n);
        EndPath(dc);
        StrokePath(dc);
    } else {
        Polyline(dc, line.data(), n);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    const int fromY = std::max(0, at.Y + keep.Top), toY = std::min(h, at.Y + keep.Bottom);
    const int fromX = std::max(0, at.X + keep.Left), toX = std::min(w, at.X + keep.Right);
    for (int y = fromY; y < toY; ++y) {
        const auto* row = static_cast<const uint8_t*>(work->ScanLine(y));
        for (int x = fromX; x < toX;) {
            if (row[3 * x] != 0) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < toX && row[3 * x] == 0) ++x;
            st.runs.push_back(TstrokeStamp::Trun{static_cast<int16_t>(y - at.Y),
                                                 static_cast<int16_t>(from - at.X),
                                                 static_cast<int16_t>(x - at.X)});
        }
    }
    cache.runs += st.runs.size();
    return st;
}

// One straight step (dx, dy) from its start.
const TstrokeStamp& stepStamp(int dx, int dy, int width, bool roundEnds, bool asPath) {
    const uint64_t key = static_cast<uint64_t>(dx + stampSide) | static_cast<uint64_t>(dy + stampSide) << 11 |
                         static_cast<uint64_t>(width) << 22 | static_cast<uint64_t>(roundEnds) << 29 |
                         static_cast<uint64_t>(asPath) << 30;
    const TPoint rel[2] = {{0, 0}, {dx, dy}};
    const TRect all{-stampSide - 2 * widestLine, -stampSide - 2 * widestLine, stampSide + 2 * widestLine,
                    stampSide + 2 * widestLine};
    return strokeStamp(key, rel, 2, all, width, roundEnds, asPath);
}

// The pixels within reach of the point between the steps (ax, ay) and (bx, by), from that point,
// as the engine strokes the two steps together with flat ends.
const TstrokeStamp& joinStamp(int ax, int ay, int bx, int by, int width, int reach, bool asPath) {
    const uint64_t key = uint64_t{1} << 63 | static_cast<uint64_t>(ax + stampSide) |
                         static_cast<uint64_t>(ay + stampSide) << 11 |
                         static_cast<uint64_t>(bx + stampSide) << 22 |
                         static_cast<uint64_t>(by + stampSide) << 33 | static_cast<uint64_t>(width) << 44 |
                         static_cast<uint64_t>(asPath) << 47;
    const TPoint rel[3] = {{-ax, -ay}, {0, 0}, {bx, by}};
    return strokeStamp(key, rel, 3, TRect{-reach - 1, -reach - 1, reach + 1, reach + 1}, width, false,
                       asPath);
}

} // namespace

namespace {

// Whether the stamp sets the pixel (dx, dy) from its start.
bool stamped(const TstrokeStamp& st, int dx, int dy) {
    auto run = std::lower_bound(st.runs.begin(), st.runs.end(), dy,
                                [](const TstrokeStamp::Trun& r, int row) { return r.dy < row; });
    for (; run != st.runs.end() && run->dy == dy; ++run)
        if (dx >= run->x1 && dx < run->x2) return true;
    return false;
}

} // namespace

bool wideLine(TcanvasPixels& px, const Tpoints& a, int width, bool roundEnds, uint32_t colour, bool asPath) {
    if (a.size() < 2 || width < 2 || width > widestLine) return false;
    const double r = width / 2.0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Away from the picture's top and left edges, and steps that are stamped.
        if (a[i].X < width + 2 || a[i].Y < width + 2 || a[i].X > (1 << 20) || a[i].Y > (1 << 20))
            return false;
        if (i == 0) continue;
        const int dx = a[i].X - a[i - 1].X, dy = a[i].Y - a[i - 1].Y;
        if ((dx == 0 && dy == 0) || std::abs(dx) > stampSide || std::abs(dy) > stampSide) return false;
        // A turn of more than five sixths of a half turn, or at a step shorter than the pen is wide:
        // the engine's join there is its own.
        if (i + 1 < a.size()) {
            const double bx = a[i + 1].X - a[i].X, by = a[i + 1].Y - a[i].Y;
            const double la = std::sqrt(1.0 * dx * dx + 1.0 * dy * dy), lb = std::sqrt(bx * bx + by * by);
            if (la < width || lb < width || dx * bx + dy * by < -sharpestTurn * la * lb) return false;
        }
    }
    if (TstampCache& cache = strokeStamps(); cache.stamps.size() >= mostStamps || cache.runs >= mostRuns) {
        cache.stamps.clear();
        cache.runs = 0;
    }
    std::vector<const TstrokeStamp*> steps(a.size() - 1);
    for (size_t i = 0; i + 1 < a.size(); ++i)
        steps[i] =
            &stepStamp(a[i + 1].X - a[i].X, a[i + 1].Y - a[i].Y, width, roundEnds, asPath && a.size() == 2);
    // The joins (round ends need none: the steps' own ends cover them). On either side of an inner
    // point: where the two steps' edges on that side cross within them (the inner side of a turn),
    // the triangle of their ends and the point; else (the outer side, and both sides of a sharp
    // turn) the pen's disc where it lies beyond the first step's end and before the second's start
    // on that side. A pixel that neither step sets and whose centre lies within a 64th of a pixel
    // of a step's end (the engine's ends are in 64ths of a pixel), or a 32nd of the disc's edge
    // (which it draws as a polygon), is the engine's to decide: then the join's pixels are those of
    // the engine's stroke of the two steps together (a line's pixels near a join are its two
    // steps' and the join's, whatever the rest of the line).
    std::vector<TPoint> joins;
    constexpr double nearEdge = 1.0 / 64, nearArc = 1.0 / 32;
    const int reach = static_cast<int>(std::ceil(r));
    const auto cross = [](double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; };
    for (size_t i = 1; i + 1 < a.size() && !roundEnds; ++i) {
        const TPoint o = a[i];
        const double ax = o.X - a[i - 1].X, ay = o.Y - a[i - 1].Y, bx = a[i + 1].X - o.X,
                     by = a[i + 1].Y - o.Y;
        if (ax * by - ay * bx == 0) continue; // straight on
        const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
        const double n1x = -ay / la * r, n1y = ax / la * r, n2x = -by / lb * r, n2y = bx / lb * r;
        // On each side: whether the edges cross, and the triangle's determinant.
        bool crossing[2];
        double det[2];
        for (int k = 0; k < 2; ++k) {
            const double side = k == 0 ? 1 : -1;
            const double p1x = side * n1x, p1y = side * n1y, p2x = side * n2x, p2y = side * n2y;
            const double s1x = p1x - ax, s1y = p1y - ay, e2x = p2x + bx, e2y = p2y + by;
            const double d1 = cross(p1x - s1x, p1y - s1y, p2x - s1x, p2y - s1y);
            const double d2 = cross(p1x - s1x, p1y - s1y, e2x - s1x, e2y - s1y);
            const double d3 = cross(e2x - p2x, e2y - p2y, s1x - p2x, s1y - p2y);
            const double d4 = cross(e2x - p2x, e2y - p2y, p1x - p2x, p1y - p2y);
            crossing[k] = d1 * d2 <= 0 && d3 * d4 <= 0;
            det[k] = cross(p1x, p1y, p2x, p2y);
        }
        const TPoint from = a[i - 1];
        const size_t joinsBefore = joins.size();
        bool enginesJoin = false;
        for (int y = o.Y - reach - 1; y <= o.Y + reach && !enginesJoin; ++y)
            for (int x = o.X - reach - 1; x <= o.X + reach && !enginesJoin; ++x) {
                const double cx = x + 0.5 - o.X, cy = y + 0.5 - o.Y;
                const double fromCircle = std::sqrt(cx * cx + cy * cy) - r;
                if (fromCircle >= nearArc) continue;
                if (stamped(*steps[i - 1], x - from.X, y - from.Y) || stamped(*steps[i], x - o.X, y - o.Y))
                    continue;
                const double beyond1 = (cx * ax + cy * ay) / la, before2 = -(cx * bx + cy * by) / lb;
                if (std::abs(fromCircle) < nearArc || std::abs(beyond1) < nearEdge ||
                    std::abs(before2) < nearEdge) {
                    enginesJoin = true;
                    continue;
                }
                if (fromCircle > 0) continue;
                bool in = false;
                for (int k = 0; k < 2 && !in; ++k) {
                    const double side = k == 0 ? 1 : -1;
                    const double p1x = side * n1x, p1y = side * n1y, p2x = side * n2x, p2y = side * n2y;
                    if (crossing[k]) {
                        if (det[k] != 0) {
                            const double t1 = cross(cx, cy, p2x, p2y) / det[k],
                                         t2 = cross(p1x, p1y, cx, cy) / det[k];
                            in = t1 >= 0 && t2 >= 0 && t1 + t2 <= 1;
                        }
                    } else {
                        in = beyond1 > 0 && before2 > 0 && cx * (p1x + p2x) + cy * (p1y + p2y) > 0;
                    }
                }
                if (in) joins.push_back(TPoint{x, y});
            }
        if (enginesJoin) {
            joins.resize(joinsBefore);
            const TstrokeStamp& st =
                joinStamp(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx),
                          static_cast<int>(by), width, reach, asPath);
            for (const TstrokeStamp::Trun& run : st.runs)
                for (int x = run.x1; x < run.x2; ++x) joins.push_back(TPoint{o.X + x, o.Y + run.dy});
        }
    }
    const TRect& v = px.visible();
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        const TPoint p = a[i];
        for (const TstrokeStamp::Trun& run : steps[i]->runs) {
            const int y = p.Y + run.dy;
            if (y < v.Top || y >= v.Bottom) continue;
            px.fill(y, p.X + run.x1, p.X + run.x2, colour);
        }
    }
    for (const TPoint& j : joins) px.set(j.X, j.Y, colour);
    return true;
}

} // namespace i_style_internal
