#include "r_Geom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>

TlineMan* lineman = nullptr;
Tclipper* clipper = nullptr;

namespace {

int unitStarts = 0;

constexpr double pi = std::numbers::pi;

int count(const Txyvalues& xy) {
    return static_cast<int>(xy.size());
}
int count(const Tpoints& xy) {
    return static_cast<int>(xy.size());
}
int count(const TpolyXyValues& xy) {
    return static_cast<int>(xy.size());
}

std::string numberText(double v) {
    std::string s = std::to_string(v);
    return s;
}

// Positions along a chain are vertex + fraction; Trunc and Frac keep the sign.
double fracOf(double v) {
    return v - std::trunc(v);
}

// Segment boxes of one chain in a tree over the chain's own order: leaves of 8 consecutive
// segments, each node the box of its two children. A chain's neighbouring segments lie near each
// other, so the boxes stay small. Box queries walk the tree left to right and give the segments
// whose own boxes meet the query box, ascending and once each, so an indexed search visits the pairs of a
// plain loop that skips the pairs whose boxes do not meet, in the same order. The nearest search prunes only
// subtrees that lie farther than the best distance, so it finds the lowest of the nearest segments, as a
// plain search that replaces its best only when strictly nearer.
class TsegTree {
  public:
    explicit TsegTree(const Txyvalues& xy) {
        nseg = count(xy) - 1;
        if (nseg <= 0) return;
        std::vector<boxrec> leaves(static_cast<size_t>((nseg + leafSize - 1) / leafSize));
        segs.resize(static_cast<size_t>(nseg));
        for (int i = 0; i < nseg; ++i) {
            const boxrec s = {std::min(xy[i].x, xy[i + 1].x), std::max(xy[i].y, xy[i + 1].y),
                              std::max(xy[i].x, xy[i + 1].x), std::min(xy[i].y, xy[i + 1].y)};
            segs[static_cast<size_t>(i)] = s;
            boxrec& b = leaves[static_cast<size_t>(i / leafSize)];
            b = i % leafSize == 0 ? s : join(b, s);
        }
        levels.push_back(std::move(leaves));
        while (levels.back().size() > 1) {
            const std::vector<boxrec>& below = levels.back();
            std::vector<boxrec> up((below.size() + 1) / 2);
            for (size_t i = 0; i < up.size(); ++i)
                up[i] = 2 * i + 1 < below.size() ? join(below[2 * i], below[2 * i + 1]) : below[2 * i];
            levels.push_back(std::move(up));
        }
    }

    [[nodiscard]] bool empty() const { return nseg <= 0; }

    // Segments whose boxes meet the box (x1, y1)-(x2, y2), lower corner first (edges count).
    void query(double x1, double y1, double x2, double y2, std::vector<int>& out) const {
        out.clear();
        if (!empty()) collect(static_cast<int>(levels.size()) - 1, 0, {x1, y2, x2, y1}, out);
    }

    // The segment nearest to (x, y) by measure(i), the lowest index among equals, when nearer
    // than d (then d is lowered to its distance); -1 when none.
    template <class Measure> int nearest(double x, double y, double& d, Measure measure) const {
        int best = -1;
        if (!empty()) descend(static_cast<int>(levels.size()) - 1, 0, x, y, d, best, measure);
        return best;
    }

  private:
    static constexpr int leafSize = 8;
    int nseg = 0;
    std::vector<boxrec> segs;                // each segment's own box
    std::vector<std::vector<boxrec>> levels; // levels[0] the leaves

    static boxrec join(const boxrec& a, const boxrec& b) {
        return {std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    }

    static bool meets(const boxrec& a, const boxrec& q) {
        return a.left <= q.right && q.left <= a.right && a.bottom <= q.top && q.bottom <= a.top;
    }

    // Squared distance from a point to a box; 0 inside.
    static double boxDistance2(const boxrec& b, double x, double y) {
        const double dx = std::max({b.left - x, 0.0, x - b.right});
        const double dy = std::max({b.bottom - y, 0.0, y - b.top});
        return dx * dx + dy * dy;
    }

    // A subtree can be left out only when it lies farther than d; the margin covers the rounding
    // of the box distance against the measured one.
    static bool beyond(double boxd2, double d) { return boxd2 > d * d * (1 + 1e-9); }

    void collect(int level, int i, const boxrec& q, std::vector<int>& out) const {
        const std::vector<boxrec>& row = levels[static_cast<size_t>(level)];
        if (static_cast<size_t>(i) >= row.size() || !meets(row[static_cast<size_t>(i)], q)) return;
        if (level == 0) {
            for (int k = i * leafSize; k < std::min((i + 1) * leafSize, nseg); ++k)
                if (meets(segs[static_cast<size_t>(k)], q)) out.push_back(k);
            return;
        }
        collect(level - 1, 2 * i, q, out);
        collect(level - 1, 2 * i + 1, q, out);
    }

    template <class Measure>
    void descend(int level, int i, double x, double y, double& d, int& best, Measure& measure) const {
        const std::vector<boxrec>& row = levels[static_cast<size_t>(level)];
        if (static_cast<size_t>(i) >= row.size() ||
            beyond(boxDistance2(row[static_cast<size_t>(i)], x, y), d))
            return;
        if (level == 0) {
            for (int k = i * leafSize; k < std::min((i + 1) * leafSize, nseg); ++k) {
                if (beyond(boxDistance2(segs[static_cast<size_t>(k)], x, y), d)) continue;
                const double dist = measure(k);
                if (dist < d || (dist == d && best >= 0 && k < best)) {
                    d = dist;
                    best = k;
                }
            }
            return;
        }
        // The nearer child first, so that d falls early.
        const std::vector<boxrec>& below = levels[static_cast<size_t>(level - 1)];
        int first = 2 * i, second = 2 * i + 1;
        if (static_cast<size_t>(second) < below.size() &&
            boxDistance2(below[static_cast<size_t>(second)], x, y) <
                boxDistance2(below[static_cast<size_t>(first)], x, y))
            std::swap(first, second);
        descend(level - 1, first, x, y, d, best, measure);
        descend(level - 1, second, x, y, d, best, measure);
    }
};

// Segment boxes of one chain in a uniform grid of cells about as large as a segment: for box
// queries the size of a segment, quicker than the tree where a chain winds over the same ground
// (a walk), whose nodes then overlap. Long segments over a large area would fill too many
// cells: then the grid is not made and the tree answers. Queries give the same segments as the
// tree's, ascending and once each.
class TsegGrid {
  public:
    explicit TsegGrid(const Txyvalues& xy) {
        nseg = count(xy) - 1;
        if (nseg <= 0) return;
        segs.resize(static_cast<size_t>(nseg));
        double x1 = xy[0].x, y1 = xy[0].y, x2 = x1, y2 = y1, extent = 0;
        for (int i = 0; i < nseg; ++i) {
            const boxrec b = {std::min(xy[i].x, xy[i + 1].x), std::max(xy[i].y, xy[i + 1].y),
                              std::max(xy[i].x, xy[i + 1].x), std::min(xy[i].y, xy[i + 1].y)};
            segs[static_cast<size_t>(i)] = b;
            x1 = std::min(x1, b.left);
            y1 = std::min(y1, b.bottom);
            x2 = std::max(x2, b.right);
            y2 = std::max(y2, b.top);
            extent += std::max(b.right - b.left, b.top - b.bottom);
        }
        ox = x1;
        oy = y1;
        const double w = x2 - x1, h = y2 - y1;
        if (!std::isfinite(w) || !std::isfinite(h)) return;
        cs = std::max({extent / nseg, std::sqrt(w * h / nseg), std::max(w, h) / nseg, 1e-300});
        auto cellsAcross = [this](double span) { return static_cast<int>(std::min(span / cs, 1e7)) + 1; };
        nx = cellsAcross(w);
        ny = cellsAcross(h);
        while (static_cast<double>(nx) * ny > 2.0 * nseg + 16) {
            cs *= 1.5;
            nx = cellsAcross(w);
            ny = cellsAcross(h);
        }
        double items = 0;
        for (const boxrec& b : segs) {
            int cx1, cy1, cx2, cy2;
            cellRange(b, cx1, cy1, cx2, cy2);
            items += static_cast<double>(cx2 - cx1 + 1) * (cy2 - cy1 + 1);
        }
        if (items > 16.0 * nseg + 1024) return;
        start.assign(static_cast<size_t>(nx) * ny + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<int> fill;
            if (pass == 1) fill.assign(start.begin(), start.end() - 1);
            for (int i = 0; i < nseg; ++i) {
                int cx1, cy1, cx2, cy2;
                cellRange(segs[static_cast<size_t>(i)], cx1, cy1, cx2, cy2);
                for (int cy = cy1; cy <= cy2; ++cy)
                    for (int cx = cx1; cx <= cx2; ++cx) {
                        const size_t c = static_cast<size_t>(cy) * nx + cx;
                        if (pass == 0)
                            ++start[c + 1];
                        else
                            items_[static_cast<size_t>(fill[c]++)] = i;
                    }
            }
            if (pass == 0) {
                for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
                items_.resize(static_cast<size_t>(start.back()));
            }
        }
        made_ = true;
    }

    [[nodiscard]] bool made() const { return made_; }

    // Only segments from index `from` on (the cells keep their segments ascending).
    void query(double x1, double y1, double x2, double y2, std::vector<int>& out, int from = 0) const {
        out.clear();
        if (!made_) return;
        const boxrec q = {x1, y2, x2, y1};
        if (x2 < ox || y2 < oy || x1 > ox + nx * cs || y1 > oy + ny * cs) return;
        int cx1, cy1, cx2, cy2;
        cellRange(q, cx1, cy1, cx2, cy2);
        for (int cy = cy1; cy <= cy2; ++cy)
            for (int cx = cx1; cx <= cx2; ++cx) {
                const size_t c = static_cast<size_t>(cy) * nx + cx;
                const auto first =
                    std::lower_bound(items_.begin() + start[c], items_.begin() + start[c + 1], from);
                for (auto p = first; p != items_.begin() + start[c + 1]; ++p) {
                    const int k = *p;
                    const boxrec& b = segs[static_cast<size_t>(k)];
                    if (b.left <= q.right && q.left <= b.right && b.bottom <= q.top && q.bottom <= b.top)
                        out.push_back(k);
                }
            }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    int nseg = 0;
    bool made_ = false;
    std::vector<boxrec> segs;
    double ox = 0, oy = 0, cs = 1;
    int nx = 0, ny = 0;
    std::vector<int> start, items_;

    // Cells from the one holding the box's lower corner to the one holding its upper corner,
    // computed alike for segments and queries, so boxes that meet share a cell.
    void cellRange(const boxrec& b, int& cx1, int& cy1, int& cx2, int& cy2) const {
        auto cell = [this](double v, double o, int n) {
            const double c = std::floor((v - o) / cs);
            return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(n - 1)));
        };
        cx1 = cell(b.left, ox, nx);
        cx2 = cell(b.right, ox, nx);
        cy1 = cell(b.bottom, oy, ny);
        cy2 = cell(b.top, oy, ny);
    }
};

// Box queries through the grid where it could be made, else through the tree.
class TsegIndex {
  public:
    explicit TsegIndex(const Txyvalues& xy) : grid(xy) {
        if (!grid.made()) tree = std::make_unique<TsegTree>(xy);
    }
    // Only segments from index `from` on.
    void query(double x1, double y1, double x2, double y2, std::vector<int>& out, int from = 0) const {
        if (tree) {
            tree->query(x1, y1, x2, y2, out);
            out.erase(out.begin(), std::lower_bound(out.begin(), out.end(), from));
        } else {
            grid.query(x1, y1, x2, y2, out, from);
        }
    }

  private:
    TsegGrid grid;
    std::unique_ptr<TsegTree> tree;
};

struct xybox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Below this many segment pairs a plain loop is quicker than building an index.
constexpr double indexPairs = 4096;

} // namespace

// ---- Tsinuous ----

Tsinuous::~Tsinuous() = default;

void Tsinuous::setXY(const Txyvalues& value) {
    fxy = value;
    const int n = count(fxy);
    if (n < 2) return;
    a.assign(static_cast<size_t>(3 * n - 2), xyrec{});
    for (int i = 0; i < n; ++i) a[static_cast<size_t>(3 * i)] = fxy[i];
    if (n == 2) {
        const double dx = fxy[1].x - fxy[0].x, dy = fxy[1].y - fxy[0].y;
        a[1] = {fxy[0].x + dx / 3, fxy[0].y + dy / 3};
        a[2] = {fxy[0].x + 2 * dx / 3, fxy[0].y + 2 * dy / 3};
        total = trig->getdistance(fxy[0].x, fxy[0].y, fxy[1].x, fxy[1].y);
        return;
    }
    isClosed = fxy[0] == fxy[n - 1];
    Tdlist turn(static_cast<size_t>(n), 0);
    for (int i = 1; i <= n - 2; ++i)
        turn[i] = trig->changeOfDirection(fxy[i - 1].x, fxy[i - 1].y, fxy[i].x, fxy[i].y, fxy[i + 1].x,
                                          fxy[i + 1].y);
    if (isClosed) {
        turn[0] = trig->changeOfDirection(fxy[n - 2].x, fxy[n - 2].y, fxy[0].x, fxy[0].y, fxy[1].x, fxy[1].y);
        turn[n - 1] = turn[0];
    } else {
        turn[0] = turn[1];
        turn[n - 1] = endchange != -1 ? endchange : turn[n - 2];
    }
    total = 0;
    lengths.assign(static_cast<size_t>(n - 1), 0);
    for (int i = 0; i < n - 1; ++i) {
        const xyrec& p = fxy[i];
        const xyrec& q = fxy[i + 1];
        const double arm = 0.35 * trig->getdistance(p.x, p.y, q.x, q.y);
        const double b = trig->arcTan(q.x - p.x, q.y - p.y);
        double s = 0, c = 0;
        trig->sinCos(b - turn[i] / 2, s, c);
        a[3 * i + 1] = {p.x + arm * s, p.y + arm * c};
        trig->sinCos(b + pi + turn[i + 1] / 2, s, c);
        a[3 * i + 2] = {q.x + arm * s, q.y + arm * c};
        lengths[i] = getBezierLength(a[3 * i].x, a[3 * i].y, a[3 * i + 1].x, a[3 * i + 1].y, a[3 * i + 2].x,
                                     a[3 * i + 2].y, a[3 * i + 3].x, a[3 * i + 3].y);
        total += lengths[i];
    }
    control.assign(static_cast<size_t>(n), 0);
    double sum = 0;
    for (int i = 0; i < n - 1; ++i) {
        sum += lengths[i];
        // A curve of no length is spread evenly over its points rather than divided by 0.
        control[i + 1] = total > 0 ? sum / total : static_cast<double>(i + 1) / (n - 1);
    }
    control[n - 1] = 1;
}

void Tsinuous::setXYi(const Tpoints& value) {
    Txyvalues xy;
    xy.reserve(value.size());
    for (const TPoint& p : value) xy.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    setXY(xy);
}

void Tsinuous::GetBezier(double& x, double& y, double control, double x0, double y0, double x1, double y1,
                         double x2, double y2, double x3, double y3) const {
    const double t = control;
    const double cx = 3 * (x1 - x0);
    const double bx = 3 * (x2 - x1) - cx;
    const double ax = x3 - x0 - cx - bx;
    const double cy = 3 * (y1 - y0);
    const double by = 3 * (y2 - y1) - cy;
    const double ay = y3 - y0 - cy - by;
    x = ax * t * t * t + bx * t * t + cx * t + x0;
    y = ay * t * t * t + by * t * t + cy * t + y0;
}

double Tsinuous::getBezierLength(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                 double y3) const {
    double result = 0;
    double px = x0, py = y0;
    for (int k = 1; k <= 20; ++k) {
        double x = 0, y = 0;
        GetBezier(x, y, k / 20.0, x0, y0, x1, y1, x2, y2, x3, y3);
        result += trig->getdistance(px, py, x, y);
        px = x;
        py = y;
    }
    return result;
}

void Tsinuous::getXY(double& x, double& y, double u) {
    if (std::isnan(u) || u < 0) u = 0;
    if (u > 1) u = 1;
    localU = u;
    controlIndex = 0;
    const int n = count(fxy);
    if (n == 0) {
        x = 0;
        y = 0;
        return;
    }
    if (u == 1 || n == 1) {
        x = fxy[n - 1].x;
        y = fxy[n - 1].y;
        localU = 0;
        controlIndex = static_cast<int>(control.size()) - 1;
        return;
    }
    if (n == 2) {
        x = fxy[0].x + (fxy[1].x - fxy[0].x) * u;
        y = fxy[0].y + (fxy[1].y - fxy[0].y) * u;
        return;
    }
    int i = static_cast<int>(control.size()) - 1;
    while (i > 0 && control[i] > u) --i;
    i = std::min(i, n - 2);
    const double span = control[i + 1] - control[i];
    localU = span > 0 ? (u - control[i]) / span : 0;
    controlIndex = i;
    getXY(x, y, localU, i);
}

void Tsinuous::getXY(double& x, double& y, double localU, int controlIndex) const {
    const size_t i = static_cast<size_t>(3 * controlIndex);
    if (controlIndex < 0 || i + 3 >= a.size()) {
        x = 0;
        y = 0;
        return;
    }
    GetBezier(x, y, localU, a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, a[i + 2].x, a[i + 2].y, a[i + 3].x,
              a[i + 3].y);
}

double Tsinuous::getDirection(double u) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    getXY(ax, ay, u - 0.005);
    getXY(bx, by, u + 0.005);
    return trig->arcTan(ay - by, bx - ax);
}

void Tsinuous::GetXY(Txyvalues& curve, double maxstep) {
    curve.clear();
    // A step that is not positive, or so small that the count would not fit, gives the ends only
    // or as many points as the count allows.
    double steps = maxstep > 0 ? total / maxstep : 0;
    if (!(steps >= 0)) steps = 0;
    const int n = static_cast<int>(std::min(std::trunc(steps), 1e7)) + 2;
    curve.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        double x = 0, y = 0;
        getXY(x, y, static_cast<double>(k) / (n - 1));
        curve.push_back({x, y});
    }
}

// ---- TlinesIntersect ----

namespace {

// The shared line manager, made when a calculator runs before anyone else made it.
TlineMan& sharedLineman() {
    if (!lineman) lineman = new TlineMan();
    return *lineman;
}

} // namespace

void TlinesIntersect::setx1(double v) {
    fx1 = tidy(v);
    fangleA = -99.0;
}
void TlinesIntersect::sety1(double v) {
    fy1 = tidy(v);
    fangleA = -99.0;
}
void TlinesIntersect::setx2(double v) {
    fx2 = tidy(v);
    fangleA = -99.0;
}
void TlinesIntersect::sety2(double v) {
    fy2 = tidy(v);
    fangleA = -99.0;
}
void TlinesIntersect::setx3(double v) {
    fx3 = tidy(v);
    fAngleB = -99.0;
}
void TlinesIntersect::sety3(double v) {
    fy3 = tidy(v);
    fAngleB = -99.0;
}
void TlinesIntersect::setx4(double v) {
    fx4 = tidy(v);
    fAngleB = -99.0;
}
void TlinesIntersect::sety4(double v) {
    fy4 = tidy(v);
    fAngleB = -99.0;
}

bool TlinesIntersect::intersects() {
    fcongruent = false;
    fendtoend = false;
    fInSameLine = false;
    fOverLap = false;
    fx0 = 0;
    fy0 = 0;
    auto eq = [this](double a, double b) { return std::fabs(a - b) <= snap; };
    // Both ends of A well on one side of B's line (twice the snap away, so that the rounding of
    // the distances below cannot matter): no crossing, with the feet's positions as below. This
    // spares the two distances for most pairs of a search.
    {
        const double ex = fx4 - fx3, ey = fy4 - fy3;
        const double len2 = ex * ex + ey * ey;
        const double c1 = (fy1 - fy3) * ex - (fx1 - fx3) * ey;
        const double c2 = (fy2 - fy3) * ex - (fx2 - fx3) * ey;
        const double limit = 4 * snap * snap * len2;
        if (len2 != 0 && (c1 < 0) == (c2 < 0) && c1 * c1 > limit && c2 * c2 > limit) {
            ua = ((fx1 - fx3) * ex + (fy1 - fy3) * ey) / len2;
            ub = ((fx2 - fx3) * ex + (fy2 - fy3) * ey) / len2;
            return false;
        }
    }
    const TlineMan& lm = sharedLineman();
    double xc = 0, yc = 0;
    bool r1 = false, r2 = false;
    const double d1 = lm.DistanceToInfiniteLine(fx1, fy1, fx3, fy3, fx4, fy4, ua, xc, yc, r1);
    const double d2 = lm.DistanceToInfiniteLine(fx2, fy2, fx3, fy3, fx4, fy4, ub, xc, yc, r2);
    const bool on1 = eq(d1, 0), on2 = eq(d2, 0);
    if (r1 == r2 && !on1 && !on2) return false;
    if (on1 && on2) {
        fx0 = fx1;
        fy0 = fy1;
        fInSameLine = true;
        if (eq(fx1, fx3) && eq(fy1, fy3) && eq(fx2, fx4) && eq(fy2, fy4)) {
            fcongruent = fendtoend = fOverLap = true;
            return true;
        }
        if (eq(fx1, fx4) && eq(fy1, fy4) && eq(fx2, fx3) && eq(fy2, fy3)) {
            fendtoend = fOverLap = true;
            return true;
        }
        const double L = (fx2 - fx1) * (fx2 - fx1) + (fy2 - fy1) * (fy2 - fy1);
        if (L == 0) return false;
        u3 = ((fx3 - fx1) * (fx2 - fx1) + (fy3 - fy1) * (fy2 - fy1)) / L;
        if (!(u3 > 0 && u3 < 1)) return false;
        u4 = ((fx4 - fx1) * (fx2 - fx1) + (fy4 - fy1) * (fy2 - fy1)) / L;
        if (!(u4 > 0 && u4 < 1)) return false;
        fOverLap = true;
        return false;
    }
    // Not both on B's line, so |d1| + |d2| > 0.
    const double t = std::fabs(d1) / (std::fabs(d1) + std::fabs(d2));
    ub = ua + (ub - ua) * t;
    ua = t;
    auto within = [&](double u) { return (u >= 0 || eq(u, 0)) && (u <= 1 || eq(u, 1)); };
    if (!within(ua) || !within(ub)) return false;
    if (eq(ua, 0)) ua = 0;
    if (eq(ua, 1)) ua = 1;
    if (eq(ub, 0)) ub = 0;
    if (eq(ub, 1)) ub = 1;
    end1 = ua == 0;
    end2 = ua == 1;
    end3 = ub == 0;
    end4 = ub == 1;
    fendtoend = end1 || end2 || end3 || end4;
    fx0 = fx1 + (fx2 - fx1) * ua;
    fy0 = fy1 + (fy2 - fy1) * ua;
    return true;
}

void TlinesIntersect::getOverlap(double& u1a, double& u1b, double& u2a, double& u2b) const {
    if (fcongruent) {
        u1a = 0, u1b = 1, u2a = 0, u2b = 1;
        return;
    }
    if (fendtoend) {
        u1a = 0, u1b = 1, u2a = 1, u2b = 0;
        return;
    }
    u1a = u3;
    u1b = u4;
    const double M = (fx4 - fx3) * (fx4 - fx3) + (fy4 - fy3) * (fy4 - fy3);
    // B of no length: A's ends lie at its only position.
    u2a = M != 0 ? ((fx1 - fx3) * (fx4 - fx3) + (fy1 - fy3) * (fy4 - fy3)) / M : 0;
    u2b = M != 0 ? ((fx2 - fx3) * (fx4 - fx3) + (fy2 - fy3) * (fy4 - fy3)) / M : 0;
}

bool TlinesIntersect::TeeJunction() const {
    const TlineMan& lm = sharedLineman();
    double u = 0, xc = 0, yc = 0;
    return lm.DistanceTo(fx1, fy1, fx3, fy3, fx4, fy4, u, xc, yc) < 1e-7 ||
           lm.DistanceTo(fx2, fy2, fx3, fy3, fx4, fy4, u, xc, yc) < 1e-7 ||
           lm.DistanceTo(fx3, fy3, fx1, fy1, fx2, fy2, u, xc, yc) < 1e-7 ||
           lm.DistanceTo(fx4, fy4, fx1, fy1, fx2, fy2, u, xc, yc) < 1e-7;
}

double TlinesIntersect::Distance() {
    const double lenA2 = (fx2 - fx1) * (fx2 - fx1) + (fy2 - fy1) * (fy2 - fy1);
    const double lenB2 = (fx4 - fx3) * (fx4 - fx3) + (fy4 - fy3) * (fy4 - fy3);
    bool found = false;
    double best = 0;
    // A perpendicular from point (px, py) onto segment (sx, sy)-(ex, ey) of squared length len2;
    // onA: the foot lies on A (the point is an end of B).
    auto candidate = [&](double px, double py, double sx, double sy, double ex, double ey, double len2,
                         bool onA) {
        if (len2 == 0) return; // a segment of no length has no perpendicular: its point is an end
        const double u = ((px - sx) * (ex - sx) + (py - sy) * (ey - sy)) / len2;
        if (!(u >= 0 && u <= 1)) return;
        const double fx = sx + u * (ex - sx), fy = sy + u * (ey - sy);
        const double d = trig->getdistance(px, py, fx, fy);
        if (found && !(d < best)) return;
        found = true;
        best = d;
        if (onA) {
            closestXa = fx, closestYa = fy, closestXb = px, closestYb = py;
        } else {
            closestXa = px, closestYa = py, closestXb = fx, closestYb = fy;
        }
    };
    candidate(fx3, fy3, fx1, fy1, fx2, fy2, lenA2, true);
    candidate(fx4, fy4, fx1, fy1, fx2, fy2, lenA2, true);
    candidate(fx1, fy1, fx3, fy3, fx4, fy4, lenB2, false);
    candidate(fx2, fy2, fx3, fy3, fx4, fy4, lenB2, false);
    // The ends compete with the perpendiculars: an end's nearest point on the other segment can
    // be that segment's end even where some other perpendicular falls inside.
    const struct {
        double ax, ay, bx, by;
    } ends[] = {{fx1, fy1, fx3, fy3}, {fx2, fy2, fx3, fy3}, {fx1, fy1, fx4, fy4}, {fx2, fy2, fx4, fy4}};
    for (const auto& e : ends) {
        const double d = trig->getdistance(e.ax, e.ay, e.bx, e.by);
        if (found && !(d < best)) continue;
        found = true;
        best = d;
        closestXa = e.ax, closestYa = e.ay, closestXb = e.bx, closestYb = e.by;
    }
    return best;
}

double TlinesIntersect::getAngleA() {
    if (fangleA == -99.0) fangleA = trig->arcTan(fx2 - fx1, fy2 - fy1);
    return fangleA;
}

double TlinesIntersect::getAngleB() {
    if (fAngleB == -99.0) fAngleB = trig->arcTan(fx4 - fx3, fy4 - fy3);
    return fAngleB;
}

// ---- TpolyIntersect ----

TpolyIntersect::TpolyIntersect() : li(std::make_unique<TlinesIntersect>()) {}

TpolyIntersect::~TpolyIntersect() = default;

namespace {

std::string ukNumber(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

bool TpolyIntersect::dointersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, int s,
                                  int r, int k) {
    searchChain(x1, y1, x2, y2, xy, s, r, k, nullptr);
    return false;
}

// One cutter segment against one chain; candidates, when given, are the chain's segments whose
// boxes (enlarged by 0.1) may meet the cutter's, ascending: the segments a plain loop would not
// skip, in its order.
bool TpolyIntersect::searchChain(double x1, double y1, double x2, double y2, const Txyvalues& xy, int s,
                                 int r, int k, const std::vector<int>* candidates) {
    if (!keepResults) {
        overlaps.clear();
        resultsXY.clear();
        results.clear();
        cutB.clear();
    }
    err = "a1";
    if (x1 == x2 && y1 == y2) return false;
    util->allowduplicates = false;
    const int n = count(xy);
    int ex1 = -2, ex2 = -2, ex3 = -2;
    if (k >= 0 && k < n) {
        ex1 = k - 1;
        ex2 = k;
        ex3 = k + 1;
        if (k == 0 && sharedLineman().closed(xy)) ex1 = n - 2;
    }
    err = "a2";
    li->setx1(x1);
    li->sety1(y1);
    li->setx2(x2);
    li->sety2(y2);
    const int total = candidates ? static_cast<int>(candidates->size()) : n - 1;
    for (int c = 0; c < total; ++c) {
        const int p = candidates ? (*candidates)[static_cast<size_t>(c)] : c;
        if (p == ex1 || p == ex2 || p == ex3) continue;
        err = "a3";
        const xyrec& P = xy[p];
        const xyrec& Q = xy[p + 1];
        if (!trig->ExtentsIntersect(P.x, P.y, Q.x, Q.y, x1, y1, x2, y2, 0.1)) continue;
        err = "a4";
        li->setx3(P.x);
        li->sety3(P.y);
        li->setx4(Q.x);
        li->sety4(Q.y);
        bool crossed = false;
        try {
            crossed = li->intersects();
        } catch (const std::exception&) {
            yo("TPolyIntersects: ouch\n" + numberText(x1) + "\n" + numberText(y1) + "\n" + numberText(x2) +
               "\n" + numberText(y2) + "\n" + numberText(p) + "\n0");
        }
        err = "a5";
        if (!crossed) continue;
        if (lineman && lineman->debug) {
            yo("yes\n" + numberText(li->fx0) + "\n" + numberText(li->fy0) + "\n" + numberText(li->ua) + "\n" +
               numberText(li->ub));
        }
        if (excludeends && (li->ua <= 0.0001 || li->ua >= 0.999 || li->ub <= 0.0001 || li->ub >= 0.999))
            continue;
        err = "a6";
        if (li->fOverLap) {
            err = "a7";
            double u1a = 0, u1b = 0, u2a = 0, u2b = 0;
            li->getOverlap(u1a, u1b, u2a, u2b);
            err = "a8";
            if (u1a < 0) u1a = 0;
            if (u1b > 1) u1b = 1;
            overlaps.push_back(
                {x1 + (x2 - x1) * u1a, y1 + (y2 - y1) * u1a, x1 + (x2 - x1) * u1b, y1 + (y2 - y1) * u1b});
            auto in01 = [](double v) { return v >= 0 && v <= 1; };
            if (in01(u1a) && in01(u2a)) recordCut(s + u1a, p + u2a, r, k, n);
            if (in01(u1b) && in01(u2b)) recordCut(s + u1b, p + u2b, r, k, n);
        } else {
            err = "a9 " + ukNumber(s + li->ua, 3) + " " + ukNumber(p + li->ub, 3) + " " + std::to_string(r);
            recordCut(s + li->ua, p + li->ub, r, k, n);
            err = "a10";
        }
        if (lineman && lineman->debug) lineman->debug = false;
    }
    err = "a11";
    return false;
}

void TpolyIntersect::recordCut(double x, double y, double z, int k, int n) {
    int idx = static_cast<int>(results.size());
    while (idx > 0 && results[idx - 1].x > x) --idx;
    if (idx > 0 && results[idx - 1].x == x) return;
    if (k == n && (y == 0 || y == n - 1)) return;
    results.insert(results.begin() + idx, xyzrec{x, y, z});
    if (idx >= static_cast<int>(resultsXY.size()))
        util->add(resultsXY, li->fx0, li->fy0);
    else
        resultsXY.insert(resultsXY.begin() + idx, xyrec{li->fx0, li->fy0});
    // Ascending, a new value after the equal ones already there.
    cutB.insert(std::upper_bound(cutB.begin(), cutB.end(), y), y);
}

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                                bool excludeEnds) {
    dointersects(x1, y1, x2, y2, xy, 0, 0, excludeEnds ? count(xy) : -1);
    return !results.empty();
}

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy) {
    return intersects(x1, y1, x2, y2, xy, false);
}

bool TpolyIntersect::intersects(int index, const Txyvalues& xy) {
    if (index < 0 || index >= count(xy) - 1) {
        results.clear();
        cutB.clear();
        return false;
    }
    dointersects(xy[index].x, xy[index].y, xy[index + 1].x, xy[index + 1].y, xy, 0, 0, index);
    return !results.empty();
}

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy) {
    overlaps.clear();
    resultsXY.clear();
    results.clear();
    cutB.clear();
    const bool kept = keepResults;
    keepResults = true;
    for (int i = 0; i < count(xy); ++i) dointersects(x1, y1, x2, y2, xy[i], 0, i, -1);
    keepResults = kept;
    return !results.empty();
}

