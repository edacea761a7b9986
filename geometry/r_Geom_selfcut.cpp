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

namespace {

// The stretch two segments on one line share, as fractions along A (P1-P2) from the feet of P3
// and P4 and along B (P3-P4) from those of P1 and P2, each range cut to 0..1 and ascending.
// False when they share no stretch of some length.
bool sharedStretch(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4, double (&a)[2],
                   double (&b)[2]) {
    const double dx = p2.x - p1.x, dy = p2.y - p1.y, ex = p4.x - p3.x, ey = p4.y - p3.y;
    const double la = dx * dx + dy * dy, lb = ex * ex + ey * ey;
    if (!(la > 0) || !(lb > 0)) return false;
    const double t3 = ((p3.x - p1.x) * dx + (p3.y - p1.y) * dy) / la;
    const double t4 = ((p4.x - p1.x) * dx + (p4.y - p1.y) * dy) / la;
    const double s1 = ((p1.x - p3.x) * ex + (p1.y - p3.y) * ey) / lb;
    const double s2 = ((p2.x - p3.x) * ex + (p2.y - p3.y) * ey) / lb;
    a[0] = std::max(0.0, std::min(t3, t4));
    a[1] = std::min(1.0, std::max(t3, t4));
    b[0] = std::max(0.0, std::min(s1, s2));
    b[1] = std::min(1.0, std::max(s1, s2));
    return a[1] > a[0] && b[1] > b[0];
}

// Where two segments meet, as positions along each (up to two on each): at the crossing that
// linesCross reports; for segments on one line, at the ends of the stretch they share (linesCross
// gives the ends of one segment along the other there, which are no positions on the second); and,
// with sharedEnds, where the segments end at one point exactly (linesCross leaves those out: the
// segments of a chain meet so at every vertex). False where they do not meet.
struct Tmeeting {
    int n = 0;
    double a[2] = {0, 0}, b[2] = {0, 0};
};

bool meeting(TlineMan& lm, const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4,
             bool sharedEnds, Tmeeting& m) {
    int status = 0;
    const bool crossed = lm.linesCross(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, status);
    const bool collinear = crossed && (status & 2);
    if (crossed && !collinear) {
        m.n = 1;
        m.a[0] = lm.u1;
        m.b[0] = lm.u2;
        return true;
    }
    if (!crossed && !(sharedEnds && (status & 0xF00))) return false;
    // A shared end of two segments that also run along one line shares the stretch.
    if (sharedStretch(p1, p2, p3, p4, m.a, m.b)) {
        const double dx = p2.x - p1.x, dy = p2.y - p1.y, ex = p4.x - p3.x, ey = p4.y - p3.y;
        const double d = ey * dx - ex * dy;
        const double eq = trig->equality;
        const double lenA = trig->getdistance(p1.x, p1.y, p2.x, p2.y),
                     lenB = trig->getdistance(p3.x, p3.y, p4.x, p4.y);
        if (collinear || d == 0 || std::fabs(d) < eq * std::min(1.0, lenA * lenB)) {
            m.n = 2;
            return true;
        }
    }
    if (collinear) return false;
    m.n = 1;
    m.a[0] = lm.u1;
    m.b[0] = lm.u2;
    return true;
}

// Whether segments i < j of the chain are neighbours across a run of repeated points (every point
// from i + 1 to j the same), or, round a closed chain, across its closing point: there they meet
// where the chain runs on, not where it comes back. run[k] is the first index of point k's run of
// equal points.
bool joinedByRepeats(const Txyvalues& xy, const std::vector<int>& run, int i, int j) {
    const int n = count(xy);
    if (run[static_cast<size_t>(j)] <= i + 1) return true;
    return xy[0] == xy[static_cast<size_t>(n) - 1] && run[static_cast<size_t>(n) - 1] <= j + 1 &&
           run[static_cast<size_t>(i)] == 0;
}

std::vector<int> repeatRuns(const Txyvalues& xy) {
    std::vector<int> run(xy.size());
    for (size_t k = 0; k < xy.size(); ++k)
        run[k] = k > 0 && xy[k] == xy[k - 1] ? run[k - 1] : static_cast<int>(k);
    return run;
}

// Sets the shared utility's duplicate rule for one operation and puts the caller's back however it
// ends.
class TduplicatesScope {
  public:
    explicit TduplicatesScope(bool allow) : saved(util->allowduplicates) { util->allowduplicates = allow; }
    ~TduplicatesScope() { util->allowduplicates = saved; }
    TduplicatesScope(const TduplicatesScope&) = delete;
    TduplicatesScope& operator=(const TduplicatesScope&) = delete;

  private:
    bool saved;
};

} // namespace

