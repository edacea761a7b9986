// Lines, shapes, fills, pixels, gradients and paths: what pens and brushes draw.
#include "gdi.h"
#include "gdi_internal.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace gdi_internal;

namespace gdi_internal {

// ---- colours, pens, brushes and fonts in the drawing engine's terms ----

QColor qcolour(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace gdi_internal

namespace {

COLORREF brushColour(const DcState& s, const BrushObj& b) {
    return b.dcBrush ? s.dcBrushColour : b.colour;
}
COLORREF penColour(const DcState& s, const PenObj& p) {
    return p.dcPen ? s.dcPenColour : p.colour;
}

Qt::BrushStyle hatchStyle(int hatch) {
    switch (hatch) {
    case HS_HORIZONTAL:
        return Qt::HorPattern;
    case HS_VERTICAL:
        return Qt::VerPattern;
    case HS_FDIAGONAL:
        return Qt::FDiagPattern;
    case HS_BDIAGONAL:
        return Qt::BDiagPattern;
    case HS_CROSS:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

QBrush qbrush(const DcState& s, const BrushObj* b) {
    if (!b || b->isNull()) return Qt::NoBrush;
    if (b->style == BS_HATCHED) return QBrush(qcolour(b->colour), hatchStyle(b->hatch));
    return QBrush(qcolour(brushColour(s, *b)));
}

// Cosmetic pens are one pixel wide whatever their width and leave out the last pixel of a line,
// which Qt's flat cap does for one-pixel lines.
QPen qpen(const DcState& s, const PenObj* p) {
    if (!p || p->isNull()) return Qt::NoPen;
    const bool geometric = (p->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    const uint32_t dash = p->style & PS_STYLE_MASK;
    QPen pen(qcolour(penColour(s, *p)));
    const int w = geometric ? std::max(1, p->width) : 1;
    pen.setWidth(w <= 1 ? 0 : w);
    if (geometric) {
        switch (p->style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            pen.setCapStyle(Qt::SquareCap);
            break;
        case PS_ENDCAP_FLAT:
            pen.setCapStyle(Qt::FlatCap);
            break;
        default:
            pen.setCapStyle(Qt::RoundCap);
        }
        switch (p->style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            pen.setJoinStyle(Qt::BevelJoin);
            break;
        case PS_JOIN_MITER:
            pen.setJoinStyle(Qt::MiterJoin);
            break;
        default:
            pen.setJoinStyle(Qt::RoundJoin);
        }
        if (w <= 1 && (p->style & PS_ENDCAP_MASK) != PS_ENDCAP_SQUARE) pen.setCapStyle(Qt::FlatCap);
    } else {
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    }
    // Dash lengths are in pixels here and in pen widths for the engine.
    const double unit = w <= 1 ? 1.0 : w;
    QList<qreal> pattern;
    switch (dash) {
    case PS_DASH:
        pattern = {18, 6};
        break;
    case PS_DOT:
        pattern = {3, 3};
        break;
    case PS_DASHDOT:
        pattern = {9, 6, 3, 6};
        break;
    case PS_DASHDOTDOT:
        pattern = {9, 3, 3, 3, 3, 3};
        break;
    case PS_ALTERNATE:
        pattern = {1, 1};
        break;
    case PS_USERSTYLE:
        for (uint32_t v : p->pattern) pattern.append(static_cast<qreal>(v));
        break;
    default:
        break;
    }
    if (!pattern.isEmpty()) {
        if (pattern.size() % 2) pattern.append(pattern.back());
        for (qreal& v : pattern) v = std::max<qreal>(v, 0.01) / unit;
        if (!geometric || (p->style & PS_ENDCAP_MASK) != PS_ENDCAP_FLAT) {
            // Dashes with caps grow by the cap at both ends: only flat ends keep exact lengths.
        }
        pen.setDashPattern(pattern);
    }
    return pen;
}

// Every colour picture stores blue, green and red in its first three bytes per pixel.
void putColour(uint8_t* p, COLORREF c) {
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

} // namespace

namespace gdi_internal {

// ---- recording into a path ----

void addToPath(DcObj& dc, const QPainterPath& logical) {
    dc.path.addPath(transformOf(dc.s).map(logical));
}

} // namespace gdi_internal

namespace {

// Draws a shape with the context's pen and brush, or records it while a path is open.
bool drawShape(DcObj& dc, const QPainterPath& shape, bool fill,
               const std::function<void(QPainter&)>& draw = nullptr) {
    if (dc.recording) {
        addToPath(dc, shape);
        return true;
    }
    DcPainter dp(dc.s);
    if (!dp.ok) return false;
    dp.p.setPen(qpen(dc.s, dc.s.pen.get()));
    dp.p.setBrush(fill ? qbrush(dc.s, dc.s.brush.get()) : QBrush(Qt::NoBrush));
    // The engine's own shapes close their outlines pixel-exactly, which a stroked path does not.
    if (draw)
        draw(dp.p);
    else
        dp.p.drawPath(shape);
    return true;
}

} // namespace

namespace gdi_internal {

QPolygon qpolygon(const TPoint* pts, int count) {
    QPolygon poly(count);
    for (int i = 0; i < count; ++i) poly[i] = QPoint(pts[i].X, pts[i].Y);
    return poly;
}

Qt::FillRule fillRule(int mode) {
    return mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
}

} // namespace gdi_internal

namespace {

// The pen's area for Rectangle and Ellipse: [left, right) x [top, bottom) holds the outline of a
// one-pixel pen; with no pen the fill is one pixel smaller on the right and at the bottom.
QRectF shapeBox(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    return QRectF(left, top, static_cast<double>(right) - left - 1, static_cast<double>(bottom) - top - 1);
}

// Fills the device rectangle r of the picture through the clip with a colour, or inverts it.
bool fillDevice(const DcState& s, const QRect& r, std::optional<COLORREF> colour) {
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull()) return false;
    if (s.bitmap->window) s.bitmap->painted = true;
    const int bpp = bytesPerPixel(*img);
    if (bpp == 0) {
        DcPainter dp(s, false);
        if (!dp.ok) return false;
        if (colour) {
            dp.p.setCompositionMode(QPainter::CompositionMode_Source);
            dp.p.fillRect(r, qcolour(*colour));
        } else {
            dp.p.setCompositionMode(QPainter::RasterOp_NotDestination);
            dp.p.fillRect(r, Qt::white);
        }
        return true;
    }
    uint8_t px[4] = {0, 0, 0, 0xFF};
    if (colour) putColour(px, *colour);
    for (const QRect& a : drawableArea(s, *img, r)) {
        for (int yy = a.top(); yy <= a.bottom(); ++yy) {
            uint8_t* d = img->scanLine(yy) + a.left() * bpp;
            for (int i = 0; i < a.width(); ++i, d += bpp) {
                if (colour)
                    std::memcpy(d, px, bpp);
                else
                    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(~d[c]);
            }
        }
    }
    return true;
}

} // namespace

namespace gdi_internal {

// Fills a logical rectangle with a brush: exact bytes where the transform is the identity.
bool fillWithBrush(const DcState& s, const QRect& r, const BrushObj* b) {
    if (!b || b->isNull() || r.isEmpty()) return true;
    if (b->style == BS_SOLID && isIdentity(s)) return fillDevice(s, r, brushColour(s, *b));
    DcPainter dp(s);
    if (!dp.ok) return false;
    if (b->style == BS_HATCHED && s.bkMode == OPAQUE) dp.p.fillRect(r, qcolour(s.bkColour));
    dp.p.fillRect(r, qbrush(s, b));
    return true;
}

} // namespace gdi_internal

// ---- drawing ----

namespace {

// A line of no length: the engine strokes nothing, where the system draws a wide pen's end caps,
// a round dot (round ends) or a square (square ends) of the pen's width centred on the point. A
// one-pixel pen and flat ends give nothing, as there.
// The dot is made of whole pixels: those whose centres lie within half the width of the centre,
// which is the point's pixel's centre for an odd width and its top-left corner for an even one, so
// a dot is as many pixels across as the pen is wide, either way.
void drawDot(QPainter& p, const QPen& pen, QPoint at) {
    const int w = qRound(pen.widthF());
    if (w <= 1 || pen.style() == Qt::NoPen || pen.capStyle() == Qt::FlatCap) return;
    const double c = w % 2 ? 0.5 : 0.0, r = w / 2.0;
    const bool round = pen.capStyle() == Qt::RoundCap;
    QPainterPath dot;
    for (int dy = -w / 2 - 1; dy <= w / 2; ++dy)
        for (int dx = -w / 2 - 1; dx <= w / 2; ++dx) {
            const double ox = dx + 0.5 - c, oy = dy + 0.5 - c;
            const bool in = round ? ox * ox + oy * oy <= r * r : std::abs(ox) <= r && std::abs(oy) <= r;
            if (in) dot.addRect(at.x() + dx, at.y() + dy, 1, 1);
        }
    p.fillPath(dot, pen.brush());
}

// ---- stamps ----

// A small shape by the pixels the engine's drawing of it covers, relative to its anchor (an
// ellipse's top-left corner, a line's start), each of the pen's or the brush's colour.
struct Stamp {
    struct Pixel {
        int16_t dx, dy;
        bool brush;
    };
    std::vector<Pixel> pixels;
    QRect box;          // round the pixels, relative to the anchor
    bool usable = true; // false where the engine blended a pixel: that shape is left to it
};

std::atomic<bool> stampsOn{true};
// The widest ellipse box and the longest side of a line stamped (the key below holds sides up to 127
// either way). The lines from the places of a turning globe to their labels (up to a fifth of its
// radius) change shape from frame to frame but come back each turn: a 1080-row globe with eight
// places makes some 2,600 stamps of about 1 MB in its first turn and draws no new one after it.
constexpr int stampMost = 64, stampLineMost = 127;
constexpr int stampMargin = 4;      // round the shape in the picture it is drawn on once
constexpr int stampReach = 1 << 29; // anchors beyond are left to the engine (no overflow below)

// The picture a stamp may go onto: copied colours, no transform, a format written here.
QImage* stampTarget(const DcState& s) {
    if (!stampsOn.load(std::memory_order_relaxed) || !isIdentity(s) || s.rop2 == R2_XORPEN ||
        s.rop2 == R2_NOT)
        return nullptr;
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull() || bytesPerPixel(*img) == 0) return nullptr;
    return img;
}

// A solid pen the engine draws one pixel wide (a null pen draws nothing).
bool stampPen(const PenObj* p) {
    if (!p || p->isNull()) return true;
    const bool geometric = (p->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    return (p->style & PS_STYLE_MASK) == PS_SOLID && (!geometric || p->width <= 1);
}

// The stamp of a shape (kind 0 an ellipse of box a x b, 1 a line by a, b), drawn by the engine
// once per thread with the context's pen in red and brush in green, anchored at at.
const Stamp* stampOf(int kind, int a, int b, const DcState& s, bool fill,
                     const std::function<void(QPainter&, QPoint at)>& draw) {
    thread_local std::unordered_map<uint64_t, Stamp> stamps;
    const PenObj* pen = s.pen.get();
    const bool penOn = pen && !pen->isNull();
    const uint64_t key = static_cast<uint64_t>(kind) | static_cast<uint64_t>(penOn) << 1 |
                         static_cast<uint64_t>(fill) << 2 | static_cast<uint64_t>(a + 128) << 3 |
                         static_cast<uint64_t>(b + 128) << 11 |
                         static_cast<uint64_t>(penOn ? pen->style : 0) << 19;
    if (const auto it = stamps.find(key); it != stamps.end())
        return it->second.usable ? &it->second : nullptr;
    if (stamps.size() >= 8192) stamps.clear(); // some 7 MB at most, of the longest lines
    Stamp& st = stamps[key];
    const int w = std::abs(a), h = std::abs(b);
    QImage img(w + 2 * stampMargin + 1, h + 2 * stampMargin + 1, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) {
        st.usable = false;
        return nullptr;
    }
    img.fill(0);
    const QPoint at(stampMargin + (kind == 1 && a < 0 ? w : 0), stampMargin + (kind == 1 && b < 0 ? h : 0));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen q = qpen(s, pen);
        if (penOn) q.setColor(Qt::red);
        p.setPen(q);
        p.setBrush(fill ? QBrush(Qt::green) : QBrush(Qt::NoBrush));
        draw(p, at);
    }
    const int imgW = img.width(), imgH = img.height();
    for (int y = 0; y < imgH; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < imgW; ++x) {
            const QRgb c = row[x];
            if (c == 0) continue;
            if (c != qRgb(255, 0, 0) && c != qRgb(0, 255, 0)) st.usable = false;
            st.pixels.push_back(
                {static_cast<int16_t>(x - at.x()), static_cast<int16_t>(y - at.y()), c == qRgb(0, 255, 0)});
            st.box |= QRect(x - at.x(), y - at.y(), 1, 1);
        }
    }
    return st.usable ? &st : nullptr;
}

// The stamp's pixels at anchor at in the context's pen and brush colours, through the picture's
// bounds and the clip (a stamp has brush pixels only where it was drawn with a brush).
void stampAt(const DcState& s, QImage& img, const Stamp& st, QPoint at) {
    if (s.bitmap->window) s.bitmap->painted = true;
    const QRect box = st.box.translated(at) & img.rect();
    if (box.isEmpty()) return;
    const bool four = bytesPerPixel(img) == 4; // else three (a stamp's target is one or the other)
    const PenObj* pen = s.pen.get();
    const BrushObj* brush = s.brush.get();
    uint8_t colours[2][4] = {{0, 0, 0, 0xFF}, {0, 0, 0, 0xFF}};
    putColour(colours[0], pen && !pen->isNull() ? penColour(s, *pen) : 0);
    putColour(colours[1], brush && !brush->isNull() ? brushColour(s, *brush) : 0);
    uint8_t* bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    const int ax = at.x(), ay = at.y();
    auto put = [&](const QRect& r) {
        const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
        for (const Stamp::Pixel& q : st.pixels) {
            const int x = ax + q.dx, y = ay + q.dy;
            if (x < left || x > right || y < top || y > bottom) continue;
            const uint8_t* c = colours[q.brush];
            uint8_t* d = bits + y * stride + x * (four ? 4 : 3);
            d[0] = c[0];
            d[1] = c[1];
            d[2] = c[2];
            if (four) d[3] = c[3];
        }
    };
    if (!s.clip) {
        put(box);
    } else {
        for (const QRect& r : s.clip->intersected(box)) put(r);
    }
}

bool nearOrigin(int x, int y) {
    return x > -stampReach && x < stampReach && y > -stampReach && y < stampReach;
}

// An ellipse in [left, right) x [top, bottom) stamped, where the context and the shape allow it.
bool stampEllipse(const DcState& s, int left, int top, int right, int bottom) {
    QImage* img = stampTarget(s);
    const BrushObj* brush = s.brush.get();
    const bool fill = brush && !brush->isNull();
    if (!img || !stampPen(s.pen.get()) || (fill && brush->style != BS_SOLID)) return false;
    if (!nearOrigin(left, top) || !nearOrigin(right, bottom)) return false;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const int w = right - left, h = bottom - top;
    if (w < 2 || h < 2 || w > stampMost || h > stampMost || !img->rect().contains(QRect(left, top, w, h)))
        return false;
    const Stamp* st = stampOf(0, w, h, s, fill, [&](QPainter& p, QPoint at) {
        p.drawEllipse(shapeBox(at.x(), at.y(), at.x() + w, at.y() + h));
    });
    if (!st) return false;
    stampAt(s, *img, *st, QPoint(left, top));
    return true;
}

// A line from from to to, its last pixel left out, stamped where the context and the line allow.
bool stampLine(const DcState& s, QPoint from, QPoint to) {
    QImage* img = stampTarget(s);
    if (!img || !stampPen(s.pen.get()) || !nearOrigin(from.x(), from.y()) || !nearOrigin(to.x(), to.y()))
        return false;
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    if (std::abs(dx) > stampLineMost || std::abs(dy) > stampLineMost || !img->rect().contains(from) ||
        !img->rect().contains(to))
        return false;
    const Stamp* st = stampOf(1, dx, dy, s, false, [&](QPainter& p, QPoint at) {
        if (dx != 0 || dy != 0) p.drawLine(at, at + QPoint(dx, dy));
    });
    if (!st) return false;
    stampAt(s, *img, *st, from);
    return true;
}

} // namespace

bool LineTo(HDC h, int x, int y) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QPoint from = dc->s.pos;
    dc->s.pos = QPoint(x, y);
    if (dc->recording) {
        const QTransform t = transformOf(dc->s);
        if (dc->path.elementCount() == 0) dc->path.moveTo(t.map(QPointF(from)));
        dc->path.lineTo(t.map(QPointF(x, y)));
        return true;
    }
    if (stampLine(dc->s, from, QPoint(x, y))) return true;
    DcPainter dp(dc->s);
    if (!dp.ok) return false;
    const QPen pen = qpen(dc->s, dc->s.pen.get());
    if (from == QPoint(x, y)) {
        drawDot(dp.p, pen, from);
        return true;
    }
    dp.p.setPen(pen);
    dp.p.drawLine(from, QPoint(x, y));
    return true;
}

bool Polyline(HDC h, const TPoint* pts, int count) {
    auto dc = dcOf(h);
    if (!dc || !pts || count < 2) return false;
    QPainterPath path;
    path.moveTo(pts[0].X, pts[0].Y);
    for (int i = 1; i < count; ++i) path.lineTo(pts[i].X, pts[i].Y);
    if (dc->recording) {
        addToPath(*dc, path);
        return true;
    }
    DcPainter dp(dc->s);
    if (!dp.ok) return false;
    const QPen pen = qpen(dc->s, dc->s.pen.get());
    if (std::all_of(pts + 1, pts + count,
                    [&](const TPoint& q) { return q.X == pts[0].X && q.Y == pts[0].Y; })) {
        drawDot(dp.p, pen, QPoint(pts[0].X, pts[0].Y));
        return true;
    }
    dp.p.setPen(pen);
    dp.p.drawPolyline(qpolygon(pts, count));
    return true;
}

bool PolyPolyline(HDC h, const TPoint* pts, const uint32_t* counts, int polylines) {
    if (!pts || !counts || polylines <= 0 || !countsFit(counts, polylines, 0)) return false;
    bool ok = true;
    for (int i = 0; i < polylines; ++i) {
        ok = Polyline(h, pts, static_cast<int>(counts[i])) && ok;
        pts += counts[i];
    }
    return ok;
}

bool Polygon(HDC h, const TPoint* pts, int count) {
    auto dc = dcOf(h);
    if (!dc || !pts || count < 2) return false;
    QPainterPath path;
    path.setFillRule(fillRule(dc->s.fillMode));
    path.addPolygon(QPolygonF(qpolygon(pts, count)));
    path.closeSubpath();
    return drawShape(*dc, path, true);
}

bool PolyPolygon(HDC h, const TPoint* pts, const int* counts, int polygons) {
    auto dc = dcOf(h);
    if (!dc || !pts || !counts || polygons <= 0 || !countsFit(counts, polygons, 2)) return false;
    QPainterPath path;
    path.setFillRule(fillRule(dc->s.fillMode));
    for (int i = 0; i < polygons; ++i) {
        path.addPolygon(QPolygonF(qpolygon(pts, counts[i])));
        path.closeSubpath();
        pts += counts[i];
    }
    return drawShape(*dc, path, true);
}

bool Rectangle(HDC h, int left, int top, int right, int bottom) {
    auto dc = dcOf(h);
    if (!dc) return false;
    QPainterPath path;
    if (dc->recording || (dc->s.pen && !dc->s.pen->isNull())) {
        const QRectF box = shapeBox(left, top, right, bottom);
        path.addRect(box);
        return drawShape(*dc, path, true, [&](QPainter& p) { p.drawRect(box); });
    }
    // Without a pen the fill is one pixel short on the right and at the bottom.
    const QRect r = normalisedRect(left, top, right, bottom);
    return fillWithBrush(dc->s, qrect(r.left(), r.top(), r.right(), r.bottom()), dc->s.brush.get());
}

bool RoundRect(HDC h, int left, int top, int right, int bottom, int w, int hh) {
    auto dc = dcOf(h);
    if (!dc) return false;
    QPainterPath path;
    const QRectF box = shapeBox(left, top, right, bottom);
    path.addRoundedRect(box, w / 2.0, hh / 2.0);
    return drawShape(*dc, path, true, [&](QPainter& p) { p.drawRoundedRect(box, w / 2.0, hh / 2.0); });
}

bool Ellipse(HDC h, int left, int top, int right, int bottom) {
    auto dc = dcOf(h);
    if (!dc) return false;
    if (!dc->recording && stampEllipse(dc->s, left, top, right, bottom)) return true;
    QPainterPath path;
    const QRectF box = shapeBox(left, top, right, bottom);
    path.addEllipse(box);
    return drawShape(*dc, path, true, [&](QPainter& p) { p.drawEllipse(box); });
}

namespace {
// The angle (degrees, anticlockwise on the screen) of a radial point of the ellipse's box.
double radialAngle(const QRectF& box, int x, int y) {
    const QPointF c = box.center();
    return std::atan2(-(y - c.y()) * box.width(), (x - c.x()) * box.height()) * 180 / std::numbers::pi;
}

bool arcOrPie(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye, bool pie) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QRectF box = shapeBox(left, top, right, bottom);
    const double a0 = radialAngle(box, xs, ys);
    double sweep = radialAngle(box, xe, ye) - a0;
    if (sweep <= 0) sweep += 360; // arcs run anticlockwise from the start to the end point
    QPainterPath path;
    if (pie) {
        path.moveTo(box.center());
        path.arcTo(box, a0, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, a0);
        path.arcTo(box, a0, sweep);
    }
    return drawShape(*dc, path, pie);
}
} // namespace

bool Arc(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    return arcOrPie(h, left, top, right, bottom, xs, ys, xe, ye, false);
}

bool Pie(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    return arcOrPie(h, left, top, right, bottom, xs, ys, xe, ye, true);
}

bool PolyBezier(HDC h, const TPoint* pts, int count) {
    auto dc = dcOf(h);
    if (!dc || !pts || count < 4 || (count - 1) % 3) return false;
    QPainterPath path;
    path.moveTo(pts[0].X, pts[0].Y);
    for (int i = 1; i + 2 < count; i += 3)
        path.cubicTo(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
    return drawShape(*dc, path, false);
}

int FillRect(HDC h, const TRect* r, HBRUSH brush) {
    auto dc = dcOf(h);
    if (!dc || !r) return 0;
    auto b = lookup<BrushObj>(brush, kBrush);
    if (!b) return 0;
    return fillWithBrush(dc->s, qrect(*r), b.get()) ? 1 : 0;
}

int FrameRect(HDC h, const TRect* r, HBRUSH brush) {
    auto dc = dcOf(h);
    if (!dc || !r || r->IsEmpty()) return 0;
    auto b = lookup<BrushObj>(brush, kBrush);
    if (!b) return 0;
    const QRect q = qrect(*r);
    bool ok = fillWithBrush(dc->s, QRect(q.left(), q.top(), q.width(), 1), b.get());
    ok = fillWithBrush(dc->s, QRect(q.left(), q.bottom(), q.width(), 1), b.get()) && ok;
    ok = fillWithBrush(dc->s, QRect(q.left(), q.top(), 1, q.height()), b.get()) && ok;
    ok = fillWithBrush(dc->s, QRect(q.right(), q.top(), 1, q.height()), b.get()) && ok;
    return ok ? 1 : 0;
}

bool InvertRect(HDC h, const TRect* r) {
    auto dc = dcOf(h);
    if (!dc || !r) return false;
    return fillDevice(dc->s, transformOf(dc->s).mapRect(qrect(*r)), std::nullopt);
}

bool DrawFocusRect(HDC h, const TRect* r) {
    if (!r || r->Right <= r->Left || r->Bottom <= r->Top) return false;
    const auto dot = [h](int x, int y) {
        if (((x + y) & 1) != 0) return;
        const TRect one{x, y, x + 1, y + 1};
        InvertRect(h, &one);
    };
    for (int x = r->Left; x < r->Right; ++x) {
        dot(x, r->Top);
        if (r->Bottom - 1 > r->Top) dot(x, r->Bottom - 1);
    }
    for (int y = r->Top + 1; y < r->Bottom - 1; ++y) {
        dot(r->Left, y);
        if (r->Right - 1 > r->Left) dot(r->Right - 1, y);
    }
    return true;
}

void SetShapeStamps(bool on) {
    stampsOn.store(on, std::memory_order_relaxed);
}

bool PatBlt(HDC h, int x, int y, int w, int hh, uint32_t rop) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QRect r = normalisedRect(x, y, int64_t{x} + w, int64_t{y} + hh);
    bool ok = false;
    switch (rop) {
    case BLACKNESS:
        ok = fillDevice(dc->s, r, COLORREF(0));
        break;
    case WHITENESS:
        ok = fillDevice(dc->s, r, COLORREF(0xFFFFFF));
        break;
    case DSTINVERT:
        ok = fillDevice(dc->s, r, std::nullopt);
        break;
    case PATCOPY:
        ok = fillWithBrush(dc->s, r, dc->s.brush.get());
        break;
    default:
        return false;
    }
    if (ok && dc->window) presentWindowDC(h, x, y, int64_t{x} + w, int64_t{y} + hh);
    return ok;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF colour) {
    auto dc = dcOf(h);
    if (!dc) return CLR_INVALID;
    const QPoint p = transformOf(dc->s).map(QPoint(x, y));
    QImage* img = readImage(*dc);
    if (!img || !img->valid(p) || (dc->s.clip && !dc->s.clip->contains(p))) return CLR_INVALID;
    if (dc->s.bitmap->window) dc->s.bitmap->painted = true;
    if (img->depth() == 1) {
        // A 1-bit picture takes the index of the nearer palette colour.
        const QList<QRgb> table = img->colorTable();
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < static_cast<int>(table.size()); ++i) {
            const int dr = qRed(table[i]) - GetRValue(colour), dg = qGreen(table[i]) - GetGValue(colour),
                      db = qBlue(table[i]) - GetBValue(colour);
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        img->setPixel(p, static_cast<uint>(best));
    } else {
        img->setPixel(p, qcolour(colour).rgb());
    }
    const QRgb c = img->pixel(p);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

COLORREF GetPixel(HDC h, int x, int y) {
    auto dc = dcOf(h);
    if (!dc) return CLR_INVALID;
    const QPoint p = transformOf(dc->s).map(QPoint(x, y));
    QImage* img = readImage(*dc);
    if (!img || !img->valid(p) || (dc->s.clip && !dc->s.clip->contains(p))) return CLR_INVALID;
    const QRgb c = static_cast<const QImage*>(img)->pixel(p);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// ---- gradients ----

namespace {
// Paints a picture of the box at its place through the context's transform and clip; pixels left
// transparent in it are not drawn.
bool paintPicture(DcObj& dc, const QRect& box, const QImage& picture) {
    DcPainter dp(dc.s);
    if (!dp.ok) return false;
    dp.p.drawImage(box.topLeft(), picture);
    return true;
}

bool gradientRect(DcObj& dc, const TRIVERTEX& a, const TRIVERTEX& b, bool vertical) {
    const QRect box = normalisedRect(a.x, a.y, b.x, b.y);
    if (box.isEmpty()) return true;
    const TRIVERTEX& first = (vertical ? a.y <= b.y : a.x <= b.x) ? a : b;
    const TRIVERTEX& last = &first == &a ? b : a;
    const int n = vertical ? box.height() : box.width();
    // Without a world transform only the part the picture and its clip can show is made, each row
    // or column still in its place along the whole box: a box far larger than the picture costs
    // what shows, not a picture of its size.
    QRect shown = box;
    if (isIdentity(dc.s))
        if (QImage* img = dc.s.bitmap ? dc.s.bitmap->target() : nullptr; img && !img->isNull()) {
            shown = drawableArea(dc.s, *img, box).boundingRect();
            if (shown.isEmpty()) return true;
        }
    if (static_cast<int64_t>(shown.width()) * shown.height() > (int64_t{1} << 28)) return false;
    QImage picture(shown.size(), QImage::Format_RGB32);
    const int from = vertical ? shown.top() - box.top() : shown.left() - box.left();
    const int count = vertical ? shown.height() : shown.width();
    for (int j = 0; j < count; ++j) {
        const int i = from + j;
        const double t = n > 1 ? (i + 0.5) / n : 0.5;
        auto mix = [t](uint16_t p, uint16_t q) {
            return static_cast<int>(std::lround((p + (q - p) * t))) >> 8;
        };
        const QRgb c =
            qRgb(mix(first.Red, last.Red), mix(first.Green, last.Green), mix(first.Blue, last.Blue));
        if (vertical)
            std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(j)), shown.width(), c);
        else
            for (int y = 0; y < shown.height(); ++y) reinterpret_cast<QRgb*>(picture.scanLine(y))[j] = c;
    }
    return paintPicture(dc, shown, picture);
}

bool gradientTriangle(DcObj& dc, const TRIVERTEX& a, const TRIVERTEX& b, const TRIVERTEX& c) {
    const int64_t left = std::min({a.x, b.x, c.x}), right = std::max({a.x, b.x, c.x});
    const int64_t top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
    const QRect box = qrect(left, top, right + 1, bottom + 1);
    if (static_cast<int64_t>(box.width()) * box.height() > (int64_t{1} << 28)) return false;
    const double area = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
    if (area == 0) return true;
    QImage picture(box.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < box.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const double py = box.top() + y + 0.5;
        for (int x = 0; x < box.width(); ++x) {
            const double px = box.left() + x + 0.5;
            // Barycentric weights of the pixel centre; inside when all three have the area's sign.
            const double wa = (double(b.x - px) * (c.y - py) - double(c.x - px) * (b.y - py)) / area;
            const double wb = (double(c.x - px) * (a.y - py) - double(a.x - px) * (c.y - py)) / area;
            const double wc = 1 - wa - wb;
            if (wa < 0 || wb < 0 || wc < 0) continue;
            auto mix = [&](uint16_t p, uint16_t q, uint16_t r) {
                return std::clamp(static_cast<int>(std::lround(wa * p + wb * q + wc * r)) >> 8, 0, 255);
            };
            row[x] =
                qRgb(mix(a.Red, b.Red, c.Red), mix(a.Green, b.Green, c.Green), mix(a.Blue, b.Blue, c.Blue));
        }
    }
    return paintPicture(dc, box, picture);
}
} // namespace

int GradientFill(HDC h, TRIVERTEX* vertices, uint32_t nVertex, void* mesh, uint32_t nMesh, uint32_t mode) {
    auto dc = dcOf(h);
    if (!dc || (!vertices && nVertex > 0) || (!mesh && nMesh > 0)) return 0;
    if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
        const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
        for (uint32_t i = 0; i < nMesh; ++i)
            if (rects[i].UpperLeft >= nVertex || rects[i].LowerRight >= nVertex) return 0;
        for (uint32_t i = 0; i < nMesh; ++i)
            if (!gradientRect(*dc, vertices[rects[i].UpperLeft], vertices[rects[i].LowerRight],
                              mode == GRADIENT_FILL_RECT_V))
                return 0;
        return 1;
    }
    if (mode == GRADIENT_FILL_TRIANGLE) {
        const auto* tris = static_cast<const GRADIENT_TRIANGLE*>(mesh);
        for (uint32_t i = 0; i < nMesh; ++i)
            if (tris[i].Vertex1 >= nVertex || tris[i].Vertex2 >= nVertex || tris[i].Vertex3 >= nVertex)
                return 0;
        for (uint32_t i = 0; i < nMesh; ++i)
            if (!gradientTriangle(*dc, vertices[tris[i].Vertex1], vertices[tris[i].Vertex2],
                                  vertices[tris[i].Vertex3]))
                return 0;
        return 1;
    }
    return 0;
}