bool TpolyIntersect::multiSearch(const Txyvalues& a, const TpolyXyValues& rings, bool ringsOuter) {
    const bool remembered = excludeends;
    excludeends = false;
    keepResults = true;
    results.clear();
    cutB.clear();
    overlaps.clear();
    resultsXY.clear();
    const int na = count(a) - 1;
    std::vector<std::unique_ptr<TsegIndex>> trees(rings.size());
    for (size_t i = 0; i < rings.size(); ++i)
        if (static_cast<double>(na) * (count(rings[i]) - 1) >= indexPairs)
            trees[i] = std::make_unique<TsegIndex>(rings[i]);
    std::vector<int> cand;
    auto run = [&](int j, int i) {
        const xyrec& p = a[j];
        const xyrec& q = a[j + 1];
        if (trees[static_cast<size_t>(i)]) {
            // A little wider than the search's own test (which enlarges the other box by 0.1),
            // so that rounding cannot leave out a segment it would take.
            trees[static_cast<size_t>(i)]->query(std::min(p.x, q.x) - 0.11, std::min(p.y, q.y) - 0.11,
                                                 std::max(p.x, q.x) + 0.11, std::max(p.y, q.y) + 0.11, cand);
            searchChain(p.x, p.y, q.x, q.y, rings[i], j, i, -1, &cand);
        } else {
            searchChain(p.x, p.y, q.x, q.y, rings[i], j, i, -1, nullptr);
        }
    };
    if (ringsOuter) {
        for (int i = 0; i < count(rings); ++i)
            for (int j = 0; j < na; ++j) run(j, i);
    } else {
        for (int j = 0; j < na; ++j)
            for (int i = 0; i < count(rings); ++i) run(j, i);
    }
    keepResults = false;
    bool result = !results.empty();
    if (remembered && result) {
        // The cut at the cutter's very end or start goes, from every list that holds it.
        auto drop = [this](size_t idx) {
            const double y = results[idx].y;
            const auto at = std::find(cutB.begin(), cutB.end(), y);
            if (at != cutB.end()) cutB.erase(at);
            if (idx < resultsXY.size()) resultsXY.erase(resultsXY.begin() + static_cast<std::ptrdiff_t>(idx));
            results.erase(results.begin() + static_cast<std::ptrdiff_t>(idx));
        };
        if (trig->equal(results.back().x, count(a) - 1)) drop(results.size() - 1);
        if (!results.empty() && trig->equal(results.front().x, 0)) drop(0);
        result = !results.empty();
    }
    excludeends = remembered;
    return result;
}

bool TpolyIntersect::intersects(const Txyvalues& a, const TpolyXyValues& xy) {
    return multiSearch(a, xy, true);
}

bool TpolyIntersect::intersects(const Txyvalues& a, const Txyvalues& b) {
    err = "a";
    TpolyXyValues one;
    one.push_back(b);
    bool result = false;
    try {
        result = multiSearch(a, one, true);
        err = "b";
    } catch (const std::exception&) {
        log("TpolyIntersect.intersects " + err);
    }
    return result;
}

namespace {

// Puts the points at the given positions (ascending) into the chain in one pass: each after
// vertex Trunc(position), in order; positions whose fraction is not above the tolerance add
// nothing. The same chain as inserting them one by one from the highest position down.
void insertAscending(Txyvalues& c, const std::vector<std::pair<double, xyrec>>& at) {
    Txyvalues out;
    out.reserve(c.size() + at.size());
    size_t k = 0;
    for (int v = 0; v < count(c); ++v) {
        out.push_back(c[v]);
        for (; k < at.size() && static_cast<int>(std::trunc(at[k].first)) <= v; ++k)
            if (static_cast<int>(std::trunc(at[k].first)) == v && fracOf(at[k].first) > trig->equality &&
                v + 1 < count(c))
                out.push_back(at[k].second);
    }
    c = std::move(out);
}

} // namespace

void TpolyIntersect::insertresults(Txyvalues& a, Txyvalues& b) {
    if (results.empty()) return;
    const TlineMan& lm = sharedLineman();
    if (!a.empty()) {
        std::vector<std::pair<double, xyrec>> at(results.size());
        for (size_t i = 0; i < results.size(); ++i) {
            at[i].first = results[i].x;
            lm.getCut(a, results[i].x, at[i].second.x, at[i].second.y);
        }
        insertAscending(a, at);
    }
    insertresults(b);
}

void TpolyIntersect::insertresults(Txyvalues& b) {
    if (results.empty() || b.empty()) return;
    const TlineMan& lm = sharedLineman();
    std::vector<std::pair<double, xyrec>> at(cutB.size());
    for (size_t i = 0; i < cutB.size(); ++i) {
        at[i].first = cutB[i];
        lm.getCut(b, cutB[i], at[i].second.x, at[i].second.y);
    }
    insertAscending(b, at);
}

void TpolyIntersect::getCut(const Txyvalues& b, int index, double& x, double& y) const {
    if (index < 0 || index >= static_cast<int>(cutB.size())) return;
    sharedLineman().getCut(b, cutB[static_cast<size_t>(index)], x, y);
}

void TpolyIntersect::breakLine(const Txyvalues& a, TpolyXyValues& xy) const {
    if (results.empty()) return;
    Tdlist u;
    for (const xyzrec& r : results) u.push_back(r.x);
    sharedLineman().splitchain(a, xy, u);
}

void TpolyIntersect::breakLineB(const Txyvalues& b, TpolyXyValues& xy) const {
    if (results.empty()) return;
    Tdlist u;
    for (const xyzrec& r : results) u.push_back(r.y);
    std::stable_sort(u.begin(), u.end());
    sharedLineman().splitchain(b, xy, u);
}

bool TpolyIntersect::polysIntersect(const TpolyXyValues& linesA, const TpolyXyValues& linesB,
                                    TpolyXyValues& xy) {
    TpolyXyValues A = linesA, B = linesB;
    bool result = false;
    for (int ia = count(A) - 1; ia >= 0; --ia) {
        Tdlist positions;
        for (int ib = count(B) - 1; ib >= 0; --ib) {
            if (!intersects(A[ia], B[ib])) continue;
            TpolyXyValues pieces;
            breakLineB(B[ib], pieces);
            if (!pieces.empty()) {
                B[ib] = pieces[0];
                for (size_t k = 1; k < pieces.size(); ++k) B.push_back(pieces[k]);
            }
            for (const xyzrec& r : results) util->addSorted(positions, r.x, true, true);
            result = true;
        }
        if (!positions.empty()) {
            TpolyXyValues pieces;
            sharedLineman().splitchain(A[ia], pieces, positions);
            if (!pieces.empty()) {
                A[ia] = pieces[0];
                for (size_t k = 1; k < pieces.size(); ++k) A.push_back(pieces[k]);
            }
        }
    }
    if (result) {
        xy = A;
        xy.insert(xy.end(), B.begin(), B.end());
    }
    return result;
}

namespace {

// Puts each cut's own point into the chain at its position (ascending) in one pass: after vertex
// Trunc(u) when the fraction is above the tolerance, else in place of that vertex, so that the
// chain holds the point itself.
void placeAscending(Txyvalues& c, const std::vector<std::pair<double, xyrec>>& at) {
    Txyvalues out;
    out.reserve(c.size() + at.size());
    size_t k = 0;
    for (int v = 0; v < count(c); ++v) {
        xyrec vertex = c[v];
        Txyvalues after;
        for (; k < at.size() && static_cast<int>(std::trunc(at[k].first)) <= v; ++k) {
            if (static_cast<int>(std::trunc(at[k].first)) != v) continue;
            if (fracOf(at[k].first) > trig->equality && v + 1 < count(c))
                after.push_back(at[k].second);
            else
                vertex = at[k].second;
        }
        out.push_back(vertex);
        out.insert(out.end(), after.begin(), after.end());
    }
    c = std::move(out);
}

} // namespace

void TpolyIntersect::spaghetti(TpolyXyValues& xy, bool breakLines) {
    const TlineMan& lm = sharedLineman();
    const int n = count(xy);
    std::vector<xybox> boxes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) lm.bounds(boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2, xy[i]);
    Txyvalues cutPoints;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (xy[i].empty() || xy[j].empty()) continue;
            const xybox& a = boxes[i];
            const xybox& b = boxes[j];
            if (!trig->BoxesIntersect(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2)) continue;
            if (!intersects(xy[i], xy[j])) continue;
            if (!breakLines) {
                insertresults(xy[i], xy[j]);
                continue;
            }
            // Each cut's own point goes into both chains, so both break there exactly.
            const int m = static_cast<int>(results.size());
            std::vector<std::pair<double, xyrec>> onA, onB;
            for (int r = 0; r < m; ++r) {
                xyrec p;
                lm.getCut(xy[j], results[r].y, p.x, p.y);
                cutPoints.push_back(p);
                onA.push_back({results[r].x, p});
                onB.push_back({results[r].y, p});
            }
            for (auto* list : {&onA, &onB}) {
                std::stable_sort(list->begin(), list->end(),
                                 [](const auto& l, const auto& r) { return l.first < r.first; });
                placeAscending(list == &onA ? xy[i] : xy[j], *list);
            }
        }
    if (!breakLines) return;
    std::sort(cutPoints.begin(), cutPoints.end(),
              [](const xyrec& l, const xyrec& r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    auto isCut = [&](const xyrec& p) {
        return std::binary_search(cutPoints.begin(), cutPoints.end(), p, [](const xyrec& l, const xyrec& r) {
            return l.x < r.x || (l.x == r.x && l.y < r.y);
        });
    };
    TpolyXyValues out;
    for (const Txyvalues& c : xy) {
        Txyvalues piece;
        for (int k = 0; k < count(c); ++k) {
            piece.push_back(c[k]);
            if (k > 0 && k + 1 < count(c) && isCut(c[k])) {
                if (piece.size() >= 2) out.push_back(piece);
                piece.clear();
                piece.push_back(c[k]);
            }
        }
        if (piece.size() >= 2) out.push_back(piece);
    }
    xy = std::move(out);
}

bool TpolyIntersect::selfCuts(const Txyvalues& xy, TpolyXyValues& lines) {
    return doselfCuts(xy, lines, true);
}

bool TpolyIntersect::selfCuts(const Txyvalues& xy) {
    TpolyXyValues lines;
    return doselfCuts(xy, lines, false);
}

bool TpolyIntersect::doselfCuts(const Txyvalues& xy, TpolyXyValues& lines, bool split) {
    const int n = count(xy);
    if (n < 4) return false;
    resultsXY.clear();
    results.clear();
    cutB.clear();
    overlaps.clear();
    Tdlist positions;
    std::unique_ptr<TsegIndex> tree;
    if (static_cast<double>(n) * n / 2 >= indexPairs) tree = std::make_unique<TsegIndex>(xy);
    std::vector<int> cand;
    auto test = [&](int i, int j) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        if (!trig->ExtentsIntersect(p.x, p.y, q.x, q.y, xy[j].x, xy[j].y, xy[j + 1].x, xy[j + 1].y, 0.1))
            return;
        li->setx1(p.x);
        li->sety1(p.y);
        li->setx2(q.x);
        li->sety2(q.y);
        li->setx3(xy[j].x);
        li->sety3(xy[j].y);
        li->setx4(xy[j + 1].x);
        li->sety4(xy[j + 1].y);
        if (!li->intersects() || !(i + li->ua > 0)) return;
        positions.push_back(i + li->ua);
        positions.push_back(j + li->ub);
        if (!split) util->add(resultsXY, li->fx0, li->fy0);
    };
    for (int i = 0; i <= n - 3; ++i) {
        if (!tree) {
            for (int j = i + 2; j <= n - 2; ++j) test(i, j);
            continue;
        }
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        // The same sums as the test's own enlargement of segment i's box: the same segments.
        tree->query(std::min(p.x, q.x) - 0.1, std::min(p.y, q.y) - 0.1, std::max(p.x, q.x) + 0.1,
                    std::max(p.y, q.y) + 0.1, cand, i + 2);
        for (const int j : cand)
            if (j >= i + 2 && j <= n - 2) test(i, j);
    }
    if (positions.empty()) return false;
    // Ascending, equal values in the order found, as one sorted insertion after another.
    std::stable_sort(positions.begin(), positions.end());
    if (split)
        sharedLineman().splitchain(xy, lines, positions);
    else
        for (const double p : positions) results.push_back({p, p, 0});
    return true;
}

// ---- Tbox ----

Tbox::~Tbox() {
    cutXY.clear();
    cutU.clear();
}

bool Tbox::linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      double& ua, double& ub) const {
    const double l = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    // Parallel (or a segment of no length): no crossing, and no division by 0.
    if (l == 0) return false;
    ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / l;
    ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / l;
    return ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1;
}

namespace {

// The box border as four edges in the order every crossing test visits them: left, right,
// bottom, top (at a corner the first edge decides).
struct edgerec {
    double x1, y1, x2, y2;
};

std::array<edgerec, 4> boxEdges(double minx, double miny, double maxx, double maxy) {
    return {{{minx, miny, minx, maxy}, {maxx, miny, maxx, maxy}, {minx, miny, maxx, miny}, {minx, maxy, maxx, maxy}}};
}

} // namespace

bool Tbox::radialIntersects(double x1, double y1, double& cutX, double& cutY) {
    setproc("RadialIntersects");
    const bool result = !trig->inBox(x1, y1, minx, miny, maxx, maxy);
    if (result) {
        const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
        for (const edgerec& e : boxEdges(minx, miny, maxx, maxy)) {
            double ua = 0, ub = 0;
            if (!linesCross(x1, y1, cx, cy, e.x1, e.y1, e.x2, e.y2, ua, ub)) continue;
            cutX = x1 + ua * (cx - x1);
            cutY = y1 + ua * (cy - y1);
            break;
        }
    }
    setproc("");
    return result;
}

bool Tbox::segmentCrosses(double x1, double y1, double x2, double y2) {
    isOutside = true;
    if (!trig->BoxesOverlap(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), minx + snap,
                            miny + snap, maxx - snap, maxy - snap))
        return false;
    minu = 1;
    maxu = 0;
    isOutside = false;
    minfound = false;
    maxfound = false;
    bool result = false;
    for (const edgerec& e : boxEdges(minx, miny, maxx, maxy)) {
        double ua = 0, ub = 0;
        if (!linesCross(x1, y1, x2, y2, e.x1, e.y1, e.x2, e.y2, ua, ub)) continue;
        result = true;
        if (minu >= ua) {
            minu = ua;
            minfound = true;
        }
        if (maxu <= ua) {
            maxu = ua;
            maxfound = true;
        }
    }
    if (!result) isOutside = !trig->inBox(x1, y1, minx, miny, maxx, maxy);
    return result;
}

bool Tbox::lineintersects(double x1, double y1, double x2, double y2) {
    setproc("LineIntersects");
    const bool result = segmentCrosses(x1, y1, x2, y2);
    setproc("");
    return result;
}

bool Tbox::lineintersects(const Txyvalues& xy) {
    bool outside = true;
    bool result = false;
    for (int i = 0; i + 1 < count(xy) && !result; ++i) {
        result = segmentCrosses(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        outside = outside && isOutside;
    }
    isOutside = outside;
    return result;
}

bool Tbox::lineintersects(const Txyvalues& xy, Tdlist& u) {
    return lineintersects(xy, u, 0);
}

bool Tbox::lineintersects(const Txyvalues& xy, Tdlist& u, int ellipseSteps) {
    u.clear();
    cutXY.clear();
    Txyvalues border;
    if (ellipseSteps > 0) {
        const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
        const double rx = (maxx - minx) / 2, ry = (maxy - miny) / 2;
        for (int k = 0; k <= ellipseSteps; ++k) {
            const double a = 2 * pi * k / ellipseSteps;
            border.push_back({cx + rx * std::sin(a), cy + ry * std::cos(a)});
        }
    }
    const std::array<edgerec, 4> edges = boxEdges(minx, miny, maxx, maxy);
    const int nborder = ellipseSteps > 0 ? count(border) - 1 : 4;
    for (int i = 0; i + 1 < count(xy); ++i) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        for (int k = 0; k < nborder; ++k) {
            const edgerec e = ellipseSteps > 0
                                  ? edgerec{border[k].x, border[k].y, border[k + 1].x, border[k + 1].y}
                                  : edges[static_cast<size_t>(k)];
            double ua = 0, ub = 0;
            if (!linesCross(p.x, p.y, q.x, q.y, e.x1, e.y1, e.x2, e.y2, ua, ub) || !(ua > 0)) continue;
            util->addSorted(u, i + ua, true, false);
            util->add(cutXY, e.x1 + ub * (e.x2 - e.x1), e.y1 + ub * (e.y2 - e.y1));
        }
    }
    if (!u.empty())
        isOutside = false;
    else if (count(xy) >= 2)
        isOutside = !trig->inBox((xy[0].x + xy[1].x) / 2, (xy[0].y + xy[1].y) / 2, minx, miny, maxx, maxy);
    else
        isOutside = xy.empty() || !trig->inBox(xy[0].x, xy[0].y, minx, miny, maxx, maxy);
    return !u.empty();
}

bool Tbox::PolygonIntersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, bool isLine) {
    cutfound = false;
    if (minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2) return true;
    if (!isLine && lineman && lineman->inLoop((minx + maxx) / 2, (miny + maxy) / 2, xy)) return true;
    cutfound = lineintersects(xy, cutU);
    return cutfound;
}

bool Tbox::PolygonIntersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, bool isLine) {
    if (minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2) return true;
    if (!isLine && lineman && lineman->inPolygon((minx + maxx) / 2, (miny + maxy) / 2, xy)) return true;
    for (const Txyvalues& ring : xy)
        if (lineintersects(ring)) return true;
    return false;
}

bool Tbox::PolygonIntersects(const TpolyXyValues& xy, bool isLine) {
    if (xy.empty() || !lineman) return false;
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    lineman->bounds(x1, y1, x2, y2, xy);
    if (x1 > x2) return false;
    return PolygonIntersects(x1, y1, x2, y2, xy, isLine);
}

// A ring is dropped only when it lies wholly outside the box and apart from it; a ring round the
// box (an outer ring when zoomed into a lake, or a hole holding the box) covers the box, and a ring
// that crosses the box with every vertex outside is projected like any other.
bool Tbox::clipPolygon(TpolyXyValues& xy, double x1, double y1, double x2, double y2) {
    const bool result = !(minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2);
    if (!result) return false;
    setproc("clipPolygon");
    const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
    for (int r = count(xy) - 1; r >= 0; --r) {
        Txyvalues& ring = xy[static_cast<size_t>(r)];
        const int n = count(ring);
        bool allOutside = n > 1;
        bool crossed = false;
        for (int p = n - 2; p >= 0; --p) {
            if (trig->inBox(ring[p + 1].x, ring[p + 1].y, minx, miny, maxx, maxy)) allOutside = false;
            const xyrec a = ring[p], b = ring[p + 1];
            if (!segmentCrosses(a.x, a.y, b.x, b.y)) continue;
            crossed = true;
            const double lo = minu, hi = maxu;
            if (lo < hi) {
                util->insert(ring, p, a.x + hi * (b.x - a.x), a.y + hi * (b.y - a.y));
                util->insert(ring, p, a.x + lo * (b.x - a.x), a.y + lo * (b.y - a.y));
            } else {
                util->insert(ring, p, a.x + lo * (b.x - a.x), a.y + lo * (b.y - a.y));
            }
        }
        if (allOutside && !crossed) {
            const bool around = lineman && lineman->inLoop(cx, cy, ring);
            if (r > 0 && !around) {
                util->Delete(xy, r);
                continue;
            }
            if (r > 0 || !around) {
                // A hole holding the box, or an outer ring apart from it: nothing of the polygon is left.
                xy.clear();
                break;
            }
            ring = {{minx, miny}, {minx, maxy}, {maxx, maxy}, {maxx, miny}, {minx, miny}};
            continue;
        }
        if (!crossed) continue;
        for (xyrec& q : ring) {
            double x = q.x, y = q.y;
            if (radialIntersects(q.x, q.y, x, y)) q = {x, y};
        }
    }
    setproc("");
    return result;
}

// ---- Tclipper ----

Tclipper::Tclipper() : bx(std::make_unique<Tbox>()), li(std::make_unique<TlinesIntersect>()) {}

Tclipper::~Tclipper() {
    results.clear();
    chains.clear();
    if (os) {
        os->unassign(li);
        os->unassign(bx);
    }
}

namespace {

// The segments of one cutter chain that may cross a segment: those whose boxes come within the
// reach of the calculator's snap. A crossing it reports lies on the tested segment and within
// snap (as a distance, and as a fraction of the cutter segment's length) of the cutter segment,
// so the query box is the tested segment's, widened by snap × (1 + the longest cutter segment).
class TcutterIndex {
  public:
    TcutterIndex(const Txyvalues& chain, double snap) : index(chain) {
        double longest = 0;
        for (int i = 0; i + 1 < count(chain); ++i)
            longest = std::max(longest, trig->getdistance(chain[i].x, chain[i].y, chain[i + 1].x, chain[i + 1].y));
        margin = snap * (1 + longest) * (1 + 1e-9);
    }
    void query(const xyrec& p, const xyrec& q, std::vector<int>& out) const {
        index.query(std::min(p.x, q.x) - margin, std::min(p.y, q.y) - margin, std::max(p.x, q.x) + margin,
                    std::max(p.y, q.y) + margin, out);
    }

  private:
    TsegIndex index;
    double margin = 0;
};

bool inLoopIndexed(double x, double y, const Txyvalues& xy, const TsegTree& tree, std::vector<int>& cand);
// MakeManifold of a ring through a list of the loops' parts; false (results empty) where it does
// not take the chains. Without closed chains, parity gives each polygon's side: polygons of equal
// parity lie on the same side of every chain.
bool manifoldOfRing(TlineMan& lm, const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results,
                    std::vector<char>* parity);

// Where segment pq crosses segment ab, from the calculator's answer (hit, inSameLine, ua) for it.
// The calculator's snap is a length, coarse for small shapes: an end within it of ab's line counts
// as on it. A segment whose ends both lie strictly on one side of ab's line only touches it there,
// so it does not cut; one whose ends both lie within the snap but strictly on opposite sides of
// ab's line, with a and b on opposite sides of pq's line, crosses it properly, and is cut where.
bool crossingAt(const xyrec& p, const xyrec& q, const xyrec& a, const xyrec& b, bool hit, bool inSameLine,
                double ua, double& at) {
    if (!hit && !inSameLine) return false;
    const double c1 = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
    const double c2 = (q.y - a.y) * (b.x - a.x) - (q.x - a.x) * (b.y - a.y);
    const bool oneSide = c1 != 0 && c2 != 0 && (c1 < 0) == (c2 < 0);
    if (!inSameLine) {
        at = ua;
        return !oneSide;
    }
    if (c1 == 0 || c2 == 0 || oneSide) return false;
    const double e1 = (a.y - p.y) * (q.x - p.x) - (a.x - p.x) * (q.y - p.y);
    const double e2 = (b.y - p.y) * (q.x - p.x) - (b.x - p.x) * (q.y - p.y);
    if (e1 == 0 || e2 == 0 || (e1 < 0) == (e2 < 0)) return false;
    at = c1 / (c1 - c2);
    return true;
}

// inPolygon through a segment tree per ring, for many points against a large polygon; the same
// answers as the plain test.
class TpolygonIndex {
  public:
    explicit TpolygonIndex(const TpolyXyValues& poly) : xy(poly) {
        double points = 0;
        for (const Txyvalues& ring : poly) points += static_cast<double>(ring.size());
        if (points > 1024)
            for (const Txyvalues& ring : poly) trees.push_back(std::make_unique<TsegTree>(ring));
    }
    bool contains(TlineMan& lm, double x, double y) {
        if (trees.empty()) return lm.inPolygon(x, y, xy);
        if (xy.empty() || !inLoopIndexed(x, y, xy[0], *trees[0], cand)) return false;
        for (size_t r = 1; r < xy.size(); ++r)
            if (inLoopIndexed(x, y, xy[r], *trees[r], cand)) return false;
        return true;
    }

  private:
    const TpolyXyValues& xy;
    std::vector<std::unique_ptr<TsegTree>> trees;
    std::vector<int> cand;
};

} // namespace

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
    u.clear();
    outside = false;
    if (!trig->BoxesIntersect(x1, y1, x2, y2, x3, y3, x4, y4)) {
        outside = true;
        return false;
    }
    bool found = false;
    try {
        TlineMan& lm = sharedLineman();
        u.assign(xy.size(), Tdlist());
        double pairs = 0, xySegments = 0;
        for (const Txyvalues& c : cutter) pairs += std::max(count(c) - 1, 0);
        for (const Txyvalues& c : xy) xySegments += std::max(count(c) - 1, 0);
        pairs *= xySegments;
        // Large searches ask an index of each cutter chain for the segments worth testing; the
        // positions found are those of testing every pair.
        std::vector<std::unique_ptr<TcutterIndex>> indexes;
        if (pairs > indexPairs)
            for (const Txyvalues& c : cutter) indexes.push_back(std::make_unique<TcutterIndex>(c, li->snap));
        std::vector<int> candidates;
        for (int c = 0; c < count(xy); ++c) {
            const Txyvalues& chain = xy[static_cast<size_t>(c)];
            if (count(chain) < 2) continue;
            if (c > 0) {
                double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
                lm.bounds(cx1, cy1, cx2, cy2, chain);
                if (!trig->BoxesIntersect(x1, y1, x2, y2, cx1, cy1, cx2, cy2)) continue;
            }
            Tdlist& uc = u[static_cast<size_t>(c)];
            for (int i = 0; i + 1 < count(chain); ++i) {
                const xyrec& p = chain[i];
                const xyrec& q = chain[i + 1];
                if (!trig->ExtentsIntersect(p.x, p.y, q.x, q.y, x1, y1, x2, y2)) continue;
                li->setx1(p.x);
                li->sety1(p.y);
                li->setx2(q.x);
                li->sety2(q.y);
                for (int k = 0; k < count(cutter); ++k) {
                    const Txyvalues& b = cutter[static_cast<size_t>(k)];
                    const bool indexed = !indexes.empty();
                    if (indexed) indexes[static_cast<size_t>(k)]->query(p, q, candidates);
                    const int total = indexed ? static_cast<int>(candidates.size()) : count(b) - 1;
                    for (int t = 0; t < total; ++t) {
                        const int j = indexed ? candidates[static_cast<size_t>(t)] : t;
                        li->setx3(b[j].x);
                        li->sety3(b[j].y);
                        li->setx4(b[j + 1].x);
                        li->sety4(b[j + 1].y);
                        double at = 0;
                        const bool hit = li->intersects();
                        if (!crossingAt(p, q, b[j], b[j + 1], hit, li->fInSameLine, li->ua, at))
                            continue;
                        // Mostly found in order along the chain: those go on the end at once.
                        if (!uc.empty() && i + at > uc.back())
                            uc.push_back(i + at);
                        else
                            util->addSorted(uc, i + at, true, false);
                        found = true;
                    }
                }
            }
        }
        if (!found) u.clear();
    } catch (const std::exception&) {
        errmsg(this, "find cuts");
    }
    return found;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                        const TpolyXyValues& cutter, TpolyDlist& u) {
    double x3 = 0, y3 = 0, x4 = -1, y4 = 0;
    sharedLineman().bounds(x3, y3, x4, y4, xy);
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, cutter, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    sharedLineman().bounds(x1, y1, x2, y2, cutter);
    return findCuts(x1, y1, x2, y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                        const Txyvalues& cutter, TpolyDlist& u) {
    return findCuts(x1, y1, x2, y2, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
    return findCuts(xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
    TpolyDlist uu;
    const bool result = findCuts(x1, y1, x2, y2, x3, y3, x4, y4, TpolyXyValues{xy}, cutter, uu);
    if (result) u = uu[0];
    return result;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                        const TpolyXyValues& cutter, Tdlist& u) {
    double x3 = 0, y3 = 0, x4 = -1, y4 = 0;
    sharedLineman().bounds(x3, y3, x4, y4, xy);
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, cutter, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    sharedLineman().bounds(x1, y1, x2, y2, cutter);
    return findCuts(x1, y1, x2, y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const Txyvalues& cutter,
                        Tdlist& u) {
    return findCuts(x1, y1, x2, y2, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
    return findCuts(xy, TpolyXyValues{cutter}, u);
}

int Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int obType) {
    return clipToBox(x1, y1, x2, y2, xy, 0, 0, -1, 0, obType);
}

int Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, double minx,
                        double miny, double maxx, double maxy, int obType) {
    if (minx > maxx) sharedLineman().bounds(minx, miny, maxx, maxy, xy);
    if (!trig->BoxesOverlap(x1, y1, x2, y2, minx, miny, maxx, maxy)) return clip_outside;
    return doclipToBox(x1, y1, x2, y2, xy, obType);
}

int Tclipper::doclipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int obType) {
    const Txyvalues loop = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    return doclipToLoop(loop, xy, obType);
}

int Tclipper::clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int obType) {
    TlineMan& lm = sharedLineman();
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0, x3 = 0, y3 = 0, x4 = -1, y4 = 0;
    lm.bounds(x1, y1, x2, y2, xy);
    lm.bounds(x3, y3, x4, y4, loop);
    if (!trig->BoxesOverlap(x1, y1, x2, y2, x3, y3, x4, y4)) return clip_outside;
    return doclipToLoop(loop, xy, obType);
}

namespace {

// inLoop for many points against one loop, a long one through a segment tree; the same answers.
class TloopIndex {
  public:
    explicit TloopIndex(const Txyvalues& ring) : loop(ring) {
        if (ring.size() > 64) tree = std::make_unique<TsegTree>(ring);
    }
    bool contains(const TlineMan& lm, double x, double y) {
        return tree ? inLoopIndexed(x, y, loop, *tree, cand) : lm.inLoop(x, y, loop);
    }

  private:
    const Txyvalues& loop;
    std::unique_ptr<TsegTree> tree;
    std::vector<int> cand;
};

bool firstSegmentMidIn(const TlineMan& lm, const Txyvalues& piece, TloopIndex& loop) {
    return count(piece) >= 2 && loop.contains(lm, (piece[0].x + piece[1].x) / 2, (piece[0].y + piece[1].y) / 2);
}

// Every vertex and segment midpoint of the ring lies on the loop.
bool ringOnLoop(TlineMan& lm, const Txyvalues& ring, const Txyvalues& loop) {
    const double snap = trig->equality;
    for (int i = 0; i < count(ring); ++i) {
        if (!lm.PointOnLine(ring[i].x, ring[i].y, snap, loop)) return false;
        if (i + 1 < count(ring) &&
            !lm.PointOnLine((ring[i].x + ring[i + 1].x) / 2, (ring[i].y + ring[i + 1].y) / 2, snap, loop))
            return false;
    }
    return count(ring) >= 2;
}

} // namespace

int Tclipper::doclipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int obType) {
    results.clear();
    chains.clear();
    TlineMan& lm = sharedLineman();
    if (xy.empty() || xy[0].empty() || loop.empty()) return obType == 1 || obType == 2 || obType == 6 || obType == 20
                                                                ? clip_outside
                                                                : clip_unknown;
    const xyrec first = xy[0][0];
    switch (obType) {
    case 1:
    case 20:
        return lm.inLoop(first.x, first.y, loop) ? clip_surround : clip_outside;
    case 2: {
        // Only the first chain of a line is cut; the others follow it.
        Tdlist u;
        if (!findCuts(xy[0], loop, u)) return lm.inLoop(first.x, first.y, loop) ? clip_surround : clip_outside;
        TpolyXyValues pieces;
        lm.splitchain(xy[0], pieces, u);
        TloopIndex inside(loop);
        for (const Txyvalues& piece : pieces)
            if (firstSegmentMidIn(lm, piece, inside)) results.push_back({piece});
        return clip_cut;
    }
    case 6:
        break;
    default:
        return clip_unknown;
    }
    std::string step = "a";
    // The loop lies in the object (its outer ring round it, no hole round it): the loop with the
    // holes that lie in it.
    auto loopInside = [&]() {
        TpolyXyValues shape = {loop};
        for (int r = 1; r < count(xy); ++r) {
            const Txyvalues& ring = xy[static_cast<size_t>(r)];
            if (!ring.empty() && lm.inLoop(ring[0].x, ring[0].y, loop)) shape.push_back(ring);
        }
        results.push_back(shape);
        return clip_inside;
    };
    auto inAHole = [&](double x, double y) {
        for (int r = 1; r < count(xy); ++r)
            if (lm.inLoop(x, y, xy[static_cast<size_t>(r)])) return true;
        return false;
    };
    try {
        TpolyDlist u;
        const bool cuts = findCuts(xy, loop, u);
        step = "b";
        if (!cuts) {
            if (!lm.inLoop(loop[0].x, loop[0].y, xy[0]))
                return lm.inLoop(first.x, first.y, loop) ? clip_surround : clip_outside;
            // Inside a hole of the object the loop holds nothing of it.
            if (inAHole(loop[0].x, loop[0].y)) return clip_outside;
            return loopInside();
        }
        step = "c " + std::to_string(xy.size());
        bool outerIn = false;
        TloopIndex inside(loop);
        for (int r = 0; r < count(xy); ++r) {
            const Txyvalues& ring = xy[static_cast<size_t>(r)];
            const Tdlist& ur = u[static_cast<size_t>(r)];
            step = "c1 " + std::to_string(xy.size()) + " " + std::to_string(ur.size());
            if (ur.empty()) {
                if (!ring.empty() && inside.contains(lm, ring[0].x, ring[0].y)) {
                    chains.push_back(ring);
                    outerIn = outerIn || r == 0;
                }
                continue;
            }
            TpolyXyValues pieces;
            lm.splitchain(ring, pieces, ur);
            step = "c2 " + std::to_string(xy.size()) + " " + std::to_string(ur.size()) + " " +
                   std::to_string(pieces.size());
            for (const Txyvalues& piece : pieces)
                if (firstSegmentMidIn(lm, piece, inside)) {
                    chains.push_back(piece);
                    outerIn = outerIn || r == 0;
                }
        }
        step = "c3";
        if (!outerIn && ringOnLoop(lm, xy[0], loop)) {
            // The outline runs along the loop: the object is the loop's own shape, kept whole.
            chains.clear();
            return clip_surround;
        }
        if (chains.empty()) {
            // Only touching: the object lies round the loop or apart from it.
            double sx = 0, sy = 0;
            if (lm.seedPoint(sx, sy, loop) && lm.inPolygon(sx, sy, xy)) return loopInside();
            return clip_outside;
        }
        step = "cc4";
        lm.StitchLines(chains);
        step = "c5";
        TpolyPolyXYvalues built;
        std::vector<char> parity;
        if (!manifoldOfRing(lm, loop, chains, built, &parity)) lm.MakeManifoldByCuts(loop, chains, built);
        step = "d";
        // Each chain has the object on one side only: one piece inside or outside tells all the
        // pieces between the chains. Whole rings inside the loop (2), and every piece where the
        // cutting gave no sides, are tested one by one.
        if (parity.size() != built.size()) parity.assign(built.size(), 2);
        std::unique_ptr<TpolygonIndex> object;
        auto seedIn = [&](const TpolyXyValues& poly, bool& in) {
            double sx = 0, sy = 0;
            if (!lm.seedPoint(sx, sy, poly)) return false;
            if (!object) object = std::make_unique<TpolygonIndex>(xy);
            in = object->contains(lm, sx, sy);
            return true;
        };
        int root = -1;
        bool rootIn = false;
        for (size_t i = 0; i < built.size() && root < 0; ++i)
            if (parity[i] != 2 && seedIn(built[i], rootIn)) root = static_cast<int>(i);
        for (size_t k = 0; k < built.size(); ++k) {
            bool keep = false;
            if (parity[k] == 2) {
                bool in = false;
                keep = seedIn(built[k], in) && in;
            } else {
                keep = root >= 0 && (parity[k] == parity[static_cast<size_t>(root)]) == rootIn;
            }
            if (keep) results.push_back(std::move(built[k]));
        }
        step = "e";
        chains.clear();
        return clip_cut;
    } catch (const std::exception&) {
        errmsg(this, "clipToLoop: " + step);
        return clip_unknown;
    }
}

