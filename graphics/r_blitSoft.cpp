/*
 * Does raster-code, parallelogram, one-bit and grey blits by reading and writing bitmap bytes
 * pixel by pixel. Each blit wraps the bitmaps selected into its contexts in Surface views, returns
 * false before it draws when one it needs cannot be read, and keeps its loops within the
 * destination picture. Surface hides the pixel depth behind three bytes in blue, green, red order,
 * so the loops need not know it. softBitBlt is softMaskBlt without a mask, and rop3Byte works out
 * the codes that have no shortcut there.
 */
#include "r_blitSoft.h"

#include <algorithm>
#include <cmath>

namespace {

// A view that borrows the bitmap's memory and frees nothing. inside tests the size alone, so
// callers check ok before they use bit, get or put: bits stays null otherwise.
struct Surface {
    int width = 0, height = 0, bpp = 0, rowL = 0;
    uint8_t* bits = nullptr;
    bool ok = false;
    explicit Surface(HBITMAP bm) {
        void* b = nullptr;
        if (bm && GetBitmapInfo(bm, width, height, bpp, rowL, b) && b && (bpp == 1 || bpp == 24 || bpp == 32)) {
            bits = static_cast<uint8_t*>(b);
            ok = true;
        }
    }
    static Surface of(HDC dc) { return Surface(dc ? static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)) : nullptr); }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool bit(int x, int y) const {
        if (!inside(x, y)) return false;
        return bits[static_cast<size_t>(y) * rowL + (x >> 3)] & (0x80 >> (x & 7));
    }
    // Blue, green, red of a pixel; black outside.
    void get(int x, int y, uint8_t* bgr) const {
        bgr[0] = bgr[1] = bgr[2] = 0;
        if (!inside(x, y)) return;
        if (bpp == 1) {
            bgr[0] = bgr[1] = bgr[2] = bit(x, y) ? 255 : 0;
            return;
        }
        const uint8_t* p = bits + static_cast<size_t>(y) * rowL + static_cast<size_t>(x) * (bpp / 8);
        bgr[0] = p[0];
        bgr[1] = p[1];
        bgr[2] = p[2];
    }
    // Writes outside the picture are dropped. At one bit, components adding up to 383 of 765 set
    // the bit and 382 clears it; at 32 bits the fourth byte stays as it was.
    void put(int x, int y, const uint8_t* bgr) {
        if (!inside(x, y)) return;
        if (bpp == 1) {
            uint8_t& b = bits[static_cast<size_t>(y) * rowL + (x >> 3)];
            // A one-bit picture keeps white where the colour is nearer white than black.
            if (bgr[0] + bgr[1] + bgr[2] >= 383)
                b |= static_cast<uint8_t>(0x80 >> (x & 7));
            else
                b &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
            return;
        }
        uint8_t* p = bits + static_cast<size_t>(y) * rowL + static_cast<size_t>(x) * (bpp / 8);
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
    }
};

// The part of (x, y, w, h) that lies on the destination picture.
bool clipToSurface(const Surface& d, int& x0, int& y0, int& x1, int& y1, int x, int y, int w, int h) {
    x0 = std::max(x, 0);
    y0 = std::max(y, 0);
    // Added in 64 bits, so that a large x + w cannot overflow before it is cut. x1 and y1 are one
    // past the last pixel.
    x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + w, d.width));
    y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + h, d.height));
    return x0 < x1 && y0 < y1;
}

// Bit i of a code is the result for p, s, d = bits 2, 1, 0 of i, and 0x33 picks the entries with s
// = 0. For 0xCC the two sides are 0x33 and 0, so the source counts; for 0xF0 both are 0x30.
bool usesSource(uint8_t rop) {
    // The source matters when swapping S changes the result.
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}

} // namespace

uint8_t rop3Byte(uint8_t rop, uint8_t p, uint8_t s, uint8_t d) {
    uint8_t result = 0;
    // The terms of the set bits are joined by OR: 0x88 has bits 3 and 7, so s = 0xF0 and d = 0x3C
    // give 0x30 whatever p is.
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1 << i))) continue;
        result |= static_cast<uint8_t>((i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d));
    }
    return result;
}

