/*
 * Draws a picture, from a bitmap or a raw 24-bit block, scaled onto a canvas or 24-bit bitmap,
 * with optional tinting, lightening and fading through a mask. The scaling Draw overloads pack
 * their source into a Tsource and end in doDraw, which copies at equal width, lets GDI stretch up
 * to multiplyLimit, and beyond that interpolates the visible part itself. TmaskBase decides the
 * effect per pixel; its start must run after the settings change and before ProcessPixel. temp2
 * holds the picture being prepared and temp a raw block about to be stretched; both are kept
 * between calls and only grow.
 */
#include "r_bmSmooth.h"

#include "gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Clamps as well as rounds, so callers may pass results outside 0..255. In the default rounding
// mode halves go to the even number: 177.5 gives 178, 2.5 gives 2.
uint8_t roundByte(double v) {
    const double r = std::nearbyint(v);
    return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// Without flag the pixel turns grey and cr, cg, cb are ignored. With it the grey runs from the
// colour (at black) to white: cr = 100 and grey = 51 give 155 * 51 / 255 + 100 = 131.
void twoTone(bool flag, int cr, int cg, int cb, uint8_t& r, uint8_t& g, uint8_t& b) {
    const int grey = (r + g + b) / 3;
    if (!flag) {
        r = g = b = static_cast<uint8_t>(grey);
        return;
    }
    r = roundByte((255.0 - cr) * grey / 255 + cr);
    g = roundByte((255.0 - cg) * grey / 255 + cg);
    b = roundByte((255.0 - cb) * grey / 255 + cb);
}

// p is the share of the pixel's distance from white that is kept: 100 changes nothing, 0 gives
// white, and 40 turns 155 into 215.
void lighten(int p, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = roundByte(p * (r - 255.0) / 100 + 255);
    g = roundByte(p * (g - 255.0) / 100 + 255);
    b = roundByte(p * (b - 255.0) / 100 + 255);
}

// p is the weight of the incoming r, g, b over the background cr, cg, cb: 200 over 100 at 25 gives
// 125, and at 0 the background remains.
void fade(int p, uint8_t cr, uint8_t cg, uint8_t cb, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = roundByte(p * (static_cast<double>(r) - cr) / 100 + cr);
    g = roundByte(p * (static_cast<double>(g) - cg) / 100 + cg);
    b = roundByte(p * (static_cast<double>(b) - cb) / 100 + cb);
}

// Red is in the lowest byte. Zero and negative values mean no colour, so pure black cannot be
// chosen; the -1 parts go unused, as twoTone gets its flag from the same colour > 0 test.
void splitColour(int colour, int& r, int& g, int& b) {
    if (colour <= 0) {
        r = g = b = -1;
        return;
    }
    r = colour & 0xFF;
    g = (colour >> 8) & 0xFF;
    b = (colour >> 16) & 0xFF;
}

// Row length of a 24-bit picture of width w.
int rowLength24(int w) {
    // Rounds up to a multiple of 4 bytes: 5 pixels take 15 bytes and give a row of 16.
    return (w * 3 + 3) & ~3;
}

} // namespace

// Puts the settings back to their defaults but carries isVector over.
void clear(maskRec& m) {
    const bool isVector = m.isVector;
    m = maskRec{};
    m.isVector = isVector;
}

// ---- TmaskBase ----

TmaskBase::TmaskBase() {
    clear();
}

// The mask bitmap and the onPixel callback stay set, so maskUsed can still return true after this.
void TmaskBase::clear() {
    ::clear(m);
    pt0 = nullptr;
}

// Tells doDraw and Draw whether they may take the plain copy paths. The outer settings are not
// asked about, because ProcessPixel reads them only when fmono or onPixel is set, which already
// gives true.
bool TmaskBase::maskUsed() const {
    return fmono || onPixel || m.grey || m.whiteIsTransparent || m.opacity < 100 || m.intensity < 100 ||
           m.monoColour > 0;
}

