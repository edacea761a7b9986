// Hit tests of the line manager.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r_Geom_internal;

// ---- hit tests ----

bool TlineMan::PointHit(const Txyvalues& xy, double x, double y, double snap) {
    // This switches corner snapping on in the shared manager, and the method does not set it back
    // afterwards.
    lineman->snaptocorners = true;
    Txyzvalues allhits;
    int closest = 0;
    const bool hit = lineman->PointOnLine(x, y, snap, xy, allhits, closest);
    // The list and the index are recorded before the early return, so a miss replaces them too.
    fhit->allhits = allhits;
    fhit->closest = closest;
    if (!hit) return false;
    const xyzrec& c = allhits[static_cast<size_t>(closest)];
    fhit->hittype = 2;
    fhit->x = lineman->fxc;
    fhit->y = lineman->fyc;
    // An entry of allhits holds a position along the chain, not a place: x is the vertex number
    // and y the fraction of the segment after it. Vertex 3 with fraction 0.25 is a quarter of the
    // way from vertex 3 to vertex 4.
    fhit->u = c.y;
    fhit->vertex = roundToInt(c.x);
    // At fraction 0 the chain's own vertex replaces the computed position, so the recorded point
    // equals it exactly. The bits add up: 2 + 4 = 6 at an inner vertex, 14 at the first, 22 at the
    // last, and 30 when the chain has a single point.
    if (fhit->u == 0 && fhit->vertex >= 0 && fhit->vertex < count(xy)) {
        fhit->x = xy[static_cast<size_t>(fhit->vertex)].x;
        fhit->y = xy[static_cast<size_t>(fhit->vertex)].y;
        fhit->hittype |= 4;
        if (fhit->vertex == 0) fhit->hittype |= 8;
        if (fhit->vertex == count(xy) - 1) fhit->hittype |= 16;
    }
    return true;
}

namespace {

// The start shared by the shape tests: the tested position kept, the hit record emptied.
void startHit(TlineMan& m, double x, double y) {
    // Runs ahead of every early return in the shape tests, so a rejected test does not leave the
    // previous hit in the record.
    m.lastx = x;
    m.lasty = y;
    m.fhit->clear();
    m.fhit->hittype = 0;
}

// A point object hit: the point itself, ring 0, vertex 0.
void pointObjectHit(Thitrec& h, const xyrec& p, bool located) {
    if (!located) return;
    // 36 is 32 + 4, where 4 is the bit PointHit sets at a vertex.
    h.hittype = 36;
    h.x = p.x;
    h.y = p.y;
    h.loop = 0;
    h.vertex = 0;
}

// The shared manager's record of an inside test, at the tested position.
void insideHit(Thitrec& h, double x, double y) {
    // The inside tests run on the shared manager and mark its record, so another manager has to
    // take that over. The position is written after the assignment, which would otherwise replace
    // it.
    if (&h != lineman->fhit.get()) h.assign(*lineman->fhit);
    h.x = x;
    h.y = y;
}

// Guards the reads of xy[0][0]; only the first ring is looked at, so an empty first ring fails
// even if later ones have points.
bool hasPoint(const TpolyXyValues& xy) {
    return !xy.empty() && !xy[0].empty();
}

// A hit's object recorded; hit handed back.
bool markHit(TlineMan& m, bool hit, int obtype, const TpolyXyValues& xy) {
    // On a miss the object fields stay as startHit left them.
    if (hit) {
        m.fhit->obType = obtype;
        m.fhit->xy = xy;
    }
    return hit;
}

// Within d of the point object, of the line or of a ring of the polygon, or inside the polygon:
// the hit record filled as PointHit and CircleHit leave it.
bool hitWithin(TlineMan& m, const TpolyXyValues& xy, int obtype, double x, double y, double d) {
    bool hit = false;
    switch (obtype) {
    case 1: {
        if (!hasPoint(xy)) break;
        double dist = d;
        hit = trig->DistanceLessThan(xy[0][0].x, xy[0][0].y, x, y, dist);
        pointObjectHit(*m.fhit, xy[0][0], hit);
        break;
    }
    case 2:
    case 20:
        if (!xy.empty()) hit = m.PointHit(xy[0], x, y, d);
        break;
    case 6:
    case 101:
        // The rings are tried before the inside test, so a position near an edge is reported as an
        // edge or vertex hit with its ring number. The search stops at the first ring within d,
        // which need not be the nearest one.
        for (int i = 0; i < count(xy) && !hit; ++i)
            if (m.PointHit(xy[static_cast<size_t>(i)], x, y, d)) {
                hit = true;
                m.fhit->loop = i;
            }
        if (!hit && lineman->inPolygon(x, y, xy)) {
            hit = true;
            insideHit(*m.fhit, x, y);
        }
        break;
    default:
        break;
    }
    return markHit(m, hit, obtype, xy);
}

} // namespace

