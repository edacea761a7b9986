// Tidying outlines: slivers, the dominant axis, squaring corners and straightening.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace r_Geom_internal;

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
            // Into 0..3 by whole turns (a bearing that is not a number counts as quadrant 0).
            int q = roundToInt(quarterTurns(b, axis)) % 4;
            if (q < 0) q += 4;
            quadrant.push_back(q);
        }
        // The point between two segments of one quadrant goes. Visited from the last segment, a
        // merged segment keeps the quadrant of both, so each point's fate is that of its two
        // segments as given: the ring is rebuilt in one pass (erasing point by point cost the
        // square of a finely drawn outline's points).
        const int nq = static_cast<int>(quadrant.size());
        int w = 1;
        for (int s = 0; s + 1 < nq; ++s)
            if (quadrant[static_cast<size_t>(s)] != quadrant[static_cast<size_t>(s) + 1])
                ring[w++] = ring[s + 1];
        if (nq >= 2 && w < nq) {
            ring[w++] = ring[nq];
            ring.resize(static_cast<size_t>(w));
            ringBearings(ring, bearings[k]);
        }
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

    // Vertices left nearly straight go, tested from the end between the point before (not yet
    // visited) and the nearest point kept after, as when each is erased at once; compacted in one
    // pass.
    for (Txyvalues& ring : xy) {
        const int n = count(ring);
        if (n < 3) continue;
        int w = n - 1;
        for (int i = n - 2; i >= 1; --i) {
            const xyrec& next = ring[w];
            if (std::fabs(trig->changeOfDirection(ring[i - 1].x, ring[i - 1].y, ring[i].x, ring[i].y, next.x,
                                                  next.y)) < pi / 20)
                continue;
            ring[--w] = ring[i];
        }
        ring[--w] = ring[0];
        if (w > 0) ring.erase(ring.begin(), ring.begin() + w);
    }
}

void TlineMan::straighten(Txyvalues& xy, double minangle) const {
    const double limit = minangle * pi / 180;
    bool deleted = true;
    while (deleted && count(xy) >= 3) {
        deleted = false;
        // One pass from the end, compacted as it goes: the kept points gather at the end of the
        // array, from w on, so vertex i is tested between its own neighbour before it (not yet
        // visited) and the nearest point kept after it, as when each deleted point is erased at
        // once.
        const int n = count(xy);
        int w = n - 1;
        for (int i = n - 2; i >= 1; --i) {
            const xyrec& next = xy[w];
            if (std::fabs(trig->changeOfDirection(xy[i - 1].x, xy[i - 1].y, xy[i].x, xy[i].y, next.x, next.y)) <
                limit) {
                deleted = true;
                continue;
            }
            xy[--w] = xy[i];
        }
        xy[--w] = xy[0];
        if (w > 0) xy.erase(xy.begin(), xy.begin() + w);
    }
}