int Tclipper::clipToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy, int obType) {
    if (count(poly) == 1) return clipToLoop(poly[0], xy, obType);
    results.clear();
    chains.clear();
    TlineMan& lm = sharedLineman();
    if (poly.empty() || xy.empty() || xy[0].empty()) return clip_outside;
    if (obType == 1) return lm.inPolygon(xy[0][0].x, xy[0][0].y, poly) ? clip_surround : clip_outside;
    if (obType != 2 && obType != 6) return clip_unknown;
    // findcuts: the pieces of the object inside the clip polygon, and the chains without cuts that
    // lie in it.
    TpolyXyValues collected;
    auto findcuts = [&]() {
        TpolyDlist u;
        int result = clip_cut;
        std::vector<bool> marked(xy.size(), false);
        auto mark = [&](int c) {
            const Txyvalues& chain = xy[static_cast<size_t>(c)];
            marked[static_cast<size_t>(c)] = !chain.empty() && lm.inPolygon(chain[0].x, chain[0].y, poly);
        };
        if (findCuts(xy, poly, u)) {
            for (int c = 0; c < count(xy); ++c) {
                const Tdlist& uc = u[static_cast<size_t>(c)];
                if (uc.empty()) {
                    mark(c);
                    continue;
                }
                TpolyXyValues pieces;
                lm.splitchain(xy[static_cast<size_t>(c)], pieces, uc);
                for (const Txyvalues& piece : pieces)
                    if (count(piece) >= 2 &&
                        lm.inPolygon((piece[0].x + piece[1].x) / 2, (piece[0].y + piece[1].y) / 2, poly))
                        collected.push_back(piece);
            }
            if (obType == 6) lm.StitchLines(collected);
        } else if (outside) {
            return clip_outside;
        } else {
            for (int c = 0; c < count(xy); ++c) mark(c);
            if (count(xy) > 1)
                result = clip_unknown;
            else if (marked[0])
                result = clip_surround;
            else
                result = lm.inLoop(poly[0][0].x, poly[0][0].y, xy[0]) ? clip_inside : clip_outside;
        }
        if (result == clip_unknown || result == clip_cut)
            for (int c = 0; c < count(xy); ++c)
                if (marked[static_cast<size_t>(c)]) collected.push_back(xy[static_cast<size_t>(c)]);
        return result;
    };
    const int found = findcuts();
    if (obType == 2) {
        if (found == clip_cut)
            for (const Txyvalues& piece : collected) results.push_back({piece});
        return found;
    }
    if (found != clip_unknown && found != clip_cut) return found;
    TpolyPolyXYvalues built;
    lm.MakeManifold(poly, collected, built, true);
    TpolygonIndex object(xy), area(poly);
    for (const TpolyXyValues& p : built) {
        double sx = 0, sy = 0;
        if (lm.seedPoint(sx, sy, p) && object.contains(lm, sx, sy) && area.contains(lm, sx, sy)) results.push_back(p);
    }
    return clip_cut;
}

int Tclipper::clip(Tview* view, const TpolyXyValues& xy, int obType) {
    return clip(view, xy, 0, 0, -1, 0, obType, 0);
}

int Tclipper::clip(Tview* view, const TpolyXyValues& xy, int obType, int marginPx) {
    return clip(view, xy, 0, 0, -1, 0, obType, marginPx);
}

int Tclipper::clip(Tview* view, const TpolyXyValues& xy, double minx, double miny, double maxx, double maxy,
                   int obType, int marginPx) {
    if (!view) return clip_unknown;
    TlineMan& lm = sharedLineman();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view->bounds(x1, y1, x2, y2);
    const double m = marginPx * view->mp();
    x1 -= m;
    y1 -= m;
    x2 += m;
    y2 += m;
    if (minx > maxx) lm.bounds(minx, miny, maxx, maxy, xy);
    if (!trig->BoxesOverlap(x1, y1, x2, y2, minx, miny, maxx, maxy)) return clip_outside;
    if (view->rotation == 0) return doclipToBox(x1, y1, x2, y2, xy, obType);
    // Turned views clip in screen positions (y downwards) and give world points back.
    TpolyXyValues screen(xy.size());
    for (size_t r = 0; r < xy.size(); ++r) view->screenXYd(xy[r], screen[r]);
    const TRect& b = view->box;
    const int result = doclipToBox(b.Left - marginPx, b.Top - marginPx, b.Right + marginPx, b.Bottom + marginPx,
                                   screen, obType);
    if (result == clip_inside || result == clip_cut)
        for (TpolyXyValues& shape : results) {
            for (Txyvalues& ring : shape)
                for (xyrec& p : ring) {
                    double x = 0, y = 0;
                    view->worldXY(x, y, p.x, p.y);
                    p = {x, y};
                }
            // The flip of y turned every ring round.
            if (obType == 6) lm.CheckClockwise(shape);
        }
    return result;
}

int Tclipper::cutPolygon(const TpolyXyValues& poly, const Txyvalues& cutter) {
    TlineMan& lm = sharedLineman();
    const int result = clipToPolygon(poly, {cutter}, 2);
    if (result == clip_cut) {
        TpolyXyValues pieces;
        for (const TpolyXyValues& entry : results)
            if (!entry.empty()) pieces.push_back(entry[0]);
        lm.MakeManifold(poly, pieces, results);
        for (int i = static_cast<int>(results.size()) - 1; i >= 0; --i) {
            double sx = 0, sy = 0;
            if (!lm.seedPoint(sx, sy, results[static_cast<size_t>(i)]) || !lm.inPolygon(sx, sy, poly))
                results.erase(results.begin() + i);
        }
        return clip_cut;
    }
    if (result != clip_surround) return result;
    if (!lm.closed(cutter)) return clip_invalid;
    lm.area(cutter);
    Txyvalues hole = cutter, alone = cutter;
    if (lm.fclockwise)
        util->reverse(hole);
    else
        util->reverse(alone);
    TpolyXyValues withHole = poly;
    withHole.push_back(hole);
    results = {withHole, {alone}};
    return clip_surround;
}

int Tclipper::cutLine(const Txyvalues& line, const Txyvalues& cutter) {
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    sharedLineman().bounds(x1, y1, x2, y2, line);
    return cutLine(x1, y1, x2, y2, line, cutter);
}

int Tclipper::cutLine(double x1, double y1, double x2, double y2, const Txyvalues& line, const Txyvalues& cutter) {
    results.clear();
    TlineMan& lm = sharedLineman();
    double cx1 = 0, cy1 = 0, cx2 = -1, cy2 = 0;
    lm.bounds(cx1, cy1, cx2, cy2, cutter);
    Tdlist u;
    if (!findCuts(cx1, cy1, cx2, cy2, x1, y1, x2, y2, line, cutter, u)) return clip_outside;
    TpolyXyValues pieces;
    lm.splitchain(line, pieces, u);
    for (const Txyvalues& piece : pieces)
        if (count(piece) >= 2) results.push_back({piece});
    return clip_cut;
}

// ---- TlineMan ----

TlineMan::TlineMan() {
    std::string step = "b1";
    try {
        fhit = std::make_unique<Thitrec>();
        step = "b2";
        polyIntersect = std::make_unique<TpolyIntersect>();
        step = "b3";
        curve = std::make_unique<Tsinuous>();
        if (!clipper) clipper = new Tclipper();
    } catch (const std::exception& e) {
        yo("TlineMan.create " + step + ": " + e.what());
    }
}

TlineMan::~TlineMan() = default;

void TlineMan::debugShow(const std::string& s) const {
    if (debug) yo(s);
}

void TlineMan::debugShow(double a, double b) const {
    if (debug) yo(numberText(a) + "\n" + numberText(b));
}

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                          double y4, int& status) {
    status = 0;
    if (!assumeBounds && !trig->ExtentsIntersect(x1, y1, x2, y2, x3, y3, x4, y4)) return false;
    u1 = 0;
    u2 = 0;
    bool sharedEnd = false;
    auto endAt = [&](int code, double a, double b, double x, double y) {
        status = code;
        u1 = a;
        u2 = b;
        fxc = x;
        fyc = y;
        sharedEnd = true;
    };
    if (x1 == x3 && y1 == y3) endAt(0x100, 0, 0, x1, y1);
    if (x1 == x4 && y1 == y4) endAt(0x200, 0, 1, x1, y1);
    if (x2 == x3 && y2 == y3) endAt(0x400, 1, 0, x2, y2);
    if (x2 == x4 && y2 == y4) endAt(0x800, 1, 1, x2, y2);
    if (sharedEnd) return false;

    const double eq = trig->equality;
    const double dx = x2 - x1, dy = y2 - y1, ex = x4 - x3, ey = y4 - y3;
    const double d = ey * dx - ex * dy;
    // d is |A| |B| sin(angle): the tolerance is on the angle for segments shorter than a unit.
    // (The lengths are needed only when d is that small.)
    const double lenA = std::fabs(d) < eq ? trig->getdistance(x1, y1, x2, y2) : 0;
    if (std::fabs(d) < eq &&
        (std::fabs(d) < eq * std::min(1.0, lenA * trig->getdistance(x3, y3, x4, y4)) || d == 0)) {
        debugShow("a1");
        if (lenA < eq) return false;
        double xc = 0, yc = 0;
        const double dist = DistanceToInfiniteLine(x3, y3, x1, y1, x2, y2, u1, xc, yc);
        fxc = xc;
        fyc = yc;
        if (dist / lenA >= 0.001) {
            status |= 1;
            return false;
        }
        debugShow("a2");
        status |= 2;
        // A B of no length lies on A's line but has no direction to measure along.
        if (x3 == x4 && y3 == y4) return false;
        if (x1 == x2) {
            u1 = (y3 - y1) / dy;
            u2 = (y4 - y1) / dy;
        } else {
            u1 = (x3 - x1) / dx;
            u2 = (x4 - x1) / dx;
        }
        if (u1 > 0 && u1 < 1) status |= 4;
        if (u2 > 0 && u2 < 1) status |= 8;
        double v1 = 0, v2 = 0;
        if (x3 == x4) {
            v1 = (y1 - y3) / ey;
            v2 = (y2 - y3) / ey;
        } else {
            v1 = (x1 - x3) / ex;
            v2 = (x2 - x3) / ex;
        }
        if (v1 > 0 && v1 < 1) status |= 0x10;
        if (v2 > 0 && v2 < 1) status |= 0x20;
        if (status & 0x30) {
            u1 = v1;
            u2 = v2;
        }
        return (status & 0x3C) != 0;
    }
    u1 = (ex * (y1 - y3) - ey * (x1 - x3)) / d;
    u2 = (dx * (y1 - y3) - dy * (x1 - x3)) / d;
    debugShow(u1, u2);
    if (!(u1 >= -eq && u1 <= 1 + eq && u2 >= -eq && u2 <= 1 + eq)) return false;
    if (u1 > 0 && u1 < 1) status |= 0x40;
    if (u2 > 0 && u2 < 1) status |= 0x80;
    fxc = x1 + dx * u1;
    fyc = y1 + dy * u1;
    return true;
}

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                          double y4) {
    return linesCross(x1, y1, x2, y2, x3, y3, x4, y4, crossstatus);
}

bool TlineMan::linesCross(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4) {
    return linesCross(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y);
}

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, const Txyvalues& xy, Tdlist& u) {
    TpolyXyValues one;
    one.push_back(xy);
    return linesCross(x1, y1, x2, y2, one, u);
}

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, Tdlist& u) {
    u.clear();
    bool any = false;
    double previous = 0;
    int status = 0;
    for (const Txyvalues& ring : xy)
        for (int i = 0; i + 1 < count(ring); ++i) {
            if (!linesCross(x1, y1, x2, y2, ring[i].x, ring[i].y, ring[i + 1].x, ring[i + 1].y, status))
                continue;
            if (!any || u1 != previous) util->addSorted(u, u1, true, true);
            previous = u1;
            any = true;
        }
    return !u.empty();
}

bool TlineMan::crossesAny(double x1, double y1, double x2, double y2, const Txyvalues& xy, int first,
                          int last) {
    first = std::max(first, 0);
    last = std::min(last, count(xy) - 1);
    int status = 0;
    for (int i = first; i < last; ++i)
        if (linesCross(x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, status)) {
            fxc = x1 + (x2 - x1) * u1;
            fyc = y1 + (y2 - y1) * u1;
            return true;
        }
    return false;
}

bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int first,
                          int last) {
    return crossesAny(x1, y1, x2, y2, xy, first, last);
}

bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy) {
    return crossesAny(x1, y1, x2, y2, xy, 0, count(xy) - 1);
}

bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int first,
                          int last, bool /*wantClosest*/) {
    first = std::max(first, 0);
    last = std::min(last, count(xy) - 1);
    bool result = false;
    double best = 0, bx = 0, by = 0;
    int status = 0;
    for (int i = first; i < last; ++i) {
        if (!linesCross(x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, status)) continue;
        const double x = x1 + (x2 - x1) * u1, y = y1 + (y2 - y1) * u1;
        const double dist = trig->getdistance(x1, y1, x, y);
        if (!result || dist < best) {
            best = dist;
            bx = x;
            by = y;
        }
        result = true;
    }
    if (result) {
        fxc = bx;
        fyc = by;
    }
    return result;
}

bool TlineMan::linescross(const Txyvalues& a, const Txyvalues& b) {
    if (a.empty() || b.empty()) return false;
    double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    bounds(ax1, ay1, ax2, ay2, a);
    bounds(bx1, by1, bx2, by2, b);
    if (!trig->BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2)) return false;
    const int na = count(a) - 1, nb = count(b) - 1;
    if (assumeBounds || static_cast<double>(na) * nb < indexPairs) {
        for (int i = 0; i < na; ++i)
            if (linescross(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, b)) return true;
        return false;
    }
    // Each segment of a against b's segments whose boxes meet its own, in b's order: the first
    // crossing found is the plain search's.
    const TsegIndex index(b);
    std::vector<int> cand;
    int status = 0;
    for (int i = 0; i < na; ++i) {
        const xyrec& p = a[i];
        const xyrec& q = a[i + 1];
        index.query(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y), cand);
        for (const int k : cand)
            if (linesCross(p.x, p.y, q.x, q.y, b[k].x, b[k].y, b[k + 1].x, b[k + 1].y, status)) {
                fxc = p.x + (q.x - p.x) * u1;
                fyc = p.y + (q.y - p.y) * u1;
                return true;
            }
    }
    return false;
}

bool TlineMan::linescross(const Txyvalues& a, const Txyvalues& b, Tdlist& ca, Tdlist& cb) {
    ca.clear();
    cb.clear();
    if (a.empty() || b.empty()) return false;
    double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    bounds(ax1, ay1, ax2, ay2, a);
    bounds(bx1, by1, bx2, by2, b);
    if (!trig->BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2)) return false;
    const int na = count(a) - 1, nb = count(b) - 1;
    int status = 0;
    auto test = [&](int i, int k) {
        if (linesCross(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, b[k].x, b[k].y, b[k + 1].x, b[k + 1].y,
                       status) &&
            !(status & 2)) {
            ca.push_back(i + u1);
            cb.push_back(k + u2);
        }
    };
    // Pairs whose boxes do not meet cannot cross unless the box test is off: then every pair.
    if (assumeBounds || static_cast<double>(na) * nb < indexPairs) {
        for (int i = 0; i < na; ++i)
            for (int k = 0; k < nb; ++k) test(i, k);
    } else {
        const TsegIndex index(b);
        std::vector<int> cand;
        for (int i = 0; i < na; ++i) {
            index.query(std::min(a[i].x, a[i + 1].x), std::min(a[i].y, a[i + 1].y),
                        std::max(a[i].x, a[i + 1].x), std::max(a[i].y, a[i + 1].y), cand);
            for (const int k : cand) test(i, k);
        }
    }
    // Ascending, each value once (the first found kept, as a sorted insertion would).
    for (Tdlist* l : {&ca, &cb}) {
        std::stable_sort(l->begin(), l->end());
        l->erase(std::unique(l->begin(), l->end()), l->end());
    }
    return !ca.empty();
}

void TlineMan::getCut(const Txyvalues& xy, double u, double& x, double& y) const {
    const int n = count(xy);
    if (n == 0) return;
    if (!(u > 0)) u = 0;
    if (u > n - 1) u = n - 1;
    const int i = static_cast<int>(std::trunc(u));
    const double f = fracOf(u);
    if (f == 0 || i + 1 >= n) {
        x = xy[i].x;
        y = xy[i].y;
        return;
    }
    trig->getCut(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, f, x, y);
}

// ---- distances ----

double TlineMan::DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2,
                                        double& u, double& xc, double& yc, bool& rightofline) const {
    const double dx = x2 - x1, dy = y2 - y1;
    const double c = (y - y1) * dx - (x - x1) * dy;
    rightofline = c < 0;
    const double len2 = dx * dx + dy * dy;
    u = len2 != 0 ? ((x - x1) * dx + (y - y1) * dy) / len2 : 0;
    xc = x1 + dx * u;
    yc = y1 + dy * u;
    // On the line exactly: 0 without rounding. A line of no length has no side: every point
    // gives c = 0 there, and the distance is to its point.
    if (c == 0 && len2 != 0) return 0;
    return trig->getdistance(x, y, xc, yc);
}

double TlineMan::DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2,
                                        double& u, double& xc, double& yc) const {
    bool right = false;
    return DistanceToInfiniteLine(x, y, x1, y1, x2, y2, u, xc, yc, right);
}

double TlineMan::DistanceToInfiniteLine(double x, double y, double z, double x1, double y1, double z1,
                                        double x2, double y2, double z2, double& u, double& xc, double& yc,
                                        double& zc) const {
    const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    const double len2 = dx * dx + dy * dy + dz * dz;
    u = len2 != 0 ? ((x - x1) * dx + (y - y1) * dy + (z - z1) * dz) / len2 : 0;
    xc = x1 + dx * u;
    yc = y1 + dy * u;
    zc = z1 + dz * u;
    return trig->getdistance(x, y, z, xc, yc, zc);
}

double TlineMan::DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u,
                            double& xc, double& yc) const {
    const double dx = x2 - x1, dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    u = len2 != 0 ? ((x - x1) * dx + (y - y1) * dy) / len2 : 0;
    if (!(u > 0)) {
        u = 0;
        xc = x1;
        yc = y1;
    } else if (u >= 1) {
        u = 1;
        xc = x2;
        yc = y2;
    } else {
        xc = x1 + dx * u;
        yc = y1 + dy * u;
    }
    return trig->getdistance(x, y, xc, yc);
}

bool TlineMan::DistanceLessThan(double x, double y, const Txyvalues& xy, double& u, double& xc, double& yc,
                                double& d) const {
    bool result = false;
    const int n = count(xy);
    for (int i = 0; i + 1 < n && d > 0; ++i) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        if (i > 0 && !trig->ExtentsIntersect(p.x, p.y, q.x, q.y, x - d, y - d, x + d, y + d)) continue;
        double su = 0, fx = 0, fy = 0;
        const double dist = DistanceTo(x, y, p.x, p.y, q.x, q.y, su, fx, fy);
        if (dist < d) {
            d = dist;
            u = i + su;
            xc = fx;
            yc = fy;
            result = true;
        }
    }
    if (result) u = std::clamp(u, 0.0, static_cast<double>(n - 1));
    return result;
}

double TlineMan::DistanceTo(double x, double y, const Txyvalues& xy, double& u, double& xc,
                            double& yc) const {
    double d = noDistance;
    DistanceLessThan(x, y, xy, u, xc, yc, d);
    return d;
}

double TlineMan::DistanceTo(double x, double y, const Txyvalues& xy) const {
    double u = 0, xc = 0, yc = 0;
    return DistanceTo(x, y, xy, u, xc, yc);
}

bool TlineMan::DistanceLessThan(double x, double y, const TpolyXyValues& xy, int& loop, double& u, double& xc,
                                double& yc, double& d) const {
    for (int i = 0; i < count(xy); ++i)
        if (DistanceLessThan(x, y, xy[i], u, xc, yc, d)) {
            loop = i;
            return true;
        }
    return false;
}

bool TlineMan::DistanceLessThan(double x, double y, const Txyvalues& xy, double d) const {
    const int n = count(xy);
    if (n == 1) return trig->getdistance(x, y, xy[0].x, xy[0].y) < d;
    for (int i = 0; i + 1 < n; ++i)
        if (trig->DistanceLessThan(x, y, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, d)) return true;
    return false;
}

bool TlineMan::DistanceLessThan(double x, double y, const TpolyXyValues& xy, double d) const {
    for (const Txyvalues& ring : xy)
        if (DistanceLessThan(x, y, ring, d)) return true;
    return false;
}

double TlineMan::DistanceTo(double x, double y, const TpolyXyValues& xy) const {
    int loop = 0;
    double u = 0, xc = 0, yc = 0;
    return DistanceTo(x, y, xy, loop, u, xc, yc);
}

double TlineMan::DistanceTo(double x, double y, const TpolyXyValues& xy, int& loopIndex, double& u,
                            double& xc, double& yc) const {
    double best = noDistance;
    for (int i = 0; i < count(xy) && best > 0; ++i) {
        double ru = 0, rx = 0, ry = 0;
        const double d = DistanceTo(x, y, xy[i], ru, rx, ry);
        if (d < best) {
            best = d;
            loopIndex = i;
            u = ru;
            xc = rx;
            yc = ry;
        }
    }
    return best;
}

namespace {

// Every vertex of `from` against chain `to`, lowering d: the nearest position on `to`, as the
// point-to-chain search in vertex order would find it. On each improvement report(vertex, u, x, y).
template <class Report>
bool verticesToChain(const TlineMan& lm, const Txyvalues& from, const Txyvalues& to, double& d,
                     Report report) {
    bool result = false;
    const int nf = count(from), nt = count(to);
    if (nt < 2) return false;
    if (static_cast<double>(nf) * (nt - 1) < indexPairs) {
        for (int v = 0; v < nf && d > 0; ++v) {
            double u = 0, xc = 0, yc = 0;
            if (lm.DistanceLessThan(from[v].x, from[v].y, to, u, xc, yc, d)) {
                report(v, u, xc, yc);
                result = true;
            }
        }
        return result;
    }
    // The search over a chain takes the lowest segment among the nearest ones (a later one
    // replaces only when strictly nearer, and the segments it skips are farther than d), which
    // the tree's nearest search gives as well.
    TsegTree index(to);
    for (int v = 0; v < nf && d > 0; ++v) {
        const double x = from[v].x, y = from[v].y;
        double su = 0, fx = 0, fy = 0;
        const int k = index.nearest(x, y, d, [&](int i) {
            return lm.DistanceTo(x, y, to[i].x, to[i].y, to[i + 1].x, to[i + 1].y, su, fx, fy);
        });
        if (k < 0) continue;
        lm.DistanceTo(x, y, to[k].x, to[k].y, to[k + 1].x, to[k + 1].y, su, fx, fy);
        report(v, std::clamp(k + su, 0.0, static_cast<double>(nt - 1)), fx, fy);
        result = true;
    }
    return result;
}

} // namespace

bool TlineMan::DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya,
                                double& ub, double& xb, double& yb, double& d) const {
    const bool fromA = verticesToChain(*this, a, b, d, [&](int v, double u, double x, double y) {
        ua = v;
        xa = a[v].x;
        ya = a[v].y;
        ub = u;
        xb = x;
        yb = y;
    });
    const bool fromB = verticesToChain(*this, b, a, d, [&](int v, double u, double x, double y) {
        ub = v;
        xb = b[v].x;
        yb = b[v].y;
        ua = u;
        xa = x;
        ya = y;
    });
    return fromA || fromB;
}

double TlineMan::DistanceTo(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya,
                            double& ub, double& xb, double& yb) const {
    double d = noDistance;
    DistanceLessThan(a, b, ua, xa, ya, ub, xb, yb, d);
    return d;
}

bool TlineMan::DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double d) const {
    for (const xyrec& p : a)
        if (DistanceLessThan(p.x, p.y, b, d)) return true;
    for (const xyrec& p : b)
        if (DistanceLessThan(p.x, p.y, a, d)) return true;
    return false;
}

bool TlineMan::DistanceLessThan(const Txyvalues& a, const TpolyXyValues& b, double d) const {
    for (const Txyvalues& ring : b)
        if (DistanceLessThan(a, ring, d)) return true;
    return false;
}

bool TlineMan::DistanceLessThan(const TpolyXyValues& a, const TpolyXyValues& b, int& loopa, double& ua,
                                double& xa, double& ya, int& loopb, double& ub, double& xb, double& yb,
                                double& d) const {
    if (a.empty() || b.empty()) return false;
    for (int i = 0; i < count(a); ++i)
        for (int j = 0; j < count(b); ++j)
            if (DistanceLessThan(a[i], b[j], ua, xa, ya, ub, xb, yb, d)) {
                loopa = i;
                loopb = j;
                return true;
            }
    return false;
}

double TlineMan::DistanceTo(const TpolyXyValues& a, const TpolyXyValues& b, int& loopa, double& ua,
                            double& xa, double& ya, int& loopb, double& ub, double& xb, double& yb) const {
    double d = noDistance;
    DistanceLessThan(a, b, loopa, ua, xa, ya, loopb, ub, xb, yb, d);
    return d;
}

// ---- points on lines ----

bool TlineMan::PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double snap,
                           double& u) {
    if (!trig->inBox(x, y, std::min(x1, x2) - snap, std::min(y1, y2) - snap, std::max(x1, x2) + snap,
                     std::max(y1, y2) + snap))
        return false;
    const double dx = x2 - x1, dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) {
        u = 0;
        return false;
    }
    u = ((x - x1) * dx + (y - y1) * dy) / len2;
    if (!snaptocorners) {
        if (u < 0 || u > 1) return false;
    } else if (u < 0) {
        u = 0;
    } else if (u > 1) {
        u = 1;
    }
    fxc = x1 + dx * u;
    fyc = y1 + dy * u;
    fvc = trig->getdistance(x, y, fxc, fyc);
    return fvc <= snap;
}

bool TlineMan::PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double& u) {
    return PointOnLine(x, y, x1, y1, x2, y2, trig->equality, u);
}

bool TlineMan::PointOnInfiniteLine(double x, double y, double x1, double y1, double x2, double y2,
                                   double snap, double& u) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) {
        u = 0;
        return false;
    }
    u = ((x - x1) * dx + (y - y1) * dy) / len2;
    fxc = x1 + dx * u;
    fyc = y1 + dy * u;
    fvc = trig->getdistance(x, y, fxc, fyc);
    return fvc <= snap;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, int& vertex, double& u,
                           bool findfirst) {
    const int n = count(xy);
    double best = snap;
    bool hit = false;
    double hx = 0, hy = 0;
    auto nearCorner = [&](int v) {
        return trig->inBox(x, y, xy[v].x - snap, xy[v].y - snap, xy[v].x + snap, xy[v].y + snap);
    };
    for (int p = 0; p + 1 < n; ++p) {
        if (findfirst && hit) break;
        bool vertexHit = false;
        if (snaptocorners) {
            const double dp = trig->getdistance(x, y, xy[p].x, xy[p].y);
            if (dp <= best) {
                best = dp;
                vertex = p;
                u = 0;
                hx = xy[p].x;
                hy = xy[p].y;
                hit = vertexHit = true;
            } else if (p == n - 2) {
                const double dl = trig->getdistance(x, y, xy[p + 1].x, xy[p + 1].y);
                if (dl <= best) {
                    best = dl;
                    vertex = p + 1;
                    u = 0;
                    hx = xy[p + 1].x;
                    hy = xy[p + 1].y;
                    hit = vertexHit = true;
                }
            }
        }
        if (hit || vertexHit || !(best > 0)) continue;
        double su = 0;
        if (!PointOnLine(x, y, xy[p].x, xy[p].y, xy[p + 1].x, xy[p + 1].y, best, su)) continue;
        vertex = p;
        if (snaptocorners) {
            if (su > 0 && su < 0.5 && nearCorner(p))
                su = 0;
            else if (su > 0.5 && su < 1 && nearCorner(p + 1))
                su = 1;
        }
        u = su;
        if (u == 1) {
            vertex = p + 1;
            u = 0;
            if (vertex == n - 1 && xy[n - 1] == xy[0]) vertex = 0;
        }
        best = fvc;
        hx = fxc;
        hy = fyc;
        hit = true;
    }
    if (hit) {
        fxc = hx;
        fyc = hy;
        fvc = best;
    } else {
        fvc = snap;
    }
    return hit;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, int& vertex, double& u) {
    return PointOnLine(x, y, snap, xy, vertex, u, true);
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy) {
    int vertex = 0;
    double u = 0;
    return PointOnLine(x, y, snap, xy, vertex, u, true);
}

bool TlineMan::PointOnLine(double x, double y, const Txyvalues& xy, int& vertex, double& u) {
    return PointOnLine(x, y, trig->equality, xy, vertex, u, true);
}

bool TlineMan::PointOnLine(double x, double y, double snap, const TpolyXyValues& xy) {
    for (const Txyvalues& ring : xy)
        if (PointOnLine(x, y, snap, ring)) return true;
    return false;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const TpolyXyValues& xy, int& loop, int& vertex,
                           double& u) {
    for (int i = 0; i < count(xy); ++i)
        if (PointOnLine(x, y, snap, xy[i], vertex, u, true)) {
            loop = i;
            return true;
        }
    loop = 0;
    return false;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, Txyzvalues& vud,
                           int& closest) {
    vud.clear();
    try {
        const int n = count(xy);
        auto nearCorner = [&](int v) {
            return trig->inBox(x, y, xy[v].x - snap, xy[v].y - snap, xy[v].x + snap, xy[v].y + snap);
        };
        for (int p = 0; p < n; ++p) {
            const double dp = trig->getdistance(x, y, xy[p].x, xy[p].y);
            if (snaptocorners && dp <= snap) {
                vud.push_back({static_cast<double>(p), 0, dp});
                continue;
            }
            if (p >= n - 1) continue;
            double su = 0;
            if (!PointOnLine(x, y, xy[p].x, xy[p].y, xy[p + 1].x, xy[p + 1].y, snap, su)) continue;
            if (snaptocorners) {
                if (su > 0 && su < 0.5 && nearCorner(p))
                    su = 0;
                else if (su > 0.5 && su < 1 && nearCorner(p + 1))
                    su = 1;
            }
            if (su < 1) vud.push_back({static_cast<double>(p), su, fvc});
        }
        if (vud.empty()) return false;
        closest = 0;
        for (int i = 1; i < static_cast<int>(vud.size()); ++i)
            if (vud[i].z < vud[closest].z) closest = i;
        const xyzrec& c = vud[closest];
        const int v = static_cast<int>(c.x);
        if (c.y == 0) {
            fxc = xy[v].x;
            fyc = xy[v].y;
        } else {
            getCut(xy, v + c.y, fxc, fyc);
        }
        fvc = c.z;
    } catch (const std::exception&) {
        errmsg(this, "PointOnLine");
    }
    return !vud.empty();
}

bool TlineMan::PointOnVertex(double x, double y, double& snap, const Txyvalues& xy, int& vertex) const {
    vertex = -1;
    for (int i = 0; i < count(xy); ++i) {
        if (!trig->inBox(xy[i].x, xy[i].y, x - snap, y - snap, x + snap, y + snap)) continue;
        const double d = trig->getdistance(x, y, xy[i].x, xy[i].y);
        if (d <= snap) {
            vertex = i;
            snap = d;
        }
    }
    return vertex >= 0;
}

bool TlineMan::insertVertex(double x, double y, double snap, TpolyXyValues& xy) {
    int loop = 0, vertex = 0;
    double u = 0;
    if (!PointOnLine(x, y, snap, xy, loop, vertex, u) || !(u > 0)) return false;
    util->insert(xy[loop], vertex, x, y);
    return true;
}

// ---- measures ----

double TlineMan::linelength(const Txyvalues& xy) const {
    double result = 0;
    for (int i = 0; i + 1 < count(xy); ++i)
        result += trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    return result;
}