// ---- paths ----

bool BeginPath(HDC h) {
    auto dc = dcOf(h);
    if (!dc) return false;
    dc->path = QPainterPath();
    dc->recording = true;
    dc->pathReady = false;
    return true;
}

bool EndPath(HDC h) {
    auto dc = dcOf(h);
    if (!dc || !dc->recording) return false;
    dc->recording = false;
    dc->pathReady = true;
    return true;
}

bool AbortPath(HDC h) {
    auto dc = dcOf(h);
    if (!dc) return false;
    dc->path = QPainterPath();
    dc->recording = dc->pathReady = false;
    return true;
}

bool CloseFigure(HDC h) {
    auto dc = dcOf(h);
    if (!dc || !dc->recording) return false;
    dc->path.closeSubpath();
    return true;
}

namespace {
// Draws the finished path (device coordinates) and discards it.
bool renderPath(HDC h, bool stroke, bool fill) {
    auto dc = dcOf(h);
    if (!dc || !dc->pathReady) return false;
    QPainterPath path = dc->path;
    path.setFillRule(fillRule(dc->s.fillMode));
    dc->path = QPainterPath();
    dc->pathReady = false;
    DcPainter dp(dc->s, false);
    if (!dp.ok) return false;
    if (fill) {
        dp.p.setPen(Qt::NoPen);
        dp.p.setBrush(qbrush(dc->s, dc->s.brush.get()));
        dp.p.drawPath(path);
    }
    if (stroke) {
        QPen pen = qpen(dc->s, dc->s.pen.get());
        if (pen.style() != Qt::NoPen && dc->s.graphicsMode == GM_ADVANCED && pen.width() > 0) {
            // A geometric pen's width is in logical units, so it scales with the transform.
            const QTransform& t = dc->s.xform;
            pen.setWidthF(pen.widthF() * std::sqrt(std::abs(t.determinant())));
        }
        dp.p.setPen(pen);
        dp.p.setBrush(Qt::NoBrush);
        dp.p.drawPath(path);
    }
    return true;
}
} // namespace

