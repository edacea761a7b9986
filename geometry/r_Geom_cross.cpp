// Crossings of segments and chains with their status, and cut points.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r_Geom_internal;

// A false return does not mean nothing was learned: status, u1, u2, fxc and fyc may still have
// been written, for example at a shared end. They are members shared by the overloads below, so a
// caller that needs a hit's values must take them before the next test.
bool TlineMan::linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                          double y4, int& status) {
    status = 0;
    // With assumeBounds set the box test is skipped and the arithmetic below decides alone. A pair
    // rejected here leaves u1, u2, fxc and fyc as the previous call left them.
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
    // Ends are compared exactly, without the tolerance, and a later match replaces an earlier one.
    // Two identical segments match at 0x100 and then at 0x800, so status ends as 0x800 with u1 =
    // u2 = 1.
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
        // The allowed distance off the line grows with A: for a length of 10, B's first end must
        // lie less than 0.01 from A's line to count as on it.
        if (dist / lenA >= 0.001) {
            status |= 1;
            return false;
        }
        debugShow("a2");
        status |= 2;
        // A B of no length lies on A's line but has no direction to measure along.
        if (x3 == x4 && y3 == y4) return false;
        // Positions along A are measured in y when A is vertical, since dx would then be a zero
        // divisor. A from 0 to 10 and B from 2 to 6 on one line give u1 = 0.2 and u2 = 0.6,
        // setting 4 and 8.
        if (x1 == x2) {
            u1 = (y3 - y1) / dy;
            u2 = (y4 - y1) / dy;
        } else {
            u1 = (x3 - x1) / dx;
            u2 = (x4 - x1) / dx;
        }
        if (u1 > 0 && u1 < 1) status |= 4;
        if (u2 > 0 && u2 < 1) status |= 8;
        // The same measure the other way round, A's ends along B. It is needed when B covers A, as
        // neither end of B then lies inside A and bits 4 and 8 stay clear.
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
        // From here u1 and u2 are fractions of B instead of A, so a caller must look at status
        // before using them as positions on A.
        if (status & 0x30) {
            u1 = v1;
            u2 = v2;
        }
        return (status & 0x3C) != 0;
    }
    // Solves A's point at u1 = B's point at u2. For A (0,0)-(10,0) and B (5,-5)-(5,5), d is 100
    // and both fractions come to 0.5.
    u1 = (ex * (y1 - y3) - ey * (x1 - x3)) / d;
    u2 = (dx * (y1 - y3) - dy * (x1 - x3)) / d;
    debugShow(u1, u2);
    // The tolerance here is on the fractions, so the reach past an end grows with the segment's
    // length. Written as a negated range so that a NaN fraction is refused too.
    if (!(u1 >= -eq && u1 <= 1 + eq && u2 >= -eq && u2 <= 1 + eq)) return false;
    // Only strictly interior positions set these bits. Where A's first end touches the middle of
    // B, u1 is 0 and status is 0x80 alone, yet the result is true.
    if (u1 > 0 && u1 < 1) status |= 0x40;
    if (u2 > 0 && u2 < 1) status |= 0x80;
    fxc = x1 + dx * u1;
    fyc = y1 + dy * u1;
    return true;
}

namespace {

// Where along A (x1, y1)-(x2, y2) a crossing found by the segment test begins. For segments on one
// line the test leaves in u1 the position of an end of one segment along either segment (along B
// once an end of A lies inside B): A 0..10 over B 5..15 gives -0.5, a point off both. Along A the
// shared stretch begins at the larger of 0 and the nearer of B's ends.
double positionAlongA(double u1, int status, double x1, double y1, double x2, double y2, double x3, double y3,
                      double x4, double y4) {
    // Off the shared-line case u1 is already a fraction of A, though it may lie outside 0 to 1 by
    // up to the tolerance.
    if (!(status & 2)) return u1;
    const double t3 = x1 == x2 ? (y3 - y1) / (y2 - y1) : (x3 - x1) / (x2 - x1);
    const double t4 = x1 == x2 ? (y4 - y1) / (y2 - y1) : (x4 - x1) / (x2 - x1);
    // The clamp at 0 covers a B that starts before A: with A 0 to 10 and B 15 to -5 the ends fall
    // at 1.5 and -0.5, and the shared stretch begins at 0.
    return std::max(0.0, std::min(t3, t4));
}

} // namespace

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
            const double at = positionAlongA(u1, status, x1, y1, x2, y2, ring[i].x, ring[i].y, ring[i + 1].x,
                                             ring[i + 1].y);
            // A line through a vertex can meet both segments there and give the same position
            // twice running. The any flag keeps a first hit at 0 from being taken for a repeat of
            // previous's starting value.
            if (!any || at != previous) u.push_back(at);
            previous = at;
            any = true;
        }
    sortPositions(u);
    return !u.empty();
}