// Caches the colour parts that ProcessPixel passes to twoTone. A change of monoColour or
// outMonoColour has no effect on them until this runs again.
void TmaskBase::start() {
    splitColour(m.monoColour, mr, mg, mb);
    splitColour(m.outMonoColour, mor, mog, mob);
}

// Keeps the pointer, not a copy, and isWhite reads the bitmap through it, so the bitmap must live
// as long as it is set here. Null removes the mask. A one-bit row of 35 pixels takes 5 bytes,
// padded to 8.
void TmaskBase::setMono(TBitmap* Value) {
    fmono = Value;
    if (!fmono) return;
    pt0 = static_cast<uint8_t*>(fmono->ScanLine(0));
    rowL = ((fmono->Width() + 7) / 8 + 3) & ~3;
}

// White means inside the mask; with no mask that is everywhere. The callback goes before the
// bitmap: it finds the position in pendingCol and pendingRow and answers in pendingWhite, which
// keeps its old value if not set. Positions beyond the bitmap count as outside.
bool TmaskBase::isWhite(int col, int row) {
    if (!fmono && !onPixel) return true;
    pendingCol = col;
    pendingRow = row;
    if (onPixel) {
        onPixel(this);
        return pendingWhite;
    }
    if (col < 0 || row < 0 || col >= fmono->Width() || row >= fmono->Height()) return false;
    const auto* line = static_cast<const uint8_t*>(fmono->ScanLine(row));
    return line && (line[col / 8] >> (7 - col % 8) & 1) != 0;
}

// r, g, b bring in the source pixel and take out the result. The white test comes first so that it
// sees the untinted source; tone, lightening and fading follow in that order. At intensity 50 and
// opacity 50 over black, a component of 100 becomes 178 and then 89.
void TmaskBase::ProcessPixel(int col, int row, uint8_t currentR, uint8_t currentG, uint8_t currentB,
                             uint8_t& r, uint8_t& g, uint8_t& b) {
    if (m.whiteIsTransparent && r >= m.whiteLimit && g >= m.whiteLimit && b >= m.whiteLimit) {
        r = currentR;
        g = currentG;
        b = currentB;
        return;
    }
    int opacity = m.opacity;
    if (!fmono && !onPixel) {
        if (m.grey || m.monoColour > 0) twoTone(m.monoColour > 0, mr, mg, mb, r, g, b);
        // isVector holds back the lightening in this branch alone; with a mask or callback it is
        // not looked at.
        if (!m.isVector && m.intensity < 100) lighten(m.intensity, r, g, b);
    } else if (!isWhite(col, row)) {
        // Outside the mask the tint needs outergrey as well: outMonoColour alone does nothing
        // here, while inside either setting is enough.
        if (m.outergrey) twoTone(m.outMonoColour > 0, mor, mog, mob, r, g, b);
        if (m.outerIntensity < 100) lighten(m.outerIntensity, r, g, b);
        opacity = m.outerOpacity;
    } else {
        if (m.grey || m.monoColour > 0) twoTone(m.monoColour > 0, mr, mg, mb, r, g, b);
        if (m.intensity < 100) lighten(m.intensity, r, g, b);
    }
    if (opacity < 100) fade(opacity, currentR, currentG, currentB, r, g, b);
}

// ---- TbmSmooth ----

// The rows of a 24-bit picture, row 0 at the top.
struct TbmSmooth::Tpixels {
    uint8_t* pt0 = nullptr;
    int rowL = 0;
    int width = 0;
    int height = 0;
    HDC dc = nullptr;
    [[nodiscard]] bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    [[nodiscard]] uint8_t* at(int x, int y) const { return pt0 + static_cast<intptr_t>(rowL) * y + x * 3; }
};

// Exactly one of bm and buf is meant to be set, and bm wins. rowL belongs to buf; width and height
// are the area to draw, which may be larger than the bitmap.
struct TbmSmooth::Tsource {
    TBitmap* bm = nullptr; // or the raw block:
    const uint8_t* buf = nullptr;
    int rowL = 0;
    int width = 0;
    int height = 0;
};