bool TlineMan::PointHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx,
                        double maxy, double x, double y, double snap) {
    startHit(*this, x, y);
    // Both boxes are widened by snap, so this is only a coarse rejection. With maxx 10 and snap 1,
    // x = 11.5 still passes (10.5 to 12.5 against an edge at 11), and hitWithin decides by the
    // real distance.
    if (!trig->BoxesIntersect(x - snap, y - snap, x + snap, y + snap, minx - snap, miny - snap, maxx + snap,
                              maxy + snap))
        return false;
    return hitWithin(*this, xy, obtype, x, y, snap);
}

bool TlineMan::CircleHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx,
                         double maxy, double x, double y, double radius) {
    startHit(*this, x, y);
    // An object box of zero width, as a point or a vertical line has, skips the rejection and goes
    // straight to the exact test.
    if (maxx != minx &&
        !trig->BoxesIntersect(x - radius, y - radius, x + radius, y + radius, minx, miny, maxx, maxy))
        return false;
    return hitWithin(*this, xy, obtype, x, y, radius);
}

// Expects x1 <= x2 and y1 <= y2: the corners are not sorted, and with a swapped pair no point
// passes the range comparisons. The position recorded as tested is the centre of the box.
bool TlineMan::BoxHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx, double maxy,
                      double x1, double y1, double x2, double y2) {
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    startHit(*this, cx, cy);
    if (maxx != minx && !trig->BoxesIntersect(x1, y1, x2, y2, minx, miny, maxx, maxy)) return false;
    Tbox box;
    box.minx = x1;
    box.miny = y1;
    box.maxx = x2;
    box.maxy = y2;
    auto ringHits = [&](const Txyvalues& ring) {
        if (ring.empty()) return false;
        // One point is enough for the containment part: a ring wholly inside the box has its first
        // point there, and a ring that is only partly inside must cross the box's edge.
        return (ring[0].x >= x1 && ring[0].x <= x2 && ring[0].y >= y1 && ring[0].y <= y2) ||
               box.lineintersects(ring);
    };
    bool hit = false;
    switch (obtype) {
    case 1:
        if (!hasPoint(xy)) break;
        hit = xy[0][0].x >= x1 && xy[0][0].x <= x2 && xy[0][0].y >= y1 && xy[0][0].y <= y2;
        pointObjectHit(*fhit, xy[0][0], hit);
        break;
    case 2:
    case 20:
        hit = !xy.empty() && ringHits(xy[0]);
        break;
    case 6:
    case 101:
        for (int i = 0; i < count(xy) && !hit; ++i)
            if (ringHits(xy[static_cast<size_t>(i)])) {
                hit = true;
                fhit->loop = i;
            }
        // Reached when no ring touches the box, so the box lies entirely inside or entirely
        // outside the polygon and one corner decides for all of it. The hit is still recorded at
        // the centre.
        if (!hit && lineman->inPolygon(x1, y1, xy)) {
            hit = true;
            insideHit(*fhit, cx, cy);
        }
        break;
    default:
        break;
    }
    return markHit(*this, hit, obtype, xy);
}

