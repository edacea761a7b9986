// Containment: points in rings and polygons and on their boundaries.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace r_Geom_internal;

// ---- containment ----

namespace {

// A segment spans x when min x <= x < max x, whichever way it runs, so a vertex whose two
// segments lie on either side of the vertical line is crossed once, and one whose segments both
// lie on one side is crossed twice or not at all.
bool spansX(double x, double xi, double xj) {
    return xi != xj && std::min(xi, xj) <= x && x < std::max(xi, xj);
}

// Puts the shared tolerance back however the test ends.
class EqualityScope {
  public:
    explicit EqualityScope(double value) : saved(trig->equality) { trig->equality = value; }
    ~EqualityScope() { trig->equality = saved; }
    EqualityScope(const EqualityScope&) = delete;
    EqualityScope& operator=(const EqualityScope&) = delete;

  private:
    double saved;
};

} // namespace

namespace r_Geom_internal {

namespace {

// One segment's part in the crossing test from (x, y): -1 the point lies on it (on a vertex, on
// the segment, or on a vertical segment along the point's vertical line), 1 it crosses the
// vertical line below the point, 0 neither. (A vertex whose two segments both lie to its left,
// or run along the vertical line, is met by no spanning segment.)
inline int segmentPart(double x, double y, double eq, const xyrec& p, const xyrec& q) {
    auto atVertex = [&](const xyrec& v) { return std::fabs(v.x - x) <= eq && std::fabs(v.y - y) <= eq; };
    if (atVertex(p) || atVertex(q)) return -1;
    if (spansX(x, p.x, q.x)) {
        const double t = (x - p.x) / (q.x - p.x);
        const double yc = p.y + (q.y - p.y) * t;
        if (std::fabs(yc - y) <= eq) return -1;
        return y > yc + eq ? 1 : 0;
    }
    if (p.x == x && q.x == x && std::min(p.y, q.y) <= y && y <= std::max(p.y, q.y)) return -1;
    return 0;
}

} // namespace

// The crossing test over the segments given (all when candidates is null): 1 inside, 0 outside,
// -1 on the boundary. The segments that can decide are those whose boxes meet the box from
// (x - eq, -inf) to (x + eq, y + eq), so a box query for it visits all that matter.
int crossingTest(double x, double y, const Txyvalues& xy, const std::vector<int>* candidates) {
    const double eq = trig->equality;
    int crossings = 0;
    // Both ends more than the equality to one side of the vertical line: the segment neither holds
    // the point nor spans its x (segmentPart's own tests, the cheap way first).
    auto part = [&](const xyrec& p, const xyrec& q) {
        if ((x - p.x > eq && x - q.x > eq) || (p.x - x > eq && q.x - x > eq)) return 0;
        return segmentPart(x, y, eq, p, q);
    };
    if (candidates) {
        for (const int i : *candidates) {
            const int c = part(xy[static_cast<size_t>(i)], xy[static_cast<size_t>(i) + 1]);
            if (c < 0) return -1;
            crossings += c;
        }
        return crossings % 2;
    }
    const xyrec* v = xy.data();
    const size_t n = xy.size();
    if (eq < 0) {
        // A point could lie on both sides at once: segment by segment.
        for (size_t i = 0; i + 1 < n; ++i) {
            const int c = part(v[i], v[i + 1]);
            if (c < 0) return -1;
            crossings += c;
        }
        return crossings % 2;
    }
    // Every point's side of the vertical line reckoned once (-1 more than eq to its left, 1 to its
    // right, 0 near it): a segment with both ends on one side is passed over, as part does.
    auto sideOf = [&](const xyrec& p) { return x - p.x > eq ? -1 : (p.x - x > eq ? 1 : 0); };
    int before = n > 0 ? sideOf(v[0]) : 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const int after = sideOf(v[i + 1]);
        if (before != 0 && before == after) continue;
        before = after;
        const int c = segmentPart(x, y, eq, v[i], v[i + 1]);
        if (c < 0) return -1;
        crossings += c;
    }
    return crossings % 2;
}

int polygonSide(double x, double y, const TpolyXyValues& poly) {
    int side = poly.empty() ? 0 : crossingTest(x, y, poly[0], nullptr);
    for (size_t h = 1; side == 1 && h < poly.size(); ++h) {
        const int hole = crossingTest(x, y, poly[h], nullptr);
        if (hole != 0) side = hole < 0 ? -1 : 0;
    }
    return side;
}