namespace {

// A 24-bit bitmap's rows; none for an empty bitmap or another depth.
bool pixelsOf(TBitmap* bm, uint8_t*& pt0, int& rowL) {
    if (!bm || bm->Empty() || bm->PixelFormat() != pf24bit) return false;
    pt0 = static_cast<uint8_t*>(bm->ScanLine(0));
    rowL = rowLength24(bm->Width());
    return pt0 != nullptr;
}

// The first rows of a raw 24-bit block, width pixels each, laid into rows of dstL bytes.
void copyRows(uint8_t* dst, int dstL, const uint8_t* src, int srcL, int rows, int width) {
    for (int i = 0; i < rows; ++i)
        std::memcpy(dst + static_cast<intptr_t>(dstL) * i, src + static_cast<intptr_t>(srcL) * i,
                    static_cast<size_t>(width) * 3);
}

} // namespace

TbmSmooth::TbmSmooth() {
    fmask = std::make_unique<TmaskBase>();
    temp2 = std::make_unique<TBitmap>();
    temp2->setPixelFormat(pf24bit);
    temp = std::make_unique<TBitmap>();
    temp->setPixelFormat(pf24bit);
}

TbmSmooth::~TbmSmooth() {
    // Runs while the three objects still exist, since members are destroyed after this body.
    if (os) {
        os->unassign(temp2, false);
        os->unassign(temp, false);
        os->unassign(fmask, false);
    }
}

// Each side grows on its own and never shrinks: 100 x 50 asked for 80 x 60 becomes 100 x 60. The
// work bitmap can thus be wider than the picture in it, and callers fetch its row pointer and
// length afterwards.
void TbmSmooth::grow(TBitmap* bm, int w, int h) {
    if (bm->Width() < w || bm->Height() < h) bm->SetSize(std::max(w, bm->Width()), std::max(h, bm->Height()));
}

void TbmSmooth::Draw(TCanvas* canvas, const TRect& target, TBitmap* source, int sourceWidth,
                     int sourceHeight) {
    Tsource s;
    s.bm = source;
    s.width = sourceWidth;
    s.height = sourceHeight;
    doDraw(canvas, nullptr, target, s);
}

void TbmSmooth::Draw(TBitmap* bm24, const TRect& target, TBitmap* source, int sourceWidth, int sourceHeight) {
    Tsource s;
    s.bm = source;
    s.width = sourceWidth;
    s.height = sourceHeight;
    drawToBitmap(bm24, target, s);
}

void TbmSmooth::Draw(TBitmap* bm24, const TRect& target, const void* sourceBuf, int sourceRowL,
                     int sourceWidth, int sourceHeight) {
    Tsource s;
    s.buf = static_cast<const uint8_t*>(sourceBuf);
    s.rowL = sourceRowL;
    s.width = sourceWidth;
    s.height = sourceHeight;
    drawToBitmap(bm24, target, s);
}

// A supplied canvas replaces bm24 altogether. No target rows are passed on then, so effects blend
// against white instead of what is already drawn. Otherwise a bitmap that is not 24-bit, or is
// empty, gets nothing.
void TbmSmooth::drawToBitmap(TBitmap* bm24, const TRect& target, const Tsource& s) {
    if (suppliedCanvas) {
        doDraw(suppliedCanvas, nullptr, target, s);
        return;
    }
    Tpixels t;
    if (!pixelsOf(bm24, t.pt0, t.rowL)) return;
    t.width = bm24->Width();
    t.height = bm24->Height();
    doDraw(bm24->Canvas(), &t, target, s);
}

