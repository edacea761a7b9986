// Overlap classes of rings, identity of chains and shared edges.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace r_Geom_internal;

// ---- overlap, identity and shared edges ----

namespace {

// Which sides of ring `to` the outline `from` runs on: bit 1 some of it lies inside, bit 2 some
// outside; stretches along to's border count for neither. Each segment of from is cut where to's
// outline meets it (to's vertices on it and proper crossings) and each piece is tested at its
// middle: a segment that passes through one of to's vertices, or runs along to's border for part
// of its length, has pieces on either side that its own midpoint does not tell. tree, when given,
// holds to's segments; side(x, y) is 1 inside to, 0 outside, -1 on its border. The search stops
// once both sides are seen.
template <class Side>
int sidesAlong(TlineMan& lm, const Txyvalues& from, const Txyvalues& to, const TsegTree* tree, Side&& side) {
    const double eq = trig->equality;
    const int nf = count(from) - 1, nt = count(to) - 1;
    int seen = 0;
    std::vector<double> at;
    std::vector<int> all, near;
    if (!tree)
        for (int k = 0; k < nt; ++k) all.push_back(k);
    for (int i = 0; i < nf && seen != 3; ++i) {
        const xyrec& p = from[i];
        const xyrec& q = from[i + 1];
        const double dx = q.x - p.x, dy = q.y - p.y;
        at.assign({0.0, 1.0});
        if (dx != 0 || dy != 0) {
            if (tree)
                tree->query(std::min(p.x, q.x) - eq, std::min(p.y, q.y) - eq, std::max(p.x, q.x) + eq,
                            std::max(p.y, q.y) + eq, near);
            for (const int k : tree ? near : all) {
                for (const xyrec* v : {&to[k], &to[k + 1]}) {
                    double u = 0, xc = 0, yc = 0;
                    if (lm.DistanceTo(v->x, v->y, p.x, p.y, q.x, q.y, u, xc, yc) <= eq && u > 0 && u < 1)
                        at.push_back(u);
                }
                int status = 0;
                if (lm.linesCross(p.x, p.y, q.x, q.y, to[k].x, to[k].y, to[k + 1].x, to[k + 1].y, status) &&
                    (status & 2) == 0 && lm.u1 > 0 && lm.u1 < 1)
                    at.push_back(lm.u1);
            }
            std::sort(at.begin(), at.end());
        }
        for (size_t j = 0; j + 1 < at.size() && seen != 3; ++j) {
            if (!(at[j + 1] > at[j])) continue;
            const double m = (at[j] + at[j + 1]) / 2;
            const int s = side(p.x + dx * m, p.y + dy * m);
            if (s == 1)
                seen |= 1;
            else if (s == 0)
                seen |= 2;
        }
    }
    return seen;
}

} // namespace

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
    // The outlines' sides are told by the middles of a's segments and, where the outlines cross,
    // the crossings; but a ring inside b that runs along one of b's edges (a lake on the coast), or
    // passes through one of b's vertices, has middles on b's border and meets b where nothing
    // crosses properly. So the pieces of a's segments between the points where b's outline meets
    // them are tested instead (for outlines that only cross, the same answer): some inside and some
    // outside is a cut, inside only is a in b; a ring all along b's border counts as outside. Then
    // b's outline is tested against a closed a the same way. Long rings go through a box tree.
    const bool indexed = static_cast<double>(na) * nb >= indexPairs && !assumeBounds;
    std::unique_ptr<TsegTree> treeB;
    if (indexed) treeB = std::make_unique<TsegTree>(b);
    std::vector<int> cand;
    const int aSides = sidesAlong(*this, a, b, treeB.get(), [&](double x, double y) {
        if (!indexed) return crossingTest(x, y, b, nullptr);
        const double eq = trig->equality;
        treeB->query(x - eq, -std::numeric_limits<double>::infinity(), x + eq, y + eq, cand);
        return crossingTest(x, y, b, &cand);
    });
    if (aSides == 3) return overlap_cut;
    if (aSides == 1) return overlap_ainb;
    if (!aClosed) return overlap_none;
    std::unique_ptr<TsegTree> treeA;
    if (indexed) treeA = std::make_unique<TsegTree>(a);
    TringIndex sideOfA(a);
    const int bSides =
        sidesAlong(*this, b, a, treeA.get(), [&](double x, double y) { return sideOfA.side(x, y); });
    if (bSides == 3) return overlap_cut;
    return bSides == 1 ? overlap_bina : overlap_none;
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

namespace {

// The largest coordinate's size, for the cells of a TpointCells.
double scaleOf(const Txyvalues& xy) {
    double s = 0;
    for (const xyrec& p : xy)
        if (std::isfinite(p.x) && std::isfinite(p.y)) s = std::max({s, std::fabs(p.x), std::fabs(p.y)});
    return s;
}

} // namespace