bool softMaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask, int mx, int my,
                 uint32_t rop4, COLORREF brush) {
    Surface d = Surface::of(dst);
    if (!d.ok || w <= 0 || h <= 0) return false;
    // With rop4 = 0xAACC0020, fore is 0xCC and back is 0xAA: the source is copied where the mask
    // bit is 1 and the destination kept where it is 0.
    const uint8_t fore = (rop4 >> 16) & 0xFF;
    const uint8_t back = mask ? (rop4 >> 24) & 0xFF : fore;
    const Surface s = Surface::of(src);
    if ((usesSource(fore) || usesSource(back)) && !s.ok) return false;
    const Surface m(mask);
    if (mask && !m.ok) return false;
    int x0, y0, x1, y1;
    if (!clipToSurface(d, x0, y0, x1, y1, x, y, w, h)) return true;
    const uint8_t pat[3] = {GetBValue(brush), GetGValue(brush), GetRValue(brush)};
    uint8_t sp[3], dp[3], out[3];
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            const uint8_t rop = mask && !m.bit(mx + xx - x, my + yy - y) ? back : fore;
            // The masks' usual codes keep, copy or paint; only the others are worked out bitwise.
            if (rop == 0xAA) continue;
            if (s.ok) s.get(sx + xx - x, sy + yy - y, sp);
            if (rop == 0xCC) {
                d.put(xx, yy, sp);
                continue;
            }
            if (rop == 0xF0) {
                d.put(xx, yy, pat);
                continue;
            }
            d.get(xx, yy, dp);
            // sp is unset without a source. Zero can stand in for it, because the check at the top
            // refused codes that depend on the source.
            for (int c = 0; c < 3; ++c) out[c] = rop3Byte(rop, pat[c], s.ok ? sp[c] : 0, dp[c]);
            d.put(xx, yy, out);
        }
    return true;
}

bool softBitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop3) {
    return softMaskBlt(dst, x, y, w, h, src, sx, sy, nullptr, 0, 0, rop3, 0);
}

bool softPlgBlt(HDC dst, const TPoint* pts, HDC src, int sx, int sy, int w, int h, HBITMAP mask, int mx, int my) {
    Surface d = Surface::of(dst);
    const Surface s = Surface::of(src);
    const Surface m(mask);
    if (!d.ok || !s.ok || !pts || w <= 0 || h <= 0 || (mask && !m.ok)) return false;
    // Destination = p0 + u * (p1 - p0) + v * (p2 - p0), with u, v in [0, 1); solved for each pixel.
    const double ax = pts[1].X - pts[0].X, ay = pts[1].Y - pts[0].Y;
    const double bx = pts[2].X - pts[0].X, by = pts[2].Y - pts[0].Y;
    const double det = ax * by - ay * bx;
    if (det == 0) return false;
    const double xs[] = {0.0 + pts[0].X, 0.0 + pts[1].X, 0.0 + pts[2].X, pts[1].X + bx};
    const double ys[] = {0.0 + pts[0].Y, 0.0 + pts[1].Y, 0.0 + pts[2].Y, pts[1].Y + by};
    int x0 = static_cast<int>(std::floor(*std::min_element(xs, xs + 4)));
    int y0 = static_cast<int>(std::floor(*std::min_element(ys, ys + 4)));
    int x1 = static_cast<int>(std::ceil(*std::max_element(xs, xs + 4)));
    int y1 = static_cast<int>(std::ceil(*std::max_element(ys, ys + 4)));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, d.width);
    y1 = std::min(y1, d.height);
    uint8_t px[3];
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            // Tests the pixel's centre. With corners (10,10), (20,10), (10,20), pixel (12,15) has
            // qx = 2.5 and qy = 5.5, so u = 0.25 and v = 0.55; a 4 x 4 source then gives cx = 1,
            // cy = 2.
            const double qx = xx + 0.5 - pts[0].X, qy = yy + 0.5 - pts[0].Y;
            const double u = (qx * by - qy * bx) / det;
            const double v = (ax * qy - ay * qx) / det;
            if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
            const int cx = static_cast<int>(u * w), cy = static_cast<int>(v * h);
            if (mask && !m.bit(mx + cx, my + cy)) continue;
            s.get(sx + cx, sy + cy, px);
            d.put(xx, yy, px);
        }
    return true;
}

bool softColourToMono(HDC monoDst, int x, int y, int w, int h, HDC src, int sx, int sy, COLORREF background) {
    Surface d = Surface::of(monoDst);
    const Surface s = Surface::of(src);
    if (!d.ok || !s.ok || d.bpp != 1) return false;
    int x0, y0, x1, y1;
    if (!clipToSurface(d, x0, y0, x1, y1, x, y, w, h)) return true;
    const uint8_t bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    uint8_t px[3];
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            s.get(sx + xx - x, sy + yy - y, px);
            // The inside test is needed because get returns black outside the source, which would
            // pass for a black background.
            const bool isBg = s.inside(sx + xx - x, sy + yy - y) && px[0] == bg[0] && px[1] == bg[1] && px[2] == bg[2];
            d.put(xx, yy, isBg ? white : black);
        }
    return true;
}

bool softGrey(HDC dc, int x, int y, int w, int h) {
    Surface d = Surface::of(dc);
    if (!d.ok) return false;
    int x0, y0, x1, y1;
    if (!clipToSurface(d, x0, y0, x1, y1, x, y, w, h)) return true;
    uint8_t px[3];
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            d.get(xx, yy, px);
            // A sum of thirds never ends in one half, so there are no ties: 10, 20, 31 give 20.33,
            // stored as 20.
            const auto g = static_cast<uint8_t>(std::nearbyint((px[0] + px[1] + px[2]) / 3.0));
            px[0] = px[1] = px[2] = g;
            d.put(xx, yy, px);
        }
    return true;
}