void TbmSmooth::Draw(Tbm24* bm2424, const TRect& target, const void* sourceBuf, int sourceRowL,
                     int sourceWidth, int sourceHeight) {
    Tsource s;
    s.buf = static_cast<const uint8_t*>(sourceBuf);
    s.rowL = sourceRowL;
    s.width = sourceWidth;
    s.height = sourceHeight;
    if (suppliedCanvas) {
        doDraw(suppliedCanvas, nullptr, target, s);
        return;
    }
    if (!bm2424 || bm2424->isEmpty() || !bm2424->rowPt(0)) return;
    Tpixels t;
    t.pt0 = bm2424->rowPt(0);
    t.rowL = bm2424->rowLength();
    t.width = bm2424->width();
    t.height = bm2424->height();
    doDraw(bm2424->getcv(), &t, target, s);
}

// targetBm gives direct access to the rows behind canvas and may be null. It serves as the
// background for blending and, on some paths, as the place written to.
void TbmSmooth::doDraw(TCanvas* canvas, Tpixels* targetBm, const TRect& target, const Tsource& source) {
    log("doDraw");
    setproc("doDraw");
    const int w = target.Width();
    const int h = target.Height();
    if (source.width <= 0) {
        log("source width is zero");
        setproc("");
        return;
    }
    HDC dc = canvas ? canvas->Handle() : nullptr;
    if (w <= 0 || h <= 0 || source.height <= 0 || !dc || (source.bm && source.bm->Empty()) ||
        (!source.bm && !source.buf)) {
        setproc("");
        return;
    }
    log("doDraw aa");
    fmask->start();
    fmask->target = target;
    const bool masked = fmask->maskUsed();
    log("doDraw a");
    HDC tempDc = nullptr;

    // Heights are not compared, and nothing is scaled here: a 200 x 100 source in a 200 x 80
    // target shows its first 80 rows, and in a 200 x 150 target the last 50 rows stay untouched.
    if (w == source.width) {
        seterr("a");
        // Only the rows that both the source and the target have.
        const int rows = std::min(h, source.height);
        if (masked) {
            seterr("a1");
            grow(temp2.get(), w, h);
            uint8_t* t2 = nullptr;
            int t2L = 0;
            pixelsOf(temp2.get(), t2, t2L);
            if (source.bm) {
                BitBlt(temp2->dc(), 0, 0, w, rows, source.bm->dc(), 0, 0, SRCCOPY);
            } else {
                copyRows(t2, t2L, source.buf, source.rowL, rows, w);
            }
            applyFade(canvas, targetBm, target, w, rows);
        } else if (source.bm) {
            log("doDraw b");
            BitBlt(dc, target.Left, target.Top, w, rows, source.bm->dc(), 0, 0, SRCCOPY);
        } else {
            seterr("a2");
            log("doDraw c");
            if (targetBm) {
                // Straight into the target bitmap's rows, cut to the bitmap.
                const int x0 = std::max(0, target.Left), x1 = std::min(targetBm->width, target.Left + w);
                for (int i = 0; i < rows && x1 > x0; ++i) {
                    const int y = target.Top + i;
                    if (y < 0 || y >= targetBm->height) continue;
                    // Skips the source pixels left of the bitmap: at target.Left = -5, x0 is 0 and
                    // the copy starts 15 bytes into the source row.
                    std::memcpy(targetBm->at(x0, y),
                                source.buf + static_cast<intptr_t>(source.rowL) * i + (x0 - target.Left) * 3,
                                static_cast<size_t>(x1 - x0) * 3);
                }
            } else {
                grow(temp2.get(), w, h);
                uint8_t* t2 = nullptr;
                int t2L = 0;
                pixelsOf(temp2.get(), t2, t2L);
                copyRows(t2, t2L, source.buf, source.rowL, rows, w);
                BitBlt(dc, target.Left, target.Top, w, rows, temp2->dc(), 0, 0, SRCCOPY);
            }
        }
        setproc("");
        return;
    }

    seterr("f2 " + std::to_string(w) + " " + std::to_string(source.width) + " " +
           std::to_string(multiplyLimit) + " " + (source.bm ? "yes" : "no"));
    // The resampler below reads three bytes per pixel, so a bitmap of another depth goes to
    // StretchBlt however large the enlargement.
    const bool notBgr = source.bm && source.bm->PixelFormat() != pf24bit;
    if (static_cast<double>(w) / source.width <= multiplyLimit || notBgr) {
        seterr("b");
        if (source.bm) {
            tempDc = source.bm->dc();
        } else {
            // A raw block is first laid into the second work bitmap, so that the stretch reads one
            // picture and writes another.
            grow(temp.get(), source.width, source.height);
            uint8_t* t = nullptr;
            int tL = 0;
            pixelsOf(temp.get(), t, tL);
            copyRows(t, tL, source.buf, source.rowL, source.height, source.width);
            tempDc = temp->dc();
        }
        if (masked) {
            seterr("b1");
            grow(temp2.get(), w, h);
            SetStretchBltMode(temp2->dc(), HALFTONE);
            StretchBlt(temp2->dc(), 0, 0, w, h, tempDc, 0, 0, source.width, source.height, SRCCOPY);
            applyFade(canvas, targetBm, target, w, h);
        } else {
            seterr("b2");
            // The context belongs to the caller's canvas, so its stretch mode is put back; the
            // work bitmap's own context can stay on HALFTONE.
            const int old = SetStretchBltMode(dc, HALFTONE);
            StretchBlt(dc, target.Left, target.Top, w, h, tempDc, 0, 0, source.width, source.height, SRCCOPY);
            SetStretchBltMode(dc, old);
        }
        setproc("");
        return;
    }

    seterr("g0");
    // Only the part of the target that can land on the canvas is resampled and held: a picture
    // zoomed far beyond the window (a map window zoomed into it) would otherwise be worked out and
    // kept whole, most of it never shown.
    TRect vis = target;
    TRect clip;
    const int clipKind = GetClipBox(dc, &clip);
    if (clipKind == NULLREGION) {
        setproc("");
        return;
    }
    // On ERROR vis stays the whole target: the picture is still drawn, only with more work.
    if (clipKind != ERROR) {
        vis.Left = std::max(vis.Left, clip.Left);
        vis.Top = std::max(vis.Top, clip.Top);
        vis.Right = std::min(vis.Right, clip.Right);
        vis.Bottom = std::min(vis.Bottom, clip.Bottom);
    }
    if (vis.Left >= vis.Right || vis.Top >= vis.Bottom) {
        setproc("");
        return;
    }
    // Positions within the target, the ends excluded. With target.Left = -1000, a width of 4000
    // and a clip of 0..800, j0 is 1000 and j1 is 1800, so 800 columns are worked out instead of
    // 4000.
    const int j0 = vis.Left - target.Left, j1 = vis.Right - target.Left;
    const int i0 = vis.Top - target.Top, i1 = vis.Bottom - target.Top;
    grow(temp2.get(), j1 - j0, i1 - i0);
    uint8_t* t2 = nullptr;
    int t2L = 0;
    pixelsOf(temp2.get(), t2, t2L);
    seterr("g1");
    std::vector<const uint8_t*> rows(static_cast<size_t>(source.height));
    for (int i = 0; i < source.height; ++i)
        rows[i] = source.bm ? static_cast<const uint8_t*>(source.bm->ScanLine(i))
                            : source.buf + static_cast<intptr_t>(source.rowL) * i;
    // Positions are scaled by the size asked for, but pixels are read only as far as the bitmap
    // reaches; sw and sh are that limit.
    const int sw = std::min(source.width, source.bm ? source.bm->Width() : source.width);
    const int sh = std::min(source.height, source.bm ? source.bm->Height() : source.height);
    // The weights are separable: each target column has its two source columns and weights, each
    // row its two rows; a source pixel outside the picture weighs 0. Target positions k0..k1 of n.
    struct Tstep {
        int p0 = 0, p1 = 0; // source columns (bytes) or rows
        double w0 = 0, w1 = 0;
    };
    // For n = 400 and sourceN = 100, k = 10 falls at 2.5: columns 2 and 3 at one half each, byte
    // offsets 6 and 9. k = 399 falls at 99.75, where the right neighbour is missing: its index is
    // clamped to 99, since it is still read, and its weight is 0.
    auto steps = [](int k0, int k1, int n, int sourceN, int limit, int unit) {
        std::vector<Tstep> v(static_cast<size_t>(k1 - k0));
        for (int k = k0; k < k1; ++k) {
            const double sp = static_cast<double>(k) / n * sourceN;
            const int p0 = static_cast<int>(sp);
            const double f = sp - p0;
            Tstep& st = v[k - k0];
            st.p0 = std::min(p0, limit - 1) * unit;
            st.p1 = std::min(p0 + 1, limit - 1) * unit;
            st.w0 = p0 < limit ? 1 - f : 0;
            st.w1 = p0 + 1 < limit ? f : 0;
        }
        return v;
    };
    const std::vector<Tstep> cols = steps(j0, j1, w, source.width, sw, 3);
    const std::vector<Tstep> rws = steps(i0, i1, h, source.height, sh, 1);
    for (int i = i0; i < i1; ++i) {
        const Tstep& ry = rws[i - i0];
        const uint8_t* row0 = rows[ry.p0];
        const uint8_t* row1 = rows[ry.p1];
        uint8_t* out = t2 + static_cast<intptr_t>(t2L) * (i - i0);
        for (int j = j0; j < j1; ++j) {
            const Tstep& cx = cols[j - j0];
            const double total = (cx.w0 + cx.w1) * (ry.w0 + ry.w1);
            uint8_t px[3] = {255, 255, 255};
            // Dividing by total makes up for neighbours that weigh 0, so the edge keeps its full
            // colour: a lone weight of 0.25 is divided by 0.25. With no source pixel at all, px
            // stays white.
            if (total > 0) {
                const double w00 = cx.w0 * ry.w0, w01 = cx.w1 * ry.w0, w10 = cx.w0 * ry.w1,
                             w11 = cx.w1 * ry.w1;
                for (int c = 0; c < 3; ++c)
                    px[c] = roundByte((row0[cx.p0 + c] * w00 + row0[cx.p1 + c] * w01 + row1[cx.p0 + c] * w10 +
                                       row1[cx.p1 + c] * w11) /
                                      total);
            }
            if (masked) {
                uint8_t bg[3] = {255, 255, 255};
                const int tx = target.Left + j, ty = target.Top + i;
                if (targetBm && targetBm->inside(tx, ty)) std::memcpy(bg, targetBm->at(tx, ty), 3);
                // Mask positions count from viewBox, not from the target's corner. Pixels lie in
                // memory as blue, green, red, while ProcessPixel takes red first, hence the
                // reversed indices.
                fmask->ProcessPixel(tx - fmask->viewBox.Left, ty - fmask->viewBox.Top, bg[2], bg[1], bg[0],
                                    px[2], px[1], px[0]);
            }
            std::memcpy(out + (j - j0) * 3, px, 3);
        }
    }
    seterr("g2");
    BitBlt(dc, vis.Left, vis.Top, j1 - j0, i1 - i0, temp2->dc(), 0, 0, SRCCOPY);
    setproc("");
}

