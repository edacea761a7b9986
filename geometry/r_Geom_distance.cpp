// Distances from points to lines, segments, chains and polygons, and points on lines.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r_Geom_internal;

// ---- distances ----

double TlineMan::DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2,
                                        double& u, double& xc, double& yc, bool& rightofline) const {
    const double dx = x2 - x1, dy = y2 - y1;
    // The cross product gives the side: for a line from (0, 0) to (4, 0), the point (6, 3) gives c
    // = 12, not right, and (6, -3) gives -12, right. u is not clamped, so both have their foot at
    // u = 1.5, beyond the second point.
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
    // With both points equal, u stays 0 and the distance is to the first point.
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
    // Written as a negation so that a NaN u also falls back to the first end. The clamped cases
    // copy the end's coordinates instead of computing them, which avoids rounding: for (0, 0) to
    // (10, 0), the point (12, 0) has u = 1.2, clamped to 1, and distance 2.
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
    // d is both the limit and the result: it comes in as the distance to beat and shrinks with
    // each nearer segment. When nothing beats it, u, xc, yc and d keep the caller's values. A
    // chain of one point has no segment and finds nothing here.
    bool result = false;
    const int n = count(xy);
    for (int i = 0; i + 1 < n && d > 0; ++i) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        // A segment whose box misses the square of half side d round the point cannot be nearer
        // than d. The square shrinks along with d, so an early near hit spares later measuring.
        if (i > 0 && !trig->ExtentsIntersect(p.x, p.y, q.x, q.y, x - d, y - d, x + d, y + d)) continue;
        double su = 0, fx = 0, fy = 0;
        const double dist = DistanceTo(x, y, p.x, p.y, q.x, q.y, su, fx, fy);
        // Strictly nearer, so among equally near segments the first one stays.
        if (dist < d) {
            d = dist;
            // The position on a chain is one number, segment index plus fraction: 2.25 is a
            // quarter of the way along the third segment.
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
    // noDistance is the limit that a first segment should beat; it comes back unchanged for a
    // chain without segments, and then u, xc and yc are not set.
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
    // Stops at the first ring that beats d, which need not be the nearest one; d is then the
    // distance to that ring. For the nearest of the rings use DistanceTo.
    for (int i = 0; i < count(xy); ++i)
        if (DistanceLessThan(x, y, xy[i], u, xc, yc, d)) {
            loop = i;
            return true;
        }
    return false;
}

bool TlineMan::DistanceLessThan(double x, double y, const Txyvalues& xy, double d) const {
    const int n = count(xy);
    // A lone point is measured as a point here, unlike in the overload that returns a position,
    // which looks at segments only.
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
    // Each ring is searched in full and the nearest kept, the earlier one on a tie. The ring's
    // results go to locals first, so a farther ring does not disturb the best found; a distance of
    // 0 ends the search.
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
    // The number of vertex and segment pairs decides whether building the tree is worth it. It is
    // worked out in double because the product of two large counts could overflow an int.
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
        // su, fx and fy hold whichever segment the search measured last, not necessarily the
        // winner k, so k is measured again before its foot is reported.
        lm.DistanceTo(x, y, to[k].x, to[k].y, to[k + 1].x, to[k + 1].y, su, fx, fy);
        report(v, std::clamp(k + su, 0.0, static_cast<double>(nt - 1)), fx, fy);
        result = true;
    }
    return result;
}

} // namespace

