// Self-crossings of chains and rings, cut points put into a chain, loops cut out of a chain.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace r_Geom_internal;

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
