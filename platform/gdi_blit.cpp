// Blits: copies between contexts, stretching, alpha blending and transparent copies.
#include "gdi.h"
#include "gdi_internal.h"

#include <QPainter>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

using namespace gdi_internal;

namespace {

// ---- blits ----

// Puts src (already at the target's size) onto the context's picture at (x, y) with a raster
// operation, through the clip region; the world transform is taken into account by the painter
// when it is not the identity.
bool putImage(const DcState& s, int64_t x, int64_t y, const QImage& src, uint32_t rop) {
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull()) return false;
    const int bpp = bytesPerPixel(*img);
    if (bpp == 0 || !isIdentity(s)) {
        DcPainter dp(s);
        if (!dp.ok) return false;
        switch (rop) {
        case SRCPAINT:
            dp.p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
            break;
        case SRCAND:
            dp.p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            break;
        case SRCINVERT:
            dp.p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
        case NOTSRCCOPY:
            dp.p.setCompositionMode(QPainter::RasterOp_NotSource);
            break;
        default:
            dp.p.setCompositionMode(QPainter::CompositionMode_Source);
        }
        dp.p.drawImage(QPointF(static_cast<double>(x), static_cast<double>(y)), src);
        return true;
    }
    const QImage conv = src.format() == img->format() ? src : src.convertToFormat(img->format());
    const QRegion area = drawableArea(s, *img, qrect(x, y, x + conv.width(), y + conv.height()));
    for (const QRect& r : area) {
        const int n = r.width() * bpp;
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            uint8_t* d = img->scanLine(yy) + r.left() * bpp;
            const uint8_t* sp = conv.constScanLine(static_cast<int>(yy - y)) + (r.left() - x) * bpp;
            if (rop == SRCCOPY) {
                std::memcpy(d, sp, n);
                continue;
            }
            for (int i = 0; i < r.width(); ++i, d += bpp, sp += bpp)
                for (int c = 0; c < 3; ++c) {
                    switch (rop) {
                    case SRCPAINT:
                        d[c] |= sp[c];
                        break;
                    case SRCAND:
                        d[c] &= sp[c];
                        break;
                    case SRCINVERT:
                        d[c] ^= sp[c];
                        break;
                    case NOTSRCCOPY:
                        d[c] = static_cast<uint8_t>(~sp[c]);
                        break;
                    default:
                        d[c] = sp[c];
                    }
                }
        }
    }
    return true;
}

// A plain copy of a 24- or 32-bit picture's part onto another picture, row by row through the clip,
// without an intermediate picture: a window's frame is copied this way on every tick. Returns false
// where the general path is needed (a world transform, other formats, one picture onto itself).
bool copyRows(const DcState& s, int64_t x, int64_t y, const QImage& src, int64_t sx, int64_t sy, int64_t w,
              int64_t h) {
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull() || img == &src || !isIdentity(s)) return false;
    const int dbpp = bytesPerPixel(*img), sbpp = bytesPerPixel(src);
    const bool same = src.format() == img->format();
    if (dbpp == 0 || sbpp == 0 || !(same || (sbpp == 3 && dbpp == 4))) return false;
    const QRegion area = drawableArea(s, *img, qrect(x, y, x + w, y + h));
    const uint8_t* sbits = src.constBits();
    const qsizetype sstride = src.bytesPerLine();
    for (const QRect& r : area) {
        const int n = r.width();
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            uint8_t* dp = img->scanLine(yy) + static_cast<qsizetype>(r.left()) * dbpp;
            const uint8_t* sp = sbits + (yy - y + sy) * sstride + (r.left() - x + sx) * sbpp;
            if (same) {
                std::memcpy(dp, sp, static_cast<size_t>(n) * dbpp);
                continue;
            }
            // Blue, green, red and an opaque fourth byte, as the picture's own conversion gives.
            // Four pixels from three whole words, then the rest with four bytes read at once (the
            // fourth is the next pixel's), all but the row's last pixel.
            static_assert(std::endian::native == std::endian::little);
            auto* d32 = reinterpret_cast<uint32_t*>(dp);
            int i = 0;
            for (; i + 4 <= n; i += 4, sp += 12) {
                uint32_t w[3];
                std::memcpy(w, sp, 12);
                d32[i] = w[0] | 0xFF000000u;
                d32[i + 1] = (w[0] >> 24 | w[1] << 8) | 0xFF000000u;
                d32[i + 2] = (w[1] >> 16 | w[2] << 16) | 0xFF000000u;
                d32[i + 3] = w[2] >> 8 | 0xFF000000u;
            }
            for (; i + 1 < n; ++i, sp += 3) {
                uint32_t v;
                std::memcpy(&v, sp, 4);
                d32[i] = v | 0xFF000000u;
            }
            if (i < n)
                d32[i] = 0xFF000000u | static_cast<uint32_t>(sp[2]) << 16 | static_cast<uint32_t>(sp[1]) << 8 | sp[0];
        }
    }
    return true;
}

