// Regions and clipping: regions of rectangles, ellipses, polygons and paths, and a context's clip.
#include "gdi.h"
#include "gdi_internal.h"

#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

using namespace gdi_internal;

namespace {

// A rectangle of the engine's as [left, right) x [top, bottom), the far edges kept within an int.
TRect trect(const QRect& r) {
    return Rect(r.left(), r.top(), static_cast<int>(std::min<int64_t>(int64_t{r.right()} + 1, INT_MAX)),
                static_cast<int>(std::min<int64_t>(int64_t{r.bottom()} + 1, INT_MAX)));
}

} // namespace

namespace gdi_internal {

HRGN newRegion(const QRegion& r) {
    auto ob = std::make_shared<RegionObj>();
    ob->rgn = r;
    return toHandle(table().add(ob));
}

int regionKind(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace gdi_internal

namespace {

// The engine scan-converts a polygon into a region only when it is at most 100000 pixels tall (it
// refuses a taller one, losing memory) and works out its edges in ints, which holds up to 2^29
// pixels across: regions of polygons beyond either are not made.
template <class Polygon> bool regionFits(const Polygon& poly) {
    if (poly.isEmpty()) return true;
    double left = poly[0].x(), right = left, top = poly[0].y(), bottom = top;
    for (const auto& p : poly) {
        left = std::min<double>(left, p.x());
        right = std::max<double>(right, p.x());
        top = std::min<double>(top, p.y());
        bottom = std::max<double>(bottom, p.y());
    }
    const double range = static_cast<double>(kCoordMax);
    return bottom - top <= 100000 && right - left <= 0x1p29 && left >= -range && right <= range &&
           top >= -range && bottom <= range;
}

} // namespace

namespace {

// Figures whose bounding boxes meet, directly or through others, share a fill: an index of the
// first figure of each one's group. A sweep from left to right compares a figure only with those
// still open at its left edge, so figures laid side by side (the letters of a text, the islands of
// a map) are grouped in near-linear time where comparing every pair would take quadratic time.
std::vector<int> figureGroups(const QList<QPolygonF>& figures) {
    const int n = static_cast<int>(figures.size());
    std::vector<QRectF> boxes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) boxes[i] = figures[i].boundingRect();
    std::vector<int> parent(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) parent[i] = i;
    auto root = [&](int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<int> order(parent);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a].left() < boxes[b].left(); });
    std::vector<int> open;
    for (const int i : order) {
        const QRectF& b = boxes[i];
        // Touching boxes are grouped too: a larger group fills the same.
        std::erase_if(open, [&](int k) { return boxes[k].right() < b.left(); });
        for (const int k : open)
            if (boxes[k].top() <= b.bottom() && b.top() <= boxes[k].bottom()) {
                const int ri = root(i), rk = root(k);
                if (ri != rk) parent[std::max(ri, rk)] = std::min(ri, rk);
            }
        open.push_back(i);
    }
    for (int i = 0; i < n; ++i) parent[i] = root(i);
    return parent;
}

// Regions combined in pairs, level by level: each pixel's rectangles are copied about log n times
// instead of once for every region added after them.
QRegion combined(std::vector<QRegion>& parts, bool winding) {
    if (parts.empty()) return QRegion();
    for (size_t step = 1; step < parts.size(); step *= 2)
        for (size_t i = 0; i + step < parts.size(); i += 2 * step)
            parts[i] = winding ? parts[i].united(parts[i + step]) : parts[i].xored(parts[i + step]);
    return parts.front();
}

} // namespace

namespace gdi_internal {

// A path as a region: its closed figures filled with the rule, each pixel whose centre lies inside;
// nullopt where a figure is beyond what a region takes. Figures whose boxes meet are filled as one
// polygon (each joined to the group's first point and back, a seam that adds nothing to the fill),
// so that a hole drawn against its outline cuts it under either rule; groups lie apart, so their
// regions are simply combined.
std::optional<QRegion> pathRegion(const QPainterPath& path, int fillMode) {
    const QList<QPolygonF> figures = path.toSubpathPolygons();
    const std::vector<int> group = figureGroups(figures);
    std::vector<QPolygonF> polygons(static_cast<size_t>(figures.size()));
    for (qsizetype i = 0; i < figures.size(); ++i) {
        const QPolygonF& f = figures[i];
        if (f.isEmpty()) continue;
        QPolygonF& poly = polygons[static_cast<size_t>(group[static_cast<size_t>(i)])];
        const bool joined = !poly.isEmpty();
        const QPointF anchor = joined ? poly.first() : f.first();
        poly += f;
        if (!f.isClosed()) poly << f.first();
        if (joined) poly << anchor;
    }
    std::vector<QRegion> parts;
    for (const QPolygonF& poly : polygons) {
        if (poly.isEmpty()) continue;
        if (!regionFits(poly)) return std::nullopt;
        parts.emplace_back(poly.toPolygon(), fillRule(fillMode));
    }
    return combined(parts, fillMode == WINDING);
}

} // namespace gdi_internal