bool inLoopIndexed(double x, double y, const Txyvalues& xy, const TsegTree& tree, std::vector<int>& cand) {
    const double eq = trig->equality;
    tree.query(x - eq, -std::numeric_limits<double>::infinity(), x + eq, y + eq, cand);
    return crossingTest(x, y, xy, &cand) == 1;
}

// ---- TringIndex ----

namespace {

// Rings up to this many points are tested plainly: an index would not pay for itself.
constexpr int plainRing = 48;

} // namespace

void TringIndex::make() {
    made = true;
    plain = true;
    const int nseg = count(xy) - 1;
    if (nseg < 1) return;
    x1 = x2 = xy[0].x;
    y1 = y2 = xy[0].y;
    for (const xyrec& p : xy) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    eq = trig->equality;
    if (!std::isfinite(x2 - x1) || !std::isfinite(y2 - y1) || !(eq >= 0) || !std::isfinite(eq)) return;
    // About four segments' worth of x to a slab; coarser where the segments would fill the
    // slabs more than a few times over.
    ox = x1 - eq;
    const double width = x2 - x1 + 2 * eq;
    slabs = std::max(1, nseg / 4);
    std::vector<int> from(static_cast<size_t>(nseg)), to(static_cast<size_t>(nseg));
    double filled = 0;
    for (;;) {
        cw = width / slabs;
        if (!(cw > 0) || !std::isfinite(cw)) {
            slabs = 1;
            cw = 1;
        }
        filled = 0;
        for (int k = 0; k < nseg; ++k) {
            const double a = std::min(xy[k].x, xy[k + 1].x), b = std::max(xy[k].x, xy[k + 1].x);
            from[static_cast<size_t>(k)] = slabOf(a - eq);
            to[static_cast<size_t>(k)] = slabOf(b + eq);
            filled += to[static_cast<size_t>(k)] - from[static_cast<size_t>(k)] + 1;
        }
        if (filled <= 6.0 * nseg + 64 || slabs == 1) break;
        slabs = std::max(1, slabs / 4);
    }
    if (filled / slabs > 256) {
        // Every slab would hold hundreds of segments: the tree prunes in y as well.
        tree = std::make_unique<TsegTree>(xy);
        plain = false;
        return;
    }
    start.assign(static_cast<size_t>(slabs) + 1, 0);
    for (int k = 0; k < nseg; ++k)
        for (int c = from[static_cast<size_t>(k)]; c <= to[static_cast<size_t>(k)]; ++c) ++start[static_cast<size_t>(c) + 1];
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    items.resize(static_cast<size_t>(start.back()));
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int k = 0; k < nseg; ++k) {
        const double low = std::min(xy[k].y, xy[k + 1].y);
        for (int c = from[static_cast<size_t>(k)]; c <= to[static_cast<size_t>(k)]; ++c)
            items[static_cast<size_t>(fill[static_cast<size_t>(c)]++)] = {low, k};
    }
    for (int c = 0; c < slabs; ++c)
        std::sort(items.begin() + start[static_cast<size_t>(c)], items.begin() + start[static_cast<size_t>(c) + 1],
                  [](const item& a, const item& b) { return a.miny < b.miny || (a.miny == b.miny && a.k < b.k); });
    plain = false;
}

int TringIndex::side(double x, double y) {
    if (!made) {
        // The first question is answered plainly: one question costs a plain test, and an index
        // costs several.
        if (count(xy) <= plainRing || asked++ == 0) return crossingTest(x, y, xy, nullptr);
        make();
    }
    if (plain || trig->equality != eq || !(std::fabs(x) <= std::numeric_limits<double>::max()) ||
        !(std::fabs(y) <= std::numeric_limits<double>::max()))
        return crossingTest(x, y, xy, nullptr);
    // Left, right or below the ring (by more than eq) no segment can decide.
    if (x < x1 - eq || x > x2 + eq || y < y1 - eq) return 0;
    if (tree) {
        tree->query(x - eq, -std::numeric_limits<double>::infinity(), x + eq, y + eq, cand);
        return crossingTest(x, y, xy, &cand);
    }
    const int c = slabOf(x);
    const double top = y + eq;
    int crossings = 0;
    for (int i = start[static_cast<size_t>(c)], e = start[static_cast<size_t>(c) + 1]; i < e; ++i) {
        const item& it = items[static_cast<size_t>(i)];
        if (it.miny > top) break;
        const int part = segmentPart(x, y, eq, xy[it.k], xy[it.k + 1]);
        if (part < 0) return -1;
        crossings += part;
    }
    return crossings % 2;
}

} // namespace r_Geom_internal

