// The layer's engine's aliased lines and fills worked out here, pixel for pixel: the outline its
// stroker makes of a wide line (offset sides, round joins as cubic arcs, flat or round ends), that
// outline flattened and put in 64ths of a pixel as its outline mapper does, and filled row by row
// as its scan converter fills outlines and polygons; its rasterizer of a line alone in a path; and
// its stroker of one-pixel polylines with its dropout control. The engine works these in reals and
// in fixed point; every step here is its step, in its order, so that the pixels are its pixels.
#include "i_style.h"

#include "i_style_internal.h"

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace i_style_internal {

namespace {

// ---- reals as the engine compares and rounds them ----

struct Tpt {
    double x, y;
};

bool fuzzyCompare(double a, double b) {
    return std::abs(a - b) * 1000000000000. <= std::min(std::abs(a), std::abs(b));
}

bool fuzzyIsNull(double d) {
    return std::abs(d) <= 0.000000000001;
}

// Its points are equal within a millionth of a millionth, by difference near zero.
bool samePoint(const Tpt& a, const Tpt& b) {
    const bool xs = (a.x == 0 || b.x == 0) ? fuzzyIsNull(a.x - b.x) : fuzzyCompare(a.x, b.x);
    const bool ys = (a.y == 0 || b.y == 0) ? fuzzyIsNull(a.y - b.y) : fuzzyCompare(a.y, b.y);
    return xs && ys;
}

// Half away from zero, as its conversion into 64ths rounds.
int64_t roundHalfAway(double d) {
    return static_cast<int64_t>(d + std::copysign(0.5, d));
}

// A line of two points and what the engine's stroker does with one.
struct Tline {
    Tpt p1, p2;
    [[nodiscard]] double dx() const { return p2.x - p1.x; }
    [[nodiscard]] double dy() const { return p2.y - p1.y; }
    [[nodiscard]] double length() const { return std::hypot(dx(), dy()); }
    [[nodiscard]] bool isNull() const { return fuzzyCompare(p1.x, p2.x) && fuzzyCompare(p1.y, p2.y); }
    [[nodiscard]] Tline normalVector() const { return Tline{p1, Tpt{p1.x + dy(), p1.y - dx()}}; }
    void setLength(double len) {
        const double old = length();
        if (old > 0) p2 = Tpt{p1.x + len * (dx() / old), p1.y + len * (dy() / old)};
    }
    void translate(double x, double y) {
        p1 = Tpt{p1.x + x, p1.y + y};
        p2 = Tpt{p2.x + x, p2.y + y};
    }
    // Degrees anticlockwise from the x axis (y down), in [0, 360).
    [[nodiscard]] double angle() const {
        const double theta = std::atan2(-dy(), dx()) * (180 / M_PI);
        const double n = theta < 0 ? theta + 360 : theta;
        return fuzzyCompare(n, 360) ? 0 : n;
    }
    [[nodiscard]] double angleTo(const Tline& l) const { return angleTo(angle(), l, l.angle()); }
    // The same with both lines' angles known.
    [[nodiscard]] double angleTo(double ownAngle, const Tline& l, double lAngle) const {
        if (isNull() || l.isNull()) return 0;
        const double delta = lAngle - ownAngle;
        const double n = delta < 0 ? delta + 360 : delta;
        return fuzzyCompare(delta, 360) ? 0 : n;
    }
    enum Tmeet : uint8_t { noMeet, boundedMeet, unboundedMeet };
    Tmeet intersects(const Tline& l, Tpt& at) const {
        const Tpt a{p2.x - p1.x, p2.y - p1.y};
        const Tpt b{l.p1.x - l.p2.x, l.p1.y - l.p2.y};
        const Tpt c{p1.x - l.p1.x, p1.y - l.p1.y};
        const double denominator = a.y * b.x - a.x * b.y;
        if (denominator == 0 || !std::isfinite(denominator)) return noMeet;
        const double reciprocal = 1 / denominator;
        const double na = (b.y * c.x - b.x * c.y) * reciprocal;
        at = Tpt{p1.x + a.x * na, p1.y + a.y * na};
        if (na < 0 || na > 1) return unboundedMeet;
        const double nb = (a.x * c.y - a.y * c.x) * reciprocal;
        if (nb < 0 || nb > 1) return unboundedMeet;
        return boundedMeet;
    }
};

// ---- cubic arcs ----

constexpr double kappa = 0.5522847498; // the control arm of a quarter circle, by its radius

struct Tbezier {
    double x1, y1, x2, y2, x3, y3, x4, y4;

    void parameterSplitLeft(double t, Tbezier& left) {
        left.x1 = x1;
        left.y1 = y1;
        left.x2 = x1 + t * (x2 - x1);
        left.y2 = y1 + t * (y2 - y1);
        left.x3 = x2 + t * (x3 - x2);
        left.y3 = y2 + t * (y3 - y2);
        x3 = x3 + t * (x4 - x3);
        y3 = y3 + t * (y4 - y3);
        x2 = left.x3 + t * (x3 - left.x3);
        y2 = left.y3 + t * (y3 - left.y3);
        left.x3 = left.x2 + t * (left.x3 - left.x2);
        left.y3 = left.y2 + t * (left.y3 - left.y2);
        left.x4 = x1 = left.x3 + t * (x2 - left.x3);
        left.y4 = y1 = left.y3 + t * (y2 - left.y3);
    }
    [[nodiscard]] Tbezier onInterval(double t0, double t1) const {
        if (t0 == 0 && t1 == 1) return *this;
        Tbezier b = *this, result{};
        b.parameterSplitLeft(t0, result);
        b.parameterSplitLeft((t1 - t0) / (1 - t0), result);
        return result;
    }
    void split(Tbezier& first, Tbezier& second) const {
        const auto mid = [](double a, double b) { return (a + b) * .5; };
        const double m12x = mid(x1, x2), m12y = mid(y1, y2), m23x = mid(x2, x3), m23y = mid(y2, y3);
        const double m34x = mid(x3, x4), m34y = mid(y3, y4);
        const double ax = mid(m12x, m23x), ay = mid(m12y, m23y), bx = mid(m23x, m34x), by = mid(m23y, m34y);
        const double cx = mid(ax, bx), cy = mid(ay, by);
        first = Tbezier{x1, y1, m12x, m12y, ax, ay, cx, cy};
        second = Tbezier{cx, cy, bx, by, m34x, m34y, x4, y4};
    }
    // The end points of the flat pieces, nine halvings deep at most, in order.
    template <class F> void flatten(double threshold, F&& add) const {
        Tbezier beziers[10];
        int levels[10];
        beziers[0] = *this;
        levels[0] = 9;
        int top = 0;
        while (top >= 0) {
            Tbezier& b = beziers[top];
            const double y4y1 = b.y4 - b.y1, x4x1 = b.x4 - b.x1;
            double l = std::abs(x4x1) + std::abs(y4y1);
            double d = 0;
            if (l > 1.) {
                d = std::abs(x4x1 * (b.y1 - b.y2) - y4y1 * (b.x1 - b.x2)) +
                    std::abs(x4x1 * (b.y1 - b.y3) - y4y1 * (b.x1 - b.x3));
            } else {
                d = std::abs(b.x1 - b.x2) + std::abs(b.y1 - b.y2) + std::abs(b.x1 - b.x3) +
                    std::abs(b.y1 - b.y3);
                l = 1.;
            }
            if (d < threshold * l || levels[top] == 0) {
                add(Tpt{b.x4, b.y4});
                --top;
            } else {
                Tbezier first{}, second{};
                b.split(first, second);
                beziers[top + 1] = first;
                beziers[top] = second;
                levels[top + 1] = --levels[top];
                ++top;
            }
        }
    }
};

// The parameter on a quarter arc's cubic at the angle (degrees, 0 to 90), by Newton's method.
double tForArcAngle(double angle) {
    if (fuzzyIsNull(angle)) return 0;
    if (fuzzyCompare(angle, 90)) return 1;
    const double radians = angle * (M_PI / 180);
    const double cosAngle = std::cos(radians), sinAngle = std::sin(radians);
    double tc = angle / 90;
    for (int i = 0; i < 2; ++i)
        tc -= ((((2 - 3 * kappa) * tc + 3 * (kappa - 1)) * tc) * tc + 1 - cosAngle) /
              (((6 - 9 * kappa) * tc + 6 * (kappa - 1)) * tc);
    double ts = tc;
    for (int i = 0; i < 2; ++i)
        ts -= ((((3 * kappa - 2) * ts - 6 * kappa + 3) * ts + 3 * kappa) * ts - sinAngle) /
              (((9 * kappa - 6) * ts + 12 * kappa - 6) * ts + 3 * kappa);
    return 0.5 * (tc + ts);
}

// The points of the ellipse in the box (x, y, w, h) at the angle and at angle + length.
void ellipsePoints(double x, double y, double w, double h, double angle, double length, Tpt& start,
                   Tpt& end) {
    const double w2 = w / 2, h2 = h / 2;
    const double angles[2] = {angle, angle + length};
    Tpt* points[2] = {&start, &end};
    for (int i = 0; i < 2; ++i) {
        const double theta = angles[i] - 360 * std::floor(angles[i] / 360);
        double t = theta / 90;
        const int quadrant = static_cast<int>(t);
        t -= quadrant;
        t = tForArcAngle(90 * t);
        if (quadrant & 1) t = 1 - t;
        const double mt = 1. - t;
        double b = mt * mt, c = t * t;
        const double d = c * t, a = b * mt;
        b *= 3. * t;
        c *= 3. * mt;
        Tpt p{a + b + c * kappa, d + c + b * kappa};
        if (quadrant == 1 || quadrant == 2) p.x = -p.x;
        if (quadrant == 0 || quadrant == 1) p.y = -p.y;
        *points[i] = Tpt{(x + w / 2) + w2 * p.x, (y + h / 2) + h2 * p.y};
    }
}

// The cubics of the arc of the ellipse in the box from startAngle through sweepLength (degrees,
// anticlockwise): their control points, three a cubic, into curves (at most 15).
int arcCurves(double x, double y, double w, double h, double startAngle, double sweepLength, Tpt* curves) {
    int count = 0;
    if (std::isnan(x) || std::isnan(y) || std::isnan(w) || std::isnan(h) || std::isnan(startAngle) ||
        std::isnan(sweepLength) || (w == 0. && h == 0.))
        return 0;
    const double w2 = w / 2, w2k = w2 * kappa, h2 = h / 2, h2k = h2 * kappa;
    const Tpt points[13] = {{x + w, y + h2}, {x + w, y + h2 + h2k}, {x + w2 + w2k, y + h},
                            {x + w2, y + h}, {x + w2 - w2k, y + h}, {x, y + h2 + h2k},
                            {x, y + h2},     {x, y + h2 - h2k},     {x + w2 - w2k, y},
                            {x + w2, y},     {x + w2 + w2k, y},     {x + w, y + h2 - h2k},
                            {x + w, y + h2}};
    sweepLength = std::clamp(sweepLength, -360.0, 360.0);
    if (startAngle == 0.0) {
        if (sweepLength == 360.0) {
            for (int i = 11; i >= 0; --i) curves[count++] = points[i];
            return count;
        }
        if (sweepLength == -360.0) {
            for (int i = 1; i <= 12; ++i) curves[count++] = points[i];
            return count;
        }
    }
    int startSegment = static_cast<int>(std::floor(startAngle / 90));
    int endSegment = static_cast<int>(std::floor((startAngle + sweepLength) / 90));
    double startT = (startAngle - startSegment * 90) / 90;
    double endT = (startAngle + sweepLength - endSegment * 90) / 90;
    const int delta = sweepLength > 0 ? 1 : -1;
    if (delta < 0) {
        startT = 1 - startT;
        endT = 1 - endT;
    }
    if (fuzzyIsNull(startT - 1.0)) {
        startT = 0;
        startSegment += delta;
    }
    if (fuzzyIsNull(endT)) {
        endT = 1;
        endSegment -= delta;
    }
    startT = tForArcAngle(startT * 90);
    endT = tForArcAngle(endT * 90);
    const bool splitAtStart = !fuzzyIsNull(startT);
    const bool splitAtEnd = !fuzzyIsNull(endT - 1.0);
    const int end = endSegment + delta;
    if (startSegment == end) return 0;
    Tpt startPoint{}, endPoint{};
    ellipsePoints(x, y, w, h, startAngle, sweepLength, startPoint, endPoint);
    for (int i = startSegment; i != end; i += delta) {
        const int j = 3 * (3 - ((i % 4) + 4) % 4);
        Tbezier b = delta > 0 ? Tbezier{points[j + 3].x, points[j + 3].y, points[j + 2].x, points[j + 2].y,
                                        points[j + 1].x, points[j + 1].y, points[j].x,     points[j].y}
                              : Tbezier{points[j].x,     points[j].y,     points[j + 1].x, points[j + 1].y,
                                        points[j + 2].x, points[j + 2].y, points[j + 3].x, points[j + 3].y};
        if (startSegment == endSegment && fuzzyCompare(startT, endT)) return 0;
        if (i == startSegment) {
            if (i == endSegment && splitAtEnd)
                b = b.onInterval(startT, endT);
            else if (splitAtStart)
                b = b.onInterval(startT, 1);
        } else if (i == endSegment && splitAtEnd) {
            b = b.onInterval(0, endT);
        }
        curves[count++] = Tpt{b.x2, b.y2};
        curves[count++] = Tpt{b.x3, b.y3};
        curves[count++] = Tpt{b.x4, b.y4};
    }
    curves[count - 1] = endPoint;
    return count;
}

// ---- edges of outlines in 64ths of a pixel, and their scan conversion ----

// The engine fills no outline with a point beyond this far from the origin, or wider or taller,
// before cutting it to the picture (which it does with its path clipper, in reals).
constexpr double outlineLimit = (1 << 23) - 1;

struct Tfixed {
    int64_t x, y;
};

// Half away from zero in 64ths of a pixel, as the engine's outline mapper turns a real point.
Tfixed fixedOf(const Tpt& p) {
    return Tfixed{roundHalfAway(p.x * 64), roundHalfAway(p.y * 64)};
}

// An edge of the scan converter: its rows, its crossing of its first row (16.16) and its step a row.
struct Tedge {
    int top, bottom;
    int64_t x, slope;
    int winding;
};

// The engine's fixed-point products wrap as two's complement.
int64_t wrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// The edges of an outline on a picture of width x height, kept for the rows [rowFrom, rowTo), and
// the pixels they fill. Each edge is the engine's: its rows are those whose middles it crosses,
// within the picture; it steps from its first row in 16.16 fixed point; a row above the picture is
// never its first (so its pixels depend on where it lies only above the picture).
class Tedges {
  public:
    void begin(int width, int height, int rowFrom, int rowTo) {
        fwidth = width;
        fheight = height;
        from = std::max(rowFrom, 0);
        to = std::min(rowTo, height);
        edges.clear();
        record = nullptr;
    }

    // The edge from a to b (a line of the outline).
    void line(Tfixed a, Tfixed b) {
        int w = 1;
        if (a.y > b.y) {
            std::swap(a, b);
            w = -1;
        }
        const int64_t t = std::max<int64_t>(0, (a.y + 32) >> 6),
                      bt = std::min<int64_t>(fheight - 1, (b.y - 32) >> 6);
        if (t > bt) return;
        const int64_t aFP = 32768 + a.x * 1024;
        Tedge e{static_cast<int>(t), static_cast<int>(bt), 0, 0, w};
        if (b.x == a.x) {
            e.x = std::clamp<int64_t>(aFP, 0, static_cast<int64_t>(fwidth) << 16);
        } else {
            const double slope = static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y);
            e.slope = static_cast<int64_t>(slope * 65536.);
            e.x = aFP + (wrapMul(e.slope, (t << 16) + 32768 - a.y * 1024) >> 16);
        }
        if (record) record->push_back(Tedge{e.top - originY, e.bottom - originY, e.x - originX, e.slope, w});
        add(e);
    }
    // Room for this many edges at least, taken at once: grown step by step, a long line's edges
    // would be copied into fresh pages again at every step.
    void reserve(size_t count) { edges.reserve(count); }
    // An edge made elsewhere (kept, and moved by whole pixels).
    void add(const Tedge& e) {
        if (e.bottom >= from && e.top < to) edges.push_back(e);
    }
    // Edges made from now on are also kept in rec, from the pixel (ox, oy).
    void recordFrom(std::vector<Tedge>* rec, int ox, int oy) {
        record = rec;
        originX = static_cast<int64_t>(ox) << 16;
        originY = oy;
    }

    // Calls span(y, x1, x2) for the pixels [x1, x2) of the rows wanted that the outline fills
    // (nonzero winding or odd-even), row by row; prefetch(y, x) asks for a row ahead.
    template <class F, class P> void fill(bool winding, F&& span, P&& prefetch) {
        if (edges.empty() || from >= to) return;
        thread_local std::vector<Tedge> active, merged;
        // By their first rows (counted into their places where the rows are few), and along a
        // row by their crossings.
        int lo = INT_MAX, hi = INT_MIN;
        for (const Tedge& e : edges) {
            lo = std::min(lo, e.top);
            hi = std::max(hi, e.top);
        }
        const auto byX = [](const Tedge& a, const Tedge& b) { return a.x < b.x; };
        if (static_cast<size_t>(hi - lo) <= 4 * edges.size()) {
            // Counted, then each moved into its row's place a cycle at a time: no second buffer
            // as large as the edges, whose fresh pages a long line's first drawing would pay.
            // (The order of edges of one first row is of no matter: along the row they are
            // ordered by their crossings, and those of one crossing set no pixel between them.)
            thread_local std::vector<uint32_t> starts, heads;
            const size_t rows = static_cast<size_t>(hi - lo) + 1;
            starts.assign(rows + 1, 0);
            for (const Tedge& e : edges) ++starts[static_cast<size_t>(e.top - lo) + 1];
            for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
            heads.assign(starts.begin(), starts.end() - 1);
            for (size_t r = 0; r < rows; ++r)
                while (heads[r] < starts[r + 1]) {
                    Tedge e = edges[heads[r]];
                    for (size_t t = static_cast<size_t>(e.top - lo); t != r;
                         t = static_cast<size_t>(e.top - lo))
                        std::swap(e, edges[heads[t]++]);
                    edges[heads[r]++] = e;
                }
        } else {
            std::sort(edges.begin(), edges.end(),
                      [](const Tedge& a, const Tedge& b) { return a.top < b.top; });
        }
        const int mask = winding ? ~0 : 1;
        constexpr int ahead = 8;
        size_t next = 0;
        // The active edges (na of them) by value, in the order of their crossings.
        size_t na = 0;
        for (int y = std::max(from, lo); y < to && (next < edges.size() || na > 0); ++y) {
            const size_t firstNew = next;
            for (; next < edges.size() && edges[next].top <= y; ++next)
                if (edges[next].top < y) edges[next].x += wrapMul(edges[next].slope, y - edges[next].top);
            if (next > firstNew) {
                const auto b = edges.begin() + static_cast<std::ptrdiff_t>(firstNew),
                           e = edges.begin() + static_cast<std::ptrdiff_t>(next);
                if (next - firstNew > 1) std::sort(b, e, byX);
                if (merged.size() < na + (next - firstNew)) merged.resize(2 * (na + (next - firstNew)));
                size_t i = 0, j = firstNew, m = 0;
                while (i < na || j < next)
                    merged[m++] =
                        j == next || (i < na && active[i].x <= edges[j].x) ? active[i++] : edges[j++];
                active.swap(merged);
                na = m;
            }
            // Rows ahead, where this row's first crossing would be by then.
            if (na > 0 && y + ahead < to)
                prefetch(y + ahead, static_cast<int>(std::clamp<int64_t>(
                                        (active[0].x + ahead * active[0].slope) >> 16, 0, fwidth - 1)));
            int sum = 0;
            int64_t px = 0;
            size_t kept = 0;
            bool ordered = true;
            for (size_t i = 0; i < na; ++i) {
                const Tedge& e = active[i];
                const int64_t cur = e.x >> 16;
                if ((sum & mask) && cur > px) {
                    const int64_t x1 = std::clamp<int64_t>(px, 0, fwidth),
                                  x2 = std::clamp<int64_t>(cur, 0, fwidth);
                    if (x2 > x1) span(y, static_cast<int>(x1), static_cast<int>(x2));
                }
                px = cur;
                sum += e.winding;
                if (e.bottom != y) {
                    // Moved, if at all, before it is stepped (a copy just after a store to it waits).
                    if (kept != i) active[kept] = e;
                    Tedge& k = active[kept];
                    k.x += k.slope;
                    if (kept > 0 && k.x < active[kept - 1].x) ordered = false;
                    ++kept;
                }
            }
            na = kept;
            if (!ordered)
                for (size_t i = 1; i < na; ++i)
                    for (size_t k = i; k > 0 && active[k].x < active[k - 1].x; --k)
                        std::swap(active[k], active[k - 1]);
        }
    }

  private:
    std::vector<Tedge> edges;
    std::vector<Tedge>* record = nullptr;
    int64_t originX = 0;
    int originY = 0;
    int fwidth = 0, fheight = 0, from = 0, to = 0;
};

// Figures of reals turned into the engine's outline as its outline mapper turns them: each figure
// closed back to its start, curves flattened, points in 64ths of a pixel, their lines edges.
class Tpath {
  public:
    void begin(Tedges& e, int width, int height) {
        edges = &e;
        fwidth = width;
        fheight = height;
        open = false;
    }
    void moveTo(const Tpt& p) {
        closeFigure();
        start = cur = p;
        startF = curF = fixedOf(p);
        open = true;
    }
    void lineTo(const Tpt& p) {
        const Tfixed f = fixedOf(p);
        edges->line(curF, f);
        cur = p;
        curF = f;
    }
    // A curve whose end and box lie off the picture is its chord, which changes no pixel on it.
    void curveTo(const Tpt& c1, const Tpt& c2, const Tpt& e) {
        const Tbezier b{cur.x, cur.y, c1.x, c1.y, c2.x, c2.y, e.x, e.y};
        if (!(e.x >= 0 && e.x <= fwidth && e.y >= 0 && e.y <= fheight)) {
            const double l = std::min({b.x1, b.x2, b.x3, b.x4}), r = std::max({b.x1, b.x2, b.x3, b.x4});
            const double t = std::min({b.y1, b.y2, b.y3, b.y4}), bo = std::max({b.y1, b.y2, b.y3, b.y4});
            const bool meets = l != r && t != bo && fwidth != 0 && fheight != 0 && !(l >= fwidth || 0 >= r) &&
                               !(t >= fheight || 0 >= bo);
            if (!meets) {
                lineTo(e);
                return;
            }
        }
        b.flatten(0.25, [this](const Tpt& p) { lineTo(p); });
    }
    // The figure closed back to its start unless it ends there (within the engine's fuzz).
    void closeFigure() {
        if (open && !samePoint(cur, start)) lineTo(start);
        open = false;
    }
    // Where the path stands: as a real and in 64ths.
    [[nodiscard]] const Tpt& point() const { return cur; }
    void jumpTo(const Tpt& p, const Tfixed& f) {
        cur = p;
        curF = f;
    }

  private:
    Tedges* edges = nullptr;
    Tpt start{}, cur{};
    Tfixed startF{}, curF{};
    bool open = false;
    int fwidth = 0, fheight = 0;
};

// ---- the stroker of wide lines ----

// Joins and ends worked out once for their shape. Within one binade of each coordinate (the
// powers of two its magnitude lies between) every real the engine computes for a join at an
// integer focal point is that point plus a value that depends only on the join's shape, on the
// same step of that binade: so its points are the focal point plus the same offsets, exactly, and
// in 64ths too, and its edges the focal pixel's plus the same. Joins off the picture's rows and
// columns, where the engine clips what a join adds, are not kept.
struct TjoinKey {
    double rel[8]; // the last two points and the next line, from the focal point
    double width;
    int binadeX, binadeY;
    int join;
    int pad = 0;
};

// The sign and exponent of v (which binade it lies in), from its bits.
int binadeOf(double v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return static_cast<int>(b >> 52);
}

// The binade of the values, all in one and well away from zero; 0 where they are not.
int sharedBinade(std::initializer_list<double> values) {
    const int first = binadeOf(*values.begin());
    for (const double v : values)
        if (binadeOf(v) != first || !(std::abs(v) >= 8)) return 0;
    return first;
}

// Joins kept by their keys, open addressed, their edges in a pool; emptied when full. The slots
// hold the places of the shapes, which lie one after another: the memory taken grows with the
// shapes met, so that a first drawing with few of them pays for no more fresh pages than it uses
// (on a virtual machine a fresh page can cost some 60 microseconds).
class TjoinCache {
  public:
    // The room of the most that is kept taken at once and filled as shapes come: untouched, it
    // takes no memory, and grown step by step its shapes would be copied into fresh pages.
    TjoinCache() {
        entries.reserve(mostSlots / 2);
        pool.reserve(mostEdges);
    }

    struct Tshape {
        uint32_t first = 0, count = 0; // edges in the pool
        Tpt end{}, back1{}, back2{};   // from the focal point
        Tfixed endF{};                 // from the focal point, in 64ths
    };

    // The shape kept under the key, or null; slot is where it is or would go.
    const Tshape* find(const TjoinKey& key, size_t& slot) const {
        const size_t mask = table.size() - 1;
        slot = hash(key) & mask;
        for (size_t probe = 0; probe < table.size(); ++probe, slot = (slot + 1) & mask) {
            const uint32_t at = table[slot];
            if (at == 0) return nullptr;
            const Tentry& e = entries[at - 1];
            if (std::memcmp(&e.key, &key, sizeof key) == 0) return &e.shape;
        }
        return nullptr;
    }
    [[nodiscard]] const Tedge* edges(const Tshape& shape) const { return pool.data() + shape.first; }
    // Keeps the shape with its edges under the key at the slot find() gave.
    void keep(const TjoinKey& key, size_t slot, Tshape shape, const std::vector<Tedge>& made) {
        if ((entries.size() + 1) * 2 > mostSlots || pool.size() + made.size() > mostEdges) {
            clear();
            find(key, slot);
        } else if ((entries.size() + 1) * 2 > table.size()) {
            grow();
            find(key, slot);
        }
        shape.first = static_cast<uint32_t>(pool.size());
        shape.count = static_cast<uint32_t>(made.size());
        entries.push_back(Tentry{key, shape});
        table[slot] = static_cast<uint32_t>(entries.size());
        pool.insert(pool.end(), made.begin(), made.end());
    }

  private:
    struct Tentry {
        TjoinKey key;
        Tshape shape;
    };
    // Some 1.3 MB of shapes and 8 MB of edges at most.
    static constexpr size_t firstSlots = 1024, mostSlots = 16384, mostEdges = 262144;
    std::vector<uint32_t> table = std::vector<uint32_t>(firstSlots); // an entry's place + 1; 0 free
    std::vector<Tentry> entries;
    std::vector<Tedge> pool;

    void clear() {
        std::fill(table.begin(), table.end(), 0);
        entries.clear();
        pool.clear();
    }
    // Twice the slots, the shapes kept placed again.
    void grow() {
        table.assign(2 * table.size(), 0);
        const size_t mask = table.size() - 1;
        for (size_t i = 0; i < entries.size(); ++i) {
            size_t slot = hash(entries[i].key) & mask;
            while (table[slot] != 0) slot = (slot + 1) & mask;
            table[slot] = static_cast<uint32_t>(i + 1);
        }
    }
    static size_t hash(const TjoinKey& k) {
        uint64_t words[sizeof(TjoinKey) / 8];
        std::memcpy(words, &k, sizeof words);
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (const uint64_t w : words) h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

// The engine's outline of a wide line: both sides offset by half the width, joined round, ended
// flat or round. A polyline is stroked open even where it ends at its start; a path's figure that
// does is stroked closed.
class Tstroker {
  public:
    enum Tjoin : uint8_t { flatJoin, roundJoin, roundCap };
    Tpath* out = nullptr;
    Tedges* edges = nullptr;
    TjoinCache* joins = nullptr; // joins kept for their shapes, where set
    int deviceWidth = 0, deviceHeight = 0;
    double strokeWidth = 1;
    Tjoin capMode = flatJoin;
    bool forceOpen = false;

    void moveTo(double x, double y) {
        if (elements.size() > 1) subpath();
        elements.clear();
        elements.push_back(Tpt{x, y});
    }
    void lineTo(double x, double y) { elements.push_back(Tpt{x, y}); }
    void end() {
        if (elements.size() > 1) subpath();
        elements.clear();
        out->closeFigure();
    }

  private:
    std::vector<Tpt> elements;
    double back1X = 0, back1Y = 0, back2X = 0, back2Y = 0;

    void emitMoveTo(double x, double y) {
        back2X = back1X;
        back2Y = back1Y;
        back1X = x;
        back1Y = y;
        out->moveTo(Tpt{x, y});
    }
    void emitLineTo(double x, double y) {
        back2X = back1X;
        back2Y = back1Y;
        back1X = x;
        back1Y = y;
        out->lineTo(Tpt{x, y});
    }
    void emitCubicTo(const Tpt& c1, const Tpt& c2, const Tpt& e) {
        back2X = c2.x;
        back2Y = c2.y;
        back1X = e.x;
        back1Y = e.y;
        out->curveTo(c1, c2, e);
    }

    // The join (or cap) from the side's last line to the next at the focal point.
    void joinPoints(double fx, double fy, const Tline& nextLine, Tjoin join) {
        if (fuzzyCompare(back1X, nextLine.p1.x) && fuzzyCompare(back1Y, nextLine.p1.y)) return;
        // A join of a shape met before, in the same binades and well inside the picture; kept
        // only where joins come again, between short steps, as on a map at small scale.
        constexpr double shortStep = 16;
        const double reach = strokeWidth / 2 + 2;
        if (!joins || std::abs(back1X - back2X) > shortStep || std::abs(back1Y - back2Y) > shortStep ||
            std::abs(nextLine.dx()) > shortStep || std::abs(nextLine.dy()) > shortStep || fx - reach < 0 ||
            fx + reach > deviceWidth || fy - reach < 0 || fy + reach > deviceHeight) {
            workJoin(fx, fy, nextLine, join);
            return;
        }
        const int bx =
            sharedBinade({fx, fx - reach, fx + reach, back1X, back2X, nextLine.p1.x, nextLine.p2.x});
        const int by =
            sharedBinade({fy, fy - reach, fy + reach, back1Y, back2Y, nextLine.p1.y, nextLine.p2.y});
        if (bx == 0 || by == 0) {
            workJoin(fx, fy, nextLine, join);
            return;
        }
        const TjoinKey key{{back2X - fx, back2Y - fy, back1X - fx, back1Y - fy, nextLine.p1.x - fx,
                            nextLine.p1.y - fy, nextLine.p2.x - fx, nextLine.p2.y - fy},
                           strokeWidth,
                           bx,
                           by,
                           join};
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        size_t slot = 0;
        if (const TjoinCache::Tshape* shape = joins->find(key, slot)) {
            const Tedge* e = joins->edges(*shape);
            const int64_t ox = static_cast<int64_t>(ix) << 16;
            for (uint32_t i = 0; i < shape->count; ++i)
                edges->add(Tedge{e[i].top + iy, e[i].bottom + iy, e[i].x + ox, e[i].slope, e[i].winding});
            out->jumpTo(Tpt{fx + shape->end.x, fy + shape->end.y},
                        Tfixed{64 * static_cast<int64_t>(ix) + shape->endF.x,
                               64 * static_cast<int64_t>(iy) + shape->endF.y});
            back1X = fx + shape->back1.x;
            back1Y = fy + shape->back1.y;
            back2X = fx + shape->back2.x;
            back2Y = fy + shape->back2.y;
            return;
        }
        thread_local std::vector<Tedge> made;
        made.clear();
        edges->recordFrom(&made, ix, iy);
        workJoin(fx, fy, nextLine, join);
        edges->recordFrom(nullptr, 0, 0);
        TjoinCache::Tshape shape;
        shape.end = Tpt{out->point().x - fx, out->point().y - fy};
        const Tfixed f = fixedOf(out->point());
        shape.endF = Tfixed{f.x - 64 * static_cast<int64_t>(ix), f.y - 64 * static_cast<int64_t>(iy)};
        shape.back1 = Tpt{back1X - fx, back1Y - fy};
        shape.back2 = Tpt{back2X - fx, back2Y - fy};
        joins->keep(key, slot, shape, made);
    }

    void workJoin(double fx, double fy, const Tline& nextLine, Tjoin join) {
        const Tline prevLine{{back2X, back2Y}, {back1X, back1Y}};
        Tpt isect{};
        const Tline::Tmeet meet = prevLine.intersects(nextLine, isect);
        const double offset = strokeWidth / 2;
        if (join == flatJoin) {
            const auto turnsBack = [&] {
                const double angle = Tline{prevLine.p2, nextLine.p1}.angleTo(prevLine);
                return angle > 90 && !fuzzyCompare(angle, 90);
            };
            if (meet == Tline::boundedMeet || turnsBack()) emitLineTo(fx, fy);
            emitLineTo(nextLine.p1.x, nextLine.p1.y);
        } else if (join == roundJoin) {
            // The inner side of a turn runs through the focal point, unless the next line is too
            // short to bring the side back.
            // (The turn's angle is worked out only where the sides do not cross: on a long line
            // half the joins are inner ones, and an arctangent costs what a row of pixels does.)
            const Tline shortCut{prevLine.p2, nextLine.p1};
            double prevAngle = 0;
            bool inner = meet == Tline::boundedMeet;
            if (!inner) {
                prevAngle = prevLine.angle();
                inner = shortCut.angleTo(shortCut.angle(), prevLine, prevAngle) > 90.01;
            }
            if (inner && nextLine.length() > offset) {
                emitLineTo(fx, fy);
                emitLineTo(nextLine.p1.x, nextLine.p1.y);
                return;
            }
            if (meet == Tline::boundedMeet) prevAngle = prevLine.angle();
            // The lines' angles from the x axis (each angle worked out once).
            static const Tline axis{{0, 0}, {1, 0}};
            static const double axisAngle = axis.angle();
            const double l1 = axis.angleTo(axisAngle, prevLine, prevAngle);
            const double l2 = axis.angleTo(axisAngle, nextLine, nextLine.angle());
            Tpt curves[15];
            const int count = arcCurves(fx - offset, fy - offset, offset * 2, offset * 2, l1 + 90,
                                        -std::abs(l2 - l1), curves);
            for (int i = 0; i < count; i += 3) emitCubicTo(curves[i], curves[i + 1], curves[i + 2]);
            emitLineTo(nextLine.p1.x, nextLine.p1.y);
        } else {
            Tline l1 = prevLine;
            if (prevLine.dx() * nextLine.dx() + prevLine.dy() * nextLine.dy() > 0)
                l1 = Tline{prevLine.p2, prevLine.p1};
            else
                l1.translate(l1.dx(), l1.dy());
            l1.setLength(kappa * offset);
            Tline l2{{fx, fy}, prevLine.p2};
            l2.translate(-l2.dy(), l2.dx());
            l2.setLength(kappa * offset);
            emitCubicTo(l1.p2, l2.p2, l2.p1);
            l2 = Tline{l2.p1, {l2.p1.x - l2.dx(), l2.p1.y - l2.dy()}};
            l1.translate(nextLine.p1.x - l1.p1.x, nextLine.p1.y - l1.p1.y);
            emitCubicTo(l2.p2, l1.p2, l1.p1);
        }
    }

    // One side of the figure, forwards or backwards; true when it ends where it started.
    bool side(bool backwards, bool capFirst, Tline& startTangent) {
        const auto n = elements.size();
        const auto at = [&](size_t i) { return backwards ? elements[n - 1 - i] : elements[i]; };
        const Tpt start = at(0);
        Tpt prev = start;
        bool first = true;
        const double offset = strokeWidth / 2;
        for (size_t i = 1; i < n; ++i) {
            const Tpt e = at(i);
            Tline line{prev, e};
            if (samePoint(line.p1, line.p2)) continue;
            Tline normal = line.normalVector();
            normal.setLength(offset);
            line.translate(normal.dx(), normal.dy());
            if (first) {
                if (capFirst)
                    joinPoints(prev.x, prev.y, line, capMode);
                else
                    emitMoveTo(line.p1.x, line.p1.y);
                startTangent = line;
                first = false;
            } else {
                joinPoints(prev.x, prev.y, line, roundJoin);
            }
            emitLineTo(line.p2.x, line.p2.y);
            prev = e;
        }
        if (fuzzyCompare(start.x, prev.x) && fuzzyCompare(start.y, prev.y) && !forceOpen) {
            if (!first) joinPoints(prev.x, prev.y, startTangent, roundJoin);
            return true;
        }
        return false;
    }

    void subpath() {
        Tline fw{}, bw{};
        const bool fwclosed = side(false, false, fw);
        const bool bwclosed = side(true, !fwclosed, bw);
        if (!bwclosed && !fw.isNull()) joinPoints(elements[0].x, elements[0].y, fw, capMode);
    }
};

// ---- one-pixel lines with the engine's dropout control ----

class Tcosmetic {
  public:
    Tcosmetic(int width, int height)
        : fwidth(width), fheight(height), xmin(-1), xmax(width + 1), ymin(-1), ymax(height + 1) {}

    // A polyline as the engine draws one with a one-pixel pen: set(x, y) for each pixel.
    template <class F> void polyline(const TPoint* pts, size_t n, F&& set) {
        if (n < 2) return;
        const auto at = [pts](size_t i) {
            return Tpt{static_cast<double>(pts[i].X), static_cast<double>(pts[i].Y)};
        };
        lastPixel = {INT_MIN, INT_MIN};
        if (pts[0] == pts[n - 1]) {
            const Tpt a = at(n - 2), b = at(n - 1);
            lastPoint(a.x, a.y, b.x, b.y);
        }
        Tpt p = at(0);
        for (size_t i = 1; i < n; ++i) {
            const Tpt p2 = at(i);
            // Where a step draws nothing its start stays, but for the first and last steps.
            if (line(p.x, p.y, p2.x, p2.y, set) || i == 1 || i == n - 1) p = p2;
        }
    }

  private:
    struct Tp {
        int x, y;
    };
    enum Tdir : uint8_t {
        noDirection = 0,
        topToBottom = 1,
        bottomToTop = 2,
        leftToRight = 4,
        rightToLeft = 8,
        verticalMask = 3,
        horizontalMask = 12
    };
    enum Tcaps : uint8_t { capBegin = 1, capEnd = 2 };
    int fwidth, fheight;
    double xmin, xmax, ymin, ymax;
    Tp lastPixel{INT_MIN, INT_MIN};
    int lastDir = noDirection;
    bool lastAxisAligned = false;

    static int fixedDiv(int x, int y) {
        if (std::abs(x) > 0x7fff) return static_cast<int>((static_cast<int64_t>(x) << 16) / y);
        return static_cast<int>(static_cast<int64_t>(x) * 65536 / y);
    }
    static int to26Dot6(double v) { return static_cast<int>(v * 64.); }
    static int swapCaps(int caps) { return ((caps & capBegin) << 1) | ((caps & capEnd) >> 1); }
    // A cap lengthens the line by half a pixel.
    static void capAdjust(int caps, int& x1, int& x2, int& y, int yinc) {
        if (caps & capBegin) {
            x1 -= 32;
            y -= yinc >> 1;
        }
        if (caps & capEnd) x2 += 32;
    }

    // Cut in reals to a pixel round the picture; true when nothing is left.
    bool clipLine(double& x1, double& y1, double& x2, double& y2) {
        if (x1 < xmin) {
            if (x2 <= xmin) return clipped();
            y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
            x1 = xmin;
        } else if (x1 > xmax) {
            if (x2 >= xmax) return clipped();
            y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
            x1 = xmax;
        }
        if (x2 < xmin) {
            lastPixel.x = INT_MIN;
            y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
            x2 = xmin;
        } else if (x2 > xmax) {
            lastPixel.x = INT_MIN;
            y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
            x2 = xmax;
        }
        if (y1 < ymin) {
            if (y2 <= ymin) return clipped();
            x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
            y1 = ymin;
        } else if (y1 > ymax) {
            if (y2 >= ymax) return clipped();
            x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
            y1 = ymax;
        }
        if (y2 < ymin) {
            lastPixel.x = INT_MIN;
            x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
            y2 = ymin;
        } else if (y2 > ymax) {
            lastPixel.x = INT_MIN;
            x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
            y2 = ymax;
        }
        return false;
    }
    bool clipped() {
        lastPixel.x = INT_MIN;
        return true;
    }

    // The last pixel and direction of a closed polyline's last step, for its first.
    void lastPoint(double rx1, double ry1, double rx2, double ry2) {
        lastPixel = {INT_MIN, INT_MIN};
        if (clipLine(rx1, ry1, rx2, ry2)) return;
        int x1 = to26Dot6(rx1), y1 = to26Dot6(ry1), x2 = to26Dot6(rx2), y2 = to26Dot6(ry2);
        if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
            const bool swapped = y1 > y2;
            if (swapped) {
                std::swap(y1, y2);
                std::swap(x1, x2);
            }
            const int xinc = fixedDiv(x2 - x1, y2 - y1);
            int x = x1 * 1024;
            const int y = (y1 + 32) >> 6, ys = (y2 + 32) >> 6;
            if (y != ys) {
                x += ((y * 64) + (xinc > 0 ? 32 : 0) - y1) * xinc >> 6;
                lastPixel = swapped ? Tp{x >> 16, y} : Tp{(x + (ys - y - 1) * xinc) >> 16, ys - 1};
                lastDir = swapped ? bottomToTop : topToBottom;
                lastAxisAligned = std::abs(xinc) < (1 << 14);
            }
        } else {
            if (x2 == x1) return;
            const bool swapped = x1 > x2;
            if (swapped) {
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            const int yinc = fixedDiv(y2 - y1, x2 - x1);
            int y = y1 * 1024;
            const int x = (x1 + 32) >> 6, xs = (x2 + 32) >> 6;
            if (x != xs) {
                y += ((x * 64) + (yinc > 0 ? 32 : 0) - x1) * yinc >> 6;
                lastPixel = swapped ? Tp{x, y >> 16} : Tp{xs - 1, (y + (xs - x - 1) * yinc) >> 16};
                lastDir = swapped ? rightToLeft : leftToRight;
                lastAxisAligned = std::abs(yinc) < (1 << 14);
            }
        }
    }

    template <class F> void pixel(int x, int y, F&& set) const {
        if (x >= 0 && x < fwidth && y >= 0 && y < fheight) set(x, y);
    }

    // One step of the polyline along its main axis (u; v across), in 16.16 fixed point from the
    // end where u grows, leaving out the pixel of the other end; false when it drew nothing.
    template <class F> bool line(double rx1, double ry1, double rx2, double ry2, F&& set) {
        bool didDraw = std::abs(rx2 - rx1) + std::abs(ry2 - ry1) >= 1.0;
        if (clipLine(rx1, ry1, rx2, ry2)) return true;
        int x1 = to26Dot6(rx1), y1 = to26Dot6(ry1), x2 = to26Dot6(rx2), y2 = to26Dot6(ry2);
        const bool vertical = std::abs(x2 - x1) < std::abs(y2 - y1);
        if (!vertical && x2 == x1) return true;
        // In the axes of the step: u along, v across.
        int u1 = vertical ? y1 : x1, u2 = vertical ? y2 : x2, v1 = vertical ? x1 : y1,
            v2 = vertical ? x2 : y2;
        const auto xyOf = [vertical](int u, int v) { return vertical ? Tp{v, u} : Tp{u, v}; };
        int dir = vertical ? topToBottom : leftToRight;
        const int mask = vertical ? verticalMask : horizontalMask;
        int caps = 0;
        const bool swapped = u1 > u2;
        if (swapped) {
            std::swap(u1, u2);
            std::swap(v1, v2);
            caps = swapCaps(caps);
            dir = vertical ? bottomToTop : rightToLeft;
        }
        const int inc = fixedDiv(v2 - v1, u2 - u1);
        int v = v1 * 1024;
        if ((lastDir ^ mask) == dir) caps |= swapped ? capEnd : capBegin;
        capAdjust(caps, u1, u2, v, inc);
        int u = (u1 + 32) >> 6, us = (u2 + 32) >> 6;
        const int lastU = vertical ? lastPixel.y : lastPixel.x;
        // A cap that rounded away from the last step's pixel is rounded back.
        if ((caps & capBegin) && lastU == u + 1) ++u;
        Tp last = lastPixel;
        if (u != us) {
            v += ((u * 64) + (inc > 0 ? 32 : 0) - u1) * inc >> 6;
            Tp firstP = xyOf(u, v >> 16);
            last = xyOf(us - 1, (v + (us - u - 1) * inc) >> 16);
            if (swapped) std::swap(firstP, last);
            const bool axisAligned = std::abs(inc) < (1 << 14);
            if (lastPixel.x > INT_MIN) {
                if (firstP.x == lastPixel.x && firstP.y == lastPixel.y) {
                    // The pixel is drawn already.
                    if (swapped) {
                        --us;
                    } else {
                        ++u;
                        v += inc;
                    }
                } else if (lastDir != dir &&
                           (((axisAligned && lastAxisAligned) && lastPixel.x != firstP.x &&
                             lastPixel.y != firstP.y) ||
                            (std::abs(lastPixel.x - firstP.x) > 1 || std::abs(lastPixel.y - firstP.y) > 1))) {
                    // A pixel would be missing at the turn.
                    if (swapped) {
                        ++us;
                    } else {
                        --u;
                        v -= inc;
                    }
                } else if (lastDir == dir && std::abs(lastPixel.x - firstP.x) <= 1 &&
                           std::abs(lastPixel.y - firstP.y) > 1) {
                    v += inc >> 1;
                    const int lv = swapped ? v >> 16 : (v + (us - u - 1) * inc) >> 16;
                    (vertical ? last.x : last.y) = lv;
                }
            }
            lastDir = dir;
            lastAxisAligned = axisAligned;
            do {
                const Tp q = xyOf(u, v >> 16);
                pixel(q.x, q.y, set);
                v += inc;
            } while (++u < us);
            didDraw = true;
        }
        lastPixel = last;
        return didDraw;
    }
};

// ---- the line alone in a path ----

bool compare26Dot6(double p1, double p2) {
    return static_cast<int>((p2 - p1) * 64.) == 0;
}

Tpt snap26Dot6(const Tpt& p) {
    return Tpt{std::floor(p.x * 64) * (1 / 64.0), std::floor(p.y * 64) * (1 / 64.0)};
}

double safeDivide(double x, double y) {
    if (y == 0) return x > 0 ? 1e20 : -1e20;
    return x / y;
}

int64_t safeFixed(double x) {
    const double t = x * 65536;
    if (t > 9.2e18) return INT64_MAX;
    if (t < -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(t);
}

// The engine's line of a path of lines alone, flat ends, width the pen's by the line's length,
// within the clip box (right and bottom included): span(y, x1, x2) for the pixels [x1, x2). False,
// and nothing drawn, where the line reaches past the box and the engine cuts it first (in reals
// whose last bits are its own).
template <class F> bool lineAlone(const Tpt& a, const Tpt& b, double width, const TRect& clip, F&& span) {
    if ((a.x == b.x && a.y == b.y) || !(width > 0.0) || clip.Right <= clip.Left || clip.Bottom <= clip.Top)
        return true;
    const double cl = clip.Left, ct = clip.Top, cr = clip.Right - 1, cb = clip.Bottom - 1;
    Tpt pa = a, pb = b;
    const Tpt offs{std::abs(b.y - a.y) * width * 0.5, std::abs(b.x - a.x) * width * 0.5};
    // A box of two corners keeps its left, top, width and height.
    const double rl = cl - offs.x, rt = ct - offs.y;
    const double rr = rl + ((cr + 1 + offs.x) - rl), rb = rt + ((cb + 1 + offs.y) - rt);
    const auto inside = [&](const Tpt& p) { return p.x >= rl && p.x <= rr && p.y >= rt && p.y <= rb; };
    if (!inside(pa) || !inside(pb)) return false;
    if (compare26Dot6(pa.y, pb.y)) {
        const double x = (pa.x + pb.x) * 0.5f, dx = std::abs(pb.x - pa.x) * 0.5f, y = pa.y, dy = width * dx;
        pa = Tpt{x, y - dy};
        pb = Tpt{x, y + dy};
        width = 1 / width;
    }
    if (compare26Dot6(pa.x, pb.x)) {
        if (pa.y > pb.y) std::swap(pa, pb);
        const double halfWidth = 0.5f * width * (pb.y - pa.y);
        const double left = std::clamp(pa.x - halfWidth, cl, cr + 1),
                     right = std::clamp(pa.x + halfWidth, cl, cr + 1);
        pa.y = std::clamp(pa.y, ct, cb + 1);
        pb.y = std::clamp(pb.y, ct, cb + 1);
        if (compare26Dot6(left, right) || compare26Dot6(pa.y, pb.y)) return true;
        const int iTop = static_cast<int>(pa.y + 0.5f);
        const int iBottom = pb.y < 0.5f ? -1 : static_cast<int>(pb.y - 0.5f);
        const int iLeft = static_cast<int>(left + 0.5f);
        const int iRight = right < 0.5f ? -1 : static_cast<int>(right - 0.5f);
        if (iRight >= iLeft)
            for (int y = iTop; y <= iBottom; ++y) span(y, iLeft, iRight + 1);
        return true;
    }
    if (pa.y > pb.y) std::swap(pa, pb);
    Tpt delta{pb.x - pa.x, pb.y - pa.y};
    const double half = 0.5f * width;
    delta = Tpt{delta.x * half, delta.y * half};
    const Tpt perp{delta.y, -delta.x};
    const bool rightwards = pa.x < pb.x;
    const Tpt top =
        snap26Dot6(rightwards ? Tpt{pa.x + perp.x, pa.y + perp.y} : Tpt{pa.x - perp.x, pa.y - perp.y});
    const Tpt left =
        snap26Dot6(rightwards ? Tpt{pa.x - perp.x, pa.y - perp.y} : Tpt{pb.x - perp.x, pb.y - perp.y});
    const Tpt right =
        snap26Dot6(rightwards ? Tpt{pb.x + perp.x, pb.y + perp.y} : Tpt{pa.x + perp.x, pa.y + perp.y});
    const Tpt bottom =
        snap26Dot6(rightwards ? Tpt{pb.x - perp.x, pb.y - perp.y} : Tpt{pb.x + perp.x, pb.y + perp.y});
    const double topLeftSlope = safeDivide(left.x - top.x, left.y - top.y);
    const double bottomLeftSlope = safeDivide(bottom.x - left.x, bottom.y - left.y);
    const double topRightSlope = safeDivide(right.x - top.x, right.y - top.y);
    const double bottomRightSlope = safeDivide(bottom.x - right.x, bottom.y - right.y);
    const int64_t topLeftFP = safeFixed(topLeftSlope), topRightFP = safeFixed(topRightSlope);
    const int64_t bottomLeftFP = safeFixed(bottomLeftSlope), bottomRightFP = safeFixed(bottomRightSlope);
    // The engine's constants here are single-precision halves, with single-precision sums of them.
    const int iTop = static_cast<int>(top.y + 0.5f);
    const int iLeft = left.y < 0.5f ? -1 : static_cast<int>(left.y - 0.5f);
    const int iRight = right.y < 0.5f ? -1 : static_cast<int>(right.y - 0.5f);
    const int iBottom = bottom.y < 0.5f ? -1 : static_cast<int>(bottom.y - 0.5f);
    const int iMiddle = std::min(iLeft, iRight);
    const auto rowsOff = [](int row, float off) { return static_cast<float>(row) + off; };
    int64_t leftA = safeFixed(top.x + 0.5f + (rowsOff(iTop, 0.5f) - top.y) * topLeftSlope);
    int64_t leftB = safeFixed(left.x + 0.5f + (rowsOff(iLeft, 1.5f) - left.y) * bottomLeftSlope);
    int64_t rightA = safeFixed(top.x - 0.5f + (rowsOff(iTop, 0.5f) - top.y) * topRightSlope);
    int64_t rightB = safeFixed(right.x - 0.5f + (rowsOff(iRight, 1.5f) - right.y) * bottomRightSlope);
    int y = iTop;
    const auto rows = [&](int next, int64_t& li, int64_t& ri, int64_t ls, int64_t rs) {
        const int ny = std::min(next + 1, clip.Top);
        if (y < ny) {
            li += ls * (ny - y);
            ri += rs * (ny - y);
            y = ny;
        }
        next = std::min(next, clip.Bottom - 1);
        for (; y <= next; ++y) {
            const int x1 = std::max(static_cast<int>(li >> 16), clip.Left);
            const int x2 = std::min(static_cast<int>(ri >> 16), clip.Right - 1);
            if (x2 >= x1) span(y, x1, x2 + 1);
            li += ls;
            ri += rs;
        }
    };
    rows(iMiddle, leftA, rightA, topLeftFP, topRightFP);
    rows(iRight, leftB, rightA, bottomLeftFP, topRightFP);
    rows(iLeft, leftA, rightB, topLeftFP, bottomRightFP);
    rows(iBottom, leftB, rightB, bottomLeftFP, bottomRightFP);
    return true;
}

// ---- wide lines ----

// A wide line's figures into the outline: the runs of its steps that come within reach of the
// visible box, each a figure of its own. A step wholly out of reach, and the join or end at either
// of its points, sets no visible pixel: the outline of the runs fills what the whole line's does
// where it is seen, whatever lies off the picture.
bool strokeRuns(Tstroker& st, const TPoint* a, size_t n, const TRect& seen, double reach) {
    int64_t minx = a[0].X, maxx = minx, miny = a[0].Y, maxy = miny;
    for (size_t i = 1; i < n; ++i) {
        minx = std::min<int64_t>(minx, a[i].X);
        maxx = std::max<int64_t>(maxx, a[i].X);
        miny = std::min<int64_t>(miny, a[i].Y);
        maxy = std::max<int64_t>(maxy, a[i].Y);
    }
    // An outline the engine would cut to the picture first is left to it.
    const double lim = outlineLimit - reach;
    if (minx < -lim || maxx > lim || miny < -lim || maxy > lim || maxx - minx > lim - reach ||
        maxy - miny > lim - reach)
        return false;
    const auto near = [&](const TPoint& p, const TPoint& q) {
        return std::max(p.X, q.X) + reach >= seen.Left && std::min(p.X, q.X) - reach <= seen.Right &&
               std::max(p.Y, q.Y) + reach >= seen.Top && std::min(p.Y, q.Y) - reach <= seen.Bottom;
    };
    bool inRun = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!near(a[i], a[i + 1])) {
            inRun = false;
            continue;
        }
        if (!inRun) st.moveTo(a[i].X, a[i].Y);
        st.lineTo(a[i + 1].X, a[i + 1].Y);
        inRun = true;
    }
    st.end();
    return true;
}

} // namespace

bool wideLine(TcanvasPixels& px, const TPoint* a, size_t n, int width, bool roundEnds, uint32_t colour,
              bool asPath) {
    if (n < 2 || width < 2) return false;
    // A line of no length is the layer's dot.
    if (std::all_of(a + 1, a + n, [a](const TPoint& q) { return q == a[0]; })) return false;
    TRect seen = px.visible();
    if (asPath && n == 2 && !roundEnds) {
        const double len =
            std::hypot(static_cast<double>(a[1].X) - a[0].X, static_cast<double>(a[1].Y) - a[0].Y);
        return lineAlone(Tpt{static_cast<double>(a[0].X), static_cast<double>(a[0].Y)},
                         Tpt{static_cast<double>(a[1].X), static_cast<double>(a[1].Y)}, width / len, seen,
                         [&](int y, int x1, int x2) { px.fill(y, x1, x2, colour); });
    }
    thread_local Tedges edges;
    thread_local Tpath path;
    thread_local TjoinCache joins;
    edges.begin(px.width(), px.height(), seen.Top, seen.Bottom);
    path.begin(edges, px.width(), px.height());
    Tstroker st;
    st.out = &path;
    st.edges = &edges;
    st.joins = &joins;
    st.deviceWidth = px.width();
    st.deviceHeight = px.height();
    st.strokeWidth = width;
    st.capMode = roundEnds ? Tstroker::roundCap : Tstroker::flatJoin;
    st.forceOpen = !asPath;
    // About as many edges as a line of the width has at most for a point (each side's step and the
    // lines of its round join), up to a million; untouched room takes no memory.
    const size_t perPoint = 2 * static_cast<size_t>(std::min(width, 64)) + 6;
    edges.reserve(std::min(n, (size_t{1} << 20) / perPoint) * perPoint);
    // The pen's reach beside a step and round its points, and a pixel more.
    if (!strokeRuns(st, a, n, seen, width / 2.0 + 2)) return false;
    edges.fill(
        true, [&](int y, int x1, int x2) { px.fill(y, x1, x2, colour); },
        [&](int y, int x) { px.prefetch(y, x); });
    return true;
}

void cosmeticPolyline(TcanvasPixels& px, const TPoint* a, size_t n, uint32_t colour) {
    Tcosmetic cs(px.width(), px.height());
    cs.polyline(a, n, [&](int x, int y) { px.set(x, y, colour); });
}

void dotOfNoLength(TcanvasPixels& px, const TPoint& at, int width, bool roundEnds, uint32_t colour) {
    // The layer's dot: the pixels whose centres lie within half the width of the point's pixel's
    // centre (odd widths) or top-left corner (even ones); flat ends draw none.
    if (width <= 1 || !roundEnds) return;
    const double c = width % 2 ? 0.5 : 0.0, r = width / 2.0;
    for (int dy = -width / 2 - 1; dy <= width / 2; ++dy)
        for (int dx = -width / 2 - 1; dx <= width / 2; ++dx) {
            const double ox = dx + 0.5 - c, oy = dy + 0.5 - c;
            if (ox * ox + oy * oy <= r * r) px.set(at.X + dx, at.Y + dy, colour);
        }
}

bool polygonRegion(const Tpoints& a, const TiList& polys, const TRect& box, int width, int height,
                   HRGN& region) {
    region = nullptr;
    // The layer fills nothing of rings it cannot count, or of a ring of fewer than two points.
    int64_t total = 0;
    for (const int c : polys) {
        if (c < 2) return true;
        total += c;
    }
    if (a.size() < 2 || total > static_cast<int64_t>(a.size())) return true;
    // The engine cuts a polygon beyond its range to the picture first: the region maker's then.
    for (const TPoint& q : a)
        if (std::abs(static_cast<double>(q.X)) > outlineLimit ||
            std::abs(static_cast<double>(q.Y)) > outlineLimit)
            return false;
    // Rows and columns of the box that lie on the picture: the region is never larger than what
    // it can clip.
    const TRect cut{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right + 1, width),
                    std::min(box.Bottom + 1, height)};
    if (cut.Right <= cut.Left || cut.Bottom <= cut.Top) return true;
    thread_local Tedges edges;
    thread_local Tpath path;
    edges.begin(width, height, cut.Top, cut.Bottom);
    path.begin(edges, width, height);
    size_t at = 0;
    const auto ring = [&](size_t count) {
        path.moveTo(Tpt{static_cast<double>(a[at].X), static_cast<double>(a[at].Y)});
        for (size_t i = 1; i < count; ++i)
            path.lineTo(Tpt{static_cast<double>(a[at + i].X), static_cast<double>(a[at + i].Y)});
        at += count;
    };
    if (polys.size() > 1)
        for (const int c : polys) ring(static_cast<size_t>(c));
    else
        ring(a.size());
    path.closeFigure();
    // The header and the rectangles of the runs, one a run, as the region data's words (the
    // layer's picture filled odd-even, its plain fill mode).
    thread_local std::vector<uint32_t> data;
    constexpr size_t header = sizeof(RGNDATAHEADER) / 4, rect = sizeof(TRect) / 4;
    data.resize(header);
    TRect bound{cut.Right, cut.Bottom, cut.Left, cut.Top};
    edges.fill(
        false,
        [&](int y, int x1, int x2) {
            x1 = std::max(x1, cut.Left);
            x2 = std::min(x2, cut.Right);
            if (x1 >= x2) return;
            const TRect r{x1, y, x2, y + 1};
            data.resize(data.size() + rect);
            std::memcpy(data.data() + data.size() - rect, &r, sizeof r);
            bound = TRect{std::min(bound.Left, x1), std::min(bound.Top, y), std::max(bound.Right, x2),
                          std::max(bound.Bottom, y + 1)};
        },
        [](int, int) {});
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

} // namespace i_style_internal
