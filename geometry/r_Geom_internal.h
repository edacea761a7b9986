#pragma once
// Inside r_Geom's own sources only: the helpers that several of its concerns share.
#include "r_Geom.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace r_Geom_internal {

constexpr double pi = std::numbers::pi;

inline int count(const Txyvalues& xy) {
    return static_cast<int>(xy.size());
}
inline int count(const Tpoints& xy) {
    return static_cast<int>(xy.size());
}
inline int count(const TpolyXyValues& xy) {
    return static_cast<int>(xy.size());
}

// Positions along a chain are vertex + fraction; Trunc and Frac keep the sign.
inline double fracOf(double v) {
    return v - std::trunc(v);
}

// A real as the nearest integer (halves to even) for pixel and index results: NaN gives 0 and a
// value past the range of int the range's end, where a plain conversion is undefined.
inline int roundToInt(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0)));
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

    // Segments whose boxes meet the box of the segment pq widened by m, taken only from the cells
    // that pq widened by m passes through (row by row, the stretch of pq within m of the row), each
    // once, in no particular order: every segment that comes within m of pq is among them, and a
    // long slanted pq does not gather the segments of its whole box.
    void querySegment(const xyrec& p, const xyrec& q, double m, std::vector<int>& out) const {
        out.clear();
        if (!made_) return;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
            !std::isfinite(m)) {
            for (int k = 0; k < nseg; ++k) out.push_back(k);
            return;
        }
        if (seen.size() != segs.size() || ++tick == 0) {
            seen.assign(segs.size(), 0);
            tick = 1;
        }
        const double ylo = std::min(p.y, q.y), yhi = std::max(p.y, q.y);
        const double xlo = std::min(p.x, q.x) - m, xhi = std::max(p.x, q.x) + m;
        const boxrec wide = {xlo, yhi + m, xhi, ylo - m};
        if (xhi < ox || yhi + m < oy || xlo > ox + nx * cs || ylo - m > oy + ny * cs) return;
        int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
        cellRange(wide, cx1, cy1, cx2, cy2);
        constexpr double inf = std::numeric_limits<double>::infinity();
        const double dx = q.x - p.x, dy = q.y - p.y;
        for (int cy = cy1; cy <= cy2; ++cy) {
            const double bandLo = cy == 0 ? -inf : oy + cy * cs, bandHi = cy == ny - 1 ? inf : oy + (cy + 1) * cs;
            const double r0 = std::max(ylo, bandLo - m), r1 = std::min(yhi, bandHi + m);
            double a = xlo, b = xhi;
            if (dy != 0 && r0 <= r1) {
                const double xa = p.x + (r0 - p.y) * (dx / dy), xb = p.x + (r1 - p.y) * (dx / dy);
                a = std::max(xlo, std::min(xa, xb) - m);
                b = std::min(xhi, std::max(xa, xb) + m);
            }
            // A cell more each way against the rounding of the stretch.
            const int from = std::max(cx1, cellOf(a, ox, nx) - 1), to = std::min(cx2, cellOf(b, ox, nx) + 1);
            for (int cx = from; cx <= to; ++cx) {
                const size_t c = static_cast<size_t>(cy) * nx + cx;
                for (int e = start[c]; e < start[c + 1]; ++e) {
                    const int k = items_[static_cast<size_t>(e)];
                    unsigned& mark = seen[static_cast<size_t>(k)];
                    if (mark == tick) continue;
                    mark = tick;
                    const boxrec& s = segs[static_cast<size_t>(k)];
                    if (s.left <= wide.right && wide.left <= s.right && s.bottom <= wide.top && wide.bottom <= s.top)
                        out.push_back(k);
                }
            }
        }
    }

  private:
    int nseg = 0;
    bool made_ = false;
    mutable std::vector<unsigned> seen; // querySegment's marks, tick the present query's
    mutable unsigned tick = 0;
    std::vector<boxrec> segs;
    double ox = 0, oy = 0, cs = 1;
    int nx = 0, ny = 0;
    std::vector<int> start, items_;

    [[nodiscard]] int cellOf(double v, double o, int n) const {
        const double c = std::floor((v - o) / cs);
        return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(n - 1)));
    }

    // Cells from the one holding the box's lower corner to the one holding its upper corner,
    // computed alike for segments and queries, so boxes that meet share a cell.
    void cellRange(const boxrec& b, int& cx1, int& cy1, int& cx2, int& cy2) const {
        cx1 = cellOf(b.left, ox, nx);
        cx2 = cellOf(b.right, ox, nx);
        cy1 = cellOf(b.bottom, oy, ny);
        cy2 = cellOf(b.top, oy, ny);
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

    // Every segment that comes within m of the segment pq, and others, each once, in no order.
    void querySegment(const xyrec& p, const xyrec& q, double m, std::vector<int>& out) const {
        if (tree)
            tree->query(std::min(p.x, q.x) - m, std::min(p.y, q.y) - m, std::max(p.x, q.x) + m,
                        std::max(p.y, q.y) + m, out);
        else
            grid.querySegment(p, q, m, out);
    }

  private:
    TsegGrid grid;
    std::unique_ptr<TsegTree> tree;
};