// Positions outside the chain are taken as its ends.
double TlineMan::linelength(const Txyvalues& xy, double startU, double endU) const {
    const int n = count(xy);
    if (n < 2) return 0;
    trig->order(startU, endU);
    startU = std::clamp(startU, 0.0, static_cast<double>(n - 1));
    endU = std::clamp(endU, 0.0, static_cast<double>(n - 1));
    const int i = static_cast<int>(std::trunc(startU));
    const int e = static_cast<int>(std::trunc(endU));
    double sx = 0, sy = 0, ex = 0, ey = 0;
    getCut(xy, startU, sx, sy);
    getCut(xy, endU, ex, ey);
    if (i == e) return trig->getdistance(sx, sy, ex, ey);
    double result = trig->getdistance(sx, sy, xy[i + 1].x, xy[i + 1].y);
    for (int k = i + 1; k <= e - 1; ++k)
        result += trig->getdistance(xy[k].x, xy[k].y, xy[k + 1].x, xy[k + 1].y);
    return result + trig->getdistance(xy[e].x, xy[e].y, ex, ey);
}

double TlineMan::linelength(const Txyvalues& xy, double vertex) const {
    const int n = count(xy);
    if (n < 2) return 0;
    vertex = std::clamp(vertex, 0.0, static_cast<double>(n - 1));
    const int v = static_cast<int>(std::trunc(vertex));
    double result = 0;
    for (int i = 0; i < v; ++i) result += trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    if (v + 1 < n) result += fracOf(vertex) * trig->getdistance(xy[v].x, xy[v].y, xy[v + 1].x, xy[v + 1].y);
    return result;
}

double TlineMan::linelength(const Tpoints& xy) const {
    double result = 0;
    for (int i = 0; i + 1 < count(xy); ++i)
        result += trig->getdistance(xy[i].X, xy[i].Y, xy[i + 1].X, xy[i + 1].Y);
    return result;
}

double TlineMan::linelength(const TpolyXyValues& xy) const {
    double result = 0;
    for (const Txyvalues& ring : xy) result += linelength(ring);
    return result;
}

double TlineMan::area(const Tpoints& xy) {
    // Each product can need 65 bits: summed exactly in 128.
    __extension__ using wide = __int128;
    wide sum = 0;
    for (int i = 0; i + 1 < count(xy); ++i)
        sum += static_cast<wide>(static_cast<int64_t>(xy[i + 1].X) - xy[i].X) *
               (static_cast<int64_t>(xy[i + 1].Y) + xy[i].Y);
    farea = static_cast<double>(sum) / 2;
    fclockwise = farea >= 0;
    return farea;
}

double TlineMan::area(const Txyvalues& xy) {
    double sum = 0;
    for (int i = 0; i + 1 < count(xy); ++i) sum += (xy[i + 1].x - xy[i].x) * (xy[i + 1].y + xy[i].y);
    farea = sum / 2;
    fclockwise = farea >= 0;
    return farea;
}

double TlineMan::area(const TpolyXyValues& xy) {
    double result = 0;
    for (const Txyvalues& ring : xy) result += area(ring);
    farea = result;
    return result;
}

double TlineMan::area(const Txyvalues& xy, double lastx, double lasty) {
    double result = area(xy);
    if (!xy.empty()) result += (lastx - xy.back().x) * (lasty + xy.back().y) / 2;
    farea = result;
    fclockwise = result >= 0;
    return result;
}

void TlineMan::bounds(int& x1, int& y1, int& x2, int& y2, const Tpoints& xy) const {
    if (xy.empty()) return;
    x1 = x2 = xy[0].X;
    y1 = y2 = xy[0].Y;
    for (const TPoint& p : xy) {
        x1 = std::min(x1, p.X);
        y1 = std::min(y1, p.Y);
        x2 = std::max(x2, p.X);
        y2 = std::max(y2, p.Y);
    }
}

namespace {

void widen(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy, bool& started) {
    for (const xyrec& p : xy) {
        if (!started) {
            x1 = x2 = p.x;
            y1 = y2 = p.y;
            started = true;
            continue;
        }
        if (p.x < x1) x1 = p.x;
        if (p.y < y1) y1 = p.y;
        if (p.x > x2) x2 = p.x;
        if (p.y > y2) y2 = p.y;
    }
}

} // namespace

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const {
    bool started = false;
    widen(x1, y1, x2, y2, xy, started);
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const TpolyXyValues& xy) const {
    bool started = false;
    for (const Txyvalues& ring : xy) widen(x1, y1, x2, y2, ring, started);
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const TpolyPolyXYvalues& xy) const {
    bool started = false;
    for (const TpolyXyValues& poly : xy)
        for (const Txyvalues& ring : poly) widen(x1, y1, x2, y2, ring, started);
}

bool TlineMan::seedPoint(double& x, double& y, const Txyvalues& xy) {
    if (xy.size() == 1) {
        x = xy[0].x;
        y = xy[0].y;
        return true;
    }
    TpolyXyValues one;
    one.push_back(xy);
    return seedPoint(x, y, one, false);
}

bool TlineMan::seedPoint(double& x, double& y, const TpolyXyValues& xy) {
    return seedPoint(x, y, xy, false);
}

bool TlineMan::seedPoint(double& x, double& y, const TpolyXyValues& xy, bool irregular) {
    if (xy.empty() || xy[0].empty()) return false;
    if (xy.size() == 1 && xy[0].size() == 1) {
        x = xy[0][0].x;
        y = xy[0][0].y;
        return true;
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, xy[0]);
    y = y1 + (y2 - y1) / 2;
    if (y2 == y1) {
        x = irregular ? x1 + (x2 - x1) * 0.4321 : x1 + (x2 - x1) / 2;
        return true;
    }
    return seedPointForY(x, y, x1, x2, xy, irregular);
}

bool TlineMan::seedPointForY(double& x, double y, double x1, double x2, const TpolyXyValues& xy,
                             bool irregular) {
    try {
        seterr("a");
        Tdlist cuts;
        for (const Txyvalues& ring : xy) {
            if (count(ring) <= 3) continue;
            for (int j = 0; j + 1 < count(ring); ++j) {
                const xyrec& p = ring[j];
                const xyrec& q = ring[j + 1];
                if ((p.y > y) == (q.y > y)) continue;
                util->addSorted(cuts, p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), true, true);
            }
        }
        const int n = static_cast<int>(cuts.size());
        seterr("b " + std::to_string(n));
        if (n == 0) return false;
        const double f = irregular ? 0.4321 : 0.5;
        if (n == 2) {
            x = cuts[0] + (cuts[1] - cuts[0]) * f;
            return true;
        }
        Tdlist candidates;
        double widest = -1;
        for (int i = 0; i + 1 < n; i += 2) {
            const double w = cuts[i + 1] - cuts[i];
            if (w < widest) continue;
            if (w > widest) candidates.clear();
            widest = w;
            candidates.push_back(cuts[i] + w * f);
        }
        seterr("c " + std::to_string(candidates.size()));
        if (candidates.empty()) return false;
        const double mid = x1 + (x2 - x1) / 2;
        Tdlist kept;
        double nearest = 0;
        for (const double c : candidates) {
            const double dist = std::fabs(c - mid);
            if (kept.empty() || dist < nearest) {
                kept.clear();
                nearest = dist;
            } else if (dist > nearest) {
                continue;
            }
            kept.push_back(c);
        }
        seterr("d " + std::to_string(candidates.size()) + " " + std::to_string(kept.size()));
        x = kept[0];
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

double TlineMan::Centroid(const Txyvalues& xy, double& x, double& y) {
    const double a = area(xy);
    const int n = count(xy);
    double s = 0, sx = 0, sy = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double e = xy[i].x * xy[i + 1].y - xy[i + 1].x * xy[i].y;
        s += e;
        sx += (xy[i].x + xy[i + 1].x) * e;
        sy += (xy[i].y + xy[i + 1].y) * e;
    }
    s /= 2;
    if (s != 0) {
        x = sx / (6 * s);
        y = sy / (6 * s);
    } else if (n > 0) {
        // No area to weigh by: the middle of the ring's box.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bounds(x1, y1, x2, y2, xy);
        x = x1 + (x2 - x1) / 2;
        y = y1 + (y2 - y1) / 2;
    }
    return std::fabs(a);
}

void TlineMan::Centroid(const TpolyXyValues& xy, double& x, double& y) {
    if (xy.empty()) return;
    if (xy.size() == 1) {
        Centroid(xy[0], x, y);
        return;
    }
    double sx = 0, sy = 0, sa = 0;
    for (int i = 0; i < count(xy); ++i) {
        double cx = 0, cy = 0;
        const double a = Centroid(xy[i], cx, cy);
        const double sign = i == 0 ? 1 : -1;
        sx += sign * cx * a;
        sy += sign * cy * a;
        sa += sign * a;
    }
    if (sa != 0) {
        x = sx / sa;
        y = sy / sa;
    } else {
        // Holes that take up the whole outline: the outline's own centroid.
        Centroid(xy[0], x, y);
    }
}

double TlineMan::psuedoWidth(double x1, double y1, double x2, double y2, const Txyvalues& loop) {
    const double d = trig->getdistance(x1, y1, x2, y2);
    const double a = area(loop);
    return d > 0 ? a / d : 0;
}

double TlineMan::psuedoWidth(const Txyvalues& loop) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, loop);
    return psuedoWidth(x1, y1, x2, y2, loop);
}

namespace {

// Short side over long side; a box of no size has the ratio 0.
double boxRatio(double x1, double y1, double x2, double y2) {
    const double w = x2 - x1, h = y2 - y1;
    const double longSide = std::max(w, h);
    return longSide > 0 ? std::min(w, h) / longSide : 0;
}

} // namespace

double TlineMan::aspectRatio(const Txyvalues& xy) const {
    if (xy.empty()) return 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, xy);
    double result = boxRatio(x1, y1, x2, y2);
    const double ox = x1, oy = y1;
    constexpr double degree = 0.017453292519943295;
    Txyvalues work = xy;
    for (int turn = 0; turn < 90; ++turn) {
        for (xyrec& p : work) {
            const double r = trig->getdistance(ox, oy, p.x, p.y);
            const double b = trig->arcTan(p.x - ox, p.y - oy);
            double s = 0, c = 0;
            trig->sinCos(b + degree, s, c);
            p = {ox + r * s, oy + r * c};
        }
        double tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0;
        bounds(tx1, ty1, tx2, ty2, work);
        result = std::min(result, boxRatio(tx1, ty1, tx2, ty2));
    }
    return result;
}

void TlineMan::boundingCircle(const Txyvalues& xy, double& xc, double& yc, double& r) const {
    if (xy.empty()) {
        xc = yc = r = 0;
        return;
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, xy);
    double best = std::numeric_limits<double>::infinity();
    double bx = x1, by = y1;
    // One round over a grid of 9 x 9 points spanning the box; true when the best point found in
    // it lies on the grid's border (or no better point was found).
    auto round = [&]() {
        const double w = x2 - x1, h = y2 - y1;
        int bi = -1, bj = -1;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const double gx = x1 + w * i / 8, gy = y1 + h * j / 8;
                double worst = 0;
                for (const xyrec& p : xy) {
                    const double d2 = (p.x - gx) * (p.x - gx) + (p.y - gy) * (p.y - gy);
                    if (d2 > worst) worst = d2;
                    if (worst >= best) break;
                }
                if (worst < best) {
                    best = worst;
                    bx = gx;
                    by = gy;
                    bi = i;
                    bj = j;
                }
            }
        return bi <= 0 || bi >= 8 || bj <= 0 || bj >= 8;
    };
    for (int r3 = 0; r3 < 3; ++r3) {
        const double w = x2 - x1, h = y2 - y1;
        round();
        x1 = bx - w / 16;
        x2 = bx + w / 16;
        y1 = by - h / 16;
        y2 = by + h / 16;
    }
    // The three rounds can settle beside the least circle's centre (the largest distance falls
    // off steeply along some directions only). Further rounds follow the search: a best point on
    // the grid's border moves the box there and widens it by half, one inside shrinks it round
    // itself to three quarters.
    for (int more = 0; more < 400; ++more) {
        const double w = x2 - x1, h = y2 - y1;
        if (!(w > 1e-12 * std::sqrt(best)) && !(h > 1e-12 * std::sqrt(best))) break;
        const bool border = round();
        const double fx = border ? 0.75 : 0.375, fy = fx;
        x1 = bx - w * fx;
        x2 = bx + w * fx;
        y1 = by - h * fy;
        y2 = by + h * fy;
    }
    xc = bx;
    yc = by;
    r = std::sqrt(best);
}

double TlineMan::plumpness(const Txyvalues& xy) {
    double xc = 0, yc = 0, r = 0;
    boundingCircle(xy, xc, yc, r);
    const double a = area(xy);
    return r > 0 ? a / (pi * r * r) : 0;
}

void TlineMan::LinePercentPoint(double& x, double& y, double& dx, double& dy, const Txyvalues& xy,
                                double percent) {
    const double L = linelength(xy);
    x = 0;
    y = 0;
    dx = 0;
    dy = 0;
    fvc = 0;
    u1 = 0;
    const int n = count(xy);
    if (n == 0) return;
    x = xy[0].x;
    y = xy[0].y;
    if (n == 1) return;
    const double d = L * percent / 100;
    auto segLength = [&](int i) { return trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y); };
    int seg = -1;
    double f = 0;
    if (d <= 0) {
        // Along the first segment that has a length (the leading ones of no length end at the start).
        for (int i = 0; i + 1 < n && seg < 0; ++i)
            if (const double li = segLength(i); li > 0) {
                seg = i;
                f = d / li;
            }
    } else {
        double acc = 0;
        if (percent < 100)
            for (int i = 0; i + 1 < n; ++i) {
                const double li = segLength(i);
                if (d <= acc + li) {
                    seg = i;
                    f = (d - acc) / li;
                    break;
                }
                acc += li;
            }
        // From the last segment that has a length; the trailing ones of no length add nothing.
        if (seg < 0)
            for (int i = n - 2; i >= 0 && seg < 0; --i)
                if (const double li = segLength(i); li > 0) {
                    seg = i;
                    f = (li + d - L) / li;
                }
    }
    if (seg < 0) return; // a chain of no length: its first point
    const double len = segLength(seg);
    x = xy[seg].x + f * (xy[seg + 1].x - xy[seg].x);
    y = xy[seg].y + f * (xy[seg + 1].y - xy[seg].y);
    dx = (xy[seg + 1].x - xy[seg].x) / len;
    dy = (xy[seg + 1].y - xy[seg].y) / len;
    fvc = seg;
    u1 = f;
}

void TlineMan::LinePercentPoint(double& x, double& y, const Txyvalues& xy, double percent) {
    double dx = 0, dy = 0;
    LinePercentPoint(x, y, dx, dy, xy, percent);
}

void TlineMan::LinePercentPoint(double& u, const Txyvalues& xy, double percent) {
    double x = 0, y = 0;
    LinePercentPoint(x, y, xy, percent);
    u = fvc + u1;
}

void TlineMan::LinePercentPoint(int& x, int& y, double& dx, double& dy, const Tpoints& xy, double percent) {
    Txyvalues d;
    d.reserve(xy.size());
    for (const TPoint& p : xy) d.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    double fx = 0, fy = 0;
    LinePercentPoint(fx, fy, dx, dy, d, percent);
    x = static_cast<int>(std::nearbyint(fx));
    y = static_cast<int>(std::nearbyint(fy));
}

void TlineMan::LinePercentPoint(int& x, int& y, const Tpoints& xy, double percent) {
    double dx = 0, dy = 0;
    LinePercentPoint(x, y, dx, dy, xy, percent);
}

void TlineMan::lineFromEnd(int& x, int& y, double& dx, double& dy, const Tpoints& xy, double distance,
                           bool fromStart) {
    const double L = linelength(xy);
    double percent = 50;
    if (L > 0)
        percent = fromStart ? std::min(distance / L * 100, 50.0) : std::max((L - distance) / L * 100, 50.0);
    LinePercentPoint(x, y, dx, dy, xy, percent);
}

void TlineMan::LineMidPoint(double& x, double& y, const Txyvalues& xy) {
    LinePercentPoint(x, y, xy, 50);
}

void TlineMan::LineMidPoint(int& x, int& y, const Tpoints& xy) {
    LinePercentPoint(x, y, xy, 50);
}

// ---- unit start and end ----

void r_Geom_initialization() {
    if (unitStarts++ > 0) return;
    lineman = nullptr;
    clipper = nullptr;
}

void r_Geom_finalization() {
    if (unitStarts <= 0 || --unitStarts > 0) return;
    Tclipper* c = clipper;
    clipper = nullptr;
    delete c;
    TlineMan* l = lineman;
    lineman = nullptr;
    delete l;
}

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

namespace {

// The crossing test over the segments given (all when candidates is null): 1 inside, 0 outside,
// -1 on the boundary. The segments that can decide are those whose boxes meet the box from
// (x - eq, -inf) to (x + eq, y + eq), so a box query for it visits all that matter.
int crossingTest(double x, double y, const Txyvalues& xy, const std::vector<int>* candidates) {
    const double eq = trig->equality;
    int crossings = 0;
    const int n = count(xy);
    // On a vertex: on the boundary. (A vertex whose two segments both lie to its left, or run
    // along the vertical line, is met by no spanning segment.)
    auto atVertex = [&](const xyrec& p) { return std::fabs(p.x - x) <= eq && std::fabs(p.y - y) <= eq; };
    const int total = candidates ? static_cast<int>(candidates->size()) : n - 1;
    for (int c = 0; c < total; ++c) {
        const int i = candidates ? (*candidates)[static_cast<size_t>(c)] : c;
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        if (atVertex(p) || atVertex(q)) return -1;
        if (spansX(x, p.x, q.x)) {
            const double t = (x - p.x) / (q.x - p.x);
            const double yc = p.y + (q.y - p.y) * t;
            if (std::fabs(yc - y) <= eq) return -1;
            if (y > yc + eq) ++crossings;
        } else if (p.x == x && q.x == x && std::min(p.y, q.y) <= y && y <= std::max(p.y, q.y)) {
            return -1;
        }
    }
    return crossings % 2;
}

bool inLoopIndexed(double x, double y, const Txyvalues& xy, const TsegTree& tree, std::vector<int>& cand) {
    const double eq = trig->equality;
    tree.query(x - eq, -std::numeric_limits<double>::infinity(), x + eq, y + eq, cand);
    return crossingTest(x, y, xy, &cand) == 1;
}

} // namespace

bool TlineMan::inLoop(double x, double y, const Txyvalues& xy) const {
    return crossingTest(x, y, xy, nullptr) == 1;
}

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

// ---- chain editing ----

namespace {

xyrec pointAt(const xyrec& p, const xyrec& q, double u) {
    return {p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)};
}

// A position (vertex, u) that lies on the chain: u 0 at any vertex, else on a segment.
bool onChain(const Txyvalues& xy, int vertex, double u) {
    const int n = count(xy);
    if (vertex < 0 || !(u >= 0) || u > 1) return false;
    return u == 0 ? vertex < n : vertex < n - 1;
}

} // namespace

bool TlineMan::equal(const xyrec& a, const xyrec& b, double snap) const {
    return std::fabs(a.x - b.x) <= snap && std::fabs(a.y - b.y) <= snap;
}

bool TlineMan::equal(const xyrec& a, const xyrec& b) const {
    return trig->equal(a, b);
}

bool TlineMan::closed(const Txyvalues& xy, double snap) const {
    if (count(xy) < 4) return false;
    const xyrec& f = xy[0];
    return trig->inBox(xy.back().x, xy.back().y, f.x - snap, f.y - snap, f.x + snap, f.y + snap);
}

bool TlineMan::closed(const Txyvalues& xy) const {
    return count(xy) >= 2 && equal(xy[0], xy.back());
}

bool TlineMan::acute(const Txyvalues& xy) const {
    for (int i = 0; i + 2 < count(xy); ++i)
        if (std::fabs(trig->changeOfDirection(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, xy[i + 2].x,
                                              xy[i + 2].y)) > pi / 2)
            return true;
    return false;
}

void TlineMan::closeLoop(Txyvalues& xy) const {
    if (count(xy) < 3) return;
    if (equal(xy[0], xy.back()))
        xy.back() = xy[0];
    else
        xy.push_back(xy[0]);
}

void TlineMan::shorten(Txyvalues& xy, int shortenby) const {
    if (shortenby <= 0 || shortenby >= count(xy)) return;
    xy.erase(xy.begin(), xy.begin() + shortenby);
}

void TlineMan::shorten(Txyvalues& xy, int vertex, double u) const {
    if (!onChain(xy, vertex, u)) return;
    const xyrec start = u == 0 ? xy[vertex] : pointAt(xy[vertex], xy[vertex + 1], u);
    xy.erase(xy.begin(), xy.begin() + vertex);
    xy[0] = start;
}

void TlineMan::truncate(Txyvalues& xy, double u) const {
    if (!(u >= 0)) return;
    truncate(xy, static_cast<int>(std::min(std::trunc(u), 2e9)), fracOf(u));
}

void TlineMan::truncate(Txyvalues& xy, int vertex, double u) const {
    if (!onChain(xy, vertex, u)) return;
    if (u == 0) {
        xy.resize(static_cast<size_t>(vertex + 1));
        return;
    }
    const xyrec end = pointAt(xy[vertex], xy[vertex + 1], u);
    xy.resize(static_cast<size_t>(vertex + 2));
    xy.back() = end;
}

void TlineMan::truncate(Txyvalues& xy, int vertex1, double u1, int vertex2, double u2) const {
    if (!onChain(xy, vertex1, u1) || !onChain(xy, vertex2, u2)) return;
    if (vertex2 < vertex1) {
        std::swap(vertex1, vertex2);
        std::swap(u1, u2);
    }
    const xyrec start = u1 == 0 ? xy[vertex1] : pointAt(xy[vertex1], xy[vertex1 + 1], u1);
    truncate(xy, vertex2, u2);
    xy[vertex1] = start;
    if (vertex1 > 0) xy.erase(xy.begin(), xy.begin() + vertex1);
}

bool TlineMan::extract(Txyvalues& xy, const Txyvalues& source, int vertex1, double u1, int vertex2,
                       double u2) const {
    if (!onChain(source, vertex1, u1) || !onChain(source, vertex2, u2)) return false;
    const double p1 = vertex1 + u1, p2 = vertex2 + u2;
    if (p1 == p2) return false;
    int vs = vertex1, ve = vertex2;
    double us = u1, ue = u2;
    if (p2 < p1) {
        std::swap(vs, ve);
        std::swap(us, ue);
    }
    Txyvalues out;
    out.push_back(us == 0 ? source[vs] : pointAt(source[vs], source[vs + 1], us));
    const int last = ue > 0 ? ve : ve - 1;
    for (int i = vs + 1; i <= last; ++i) out.push_back(source[i]);
    out.push_back(ue == 0 ? source[ve] : pointAt(source[ve], source[ve + 1], ue));
    xy = std::move(out);
    return true;
}

bool TlineMan::extract(Txyvalues& xy, const Txyvalues& source, double u1, double u2) const {
    if (!(u1 >= 0) || !(u2 >= 0) || u1 > count(source) || u2 > count(source)) return false;
    return extract(xy, source, static_cast<int>(std::trunc(u1)), fracOf(u1), static_cast<int>(std::trunc(u2)),
                   fracOf(u2));
}

void TlineMan::splitChain(Txyvalues& a, Txyvalues& b, int vertex) const {
    if (vertex < 0 || vertex >= count(a)) {
        b.clear();
        return;
    }
    b.assign(a.begin() + vertex, a.end());
    a.resize(static_cast<size_t>(vertex + 1));
}

bool TlineMan::splitChain(Txyvalues& a, Txyvalues& b, int vertex, double u) const {
    if (vertex < 0 || vertex >= count(a) - 1 || !(u >= 0) || u >= 1 || vertex + u <= 0) return false;
    if (u == 0) {
        splitChain(a, b, vertex);
        return true;
    }
    const xyrec c = pointAt(a[vertex], a[vertex + 1], u);
    b.clear();
    b.push_back(c);
    b.insert(b.end(), a.begin() + vertex + 1, a.end());
    a.resize(static_cast<size_t>(vertex + 1));
    a.push_back(c);
    return true;
}

namespace {

// The cutting shared by both forms of splitchain: cut points (when given) are set exactly.
bool splitAt(const TlineMan& lm, const Txyvalues& a, TpolyXyValues& b, Tdlist u, const Txyvalues* exact) {
    const int n = static_cast<int>(u.size());
    const double lastVertex = count(a) - 1;
    std::vector<bool> counts(static_cast<size_t>(n), false);
    int pieces = 1;
    for (int i = 0; i < n; ++i) {
        counts[static_cast<size_t>(i)] = u[i] > 0 && u[i] < lastVertex && (i == 0 || u[i] != u[i - 1]);
        pieces += counts[static_cast<size_t>(i)];
    }
    b.assign(static_cast<size_t>(pieces), Txyvalues());
    b[0] = a;
    int piece = pieces;
    bool result = false;
    for (int i = n - 1; i >= 0; --i) {
        if (!counts[static_cast<size_t>(i)]) continue;
        --piece;
        const int vertex = static_cast<int>(std::trunc(u[i]));
        const double f = fracOf(u[i]);
        if (!lm.splitChain(b[0], b[static_cast<size_t>(piece)], vertex, f)) continue;
        result = true;
        if (exact) {
            const xyrec& c = (*exact)[static_cast<size_t>(i)];
            if (!b[0].empty()) b[0].back() = c;
            if (!b[static_cast<size_t>(piece)].empty()) b[static_cast<size_t>(piece)][0] = c;
        }
        // b[0] now ends at the cut: earlier cuts on the same segment move along the shorter one.
        if (f > 0)
            for (int k = i - 1; k >= 0 && static_cast<int>(std::trunc(u[k])) == vertex; --k)
                u[k] = vertex + fracOf(u[k]) / f;
    }
    for (Txyvalues& p : b) lm.eliminateDuplicates(p);
    return result;
}

} // namespace

bool TlineMan::splitchain(const Txyvalues& a, TpolyXyValues& b, const Tdlist& u) const {
    return splitAt(*this, a, b, u, nullptr);
}

bool TlineMan::splitchain(const Txyvalues& a, TpolyXyValues& b, const Txyzvalues& xyu) const {
    Tdlist u;
    Txyvalues exact;
    for (const xyzrec& r : xyu) {
        u.push_back(r.z);
        exact.push_back({r.x, r.y});
    }
    return splitAt(*this, a, b, u, &exact);
}

void TlineMan::prePend(Txyvalues& a, const Txyvalues& b, bool reverse) const {
    Txyvalues joined = b;
    if (reverse) std::reverse(joined.begin(), joined.end());
    joined.insert(joined.end(), a.begin(), a.end());
    // Re-added one by one: the joint, and any other point equal to the one before it, once.
    util->allowduplicates = false;
    a.clear();
    for (const xyrec& p : joined) util->add(a, p);
}

void TlineMan::shift(TpolyXyValues& xy, double dx, double dy) const {
    for (Txyvalues& ring : xy)
        for (xyrec& p : ring) p = {p.x + dx, p.y + dy};
}

void TlineMan::stretch(TpolyXyValues& xy, double x0, double y0, double fx, double fy) const {
    for (Txyvalues& ring : xy)
        for (xyrec& p : ring) p = {x0 + fx * (p.x - x0), y0 + fy * (p.y - y0)};
}

void TlineMan::stretch(TpolyXyValues& xy, double x0, double y0, double fx, double fy, double rotation) const {
    const double r = rotation * pi / 180;
    double sr = 0, cr = 0;
    trig->sinCos(r, sr, cr);
    for (Txyvalues& ring : xy)
        for (xyrec& p : ring) {
            const double d = trig->getdistance(x0, y0, p.x, p.y);
            const double t = trig->arcTan(p.y - y0, p.x - x0);
            double st = 0, ct = 0;
            trig->sinCos(t + r, st, ct);
            const double a = (fx - 1) * d * ct, b = (fy - 1) * d * st;
            p = {p.x + a * cr + b * sr, p.y - a * sr + b * cr};
        }
}

void TlineMan::rotate(TpolyXyValues& xy, double x0, double y0, double radians) const {
    for (Txyvalues& ring : xy)
        for (xyrec& p : ring) {
            const double d = trig->getdistance(x0, y0, p.x, p.y);
            const double t = trig->arcTan(p.x - x0, p.y - y0);
            double s = 0, c = 0;
            trig->sinCos(t + radians, s, c);
            p = {x0 + d * s, y0 + d * c};
        }
}

void TlineMan::eliminateDuplicates(Txyvalues& xy, double snap) const {
    for (int i = count(xy) - 1; i >= 1; --i)
        if (equal(xy[i], xy[i - 1], snap)) {
            xy[i] = {(xy[i].x + xy[i - 1].x) / 2, (xy[i].y + xy[i - 1].y) / 2};
            xy.erase(xy.begin() + i - 1);
        }
}

void TlineMan::eliminateDuplicates(Txyvalues& xy) const {
    eliminateDuplicates(xy, trig->equality);
}

namespace {

int wrap(int i, int n) {
    while (i >= n) i -= n;
    while (i < 0) i += n;
    return i;
}

} // namespace

void TlineMan::eliminateSpikes(Txyvalues& xy) const {
    if (count(xy) < 3) return;
    const bool wasClosed = closed(xy);
    if (wasClosed) xy.pop_back();
    for (int n = count(xy) - 2; n >= 0; --n) {
        const int c = count(xy);
        if (c == 0) break;
        n = std::min(n, c - 1);
        const int next = wrap(n + 1, c), prev = wrap(n - 1, c);
        if (!equal(xy[next], xy[prev])) continue;
        xy.erase(xy.begin() + next);
        if (next < n) --n;
        if (n >= 0 && n < count(xy)) xy.erase(xy.begin() + n);
    }
    if (wasClosed) closeLoop(xy);
}

void TlineMan::eliminateSpikes(Txyvalues& xy, double minangle) const {
    if (count(xy) < 3) return;
    const bool wasClosed = closed(xy);
    if (wasClosed) xy.pop_back();
    int b = count(xy) - 1;
    while (b >= 0 && count(xy) > 2) {
        const int c = count(xy);
        b = std::min(b, c - 1);
        const xyrec& p = xy[wrap(b - 1, c)];
        const xyrec& q = xy[b];
        const xyrec& r = xy[wrap(b + 1, c)];
        if (trig->AngleBetweenLines(p.x, p.y, q.x, q.y, r.x, r.y) < minangle) {
            xy.erase(xy.begin() + b);
            if (b < count(xy) - 2) continue;
        }
        --b;
    }
    if (wasClosed) closeLoop(xy);
}

bool TlineMan::removeShortSegments(Txyvalues& xy, double minlength) const {
    if (!(minlength > 0)) return false;
    auto len = [&](int i) { return trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y); };
    Tdlist L;
    for (int i = 0; i + 1 < count(xy); ++i) L.push_back(len(i));
    bool result = false;
    int j = count(xy) - 2;
    for (int i = count(xy) - 2; i >= 0; --i) {
        if (!(L[i] < minlength)) continue;
        if (i == 0) {
            if (count(xy) > 2) xy.erase(xy.begin() + 1);
        } else if (i < j && L[i - 1] > L[i + 1] && i + 1 < count(xy)) {
            xy.erase(xy.begin() + i + 1);
            if (i + 1 < count(xy)) L[i] = len(i);
        } else if (i < count(xy)) {
            xy.erase(xy.begin() + i);
            if (i < count(xy)) L[i - 1] = len(i - 1);
        }
        --j;
        result = true;
    }
    return result;
}

bool TlineMan::resample(Txyvalues& xy, double maxgap, int minsteps) const {
    const double T = linelength(xy);
    if (!(maxgap > 0) || !(T > 0)) return false;
    double steps = std::nearbyint(T / maxgap);
    if (steps < minsteps) steps = minsteps;
    // A gap so small that the points would not fit in memory is not a chain anyone can use.
    if (steps <= 0 || steps > 1e8) return false;
    const int n = static_cast<int>(steps);
    const double s = T / n;
    Txyvalues out;
    out.reserve(static_cast<size_t>(n) + 1);
    double c = 0;
    for (int i = 0; i + 1 < count(xy) && count(out) < n + 1; ++i) {
        const double L = trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        if (L == 0) continue;
        while (c < L && count(out) < n + 1) {
            out.push_back(pointAt(xy[i], xy[i + 1], c / L));
            c += s;
        }
        c -= L;
    }
    while (count(out) < n + 1) out.push_back(xy.back());
    out.back() = xy.back();
    xy = std::move(out);
    return true;
}

void TlineMan::resample(Txyvalues& xy, double maxgap) const {
    resample(xy, maxgap, 0);
}

void TlineMan::resample(Tpoints& xy, double maxgap) const {
    Txyvalues d;
    for (const TPoint& p : xy) d.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    if (!resample(d, maxgap, 0)) return;
    xy.clear();
    for (const xyrec& p : d)
        xy.push_back({static_cast<int>(std::nearbyint(p.x)), static_cast<int>(std::nearbyint(p.y))});
}

void TlineMan::resampleWithoutloss(Txyvalues& xy, double maxgap) const {
    if (!(maxgap > 0)) return;
    Txyvalues out;
    for (int i = 0; i < count(xy); ++i) {
        util->add(out, xy[i]);
        if (i + 1 >= count(xy)) break;
        const double L = trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        if (!(L > maxgap)) continue;
        const int k = static_cast<int>(std::min(std::trunc(L / maxgap), 1e8));
        for (int j = 1; j <= k; ++j)
            util->add(out, pointAt(xy[i], xy[i + 1], static_cast<double>(j) / (k + 1)));
    }
    xy = std::move(out);
}

// ---- self-cuts and loops ----

