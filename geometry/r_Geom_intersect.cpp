// The segment calculator (TlinesIntersect) and the chain intersector (TpolyIntersect).
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r_Geom_internal;

// ---- TlinesIntersect ----

namespace r_Geom_internal {

// The shared line manager, made when a calculator runs before anyone else made it.
TlineMan& sharedLineman() {
    if (!lineman) lineman = new TlineMan();
    return *lineman;
}

} // namespace r_Geom_internal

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
    // Every cut gets its point, a repeat of the last one too: a cutter back at a point it was at
    // meets the chain there at two positions, and callers read resultsXY entry for entry beside
    // results (as the trim of the end cuts does).
    resultsXY.insert(resultsXY.begin() + std::min(idx, static_cast<int>(resultsXY.size())),
                     xyrec{li->fx0, li->fy0});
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
    ++searches;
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
    // Only chains of B whose boxes come within the segment search's own margin (0.1, a little more
    // against rounding) of A's can be cut by it: the others are passed over, in the same order.
    TpieceBoxes boxesB(B);
    std::vector<int> near;
    for (int ia = count(A) - 1; ia >= 0; --ia) {
        Tdlist positions;
        boxesB.meeting(A[ia], 0.11, count(B), near);
        for (const int ib : near) {
            if (!intersects(A[ia], B[ib])) continue;
            TpolyXyValues pieces;
            breakLineB(B[ib], pieces);
            if (!pieces.empty()) {
                B[ib] = pieces[0];
                boxesB.shrink(ib, B[ib]);
                for (size_t k = 1; k < pieces.size(); ++k) {
                    B.push_back(pieces[k]);
                    boxesB.addPiece(pieces[k]);
                }
            }
            for (const xyzrec& r : results) positions.push_back(r.x);
            result = true;
        }
        sortPositions(positions);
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

namespace {

// The chains whose boxes may meet a chain's box, through a grid of cells over all the boxes, so
// that noding many chains does not test every pair of boxes. Boxes that span many cells, or lie
// partly at infinity, are kept apart and offered to every query; boxes with a NaN meet nothing.
class TboxGrid {
  public:
    TboxGrid(const std::vector<xybox>& boxes, bool use) : n(static_cast<int>(boxes.size())), boxes(boxes) {
        if (!use) return;
        grid.span(boxes);
        if (!grid.made()) return;
        for (int j = 0; j < n; ++j) {
            const xybox& b = boxes[static_cast<size_t>(j)];
            if (b.x1 != b.x1 || b.y1 != b.y1 || b.x2 != b.x2 || b.y2 != b.y2) continue;
            grid.enter(j, b);
        }
    }

    // The chains after i that may meet chain i, ascending (all of them without the grid).
    void later(int i, std::vector<int>& out) const {
        out.clear();
        const xybox& b = boxes[static_cast<size_t>(i)];
        if (!grid.made() || !TboxCells::finite(b)) {
            for (int j = i + 1; j < n; ++j) out.push_back(j);
            return;
        }
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        grid.cellsOf(b, c1, r1, c2, r2);
        grid.each(c1, r1, c2, r2, [&](int j) {
            if (j > i) out.push_back(j);
        });
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    int n;
    const std::vector<xybox>& boxes;
    TboxCells grid;
};

} // namespace

void TpolyIntersect::spaghetti(TpolyXyValues& xy, bool breakLines) {
    const TlineMan& lm = sharedLineman();
    const int n = count(xy);
    std::vector<xybox> boxes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) lm.bounds(boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2, xy[i]);
    Txyvalues cutPoints;
    const TboxGrid grid(boxes, static_cast<double>(n) * n / 2 >= indexPairs);
    std::vector<int> later;
    for (int i = 0; i < n; ++i) {
        grid.later(i, later);
        for (const int j : later) {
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