// ---- regions and clipping ----

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return newRegion(QRegion(normalisedRect(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const TRect* r) {
    return r ? CreateRectRgn(r->Left, r->Top, r->Right, r->Bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    // The ellipse's outline as a polygon, as the engine's own elliptic regions take it (which
    // would be left unusable beyond the size that a polygon's region takes).
    const QRect r = normalisedRect(left, top, right, bottom);
    if (r.isEmpty()) return newRegion(QRegion());
    QPainterPath path;
    path.addEllipse(r.x(), r.y(), r.width(), r.height());
    const QPolygon outline = path.toSubpathPolygons().at(0).toPolygon();
    return regionFits(outline) ? newRegion(QRegion(outline, Qt::OddEvenFill)) : nullptr;
}

HRGN CreatePolygonRgn(const TPoint* pts, int count, int fillMode) {
    if (!pts || count < 3) return newRegion(QRegion());
    const QPolygon poly = qpolygon(pts, count);
    return regionFits(poly) ? newRegion(QRegion(poly, fillRule(fillMode))) : nullptr;
}

HRGN CreatePolyPolygonRgn(const TPoint* pts, const int* counts, int polygons, int fillMode) {
    if (!pts || !counts || polygons <= 0 || !countsFit(counts, polygons, 2)) return nullptr;
    QPainterPath path;
    path.setFillRule(fillRule(fillMode));
    for (int i = 0; i < polygons; ++i) {
        path.addPolygon(QPolygonF(qpolygon(pts, counts[i])));
        path.closeSubpath();
        pts += counts[i];
    }
    const std::optional<QRegion> r = pathRegion(path, fillMode);
    return r ? newRegion(*r) : nullptr;
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    auto d = lookup<RegionObj>(dst, kRegion);
    auto a = lookup<RegionObj>(src1, kRegion);
    if (!d || !a) return ERROR;
    if (mode == RGN_COPY) {
        d->rgn = a->rgn;
        return regionKind(d->rgn);
    }
    auto b = lookup<RegionObj>(src2, kRegion);
    if (!b) return ERROR;
    switch (mode) {
    case RGN_AND:
        d->rgn = a->rgn.intersected(b->rgn);
        break;
    case RGN_OR:
        d->rgn = a->rgn.united(b->rgn);
        break;
    case RGN_XOR:
        d->rgn = a->rgn.xored(b->rgn);
        break;
    case RGN_DIFF:
        d->rgn = a->rgn.subtracted(b->rgn);
        break;
    default:
        return ERROR;
    }
    return regionKind(d->rgn);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r) return ERROR;
    // The region stays within the coordinate range, or is left where it is.
    if (!r->rgn.isEmpty()) {
        const QRect b = r->rgn.boundingRect();
        if (b.left() + int64_t{dx} < -kCoordMax || b.right() + int64_t{dx} >= kCoordMax ||
            b.top() + int64_t{dy} < -kCoordMax || b.bottom() + int64_t{dy} >= kCoordMax)
            return ERROR;
    }
    r->rgn.translate(dx, dy);
    return regionKind(r->rgn);
}

int GetRgnBox(HRGN rgn, TRect* box) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r || !box) return ERROR;
    const QRect b = r->rgn.boundingRect();
    *box = r->rgn.isEmpty() ? TRect{} : trect(b);
    return regionKind(r->rgn);
}

bool PtInRegion(HRGN rgn, int x, int y) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    return r && r->rgn.contains(QPoint(x, y));
}

bool EqualRgn(HRGN a, HRGN b) {
    auto ra = lookup<RegionObj>(a, kRegion);
    auto rb = lookup<RegionObj>(b, kRegion);
    return ra && rb && ra->rgn == rb->rgn;
}