// ---- stretching ----

// One axis of a stretch: the source cells [s0, s0 + s) onto d target cells, mirrored when flip,
// of which the cells [t0, t0 + count) are wanted; the source picture is n cells long. Each target
// cell is worked out on its own, so any part of a stretch equals that part of the whole.
struct StretchAxis {
    int64_t s0 = 0, s = 1, d = 1;
    bool flip = false;
    int64_t t0 = 0, count = 0;
    int n = 0;
    // The picture cell of the stretch's source cell k, or -1 outside the picture.
    int64_t cell(int64_t k) const {
        const int64_t c = flip ? s0 + s - 1 - k : s0 + k;
        return c >= 0 && c < n ? c : -1;
    }
};

// The nearest source cell of each wanted target cell (its centre's; a tie goes to the lower cell),
// or -1 where that lies outside the picture.
std::vector<int64_t> nearestCells(const StretchAxis& a) {
    std::vector<int64_t> cells(static_cast<size_t>(a.count));
    for (size_t i = 0; i < cells.size(); ++i) {
        const int64_t t = a.t0 + static_cast<int64_t>(i); // (2t + 1) * s < 2^63: t < d, s <= 2^31
        cells[i] = a.cell(((2 * t + 1) * a.s - 1) / (2 * a.d));
    }
    return cells;
}

// The picture cells behind one target cell with their shares, cells outside the picture left out
// (they read as zero).
struct Span {
    int64_t first = 0;
    std::vector<float> weights; // of picture cells first, first + 1, ...
};

// For each wanted target cell the source cells behind it (the system's HALFTONE): a reduction
// averages the area behind the cell, an enlargement interpolates between the two nearest centres.
std::vector<Span> averageSpans(const StretchAxis& a) {
    std::vector<Span> spans(static_cast<size_t>(a.count));
    // The stretch's source cells that lie inside the picture.
    const int64_t lo = a.flip ? a.s0 + a.s - a.n : -a.s0, hi = a.flip ? a.s0 + a.s : a.n - a.s0;
    std::vector<std::pair<int64_t, float>> parts; // stretch cell, share
    for (size_t i = 0; i < spans.size(); ++i) {
        const int64_t t = a.t0 + static_cast<int64_t>(i);
        parts.clear();
        if (a.d == a.s) {
            parts.emplace_back(t, 1.0f);
        } else if (a.d < a.s) {
            const double scale = static_cast<double>(a.s) / a.d;
            const double from = t * scale, to = (t + 1) * scale;
            const int64_t first = std::max(static_cast<int64_t>(std::floor(from)), lo);
            const int64_t last = std::min({static_cast<int64_t>(std::ceil(to)), a.s, hi});
            for (int64_t k = first; k < last; ++k) {
                const double overlap = std::min<double>(k + 1, to) - std::max<double>(k, from);
                if (overlap > 0) parts.emplace_back(k, static_cast<float>(overlap / scale));
            }
        } else {
            const double p = std::clamp((t + 0.5) * a.s / a.d - 0.5, 0.0, static_cast<double>(a.s - 1));
            const auto k = static_cast<int64_t>(std::floor(p));
            const double f = p - k;
            parts.emplace_back(k, static_cast<float>(1 - f));
            if (f > 0) parts.emplace_back(k + 1, static_cast<float>(f));
        }
        Span& sp = spans[i];
        for (const auto& [k, w] : parts) {
            const int64_t c = a.cell(k);
            if (c < 0) continue;
            if (sp.weights.empty() || c < sp.first) sp.first = c;
            sp.weights.push_back(w);
        }
        if (a.flip) std::reverse(sp.weights.begin(), sp.weights.end());
    }
    return spans;
}