// Expects the picture in the top left w x h of temp2. With targetBm the results go straight into
// its rows and no blit follows; without it they go back into temp2, blended against white, and are
// then copied to the canvas.
void TbmSmooth::applyFade(TCanvas* canvas, Tpixels* targetBm, const TRect& target, int w, int h) {
    uint8_t* t2 = nullptr;
    int t2L = 0;
    if (!pixelsOf(temp2.get(), t2, t2L)) return;
    for (int i = 0; i < h; ++i) {
        uint8_t* row = t2 + static_cast<intptr_t>(t2L) * i;
        const int ty = target.Top + i;
        for (int j = 0; j < w; ++j) {
            const int tx = target.Left + j;
            uint8_t* p = row + j * 3;
            const bool onTarget = targetBm && targetBm->inside(tx, ty);
            // Pixels of the target rectangle that fall outside the target bitmap are skipped.
            if (targetBm && !onTarget) continue;
            uint8_t bg[3] = {255, 255, 255};
            if (onTarget) std::memcpy(bg, targetBm->at(tx, ty), 3);
            uint8_t px[3] = {p[0], p[1], p[2]};
            fmask->ProcessPixel(tx - fmask->viewBox.Left, ty - fmask->viewBox.Top, bg[2], bg[1], bg[0], px[2],
                                px[1], px[0]);
            std::memcpy(onTarget ? targetBm->at(tx, ty) : p, px, 3);
        }
    }
    if (!targetBm) BitBlt(canvas->Handle(), target.Left, target.Top, w, h, temp2->dc(), 0, 0, SRCCOPY);
}