bool TlineMan::inLoop(double x, double y, const Txyvalues& xy) const {
    return crossingTest(x, y, xy, nullptr) == 1;
}

// Each vertex is counted by the half-open span of its segments alone. A crossing at the second end
// of the last segment is counted like any other: leaving it out (as if the closing vertex had been
// counted already) put the centre of a diamond whose last segment ends at its leftmost x outside.
bool TlineMan::inLoop(int x, int y, const Tpoints& xy) const {
    __extension__ using wide = __int128;
    int crossings = 0;
    for (int i = 0; i + 1 < count(xy); ++i) {
        const int64_t xi = xy[i].X, yi = xy[i].Y, xj = xy[i + 1].X, yj = xy[i + 1].Y;
        if (xi == xj || !(std::min(xi, xj) <= x && x < std::max(xi, xj))) continue;
        // y < yi + (yj - yi)(x - xi)/(xj - xi), multiplied out exactly.
        const wide dx = xj - xi;
        const wide lhs = (static_cast<wide>(y) - yi) * dx;
        const wide rhs = static_cast<wide>(yj - yi) * (x - xi);
        if (dx > 0 ? lhs < rhs : lhs > rhs) ++crossings;
    }
    return crossings % 2 == 1;
}

bool TlineMan::inOrOnLoop(double x, double y, double snap, const Txyvalues& xy) {
    fhit->hittype = 0;
    fhit->vertex = 0;
    const int n = count(xy);
    if (n == 0) return false;
    if (n == 1) {
        if (trig->getdistance(x, y, xy[0].x, xy[0].y) > snap) return false;
        fhit->hittype = 32;
        return true;
    }
    const EqualityScope tolerance(snap);
    const bool isClosed = xy[n - 1] == xy[0];
    double sum = 0;
    int crossings = 0;
    int hit = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const int j = i + 1;
        const xyrec& p = xy[i];
        const xyrec& q = xy[j];
        sum += (q.x - p.x) * (p.y + q.y) / 2;
        if (hit) {
            if (!isClosed) break;
            continue;
        }
        double px = x, py = y, u = 0;
        bool edge = false;
        if (spansX(x, p.x, q.x)) {
            u = (x - p.x) / (q.x - p.x);
            const double yc = p.y + (q.y - p.y) * u;
            if (trig->equal(y, p.y) && trig->equal(y, q.y)) edge = true;
            if (y > yc) ++crossings;
        }
        if ((p.y <= y && y < q.y) || (q.y <= y && y < p.y)) {
            const double dx = q.x - p.x, dy = q.y - p.y;
            u = ((x - p.x) * dx + (y - p.y) * dy) / (dx * dx + dy * dy);
            const double fx = p.x + dx * u, fy = p.y + dy * u;
            if (trig->inBox(fx, fy, x - snap, y - snap, x + snap, y + snap)) {
                edge = true;
                px = fx;
                py = fy;
            }
        }
        if (!edge) continue;
        hit = 2;
        fhit->x = px;
        fhit->y = py;
        fhit->vertex = i;
        fhit->u = u;
        if (trig->equal(px, p.x) && trig->equal(py, p.y)) {
            fhit->x = p.x;
            fhit->y = p.y;
            fhit->u = 0;
            hit |= 4;
            if (i == 0) hit |= 8;
        } else if (trig->equal(px, q.x) && trig->equal(py, q.y)) {
            const int v = isClosed && j == n - 1 ? 0 : j;
            fhit->vertex = v;
            fhit->x = xy[v].x;
            fhit->y = xy[v].y;
            fhit->u = 0;
            hit |= 4;
            if (j == n - 1) hit |= 16;
            if (v == 0) hit |= 8;
        }
    }
    if (isClosed && crossings % 2 == 1) hit |= 1;
    fhit->hittype = hit;
    farea = sum;
    fclockwise = sum >= 0;
    return hit != 0;
}

int TlineMan::inWhichLoop(double x, double y, const TpolyXyValues& xy) {
    int result = -1;
    double best = 0;
    for (int i = 0; i < count(xy); ++i) {
        const double a = area(xy[i]);
        if (a > 0 && inLoop(x, y, xy[i]) && (result < 0 || a < best)) {
            result = i;
            best = a;
        }
    }
    return result;
}