// The picture cells [first, last] that the spans or cells reach, or first > last for none.
std::pair<int64_t, int64_t> cellRange(const std::vector<Span>& spans) {
    std::pair<int64_t, int64_t> r{INT64_MAX, -1};
    for (const Span& sp : spans)
        if (!sp.weights.empty()) {
            r.first = std::min(r.first, sp.first);
            r.second = std::max<int64_t>(r.second, sp.first + static_cast<int64_t>(sp.weights.size()) - 1);
        }
    return r;
}
std::pair<int64_t, int64_t> cellRange(const std::vector<int64_t>& cells) {
    std::pair<int64_t, int64_t> r{INT64_MAX, -1};
    for (int64_t c : cells)
        if (c >= 0) {
            r.first = std::min(r.first, c);
            r.second = std::max(r.second, c);
        }
    return r;
}

// The part of src that the cells reach, in a format whose bytes are read directly (bytesPerPixel);
// origin receives where the part lies in src. src itself where its format serves.
QImage readable(const QImage& src, std::pair<int64_t, int64_t> rx, std::pair<int64_t, int64_t> ry, bool alpha,
                QPoint& origin) {
    origin = QPoint(0, 0);
    const QImage::Format want = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (alpha ? src.format() == want : bytesPerPixel(src) != 0) return src;
    if (rx.first > rx.second || ry.first > ry.second) return QImage(1, 1, want);
    origin = QPoint(static_cast<int>(rx.first), static_cast<int>(ry.first));
    const QRect r(origin, QPoint(static_cast<int>(rx.second), static_cast<int>(ry.second)));
    return src.copy(r).convertToFormat(want);
}

// Pictures made on the way are kept to the size that CreateDIBSection allows.
bool sizeFits(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX && w * h * 4 <= INT32_MAX;
}

// A channel's sum as a byte, rounded to nearest with halves to even: adding and taking away 2^23
// leaves a float no fraction (as std::nearbyint does, without its call).
uint8_t toByte(float v) {
    const float c = std::clamp(v, 0.0f, 255.0f);
    return static_cast<uint8_t>((c + 0x1p23f) - 0x1p23f);
}

// One source row averaged across: ch channels per target cell of xs.
template <int ch>
void averageAcross(const uint8_t* row, int bpp, int64_t originX, const std::vector<Span>& xs, float* out) {
    for (const Span& sx : xs) {
        float c[ch] = {};
        const uint8_t* p = row + (sx.first - originX) * bpp;
        for (float wgt : sx.weights) {
            for (int i = 0; i < ch; ++i) c[i] += p[i] * wgt;
            p += bpp;
        }
        for (int i = 0; i < ch; ++i) *out++ = c[i];
    }
}