bool TlineMan::selfCuts(const Txyvalues& xy) {
    const int n = count(xy);
    if (n < 4) return false;
    const bool isClosed = closed(xy);
    const std::vector<int> run = repeatRuns(xy);
    bool result = false;
    // Pairs whose boxes do not meet cannot cross unless the box test is off. A chain that comes
    // back to one of its vertices exactly meets itself there, as it does where it touches a
    // segment.
    auto visit = [&](int i, int j) {
        Tmeeting m;
        if (!meeting(*this, xy[i], xy[i + 1], xy[j], xy[j + 1], true, m)) return false;
        if (i == 0 && j == n - 2 && isClosed) return false;
        if (m.n == 1 && (m.a[0] == 0 || m.a[0] == 1) && (m.b[0] == 0 || m.b[0] == 1) &&
            joinedByRepeats(xy, run, i, j))
            return false;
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
    const std::vector<int> run = repeatRuns(xy);
    // Positions at the closing point of a ring (0 and count - 1) add nothing.
    auto put = [&](double p) {
        if (p > 0 && p < n - 1) u.push_back(p);
    };
    auto visit = [&](int i, int j) {
        Tmeeting m;
        if (!meeting(*this, xy[i], xy[i + 1], xy[j], xy[j + 1], true, m)) return false;
        if (m.n == 1 && (m.a[0] == 0 || m.a[0] == 1) && (m.b[0] == 0 || m.b[0] == 1) &&
            joinedByRepeats(xy, run, i, j))
            return false;
        for (int k = 0; k < m.n; ++k) put(i + m.a[k]);
        for (int k = 0; k < m.n; ++k) put(j + m.b[k]);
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
    // A long ring's segments are found through its index: the segments whose boxes meet, in
    // ascending order, as the plain loop over them.
    std::vector<std::unique_ptr<TsegIndex>> index(xy.size());
    std::vector<int> cand;
    for (int j = 0; j < count(xy); ++j)
        for (int k = j + 1; k < count(xy); ++k) {
            const xybox& bj = boxes[j];
            const xybox& bk = boxes[k];
            if (!trig->BoxesIntersect(bj.x1, bj.y1, bj.x2, bj.y2, bk.x1, bk.y1, bk.x2, bk.y2)) continue;
            const Txyvalues& rj = xy[j];
            const Txyvalues& rk = xy[k];
            const bool indexed = static_cast<double>(count(rj)) * count(rk) >= indexPairs;
            if (indexed && !index[static_cast<size_t>(k)])
                index[static_cast<size_t>(k)] = std::make_unique<TsegIndex>(rk);
            for (int l = 0; l + 1 < count(rj); ++l) {
                const double lx1 = std::min(rj[l].x, rj[l + 1].x), lx2 = std::max(rj[l].x, rj[l + 1].x);
                const double ly1 = std::min(rj[l].y, rj[l + 1].y), ly2 = std::max(rj[l].y, rj[l + 1].y);
                if (!trig->BoxesIntersect(lx1, ly1, lx2, ly2, bk.x1, bk.y1, bk.x2, bk.y2)) continue;
                auto test = [&](int m) {
                    const double mx1 = std::min(rk[m].x, rk[m + 1].x), mx2 = std::max(rk[m].x, rk[m + 1].x);
                    const double my1 = std::min(rk[m].y, rk[m + 1].y), my2 = std::max(rk[m].y, rk[m + 1].y);
                    if (!trig->BoxesIntersect(mx1, my1, mx2, my2, lx1, ly1, lx2, ly2)) return;
                    Tmeeting meet;
                    if (!meeting(*this, rj[l], rj[l + 1], rk[m], rk[m + 1], false, meet)) return;
                    for (int e = 0; e < meet.n; ++e) u[j].push_back(l + meet.a[e]);
                    for (int e = 0; e < meet.n; ++e) u[k].push_back(m + meet.b[e]);
                    result = true;
                };
                if (indexed) {
                    index[static_cast<size_t>(k)]->query(lx1, ly1, lx2, ly2, cand);
                    for (const int m : cand) test(m);
                } else {
                    for (int m = 0; m + 1 < count(rk); ++m) test(m);
                }
            }
        }
    assumeBounds = false;
    // Each ring's positions ascending, equal values in the order found (one sorted insertion
    // after another, each a scan of the list, made the cost grow with the square of the crossings).
    for (Tdlist& l : u) std::stable_sort(l.begin(), l.end());
    return result;
}

void TlineMan::applySelfCuts(Txyvalues& xy, const Tdlist& u) const {
    // The points go in from the last position to the first, each after its vertex; a later cut on
    // the same segment shortens it, so an earlier position's fraction is taken on what is left:
    // fraction g before a cut at f > 0 becomes g / f of the segment from the vertex to that cut's
    // point. Built in one pass (inserting one by one moved the chain's tail for every point and
    // rescaled the earlier positions for every cut: a cost of the square of the cuts).
    const int n = count(xy);
    // The positions of each vertex's segment, in their order in u (ascending as u is).
    std::vector<std::vector<double>> on(static_cast<size_t>(std::max(n, 0)));
    for (const double p : u) {
        if (!(p > -1) || !(p < n)) continue;
        const int v = static_cast<int>(std::trunc(p));
        if (v < 0 || v >= n) continue;
        on[static_cast<size_t>(v)].push_back(fracOf(p));
    }
    Txyvalues out;
    out.reserve(xy.size() + u.size());
    Txyvalues added;
    for (int v = 0; v < n; ++v) {
        out.push_back(xy[v]);
        const std::vector<double>& f = on[static_cast<size_t>(v)];
        if (f.empty()) continue;
        // From the last: each point on the segment from the vertex to the point put in before it.
        added.assign(f.size(), xy[v]);
        xyrec end = v + 1 < n ? xy[v + 1] : xy[v];
        double scale = 1;
        for (size_t k = f.size(); k-- > 0;) {
            const double g = f[k] / scale;
            const xyrec p = g == 0 || v + 1 >= n ? xy[v] : g >= 1 ? end : pointAt(xy[v], end, g);
            added[k] = p;
            end = p;
            // Earlier fractions are taken on the part left (none to take for a cut at 0).
            if (f[k] > 0) scale = f[k];
        }
        out.insert(out.end(), added.begin(), added.end());
    }
    xy = std::move(out);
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
    // The working chain drops exact repeats; the shared rule is the caller's again afterwards.
    const TduplicatesScope noRepeats(false);
    try {
        step = "b";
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