int TlineMan::inOrOnWhichLoop(double x, double y, double snap, const TpolyXyValues& xy) {
    int result = -1;
    double best = 0;
    for (int i = 0; i < count(xy); ++i) {
        const double a = area(xy[i]);
        if (a > 0 && inOrOnLoop(x, y, snap, xy[i]) && (result < 0 || a < best)) {
            result = i;
            best = a;
        }
    }
    return result;
}

int TlineMan::inHole(double x, double y, const TpolyXyValues& xy) const {
    for (int i = 1; i < count(xy); ++i)
        if (inLoop(x, y, xy[i])) return i;
    return -1;
}

int TlineMan::closestToWhichLoop(double x, double y, const TpolyXyValues& xy) const {
    if (count(xy) < 2) return 0;
    int result = 0;
    double best = 0;
    for (int i = 0; i < count(xy); ++i) {
        const double d = DistanceTo(x, y, xy[i]);
        if (i == 0 || d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

bool TlineMan::inLoops(double x, double y, const TpolyXyValues& xy) {
    int n = 0;
    for (const Txyvalues& ring : xy)
        if (inLoop(x, y, ring)) ++n;
    if (n % 2 == 1) fhit->hittype = 1;
    return n % 2 == 1;
}

bool TlineMan::inPolygon(double x, double y, const TpolyXyValues& xy) {
    if (xy.empty() || !inLoop(x, y, xy[0])) return false;
    for (int i = 1; i < count(xy); ++i)
        if (inLoop(x, y, xy[i])) return false;
    fhit->hittype = 1;
    return true;
}

bool TlineMan::inPolygon(double x, double y, const TpolyXyValues& xy, double minx, double miny, double maxx,
                         double maxy) {
    return trig->inBox(x, y, minx, miny, maxx, maxy) && inPolygon(x, y, xy);
}

int TlineMan::inPolygon(double x, double y, const TpolyPolyXYvalues& xy) {
    for (int i = 0; i < static_cast<int>(xy.size()); ++i)
        if (inPolygon(x, y, xy[i])) return i;
    return -1;
}

bool TlineMan::inPolygon(double x, double y, TpolygonIndex& index) {
    if (!index.contains(x, y)) return false;
    fhit->hittype = 1;
    return true;
}

bool TlineMan::inOrOnPolygon(double x, double y, double snap, const TpolyXyValues& xy) {
    fhit->loop = 0;
    fhit->hittype = 0;
    fhit->x = x;
    fhit->y = y;
    if (xy.empty()) return false;
    bool enclosed = false;
    double smallest = 0;
    for (int i = 0; i < count(xy); ++i) {
        if (!inOrOnLoop(x, y, snap, xy[i])) continue;
        fhit->loop = i;
        if (fhit->hittype & (2 | 32)) return true;
        if ((fhit->hittype & 1) && (!enclosed || std::fabs(farea) < std::fabs(smallest))) {
            enclosed = true;
            smallest = farea;
        }
    }
    fhit->hittype = 1;
    return enclosed && smallest > 0;
}

// ---- TpolygonIndex ----

struct TpolygonIndex::Trings {
    std::vector<TringIndex> ring;
};

TpolygonIndex::TpolygonIndex(const TpolyXyValues& poly) : xy(poly), rings(std::make_unique<Trings>()) {
    rings->ring.reserve(poly.size());
    for (const Txyvalues& r : poly) rings->ring.emplace_back(r);
}

TpolygonIndex::~TpolygonIndex() = default;

bool TpolygonIndex::contains(double x, double y) {
    std::vector<TringIndex>& r = rings->ring;
    if (r.empty() || r[0].side(x, y) != 1) return false;
    for (size_t h = 1; h < r.size(); ++h)
        if (r[h].side(x, y) == 1) return false;
    return true;
}

int TpolygonIndex::side(double x, double y) {
    std::vector<TringIndex>& r = rings->ring;
    int result = r.empty() ? 0 : r[0].side(x, y);
    for (size_t h = 1; result == 1 && h < r.size(); ++h) {
        const int hole = r[h].side(x, y);
        if (hole != 0) result = hole < 0 ? -1 : 0;
    }
    return result;
}

bool TpolygonIndex::inRing(int ring, double x, double y) {
    return ring >= 0 && ring < count(xy) && rings->ring[static_cast<size_t>(ring)].side(x, y) == 1;
}