bool StrokePath(HDC h) {
    return renderPath(h, true, false);
}
bool FillPath(HDC h) {
    return renderPath(h, false, true);
}
bool StrokeAndFillPath(HDC h) {
    return renderPath(h, true, true);
}

HRGN PathToRegion(HDC h) {
    auto dc = dcOf(h);
    if (!dc || !dc->pathReady) return nullptr;
    const std::optional<QRegion> r = pathRegion(dc->path, dc->s.fillMode);
    dc->path = QPainterPath();
    dc->pathReady = false;
    return r ? newRegion(*r) : nullptr;
}

bool SelectClipPath(HDC h, int mode) {
    HRGN r = PathToRegion(h);
    if (!r) return false;
    const int kind = ExtSelectClipRgn(h, r, mode);
    DeleteObject(r);
    return kind != ERROR;
}

// ---- paths read back and regions as rectangle lists ----

namespace {
// The points of a path with their types, in the coordinates that toLogical gives. A figure that
// ends on its first point is closed: its last line back is left out and the point before it marked.
void pathPoints(const QPainterPath& path, const QTransform& toLogical, std::vector<TPoint>& pts,
                std::vector<uint8_t>& types) {
    auto point = [&](const QPointF& p) {
        const QPointF q = toLogical.map(p);
        return Point(clampCoord(std::llround(std::clamp(q.x(), -1e18, 1e18))),
                     clampCoord(std::llround(std::clamp(q.y(), -1e18, 1e18))));
    };
    QPointF start;    // the figure's first point in the path
    int elements = 0; // elements of the figure so far
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const bool figureEnds = i + 1 == n || path.elementAt(i + 1).isMoveTo();
        if (e.isMoveTo()) {
            if (figureEnds) continue; // a move that nothing follows draws no figure
            start = QPointF(e.x, e.y);
            elements = 1;
            pts.push_back(point(start));
            types.push_back(PT_MOVETO);
        } else {
            pts.push_back(point(QPointF(e.x, e.y)));
            types.push_back(e.isLineTo() ? PT_LINETO : PT_BEZIERTO);
            ++elements;
        }
        if (!figureEnds || elements < 3 || QPointF(e.x, e.y) != start) continue;
        if (e.isLineTo()) {
            pts.pop_back();
            types.pop_back();
        }
        types.back() |= PT_CLOSEFIGURE; // at least a move and one more point remain
    }
}
} // namespace

bool FlattenPath(HDC h) {
    auto dc = dcOf(h);
    if (!dc || !dc->pathReady) return false;
    QPainterPath flat;
    flat.setFillRule(dc->path.fillRule());
    for (const QPolygonF& figure : dc->path.toSubpathPolygons()) {
        if (figure.isEmpty()) continue;
        flat.moveTo(figure[0]);
        for (qsizetype i = 1; i < figure.size(); ++i) flat.lineTo(figure[i]);
    }
    dc->path = flat;
    return true;
}

int GetPath(HDC h, TPoint* pts, uint8_t* types, int count) {
    auto dc = dcOf(h);
    if (!dc || !dc->pathReady) return -1;
    const QTransform t = transformOf(dc->s);
    std::vector<TPoint> p;
    std::vector<uint8_t> ty;
    pathPoints(dc->path, t.isInvertible() ? t.inverted() : QTransform(), p, ty);
    const int n = static_cast<int>(std::min<size_t>(p.size(), INT_MAX));
    if (!pts || !types || count == 0) return n;
    if (count < n) return -1;
    std::copy_n(p.begin(), n, pts);
    std::copy_n(ty.begin(), n, types);
    return n;
}
