// Measures: lengths, areas, boxes, seed points, centroids, shape indices, points along a chain.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
// x86-64 always includes SSE2, so the guard needs no feature check at run time; other targets take
// the plain loop in widen.
#define KX_GEOM_SSE2 1
#endif

using namespace r_Geom_internal;

// ---- measures ----

double TlineMan::linelength(const Txyvalues& xy) const {
    double result = 0;
    // No segment joins the last point back to the first: a ring's length is complete only if its
    // first point is repeated at the end. An empty or one-point chain gives 0.
    for (int i = 0; i + 1 < count(xy); ++i)
        result += trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    return result;
}

// Positions outside the chain are taken as its ends.
double TlineMan::linelength(const Txyvalues& xy, double startU, double endU) const {
    // A position is a vertex index plus a fraction of the segment that follows. From 0.5 to 2.25
    // the result is the rest of segment 0, all of segment 1 and the first quarter of segment 2.
    const int n = count(xy);
    if (n < 2) return 0;
    // A position that is not a number names no point: the length is not one either.
    if (std::isnan(startU) || std::isnan(endU)) return std::numeric_limits<double>::quiet_NaN();
    trig->order(startU, endU);
    // Clamping also brings infinite positions into range, so the casts to int below are defined
    // and the indices stay inside the chain.
    startU = std::clamp(startU, 0.0, static_cast<double>(n - 1));
    endU = std::clamp(endU, 0.0, static_cast<double>(n - 1));
    const int i = static_cast<int>(std::trunc(startU));
    const int e = static_cast<int>(std::trunc(endU));
    double sx = 0, sy = 0, ex = 0, ey = 0;
    getCut(xy, startU, sx, sy);
    getCut(xy, endU, ex, ey);
    // Both ends lie on one segment, or both at the last vertex. This must return before the next
    // line: with i below e, i is at most n - 2 and xy[i + 1] exists.
    if (i == e) return trig->getdistance(sx, sy, ex, ey);
    double result = trig->getdistance(sx, sy, xy[i + 1].x, xy[i + 1].y);
    for (int k = i + 1; k <= e - 1; ++k)
        result += trig->getdistance(xy[k].x, xy[k].y, xy[k + 1].x, xy[k + 1].y);
    return result + trig->getdistance(xy[e].x, xy[e].y, ex, ey);
}