namespace {

// The pairs of segments i < j, j >= i + 2 (j up to the last segment) whose boxes meet, in the
// order of the plain double loop; visit returns true to stop.
template <class Visit> void segmentPairs(const Txyvalues& xy, Visit visit) {
    const int n = count(xy);
    if (static_cast<double>(n) * n / 2 < indexPairs) {
        for (int i = 0; i < n - 3; ++i)
            for (int j = i + 2; j < n - 1; ++j)
                if (visit(i, j)) return;
        return;
    }
    const TsegIndex tree(xy);
    std::vector<int> cand;
    for (int i = 0; i < n - 3; ++i) {
        tree.query(std::min(xy[i].x, xy[i + 1].x), std::min(xy[i].y, xy[i + 1].y),
                   std::max(xy[i].x, xy[i + 1].x), std::max(xy[i].y, xy[i + 1].y), cand, i + 2);
        for (const int j : cand)
            if (j >= i + 2 && j < n - 1 && visit(i, j)) return;
    }
}

} // namespace

bool TlineMan::selfCuts(const Txyvalues& xy) {
    const int n = count(xy);
    if (n < 4) return false;
    const bool isClosed = closed(xy);
    bool result = false;
    // Pairs whose boxes do not meet cannot cross unless the box test is off.
    auto visit = [&](int i, int j) {
        if (!linesCross(xy[i], xy[i + 1], xy[j], xy[j + 1])) return false;
        if (i == 0 && j == n - 2 && isClosed) return false;
        result = true;
        return true;
    };
    if (assumeBounds) {
        for (int i = 0; i < n - 3 && !result; ++i)
            for (int j = i + 2; j < n - 1 && !result; ++j) visit(i, j);
    } else {
        segmentPairs(xy, visit);
    }
    return result;
}

bool TlineMan::selfCuts(const Txyvalues& xy, int vertex1, int vertex2) {
    trig->order(vertex1, vertex2);
    const int n = count(xy);
    if (vertex1 < 0 || vertex2 >= n) return false;
    const xyrec& a = xy[vertex1];
    const xyrec& b = xy[vertex2];
    for (int i = 0; i <= vertex1 - 2; ++i)
        if (linesCross(a, b, xy[i], xy[i + 1])) return true;
    for (int j = vertex2 + 1; j <= n - 2; ++j)
        if (linesCross(a, b, xy[j], xy[j + 1])) return true;
    return false;
}

bool TlineMan::selfCuts(const TpolyXyValues& xy, int loop, int vertex1, int vertex2) {
    if (loop < 0 || loop >= count(xy)) return false;
    if (selfCuts(xy[loop], vertex1, vertex2)) return true;
    const Txyvalues& ring = xy[loop];
    if (vertex1 < 0) vertex1 = count(ring) - 2;
    if (vertex1 < 0 || vertex1 + 1 >= count(ring)) return false;
    for (int k = 0; k < count(xy); ++k)
        if (k != loop &&
            linescross(ring[vertex1].x, ring[vertex1].y, ring[vertex1 + 1].x, ring[vertex1 + 1].y, xy[k]))
            return true;
    return false;
}

bool TlineMan::selfCuts(const TpolyXyValues& xy) {
    for (const Txyvalues& ring : xy)
        if (selfCuts(ring)) return true;
    for (int j = 0; j < count(xy); ++j)
        for (int k = j + 1; k < count(xy); ++k)
            if (linescross(xy[j], xy[k])) return true;
    return false;
}

bool TlineMan::selfcuts(const Txyvalues& xy, Tdlist& u) {
    u.clear();
    const int n = count(xy);
    if (n < 4) return false;
    auto visit = [&](int i, int j) {
        if (linesCross(xy[i], xy[i + 1], xy[j], xy[j + 1])) {
            if (i + u1 > 0) u.push_back(i + u1);
            if (j + u2 < n - 1) u.push_back(j + u2);
        }
        return false;
    };
    if (assumeBounds) {
        for (int i = 0; i < n - 3; ++i)
            for (int j = i + 2; j < n - 1; ++j) visit(i, j);
    } else {
        segmentPairs(xy, visit);
    }
    // Ascending, equal values in the order found, as one sorted insertion after another.
    std::stable_sort(u.begin(), u.end());
    return !u.empty();
}

bool TlineMan::selfcuts(const TpolyXyValues& xy, TpolyDlist& u) {
    u.assign(xy.size(), Tdlist());
    if (count(xy) < 2) return false;
    std::vector<xybox> boxes(xy.size());
    for (int i = 0; i < count(xy); ++i) bounds(boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2, xy[i]);
    assumeBounds = true;
    bool result = false;
    for (int j = 0; j < count(xy); ++j)
        for (int k = j + 1; k < count(xy); ++k) {
            const xybox& bj = boxes[j];
            const xybox& bk = boxes[k];
            if (!trig->BoxesIntersect(bj.x1, bj.y1, bj.x2, bj.y2, bk.x1, bk.y1, bk.x2, bk.y2)) continue;
            const Txyvalues& rj = xy[j];
            const Txyvalues& rk = xy[k];
            for (int l = 0; l + 1 < count(rj); ++l) {
                const double lx1 = std::min(rj[l].x, rj[l + 1].x), lx2 = std::max(rj[l].x, rj[l + 1].x);
                const double ly1 = std::min(rj[l].y, rj[l + 1].y), ly2 = std::max(rj[l].y, rj[l + 1].y);
                if (!trig->BoxesIntersect(lx1, ly1, lx2, ly2, bk.x1, bk.y1, bk.x2, bk.y2)) continue;
                for (int m = 0; m + 1 < count(rk); ++m) {
                    const double mx1 = std::min(rk[m].x, rk[m + 1].x), mx2 = std::max(rk[m].x, rk[m + 1].x);
                    const double my1 = std::min(rk[m].y, rk[m + 1].y), my2 = std::max(rk[m].y, rk[m + 1].y);
                    if (!trig->BoxesIntersect(mx1, my1, mx2, my2, lx1, ly1, lx2, ly2)) continue;
                    if (!linesCross(rj[l], rj[l + 1], rk[m], rk[m + 1])) continue;
                    util->addSorted(u[j], l + u1, true, true);
                    util->addSorted(u[k], m + u2, true, true);
                    result = true;
                }
            }
        }
    assumeBounds = false;
    return result;
}

void TlineMan::applySelfCuts(Txyvalues& xy, const Tdlist& u) const {
    Tdlist pos = u;
    for (int i = static_cast<int>(pos.size()) - 1; i >= 0; --i) {
        const int v = static_cast<int>(std::trunc(pos[i]));
        const double f = fracOf(pos[i]);
        if (v < 0 || v >= count(xy)) continue;
        // Earlier cuts on the same segment move along its first part (none to move for f 0).
        if (f > 0)
            for (int k = i - 1; k >= 0 && static_cast<int>(std::trunc(pos[k])) == v; --k)
                pos[k] = v + fracOf(pos[k]) / f;
        const xyrec p = f == 0 || v + 1 >= count(xy) ? xy[v] : pointAt(xy[v], xy[v + 1], f);
        if (v + 1 < count(xy))
            xy.insert(xy.begin() + v + 1, p);
        else
            xy.push_back(p);
    }
}

bool TlineMan::splitIntoLoops(const Txyvalues& xy, TpolyXyValues& pxy) {
    const int n = count(xy);
    if (n <= 2) return false;
    std::string step = "a";
    pxy.clear();
    TpolyIntersect& pi = *polyIntersect;
    pi.excludeends = false;
    if (n == 3) {
        pxy.push_back(xy);
        return false;
    }
    bool result = false;
    try {
        step = "b";
        util->allowduplicates = false;
        pxy.emplace_back();
        util->add(pxy[0], xy[0]);
        util->add(pxy[0], xy[1]);
        step = "c";
        for (int p = 1; p <= n - 2; ++p) {
            step = std::to_string(p);
            pi.intersects(xy[p].x, xy[p].y, xy[p + 1].x, xy[p + 1].y, pxy[0], true);
            const Txyzvalues found = pi.results;
            for (int r = 0; r < static_cast<int>(found.size()); ++r) {
                try {
                    step = "e " + std::to_string(r);
                    Txyvalues& w = pxy[0];
                    const double at = found[r].y;
                    if (!(at < count(w) - 1)) continue;
                    Txyvalues piece;
                    if (!splitChain(w, piece, static_cast<int>(std::trunc(at)), fracOf(at))) continue;
                    step = "ea " + std::to_string(r) + " " + std::to_string(piece.size());
                    if (piece.empty()) continue;
                    piece.push_back(piece[0]);
                    pxy.push_back(std::move(piece));
                    result = true;
                } catch (const std::exception&) {
                    yo(step);
                }
            }
            util->add(pxy[0], xy[p + 1]);
            step = "f " + std::to_string(p);
        }
    } catch (const std::exception&) {
        yo("Tlineman splitintoloops: " + step);
    }
    if (!pxy.empty() && pxy[0].empty()) pxy.erase(pxy.begin());
    return result;
}

// ---- overlap, identity and shared edges ----

int TlineMan::Overlap(const Txyvalues& a, const Txyvalues& b) {
    if (a.empty() || b.empty()) return overlap_none;
    if (!assumeBounds) {
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        bounds(ax1, ay1, ax2, ay2, a);
        bounds(bx1, by1, bx2, by2, b);
        if (!trig->BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2)) return overlap_none;
    }
    if (a.size() == 1) return inLoop(a[0].x, a[0].y, b) ? overlap_ainb : overlap_none;
    const bool aClosed = a.back() == a[0];
    const int na = count(a) - 1, nb = count(b) - 1;
    // Long rings go through a box tree of b: the same segments decide, in the same order.
    const bool indexed = static_cast<double>(na) * nb >= indexPairs;
    std::unique_ptr<TsegTree> tree;
    if (indexed) tree = std::make_unique<TsegTree>(b);
    std::vector<int> cand;
    auto inB = [&](double x, double y) {
        return indexed ? inLoopIndexed(x, y, b, *tree, cand) : inLoop(x, y, b);
    };
    const bool firstInside = inB((a[0].x + a[1].x) / 2, (a[0].y + a[1].y) / 2);
    for (int i = 1; i < na; ++i)
        if (inB((a[i].x + a[i + 1].x) / 2, (a[i].y + a[i + 1].y) / 2) != firstInside) return overlap_cut;
    auto proper = [&](int i, int k) {
        return linesCross(a[i], a[i + 1], b[k], b[k + 1]) && u1 > 0 && u1 < 1 && u2 > 0 && u2 < 1;
    };
    if (indexed && !assumeBounds) {
        for (int i = 0; i < na; ++i) {
            tree->query(std::min(a[i].x, a[i + 1].x), std::min(a[i].y, a[i + 1].y),
                        std::max(a[i].x, a[i + 1].x), std::max(a[i].y, a[i + 1].y), cand);
            for (const int k : cand)
                if (proper(i, k)) return overlap_cut;
        }
    } else {
        for (int i = 0; i < na; ++i)
            for (int k = 0; k < nb; ++k)
                if (proper(i, k)) return overlap_cut;
    }
    if (firstInside) return overlap_ainb;
    if (aClosed && inLoop(b[0].x, b[0].y, a)) return overlap_bina;
    return overlap_none;
}

int TlineMan::Overlap(const Txyvalues& a, const TpolyXyValues& b) {
    if (b.empty()) return overlap_none;
    const int result = Overlap(a, b[0]);
    for (int i = 1; i < count(b); ++i)
        if (Overlap(a, b[i]) == overlap_cut) return overlap_cut;
    return result;
}

int TlineMan::Overlap(const TpolyXyValues& a, const TpolyXyValues& b) {
    if (a.empty()) return overlap_none;
    const int result = Overlap(a[0], b);
    for (int i = 1; i < count(a); ++i)
        if (Overlap(a[i], b) == overlap_cut) return overlap_cut;
    return result;
}

bool TlineMan::identical(const Txyvalues& a, const Txyvalues& b) const {
    const int n = count(a);
    if (n != count(b) || n == 0) return n == count(b) && n == 0;
    const int i = util->indexOf(b, a[0]);
    if (i < 0) return false;
    const bool aClosed = closed(a);
    if (!aClosed && i != 0) return false;
    const int last = aClosed ? n - 2 : n - 1;
    int j = i;
    for (int k = 1; k <= last; ++k) {
        // Round the ring: after b's last point comes its second.
        j = j >= n - 1 ? 1 : j + 1;
        if (!equal(a[k], b[j])) return false;
    }
    return true;
}

bool TlineMan::identical(const TpolyXyValues& a, const TpolyXyValues& b) const {
    if (a.size() != b.size()) return false;
    if (a.size() == 1) return identical(a[0], b[0]);
    for (const Txyvalues& ring : a) {
        if (ring.empty()) continue;
        bool found = false;
        for (const Txyvalues& other : b)
            if (util->inList(other, ring[0].x, ring[0].y) && identical(ring, other)) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

bool TlineMan::SelfAdjacent(Txyvalues& xy, TiList& links) const {
    links.clear();
    const int n = count(xy);
    for (int i = 0; i <= n - 3; ++i) {
        if (util->inList(links, i)) continue;
        for (int j = n - 2;; --j) {
            if (!util->inList(links, j) && equal(xy[i], xy[j + 1]) && equal(xy[i + 1], xy[j])) {
                xy[j] = xy[i + 1];
                xy[j + 1] = xy[i];
                links.push_back(i);
                links.push_back(j);
                break;
            }
            if (!(j > i + 1)) break;
        }
    }
    return !links.empty();
}

bool TlineMan::SelfAdjacent(TpolyXyValues& xy, TpolyIlist& links) const {
    links.assign(xy.size(), TiList());
    bool result = false;
    for (size_t r = 0; r < xy.size(); ++r) result = SelfAdjacent(xy[r], links[r]) || result;
    return result;
}

bool TlineMan::Adjacent(const Txyvalues& a, const Txyvalues& b) const {
    TiList la, lb;
    return Adjacent(a, b, la, lb, false);
}

bool TlineMan::Adjacent(const Txyvalues& a, const Txyvalues& b, TiList& linksA, TiList& linksB,
                        bool checkBounds) const {
    linksA.clear();
    linksB.clear();
    if (a.empty() || b.empty()) return false;
    const double tol = trig->equality;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    bounds(bx1, by1, bx2, by2, b);
    if (checkBounds) {
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
        bounds(ax1, ay1, ax2, ay2, a);
        if (!trig->BoxesIntersect(ax1 - tol, ay1 - tol, ax2 + tol, ay2 + tol, bx1 - tol, by1 - tol, bx2 + tol,
                                  by2 + tol))
            return false;
    }
    const int na = count(a), nb = count(b);
    TiList index(static_cast<size_t>(na), -1);
    for (int i = 0; i < na; ++i)
        if (!checkBounds || trig->inBox(a[i].x, a[i].y, bx1, by1, bx2, by2))
            index[i] = util->indexOf(b, a[i].x, a[i].y, tol);
    // A match of a closed b's first point stands for its closing point as well.
    const bool bClosed = nb >= 2 && b[0] == b[nb - 1];
    for (int i = 0; i + 1 < na; ++i) {
        const int k = index[i + 1];
        if (k < 0) continue;
        if (index[i] == k + 1 || (bClosed && index[i] == 0 && k == nb - 2)) {
            linksA.push_back(i);
            linksB.push_back(k);
        }
    }
    return !linksA.empty();
}

bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b, Tpoints& linksA, Tpoints& linksB,
                        bool checkBounds) const {
    linksA.clear();
    linksB.clear();
    try {
        if (checkBounds) {
            const double tol = trig->equality;
            double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
            bounds(ax1, ay1, ax2, ay2, a);
            bounds(bx1, by1, bx2, by2, b);
            if (!trig->BoxesIntersect(ax1 - tol, ay1 - tol, ax2 + tol, ay2 + tol, bx1 - tol, by1 - tol,
                                      bx2 + tol, by2 + tol))
                return false;
        }
        for (int i = 0; i < count(a); ++i)
            for (int j = 0; j < count(b); ++j) {
                TiList la, lb;
                if (!Adjacent(a[i], b[j], la, lb, true)) continue;
                for (size_t k = 0; k < la.size(); ++k) {
                    linksA.push_back({i, la[k]});
                    linksB.push_back({j, lb[k]});
                }
            }
    } catch (const std::exception&) {
        yo("Adjacent error");
        linksA.clear();
    }
    return !linksA.empty();
}

bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b) const {
    for (const Txyvalues& ra : a)
        for (int i = 0; i + 1 < count(ra); ++i)
            for (const Txyvalues& rb : b)
                for (int k = 0; k + 1 < count(rb); ++k)
                    if (equal(ra[i], rb[k + 1]) && equal(ra[i + 1], rb[k])) return true;
    return false;
}

// ---- joining ----

namespace {

// The runs of consecutive segments not listed, each as one piece of its points; pieces of
// fewer than 2 points are left out.
void unlistedRuns(const Txyvalues& xy, const TiList& links, TpolyXyValues& pieces) {
    Txyvalues piece;
    for (int s = 0; s + 1 < count(xy); ++s) {
        if (util->inList(links, s)) {
            if (piece.size() >= 2) pieces.push_back(piece);
            piece.clear();
            continue;
        }
        if (piece.empty()) piece.push_back(xy[s]);
        piece.push_back(xy[s + 1]);
    }
    if (piece.size() >= 2) pieces.push_back(piece);
}

} // namespace

bool TlineMan::Join(Txyvalues& a, const Txyvalues& b, bool checkbounds) {
    TiList linksA, linksB;
    if (!Adjacent(a, b, linksA, linksB, checkbounds)) return false;
    if (static_cast<int>(linksA.size()) >= count(a) - 1) {
        a.clear();
        return true;
    }
    // A failure while cutting a (1a) or b (1b) into pieces or while stitching them (1c) is shown
    // and the join goes on with what it has; no pieces at all (1) or nothing stitched (xx) stop it.
    TpolyXyValues pieces;
    try {
        unlistedRuns(a, linksA, pieces);
    } catch (const std::exception&) {
        yo("join error 1a");
    }
    try {
        unlistedRuns(b, linksB, pieces);
    } catch (const std::exception&) {
        yo("join error 1b");
    }
    if (pieces.empty()) {
        yo("Join error 1 " + std::to_string(a.size()) + " " + std::to_string(b.size()) + " " +
           std::to_string(linksA.size()));
        return false;
    }
    try {
        StitchLines(pieces);
    } catch (const std::exception&) {
        yo("Join error 1c");
    }
    if (pieces.empty()) {
        yo("xx");
        return false;
    }
    a = pieces[0];
    return true;
}

bool TlineMan::Join(TpolyXyValues& a, const TpolyXyValues& b, bool checkbounds, bool allowseparated) {
    if (a.size() == 1 && b.size() == 1) {
        const bool joined = Join(a[0], b[0], checkbounds);
        if (!joined && allowseparated) {
            a.push_back(b[0]);
            return true;
        }
        return joined;
    }
    if (checkbounds && !allowseparated) {
        const double tol = trig->equality;
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        bounds(ax1, ay1, ax2, ay2, a);
        bounds(bx1, by1, bx2, by2, b);
        if (!trig->BoxesIntersect(ax1 - tol, ay1 - tol, ax2 + tol, ay2 + tol, bx1 - tol, by1 - tol, bx2 + tol,
                                  by2 + tol))
            return false;
    }
    bool result = false;
    std::vector<bool> joined(b.size(), false);
    for (Txyvalues& ring : a)
        for (size_t j = 0; j < b.size(); ++j) {
            if (joined[j] || ring.empty()) continue;
            if (Join(ring, b[j], true)) {
                joined[j] = true;
                result = true;
            }
        }
    for (int i = count(a) - 1; i >= 0; --i)
        if (a[i].empty()) a.erase(a.begin() + i);
    for (size_t j = 0; j < b.size(); ++j)
        if (!joined[j]) a.push_back(b[j]);
    return result || allowseparated;
}

bool TlineMan::SelfJoin(const Txyvalues& a, TpolyXyValues& xy) {
    Txyvalues work = a;
    TiList links;
    if (!SelfAdjacent(work, links)) return false;
    SelfJoin(work, xy, links);
    return true;
}

void TlineMan::SelfJoin(const Txyvalues& a, TpolyXyValues& xy, const TiList& list) {
    xy.clear();
    unlistedRuns(a, list, xy);
    StitchLines(xy);
}

bool TlineMan::SelfJoin(const TpolyXyValues& a, TpolyXyValues& xy) {
    TpolyXyValues work = a;
    TpolyIlist links;
    xy.clear();
    if (!SelfAdjacent(work, links)) return false;
    for (size_t r = 0; r < work.size(); ++r) {
        if (links[r].empty()) {
            xy.push_back(work[r]);
            continue;
        }
        TpolyXyValues pieces;
        SelfJoin(work[r], pieces, links[r]);
        xy.insert(xy.end(), pieces.begin(), pieces.end());
    }
    return true;
}

// ---- stitching ----

namespace {

// The ends of lines in cells twice the snap wide: two ends closer than snap in x and in y lie in
// neighbouring cells. Lines come back ascending and once each, so the candidates are met in the
// order of a plain loop over the lines; entries of ends that have moved on are left in place and
// the caller tests the lines' present ends.
class TendIndex {
  public:
    explicit TendIndex(double snap) : cell(snap > 0 && std::isfinite(snap) ? 2 * snap : 0) {}

    void add(int line, const xyrec& p) {
        if (cell > 0) cells[keyOf(p)].push_back(line);
    }

    void candidates(const xyrec& p, const xyrec& q, std::vector<int>& out) const {
        out.clear();
        if (cell <= 0) return;
        collect(p, out);
        collect(q, out);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    struct Key {
        int64_t cx, cy;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()(static_cast<uint64_t>(k.cx) * 0x9E3779B97F4A7C15ULL ^
                                         static_cast<uint64_t>(k.cy));
        }
    };
    double cell;
    std::unordered_map<Key, std::vector<int>, KeyHash> cells;

    // Far out of range, cells clamp together: slower, never wrong.
    [[nodiscard]] int64_t cellOf(double v) const {
        const double c = std::floor(v / cell);
        if (!(c > -1e17)) return -100000000000000000LL;
        if (c > 1e17) return 100000000000000000LL;
        return static_cast<int64_t>(c);
    }
    [[nodiscard]] Key keyOf(const xyrec& p) const { return {cellOf(p.x), cellOf(p.y)}; }

    void collect(const xyrec& p, std::vector<int>& out) const {
        const Key k = keyOf(p);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = cells.find({k.cx + dx, k.cy + dy});
                if (it != cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
            }
    }
};

// A line that grows at both ends. What is put in front is kept in pre, last point first, until
// the line is done, so that growing costs only what is added. Putting in front drops every
// point equal to the one before it over the whole line as it stands then (prePend's rule).
class TgrowingLine {
  public:
    explicit TgrowingLine(Txyvalues& l) : line(l) {}
    Txyvalues& line;

    [[nodiscard]] const xyrec& front() const { return pre.empty() ? line.front() : pre.back(); }
    [[nodiscard]] size_t size() const { return pre.size() + line.size(); }

    // b (or b reversed) followed by the line.
    void prePend(const Txyvalues& b, bool reverse) {
        const size_t n = b.size();
        for (size_t k = 0; k < n; ++k) pre.push_back(reverse ? b[k] : b[n - 1 - k]);
        cover = line.size();
        prepended = true;
    }

    void finish() {
        if (!prepended) return;
        Txyvalues out;
        out.reserve(size());
        auto put = [&](const xyrec& p) {
            if (out.empty() || !(out.back() == p)) out.push_back(p);
        };
        for (size_t k = pre.size(); k-- > 0;) put(pre[k]);
        for (size_t k = 0; k < cover; ++k) put(line[k]);
        out.insert(out.end(), line.begin() + static_cast<std::ptrdiff_t>(cover), line.end());
        line = std::move(out);
        pre.clear();
        prepended = false;
    }

  private:
    Txyvalues pre;
    size_t cover = 0;
    bool prepended = false;
};

} // namespace

void TlineMan::StitchLines(TpolyXyValues& lines) {
    doStitchLines(lines, 0, 0, 0, 0, 0, trig->equality);
}

void TlineMan::StitchLines(TpolyXyValues& lines, double snap) {
    doStitchLines(lines, 0, 0, 0, 0, 0, snap);
}

void TlineMan::StitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy,
                           double snap) {
    doStitchLines(lines, 1, minx, miny, maxx, maxy, snap);
}

void TlineMan::StitchLinesOnXedge(TpolyXyValues& lines, double x, double snap) {
    doStitchLines(lines, 2, x, 0, 0, 0, snap);
}

void TlineMan::StitchLinesOnYedge(TpolyXyValues& lines, double y, double snap) {
    doStitchLines(lines, 3, 0, y, 0, 0, snap);
}

void TlineMan::doStitchLines(TpolyXyValues& lines, int mode, double minx, double miny, double maxx,
                             double maxy, double snap) {
    const int n = count(lines);
    if (n < 2) return;
    auto endsEqual = [&](const xyrec& a, const xyrec& b) {
        if (!(std::fabs(a.x - b.x) < snap && std::fabs(a.y - b.y) < snap)) return false;
        switch (mode) {
        case 1:
            return std::fabs(a.x - minx) >= snap && std::fabs(a.x - maxx) >= snap &&
                   std::fabs(a.y - miny) >= snap && std::fabs(a.y - maxy) >= snap;
        case 2:
            return std::fabs(a.x - minx) <= snap;
        case 3:
            return std::fabs(a.y - miny) <= snap;
        default:
            return true;
        }
    };
    auto worthTesting = [&](const xyrec& first, const xyrec& last) {
        if (mode == 2) return first.x - minx <= snap || last.x - minx <= snap;
        if (mode == 3) return first.y - miny <= snap || last.y - miny <= snap;
        return true;
    };
    // Closing ends the line's growth: what was put in front is settled first.
    auto closeUp = [&](TgrowingLine& g) {
        g.finish();
        Txyvalues& l = g.line;
        if (trig->getdistance(l.front().x, l.front().y, l.back().x, l.back().y) <= Ttrig::defaultEquality)
            l.back() = l.front();
        else
            l.push_back(l.front());
    };
    TendIndex ends(snap);
    for (int k = 0; k < n; ++k)
        if (lines[k].size() >= 2) {
            ends.add(k, lines[k].front());
            ends.add(k, lines[k].back());
        }
    std::vector<int> cand;
    std::vector<bool> passed(static_cast<size_t>(n), false);
    // A failure ends the visit: the lines not yet visited are dropped.
    int visited = n;
    auto visit = [&](int i) {
        Txyvalues& line = lines[i];
        if (line.empty()) return;
        TgrowingLine g(line);
        bool indexedAtStart = line.size() >= 2;
        while (i < n - 1 && worthTesting(g.front(), line.back())) {
            if (g.size() >= 2 && endsEqual(g.front(), line.back())) {
                closeUp(g);
                break;
            }
            TiList startList, endList;
            ends.candidates(g.front(), line.back(), cand);
            for (size_t c1 = 0; c1 < cand.size() && (startList.size() < 2 || endList.size() < 2); ++c1) {
                const int k = cand[c1];
                if (k == i || lines[k].size() < 2) continue;
                const Txyvalues& c = lines[k];
                if (endsEqual(g.front(), c.front()) || endsEqual(g.front(), c.back())) startList.push_back(k);
                if (endsEqual(line.back(), c.front()) || endsEqual(line.back(), c.back()))
                    endList.push_back(k);
            }
            int absorbed = -1;
            if (startList.size() == 1) {
                absorbed = startList[0];
                const Txyvalues& B = lines[absorbed];
                g.prePend(B, !endsEqual(g.front(), B.back()));
            } else if (endList.size() == 1) {
                absorbed = endList[0];
                const Txyvalues& B = lines[absorbed];
                // Room to grow by doubling: append reserves only what it adds.
                if (line.capacity() < line.size() + B.size()) line.reserve(2 * (line.size() + B.size()));
                util->append(line, B, endsEqual(line.back(), B.back()));
            } else {
                break;
            }
            lines[absorbed].clear();
            // Only the end that moved is new, unless the line was too short to be indexed.
            if (startList.size() == 1 || !indexedAtStart) ends.add(i, g.front());
            if (startList.size() != 1 || !indexedAtStart) ends.add(i, line.back());
            indexedAtStart = true;
            if (g.size() >= 2 && endsEqual(g.front(), line.back())) {
                closeUp(g);
                break;
            }
        }
        g.finish();
        if (!line.empty()) passed[static_cast<size_t>(i)] = true;
    };
    for (int i = 0; i < n; ++i) {
        try {
            visit(i);
        } catch (const std::exception&) {
            yo("Stitch lines error");
            visited = i;
            break;
        }
    }
    // Lines absorbed after they were passed on are gone as well: nothing is kept twice.
    TpolyXyValues result;
    for (int i = 0; i < visited; ++i)
        if (passed[static_cast<size_t>(i)] && !lines[i].empty()) result.push_back(lines[i]);
    lines = std::move(result);
}

// ---- polygon orientation, nesting and snapping ----

namespace {

// A ring's test point for nesting: 0.12345 of the way along its first segment that runs towards
// larger x, away from the vertices that rings often share. A ring whose x never grows (all on one
// vertical, of no area) is tested at its first point. False for an empty ring.
bool nestingPoint(const Txyvalues& ring, xyrec& p) {
    if (ring.empty()) return false;
    for (size_t k = 0; k + 1 < ring.size(); ++k)
        if (ring[k].x < ring[k + 1].x) {
            p = pointAt(ring[k], ring[k + 1], 0.12345);
            return true;
        }
    p = ring[0];
    return true;
}

// The rings' boxes in a grid of cells: a query gives the rings whose boxes meet a box, ascending
// and once each, so a parent search through it meets its candidates in the order of the plain
// loop over all rings. Rings that would fill many cells are kept apart and always given.
class TringGrid {
  public:
    TringGrid(const std::vector<looprec>& loops, const std::vector<bool>& use) {
        const int n = static_cast<int>(loops.size());
        bool any = false;
        for (int i = 0; i < n; ++i) {
            if (!use[i]) continue;
            const looprec& l = loops[i];
            if (!any) {
                x0 = l.minx, y0 = l.miny, x1 = l.maxx, y1 = l.maxy;
                any = true;
            }
            x0 = std::min(x0, l.minx), y0 = std::min(y0, l.miny);
            x1 = std::max(x1, l.maxx), y1 = std::max(y1, l.maxy);
        }
        side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), 1, 1024);
        cw = (x1 - x0) / side;
        ch = (y1 - y0) / side;
        if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch)) side = 0;
        if (side > 0) grid.resize(static_cast<size_t>(side) * side);
        for (int i = 0; i < n; ++i) {
            if (!use[i]) continue;
            int ca = 0, cb = 0, ra = 0, rb = 0;
            if (side == 0 || !span(loops[i], ca, cb, ra, rb) || (cb - ca + 1) * (rb - ra + 1) > 16) {
                wide.push_back(i);
                continue;
            }
            for (int r = ra; r <= rb; ++r)
                for (int c = ca; c <= cb; ++c) grid[static_cast<size_t>(r) * side + c].push_back(i);
        }
    }

    void query(const looprec& q, std::vector<int>& out) const {
        out = wide;
        int ca = 0, cb = 0, ra = 0, rb = 0;
        if (side > 0 && span(q, ca, cb, ra, rb))
            for (int r = ra; r <= rb; ++r)
                for (int c = ca; c <= cb; ++c) {
                    const std::vector<int>& g = grid[static_cast<size_t>(r) * side + c];
                    out.insert(out.end(), g.begin(), g.end());
                }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, cw = 0, ch = 0;
    int side = 0;
    std::vector<std::vector<int>> grid;
    std::vector<int> wide;

    [[nodiscard]] int cellOf(double v, double origin, double size) const {
        const double c = std::floor((v - origin) / size);
        return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(side - 1)));
    }
    // The cells a box covers, one cell of margin each way against rounding.
    bool span(const looprec& l, int& ca, int& cb, int& ra, int& rb) const {
        if (!(l.minx <= l.maxx) || !(l.miny <= l.maxy)) return false;
        ca = std::max(cellOf(l.minx, x0, cw) - 1, 0);
        cb = std::min(cellOf(l.maxx, x0, cw) + 1, side - 1);
        ra = std::max(cellOf(l.miny, y0, ch) - 1, 0);
        rb = std::min(cellOf(l.maxy, y0, ch) + 1, side - 1);
        return true;
    }
};

// Each ring's parent: among the rings of strictly larger absolute area whose boxes meet its own
// and that hold its test point, the smallest (the first of equals). With firstPoint the ring is
// tested at its first point, and at its nesting point where the first point lies on the other
// ring's boundary. Long rings are searched through their segment trees. With seekers only the
// rings it marks look for a parent (the others are known to lie in none).
void findParents(const TpolyXyValues& xy, std::vector<looprec>& loops, bool firstPoint,
                 const std::vector<bool>* seekers = nullptr) {
    const int n = count(xy);
    std::vector<bool> use(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) use[i] = !xy[i].empty();
    const TringGrid grid(loops, use);
    std::vector<std::unique_ptr<TsegTree>> trees(static_cast<size_t>(n));
    std::vector<int> cand, segs;
    auto test = [&](double x, double y, int l) {
        const Txyvalues& ring = xy[l];
        if (ring.size() < 64) return crossingTest(x, y, ring, nullptr);
        auto& tree = trees[static_cast<size_t>(l)];
        if (!tree) tree = std::make_unique<TsegTree>(ring);
        const double eq = trig->equality;
        tree->query(x - eq, -std::numeric_limits<double>::infinity(), x + eq, y + eq, segs);
        return crossingTest(x, y, ring, &segs);
    };
    for (int i = 0; i < n; ++i) {
        xyrec p, alt;
        if (!use[i] || (seekers && !(*seekers)[static_cast<size_t>(i)]) || !nestingPoint(xy[i], alt)) continue;
        p = firstPoint ? xy[i][0] : alt;
        looprec& li = loops[i];
        grid.query(li, cand);
        for (const int l : cand) {
            if (l == i) continue;
            const looprec& ll = loops[l];
            if (!(std::fabs(li.area) < std::fabs(ll.area))) continue;
            if (!trig->BoxesIntersect(li.minx, li.miny, li.maxx, li.maxy, ll.minx, ll.miny, ll.maxx, ll.maxy))
                continue;
            if (li.parent >= 0 && !(std::fabs(loops[li.parent].area) > std::fabs(ll.area))) continue;
            int where = test(p.x, p.y, l);
            if (where < 0 && firstPoint) where = test(alt.x, alt.y, l);
            // A ring that touches the other at its test point (a lake on the coast) is tested at
            // the middles of its segments until one is off the other's boundary.
            for (size_t k = 0; where < 0 && k + 1 < xy[i].size() && k < 64; ++k)
                where = test((xy[i][k].x + xy[i][k + 1].x) / 2, (xy[i][k].y + xy[i][k + 1].y) / 2, l);
            if (where == 1) li.parent = l;
        }
    }
}