struct xybox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Points by the cells of a grid at least four tolerances wide, for the questions "which points lie
// within tol of this one, in x and in y" that a scan of the whole list answers at the cost of the
// list. near gives every point entered in the cells round the asked one (and points it could not
// place: not finite), each as often as it was entered, in no order: the caller compares the
// coordinates themselves, so a point entered again after it moved is found at its new place.
class TpointCells {
  public:
    TpointCells(double tol, double scale) {
        const double t = std::isfinite(tol) && tol > 0 ? tol : 0;
        cs = std::max({4 * t, 1e-9 * (std::isfinite(scale) ? std::fabs(scale) : 0), 1e-300});
    }
    void add(int index, const xyrec& p) {
        int64_t cx = 0, cy = 0;
        if (!cellOf(p, cx, cy)) {
            loose.push_back(index);
            return;
        }
        cells[key(cx, cy)].push_back(index);
    }
    template <class Visit> void near(const xyrec& p, Visit visit) const {
        for (const int i : loose) visit(i);
        int64_t cx = 0, cy = 0;
        if (!cellOf(p, cx, cy)) return;
        for (int64_t x = cx - 1; x <= cx + 1; ++x)
            for (int64_t y = cy - 1; y <= cy + 1; ++y) {
                const auto at = cells.find(key(x, y));
                if (at != cells.end())
                    for (const int i : at->second) visit(i);
            }
    }

  private:
    double cs;
    std::unordered_map<uint64_t, std::vector<int>> cells;
    std::vector<int> loose;

    bool cellOf(const xyrec& p, int64_t& cx, int64_t& cy) const {
        const double fx = std::floor(p.x / cs), fy = std::floor(p.y / cs);
        if (!(std::fabs(fx) < 4e15) || !(std::fabs(fy) < 4e15)) return false;
        cx = static_cast<int64_t>(fx);
        cy = static_cast<int64_t>(fy);
        return true;
    }
    static uint64_t key(int64_t x, int64_t y) {
        return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(y);
    }
};

// Boxes entered in the cells of a grid that they cover, so that the boxes near a box are found
// without testing every one. The grid has about sqrt(n) x sqrt(n) cells over the finite boxes it is
// spanned over; a box with a coordinate that is not finite, or one over more than 64 cells, is kept
// apart as wide and offered to every query, as is every box when no box was finite (no cells).
class TboxCells {
  public:
    void span(const std::vector<xybox>& boxes) {
        double X1 = INFINITY, Y1 = INFINITY, X2 = -INFINITY, Y2 = -INFINITY;
        for (const xybox& b : boxes)
            if (finite(b)) {
                X1 = std::min(X1, b.x1), Y1 = std::min(Y1, b.y1);
                X2 = std::max(X2, b.x2), Y2 = std::max(Y2, b.y2);
            }
        if (!(X1 <= X2)) return;
        side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(boxes.size()))), 1, 1024);
        ox = X1, oy = Y1;
        cw = (X2 - X1) / side, ch = (Y2 - Y1) / side;
        cells.resize(static_cast<size_t>(side) * side);
    }
    [[nodiscard]] bool made() const { return !cells.empty(); }
    static bool finite(const xybox& b) {
        return std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) && std::isfinite(b.y2);
    }
    // The columns c1-c2 and rows r1-r2 of the cells a box covers (one taken as within the grid).
    void cellsOf(const xybox& b, int& c1, int& r1, int& c2, int& r2) const {
        c1 = cellOf(b.x1, ox, cw), c2 = cellOf(b.x2, ox, cw);
        r1 = cellOf(b.y1, oy, ch), r2 = cellOf(b.y2, oy, ch);
    }
    void enter(int j, const xybox& b) {
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        if (made() && finite(b)) cellsOf(b, c1, r1, c2, r2);
        if (!made() || !finite(b) || (c2 - c1 + 1) * (r2 - r1 + 1) > mostCells) {
            wide.push_back(j);
            return;
        }
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) cells[static_cast<size_t>(r) * side + c].push_back(j);
    }
    // Each box entered in the cells of columns c1-c2 and rows r1-r2, row by row, then each wide box;
    // a box over several of those cells comes once for each.
    template <class F> void each(int c1, int r1, int c2, int r2, F&& f) const {
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                for (const int j : cells[static_cast<size_t>(r) * side + c]) f(j);
        for (const int j : wide) f(j);
    }

  private:
    static constexpr int mostCells = 64;
    int side = 1;
    double ox = 0, oy = 0, cw = 0, ch = 0;
    std::vector<std::vector<int>> cells;
    std::vector<int> wide;

    int cellOf(double v, double o, double w) const {
        const double k = w > 0 ? std::floor((v - o) / w) : 0;
        return k != k ? 0 : static_cast<int>(std::clamp(k, 0.0, static_cast<double>(side - 1)));
    }
};