void TbmSmooth::Draw(TBitmap* baseBm, TBitmap* bm) {
    Draw(baseBm, bm, 0, 0);
}

// Draws unscaled. With no effect set the canvas does the work; otherwise both bitmaps must be
// 24-bit or nothing is drawn. Mask positions are the source's own col and row here, and viewBox
// plays no part.
void TbmSmooth::Draw(TBitmap* baseBm, TBitmap* bm, int left, int top) {
    if (!baseBm || !bm || bm->Empty()) return;
    if (!fmask->maskUsed()) {
        baseBm->Canvas()->Draw(left, top, bm);
        return;
    }
    uint8_t *base = nullptr, *src = nullptr;
    int baseL = 0, srcL = 0;
    if (!pixelsOf(baseBm, base, baseL) || !pixelsOf(bm, src, srcL)) return;
    fmask->start();
    // Source columns that land on the base: left = -10 with widths 50 and 30 gives 10..39, which
    // fill base columns 0..29.
    const int x0 = std::max(0, -left), x1 = std::min(bm->Width(), baseBm->Width() - left);
    const int y0 = std::max(0, -top), y1 = std::min(bm->Height(), baseBm->Height() - top);
    for (int row = y0; row < y1; ++row) {
        const uint8_t* s = src + static_cast<intptr_t>(srcL) * row;
        uint8_t* d = base + static_cast<intptr_t>(baseL) * (top + row);
        for (int col = x0; col < x1; ++col) {
            uint8_t* q = d + (left + col) * 3;
            uint8_t px[3] = {s[col * 3], s[col * 3 + 1], s[col * 3 + 2]};
            fmask->ProcessPixel(col, row, q[2], q[1], q[0], px[2], px[1], px[0]);
            std::memcpy(q, px, 3);
        }
    }
}

// Moves each pixel toward colour by percent, without the mask. Right and Bottom are included,
// unlike in doDraw, so 0..9 covers ten columns.
void TbmSmooth::FadeRect(TBitmap* basebm, const TRect& box, int colour, int percent) {
    uint8_t* base = nullptr;
    int baseL = 0;
    if (!pixelsOf(basebm, base, baseL)) return;
    const int x0 = std::max(0, box.Left), x1 = std::min(basebm->Width() - 1, box.Right);
    const int y0 = std::max(0, box.Top), y1 = std::min(basebm->Height() - 1, box.Bottom);
    // Ordered blue, green, red to match the bytes in the row; colour has red lowest.
    const double target[3] = {static_cast<double>((colour >> 16) & 0xFF),
                              static_cast<double>((colour >> 8) & 0xFF), static_cast<double>(colour & 0xFF)};
    for (int y = y0; y <= y1; ++y) {
        uint8_t* row = base + static_cast<intptr_t>(baseL) * y;
        for (int x = x0; x <= x1; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = row[x * 3 + c];
                // At 25 percent toward 0, 200 becomes 150; 0 leaves the pixel and 100 writes the
                // colour.
                v = roundByte(v + (target[c] - v) * percent / 100);
            }
    }
}