// The wanted part of the stretch of src along ax and ay: HALFTONE's averages when average (with
// alpha, premultiplied, when alpha and src has it), else the nearest pixels in src's own format.
// Cells outside src read as zero. A null picture when the part is too large to make.
QImage stretched(const QImage& src, const StretchAxis& ax, const StretchAxis& ay, bool average, bool alpha) {
    if (!sizeFits(ax.count, ay.count)) return QImage();
    const int w = static_cast<int>(ax.count), h = static_cast<int>(ay.count);
    if (!average) {
        const std::vector<int64_t> xs = nearestCells(ax), ys = nearestCells(ay);
        const QImage::Format f = src.format();
        if (f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8) {
            // Palette pictures keep their indices (zero outside the picture).
            QImage out(w, h, f);
            if (out.isNull()) return out;
            out.setColorTable(src.colorTable());
            for (int ty = 0; ty < h; ++ty)
                for (int tx = 0; tx < w; ++tx) {
                    const bool in = xs[tx] >= 0 && ys[ty] >= 0;
                    out.setPixel(tx, ty,
                                 in ? static_cast<uint>(src.pixelIndex(int(xs[tx]), int(ys[ty]))) : 0u);
                }
            return out;
        }
        QPoint o;
        const QImage work = readable(src, cellRange(xs), cellRange(ys), false, o);
        const int bpp = bytesPerPixel(work);
        QImage out(w, h, work.format());
        if (out.isNull()) return out;
        for (int ty = 0; ty < h; ++ty) {
            uint8_t* d = out.scanLine(ty);
            if (ys[ty] < 0) {
                std::memset(d, 0, static_cast<size_t>(w) * bpp);
                continue;
            }
            const uint8_t* row = work.constScanLine(static_cast<int>(ys[ty] - o.y()));
            for (int tx = 0; tx < w; ++tx, d += bpp) {
                if (xs[tx] < 0)
                    std::memset(d, 0, bpp);
                else
                    std::memcpy(d, row + (xs[tx] - o.x()) * bpp, bpp);
            }
        }
        return out;
    }
    const std::vector<Span> xs = averageSpans(ax), ys = averageSpans(ay);
    QPoint o;
    const QImage work = readable(src, cellRange(xs), cellRange(ys), alpha && src.hasAlphaChannel(), o);
    const int bpp = bytesPerPixel(work);
    const int ch = alpha && work.format() == QImage::Format_ARGB32_Premultiplied ? 4 : 3;
    QImage out(w, h, work.format());
    if (out.isNull()) return out;
    // Source rows averaged across, kept for the next target row (whose span overlaps this one's).
    std::vector<std::pair<int64_t, std::vector<float>>> rows, next;
    std::vector<float> acc(static_cast<size_t>(w) * ch);
    for (int ty = 0; ty < h; ++ty) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const Span& sy = ys[ty];
        next.clear();
        for (size_t k = 0; k < sy.weights.size(); ++k) {
            const int64_t y = sy.first + static_cast<int64_t>(k);
            auto kept = std::find_if(rows.begin(), rows.end(), [y](const auto& r) { return r.first == y; });
            if (kept != rows.end()) {
                next.push_back(std::move(*kept));
            } else {
                next.emplace_back(y, std::vector<float>(acc.size()));
                const uint8_t* row = work.constScanLine(static_cast<int>(y - o.y()));
                if (ch == 3)
                    averageAcross<3>(row, bpp, o.x(), xs, next.back().second.data());
                else
                    averageAcross<4>(row, bpp, o.x(), xs, next.back().second.data());
            }
            const std::vector<float>& across = next.back().second;
            const float wy = sy.weights[k];
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += across[i] * wy;
        }
        rows.swap(next);
        uint8_t* d = out.scanLine(ty);
        for (int tx = 0; tx < w; ++tx, d += bpp) {
            for (int i = 0; i < ch; ++i) d[i] = toByte(acc[tx * ch + i]);
            if (bpp == 4 && ch == 3) d[3] = 0xFF;
        }
    }
    return out;
}

// A rectangle in 64 bits, [left, right) x [top, bottom).
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// The box at (x, y) of w x h, normalised: a negative size reaches left of or above the corner.
Box normalisedBox(int64_t x, int64_t y, int64_t w, int64_t h) {
    if (w < 0) x += w;
    if (h < 0) y += h;
    return Box{x, y, x + std::abs(w), y + std::abs(h)};
}

// The part of the logical box that can land on the context's picture: inside the picture and the
// clip region (mapped back through the world transform, a pixel wider for rounding); nullopt
// without a picture.
std::optional<Box> landing(const DcState& s, const Box& box) {
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull()) return std::nullopt;
    QRect device = img->rect();
    if (s.clip) device &= s.clip->boundingRect();
    if (device.isEmpty()) return Box{};
    Box area{device.left(), device.top(), int64_t{device.right()} + 1, int64_t{device.bottom()} + 1};
    if (!isIdentity(s)) {
        const QRectF back = transformOf(s).inverted().mapRect(QRectF(device));
        auto whole = [](double v) { return static_cast<int64_t>(std::clamp(v, -0x1p62, 0x1p62)); };
        area = Box{whole(std::floor(back.left())) - 1, whole(std::floor(back.top())) - 1,
                   whole(std::ceil(back.right())) + 1, whole(std::ceil(back.bottom())) + 1};
    }
    Box r{std::max(area.left, box.left), std::max(area.top, box.top), std::min(area.right, box.right),
          std::min(area.bottom, box.bottom)};
    return r.empty() ? Box{} : r;
}