// The chains of a set that grows by pieces of its own chains, found by their boxes through a grid
// of cells (made over the boxes the set starts with), so that cutting two sets of chains at each
// other does not search every pair. A box with a coordinate that is not finite, or one over many
// cells, is offered to every query.
class TpieceBoxes {
  public:
    explicit TpieceBoxes(const TpolyXyValues& chains) {
        for (const Txyvalues& c : chains) boxes.push_back(boxOf(c));
        grid.span(boxes);
        for (int j = 0; j < static_cast<int>(boxes.size()); ++j) grid.enter(j, boxes[static_cast<size_t>(j)]);
    }

    // Chain j is now the first piece of what it was: its box shrinks (it stays in the cells of the
    // larger box, which hold the smaller one).
    void shrink(int j, const Txyvalues& c) {
        const xybox b = boxOf(c);
        if (TboxCells::finite(b) && TboxCells::finite(boxes[static_cast<size_t>(j)]))
            boxes[static_cast<size_t>(j)] = b;
    }

    // A piece of a chain, appended to the set with a box of its own (the pieces of a chain that
    // crosses the whole field are small).
    void addPiece(const Txyvalues& c) {
        boxes.push_back(boxOf(c));
        grid.enter(static_cast<int>(boxes.size()) - 1, boxes.back());
    }

    // The chains below `below` whose boxes come within `margin` of the box of `c` (all of them when
    // either box is not finite), descending.
    void meeting(const Txyvalues& c, double margin, int below, std::vector<int>& out) const {
        out.clear();
        const xybox q = boxOf(c);
        auto near = [&](int j) {
            const xybox& b = boxes[static_cast<size_t>(j)];
            return !TboxCells::finite(q) || !TboxCells::finite(b) ||
                   !(b.x1 > q.x2 + margin || q.x1 > b.x2 + margin || b.y1 > q.y2 + margin ||
                     q.y1 > b.y2 + margin);
        };
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        if (!grid.made() || !TboxCells::finite(q) ||
            (grid.cellsOf({q.x1 - margin, q.y1 - margin, q.x2 + margin, q.y2 + margin}, c1, r1, c2, r2),
             static_cast<double>(c2 - c1 + 1) * (r2 - r1 + 1) >= static_cast<double>(below))) {
            for (int j = below - 1; j >= 0; --j)
                if (near(j)) out.push_back(j);
            return;
        }
        grid.each(c1, r1, c2, r2, [&](int j) {
            if (j < below) out.push_back(j);
        });
        std::sort(out.begin(), out.end(), std::greater<int>());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        out.erase(std::remove_if(out.begin(), out.end(), [&](int j) { return !near(j); }), out.end());
    }

  private:
    std::vector<xybox> boxes;
    TboxCells grid;

