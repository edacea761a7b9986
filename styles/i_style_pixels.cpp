// Drawing straight into a canvas's pixels: the visible stretches of a context's picture, and
// one-pixel lines and constant-alpha tints set there as the layer's own drawing sets them.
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
    pattern(0);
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

void TcanvasPixels::fillClipped(int y, int x1, int x2, uint32_t colour) {
    uint8_t* row = fbits + y * fstride;
    stretches(y, x1, x2, [&](int a, int b) { run(row, a, b, colour); });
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

// ---- the picture ----

bool directPixelsOn() {
    return directPixels.load(std::memory_order_relaxed);
}

bool pictureSize(TCanvas* canvas, int& width, int& height) {
    width = height = 0;
    if (!canvas) return false;
    const auto bm = static_cast<HBITMAP>(GetCurrentObject(canvas->Handle(), OBJ_BITMAP));
    int depth = 0, rowLength = 0;
    void* bits = nullptr;
    return bm && GetBitmapInfo(bm, width, height, depth, rowLength, bits) && width > 0 && height > 0;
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

} // namespace i_style_internal