bool TlineMan::PolyHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx,
                       double maxy, const TpolyXyValues& poly) {
    double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    // The bounds are taken first because their middle serves as the tested position, which
    // startHit keeps in lastx and lasty.
    bounds(px1, py1, px2, py2, poly);
    startHit(*this, (px1 + px2) / 2, (py1 + py2) / 2);
    if (std::all_of(poly.begin(), poly.end(), [](const Txyvalues& ring) { return ring.empty(); })) return false;
    if (maxx != minx && !trig->BoxesIntersect(px1, py1, px2, py2, minx, miny, maxx, maxy)) return false;
    auto ringHits = [&](const Txyvalues& ring) {
        if (ring.empty()) return false;
        // The first point finds a ring lying wholly inside poly, where no edges meet; the
        // intersection test finds the rings that cross its outline.
        return lineman->inPolygon(ring[0].x, ring[0].y, poly) || polyIntersect->intersects(ring, poly);
    };
    bool hit = false;
    switch (obtype) {
    case 1:
        if (!hasPoint(xy)) break;
        hit = lineman->inPolygon(xy[0][0].x, xy[0][0].y, poly);
        pointObjectHit(*fhit, xy[0][0], hit);
        break;
    case 2:
    case 20:
        hit = !xy.empty() && ringHits(xy[0]);
        break;
    case 6:
    case 101:
        for (int i = 0; i < count(xy) && !hit; ++i)
            if (ringHits(xy[static_cast<size_t>(i)])) {
                hit = true;
                fhit->loop = i;
            }
        // Covers the opposite nesting, with poly wholly inside the object, where neither ring test
        // succeeds. hasPoint is still needed after the emptiness check above, since that one
        // passes when just a later ring has points. The recorded position is the middle of poly's
        // bounds, not the point tested here.
        if (!hit && hasPoint(poly) && lineman->inPolygon(poly[0][0].x, poly[0][0].y, xy)) {
            hit = true;
            insideHit(*fhit, lastx, lasty);
        }
        break;
    default:
        break;
    }
    return markHit(*this, hit, obtype, xy);
}

bool TlineMan::LineHit(const TpolyXyValues& xy, int obtype, double minx, double miny, double maxx,
                       double maxy, const Txyvalues& linexy, double snap) {
    double lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
    bounds(lx1, ly1, lx2, ly2, linexy);
    startHit(*this, (lx1 + lx2) / 2, (ly1 + ly2) / 2);
    if (linexy.empty()) return false;
    if (maxx != minx && !trig->BoxesIntersect(lx1, ly1, lx2, ly2, minx, miny, maxx, maxy)) return false;
    bool hit = false;
    switch (obtype) {
    case 1:
        hit = hasPoint(xy) && lineman->PointOnLine(xy[0][0].x, xy[0][0].y, snap, linexy);
        break;
    case 2:
    case 20:
        // Crossing is tried first; the distance is measured only for a positive snap.
        hit =
            !xy.empty() && (linescross(linexy, xy[0]) || (snap > 0 && DistanceLessThan(linexy, xy[0], snap)));
        break;
    case 6:
        // Three steps: the line starts inside or crosses a ring; failing that, a nonzero snap
        // accepts a line near enough; with snap 0 the middle of the first segment is tested
        // instead. That catches a line whose start is not counted as inside and which crosses no
        // ring: from (0, 0) to (4, 2) the point tested is (2, 1).
        if (lineman->inPolygon(linexy[0].x, linexy[0].y, xy) ||
            std::any_of(xy.begin(), xy.end(), [&](const Txyvalues& ring) { return linescross(linexy, ring); }))
            hit = true;
        else if (snap != 0)
            hit = DistanceLessThan(linexy, xy, snap);
        else if (count(linexy) >= 2)
            hit = lineman->inPolygon((linexy[0].x + linexy[1].x) / 2, (linexy[0].y + linexy[1].y) / 2, xy);
        break;
    default:
        break;
    }
    // The inside tests of the shared manager mark its own record; a line hit has no type.
    fhit->hittype = 0;
    // With the type 0 for hit and miss alike, callers have to go by the returned value.
    return markHit(*this, hit, obtype, xy);
}