bool TlineMan::DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya,
                                double& ub, double& xb, double& yb, double& d) const {
    // The first pass measures the vertices of a against the segments of b, the second the reverse.
    // They share d, so the second overwrites the results only where it finds something nearer. The
    // end that is a vertex gets its whole index as position, the other end a segment index plus
    // fraction.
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
    // Both passes have to run before this test: calling them inside the or would skip the vertices
    // of b after a hit from a.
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
    // The reverse check matters when a vertex of b lies beside the middle of a long segment of a:
    // with a from (0, 0) to (10, 0), b from (5, 1) to (5, 9) and d = 2, both vertices of a are
    // over 5 away from b, yet (5, 1) is 1 away from a.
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
    // Pairs are tried in ring order and the first that beats d ends the search, with loopa and
    // loopb naming its rings.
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
    // A cheap rejection: a point outside the segment's box widened by snap cannot be within snap
    // of it. u is left alone in this case.
    if (!trig->inBox(x, y, std::min(x1, x2) - snap, std::min(y1, y2) - snap, std::max(x1, x2) + snap,
                     std::max(y1, y2) + snap))
        return false;
    const double dx = x2 - x1, dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    // A segment of no length has no direction to project on and counts as a miss even for a point
    // lying on it; the chain searches find such points through their corner tests.
    if (len2 == 0) {
        u = 0;
        return false;
    }
    u = ((x - x1) * dx + (y - y1) * dy) / len2;
    // snaptocorners decides what happens beyond the ends. For (0, 0) to (10, 0) and snap 1, the
    // point (10.6, 0) has u = 1.06: with the flag it is pulled to u = 1 and hits at distance 0.6,
    // without it it misses.
    if (!snaptocorners) {
        if (u < 0 || u > 1) return false;
    } else if (u < 0) {
        u = 0;
    } else if (u > 1) {
        u = 1;
    }
    // The foot and distance are passed on in the members fxc, fyc and fvc, which are written
    // before the final test and so change on a miss as well.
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
    // Neither a box test nor a clamp applies, so a hit may have u below 0 or above 1.
    u = ((x - x1) * dx + (y - y1) * dy) / len2;
    fxc = x1 + dx * u;
    fyc = y1 + dy * u;
    fvc = trig->getdistance(x, y, fxc, fyc);
    return fvc <= snap;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, int& vertex, double& u,
                           bool findfirst) {
    const int n = count(xy);
    // best starts at snap and narrows to the distance of the hit. The foot is held in hx and hy
    // because every segment test overwrites fxc, fyc and fvc.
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
            // A corner goes before its segment, and at equal distance a later corner replaces an
            // earlier hit.
            if (dp <= best) {
                best = dp;
                vertex = p;
                u = 0;
                hx = xy[p].x;
                hy = xy[p].y;
                hit = vertexHit = true;
            } else if (p == n - 2) {
                // Each pass tests only the start of its segment, so the chain's last point gets
                // its turn here.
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
        // Once there is a hit, no more segments are tested; without findfirst the later corners
        // still are, and one as near or nearer takes over. With a snap of 0 only corners can hit.
        if (hit || vertexHit || !(best > 0)) continue;
        // The segment's box widened by best, as the segment test's first check, without the call.
        const xyrec &a = xy[p], &b = xy[p + 1];
        if ((x < a.x - best && x < b.x - best) || (x > a.x + best && x > b.x + best) ||
            (y < a.y - best && y < b.y - best) || (y > a.y + best && y > b.y + best))
            continue;
        double su = 0;
        if (!PointOnLine(x, y, xy[p].x, xy[p].y, xy[p + 1].x, xy[p + 1].y, best, su)) continue;
        vertex = p;
        if (snaptocorners) {
            // The corner is tested by box, which reaches farther on the diagonal than the distance
            // test above. For (0, 0) to (10, 0) and snap 1, the point (0.9, 0.9) is 1.27 from the
            // corner but inside its box, so su goes from 0.09 to 0.
            if (su > 0 && su < 0.5 && nearCorner(p))
                su = 0;
            else if (su > 0.5 && su < 1 && nearCorner(p + 1))
                su = 1;
        }
        u = su;
        // The end of one segment is written as the start of the next, which keeps u below 1. In a
        // closed chain the last point becomes vertex 0.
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
        // On a miss fvc reads as snap, while fxc and fyc may still hold the foot from a segment
        // that was tried.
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
    // A miss also gives loop 0, so only the return value tells it from a hit on the first ring.
    loop = 0;
    return false;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, Txyzvalues& vud,
                           int& closest) {
    // Collects every hit instead of one. An entry of vud holds the vertex in x, the fraction along
    // its segment in y and the distance in z; closest is set only when there is a hit.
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
                // A corner hit stands for the segment that starts there too, so the same place is
                // not listed twice.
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
            // A hit at the segment's far end is left to that corner's own pass, which lists it
            // when the corner is within snap.
            if (su < 1) {
                vud.push_back({static_cast<double>(p), su, fvc});
            } else if (trig->getdistance(x, y, xy[p + 1].x, xy[p + 1].y) > snap) {
                // Snapped to the next corner by its box, which the corner's own test (by distance)
                // does not find: the hit stands at the corner, as the single-hit search has it.
                vud.push_back({static_cast<double>(p + 1), 0, fvc});
            }
        }
        if (vud.empty()) return false;
        closest = 0;
        // Strictly less, so the earliest of equally near hits is chosen.
        for (int i = 1; i < static_cast<int>(vud.size()); ++i)
            if (vud[i].z < vud[closest].z) closest = i;
        const xyzrec& c = vud[closest];
        const int v = static_cast<int>(c.x);
        // A corner gives its stored coordinates; other hits are worked out from vertex plus
        // fraction, such as 3 + 0.25 = 3.25. This resets fxc and fyc, which the last segment
        // tested had overwritten.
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
        // snap is narrowed for the caller as well: with snap 5 and vertices at distances 4 and
        // then 3, the second is returned and snap ends as 3. With no vertex in reach snap is
        // unchanged and vertex is -1.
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
    // A hit with u = 0 is on an existing corner, so nothing is inserted and the result is false.
    if (!PointOnLine(x, y, snap, xy, loop, vertex, u) || !(u > 0)) return false;
    // The point itself goes in, not its foot on the segment, so the ring may bend slightly, within
    // snap.
    util->insert(xy[loop], vertex, x, y);
    return true;
}