looprec loopOf(TlineMan& lm, const Txyvalues& ring) {
    looprec l;
    lm.bounds(l.minx, l.miny, l.maxx, l.maxy, ring);
    l.area = lm.area(ring);
    return l;
}

} // namespace

void TlineMan::CheckClockwise(TpolyXyValues& xy) {
    for (int i = 0; i < count(xy); ++i) {
        const double a = area(xy[i]);
        if (i == 0 ? a < 0 : a > 0) util->reverse(xy[i]);
    }
}

void TlineMan::CheckClockwiseAndOrder(TpolyXyValues& xy) {
    if (xy.empty()) return;
    if (xy.size() == 1) {
        if (area(xy[0]) < 0) util->reverse(xy[0]);
        return;
    }
    Tdlist areas;
    for (const Txyvalues& ring : xy) areas.push_back(area(ring));
    int largest = 0;
    for (int i = 1; i < count(xy); ++i)
        if (std::fabs(areas[i]) > std::fabs(areas[largest])) largest = i;
    if (largest != 0) {
        util->swap(xy, 0, largest);
        std::swap(areas[0], areas[largest]);
    }
    for (int i = 0; i < count(xy); ++i)
        if (i == 0 ? areas[i] < 0 : areas[i] > 0) util->reverse(xy[i]);
}

void TlineMan::CheckPolygon(TpolyXyValues& xy) {
    if (xy.empty()) return;
    Tdlist areas;
    // A ring of fewer than 3 points encloses nothing, whatever its open chain measures.
    for (Txyvalues& ring : xy) {
        closeLoop(ring);
        areas.push_back(ring.size() < 3 ? 0.0 : area(ring));
    }
    for (int i = count(xy) - 1; i >= 0; --i)
        if (std::fabs(areas[i]) < Ttrig::defaultEquality) {
            xy.erase(xy.begin() + i);
            areas.erase(areas.begin() + i);
        }
    if (xy.empty()) return;
    if (xy.size() == 1) {
        if (areas[0] < 0) util->reverse(xy[0]);
        return;
    }
    const int n = count(xy);
    std::vector<looprec> loops;
    for (const Txyvalues& ring : xy) loops.push_back(loopOf(*this, ring));
    findParents(xy, loops, true);
    // Outer rings (even depth) by area, largest first; equal areas keep their order.
    std::vector<int> outer;
    for (int i = 0; i < n; ++i) {
        int depth = 0;
        for (int p = loops[i].parent; p >= 0; p = loops[p].parent) ++depth;
        looprec& l = loops[i];
        l.isIsland = depth % 2 == 1;
        if ((l.area < 0) != l.isIsland) {
            util->reverse(xy[i]);
            l.area = -l.area;
        }
        if (!l.isIsland) outer.push_back(i);
    }
    std::stable_sort(outer.begin(), outer.end(), [&](int a, int b) { return loops[a].area > loops[b].area; });
    std::vector<std::vector<int>> holes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (loops[i].isIsland && loops[i].parent >= 0)
            holes[static_cast<size_t>(loops[i].parent)].push_back(i);
    TpolyXyValues result;
    result.reserve(xy.size());
    for (const int o : outer) {
        result.push_back(std::move(xy[o]));
        for (const int h : holes[static_cast<size_t>(o)]) result.push_back(std::move(xy[h]));
    }
    xy = std::move(result);
}

namespace {

// ParentPolys; with seekers only the rings it marks look for a parent.
void nestRings(TlineMan& lm, TpolyXyValues& xy, TpolyPolyXYvalues& polys, bool saveInnerIslands,
               const std::vector<bool>* seekers) {
    polys.clear();
    if (xy.empty()) return;
    lm.setproc("ParentPolys");
    try {
        lm.seterr("a0");
        for (Txyvalues& ring : xy) lm.closeLoop(ring);
        lm.seterr("a1");
        if (xy.size() == 1) {
            polys.push_back(xy);
            if (lm.area(polys[0][0]) < 0) util->reverse(polys[0][0]);
            lm.setproc("");
            return;
        }
        lm.seterr("a");
        const int n = count(xy);
        std::vector<looprec> loops;
        for (const Txyvalues& ring : xy) loops.push_back(loopOf(lm, ring));
        lm.seterr("b");
        findParents(xy, loops, false, seekers);
        lm.seterr("c");
        std::vector<std::vector<int>> children(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            if (loops[j].parent >= 0) {
                loops[loops[j].parent].hasChildren = true;
                children[static_cast<size_t>(loops[j].parent)].push_back(j);
            }
        lm.seterr("d");
        for (int j = 0; j < n; ++j) {
            // Rings at even depth (outer rings, islands in lakes) start polygons; without inner
            // islands a ring at odd depth is only a hole, never land of its own.
            int depth = 0;
            for (int p = loops[j].parent; p >= 0; p = loops[p].parent) ++depth;
            if (depth % 2 == 1 && !saveInnerIslands) continue;
            lm.seterr("e");
            TpolyXyValues poly = {xy[j]};
            if (loops[j].area < 0) util->reverse(poly[0]);
            for (const int k : children[static_cast<size_t>(j)]) {
                poly.push_back(xy[k]);
                if (loops[k].area > 0) util->reverse(poly.back());
            }
            polys.push_back(std::move(poly));
        }
    } catch (const std::exception&) {
        lm.log("ParentPolys error: " + lm.err());
    }
    lm.setproc("");
}

} // namespace

void TlineMan::ParentPolys(TpolyXyValues& xy, TpolyPolyXYvalues& polys, bool saveInnerIslands) {
    nestRings(*this, xy, polys, saveInnerIslands, nullptr);
}

void TlineMan::ParentPolys(TpolyXyValues& xy, TpolyPolyXYvalues& polys) {
    ParentPolys(xy, polys, true);
}

void TlineMan::snapOrdinates(TpolyXyValues& xy, double snap) const {
    if (!(snap > 0)) return;
    const double steps = 1 / snap;
    // The scaled fraction is nudged away from zero first: a value already on the grid (1.15 with
    // snap 0.05 is 22.999... steps) stays where it is.
    auto cut = [&](double v) {
        const double f = fracOf(v) * steps;
        return std::trunc(v) + std::trunc(f + std::copysign(1e-9, f)) * snap;
    };
    for (Txyvalues& ring : xy)
        for (xyrec& p : ring) p = {cut(p.x), cut(p.y)};
}

// ---- cutting loops and polygons ----

namespace {

TlineMan& sharedManager() {
    if (!lineman) lineman = new TlineMan();
    return *lineman;
}

// The ring turned to start at (vertex, u) and set to begin and end exactly at p. The ring is
// closed first. As splitting it there and putting the tail in front (prePend), in one pass: the
// cut point, the points after it, those up to it, and the cut point again; a point equal to the
// one before it is written once.
void turnRing(TlineMan& lm, Txyvalues& ring, int vertex, double u, const xyrec& p) {
    lm.closeLoop(ring);
    const int n = count(ring);
    if ((vertex > 0 || u > 0) && vertex >= 0 && vertex < n - 1 && u >= 0 && u < 1) {
        const xyrec c = u == 0 ? ring[vertex] : pointAt(ring[vertex], ring[vertex + 1], u);
        Txyvalues turned;
        turned.reserve(static_cast<size_t>(n) + 1);
        auto add = [&](const xyrec& q) {
            if (turned.empty() || !(turned.back() == q)) turned.push_back(q);
        };
        add(c);
        for (int i = vertex + 1; i < n; ++i) add(ring[i]);
        for (int i = 0; i <= vertex; ++i) add(ring[i]);
        if (u > 0) add(c);
        util->allowduplicates = false;
        ring = std::move(turned);
    }
    if (ring.empty()) return;
    ring.front() = p;
    ring.back() = p;
}

// The rings of a cut polygon (outer rings anticlockwise, holes clockwise) grouped into pieces.
// A cut keeps each ring's turn: a chain across the outer ring leaves two outer pieces, a chain
// from a hole back to the same hole leaves a new outer piece (the part cut off beside the hole)
// and a larger hole round both. So the turn, not nesting by a test point (which may fall on the
// chain both new rings share), tells pieces from holes; each hole goes to the piece whose loop
// holds a point inside the hole.
void groupPieces(TlineMan& lm, TpolyXyValues& rings, TpolyPolyXYvalues& results) {
    results.clear();
    std::vector<size_t> holes;
    for (size_t i = 0; i < rings.size(); ++i) {
        if (rings[i].size() < 4) continue;
        if (lm.area(rings[i]) > 0)
            results.push_back({std::move(rings[i])});
        else
            holes.push_back(i);
    }
    for (const size_t h : holes) {
        double sx = 0, sy = 0;
        if (!lm.seedPoint(sx, sy, rings[h])) continue;
        for (TpolyXyValues& piece : results)
            if (lm.inLoop(sx, sy, piece[0])) {
                piece.push_back(std::move(rings[h]));
                break;
            }
    }
}

} // namespace

TCutLoop::~TCutLoop() {
    a.clear();
    b.clear();
}

bool TCutLoop::cut(const Txyvalues& loop, const Txyvalues& xy) {
    if (xy.size() < 2) return false;
    TlineMan& lm = sharedManager();
    x1 = xy.front().x;
    y1 = xy.front().y;
    x2 = xy.back().x;
    y2 = xy.back().y;
    if (!lm.PointOnLine(x1, y1, loop, v1, u1) || !lm.PointOnLine(x2, y2, loop, v2, u2)) return false;
    return apply(loop, xy);
}

bool TCutLoop::apply(const Txyvalues& loop, const Txyvalues& xy) {
    TlineMan& lm = sharedManager();
    const xyrec p1 = {x1, y1}, p2 = {x2, y2};
    Txyvalues head = loop;
    turnRing(lm, head, v1, u1, p1);
    int v = v2;
    double u = u2;
    if ((v1 > 0 || u1 > 0) && !lm.PointOnLine(x2, y2, head, v, u)) return false;
    Txyvalues tail;
    if (!lm.splitChain(head, tail, v, u)) return false;
    head.back() = p2;
    tail.front() = p2;
    if (head.size() < 2 || tail.size() < 2) return false;
    v2 = v;
    u2 = u;
    a = std::move(head);
    util->append(a, xy, true);
    b = xy;
    util->append(b, tail, false);
    return true;
}

TCutPoly::TCutPoly() : cl(std::make_unique<TCutLoop>()) {}

TCutPoly::~TCutPoly() {
    results.clear();
}

bool TCutPoly::cut(const TpolyXyValues& given, const Txyvalues& xy) {
    results.clear();
    if (given.empty() || xy.size() < 2) return false;
    if (given.size() == 1) {
        if (!cl->cut(given[0], xy)) return false;
        results = {{cl->a}, {cl->b}};
        return true;
    }
    TlineMan& lm = sharedManager();
    // The pieces are told from the holes by their turn, so the outer ring runs anticlockwise and
    // the holes clockwise first.
    TpolyXyValues turned;
    for (size_t i = 0; i < given.size() && turned.empty(); ++i)
        if ((lm.area(given[i]) < 0) == (i == 0)) turned = given;
    if (!turned.empty())
        for (size_t i = 0; i < turned.size(); ++i)
            if ((lm.area(turned[i]) < 0) == (i == 0)) util->reverse(turned[i]);
    const TpolyXyValues& poly = turned.empty() ? given : turned;
    const xyrec p1 = xy.front(), p2 = xy.back();
    cl->x1 = p1.x, cl->y1 = p1.y, cl->x2 = p2.x, cl->y2 = p2.y;
    int r1 = 0, r2 = 0;
    if (!lm.PointOnLine(p1.x, p1.y, trig->equality, poly, r1, cl->v1, cl->u1) ||
        !lm.PointOnLine(p2.x, p2.y, trig->equality, poly, r2, cl->v2, cl->u2))
        return false;
    TpolyXyValues rings;
    if (r1 == r2) {
        if (!cl->apply(poly[r1], xy)) return false;
        rings = {cl->a, cl->b};
    } else {
        Txyvalues o = poly[r1], d = poly[r2];
        turnRing(lm, o, cl->v1, cl->u1, p1);
        turnRing(lm, d, cl->v2, cl->u2, p2);
        Txyvalues ring;
        if (std::fabs(lm.area(o)) > std::fabs(lm.area(d))) {
            ring = o;
            util->append(ring, xy, false);
            util->append(ring, d, false);
            util->append(ring, xy, true);
        } else {
            ring = d;
            util->append(ring, xy, true);
            util->append(ring, o, false);
            util->append(ring, xy, false);
        }
        rings = {ring};
    }
    for (int i = 0; i < count(poly); ++i)
        if (i != r1 && i != r2) rings.push_back(poly[i]);
    groupPieces(lm, rings, results);
    return true;
}

// ---- manifolds ----

namespace {

xyrec firstMidpoint(const Txyvalues& chain) {
    return {(chain[0].x + chain[1].x) / 2, (chain[0].y + chain[1].y) / 2};
}

// A ring cut by chains that run from its border to its border, loop by loop as the plain cutting
// does it: each chain cuts the loop holding the midpoint of its first segment into the side that
// runs along the loop from the chain's first end to its last and back along the chain, and the
// side that runs along the chain and on round the loop. Here a loop is a list of parts (runs of
// the ring between two chain ends, and whole chains one way or the other), so a cut costs the
// parts of one loop rather than its points, and the points are written once at the end.
// It takes chains whose ends lie on the ring well away from its vertices and from each other, on
// one segment each, and that repeat no point: there the loops written are point for point those of
// the plain cutting, and each chain's midpoint lies in the loop whose border holds its ends.
// Anything else it declines, and the caller cuts the plain way.
class TringCutter {
  public:
    // A run of the ring (chain < 0) from position `from` (segment + fraction), len along it;
    // otherwise the whole chain, forwards or reversed.
    struct part {
        int chain = -1;
        bool reversed = false;
        double from = 0, len = 0;
    };

    TringCutter(TlineMan& manager, const Txyvalues& ring) : lm(manager), edge(ring), tree(ring) {}

    // The chains cut the ring; closed ones are set aside. False when the chains are not covered.
    bool run(const TpolyXyValues& chains, TpolyXyValues& closedChains) {
        const int n = count(edge);
        if (n < 4 || !(edge.front() == edge.back())) return false;
        for (int i = 0; i + 1 < n; ++i)
            if (edge[i] == edge[i + 1]) return false;
        cycle = n - 1;
        margin = 4 * trig->equality;
        lm.bounds(bx1, by1, bx2, by2, edge);
        loops = {{part{-1, false, 0, static_cast<double>(cycle)}}};
        arcs = {{0.0, 0}};
        loopOfToken = {0};
        tokenOfLoop = {0};
        for (int k = 0; k < count(chains); ++k) {
            const Txyvalues& chain = chains[static_cast<size_t>(k)];
            if (lm.closed(chain)) {
                closedChains.push_back(chain);
                continue;
            }
            if (chain.size() < 2) continue;
            for (size_t i = 0; i + 1 < chain.size(); ++i)
                if (chain[i] == chain[i + 1]) return false;
            const xyrec m = firstMidpoint(chain);
            if (!trig->inBox(m.x, m.y, bx1, by1, bx2, by2) || !inLoopIndexed(m.x, m.y, edge, tree, cand)) continue;
            double s1 = 0, s2 = 0;
            if (!locate(chain.front(), s1) || !locate(chain.back(), s2) || !addEnd(s1, chain.front()) ||
                !addEnd(s2, chain.back()) || !cut(k, s1, s2))
                return false;
        }
        return true;
    }

    [[nodiscard]] int loopCount() const { return static_cast<int>(loops.size()); }
    [[nodiscard]] bool cutAny() const { return anyCut; }

    // The points of loop l, closed.
    void write(int l, const TpolyXyValues& chains, Txyvalues& out) const {
        out.clear();
        if (!anyCut) {
            out = edge;
            return;
        }
        for (const part& p : loops[static_cast<size_t>(l)]) {
            if (p.chain >= 0) {
                const Txyvalues& c = chains[static_cast<size_t>(p.chain)];
                const int m = count(c);
                if (p.reversed)
                    for (int i = m - 1; i > 0; --i) out.push_back(c[i]);
                else
                    out.insert(out.end(), c.begin(), c.end() - 1);
                continue;
            }
            out.push_back(ends.at(p.from));
            const int first = static_cast<int>(std::floor(p.from)) + 1;
            for (int t = first; t - p.from < p.len; ++t) out.push_back(edge[static_cast<size_t>(t % cycle)]);
        }
        if (!out.empty()) out.push_back(out.front());
    }

    // For each loop, whether an odd number of chains lies between it and the first loop: the two
    // sides of a chain are the loops that hold it forwards and reversed.
    [[nodiscard]] std::vector<char> parities(int chainCount) const {
        const int n = static_cast<int>(loops.size());
        std::vector<std::array<int, 2>> sides(static_cast<size_t>(chainCount), {-1, -1});
        for (int l = 0; l < n; ++l)
            for (const part& p : loops[static_cast<size_t>(l)])
                if (p.chain >= 0) sides[static_cast<size_t>(p.chain)][p.reversed ? 1 : 0] = l;
        std::vector<std::vector<int>> next(static_cast<size_t>(n));
        for (const int k : cutters) {
            const std::array<int, 2>& s = sides[static_cast<size_t>(k)];
            if (s[0] < 0 || s[1] < 0) continue;
            next[static_cast<size_t>(s[0])].push_back(s[1]);
            next[static_cast<size_t>(s[1])].push_back(s[0]);
        }
        std::vector<char> parity(static_cast<size_t>(n), 0), seen(static_cast<size_t>(n), 0);
        std::vector<int> todo = {0};
        seen[0] = 1;
        while (!todo.empty()) {
            const int l = todo.back();
            todo.pop_back();
            for (const int o : next[static_cast<size_t>(l)])
                if (!seen[static_cast<size_t>(o)]) {
                    seen[static_cast<size_t>(o)] = 1;
                    parity[static_cast<size_t>(o)] = static_cast<char>(!parity[static_cast<size_t>(l)]);
                    todo.push_back(o);
                }
        }
        return parity;
    }

  private:
    TlineMan& lm;
    const Txyvalues& edge;
    TsegTree tree;
    std::vector<int> cand;
    int cycle = 0;
    double margin = 0;
    double bx1 = 0, by1 = 0, bx2 = -1, by2 = 0;
    std::vector<std::vector<part>> loops;
    // The start of every run of the ring with its loop's token: a cut gives the larger side the
    // token it had, so only the smaller side's runs are written anew.
    std::map<double, int> arcs;
    std::vector<int> loopOfToken, tokenOfLoop;
    std::map<double, xyrec> ends; // chain ends by position along the ring
    std::vector<int> cutters;     // the chains that cut, in order
    bool anyCut = false;

    [[nodiscard]] double along(double from, double to) const {
        const double d = to - from;
        return d < 0 ? d + cycle : d;
    }

    // The position of p on the ring: within the snap of one segment only, and well away from
    // every vertex.
    bool locate(const xyrec& p, double& s) {
        tree.query(p.x - margin, p.y - margin, p.x + margin, p.y + margin, cand);
        int found = -1;
        double at = 0;
        for (const int j : cand) {
            const xyrec& a = edge[static_cast<size_t>(j)];
            const xyrec& b = edge[static_cast<size_t>(j) + 1];
            if (trig->getdistance(p.x, p.y, a.x, a.y) <= margin || trig->getdistance(p.x, p.y, b.x, b.y) <= margin)
                return false;
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double u = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
            if (!(u > 0 && u < 1)) continue;
            if (trig->getdistance(p.x, p.y, a.x + dx * u, a.y + dy * u) > margin) continue;
            if (found >= 0) return false;
            found = j;
            at = u;
        }
        if (found < 0) return false;
        s = found + at;
        if (!(s > found && s < found + 1)) return false;
        return trig->getdistance(p.x, p.y, edge[found].x + (edge[found + 1].x - edge[found].x) * at,
                                 edge[found].y + (edge[found + 1].y - edge[found].y) * at) <= trig->equality;
    }

    // A new chain end, well apart from the ends already known.
    bool addEnd(double s, const xyrec& p) {
        auto [it, added] = ends.emplace(s, p);
        if (!added) return false;
        auto apart = [&](std::map<double, xyrec>::iterator o) {
            return trig->getdistance(p.x, p.y, o->second.x, o->second.y) > margin;
        };
        if (it != ends.begin() && !apart(std::prev(it))) return false;
        if (std::next(it) != ends.end() && !apart(std::next(it))) return false;
        return true;
    }

    // The loop whose border holds position s.
    int loopAt(double s) const {
        auto it = arcs.upper_bound(s);
        if (it == arcs.begin()) it = arcs.end();
        return loopOfToken[static_cast<size_t>(std::prev(it)->second)];
    }

    // The run of parts that holds position s strictly inside, or -1.
    int runAt(const std::vector<part>& parts, double s) const {
        for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
            const part& p = parts[static_cast<size_t>(i)];
            if (p.chain >= 0) continue;
            const double d = along(p.from, s);
            if (d > 0 && d < p.len) return i;
        }
        return -1;
    }

    bool cut(int k, double s1, double s2) {
        const int l = loopAt(s1);
        if (loopAt(s2) != l) return false;
        std::vector<part>& loop = loops[static_cast<size_t>(l)];
        // The loop turned to start at the first end.
        std::vector<part> turned;
        if (!anyCut) {
            turned = {part{-1, false, s1, static_cast<double>(cycle)}};
        } else {
            const int i = runAt(loop, s1);
            if (i < 0) return false;
            const part run = loop[static_cast<size_t>(i)];
            const double d = along(run.from, s1);
            turned.reserve(loop.size() + 1);
            turned.push_back({-1, false, s1, run.len - d});
            turned.insert(turned.end(), loop.begin() + i + 1, loop.end());
            turned.insert(turned.end(), loop.begin(), loop.begin() + i);
            turned.push_back({-1, false, run.from, d});
        }
        const int j = runAt(turned, s2);
        if (j < 0) return false;
        const part run = turned[static_cast<size_t>(j)];
        const double d = along(run.from, s2);
        std::vector<part> a(turned.begin(), turned.begin() + j);
        a.push_back({-1, false, run.from, d});
        a.push_back({k, true, 0, 0});
        std::vector<part> b = {{k, false, 0, 0}, {-1, false, s2, run.len - d}};
        b.insert(b.end(), turned.begin() + j + 1, turned.end());
        const int nb = static_cast<int>(loops.size());
        if (!anyCut) arcs.clear();
        const int old = tokenOfLoop[static_cast<size_t>(l)], added = static_cast<int>(loopOfToken.size());
        const bool bLarger = b.size() > a.size();
        const int ta = bLarger ? added : old, tb = bLarger ? old : added;
        loopOfToken.push_back(0);
        loopOfToken[static_cast<size_t>(ta)] = l;
        loopOfToken[static_cast<size_t>(tb)] = nb;
        tokenOfLoop[static_cast<size_t>(l)] = ta;
        tokenOfLoop.push_back(tb);
        if (bLarger) {
            for (const part& p : a)
                if (p.chain < 0) arcs[p.from] = ta;
            arcs[s2] = tb;
        } else {
            for (const part& p : b)
                if (p.chain < 0) arcs[p.from] = tb;
            arcs[s1] = ta;
        }
        loop = std::move(a);
        loops.push_back(std::move(b));
        cutters.push_back(k);
        anyCut = true;
        return true;
    }
};

bool manifoldOfRing(TlineMan& lm, const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results,
                    std::vector<char>* parity) {
    results.clear();
    if (parity) parity->clear();
    try {
        TringCutter cutter(lm, edge);
        TpolyXyValues closedChains;
        if (!cutter.run(chains, closedChains)) return false;
        // As the plain cutting leaves the shared list helper.
        if (cutter.cutAny()) util->allowduplicates = false;
        const int faces = cutter.loopCount();
        TpolyXyValues loops(static_cast<size_t>(faces));
        for (int l = 0; l < faces; ++l) cutter.write(l, chains, loops[static_cast<size_t>(l)]);
        if (parity) *parity = cutter.parities(count(chains));
        if (closedChains.empty()) {
            // The loops tile the ring: none lies in another, so each is a polygon of its own.
            for (Txyvalues& loop : loops) {
                results.push_back({std::move(loop)});
                if (lm.area(results.back()[0]) < 0) util->reverse(results.back()[0]);
            }
            return true;
        }
        // Only the closed chains can lie in another ring; each ring still gives one polygon.
        loops.insert(loops.end(), closedChains.begin(), closedChains.end());
        std::vector<bool> seekers(loops.size(), true);
        std::fill(seekers.begin(), seekers.begin() + faces, false);
        nestRings(lm, loops, results, true, &seekers);
        if (parity) {
            if (results.size() == loops.size())
                parity->resize(loops.size(), 2);
            else
                parity->clear();
        }
        return true;
    } catch (const std::exception&) {
        results.clear();
        if (parity) parity->clear();
        return false;
    }
}

} // namespace

void TlineMan::MakeManifold(const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
    if (!chains.empty()) {
        setproc("MakeManifold");
        const bool done = manifoldOfRing(*this, edge, chains, results, nullptr);
        setproc("");
        if (done) {
            seterr("d");
            return;
        }
    }
    MakeManifoldByCuts(edge, chains, results);
}

void TlineMan::MakeManifoldByCuts(const Txyvalues& edge, const TpolyXyValues& chains,
                                  TpolyPolyXYvalues& results) {
    results.clear();
    setproc("MakeManifold");
    seterr("a1");
    TpolyXyValues loops = {edge};
    if (chains.empty()) {
        setproc("");
        return;
    }
    try {
        seterr("a2");
        TCutLoop cutter;
        TpolyXyValues closedChains;
        // Each loop's box: a point outside it is outside the loop, so only loops whose boxes
        // hold the point are tested (the same loop is found as by testing them all).
        std::vector<xybox> boxes;
        auto boxOf = [this](const Txyvalues& ring) {
            xybox b{0, 0, -1, 0};
            bounds(b.x1, b.y1, b.x2, b.y2, ring);
            return b;
        };
        boxes.push_back(boxOf(edge));
        seterr("a");
        for (const Txyvalues& chain : chains) {
            if (closed(chain)) {
                closedChains.push_back(chain);
                continue;
            }
            if (chain.size() < 2) continue;
            const xyrec m = firstMidpoint(chain);
            for (size_t l = 0; l < loops.size(); ++l) {
                const xybox& b = boxes[l];
                if (!trig->inBox(m.x, m.y, b.x1, b.y1, b.x2, b.y2) || !inLoop(m.x, m.y, loops[l])) continue;
                if (cutter.cut(loops[l], chain)) {
                    loops[l] = cutter.a;
                    boxes[l] = boxOf(loops[l]);
                    loops.push_back(cutter.b);
                    boxes.push_back(boxOf(loops.back()));
                }
                break;
            }
        }
        seterr("b");
        loops.insert(loops.end(), closedChains.begin(), closedChains.end());
        seterr("c");
        ParentPolys(loops, results, true);
        seterr("d");
    } catch (const std::exception&) {
    }
    setproc("");
}

void TlineMan::MakeManifold(double x1, double y1, double x2, double y2, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
    Txyvalues edge;
    for (const xyrec& p : {xyrec{x1, y1}, xyrec{x1, y2}, xyrec{x2, y2}, xyrec{x2, y1}, xyrec{x1, y1}})
        if (edge.empty() || !(edge.back() == p)) edge.push_back(p);
    MakeManifold(edge, chains, results);
}

void TlineMan::MakeManifold(double centrex, double centreY, double xRadius, double yRadius, int ellipseSteps,
                            const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
    Txyvalues edge;
    const int steps = std::max(ellipseSteps, 1);
    for (int k = 0; k <= steps; ++k) {
        const double t = 2 * pi * k / steps;
        edge.push_back({centrex + xRadius * std::sin(t), centreY + yRadius * std::cos(t)});
    }
    MakeManifold(edge, chains, results);
}

void TlineMan::MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
    MakeManifold(poly, chains, results, false);
}

void TlineMan::MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains, TpolyPolyXYvalues& results,
                            bool keepOuterRings) {
    setproc("MakeManifold (polys)");
    results = {poly};
    if (chains.empty()) {
        setproc("");
        return;
    }
    try {
        // Whole outer rings first, before any chain inside them cuts the polygon round them: each
        // becomes a hole of the polygon holding it and a piece of its own that takes that
        // polygon's holes lying inside it.
        std::vector<bool> done(chains.size(), false);
        for (size_t c = 0; keepOuterRings && c < chains.size(); ++c) {
            const Txyvalues& chain = chains[c];
            if (!closed(chain) || !(area(chain) > 0)) continue;
            done[c] = true;
            const int k = inPolygon(chain[0].x, chain[0].y, results);
            if (k < 0) continue;
            TpolyXyValues& p = results[static_cast<size_t>(k)];
            TpolyXyValues piece = {chain};
            for (size_t h = p.size(); h-- > 1;)
                if (!p[h].empty() && inLoop(p[h][0].x, p[h][0].y, chain)) {
                    piece.insert(piece.begin() + 1, std::move(p[h]));
                    p.erase(p.begin() + static_cast<std::ptrdiff_t>(h));
                }
            p.push_back(chain);
            util->reverse(p.back());
            results.push_back(std::move(piece));
        }
        TCutPoly cutter;
        for (size_t c = 0; c < chains.size(); ++c) {
            const Txyvalues& chain = chains[c];
            if (done[c]) continue;
            seterr("a");
            if (closed(chain)) {
                seterr("b");
                for (TpolyXyValues& p : results)
                    if (inPolygon(chain[0].x, chain[0].y, p)) {
                        p.push_back(chain);
                        // Held as a hole, in the holes' orientation.
                        if (area(p.back()) > 0) util->reverse(p.back());
                        break;
                    }
                continue;
            }
            seterr("c");
            if (chain.size() < 2) continue;
            const xyrec m = firstMidpoint(chain);
            for (size_t k = 0; k < results.size(); ++k) {
                if (!inPolygon(m.x, m.y, results[k])) continue;
                if (cutter.cut(results[k], chain)) {
                    results.erase(results.begin() + static_cast<std::ptrdiff_t>(k));
                    results.insert(results.end(), cutter.results.begin(), cutter.results.end());
                }
                break;
            }
        }
    } catch (const std::exception&) {
    }
    setproc("");
}

// ---- slivers, axes and squaring ----

namespace {

// Bearing of the segment from a to b: from +y towards +x.
double segmentBearing(const xyrec& a, const xyrec& b) {
    return trig->arcTan(b.x - a.x, b.y - a.y);
}

// b brought into the quarter turn (r - pi/4, r + pi/4] by whole quarter turns.
double foldToAxis(double b, double r) {
    while (b > r + pi / 4) b -= pi / 2;
    while (b <= r - pi / 4) b += pi / 2;
    return b;
}

void ringBearings(const Txyvalues& ring, Tdlist& bearings) {
    bearings.clear();
    for (int i = 0; i + 1 < count(ring); ++i) bearings.push_back(segmentBearing(ring[i], ring[i + 1]));
}

// Adds the chain's segment bearings, folded about r and weighted by length, to sum, and their
// lengths to total.
void addFoldedBearings(const Txyvalues& xy, double r, double& sum, double& total) {
    for (int i = 0; i + 1 < count(xy); ++i) {
        const double len = trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        sum += foldToAxis(segmentBearing(xy[i], xy[i + 1]), r) * len;
        total += len;
    }
}

// Nearest whole quarter turn of bearing b about the axis (ties to even).
double quarterTurns(double b, double axis) {
    return std::nearbyint((b - axis) / (pi / 2));
}

} // namespace

bool TlineMan::isSliver(const Txyvalues& xy) const {
    const int n = count(xy);
    if (n >= 10 || n < 2) return false;
    int score = 0;
    for (int i = 0; i <= n - 2; ++i) {
        const xyrec& prev = xy[i == 0 ? n - 2 : i - 1];
        const double turn =
            std::fabs(trig->changeOfDirection(prev.x, prev.y, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y)) *
            180 / pi;
        if (turn > 178)
            score += 2;
        else if (turn > 175)
            score += 1;
    }
    return score > 1;
}

double TlineMan::findPolyAxis(const Txyvalues& xy) const {
    if (count(xy) < 2) return 0;
    double sum = 0, total = 0;
    addFoldedBearings(xy, segmentBearing(xy[0], xy[1]), sum, total);
    return total > 0 ? sum / total : 0;
}