// Length from the first point up to a position: 2.25 gives segments 0 and 1 whole plus a quarter
// of segment 2.
double TlineMan::linelength(const Txyvalues& xy, double vertex) const {
    const int n = count(xy);
    if (n < 2) return 0;
    if (std::isnan(vertex)) return std::numeric_limits<double>::quiet_NaN();
    vertex = std::clamp(vertex, 0.0, static_cast<double>(n - 1));
    const int v = static_cast<int>(std::trunc(vertex));
    double result = 0;
    for (int i = 0; i < v; ++i) result += trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    // At the last vertex no segment follows, and xy[v + 1] would be past the end.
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

// Sums the trapezoids between each segment and the x axis, so the sign tells the direction:
// positive for clockwise with y pointing up. The ring (0,0), (0,2), (2,2), (2,0), (0,0) sums to 8
// and gives 4. The first point must be repeated at the end, as no closing segment is added. The
// result stays in farea and fclockwise, and a zero area counts as clockwise.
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

// Signed areas are added, so a hole reduces the total only if it runs against the outline's
// direction.
double TlineMan::area(const TpolyXyValues& xy) {
    double result = 0;
    for (const Txyvalues& ring : xy) result += area(ring);
    farea = result;
    return result;
}

// Area of the chain as if (lastx, lasty) were appended, without copying it: one more trapezoid
// from the last point. Passing the first point closes an open ring.
double TlineMan::area(const Txyvalues& xy, double lastx, double lasty) {
    double result = area(xy);
    if (!xy.empty()) result += (lastx - xy.back().x) * (lasty + xy.back().y) / 2;
    farea = result;
    fclockwise = result >= 0;
    return result;
}

void TlineMan::bounds(int& x1, int& y1, int& x2, int& y2, const Tpoints& xy) const {
    // With no points the caller's four values stay as they were; the double versions below behave
    // the same way.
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

// The box is kept in locals while the points are read: through the references, every point
// would store and load it again.
void widen(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy, bool& started) {
    // An empty ring leaves started alone, so a later ring with points can still set the first
    // corner.
    if (xy.empty()) return;
    auto p = xy.begin();
    if (!started) {
        // The first point replaces whatever the caller had in the box. A NaN here stays, since no
        // comparison with it is true; a NaN in a later point is passed over.
        x1 = x2 = p->x;
        y1 = y2 = p->y;
        started = true;
        ++p;
    }
#ifdef KX_GEOM_SSE2
    // Both coordinates at once: (p < low ? p : low) and (p > high ? p : high) per lane are
    // "if (p->x < x1) x1 = p->x" and so on, NaN and signed zero alike.
    __m128d low = _mm_set_pd(y1, x1), high = _mm_set_pd(y2, x2);
    for (; p != xy.end(); ++p) {
        // Reads x and y as one pair, which relies on y following x directly in xyrec. The
        // unaligned load is needed because the points need not start on a 16-byte boundary.
        const __m128d v = _mm_loadu_pd(&p->x);
        // The operand order matters: when either value is NaN, the instruction returns its second
        // operand, here the box so far. Swapped, a NaN coordinate would replace the limit.
        low = _mm_min_pd(v, low);
        high = _mm_max_pd(v, high);
    }
    x1 = _mm_cvtsd_f64(low);
    // x sits in the low lane and y in the high one, and only the low lane can be read out, so y is
    // moved down first.
    y1 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
    x2 = _mm_cvtsd_f64(high);
    y2 = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
#else
    double lx = x1, ly = y1, hx = x2, hy = y2;
    // As "if (p->x < lx) lx = p->x" and so on, written so that no branch is taken.
    for (; p != xy.end(); ++p) {
        lx = std::min(lx, p->x);
        ly = std::min(ly, p->y);
        hx = std::max(hx, p->x);
        hy = std::max(hy, p->y);
    }
    x1 = lx;
    y1 = ly;
    x2 = hx;
    y2 = hy;
#endif
}

} // namespace

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const {
    bool started = false;
    widen(x1, y1, x2, y2, xy, started);
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const TpolyXyValues& xy) const {
    bool started = false;
    // One flag is shared by all rings, so the first ring with points starts the box and the others
    // widen it.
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

// Looks for a point inside the outline on the horizontal line at half the height of the first
// ring's box. With irregular set, the point lies at 0.4321 of the chosen span instead of its
// middle. y can already be changed when the result is false.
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
    // A flat outline has no segment that crosses the line, so the search below would find nothing;
    // the point is taken from the box instead.
    if (y2 == y1) {
        x = irregular ? x1 + (x2 - x1) * 0.4321 : x1 + (x2 - x1) / 2;
        return true;
    }
    return seedPointForY(x, y, x1, x2, xy, irregular);
}

// Cuts all rings with the horizontal line at y and pairs the sorted cuts: the spans between cuts 0
// and 1, 2 and 3 and so on are inside, with holes left out by the even-odd rule. The widest span
// wins, and among equals the one whose point is nearest the middle of x1 to x2.
bool TlineMan::seedPointForY(double& x, double y, double x1, double x2, const TpolyXyValues& xy,
                             bool irregular) {
    try {
        seterr("a");
        Tdlist cuts;
        for (const Txyvalues& ring : xy) {
            // A closed ring that encloses anything has at least four points, the first being
            // repeated.
            if (count(ring) <= 3) continue;
            for (int j = 0; j + 1 < count(ring); ++j) {
                const xyrec& p = ring[j];
                const xyrec& q = ring[j + 1];
                // A point exactly on the line counts as below it. A chain passing through a vertex
                // is therefore cut once, a closed ring gives an even number of cuts, and
                // horizontal segments are skipped, which keeps q.y - p.y below from being zero.
                if ((p.y > y) == (q.y > y)) continue;
                cuts.push_back(p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y));
            }
        }
        sortPositions(cuts);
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
        // Cuts 0, 4, 5, 9 give two spans of width 4 with middles 2 and 7. Both are kept, and with
        // a box from 0 to 10 the point 7 wins, being 2 from the middle against 3.
        for (int i = 0; i + 1 < n; i += 2) {
            const double w = cuts[i + 1] - cuts[i];
            if (w < widest) continue;
            if (w > widest) candidates.clear();
            widest = w;
            candidates.push_back(cuts[i] + w * f);
        }
        seterr("c " + std::to_string(candidates.size()));
        // Reached with a single cut, which an open chain can give: there is no pair to form a
        // span.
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
        // Candidates were gathered from left to right, so a remaining tie goes to the leftmost.
        x = kept[0];
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns the area without its sign and puts the centroid in x and y. An empty ring returns 0 and
// leaves x and y unchanged. The call to area also resets farea and fclockwise.
double TlineMan::Centroid(const Txyvalues& xy, double& x, double& y) {
    const double a = area(xy);
    const int n = count(xy);
    double s = 0, sx = 0, sy = 0;
    for (int i = 0; i + 1 < n; ++i) {
        // Twice the signed area of the triangle formed with the origin. Reversing the ring flips
        // the sign of s, sx and sy together, so the centroid does not depend on direction. For the
        // square from (0,0) to (2,2), s ends as 4 and sx as 24 in size, giving x = 24 / 24 = 1.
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
        // The ring's place decides its role, not its direction: the first is the outline, the rest
        // are holes. An outline of area 16 centred at x = 2 with a hole of area 4 at x = 3 gives
        // (32 - 12) / 12, about 1.67.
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

// The width of a strip with the loop's area and the given distance as its length. The sign follows
// the loop's direction, and coinciding points give 0.
double TlineMan::psuedoWidth(double x1, double y1, double x2, double y2, const Txyvalues& loop) {
    const double d = trig->getdistance(x1, y1, x2, y2);
    const double a = area(loop);
    return d > 0 ? a / d : 0;
}

double TlineMan::psuedoWidth(const Txyvalues& loop) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, loop);
    // The diagonal of the box serves as the length: a clockwise 4 by 3 rectangle gives 12 / 5 =
    // 2.4.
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

// Turns the shape in steps of one degree up to 90 and keeps the smallest ratio of its box, so a
// slanted narrow shape is still measured as narrow. Beyond 90 degrees the boxes repeat with their
// sides swapped.
double TlineMan::aspectRatio(const Txyvalues& xy) const {
    if (xy.empty()) return 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, xy);
    double result = boxRatio(x1, y1, x2, y2);
    // The pivot stays fixed for all turns. Its choice does not alter the size of the boxes, only
    // where they lie.
    const double ox = x1, oy = y1;
    constexpr double degree = 0.017453292519943295;
    Txyvalues work = xy;
    for (int turn = 0; turn < 90; ++turn) {
        for (xyrec& p : work) {
            const double r = trig->getdistance(ox, oy, p.x, p.y);
            const double b = trig->arcTan(p.x - ox, p.y - oy);
            double s = 0, c = 0;
            trig->sinCos(b + degree, s, c);
            // The angle is measured from the y axis, hence sine for x and cosine for y. Each turn
            // starts from the points the last one left, so one degree is added every time.
            p = {ox + r * s, oy + r * c};
        }
        double tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0;
        bounds(tx1, ty1, tx2, ty2, work);
        result = std::min(result, boxRatio(tx1, ty1, tx2, ty2));
    }
    return result;
}

// Searches for the centre whose farthest point is nearest, on ever finer grids. best is the square
// of that largest distance from (bx, by) and carries over between rounds, so a round can only
// improve it.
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
                    // Once one point is as far away as the best centre's farthest, this grid point
                    // cannot win and the other points need no look.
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
        // The next box is one grid step wide, half a step to each side of the best point: a width
        // of 16 has steps of 2 and shrinks to 2.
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
        // Stops when both sides are tiny against the radius. A single point has a box of no size
        // and stops here at once; the limit of 400 ends the search otherwise.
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

// Share of the bounding circle that the shape fills: near 1 for a circle, about 0.64 for a square,
// negative for a counter-clockwise ring.
double TlineMan::plumpness(const Txyvalues& xy) {
    double xc = 0, yc = 0, r = 0;
    boundingCircle(xy, xc, yc, r);
    const double a = area(xy);
    return r > 0 ? a / (pi * r * r) : 0;
}

// Finds the point at a percentage of the chain's length and the unit direction there. Percentages
// below 0 or above 100 run on straight past the ends. The segment index and the fraction along it
// are left in fvc and u1, which the overload returning u reads right after the call.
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
                // With segments of 3, 4 and 3 and 50 percent, d is 5: segment 1 is chosen and f =
                // (5 - 3) / 4 = 0.5. A segment of no length is never chosen, because d is already
                // above acc, so the division is defined.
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
                    // At 100 percent f is 1. With a length of 10, a last segment of 4 and 110
                    // percent, f = (4 + 11 - 10) / 4 = 1.25. This also catches a d that rounding
                    // left just beyond the summed lengths.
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
    // Segment index plus fraction, the same form of position that linelength takes.
    u = fvc + u1;
}

void TlineMan::LinePercentPoint(int& x, int& y, double& dx, double& dy, const Tpoints& xy, double percent) {
    Txyvalues d;
    d.reserve(xy.size());
    for (const TPoint& p : xy) d.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    double fx = 0, fy = 0;
    LinePercentPoint(fx, fy, dx, dy, d, percent);
    // Rounding comes only after the whole calculation in doubles, and the direction stays
    // unrounded.
    x = roundToInt(fx);
    y = roundToInt(fy);
}

void TlineMan::LinePercentPoint(int& x, int& y, const Tpoints& xy, double percent) {
    double dx = 0, dy = 0;
    LinePercentPoint(x, y, dx, dy, xy, percent);
}

void TlineMan::lineFromEnd(int& x, int& y, double& dx, double& dy, const Tpoints& xy, double distance,
                           bool fromStart) {
    const double L = linelength(xy);
    double percent = 50;
    // The point never passes the middle: on a length of 200, a distance of 30 gives 15 percent
    // from the start or 85 from the end, while 150 gives 50 either way. A chain of no length keeps
    // 50 and avoids the division.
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