// first and last are vertex indices, so the segments tried start at first up to last - 1. The
// search stops at the first hit in chain order, which need not be the one nearest (x1, y1).
bool TlineMan::crossesAny(double x1, double y1, double x2, double y2, const Txyvalues& xy, int first,
                          int last) {
    first = std::max(first, 0);
    last = std::min(last, count(xy) - 1);
    int status = 0;
    for (int i = first; i < last; ++i)
        if (linesCross(x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, status)) {
            const double at =
                positionAlongA(u1, status, x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
            // Worked out again from the position along A, because for segments on one line
            // linesCross does not leave the start of the shared stretch in fxc and fyc.
            fxc = x1 + (x2 - x1) * at;
            fyc = y1 + (y2 - y1) * at;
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

// Tries the whole range and keeps the hit nearest (x1, y1); of equally near hits the earlier
// segment's stays.
bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int first,
                          int last, bool /*wantClosest*/) {
    first = std::max(first, 0);
    last = std::min(last, count(xy) - 1);
    bool result = false;
    double best = 0, bx = 0, by = 0;
    int status = 0;
    for (int i = first; i < last; ++i) {
        if (!linesCross(x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, status)) continue;
        const double at =
            positionAlongA(u1, status, x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        const double x = x1 + (x2 - x1) * at, y = y1 + (y2 - y1) * at;
        const double dist = trig->getdistance(x1, y1, x, y);
        if (!result || dist < best) {
            best = dist;
            bx = x;
            by = y;
        }
        result = true;
    }
    // Later tests may have overwritten fxc and fyc, so the best point is put back. u1 and u2 are
    // not restored and belong to whichever test last wrote them.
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
    // The index finds candidates by their boxes, so it cannot serve when assumeBounds turns box
    // rejection off. The product is taken in double to avoid int overflow on long chains.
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
                const double at =
                    positionAlongA(u1, status, p.x, p.y, q.x, q.y, b[k].x, b[k].y, b[k + 1].x, b[k + 1].y);
                fxc = p.x + (q.x - p.x) * at;
                fyc = p.y + (q.y - p.y) * at;
                return true;
            }
    }
    return false;
}

// Positions are a segment's index plus the fraction along it, so the middle of segment 3 is 3.5,
// the form getCut takes. The lists are sorted and thinned separately: equal indices in ca and cb
// need not be the same crossing, and their lengths may differ.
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
        // Overlaps on one line are left out, since u1 and u2 may then both be measured along the
        // same segment and could not be added to i and k.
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

// Positions outside the chain are clamped to its ends, and a NaN becomes 0. An empty chain leaves
// x and y untouched.
void TlineMan::getCut(const Txyvalues& xy, double u, double& x, double& y) const {
    const int n = count(xy);
    if (n == 0) return;
    if (!(u > 0)) u = 0;
    if (u > n - 1) u = n - 1;
    const int i = static_cast<int>(std::trunc(u));
    const double f = fracOf(u);
    // A whole position returns the vertex's own coordinates without interpolation, and the last
    // vertex has no following segment to read.
    if (f == 0 || i + 1 >= n) {
        x = xy[i].x;
        y = xy[i].y;
        return;
    }
    trig->getCut(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, f, x, y);
}