// One axis of a stretch of the source cells [from, to) onto the destination cells [dstFrom, dstTo),
// for the destination's cells [landFrom, landTo) that land; the source picture is n cells long.
StretchAxis axisOf(int64_t from, int64_t to, int64_t dstFrom, int64_t dstTo, bool flip, int64_t landFrom,
                   int64_t landTo, int n) {
    StretchAxis a;
    a.s0 = from;
    a.s = to - from;
    a.d = dstTo - dstFrom;
    a.flip = flip;
    a.t0 = landFrom - dstFrom;
    a.count = landTo - landFrom;
    a.n = n;
    return a;
}

// Both axes of a stretch of the source box onto the destination box (both normalised).
std::pair<StretchAxis, StretchAxis> stretchAxes(const Box& dst, const Box& src, bool flipX, bool flipY,
                                                const Box& land, const QImage& img) {
    return {axisOf(src.left, src.right, dst.left, dst.right, flipX, land.left, land.right, img.width()),
            axisOf(src.top, src.bottom, dst.top, dst.bottom, flipY, land.top, land.bottom, img.height())};
}

// The source rectangle clipped to the source picture, the destination moved and cut alike
// (what lies outside the source is not copied).
bool clipSource(const QImage& img, int64_t& x, int64_t& y, int64_t& w, int64_t& h, int64_t& sx, int64_t& sy) {
    if (sx < 0) {
        x -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        y -= sy;
        h += sy;
        sy = 0;
    }
    w = std::min<int64_t>(w, img.width() - sx);
    h = std::min<int64_t>(h, img.height() - sy);
    return w > 0 && h > 0;
}

} // namespace

// ---- blits ----

namespace {
// The blits themselves; the public ones below hand what they drew to a window's context.
bool BitBltTo(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop) {
    auto d = dcOf(dst);
    if (!d) return false;
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY)
        return PatBlt(dst, x, y, w, h, rop);
    auto s = dcOf(src);
    if (!s || w <= 0 || h <= 0) return false;
    QImage* simg = readImage(*s);
    if (!simg || simg->isNull()) return false;
    const QPoint so = transformOf(s->s).map(QPoint(sx, sy));
    int64_t tx = x, ty = y, cw = w, ch = h, cx = so.x(), cy = so.y();
    if (!clipSource(*simg, tx, ty, cw, ch, cx, cy)) return true;
    if (rop == SRCCOPY && copyRows(d->s, tx, ty, *simg, cx, cy, cw, ch)) return true;
    const QImage part =
        simg->copy(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cw), static_cast<int>(ch));
    return putImage(d->s, tx, ty, part, rop);
}

bool StretchBltTo(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, uint32_t rop) {
    if (w == sw && h == sh && w > 0 && h > 0) return BitBltTo(dst, x, y, w, h, src, sx, sy, rop);
    auto d = dcOf(dst);
    auto s = dcOf(src);
    if (!d || !s || w == 0 || h == 0 || sw == 0 || sh == 0) return false;
    QImage* simg = readImage(*s);
    if (!simg || simg->isNull()) return false;
    // Negative sizes mirror: the boxes are normalised and the flips kept.
    const Box to = normalisedBox(x, y, w, h), from = normalisedBox(sx, sy, sw, sh);
    const bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
    // Only the part that lands is stretched. HALFTONE averages the source area behind each target
    // pixel (and interpolates an enlargement); the other modes pick one pixel.
    const std::optional<Box> land = landing(d->s, to);
    if (!land) return false;
    if (land->empty()) return true;
    const auto [ax, ay] = stretchAxes(to, from, flipX, flipY, *land, *simg);
    const QImage part = stretched(*simg, ax, ay, d->s.stretchMode == HALFTONE, false);
    return !part.isNull() && putImage(d->s, land->left, land->top, part, rop);
}