    // The box of a chain's points; NaN in every corner when a point is not finite, so that the box
    // counts as not finite.
    static xybox boxOf(const Txyvalues& c) {
        xybox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const xyrec& p : c) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {NAN, NAN, NAN, NAN};
            b.x1 = std::min(b.x1, p.x), b.y1 = std::min(b.y1, p.y);
            b.x2 = std::max(b.x2, p.x), b.y2 = std::max(b.y2, p.y);
        }
        return b;
    }
};

// Below this many segment pairs a plain loop is quicker than building an index.
constexpr double indexPairs = 4096;

// Positions put in ascending order as one sorted insertion after another leaves them (equal values
// in the order they came; NaNs, which no comparison places, last in theirs), each value once with
// unique. One sort: a sorted insertion scans the list, a cost of the square of the values.
inline void sortPositions(Tdlist& v, bool unique = false) {
    const auto numbers = std::stable_partition(v.begin(), v.end(), [](double d) { return !std::isnan(d); });
    std::stable_sort(v.begin(), numbers);
    if (unique) v.erase(std::unique(v.begin(), v.end(), [](double a, double b) { return a == b; }), v.end());
}

inline xyrec pointAt(const xyrec& p, const xyrec& q, double u) {
    return {p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)};
}

// r_Geom.cpp
std::string numberText(double v);

// r_Geom_intersect.cpp
TlineMan& sharedLineman();

// r_Geom_contain.cpp
// 1 inside the ring, 0 outside, -1 on its border (within the equality).
int crossingTest(double x, double y, const Txyvalues& xy, const std::vector<int>* candidates);
bool inLoopIndexed(double x, double y, const Txyvalues& xy, const TsegTree& tree, std::vector<int>& cand);

// crossingTest for many points against one ring. The test looks down from the point: only the
// segments whose boxes meet the strip from x - eq to x + eq below y + eq can decide. The ring's
// segments are kept in vertical slabs, each segment in the slabs its x range (widened by eq)
// meets, each slab's segments by their lowest y, so a question reads one slab up to its point.
// A ring whose segments would fill the slabs many times over (long segments across it) is
// searched through its segment tree; a small ring, or one asked once, is tested plainly. The
// ring is read, not copied, and the answers are those of crossingTest at the equality the
// index was made with (another equality is answered plainly).
class TringIndex {
  public:
    explicit TringIndex(const Txyvalues& ring) : xy(ring) {}
    int side(double x, double y);
    [[nodiscard]] const Txyvalues& ring() const { return xy; }

  private:
    struct item {
        double miny;
        int k;
    };
    const Txyvalues& xy;
    int asked = 0;
    bool made = false, plain = false;
    double eq = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, ox = 0, cw = 1;
    int slabs = 0;
    std::vector<int> start;
    std::vector<item> items;
    std::unique_ptr<TsegTree> tree;
    std::vector<int> cand;

    void make();
    [[nodiscard]] int slabOf(double x) const {
        const double c = std::floor((x - ox) / cw);
        return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(slabs - 1)));
    }
};
// The same for a polygon with holes: -1 on the border of any of its rings.
int polygonSide(double x, double y, const TpolyXyValues& poly);

// Which side of an area a chain from border to border lies on, by the midpoint of its first
// segment (side: 1 inside, 0 outside, -1 on the border). A chain's first segment may run along the
// border it starts on, within the equality, so that its midpoint tells nothing: then the first
// midpoint off the border tells. -1 when every midpoint lies on the border.
template <class Side> int chainSide(const Txyvalues& chain, Side&& side) {
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        const int s = side((chain[i].x + chain[i + 1].x) / 2, (chain[i].y + chain[i + 1].y) / 2);
        if (s >= 0) return s;
    }
    return -1;
}

// r_Geom_polygon.cpp
// MakeManifold of a ring through a list of the loops' parts; false (results empty) where it does
// not take the chains. Without closed chains, parity gives each polygon's side: polygons of equal
// parity lie on the same side of every chain.
// With side (1 a polygon is kept, 0 not, -1 it cannot tell), and no closed chains, only the
// polygons on the side of the first one that side tells are made (none when it tells none), and
// chosen says so; otherwise all are made and chosen is false.
using TpolygonSide = std::function<int(const TpolyXyValues&)>;
bool manifoldOfRing(TlineMan& lm, const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results,
                    std::vector<char>* parity, const TpolygonSide* side = nullptr, bool* chosen = nullptr);

} // namespace r_Geom_internal