bool FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
    auto dc = dcOf(h);
    auto r = lookup<RegionObj>(rgn, kRegion);
    auto b = lookup<BrushObj>(brush, kBrush);
    if (!dc || !r || !b) return false;
    DcState st = dc->s;
    st.clip = st.clip ? st.clip->intersected(r->rgn) : r->rgn;
    st.graphicsMode = GM_COMPATIBLE;
    return fillWithBrush(st, r->rgn.boundingRect(), b.get());
}

int GetRegionRects(HRGN rgn, TRect* rects, int max) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r) return 0;
    int n = 0;
    for (const QRect& q : r->rgn) {
        if (rects && n < max) rects[n] = trect(q);
        ++n;
    }
    return n;
}

int SelectClipRgn(HDC h, HRGN rgn) {
    return ExtSelectClipRgn(h, rgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
    auto dc = dcOf(h);
    if (!dc) return ERROR;
    if (!rgn) {
        if (mode != RGN_COPY) return ERROR;
        dc->s.clip.reset();
        return SIMPLEREGION;
    }
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r) return ERROR;
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    const QRegion current = dc->s.clip ? *dc->s.clip : QRegion(img ? img->rect() : QRect());
    switch (mode) {
    case RGN_COPY:
        dc->s.clip = r->rgn;
        break;
    case RGN_AND:
        dc->s.clip = current.intersected(r->rgn);
        break;
    case RGN_OR:
        dc->s.clip = current.united(r->rgn);
        break;
    case RGN_XOR:
        dc->s.clip = current.xored(r->rgn);
        break;
    case RGN_DIFF:
        dc->s.clip = current.subtracted(r->rgn);
        break;
    default:
        return ERROR;
    }
    return regionKind(*dc->s.clip);
}

namespace {
int changeClip(HDC h, int left, int top, int right, int bottom, bool exclude) {
    auto dc = dcOf(h);
    if (!dc) return ERROR;
    const QRegion r = transformOf(dc->s).map(QRegion(normalisedRect(left, top, right, bottom)));
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    const QRegion current = dc->s.clip ? *dc->s.clip : QRegion(img ? img->rect() : QRect(0, 0, 1, 1));
    dc->s.clip = exclude ? current.subtracted(r) : current.intersected(r);
    return regionKind(*dc->s.clip);
}
} // namespace

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
    return changeClip(h, left, top, right, bottom, false);
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
    return changeClip(h, left, top, right, bottom, true);
}

int GetClipBox(HDC h, TRect* r) {
    auto dc = dcOf(h);
    if (!dc || !r) return ERROR;
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    const QRect pic = img ? img->rect() : QRect(0, 0, 1, 1);
    const QRegion area = dc->s.clip ? dc->s.clip->intersected(pic) : QRegion(pic);
    const QRect b = transformOf(dc->s).inverted().mapRect(area.boundingRect());
    *r = area.isEmpty() ? TRect{} : trect(b);
    return regionKind(area);
}

int GetClipRgn(HDC h, HRGN rgn) {
    auto dc = dcOf(h);
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!dc || !r) return -1;
    if (!dc->s.clip) return 0;
    r->rgn = *dc->s.clip;
    return 1;
}

bool PtVisible(HDC h, int x, int y) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QPoint p = transformOf(dc->s).map(QPoint(x, y));
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    if (!img || !img->valid(p)) return false;
    return !dc->s.clip || dc->s.clip->contains(p);
}

namespace {
// The region of a union of rectangles in the engine's own form: bands top to bottom, in each the
// spans left to right without overlap or contact, neighbouring bands with equal spans merged.
QRegion regionOfRects(std::vector<QRect> rects) {
    std::erase_if(rects, [](const QRect& r) { return r.isEmpty(); });
    if (rects.empty()) return QRegion();
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::vector<int64_t> edges;
    edges.reserve(rects.size() * 2);
    for (const QRect& r : rects) {
        edges.push_back(r.top());
        edges.push_back(int64_t{r.bottom()} + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    struct Band {
        int64_t top, bottom;
        std::vector<std::pair<int64_t, int64_t>> spans; // [left, right)
    };
    std::vector<Band> bands;
    std::vector<size_t> active;
    std::vector<std::pair<int64_t, int64_t>> spans;
    size_t next = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int64_t top = edges[k], bottom = edges[k + 1];
        std::erase_if(active, [&](size_t i) { return int64_t{rects[i].bottom()} + 1 <= top; });
        while (next < rects.size() && rects[next].top() == top) active.push_back(next++);
        spans.clear();
        for (size_t i : active) spans.emplace_back(rects[i].left(), int64_t{rects[i].right()} + 1);
        std::sort(spans.begin(), spans.end());
        size_t m = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (m > 0 && spans[i].first <= spans[m - 1].second)
                spans[m - 1].second = std::max(spans[m - 1].second, spans[i].second);
            else
                spans[m++] = spans[i];
        }
        spans.resize(m);
        if (spans.empty()) continue;
        if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans)
            bands.back().bottom = bottom;
        else
            bands.push_back({top, bottom, spans});
    }
    std::vector<QRect> out;
    for (const Band& b : bands)
        for (const auto& [left, right] : b.spans) out.push_back(qrect(left, b.top, right, b.bottom));
    QRegion result;
    result.setRects(out.data(), static_cast<int>(out.size()));
    return result;
}
} // namespace