double TlineMan::findLongPolyAxis(const Txyvalues& xy) const {
    const double a = findPolyAxis(xy);
    double sa = 0, ca = 1;
    trig->sinCos(a, sa, ca);
    double minAcross = 0, maxAcross = 0, minAlong = 0, maxAlong = 0;
    for (int i = 0; i + 1 < count(xy); ++i) {
        // The point's distance d and bearing t from the origin give d·sin(t - a) and d·cos(t - a).
        const double across = xy[i].x * ca - xy[i].y * sa;
        const double along = xy[i].x * sa + xy[i].y * ca;
        if (i == 0) {
            minAcross = maxAcross = across;
            minAlong = maxAlong = along;
            continue;
        }
        minAcross = std::min(minAcross, across);
        maxAcross = std::max(maxAcross, across);
        minAlong = std::min(minAlong, along);
        maxAlong = std::max(maxAlong, along);
    }
    if (maxAcross - minAcross > maxAlong - minAlong) return trig->inPi(a + pi / 2);
    return a;
}

void TlineMan::MakeSquare(TpolyXyValues& xy) const {
    if (xy.empty() || count(xy[0]) < 2) return;
    // The axis: every segment's bearing folded about the first one's, weighted by length.
    const double r0 = segmentBearing(xy[0][0], xy[0][1]);
    TpolyDlist bearings(xy.size());
    double sum = 0, total = 0;
    for (size_t k = 0; k < xy.size(); ++k) {
        ringBearings(xy[k], bearings[k]);
        addFoldedBearings(xy[k], r0, sum, total);
    }
    const double axis = total > 0 ? sum / total : r0;

    // Points inside a run of segments of one quadrant go.
    for (size_t k = 0; k < xy.size(); ++k) {
        Txyvalues& ring = xy[k];
        std::vector<int> quadrant;
        for (double b : bearings[k]) {
            int q = static_cast<int>(quarterTurns(b, axis));
            while (q < 0) q += 4;
            while (q > 3) q -= 4;
            quadrant.push_back(q);
        }
        bool deleted = false;
        for (int s = static_cast<int>(quadrant.size()) - 2; s >= 0; --s) {
            if (quadrant[static_cast<size_t>(s)] != quadrant[static_cast<size_t>(s) + 1]) continue;
            ring.erase(ring.begin() + s + 1);
            quadrant.erase(quadrant.begin() + s + 1);
            deleted = true;
        }
        if (deleted) ringBearings(ring, bearings[k]);
    }

    // Each corner moved to where the lines through its segments' midpoints, turned onto the
    // axis, meet. The lines are solved from their (sin, cos) directions: a tangent of a bearing
    // across the axis would be near infinite.
    auto snapped = [&](double b) { return trig->in2pi(quarterTurns(b, axis) * (pi / 2) + axis); };
    for (int pass = 0; pass < 5; ++pass) {
        for (size_t k = 0; k < xy.size(); ++k) {
            Txyvalues& ring = xy[k];
            const int n = count(ring);
            if (n < 3) continue;
            const Tdlist& b = bearings[k];
            for (int s = 0; s <= n - 2; ++s) {
                const int p = s == 0 ? n - 2 : s - 1;
                const double bp = snapped(b[static_cast<size_t>(p)]);
                const double bs = snapped(b[static_cast<size_t>(s)]);
                if (std::fabs(fracOf(bp / (2 * pi))) < 0.0001) continue;
                double sp = 0, cp = 1, ss = 0, cs = 1;
                trig->sinCos(bp, sp, cp);
                trig->sinCos(bs, ss, cs);
                // Parallel snapped lines: their directions' cross product is 0 (else +-1).
                const double den = sp * cs - cp * ss;
                if (std::fabs(den) < 0.5) continue;
                const double m1x = (ring[p].x + ring[p + 1].x) / 2, m1y = (ring[p].y + ring[p + 1].y) / 2;
                const double m2x = (ring[s].x + ring[s + 1].x) / 2, m2y = (ring[s].y + ring[s + 1].y) / 2;
                const double t = ((m2x - m1x) * cs - (m2y - m1y) * ss) / den;
                ring[s].x = m1x + t * sp;
                ring[s].y = m1y + t * cp;
            }
            ring[n - 1] = ring[0];
            ringBearings(ring, bearings[k]);
        }
    }

    // Vertices left nearly straight go.
    for (Txyvalues& ring : xy)
        for (int i = count(ring) - 2; i >= 1; --i)
            if (std::fabs(trig->changeOfDirection(ring[i - 1].x, ring[i - 1].y, ring[i].x, ring[i].y,
                                                  ring[i + 1].x, ring[i + 1].y)) < pi / 20)
                ring.erase(ring.begin() + i);
}

void TlineMan::straighten(Txyvalues& xy, double minangle) const {
    const double limit = minangle * pi / 180;
    bool deleted = true;
    while (deleted && count(xy) >= 3) {
        deleted = false;
        for (int i = count(xy) - 2; i >= 1; --i)
            if (std::fabs(trig->changeOfDirection(xy[i - 1].x, xy[i - 1].y, xy[i].x, xy[i].y, xy[i + 1].x,
                                                  xy[i + 1].y)) < limit) {
                xy.erase(xy.begin() + i);
                deleted = true;
            }
    }
}

// ---- hit tests ----

bool TlineMan::PointHit(const Txyvalues& xy, double x, double y, double snap) {
    lineman->snaptocorners = true;
    Txyzvalues allhits;
    int closest = 0;
    const bool hit = lineman->PointOnLine(x, y, snap, xy, allhits, closest);
    fhit->allhits = allhits;
    fhit->closest = closest;
    if (!hit) return false;
    const xyzrec& c = allhits[static_cast<size_t>(closest)];
    fhit->hittype = 2;
    fhit->x = lineman->fxc;
    fhit->y = lineman->fyc;
    fhit->u = c.y;
    fhit->vertex = static_cast<int>(std::nearbyint(c.x));
    if (fhit->u == 0 && fhit->vertex >= 0 && fhit->vertex < count(xy)) {
        fhit->x = xy[static_cast<size_t>(fhit->vertex)].x;
        fhit->y = xy[static_cast<size_t>(fhit->vertex)].y;
        fhit->hittype |= 4;
        if (fhit->vertex == 0) fhit->hittype |= 8;
        if (fhit->vertex == count(xy) - 1) fhit->hittype |= 16;
    }
    return true;
}

namespace {

// The start shared by the shape tests: the tested position kept, the hit record emptied.
void startHit(TlineMan& m, double x, double y) {
    m.lastx = x;
    m.lasty = y;
    m.fhit->clear();
    m.fhit->hittype = 0;
}

// A point object hit: the point itself, ring 0, vertex 0.
void pointObjectHit(Thitrec& h, const xyrec& p, bool located) {
    if (!located) return;
    h.hittype = 36;
    h.x = p.x;
    h.y = p.y;
    h.loop = 0;
    h.vertex = 0;
}

// The shared manager's record of an inside test, at the tested position.
void insideHit(Thitrec& h, double x, double y) {
    if (&h != lineman->fhit.get()) h.assign(*lineman->fhit);
    h.x = x;
    h.y = y;
}

bool hasPoint(const TpolyXyValues& xy) {
    return !xy.empty() && !xy[0].empty();
}

// A hit's object recorded; hit handed back.
bool markHit(TlineMan& m, bool hit, int obtype, const TpolyXyValues& xy) {
    if (hit) {
        m.fhit->obType = obtype;
        m.fhit->xy = xy;
    }
    return hit;
}

// Within d of the point object, of the line or of a ring of the polygon, or inside the polygon:
// the hit record filled as PointHit and CircleHit leave it.
bool hitWithin(TlineMan& m, const TpolyXyValues& xy, int obtype, double x, double y, double d) {
    bool hit = false;
    switch (obtype) {
    case 1: {
        if (!hasPoint(xy)) break;
        double dist = d;
        hit = trig->DistanceLessThan(xy[0][0].x, xy[0][0].y, x, y, dist);
        pointObjectHit(*m.fhit, xy[0][0], hit);
        break;
    }
    case 2:
    case 20:
        if (!xy.empty()) hit = m.PointHit(xy[0], x, y, d);
        break;
    case 6:
    case 101:
        for (int i = 0; i < count(xy) && !hit; ++i)
            if (m.PointHit(xy[static_cast<size_t>(i)], x, y, d)) {
                hit = true;
                m.fhit->loop = i;
            }
        if (!hit && lineman->inPolygon(x, y, xy)) {
            hit = true;
            insideHit(*m.fhit, x, y);
        }
        break;
    default:
        break;
    }
    return markHit(m, hit, obtype, xy);
}

} // namespace

bool TlineMan::PointHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx,
                        double maxy, double x, double y, double snap) {
    startHit(*this, x, y);
    if (!trig->BoxesIntersect(x - snap, y - snap, x + snap, y + snap, minx - snap, miny - snap, maxx + snap,
                              maxy + snap))
        return false;
    return hitWithin(*this, xy, obtype, x, y, snap);
}

bool TlineMan::CircleHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx,
                         double maxy, double x, double y, double radius) {
    startHit(*this, x, y);
    if (maxx != minx &&
        !trig->BoxesIntersect(x - radius, y - radius, x + radius, y + radius, minx, miny, maxx, maxy))
        return false;
    return hitWithin(*this, xy, obtype, x, y, radius);
}

bool TlineMan::BoxHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx, double maxy,
                      double x1, double y1, double x2, double y2) {
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    startHit(*this, cx, cy);
    if (maxx != minx && !trig->BoxesIntersect(x1, y1, x2, y2, minx, miny, maxx, maxy)) return false;
    Tbox box;
    box.minx = x1;
    box.miny = y1;
    box.maxx = x2;
    box.maxy = y2;
    auto ringHits = [&](const Txyvalues& ring) {
        if (ring.empty()) return false;
        return (ring[0].x >= x1 && ring[0].x <= x2 && ring[0].y >= y1 && ring[0].y <= y2) ||
               box.lineintersects(ring);
    };
    bool hit = false;
    switch (obtype) {
    case 1:
        if (!hasPoint(xy)) break;
        hit = xy[0][0].x >= x1 && xy[0][0].x <= x2 && xy[0][0].y >= y1 && xy[0][0].y <= y2;
        pointObjectHit(*fhit, xy[0][0], hit);
        break;
    case 2:
    case 20:
        hit = !xy.empty() && ringHits(xy[0]);
        break;
    case 6:
    case 101:
        for (int i = 0; i < count(xy) && !hit; ++i)
            if (ringHits(xy[static_cast<size_t>(i)])) {
                hit = true;
                fhit->loop = i;
            }
        if (!hit && lineman->inPolygon(x1, y1, xy)) {
            hit = true;
            insideHit(*fhit, cx, cy);
        }
        break;
    default:
        break;
    }
    return markHit(*this, hit, obtype, xy);
}

bool TlineMan::PolyHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx,
                       double maxy, const TpolyXyValues& poly) {
    double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    bounds(px1, py1, px2, py2, poly);
    startHit(*this, (px1 + px2) / 2, (py1 + py2) / 2);
    if (std::all_of(poly.begin(), poly.end(), [](const Txyvalues& ring) { return ring.empty(); })) return false;
    if (maxx != minx && !trig->BoxesIntersect(px1, py1, px2, py2, minx, miny, maxx, maxy)) return false;
    auto ringHits = [&](const Txyvalues& ring) {
        if (ring.empty()) return false;
        return lineman->inPolygon(ring[0].x, ring[0].y, poly) || polyIntersect->intersects(ring, poly);
    };
    bool hit = false;
    switch (obtype) {
    case 1:
        if (!hasPoint(xy)) break;
        hit = lineman->inPolygon(xy[0][0].x, xy[0][0].y, poly);
        pointObjectHit(*fhit, xy[0][0], hit);
        break;
    case 2:
    case 20:
        hit = !xy.empty() && ringHits(xy[0]);
        break;
    case 6:
    case 101:
        for (int i = 0; i < count(xy) && !hit; ++i)
            if (ringHits(xy[static_cast<size_t>(i)])) {
                hit = true;
                fhit->loop = i;
            }
        if (!hit && hasPoint(poly) && lineman->inPolygon(poly[0][0].x, poly[0][0].y, xy)) {
            hit = true;
            insideHit(*fhit, lastx, lasty);
        }
        break;
    default:
        break;
    }
    return markHit(*this, hit, obtype, xy);
}

bool TlineMan::LineHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx,
                       double maxy, const Txyvalues& linexy, double snap) {
    double lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
    bounds(lx1, ly1, lx2, ly2, linexy);
    startHit(*this, (lx1 + lx2) / 2, (ly1 + ly2) / 2);
    if (linexy.empty()) return false;
    if (maxx != minx && !trig->BoxesIntersect(lx1, ly1, lx2, ly2, minx, miny, maxx, maxy)) return false;
    bool hit = false;
    switch (obtype) {
    case 1:
        hit = hasPoint(xy) && lineman->PointOnLine(xy[0][0].x, xy[0][0].y, snap, linexy);
        break;
    case 2:
    case 20:
        hit =
            !xy.empty() && (linescross(linexy, xy[0]) || (snap > 0 && DistanceLessThan(linexy, xy[0], snap)));
        break;
    case 6:
        if (lineman->inPolygon(linexy[0].x, linexy[0].y, xy) ||
            std::any_of(xy.begin(), xy.end(), [&](const Txyvalues& ring) { return linescross(linexy, ring); }))
            hit = true;
        else if (snap != 0)
            hit = DistanceLessThan(linexy, xy, snap);
        else if (count(linexy) >= 2)
            hit = lineman->inPolygon((linexy[0].x + linexy[1].x) / 2, (linexy[0].y + linexy[1].y) / 2, xy);
        break;
    default:
        break;
    }
    // The inside tests of the shared manager mark its own record; a line hit has no type.
    fhit->hittype = 0;
    return markHit(*this, hit, obtype, xy);
}

// ---- text path ----

namespace {

// The baseline's offset below the anchor in pixels for a vertical justification code: 0 centres
// the ascent on the anchor, 100..499 raise the baseline by (code - 100)% of the height, 500..899
// lower it by (code - 500)% plus one height; other codes keep the baseline on the anchor.
int baselineOffset(int vJustify, int TextHeight) {
    if (vJustify == 0) return TextHeight / 2;
    if (vJustify >= 100 && vJustify < 500)
        return -static_cast<int>(std::nearbyint((vJustify - 100) / 100.0 * TextHeight));
    if (vJustify >= 500 && vJustify < 900)
        return static_cast<int>(std::nearbyint(((vJustify - 500) / 100.0 + 1) * TextHeight));
    return 0;
}

// Text drawn at (x, y) of the device context with the canvas's font, without moving the pen: a
// pen move inside a path bracket is no part of the outline.
void pathText(TCanvas* canvas, int x, int y, const std::string& text) {
    const HDC dc = canvas->RequiredState();
    TextOut(dc, x, y, text);
}

} // namespace

void TlineMan::GetTextPath(TCanvas* canvas, const std::string& fontname, const Tpoints& a, int TextHeight,
                           int hJustify, int vJustify, double rotation, const std::string& value, Tview* view,
                           double maxgap, const Txyvalues& original) {
    if (!canvas || value.empty()) return;
    const std::vector<std::string> chars = utf8Characters(value);
    const int n = static_cast<int>(chars.size());
    if (count(a) >= 2) rotation = trig->arcTan(a[1].Y - a[0].Y, a[1].X - a[0].X);
    // The font scaled so that its ascent above the internal leading is TextHeight pixels; a font
    // without such an ascent is taken at TextHeight.
    canvas->Font.Name = fontname;
    canvas->Font.setHeight(100);
    HDC dc = canvas->RequiredState();
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    const int ascent = tm.tmAscent - tm.tmInternalLeading;
    const double height = ascent > 0 ? TextHeight * 100.0 / ascent : static_cast<double>(TextHeight);
    canvas->Font.setHeight(static_cast<int>(std::nearbyint(std::clamp(height, -1e6, 1e6))));
    dc = canvas->RequiredState();
    SetBkMode(dc, TRANSPARENT);
    const bool spaced = hJustify >= 0 && hJustify <= 2 && maxgap != 0 && n > 1;
    if (spaced) SetTextCharacterExtra(dc, static_cast<int>(std::nearbyint(TextHeight / 100.0 * maxgap)));
    const int cx = canvas->TextExtent(value).cx;
    const int yi = baselineOffset(vJustify, TextHeight);
    Ttrans trans;
    if (hJustify < 1000 || count(a) < 2 || !view) {
        // Straight: from the anchor along the rotation.
        const double ax = a.empty() ? 0 : a[0].X, ay = a.empty() ? 0 : a[0].Y;
        trans.move(canvas, ax, ay, rotation);
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        int xi = 0;
        if (hJustify == 0) xi = -(cx / 2);
        if (hJustify == 2) xi = -cx;
        BeginPath(dc);
        pathText(canvas, xi, yi, value);
        EndPath(dc);
        if (spaced) SetTextCharacterExtra(dc, 0);
        trans.clear();
        return;
    }
    // Along the curve: each character centred on its place, turned with the curve there.
    curve->setXY(original);
    const double T = curve->total;
    const double mp = view->mp();
    const double F = T - cx * mp;
    // The gap between characters in world units; maxgap is a percentage of the text's height.
    const double worldHeight = TextHeight * mp;
    double s = 0, offset = 0;
    if (n >= 2) {
        s = F / (n - 1);
        if (!(worldHeight > 0 && maxgap >= s / worldHeight * 100)) {
            s = maxgap / 100 * worldHeight;
            offset = (hJustify - 1000) / 100.0 * (F - s * (n - 1)) / 2;
        }
    } else {
        offset = (hJustify - 1000) / 100.0 * F / 2;
    }
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    BeginPath(dc);
    if (T > 0) {
        std::string before;
        for (int k = 0; k < n; ++k) {
            const int wpx = canvas->TextExtent(chars[static_cast<size_t>(k)]).cx;
            const double along =
                offset + (k == 0 ? 0 : canvas->TextExtent(before).cx * mp + k * s) + wpx * mp / 2;
            before += chars[static_cast<size_t>(k)];
            const double u = std::clamp(along / T, 0.0, 1.0);
            double wx = 0, wy = 0;
            curve->getXY(wx, wy, u);
            int sx = 0, sy = 0;
            view->screenXY(wx, wy, sx, sy);
            trans.move(canvas, sx, sy, curve->getDirection(u));
            pathText(canvas, -(wpx / 2), yi, chars[static_cast<size_t>(k)]);
            trans.clear();
        }
    }
    EndPath(dc);
}

bool TlineMan::GetTextBounds(const std::string& fontname, double TextHeight, int hJustify, int vJustify,
                             double rotation, const std::string& value, double maxgap, const Txyvalues& xy,
                             double& x1, double& y1, double& x2, double& y2) {
    if (xy.empty() || value.empty() || !(TextHeight > 0) || !std::isfinite(TextHeight)) return false;
    // A view of 100 pixels to the text height, xy[0] at pixel (0, 0).
    Tview view;
    view.setmp(TextHeight / 100);
    const double mp = view.mp();
    view.centrex = xy[0].x;
    view.centrey = xy[0].y;
    view.box = TRect{0, 0, 0, 0};
    Tpoints a;
    view.screenXY(xy, a);
    TBitmap bm;
    bm.SetSize(100, 100);
    TCanvas* canvas = bm.Canvas();
    GetTextPath(canvas, fontname, a, static_cast<int>(std::nearbyint(TextHeight / mp)), hJustify, vJustify,
                rotation, value, &view, maxgap, xy);
    const HDC dc = canvas->Handle();
    FlattenPath(dc);
    const int n = GetPath(dc, nullptr, nullptr, 0);
    if (n <= 0) return false;
    std::vector<TPoint> pts(static_cast<size_t>(n));
    std::vector<uint8_t> types(static_cast<size_t>(n));
    if (GetPath(dc, pts.data(), types.data(), n) != n) return false;
    // Every point of the flattened outline, a figure's closing point (line and close) too; a move
    // that no line follows outlines nothing.
    bool any = false;
    int X = 0, Y = 0, X2 = 0, Y2 = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t t = types[static_cast<size_t>(i)] & ~PT_CLOSEFIGURE;
        if (t != PT_LINETO && t != PT_MOVETO) continue;
        if (t == PT_MOVETO && (i + 1 == n || types[static_cast<size_t>(i) + 1] == PT_MOVETO)) continue;
        const TPoint& p = pts[static_cast<size_t>(i)];
        if (!any) {
            X = X2 = p.X;
            Y = Y2 = p.Y;
            any = true;
            continue;
        }
        X = std::min(X, p.X);
        X2 = std::max(X2, p.X);
        Y = std::min(Y, p.Y);
        Y2 = std::max(Y2, p.Y);
    }
    if (!any) return false;
    x1 = X * mp + xy[0].x;
    y1 = xy[0].y - Y2 * mp;
    x2 = X2 * mp + xy[0].x;
    y2 = xy[0].y - Y * mp;
    return true;
}

// ==== buffers ====

namespace {

constexpr double arcStep = pi / 12;

int count(const Tlinkarray& q) {
    return static_cast<int>(q.size());
}

// Steps of an arc: its sweep in 15 degree steps rounded to nearest (halves to even), at least 2.
int arcSteps(double sweep) {
    const double n = std::nearbyint(std::fabs(sweep) / arcStep);
    if (!(n >= 2)) return 2;
    return static_cast<int>(std::min(n, 1e6));
}

// Pairs of boxes that meet (edges count), through a grid of square cells about as large as a
// typical box: each pair is met in the one cell that holds the lower corner of the two boxes'
// common part, so it is reported once, without sorting; pairs whose numbers differ by less than
// minGap are left out. False when the boxes would fill too
// many cells (a few huge ones): the caller then loops over all pairs.
// A grid's working arrays, kept by its user between runs.
struct TboxGrid {
    std::vector<int64_t> start, fill;
    std::vector<int> list;
    std::vector<std::array<int, 4>> range;
};

template <class Visit> bool boxPairs(const std::vector<xybox>& boxes, int minGap, TboxGrid& g, Visit visit) {
    const int n = static_cast<int>(boxes.size());
    if (n < 2) return true;
    double x1 = boxes[0].x1, y1 = boxes[0].y1, x2 = boxes[0].x2, y2 = boxes[0].y2, extent = 0;
    for (const xybox& b : boxes) {
        x1 = std::min(x1, b.x1);
        y1 = std::min(y1, b.y1);
        x2 = std::max(x2, b.x2);
        y2 = std::max(y2, b.y2);
        extent += std::max(b.x2 - b.x1, b.y2 - b.y1);
    }
    const double w = x2 - x1, h = y2 - y1;
    if (!std::isfinite(w) || !std::isfinite(h)) return false;
    double cs = std::max({extent / n, std::sqrt(w * h / n), std::max(w, h) / n, 1e-300});
    auto cellsAcross = [&](double span) { return static_cast<int64_t>(std::min(span / cs, 1e7)) + 1; };
    int64_t nx = cellsAcross(w), ny = cellsAcross(h);
    while (static_cast<double>(nx) * static_cast<double>(ny) > 4.0 * n + 16) {
        cs *= 1.5;
        nx = cellsAcross(w);
        ny = cellsAcross(h);
    }
    auto cell = [&](double v, double o, int64_t m) {
        return static_cast<int>(std::clamp(std::floor((v - o) / cs), 0.0, static_cast<double>(m - 1)));
    };
    // Each box's cells once: the cell of a larger coordinate is never a lower one, so the cell
    // of the lower corner of two boxes' common part comes from their ranges too.
    g.range.resize(static_cast<size_t>(n));
    double items = 0;
    for (int i = 0; i < n; ++i) {
        const xybox& b = boxes[static_cast<size_t>(i)];
        std::array<int, 4>& r = g.range[static_cast<size_t>(i)];
        r = {cell(b.x1, x1, nx), cell(b.y1, y1, ny), cell(b.x2, x1, nx), cell(b.y2, y1, ny)};
        items += static_cast<double>(r[2] - r[0] + 1) * static_cast<double>(r[3] - r[1] + 1);
    }
    if (items > 32.0 * n + 1024) return false;
    std::vector<int64_t>& start = g.start;
    start.assign(static_cast<size_t>(nx * ny + 1), 0);
    for (const std::array<int, 4>& r : g.range)
        for (int64_t cy = r[1]; cy <= r[3]; ++cy)
            for (int64_t cx = r[0]; cx <= r[2]; ++cx) ++start[static_cast<size_t>(cy * nx + cx) + 1];
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    g.fill.assign(start.begin(), start.end() - 1);
    g.list.resize(static_cast<size_t>(start.back()));
    for (int i = 0; i < n; ++i) {
        const std::array<int, 4>& r = g.range[static_cast<size_t>(i)];
        for (int64_t cy = r[1]; cy <= r[3]; ++cy)
            for (int64_t cx = r[0]; cx <= r[2]; ++cx) g.list[static_cast<size_t>(g.fill[static_cast<size_t>(cy * nx + cx)]++)] = i;
    }
    for (int64_t c = 0; c < nx * ny; ++c) {
        const int cy = static_cast<int>(c / nx), cx = static_cast<int>(c % nx);
        const int64_t end = start[static_cast<size_t>(c) + 1];
        for (int64_t a = start[static_cast<size_t>(c)]; a + 1 < end; ++a) {
            const int i = g.list[static_cast<size_t>(a)];
            const xybox& p = boxes[static_cast<size_t>(i)];
            for (int64_t k = a + 1; k < end; ++k) {
                const int j = g.list[static_cast<size_t>(k)];
                if (j - i < minGap) continue;
                const xybox& r = boxes[static_cast<size_t>(j)];
                if (p.x1 > r.x2 || r.x1 > p.x2 || p.y1 > r.y2 || r.y1 > p.y2) continue;
                const std::array<int, 4>& rp = g.range[static_cast<size_t>(i)];
                const std::array<int, 4>& rr = g.range[static_cast<size_t>(j)];
                if (std::max(rp[0], rr[0]) != cx || std::max(rp[1], rr[1]) != cy) continue;
                visit(i, j);
            }
        }
    }
    return true;
}

// "Some segment of the rings nearer than d", for one d: the segments in a grid of cells d
// wide, so that a query looks at the few cells round its point and stops at the first segment
// nearer than d. Where the segments would fill too many cells (segments far longer than d), the
// plain test answers; it measures the segments whose boxes meet the point's box as well.
// A near test's working arrays, kept by its user between runs.
struct TnearGrid {
    struct Range {
        int64_t cx1, cy1, cx2, cy2;
        int r, k;
    };
    std::vector<int64_t> start, fill;
    std::vector<std::pair<int, int>> segs;
    std::vector<Range> ranges;
};

class TnearTest {
  public:
    TnearTest(const TpolyXyValues& xy, double d, bool plain, TnearGrid& grid)
        : rings(xy), cs(d), start(grid.start), segs(grid.segs), fill(grid.fill), ranges(grid.ranges) {
        if (plain || !(d > 0) || !std::isfinite(d)) return;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool any = false;
        size_t nseg = 0;
        for (const Txyvalues& r : xy)
            for (const xyrec& p : r) {
                x1 = any ? std::min(x1, p.x) : p.x;
                y1 = any ? std::min(y1, p.y) : p.y;
                x2 = any ? std::max(x2, p.x) : p.x;
                y2 = any ? std::max(y2, p.y) : p.y;
                any = true;
                ++nseg;
            }
        if (!any || !std::isfinite(x2 - x1) || !std::isfinite(y2 - y1)) return;
        // Not more cells than segments: larger cells where the area is wide.
        while ((x2 - x1) / cs * (y2 - y1) / cs > 4.0 * static_cast<double>(nseg) + 16) cs *= 2;
        ox = x1;
        oy = y1;
        nx = static_cast<int64_t>((x2 - x1) / cs) + 1;
        ny = static_cast<int64_t>((y2 - y1) / cs) + 1;
        start.assign(static_cast<size_t>(nx * ny + 1), 0);
        double items = 0;
        ranges.clear();
        forEach([&](int r, int k, int64_t cx1, int64_t cy1, int64_t cx2, int64_t cy2) {
            items += static_cast<double>(cx2 - cx1 + 1) * static_cast<double>(cy2 - cy1 + 1);
            ranges.push_back({cx1, cy1, cx2, cy2, r, k});
        });
        if (items > 16.0 * static_cast<double>(nseg) + 1024) return;
        for (const TnearGrid::Range& g : ranges)
            for (int64_t cy = g.cy1; cy <= g.cy2; ++cy)
                for (int64_t cx = g.cx1; cx <= g.cx2; ++cx) ++start[static_cast<size_t>(cy * nx + cx) + 1];
        for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
        fill.assign(start.begin(), start.end() - 1);
        segs.resize(static_cast<size_t>(start.back()));
        for (const TnearGrid::Range& g : ranges)
            for (int64_t cy = g.cy1; cy <= g.cy2; ++cy)
                for (int64_t cx = g.cx1; cx <= g.cx2; ++cx)
                    segs[static_cast<size_t>(fill[static_cast<size_t>(cy * nx + cx)]++)] = {g.r, g.k};
        made = true;
    }

    // Queries come along the offset path, so the segment that answered the last one and its
    // neighbours are measured first; the answer (some segment nearer) does not depend on the order.
    bool lessThan(double x, double y, double d) {
        if (!made) {
            const TlineMan& lm = sharedLineman();
            for (const Txyvalues& r : rings)
                if (lm.DistanceLessThan(x, y, r, d)) return true;
            return false;
        }
        const Query t(x, y, d);
        int hintFrom = 0, hintTo = -1;
        if (hintRing >= 0) {
            const Txyvalues& ring = rings[static_cast<size_t>(hintRing)];
            hintFrom = std::max(0, hintSeg - 2);
            hintTo = std::min(hintSeg + 2, std::max(0, static_cast<int>(ring.size()) - 2));
            for (int k = hintFrom; k <= hintTo; ++k)
                if (segmentNearer(ring, k, t)) {
                    hintSeg = k;
                    return true;
                }
        }
        const int64_t cx1 = cell(x - d, ox, nx), cx2 = cell(x + d, ox, nx);
        const int64_t cy1 = cell(y - d, oy, ny), cy2 = cell(y + d, oy, ny);
        for (int64_t cy = cy1; cy <= cy2; ++cy)
            for (int64_t cx = cx1; cx <= cx2; ++cx) {
                const size_t c = static_cast<size_t>(cy * nx + cx);
                for (int64_t i = start[c]; i < start[c + 1]; ++i) {
                    const auto [r, k] = segs[static_cast<size_t>(i)];
                    // The last answer's neighbours have been measured.
                    if (r == hintRing && k >= hintFrom && k <= hintTo) continue;
                    if (segmentNearer(rings[static_cast<size_t>(r)], k, t)) {
                        hintRing = r;
                        hintSeg = k;
                        return true;
                    }
                }
            }
        return false;
    }

  private:
    const TpolyXyValues& rings;
    double cs;
    double ox = 0, oy = 0;
    int64_t nx = 0, ny = 0;
    bool made = false;
    std::vector<int64_t>& start;
    std::vector<std::pair<int, int>>& segs;
    std::vector<int64_t>& fill;
    std::vector<TnearGrid::Range>& ranges;
    int hintRing = -1, hintSeg = 0;

    // DistanceTo(segment k) < d. The square of the distance in doubles decides where it lies
    // clearly on one side of d; near d the measure itself answers.
    // A point and distance with the box beyond which no segment can be nearer (widened by far
    // more than the rounding of the coordinates).
    struct Query {
        Query(double x, double y, double d) : x(x), y(y), d(d), dd(d * d) {
            const double m = d + 1e-9 * (d + std::fabs(x) + std::fabs(y));
            lx = x - m;
            hx = x + m;
            ly = y - m;
            hy = y + m;
            fast = dd > 1e-280 && dd < 1e280;
        }
        double x, y, d, dd, lx = 0, hx = 0, ly = 0, hy = 0;
        bool fast = false;
    };

    static bool segmentNearer(const Txyvalues& ring, int k, const Query& t) {
        const xyrec& a = ring[static_cast<size_t>(k)];
        const xyrec& b = ring[std::min(static_cast<size_t>(k) + 1, ring.size() - 1)];
        if (std::max(a.x, b.x) < t.lx || std::min(a.x, b.x) > t.hx || std::max(a.y, b.y) < t.ly ||
            std::min(a.y, b.y) > t.hy)
            return false;
        const double x = t.x, y = t.y;
        if (t.fast) {
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len2 = dx * dx + dy * dy;
            const double u = len2 == 0 ? 0 : ((x - a.x) * dx + (y - a.y) * dy) / len2;
            double px = a.x, py = a.y;
            if (u >= 1) {
                px = b.x;
                py = b.y;
            } else if (u > 0) {
                px = a.x + dx * u;
                py = a.y + dy * u;
            }
            const double s = (px - x) * (px - x) + (py - y) * (py - y);
            if (s < t.dd * (1 - 1e-9)) return true;
            if (s > t.dd * (1 + 1e-9)) return false;
        }
        return trig->DistanceTo(x, y, a.x, a.y, b.x, b.y) < t.d;
    }

    [[nodiscard]] int64_t cell(double v, double o, int64_t n) const {
        return static_cast<int64_t>(std::clamp(std::floor((v - o) / cs), 0.0, static_cast<double>(n - 1)));
    }

    // Each segment (a ring of one point as a segment of no length) with its cell range.
    template <class F> void forEach(F f) const {
        for (int r = 0; r < static_cast<int>(rings.size()); ++r) {
            const Txyvalues& ring = rings[static_cast<size_t>(r)];
            const int n = static_cast<int>(ring.size());
            for (int k = 0; k + 1 < n || (n == 1 && k == 0); ++k) {
                const xyrec& a = ring[static_cast<size_t>(k)];
                const xyrec& b = ring[static_cast<size_t>(std::min(k + 1, n - 1))];
                f(r, k, cell(std::min(a.x, b.x), ox, nx), cell(std::min(a.y, b.y), oy, ny),
                  cell(std::max(a.x, b.x), ox, nx), cell(std::max(a.y, b.y), oy, ny));
            }
        }
    }
};

} // namespace