bool AlphaBlendTo(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
    auto d = dcOf(dst);
    auto s = dcOf(src);
    if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || blend.BlendOp != AC_SRC_OVER) return false;
    QImage* simg = readImage(*s);
    QImage* dimg = d->s.bitmap ? d->s.bitmap->target() : nullptr;
    if (!simg || !dimg || sx < 0 || sy < 0 || int64_t{sx} + sw > simg->width() ||
        int64_t{sy} + sh > simg->height())
        return false;
    // Only the part that lands is stretched, with HALFTONE's averages.
    const Box to{x, y, int64_t{x} + w, int64_t{y} + h};
    const std::optional<Box> land = landing(d->s, to);
    if (!land) return false;
    if (land->empty()) return true;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) && simg->hasAlphaChannel();
    const auto [ax, ay] =
        stretchAxes(to, Box{sx, sy, int64_t{sx} + sw, int64_t{sy} + sh}, false, false, *land, *simg);
    const QImage part = stretched(*simg, ax, ay, true, perPixel);
    if (part.isNull()) return false;
    const int bpp = bytesPerPixel(*dimg);
    if (bpp == 0 || !isIdentity(d->s)) {
        DcPainter dp(d->s);
        if (!dp.ok) return false;
        dp.p.setOpacity(blend.SourceConstantAlpha / 255.0);
        dp.p.drawImage(QPointF(static_cast<double>(land->left), static_cast<double>(land->top)), part);
        return true;
    }
    const QImage conv = perPixel ? part.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                 : part.convertToFormat(dimg->format());
    const int sbpp = perPixel ? 4 : bpp;
    const int a = blend.SourceConstantAlpha;
    for (const QRect& r :
         drawableArea(d->s, *dimg, qrect(land->left, land->top, land->right, land->bottom))) {
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            uint8_t* dp = dimg->scanLine(yy) + r.left() * bpp;
            const uint8_t* sp =
                conv.constScanLine(static_cast<int>(yy - land->top)) + (r.left() - land->left) * sbpp;
            for (int i = 0; i < r.width(); ++i, dp += bpp, sp += sbpp) {
                if (perPixel) {
                    // Premultiplied source: dst = src * a + dst * (1 - srcAlpha * a).
                    const int sa = (sp[3] * a + 127) / 255;
                    for (int c = 0; c < 3; ++c)
                        dp[c] = static_cast<uint8_t>(
                            std::min(255, (sp[c] * a + 127) / 255 + (dp[c] * (255 - sa) + 127) / 255));
                } else {
                    for (int c = 0; c < 3; ++c)
                        dp[c] = static_cast<uint8_t>((sp[c] * a + dp[c] * (255 - a) + 127) / 255);
                }
            }
        }
    }
    return true;
}

bool TransparentBltTo(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    COLORREF transparent) {
    auto d = dcOf(dst);
    auto s = dcOf(src);
    if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    QImage* simg = readImage(*s);
    if (!simg || simg->isNull()) return false;
    // Only the part that lands is stretched, picking pixels as StretchBlt does.
    const Box to{x, y, int64_t{x} + w, int64_t{y} + h};
    const std::optional<Box> land = landing(d->s, to);
    if (!land) return false;
    if (land->empty()) return true;
    const auto [ax, ay] =
        stretchAxes(to, Box{sx, sy, int64_t{sx} + sw, int64_t{sy} + sh}, false, false, *land, *simg);
    QImage part = stretched(*simg, ax, ay, false, false);
    if (part.isNull()) return false;
    // The transparent pixels become fully transparent, and the rest is drawn over the target.
    part = part.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    for (int yy = 0; yy < part.height(); ++yy) {
        auto* row = reinterpret_cast<QRgb*>(part.scanLine(yy));
        for (int i = 0; i < part.width(); ++i)
            if ((row[i] | 0xFF000000u) == key) row[i] = 0;
    }
    DcPainter dp(d->s);
    if (!dp.ok) return false;
    dp.p.drawImage(QPointF(static_cast<double>(land->left), static_cast<double>(land->top)), part);
    return true;
}

} // namespace

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop) {
    const bool ok = BitBltTo(dst, x, y, w, h, src, sx, sy, rop);
    if (ok) presentWindowDC(dst, x, y, int64_t{x} + w, int64_t{y} + h);
    return ok;
}

bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, uint32_t rop) {
    const bool ok = StretchBltTo(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
    if (ok) presentWindowDC(dst, x, y, int64_t{x} + w, int64_t{y} + h);
    return ok;
}

bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
    const bool ok = AlphaBlendTo(dst, x, y, w, h, src, sx, sy, sw, sh, blend);
    if (ok) presentWindowDC(dst, x, y, int64_t{x} + w, int64_t{y} + h);
    return ok;
}

bool TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    COLORREF transparent) {
    const bool ok = TransparentBltTo(dst, x, y, w, h, src, sx, sy, sw, sh, transparent);
    if (ok) presentWindowDC(dst, x, y, int64_t{x} + w, int64_t{y} + h);
    return ok;
}