HRGN ExtCreateRegion(const XFORM* xf, uint32_t count, const RGNDATA* data) {
    if (!data || count < sizeof(RGNDATAHEADER)) return nullptr;
    const RGNDATAHEADER hd = data->rdh;
    if (hd.dwSize != sizeof(RGNDATAHEADER) || hd.iType != RDH_RECTANGLES ||
        uint64_t{hd.nCount} * sizeof(TRect) > count - sizeof(RGNDATAHEADER))
        return nullptr;
    std::vector<QRect> rects;
    rects.reserve(hd.nCount);
    const auto* bytes = reinterpret_cast<const char*>(data) + sizeof(RGNDATAHEADER);
    for (uint32_t i = 0; i < hd.nCount; ++i) {
        TRect r;
        std::memcpy(&r, bytes + size_t{i} * sizeof(TRect), sizeof r);
        if (r.Left < r.Right && r.Top < r.Bottom) rects.push_back(qrect(r));
    }
    QRegion rgn = regionOfRects(std::move(rects));
    if (xf) {
        const QTransform t = qtransform(*xf);
        if (!t.isInvertible()) return nullptr;
        if (!t.isIdentity()) rgn = t.map(rgn);
    }
    return newRegion(rgn);
}

uint32_t GetRegionData(HRGN rgn, uint32_t count, RGNDATA* data) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r) return 0;
    const uint64_t n = static_cast<uint64_t>(r->rgn.rectCount());
    const uint64_t need = sizeof(RGNDATAHEADER) + n * sizeof(TRect);
    if (need > UINT32_MAX) return 0;
    if (!data) return static_cast<uint32_t>(need);
    if (count < need) return 0;
    RGNDATAHEADER hd;
    hd.nCount = static_cast<uint32_t>(n);
    hd.nRgnSize = static_cast<uint32_t>(n * sizeof(TRect));
    hd.rcBound = r->rgn.isEmpty() ? TRect{} : trect(r->rgn.boundingRect());
    data->rdh = hd;
    auto* bytes = reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER);
    size_t i = 0;
    for (const QRect& q : r->rgn) {
        const TRect t = trect(q);
        std::memcpy(bytes + i++ * sizeof(TRect), &t, sizeof t);
    }
    return count;
}

bool FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int w, int hh) {
    auto dc = dcOf(h);
    auto r = lookup<RegionObj>(rgn, kRegion);
    auto b = lookup<BrushObj>(brush, kBrush);
    if (!dc || !r || !b) return false;
    if (r->rgn.isEmpty() || w <= 0 || hh <= 0) return true;
    // The region less its inside: the pixels whose neighbours w across and h down, diagonals
    // included, all lie in the region.
    const QRect box = r->rgn.boundingRect();
    if (box.left() - int64_t{w} < -kCoordMax || box.right() + int64_t{w} >= kCoordMax ||
        box.top() - int64_t{hh} < -kCoordMax || box.bottom() + int64_t{hh} >= kCoordMax)
        return false;
    // The 3 x 3 neighbourhood taken as a row and then a column: four intersections instead of eight.
    const QRegion across = r->rgn & r->rgn.translated(-w, 0) & r->rgn.translated(w, 0);
    const QRegion inside = across & across.translated(0, -hh) & across.translated(0, hh);
    const QRegion frame = r->rgn.subtracted(inside);
    DcState st = dc->s;
    st.clip = st.clip ? st.clip->intersected(frame) : frame;
    st.graphicsMode = GM_COMPATIBLE;
    return fillWithBrush(st, frame.boundingRect(), b.get());
}