// ---- TbufferLite ----

Tlink& Tlinkarray::emplace_back() {
    if ((count >> blockBits) == blocks.size()) blocks.push_back(std::make_unique<Tlink[]>(blockMask + 1));
    Tlink& k = (*this)[count++];
    std::destroy_at(&k);
    std::construct_at(&k);
    return k;
}

struct TbufferLite::Tscratch {
    std::vector<xybox> boxes;
    TboxGrid grid;
    TnearGrid near;
    std::vector<std::pair<double, int>> found, sorted;
    // Runs that start after the first link, as the last cut search found them; -1 unknown.
    int laterRuns = -1;
    std::vector<std::pair<int, int>> pairs, byFirst;
    Txyvalues arc;
    std::vector<int> at, seen;
};

TbufferLite::TbufferLite() = default;

TbufferLite::~TbufferLite() {
    results.clear();
    resultsi.clear();
}

void TbufferLite::loadLoop(const Txyvalues& xy, bool closed) {
    // Exact repeats have no bearing: they go first. A ring is closed when it is not.
    Txyvalues p;
    p.reserve(xy.size() + 1);
    for (const xyrec& r : xy)
        if (p.empty() || !(p.back() == r)) p.push_back(r);
    if (closed && p.size() >= 2 && !(p.front() == p.back())) p.push_back(p.front());
    const int n = count(p);
    if (n < 2 || v == 0) return;
    if (n < 3) closed = false;
    std::vector<double> b(static_cast<size_t>(n - 1)), len(static_cast<size_t>(n - 1));
    for (int i = 0; i + 1 < n; ++i) {
        b[i] = trig->in2pi(trig->arcTan(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y));
        len[i] = trig->getdistance(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
    }
    const double halfPi = pi / 2;
    auto offsetOf = [&](double bearing, double& ox, double& oy) {
        ox = v * std::sin(bearing + halfPi);
        oy = v * std::cos(bearing + halfPi);
    };
    auto corner = [&](int i, double before, double after) {
        const double t = trig->inPi(after - before);
        // A turn right back is convex on both sides: its half circle whatever the sign of pi.
        const bool back = std::fabs(t) > pi * (1 - 1e-12);
        if (!(t / v < 0) && !back) return;
        double g1 = 0, g2 = 0;
        if (back) {
            g1 = trig->in2pi(before + (v > 0 ? halfPi : -halfPi));
            g2 = v > 0 ? g1 - pi : g1 + pi;
        } else if (v > 0) {
            g1 = trig->in2pi(before + halfPi);
            g2 = after + halfPi;
            while (g2 > g1) g2 -= 2 * pi;
            while (g2 <= g1 - 2 * pi) g2 += 2 * pi;
        } else {
            g1 = trig->in2pi(before - halfPi);
            g2 = after - halfPi;
            while (g2 < g1) g2 += 2 * pi;
            while (g2 >= g1 + 2 * pi) g2 -= 2 * pi;
        }
        if (g2 == g1) return;
        Tlink& k = q.emplace_back();
        k.curve = v > 0 ? 2 : 1;
        k.x1 = p[i].x;
        k.y1 = p[i].y;
        k.g1 = g1;
        k.g2 = g2;
    };
    for (int i = 0; i + 1 < n; ++i) {
        double ox = 0, oy = 0;
        offsetOf(b[i], ox, oy);
        if (i > 0) {
            corner(i, b[i - 1], b[i]);
            const Tlink& last = q.back();
            if (last.curve == 0 && last.g1 != b[i]) {
                const double x1 = last.x2, y1 = last.y2, x2 = p[i].x + ox, y2 = p[i].y + oy;
                Tlink& k = q.emplace_back();
                k.x1 = x1;
                k.y1 = y1;
                k.x2 = x2;
                k.y2 = y2;
                k.g1 = trig->in2pi(trig->arcTan(x2 - x1, y2 - y1));
                k.g2 = trig->getdistance(x1, y1, x2, y2);
            }
        }
        Tlink& k = q.emplace_back();
        k.flags = i == 0 ? 1 : 0;
        k.x1 = p[i].x + ox;
        k.y1 = p[i].y + oy;
        k.x2 = p[i + 1].x + ox;
        k.y2 = p[i + 1].y + oy;
        k.g1 = b[i];
        k.g2 = len[i];
    }
    if (closed) {
        corner(0, b[n - 2], b[0]);
    } else {
        const Tlink& last = q.back();
        const double x = last.x2, y = last.y2;
        Tlink& k = q.emplace_back();
        k.x1 = x;
        k.y1 = y;
        k.x2 = x;
        k.y2 = y;
        k.g1 = b[n - 2];
    }
    q.back().flags = 2;
}

void TbufferLite::linkPoint(double position, double& x, double& y) const {
    const int n = count(q);
    int k = static_cast<int>(std::trunc(position));
    double f = position - k;
    if (k >= n) {
        k = n - 1;
        f = 0;
    }
    const Tlink& l = q[static_cast<size_t>(k)];
    if (l.curve == 0) {
        x = l.x1 + f * (l.x2 - l.x1);
        y = l.y1 + f * (l.y2 - l.y1);
    } else {
        const double g = l.g1 + f * (l.g2 - l.g1);
        x = l.x1 + std::fabs(v) * std::sin(g);
        y = l.y1 + std::fabs(v) * std::cos(g);
    }
}

void TbufferLite::addArc(Txyvalues& xy, const Tlink& k, double f0, double f1) const {
    const double a0 = k.g1 + f0 * (k.g2 - k.g1), a1 = k.g1 + f1 * (k.g2 - k.g1);
    const int n = arcSteps(a1 - a0);
    const double r = std::fabs(v);
    for (int i = 0; i <= n; ++i) {
        const double g = i == n ? a1 : a0 + (a1 - a0) * i / n;
        xy.push_back({k.x1 + r * std::sin(g), k.y1 + r * std::cos(g)});
    }
}

namespace {

// The position of a point on an arc link as the fraction of its sweep; false outside 0..1.
bool onArc(const Tlink& a, double x, double y, double& f) {
    double g = trig->arcTan(x - a.x1, y - a.y1);
    if (a.curve == 1) {
        while (g < a.g1) g += 2 * pi;
        while (g >= a.g1 + 2 * pi) g -= 2 * pi;
    } else {
        while (g > a.g1) g -= 2 * pi;
        while (g <= a.g1 - 2 * pi) g += 2 * pi;
    }
    f = (g - a.g1) / (a.g2 - a.g1);
    return f >= 0 && f <= 1;
}

// The box of an arc's sweep: its ends and the points due north, east, south and west of its
// centre that it passes.
xybox arcBox(const Tlink& a, double r) {
    const double lo = std::min(a.g1, a.g2), hi = std::max(a.g1, a.g2);
    auto at = [&](double g) { return xyrec{a.x1 + r * std::sin(g), a.y1 + r * std::cos(g)}; };
    const xyrec p = at(a.g1), q = at(a.g2);
    xybox b{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    if (hi - lo >= 2 * pi) return {a.x1 - r, a.y1 - r, a.x1 + r, a.y1 + r};
    for (int k = static_cast<int>(std::ceil(lo / (pi / 2))); k * (pi / 2) <= hi; ++k) {
        switch (((k % 4) + 4) % 4) {
        case 0: b.y2 = a.y1 + r; break;
        case 1: b.x2 = a.x1 + r; break;
        case 2: b.y1 = a.y1 - r; break;
        default: b.x1 = a.x1 - r; break;
        }
    }
    return b;
}

} // namespace

// One pair of links that are not neighbours; the positions of their crossings go into found.
void TbufferLite::testPair(int p, int j, std::vector<std::pair<double, int>>& found) {
    const Tlink& A = q[static_cast<size_t>(p)];
    const Tlink& B = q[static_cast<size_t>(j)];
    const double av = std::fabs(v);
    const double n = count(q);
    // Both positions of one crossing carry its number, so that they can be paired once sorted.
    auto add2 = [&](double a, double b) {
        const bool ina = a > 0 && a < n, inb = b > 0 && b < n;
        const int id = ina && inb ? static_cast<int>(found.size()) : -1;
        if (ina) found.push_back({a, id});
        if (inb) found.push_back({b, id});
    };
    if (A.curve == 0 && B.curve == 0) {
        const double dx = A.x2 - A.x1, dy = A.y2 - A.y1, ex = B.x2 - B.x1, ey = B.y2 - B.y1;
        const double d = ey * dx - ex * dy;
        if (d == 0) return;
        const double fa = (ex * (A.y1 - B.y1) - ey * (A.x1 - B.x1)) / d;
        const double fb = (dx * (A.y1 - B.y1) - dy * (A.x1 - B.x1)) / d;
        const double eq = trig->equality;
        if (fa >= -eq && fa <= 1 + eq && fb >= -eq && fb <= 1 + eq) {
            add2(p + fa, j + fb);
        }
        return;
    }
    if (A.curve != 0 && B.curve != 0) {
        const double d = trig->getdistance(A.x1, A.y1, B.x1, B.y1);
        if (!(d > 0 && d < 2 * av)) return;
        const double mx = (A.x1 + B.x1) / 2, my = (A.y1 + B.y1) / 2;
        const double h = std::sqrt(v * v - d * d / 4);
        const double px = h * (B.y1 - A.y1) / d, py = h * (B.x1 - A.x1) / d;
        const xyrec cuts[2] = {{mx - px, my + py}, {mx + px, my - py}};
        for (const xyrec& c : cuts) {
            double fa = 0, fb = 0;
            if (onArc(A, c.x, c.y, fa) && onArc(B, c.x, c.y, fb)) {
                add2(p + fa, j + fb);
            }
        }
        return;
    }
    const int li = A.curve == 0 ? p : j;
    const int ai = A.curve == 0 ? j : p;
    const Tlink& L = q[static_cast<size_t>(li)];
    const Tlink& C = q[static_cast<size_t>(ai)];
    const char* step = "a1";
    double number = li;
    try {
        if (L.g2 == 0) return;
        double foot = 0, xc = 0, yc = 0;
        const double d = sharedLineman().DistanceToInfiniteLine(C.x1, C.y1, L.x1, L.y1, L.x2, L.y2, foot, xc, yc);
        if (!(d < av)) return;
        step = "a2";
        number = d;
        const double h = std::sqrt(v * v - d * d);
        const double s = foot * L.g2;
        // The crossings at the signed distances s - h and s + h from the link's start.
        const double along[2] = {(s - h) / L.g2, (s + h) / L.g2};
        for (const double f : along) {
            step = "a3";
            number = f;
            if (!(f >= 0 && f <= 1)) continue;
            const double x = L.x1 + f * (L.x2 - L.x1), y = L.y1 + f * (L.y2 - L.y1);
            step = "a4";
            double fc = 0;
            if (onArc(C, x, y, fc)) {
                add2(li + f, ai + fc);
            }
        }
    } catch (const std::exception&) {
        YoNumbers(std::string("bufferLite ") + step, number);
    }
}

bool TbufferLite::selfcuts() {
    u.clear();
    cutPartner.clear();
    const int n = count(q);
    if (!scratch) scratch = std::make_unique<Tscratch>();
    std::vector<std::pair<double, int>>& found = scratch->found;
    found.clear();
    std::string step = "curvecut";
    try {
        // Runs after the first start at their first links (read with the links' boxes below).
        scratch->laterRuns = -1;
        int runs = 0;
        auto runStart = [&](int p) {
            if (p > 0 && q[static_cast<size_t>(p)].flags == 1) {
                found.push_back({p, -1});
                ++runs;
            }
        };
        if (plainSearch || n < 64) {
            for (int p = 1; p < n; ++p) runStart(p);
            scratch->laterRuns = runs;
            for (int p = 0; p + 2 < n; ++p)
                for (int j = p + 2; j < n; ++j) testPair(p, j, found);
        } else {
            // Link boxes: an arc's is its circle's. Straight links are widened by the
            // tolerance on their fractions, every box by the rounding of its coordinates.
            const double av = std::fabs(v);
            std::vector<xybox>& boxes = scratch->boxes;
            boxes.resize(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                const Tlink& l = q[static_cast<size_t>(k)];
                runStart(k);
                xybox b;
                if (l.curve == 0) {
                    b = {std::min(l.x1, l.x2), std::min(l.y1, l.y2), std::max(l.x1, l.x2), std::max(l.y1, l.y2)};
                    const double m = 2 * trig->equality * l.g2;
                    b = {b.x1 - m, b.y1 - m, b.x2 + m, b.y2 + m};
                } else {
                    b = arcBox(l, av);
                }
                const double r = 1e-9 * (1 + std::max({std::fabs(b.x1), std::fabs(b.y1), std::fabs(b.x2),
                                                       std::fabs(b.y2)}));
                b = {b.x1 - r, b.y1 - r, b.x2 + r, b.y2 + r};
                boxes[static_cast<size_t>(k)] = b;
            }
            scratch->laterRuns = runs;
            // The pairs are gathered and tested in the order of their first link: the links are
            // then read along the list, not all over it.
            std::vector<std::pair<int, int>>& pairs = scratch->pairs;
            pairs.clear();
            const bool indexed = boxPairs(boxes, 2, scratch->grid, [&](int p, int j) { pairs.push_back({p, j}); });
            if (indexed) {
                std::vector<int>& at = scratch->at;
                at.assign(static_cast<size_t>(n) + 1, 0);
                for (const auto& pj : pairs) ++at[static_cast<size_t>(pj.first) + 1];
                for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
                std::vector<std::pair<int, int>>& byFirst = scratch->byFirst;
                byFirst.resize(pairs.size());
                for (const auto& pj : pairs) byFirst[static_cast<size_t>(at[static_cast<size_t>(pj.first)]++)] = pj;
                for (const auto& [p, j] : byFirst) testPair(p, j, found);
            }
            if (!indexed)
                for (int p = 0; p + 2 < n; ++p)
                    for (int j = p + 2; j < n; ++j) testPair(p, j, found);
        }
    } catch (const std::exception&) {
        yo(step);
    }
    // Ascending, equal positions kept: the order of a sorted insertion one by one. Positions
    // lie in 0..n: counted into their links first, so that only each link's few are sorted.
    {
        std::vector<int>& at = scratch->at;
        at.assign(static_cast<size_t>(n) + 2, 0);
        auto linkOf = [&](double pos) { return std::clamp(static_cast<int>(pos), 0, n); };
        for (const auto& f : found) ++at[static_cast<size_t>(linkOf(f.first)) + 1];
        for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
        std::vector<std::pair<double, int>>& sorted = scratch->sorted;
        sorted.resize(found.size());
        for (const auto& f : found) sorted[static_cast<size_t>(at[static_cast<size_t>(linkOf(f.first))]++)] = f;
        size_t from = 0;
        for (int k = 0; k <= n; ++k) {
            const size_t to = static_cast<size_t>(at[static_cast<size_t>(k)]);
            if (to - from > 1) std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from), sorted.begin() + static_cast<std::ptrdiff_t>(to));
            from = to;
        }
        found.swap(sorted);
    }
    u.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i) u[i] = found[i].first;
    if (trace) {
        cutPartner.assign(found.size(), -1);
        // A crossing's number is where its first position was put: below the count.
        std::vector<int>& seen = scratch->seen;
        seen.assign(found.size(), -1);
        for (int i = 0; i < static_cast<int>(found.size()); ++i) {
            const int id = found[static_cast<size_t>(i)].second;
            if (id < 0) continue;
            int& at = seen[static_cast<size_t>(id)];
            if (at < 0) {
                at = i;
                continue;
            }
            cutPartner[static_cast<size_t>(i)] = at;
            cutPartner[static_cast<size_t>(at)] = i;
        }
    }
    return !u.empty();
}

void TbufferLite::getextract(double s, double e, Txyvalues& xy) {
    xy.clear();
    util->allowduplicates = false;
    const int n = count(q);
    if (n == 0) return;
    const char* step = "a";
    try {
        // An arc's end and its neighbour's end are one point computed two ways: a repeat within
        // the rounding of the coordinates is dropped as well.
        auto put = [&](double x, double y) {
            if (!xy.empty()) {
                const xyrec& l = xy.back();
                const double tol = 1e-12 * (std::fabs(v) + std::fabs(x) + std::fabs(y));
                if (std::fabs(l.x - x) <= tol && std::fabs(l.y - y) <= tol) return;
            }
            util->add(xy, x, y);
        };
        if (!scratch) scratch = std::make_unique<Tscratch>();
        Txyvalues& arc = scratch->arc;
        auto putArc = [&](const Tlink& k, double f0, double f1) {
            arc.clear();
            addArc(arc, k, f0, f1);
            for (const xyrec& p : arc) put(p.x, p.y);
        };
        int ks = static_cast<int>(std::trunc(s));
        double fs = s - ks;
        if (ks >= n) {
            ks = n - 1;
            fs = 0;
        }
        double x = 0, y = 0;
        linkPoint(ks + fs, x, y);
        put(x, y);
        const Tlink& first = q[static_cast<size_t>(ks)];
        if (e < ks + 1) {
            step = "b";
            if (first.curve != 0) putArc(first, fs, e - ks);
            linkPoint(e, x, y);
            put(x, y);
            if (xy.size() == 2) xy.insert(xy.begin() + 1, {(xy[0].x + xy[1].x) / 2, (xy[0].y + xy[1].y) / 2});
            return;
        }
        step = "c";
        if (first.curve != 0) putArc(first, fs, 1);
        const int ke = static_cast<int>(std::trunc(e));
        for (int k = ks + 1; k < std::min(ke, n); ++k) {
            const Tlink& l = q[static_cast<size_t>(k)];
            if (l.curve != 0) {
                putArc(l, 0, 1);
            } else {
                put(l.x1, l.y1);
                put(l.x2, l.y2);
            }
        }
        if (ke >= n) return;
        const double fe = e - ke;
        const Tlink& last = q[static_cast<size_t>(ke)];
        if (fe == 0 && last.flags == 1) return;
        if (last.curve != 0) {
            putArc(last, 0, fe);
        } else {
            put(last.x1, last.y1);
            linkPoint(e, x, y);
            put(x, y);
        }
    } catch (const std::exception&) {
        yo(step);
    }
}

bool TbufferLite::DistanceLessThan(double x, double y, const Txyvalues& xy, double d) const {
    const int n = count(xy);
    if (n == 1) return trig->getdistance(x, y, xy[0].x, xy[0].y) < d;
    for (int i = 0; i + 1 < n; ++i) {
        const xyrec& a = xy[i];
        const xyrec& b = xy[i + 1];
        if (i > 0 && !trig->ExtentsIntersect(a.x, a.y, b.x, b.y, x - d, y - d, x + d, y + d)) continue;
        if (trig->DistanceTo(x, y, a.x, a.y, b.x, b.y) < d) return true;
    }
    return false;
}

bool TbufferLite::DistanceLessThan(double x, double y, const TpolyXyValues& xy, double d) const {
    for (const Txyvalues& ring : xy)
        if (DistanceLessThan(x, y, ring, d)) return true;
    return false;
}

void TbufferLite::makecut(const Txyvalues& input) {
    makecut(TpolyXyValues{input});
}

void TbufferLite::makecut(const TpolyXyValues& input) {
    const int n = count(q);
    if (n > 0) {
        if (selfcuts()) {
            const double limit = std::fabs(v) * 0.9999999;
            std::unique_ptr<TnearTest> near;
            if (purge && !plainSearch && u.size() > 16)
                near = std::make_unique<TnearTest>(input, limit, false, scratch->near);
            Txyvalues piece;
            TiList kept;
            const size_t first = results.size();
            for (size_t i = 0; i <= u.size(); ++i) {
                const double s = i == 0 ? 0 : u[i - 1];
                const double e = i == u.size() ? n : u[i];
                try {
                    // The purge needs only the links: it goes first, so that the pieces it drops
                    // are never gathered. Tested on the link itself, halfway along the piece's
                    // first link: a chord of an arc lies nearer its centre than |v|.
                    if (purge) {
                        const double to = std::min(e, std::trunc(s) + 1);
                        double x = 0, y = 0;
                        linkPoint((s + to) / 2, x, y);
                        if (near ? near->lessThan(x, y, limit) : DistanceLessThan(x, y, input, limit)) continue;
                    }
                    getextract(s, e, piece);
                    if (piece.size() < 2) continue;
                    if (sharedLineman().closed(piece) && std::fabs(sharedLineman().area(piece)) < v * v / 100)
                        continue;
                    results.push_back(std::move(piece));
                    kept.push_back(static_cast<int>(i));
                } catch (const std::exception&) {
                }
            }
            if (trace) joinPieces(kept, first);
        } else {
            Txyvalues whole;
            getextract(0, n, whole);
            results.push_back(std::move(whole));
        }
    }
    u.clear();
    q.clear();
}

// Kept pieces (piece k runs from u[k - 1] to u[k]; results from index first on) joined into
// chains: a piece that ends at a crossing goes on in the piece that starts at the crossing's
// other position; the end of a single run goes on at its start. Positions met more than once
// (several links through one point) join nothing: stitching sees to them.
void TbufferLite::joinPieces(const TiList& kept, size_t first) {
    const int m = static_cast<int>(kept.size());
    const int nu = static_cast<int>(u.size());
    if (m < 2 || static_cast<int>(cutPartner.size()) != nu) return;
    std::vector<int> keptAt(static_cast<size_t>(nu) + 1, -1);
    for (int i = 0; i < m; ++i) keptAt[static_cast<size_t>(kept[i])] = i;
    bool oneRun = scratch && scratch->laterRuns >= 0 ? scratch->laterRuns == 0 : true;
    if (!scratch || scratch->laterRuns < 0)
        for (int k = 1; k < count(q) && oneRun; ++k) oneRun = q[static_cast<size_t>(k)].flags != 1;
    auto single = [&](int c) {
        return (c == 0 || u[c - 1] != u[c]) && (c + 1 >= nu || u[c + 1] != u[c]);
    };
    // The kept piece after kept piece i, -1 for none.
    auto next = [&](int i) {
        const int k = kept[i];
        int start = -1;
        if (k == nu) {
            if (!oneRun) return -1;
            start = 0;
        } else {
            const int c = cutPartner[k];
            if (c < 0 || !single(k) || !single(c)) return -1;
            start = c + 1;
        }
        return keptAt[static_cast<size_t>(start)];
    };
    TpolyXyValues chains;
    std::vector<bool> used(static_cast<size_t>(m), false);
    for (int i = 0; i < m; ++i) {
        if (used[static_cast<size_t>(i)]) continue;
        used[static_cast<size_t>(i)] = true;
        Txyvalues chain = std::move(results[first + static_cast<size_t>(i)]);
        for (int j = next(i); j >= 0; j = next(j)) {
            if (j == i) {
                chain.back() = chain.front();
                break;
            }
            if (used[static_cast<size_t>(j)]) break;
            used[static_cast<size_t>(j)] = true;
            const Txyvalues& p = results[first + static_cast<size_t>(j)];
            chain.insert(chain.end(), p.begin() + 1, p.end());
        }
        chains.push_back(std::move(chain));
    }
    results.resize(first);
    results.insert(results.end(), std::make_move_iterator(chains.begin()), std::make_move_iterator(chains.end()));
}

void TbufferLite::execute(const Txyvalues& xy, double v, bool closed) {
    this->v = v;
    q.clear();
    results.clear();
    loadLoop(xy, closed);
    makecut(xy);
    if (closed && !results.empty()) {
        const Txyvalues& f = results.front();
        Txyvalues& l = results.back();
        if (results.size() == 1) {
            // One ring: it ends where it starts, its last point the first computed another way.
            const double tol = 1e-12 * (std::fabs(v) + std::fabs(f.front().x) + std::fabs(f.front().y));
            if (l.size() > 2 && std::fabs(l.back().x - f.front().x) <= tol && std::fabs(l.back().y - f.front().y) <= tol)
                l.back() = l.front();
            else if (!(l.back() == l.front()))
                l.push_back(l.front());
        } else if (!(l.back() == f.front()) && !(l.back() == f.back())) {
            l.push_back(f.front());
        }
    }
}

void TbufferLite::execute(const Tpoints& xy, double v, bool closed) {
    resultsi.clear();
    Txyvalues d;
    d.reserve(xy.size());
    for (const TPoint& p : xy) d.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    execute(d, v, closed);
    for (const Txyvalues& r : results) {
        Tpoints c;
        for (const xyrec& p : r) {
            const int x = static_cast<int>(std::nearbyint(p.x)), y = static_cast<int>(std::nearbyint(p.y));
            if (c.empty() || c.back().X != x || c.back().Y != y) c.push_back({x, y});
        }
        if (c.size() >= 2) resultsi.push_back(std::move(c));
    }
}

void TbufferLite::execute(const TpolyXyValues& xy, double v) {
    if (xy.size() == 1 && xy[0].size() == 1) {
        execute(xy[0][0].x, xy[0][0].y, v);
        return;
    }
    this->v = v;
    q.clear();
    results.clear();
    for (const Txyvalues& ring : xy) loadLoop(ring, sharedLineman().closed(ring));
    makecut(xy);
}

void TbufferLite::execute(double x, double y, double v) {
    this->v = v;
    results.clear();
    Txyvalues ring;
    for (int k = 0; k <= 100; ++k) ring.push_back({x + v * std::sin(k * pi / 50), y + v * std::cos(k * pi / 50)});
    results.push_back(std::move(ring));
}

void TbufferLite::executeTorus(const Txyvalues& xy, double v) {
    const bool c = sharedLineman().closed(xy);
    execute(xy, v, c);
    const TpolyXyValues first = results;
    execute(xy, -v, c);
    results.insert(results.end(), first.begin(), first.end());
}

void TbufferLite::ExecuteRoundEnded(const Txyvalues& xy, double v) {
    if (xy.empty()) {
        results.clear();
        return;
    }
    if (std::all_of(xy.begin(), xy.end(), [&](const xyrec& p) { return p == xy[0]; })) {
        this->v = v;
        results.clear();
        Txyvalues ring;
        for (int k = 0; k <= 40; ++k)
            ring.push_back({xy[0].x + v * std::sin(k * pi / 20), xy[0].y + v * std::cos(k * pi / 20)});
        results.push_back(std::move(ring));
        return;
    }
    // Both sides and the ends are one closed run of links (a line there and back, its turns at
    // the ends half circles; a ring's two sides two runs), cut and purged together: a piece of
    // one side can only be judged against the other side's links and the ends.
    TlineMan& lm = sharedLineman();
    const Txyvalues back(xy.rbegin(), xy.rend());
    trace = true;
    if (lm.closed(xy)) {
        execute(TpolyXyValues{xy, back}, std::fabs(v));
    } else {
        Txyvalues there = xy;
        there.insert(there.end(), back.begin() + 1, back.end());
        this->v = std::fabs(v);
        q.clear();
        results.clear();
        loadLoop(there, true);
        makecut(xy);
    }
    trace = false;
    lm.StitchLines(results);
}

void TbufferLite::ExecuteRightLine(const Txyvalues& xy, double v) {
    execute(xy, v, false);
    sharedLineman().StitchLines(results);
}

void TbufferLite::ExecuteLeftLine(const Txyvalues& xy, double v) {
    ExecuteRightLine(Txyvalues(xy.rbegin(), xy.rend()), v);
}

void TbufferLite::ExecuteRightArea(const Txyvalues& xy, double v) {
    const int n = count(xy);
    if (n < 2) {
        execute(xy, v, false);
        return;
    }
    auto normal = [&](const xyrec& p, const xyrec& q, double& nx, double& ny) {
        const double b = trig->arcTan(q.x - p.x, q.y - p.y) + pi / 2;
        nx = std::sin(b);
        ny = std::cos(b);
    };
    double ex = 0, ey = 0, sx = 0, sy = 0;
    normal(xy[n - 2], xy[n - 1], ex, ey);
    normal(xy[0], xy[1], sx, sy);
    execute(xy, v, false);
    Txyvalues closing;
    closing.push_back({xy[n - 1].x + v * ex, xy[n - 1].y + v * ey});
    for (int i = n - 1; i >= 0; --i) closing.push_back(xy[i]);
    closing.push_back({xy[0].x + v * sx, xy[0].y + v * sy});
    results.push_back(std::move(closing));
    sharedLineman().StitchLines(results);
}

void TbufferLite::ExecuteLeftArea(const Txyvalues& xy, double v) {
    ExecuteRightArea(Txyvalues(xy.rbegin(), xy.rend()), v);
}

void TbufferLite::executeClosed(const Txyvalues& xy, double v) {
    if (xy.size() <= 3) return;
    execute(xy, v, true);
    TlineMan& lm = sharedLineman();
    // Within |v|: a negative distance would keep every piece.
    const double d = std::fabs(v) * 0.95;
    TpolyXyValues kept;
    for (const Txyvalues& r : results) {
        double x = 0, y = 0;
        lm.LineMidPoint(x, y, r);
        if (!lm.DistanceLessThan(x, y, xy, d)) kept.push_back(r);
    }
    results = std::move(kept);
    lm.StitchLines(results);
}

// ---- simple offsets and symbol lines ----

namespace {

// The join step of the simple offsets: each segment offset by w to its left (y upwards), an
// inner corner trimmed at the crossing with the previous offset segment, an outer one bevelled.
class TsimpleWalk {
  public:
    TsimpleWalk(Txyvalues& out, bool whole) : out(out), whole(whole) {}

    void join(double x1, double y1, double x2, double y2, double w) {
        const double dx = x2 - x1, dy = y2 - y1;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len == 0) return;
        double a = trig->arcTan(dx, dy);
        const double ox = -dy * w / len, oy = dx * w / len;
        const double sx = x1 + ox, sy = y1 + oy, ex = x2 + ox, ey = y2 + oy;
        bool trimmed = false;
        if (!first) {
            while (a <= prev - 1.001 * pi) a += 2 * pi;
            while (a > prev + 0.999 * pi) a -= 2 * pi;
            const int n = count(out);
            if (a - prev <= 0 && n >= 2 &&
                sharedLineman().linesCross(out[n - 2].x, out[n - 2].y, out[n - 1].x, out[n - 1].y, sx, sy, ex, ey)) {
                out.pop_back();
                put(sharedLineman().fxc, sharedLineman().fyc);
                trimmed = true;
            }
        }
        if (!trimmed) put(sx, sy);
        put(ex, ey);
        prev = a;
        first = false;
    }

    void restart() { first = true; }

    void put(double x, double y) {
        if (whole) {
            x = std::nearbyint(x);
            y = std::nearbyint(y);
        }
        util->add(out, x, y);
    }

  private:
    Txyvalues& out;
    bool whole;
    bool first = true;
    double prev = 0;
};

} // namespace

void TbufferLite::executeSimpleLine(const Tpoints& xy, double v) {
    resultsi.clear();
    resultsi.emplace_back();
    util->allowduplicates = false;
    Txyvalues out;
    TsimpleWalk walk(out, true);
    const int n = count(xy);
    for (int i = 0; i + 1 < n; ++i) walk.join(xy[i].X, xy[i].Y, xy[i + 1].X, xy[i + 1].Y, v);
    walk.restart();
    for (int i = n - 1; i > 0; --i) walk.join(xy[i].X, xy[i].Y, xy[i - 1].X, xy[i - 1].Y, v);
    if (!out.empty()) out.push_back(out.front());
    for (const xyrec& p : out) resultsi.back().push_back({static_cast<int>(p.x), static_cast<int>(p.y)});
}

void TbufferLite::executeSimpleRightLine(const Txyvalues& xy, double v) {
    results.clear();
    results.emplace_back();
    util->allowduplicates = false;
    TsimpleWalk walk(results.back(), false);
    const int n = count(xy);
    if (v >= 0) {
        for (int i = n - 1; i > 0; --i) walk.join(xy[i].x, xy[i].y, xy[i - 1].x, xy[i - 1].y, v);
        std::reverse(results.back().begin(), results.back().end());
    } else {
        for (int i = 0; i + 1 < n; ++i) walk.join(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, -v);
    }
}

void TbufferLite::executeSimpleRightArea(const Txyvalues& xy, double v) {
    results.clear();
    results.emplace_back();
    util->allowduplicates = false;
    Txyvalues& out = results.back();
    TsimpleWalk walk(out, false);
    const int n = count(xy);
    if (v >= 0) {
        for (int i = n - 1; i > 0; --i) walk.join(xy[i].x, xy[i].y, xy[i - 1].x, xy[i - 1].y, v);
        for (int i = 0; i < n; ++i) util->add(out, xy[i].x, xy[i].y);
    } else {
        for (int i = 0; i + 1 < n; ++i) walk.join(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, -v);
        for (int i = n - 1; i >= 0; --i) util->add(out, xy[i].x, xy[i].y);
    }
    if (!out.empty()) out.push_back(out.front());
}

void TbufferLite::symbolLine(const Txyvalues& xy, double step) {
    pendingcnt = 0;
    // A step that does not advance would place symbols without end.
    if (!(step > 0)) return;
    double c = 0;
    for (int i = 0; i + 1 < count(xy); ++i) {
        const double x1 = xy[i].x, y1 = xy[i].y, x2 = xy[i + 1].x, y2 = xy[i + 1].y;
        const double d = trig->getdistance(x1, y1, x2, y2);
        pendingRot = trig->arcTan(y2 - y1, x2 - x1);
        while (c < d) {
            pendingx = x1 + c / d * (x2 - x1);
            pendingy = y1 + c / d * (y2 - y1);
            if (onSymbol) onSymbol(this);
            ++pendingcnt;
            c += step;
        }
        c -= d;
    }
}

void TbufferLite::symbolLine(const Tpoints& xy, double step) {
    Txyvalues d;
    d.reserve(xy.size());
    for (const TPoint& p : xy) d.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    symbolLine(d, step);
}