bool TlineMan::SelfAdjacent(Txyvalues& xy, TiList& links) const {
    links.clear();
    const int n = count(xy);
    if (n < 3) return false;
    // Each segment i, in order, pairs with the last segment j (i < j) not yet paired that runs back
    // over it. The segments are found by their first points through cells of the tolerance (a scan
    // of the chain for every segment cost the square of the points); a segment whose first point is
    // moved is entered again at its new place.
    const double tol = trig->equality;
    TpointCells starts(tol, scaleOf(xy));
    for (int j = 0; j + 1 < n; ++j) starts.add(j, xy[j]);
    std::vector<char> linked(static_cast<size_t>(n), 0);
    for (int i = 0; i <= n - 3; ++i) {
        if (linked[i]) continue;
        int best = -1;
        starts.near(xy[i + 1], [&](int j) {
            if (j <= i || j > n - 2 || j <= best || linked[j]) return;
            if (equal(xy[i], xy[j + 1]) && equal(xy[i + 1], xy[j])) best = j;
        });
        if (best < 0) continue;
        xy[best] = xy[i + 1];
        xy[best + 1] = xy[i];
        starts.add(best, xy[best]);
        if (best + 1 < n - 1) starts.add(best + 1, xy[best + 1]);
        linked[i] = linked[best] = 1;
        links.push_back(i);
        links.push_back(best);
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
    // Each point of a gets the first point of b within tol: b's points are found through cells of
    // the tolerance (a scan of b for every point of a cost the product of the two).
    TiList index(static_cast<size_t>(na), -1);
    const bool plain = static_cast<double>(na) * nb < indexPairs;
    TpointCells cells(tol, std::max(scaleOf(a), scaleOf(b)));
    if (!plain)
        for (int k = 0; k < nb; ++k) cells.add(k, b[k]);
    for (int i = 0; i < na; ++i) {
        if (checkBounds && !trig->inBox(a[i].x, a[i].y, bx1, by1, bx2, by2)) continue;
        if (plain) {
            index[i] = util->indexOf(b, a[i].x, a[i].y, tol);
            continue;
        }
        int first = -1;
        cells.near(a[i], [&](int k) {
            if ((first < 0 || k < first) && std::fabs(b[k].x - a[i].x) <= tol &&
                std::fabs(b[k].y - a[i].y) <= tol)
                first = k;
        });
        index[i] = first;
    }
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
        // Each ring's box measured once: the chain form measures both boxes for every pair, a cost
        // of the product of the rings and the points. A pair whose boxes (enlarged by the
        // tolerance) do not meet shares no edge, as the chain form finds.
        const double tol = trig->equality;
        auto boxesOf = [&](const TpolyXyValues& rings) {
            std::vector<xybox> out(rings.size());
            for (size_t r = 0; r < rings.size(); ++r)
                if (!rings[r].empty()) bounds(out[r].x1, out[r].y1, out[r].x2, out[r].y2, rings[r]);
            return out;
        };
        const std::vector<xybox> boxA = boxesOf(a), boxB = boxesOf(b);
        for (int i = 0; i < count(a); ++i)
            for (int j = 0; j < count(b); ++j) {
                const xybox &p = boxA[static_cast<size_t>(i)], &q = boxB[static_cast<size_t>(j)];
                if (a[i].empty() || b[j].empty() ||
                    !trig->BoxesIntersect(p.x1 - tol, p.y1 - tol, p.x2 + tol, p.y2 + tol, q.x1 - tol,
                                          q.y1 - tol, q.x2 + tol, q.y2 + tol))
                    continue;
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
    double na = 0, nb = 0, scale = 0;
    for (const Txyvalues& r : a) na += static_cast<double>(r.size()), scale = std::max(scale, scaleOf(r));
    for (const Txyvalues& r : b) nb += static_cast<double>(r.size()), scale = std::max(scale, scaleOf(r));
    if (na * nb < indexPairs) {
        for (const Txyvalues& ra : a)
            for (int i = 0; i + 1 < count(ra); ++i)
                for (const Txyvalues& rb : b)
                    for (int k = 0; k + 1 < count(rb); ++k)
                        if (equal(ra[i], rb[k + 1]) && equal(ra[i + 1], rb[k])) return true;
        return false;
    }
    // b's segments by their first points, each numbered across the rings.
    TpointCells starts(trig->equality, scale);
    std::vector<std::pair<int, int>> segment;
    for (int r = 0; r < count(b); ++r)
        for (int k = 0; k + 1 < count(b[r]); ++k) {
            starts.add(static_cast<int>(segment.size()), b[r][k]);
            segment.push_back({r, k});
        }
    for (const Txyvalues& ra : a)
        for (int i = 0; i + 1 < count(ra); ++i) {
            bool found = false;
            starts.near(ra[i + 1], [&](int s) {
                const Txyvalues& rb = b[static_cast<size_t>(segment[static_cast<size_t>(s)].first)];
                const int k = segment[static_cast<size_t>(s)].second;
                if (!found && equal(ra[i], rb[k + 1]) && equal(ra[i + 1], rb[k])) found = true;
            });
            if (found) return true;
        }
    return false;
}
