// Chain editing: closure, cutting and trimming, moving, cleaning and resampling.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace r_Geom_internal;

// ---- chain editing ----

namespace {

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
    b.reserve(a.size() - static_cast<size_t>(vertex));
    b.push_back(c);
    b.insert(b.end(), a.begin() + vertex + 1, a.end());
    a.resize(static_cast<size_t>(vertex + 1));
    a.push_back(c);
    return true;
}

namespace {

// The cutting shared by both forms of splitchain: cut points (when given) are set exactly.
// The cuts are made from the last, each taking the end of what is left (splitChain's rule), but
// what is left is kept as a count of the chain's first points and the last cut point after them,
// so that every piece is copied once, from the chain itself.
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
    // A cut at fraction f > 0 of a segment leaves the chain ending there, so an earlier position on
    // that segment at fraction g lies at g / f of what is left: a few are moved one by one at each
    // cut (the arithmetic of cutting one by one); in a long run (many cuts on one segment) each is
    // taken at its fraction over that of the cut after it, the same ratio without moving the whole
    // run at every cut (a cost of the square of the run).
    constexpr int longRun = 64;
    std::vector<int> runStart(static_cast<size_t>(n)), runEnd(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        runStart[i] = i > 0 && std::trunc(u[i]) == std::trunc(u[i - 1]) ? runStart[i - 1] : i;
    for (int i = n - 1; i >= 0; --i)
        runEnd[i] = i + 1 < n && runStart[i + 1] == runStart[i] ? runEnd[i + 1] : i;
    const Tdlist given = u;
    int scaleRun = -1;
    double scale = 1;
    // What is left: a[0 .. kept - 1], then tail where hasTail.
    int kept = count(a);
    bool hasTail = false;
    xyrec tail;
    int piece = pieces;
    bool result = false;
    for (int i = n - 1; i >= 0; --i) {
        if (!counts[static_cast<size_t>(i)]) continue;
        --piece;
        const bool longOne = runEnd[i] - runStart[i] + 1 > longRun;
        int vertex = static_cast<int>(std::trunc(u[i]));
        double f = fracOf(u[i]);
        if (longOne) {
            if (scaleRun != runStart[i]) {
                scaleRun = runStart[i];
                scale = 1;
            }
            f = fracOf(given[i]) / scale;
            if (f >= 1) {
                ++vertex;
                f = 0;
            }
        }
        const int left = kept + (hasTail ? 1 : 0);
        if (vertex < 0 || vertex >= left - 1 || !(f >= 0) || f >= 1 || vertex + f <= 0) continue;
        Txyvalues& out = b[static_cast<size_t>(piece)];
        out.reserve(static_cast<size_t>(left - vertex));
        if (f == 0) {
            out.insert(out.end(), a.begin() + vertex, a.begin() + kept);
            if (hasTail) out.push_back(tail);
            hasTail = false;
        } else {
            const xyrec& next = vertex + 1 < kept ? a[vertex + 1] : tail;
            const xyrec c = pointAt(a[vertex], next, f);
            out.push_back(c);
            out.insert(out.end(), a.begin() + vertex + 1, a.begin() + kept);
            if (hasTail) out.push_back(tail);
            hasTail = true;
            tail = c;
        }
        kept = vertex + 1;
        result = true;
        if (exact) {
            const xyrec& c = (*exact)[static_cast<size_t>(i)];
            // The last point left becomes the cut point (a point of the chain leaves the count).
            if (!hasTail) {
                --kept;
                hasTail = true;
            }
            tail = c;
            out[0] = c;
        }
        // What is left now ends at the cut: earlier cuts on the same segment move along the shorter one.
        if (longOne && f > 0)
            scale = fracOf(given[i]);
        else if (f > 0)
            for (int k = i - 1; k >= 0 && std::trunc(u[k]) == vertex; --k) u[k] = vertex + fracOf(u[k]) / f;
    }
    Txyvalues& first = b[0];
    first.reserve(static_cast<size_t>(kept) + (hasTail ? 1 : 0));
    first.insert(first.end(), a.begin(), a.begin() + kept);
    if (hasTail) first.push_back(tail);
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
    // From the last point down, a point equal to the one before it (within snap) is merged into
    // it at their midpoint, and the merged point is compared with the one before that. Kept in
    // one pass: the points kept gather at the end of the array (erasing each merged point moved
    // the tail, a cost of the square of the points for a chain of many repeats).
    const int n = count(xy);
    if (n < 2) return;
    int w = n;
    xyrec cur = xy[n - 1];
    for (int i = n - 1; i >= 1; --i) {
        const xyrec& before = xy[i - 1];
        if (equal(cur, before, snap)) {
            cur = {(cur.x + before.x) / 2, (cur.y + before.y) / 2};
            continue;
        }
        xy[--w] = cur;
        cur = before;
    }
    xy[--w] = cur;
    if (w > 0) xy.erase(xy.begin(), xy.begin() + w);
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

namespace {

// A chain worked on from its end towards its start, one index at a time, where only the point at
// the index, the one after it and (round the end) the first point are ever deleted: the points up
// to the index stay where they are, those after it are kept in reverse order in a stack, so each
// deletion costs nothing (erasing from the array moved its tail every time). Indices are those of
// the chain as it stands.
class TbackWalk {
  public:
    explicit TbackWalk(Txyvalues& chain) : xy(chain), fn(count(chain)) {}

    [[nodiscard]] int size() const { return fn - head + static_cast<int>(tail.size()); }
    // The point at index i (i up to the front's end, or one past it: the stack's top).
    [[nodiscard]] const xyrec& at(int i) const {
        const int f = fn - head;
        if (i < f) return xy[static_cast<size_t>(head + i)];
        return tail[tail.size() - 1 - static_cast<size_t>(i - f)];
    }
    // The front ends at index i: the points after it go onto the stack.
    void endAt(int i) {
        while (fn - head > i + 1) tail.push_back(xy[static_cast<size_t>(--fn)]);
        while (fn - head < i + 1 && !tail.empty()) {
            xy[static_cast<size_t>(fn++)] = tail.back();
            tail.pop_back();
        }
    }
    // Deletes the point at index i: the front's end, the stack's top or the first point.
    void erase(int i) {
        const int f = fn - head;
        if (i == 0 && f > 0)
            ++head;
        else if (i == f - 1)
            --fn;
        else if (i == f && !tail.empty())
            tail.pop_back();
    }
    // The chain as it stands, in order.
    void finish() {
        Txyvalues out;
        out.reserve(static_cast<size_t>(size()));
        out.insert(out.end(), xy.begin() + head, xy.begin() + fn);
        out.insert(out.end(), tail.rbegin(), tail.rend());
        xy = std::move(out);
    }

  private:
    Txyvalues& xy;
    int head = 0, fn;
    Txyvalues tail;
};

} // namespace

void TlineMan::eliminateSpikes(Txyvalues& xy) const {
    if (count(xy) < 3) return;
    const bool wasClosed = closed(xy);
    if (wasClosed) xy.pop_back();
    // The tip of a spike goes with the point after it (a repeat of the one before): the walk
    // then goes on at the point before the tip.
    TbackWalk c(xy);
    for (int n = c.size() - 2; n >= 0; --n) {
        const int size = c.size();
        if (size == 0) break;
        n = std::min(n, size - 1);
        c.endAt(n);
        const int next = wrap(n + 1, size), prev = wrap(n - 1, size);
        if (!equal(c.at(next), c.at(prev))) continue;
        c.erase(next);
        if (next < n) --n;
        if (n >= 0 && n < c.size()) c.erase(n);
    }
    c.finish();
    if (wasClosed) closeLoop(xy);
}

void TlineMan::eliminateSpikes(Txyvalues& xy, double minangle) const {
    if (count(xy) < 3) return;
    const bool wasClosed = closed(xy);
    if (wasClosed) xy.pop_back();
    TbackWalk c(xy);
    int b = c.size() - 1;
    while (b >= 0 && c.size() > 2) {
        const int size = c.size();
        b = std::min(b, size - 1);
        c.endAt(b);
        const xyrec p = c.at(wrap(b - 1, size));
        const xyrec q = c.at(b);
        const xyrec r = c.at(wrap(b + 1, size));
        if (trig->AngleBetweenLines(p.x, p.y, q.x, q.y, r.x, r.y) < minangle) {
            c.erase(b);
            // The point after takes the index and is tested again.
            if (b < c.size() - 2) continue;
        }
        --b;
    }
    c.finish();
    if (wasClosed) closeLoop(xy);
}

bool TlineMan::removeShortSegments(Txyvalues& xy, double minlength) const {
    if (!(minlength > 0)) return false;
    Tdlist L;
    for (int i = 0; i + 1 < count(xy); ++i)
        L.push_back(trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y));
    TbackWalk c(xy);
    auto len = [&](int i) {
        const xyrec &p = c.at(i), &q = c.at(i + 1);
        return trig->getdistance(p.x, p.y, q.x, q.y);
    };
    bool result = false;
    int j = count(xy) - 2;
    for (int i = count(xy) - 2; i >= 0; --i) {
        if (!(L[i] < minlength)) continue;
        c.endAt(i);
        if (i == 0) {
            if (c.size() > 2) c.erase(1);
        } else if (i < j && L[i - 1] > L[i + 1] && i + 1 < c.size()) {
            c.erase(i + 1);
            if (i + 1 < c.size()) L[i] = len(i);
        } else if (i < c.size()) {
            c.erase(i);
            if (i < c.size()) {
                c.endAt(i - 1);
                L[i - 1] = len(i - 1);
            }
        }
        --j;
        result = true;
    }
    c.finish();
    return result;
}

bool TlineMan::resample(Txyvalues& xy, double maxgap, int minsteps) const {
    const double T = linelength(xy);
    if (!(maxgap > 0) || !(T > 0)) return false;
    double steps = std::nearbyint(T / maxgap);
    if (steps < minsteps) steps = minsteps;
    // An infinite length over an infinite gap gives no count at all (NaN).
    if (!(steps > 0 && steps <= mostStepPoints)) return false;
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
    for (const xyrec& p : d) xy.push_back({roundToInt(p.x), roundToInt(p.y)});
}

void TlineMan::resampleWithoutloss(Txyvalues& xy, double maxgap) const {
    if (!(maxgap > 0)) return;
    // Counted first: a gap that would add more points than any use needs leaves the chain as it is.
    double added = 0;
    for (int i = 0; i + 1 < count(xy); ++i) {
        const double L = trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        if (L > maxgap) added += std::trunc(L / maxgap);
    }
    if (!(added <= mostStepPoints)) return;
    Txyvalues out;
    for (int i = 0; i < count(xy); ++i) {
        util->add(out, xy[i]);
        if (i + 1 >= count(xy)) break;
        const double L = trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        if (!(L > maxgap)) continue;
        const int k = static_cast<int>(std::trunc(L / maxgap));
        for (int j = 1; j <= k; ++j)
            util->add(out, pointAt(xy[i], xy[i + 1], static_cast<double>(j) / (k + 1)));
    }
    xy = std::move(out);
}
